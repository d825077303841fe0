// The real program on port 1022 in a network namespace of its own, shown on a private X server:
// the language option, the catalogue problem box, Esc and signals, a taken port, no session bus of
// its own, and a start from another working directory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/i18n/mo_writer.h"
#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

namespace quadrimo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the program until the form is on the screen.
std::unique_ptr<ChildProcess> start(const ProgramHome& at, const StartOptions& options = {}) {
    auto p = at.start(options);
    EXPECT_TRUE(shows_its_window(screen(), *p));
    return p;
}

// Waits until the scoreboard's lime sponsor band is on the screen.
XSession::Picture scoreboard_picture() {
    const int band_bottom = screen().height() * 83 / 1000 - 1;
    XSession::Picture shot = screen().screenshot();
    for (int i = 0; i < 50; ++i) {
        shot = screen().screenshot();
        if (shot.pixel(0, band_bottom) == 0x00FF00 && shot.pixel(screen().width() - 1, band_bottom) == 0x00FF00)
            return shot;
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the scoreboard did not appear";
    return shot;
}

// The home team's information label, left of the chronometer panel, at 1366 x 768.
std::vector<std::uint8_t> home_information(const XSession::Picture& p) { return p.crop(0, 540, 480, 160); }
// The home team's points.
std::vector<std::uint8_t> home_points(const XSession::Picture& p) { return p.crop(0, 180, 583, 360); }

TEST(Program, LanguageOptionServesTheEnglishMenuAndDrawsEnglishLabels) {
    std::vector<std::vector<std::uint8_t>> information;
    for (const auto& [args, heading] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{}, ">EQUIPE 1</h1>"}, {{"-lang", "en"}, ">TEAM 1</h1>"}}) {
        const ProgramHome at(Catalogues::Copied);
        auto p = start(at, {.arguments = args});
        ASSERT_TRUE(claimed());
        const auto menu = get(kProgramPort, "");
        ASSERT_TRUE(menu);
        EXPECT_NE(menu->body.find(heading), std::string::npos);
        const auto shot = scoreboard_picture();
        EXPECT_GT(shot.brightest(0, 540, 480, 160), 200) << "the information label is drawn";
        information.push_back(home_information(shot));
        EXPECT_TRUE(ends_on_keys(screen(), *p));
    }
    EXPECT_NE(information[0], information[1]) << "FOULS:/TIME-OUTS: look different from FALTAS:/TEMPOS:";
}

// An installation whose catalogue for "xx" does not declare its charset.
void add_catalogue_without_charset(const ProgramHome& at) {
    fs::create_directories(at / "locale/xx/LC_MESSAGES");
    write_file(at / "locale/xx/LC_MESSAGES/default.mo", make_mo({{"", "Project-Id-Version: test\nMIME-Version: 1.0\n"},
                                                                 {"EQUIPE 1", "TEAM 1"},
                                                                 {"FALTAS:", "FOULS:"}}));
}

std::string catalogue_problem(const ProgramHome& at) {
    return "The translation for the language code xx (in " + (at / "locale/xx/LC_MESSAGES/default.mo").string() +
           ") does not have charset=utf-8 in its Content-Type. Translations are turned off.";
}

TEST(Program, CatalogueWithoutCharsetRaisesOneBoxBeforeTheFormAndTranslatesNothing) {
    const ProgramHome at(Catalogues::Copied);
    add_catalogue_without_charset(at);
    const auto p = at.start({.arguments = {"-lang", "xx"}});

    const auto box = screen().wait_for_window("Localization problem", 20s, true);
    ASSERT_TRUE(box) << p->stderr_text();
    for (const auto& w : screen().windows_titled("QUADRIMO"))
        EXPECT_FALSE(screen().viewable(w)) << "the form is shown only after the box is closed";
    EXPECT_FALSE(wait_for_port(kProgramPort, 200ms)) << "start-up waits for the box";

    screen().press(*box, "Return");
    ASSERT_TRUE(shows_its_window(screen(), *p, 10s));
    ASSERT_TRUE(claimed());
    const auto menu = get(kProgramPort, "");
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->body.find(">EQUIPE 1</h1>"), std::string::npos) << "translation is off";
    scoreboard_picture();
    EXPECT_TRUE(screen().windows_titled("Localization problem").empty()) << "the box comes once";
    EXPECT_TRUE(ends_on_keys(screen(), *p));
    EXPECT_EQ(p->stderr_text().find("Localization problem"), std::string::npos)
        << "a box that was shown is not logged as well";
}

// An X server with only its built-in fonts cannot draw SDL's box: the problem goes to standard
// error instead, and start-up does not wait for a box that never comes.
TEST(Program, CatalogueProblemGoesToStandardErrorWhenNoBoxCanBeShown) {
    const std::string display = screen().display();
    struct RestoreDisplay {
        std::string d;
        ~RestoreDisplay() { ::setenv("DISPLAY", d.c_str(), 1); }
    } restore{display};
    XSession bare(1366, 768, {"-fp", "built-ins"});

    const ProgramHome at(Catalogues::Copied);
    add_catalogue_without_charset(at);
    const auto p = at.start({.arguments = {"-lang", "xx"}});
    ASSERT_TRUE(shows_its_window(bare, *p));
    ASSERT_TRUE(claimed()) << p->stderr_text();
    const auto menu = get(kProgramPort, "");
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->body.find(">EQUIPE 1</h1>"), std::string::npos) << "translation is off";
    EXPECT_TRUE(bare.windows_titled("Localization problem").empty());
    EXPECT_NE(p->stderr_text().find("Localization problem: " + catalogue_problem(at)), std::string::npos)
        << p->stderr_text();
    EXPECT_TRUE(ends_on_keys(bare, *p));
}

TEST(Program, EscAndSignalsEndTheProgramWithoutWriting) {
    for (const std::string how : {"shift+Escape", "Escape", "SIGTERM", "SIGINT"}) {
        SCOPED_TRACE(how);
        const ProgramHome at;
        // A chronometer that does not parse stands still, so only requests write the file.
        at.write_config("[INFO]\r\nCRONOMETRO=parado\r\n");
        auto p = start(at);
        ASSERT_TRUE(claimed());
        ASSERT_TRUE(get(kProgramPort, "pontos1=MA"));
        const std::string after_change = at.config_text();
        EXPECT_EQ(after_change, "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=1\r\n");
        const auto written = fs::last_write_time(at.config());
        std::this_thread::sleep_for(1200ms);

        if (how.find("Escape") != std::string::npos) EXPECT_TRUE(ends_on_keys(screen(), *p, how));
        else EXPECT_TRUE(stops_cleanly(*p, how == "SIGTERM" ? SIGTERM : SIGINT));
        EXPECT_EQ(at.config_text(), after_change);
        EXPECT_EQ(fs::last_write_time(at.config()), written);
        EXPECT_FALSE(wait_for_port(kProgramPort, 100ms)) << "the server is gone";
    }
}

// A name server that takes queries and never answers, the only one the resolver knows, and a host
// name that only a name server could resolve: a look-up of the start screen's address waits for
// it as long as the resolver allows, 30 s a try and 5 tries. CTest gives this test program mount
// and host-name namespaces of its own, so the machine's files and name stay as they are.
class SilentNameServer {
public:
    SilentNameServer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        a.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "cannot bind port 53";
        cover("/etc/resolv.conf", "nameserver 127.0.0.2\noptions timeout:30 attempts:5\n");
        // A machine may have no hosts file at all (a minimal Debian has none): then it holds no
        // name that could answer before the name server, and there is nothing to cover.
        if (fs::exists("/etc/hosts")) cover("/etc/hosts", "127.0.0.1 localhost\n");
        cover("/etc/nsswitch.conf", "hosts: files dns\n");
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        host_name_ = name;
        const std::string kiosk = "quadrimo-kiosk";
        if (::sethostname(kiosk.c_str(), kiosk.size()) != 0) ADD_FAILURE() << "cannot set the host name";
    }
    ~SilentNameServer() {
        ::sethostname(host_name_.c_str(), host_name_.size());
        for (const auto& file : covered_) ::umount2(file.c_str(), MNT_DETACH);
        ::close(fd_);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    // True once a query is waiting, which stays unanswered unless the test answers it.
    bool asked(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
    }
    // Answers the query waiting: no such name.
    void answer_no_such_name() const {
        char packet[512];
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t n = ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        ASSERT_GE(n, 12) << "no query";
        packet[2] = static_cast<char>(packet[2] | 0x80);  // a response
        packet[3] = static_cast<char>(0x83);              // recursion available, NXDOMAIN
        ::sendto(fd_, packet, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), from_size);
    }

private:
    void cover(const fs::path& file, const std::string& content) {
        const fs::path with = dir_ / file.filename();
        write_file(with, content);
        if (::mount(with.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            ADD_FAILURE() << "cannot cover " << file;
            return;
        }
        covered_.push_back(file);
    }

    TempDir dir_;
    int fd_ = -1;
    std::string host_name_;
    std::vector<fs::path> covered_;
};

// Neither the start screen nor the end waits for a look-up that a silent name server holds: the
// first one, at start-up, or a later one while the start screen is up.
TEST(Program, EscEndsTheProgramWhileANameServerHoldsTheAddressLookup) {
    for (const bool first_answered : {false, true}) {
        SCOPED_TRACE(first_answered ? "a later look-up held" : "the first look-up held");
        const SilentNameServer name_server;
        const ProgramHome at;
        auto p = start(at);
        if (first_answered) {
            ASSERT_TRUE(name_server.asked(20s)) << "the address was never looked up";
            name_server.answer_no_such_name();
        }
        XSession::Picture shot = screen().screenshot();
        for (int i = 0; i < 100 && shot.pixel(0, 0) != 0x000080; ++i) {
            std::this_thread::sleep_for(100ms);
            shot = screen().screenshot();
        }
        EXPECT_EQ(shot.pixel(0, 0), 0x000080u) << "the start screen did not come up";
        ASSERT_TRUE(name_server.asked(20s)) << "the address was not looked up (again)";
        EXPECT_TRUE(ends_on_keys(screen(), *p));
        EXPECT_FALSE(wait_for_port(kProgramPort, 100ms)) << "the server is gone";
    }
}

TEST(Program, PortTakenLeavesTheScreenBlackAndTheFileUntouched) {
    const int holder = listen_on(kProgramPort);
    ASSERT_GE(holder, 0);

    const ProgramHome at;
    at.write_config("[INFO]\r\nPONTOS1=12\r\nCRONOMETRO=50\r\n");
    auto p = start(at);
    std::this_thread::sleep_for(1600ms);  // three ticks
    const auto shot = screen().screenshot();
    EXPECT_EQ(shot.brightest(0, 0, shot.width, shot.height), 0) << "the screen stays black";
    EXPECT_EQ(at.config_text(), "[INFO]\r\nPONTOS1=12\r\nCRONOMETRO=50\r\n");
    EXPECT_TRUE(ends_on_keys(screen(), *p));
    EXPECT_NE(p->stderr_text().find("Could not bind socket. Address and port are already in use."), std::string::npos)
        << p->stderr_text();
    ::close(holder);
}

// DejaVu Sans Mono renamed to one of the design's faces: the name has the same length, so only
// the strings of the name table change.
std::string font_named_bold_led_board() {
    std::string bytes = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    auto replace_all = [&bytes](const std::string& from, const std::string& to) {
        for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
            bytes.replace(at, from.size(), to);
    };
    auto utf16 = [](const std::string& s) {
        std::string out;
        for (char c : s) out += std::string(1, '\0') + c;
        return out;
    };
    replace_all(utf16("DejaVu Sans Mono"), utf16("Bold LED Board-7"));
    replace_all("DejaVu Sans Mono", "Bold LED Board-7");
    return bytes;
}

TEST(Program, FindsSettingsCataloguesAndFontsBesideItselfFromAnotherFolder) {
    std::vector<std::uint8_t> points_without_font;
    {
        const ProgramHome at(Catalogues::Copied);
        at.write_config("[INFO]\r\nPONTOS1=7\r\nCRONOMETRO=parado\r\n");
        auto p = start(at);
        ASSERT_TRUE(claimed());
        points_without_font = home_points(scoreboard_picture());
        EXPECT_TRUE(ends_on_keys(screen(), *p));
    }
    const ProgramHome at(Catalogues::Copied);
    at.write_config("[INFO]\r\nPONTOS1=7\r\nCRONOMETRO=parado\r\n");
    write_file(at / "FONT1.ttf", font_named_bold_led_board());
    const TempDir elsewhere;
    auto p = start(at, {.arguments = {"-lang", "en"}, .working_folder = elsewhere.path()});
    ASSERT_TRUE(claimed());
    const auto menu = get(kProgramPort, "");
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->body.find(">TEAM 1</h1>"), std::string::npos) << "the catalogue beside it";
    ASSERT_TRUE(get(kProgramPort, "pontos1=MA"));
    EXPECT_EQ(at.config_text(), "[INFO]\r\nPONTOS1=8\r\nCRONOMETRO=parado\r\n")
        << "CONFIG.ini beside it was loaded and written";
    EXPECT_FALSE(fs::exists(elsewhere / "CONFIG.ini"));
    // Seven again, so that only the face differs from the first run.
    ASSERT_TRUE(get(kProgramPort, "pontos1=ME"));
    std::this_thread::sleep_for(700ms);
    EXPECT_NE(home_points(scoreboard_picture()), points_without_font) << "FONT1.ttf draws the points";
    EXPECT_TRUE(ends_on_keys(screen(), *p));
}

// On an X display without a session bus (a bare X server, as here) libdbus would start one for
// SDL: fork the program, with its server threads running, to run dbus-launch from the PATH. A
// dbus-launch first in the PATH tells whether it was run.
TEST(Program, StartsNoSessionBusOfItsOwn) {
    const ProgramHome at;
    const TempDir bin;
    const fs::path launcher = bin.write("dbus-launch", "#!/bin/sh\ntouch \"$0.ran\"\nexit 1\n");
    fs::permissions(launcher, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    auto p = start(at, {.environment = {{"PATH", bin.path().string() + ":" + (path ? path : "/usr/bin:/bin")},
                                        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                        {"XDG_RUNTIME_DIR", std::nullopt}}});
    ASSERT_TRUE(claimed());
    EXPECT_TRUE(ends_on_keys(screen(), *p));
    EXPECT_FALSE(fs::exists(bin / "dbus-launch.ran")) << "the program ran dbus-launch";
}

}  // namespace
}  // namespace quadrimo::test

int main(int argc, char** argv) { return quadrimo::test::run_program_tests_on_screen(argc, argv, 1366, 768); }
