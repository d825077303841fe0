#include "scoreboard.h"

#include "counter_text.h"
#include "get_token.h"
#include "pages.h"
#include "params.h"

namespace quadrimo {

Scoreboard::Scoreboard(const ConfigFile& file) : file_(file) {}

void Scoreboard::load() {
    struct Entry {
        const char* key;
        const char* def;
        std::string Scoreboard::*field;
    };
    static constexpr Entry kKeys[] = {
        {"NOMECASA", "LOCAL", &Scoreboard::FNomeCasa},
        {"NOMEVISITANTE", "VISITANTE", &Scoreboard::FNomeVisitante},
        {"PONTOS1", "0", &Scoreboard::FPontos1},
        {"PONTOS2", "0", &Scoreboard::FPontos2},
        {"FALTAS1", "0", &Scoreboard::FFaltas1},
        {"FALTAS2", "0", &Scoreboard::FFaltas2},
        {"TEMPOS1", "0", &Scoreboard::FTempos1},
        {"TEMPOS2", "0", &Scoreboard::FTempos2},
        {"CRONOMETRO", "0", &Scoreboard::FCronometro},
    };
    // A run that was killed in the middle of a write left its temporary file beside CONFIG.ini;
    // without this, every such kill would add one more.
    file_.remove_stale_temporaries();
    for (const Entry& e : kKeys) {
        std::string value = file_.ReadConfig(e.key, e.def);
        std::lock_guard lock(mutex_);
        this->*e.field = std::move(value);
    }
    open_gate();
}

void Scoreboard::open_gate() {
    {
        std::lock_guard lock(mutex_);
        gate_open_ = true;
    }
    gate_cv_.notify_all();
}

Snapshot Scoreboard::snapshot() const {
    std::lock_guard lock(mutex_);
    return Snapshot{FNomeCasa, FNomeVisitante, FPontos1, FPontos2, FFaltas1,
                    FFaltas2,  FTempos1,       FTempos2, FCronometro, FIPControle};
}

Scoreboard::Advance Scoreboard::advance_chronometer() {
    std::lock_guard lock(mutex_);
    const std::int32_t seconds = wrap_step(parse_counter(FCronometro), true);
    FCronometro = counter_text(seconds);
    Advance result{seconds, std::nullopt};
    try {
        file_.WriteConfig("CRONOMETRO", FCronometro);
    } catch (const EIniFileException& e) {
        result.write_error = e;
    }
    return result;
}

std::optional<Scoreboard::Page> Scoreboard::decide_without_writing(const std::string& P,
                                                                   std::string_view peer) {
    if (FIPControle.empty()) {
        if (P != "INICIAR=1") return Page::Start;
        FIPControle = std::string(peer);
        return Page::Redirect;
    }
    if (peer != FIPControle) return Page::Denied;
    if (P.empty()) return Page::Menu;
    return std::nullopt;
}

// The pages hold nothing of the state, so they are built outside the lock.
Reply Scoreboard::reply_for(Page page) {
    switch (page) {
        case Page::Redirect: return Reply{Reply::Kind::Redirect, {}};
        case Page::Start: return Reply{Reply::Kind::Page, start_page()};
        case Page::Denied: return Reply{Reply::Kind::Page, access_denied_page()};
        case Page::PromptCasa: return Reply{Reply::Kind::Page, HTMLPrompt("nome-casa")};
        case Page::PromptVisitante: return Reply{Reply::Kind::Page, HTMLPrompt("nome-visitante")};
        case Page::OtherSite: return Reply{Reply::Kind::Page, other_site_page()};
        case Page::Menu: break;
    }
    return Reply{Reply::Kind::Page, HTMLMenu()};
}

std::optional<Reply> Scoreboard::answer_at_once(std::string_view params, std::string_view peer,
                                                RequestSite site) {
    if (site == RequestSite::Other) return reply_for(Page::OtherSite);
    std::optional<Page> page;
    {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || !gate_open_) return std::nullopt;
        // A keyword may write, so it goes to the full handler.
        page = decide_without_writing(normalise_params(params), peer);
    }
    if (!page) return std::nullopt;
    return reply_for(*page);
}

Reply Scoreboard::SockCommandGet(std::string_view params, std::string_view peer, RequestSite site) {
    if (site == RequestSite::Other) return reply_for(Page::OtherSite);
    Page page = Page::Menu;
    {
        std::unique_lock lock(mutex_);
        gate_cv_.wait(lock, [this] { return gate_open_; });

        const std::string P = normalise_params(params);
        if (const auto plain = decide_without_writing(P, peer)) {
            page = *plain;
        } else {
            const std::string keyword = GetToken(P, 0, '=');
            const auto set_name = [&](std::string& field, const char* key, Page prompt) {
                const std::string value = GetToken(P, 1, '=');
                if (value == "OK") {
                    page = prompt;
                    return;
                }
                std::string name = decode_name(value);
                // Kept whole for this run only, it would come back cut after a restart.
                if (name.size() > kLongestName)
                    throw ENameTooLong("Name too long: a team name holds at most " +
                                       std::to_string(kLongestName) + " characters");
                field = std::move(name);
                file_.WriteConfig(key, field);
            };
            const auto step = [&](std::string& field, const char* key) {
                const bool up = GetToken(P, 1, '=') == "MA";
                field = step_counter(field, up);
                file_.WriteConfig(key, field);
            };
            if (keyword == "NOME-CASA") set_name(FNomeCasa, "NOMECASA", Page::PromptCasa);
            else if (keyword == "NOME-VISITANTE")
                set_name(FNomeVisitante, "NOMEVISITANTE", Page::PromptVisitante);
            else if (keyword == "PONTOS1") step(FPontos1, "PONTOS1");
            else if (keyword == "PONTOS2") step(FPontos2, "PONTOS2");
            else if (keyword == "FALTAS1") step(FFaltas1, "FALTAS1");
            else if (keyword == "FALTAS2") step(FFaltas2, "FALTAS2");
            else if (keyword == "TEMPOS1") step(FTempos1, "TEMPOS1");
            else if (keyword == "TEMPOS2") step(FTempos2, "TEMPOS2");
            else if (keyword == "PLACAR-ZERAR") {
                FCronometro = counter_text(0);
                file_.WriteConfig("CRONOMETRO", FCronometro);
            }
        }
    }
    return reply_for(page);
}

}  // namespace quadrimo
