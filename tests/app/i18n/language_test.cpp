#include "app/i18n/language.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quadrimo {
namespace {

struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class LanguageChoice : public ::testing::TestWithParam<Case> {};

TEST_P(LanguageChoice, GivesTheCode) {
    const Case& c = GetParam();
    const EnvironmentGetter environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = c.environment.find(name);
        if (it == c.environment.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(choose_language(c.arguments, environment), c.expected);
}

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
};

INSTANTIATE_TEST_SUITE_P(Table, LanguageChoice, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessEnvironment, TellsUnsetFromEmpty) {
    ::setenv("QUADRIMO_TEST_EMPTY", "", 1);
    ::unsetenv("QUADRIMO_TEST_UNSET");
    EXPECT_EQ(process_environment("QUADRIMO_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(process_environment("QUADRIMO_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace quadrimo
