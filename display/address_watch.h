#pragma once
// Looks the start screen's address up again and again, so that a machine whose network comes up
// (or changes) after start-up still shows where to connect. Resolving the host's name may wait for
// a name server that does not answer, as long as the resolver's settings allow (seconds per server
// and try, and neither Linux's gethostbyname_r nor Windows' getaddrinfo can be given less), so the
// look-up runs on a worker that nobody waits for: not the user-interface thread, which only reads
// the latest result, and not the program's end, which may come in the middle of a look-up. The
// worker owns a share of what it uses and drops it when its look-up returns, after the watch has
// gone if need be.
//
// Such a look-up cannot be called off either, and the start screen comes back, with a new watch,
// every time the operator releases control: the watches made one after another share one look-up,
// of which at most one runs at a time. A watch that needs an address while it runs takes its
// result instead of starting another, so that pressing Delete again and again under a silent name
// server leaves one worker waiting on it, not one more each time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quadrimo {

class AddressWatch {
public:
    // Runs on a worker; it must own whatever it uses, since it may return after the watch is gone.
    using Lookup = std::function<std::string()>;

    // The look-up that successive watches share; it lives as long as a watch or a worker uses it.
    class SharedLookup;
    static std::shared_ptr<SharedLookup> share(Lookup lookup);

    // The first look-up starts at once, or the one in flight now gives the first result; each next
    // one an interval after the previous one returned, a quarter of it while no address was found
    // (none yet, or the empty text).
    AddressWatch(std::shared_ptr<SharedLookup> lookup, std::chrono::milliseconds interval);
    // The same with a look-up shared with no other watch.
    AddressWatch(Lookup lookup, std::chrono::milliseconds interval);
    // Returns at once, whatever the worker is doing: no look-up starts after this, and the result
    // of one still running goes nowhere but to the watches that joined it.
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    // The latest look-up's result; none until one has succeeded. A failed look-up changes nothing.
    std::optional<std::string> latest() const;
    // The same, once the first look-up has returned or timeout has passed, whichever comes first.
    std::optional<std::string> first(std::chrono::milliseconds timeout) const;

private:
    struct State;
    // joined: the number of the look-up in flight when the watch was made, whose result it takes.
    static void look_up_until_gone(State& state, std::optional<std::uint64_t> joined);

    std::shared_ptr<State> state_;
};

}  // namespace quadrimo
