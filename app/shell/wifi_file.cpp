/*
 * Finds the path of a settings file among the arguments, reads the file whole and turns its text
 * into a checked network. The reader bounds the kind and size of the file before opening it, then
 * hands the bytes to the parser, which touches no file itself. Each stage reports failure as an
 * empty optional, and no state is kept between calls.
 */
#include "app/shell/wifi_file.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/text.h"

namespace quadrimo {
namespace {

// A WPA passphrase has 8 to 63 bytes; anything else, 64 hexadecimal digits of a raw key included,
// would not join the network as one.
constexpr std::size_t kShortestPassword = 8, kLongestPassword = 63;
constexpr std::size_t kLongestSsid = 32;
// Far above a file of comments and a few settings.
constexpr std::uintmax_t kLargestFile = 64 * 1024;

}  // namespace

std::optional<std::filesystem::path> wifi_file_option(const std::vector<std::string>& arguments) {
    // An option that comes last, with no path behind it, counts as absent; of several, the first
    // wins.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--wifi-file") return std::filesystem::u8path(arguments[i + 1]);
    return std::nullopt;
}

std::optional<WifiNetwork> wifi_network_in_settings(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
    WifiNetwork network;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view content = trim_blanks(line);
        if (content.empty() || content.front() == '#') continue;
        // Only the first = splits the line, so a password such as a=b=c keeps its later one.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim_blanks(line.substr(0, equals));
        std::string_view value = trim_blanks(line.substr(equals + 1));
        // One pair of quotes comes off after the trimming, so blanks inside it survive; the size
        // test leaves a lone quote as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (iequals(key, "WIFI_NETWORK")) network.name = value;
        if (iequals(key, "WIFI_PASSWORD")) network.password = value;
    }
    // Judged after the last line, since a later line may still replace or empty an earlier value.
    if (network.name.empty() || network.name.size() > kLongestSsid) return std::nullopt;
    const std::size_t length = network.password.size();
    if (length > 0 && (length < kShortestPassword || length > kLongestPassword)) return std::nullopt;
    return network;
}

std::optional<WifiNetwork> read_wifi_file(const std::filesystem::path& path) {
    std::error_code error;
    // Checked before the opening, because opening a pipe for reading would block until a writer
    // came.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kLargestFile) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return std::nullopt;
    return wifi_network_in_settings(bytes.str());
}

}  // namespace quadrimo
