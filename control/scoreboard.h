#pragma once
// The scoreboard state: the eleven fields, guarded so that each request's test-and-claim and each
// change together with its file write is one step against every other request and against the
// chronometer's advance.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config_file.h"
#include "errors.h"
#include "http_request.h"

namespace quadrimo {

struct Snapshot {
    std::string FNomeCasa, FNomeVisitante;
    std::string FPontos1, FPontos2, FFaltas1, FFaltas2, FTempos1, FTempos2;
    std::string FCronometro;
    std::string FIPControle;
};

struct Reply {
    enum class Kind { Page, Redirect, Error } kind = Kind::Page;
    std::string body;  // the page text (Windows-1252), or the failure's message
};

class Scoreboard {
public:
    explicit Scoreboard(const ConfigFile& file);

    // The nine ReadConfig calls in key order; afterwards requests are let through.
    void load();
    // Lets waiting requests through even when the load never ran (start-up failed before it),
    // so that no connection waits forever. Idempotent.
    void open_gate();

    // A consistent copy of the fields, for the display tick.
    Snapshot snapshot() const;

    // The display tick's second step: parse FCronometro, add one (wrapping), assign it and write
    // CRONOMETRO, all under the lock. Throws EConvertError when the text does not parse (nothing
    // changes). A failed write does not throw: the field keeps its advance and the failure is
    // returned, so the display can still show the new value.
    struct Advance {
        std::int32_t seconds;
        std::optional<EIniFileException> write_error;
    };
    Advance advance_chronometer();

    // The request handler's decision for one request (normalisation, claim, keyword table).
    // Waits for the gate. Returns a Page or a Redirect; a failure is thrown (EStringListError,
    // EConvertError, ENameTooLong, EIniFileException) and the control server turns its message
    // into the error reply, so what was done before the failure stays done. A request that
    // another site's page made the browser send changes nothing, whoever sends it: it gets the
    // page that says so.
    Reply SockCommandGet(std::string_view params, std::string_view peer, RequestSite site = RequestSite::Own);

    // The same decision for the requests that change no persisted field (the start, denied and
    // menu pages, and the claim), taken only when it needs no waiting: nothing when the gate is
    // shut, the lock is taken, or the request may write. For the control server's I/O thread.
    std::optional<Reply> answer_at_once(std::string_view params, std::string_view peer,
                                        RequestSite site = RequestSite::Own);

    // The half-second phase of the display tick: touched only by the tick, on the
    // user-interface thread, so it needs no lock.
    std::uint8_t FMeioSegundo = 0;

private:
    enum class Page { Redirect, Start, Denied, Menu, PromptCasa, PromptVisitante, OtherSite };
    // The claim and the three pages that need no keyword; nothing when the request carries a
    // keyword for the controller. Called with the lock held.
    std::optional<Page> decide_without_writing(const std::string& P, std::string_view peer);
    static Reply reply_for(Page page);

    const ConfigFile& file_;
    mutable std::mutex mutex_;
    std::condition_variable gate_cv_;
    bool gate_open_ = false;
    std::string FNomeCasa, FNomeVisitante;
    std::string FPontos1, FPontos2, FFaltas1, FFaltas2, FTempos1, FTempos2;
    std::string FCronometro;
    std::string FIPControle;
};

}  // namespace quadrimo
