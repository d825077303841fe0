#pragma once
// A FeedClient under test with a record of every value it published: a state the client holds
// only for a moment (the feed back before it falls silent again) is seen however late the test
// thread looks.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "view/feed_client.h"

namespace quadrimo::test {

class Follower {
public:
    Follower(FollowAddress leader, FeedClient::Timing timing);
    ~Follower();

    // Waits until a value published since the last one that a wait found satisfies what;
    // false when none has by the deadline.
    bool wait_for(const std::function<bool(const FollowedFeed&)>& what);
    FollowedFeed latest() const { return client_->latest(); }
    // Destroys the client.
    void stop() { client_.reset(); }

private:
    void changed();

    std::mutex mutex_;
    std::condition_variable published_;
    std::vector<FollowedFeed> history_;
    std::size_t next_ = 0;
    // Set once the client is made; the client publishes nothing before its leader sends.
    std::atomic<const FeedClient*> made_{nullptr};
    std::unique_ptr<FeedClient> client_;  // last: it calls back into all of the above
};

// A follower's expectations of what it published.
std::function<bool(const FollowedFeed&)> showing(const ShownGame& game, bool silent);

}  // namespace quadrimo::test
