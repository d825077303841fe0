// The hall's Wi-Fi as --wifi-file names it: the option, the file's lines as the Pi's quadrimo.txt
// has them, and the file itself on the disk.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/wifi_file.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {

// Follows the Wi-Fi setting from the command line to a network name and password: wifi_file_option
// finds the path, wifi_network_in_settings interprets the text, and read_wifi_file does the same
// for a file on disk. Each of them answers with an empty optional when there is nothing usable,
// and the tests are mostly tables of such cases. This printer makes failed comparisons readable;
// it stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup
// in the namespace of WifiNetwork.
void PrintTo(const WifiNetwork& network, std::ostream* os) {
    *os << "{\"" << network.name << "\", \"" << network.password << "\"}";
}

namespace {

using Network = std::optional<WifiNetwork>;

TEST(WifiFileOption, IsThePathAfterTheOptionAnywhereAmongTheArguments) {
    // The path is the argument right after the option, so an option that stands last gives none,
    // and neither does the form joined with "=". In the last row the option's name sits where the
    // value of --allow-host belongs, with nothing after it.
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> path;
    } cases[] = {
        {{}, std::nullopt},
        {{"--wifi-file", "/run/wifi.txt"}, "/run/wifi.txt"},
        {{"-lang", "en", "--allow-host", "placar.example", "--wifi-file", "w.txt", "--view-port", "0"}, "w.txt"},
        {{"--wifi-file"}, std::nullopt},
        {{"--wifi-file=w.txt"}, std::nullopt},
        {{"--allow-host", "--wifi-file"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto path = wifi_file_option(c.arguments);
        // Compared as strings, so that both sides are the same optional type.
        EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.path) << ::testing::PrintToString(c.arguments);
    }
}

TEST(WifiSettings, ReadLikeThePisSettingsFile) {
    // The longest values accepted: 32 bytes is the limit of an SSID and 63 that of a WPA
    // passphrase. Rows below add one byte to each, giving 33 and 64, and expect a refusal.
    const std::string longest_name(32, 'n'), longest_password(63, 'p');
    struct Case {
        const char* why;
        std::string text;
        // Empty when the text gives no usable network. A password of the wrong length refuses the
        // whole network rather than turning it into an open one; only a missing or empty password
        // means open.
        Network network;
    } cases[] = {
        {"both lines", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD=bola-2024\n", WifiNetwork{"Quadra", "bola-2024"}},
        {"Notepad: a byte order mark and CRLF", "\xEF\xBB\xBFWIFI_NETWORK=Quadra\r\nWIFI_PASSWORD=bola-2024\r\n",
         WifiNetwork{"Quadra", "bola-2024"}},
        {"no line end at the end", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD=bola-2024", WifiNetwork{"Quadra", "bola-2024"}},
        {"comments, blank lines, other settings and a line without =",
         "# the hall\n\n   # indented\nWIFI_COUNTRY=BR\nSSH=off\njust words\nWIFI_NETWORK=Quadra\nWIFI_PASSWORD=bola-2024\n",
         WifiNetwork{"Quadra", "bola-2024"}},
        {"names in any case, blanks around them and the values",
         "  wifi_network \t= Sala 2 \nWiFi_Password=  bola 2024  \n", WifiNetwork{"Sala 2", "bola 2024"}},
        {"double quotes around a value keep what is inside", "WIFI_NETWORK=\" Sala 2 \"\nWIFI_PASSWORD=\"a=b#c\"d-24\"\n",
         WifiNetwork{" Sala 2 ", "a=b#c\"d-24"}},
        {"a lone quote stays", "WIFI_NETWORK=\"\nWIFI_PASSWORD=bola-2024\n", WifiNetwork{"\"", "bola-2024"}},
        {"# inside a value is part of it", "WIFI_NETWORK=Sala #2\nWIFI_PASSWORD=bola-2024\n",
         WifiNetwork{"Sala #2", "bola-2024"}},
        {"the last line of a name counts", "WIFI_NETWORK=Old\nWIFI_NETWORK=Quadra\nWIFI_PASSWORD=bola-2024\n",
         WifiNetwork{"Quadra", "bola-2024"}},
        {"UTF-8 kept as bytes", "WIFI_NETWORK=Gin\xC3\xA1sio\nWIFI_PASSWORD=a\xC3\xA7\xC3\xA3o;12\n",
         WifiNetwork{"Gin\xC3\xA1sio", "a\xC3\xA7\xC3\xA3o;12"}},
        {"no password: an open network", "WIFI_NETWORK=Quadra\n", WifiNetwork{"Quadra", ""}},
        {"an empty password: an open network", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD=\"\"\n", WifiNetwork{"Quadra", ""}},
        {"8 bytes", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD=12345678\n", WifiNetwork{"Quadra", "12345678"}},
        {"63 bytes and a 32-byte name", "WIFI_NETWORK=" + longest_name + "\nWIFI_PASSWORD=" + longest_password + "\n",
         WifiNetwork{longest_name, longest_password}},
        {"7 bytes", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD=1234567\n", std::nullopt},
        {"7 bytes once the blanks are gone", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD= 1234567 \n", std::nullopt},
        {"64 bytes", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD=" + longest_password + "p\n", std::nullopt},
        {"64 hexadecimal digits, a raw key", "WIFI_NETWORK=Quadra\nWIFI_PASSWORD=" + std::string(64, 'a') + "\n",
         std::nullopt},
        {"a name longer than an SSID", "WIFI_NETWORK=" + longest_name + "n\nWIFI_PASSWORD=bola-2024\n", std::nullopt},
        {"an empty name", "WIFI_NETWORK=\nWIFI_PASSWORD=bola-2024\n", std::nullopt},
        {"no name", "WIFI_PASSWORD=bola-2024\n", std::nullopt},
        {"a commented name", "# WIFI_NETWORK=Quadra\nWIFI_PASSWORD=bola-2024\n", std::nullopt},
        {"an empty file", "", std::nullopt},
        {"UTF-16, which this file is not", std::string("\xFF\xFEW\0=\0", 6), std::nullopt},
    };
    // Lengths count bytes after the outer blanks are removed: " 1234567 " is nine bytes in the
    // file but seven as a password, so it is refused. Quotes come off only as an outer pair, which
    // keeps the blanks in " Sala 2 " and leaves a lone quote alone. The UTF-16 row passes its
    // length of 6 because a plain C string would end at the first zero byte, after three.
    for (const Case& c : cases) EXPECT_EQ(wifi_network_in_settings(c.text), c.network) << c.why;
}

TEST(WifiFile, GivesNoNetworkUnlessItIsAReadablePlainFileOfSettingsSize) {
    test::TempDir dir;
    const auto good = dir.write("wifi.txt", "WIFI_NETWORK=Quadra\r\nWIFI_PASSWORD=bola-2024\r\n");
    EXPECT_EQ(read_wifi_file(good), (WifiNetwork{"Quadra", "bola-2024"}));
    EXPECT_EQ(read_wifi_file(dir / "missing.txt"), std::nullopt);
    EXPECT_EQ(read_wifi_file(dir.path()), std::nullopt) << "a folder";
    // The first line alone would be a valid open network and the rest is a comment, so only the
    // size, 20 + 71680 = 71700 bytes, can be the reason for refusing it.
    const auto large = dir.write("large.txt", "WIFI_NETWORK=Quadra\n" + std::string(70 * 1024, '#'));
    EXPECT_EQ(read_wifi_file(large), std::nullopt);
    const auto unreadable = dir.write("unreadable.txt", "WIFI_NETWORK=Quadra\n");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    // Root can open a file whatever its permissions, so the test tries for itself and skips the
    // check if the file opens.
    if (std::ifstream(unreadable)) GTEST_LOG_(INFO) << "running as root: every file is readable";
    else EXPECT_EQ(read_wifi_file(unreadable), std::nullopt);

    // Opening a pipe without a writer would wait for one: the screen's thread must not.
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Read on another thread, so that a blocked open shows up as a timeout here.
    auto read = std::async(std::launch::async, [&] { return read_wifi_file(pipe); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "waits on the pipe";
    EXPECT_EQ(read.get(), std::nullopt);
}

}  // namespace
}  // namespace quadrimo
