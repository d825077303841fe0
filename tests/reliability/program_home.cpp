/*
 * Installs the program under test in a folder, starts it there, sends it requests and reads its
 * memory use. The path set through program_under_test must be in place before install_program
 * copies from it, and start_program runs that copy.
 */
#include "tests/reliability/program_home.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace quadrimo::test {

std::filesystem::path& program_under_test() {
    // Made on first use and handed out by reference, so main can assign it and later calls see the
    // same path.
    static std::filesystem::path path;
    return path;
}

void install_program(const std::filesystem::path& folder) {
    std::filesystem::copy_file(program_under_test(), folder / "quadrimo",
                               std::filesystem::copy_options::overwrite_existing);
}

std::unique_ptr<ChildProcess> start_program(const std::filesystem::path& folder, std::chrono::milliseconds timeout) {
    auto child = std::make_unique<ChildProcess>(std::vector<std::string>{(folder / "quadrimo").string()}, folder);
    if (!wait_for_port(kProgramPort, timeout)) return nullptr;
    return child;
}

int request_status(std::string_view query, std::chrono::milliseconds timeout, std::string* body) {
    ClientOptions options;
    options.timeout = timeout;
    const auto reply = get(kProgramPort, query, options);
    // No connection, or a reply without a complete header section, gives -1 and leaves body
    // untouched.
    if (!reply) return -1;
    if (body) *body = reply->body;
    return reply->status;
}

Memory memory_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    Memory m;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        long kb = 0;
        words >> key >> kb;
        if (key == "VmHWM:") m.peak_kb = kb;
        if (key == "VmRSS:") m.now_kb = kb;
    }
    return m;
}

}  // namespace quadrimo::test
