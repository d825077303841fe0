#pragma once
// A raw HTTP client over a real TCP socket: sends bytes exactly as given and returns every byte
// the server sent until it closed. Every call is bounded by a timeout.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quadrimo::test {

struct ClientOptions {
    std::string bind_address;  // source address, e.g. "127.0.0.2"; empty: the system's choice
    std::chrono::milliseconds timeout{5000};
    bool half_close = false;  // shut down the sending side after the request
};

struct Exchange {
    bool connected = false;
    bool closed_by_server = false;  // EOF or reset seen before the timeout
    std::string bytes;              // everything received
};

Exchange exchange(std::uint16_t port, std::string_view request, const ClientOptions& options = {},
                  const std::string& host = "127.0.0.1");

struct Response {
    int status = 0;
    std::string status_line;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// Splits a raw reply; nullopt when it holds no complete header section.
std::optional<Response> parse_response(std::string_view raw);

// A GET of "/?<query>" (or "/" for an empty query), parsed.
std::optional<Response> get(std::uint16_t port, std::string_view query, const ClientOptions& options = {});

// A connected socket, for tests that hold a connection open; -1 on failure.
int connect_socket(std::uint16_t port, const std::string& bind_address = {}, const std::string& host = "127.0.0.1");
// Sends as much of bytes as the socket takes without waiting, as a client that floods does: it
// stops where the server has closed or its buffer is full.
void send_what_fits(int fd, std::string_view bytes);
// Reads until the server closes or the timeout passes; true when it closed.
bool wait_for_close(int fd, std::chrono::milliseconds timeout, std::string* received = nullptr);

// Reads into received until it holds what, the server closes or the timeout passes; true when it
// holds what.
bool read_until(int fd, std::string& received, std::string_view what, std::chrono::milliseconds timeout);

// Raises this process's limit on open files, for tests that hold thousands of connections.
void raise_descriptor_limit();

// A socket listening on every address at port, standing for another program that holds it; -1 when
// it cannot be bound.
int listen_on(std::uint16_t port);

// Polls until something accepts connections on host:port.
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout, const std::string& host = "127.0.0.1");

}  // namespace quadrimo::test
