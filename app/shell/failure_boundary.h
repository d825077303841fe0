#pragma once
// Every handler on the user-interface thread runs behind this boundary: a failure stops the
// handler at the failing step, nothing is ever shown on the public screen, and the failure is
// written to standard error once (not again while the same failure repeats every tick).
#include <exception>
#include <iosfwd>
#include <string>
#include <utility>

namespace quadrimo {

// What a failure says: an exception's message, or "unknown failure" for anything else thrown.
std::string failure_message(const std::exception_ptr& failure);

class FailureBoundary {
public:
    explicit FailureBoundary(std::ostream& err);

    // Swallows the failure; writes it unless it is the one written last.
    void report(const std::exception_ptr& failure);

    // Runs handler; returns false when it failed.
    template <typename Handler>
    bool run(Handler&& handler) {
        try {
            std::forward<Handler>(handler)();
            return true;
        } catch (...) {
            report(std::current_exception());
            return false;
        }
    }

private:
    std::ostream& err_;
    std::string last_reported_;
};

}  // namespace quadrimo
