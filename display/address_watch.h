#pragma once
// Looks the start screen's address up again and again, so that a machine whose network comes up
// (or changes) after start-up still shows where to connect. Resolving the host's name may wait for
// a name server that does not answer, as long as the resolver's settings allow (seconds per server
// and try, and neither Linux's gethostbyname_r nor Windows' getaddrinfo can be given less), so the
// look-up runs on a worker that nobody waits for: not the user-interface thread, which only reads
// the latest result, and not the program's end, which may come in the middle of a look-up. The
// worker owns a share of what it uses and drops it when its look-up returns, after the watch has
// gone if need be.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quadrimo {

class AddressWatch {
public:
    // Runs on the worker; it must own whatever it uses, since it may return after the watch is gone.
    using Lookup = std::function<std::string()>;

    // The first look-up starts at once, each next one an interval after the previous one returned.
    AddressWatch(Lookup lookup, std::chrono::milliseconds interval);
    // Returns at once, whatever the worker is doing: no look-up starts after this, and the result
    // of one still running goes nowhere.
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    // The latest look-up's result; none until one has succeeded. A failed look-up changes nothing.
    std::optional<std::string> latest() const;
    // The same, once the first look-up has returned or timeout has passed, whichever comes first.
    std::optional<std::string> first(std::chrono::milliseconds timeout) const;

private:
    struct Shared;
    static void look_up_until_gone(Shared& shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace quadrimo
