/*
 * Checks that translate_texts puts a catalogue's words into a form's captions and font faces, and
 * leaves names and unmatched texts alone. Each test translates a component tree, most of them
 * through a small catalogue written to a temporary folder, and two compare snapshots taken before
 * and after. Captions are held in Windows-1252 while catalogues are UTF-8, so expected captions
 * spell accented letters as single bytes. One test goes on to a display tick, which composes
 * captions itself and needs the same translator.
 */
#include "app/i18n/translate_component.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/i18n/translation.h"
#include "control/config_file.h"
#include "control/scoreboard.h"
#include "display/design.h"
#include "display/tick.h"
#include "mo_writer.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

// Every byte is half the line height wide, so a translated caption measures differently.
class HalfEmMetrics : public TextMetrics {
public:
    int line_height(const Font& font) override { return pixel_height(font.size); }
    // Counts bytes, not letters: at a pixel height of 30, the four Windows-1252 bytes of "PR\xCAT"
    // give 4 * 30 / 2 = 60, where the five bytes of its UTF-8 form would give 75. Multiplying
    // before halving keeps odd heights from losing half a pixel per byte.
    int text_width(const Font& font, std::string_view text) override {
        return static_cast<int>(text.size()) * pixel_height(font.size) / 2;
    }
};

struct Seen {
    std::string name, caption, face;
    std::uint64_t revision;
};

// Copies the values out, so a snapshot taken before translation still holds the old texts
// afterwards. Two snapshots are compared index by index, which relies on both walks visiting the
// components in the same order.
std::vector<Seen> seen(Component& root) {
    std::vector<Seen> out;
    for_each_component(root, [&](Component& c) {
        out.push_back({c.name(), c.caption(), c.font().face, c.revision()});
    });
    return out;
}

// A catalogue beside a stand-in executable, for one test.
class TranslateComponentTest : public ::testing::Test {
protected:
    // The header goes in front because it declares the UTF-8 charset, without which the catalogue
    // would be refused. The file must be written before the Translation is made, since that is
    // when it is read. The returned reference points into the fixture, and another call would
    // replace the object behind it.
    const Translator& use_catalogue(std::vector<test::MoEntry> entries) {
        entries.insert(entries.begin(), {"", test::utf8_header});
        folder.write("locale/en/LC_MESSAGES/default.mo", test::make_mo(entries));
        translation.emplace(folder.path(), "en", nullptr);
        return *translation;
    }

    test::TempDir folder;
    std::optional<Translation> translation;
    HalfEmMetrics metrics;
};

TEST_F(TranslateComponentTest, TheInformationLabelsTranslateOnlyTheWordsTheCatalogueHas) {
    const Translator& t = use_catalogue({{"FALTAS:", "FOULS:"}});
    FormDesign design(metrics, 1280, 720);
    translate_texts(design.form, t);
    // No CONFIG.ini is written to the folder, so the counts expected below are the zeros of a
    // fresh game.
    const ConfigFile config(folder.path() / "CONFIG.ini");
    Scoreboard state(config);
    state.load();

    DisplayTick(design, state, t).on_tick();

    EXPECT_EQ(design.teams[home_team].info->caption(), "FOULS: 0\r\nTEMPOS: 0");
    EXPECT_EQ(design.teams[visiting_team].info->caption(), "FOULS: 0\r\nTEMPOS: 0");
}

TEST_F(TranslateComponentTest, TranslatesCaptionsAndFacesButNeverNames) {
    const Translator& t = use_catalogue({
        {"FrmInicial", "Formulário"},
        {"INICIANDO", "PRÊT"},
        {"00:00", "0:00"},
        {"LED Counter 7", "DejaVu Sans Mono"},
        // Names are not texts, even when a catalogue lists them.
        {"pnlStart", "painel"},
        {"lblStatus1", "titulo"},
    });
    FormDesign design(metrics, 1280, 720);
    const auto before = seen(design.form);

    translate_texts(design.form, t);

    const auto after = seen(design.form);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        const std::string expected_face = before[i].face == "LED Counter 7" ? "DejaVu Sans Mono" : before[i].face;
        EXPECT_EQ(after[i].face, expected_face) << after[i].name;
        // Keys are design captions and values their Windows-1252 results: \xE1 is á and \xCA is Ê.
        // A hex escape runs on through every hex digit after it, so a letter from A to F directly
        // behind one would need a split literal.
        const std::map<std::string, std::string> translated = {
            {"FrmInicial", "Formul\xE1rio"}, {"INICIANDO", "PR\xCAT"}, {"00:00", "0:00"}};
        const auto it = translated.find(before[i].caption);
        EXPECT_EQ(after[i].caption, it == translated.end() ? before[i].caption : it->second) << after[i].name;
        // What the catalogue does not change is not set at all.
        if (after[i].caption == before[i].caption && after[i].face == before[i].face) {
            EXPECT_EQ(after[i].revision, before[i].revision) << after[i].name;
        }
    }
    EXPECT_EQ(design.form.font().face, "MS Sans Serif");
    // The title measures its translated design caption, which places the start screen's texts.
    EXPECT_EQ(design.start_title->width(), metrics.text_width(design.start_title->font(), "PR\xCAT"));
}

TEST_F(TranslateComponentTest, LooksCaptionsUpAsUtf8AndStoresTheResultAsWindows1252) {
    // The caption's Ô is the byte D4 but the catalogue's key has C3 94, so a lookup with the raw
    // caption would miss. On the way back À turns from C3 80 into C0.
    const Translator& t = use_catalogue({{"ZERAR CRONÔMETRO", "REMISE À ZÉRO"}});
    Form form("FrmTeste", metrics, 200, 100);
    Label& label = form.add<Label>("lblTeste");
    label.set_caption("ZERAR CRON\xD4METRO");

    translate_texts(form, t);

    EXPECT_EQ(label.caption(), "REMISE \xC0 Z\xC9RO");
}

TEST_F(TranslateComponentTest, WithoutACatalogueChangesNothing) {
    const Translation none(folder.path(), "xx", nullptr);
    FormDesign design(metrics, 1280, 720);
    const auto before = seen(design.form);

    translate_texts(design.form, none);

    const auto after = seen(design.form);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].caption, before[i].caption) << after[i].name;
        EXPECT_EQ(after[i].face, before[i].face) << after[i].name;
        EXPECT_EQ(after[i].revision, before[i].revision) << after[i].name;
    }
}

}  // namespace
}  // namespace quadrimo
