/*
 * Installs the program under test in a folder, runs it as a ChildProcess and turns what it does
 * into GoogleTest results. The run_program_tests functions store its path in g_program before the
 * tests run, and install_program copies from there. The checks then wait for the port, the window
 * or the end of the process, and those that are given the ChildProcess add its standard error to a
 * failure.
 */
#include "tests/support/real_program.h"

#include <sys/wait.h>

#include <cstdio>
#include <optional>

#include "tests/support/http_client.h"

namespace quadrimo::test {
namespace {

namespace fs = std::filesystem;

fs::path g_program;
XSession* g_screen = nullptr;

// InitGoogleTest has to come first: it takes the options it knows out of argv, so
// "--gtest_filter=A.* /b/quadrimo" leaves the path in argv[1] and argc at 2.
bool take_program_path(int& argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path of quadrimo> [GoogleTest options]\n", argv[0]);
        return false;
    }
    g_program = fs::absolute(argv[1]);
    return true;
}

::testing::AssertionResult with_output(::testing::AssertionResult result, const ChildProcess& program) {
    // The file is read only for a failure, at the moment of the failure; a success passes through
    // unchanged.
    if (!result) result << "; the program wrote:\n" << program.stderr_text();
    return result;
}

::testing::AssertionResult ended_cleanly(const std::optional<int>& status) {
    // No status means the wait gave up, so this test must come before *status is read.
    if (!status) return ::testing::AssertionFailure() << "the program did not end";
    // The message shows the raw wait status, not the exit code: on Linux exit(3) reads as 768 (3 *
    // 256), and death by SIGKILL as 9.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return ::testing::AssertionFailure() << "the program ended with wait status " << *status;
    return ::testing::AssertionSuccess();
}

}  // namespace

const fs::path& program_under_test() { return g_program; }

int run_program_tests(int argc, char** argv) {
    // 2 tells a wrong call apart from failed tests, for which RUN_ALL_TESTS returns 1.
    if (!take_program_path(argc, argv)) return 2;
    return RUN_ALL_TESTS();
}

int run_program_tests_on_screen(int argc, char** argv, int width, int height) {
    if (!take_program_path(argc, argv)) return 2;
    // The server must be up before the tests run, because its constructor sets the DISPLAY that
    // the started programs inherit. It is stopped when this function returns, after g_screen has
    // been cleared.
    XSession x(width, height);
    g_screen = &x;
    const int status = RUN_ALL_TESTS();
    g_screen = nullptr;
    return status;
}

// To be called only while run_program_tests_on_screen runs the tests; the pointer is null before
// and after.
XSession& screen() { return *g_screen; }

void install_program(const fs::path& folder, Catalogues catalogues) {
    fs::copy_file(g_program, folder / "quadrimo", fs::copy_options::overwrite_existing);
    // Unlike the program, the catalogues are copied without the overwrite option, so a catalogue
    // file already in folder makes this throw.
    if (catalogues == Catalogues::Copied)
        fs::copy(g_program.parent_path() / "locale", folder / "locale", fs::copy_options::recursive);
}

std::unique_ptr<ChildProcess> start_program(const fs::path& folder, const StartOptions& options) {
    // The child changes to its working folder before exec, so folder should be absolute when
    // options.working_folder names another one.
    std::vector<std::string> argv{(folder / "quadrimo").string()};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    return std::make_unique<ChildProcess>(argv, options.working_folder.empty() ? folder : options.working_folder,
                                          options.environment);
}

// dir_ is constructed before this body runs, so path() already exists on disk.
ProgramHome::ProgramHome(Catalogues catalogues) { install_program(path(), catalogues); }

::testing::AssertionResult serves(const ChildProcess& program, std::chrono::milliseconds timeout) {
    if (wait_for_port(kProgramPort, timeout)) return ::testing::AssertionSuccess();
    return with_output(::testing::AssertionFailure() << "port " << kProgramPort << " did not answer", program);
}

::testing::AssertionResult shows_its_window(const XSession& x, const ChildProcess& program,
                                            std::chrono::milliseconds timeout) {
    if (x.wait_for_window(kWindowTitle, timeout, true)) return ::testing::AssertionSuccess();
    return with_output(::testing::AssertionFailure() << "no window titled " << kWindowTitle << " was shown", program);
}

::testing::AssertionResult stops_cleanly(ChildProcess& program, int signal, std::chrono::milliseconds timeout) {
    return with_output(ended_cleanly(program.stop(signal, timeout)), program);
}

::testing::AssertionResult ends_on_keys(const XSession& x, ChildProcess& program, const std::string& keys) {
    // The window must be viewable and not merely exist, since X refuses the keyboard focus to a
    // window that is not.
    const auto window = x.wait_for_window(kWindowTitle, std::chrono::seconds(5), true);
    if (!window) return with_output(::testing::AssertionFailure() << "no window to type " << keys << " into", program);
    x.press(*window, keys);
    return with_output(ended_cleanly(program.wait(std::chrono::seconds(10))), program);
}

::testing::AssertionResult claimed(std::chrono::milliseconds timeout) {
    if (!wait_for_port(kProgramPort, timeout))
        return ::testing::AssertionFailure() << "port " << kProgramPort << " did not answer";
    // Without a whole reply the status is -1, which then appears in the message below. Redirects
    // must not be followed for 302 to be seen here.
    const int status = request_status("iniciar=1");
    if (status != 302) return ::testing::AssertionFailure() << "the claim got " << status << ", not 302";
    return ::testing::AssertionSuccess();
}

int request_status(std::string_view query, std::chrono::milliseconds timeout, std::string* body) {
    ClientOptions options;
    options.timeout = timeout;
    const auto reply = get(kProgramPort, query, options);
    // On this path *body keeps what the caller had in it.
    if (!reply) return -1;
    if (body) *body = reply->body;
    return reply->status;
}

}  // namespace quadrimo::test
