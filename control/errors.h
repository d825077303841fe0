#pragma once
// The failures whose messages reach the controller's browser as the body of the error reply.
// Their texts are part of the protocol, so each class carries exactly one message form.
#include <stdexcept>
#include <string>

namespace quadrimo {

// What the request handler turns into the error reply; any other failure is not the protocol's.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A counter text that does not parse: "'<text>' is not a valid integer value".
class ConversionError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

// A settings-file write that could not be carried out: "Unable to write to <full path>".
class ConfigWriteError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

// A parameter piece that does not exist: "List index out of bounds (<index>)".
class TokenIndexError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

// A team name longer than CONFIG.ini gives back after a restart:
// "Name too long: a team name holds at most <n> characters".
class NameTooLongError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

}  // namespace quadrimo
