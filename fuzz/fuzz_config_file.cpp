// The CONFIG.ini reader and writer against arbitrary file contents (a hand-edited or damaged
// file): a write stores one key so that it reads back, and every other key reads as before.
// The input is the file, then a 0 byte, then the key's index and the value to write.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_folder.h"
#include "control/config_file.h"
#include "control/errors.h"

using namespace quadrimo;

namespace {

const char* const kKeys[] = {"NOMECASA", "NOMEVISITANTE", "PONTOS1", "PONTOS2",   "FALTAS1",
                             "FALTAS2",  "TEMPOS1",       "TEMPOS2", "CRONOMETRO"};

using quadrimo::fuzz::folder;

bool plain(std::string_view v) {
    if (v.size() > 2047) return false;
    if (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t')) return false;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return false;
    return v.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view content = input.substr(0, nul);
    std::string_view tail = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
    const char* key = kKeys[tail.empty() ? 0 : static_cast<unsigned char>(tail[0]) % 9];
    const std::string_view value = tail.empty() ? tail : tail.substr(1);

    const std::filesystem::path path = folder() / "CONFIG.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    const ConfigFile file(path);
    std::string before[9];
    for (int i = 0; i < 9; ++i) before[i] = file.read(kKeys[i], "\x01missing");
    if (!plain(value)) return 0;  // values with line breaks never reach the writer

    try {
        file.write(key, value);
    } catch (const ConfigWriteError&) {
        std::abort();  // the folder is writable: the write must succeed
    }
    for (int i = 0; i < 9; ++i) {
        const std::string now = file.read(kKeys[i], "\x01missing");
        if (kKeys[i] == std::string_view(key)) {
            if (now != value) std::abort();
        } else if (now != before[i]) {
            std::abort();
        }
    }
    return 0;
}
