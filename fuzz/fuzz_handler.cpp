// The request handler's whole path for one parameter text: normalisation, the tokens and the
// handler's decision against a scoreboard whose CONFIG.ini lies in a temporary folder.
// The first input byte picks the sender and the history (claimed or not), the rest is the raw
// parameter text. Only the failures with a protocol message may become the error reply, and
// nothing may leave the handler.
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
        if (piece.find_first_of("'\"") == std::string::npos &&
            piece.find_first_of("=\r\n") != std::string::npos)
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
    (void)decode_name(p);

    const std::filesystem::path path = folder() / "CONFIG.ini";
    std::filesystem::remove(path);
    const ConfigFile file(path);
    Scoreboard board(file);
    const NoTranslation untranslated;
    const RequestHandler handler(board, untranslated);
    board.load();
    if (mode & 1) handler.handle_request("127.0.0.1", "iniciar=1");
    const std::string_view peer = mode & 2 ? "127.0.0.2" : "127.0.0.1";
    const Reply reply = handler.handle_request(peer, params);
    if (reply.kind == Reply::Kind::Redirect && p != "INICIAR=1") std::abort();
    // The folder is writable, so the only failures are a missing piece and a counter that does not parse.
    if (reply.kind == Reply::Kind::Error && reply.body.rfind("List index out of bounds (", 0) != 0 &&
        reply.body.find("is not a valid integer value") == std::string::npos)
        std::abort();
    // A counter change leaves the state and the file in step.
    const ScoreboardState s = board.snapshot();
    if (file.read("PONTOS1", "0") != s.teams[home_team].points) std::abort();
    return 0;
}
