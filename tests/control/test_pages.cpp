/*
 * Pins the HTML of the control pages byte for byte, then checks how translated text is placed in
 * them. The expected pages are written out in full and compared with what the page functions
 * return when given a translator that leaves the text as it is. A second translator puts a marker
 * on both sides of whatever it is asked for, so the markers in a page show which parts were looked
 * up and where each one begins and ends. Both groups also hold the pages to Windows-1252, with one
 * byte for each accented letter.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/translator.h"
#include "control/fields.h"
#include "control/pages.h"

namespace quadrimo {
namespace {

// Each page exactly as the browser receives it: every line followed by CR LF.
const std::string kStart =
    "<html>\r\n"
    "  <head>\r\n"
    "    <meta charset=\"UTF-8\">\r\n"
    "    <title>VORTELA - TELORIA</title>\r\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
    "  </head>\r\n"
    "  <body style=\"margin:0;padding:50px;background:#000;\">\r\n"
    "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">TELORIA</h1>\r\n"
    "    <br><br>\r\n"
    "    <form method=\"GET\" action=\"/\">\r\n"
    "      <input type=\"hidden\" name=\"iniciar\" value=\"1\" />\r\n"
    "      <input type=\"submit\" value=\"INICIAR\" style=\"font-family:verdana;font-size:1.2em;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\" />\r\n"
    "    </form>\r\n"
    "  </body>\r\n"
    "</html>\r\n";

// A dead end: the page has no form or link. It also has no charset line, unlike the start page, so
// the two heads can't be built from one identical block.
const std::string kDenied =
    "<html>\r\n"
    "  <head>\r\n"
    "    <title>VORTELA - TELORIA</title>\r\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
    "  </head>\r\n"
    "  <body style=\"margin:0;padding:50px;background:#000;\">\r\n"
    "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">TELORIA</h1>\r\n"
    "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">ACESSO NEGADO</h3>\r\n"
    "  </body>\r\n"
    "</html>\r\n";

// Has the same heading as the missing credential page, so the paragraph and the absence of a
// button are what tell the two apart.
const std::string kOtherSite =
    "<html>\r\n"
    "  <head>\r\n"
    "    <title>VORTELA - TELORIA</title>\r\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
    "  </head>\r\n"
    "  <body style=\"margin:0;padding:50px;background:#000;\">\r\n"
    "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">TELORIA</h1>\r\n"
    "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">PEDIDO RECUSADO</h3>\r\n"
    "    <p style=\"font-family:verdana;color:#FFFFFF;text-align:center;\">ESTE PEDIDO VEIO DE OUTRO SITE. NADA FOI ALTERADO NO PLACAR.</p>\r\n"
    "  </body>\r\n"
    "</html>\r\n";

// The "Ã" of "NÃO" is the single Windows-1252 byte 0xC3, as the menu's "Ô" is 0xD4.
const std::string kMissingCredential =
    "<html>\r\n"
    "  <head>\r\n"
    "    <title>VORTELA - TELORIA</title>\r\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
    "  </head>\r\n"
    "  <body style=\"margin:0;padding:50px;background:#000;\">\r\n"
    "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">TELORIA</h1>\r\n"
    "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">PEDIDO RECUSADO</h3>\r\n"
    "    <p style=\"font-family:verdana;color:#FFFFFF;text-align:center;\">ESTE PEDIDO N\xC3O VEIO DO MENU DO NAVEGADOR QUE CONTROLA O PLACAR. NADA FOI ALTERADO.</p>\r\n"
    "    <form method=\"GET\" action=\"/\">\r\n"
    "      <input type=\"submit\" value=\"VOLTAR AO MENU\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\">\r\n"
    "    </form>\r\n"
    "  </body>\r\n"
    "</html>\r\n";

// Each button sits in a form of its own with one hidden field, and the submit input has no name,
// so a press sends a single pair such as pontos1=MA. The [+] buttons send MA and the [-] buttons
// ME. The forms name no action, so the browser submits to the address it is on and replaces the
// query.
const std::string kMenu =
    "<html>\r\n"
    "  <head>\r\n"
    "    <title>VORTELA - TELORIA</title>\r\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
    "  </head>\r\n"
    "  <body style=\"margin:0;padding:50px;background:#000;\">\r\n"
    "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">EQUIPE 1</h1>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"pontos1\" value=\"MA\"><input type=\"submit\" value=\"PONTOS [+]\" style=\"font-family:verdana;font-size:1.2em;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"pontos1\" value=\"ME\"><input type=\"submit\" value=\"PONTOS [-]\" style=\"font-family:verdana;font-size:1.2em;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"faltas1\" value=\"MA\"><input type=\"submit\" value=\"FALTAS [+]\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"faltas1\" value=\"ME\"><input type=\"submit\" value=\"FALTAS [-]\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"tempos1\" value=\"MA\"><input type=\"submit\" value=\"TEMPO [+]\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"tempos1\" value=\"ME\"><input type=\"submit\" value=\"TEMPO [-]\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">EQUIPE 2</h1>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"pontos2\" value=\"MA\"><input type=\"submit\" value=\"PONTOS [+]\" style=\"font-family:verdana;font-size:1.2em;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"pontos2\" value=\"ME\"><input type=\"submit\" value=\"PONTOS [-]\" style=\"font-family:verdana;font-size:1.2em;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"faltas2\" value=\"MA\"><input type=\"submit\" value=\"FALTAS [+]\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"faltas2\" value=\"ME\"><input type=\"submit\" value=\"FALTAS [-]\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"tempos2\" value=\"MA\"><input type=\"submit\" value=\"TEMPO [+]\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"tempos2\" value=\"ME\"><input type=\"submit\" value=\"TEMPO [-]\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">SISTEMA</h1>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"nome-casa\" value=\"OK\"><input type=\"submit\" value=\"NOME DA EQUIPE 1\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"nome-visitante\" value=\"OK\"><input type=\"submit\" value=\"NOME DA EQUIPE 2\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "      <form method=\"GET\"><input type=\"hidden\" name=\"placar-zerar\" value=\"OK\"><input type=\"submit\" value=\"ZERAR CRON\xD4"
    "METRO\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>\r\n"
    "  </body>\r\n"
    "</html>\r\n";

// The text field uses the same parameter name as the menu button that sends nome-casa=OK; here its
// value is what the user types. The uppercase style changes how the text looks, not what is sent,
// so lower-case letters still reach the program.
const std::string kPromptCasa =
    "<html>\r\n"
    "  <head>\r\n"
    "    <title>VORTELA - TELORIA</title>\r\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
    "  </head>\r\n"
    "  <body style=\"margin:0;padding:50px;background:#000;\">\r\n"
    "      <form method=\"GET\">\r\n"
    "        <input type=\"text\" name=\"nome-casa\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#FFF;color:#000;font-weight:bold;text-transform:uppercase;\">\r\n"
    "        <br><br>\r\n"
    "        <input type=\"submit\" value=\"OK\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\">\r\n"
    "      </form>\r\n"
    "  </body>\r\n"
    "</html>\r\n";

// Shared by the tests below; with it the pages must come out exactly as in the strings above.
const NoTranslation untranslated;

// The whole string is compared, so a lost CR, an extra space or a reordered attribute fails. An
// intended change of markup has to be made in the expected string as well.
TEST(Pages, StartPageIsExact) { EXPECT_EQ(start_page(untranslated), kStart); }
TEST(Pages, AccessDeniedPageIsExact) { EXPECT_EQ(access_denied_page(untranslated), kDenied); }
TEST(Pages, OtherSitePageIsExact) { EXPECT_EQ(other_site_page(untranslated), kOtherSite); }
TEST(Pages, MissingCredentialPageIsExact) { EXPECT_EQ(missing_credential_page(untranslated), kMissingCredential); }
TEST(Pages, MenuIsExact) { EXPECT_EQ(menu_page(untranslated), kMenu); }
// The team decides the name of the text field: home_team gives nome-casa.
TEST(Pages, PromptIsExact) { EXPECT_EQ(name_prompt_page(home_team, untranslated), kPromptCasa); }

// The second prompt is derived from the first instead of being written out, so any other
// difference between the two pages fails.
TEST(Pages, PromptsDifferInTheFieldNameOnly) {
    std::string expected = kPromptCasa;
    // The 9 is the length of "nome-casa" and must follow that name if it changes. The name occurs
    // once in the page; if it were missing, find would return npos and replace would throw.
    expected.replace(expected.find("nome-casa"), 9, "nome-visitante");
    EXPECT_EQ(name_prompt_page(visiting_team, untranslated), expected);
}

TEST(Pages, OnlyTheMenuCarriesOneByteBeyondAscii) {
    // The missing credential page is not in this list because its text holds the byte 0xC3.
    for (const std::string& page : {start_page(untranslated), access_denied_page(untranslated),
                                    other_site_page(untranslated), name_prompt_page(home_team, untranslated)})
        for (char c : page) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    const std::string menu = menu_page(untranslated);
    std::size_t high = 0;
    // Where char is signed, 0xD4 is negative and would never reach 0x80, so the cast is needed for
    // the byte to be counted. The comparison adds 0 or 1.
    for (char c : menu) high += static_cast<unsigned char>(c) >= 0x80;
    // Tells the encodings apart: "Ô" is one byte in Windows-1252 but two in UTF-8, which would
    // make this 2.
    EXPECT_EQ(high, 1u);
    // The count doesn't say which byte was found; this ties it to the "Ô".
    EXPECT_NE(menu.find("CRON\xD4METRO"), std::string::npos);
}

// A catalogue changes the looked-up parts only, converted to Windows-1252.
class Bracketing : public Translator {
public:
    // Takes and returns UTF-8; the conversion to Windows-1252 is left to the page functions, and
    // that is what the test relies on.
    std::string lookup(std::string_view utf8) const override {
        // Both markers exist in Windows-1252 but are longer in UTF-8: the two bytes C2 AB must
        // become AB, and the three bytes E2 82 AC must become 80. A page that skipped the
        // conversion would not match the searches below.
        return "\xC2\xAB" + std::string(utf8) + "\xE2\x82\xAC";  // guillemet ... euro sign
    }
};

// Searches for fragments rather than whole pages. Each fragment includes the markup next to the
// markers, which proves that the text between the tags or quotes is looked up as one piece.
TEST(Pages, LookedUpPartsGoThroughTheCatalogue) {
    const Bracketing catalogue;
    const std::string menu = menu_page(catalogue);
    const std::string denied = access_denied_page(catalogue);
    const std::string prompt = name_prompt_page(home_team, catalogue);
    const std::string other_site = other_site_page(catalogue);
    // The first part of the title stands outside the markers, so it is fixed and "TELORIA" is
    // looked up by itself.
    EXPECT_NE(menu.find("<title>VORTELA - \xABTELORIA\x80</title>"), std::string::npos);
    // An accented letter inside the looked-up text is converted together with the markers around
    // it.
    EXPECT_NE(menu.find("value=\"\xABZERAR CRON\xD4METRO\x80\""), std::string::npos);
    // The literal is split because a hexadecimal escape takes in every hex digit that follows:
    // joined, \xAB would run on through the A, C and E of "ACESSO" and no longer fit in a char.
    EXPECT_NE(denied.find(">\xAB"
                          "ACESSO NEGADO\x80</h3>"),
              std::string::npos);
    // If this label were looked up, markers would stand inside the quotes and the search would
    // fail.
    EXPECT_NE(prompt.find("value=\"OK\""), std::string::npos) << "the prompt's OK is fixed";
    EXPECT_NE(other_site.find(">\xAB"
                              "PEDIDO RECUSADO\x80</h3>"),
              std::string::npos);
    // Both sentences lie between one pair of markers, so a catalogue needs them as a single entry.
    // The split keeps the E of "ESTE" out of the escape.
    EXPECT_NE(other_site.find(">\xAB"
                              "ESTE PEDIDO VEIO DE OUTRO SITE. NADA FOI ALTERADO NO PLACAR.\x80</p>"),
              std::string::npos);
    // Asked again after the catalogue was used: the translated menu must leave nothing behind that
    // a later call could pick up.
    EXPECT_EQ(menu_page(untranslated), kMenu);
    const std::string missing_credential = missing_credential_page(catalogue);
    EXPECT_NE(missing_credential.find(">\xAB"
                                      "PEDIDO RECUSADO\x80</h3>"),
              std::string::npos);
    // The "Ã" is C3 83 in UTF-8 and must arrive as C3 alone, directly before the O. That O is not
    // a hex digit, so no split is needed there.
    EXPECT_NE(missing_credential.find(
                  ">\xAB"
                  "ESTE PEDIDO N\xC3O VEIO DO MENU DO NAVEGADOR QUE CONTROLA O PLACAR. NADA FOI ALTERADO.\x80</p>"),
              std::string::npos);
    // The button's label is an attribute value, so the search is anchored on the quotes instead of
    // on tags.
    EXPECT_NE(missing_credential.find("value=\"\xAB"
                                      "VOLTAR AO MENU\x80\""),
              std::string::npos);
}

}  // namespace
}  // namespace quadrimo
