#include "platform/session.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace quadrimo::platform {
namespace {

std::mutex g_end_mutex;
std::function<void()> g_request_end;

// Runs on a thread of its own that Windows starts. For the console's closing, the user's
// logging off and the shutdown, Windows ends the process once this returns; CONFIG.ini is
// already whole on the disk after every step, so nothing is lost when the program has not
// finished ending by then.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            const std::lock_guard lock(g_end_mutex);
            if (g_request_end) g_request_end();
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

// Locale names are ASCII; one that is not names no language the rule knows.
std::optional<std::string> system_locale() {
    wchar_t wide[LOCALE_NAME_MAX_LENGTH];
    if (GetUserDefaultLocaleName(wide, LOCALE_NAME_MAX_LENGTH) == 0) return std::nullopt;
    std::string locale;
    for (const wchar_t* c = wide; *c; ++c) {
        if (*c > 0x7f) return std::nullopt;
        locale += static_cast<char>(*c);
    }
    if (locale.empty()) return std::nullopt;
    return locale;
}

void print_to_starting_console(std::string_view text) {
    std::string lines;  // Windows' line ends
    for (const char c : text) lines += c == '\n' ? "\r\n" : std::string(1, c);
    const auto write = [&lines](HANDLE to) {
        DWORD written = 0;
        WriteFile(to, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    };
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD type = out == nullptr || out == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(out);
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) return write(out);
    // A windowed program gets no console of its own; it borrows its starter's (already attached
    // is what Wine does by itself).
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
        // A character device handed over with no console behind it (Wine at a Unix terminal).
        if (type == FILE_TYPE_CHAR) write(out);
        return;
    }
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    write(console);
    CloseHandle(console);
}

void end_on_system_request(std::function<void()> request_end) {
    {
        const std::lock_guard lock(g_end_mutex);
        g_request_end = std::move(request_end);
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The Windows heap reuses large blocks by itself.
void keep_large_allocations_in_the_heap() {}

void raise_open_file_limit() {}

// No service manager waits for a Windows program's picture.
void report_first_frame_shown() {}

void lower_this_threads_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace quadrimo::platform
