#pragma once
// The controller's requests: a function from a request (its parameter text, its sender, the site
// it comes from and the credential it carries) to the reply. It normalises the text, settles who
// controls, applies the keyword of the field table and chooses the page; the state and its file
// are the scoreboard's. No I/O of its own, so it is tested without sockets.
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "control/host_names.h"
#include "net/http_request.h"
#include "net/reply.h"
#include "net/request.h"
#include "control/scoreboard.h"
#include "control/translator.h"

namespace quadrimo {

class RequestHandler {
public:
    // Both must outlive the handler. A change or a claim is taken only under a host name of the
    // scoreboard's (see host_names.h).
    RequestHandler(Scoreboard& board, const Translator& translator, OwnHostNames host_names = {});

    // The one way in, by every route. False, with respond not called and nothing changed, when
    // waiting is not allowed and the request would have to wait; else respond gets the reply, at
    // once or, for a step that stored a field, once that is durable. It throws nothing: the
    // failures the protocol names (a counter text that does not parse, a missing parameter piece,
    // a name too long to come back whole, a write that could not be made) become the error reply
    // with their message, and what was done before the failure stays done; any other failure
    // becomes the error reply with a fixed body. A browser's reply is marked as one (Reply::browser),
    // and leaves the page cookie in a browser that has none yet.
    //
    // Who controls: the first claim ("iniciar=1") makes its address the controller and hands its
    // browser the run's credential; a browser's claim counts only when it shows that the
    // scoreboard's own page or the browser itself sent it (Request::own_page). A request carrying that credential from another address makes
    // that address the controller (control follows the phone). Once the controller's browser has
    // sent the credential back, a change asked from its address without it is refused; clients
    // that never send it back are known by their address alone. A request that another site's
    // page made the browser send changes nothing: with a parameter it gets the page that says so,
    // without one the page it would get from anywhere.
    bool answer(const Request& request, Waiting waiting, const Respond& respond) const;

    // The scoreboard's own keyboard ends the current control: nobody controls, the credential
    // stops working, and the next claim from any browser takes control. Nothing of the game
    // changes.
    void release_control() const;

private:
    // The same, with the reply as any client gets it.
    bool answer_by(const Request& request, Waiting waiting, const Respond& respond) const;

    enum class Page { Redirect, Start, Denied, Menu, HomeNamePrompt, VisitorsNamePrompt, OtherSite, MissingCredential };
    // How a request changes who controls.
    enum class Handover {
        None,
        Claim,  // the address becomes the controller, with a new credential
        Shown,  // the controller's browser sent the credential back
        Move,   // the credential came from another address, which becomes the controller
    };
    // The rules of control for one request, decided before anything changes: its handover, and
    // its page, or none when the controller's keyword is to be applied.
    struct Decision {
        Handover handover = Handover::None;
        std::optional<Page> page;
    };
    static Decision decide(const ScoreboardState& state, const std::string& params, const Request& request);
    // Carries out the handover; a claim takes fresh_secret. Returns the credential the reply
    // hands to the browser (a claim, a move), or nothing.
    static std::string hand_over(ScoreboardState& state, Handover handover, std::string_view peer,
                                 std::string& fresh_secret);
    static Page apply_keyword(Scoreboard::Step& step, const std::string& params);
    // What a request does inside its step: who controls afterwards, the keyword applied, and the
    // page with the credential its browser is handed.
    struct Outcome {
        std::optional<Page> page;  // none: the failure below
        std::string failure;       // the message of a failure the protocol names
        std::string credential;    // for the browser, after a claim or a move
        // What the step stored, which the reply waits for; none when it stored nothing.
        ConfigWriter::Ticket write;
    };
    static Outcome take_step(Scoreboard::Step& step, const std::string& params, const Request& request,
                             std::string& fresh_secret);
    Reply reply_for(Page page, std::string credential = {}) const;
    // Where the outcome's failure, and any failure of its write, become the reply.
    Reply reply_to(Outcome outcome, const WriteOutcome& written = std::nullopt) const;
    const std::string& page_text(Page page) const;

    Scoreboard& board_;
    const Translator& translator_;
    const OwnHostNames host_names_;
    // The pages hold nothing of the state and the translator never changes, so each is built the
    // first time it is asked for and sent as it is from then on.
    static constexpr std::size_t kPages = 8;
    mutable std::array<std::once_flag, kPages> page_built_;
    mutable std::array<std::string, kPages> pages_;
};

}  // namespace quadrimo
