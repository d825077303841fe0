#pragma once
// A folder in memory where there is one, made once per fuzzing process: the durable write syncs,
// and a disk would make each run cost milliseconds.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quadrimo::fuzz {

inline const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "quadrimo-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace quadrimo::fuzz
