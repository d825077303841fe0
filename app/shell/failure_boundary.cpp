#include "app/shell/failure_boundary.h"

#include <ostream>

namespace quadrimo {

std::string failure_message(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

FailureBoundary::FailureBoundary(std::ostream& err) : err_(err) {}

void FailureBoundary::report(const std::exception_ptr& failure) {
    std::string message = failure_message(failure);
    if (message == last_reported_) return;
    last_reported_ = message;
    // The message may hold Windows-1252 bytes (a path, a stored counter); standard error is a
    // developer's channel, so it is written as it is.
    err_ << "quadrimo: " << message << '\n' << std::flush;
}

}  // namespace quadrimo
