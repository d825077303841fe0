#pragma once
// The translation engine behind lookup(): one language code, one catalogue beside the
// executable, opened once on the user-interface thread before the control server starts and only
// read afterwards.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/i18n/mo_catalogue.h"
#include "control/lookup.h"

namespace quadrimo {

class TranslationEngine final : public Translator {
public:
    // Shows a problem to whoever started the program and returns once it was acknowledged. The
    // engine itself knows nothing of windows.
    using ProblemReporter = std::function<void(const std::string& title, const std::string& text)>;

    // Catalogues are looked for under <executable_dir>/locale only.
    TranslationEngine(std::filesystem::path executable_dir, ProblemReporter report_problem);

    // Settles the code; the next lookup opens its catalogue. Not safe against concurrent
    // lookups: set the code before the server starts.
    void set_language(std::string code);

    // Opens the catalogue for the current code if no lookup has done so since the code was set.
    void open() const;

    std::string translate(std::string_view utf8) const override;

    // The catalogue in force; empty while nothing is translated.
    std::filesystem::path catalogue_path() const;

private:
    // Loads the catalogue; returns the problem to report, or nothing.
    std::string open_locked() const;

    std::filesystem::path executable_dir_;
    ProblemReporter report_problem_;
    std::string code_;

    mutable std::mutex open_mutex_;
    mutable std::atomic<bool> opened_{false};
    // Written only before opened_ is published; read without a lock afterwards.
    mutable MoCatalogue catalogue_;
    mutable bool in_force_ = false;
    mutable std::filesystem::path catalogue_path_;
};

// Where a code's catalogue would be: <executable_dir>/locale/<code>/LC_MESSAGES/default.mo.
std::filesystem::path catalogue_file(const std::filesystem::path& executable_dir,
                                     const std::string& code);

}  // namespace quadrimo
