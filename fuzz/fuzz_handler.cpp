// The request handler's whole path for one parameter text: normalisation, the tokens and the
// handler's decision against a scoreboard whose CONFIG.ini lies in a temporary folder.
// The first input byte picks the sender, the history (claimed or not, the credential sent back or
// not), whether the browser marked the request as another site's and whether it carries the
// controller's credential; the rest is the raw parameter text. Only the failures
// with a protocol message may become the error reply, and nothing may leave the handler.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_folder.h"
#include "control/config_file.h"
#include "control/errors.h"
#include "control/get_token.h"
#include "control/params.h"
#include "control/request_handler.h"
#include "tests/support/handler_reply.h"
#include "control/scoreboard.h"

using namespace quadrimo;

namespace {

using quadrimo::fuzz::folder;

void check_pieces(const std::string& p) {
    // Pieces are never empty, and a piece holds no separator or line break outside quotes.
    for (int index = 0; index < 3; ++index) {
        std::string piece;
        try {
            piece = token_at(p, index, '=');
        } catch (const TokenIndexError& e) {
            if (std::string(e.what()) != "List index out of bounds (" + std::to_string(index) + ")") std::abort();
            return;
        }
        if (piece.empty()) std::abort();
        if (piece.find_first_of("'\"") == std::string::npos && piece.find_first_of("=\r\n") != std::string::npos)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string_view params(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string p = normalise_params(params);
    if (p.size() > params.size()) std::abort();
    for (char c : p)
        if (c >= 'a' && c <= 'z') std::abort();
    check_pieces(p);
    // A name holds no control character, C1 ones included, whatever the escapes.
    for (char c : decode_name(p)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) std::abort();
    }

    const std::filesystem::path path = folder() / "CONFIG.ini";
    std::filesystem::remove(path);
    const ConfigFile file(path);
    Scoreboard board(file);
    const NoTranslation untranslated;
    const RequestHandler handler(board, untranslated);
    board.load();
    std::string secret;
    if (mode & 1) secret = test::answer(handler, {"iniciar=1", "127.0.0.1"}).credential;
    if (mode & 16) test::answer(handler, {"", "127.0.0.1", RequestSite::Own, secret});
    const std::string_view peer = mode & 2 ? "127.0.0.2" : "127.0.0.1";
    const RequestSite site = mode & 4 ? RequestSite::Other : RequestSite::Own;
    const std::string_view carried = mode & 8 ? std::string_view(secret) : std::string_view("0123");
    const ScoreboardState before = board.snapshot();
    const Reply reply = test::answer(handler, {std::string(params), std::string(peer), site, std::string(carried)});
    if (reply.kind == Reply::Kind::Redirect && p != "INICIAR=1") std::abort();
    // Control goes to another address only with the claim or the credential, and only the reply
    // that gives it hands the credential out.
    const ScoreboardState now = board.snapshot();
    if (now.controller != before.controller) {
        if (!before.controller.empty() && (carried != before.credential.secret || site == RequestSite::Other))
            std::abort();
        if (reply.credential.empty() || reply.credential != now.credential.secret) std::abort();
    } else if (!reply.credential.empty()) {
        std::abort();
    }
    // Once the credential was sent back, nothing changes from the controller's address without it.
    if (before.credential.shown && carried != before.credential.secret &&
        now.teams[home_team].points != before.teams[home_team].points)
        std::abort();
    // The folder is writable, so the only failures are a missing piece, a counter that does not
    // parse and a name too long; a name too long changes nothing.
    if (reply.kind == Reply::Kind::Error) {
        const bool too_long = reply.body.rfind("Name too long: ", 0) == 0;
        if (reply.body.rfind("List index out of bounds (", 0) != 0 &&
            reply.body.find("is not a valid integer value") == std::string::npos && !too_long)
            std::abort();
        if (too_long && board.snapshot().teams[home_team].name != before.teams[home_team].name) std::abort();
    }
    // Another site's request changes nothing.
    if (site == RequestSite::Other) {
        const ScoreboardState after = board.snapshot();
        if (after.controller != before.controller || after.teams[home_team].name != before.teams[home_team].name ||
            after.teams[visiting_team].name != before.teams[visiting_team].name ||
            after.teams[home_team].points != before.teams[home_team].points)
            std::abort();
    }
    // A counter change leaves the state and the file in step.
    const ScoreboardState s = board.snapshot();
    if (file.read("PONTOS1", "0") != s.teams[home_team].points) std::abort();
    return 0;
}
