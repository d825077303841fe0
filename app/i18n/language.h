#pragma once
// Which catalogue language a run uses: the "-lang" option of the command line, else the user's
// environment, else the system's own setting; the same rule on every system. Pure, so that every
// rule can be checked without touching the process environment or the system.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadrimo {

// The value of an environment variable, or nothing when it is not set.
using EnvironmentGetter = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> process_environment(const std::string& name);

// Language "_" country of a locale name, in POSIX form (language[_COUNTRY][.codeset][@modifier])
// or in Windows' (language[-Script][-COUNTRY][_sort], such as "zh-Hans-CN"): when the language has
// two letters ("no" becoming "nb") and the country two letters or three digits (a region such as
// "419"). Nothing otherwise.
std::optional<std::string> language_and_country(std::string_view locale);

// LANG when set and not empty, cut before its first "."; else the locale of LC_ALL, then of
// LC_MESSAGES; else the system's own setting (system_locale: Windows' regional format; Linux keeps
// its setting in the environment). A locale gives its language_and_country, or "C" when it has
// none: the first of them that is set decides. Nothing set at all gives "C".
std::string default_language(const EnvironmentGetter& environment, const std::optional<std::string>& system_locale);

// The arguments after the program name. "-lang" counts only as the exact first argument; the
// argument after it is the code, whole. Without a usable code the default choice applies.
std::string choose_language(const std::vector<std::string>& arguments, const EnvironmentGetter& environment,
                            const std::optional<std::string>& system_locale);

}  // namespace quadrimo
