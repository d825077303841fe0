// The request handler's whole path for one parameter text: normalisation, GetToken and the
// decision of SockCommandGet against a scoreboard whose CONFIG.ini lies in a temporary folder.
// The first input byte picks the sender, the history (claimed or not) and whether the browser
// marked the request as another site's; the rest is the raw parameter text. Only the failures
// with a protocol message may leave the handler.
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
    // A name holds no control character, C1 ones included, whatever the escapes.
    for (char c : decode_name(p)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) std::abort();
    }

    const std::filesystem::path path = folder() / "CONFIG.ini";
    std::filesystem::remove(path);
    const ConfigFile file(path);
    Scoreboard board(file);
    board.load();
    if (mode & 1) board.SockCommandGet("iniciar=1", "127.0.0.1");
    const std::string_view peer = mode & 2 ? "127.0.0.2" : "127.0.0.1";
    const RequestSite site = mode & 4 ? RequestSite::Other : RequestSite::Own;
    const Snapshot before = board.snapshot();
    try {
        const Reply reply = board.SockCommandGet(params, peer, site);
        if (reply.kind == Reply::Kind::Error) std::abort();
        if (reply.kind == Reply::Kind::Redirect && p != "INICIAR=1") std::abort();
        // Another site's request changes nothing.
        if (site == RequestSite::Other) {
            const Snapshot after = board.snapshot();
            if (after.FIPControle != before.FIPControle || after.FNomeCasa != before.FNomeCasa ||
                after.FNomeVisitante != before.FNomeVisitante || after.FPontos1 != before.FPontos1)
                std::abort();
        }
    } catch (const EStringListError&) {
    } catch (const ENameTooLong&) {
        if (board.snapshot().FNomeCasa != before.FNomeCasa) std::abort();
    } catch (const EConvertError&) {
    } catch (const EIniFileException&) {
        std::abort();  // the folder is writable
    }
    // A counter change leaves the state and the file in step.
    const Snapshot s = board.snapshot();
    if (file.ReadConfig("PONTOS1", "0") != s.FPontos1) std::abort();
    return 0;
}
