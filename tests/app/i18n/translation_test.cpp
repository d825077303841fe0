/*
 * Checks how a Translation picks its catalogue, when it refuses one, and what its lookups return.
 * The tests write MO files under locale/<code>/LC_MESSAGES in a temporary folder, make an engine
 * for a language code and look texts up, with reported problems gathered in a list. The catalogue
 * is chosen and read while the engine is made, so files must be in place before that and later
 * changes do not reach it. A text without a translation comes back as it was given.
 */
#include "app/i18n/translation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/cp1252.h"
#include "control/translator.h"
#include "mo_writer.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::make_mo;
using test::MoEntry;
using test::utf8_header;

// The one translated text names its source, so a lookup of "FALTAS:" tells which catalogue was
// opened.
std::string catalogue_saying(const std::string& foul) { return make_mo({{"", utf8_header}, {"FALTAS:", foul}}); }

// A folder standing in for the executable's, and the problems the translation reported.
class TranslationTest : public ::testing::Test {
protected:
    std::filesystem::path put(const std::string& code, const std::string& bytes) {
        return folder.write(std::filesystem::path("locale") / code / "LC_MESSAGES" / "default.mo", bytes);
    }

    // The callback holds the fixture's this pointer and appends to problems, so an engine must not
    // outlive its test.
    std::unique_ptr<Translation> engine_for(const std::string& code) {
        return std::make_unique<Translation>(
            folder.path(), code,
            [this](const std::string& title, const std::string& text) { problems.emplace_back(title, text); });
    }

    test::TempDir folder;
    std::vector<std::pair<std::string, std::string>> problems;
};

TEST_F(TranslationTest, PrefersTheFullCodeToItsLanguage) {
    put("pt_BR", catalogue_saying("from pt_BR"));
    put("pt", catalogue_saying("from pt"));
    auto engine = engine_for("pt_BR");
    EXPECT_EQ(engine->lookup("FALTAS:"), "from pt_BR");
    EXPECT_EQ(engine->catalogue_path(), folder.path() / "locale/pt_BR/LC_MESSAGES/default.mo");
}

TEST_F(TranslationTest, FallsBackToTheFirstTwoCharacters) {
    put("pt", catalogue_saying("from pt"));
    put("de", catalogue_saying("from de"));
    // There is no pt_BR folder, so the code is cut to "pt". The temporary engine lives until the
    // comparison is done.
    EXPECT_EQ(engine_for("pt_BR")->lookup("FALTAS:"), "from pt");
    // A code from the command line is used whole, dots and all, before its two characters.
    EXPECT_EQ(engine_for("de_DE.UTF-8")->lookup("FALTAS:"), "from de");
    put("de_DE.UTF-8", catalogue_saying("from de_DE.UTF-8"));
    EXPECT_EQ(engine_for("de_DE.UTF-8")->lookup("FALTAS:"), "from de_DE.UTF-8");
    EXPECT_TRUE(problems.empty());
}

TEST_F(TranslationTest, WithoutACatalogueTextsStayAsWritten) {
    put("pt", catalogue_saying("from pt"));
    // Only "pt" has a catalogue, so no code here may find one. "p" is too short for a
    // two-character language and must not match "pt" as a prefix.
    for (const char* code : {"C", "en", "en_US", "", "p", "xx_YY"}) {
        auto engine = engine_for(code);
        EXPECT_EQ(engine->lookup("FALTAS:"), "FALTAS:") << code;
        EXPECT_EQ(engine->lookup("ZERAR CRONÔMETRO"), "ZERAR CRONÔMETRO") << code;
        EXPECT_TRUE(engine->catalogue_path().empty()) << code;
    }
    EXPECT_TRUE(problems.empty());
}

TEST_F(TranslationTest, TranslatesOnlyWhatTheCatalogueHas) {
    put("en", make_mo({{"", utf8_header}, {"FALTAS:", "FOULS:"}}));
    auto engine = engine_for("en");
    EXPECT_EQ(engine->lookup("FALTAS:"), "FOULS:");
    EXPECT_EQ(engine->lookup("TEMPOS:"), "TEMPOS:");
    // The header is stored as an entry with an empty id, so a plain table search would return the
    // header's text here.
    EXPECT_EQ(engine->lookup(""), "");
}

TEST_F(TranslationTest, RefusesACatalogueWithoutUtf8OnceAndForTheRun) {
    const auto path =
        put("en", make_mo({{"", "Content-Type: text/plain; charset=ISO-8859-1\n"}, {"FALTAS:", "FOULS:"}}));
    // The code asked for is en_GB but the file found is that of "en". The message below therefore
    // names the full code together with the path of the fallback.
    auto engine = engine_for("en_GB");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(engine->lookup("FALTAS:"), "FALTAS:");
    // An assertion rather than an expectation, because problems[0] is read next and an empty list
    // would make that undefined.
    ASSERT_EQ(problems.size(), 1u) << "reported when the catalogue is opened, not at each lookup";
    EXPECT_EQ(problems[0].first, "Localization problem");
    EXPECT_EQ(problems[0].second, "The translation for the language code en_GB (in " + path.string() +
                                      ") does not have charset=utf-8 in its Content-Type. "
                                      "Translations are turned off.");
    EXPECT_TRUE(engine->catalogue_path().empty());
}

TEST_F(TranslationTest, NamesTheCatalogueByItsFullPathFromARelativeFolder) {
    // Without a header entry no charset is declared, so the catalogue is refused, and the refusal
    // message is where the path can be seen.
    put("en", make_mo({{"FALTAS:", "FOULS:"}}));
    const auto previous = std::filesystem::current_path();
    // From the parent folder, the bare folder name passed below is a valid relative path.
    std::filesystem::current_path(folder.path().parent_path());
    const Translation translation(
        folder.path().filename(), "en",
        [this](const std::string& title, const std::string& text) { problems.emplace_back(title, text); });
    // The working directory belongs to the whole process. It is restored before the assertion,
    // which would leave the test early on failure and pass the changed directory on to later
    // tests.
    std::filesystem::current_path(previous);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].second.find(" (in " +
                                      (folder.path() / "locale" / "en" / "LC_MESSAGES" / "default.mo").string() + ") "),
              std::string::npos)
        << problems[0].second;
}

// Where a Windows user unzips the program: a folder whose name is not ASCII, which a narrow path
// would spell in the ANSI code page and not find.
TEST_F(TranslationTest, FindsItsCatalogueInAFolderWhoseNameIsNotAscii) {
    // The u8 literals make the path from UTF-8 whatever the narrow encoding is, giving "Área de
    // Trabalho/João".
    const std::filesystem::path home = std::filesystem::path(u8"\u00c1rea de Trabalho") / u8"Jo\u00e3o";
    const std::filesystem::path catalogue = std::filesystem::path("locale") / "en" / "LC_MESSAGES" / "default.mo";
    folder.write(home / catalogue, catalogue_saying("FOULS:"));
    const auto report = [this](const std::string& title, const std::string& text) {
        problems.emplace_back(title, text);
    };
    EXPECT_EQ(Translation(folder.path() / home, "en", report).lookup("FALTAS:"), "FOULS:");

    // Replaces the accepted catalogue with one that has no header, so that a new Translation
    // reports a problem naming this folder.
    folder.write(home / catalogue, make_mo({{"FALTAS:", "FOULS:"}}));
    const Translation refused(folder.path() / home, "en", report);
    ASSERT_EQ(problems.size(), 1u);
    for (const char* utf8 : {"\xc3\x81rea de Trabalho", "Jo\xc3\xa3o"})
        EXPECT_NE(problems[0].second.find(utf8), std::string::npos)
            << "the problem box names the folder in UTF-8: " << problems[0].second;
}

TEST_F(TranslationTest, AFileThatIsNotMoTranslatesNothingAndSaysNothing) {
    // This is the text form of a catalogue, which lacks the word 0x950412de that make_mo puts
    // first. Unlike a missing charset, it is passed over without a report.
    put("en", "msgid \"FALTAS:\"\nmsgstr \"FOULS:\"\n");
    auto engine = engine_for("en");
    EXPECT_EQ(engine->lookup("FALTAS:"), "FALTAS:");
    EXPECT_TRUE(problems.empty());
}

TEST_F(TranslationTest, ReadsTheCatalogueOnceWhenItIsMade) {
    put("en", catalogue_saying("first"));
    auto engine = engine_for("en");
    EXPECT_EQ(engine->lookup("FALTAS:"), "first");
    put("en", catalogue_saying("second"));
    EXPECT_EQ(engine->lookup("FALTAS:"), "first");
    // Even with the files gone the lookups go on, so the engine works from what it read when it
    // was made. A new engine, as for "es" below, reads the disk again.
    std::filesystem::remove_all(folder.path() / "locale");
    EXPECT_EQ(engine->lookup("FALTAS:"), "first");
    put("es", catalogue_saying("from es"));
    EXPECT_EQ(engine_for("es")->lookup("FALTAS:"), "from es");
}

TEST_F(TranslationTest, ServesLookupsFromManyThreads) {
    put("en", make_mo({{"", utf8_header}, {"ZERAR CRONÔMETRO", "RÉINITIALISER"}, {"FALTAS:", "FOULS:"}}));
    const auto engine = engine_for("en");
    const Translator& shared = *engine;
    std::vector<std::thread> threads;
    // One counter for each thread: they write to separate elements, so the counting needs no lock
    // and adds no data race of its own.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, &shared, t] {
            for (int i = 0; i < 2000; ++i) {
                // The comparison is a bool that adds 1 for each wrong answer.
                wrong[t] += shared.lookup("FALTAS:") != "FOULS:";
                // The key is given in UTF-8 and only the result is converted, so É comes back as
                // the single byte C9.
                wrong[t] += shared.lookup_cp1252("ZERAR CRONÔMETRO") != "R\xC9INITIALISER";
                wrong[t] += shared.lookup("TEMPOS:") != "TEMPOS:";
            }
        });
    // The counters may be read only after every thread has been joined, and a std::thread
    // destroyed while joinable would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_EQ(NoTranslation().lookup("FALTAS:"), "FALTAS:");
}

}  // namespace
}  // namespace quadrimo
