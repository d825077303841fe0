/*
 * Takes a process's memory figures from the text the kernel gives in its status file.
 */
#include "tests/reliability/memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace quadrimo::test {

Memory memory_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // Both fields stay 0 if the file cannot be opened, as for a process that has gone.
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
