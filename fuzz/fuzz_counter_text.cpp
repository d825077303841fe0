// The counter-text parse against arbitrary text: it either refuses with its conversion message or
// gives a value whose written text reads back as the same value and steps like the integer does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/counter_text.h"
#include "control/errors.h"

using namespace quadrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::int32_t value;
    try {
        value = parse_counter(text);
    } catch (const ConversionError& e) {
        // what() is a C string: the message is compared up to the text's first NUL.
        const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
        if (std::string(e.what()) != expected.substr(0, expected.find('\0'))) std::abort();
        try {
            step_counter(text, true);
        } catch (const ConversionError&) {
            return 0;
        }
        std::abort();  // a step must refuse what the parse refuses
    }
    const std::string written = counter_text(value);
    if (parse_counter(written) != value) std::abort();
    if (written != std::to_string(value)) std::abort();
    for (bool up : {true, false}) {
        const std::int32_t expected =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + (up ? 1u : 0xFFFFFFFFu));
        if (wrap_step(value, up) != expected) std::abort();
        if (step_counter(text, up) != std::to_string(expected)) std::abort();
    }
    return 0;
}
