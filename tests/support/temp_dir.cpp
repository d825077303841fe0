/*
 * Makes a folder with a random name for a test, deletes it in the destructor, and reads and writes
 * whole files. The files are opened in binary mode, so bytes pass unchanged in both directions.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace quadrimo::test {

// A random name that did not exist: create_directory fails on an existing folder, so no two tests
// ever share one. Only its owner may enter it, as with mkdtemp.
TempDir::TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("quadrimo-test-" + std::to_string(random()));
        // False means that the name is taken, and the loop draws another; other failures, such as
        // a missing base folder, throw at once.
        if (std::filesystem::create_directory(candidate)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no new temporary folder could be made");
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken permissions away from the folder, and without them remove_all could
    // not list or empty it. Both calls report through ec because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative, const std::string& bytes) const {
    // An absolute path given as relative would replace path_ altogether, so it must really be
    // relative.
    const std::filesystem::path full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    write_file(full, bytes);
    return full;
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace quadrimo::test
