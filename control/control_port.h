#pragma once
// What the control port asks of the transport it shares with other ports: limits sized to its
// protocol, and the message of the error reply to a request over them.
#include <string>

#include "control/params.h"
#include "net/server.h"

namespace quadrimo {

// The parameter fits in the body, or in the request line with the method, "/?" and the version
// around it, and every other header a browser sends (a Referer of up to 4 KiB among them) fits in
// 16 KiB.
inline RequestLimits control_request_limits() {
    return {sizeof("POST /? HTTP/1.1\r\n") - 1 + kLongestParameter + 16 * 1024, kLongestParameter};
}

// The body of the error reply to a request over the limits.
inline std::string request_too_long_message() {
    return "Request too long: a team name holds at most " + std::to_string(kLongestName) + " characters";
}

inline ServerLimits control_server_limits() {
    ServerLimits limits;
    static_cast<RequestLimits&>(limits) = control_request_limits();
    limits.too_large = request_too_long_message();
    return limits;
}

}  // namespace quadrimo
