// The MO catalogue reader against arbitrary files: every offset in them is checked against the
// size, so nothing here may read outside the buffer, and a valid catalogue answers its lookups.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/i18n/mo_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const quadrimo::MoCatalogue catalogue = quadrimo::MoCatalogue::parse(bytes);
    if (!catalogue.valid()) return 0;
    (void)catalogue.declares_utf8();
    // Ids that the program looks up, the header's empty id, and slices of the input itself.
    for (std::string_view id : {std::string_view{}, std::string_view{"Scoreboard"}, std::string_view{"LOCAL"}})
        if (auto t = catalogue.find(id)) (void)t->size();
    for (std::size_t at = 0; at + 1 < size && at < 4096; at += 61)
        if (auto t = catalogue.find(bytes.substr(at, 1 + data[at] % 32))) (void)t->size();
    return 0;
}
