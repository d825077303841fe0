#pragma once
// The failures whose messages reach the controller's browser as the body of the error reply.
// Their texts are part of the protocol, so each class carries exactly one message form.
#include <stdexcept>
#include <string>

namespace quadrimo {

// A counter text that does not parse: "'<text>' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings-file write that could not be carried out: "Unable to write to <full path>".
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// GetToken asked for a piece that does not exist: "List index out of bounds (<index>)".
class EStringListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A team name longer than CONFIG.ini gives back after a restart:
// "Name too long: a team name holds at most <n> characters".
class ENameTooLong : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quadrimo
