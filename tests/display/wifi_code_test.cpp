/*
 * Checks the two strings made from a network's name and password: the payload for a Wi-Fi code and
 * the line meant for people. The payload puts a backslash before its special characters, while the
 * readable line leaves name and password as they are and translates only its fixed words. In both,
 * an empty password selects the form for an open network.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/translator.h"
#include "display/wifi_code.h"

namespace quadrimo {
namespace {

TEST(WifiCodePayload, EscapesTheFieldSeparatorsAndKeepsEveryOtherByte) {
    struct Case {
        const char* name;
        const char* password;
        const char* payload;
    } cases[] = {
        {"Quadra", "abcdefgh", "WIFI:T:WPA;S:Quadra;P:abcdefgh;;"},
        {"Quadra", "", "WIFI:T:nopass;S:Quadra;;"},
        {"a;b", "c;d;e;f;g", R"(WIFI:T:WPA;S:a\;b;P:c\;d\;e\;f\;g;;)"},
        {"a,b", "x,y:z\"w\\v", R"(WIFI:T:WPA;S:a\,b;P:x\,y\:z\"w\\v;;)"},
        {"C:\\", "\"quoted\"", R"(WIFI:T:WPA;S:C\:\\;P:\"quoted\";;)"},
        {R"(\;,:")", "", R"(WIFI:T:nopass;S:\\\;\,\:\";;)"},
        // Blanks, other punctuation and UTF-8 are the network's own bytes.
        {" Sala 2 ", "p@ss w0rd!", "WIFI:T:WPA;S: Sala 2 ;P:p@ss w0rd!;;"},
        {"Ginásio São João", "ação;ñ12", "WIFI:T:WPA;S:Ginásio São João;P:ação\\;ñ12;;"},
        {"体育馆 🏀", "密码密码密码", "WIFI:T:WPA;S:体育馆 🏀;P:密码密码密码;;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wifi_code_payload({c.name, c.password}), c.payload) << c.name << " / " << c.password;
}

// The texts a catalogue may change pass through the translator; the name and password never do.
class Marking final : public Translator {
public:
    std::string lookup(std::string_view utf8) const override { return "<" + std::string(utf8) + ">"; }
};

TEST(WifiText, NamesTheNetworkAndItsPasswordOrThatItHasNone) {
    EXPECT_EQ(wifi_text({"Quadra; 1", "abc:defgh"}, NoTranslation()), "Rede Wi-Fi: Quadra; 1  Senha: abc:defgh");
    EXPECT_EQ(wifi_text({"Quadra", ""}, NoTranslation()), "Rede Wi-Fi: Quadra  (sem senha)");
    // Name and password repeat the label words on purpose: had either gone through the translator,
    // it would come out in angle brackets.
    EXPECT_EQ(wifi_text({"Senha", "Rede Wi-Fi"}, Marking()), "<Rede Wi-Fi>: Senha  <Senha>: Rede Wi-Fi");
    EXPECT_EQ(wifi_text({"sem senha", ""}, Marking()), "<Rede Wi-Fi>: sem senha  (<sem senha>)");
}

}  // namespace
}  // namespace quadrimo
