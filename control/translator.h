#pragma once
// The translation lookup that every user-visible text passes through, on the user-interface
// thread and on the server's threads alike. Whoever shows a text is handed the translator to use;
// the program opens one catalogue before anything looks a text up and keeps it unchanged until
// every user has ended, so a lookup only reads.
#include <string>
#include <string_view>

namespace quadrimo {

class Translator {
public:
    virtual ~Translator() = default;
    // UTF-8 in, UTF-8 out; the text itself when there is no entry for it.
    virtual std::string lookup(std::string_view utf8) const = 0;
    // The lookup's result in the 8-bit code page that pages and captions hold.
    std::string lookup_cp1252(std::string_view utf8) const;
};

// Every text as written: a run without a catalogue.
class NoTranslation final : public Translator {
public:
    std::string lookup(std::string_view utf8) const override { return std::string(utf8); }
};

}  // namespace quadrimo
