/*
 * Finds, checks and holds the catalogue behind the lookups. The constructor fills a local
 * catalogue and moves it into the member only after the last check, so an early return leaves both
 * members empty. lookup then hands back its input, and callers need not know whether a catalogue
 * was loaded.
 */
#include "app/i18n/translation.h"

#include <system_error>
#include <utility>

namespace quadrimo {
namespace {

// The problem box shows UTF-8, whatever the system's own path encoding.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::filesystem::path catalogue_file(const std::filesystem::path& executable_dir, const std::string& code) {
    return executable_dir / "locale" / code / "LC_MESSAGES" / "default.mo";
}

Translation::Translation(const std::filesystem::path& executable_dir, const std::string& code,
                         const ProblemReporter& report_problem) {
    // An empty code names no language; it would otherwise point at locale/LC_MESSAGES.
    if (code.empty()) return;
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(executable_dir, error);
    // A failed absolute() gives no usable path, so the folder stays as it was passed.
    if (error) folder = executable_dir;
    std::filesystem::path path = catalogue_file(folder, code);
    // "pt_BR" falls back to "pt" only when its own file is absent; a file that is there but
    // invalid ends the search.
    if (!std::filesystem::is_regular_file(path, error) && code.size() > 2)
        path = catalogue_file(folder, code.substr(0, 2));
    if (!std::filesystem::is_regular_file(path, error)) return;
    MoCatalogue catalogue = MoCatalogue::read_file(path);
    if (!catalogue.valid()) return;
    if (!catalogue.declares_utf8()) {
        // Calling an empty std::function would throw.
        if (report_problem)
            report_problem("Localization problem",
                           "The translation for the language code " + code + " (in " + utf8(path) +
                               ") does not have charset=utf-8 in its Content-Type. Translations are "
                               "turned off.");
        return;
    }
    catalogue_ = std::move(catalogue);
    catalogue_path_ = path;
}

std::string Translation::lookup(std::string_view utf8) const {
    // Copied, so the result does not depend on the catalogue's storage.
    if (const auto translation = catalogue_.find(utf8)) return std::string(*translation);
    return std::string(utf8);
}

}  // namespace quadrimo
