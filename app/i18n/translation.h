#pragma once
// The program's translator: one language code, one catalogue beside the executable, opened when
// the translation is made and only read afterwards, so that lookups from any thread need nothing
// but the catalogue itself.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/i18n/mo_catalogue.h"
#include "control/translator.h"

namespace quadrimo {

class Translation final : public Translator {
public:
    // Shows a problem to whoever started the program and returns once it was acknowledged. The
    // translation itself knows nothing of windows.
    using ProblemReporter = std::function<void(const std::string& title, const std::string& text)>;

    // Opens the catalogue of code under <executable_dir>/locale, the full code first and then its
    // first two characters. A catalogue that is not UTF-8 is reported once, through
    // report_problem, and translates nothing; a missing or unreadable one translates nothing
    // without a word.
    Translation(const std::filesystem::path& executable_dir, const std::string& code,
                const ProblemReporter& report_problem);

    std::string lookup(std::string_view utf8) const override;

    // The catalogue in force; empty while nothing is translated.
    const std::filesystem::path& catalogue_path() const { return catalogue_path_; }

private:
    MoCatalogue catalogue_;
    std::filesystem::path catalogue_path_;
};

// Where a code's catalogue would be: <executable_dir>/locale/<code>/LC_MESSAGES/default.mo.
std::filesystem::path catalogue_file(const std::filesystem::path& executable_dir, const std::string& code);

}  // namespace quadrimo
