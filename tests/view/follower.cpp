/*
 * Keeps each value the client publishes, in order, and lets the test thread search them. The
 * client's thread appends in changed() and wakes wait_for(), which reads on from next_; mutex_
 * guards both the history and that position.
 */
#include "tests/view/follower.h"

#include <gtest/gtest.h>

#include "tests/view/fake_leader.h"

namespace quadrimo::test {

Follower::Follower(FollowAddress leader, FeedClient::Timing timing)
    : client_(std::make_unique<FeedClient>(std::move(leader), [this] { changed(); }, timing)) {
    made_ = client_.get();
}

Follower::~Follower() { stop(); }

// On the client's thread, right after it published: latest() is then the value it published.
void Follower::changed() {
    const FeedClient* client = made_;
    if (!client) {
        ADD_FAILURE() << "published before its leader sent anything";
        return;
    }
    // Read before mutex_ is taken, so the client's own lock is never held inside this one.
    const FollowedFeed value = client->latest();
    const std::lock_guard lock(mutex_);
    history_.push_back(value);
    published_.notify_all();
}

bool Follower::wait_for(const std::function<bool(const FollowedFeed&)>& what) {
    std::unique_lock lock(mutex_);
    return published_.wait_for(lock, kPatience, [&] {
        for (; next_ < history_.size(); ++next_) {
            if (what(history_[next_])) {
                // Steps past the match, so the next wait cannot find it again: a match at index 1
                // leaves next_ at 2. Values that did not match are passed over for good as well.
                ++next_;
                return true;
            }
        }
        return false;
    });
}

std::function<bool(const FollowedFeed&)> showing(const ShownGame& game, bool silent) {
    return [game, silent](const FollowedFeed& feed) { return feed.game == game && feed.silent == silent; };
}

}  // namespace quadrimo::test
