// The request handler's whole path for one parameter text: normalisation, GetToken and the
// decision of SockCommandGet against a scoreboard whose CONFIG.ini lies in a temporary folder.
// The first input byte picks the sender and the history (claimed or not), the rest is the raw
// parameter text. Only the three failures with a protocol message may leave the handler.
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
#include "control/scoreboard.h"

using namespace quadrimo;

namespace {

using quadrimo::fuzz::folder;

void check_pieces(const std::string& p) {
    // Pieces are never empty, and a piece holds no separator or line break outside quotes.
    for (int index = 0; index < 3; ++index) {
        std::string piece;
        try {
            piece = GetToken(p, index, '=');
        } catch (const EStringListError& e) {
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
    board.load();
    if (mode & 1) board.SockCommandGet("iniciar=1", "127.0.0.1");
    const std::string_view peer = mode & 2 ? "127.0.0.2" : "127.0.0.1";
    try {
        const Reply reply = board.SockCommandGet(params, peer);
        if (reply.kind == Reply::Kind::Error) std::abort();
        if (reply.kind == Reply::Kind::Redirect && p != "INICIAR=1") std::abort();
    } catch (const EStringListError&) {
    } catch (const EConvertError&) {
    } catch (const EIniFileException&) {
        std::abort();  // the folder is writable
    }
    // A counter change leaves the state and the file in step.
    const Snapshot s = board.snapshot();
    if (file.ReadConfig("PONTOS1", "0") != s.FPontos1) std::abort();
    return 0;
}
