#include "app/i18n/translation.h"

#include <system_error>
#include <utility>

namespace quadrimo {

std::filesystem::path catalogue_file(const std::filesystem::path& executable_dir,
                                     const std::string& code) {
    return executable_dir / "locale" / code / "LC_MESSAGES" / "default.mo";
}

TranslationEngine::TranslationEngine(std::filesystem::path executable_dir,
                                     ProblemReporter report_problem)
    : executable_dir_(std::move(executable_dir)), report_problem_(std::move(report_problem)) {}

void TranslationEngine::set_language(std::string code) {
    const std::lock_guard lock(open_mutex_);
    code_ = std::move(code);
    catalogue_ = MoCatalogue();
    in_force_ = false;
    catalogue_path_.clear();
    opened_.store(false, std::memory_order_release);
}

void TranslationEngine::open() const {
    if (opened_.load(std::memory_order_acquire)) return;
    std::string problem;
    {
        const std::lock_guard lock(open_mutex_);
        if (opened_.load(std::memory_order_relaxed)) return;
        problem = open_locked();
        opened_.store(true, std::memory_order_release);
    }
    // Outside the lock: the reporter waits for the operator and may itself look texts up.
    if (!problem.empty() && report_problem_) report_problem_("Localization problem", problem);
}

std::string TranslationEngine::open_locked() const {
    // An empty code names no language; it would otherwise point at locale/LC_MESSAGES.
    if (!code_.empty()) {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::absolute(executable_dir_, error);
        if (error) folder = executable_dir_;
        std::filesystem::path path = catalogue_file(folder, code_);
        if (!std::filesystem::is_regular_file(path, error) && code_.size() > 2)
            path = catalogue_file(folder, code_.substr(0, 2));
        if (std::filesystem::is_regular_file(path, error)) {
            MoCatalogue catalogue = MoCatalogue::read_file(path.string());
            if (catalogue.valid() && !catalogue.declares_utf8())
                return "The translation for the language code " + code_ + " (in " +
                       path.string() +
                       ") does not have charset=utf-8 in its Content-Type. Translations are "
                       "turned off.";
            if (catalogue.valid()) {
                catalogue_ = std::move(catalogue);
                in_force_ = true;
                catalogue_path_ = path;
            }
        }
    }
    return {};
}

std::string TranslationEngine::translate(std::string_view utf8) const {
    open();
    if (in_force_) {
        if (const auto translation = catalogue_.find(utf8)) return std::string(*translation);
    }
    return std::string(utf8);
}

std::filesystem::path TranslationEngine::catalogue_path() const {
    open();
    return catalogue_path_;
}

}  // namespace quadrimo
