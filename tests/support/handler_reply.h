#pragma once
// The request handler's reply, waited for where a test, a benchmark or a fuzzer wants it at once.
#include <future>
#include <memory>
#include <optional>

#include "control/request_handler.h"

namespace quadrimo::test {

// The handler's reply to one request by the route given, once it has come (after the step's
// write, for a step that stored a field); none when the route may not wait and the request would.
inline std::optional<Reply> reply_by(const RequestHandler& handler, const Request& request, Waiting waiting) {
    auto reply = std::make_shared<std::promise<Reply>>();
    std::future<Reply> ready = reply->get_future();
    if (!handler.answer(request, waiting, [reply](Reply r) { reply->set_value(std::move(r)); })) return std::nullopt;
    return ready.get();
}

// As the pool answers: waiting for the load or another step.
inline Reply answer(const RequestHandler& handler, const Request& request) {
    return *reply_by(handler, request, Waiting::Allowed);
}

// As the I/O thread answers first: nothing when the request would have to wait.
inline std::optional<Reply> answer_at_once(const RequestHandler& handler, const Request& request) {
    return reply_by(handler, request, Waiting::NotAllowed);
}

}  // namespace quadrimo::test
