#include "app/i18n/language.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quadrimo {
namespace {

// The same table holds on every system: system is the setting the system keeps apart from the
// environment (Windows' regional format; Linux has none beside its environment).
struct Case {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
    std::string expected;
    // The default lets rows that do not concern the system's setting leave it out.
    std::optional<std::string> system = std::nullopt;
};

// GoogleTest prints a failing parameter with this; without it the output would be a dump of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class LanguageChoice : public ::testing::TestWithParam<Case> {};

TEST_P(LanguageChoice, GivesTheCode) {
    const Case& c = GetParam();
    const EnvironmentGetter environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = c.environment.find(name);
        // A variable absent from the row is unset, while one listed with "" is set but empty. The
        // rows expect the choice to move on to the next source in both cases.
        if (it == c.environment.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(choose_language(c.arguments, environment, c.system), c.expected);
}

// The sources are treated differently. The option's code is kept whole (de_DE.UTF-8 stays so), and
// LANG is only cut at its first dot (no_NO@euro stays so). The LC_ variables and the system's
// setting are reduced to language and region: ca_ES@valencia gives ca_ES, zh-Hans-CN gives zh_CN,
// and no_NO gives nb_NO. There the language needs two letters and the region two letters or three
// digits, so pt, ast_ES and es-41 all end as "C".
const Case cases[] = {
    {"nothing_set", {}, {}, "C"},
    {"lang_whole", {{"LANG", "pt_BR"}}, {}, "pt_BR"},
    {"lang_cut_at_dot", {{"LANG", "pt_BR.UTF-8"}}, {}, "pt_BR"},
    {"lang_cut_at_first_dot", {{"LANG", "en_US.utf8.x"}}, {}, "en_US"},
    {"lang_bare_language", {{"LANG", "pt"}}, {}, "pt"},
    {"lang_not_parsed", {{"LANG", "no_NO@euro"}}, {}, "no_NO@euro"},
    {"lang_wins_over_lc_all", {{"LANG", "es_ES"}, {"LC_ALL", "de_DE"}}, {}, "es_ES"},
    {"empty_lang_falls_to_lc_all", {{"LANG", ""}, {"LC_ALL", "de_DE.UTF-8"}}, {}, "de_DE"},
    {"lc_all_before_lc_messages", {{"LC_ALL", "fr_FR"}, {"LC_MESSAGES", "it_IT"}}, {}, "fr_FR"},
    {"lc_messages_when_lc_all_empty", {{"LC_ALL", ""}, {"LC_MESSAGES", "it_IT.UTF-8"}}, {}, "it_IT"},
    {"locale_with_modifier", {{"LC_MESSAGES", "ca_ES@valencia"}}, {}, "ca_ES"},
    {"norwegian_becomes_bokmal", {{"LC_ALL", "no_NO"}}, {}, "nb_NO"},
    {"norwegian_any_case", {{"LC_ALL", "No_NO.UTF-8"}}, {}, "nb_NO"},
    {"locale_language_only", {{"LC_ALL", "pt"}}, {}, "C"},
    {"locale_three_letter_language", {{"LC_ALL", "ast_ES"}}, {}, "C"},
    {"locale_posix", {{"LC_ALL", "POSIX"}}, {}, "C"},
    {"locale_c_utf8", {{"LC_ALL", "C.UTF-8"}}, {}, "C"},
    {"locale_digits_are_not_letters", {{"LC_ALL", "e1_U2"}}, {}, "C"},
    // LC_ALL overrides LC_MESSAGES even when it names no usable language.
    {"unusable_lc_all_hides_lc_messages", {{"LC_ALL", "C"}, {"LC_MESSAGES", "it_IT"}}, {}, "C"},
    {"option_selects", {{"LANG", "pt_BR"}}, {"-lang", "en"}, "en"},
    {"option_code_kept_whole", {{"LANG", "pt_BR"}}, {"-lang", "de_DE.UTF-8"}, "de_DE.UTF-8"},
    {"option_without_environment", {}, {"-lang", "es"}, "es"},
    {"option_later_arguments_ignored", {}, {"-lang", "es", "-lang", "en"}, "es"},
    {"option_upper_case_not_recognised", {{"LANG", "pt_BR"}}, {"-LANG", "en"}, "pt_BR"},
    {"option_slash_not_recognised", {{"LANG", "pt_BR"}}, {"/lang", "en"}, "pt_BR"},
    {"option_with_value_attached_not_recognised", {{"LANG", "pt_BR"}}, {"-lang=en"}, "pt_BR"},
    {"option_with_blank_not_recognised", {{"LANG", "pt_BR"}}, {"-lang ", "en"}, "pt_BR"},
    {"option_not_first", {{"LANG", "pt_BR"}}, {"x", "-lang", "en"}, "pt_BR"},
    {"option_last", {{"LANG", "pt_BR.UTF-8"}}, {"-lang"}, "pt_BR"},
    {"option_with_empty_code", {{"LANG", "pt_BR"}}, {"-lang", ""}, "pt_BR"},
    {"option_with_empty_code_and_no_environment", {}, {"-lang", ""}, "C"},
    // Locale names in Windows' form, with a script or a region, in the environment as anywhere.
    {"locale_windows_form", {{"LC_ALL", "es-ES"}}, {}, "es_ES"},
    {"locale_with_script", {{"LC_ALL", "zh-Hans-CN"}}, {}, "zh_CN"},
    {"locale_with_script_posix_separators", {{"LC_MESSAGES", "sr_Latn_RS"}}, {}, "sr_RS"},
    {"locale_with_sort_order", {{"LC_ALL", "de-DE_phoneb"}}, {}, "de_DE"},
    {"locale_with_numeric_region", {{"LC_ALL", "es-419"}}, {}, "es_419"},
    {"locale_with_script_and_no_country", {{"LC_ALL", "zh-Hans"}}, {}, "C"},
    {"locale_region_of_two_digits", {{"LC_ALL", "es-41"}}, {}, "C"},
    // The system's own setting (Windows' regional format) comes after every variable.
    {"system_alone", {}, {}, "es_ES", "es-ES"},
    {"system_with_script", {}, {}, "zh_CN", "zh-Hans-CN"},
    {"system_traditional_script", {}, {}, "zh_TW", "zh-Hant-TW"},
    {"system_with_sort_order", {}, {}, "de_DE", "de-DE_phoneb"},
    {"system_with_numeric_region", {}, {}, "es_419", "es-419"},
    {"system_bokmal", {}, {}, "nb_NO", "nb-NO"},
    {"system_norwegian", {}, {}, "nb_NO", "no-NO"},
    {"system_language_only", {}, {}, "C", "es"},
    {"system_empty", {}, {}, "C", ""},
    {"lang_wins_over_system", {{"LANG", "es"}}, {}, "es", "de-DE"},
    {"lc_all_wins_over_system", {{"LC_ALL", "fr_FR.UTF-8"}}, {}, "fr_FR", "de-DE"},
    {"lc_messages_wins_over_system", {{"LC_MESSAGES", "it_IT"}}, {}, "it_IT", "de-DE"},
    {"unusable_lc_all_hides_system", {{"LC_ALL", "C"}}, {}, "C", "de-DE"},
    {"empty_variables_fall_to_system", {{"LANG", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}}, {}, "pt_BR", "pt-BR"},
    {"option_wins_over_system", {}, {"-lang", "en"}, "en", "es-ES"},
};

// The row's name replaces the running number, giving Table/LanguageChoice.GivesTheCode/lang_whole,
// so that a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, LanguageChoice, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Windows' C runtime takes an empty value for the variable's removal, so this holds on Linux only.
#ifndef _WIN32
TEST(ProcessEnvironment, TellsUnsetFromEmpty) {
    ::setenv("QUADRIMO_TEST_EMPTY", "", 1);
    ::unsetenv("QUADRIMO_TEST_UNSET");
    // An empty variable must come back as a present, empty string; only a missing one gives no
    // value.
    EXPECT_EQ(process_environment("QUADRIMO_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(process_environment("QUADRIMO_TEST_UNSET"), std::nullopt);
}
#endif

}  // namespace
}  // namespace quadrimo
