// The form's start-up, failure rule and keys, run in-process: text measured by a fake, the
// control server on a free loopback port, CONFIG.ini and catalogues in a temporary folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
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
#include "app/shell/wifi_file.h"
#include "control/errors.h"
#include "control/translator.h"
#include "net/server.h"
#include "tests/display/fake_metrics.h"
#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::TempDir;

std::optional<std::string> no_environment(const std::string&) { return std::nullopt; }

// The network as the window's address look-up sees it, changed by the test. The look-up shares
// it, since a look-up may return after the window is gone. While held, a look-up waits, as for a
// name server that does not answer.
struct FakeNetwork {
    std::string lookup() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
        --waiting;
        return address;
    }
    void set(std::string a) {
        const std::lock_guard lock(mutex);
        address = std::move(a);
    }
    void hold() {
        const std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    bool lookup_waits() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return waiting > 0; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::string address;
    bool held = false;
    int waiting = 0;
};

// How a test sets the program up; everything else as the program has it.
struct Setup {
    std::vector<std::string> arguments{};
    std::uint16_t port = 0;
    std::optional<std::string> config{};  // CONFIG.ini's bytes; no file when none
    std::function<void(TempDir&)> prepare{};
    // The address look-up, every few milliseconds; the system's, every two seconds, when none.
    std::shared_ptr<FakeNetwork> network{};
    // What the window is told of the control half's start, in place of what came of it.
    std::optional<ControlStart> told{};
    // The file that --wifi-file would name, in the temporary folder; no option when empty.
    std::string wifi_file{};
};

// The control half made and started as the program makes it, ahead of the window, and the
// window given it, over a temporary executable folder.
struct WindowFixture {
    explicit WindowFixture(Setup setup = {}) {
        if (setup.config) test::write_file(dir / "CONFIG.ini", *setup.config);
        if (setup.prepare) setup.prepare(dir);
        translation.emplace(dir.path(), choose_language(setup.arguments, no_environment, std::nullopt),
                            [this](const std::string&, const std::string&) { ++problems; });
        control.emplace(dir.path(), *translation, setup.port, [this] {
            ++state_changes;
            if (on_state_changed) on_state_changed();
        });
        started = control->start();

        WindowEnvironment env;
        env.executable_dir = dir.path();
        env.hide_pointer = [this] {
            ++pointer_hidings;
            sponsor_line_when_pointer_hidden = form->design().sponsor_line->caption();
        };
        if (setup.network) {
            env.look_up_address = [net = setup.network] { return net->lookup(); };
            env.address_interval = std::chrono::milliseconds(5);
        }
        if (!setup.wifi_file.empty())
            env.read_wifi_network = [file = dir / setup.wifi_file] { return read_wifi_file(file); };
        form = std::make_unique<MainWindow>(metrics, 1920, 1080, *translation, *control, setup.told.value_or(started),
                                            env);
    }

    std::uint16_t port() const { return control->port(); }
    ScoreboardState state() { return control->scoreboard().snapshot(); }

    TempDir dir;
    testing::FakeMetrics metrics;
    std::optional<Translation> translation;
    std::atomic<int> state_changes{0};
    std::function<void()> on_state_changed;
    int problems = 0;
    int pointer_hidings = 0;
    std::string sponsor_line_when_pointer_hidden;
    std::optional<ScoreboardControl> control;
    ControlStart started;
    std::unique_ptr<MainWindow> form;
};

TEST(Startup, ThePortAnswersWithTheStateLoadedBeforeTheWindowShowsAnything) {
    WindowFixture f({.config = "[INFO]\r\nPONTOS1=3\r\n"});
    EXPECT_TRUE(f.started.loaded());
    const auto start_page = test::get(f.port(), "");
    ASSERT_TRUE(start_page);
    EXPECT_EQ(start_page->status, 200);
    EXPECT_EQ(f.state().teams[home_team].points, "3");
    EXPECT_EQ(f.state().teams[visiting_team].name, "VISITANTE");
    EXPECT_FALSE(f.form->design().start_screen->visible());
    EXPECT_EQ(f.pointer_hidings, 0);

    f.form->on_create();
    f.form->on_show();
    EXPECT_EQ(f.problems, 0);
    EXPECT_EQ(test::read_file(f.dir / "CONFIG.ini"), "[INFO]\r\nPONTOS1=3\r\n") << "start-up writes nothing";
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

constexpr const char* kPortTaken = "Could not bind socket. Address and port are already in use.";

struct ShowCase {
    const char* what;
    bool port_taken;
    std::optional<ControlStart> told;
    // What the show gets done: the steps come in this order, and each stops the ones after it.
    bool start_screen, start_texts, layout;
    const char* reported;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.what; }

class Show : public ::testing::TestWithParam<ShowCase> {};

// The pointer, the fonts and the sponsor line always; then the start screen once the server
// listens, and its texts and the scoreboard's layout once the state is loaded.
TEST_P(Show, GoesAsFarAsTheControlHalfsStartAllows) {
    const ShowCase& c = GetParam();
    std::optional<PortHolder> other;
    if (c.port_taken) other.emplace();
    auto network = std::make_shared<FakeNetwork>();
    network->set("10.1.2.3");
    WindowFixture f({.port = other ? other->port : std::uint16_t{0}, .network = network, .told = c.told});
    std::ostringstream err;
    FailureBoundary boundary(err);
    EXPECT_TRUE(boundary.run([&] { f.form->on_create(); }));
    EXPECT_EQ(boundary.run([&] { f.form->on_show(); }), *c.reported == '\0');
    EXPECT_EQ(err.str(), *c.reported ? std::string("quadrimo: ") + c.reported + "\n" : "");

    FormDesign& d = f.form->design();
    EXPECT_EQ(f.pointer_hidings, 1);
    EXPECT_EQ(f.sponsor_line_when_pointer_hidden, "QUADRIMO") << "the pointer is hidden before the sponsor line";
    EXPECT_EQ(d.sponsor_line->caption(), compose_sponsor_line(*f.translation));
    EXPECT_EQ(d.start_screen->visible(), c.start_screen);
    EXPECT_FALSE(d.scoreboard->visible());
    EXPECT_EQ(d.start_title->caption() != "INICIANDO", c.start_texts);
    EXPECT_EQ(d.start_code->text(), c.start_texts ? "http://10.1.2.3:" + std::to_string(f.port()) : "");
    EXPECT_EQ(d.teams[home_team].name_spacer->caption().empty(), c.layout);
}

INSTANTIATE_TEST_SUITE_P(Table, Show,
                         ::testing::Values(ShowCase{"everything started", false, std::nullopt, true, true, true, ""},
                                           ShowCase{"port taken", true, std::nullopt, false, false, false, kPortTaken},
                                           ShowCase{"load failed", false,
                                                    ControlStart{ControlStart::Failed::load, "disk gone"}, true, false,
                                                    false, "disk gone"}),
                         [](const ::testing::TestParamInfo<ShowCase>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c) name += *c == ' ' ? '_' : *c;
                             return name;
                         });

TEST(Startup, PortTakenLeavesTheScreenBlackAndTheFileUntouched) {
    PortHolder other;
    WindowFixture f({.port = other.port, .config = "[INFO]\r\nPONTOS1=3\r\n"});
    EXPECT_EQ(f.started.failed, ControlStart::Failed::server_start);
    std::ostringstream err;
    FailureBoundary boundary(err);
    EXPECT_TRUE(boundary.run([&] { f.form->on_create(); }));
    EXPECT_FALSE(boundary.run([&] { f.form->on_show(); }));
    EXPECT_EQ(err.str(), std::string("quadrimo: ") + kPortTaken + "\n");

    FormDesign& d = f.form->design();
    EXPECT_FALSE(d.start_screen->visible()) << "the start screen is never shown";
    EXPECT_FALSE(d.scoreboard->visible());
    EXPECT_EQ(f.state().teams[home_team].points, "") << "nothing is loaded";
    EXPECT_EQ(f.form->on_key(127), AfterKey::carry_on) << "the release key waits for no load";
    // Ticks go on; the chronometer step fails on the empty field before it could write.
    for (int i = 0; i < 4; ++i) boundary.run([&] { f.form->on_tick(); });
    EXPECT_EQ(test::read_file(f.dir / "CONFIG.ini"), "[INFO]\r\nPONTOS1=3\r\n");
    EXPECT_EQ(err.str(), std::string("quadrimo: ") + kPortTaken +
                             "\n"
                             "quadrimo: '' is not a valid integer value\n")
        << "a repeating failure is reported once";
}

TEST(Startup, SponsorLineWithoutCatalogue) {
    EXPECT_EQ(compose_sponsor_line(NoTranslation()),
              "QUADRIMO - PATROCINADO PELA VORTELA TECNOLOGIA DA INFORMA\xC7\xC3O - CIDADE EXEMPLO - SP"
              " - FONE: (00) 5555-0100 - WWW.VORTELA.EXAMPLE          ");
}

// Ticks, as the event loop runs them, until the start screen's code holds the text; false when
// the deadline passes first.
bool ticks_until_code(MainWindow& window, FailureBoundary& boundary, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.design().start_code->text() != text) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        boundary.run([&] { window.on_tick(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool ticks_until_code(MainWindow& window, const std::string& text) {
    std::ostringstream err;
    FailureBoundary boundary(err);
    const bool shown = ticks_until_code(window, boundary, text);
    EXPECT_EQ(err.str(), "");
    return shown;
}

std::string connection_line(FormDesign& d) {
    return d.start_text->caption().substr(0, d.start_text->caption().find('\r'));
}

TEST(StartScreen, FollowsTheAddressLikeAtStartUpUntilAControllerExists) {
    auto net = std::make_shared<FakeNetwork>();
    WindowFixture f({.network = net});
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    const std::string port = std::to_string(f.port());
    EXPECT_EQ(connection_line(d), "Conecte-se em http://:" + port + " para iniciar o controle.");
    EXPECT_FALSE(d.start_code->showing()) << "no code without an address";

    // The same window started where the network already had the address.
    auto ready = std::make_shared<FakeNetwork>();
    ready->set("10.1.2.3");
    WindowFixture g({.network = ready});
    g.form->on_create();
    g.form->on_show();
    FormDesign& expected = g.form->design();

    net->set("10.1.2.3");
    ASSERT_TRUE(ticks_until_code(*f.form, "http://10.1.2.3:" + port));
    EXPECT_EQ(connection_line(d), "Conecte-se em http://10.1.2.3:" + port + " para iniciar o controle.");
    EXPECT_TRUE(d.start_code->showing());
    EXPECT_EQ(d.start_code->bounds(), expected.start_code->bounds());
    EXPECT_EQ(d.start_title->bounds(), expected.start_title->bounds());
    EXPECT_EQ(d.start_text->top(), expected.start_text->top());

    net->set("");
    ASSERT_TRUE(ticks_until_code(*f.form, ""));
    EXPECT_FALSE(d.start_code->showing());
    EXPECT_EQ(connection_line(d), "Conecte-se em http://:" + port + " para iniciar o controle.");

    // Once a controller holds the scoreboard, the start screen is gone and stays as it was.
    ASSERT_TRUE(test::get(f.port(), "iniciar=1"));
    f.form->on_tick();
    ASSERT_TRUE(d.scoreboard->showing());
    net->set("10.4.5.6");
    for (int i = 0; i < 20; ++i) {
        f.form->on_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(d.start_code->text(), "");
    EXPECT_FALSE(d.start_screen->visible());
}

// A chronometer that does not parse fails every tick from the second on; the operator needs the
// address to reach the page that zeroes it, so the start screen still follows the network.
TEST(StartScreen, FollowsTheAddressWhileEveryTickFailsOnTheChronometer) {
    auto net = std::make_shared<FakeNetwork>();
    WindowFixture f({.config = "[INFO]\r\nCRONOMETRO=parado\r\n", .network = net});
    f.form->on_create();
    f.form->on_show();
    std::ostringstream err;
    FailureBoundary boundary(err);
    for (int i = 0; i < 3; ++i) boundary.run([&] { f.form->on_tick(); });
    ASSERT_EQ(err.str(), "quadrimo: 'parado' is not a valid integer value\n");

    net->set("10.1.2.3");
    EXPECT_TRUE(ticks_until_code(*f.form, boundary, "http://10.1.2.3:" + std::to_string(f.port())));
    EXPECT_EQ(err.str(), "quadrimo: 'parado' is not a valid integer value\n");
}

// A name server that does not answer holds the first look-up: the start screen comes up without
// an address instead of the window waiting with it, and shows the address once the look-up returns.
TEST(StartScreen, ComesUpWhileTheFirstLookupWaitsAndShowsTheAddressItReturns) {
    auto net = std::make_shared<FakeNetwork>();
    net->set("10.1.2.3");
    net->hold();
    WindowFixture f({.network = net});
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    EXPECT_TRUE(d.start_screen->showing());
    EXPECT_EQ(connection_line(d), "Conecte-se em http://:" + std::to_string(f.port()) + " para iniciar o controle.");
    EXPECT_TRUE(d.teams[home_team].name_spacer->caption().empty()) << "laid out";
    EXPECT_TRUE(net->lookup_waits());

    net->release();
    EXPECT_TRUE(ticks_until_code(*f.form, "http://10.1.2.3:" + std::to_string(f.port())));
}

// Esc ends the event loop, and the program's end takes the window and then the control half;
// neither waits for a look-up that a silent name server holds.
TEST(Ending, TheWindowAndTheControlGoWhileALookupWaits) {
    auto net = std::make_shared<FakeNetwork>();
    WindowFixture f({.network = net});
    f.form->on_create();
    f.form->on_show();
    ASSERT_TRUE(ticks_until_code(*f.form, ""));
    net->hold();
    ASSERT_TRUE(net->lookup_waits());

    auto ended = std::async(std::launch::async, [&f] {
        f.form.reset();
        f.control.reset();
    });
    const bool ended_while_waiting = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended_while_waiting) << "the end waited for the look-up";
    {
        const std::lock_guard lock(net->mutex);
        EXPECT_EQ(net->waiting, 1) << "the look-up still waits";
    }
    // The look-up returns to nobody; its worker ends and lets go of what it shared.
    const std::weak_ptr<FakeNetwork> shared = net;
    net->release();
    net.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shared.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(shared.expired()) << "the worker still holds the look-up";
}

// The release key at the scoreboard: the start screen comes back at the next tick and follows the
// address again; the browser that held control is refused, a new one claims, and the game is as
// it was. Esc still ends the program; Delete does not.
TEST(StartScreen, TheReleaseKeyBringsItBackAndItFollowsTheAddressAgain) {
    auto net = std::make_shared<FakeNetwork>();
    net->set("10.1.2.3");
    WindowFixture f({.config = "[INFO]\r\nPONTOS2=4\r\n", .network = net});
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    const auto port = f.port();
    test::ClientOptions first, second;
    first.bind_address = "127.0.0.1";
    second.bind_address = "127.0.0.2";
    const auto claimed = test::get(port, "iniciar=1", first);
    ASSERT_TRUE(claimed && claimed->status == 302);
    ASSERT_TRUE(test::get(port, "pontos2=MA", first));
    f.form->on_tick();
    ASSERT_TRUE(d.scoreboard->showing());
    net->set("10.4.5.6");  // while the scoreboard is up, nobody looks

    EXPECT_EQ(f.form->on_key(127), AfterKey::carry_on) << "Delete does not end the program";
    f.form->on_tick();
    EXPECT_TRUE(d.start_screen->showing());
    EXPECT_FALSE(d.scoreboard->visible());
    ASSERT_TRUE(ticks_until_code(*f.form, "http://10.4.5.6:" + std::to_string(port)));
    EXPECT_TRUE(d.start_code->showing());

    const auto stale = test::get(port, "pontos2=MA", first);
    ASSERT_TRUE(stale);
    EXPECT_NE(stale->body.find("name=\"iniciar\""), std::string::npos) << "the old controller gets the start page";
    const auto reclaimed = test::get(port, "iniciar=1", second);
    ASSERT_TRUE(reclaimed && reclaimed->status == 302);
    EXPECT_TRUE(reclaimed->header("Set-Cookie")) << "a new credential";
    EXPECT_NE(reclaimed->header("Set-Cookie"), claimed->header("Set-Cookie"));
    const auto denied = test::get(port, "pontos2=MA", first);
    ASSERT_TRUE(denied);
    EXPECT_NE(denied->body.find("ACESSO NEGADO"), std::string::npos);
    f.form->on_tick();
    EXPECT_TRUE(d.scoreboard->showing());
    EXPECT_EQ(d.teams[visiting_team].points->caption(), "5") << "the game is as it was";
    EXPECT_NE(test::read_file(f.dir / "CONFIG.ini").find("PONTOS2=5\r\n"), std::string::npos);
    EXPECT_EQ(f.form->on_key(27), AfterKey::end_program) << "Esc ends the program";
}

// The Wi-Fi file is read whenever the start texts are set: a network that a boot script writes
// after the start shows with the next address, and a change of it once the start screen comes
// back after a release.
TEST(StartScreen, ShowsTheWifiNetworkAsItsFileNamesItWhenTheTextsAreSet) {
    auto net = std::make_shared<FakeNetwork>();
    net->set("10.1.2.3");
    WindowFixture f({.network = net, .wifi_file = "wifi.txt"});
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    const auto port = f.port();
    ASSERT_TRUE(d.start_code->showing());
    EXPECT_FALSE(d.start_wifi_code->showing()) << "no file yet";
    EXPECT_FALSE(d.start_wifi_text->showing());

    test::write_file(f.dir / "wifi.txt", "WIFI_NETWORK=Quadra\r\nWIFI_PASSWORD=bola-2024\r\n");
    net->set("10.4.5.6");
    ASSERT_TRUE(ticks_until_code(*f.form, "http://10.4.5.6:" + std::to_string(port)));
    EXPECT_TRUE(d.start_wifi_code->showing());
    EXPECT_EQ(d.start_wifi_code->text(), "WIFI:T:WPA;S:Quadra;P:bola-2024;;");
    EXPECT_EQ(d.start_wifi_text->caption(), "Rede Wi-Fi: Quadra  Senha: bola-2024");

    // Each round: the file as it is changed while a controller holds the scoreboard, and the
    // start screen after the release key.
    struct Round {
        const char* file;
        const char* code;  // empty: no Wi-Fi shown
    } rounds[] = {
        {"WIFI_NETWORK=Quadra\nWIFI_PASSWORD=\n", "WIFI:T:nopass;S:Quadra;;"},
        {"WIFI_NETWORK=Quadra\nWIFI_PASSWORD=short\n", ""},
        {nullptr, ""},
        {"WIFI_NETWORK=Sala 2\nWIFI_PASSWORD=bola-2025\n", "WIFI:T:WPA;S:Sala 2;P:bola-2025;;"},
    };
    int client = 1;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.file ? round.file : "no file");
        test::ClientOptions controller;
        controller.bind_address = "127.0.0." + std::to_string(client++);
        const auto claimed = test::get(port, "iniciar=1", controller);
        ASSERT_TRUE(claimed && claimed->status == 302);
        f.form->on_tick();
        ASSERT_TRUE(d.scoreboard->showing());
        if (round.file) test::write_file(f.dir / "wifi.txt", round.file);
        else std::filesystem::remove(f.dir / "wifi.txt");

        f.form->on_key(127);
        f.form->on_tick();
        ASSERT_TRUE(d.start_screen->showing());
        EXPECT_EQ(d.start_wifi_code->text(), round.code);
        EXPECT_EQ(d.start_wifi_code->showing(), *round.code != '\0');
        EXPECT_EQ(d.start_wifi_text->showing(), *round.code != '\0');
        EXPECT_EQ(d.start_code->text(), "http://10.4.5.6:" + std::to_string(port)) << "the address stays";
    }
}

// A change made by a request over a real socket asks for a wake-up before its reply is sent, and
// the wake-up shows it without anything that the tick counts moving.
TEST(StateChange, AStepRequestWakesTheScreenWhichShowsItAtOnce) {
    WindowFixture f;
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    const std::string sponsor = d.sponsor_line->caption();
    const auto port = f.port();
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
    WindowFixture f({.config = "[INFO]\r\nCRONOMETRO=42\r\n"});
    std::atomic<int> posted{0};
    WakeSignal wake([&] { return ++posted, true; });
    f.on_state_changed = [&] { wake.notify(); };
    f.form->on_create();
    f.form->on_show();
    FormDesign& d = f.form->design();
    const std::string sponsor = d.sponsor_line->caption();
    const auto port = f.port();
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
    EXPECT_EQ(f.state().chronometer, "42");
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
    const std::pair<int, AfterKey> keys[] = {{27, AfterKey::end_program}, {13, AfterKey::carry_on},
                                             {32, AfterKey::carry_on},    {'q', AfterKey::carry_on},
                                             {'Q', AfterKey::carry_on},   {0x4000003A /* F1 */, AfterKey::carry_on},
                                             {0, AfterKey::carry_on}};
    for (const auto& [key, after] : keys) EXPECT_EQ(f.form->on_key(key), after) << key;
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
    WindowFixture f({.arguments = c.arguments, .prepare = [](TempDir& d) { copy_catalogue(d, "en"); }});
    f.form->on_create();
    f.form->on_show();
    f.form->on_tick();
    EXPECT_EQ(f.form->design().teams[home_team].info->caption(), c.info);

    const auto port = f.port();
    ASSERT_TRUE(test::get(port, "iniciar=1"));
    const auto menu = test::get(port, "");
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->body.find(c.menu_heading), std::string::npos) << menu->body;
}

INSTANTIATE_TEST_SUITE_P(Table, LangOption,
                         ::testing::Values(LangCase{{"-lang", "en"}, ">TEAM 1</h1>", "FOULS: 0\r\nTIME-OUTS: 0"},
                                           LangCase{
                                               {"-lang", "en_GB.UTF-8"}, ">TEAM 1</h1>", "FOULS: 0\r\nTIME-OUTS: 0"},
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
