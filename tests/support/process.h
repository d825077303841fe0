#pragma once
// A child process with its standard error captured in a file, stopped by signal with a bounded
// wait. It leads a process group of its own, and whatever it leaves in that group (the program's
// message box runs in a child of it) is killed with it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quadrimo::test {

// Changes to the environment a child inherits: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
public:
    // Runs argv[0] (a path) with the arguments in cwd, through the emulator named in
    // QUADRIMO_EMULATOR when that is set, with this process's environment and the changes.
    // Throws when it cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                 const EnvironmentChanges& environment = {});
    ~ChildProcess();  // SIGKILL when still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status as waitpid reports it, once the child has ended within timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Sends sig and waits.
    std::optional<int> stop(int sig, std::chrono::milliseconds timeout);
    void signal(int sig) const;
    bool running();
    std::string stderr_text() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path stderr_path_;
};

}  // namespace quadrimo::test
