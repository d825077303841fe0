// Runs the real program on port 1022. CTest starts this binary in a network namespace and a
// mount namespace of its own, with the path of the program as its argument, and SDL's offscreen
// video driver, so the program runs whole without a screen.
//
// The display tick writes CRONOMETRO every second. Where a test compares CONFIG.ini byte for byte,
// the file starts with a chronometer that does not parse: the tick then stands still and only the
// requests write.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_client.h"
#include "tests/support/real_program.h"

namespace quadrimo {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::kProgramPort;
using test::read_file;
using test::stops_cleanly;
using test::write_file;

int status_of(const std::optional<test::Response>& r) { return r ? r->status : -1; }

// The program started from another working folder, so that nothing it reads or writes may come
// from there.
class ProgramTest : public ::testing::Test {
protected:
    test::ProgramHome home;
    test::TempDir elsewhere;  // the working folder: nothing may be read or written here
    std::filesystem::path config = home.config();

    void SetUp() override {
        ASSERT_FALSE(test::wait_for_port(kProgramPort, 100ms)) << "port 1022 is taken: not in a namespace of our own?";
    }

    std::unique_ptr<ChildProcess> run() {
        auto child = home.start({.working_folder = elsewhere.path()});
        EXPECT_TRUE(test::serves(*child));
        return child;
    }
};

constexpr const char* kFrozen = "[INFO]\r\nCRONOMETRO=parado\r\n";

TEST_F(ProgramTest, RestartResumesTheStateWithNoController) {
    write_file(config, kFrozen);
    auto first = run();
    EXPECT_EQ(status_of(test::get(kProgramPort, "iniciar=1")), 302);
    for (const char* q : {"pontos1=MA", "pontos1=MA", "pontos1=MA", "faltas2=ME", "nome-casa=s%C3%A3o+paulo"})
        EXPECT_EQ(status_of(test::get(kProgramPort, q)), 200) << q;
    EXPECT_TRUE(stops_cleanly(*first, SIGTERM));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing lands in the working folder";
    EXPECT_EQ(read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=3\r\nFALTAS2=-1\r\nNOMECASA=S\xC3O PAULO\r\n");

    auto second = run();
    // No controller after the restart: a button left open on the old menu changes nothing.
    const auto stale = test::get(kProgramPort, "pontos1=MA");
    ASSERT_TRUE(stale);
    EXPECT_NE(stale->body.find("name=\"iniciar\""), std::string::npos) << "the start page";
    EXPECT_EQ(status_of(test::get(kProgramPort, "iniciar=1",
                                  [] {
                                      test::ClientOptions o;
                                      o.bind_address = "127.0.0.2";
                                      return o;
                                  }())),
              302);
    EXPECT_EQ(status_of(test::get(kProgramPort, "pontos1=MA")), 200) << "the old controller is denied";
    EXPECT_EQ(read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=3\r\nFALTAS2=-1\r\nNOMECASA=S\xC3O PAULO\r\n");
    test::ClientOptions controller;
    controller.bind_address = "127.0.0.2";
    EXPECT_EQ(status_of(test::get(kProgramPort, "pontos1=MA", controller)), 200);
    EXPECT_EQ(status_of(test::get(kProgramPort, "faltas2=MA", controller)), 200);
    // The steps started from the values of the first run.
    EXPECT_EQ(read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=4\r\nFALTAS2=0\r\nNOMECASA=S\xC3O PAULO\r\n");
    EXPECT_TRUE(stops_cleanly(*second, SIGINT));
}

// curl, as a script or a browser speaks to the program: from a source address of its own, with a
// cookie jar file (kept and sent as a browser keeps and sends cookies) or without cookies at all.
struct Curl {
    int status = -1;
    std::string headers;  // of every reply, when it followed a redirect
    std::string body;
};

Curl curl(const std::string& query, const std::string& from, const std::filesystem::path* jar = nullptr,
          bool follow = false) {
    test::TempDir out;
    std::string command = "curl -s --max-time 20 --interface " + from + " -D '" + (out / "headers").string() +
                          "' -o '" + (out / "body").string() + "' -w '%{http_code}'";
    if (jar) command += " -b '" + jar->string() + "' -c '" + jar->string() + "'";
    if (follow) command += " -L";
    command += " 'http://127.0.0.1:1022/" + (query.empty() ? std::string() : "?" + query) + "'";
    Curl reply;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char code[8] = {};
        if (std::fgets(code, sizeof code, p)) reply.status = std::atoi(code);
        ::pclose(p);
    }
    if (std::filesystem::exists(out / "headers")) reply.headers = read_file(out / "headers");
    if (std::filesystem::exists(out / "body")) reply.body = read_file(out / "body");
    return reply;
}

bool is_menu(const Curl& r) { return r.status == 200 && r.body.find(">EQUIPE 1</h1>") != std::string::npos; }
bool is_denied(const Curl& r) { return r.status == 200 && r.body.find(">ACESSO NEGADO</h3>") != std::string::npos; }
bool is_refusal(const Curl& r) {
    return r.status == 200 && r.body.find(">PEDIDO RECUSADO</h3>") != std::string::npos &&
           r.body.find("VOLTAR AO MENU") != std::string::npos;
}

// The browser that claimed keeps control when its address changes, and the old address is denied;
// from the controller's address, a change without the credential is refused. The credential is
// written nowhere but in the client's jar.
TEST_F(ProgramTest, ControlFollowsTheCookieJarFromOneAddressToAnother) {
    write_file(config, kFrozen);
    auto child = run();
    const test::TempDir browser;
    const std::filesystem::path jar = browser / "jar.txt";
    // As a browser does: the claim, then the redirect to the menu, which sends the credential back.
    const Curl claimed = curl("iniciar=1", "127.0.0.1", &jar, /*follow=*/true);
    EXPECT_TRUE(is_menu(claimed)) << claimed.body;
    std::smatch cookie;
    ASSERT_TRUE(std::regex_search(claimed.headers, cookie,
                                  std::regex("\r\nSet-Cookie: quadrimo_control=([0-9a-f]{64}); Max-Age=86400; "
                                             "Path=/; SameSite=Strict; HttpOnly\r\n")))
        << claimed.headers;
    const std::string secret = cookie[1];
    EXPECT_NE(read_file(jar).find("#HttpOnly_127.0.0.1"), std::string::npos) << read_file(jar);

    const Curl moved = curl("pontos1=MA", "127.0.0.2", &jar);
    EXPECT_TRUE(is_menu(moved)) << moved.body;
    EXPECT_NE(moved.headers.find("Set-Cookie: quadrimo_control=" + secret + ";"), std::string::npos)
        << "the move hands the same credential back";
    EXPECT_TRUE(is_denied(curl("pontos1=MA", "127.0.0.1"))) << "the old address";
    EXPECT_TRUE(is_denied(curl("iniciar=1", "127.0.0.1")));
    EXPECT_TRUE(is_refusal(curl("pontos1=MA", "127.0.0.2"))) << "the same press without the jar";
    EXPECT_TRUE(is_menu(curl("", "127.0.0.2"))) << "what changes nothing is not refused";
    EXPECT_EQ(read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=1\r\n");

    // And back again, as a phone that returns to the first network.
    EXPECT_TRUE(is_menu(curl("pontos1=MA", "127.0.0.1", &jar)));
    EXPECT_TRUE(is_denied(curl("", "127.0.0.2")));
    EXPECT_EQ(read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=2\r\n");

    EXPECT_TRUE(stops_cleanly(*child, SIGTERM));
    EXPECT_EQ(child->stderr_text().find(secret), std::string::npos) << "no log holds the credential";
    for (const auto& file : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!file.is_regular_file()) continue;
        EXPECT_EQ(read_file(file.path()).find(secret), std::string::npos) << file.path();
    }
}

// A client that never sends the credential back is known by its address alone, exactly as before.
TEST_F(ProgramTest, CurlWithoutCookiesKeepsTheAddressRule) {
    write_file(config, kFrozen);
    auto child = run();
    EXPECT_NE(curl("", "127.0.0.1").body.find("name=\"iniciar\""), std::string::npos) << "the start page";
    EXPECT_EQ(curl("iniciar=1", "127.0.0.1").status, 302);
    for (const char* press : {"pontos1=MA", "faltas2=MA", "pontos1=MA"}) EXPECT_TRUE(is_menu(curl(press, "127.0.0.1")));
    EXPECT_TRUE(is_menu(curl("iniciar=1", "127.0.0.1")));
    for (const char* press : {"", "iniciar=1", "pontos1=MA"}) EXPECT_TRUE(is_denied(curl(press, "127.0.0.2"))) << press;
    EXPECT_EQ(read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=2\r\nFALTAS2=1\r\n");
    EXPECT_TRUE(stops_cleanly(*child, SIGTERM));
}

TEST_F(ProgramTest, ASecondCopyCannotBindAndLeavesItsFileAlone) {
    auto first = run();
    const test::ProgramHome other_home;
    other_home.write_config("[INFO]\r\nPONTOS1=77\r\n");
    const auto copy = other_home.start({.working_folder = elsewhere.path()});
    // It reports the port and keeps running, serving nothing, until it is stopped. The report may
    // arrive in pieces, so the whole line is waited for.
    const std::string report = "Could not bind socket. Address and port are already in use.\n";
    for (int i = 0; i < 400 && copy->stderr_text().find(report) == std::string::npos; ++i)
        std::this_thread::sleep_for(25ms);
    EXPECT_NE(copy->stderr_text().find(report), std::string::npos) << copy->stderr_text();
    EXPECT_TRUE(copy->running());
    EXPECT_EQ(other_home.config_text(), "[INFO]\r\nPONTOS1=77\r\n");
    EXPECT_EQ(status_of(test::get(kProgramPort, "")), 200) << "the first copy still serves";
    copy->stop(SIGTERM, 10s);
    EXPECT_TRUE(stops_cleanly(*first, SIGTERM));
}

TEST_F(ProgramTest, ReadOnlyFolderAnswersWithTheWriteFailureButTheStateChanges) {
    write_file(config, "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=5\r\n");
    const std::string dir = home.path().string();
    // Root ignores permissions, so the folder is made read-only by a read-only bind mount.
    if (std::system(("mount --bind '" + dir + "' '" + dir + "' && mount -o remount,bind,ro '" + dir + "' '" + dir + "'")
                        .c_str()) != 0)
        GTEST_SKIP() << "cannot mount here; run inside a mount namespace of its own";
    struct Unmount {
        std::string dir;
        ~Unmount() { std::system(("umount '" + dir + "'").c_str()); }
    } unmount{dir};

    auto child = run();
    EXPECT_EQ(status_of(test::get(kProgramPort, "iniciar=1")), 302);
    const std::string expected = "Unable to write to " + config.string();
    for (int i = 0; i < 2; ++i) {
        const auto r = test::get(kProgramPort, "pontos1=MA");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500);
        EXPECT_EQ(r->body, expected);
    }
    EXPECT_EQ(read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=5\r\n");
    // Writable again: the next step starts from the two steps the state kept.
    ASSERT_EQ(std::system(("mount -o remount,bind,rw '" + dir + "' '" + dir + "'").c_str()), 0);
    EXPECT_EQ(status_of(test::get(kProgramPort, "pontos1=MA")), 200);
    EXPECT_EQ(read_file(config), "[INFO]\r\nCRONOMETRO=parado\r\nPONTOS1=8\r\n");
    EXPECT_TRUE(stops_cleanly(*child, SIGTERM));
}

}  // namespace
}  // namespace quadrimo
