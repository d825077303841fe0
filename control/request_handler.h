#pragma once
// The controller's requests: a function from the sender's address and the raw parameter text to
// the reply. It normalises the text, settles the claim, applies the keyword of the field table
// and chooses the page; the state and its file are the scoreboard's. No I/O of its own, so it is
// tested without sockets.
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "control/http_request.h"
#include "control/reply.h"
#include "control/request.h"
#include "control/scoreboard.h"
#include "control/translator.h"

namespace quadrimo {

class RequestHandler {
public:
    // Both must outlive the handler.
    RequestHandler(Scoreboard& board, const Translator& translator);

    // Waits for the load. The failures the protocol names (a counter text that does not parse,
    // a missing parameter piece, a name too long to come back whole, a write that could not be
    // made) become the error reply with their message; what was done before the failure stays
    // done. Anything else is thrown. A request that another site's page made the browser send
    // changes nothing, whoever sends it: it gets the page that says so.
    Reply handle_request(const Request& request) const;

    // The same reply, given only when it needs no waiting for another request or the load:
    // nothing when the load has not finished or another step holds the state. A keyword's step is
    // taken and written here as there, so the one wait is the disk's. Once it has taken a step it
    // throws nothing: whatever fails then is answered, with the error reply of a failure that the
    // protocol does not name. For the control server's I/O thread.
    std::optional<Reply> answer_at_once(const Request& request) const;

private:
    enum class Page { Redirect, Start, Denied, Menu, HomeNamePrompt, VisitorsNamePrompt, OtherSite };
    // The page a step chose, or the error reply of a failure the protocol names.
    using Outcome = std::variant<Page, Reply>;
    static std::optional<Page> page_without_keyword(ScoreboardState& state, const std::string& params,
                                                    std::string_view peer);
    static Page apply_keyword(Scoreboard::Step& step, const std::string& params);
    static Outcome take_step(Scoreboard::Step& step, const std::string& params, std::string_view peer);
    Reply reply_for(Page page) const;
    Reply reply_to(const Outcome& outcome) const;
    const std::string& page_text(Page page) const;

    Scoreboard& board_;
    const Translator& translator_;
    // The pages hold nothing of the state and the translator never changes, so each is built the
    // first time it is asked for and sent as it is from then on.
    static constexpr std::size_t kPages = 7;
    mutable std::array<std::once_flag, kPages> page_built_;
    mutable std::array<std::string, kPages> pages_;
};

}  // namespace quadrimo
