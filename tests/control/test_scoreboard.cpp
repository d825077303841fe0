#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control/errors.h"
#include "control/pages.h"
#include "control/scoreboard.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::read_file;
using test::write_file;

constexpr const char* kController = "192.168.0.10";
constexpr const char* kOther = "192.168.0.11";

class ScoreboardTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path path = dir / "CONFIG.ini";
    ConfigFile file{path};
    Scoreboard board{file};

    Reply from_controller(std::string_view params) { return board.SockCommandGet(params, kController); }

    void claim() {
        board.load();
        ASSERT_EQ(board.SockCommandGet("iniciar=1", kController).kind, Reply::Kind::Redirect);
    }

    std::string failure_of(std::string_view params) {
        try {
            from_controller(params);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no failure>";
    }
};

TEST_F(ScoreboardTest, LoadTakesDefaultsAndCreatesNoFile) {
    board.load();
    const Snapshot s = board.snapshot();
    EXPECT_EQ(s.FNomeCasa, "LOCAL");
    EXPECT_EQ(s.FNomeVisitante, "VISITANTE");
    for (const std::string* f : {&s.FPontos1, &s.FPontos2, &s.FFaltas1, &s.FFaltas2, &s.FTempos1,
                                 &s.FTempos2, &s.FCronometro})
        EXPECT_EQ(*f, "0");
    EXPECT_EQ(s.FIPControle, "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ScoreboardTest, LoadTakesStoredTextsUnchanged) {
    write_file(path,
               "[info]\r\nnomecasa=sao paulo\r\nNOMEVISITANTE=\r\nPONTOS1= 007 \r\nPONTOS2=$1F\r\n"
               "FALTAS1=abc\r\nCRONOMETRO=2147483648\r\n");
    const std::string before = read_file(path);
    board.load();
    const Snapshot s = board.snapshot();
    EXPECT_EQ(s.FNomeCasa, "sao paulo");
    EXPECT_EQ(s.FNomeVisitante, "");
    EXPECT_EQ(s.FPontos1, "007");
    EXPECT_EQ(s.FPontos2, "$1F");
    EXPECT_EQ(s.FFaltas1, "abc");
    EXPECT_EQ(s.FFaltas2, "0");
    EXPECT_EQ(s.FCronometro, "2147483648");
    EXPECT_EQ(read_file(path), before) << "the load writes nothing";
}

TEST_F(ScoreboardTest, RequestsWaitForTheLoad) {
    write_file(path, "[INFO]\r\nPONTOS1=41\r\n");
    auto pending = std::async(std::launch::async, [this] {
        board.SockCommandGet("iniciar=1", kController);
        return from_controller("pontos1=MA");
    });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    board.load();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(pending.get().body, HTMLMenu());
    EXPECT_EQ(board.snapshot().FPontos1, "42") << "the step acted on the loaded value";
}

TEST_F(ScoreboardTest, OpenGateLetsRequestsThroughWithoutLoading) {
    board.open_gate();
    EXPECT_EQ(board.SockCommandGet("", kOther).body, start_page());
}

class BeforeClaim : public ScoreboardTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BeforeClaim, AnythingButTheStartRequestGetsTheStartPage) {
    board.load();
    const Reply r = board.SockCommandGet(GetParam(), kController);
    EXPECT_EQ(r.kind, Reply::Kind::Page);
    EXPECT_EQ(r.body, start_page());
    EXPECT_EQ(board.snapshot().FIPControle, "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Table, BeforeClaim,
                         ::testing::Values("", "pontos1=MA", "iniciar=1&x=2", "INICIAR=2", "iniciar",
                                           " iniciar=1", "placar-zerar", "="));

TEST_F(ScoreboardTest, ClaimIsExclusiveToTheFirstAddress) {
    board.load();
    EXPECT_EQ(board.SockCommandGet("iniciar=1", kController).kind, Reply::Kind::Redirect);
    EXPECT_EQ(board.snapshot().FIPControle, kController);
    EXPECT_EQ(from_controller("").body, HTMLMenu());
    EXPECT_EQ(from_controller("INICIAR=1").body, HTMLMenu()) << "a second claim changes nothing";
    for (const char* params : {"", "INICIAR=1", "pontos1=MA"})
        EXPECT_EQ(board.SockCommandGet(params, kOther).body, access_denied_page());
    EXPECT_EQ(board.snapshot().FPontos1, "0");
    EXPECT_EQ(board.snapshot().FIPControle, kController);
}

TEST_F(ScoreboardTest, OfConcurrentClaimsExactlyOneWins) {
    board.load();
    std::vector<std::future<Reply>> replies;
    for (int i = 0; i < 8; ++i)
        replies.push_back(std::async(std::launch::async, [this, i] {
            return board.SockCommandGet("iniciar=1", "10.0.0." + std::to_string(i + 1));
        }));
    int redirects = 0, denied = 0;
    for (auto& f : replies) {
        const Reply r = f.get();
        redirects += r.kind == Reply::Kind::Redirect;
        denied += r.body == access_denied_page();
    }
    EXPECT_EQ(redirects, 1);
    EXPECT_EQ(denied, 7);
}

struct RowCase {
    std::string params;
    std::string field;       // which field changes ("" for none)
    std::string value;       // its value afterwards
    std::string file;        // the file afterwards ("" when none is written)
    std::string reply;       // "menu", "prompt:<field>"
};

class KeywordRow : public ScoreboardTest, public ::testing::WithParamInterface<RowCase> {};

std::string field_of(const Snapshot& s, const std::string& name) {
    if (name == "FNomeCasa") return s.FNomeCasa;
    if (name == "FNomeVisitante") return s.FNomeVisitante;
    if (name == "FPontos1") return s.FPontos1;
    if (name == "FPontos2") return s.FPontos2;
    if (name == "FFaltas1") return s.FFaltas1;
    if (name == "FFaltas2") return s.FFaltas2;
    if (name == "FTempos1") return s.FTempos1;
    if (name == "FTempos2") return s.FTempos2;
    if (name == "FCronometro") return s.FCronometro;
    return "<unknown field>";
}

TEST_P(KeywordRow, ChangesOneFieldWritesItsKeyAndReplies) {
    write_file(path, "[INFO]\r\nCRONOMETRO=75\r\n");
    claim();
    const Snapshot before = board.snapshot();
    const Reply r = from_controller(GetParam().params);
    const Snapshot after = board.snapshot();
    EXPECT_EQ(r.kind, Reply::Kind::Page);
    if (GetParam().reply == "menu") EXPECT_EQ(r.body, HTMLMenu());
    else EXPECT_EQ(r.body, HTMLPrompt(GetParam().reply.substr(7)));
    for (const char* f : {"FNomeCasa", "FNomeVisitante", "FPontos1", "FPontos2", "FFaltas1", "FFaltas2",
                          "FTempos1", "FTempos2", "FCronometro"}) {
        if (f == GetParam().field) EXPECT_EQ(field_of(after, f), GetParam().value);
        else EXPECT_EQ(field_of(after, f), field_of(before, f)) << f;
    }
    const std::string expected_file =
        GetParam().file.empty() ? "[INFO]\r\nCRONOMETRO=75\r\n" : GetParam().file;
    EXPECT_EQ(read_file(path), expected_file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeywordRow,
    ::testing::Values(
        RowCase{"pontos1=MA", "FPontos1", "1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=1\r\n", "menu"},
        RowCase{"pontos1=ma", "FPontos1", "1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=1\r\n", "menu"},
        RowCase{"pontos1=ME", "FPontos1", "-1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=-1\r\n", "menu"},
        RowCase{"pontos1=XYZ", "FPontos1", "-1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=-1\r\n", "menu"},
        RowCase{"pontos2=MA", "FPontos2", "1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS2=1\r\n", "menu"},
        RowCase{"faltas1=MA", "FFaltas1", "1", "[INFO]\r\nCRONOMETRO=75\r\nFALTAS1=1\r\n", "menu"},
        RowCase{"faltas2=ME", "FFaltas2", "-1", "[INFO]\r\nCRONOMETRO=75\r\nFALTAS2=-1\r\n", "menu"},
        RowCase{"tempos1=MA", "FTempos1", "1", "[INFO]\r\nCRONOMETRO=75\r\nTEMPOS1=1\r\n", "menu"},
        RowCase{"tempos2=MA", "FTempos2", "1", "[INFO]\r\nCRONOMETRO=75\r\nTEMPOS2=1\r\n", "menu"},
        // A POST body joined to the query text "x": "PONTOS1=MAX" steps down.
        RowCase{"pontos1=MA\r\nx", "FPontos1", "-1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=-1\r\n", "menu"},
        RowCase{"placar-zerar=OK", "FCronometro", "0", "[INFO]\r\nCRONOMETRO=0\r\n", "menu"},
        RowCase{"placar-zerar", "FCronometro", "0", "[INFO]\r\nCRONOMETRO=0\r\n", "menu"},
        RowCase{"nome-casa=OK", "", "", "", "prompt:nome-casa"},
        RowCase{"nome-casa=ok", "", "", "", "prompt:nome-casa"},
        RowCase{"nome-visitante=OK", "", "", "", "prompt:nome-visitante"},
        RowCase{"nome-casa=sao+paulo+fc", "FNomeCasa", "SAO PAULO FC",
                "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA=SAO PAULO FC\r\n", "menu"},
        RowCase{"nome-visitante=s%C3%A3o+paulo", "FNomeVisitante", "S\xC3O PAULO",
                "[INFO]\r\nCRONOMETRO=75\r\nNOMEVISITANTE=S\xC3O PAULO\r\n", "menu"},
        RowCase{"nome-casa=A=B", "FNomeCasa", "A", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA=A\r\n", "menu"},
        RowCase{"nome-casa=A%3DB", "FNomeCasa", "A=B", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA=A=B\r\n", "menu"},
        RowCase{"nome-casa='a=b'", "FNomeCasa", "'A=B'", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA='A=B'\r\n",
                "menu"},
        RowCase{"nome-casa=+fc+", "FNomeCasa", " FC ", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA= FC \r\n", "menu"},
        RowCase{"nome-casa=%4Fk", "FNomeCasa", "OK", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA=OK\r\n", "menu"},
        RowCase{"foo=bar", "", "", "", "menu"},
        RowCase{"pontos3=MA", "", "", "", "menu"},
        RowCase{"", "", "", "", "menu"}));

struct FailureCase {
    std::string params;
    std::string message;
};

class HandlerFailure : public ScoreboardTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HandlerFailure, ChangesNothingAndWritesNothing) {
    write_file(path, "[INFO]\r\nPONTOS2=\r\nFALTAS2=2147483648\r\nTEMPOS2=1 \r\n");
    claim();
    const std::string file_before = read_file(path);
    const Snapshot before = board.snapshot();
    EXPECT_EQ(failure_of(GetParam().params), GetParam().message);
    const Snapshot after = board.snapshot();
    EXPECT_EQ(after.FPontos1, before.FPontos1);
    EXPECT_EQ(after.FPontos2, before.FPontos2);
    EXPECT_EQ(after.FFaltas2, before.FFaltas2);
    EXPECT_EQ(after.FNomeCasa, before.FNomeCasa);
    EXPECT_EQ(read_file(path), file_before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandlerFailure,
    ::testing::Values(FailureCase{"pontos1", "List index out of bounds (1)"},
                      FailureCase{"pontos1=", "List index out of bounds (1)"},
                      FailureCase{"nome-casa=", "List index out of bounds (1)"},
                      FailureCase{"=", "List index out of bounds (0)"},
                      FailureCase{"==\r\n", "List index out of bounds (0)"},
                      FailureCase{"pontos2=MA", "'' is not a valid integer value"},
                      FailureCase{"faltas2=ME", "'2147483648' is not a valid integer value"},
                      // One character more than CONFIG.ini gives back, typed or escaped.
                      FailureCase{"nome-casa=" + std::string(2048, 'a'),
                                  "Name too long: a team name holds at most 2047 characters"},
                      FailureCase{"nome-visitante=" + [] {
                          std::string escaped;
                          for (int i = 0; i < 2048; ++i) escaped += "%C3%A3";
                          return escaped;
                      }(), "Name too long: a team name holds at most 2047 characters"},
                      FailureCase{"nome-casa=" + std::string(100000, 'x'),
                                  "Name too long: a team name holds at most 2047 characters"}));

TEST_F(ScoreboardTest, TheLongestNameThatComesBackWholeIsKept) {
    claim();
    // Dropped control characters do not count.
    from_controller("nome-casa=" + std::string(2047, 'a') + "%C2%81%0D");
    EXPECT_EQ(board.snapshot().FNomeCasa, std::string(2047, 'A'));
    EXPECT_EQ(file.ReadConfig("NOMECASA", ""), std::string(2047, 'A'));
}

// Whatever it asks and whoever sends it, a request marked as another site's changes nothing and
// gets the page that says so, before the claim and after it.
TEST_F(ScoreboardTest, ARequestFromAnotherSiteChangesNothing) {
    board.load();
    for (const char* params : {"iniciar=1", ""}) {
        EXPECT_EQ(board.SockCommandGet(params, kController, RequestSite::Other).body, other_site_page());
        EXPECT_EQ(board.answer_at_once(params, kController, RequestSite::Other)->body, other_site_page());
    }
    EXPECT_EQ(board.snapshot().FIPControle, "") << "no claim from another site";
    ASSERT_EQ(board.SockCommandGet("iniciar=1", kController).kind, Reply::Kind::Redirect);
    for (const char* params : {"pontos1=MA", "nome-visitante=CSRF", "placar-zerar", "", "nome-casa=OK"})
        for (const char* peer : {kController, kOther})
            EXPECT_EQ(board.SockCommandGet(params, peer, RequestSite::Other).body, other_site_page())
                << params << " from " << peer;
    const Snapshot s = board.snapshot();
    EXPECT_EQ(s.FPontos1, "0");
    EXPECT_EQ(s.FNomeVisitante, "VISITANTE");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(from_controller("pontos1=MA").body, HTMLMenu()) << "the controller's own presses still work";
}

// The I/O thread's shortcut must give exactly what the full handler gives, or nothing.
TEST_F(ScoreboardTest, AnswerAtOnceMatchesTheHandlerOrLeavesTheRequestToIt) {
    EXPECT_FALSE(board.answer_at_once("", kController)) << "the gate is shut before the load";
    test::TempDir twin_dir;
    const ConfigFile twin_file(twin_dir / "CONFIG.ini");
    Scoreboard twin(twin_file);
    board.load();
    twin.load();
    struct Step {
        const char* params;
        const char* peer;
        bool at_once;
    };
    const Step steps[] = {
        // Before the claim: the start page, whatever is sent.
        {"", kController, true},
        {"pontos1=MA", kController, true},
        // The claim, then the denied page for everyone else and the menu for the controller.
        {"iniciar=1", kOther, true},
        {"iniciar=1", kController, true},
        {"pontos1=MA", kController, true},
        {"", kController, true},
        {"", kOther, true},
        // Any keyword from the controller is left to the full handler, even one that writes nothing.
        {"pontos1=MA", kOther, false},
        {"foo=bar", kOther, false},
        {"nome-casa=OK", kOther, false},
        {"iniciar=1", kOther, false},
        {"+", kOther, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.params) + " from " + step.peer);
        const std::optional<Reply> quick = board.answer_at_once(step.params, step.peer);
        EXPECT_EQ(quick.has_value(), step.at_once);
        Reply full;
        try {
            full = twin.SockCommandGet(step.params, step.peer);
        } catch (const std::exception&) {
            EXPECT_FALSE(quick);
            continue;
        }
        if (!quick) full = board.SockCommandGet(step.params, step.peer);  // as the pool would
        else {
            EXPECT_EQ(quick->kind, full.kind);
            EXPECT_EQ(quick->body, full.body);
        }
        EXPECT_EQ(board.snapshot().FIPControle, twin.snapshot().FIPControle);
        EXPECT_EQ(board.snapshot().FPontos1, twin.snapshot().FPontos1);
    }
    EXPECT_EQ(board.snapshot().FPontos1, "1");
}

// Found by fuzzing: a quote opens a stretch in which GetToken keeps line breaks, so a name sent
// in a body could write a line of its own, a key included, into CONFIG.ini.
TEST_F(ScoreboardTest, AQuotedNameCannotCarryALineBreakIntoTheFile) {
    claim();
    EXPECT_EQ(from_controller("nome-casa='x\n\npontos1=99\r\r'").kind, Reply::Kind::Page);
    EXPECT_EQ(board.snapshot().FNomeCasa, "'XPONTOS1=99'");
    EXPECT_EQ(read_file(path), "[INFO]\r\nNOMECASA='XPONTOS1=99'\r\n");
    EXPECT_EQ(file.ReadConfig("PONTOS1", "<none>"), "<none>");
}

TEST_F(ScoreboardTest, ZeroingRepairsABadChronometer) {
    write_file(path, "[INFO]\r\nCRONOMETRO=abc\r\n");
    claim();
    EXPECT_THROW(board.advance_chronometer(), EConvertError);
    from_controller("placar-zerar=OK");
    EXPECT_EQ(board.advance_chronometer().seconds, 1);
    EXPECT_EQ(file.ReadConfig("CRONOMETRO", ""), "1");
}

TEST_F(ScoreboardTest, ChronometerAdvanceWritesAndWraps) {
    write_file(path, "[INFO]\r\nCRONOMETRO=2147483646\r\n");
    board.load();
    EXPECT_EQ(board.advance_chronometer().seconds, 2147483647);
    const Scoreboard::Advance a = board.advance_chronometer();
    EXPECT_EQ(a.seconds, INT32_MIN);
    EXPECT_FALSE(a.write_error);
    EXPECT_EQ(file.ReadConfig("CRONOMETRO", ""), "-2147483648");
}

class ReadOnlyFolder : public ScoreboardTest {
protected:
    void SetUp() override { write_file(path, "[INFO]\r\nPONTOS1=5\r\n"); }
    void make_read_only() { ::chmod(dir.path().c_str(), 0555); ::chmod(path.c_str(), 0444); }
    void TearDown() override { ::chmod(dir.path().c_str(), 0755); }
};

TEST_F(ReadOnlyFolder, ChangeStaysInTheStateAndTheWriteFails) {
    claim();
    make_read_only();
    EXPECT_EQ(failure_of("pontos1=MA"), "Unable to write to " + path.string());
    EXPECT_EQ(board.snapshot().FPontos1, "6");
    EXPECT_EQ(failure_of("pontos1=MA"), "Unable to write to " + path.string());
    EXPECT_EQ(board.snapshot().FPontos1, "7");
    EXPECT_EQ(file.ReadConfig("PONTOS1", ""), "5");
}

TEST_F(ReadOnlyFolder, ChronometerKeepsItsAdvanceAndReportsTheWrite) {
    board.load();
    make_read_only();
    const Scoreboard::Advance a = board.advance_chronometer();
    EXPECT_EQ(a.seconds, 1);
    ASSERT_TRUE(a.write_error);
    EXPECT_EQ(std::string(a.write_error->what()), "Unable to write to " + path.string());
    EXPECT_EQ(board.snapshot().FCronometro, "1");
}

TEST_F(ScoreboardTest, StepsAndTicksFromManyThreadsLoseNothing) {
    claim();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 50; ++i) from_controller("pontos1=MA");
        });
    threads.emplace_back([this] {
        for (int i = 0; i < 50; ++i) {
            board.advance_chronometer();
            (void)board.snapshot();
        }
    });
    threads.emplace_back([this] {
        for (int i = 0; i < 50; ++i) from_controller("placar-zerar");
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(board.snapshot().FPontos1, "200");
    EXPECT_EQ(file.ReadConfig("PONTOS1", ""), "200");
    EXPECT_EQ(file.ReadConfig("CRONOMETRO", ""), board.snapshot().FCronometro);
}

}  // namespace
}  // namespace quadrimo
