// The real program on port 1022 in a network namespace of its own, shown on a private X server:
// the start screen's QR code read back from screenshots by a real decoder (zbarimg), while the
// machine's address comes, changes and goes under the running program, and the Wi-Fi code beside
// it as the file that --wifi-file names gives the network.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/real_program.h"

namespace quadrimo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Picture = XSession::Picture;

constexpr std::uint32_t kNavy = 0x000080, kLime = 0x00FF00, kWhite = 0xFFFFFF;

std::string command_output(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The namespace's one address besides loopback, or none. It goes on lo: not every kernel offers
// dummy interfaces inside a namespace, and the program lists the addresses of every interface.
void set_address(const std::string& address) {
    ASSERT_EQ(std::system("ip -4 addr flush dev lo scope global"), 0);
    if (!address.empty()) {
        ASSERT_EQ(std::system(("ip addr add " + address + "/32 dev lo").c_str()), 0);
    }
}

// What zbarimg reads on the screen: the text of every code it finds.
std::vector<std::string> codes_on(const Picture& shot) {
    TempDir dir;
    const fs::path file = dir / "screen.ppm";
    {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << shot.width << ' ' << shot.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    }
    std::vector<std::string> codes;
    std::string text = command_output("zbarimg --raw -q " + file.string() + " 2>/dev/null");
    for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
        codes.push_back(text.substr(0, at));
    return codes;
}

int count(const Picture& shot, std::uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) n += shot.pixel(x, y) == rgb;
    return n;
}

// The start screen once its title and connection text are drawn.
bool start_screen_drawn(const Picture& shot) {
    if (shot.pixel(0, 0) != kNavy || shot.pixel(shot.width - 1, shot.height - 1) != kNavy) return false;
    int lime_below_middle = 0;
    for (int y = shot.height / 2; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; x += 2) lime_below_middle += shot.pixel(x, y) == kLime;
    return lime_below_middle > 200;
}

// Takes screenshots until one satisfies the condition; the last one either way.
Picture wait_for_screen(const std::string& what, const std::function<bool(const Picture&)>& condition,
                        std::chrono::seconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto begun = std::chrono::steady_clock::now();
        Picture shot = screen().screenshot();
        if (condition(shot)) return shot;
        if (begun > deadline) {
            ADD_FAILURE() << "the screen did not show " << what;
            return shot;
        }
        std::this_thread::sleep_for(100ms);
    }
}

// Started with its window on the screen; ended by Esc.
struct RunningProgram {
    ProgramHome home;
    std::unique_ptr<ChildProcess> process;
    explicit RunningProgram(const std::string& config = {}, std::vector<std::string> arguments = {}) {
        if (!config.empty()) home.write_config(config);
        process = home.start({.arguments = std::move(arguments)});
        EXPECT_TRUE(shows_its_window(screen(), *process));
    }
    ~RunningProgram() { EXPECT_TRUE(ends_on_keys(screen(), *process)); }
};

TEST(ConnectionCode, FollowsTheAddressWhileTheStartScreenIsUpAsIfStartedWithIt) {
    const std::string address = "http://10.4.5.6:1022";
    Picture started_with_address;
    set_address("10.4.5.6");
    {
        RunningProgram program;
        started_with_address = wait_for_screen("the code of " + address, [&](const Picture& shot) {
            return start_screen_drawn(shot) && codes_on(shot) == std::vector<std::string>{address};
        });
    }

    set_address("");
    RunningProgram program;
    const Picture without_address = wait_for_screen("the start screen", start_screen_drawn);
    EXPECT_EQ(codes_on(without_address), std::vector<std::string>{}) << "no code without an address";
    EXPECT_EQ(count(without_address, kWhite), 0) << "nothing of a code is drawn";
    EXPECT_NE(without_address.rgb, started_with_address.rgb);

    set_address("10.1.2.3");
    wait_for_screen("the code of the address that came up", [](const Picture& shot) {
        return codes_on(shot) == std::vector<std::string>{"http://10.1.2.3:1022"};
    });

    // Code and connection text alike, pixel for pixel as at a start with that address.
    set_address("10.4.5.6");
    const Picture followed = wait_for_screen("the screen of a start with " + address,
                                             [&](const Picture& shot) { return shot.rgb == started_with_address.rgb; });
    EXPECT_EQ(codes_on(followed), std::vector<std::string>{address});

    set_address("");
    wait_for_screen("the start screen without a code again",
                    [&](const Picture& shot) { return shot.rgb == without_address.rgb; });

    ASSERT_TRUE(claimed());
    wait_for_screen("the scoreboard", [](const Picture& shot) { return shot.pixel(0, 0) == kLime; });
}

// A chronometer that does not parse fails the tick every time from the second tick on; the start
// screen still shows the address that comes up, which the operator needs to reach the page that
// zeroes the chronometer.
TEST(ConnectionCode, FollowsTheAddressWhileTheChronometerDoesNotParse) {
    set_address("");
    RunningProgram program("[INFO]\r\nCRONOMETRO=parado\r\n");
    wait_for_screen("the start screen", start_screen_drawn);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (program.process->stderr_text().find("'parado' is not a valid integer value") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(program.process->stderr_text().find("'parado' is not a valid integer value"), std::string::npos)
        << "the chronometer step has not failed yet";

    set_address("10.1.2.3");
    wait_for_screen("the code of the address that came up", [](const Picture& shot) {
        return codes_on(shot) == std::vector<std::string>{"http://10.1.2.3:1022"};
    });
    set_address("");
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The hall's Wi-Fi from the file that --wifi-file names, read back from the screen by a real
// decoder beside the address's code: exactly the payload a phone's camera joins with. A network
// the file does not give whole shows no Wi-Fi code, and the program runs as without the option.
TEST(WifiCode, ShowsTheNetworkOfTheFileBesideTheAddress) {
    const std::string address = "http://10.4.5.6:1022";
    set_address("10.4.5.6");
    struct Case {
        const char* why;
        const char* file;  // no option when null
        std::vector<std::string> codes;
    } cases[] = {
        {"the characters a code escapes, from a Notepad file",
         "\xEF\xBB\xBF# the hall\r\nWIFI_NETWORK=\"Sala; 2, \"A\":B\\\"\r\nWIFI_PASSWORD=bola:2024;ok\r\n",
         {R"(WIFI:T:WPA;S:Sala\; 2\, \"A\"\:B\\;P:bola\:2024\;ok;;)", address}},
        {"UTF-8", "WIFI_NETWORK=Gin\xC3\xA1sio S\xC3\xA3o Jo\xC3\xA3o\nWIFI_PASSWORD=a\xC3\xA7\xC3\xA3o-2024\n",
         {"WIFI:T:WPA;S:Gin\xC3\xA1sio S\xC3\xA3o Jo\xC3\xA3o;P:a\xC3\xA7\xC3\xA3o-2024;;", address}},
        {"an open network", "WIFI_NETWORK=Quadra\n", {"WIFI:T:nopass;S:Quadra;;", address}},
        {"a password too short for WPA", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD=short\n", {address}},
        {"no network named", "WIFI_PASSWORD=bola-2024\n", {address}},
        {"no option", nullptr, {address}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        std::vector<std::string> arguments;
        if (c.file) {
            std::ofstream(dir / "wifi.txt", std::ios::binary) << c.file;
            arguments = {"--wifi-file", (dir / "wifi.txt").string()};
        }
        RunningProgram program({}, arguments);
        std::vector<std::string> read;
        wait_for_screen("the codes " + ::testing::PrintToString(c.codes), [&](const Picture& shot) {
            read = sorted(codes_on(shot));
            return start_screen_drawn(shot) && read == sorted(c.codes);
        });
        EXPECT_EQ(read, sorted(c.codes));
    }
    set_address("");
}

}  // namespace
}  // namespace quadrimo::test

int main(int argc, char** argv) { return quadrimo::test::run_program_tests_on_screen(argc, argv, 1366, 768); }
