#include "app/i18n/language.h"

#include <cstdlib>
#include <string_view>

namespace quadrimo {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_two_letters(std::string_view s) {
    return s.size() == 2 && is_ascii_letter(s[0]) && is_ascii_letter(s[1]);
}

// A POSIX locale name is language[_territory][.codeset][@modifier]; only the first two matter.
std::optional<std::string> language_and_country(std::string_view locale) {
    const auto end = locale.find_first_of(".@");
    if (end != std::string_view::npos) locale = locale.substr(0, end);
    const auto underscore = locale.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    std::string language(locale.substr(0, underscore));
    const std::string_view country = locale.substr(underscore + 1);
    if (!is_two_letters(language) || !is_two_letters(country)) return std::nullopt;
    // Norwegian Bokmål catalogues are filed under "nb"; "no" is its old, ambiguous name.
    if ((language[0] == 'n' || language[0] == 'N') && (language[1] == 'o' || language[1] == 'O'))
        language = "nb";
    return language + "_" + std::string(country);
}

std::optional<std::string> non_empty(const EnvironmentGetter& environment, const char* name) {
    auto value = environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> process_environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string default_language(const EnvironmentGetter& environment) {
    std::string code = "C";
    if (auto lang = non_empty(environment, "LANG")) {
        code = *lang;
    } else {
        // LC_ALL overrides LC_MESSAGES, as it does for every other POSIX program.
        auto locale = non_empty(environment, "LC_ALL");
        if (!locale) locale = non_empty(environment, "LC_MESSAGES");
        if (locale) {
            if (auto code_from_locale = language_and_country(*locale)) code = *code_from_locale;
        }
    }
    const auto dot = code.find('.');
    if (dot != std::string::npos) code.erase(dot);
    return code;
}

std::string choose_language(const std::vector<std::string>& arguments,
                            const EnvironmentGetter& environment) {
    if (arguments.size() >= 2 && arguments[0] == "-lang" && !arguments[1].empty())
        return arguments[1];
    return default_language(environment);
}

}  // namespace quadrimo
