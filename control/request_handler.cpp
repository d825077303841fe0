#include "control/request_handler.h"

#include <array>

#include "control/counter_text.h"
#include "control/errors.h"
#include "control/get_token.h"
#include "control/pages.h"
#include "control/params.h"
#include "platform/random.h"

namespace quadrimo {
namespace {

constexpr std::string_view kClaim = "INICIAR=1";

// 256 bits from the system's random source, as hex text, so that it travels in a cookie as it is.
std::string new_secret() {
    std::array<unsigned char, 32> bytes{};
    platform::fill_random(bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

// Every byte is compared whatever the first difference, so that the time a guess takes tells
// nothing of how much of it was right. The length is the same for every secret.
bool holds_secret(const Credential& credential, std::string_view presented) {
    const std::string& secret = credential.secret;
    if (secret.empty() || presented.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) difference |= static_cast<unsigned char>(secret[i] ^ presented[i]);
    return difference == 0;
}

// Another site's page can make the browser send any request: one that carries a parameter is
// refused before the state is looked at, whatever it carries.
bool refused_from_another_site(const Request& request, const std::string& params) {
    return request.site == RequestSite::Other && !params.empty();
}

// Only a claim needs a new secret; it is made before the step, which other requests wait for.
std::string secret_for(const Request& request, const std::string& params) {
    return request.site == RequestSite::Own && params == kClaim && (!request.browser || request.own_page)
               ? new_secret()
               : std::string{};
}

}  // namespace

RequestHandler::RequestHandler(Scoreboard& board, const Translator& translator, OwnHostNames host_names)
    : board_(board), translator_(translator), host_names_(std::move(host_names)) {}

RequestHandler::Decision RequestHandler::decide(const ScoreboardState& state, const std::string& params,
                                                const Request& request) {
    if (refused_from_another_site(request, params)) return {Handover::None, Page::OtherSite};
    // What changes nothing from another site gets the page it would get from anywhere, and never
    // moves control: to the browser a page on another port of the scoreboard's own host is the
    // same site, and the requests it starts carry the credential too.
    if (request.site == RequestSite::Other) {
        if (state.controller.empty()) return {Handover::None, Page::Start};
        return {Handover::None, request.peer == state.controller ? Page::Menu : Page::Denied};
    }
    if (state.controller.empty()) {
        if (params != kClaim) return {Handover::None, Page::Start};
        // A browser's claim must show that it comes from the scoreboard's own page or the browser
        // itself; else it may be another site's picture, script or hidden form, and gets the start
        // page, whose button claims (and which leaves the page cookie for a typed address).
        if (request.browser && !request.own_page) return {Handover::None, Page::Start};
        return {Handover::Claim, Page::Redirect};
    }
    if (holds_secret(state.credential, request.credential)) {
        const Handover handover = request.peer == state.controller ? Handover::Shown : Handover::Move;
        if (params.empty()) return {handover, Page::Menu};
        return {handover, std::nullopt};
    }
    if (request.peer != state.controller) return {Handover::None, Page::Denied};
    if (params.empty()) return {Handover::None, Page::Menu};
    if (state.credential.shown) return {Handover::None, Page::MissingCredential};
    return {Handover::None, std::nullopt};
}

std::string RequestHandler::hand_over(ScoreboardState& state, Handover handover, std::string_view peer,
                                      std::string& fresh_secret) {
    switch (handover) {
        case Handover::None: return {};
        case Handover::Claim:
            state.controller = std::string(peer);
            state.credential = Credential{std::move(fresh_secret), false};
            return state.credential.secret;
        case Handover::Shown: state.credential.shown = true; return {};
        case Handover::Move:
            state.controller = std::string(peer);
            state.credential.shown = true;
            return state.credential.secret;
    }
    return {};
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
        case FieldKind::Chronometer: step.store(*field, counter_text(0)); break;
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
            case Page::MissingCredential: pages_[at] = missing_credential_page(translator_); break;
            case Page::HomeNamePrompt: pages_[at] = name_prompt_page(home_team, translator_); break;
            case Page::VisitorsNamePrompt: pages_[at] = name_prompt_page(visiting_team, translator_); break;
            case Page::Menu: pages_[at] = menu_page(translator_); break;
            case Page::Redirect: break;
        }
    });
    return pages_[at];
}

// The pages hold nothing of the state, so they are built outside the step.
Reply RequestHandler::reply_for(Page page, std::string credential) const {
    if (page == Page::Redirect) return Reply{Reply::Kind::Redirect, {}, std::move(credential)};
    return Reply{Reply::Kind::Page, page_text(page), std::move(credential)};
}

// A failure that the protocol names gives the error reply with its message, and what was done
// before it stays done.
RequestHandler::Outcome RequestHandler::take_step(Scoreboard::Step& step, const std::string& params,
                                                  const Request& request, std::string& fresh_secret) {
    Outcome outcome;
    try {
        const Decision decision = decide(step.state, params, request);
        outcome.credential = hand_over(step.state, decision.handover, request.peer, fresh_secret);
        outcome.page = decision.page ? *decision.page : apply_keyword(step, params);
    } catch (const ProtocolError& failure) {
        // A move stays done, and its browser is told so, whatever became of the keyword.
        outcome.failure = failure.what();
    }
    outcome.write = step.write();
    return outcome;
}

// A write that failed is the step's failure: the field keeps its new value, as the screen shows.
Reply RequestHandler::reply_to(Outcome outcome, const WriteOutcome& written) const {
    if (written) {
        outcome.page.reset();
        outcome.failure = written->what();
    }
    if (outcome.page) return reply_for(*outcome.page, std::move(outcome.credential));
    return Reply{Reply::Kind::Error, std::move(outcome.failure), std::move(outcome.credential)};
}

bool RequestHandler::answer(const Request& request, Waiting waiting, const Respond& respond) const {
    if (!request.browser) return answer_by(request, waiting, respond);
    return answer_by(request, waiting, [respond, page_cookie = !request.page_cookie](Reply reply) {
        reply.browser = true;
        reply.page_cookie = page_cookie;
        respond(std::move(reply));
    });
}

bool RequestHandler::answer_by(const Request& request, Waiting waiting, const Respond& respond) const {
    std::optional<Reply> failed;
    try {
        const std::string normalised = normalise_params(request.params);
        // Refused before the state is looked at, whatever the request carries.
        if (!normalised.empty() && !names_this_scoreboard(request.host, host_names_)) {
            respond(Reply{Reply::Kind::Page, foreign_host_page(translator_, host_name_in(request.host))});
            return true;
        }
        if (refused_from_another_site(request, normalised)) {
            respond(reply_for(Page::OtherSite));
            return true;
        }
        std::string fresh_secret = secret_for(request, normalised);
        std::optional<Outcome> outcome;
        const auto step = [&](Scoreboard::Step& s) { outcome = take_step(s, normalised, request, fresh_secret); };
        if (waiting == Waiting::Allowed) board_.change(step);
        else if (!board_.change_at_once(step)) return false;
        if (!outcome->write) {
            respond(reply_to(std::move(*outcome)));
            return true;
        }
        const ConfigWriter::Ticket write = outcome->write;
        board_.when_written(write, [this, outcome = std::move(*outcome), respond](const WriteOutcome& written) mutable {
            Reply reply;
            try {
                reply = reply_to(std::move(outcome), written);
            } catch (...) {
                reply = Reply{Reply::Kind::Error, kUnknownFailure};
            }
            respond(std::move(reply));
        });
        return true;
    } catch (...) {
        // Whatever failed here (memory running out) is not the protocol's; a step it interrupted
        // stays taken, and the request is answered rather than handed on to be taken again.
        failed = Reply{Reply::Kind::Error, kUnknownFailure};
    }
    respond(std::move(*failed));
    return true;
}

void RequestHandler::release_control() const {
    board_.change_control([](Scoreboard::Step& step) {
        step.state.controller.clear();
        step.state.credential = Credential{};
    });
}

}  // namespace quadrimo
