/*
 * Turns the command line, the environment and the system's locale into one catalogue code.
 * choose_language takes a "-lang" code as it stands and otherwise hands over to default_language,
 * which only cuts LANG but sends other locale names through language_and_country. Nothing is kept
 * between calls, and the environment comes in as a function.
 */
#include "app/i18n/language.h"

#include <cstdlib>

namespace quadrimo {
namespace {

// True for an empty view, so callers test the size as well.
bool all_of(std::string_view s, bool (*is)(char)) {
    for (const char c : s)
        if (!is(c)) return false;
    return true;
}
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_language(std::string_view s) { return s.size() == 2 && all_of(s, is_ascii_letter); }
bool is_script(std::string_view s) { return s.size() == 4 && all_of(s, is_ascii_letter); }
bool is_country(std::string_view s) {
    return (s.size() == 2 && all_of(s, is_ascii_letter)) || (s.size() == 3 && all_of(s, is_digit));
}

// The next piece of a locale name up to "_" or "-", taken off the front.
std::string_view next_part(std::string_view& rest) {
    // Without a separator, end is npos: the part is the whole rest, and rest becomes empty, so a
    // further call gives an empty part.
    const auto end = rest.find_first_of("_-");
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

std::optional<std::string> non_empty(const EnvironmentGetter& environment, const char* name) {
    auto value = environment(name);
    // Set but empty counts as unset, so an empty LC_ALL lets LC_MESSAGES decide.
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> process_environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> language_and_country(std::string_view locale) {
    // Cut before splitting, since a codeset may hold a "-": "de_DE.UTF-8" would otherwise give the
    // country "DE.UTF" and be refused.
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::string language(next_part(locale));
    std::string_view country = next_part(locale);
    // In "zh-Hans-CN" the second part is a script, so "CN" is read next. "sr-Latn" leaves an empty
    // country, which is refused below.
    if (is_script(country)) country = next_part(locale);
    if (!is_language(language) || !is_country(country)) return std::nullopt;
    // Norwegian Bokmål catalogues are filed under "nb"; "no" is its old, ambiguous name.
    if ((language[0] == 'n' || language[0] == 'N') && (language[1] == 'o' || language[1] == 'O')) language = "nb";
    return language + "_" + std::string(country);
}

std::string default_language(const EnvironmentGetter& environment, const std::optional<std::string>& system_locale) {
    // LANG needs no country: "de" stays "de", while the same value in LC_ALL gives "C".
    if (auto lang = non_empty(environment, "LANG")) return lang->substr(0, lang->find('.'));
    // LC_ALL overrides LC_MESSAGES, as it does for every other POSIX program, and both stand
    // before what the system keeps apart from the environment.
    auto locale = non_empty(environment, "LC_ALL");
    if (!locale) locale = non_empty(environment, "LC_MESSAGES");
    if (!locale && system_locale && !system_locale->empty()) locale = system_locale;
    if (!locale) return "C";
    return language_and_country(*locale).value_or("C");
}

std::string choose_language(const std::vector<std::string>& arguments, const EnvironmentGetter& environment,
                            const std::optional<std::string>& system_locale) {
    // The size is tested before either argument is indexed.
    if (arguments.size() >= 2 && arguments[0] == "-lang" && !arguments[1].empty()) return arguments[1];
    return default_language(environment, system_locale);
}

}  // namespace quadrimo
