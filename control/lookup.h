#pragma once
// The translation lookup that every user-visible text passes through, on the user-interface
// thread and on the server's threads alike. Without an installed catalogue it returns its
// argument. The application installs the catalogue once, before the control server starts;
// afterwards lookups only read it, so they need no lock.
#include <string>
#include <string_view>

namespace quadrimo {

class Translator {
public:
    virtual ~Translator() = default;
    // UTF-8 in, UTF-8 out; the text itself when there is no entry for it.
    virtual std::string translate(std::string_view utf8) const = 0;
};

// The translator must outlive every later lookup; nullptr turns translation off.
void install_translator(const Translator* translator);

std::string lookup(std::string_view utf8);

// The lookup's result in the 8-bit code page that pages and captions hold.
std::string lookup_cp1252(std::string_view utf8);

}  // namespace quadrimo
