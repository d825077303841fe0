/*
 * Matches a request's path exactly against the pages, the feed and a table of faces; any other
 * path, "/overlay/" for one, gets the not-found reply. The faces can be replaced while requests
 * are being answered, so reader and writer share them through a locked pointer to an immutable
 * set.
 */
#include "view/view_handler.h"

#include <string_view>
#include <utility>

#include "view/pages.h"

namespace quadrimo {
namespace {

Reply page(std::string_view bytes) {
    Reply reply{Reply::Kind::Page, std::string(bytes)};
    reply.content_type = "text/html; charset=utf-8";
    return reply;
}

Reply not_found() {
    Reply reply{Reply::Kind::NotFound, "Not found\n"};
    reply.content_type = "text/plain; charset=utf-8";
    return reply;
}

// A browser's EventSource waits this long before it reconnects to a scoreboard that went away.
constexpr std::string_view kStreamPreamble = "retry: 1000\n\n";

// The member pointer picks the face from whichever set is current at the request.
struct FacePath {
    std::string_view path;
    std::string ViewFaces::*face;
};
constexpr FacePath face_paths[] = {
    {"/fonts/digits.ttf", &ViewFaces::digits},
    {"/fonts/counter.ttf", &ViewFaces::counter},
    {"/fonts/letters.ttf", &ViewFaces::letters},
};

}  // namespace

Reply ViewHandler::answer(const Request& request) const {
    const std::string& path = request.path;
    if (path == "/" || path == "/index.html") return page(live_page());
    if (path == "/overlay") return page(overlay_page());
    if (path == "/feed") {
        Reply reply{Reply::Kind::Stream, std::string(kStreamPreamble)};
        reply.content_type = "text/event-stream; charset=utf-8";
        return reply;
    }
    for (const FacePath& f : face_paths) {
        if (path != f.path) continue;
        std::shared_ptr<const ViewFaces> faces;
        {
            // Only the pointer is copied under the lock; it keeps this set alive while the bytes
            // are copied below, even if set_faces swaps in another.
            const std::lock_guard lock(faces_mutex_);
            faces = faces_;
        }
        // Null until the first set_faces; an empty string counts as a missing face.
        if (!faces || ((*faces).*f.face).empty()) return not_found();
        Reply reply{Reply::Kind::Page, (*faces).*f.face};
        reply.content_type = "font/ttf";
        return reply;
    }
    return not_found();
}

void ViewHandler::set_faces(ViewFaces faces) {
    // Allocated before locking, so that requests don't wait for it.
    auto shared = std::make_shared<const ViewFaces>(std::move(faces));
    const std::lock_guard lock(faces_mutex_);
    faces_ = std::move(shared);
}

}  // namespace quadrimo
