/*
 * Sends requests to a request handler over a scoreboard kept in a temporary CONFIG.ini, and checks
 * three things against each other: the reply, the state in memory and the file. A test usually
 * loads the board, which opens the gate requests wait at, then claims control with "iniciar=1",
 * and only then can a keyword change a field. Requests go in through test::answer, which may wait,
 * or test::answer_at_once, which gives an empty optional instead of waiting. Control is held by an
 * address together with a credential handed out at the claim, and a large table covers how the two
 * combine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <future>
#include <ostream>
#include <tuple>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control/errors.h"
#include "control/pages.h"
#include "control/request_handler.h"
#include "control/scoreboard.h"
#include "tests/control/board_fixture.h"
#include "tests/support/temp_dir.h"

namespace quadrimo {
namespace {

using test::read_file;
using test::write_file;

// The two senders of most tests: this one usually claims control and kOther is the stranger, but
// AnswerAtOnceMatchesTheHandler lets kOther claim.
constexpr const char* kController = "192.168.0.10";
constexpr const char* kOther = "192.168.0.11";

// Expected pages are built with this object, so they compare equal only to replies from a handler
// that leaves its texts untranslated too.
const NoTranslation untranslated;

// Built on the first call and kept, since many tests, some of them with several threads, compare
// against it. The initialisation of a local static is thread-safe in C++.
const std::string& menu() {
    static const std::string page = menu_page(untranslated);
    return page;
}

// The handler over a scoreboard whose CONFIG.ini lies in a temporary folder.
class RequestHandlerTest : public ::testing::Test, protected test::BoardInTempFolder {
protected:
    // Sends no credential, so the handler can know the sender only by its address. That works
    // while the credential has never been sent back; once it has, a request with a parameter needs
    // it and has to be sent through test::answer instead.
    Reply from_controller(std::string_view params) { return test::answer(handler, {std::string(params), kController}); }

    // The load comes first because a request sent before it would wait at the gate. A test that
    // needs a certain file must write it before calling this. A failed ASSERT_EQ leaves only this
    // helper, not the test that called it.
    void claim() {
        board.load();
        ASSERT_EQ(test::answer(handler, {"iniciar=1", kController}).kind, Reply::Kind::Redirect);
    }

    // The error reply's message; the handler throws none of the protocol's failures.
    std::string failure_of(std::string_view params) {
        // The fallback text matches no expected message, so a request that wrongly succeeds shows
        // up as a plain mismatch.
        const Reply r = from_controller(params);
        return r.kind == Reply::Kind::Error ? r.body : "<no failure>";
    }
};

TEST_F(RequestHandlerTest, RequestsWaitForTheLoad) {
    write_file(path, "[INFO]\r\nPONTOS1=41\r\n");
    // Both requests run in another thread, since the first of them blocks until the load. The
    // claim has to come before the step, or the step would get the start page and change nothing.
    auto pending = std::async(std::launch::async, [this] {
        test::answer(handler, {"iniciar=1", kController});
        return from_controller("pontos1=MA");
    });
    // Must stay an EXPECT: a fatal check would return from the test before the load, and the
    // destructor of a future from std::async waits for its thread, which would still be at the
    // gate.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    board.load();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(pending.get().body, menu());
    // The file says 41 and one step makes 42. Had the step run on the state before the load, it
    // would have counted from the default 0.
    EXPECT_EQ(board.snapshot().teams[home_team].points, "42") << "the step acted on the loaded value";
}

// The gate and the load are separate: opening the gate is enough for requests to be answered, here
// with the start page since nobody has claimed control.
TEST_F(RequestHandlerTest, OpenGateLetsRequestsThroughWithoutLoading) {
    board.open_gate();
    EXPECT_EQ(test::answer(handler, {"", kOther}).body, start_page(untranslated));
}

// Each parameter is one parameter text sent after the load, with no claim made, from the address
// that claims in other tests.
class BeforeClaim : public RequestHandlerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BeforeClaim, AnythingButTheStartRequestGetsTheStartPage) {
    board.load();
    const Reply r = test::answer(handler, {GetParam(), kController});
    EXPECT_EQ(r.kind, Reply::Kind::Page);
    EXPECT_EQ(r.body, start_page(untranslated));
    // An empty controller means that no one holds control. The file was never written by the test,
    // so its absence proves the request stored nothing.
    EXPECT_EQ(board.snapshot().controller, "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Most rows come close to the claim but do not match it: a second parameter, another value, no
// value at all, a leading space. The others are a keyword and a bare "=", which the handler would
// act on or fail on after a claim, but not before it.
INSTANTIATE_TEST_SUITE_P(Table, BeforeClaim,
                         ::testing::Values("", "pontos1=MA", "iniciar=1&x=2", "INICIAR=2", "iniciar", " iniciar=1",
                                           "placar-zerar", "="));

// Follows one control from the claim on: the holder gets the menu, whatever it sends here, and the
// second address is denied even for an empty request or a claim of its own.
TEST_F(RequestHandlerTest, ClaimIsExclusiveToTheFirstAddress) {
    board.load();
    EXPECT_EQ(test::answer(handler, {"iniciar=1", kController}).kind, Reply::Kind::Redirect);
    EXPECT_EQ(board.snapshot().controller, kController);
    EXPECT_EQ(from_controller("").body, menu());
    EXPECT_EQ(from_controller("INICIAR=1").body, menu()) << "a second claim changes nothing";
    for (const char* params : {"", "INICIAR=1", "pontos1=MA"})
        EXPECT_EQ(test::answer(handler, {params, kOther}).body, access_denied_page(untranslated));
    // The other address asked for a step in the loop above; 0 shows it was refused before it
    // reached the field.
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
    EXPECT_EQ(board.snapshot().controller, kController);
}

// Looking whether control is free and taking it must be one step. If they were two, several of the
// eight threads could find it free and more than one would be redirected.
TEST_F(RequestHandlerTest, OfConcurrentClaimsExactlyOneWins) {
    board.load();
    std::vector<std::future<Reply>> replies;
    for (int i = 0; i < 8; ++i)
        replies.push_back(std::async(std::launch::async, [this, i] {
            return test::answer(handler, {"iniciar=1", "10.0.0." + std::to_string(i + 1)});
        }));
    int redirects = 0, denied = 0;
    for (auto& f : replies) {
        const Reply r = f.get();
        // Each comparison adds 0 or 1. The counts 1 and 7 make up all 8 replies, so none of them
        // got another page.
        redirects += r.kind == Reply::Kind::Redirect;
        denied += r.body == access_denied_page(untranslated);
    }
    EXPECT_EQ(redirects, 1);
    EXPECT_EQ(denied, 7);
}

// One keyword request and all it may do. An empty file means that the text written before the
// claim must still be there unchanged, not that there is no file.
struct RowCase {
    std::string params;
    std::string field;  // the key of the field that changes ("" for none)
    std::string value;  // its value afterwards
    std::string file;   // the file afterwards ("" when none is written)
    std::string reply;  // "menu", "prompt:<team>" (0 home, 1 visitors)
};

class KeywordRow : public RequestHandlerTest, public ::testing::WithParamInterface<RowCase> {};

// A field by its CONFIG.ini key.
std::string field_of(const ScoreboardState& s, const std::string& key) {
    // Goes through the shared table of fields, so a field added there is covered without a change
    // here. An unknown key gives a text that no row expects, which makes a misspelt row fail.
    for (const Field& f : fields)
        if (f.key == key) return value_of(s, f);
    return "<unknown field>";
}

// Compares every field before and after the request, not only the one named in the row, so a
// keyword that also touched another field would fail.
TEST_P(KeywordRow, ChangesOneFieldWritesItsKeyAndReplies) {
    // A chronometer other than 0 lets the zeroing rows show a change. Its line also shows that
    // writing another key keeps what the file already holds.
    write_file(path, "[INFO]\r\nCRONOMETRO=75\r\n");
    claim();
    const ScoreboardState before = board.snapshot();
    const Reply r = from_controller(GetParam().params);
    const ScoreboardState after = board.snapshot();
    EXPECT_EQ(r.kind, Reply::Kind::Page);
    // "prompt:" is 7 characters long, so substr(7) leaves the team number: "prompt:1" gives "1"
    // and the prompt for the visitors.
    if (GetParam().reply == "menu") EXPECT_EQ(r.body, menu());
    else EXPECT_EQ(r.body, name_prompt_page(std::stoul(GetParam().reply.substr(7)), untranslated));
    for (const Field& field : fields) {
        const std::string f(field.key);
        if (f == GetParam().field) EXPECT_EQ(field_of(after, f), GetParam().value);
        else EXPECT_EQ(field_of(after, f), field_of(before, f)) << f;
    }
    // The requests without a field write nothing, so the file must still be byte for byte the one
    // written at the start.
    const std::string expected_file = GetParam().file.empty() ? "[INFO]\r\nCRONOMETRO=75\r\n" : GetParam().file;
    EXPECT_EQ(read_file(path), expected_file);
}

// Only MA, in either case, steps up; any other value steps down, so XYZ takes 0 to -1. The name
// rows fix the order of work. The text is split at "=" before escapes are decoded: A=B loses its
// tail, A%3DB keeps it, and so does a quoted 'a=b'. The word OK is also looked for before
// decoding, so %4Fk is a name, not a prompt. An escaped UTF-8 letter ends up as one byte: %C3%A3
// is the character E3, whose capital is C3.
INSTANTIATE_TEST_SUITE_P(
    Table, KeywordRow,
    ::testing::Values(
        RowCase{"pontos1=MA", "PONTOS1", "1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=1\r\n", "menu"},
        RowCase{"pontos1=ma", "PONTOS1", "1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=1\r\n", "menu"},
        RowCase{"pontos1=ME", "PONTOS1", "-1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=-1\r\n", "menu"},
        RowCase{"pontos1=XYZ", "PONTOS1", "-1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=-1\r\n", "menu"},
        RowCase{"pontos2=MA", "PONTOS2", "1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS2=1\r\n", "menu"},
        RowCase{"faltas1=MA", "FALTAS1", "1", "[INFO]\r\nCRONOMETRO=75\r\nFALTAS1=1\r\n", "menu"},
        RowCase{"faltas2=ME", "FALTAS2", "-1", "[INFO]\r\nCRONOMETRO=75\r\nFALTAS2=-1\r\n", "menu"},
        RowCase{"tempos1=MA", "TEMPOS1", "1", "[INFO]\r\nCRONOMETRO=75\r\nTEMPOS1=1\r\n", "menu"},
        RowCase{"tempos2=MA", "TEMPOS2", "1", "[INFO]\r\nCRONOMETRO=75\r\nTEMPOS2=1\r\n", "menu"},
        // A POST body joined to the query text "x": "PONTOS1=MAX" steps down.
        RowCase{"pontos1=MA\r\nx", "PONTOS1", "-1", "[INFO]\r\nCRONOMETRO=75\r\nPONTOS1=-1\r\n", "menu"},
        RowCase{"placar-zerar=OK", "CRONOMETRO", "0", "[INFO]\r\nCRONOMETRO=0\r\n", "menu"},
        RowCase{"placar-zerar", "CRONOMETRO", "0", "[INFO]\r\nCRONOMETRO=0\r\n", "menu"},
        RowCase{"nome-casa=OK", "", "", "", "prompt:0"}, RowCase{"nome-casa=ok", "", "", "", "prompt:0"},
        RowCase{"nome-visitante=OK", "", "", "", "prompt:1"},
        RowCase{"nome-casa=sao+paulo+fc", "NOMECASA", "SAO PAULO FC",
                "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA=SAO PAULO FC\r\n", "menu"},
        RowCase{"nome-visitante=s%C3%A3o+paulo", "NOMEVISITANTE", "S\xC3O PAULO",
                "[INFO]\r\nCRONOMETRO=75\r\nNOMEVISITANTE=S\xC3O PAULO\r\n", "menu"},
        RowCase{"nome-casa=A=B", "NOMECASA", "A", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA=A\r\n", "menu"},
        RowCase{"nome-casa=A%3DB", "NOMECASA", "A=B", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA=A=B\r\n", "menu"},
        RowCase{"nome-casa='a=b'", "NOMECASA", "'A=B'", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA='A=B'\r\n", "menu"},
        RowCase{"nome-casa=+fc+", "NOMECASA", " FC ", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA= FC \r\n", "menu"},
        RowCase{"nome-casa=%4Fk", "NOMECASA", "OK", "[INFO]\r\nCRONOMETRO=75\r\nNOMECASA=OK\r\n", "menu"},
        RowCase{"foo=bar", "", "", "", "menu"}, RowCase{"pontos3=MA", "", "", "", "menu"},
        RowCase{"", "", "", "", "menu"}));

// A request from the controller and the exact text of the error reply it must get.
struct FailureCase {
    std::string params;
    std::string message;
};

class HandlerFailure : public RequestHandlerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HandlerFailure, ChangesNothingAndWritesNothing) {
    // Values that cannot be stepped: an empty one, and 2147483648, one more than a 32-bit int
    // holds. The load takes them as they are, so the failure comes only when a step needs the
    // number.
    write_file(path, "[INFO]\r\nPONTOS2=\r\nFALTAS2=2147483648\r\nTEMPOS2=1 \r\n");
    claim();
    // Taken after the claim, so any difference found later comes from the failing request alone.
    const std::string file_before = read_file(path);
    const ScoreboardState before = board.snapshot();
    EXPECT_EQ(failure_of(GetParam().params), GetParam().message);
    const ScoreboardState after = board.snapshot();
    EXPECT_EQ(after.teams[home_team].points, before.teams[home_team].points);
    EXPECT_EQ(after.teams[visiting_team].points, before.teams[visiting_team].points);
    EXPECT_EQ(after.teams[visiting_team].fouls, before.teams[visiting_team].fouls);
    EXPECT_EQ(after.teams[home_team].name, before.teams[home_team].name);
    EXPECT_EQ(read_file(path), file_before);
}

// The number in brackets is the position of the part not found. "pontos1" has a keyword but no
// value, so position 1 fails; "=" has no parts at all, so position 0 does. The conversion messages
// quote the stored value, not the one sent.
INSTANTIATE_TEST_SUITE_P(Table, HandlerFailure,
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
                                           FailureCase{"nome-visitante=" +
                                                           [] {
                                                               std::string escaped;
                                                               // Each escape is one character in two UTF-8 bytes,
                                                               // so the 12288 characters sent decode to a name of
                                                               // 2048, one over the limit.
                                                               for (int i = 0; i < 2048; ++i) escaped += "%C3%A3";
                                                               return escaped;
                                                           }(),
                                                       "Name too long: a team name holds at most 2047 characters"},
                                           FailureCase{"nome-casa=" + std::string(100000, 'x'),
                                                       "Name too long: a team name holds at most 2047 characters"}));

// The upper edge of the limit that HandlerFailure checks from the other side: 2047 characters pass
// and 2048 do not. Here %C2%81 is the control character U+0081 and %0D a carriage return; counted,
// they would make 2049 and the name would be refused.
TEST_F(RequestHandlerTest, TheLongestNameThatComesBackWholeIsKept) {
    claim();
    // Dropped control characters do not count.
    from_controller("nome-casa=" + std::string(2047, 'a') + "%C2%81%0D");
    EXPECT_EQ(board.snapshot().teams[home_team].name, std::string(2047, 'A'));
    // Reading through the ConfigFile shows that the name survives the way to the file and back,
    // not only in memory.
    EXPECT_EQ(file.read("NOMECASA", ""), std::string(2047, 'A'));
}

// Whoever sends it, a request marked as another site's changes nothing. With a parameter it gets
// the page that says so, before the claim and after it; without one (a plain link on another
// site's page) the page it would get from anywhere.
TEST_F(RequestHandlerTest, ARequestFromAnotherSiteChangesNothing) {
    board.load();
    const std::string other_site = other_site_page(untranslated);
    // Even a proper claim from an address that could have control is refused when it is marked
    // this way. The same request goes through both entry points, which must agree.
    EXPECT_EQ(test::answer(handler, {"iniciar=1", kController, RequestSite::Other}).body, other_site);
    EXPECT_EQ(test::answer_at_once(handler, {"iniciar=1", kController, RequestSite::Other})->body, other_site);
    EXPECT_EQ(test::answer(handler, {"", kController, RequestSite::Other}).body, start_page(untranslated));
    EXPECT_EQ(test::answer_at_once(handler, {"", kController, RequestSite::Other})->body, start_page(untranslated));
    EXPECT_EQ(board.snapshot().controller, "") << "no claim from another site";
    ASSERT_EQ(test::answer(handler, {"iniciar=1", kController}).kind, Reply::Kind::Redirect);
    // The mark is looked at before the sender: the stranger, who would otherwise be denied, gets
    // the same page as the controller. The list has a step, a name, a zeroing and a prompt, which
    // by itself changes nothing.
    for (const char* params : {"pontos1=MA", "nome-visitante=CSRF", "placar-zerar", "nome-casa=OK"})
        for (const char* peer : {kController, kOther})
            EXPECT_EQ(test::answer(handler, {params, peer, RequestSite::Other}).body, other_site)
                << params << " from " << peer;
    EXPECT_EQ(test::answer(handler, {"", kController, RequestSite::Other}).body, menu());
    EXPECT_EQ(test::answer(handler, {"", kOther, RequestSite::Other}).body, access_denied_page(untranslated));
    const ScoreboardState s = board.snapshot();
    EXPECT_EQ(s.teams[home_team].points, "0");
    EXPECT_EQ(s.teams[visiting_team].name, "VISITANTE");
    // Checked before the accepted press below, because that press creates the file.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(from_controller("pontos1=MA").body, menu()) << "the controller's own presses still work";
}

// The I/O thread's shortcut gives exactly what the full handler gives, and changes and writes
// what it changes and writes, keyword steps and failures included.
TEST_F(RequestHandlerTest, AnswerAtOnceMatchesTheHandler) {
    // The twin has its own folder, file and board, so both handlers start equal and neither sees
    // what the other wrote.
    test::TempDir twin_dir;
    const ConfigFile twin_file(twin_dir / "CONFIG.ini");
    Scoreboard twin_board(twin_file);
    const RequestHandler twin(twin_board, untranslated);
    board.load();
    twin_board.load();
    struct Step {
        const char* params;
        const char* peer;
    };
    // The order matters, as each step acts on the state left by those before it. Here kOther makes
    // the claim, so kController is the one denied afterwards.
    const Step steps[] = {
        // Before the claim: the start page, whatever is sent.
        {"", kController},
        {"pontos1=MA", kController},
        // The claim, then the denied page for everyone else and the menu for the controller.
        {"iniciar=1", kOther},
        {"iniciar=1", kController},
        {"pontos1=MA", kController},
        {"", kController},
        {"", kOther},
        // The controller's keywords: steps, a prompt, one that writes nothing, and failures.
        {"pontos1=MA", kOther},
        {"faltas2=ME", kOther},
        {"nome-visitante=fla", kOther},
        {"foo=bar", kOther},
        {"nome-casa=OK", kOther},
        {"iniciar=1", kOther},
        {"+", kOther},
        {"pontos1", kOther},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.params) + " from " + step.peer);
        const std::optional<Reply> quick = test::answer_at_once(handler, {step.params, step.peer});
        const Reply full = test::answer(twin, {step.params, step.peer});
        // Fatal because the lines below dereference the optional. Nothing holds the state here and
        // the board is loaded, so the shortcut has no reason to decline.
        ASSERT_TRUE(quick);
        EXPECT_EQ(quick->kind, full.kind);
        EXPECT_EQ(quick->body, full.body);
        const ScoreboardState mine = board.snapshot(), twins = twin_board.snapshot();
        // The credentials are left out of the comparison: each handler draws its own at the claim,
        // so they differ even when all else agrees.
        EXPECT_EQ(mine.controller, twins.controller);
        for (const Field& field : fields) EXPECT_EQ(value_of(mine, field), value_of(twins, field)) << field.key;
        EXPECT_EQ(read_file(path), read_file(twin_dir / "CONFIG.ini"));
    }
    // Of the three home steps sent, one came before the claim and one from the denied address, so
    // a single one counts. The check also rules out that both handlers agree by doing nothing.
    EXPECT_EQ(board.snapshot().teams[home_team].points, "1");
}

// Who controls after one request, by its sender, the credential it carries, whether the
// controller's browser has already sent the credential back, and the site it comes from.
enum class Sender { Controller, Other };
// The order is that of the words in operator<< below, which uses the value as an index; a new
// entry needs its word there at the same place.
enum class Carried { Credential, Nothing, WrongCredential };
enum class Shown { No, Yes };
// The order is that of expected_page in the Control test, which is indexed by the value.
// Reordering only one of them would compare replies with the wrong page.
enum class Expect { Menu, Start, Denied, OtherSite, MissingCredential };
enum class Changes { No, Yes };
enum class HandsOut { No, Yes };

// The fields up to site describe the request and what went before it; those from controller_after
// on are what must be true once it is answered.
struct ControlCase {
    std::string params;
    Sender sender;
    Carried carried;
    Shown shown;
    RequestSite site;
    Sender controller_after;
    Changes changes;  // the home team's points, which only "pontos1=MA" steps
    Expect page;
    HandsOut hands_out;  // the reply gives the browser the credential again (control moved)
};

// GoogleTest prints a parameter with this when a test fails, so a row reads as a sentence and not
// as raw bytes. It has to be in the namespace of ControlCase to be found.
std::ostream& operator<<(std::ostream& out, const ControlCase& c) {
    static const char* const carried[] = {"credential", "nothing", "wrong credential"};
    return out << '"' << c.params << "\" from "
               << (c.sender == Sender::Controller ? "the controller" : "another address") << " carrying "
               << carried[static_cast<int>(c.carried)]
               << (c.shown == Shown::Yes ? ", credential shown" : ", credential never shown")
               << (c.site == RequestSite::Other ? ", another site" : "");
}

// Through the full handler, or the I/O thread's shortcut first and the full handler when it
// declines, as the server does.
enum class Path { Full, AtOnceFirst };

// Every row runs once for each Path, so the shortcut and the full handler are held to the same
// table.
class Control : public RequestHandlerTest, public ::testing::WithParamInterface<std::tuple<ControlCase, Path>> {
protected:
    Reply send(const Request& request) {
        // An empty optional is no failure: it falls through to the full handler, which gets the
        // same request again. That is only right because a declined request has changed nothing.
        if (std::get<Path>(GetParam()) == Path::AtOnceFirst)
            if (std::optional<Reply> quick = test::answer_at_once(handler, request)) return *quick;
        return test::answer(handler, request);
    }
};

TEST_P(Control, SettlesWhoControlsWhatChangesAndThePage) {
    const ControlCase& c = std::get<ControlCase>(GetParam());
    board.load();
    // The claim also goes through send, so the shortcut has to hand out a credential just as the
    // full handler does.
    const Reply claimed = send({"iniciar=1", kController});
    ASSERT_EQ(claimed.kind, Reply::Kind::Redirect);
    const std::string secret = claimed.credential;
    ASSERT_EQ(secret.size(), 64u) << "256 bits as hex";
    ASSERT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    // An empty request carrying the credential marks it as shown without touching the game, so the
    // points are still 0 when the request of the row is sent.
    if (c.shown == Shown::Yes) {
        ASSERT_EQ(send({"", kController, RequestSite::Own, secret}).body, menu());
    }

    // Changing just the last digit keeps the length and the alphabet right, so the wrong
    // credential can be told from the real one only by comparing to the end.
    std::string wrong = secret;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::string carried = c.carried == Carried::Credential        ? secret
                                : c.carried == Carried::WrongCredential ? wrong
                                                                        : std::string();
    const Reply r = send({c.params, c.sender == Sender::Controller ? kController : kOther, c.site, carried});

    // In the order of Expect, whose value is the index.
    const std::string expected_page[] = {menu(), start_page(untranslated), access_denied_page(untranslated),
                                         other_site_page(untranslated), missing_credential_page(untranslated)};
    EXPECT_EQ(r.kind, Reply::Kind::Page);
    EXPECT_EQ(r.body, expected_page[static_cast<int>(c.page)]);
    // The browser is given the secret again only when control has moved to its address. In all
    // other cases the field is empty, so no cookie is sent.
    EXPECT_EQ(r.credential, c.hands_out == HandsOut::Yes ? secret : "");
    const ScoreboardState after = board.snapshot();
    EXPECT_EQ(after.controller, c.controller_after == Sender::Controller ? kController : kOther);
    EXPECT_EQ(after.teams[home_team].points, c.changes == Changes::Yes ? "1" : "0");
    // The folder starts without a file and the claim writes none, so the file exists exactly when
    // the request stored a step.
    EXPECT_EQ(std::filesystem::exists(path), c.changes == Changes::Yes);
    // Moving control to another address does not draw a new secret, and neither does a refused
    // request; a release ends it.
    EXPECT_EQ(after.credential.secret, secret) << "the credential lasts the whole control";
}

constexpr Sender kCtl = Sender::Controller, kOth = Sender::Other;
constexpr Carried kCred = Carried::Credential, kNone = Carried::Nothing, kWrong = Carried::WrongCredential;
constexpr RequestSite kOwn = RequestSite::Own, kOtherSite = RequestSite::Other;

// The 24 rows run with both paths, 48 tests in all. What to look for is where one value alters the
// outcome: without the credential, the controller's address may step while it has never been shown
// and is refused once it has. The last row shows that the credential from another address does not
// move control if the request comes from another site, even when that request has no parameter.
INSTANTIATE_TEST_SUITE_P(
    Table, Control,
    ::testing::Combine(
        ::testing::Values(
            // The controller's browser with its credential; the first one marks it as shown.
            ControlCase{"pontos1=MA", kCtl, kCred, Shown::No, kOwn, kCtl, Changes::Yes, Expect::Menu, HandsOut::No},
            ControlCase{"pontos1=MA", kCtl, kCred, Shown::Yes, kOwn, kCtl, Changes::Yes, Expect::Menu, HandsOut::No},
            // A client that never sent the credential back is known by its address, as before.
            ControlCase{"pontos1=MA", kCtl, kNone, Shown::No, kOwn, kCtl, Changes::Yes, Expect::Menu, HandsOut::No},
            ControlCase{"pontos1=MA", kCtl, kWrong, Shown::No, kOwn, kCtl, Changes::Yes, Expect::Menu, HandsOut::No},
            // Once it has, a change from its address without it is refused (another site's page
            // that sent no mark, another browser on the same address); what changes nothing is not.
            ControlCase{"pontos1=MA", kCtl, kNone, Shown::Yes, kOwn, kCtl, Changes::No, Expect::MissingCredential,
                        HandsOut::No},
            ControlCase{"pontos1=MA", kCtl, kWrong, Shown::Yes, kOwn, kCtl, Changes::No, Expect::MissingCredential,
                        HandsOut::No},
            ControlCase{"nome-casa=OK", kCtl, kNone, Shown::Yes, kOwn, kCtl, Changes::No, Expect::MissingCredential,
                        HandsOut::No},
            ControlCase{"iniciar=1", kCtl, kNone, Shown::Yes, kOwn, kCtl, Changes::No, Expect::MissingCredential,
                        HandsOut::No},
            ControlCase{"", kCtl, kNone, Shown::Yes, kOwn, kCtl, Changes::No, Expect::Menu, HandsOut::No},
            // Control follows the credential to another address, and the request counts there.
            ControlCase{"pontos1=MA", kOth, kCred, Shown::No, kOwn, kOth, Changes::Yes, Expect::Menu, HandsOut::Yes},
            ControlCase{"pontos1=MA", kOth, kCred, Shown::Yes, kOwn, kOth, Changes::Yes, Expect::Menu, HandsOut::Yes},
            ControlCase{"", kOth, kCred, Shown::Yes, kOwn, kOth, Changes::No, Expect::Menu, HandsOut::Yes},
            ControlCase{"iniciar=1", kOth, kCred, Shown::Yes, kOwn, kOth, Changes::No, Expect::Menu, HandsOut::Yes},
            // Without it, another address is denied.
            ControlCase{"pontos1=MA", kOth, kNone, Shown::No, kOwn, kCtl, Changes::No, Expect::Denied, HandsOut::No},
            ControlCase{"pontos1=MA", kOth, kNone, Shown::Yes, kOwn, kCtl, Changes::No, Expect::Denied, HandsOut::No},
            ControlCase{"pontos1=MA", kOth, kWrong, Shown::Yes, kOwn, kCtl, Changes::No, Expect::Denied, HandsOut::No},
            ControlCase{"iniciar=1", kOth, kWrong, Shown::No, kOwn, kCtl, Changes::No, Expect::Denied, HandsOut::No},
            ControlCase{"", kOth, kNone, Shown::Yes, kOwn, kCtl, Changes::No, Expect::Denied, HandsOut::No},
            // Another site's page: a parameter is refused whatever is carried, and control never
            // moves; without one, the page the address gets from anywhere.
            ControlCase{"pontos1=MA", kCtl, kCred, Shown::Yes, kOtherSite, kCtl, Changes::No, Expect::OtherSite,
                        HandsOut::No},
            ControlCase{"pontos1=MA", kCtl, kNone, Shown::No, kOtherSite, kCtl, Changes::No, Expect::OtherSite,
                        HandsOut::No},
            ControlCase{"pontos1=MA", kOth, kCred, Shown::Yes, kOtherSite, kCtl, Changes::No, Expect::OtherSite,
                        HandsOut::No},
            ControlCase{"", kCtl, kNone, Shown::Yes, kOtherSite, kCtl, Changes::No, Expect::Menu, HandsOut::No},
            ControlCase{"", kOth, kNone, Shown::Yes, kOtherSite, kCtl, Changes::No, Expect::Denied, HandsOut::No},
            ControlCase{"", kOth, kCred, Shown::Yes, kOtherSite, kCtl, Changes::No, Expect::Denied, HandsOut::No}),
        ::testing::Values(Path::Full, Path::AtOnceFirst)));

TEST_F(RequestHandlerTest, OnlyTheWholeCredentialCounts) {
    claim();
    // The reply to the address already in control repeats no credential, so the real one has to be
    // read from the state below.
    const std::string secret = from_controller("").credential;  // nothing handed out again
    EXPECT_EQ(secret, "");
    const std::string held = board.snapshot().credential.secret;
    std::string upper = held;
    // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
    // char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // One character short, one too long, in capitals, all zeros and with a space in front: the
    // comparison must neither stop at a prefix nor trim or fold case. The guesses come from
    // kOther, since a match there would move control and show up in the check of the controller
    // below.
    for (const std::string& guess :
         {held.substr(0, held.size() - 1), held + "0", upper, std::string(64, '0'), std::string(" ") + held})
        EXPECT_EQ(test::answer(handler, {"", kOther, RequestSite::Own, guess}).body, access_denied_page(untranslated))
            << guess;
    EXPECT_EQ(board.snapshot().controller, kController);
}

// Before any claim, and again after a release, a credential from before counts for nothing: the
// next claim, from any address, takes control with a new one. The release changes nothing of the
// game and writes nothing.
TEST_F(RequestHandlerTest, AReleaseEndsTheControlAndItsCredential) {
    write_file(path, "[INFO]\r\nPONTOS1=5\r\nNOMECASA=GREMIO\r\n");
    board.load();
    const std::string first = test::answer(handler, {"iniciar=1", kController}).credential;
    // Steps 5 to 6 and, by carrying the credential, marks it as shown. The release must clear that
    // mark as well, or the next controller would start with it set.
    ASSERT_EQ(test::answer(handler, {"pontos1=MA", kController, RequestSite::Own, first}).body, menu());
    const ScoreboardState game = board.snapshot();
    // Read after the step, so the file already says 6 and the comparison shows that the release
    // writes nothing.
    const std::string file_before = read_file(path);

    handler.release_control();
    const ScoreboardState released = board.snapshot();
    EXPECT_EQ(released.controller, "");
    EXPECT_EQ(released.credential.secret, "");
    EXPECT_FALSE(released.credential.shown);
    EXPECT_EQ(released.teams[home_team].points, game.teams[home_team].points);
    EXPECT_EQ(released.teams[home_team].name, game.teams[home_team].name);
    EXPECT_EQ(read_file(path), file_before);

    // With control free, the old credential helps neither address: both are treated as any sender
    // before a claim.
    for (const char* sender : {kController, kOther})
        EXPECT_EQ(test::answer(handler, {"pontos1=MA", sender, RequestSite::Own, first}).body,
                  start_page(untranslated))
            << "the old credential, from " << sender;
    const Reply claimed = test::answer(handler, {"iniciar=1", kOther});
    ASSERT_EQ(claimed.kind, Reply::Kind::Redirect);
    EXPECT_NE(claimed.credential, first);
    EXPECT_EQ(board.snapshot().controller, kOther);
    // After the new claim the old controller is simply another address with a wrong credential, so
    // it is denied and no longer sent to the start page.
    EXPECT_EQ(test::answer(handler, {"pontos1=MA", kController, RequestSite::Own, first}).body,
              access_denied_page(untranslated));
    EXPECT_EQ(test::answer(handler, {"pontos1=MA", kOther, RequestSite::Own, claimed.credential}).body, menu());
    // The file started at 5, the first controller made it 6 and the second 7. The presses with the
    // old credential added nothing.
    EXPECT_EQ(board.snapshot().teams[home_team].points, "7") << "the game went on from where it was";
}

TEST_F(RequestHandlerTest, EachRunMakesItsOwnCredential) {
    // A second board and handler stand in for another run of the program; both are claimed from
    // the same address, so only the drawn secrets can differ.
    test::TempDir other_dir;
    const ConfigFile other_file(other_dir / "CONFIG.ini");
    Scoreboard other_board(other_file);
    const RequestHandler other_run(other_board, untranslated);
    board.load();
    other_board.load();
    const std::string first = test::answer(handler, {"iniciar=1", kController}).credential;
    const std::string second = test::answer(other_run, {"iniciar=1", kController}).credential;
    EXPECT_EQ(first.size(), 64u);
    EXPECT_NE(first, second);
    EXPECT_EQ(test::answer(other_run, {"pontos1=MA", kOther, RequestSite::Own, first}).body,
              access_denied_page(untranslated))
        << "the credential of one run opens nothing in another";
}

// What would wait (for the load, or for another step to let go of the state) is left to the full
// handler, untouched.
TEST_F(RequestHandlerTest, AnswerAtOnceLeavesToTheHandlerWhatWouldWait) {
    EXPECT_FALSE(test::answer_at_once(handler, {"", kController})) << "the gate is shut before the load";
    EXPECT_FALSE(test::answer_at_once(handler, {"iniciar=1", kController}));
    claim();
    // Two signals between the threads: holding says that the other step has the state, release
    // lets it go. Both are declared before other_step, so they outlive its thread.
    std::promise<void> holding, release;
    auto other_step = std::async(std::launch::async, [&] {
        board.change([&](Scoreboard::Step&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    // Without this wait the requests could be sent before the other thread is inside its step, and
    // the shortcut would then answer them.
    holding.get_future().wait();
    // Only non-fatal checks may come before release is set: an early return would destroy
    // other_step, whose destructor waits for a thread that is itself waiting for release.
    for (const char* params : {"", "pontos1=MA", "iniciar=1"})
        EXPECT_FALSE(test::answer_at_once(handler, {params, kController})) << params;
    release.set_value();
    other_step.get();
    // The declined "pontos1=MA" must leave neither a step nor a file behind, since a server passes
    // the same request on to the full handler and it would count twice.
    EXPECT_EQ(board.snapshot().teams[home_team].points, "0");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The same request, with the state free again, is now answered at once, which shows that only
    // the wait made the shortcut decline.
    EXPECT_EQ(test::answer_at_once(handler, {"pontos1=MA", kController})->body, menu());
    EXPECT_EQ(file.read("PONTOS1", ""), "1");
}

// Found by fuzzing: a quote opens a stretch in which token_at keeps line breaks, so a name sent
// in a body could write a line of its own, a key included, into CONFIG.ini.
TEST_F(RequestHandlerTest, AQuotedNameCannotCarryALineBreakIntoTheFile) {
    claim();
    EXPECT_EQ(from_controller("nome-casa='x\n\npontos1=99\r\r'").kind, Reply::Kind::Page);
    // All four line breaks are dropped and the rest is joined and put in capitals. The quotes stay
    // in the name, and the "=" between them does not cut it.
    EXPECT_EQ(board.snapshot().teams[home_team].name, "'XPONTOS1=99'");
    EXPECT_EQ(read_file(path), "[INFO]\r\nNOMECASA='XPONTOS1=99'\r\n");
    // The text pontos1=99 is part of the NOMECASA value, so no key PONTOS1 is found and the
    // default comes back.
    EXPECT_EQ(file.read("PONTOS1", "<none>"), "<none>");
}

TEST_F(RequestHandlerTest, ZeroingRepairsABadChronometer) {
    write_file(path, "[INFO]\r\nCRONOMETRO=abc\r\n");
    claim();
    // "abc" passes the load and fails only when a tick has to count on from it.
    EXPECT_THROW(board.advance_chronometer(), ConversionError);
    from_controller("placar-zerar=OK");
    // The zeroing puts a 0 in place of the text without reading it as a number, so the next tick
    // gives 1.
    EXPECT_EQ(board.advance_chronometer().seconds, 1);
    // A tick does not wait for the disk as a reply does, so the file may still say 0 until the
    // writes are done.
    board.wait_written();
    EXPECT_EQ(file.read("CRONOMETRO", ""), "1");
}

// Makes the folder unwritable in the middle of a test. Permission bits do not bind root, so these
// tests need an ordinary user.
class ReadOnlyFolder : public RequestHandlerTest {
protected:
    // Has to write the file while the folder still allows it; the load then reads the 5 from it.
    void SetUp() override { write_file(path, "[INFO]\r\nPONTOS1=5\r\n"); }
    // With 0555 on the folder nothing can be created or renamed in it, and with 0444 the file
    // cannot be opened for writing, so writing in place and replacing the file both fail.
    void make_read_only() {
        ::chmod(dir.path().c_str(), 0555);
        ::chmod(path.c_str(), 0444);
    }
    // Runs after a failed check too, and gives back the right to delete from the folder, which
    // clearing it away needs. The mode of the file does not matter for that.
    void TearDown() override { ::chmod(dir.path().c_str(), 0755); }
};

TEST_F(ReadOnlyFolder, ChangeStaysInTheStateAndTheWriteFails) {
    claim();
    // After the claim, so that load and claim happen in a normal folder and only the presses meet
    // the failure.
    make_read_only();
    EXPECT_EQ(failure_of("pontos1=MA"), "Unable to write to " + path.string());
    // The state is changed before the write is tried and is not rolled back: 5 becomes 6, then 7
    // with the second press, while the file stays at 5. The error reply therefore does not mean
    // that the press was lost.
    EXPECT_EQ(board.snapshot().teams[home_team].points, "6");
    EXPECT_EQ(failure_of("pontos1=MA"), "Unable to write to " + path.string());
    EXPECT_EQ(board.snapshot().teams[home_team].points, "7");
    EXPECT_EQ(file.read("PONTOS1", ""), "5");
}

// Every reply comes once its step is on the disk: with n presses answered, the file holds at least
// n points, whatever the other presses and the seconds in between staged.
TEST_F(RequestHandlerTest, StepsAndTicksFromManyThreadsLoseNothing) {
    claim();
    // Counts the presses answered so far in all threads; behind counts the times the file held
    // fewer. Both are atomic because four threads raise them.
    std::atomic<int> answered{0};
    std::atomic<int> behind{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // A failure here ends only the lambda, and with it this one thread; the missing
                // presses then show in the total of 200.
                ASSERT_EQ(from_controller("pontos1=MA").body, menu());
                // The order matters: count first, then read the file. If this is the 30th answer,
                // 30 presses were already stored, so the file must say 30 or more. Presses by
                // other threads in between can only raise it.
                const int known = ++answered;
                if (std::stoi(file.read("PONTOS1", "0")) < known) ++behind;
            }
        });
    // Ticks and snapshots run against the presses to mix other changes and writes with theirs; the
    // values they return are of no interest here.
    threads.emplace_back([this] {
        for (int i = 0; i < 50; ++i) {
            board.advance_chronometer();
            (void)board.snapshot();
        }
    });
    // Zeroing touches the chronometer alone, so it competes with the ticks for that field and must
    // never disturb the points.
    threads.emplace_back([this] {
        for (int i = 0; i < 50; ++i) from_controller("placar-zerar");
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(behind, 0) << "a press was answered before it was on the disk";
    // 4 threads with 50 presses each. A step that read the old value before another had stored its
    // own would make the total smaller.
    EXPECT_EQ(board.snapshot().teams[home_team].points, "200");
    EXPECT_EQ(file.read("PONTOS1", ""), "200");
    // The points are on the disk with the last reply, but a tick may be the last change to the
    // chronometer and still be unwritten. Its final value depends on how the threads ran, so the
    // file is compared with the state and not with a fixed number.
    board.wait_written();
    EXPECT_EQ(file.read("CRONOMETRO", ""), board.snapshot().chronometer);
}

}  // namespace
}  // namespace quadrimo
