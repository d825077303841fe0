// The shipped catalogues against the code: the template lists exactly the texts that the code
// looks up, each language covers all of them, and the build's compiled catalogues translate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/i18n/translation.h"
#include "base/cp1252.h"

namespace quadrimo {
namespace {

const std::filesystem::path source_dir = QUADRIMO_SOURCE_DIR;
const std::filesystem::path binary_dir = QUADRIMO_BINARY_DIR;

// Every language shipped: one .po file each.
std::vector<std::string> shipped_languages() {
    std::vector<std::string> languages;
    // The file's stem is the language code, so pt_BR.po gives pt_BR. A missing folder throws and
    // fails the test that asked.
    for (const auto& file : std::filesystem::directory_iterator(source_dir / "assets/po"))
        if (file.path().extension() == ".po") languages.push_back(file.path().stem().string());
    return languages;
}

std::string read_all(const std::filesystem::path& path) {
    // Binary mode leaves line ends as they are in the file. A file that cannot be opened reads as
    // an empty string, which shows up later as missing texts.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The escapes that a C++ literal or a PO string may hold in these texts.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the string has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                std::size_t used = 0;
                // At most two hex digits are read. For \x41, i stands on the x, stoi reads "41"
                // and sets used to 2, so i ends on the last digit and the loop's own step moves
                // past it.
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), &used, 16));
                i += used;
                break;
            }
            // An escaped quote or backslash stands for itself.
            default: out += c; break;
        }
    }
    return out;
}

struct PoEntry {
    std::string text;
    bool fuzzy = false;
};

// msgid -> msgstr of a PO file; the header (the empty msgid) is left out.
std::map<std::string, PoEntry> read_po(const std::filesystem::path& path) {
    std::map<std::string, PoEntry> entries;
    std::istringstream in(read_all(path));
    // current points at the string that quoted lines are appended to: id after a msgid, text after
    // a msgstr, and nothing between entries.
    std::string line, id, text, *current = nullptr;
    bool fuzzy = false, have_entry = false;
    auto finish = [&] {
        if (have_entry && !id.empty()) entries[id] = PoEntry{text, fuzzy};
        id.clear();
        text.clear();
        fuzzy = have_entry = false;
        current = nullptr;
    };
    // Group 1 is the keyword, empty on a continuation line; group 2 is the content, still escaped.
    // A long text may thus start with msgid "" and go on over several quoted lines. The trailing
    // \s* also takes the carriage return that getline leaves on files with Windows line ends.
    const std::regex quoted(R"re(^\s*(msgid|msgstr)?\s*"((?:[^"\\]|\\.)*)"\s*$)re");
    std::smatch m;
    while (std::getline(in, line)) {
        // A new msgid closes the entry before it, but only once that entry has reached its msgstr.
        if (line.rfind("msgid ", 0) == 0 && have_entry && current == &text) finish();
        if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) {
            // The flag line stands above the entry it belongs to, so the previous entry is stored
            // before the flag is set. As finish also clears have_entry, the msgid line that
            // follows does not call it again and wipe the flag.
            if (have_entry) finish();
            fuzzy = true;
        } else if (std::regex_match(line, m, quoted)) {
            if (m[1] == "msgid") {
                have_entry = true;
                current = &id;
            } else if (m[1] == "msgstr") {
                current = &text;
            }
            if (current) *current += unescape(m[2]);
        }
    }
    // No further msgid follows the last entry to close it.
    finish();
    return entries;
}

std::set<std::string> keys(const std::map<std::string, PoEntry>& entries) {
    std::set<std::string> out;
    for (const auto& [id, entry] : entries) out.insert(id);
    return out;
}

// Every string literal handed directly to lookup( or lookup_cp1252( in the program's sources.
std::set<std::string> looked_up_in_code() {
    // The literal must be the whole argument: lookup("INICIAR") counts, while a variable or two
    // adjacent literals do not. The search runs over the raw text of the sources, so a call
    // written inside a comment counts as well.
    const std::regex call(R"re(\blookup(?:_cp1252)?\s*\(\s*(?:u8)?"((?:[^"\\\n]|\\.)*)"\s*\))re");
    std::set<std::string> texts;
    for (const char* folder : {"control", "display", "app"}) {
        if (!std::filesystem::exists(source_dir / folder)) continue;
        for (const auto& file : std::filesystem::recursive_directory_iterator(source_dir / folder)) {
            const auto extension = file.path().extension();
            if (extension != ".cpp" && extension != ".h" && extension != ".hpp" && extension != ".cc") continue;
            const std::string code = read_all(file.path());
            for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it)
                texts.insert(unescape((*it)[1]));
        }
    }
    return texts;
}

std::string listing(const std::set<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += "\n  \"" + t + "\"";
    return out;
}

// The texts of a that b lacks; calling it both ways round lets a failure name the texts on either
// side.
std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    for (const auto& x : a)
        if (!b.count(x)) out.insert(x);
    return out;
}

TEST(Template, ListsExactlyTheTextsTheCodeLooksUp) {
    const auto in_template = keys(read_po(source_dir / "assets/po/default.pot"));
    const auto in_code = looked_up_in_code();
    // Two empty sets would pass both comparisons below, so the number is pinned too. It has to
    // change whenever a text is added or removed.
    EXPECT_EQ(in_template.size(), 38u);
    EXPECT_EQ(minus(in_code, in_template), std::set<std::string>{})
        << "looked up in the code but missing from assets/po/default.pot:" << listing(minus(in_code, in_template));
    EXPECT_EQ(minus(in_template, in_code), std::set<std::string>{})
        << "in assets/po/default.pot but looked up nowhere in the code:" << listing(minus(in_template, in_code));
}

TEST(Template, EachLanguageTranslatesEveryText) {
    const auto in_template = keys(read_po(source_dir / "assets/po/default.pot"));
    // Without this, a folder with no .po files would let the loop pass without checking anything.
    EXPECT_GE(shipped_languages().size(), 2u);
    for (const std::string& language : shipped_languages()) {
        const auto entries = read_po(source_dir / "assets/po" / (language + ".po"));
        // Equality catches leftover texts that the template no longer has as well as missing ones.
        EXPECT_EQ(keys(entries), in_template) << language;
        for (const auto& [id, entry] : entries) {
            // msgfmt leaves fuzzy and empty entries out of the compiled catalogue.
            EXPECT_FALSE(entry.fuzzy) << language << ": " << id;
            EXPECT_FALSE(entry.text.empty()) << language << ": " << id;
        }
    }
}

TEST(ShippedCatalogues, TranslateEveryTextIntoWhatCaptionsCanHold) {
    for (const std::string& language : shipped_languages()) {
        const auto entries = read_po(source_dir / "assets/po" / (language + ".po"));
        // Whatever Translation reports through this callback becomes a test failure, with the
        // message in the output.
        const Translation translation(binary_dir, language, [](const std::string& title, const std::string& text) {
            ADD_FAILURE() << title << ": " << text;
        });
        // The same file, however the system spells the build folder (Wine adds a drive).
        EXPECT_TRUE(std::filesystem::equivalent(translation.catalogue_path(),
                                                binary_dir / "locale" / language / "LC_MESSAGES" / "default.mo"))
            << translation.catalogue_path();
        for (const auto& [id, entry] : entries) {
            const std::string translated = translation.lookup(id);
            // The expected text comes from the .po in the source tree and the result from the
            // compiled catalogue in the build folder, so this also fails when the two have drifted
            // apart.
            EXPECT_EQ(translated, entry.text) << language << ": " << id;
            // Captions and pages hold Windows-1252; a character outside it would show as "?".
            EXPECT_EQ(cp1252_to_utf8(utf8_to_cp1252(translated)), translated) << language;
        }
    }
}

TEST(ShippedCatalogues, ServeEnglishForARegionalCode) {
    // The code names a region, and the answers must still be the English texts rather than the
    // Portuguese ids. The second text also has a letter outside ASCII in its key.
    const Translation translation(binary_dir, "en_US", nullptr);
    EXPECT_EQ(translation.lookup("INICIAR"), "START");
    EXPECT_EQ(translation.lookup("ZERAR CRONÔMETRO"), "RESET CLOCK");
}

}  // namespace
}  // namespace quadrimo
