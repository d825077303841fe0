#pragma once
// A follower display's link to its leader: it reads the leader's feed (GET /feed on its view
// port) and keeps the latest game, across the leader's restarts and the network's drops. All of it
// runs on a thread of its own; what the screen reads is handed over as one value.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "view/follow_address.h"
#include "view/shown_game.h"

namespace quadrimo {

// How far the follower has heard from its leader, as the screen shows it.
struct FollowedFeed {
    // The last game the leader sent, kept while it is silent and across reconnections.
    std::optional<ShownGame> game;
    // Nothing heard for longer than the silence, or never connected.
    bool silent = true;

    bool operator==(const FollowedFeed&) const = default;
};

class FeedClient {
public:
    struct Timing {
        // Longer than this without a byte and the leader counts as silent; twice as long on a
        // connection under way (its connect included) and that connection counts as dead and is
        // made again.
        std::chrono::milliseconds silence{2000};
        // The pause before the next connection doubles from the first to the longest, and starts
        // again from the first after a connection that delivered a game.
        std::chrono::milliseconds first_retry{250};
        std::chrono::milliseconds longest_retry{5000};
    };

    // Starts at once. changed is called on the client's thread whenever latest() changes (a new
    // game, silent or back); it must neither block nor throw.
    FeedClient(FollowAddress leader, std::function<void()> changed, Timing timing);
    // With the default timing. (Not a default argument: a nested type's member initialisers are not
    // usable in its enclosing class's declarations.)
    FeedClient(FollowAddress leader, std::function<void()> changed);
    // Stops promptly, connected or not: the connection is closed and the thread joined, and
    // changed is not called any more.
    ~FeedClient();
    FeedClient(const FeedClient&) = delete;
    FeedClient& operator=(const FeedClient&) = delete;

    FollowedFeed latest() const;

private:
    class Link;
    std::unique_ptr<Link> link_;
};

}  // namespace quadrimo
