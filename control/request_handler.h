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

    // The same reply for the requests that change no stored field (the start, denied and menu
    // pages, and the claim), given only when that needs no waiting: nothing when the load has
    // not finished, another step holds the state, or the request carries a keyword. For the
    // control server's I/O thread.
    std::optional<Reply> answer_at_once(const Request& request) const;

private:
    enum class Page { Redirect, Start, Denied, Menu, HomeNamePrompt, VisitorsNamePrompt, OtherSite };
    static std::optional<Page> page_without_keyword(ScoreboardState& state, const std::string& params,
                                                    std::string_view peer);
    static Page apply_keyword(Scoreboard::Step& step, const std::string& params);
    Reply reply_for(Page page) const;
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
