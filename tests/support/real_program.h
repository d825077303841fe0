#pragma once
// The real program as its tests drive it: its path (the test binary's first argument), a copy of
// it in a temporary folder of its own as an operator installs it (CONFIG.ini, and the catalogues
// when asked, lie beside it), started with arguments and environment from any working folder, its
// port awaited, control claimed and the program ended. CTest runs every such test binary in a
// network namespace of its own (quadrimo_program_test), so port 1022 belongs to the test alone.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace quadrimo::test {

inline constexpr std::uint16_t kProgramPort = 1022;
inline constexpr const char* kWindowTitle = "QUADRIMO";

// The program's path, the test binary's first argument.
const std::filesystem::path& program_under_test();

// The main of a test binary whose first argument is the program's path: 2 with a usage line
// without it. The second form runs the tests on a private X server of that size, screen().
int run_program_tests(int argc, char** argv);
int run_program_tests_on_screen(int argc, char** argv, int width, int height);
XSession& screen();

enum class Catalogues { Left, Copied };

// Copies the program into folder as "quadrimo", and the build's locale/ beside it when asked.
void install_program(const std::filesystem::path& folder, Catalogues catalogues = Catalogues::Left);

struct StartOptions {
    std::vector<std::string> arguments{};
    std::filesystem::path working_folder{};  // the program's own folder when empty
    EnvironmentChanges environment{};
};

// Starts the copy installed in folder; returns at once.
std::unique_ptr<ChildProcess> start_program(const std::filesystem::path& folder, const StartOptions& options = {});

// A temporary folder with the program installed in it.
class ProgramHome {
public:
    explicit ProgramHome(Catalogues catalogues = Catalogues::Left);

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    std::filesystem::path config() const { return dir_ / "CONFIG.ini"; }
    void write_config(const std::string& bytes) const { write_file(config(), bytes); }
    std::string config_text() const { return read_file(config()); }

    std::unique_ptr<ChildProcess> start(const StartOptions& options = {}) const {
        return start_program(path(), options);
    }

private:
    TempDir dir_;
};

// Each of these fails with what the program wrote to standard error.
// The port answers within timeout.
::testing::AssertionResult serves(const ChildProcess& program,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Its window is on the screen, mapped, within timeout.
::testing::AssertionResult shows_its_window(const XSession& x, const ChildProcess& program,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(20));
// It ended with status 0 within timeout, after the signal.
::testing::AssertionResult stops_cleanly(ChildProcess& program, int signal,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
// It ended with status 0 within 10 s, after the keys (xdotool's spelling) were typed into its window.
::testing::AssertionResult ends_on_keys(const XSession& x, ChildProcess& program, const std::string& keys = "Escape");

// The port answers within timeout and "INICIAR" from 127.0.0.1 gets its redirect: control is claimed.
::testing::AssertionResult claimed(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The status of one GET "/?<query>" from 127.0.0.1, -1 without a whole reply; body gets its body.
int request_status(std::string_view query, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                   std::string* body = nullptr);

}  // namespace quadrimo::test
