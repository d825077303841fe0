// The real program on port 1022 in a network namespace of its own, shown on a private X server:
// the language option, the catalogue problem box, Esc and signals, a taken port, and a start from
// another working directory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/i18n/mo_writer.h"
#include "tests/support/http_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/real_program_main.h"
#include "tests/support/x_session.h"

namespace quadrimo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path g_program;
XSession* g_x = nullptr;
constexpr std::uint16_t kPort = 1022;

// The program copied into a folder of its own, as an operator installs it.
struct Installation {
    TempDir dir;
    fs::path exe;
    explicit Installation(bool with_catalogues = true) {
        exe = dir / "quadrimo";
        fs::copy_file(g_program, exe);
        if (with_catalogues) fs::copy(g_program.parent_path() / "locale", dir / "locale", fs::copy_options::recursive);
    }
    fs::path config() const { return dir / "CONFIG.ini"; }
};

// Runs the program until the form is on the screen and the server answers.
std::unique_ptr<ChildProcess> start(const Installation& at, const std::vector<std::string>& args = {},
                                    const fs::path& cwd = {}) {
    std::vector<std::string> argv{at.exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto p = std::make_unique<ChildProcess>(argv, cwd.empty() ? at.dir.path() : cwd);
    EXPECT_TRUE(g_x->wait_for_window("QUADRIMO", 20s, true)) << p->stderr_text();
    return p;
}

void end_with_esc(ChildProcess& p, const std::string& keys = "Escape") {
    const auto window = g_x->wait_for_window("QUADRIMO", 5s, true);
    ASSERT_TRUE(window);
    g_x->press(*window, keys);
    const auto status = p.wait(10s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

bool claim() {
    if (!wait_for_port(kPort, 10s)) return false;
    const auto r = get(kPort, "iniciar=1");
    return r && r->status == 302;
}

// Waits until the scoreboard's lime sponsor band is on the screen.
XSession::Picture scoreboard_picture() {
    const int band_bottom = g_x->height() * 83 / 1000 - 1;
    XSession::Picture shot = g_x->screenshot();
    for (int i = 0; i < 50; ++i) {
        shot = g_x->screenshot();
        if (shot.pixel(0, band_bottom) == 0x00FF00 && shot.pixel(g_x->width() - 1, band_bottom) == 0x00FF00)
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
        Installation at;
        auto p = start(at, args);
        ASSERT_TRUE(claim());
        const auto menu = get(kPort, "");
        ASSERT_TRUE(menu);
        EXPECT_NE(menu->body.find(heading), std::string::npos);
        const auto shot = scoreboard_picture();
        EXPECT_GT(shot.brightest(0, 540, 480, 160), 200) << "the information label is drawn";
        information.push_back(home_information(shot));
        end_with_esc(*p);
    }
    EXPECT_NE(information[0], information[1]) << "FOULS:/TIME-OUTS: look different from FALTAS:/TEMPOS:";
}

// An installation whose catalogue for "xx" does not declare its charset.
void add_catalogue_without_charset(const Installation& at) {
    fs::create_directories(at.dir / "locale/xx/LC_MESSAGES");
    write_file(at.dir / "locale/xx/LC_MESSAGES/default.mo",
               make_mo({{"", "Project-Id-Version: test\nMIME-Version: 1.0\n"},
                        {"EQUIPE 1", "TEAM 1"},
                        {"FALTAS:", "FOULS:"}}));
}

std::string catalogue_problem(const Installation& at) {
    return "The translation for the language code xx (in " + (at.dir / "locale/xx/LC_MESSAGES/default.mo").string() +
           ") does not have charset=utf-8 in its Content-Type. Translations are turned off.";
}

TEST(Program, CatalogueWithoutCharsetRaisesOneBoxBeforeTheFormAndTranslatesNothing) {
    Installation at;
    add_catalogue_without_charset(at);
    ChildProcess p({at.exe.string(), "-lang", "xx"}, at.dir.path());

    const auto box = g_x->wait_for_window("Localization problem", 20s, true);
    ASSERT_TRUE(box) << p.stderr_text();
    for (const auto& w : g_x->windows_titled("QUADRIMO"))
        EXPECT_FALSE(g_x->viewable(w)) << "the form is shown only after the box is closed";
    EXPECT_FALSE(wait_for_port(kPort, 200ms)) << "start-up waits for the box";

    g_x->press(*box, "Return");
    ASSERT_TRUE(g_x->wait_for_window("QUADRIMO", 10s, true));
    ASSERT_TRUE(claim());
    const auto menu = get(kPort, "");
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->body.find(">EQUIPE 1</h1>"), std::string::npos) << "translation is off";
    scoreboard_picture();
    EXPECT_TRUE(g_x->windows_titled("Localization problem").empty()) << "the box comes once";
    end_with_esc(p);
    EXPECT_EQ(p.stderr_text().find("Localization problem"), std::string::npos)
        << "a box that was shown is not logged as well";
}

// An X server with only its built-in fonts cannot draw SDL's box: the problem goes to standard
// error instead, and start-up does not wait for a box that never comes.
TEST(Program, CatalogueProblemGoesToStandardErrorWhenNoBoxCanBeShown) {
    const std::string display = g_x->display();
    struct RestoreDisplay {
        std::string d;
        ~RestoreDisplay() { ::setenv("DISPLAY", d.c_str(), 1); }
    } restore{display};
    XSession bare(1366, 768, {"-fp", "built-ins"});

    Installation at;
    add_catalogue_without_charset(at);
    ChildProcess p({at.exe.string(), "-lang", "xx"}, at.dir.path());
    ASSERT_TRUE(bare.wait_for_window("QUADRIMO", 20s, true)) << p.stderr_text();
    ASSERT_TRUE(claim()) << p.stderr_text();
    const auto menu = get(kPort, "");
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->body.find(">EQUIPE 1</h1>"), std::string::npos) << "translation is off";
    EXPECT_TRUE(bare.windows_titled("Localization problem").empty());
    EXPECT_NE(p.stderr_text().find("Localization problem: " + catalogue_problem(at)), std::string::npos)
        << p.stderr_text();

    const auto window = bare.wait_for_window("QUADRIMO", 5s, true);
    ASSERT_TRUE(window);
    bare.press(*window, "Escape");
    const auto status = p.wait(10s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST(Program, EscAndSignalsEndTheProgramWithoutWriting) {
    for (const std::string how : {"shift+Escape", "Escape", "SIGTERM", "SIGINT"}) {
        SCOPED_TRACE(how);
        Installation at(false);
        // A chronometer that does not parse stands still, so only requests write the file.
        write_file(at.config(), "[INFO]\r\nCRONOMETRO=parado\r\n");
        auto p = start(at);
        ASSERT_TRUE(claim());
        ASSERT_TRUE(get(kPort, "pontos1=MA"));
        const std::string after_change = read_file(at.config());
        EXPECT_EQ(after_change, "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=1\r\n");
        const auto written = fs::last_write_time(at.config());
        std::this_thread::sleep_for(1200ms);

        if (how.find("Escape") != std::string::npos) {
            end_with_esc(*p, how);
        } else {
            const auto status = p->stop(how == "SIGTERM" ? SIGTERM : SIGINT, 10s);
            ASSERT_TRUE(status);
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        }
        EXPECT_EQ(read_file(at.config()), after_change);
        EXPECT_EQ(fs::last_write_time(at.config()), written);
        EXPECT_FALSE(wait_for_port(kPort, 100ms)) << "the server is gone";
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
        cover("/etc/hosts", "127.0.0.1 localhost\n");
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
        Installation at(false);
        auto p = start(at);
        if (first_answered) {
            ASSERT_TRUE(name_server.asked(20s)) << "the address was never looked up";
            name_server.answer_no_such_name();
        }
        XSession::Picture shot = g_x->screenshot();
        for (int i = 0; i < 100 && shot.pixel(0, 0) != 0x000080; ++i) {
            std::this_thread::sleep_for(100ms);
            shot = g_x->screenshot();
        }
        EXPECT_EQ(shot.pixel(0, 0), 0x000080u) << "the start screen did not come up";
        ASSERT_TRUE(name_server.asked(20s)) << "the address was not looked up (again)";
        end_with_esc(*p);
        EXPECT_FALSE(wait_for_port(kPort, 100ms)) << "the server is gone";
    }
}

TEST(Program, PortTakenLeavesTheScreenBlackAndTheFileUntouched) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 4), 0);

    Installation at(false);
    write_file(at.config(), "[INFO]\r\nPONTOS1=12\r\nCRONOMETRO=50\r\n");
    auto p = start(at);
    std::this_thread::sleep_for(1600ms);  // three ticks
    const auto shot = g_x->screenshot();
    EXPECT_EQ(shot.brightest(0, 0, shot.width, shot.height), 0) << "the screen stays black";
    EXPECT_EQ(read_file(at.config()), "[INFO]\r\nPONTOS1=12\r\nCRONOMETRO=50\r\n");
    end_with_esc(*p);
    EXPECT_NE(p->stderr_text().find("Could not bind socket. Address and port are already in use."),
              std::string::npos)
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
        Installation at;
        write_file(at.config(), "[INFO]\r\nPONTOS1=7\r\nCRONOMETRO=parado\r\n");
        auto p = start(at);
        ASSERT_TRUE(claim());
        points_without_font = home_points(scoreboard_picture());
        end_with_esc(*p);
    }
    Installation at;
    write_file(at.config(), "[INFO]\r\nPONTOS1=7\r\nCRONOMETRO=parado\r\n");
    write_file(at.dir / "FONT1.ttf", font_named_bold_led_board());
    TempDir elsewhere;
    auto p = start(at, {"-lang", "en"}, elsewhere.path());
    ASSERT_TRUE(claim());
    const auto menu = get(kPort, "");
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->body.find(">TEAM 1</h1>"), std::string::npos) << "the catalogue beside it";
    ASSERT_TRUE(get(kPort, "pontos1=MA"));
    EXPECT_EQ(read_file(at.config()), "[INFO]\r\nPONTOS1=8\r\nCRONOMETRO=parado\r\n")
        << "CONFIG.ini beside it was loaded and written";
    EXPECT_FALSE(fs::exists(elsewhere / "CONFIG.ini"));
    // Seven again, so that only the face differs from the first run.
    ASSERT_TRUE(get(kPort, "pontos1=ME"));
    std::this_thread::sleep_for(700ms);
    EXPECT_NE(home_points(scoreboard_picture()), points_without_font) << "FONT1.ttf draws the points";
    end_with_esc(*p);
}

}  // namespace
}  // namespace quadrimo::test

int main(int argc, char** argv) {
    return quadrimo::test::run_real_program_tests(argc, argv, 1366, 768, quadrimo::test::g_program,
                                                  quadrimo::test::g_x);
}
