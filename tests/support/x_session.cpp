/*
 * Runs Xvfb as a child process and works its screen through command-line tools. The constructor
 * learns the display number from a pipe and sets DISPLAY for this process. Afterwards each look at
 * the screen and each key press is a shell command sent through run(), whose output is parsed as
 * window lines or raw pixels. The destructor kills the server and reaps it.
 */
#include "tests/support/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quadrimo::test {
namespace {

// Standard output and error both go to stderr_fd, or stay as they are when it is negative;
// extra_fd becomes descriptor 3 of the new program. The pid comes back before exec has succeeded,
// so a missing program shows only by its exit.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& cwd, int stderr_fd, int extra_fd = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (stderr_fd >= 0) {
            ::dup2(stderr_fd, 1);
            ::dup2(stderr_fd, 2);
        }
        // A descriptor that is already 3 needs no copy and stays open through exec.
        if (extra_fd >= 0 && extra_fd != 3) ::dup2(extra_fd, 3);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

void stop_group(pid_t pid) {
    // The guard matters: kill with 0 would signal this process's own group, and with -1 every
    // process it may signal.
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status;
    ::waitpid(pid, &status, 0);
}

}  // namespace

XSession::XSession(int width, int height, const std::vector<std::string>& server_options)
    : width_(width), height_(height) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const int null_fd = ::open("/dev/null", O_WRONLY);
    // With -displayfd Xvfb picks a free display and writes its number to descriptor 3. -noreset
    // keeps the server from resetting when its last client leaves, which happens whenever a tool
    // run alone disconnects.
    std::vector<std::string> argv{
        "Xvfb",      "-displayfd", "3",
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    argv.insert(argv.end(), server_options.begin(), server_options.end());
    pid_ = spawn(argv, "/", null_fd, fds[1]);
    ::close(null_fd);
    ::close(fds[1]);
    // The read blocks until Xvfb has written its number, so no sleep is needed: "99" and a line
    // end give ":99". This process's write end is closed by now; were it open, a server that died
    // early would never bring the end of file that leaves number empty.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
}

XSession::~XSession() { stop_group(pid_); }

std::string XSession::run(const std::string& command) const {
    // The prefix ties the command to this server even if DISPLAY has changed since. Error text is
    // dropped, so a failed command mostly shows as empty output.
    const std::string full = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
    FILE* p = ::popen(full.c_str(), "r");
    if (!p) return {};
    std::string out;
    std::array<char, 65536> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

std::vector<std::string> XSession::windows_titled(const std::string& title) const {
    std::vector<std::string> ids;
    std::istringstream tree(run("xwininfo -root -children"));
    const std::string needle = "\"" + title + "\"";
    for (std::string line; std::getline(tree, line);) {
        // A matching line looks like 0x200003 "QUADRIMO": ("quadrimo" "Quadrimo"). The quotes in
        // needle rule out longer titles, and the colon required after it rules out a match among
        // the class names in the brackets.
        const auto at = line.find(needle);
        if (at == std::string::npos) continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        if (id.rfind("0x", 0) == 0 && line.compare(at + needle.size(), 1, ":") == 0) ids.push_back(id);
    }
    return ids;
}

bool XSession::viewable(const std::string& window) const {
    return run("xwininfo -id " + window).find("Map State: IsViewable") != std::string::npos;
}

std::optional<std::string> XSession::wait_for_window(const std::string& title, std::chrono::milliseconds timeout,
                                                     bool must_be_viewable) const {
    // The search runs at least once, even with a timeout of zero, and may overrun the deadline by
    // the last sleep and the tools' own time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const auto& id : windows_titled(title))
            if (!must_be_viewable || viewable(id)) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

void XSession::press(const std::string& window, const std::string& keys) const {
    // The key command names no window and types into the one with the focus, so --sync has to wait
    // until the focus has moved.
    run("xdotool windowfocus --sync " + window + " key --clearmodifiers " + keys);
}

XSession::Picture XSession::screenshot() const {
    Picture p;
    p.width = width_;
    p.height = height_;
    const std::string raw = run("import -window root -depth 8 rgb:-");
    p.rgb.assign(raw.begin(), raw.end());
    // pixel() and crop() compute their offsets from width and height, so a short picture must not
    // get out. 640x480 needs 921600 bytes; empty output from a failed import ends here too.
    if (p.rgb.size() != static_cast<std::size_t>(width_) * height_ * 3)
        throw std::runtime_error("screenshot has an unexpected size");
    return p;
}

std::uint32_t XSession::Picture::pixel(int x, int y) const {
    // Rows follow each other without padding, three bytes a pixel: at width 640, pixel(2, 1)
    // starts at (640 + 2) * 3 = 1926.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

int XSession::Picture::brightest(int x, int y, int w, int h) const {
    int best = 0;
    for (const auto v : crop(x, y, w, h)) best = std::max(best, int{v});
    return best;
}

std::vector<std::uint8_t> XSession::Picture::crop(int x, int y, int w, int h) const {
    std::vector<std::uint8_t> out;
    for (int row = y; row < y + h; ++row) {
        // The rectangle must lie inside the picture, as nothing is clipped: x + w beyond width
        // would run on into the next row.
        const auto* start = &rgb[(static_cast<std::size_t>(row) * width + x) * 3];
        out.insert(out.end(), start, start + static_cast<std::size_t>(w) * 3);
    }
    return out;
}

}  // namespace quadrimo::test
