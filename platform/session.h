#pragma once
// The program's run as the system sees it: the user's language setting, the console it was started
// from, how the system asks it to end, and how large allocations are kept.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quadrimo::platform {

// The user's language setting where the system keeps it apart from the environment, as the
// system names it: on Windows the user's locale, Windows' regional format ("es-ES",
// "zh-Hans-CN"); on Linux nothing, the environment (LANG and the LC_ variables) being that setting.
std::optional<std::string> system_locale();

// Writes text where whoever started the program reads it, for --help and --version: standard
// output on Linux. A windowed Windows program has standard output only when it was redirected (a
// pipe, a file); else the text goes to the console of the program that started it (cmd,
// PowerShell), and nowhere when there is none (started from Explorer or a shortcut).
void print_to_starting_console(std::string_view text);

// Calls request_end (from any thread) when the system asks the program to end other than through
// its window: Ctrl+C in its console, the console closed, the session ending. On Linux SDL already
// turns SIGINT and SIGTERM into its quit event, so nothing more is needed there.
void end_on_system_request(std::function<void()> request_end);

// Every tick renders the scrolling sponsor line into a new surface of a few megabytes; where the
// allocator would give each one a fresh mapping, zeroed by the kernel and unmapped again, they are
// kept in the heap and reused.
void keep_large_allocations_in_the_heap();

// The calling thread gives way to the program's other threads whenever they want the processor:
// for work that matters less than the screen and the controller's replies, such as sending each
// change to every viewer.
void lower_this_threads_priority();

// Tells the service manager that started the program that its first frame is on the screen:
// systemd's readiness message on the socket that NOTIFY_SOCKET names, so that whatever is ordered
// after the scoreboard waits for its picture rather than competing with it for the processor.
// Nothing happens where no service manager asks for it, nor on Windows.
void report_first_frame_shown();

// Each viewer of the view port holds a socket for as long as it watches: the soft limit on open
// files is raised to the hard one, which a service manager otherwise leaves at 1024.
void raise_open_file_limit();

}  // namespace quadrimo::platform
