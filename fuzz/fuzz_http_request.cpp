// The request reader against arbitrary bytes arriving in arbitrary pieces. The first input byte
// chooses where the stream is cut, so the fuzzer also explores requests split across reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/http_request.h"

using quadrimo::RequestLimits;
using quadrimo::RequestParser;
using State = RequestParser::State;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = data[0] % 64 + 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Small limits, so the fuzzer reaches both caps with short inputs.
    const RequestLimits limits{512, 1024};
    RequestParser parser(limits);
    State state = State::NeedMore;
    while (!rest.empty() && state == State::NeedMore) {
        const std::string_view piece = rest.substr(0, cut);
        rest.remove_prefix(piece.size());
        state = parser.feed(piece);
        if (state != parser.state()) std::abort();
    }
    if (state == State::NeedMore) state = parser.finish();
    if (state == State::NeedMore) std::abort();  // the client has closed: the request is over
    if (state == State::Complete) {
        // Body and query text, joined by CR LF, each held to its cap.
        if (parser.params().size() > limits.max_body + 2 + limits.max_header) std::abort();
        // The credential is one cookie's value within one header line: no separator, no line end,
        // no surrounding blank.
        const std::string& credential = parser.credential();
        if (credential.find_first_of(";\n") != std::string::npos) std::abort();
        if (!credential.empty() && (credential.front() == ' ' || credential.back() == ' ')) std::abort();
    }
    // A settled parser stays settled, whatever follows.
    const State again = parser.feed("GET / HTTP/1.1\r\n\r\n");
    if (again != state) std::abort();
    return 0;
}
