/*
 * Holds one process-wide translator pointer that each lookup reads afresh; while it is null, the
 * text comes back as a copy of the argument.
 */
#include "lookup.h"

#include <atomic>

#include "cp1252.h"

namespace quadrimo {
namespace {
std::atomic<const Translator*> g_translator{nullptr};
}

void install_translator(const Translator* translator) {
    g_translator.store(translator, std::memory_order_release);
}

std::string lookup(std::string_view utf8) {
    // Loaded once, so the null test and the call use the same pointer.
    const Translator* t = g_translator.load(std::memory_order_acquire);
    return t ? t->translate(utf8) : std::string(utf8);
}

std::string lookup_cp1252(std::string_view utf8) { return utf8_to_cp1252(lookup(utf8)); }

}  // namespace quadrimo
