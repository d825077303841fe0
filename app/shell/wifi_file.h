#pragma once
// The hall's Wi-Fi network as "--wifi-file PATH" names it: a file of lines WIFI_NETWORK=<name> and
// WIFI_PASSWORD=<password>, which a boot script writes where the scoreboard is the hall's access
// point. It follows the rules of the Pi's quadrimo.txt, so that the same lines may be copied from
// one to the other.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/wifi_code.h"

namespace quadrimo {

// The path after "--wifi-file", anywhere among the arguments (UTF-8, as arguments come).
std::optional<std::filesystem::path> wifi_file_option(const std::vector<std::string>& arguments);

// The network the file's text names. UTF-8, with or without a byte order mark, LF or CRLF lines;
// blank lines and lines starting with # are skipped, as is a line without "="; names are matched
// in any case; blanks and tabs around a name and a value are dropped, then the double quotes around a
// value; the last line of a name counts. None without a name, with a name longer than the 32
// bytes of an SSID, or with a password that WPA does not take: 1 to 7 bytes, or more than 63.
// An empty password is an open network.
std::optional<WifiNetwork> wifi_network_in_settings(std::string_view text);

// The network in the file at path; none when it is missing, not a plain file, unreadable or
// larger than a settings file ever is. Never waits on a pipe or a device.
std::optional<WifiNetwork> read_wifi_file(const std::filesystem::path& path);

}  // namespace quadrimo
