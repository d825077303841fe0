#include <gtest/gtest.h>

#include <string>

#include "control/host_names.h"
#include "control/pages.h"
#include "control/translator.h"
#include "tests/control/board_fixture.h"

namespace quadrimo {
namespace {

struct HostCase {
    const char* host;
    bool ours;
};

class HostName : public ::testing::TestWithParam<HostCase> {};

// The names a venue's own network gives the scoreboard are taken, with or without a port, in any
// case, with a final dot; a name that looks public, and is not the machine's or an allowed one,
// may be another site's page that its DNS now points here.
TEST_P(HostName, IsTheScoreboardsOwnOrNot) {
    const OwnHostNames names{"Placar-Quadra", {"placar.escola.example.org"}};
    EXPECT_EQ(names_this_scoreboard(GetParam().host, names), GetParam().ours) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostName,
    ::testing::Values(HostCase{"", true}, HostCase{"10.22.0.1", true}, HostCase{"10.22.0.1:1022", true},
                      HostCase{"[::1]:1022", true}, HostCase{"[fe80::1%25eth0]", true}, HostCase{"localhost", true},
                      HostCase{"LOCALHOST:1022", true}, HostCase{"placar", true}, HostCase{"placar-quadra", true},
                      HostCase{"placar-quadra.", true}, HostCase{"placar.local", true},
                      HostCase{"placar.local.:1022", true}, HostCase{"quadra.lan", true},
                      HostCase{"placar.home.arpa", true}, HostCase{"placar.internal", true},
                      HostCase{"Placar.Escola.Example.Org:1022", true}, HostCase{"evil.test", false},
                      HostCase{"evil.test:1022", false}, HostCase{"evil.test.:1022", false},
                      HostCase{"local", true}, HostCase{"evil.local.test", false}, HostCase{"notlocal", true},
                      HostCase{"evillan.com", false}, HostCase{"10.22.0.1.nip.io", false},
                      HostCase{"escola.example.org", false}, HostCase{"x.placar.escola.example.org", false}));

TEST(HostNameIn, DropsThePortAndTheFinalDotInSmallLetters) {
    EXPECT_EQ(host_name_in("Evil.Test.:1022"), "evil.test");
    EXPECT_EQ(host_name_in(" evil.test "), "evil.test");
    EXPECT_EQ(host_name_in("[::1]:1022"), "[::1]");
}

// A change or a claim under another site's name is refused before anything is looked at, with a
// page that names the host and the option that allows it; without a parameter the page is the
// one that any address gets.
class ForeignHost : public ::testing::Test, protected test::BoardInTempFolder {};

TEST_F(ForeignHost, ClaimsAndChangesAreRefusedAndThePageSaysHowToAllowTheName) {
    board.load();
    const NoTranslation untranslated;
    const std::string refused = foreign_host_page(untranslated, "evil.test");
    EXPECT_NE(refused.find("O NOME evil.test N\xC3O \xC9 UM NOME DESTE PLACAR"), std::string::npos) << refused;
    EXPECT_NE(refused.find("--allow-host evil.test"), std::string::npos) << refused;

    Request claim{"iniciar=1", "10.0.0.7"};
    claim.host = "Evil.Test:1022";
    EXPECT_EQ(test::answer(handler, claim).body, refused);
    EXPECT_EQ(board.snapshot().controller, "");
    Request look = claim;
    look.params.clear();
    EXPECT_EQ(test::answer(handler, look).body, start_page(untranslated));

    claim.host = "10.22.0.1:1022";
    ASSERT_EQ(test::answer(handler, claim).kind, Reply::Kind::Redirect);
    Request press{"pontos1=MA", "10.0.0.7"};
    press.host = "evil.test:1022";
    EXPECT_EQ(test::answer_at_once(handler, press)->body, refused);
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// What the page shows of a name is only what a host name can hold.
TEST(ForeignHostPage, ShowsNothingOfTheNameButItsPlainCharacters) {
    const NoTranslation untranslated;
    const std::string page = foreign_host_page(untranslated, "a<script>\"b\".test");
    EXPECT_EQ(page.find('<', page.find("O NOME")), page.find("</p>", page.find("O NOME")));
    EXPECT_NE(page.find("a?script??b?.test"), std::string::npos);
}

}  // namespace
}  // namespace quadrimo
