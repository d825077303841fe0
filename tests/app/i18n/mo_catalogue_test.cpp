/*
 * Builds .mo files in memory, some of them damaged on purpose, and checks what MoCatalogue makes
 * of them. Sound files must give their translations in either byte order, with the charset taken
 * from the header entry. A file with a bad header, a cut end or an offset outside its bounds must
 * be refused as a whole, so that no lookup succeeds on it. A single translation that cannot be
 * used costs only its own entry. The last test goes through read_file and real files instead of
 * parse.
 */
#include "app/i18n/mo_catalogue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mo_writer.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::make_mo;
using test::MoEntry;
using test::patch_word;
using test::utf8_header;

// RefusesOffsetsOutsideTheFile relies on there being four entries. Each table takes 8 bytes per
// entry, so the translations start at 28 + 4 * 8 = 60 and the strings at 60 + 32 = 92; another
// entry would move both.
const std::vector<MoEntry> sample = {
    {"", utf8_header},
    {"FALTAS:", "FOULS:"},
    {"ZERAR CRONÔMETRO", "RESET CLOCK"},
    {"PATROCINADO PELA VORTELA TECNOLOGIA DA INFORMAÇÃO", "PATROCINADO POR VORTELA TECNOLOGÍA"},
};

// The parameter is make_mo's big_endian argument: true writes the file's words in big-endian
// order.
class ByteOrder : public ::testing::TestWithParam<bool> {};

TEST_P(ByteOrder, FindsEveryTranslation) {
    const auto catalogue = MoCatalogue::parse(make_mo(sample, GetParam()));
    ASSERT_TRUE(catalogue.valid());
    EXPECT_TRUE(catalogue.declares_utf8());
    EXPECT_EQ(catalogue.find("FALTAS:"), "FOULS:");
    EXPECT_EQ(catalogue.find("ZERAR CRONÔMETRO"), "RESET CLOCK");
    EXPECT_EQ(catalogue.find("PATROCINADO PELA VORTELA TECNOLOGIA DA INFORMAÇÃO"),
              "PATROCINADO POR VORTELA TECNOLOGÍA");
    EXPECT_EQ(catalogue.find("TEMPOS:"), std::nullopt);
    // Texts are matched exactly, letter case included.
    EXPECT_EQ(catalogue.find("faltas:"), std::nullopt);
    // The header is the translation of the empty text, never a lookup result.
    EXPECT_EQ(catalogue.find(""), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(LittleAndBigEndian, ByteOrder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "big" : "little"; });

struct HeaderCase {
    const char* name;
    const char* header;
    bool utf8;
};

std::ostream& operator<<(std::ostream& out, const HeaderCase& c) { return out << c.name; }

class HeaderCharset : public ::testing::TestWithParam<HeaderCase> {};

// Another charset does not make the file invalid; it only changes the answer of declares_utf8, and
// the caller can tell the two apart.
TEST_P(HeaderCharset, IsRecognised) {
    const auto catalogue = MoCatalogue::parse(make_mo({{"", GetParam().header}, {"FALTAS:", "FOULS:"}}));
    ASSERT_TRUE(catalogue.valid());
    EXPECT_EQ(catalogue.declares_utf8(), GetParam().utf8);
}

// The field name and the charset match in any letter case. The field must begin a line and have a
// blank after its colon, and the charset must stand on that same line, spelled with its hyphen.
const HeaderCase header_cases[] = {
    {"usual", "Content-Type: text/plain; charset=UTF-8\n", true},
    {"any_case", "CONTENT-TYPE: text/plain; CharSet=utf-8\n", true},
    {"among_other_lines", "Project-Id-Version: x\nContent-Type: text/plain; charset=UTF-8\nX: y\n", true},
    {"last_line_without_newline", "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8", true},
    {"other_charset", "Content-Type: text/plain; charset=ISO-8859-1\n", false},
    {"placeholder_charset", "Content-Type: text/plain; charset=CHARSET\n", false},
    {"utf8_without_hyphen", "Content-Type: text/plain; charset=UTF8\n", false},
    {"no_blank_after_colon", "Content-Type:text/plain; charset=UTF-8\n", false},
    {"field_not_at_line_start", "X-Content-Type: text/plain; charset=UTF-8\n", false},
    {"charset_on_another_line", "Content-Type: text/plain\nX-Note: charset=UTF-8\n", false},
    {"no_content_type", "Project-Id-Version: x\n", false},
    {"empty_header", "", false},
};

INSTANTIATE_TEST_SUITE_P(Table, HeaderCharset, ::testing::ValuesIn(header_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the entry for the empty text is absent altogether, unlike the empty_header row, where it
// exists with nothing in it. Lookups work all the same.
TEST(MoCatalogue, WithoutHeaderEntryDeclaresNoCharset) {
    const auto catalogue = MoCatalogue::parse(make_mo({{"FALTAS:", "FOULS:"}}));
    ASSERT_TRUE(catalogue.valid());
    EXPECT_FALSE(catalogue.declares_utf8());
    EXPECT_EQ(catalogue.find("FALTAS:"), "FOULS:");
}

TEST(MoCatalogue, RefusesWhatIsNotAnMoFile) {
    const std::string wrong_magic = [] {
        std::string mo = make_mo(sample);
        // The first word is the magic number; this value differs from the right one by one in its
        // lowest byte.
        patch_word(mo, 0, 0x950412df);
        return mo;
    }();
    const std::string newer_revision = [] {
        std::string mo = make_mo(sample);
        // The upper half of the revision word is the major number, so this is 2.0.
        patch_word(mo, 4, 0x00020000);
        return mo;
    }();
    // Besides the two patched files: nothing at all, the source form of a catalogue, a full
    // header's length of zeros, and the right magic number with nothing after it.
    for (const std::string& bytes :
         {std::string(), std::string("msgid \"FALTAS:\"\nmsgstr \"FOULS:\"\n"), std::string(28, '\0'),
          std::string("\xde\x12\x04\x95", 4), wrong_magic, newer_revision}) {
        const auto catalogue = MoCatalogue::parse(bytes);
        EXPECT_FALSE(catalogue.valid());
        EXPECT_FALSE(catalogue.declares_utf8());
        EXPECT_EQ(catalogue.find("FALTAS:"), std::nullopt);
    }
}

TEST(MoCatalogue, AcceptsMinorRevisionsAndRevisionOne) {
    // These are revisions 0.1, 1.0 and 1.1; a minor number does not change how the tables are
    // read.
    for (std::uint32_t revision : {0x00000001u, 0x00010000u, 0x00010001u}) {
        std::string mo = make_mo(sample);
        patch_word(mo, 4, revision);
        EXPECT_EQ(MoCatalogue::parse(mo).find("FALTAS:"), "FOULS:") << revision;
    }
}

// Tries each shorter length in turn. Of a file of 200 bytes, lengths 0 to 198 must be refused and
// 199, which lacks only the final NUL, must be accepted.
TEST(MoCatalogue, RefusesEveryTruncation) {
    for (bool big_endian : {false, true}) {
        const std::string mo = make_mo(sample, big_endian);
        // Only the NUL after the last string may go: it is not part of any string.
        for (std::size_t length = 0; length + 1 < mo.size(); ++length)
            EXPECT_FALSE(MoCatalogue::parse(mo.substr(0, length)).valid()) << length;
        EXPECT_TRUE(MoCatalogue::parse(mo.substr(0, mo.size() - 1)).valid());
    }
}

TEST(MoCatalogue, RefusesOffsetsOutsideTheFile) {
    // sample has 4 entries: originals at 28, translations at 60, strings from 92.
    struct Patch {
        // Byte position of the 32-bit word to overwrite. The header has the count at 8 and the
        // positions of the two tables at 12 and 16; a table entry is a length followed by an
        // offset, so 28 + 8 is the second original's length and 28 + 12 its offset.
        std::size_t offset;
        std::uint32_t value;
    };
    // The overflowing values are chosen for 32-bit sums. 0x20000000 entries of 8 bytes make
    // 0x100000000, which wraps to 0, and offset 0xffffffff plus the 6 bytes of "FOULS:" wraps to
    // 5; both would look as if they fitted.
    const Patch patches[] = {
        {8, 0xffffffff},        // count: the tables would run far past the end
        {8, 0x20000000},        // count whose table size overflows 32 bits
        {12, 0xfffffff8},       // originals table past the end
        {16, 0xfffffff8},       // translations table past the end
        {28 + 8, 0xffffffff},   // the second original's length
        {28 + 12, 0xfffffff0},  // the second original's offset
        {60 + 8, 0x10},         // a translation length running past the end by a little
        {60 + 12, 0xffffffff},  // a translation offset whose sum with the length wraps
    };
    for (const Patch& p : patches) {
        // A fresh copy for each patch, so that every refusal comes from that patch alone.
        std::string mo = make_mo(sample);
        // A length of 16 could still fit where the string lies now. Moving the string to 8 bytes
        // before the end first makes it run 8 bytes over.
        if (p.offset == 60 + 8) {
            const std::uint32_t last_offset = static_cast<std::uint32_t>(mo.size() - 8);
            patch_word(mo, 60 + 12, last_offset);
        }
        patch_word(mo, p.offset, p.value);
        const auto catalogue = MoCatalogue::parse(mo);
        EXPECT_FALSE(catalogue.valid()) << p.offset;
        // This entry is not the one patched, yet it must not be found either: one bad offset
        // refuses the whole file.
        EXPECT_EQ(catalogue.find("ZERAR CRONÔMETRO"), std::nullopt) << p.offset;
    }
}

TEST(MoCatalogue, ShowsTheFirstFormOfAPluralEntry) {
    // A plural entry holds its forms in one string with a NUL between them. The lengths are given
    // because a plain literal would stop at that NUL: 5 + 1 + 6 = 12 for the original and 4 + 1 +
    // 5 = 10 for the translation.
    const auto catalogue = MoCatalogue::parse(
        make_mo({{"", utf8_header}, {std::string("FALTA\0FALTAS", 12), std::string("FOUL\0FOULS", 10)}}));
    EXPECT_EQ(catalogue.find("FALTA"), "FOUL");
}

TEST(MoCatalogue, LeavesUnusableTranslationsOut) {
    // One translation is empty and one holds the byte 0xff, which never occurs in UTF-8. Both
    // count as missing, while the entry after them is still found.
    const auto catalogue = MoCatalogue::parse(
        make_mo({{"", utf8_header}, {"FALTAS:", ""}, {"TEMPOS:", "TIME\xff"}, {"SISTEMA", "SYSTEM"}}));
    ASSERT_TRUE(catalogue.valid());
    EXPECT_EQ(catalogue.find("FALTAS:"), std::nullopt);
    EXPECT_EQ(catalogue.find("TEMPOS:"), std::nullopt);
    EXPECT_EQ(catalogue.find("SISTEMA"), "SYSTEM");
}

TEST(MoCatalogue, ReadsFilesAndTreatsMissingOnesAsInvalid) {
    const test::TempDir folder;
    const auto path = folder.write("default.mo", make_mo(sample, true));
    EXPECT_EQ(MoCatalogue::read_file(path).find("FALTAS:"), "FOULS:");
    EXPECT_FALSE(MoCatalogue::read_file(folder.path() / "missing.mo").valid());
    // A folder in place of the file is refused like a missing one.
    EXPECT_FALSE(MoCatalogue::read_file(folder.path()).valid());
    // Windows reads a narrow path in its ANSI code page, which has no "ã" in some languages and
    // in others a different byte for it.
    const auto outside_ascii = folder.write(std::filesystem::path(u8"Jo\u00e3o") / "default.mo", make_mo(sample, true));
    EXPECT_EQ(MoCatalogue::read_file(outside_ascii).find("FALTAS:"), "FOULS:");
}

}  // namespace
}  // namespace quadrimo
