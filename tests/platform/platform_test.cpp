// The platform layer on the system it was built for, on real files: the same expectations hold on
// Linux and on Windows (under Wine here), whatever calls each system makes underneath.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "control/config_file.h"
#include "control/errors.h"
#include "platform/files.h"
#include "platform/network.h"
#include "platform/random.h"
#include "platform/session.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#endif

namespace quadrimo {
namespace {

namespace fs = std::filesystem;

// No process can have this id: above Linux's largest, and not a multiple of four as Windows's are.
constexpr long long kNoSuchProcess = 2147483646;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A source that left any part unfilled, or repeated itself, would show here: 16 KiB of random
// bytes miss one of the 256 values with a chance of about 2^-84, and two fills agree by chance
// with one of 2^-256.
TEST(PlatformRandom, FillsEveryByteAndNeverRepeats) {
    std::vector<unsigned char> bytes(16 * 1024, 0);
    platform::fill_random(bytes);
    std::bitset<256> seen;
    for (const unsigned char b : bytes) seen.set(b);
    EXPECT_TRUE(seen.all()) << seen.count() << " values of 256";
    EXPECT_FALSE(std::all_of(bytes.end() - 32, bytes.end(), [](unsigned char b) { return b == 0; }));
    std::array<unsigned char, 32> first{}, second{};
    platform::fill_random(first);
    platform::fill_random(second);
    EXPECT_NE(first, second);
}

TEST(PlatformFiles, TheExecutableFolderHoldsTheRunningProgram) {
    const fs::path dir = platform::executable_dir();
    EXPECT_TRUE(dir.is_absolute()) << dir;
    EXPECT_TRUE(fs::is_regular_file(dir / QUADRIMO_TEST_PROGRAM)) << dir;
}

TEST(PlatformFiles, ThisProcessRunsAndAnImpossibleOneDoesNot) {
    EXPECT_TRUE(platform::process_is_running(platform::process_id()));
    EXPECT_FALSE(platform::process_is_running(kNoSuchProcess));
    EXPECT_FALSE(platform::process_is_running(0));
}

TEST(PlatformFiles, EveryWriteReplacesTheWholeFileAndLeavesNothingBeside) {
    const test::TempDir dir;
    const ConfigFile config(dir / "CONFIG.ini");
    config.write("PONTOSA", "3");
    EXPECT_EQ(test::read_file(dir / "CONFIG.ini"), "[INFO]\r\nPONTOSA=3\r\n");
    config.write("PONTOSA", "4");
    config.write("NOMEA", "Casa");
    EXPECT_EQ(test::read_file(dir / "CONFIG.ini"), "[INFO]\r\nPONTOSA=4\r\nNOMEA=Casa\r\n");
    EXPECT_EQ(config.read("NOMEA", "?"), "Casa");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"CONFIG.ini"});
}

TEST(PlatformFiles, AReadOnlyFileIsNotWrittenAndTheMessageNamesItsFullPath) {
    const test::TempDir dir;
    const fs::path path = dir.write("CONFIG.ini", "[INFO]\nPONTOSA=1\n");
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const ConfigFile config(path);
    try {
        config.write("PONTOSA", "2");
        ADD_FAILURE() << "a read-only file was written";
    } catch (const ConfigWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + fs::absolute(path).lexically_normal().string());
    }
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(test::read_file(path), "[INFO]\nPONTOSA=1\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"CONFIG.ini"});
}

// Where a Windows user keeps the program: a folder whose name is not ASCII. The message is a page's
// text, so it names the folder in Windows-1252.
TEST(PlatformFiles, AFolderWhoseNameIsNotAsciiIsWrittenReadAndNamed) {
    const test::TempDir top;
    const fs::path dir = top.path() / fs::path(u8"Jo\u00e3o");
    fs::create_directory(dir);
    const ConfigFile config(dir / "CONFIG.ini");
    config.write("PONTOSA", "3");
    EXPECT_EQ(test::read_file(dir / "CONFIG.ini"), "[INFO]\r\nPONTOSA=3\r\n");
    EXPECT_EQ(ConfigFile(dir / "CONFIG.ini").read("PONTOSA", "?"), "3");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"CONFIG.ini"});

    fs::permissions(dir / "CONFIG.ini", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    try {
        config.write("PONTOSA", "4");
        ADD_FAILURE() << "a read-only file was written";
    } catch (const ConfigWriteError& e) {
        const std::string message = e.what();
        const std::string end =
            std::string("Jo\xe3o") + static_cast<char>(fs::path::preferred_separator) + "CONFIG.ini";
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), end.size())), end) << message;
    }
    fs::permissions(dir / "CONFIG.ini", fs::perms::owner_write, fs::perm_options::add);
}

TEST(PlatformFiles, OnlyTheTemporariesOfEndedWritersAreRemoved) {
    const test::TempDir dir;
    // With this process's id: an earlier run's, since the file is cleaned before this run writes.
    const std::string mine = "CONFIG.ini." + std::to_string(platform::process_id()) + ".0.tmp";
    const std::string ended = "CONFIG.ini." + std::to_string(kNoSuchProcess) + ".3.tmp";
    dir.write("CONFIG.ini", "[INFO]\r\nPONTOSA=1\r\n");
    dir.write(mine, "half");
    dir.write(ended, "half");
    dir.write("CONFIG.ini.notes.tmp", "not ours");
    ConfigFile(dir / "CONFIG.ini").remove_stale_temporaries();
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"CONFIG.ini", "CONFIG.ini.notes.tmp"}));
    EXPECT_EQ(test::read_file(dir / "CONFIG.ini"), "[INFO]\r\nPONTOSA=1\r\n");
}

// A TCP socket of the system's own, closed at the end.
class Socket {
public:
    Socket() {
#ifdef _WIN32
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
        handle_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }
    ~Socket() {
#ifdef _WIN32
        if (handle_ != INVALID_SOCKET) closesocket(handle_);
        if (started_) WSACleanup();
#else
        if (handle_ >= 0) close(handle_);
#endif
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    platform::NativeSocket handle() const { return handle_; }
    int option(int name) const {
        int value = -1;
        socklen_t length = sizeof value;
        getsockopt(handle_, SOL_SOCKET, name, reinterpret_cast<char*>(&value), &length);
        return value;
    }
    bool set(int name) const {
        const int on = 1;
        return setsockopt(handle_, SOL_SOCKET, name, reinterpret_cast<const char*>(&on), sizeof on) == 0;
    }
    // On the loopback address, at port (0: one the system picks); the port bound, or 0 on failure.
    std::uint16_t bind_to(std::uint16_t port) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 0;
        socklen_t length = sizeof address;
        getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    int last_error() const {
#ifdef _WIN32
        return WSAGetLastError();
#else
        return errno;
#endif
    }

private:
    platform::NativeSocket handle_;
#ifdef _WIN32
    bool started_ = false;
#endif
};

// The options the control server's listening socket gets: on Windows SO_EXCLUSIVEADDRUSE and no
// SO_REUSEADDR, which there would let a second copy bind the port in use; on Linux SO_REUSEADDR,
// which lets a restart bind past the previous run's connections.
TEST(PlatformNetwork, TheListeningPortIsThisProgramsAlone) {
    const Socket listening;
    ASSERT_FALSE(platform::make_port_exclusive(listening.handle()));
#ifdef _WIN32
    EXPECT_EQ(listening.option(SO_EXCLUSIVEADDRUSE), 1);
    EXPECT_EQ(listening.option(SO_REUSEADDR), 0);
#else
    EXPECT_EQ(listening.option(SO_REUSEADDR), 1);
#endif
    const std::uint16_t port = listening.bind_to(0);
    ASSERT_NE(port, 0);
    ASSERT_EQ(listen(listening.handle(), 4), 0);

    // A second copy of the program, and a program that asks to share the port, are both refused,
    // and the refusal reads as the port being taken.
    const Socket second_copy;
    ASSERT_FALSE(platform::make_port_exclusive(second_copy.handle()));
    EXPECT_EQ(second_copy.bind_to(port), 0);
    EXPECT_TRUE(platform::port_taken(second_copy.last_error())) << second_copy.last_error();
    const Socket sharing;
    ASSERT_TRUE(sharing.set(SO_REUSEADDR));
    EXPECT_EQ(sharing.bind_to(port), 0);
    EXPECT_TRUE(platform::port_taken(sharing.last_error())) << sharing.last_error();
}

#ifndef _WIN32
// The service manager's end of the readiness message: a datagram socket at a path, or in the
// abstract namespace when the name starts with '@'; what arrived, without waiting.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& name) : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@') address.sun_path[0] = '\0';
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    }
    ~NotifySocket() { close(fd_); }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;
    bool bound() const { return bound_; }
    std::string received() const {
        std::array<char, 256> buffer{};
        const ssize_t got = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        return got > 0 ? std::string(buffer.data(), static_cast<std::size_t>(got)) : std::string();
    }

private:
    int fd_;
    bool bound_ = false;
};

// Under systemd (Type=notify) the scoreboard says it is up once its first frame is shown; a name
// that is not systemd's kind of socket, or none at all, sends nothing and fails nothing.
TEST(PlatformSession, TheFirstFrameIsReportedToTheServiceManagerThatAsksForIt) {
    const test::TempDir dir;
    const std::string abstract = "@quadrimo-test-" + std::to_string(getpid());
    for (const std::string& name : {(dir / "notify").string(), abstract}) {
        const NotifySocket manager(name);
        ASSERT_TRUE(manager.bound()) << name;
        ASSERT_EQ(setenv("NOTIFY_SOCKET", name.c_str(), 1), 0);
        platform::report_first_frame_shown();
        EXPECT_EQ(manager.received(), "READY=1") << name;
    }
    // A relative name is not systemd's: nothing goes to the socket it would name from here.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const NotifySocket relative("notify-relative");
    ASSERT_TRUE(relative.bound());
    const std::string too_long = "/" + std::string(200, 'x');
    for (const char* name : {"notify-relative", "@", "", too_long.c_str()}) {
        ASSERT_EQ(setenv("NOTIFY_SOCKET", name, 1), 0);
        platform::report_first_frame_shown();
    }
    ASSERT_EQ(unsetenv("NOTIFY_SOCKET"), 0);
    platform::report_first_frame_shown();
    EXPECT_EQ(relative.received(), "");
    fs::current_path(before);
}
#endif

}  // namespace
}  // namespace quadrimo
