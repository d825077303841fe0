#pragma once
// The view port's handler: the live page, the overlay, the feed and the scoreboard's faces, each at
// its own path, for every address. Nothing it answers changes anything. A plain function from a
// request to a reply.
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "net/reply.h"
#include "net/request.h"

namespace quadrimo {

// The faces the pages draw with, as the screen draws them: the files' bytes.
struct ViewFaces {
    std::string digits;   // the points
    std::string counter;  // the chronometer
    std::string letters;  // names, fouls, "tempos", the sponsor line
};

class ViewHandler {
public:
    Reply answer(const Request& request) const;

    // The screen's faces, once it has found them; until then a face is not found and the pages
    // fall back on the browser's own. From any thread.
    void set_faces(ViewFaces faces);

private:
    mutable std::mutex faces_mutex_;
    std::shared_ptr<const ViewFaces> faces_;
};

}  // namespace quadrimo
