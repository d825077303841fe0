// Starts a windowed program as Windows does from a console (cmd, PowerShell): the program gets no
// standard handles, only its parent's console to attach to; or, with --without-console, as
// Explorer does, from a parent that has no console at all. Waits for the program and ends with
// its exit code (100 when it could not be started).
//   console_parent.exe [--without-console] PROGRAM [ARGUMENT]...
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    int first = 1;
    const bool without_console = argc > 1 && std::wstring(argv[1]) == L"--without-console";
    if (without_console) {
        FreeConsole();
        ++first;
    }
    if (first >= argc) return 100;
    std::wstring command_line;
    for (int i = first; i < argc; ++i) command_line += (i > first ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // and none of them
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, without_console ? DETACHED_PROCESS : 0,
                        nullptr, nullptr, &startup, &process))
        return 100;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 100;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
