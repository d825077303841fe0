// The form's start-up, failure rule and keys, run in-process: text measured by a fake, the
// control server on a free loopback port, CONFIG.ini and catalogues in a temporary folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/i18n/language.h"
#include "app/i18n/translation.h"
#include "app/shell/failure_boundary.h"
#include "app/shell/main_window.h"
#include "app/shell/sponsor.h"
#include "app/shell/wake_signal.h"
#include "control/errors.h"
#include "control/translator.h"
#include "control/server.h"
#include "tests/display/fake_metrics.h"
#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::TempDir;

std::optional<std::string> no_environment(const std::string&) { return std::nullopt; }

// A window over a temporary executable folder, translated as the arguments choose.
struct WindowFixture {
    explicit WindowFixture(const std::vector<std::string>& arguments = {}, std::uint16_t port = 0,
                         std::function<void(TempDir&)> prepare = {},
                         std::function<void(WindowEnvironment&)> adjust = {}) {
        if (prepare) prepare(dir);
        translation.emplace(dir.path(), choose_language(arguments, no_environment, std::nullopt),
                            [this](const std::string&, const std::string&) { ++problems; });
        WindowEnvironment env;
        env.executable_dir = dir.path();
        env.hide_pointer = [this] { steps.emplace_back("(pointer hidden)"); };
        env.port = port;
        env.trace = [this](std::string_view step) {
            steps.emplace_back(step);
            if (on_step) on_step(step);
        };
        env.state_changed = [this] {
            ++state_changes;
            if (on_state_changed) on_state_changed();
        };
        if (adjust) adjust(env);
        form = std::make_unique<MainWindow>(metrics, 1920, 1080, *translation, env);
    }

    TempDir dir;
    testing::FakeMetrics metrics;
    std::optional<Translation> translation;
    std::vector<std::string> steps;
    std::function<void(std::string_view)> on_step;
    std::atomic<int> state_changes{0};
    std::function<void()> on_state_changed;
    int problems = 0;
    std::unique_ptr<MainWindow> form;
};

TEST(Startup, RunsItsStepsInOrderWithTheServerListeningBeforeTheLoad) {
    WindowFixture f;
    bool answered_at_load = false;
    f.on_step = [&](std::string_view step) {
        if (step == "load") answered_at_load = test::wait_for_port(f.form->server_port(), std::chrono::seconds(2));
    };
    f.form->on_create();
    f.form->on_show();

    const std::vector<std::string> expected = {
        "create", "translate texts", "hide pointer", "(pointer hidden)", "register fonts",
        "sponsor line", "server start", "start screen", "load", "start texts", "layout"};
    EXPECT_EQ(f.steps, expected);
    EXPECT_TRUE(answered_at_load);

    FormDesign& d = f.form->design();
    EXPECT_TRUE(d.start_screen->visible());
    EXPECT_FALSE(d.scoreboard->visible());
    EXPECT_EQ(d.sponsor_line->caption(), compose_sponsor_line(*f.translation));
    EXPECT_EQ(f.form->state().snapshot().teams[visiting_team].name, "VISITANTE");
    EXPECT_EQ(f.problems, 0);
    EXPECT_FALSE(std::filesystem::exists(f.dir / "CONFIG.ini")) << "start-up writes nothing";
}

TEST(Startup, SponsorLineWithoutCatalogue) {
    EXPECT_EQ(compose_sponsor_line(NoTranslation()),
              "QUADRIMO - PATROCINADO PELA VORTELA TECNOLOGIA DA INFORMA\xC7\xC3O - CIDADE EXEMPLO - SP"
              " - FONE: (00) 5555-0100 - WWW.VORTELA.EXAMPLE          ");
}

// Holds a port the way another program would.
struct PortHolder {
    int fd = -1;
    std::uint16_t port = 0;
    PortHolder() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~PortHolder() { ::close(fd); }
};

TEST(Startup, PortTakenLeavesTheScreenBlackAndTheFileUntouched) {
    PortHolder other;
    WindowFixture f({}, other.port,
                  [](TempDir& d) { test::write_file(d / "CONFIG.ini", "[INFO]\r\nPONTOS1=3\r\n"); });
    std::ostringstream err;
    FailureBoundary boundary(err);
    EXPECT_TRUE(boundary.run([&] { f.form->on_create(); }));
    EXPECT_FALSE(boundary.run([&] { f.form->on_show(); }));
    EXPECT_EQ(err.str(), "quadrimo: Could not bind socket. Address and port are already in use.\n");

    FormDesign& d = f.form->design();
    EXPECT_FALSE(d.start_screen->visible()) << "the start screen is never shown";
    EXPECT_FALSE(d.scoreboard->visible());
    EXPECT_EQ(f.form->state().snapshot().teams[home_team].points, "") << "nothing is loaded";
    // Ticks go on; the chronometer step fails on the empty field before it could write.
    for (int i = 0; i < 4; ++i) boundary.run([&] { f.form->on_tick(); });
    EXPECT_EQ(test::read_file(f.dir / "CONFIG.ini"), "[INFO]\r\nPONTOS1=3\r\n");
    EXPECT_EQ(err.str(),
              "quadrimo: Could not bind socket. Address and port are already in use.\n"
              "quadrimo: '' is not a valid integer value\n")
        << "a repeating failure is reported once";
}

// The network as the window's address look-up sees it, changed by the test.
struct FakeNetwork {
    std::string lookup() {
        const std::lock_guard lock(mutex);
        return address;
    }
    void set(std::string a) {
        const std::lock_guard lock(mutex);
        address = std::move(a);
    }
    std::mutex mutex;
    std::string address;
};

std::function<void(WindowEnvironment&)> on_network(FakeNetwork& net) {
    return [&net](WindowEnvironment& env) {
        env.look_up_address = [&net] { return net.lookup(); };
        env.address_interval = std::chrono::milliseconds(5);
    };
}

// Ticks until the start screen's code holds the text; false when the deadline passes first.
bool ticks_until_code(MainWindow& window, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.design().start_code->text() != text) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        window.on_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string connection_line(FormDesign& d) { return d.start_text->caption().substr(0, d.start_text->caption().find('\r')); }

TEST(StartScreen, FollowsTheAddressLikeAtStartUpUntilAControllerExists) {
    FakeNetwork net;
    WindowFixture f({}, 0, {}, on_network(net));
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    const std::string port = std::to_string(f.form->server_port());
    EXPECT_EQ(connection_line(d), "Conecte-se em http://:" + port + " para iniciar o controle.");
    EXPECT_FALSE(d.start_code->showing()) << "no code without an address";

    // The same window started where the network already had the address.
    FakeNetwork ready;
    ready.set("10.1.2.3");
    WindowFixture g({}, 0, {}, on_network(ready));
    g.form->on_create();
    g.form->on_show();
    FormDesign& expected = g.form->design();

    net.set("10.1.2.3");
    ASSERT_TRUE(ticks_until_code(*f.form, "http://10.1.2.3:" + port));
    EXPECT_EQ(connection_line(d), "Conecte-se em http://10.1.2.3:" + port + " para iniciar o controle.");
    EXPECT_TRUE(d.start_code->showing());
    EXPECT_EQ(d.start_code->bounds(), expected.start_code->bounds());
    EXPECT_EQ(d.start_title->bounds(), expected.start_title->bounds());
    EXPECT_EQ(d.start_text->top(), expected.start_text->top());

    net.set("");
    ASSERT_TRUE(ticks_until_code(*f.form, ""));
    EXPECT_FALSE(d.start_code->showing());
    EXPECT_EQ(connection_line(d), "Conecte-se em http://:" + port + " para iniciar o controle.");

    // Once a controller holds the scoreboard, the start screen is gone and stays as it was.
    ASSERT_TRUE(test::get(f.form->server_port(), "iniciar=1"));
    f.form->on_tick();
    ASSERT_TRUE(d.scoreboard->showing());
    net.set("10.4.5.6");
    for (int i = 0; i < 20; ++i) {
        f.form->on_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(d.start_code->text(), "");
    EXPECT_FALSE(d.start_screen->visible());
}

// A change made by a request over a real socket asks for a wake-up before its reply is sent, and
// the wake-up shows it without anything that the tick counts moving.
TEST(StateChange, AStepRequestWakesTheScreenWhichShowsItAtOnce) {
    WindowFixture f;
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    const std::string sponsor = d.sponsor_line->caption();
    const auto port = f.form->server_port();
    ASSERT_TRUE(test::get(port, "iniciar=1"));

    const int before = f.state_changes;
    const auto step = test::get(port, "pontos1=MA");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->status, 200);
    EXPECT_GT(f.state_changes, before) << "announced before the reply";

    f.form->on_state_changed();
    EXPECT_EQ(d.teams[home_team].points->caption(), "1");
    EXPECT_TRUE(d.start_screen->showing()) << "the claim is shown by the tick";
    EXPECT_EQ(d.sponsor_line->caption(), sponsor);
    EXPECT_EQ(d.chronometer->caption(), "00:00");
}

// Requests from several connections at once, each waking the screen through the signal that the
// event loop uses; the screen takes each wake-up as it comes. The points follow every step, and
// however many wake-ups there were, the chronometer and the sponsor line have not moved.
TEST(StateChange, ABurstOfRequestsMovesNeitherTheChronometerNorTheSponsorLine) {
    WindowFixture f({}, 0, [](TempDir& d) { test::write_file(d / "CONFIG.ini", "[INFO]\r\nCRONOMETRO=42\r\n"); });
    std::atomic<int> posted{0};
    WakeSignal wake([&] { return ++posted, true; });
    f.on_state_changed = [&] { wake.notify(); };
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    const std::string sponsor = d.sponsor_line->caption();
    const auto port = f.form->server_port();
    ASSERT_TRUE(test::get(port, "iniciar=1"));

    constexpr int clients = 4, steps_each = 25;
    std::atomic<int> replies{0}, clients_done{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < steps_each; ++i)
                if (const auto r = test::get(port, "pontos1=MA"); r && r->status == 200) ++replies;
            ++clients_done;
        });
    int refreshes = 0;
    const auto take_wake_up = [&] {
        if (!wake.take()) return;
        f.form->on_state_changed();
        ++refreshes;
    };
    while (clients_done < clients) {
        take_wake_up();
        std::this_thread::yield();
    }
    for (auto& t : threads) t.join();
    take_wake_up();

    ASSERT_EQ(replies, clients * steps_each);
    EXPECT_EQ(d.teams[home_team].points->caption(), std::to_string(clients * steps_each));
    EXPECT_GE(refreshes, 1);
    EXPECT_LE(posted, clients * steps_each) << "never more than one wake-up per change";
    EXPECT_EQ(d.chronometer->caption(), "00:00");
    EXPECT_EQ(f.form->state().snapshot().chronometer, "42");
    EXPECT_NE(test::read_file(f.dir / "CONFIG.ini").find("CRONOMETRO=42\r\n"), std::string::npos);
    EXPECT_EQ(d.sponsor_line->caption(), sponsor);
    EXPECT_TRUE(d.start_screen->showing());
}

TEST(FailureBoundaryTest, SwallowsStopsAtTheFailingStepAndReportsEachNewFailureOnce) {
    std::ostringstream err;
    FailureBoundary boundary(err);
    int steps_done = 0;
    auto failing = [&] {
        ++steps_done;
        throw ConversionError("'x' is not a valid integer value");
        ++steps_done;  // never reached
    };
    EXPECT_FALSE(boundary.run(failing));
    EXPECT_FALSE(boundary.run(failing));
    EXPECT_TRUE(boundary.run([] {}));
    EXPECT_FALSE(boundary.run([] { throw ConfigWriteError("Unable to write to /x/CONFIG.ini"); }));
    EXPECT_FALSE(boundary.run(failing));
    EXPECT_FALSE(boundary.run([] { throw 42; }));
    EXPECT_EQ(steps_done, 3);
    EXPECT_EQ(err.str(),
              "quadrimo: 'x' is not a valid integer value\n"
              "quadrimo: Unable to write to /x/CONFIG.ini\n"
              "quadrimo: 'x' is not a valid integer value\n"
              "quadrimo: unknown failure\n");
}

TEST(Keys, OnlyEscEndsTheProgram) {
    WindowFixture f;
    EXPECT_TRUE(f.form->ends_program(27));
    for (int key : {13, 32, int{'q'}, int{'Q'}, 0x4000003A /* F1 */, 0})
        EXPECT_FALSE(f.form->ends_program(key)) << key;
}

void copy_catalogue(TempDir& d, const std::string& language) {
    const std::filesystem::path from =
        std::filesystem::path(QUADRIMO_BUILD_DIR) / "locale" / language / "LC_MESSAGES" / "default.mo";
    std::filesystem::create_directories(d / ("locale/" + language + "/LC_MESSAGES"));
    std::filesystem::copy_file(from, d / ("locale/" + language + "/LC_MESSAGES/default.mo"));
}

struct LangCase {
    std::vector<std::string> arguments;
    const char* menu_heading;  // as the menu page carries it
    const char* info;          // the home team's information label after a tick
};

void PrintTo(const LangCase& c, std::ostream* os) {
    for (const auto& a : c.arguments) *os << '"' << a << "\" ";
}

class LangOption : public ::testing::TestWithParam<LangCase> {};

TEST_P(LangOption, SelectsTheCatalogueForPagesAndScreens) {
    const LangCase& c = GetParam();
    WindowFixture f(c.arguments, 0, [](TempDir& d) { copy_catalogue(d, "en"); });
    f.form->on_create();
    f.form->on_show();
    f.form->on_tick();
    EXPECT_EQ(f.form->design().teams[home_team].info->caption(), c.info);

    const auto port = f.form->server_port();
    ASSERT_TRUE(test::get(port, "iniciar=1"));
    const auto menu = test::get(port, "");
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->body.find(c.menu_heading), std::string::npos) << menu->body;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LangOption,
    ::testing::Values(LangCase{{"-lang", "en"}, ">TEAM 1</h1>", "FOULS: 0\r\nTIME-OUTS: 0"},
                      LangCase{{"-lang", "en_GB.UTF-8"}, ">TEAM 1</h1>", "FOULS: 0\r\nTIME-OUTS: 0"},
                      LangCase{{"-LANG", "en"}, ">EQUIPE 1</h1>", "FALTAS: 0\r\nTEMPOS: 0"},
                      LangCase{{"x", "-lang", "en"}, ">EQUIPE 1</h1>", "FALTAS: 0\r\nTEMPOS: 0"},
                      LangCase{{"-lang"}, ">EQUIPE 1</h1>", "FALTAS: 0\r\nTEMPOS: 0"}),
    [](const ::testing::TestParamInfo<LangCase>& info) {
        std::string name;
        for (const auto& a : info.param.arguments)
            for (char c : a) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace quadrimo
