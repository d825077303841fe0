#include "app/shell/view_port.h"

#include <charconv>
#include <iostream>

namespace quadrimo {

std::optional<std::uint16_t> view_port_in(const std::vector<std::string>& arguments) {
    std::optional<std::uint16_t> port = default_view_port;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != "--view-port") continue;
        const std::string& text = arguments[++i];
        std::uint16_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
        port = value;
    }
    return port;
}

ServerLimits view_server_limits() {
    ServerLimits limits;
    limits.max_header = 16 * 1024;
    limits.max_body = 1024;
    limits.too_large = "Request too long";
    limits.idle = std::chrono::seconds(10);
    // Two for each seat of a large hall's stand would be more than any venue streams to; each one
    // holds a socket and a few kilobytes.
    limits.max_connections = 4096;
    limits.handler_threads = 1;
    // Sending a press to a thousand viewers must not hold up the television or the controller's
    // reply on the same cores.
    limits.gives_way = true;
    return limits;
}

ViewPort::ViewPort(std::uint16_t port, std::string sponsor)
    : port_(port),
      server_(answering_at_once([this](const Request& request) { return handler_.answer(request); }),
              view_server_limits()),
      feed_(std::move(sponsor), [this](std::string event) { server_.publish(std::move(event)); }) {}

ViewPort::~ViewPort() { stop(); }

void ViewPort::start() {
    if (port_ == 0) return;
    try {
        server_.start(port_);
    } catch (const std::exception& e) {
        std::cerr << "quadrimo: the views on port " << port_ << " are off: " << e.what() << '\n';
    }
}

}  // namespace quadrimo
