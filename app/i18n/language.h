#pragma once
// Which catalogue language a run uses: the "-lang" option of the command line, else the user's
// environment. Pure, so that every rule can be checked without touching the process environment.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quadrimo {

// The value of an environment variable, or nothing when it is not set.
using EnvironmentGetter = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> process_environment(const std::string& name);

// LANG when set and not empty; else the locale of LC_ALL, then LC_MESSAGES, as language "_"
// country when both are two letters ("no" becoming "nb"); else "C". Cut before its first ".".
std::string default_language(const EnvironmentGetter& environment);

// The arguments after the program name. "-lang" counts only as the exact first argument; the
// argument after it is the code, whole. Without a usable code the default choice applies.
std::string choose_language(const std::vector<std::string>& arguments,
                            const EnvironmentGetter& environment);

}  // namespace quadrimo
