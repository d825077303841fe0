/*
 * Starts a program in a process group of its own with its standard error going to a file, and
 * reaps it by polling. The constructor builds the argument and environment arrays first and forks
 * last. After that wait() is the one place that calls waitpid: it keeps the result in status_, and
 * running(), stop() and the destructor go through it. A child is thus reaped once, and later calls
 * answer from the stored status.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

namespace quadrimo::test {
namespace {

// A program built for another architecture (the arm64 build's, tested on amd64) runs through the
// user-mode emulator named in QUADRIMO_EMULATOR: the kernel may have no binfmt_misc entry for it.
std::vector<std::string> through_emulator(const std::vector<std::string>& argv) {
    const char* emulator = std::getenv("QUADRIMO_EMULATOR");
    // An empty value counts as unset. The value becomes one argument and is not split at blanks:
    // "/opt/emu" with {"/t/quadrimo", "-v"} gives {"/opt/emu", "/t/quadrimo", "-v"}.
    if (!emulator || !*emulator) return argv;
    std::vector<std::string> line{emulator};
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

// This process's environment with the changes applied, made before fork: between fork and exec
// nothing may allocate.
std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::string name(*entry, equals ? static_cast<std::size_t>(equals - *entry) : std::strlen(*entry));
        // A changed name is dropped here whether it is to be set or removed, so the loop below
        // cannot add it a second time: A=1 inherited with the change A to 2 leaves only A=2.
        if (!changes.count(name)) out.emplace_back(*entry);
    }
    for (const auto& [name, value] : changes)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& program_argv, const std::filesystem::path& cwd,
                           const EnvironmentChanges& environment) {
    const std::vector<std::string> argv = through_emulator(program_argv);
    const std::vector<std::string> env = environment_with(environment);
    stderr_path_ = std::filesystem::temp_directory_path() /
                   ("quadrimo-child-" + std::to_string(::getpid()) + "-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".err");
    std::vector<char*> args;
    // The pointers lead into the strings of argv and env, so neither vector may change until the
    // child has called exec.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // O_CLOEXEC closes this descriptor at exec; the copy dup2 puts on descriptor 2 does not
    // inherit the flag and stays open for the program.
    const int err_fd = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err_fd < 0) throw std::runtime_error("cannot create the child's stderr file");
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(err_fd);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::setpgid(0, 0);
        // The signal mask survives fork and exec: a signal blocked in this process would stay
        // blocked in the program, and stop() could wait for it in vain.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(err_fd, 2);
        // From here on a failure reaches the caller as an exit status from wait(), not as an
        // exception: 126 for the folder, 127 for the program. As chdir comes first, a relative
        // args[0] is looked up from cwd.
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(err_fd);
}

ChildProcess::~ChildProcess() {
    // The negative pid addresses the whole group. The second kill reaches a child that has not yet
    // run its setpgid, when no such group exists.
    if (running()) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
    std::error_code ec;
    std::filesystem::remove(stderr_path_, ec);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Once status_ is set waitpid is not called again, since the system may give the pid of a
    // reaped child to another process.
    while (!status_) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            ::kill(-pid_, SIGKILL);  // whatever it left behind in its group
            break;
        }
        // The deadline is tested after waitpid, so a timeout of zero still polls once; running()
        // depends on that.
        if (r < 0 || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

std::optional<int> ChildProcess::stop(int sig, std::chrono::milliseconds timeout) {
    // Only the child gets the signal, not its group, and one that has already ended is not
    // signalled at all.
    if (running()) ::kill(pid_, sig);
    return wait(timeout);
}

void ChildProcess::signal(int sig) const { ::kill(pid_, sig); }

bool ChildProcess::running() { return pid_ > 0 && !wait(std::chrono::milliseconds(0)); }

std::string ChildProcess::stderr_text() const { return read_file(stderr_path_); }

}  // namespace quadrimo::test
