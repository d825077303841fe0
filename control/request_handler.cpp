#include "control/request_handler.h"

#include "control/counter_text.h"
#include "control/errors.h"
#include "control/get_token.h"
#include "control/pages.h"
#include "control/params.h"

namespace quadrimo {

RequestHandler::RequestHandler(Scoreboard& board, const Translator& translator)
    : board_(board), translator_(translator) {}

// The claim and the three pages that need no keyword; nothing when the request carries a keyword
// for the controller.
std::optional<RequestHandler::Page> RequestHandler::page_without_keyword(ScoreboardState& state,
                                                                         const std::string& params,
                                                                         std::string_view peer) {
    if (state.controller.empty()) {
        if (params != "INICIAR=1") return Page::Start;
        state.controller = std::string(peer);
        return Page::Redirect;
    }
    if (peer != state.controller) return Page::Denied;
    if (params.empty()) return Page::Menu;
    return std::nullopt;
}

RequestHandler::Page RequestHandler::apply_keyword(Scoreboard::Step& step, const std::string& params) {
    const Field* field = field_for_keyword(token_at(params, 0, '='));
    if (!field) return Page::Menu;
    switch (field->kind) {
        case FieldKind::Name: {
            const std::string value = token_at(params, 1, '=');
            if (value == "OK") return field->team == home_team ? Page::HomeNamePrompt : Page::VisitorsNamePrompt;
            std::string name = decode_name(value);
            // Kept whole for this run only, it would come back cut after a restart.
            if (name.size() > kLongestName)
                throw NameTooLongError("Name too long: a team name holds at most " + std::to_string(kLongestName) +
                                       " characters");
            step.store(*field, std::move(name));
            break;
        }
        case FieldKind::Counter: {
            const bool up = token_at(params, 1, '=') == "MA";
            step.store(*field, step_counter(value_of(step.state, *field), up));
            break;
        }
        case FieldKind::Chronometer:
            step.store(*field, counter_text(0));
            break;
    }
    return Page::Menu;
}

const std::string& RequestHandler::page_text(Page page) const {
    const auto at = static_cast<std::size_t>(page);
    std::call_once(page_built_[at], [&] {
        switch (page) {
            case Page::Start: pages_[at] = start_page(translator_); break;
            case Page::Denied: pages_[at] = access_denied_page(translator_); break;
            case Page::OtherSite: pages_[at] = other_site_page(translator_); break;
            case Page::HomeNamePrompt: pages_[at] = name_prompt_page(home_team, translator_); break;
            case Page::VisitorsNamePrompt: pages_[at] = name_prompt_page(visiting_team, translator_); break;
            case Page::Menu: pages_[at] = menu_page(translator_); break;
            case Page::Redirect: break;
        }
    });
    return pages_[at];
}

// The pages hold nothing of the state, so they are built outside the step.
Reply RequestHandler::reply_for(Page page) const {
    if (page == Page::Redirect) return Reply{Reply::Kind::Redirect, {}};
    return Reply{Reply::Kind::Page, page_text(page)};
}

// What a request does inside its step, and the page it gets; a failure that the protocol names
// gives the error reply with its message instead, and what was done before it stays done.
RequestHandler::Outcome RequestHandler::take_step(Scoreboard::Step& step, const std::string& params,
                                                  std::string_view peer) {
    try {
        if (const auto plain = page_without_keyword(step.state, params, peer)) return *plain;
        return apply_keyword(step, params);
    } catch (const ProtocolError& failure) {
        return Reply{Reply::Kind::Error, failure.what()};
    }
}

Reply RequestHandler::reply_to(const Outcome& outcome) const {
    if (const Page* page = std::get_if<Page>(&outcome)) return reply_for(*page);
    return std::get<Reply>(outcome);
}

Reply RequestHandler::handle_request(const Request& request) const {
    if (request.site == RequestSite::Other) return reply_for(Page::OtherSite);
    const std::string normalised = normalise_params(request.params);
    return reply_to(board_.change([&](Scoreboard::Step& step) { return take_step(step, normalised, request.peer); }));
}

std::optional<Reply> RequestHandler::answer_at_once(const Request& request) const {
    if (request.site == RequestSite::Other) return reply_for(Page::OtherSite);
    const std::string normalised = normalise_params(request.params);
    bool taken = false;
    try {
        std::optional<Outcome> outcome;
        board_.change_at_once([&](Scoreboard::Step& step) {
            taken = true;
            outcome = take_step(step, normalised, request.peer);
        });
        if (!outcome) return std::nullopt;
        return reply_to(*outcome);
    } catch (...) {
        // Handed on to the full handler, a step taken here would be taken twice.
        if (taken) return Reply{Reply::Kind::Error, kUnknownFailure};
        throw;
    }
}

}  // namespace quadrimo
