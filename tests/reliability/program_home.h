#pragma once
// The real program copied into a folder of its own (CONFIG.ini lies beside it), started on port
// 1022 inside the test's own network namespace, and the controller's requests to it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/http_client.h"
#include "tests/support/process.h"

namespace quadrimo::test {

inline constexpr std::uint16_t kProgramPort = 1022;

// The path of the program, given to the test binary as its first argument.
std::filesystem::path& program_under_test();

// Starts the copy at folder/quadrimo and waits for its port; nullptr when it does not answer.
std::unique_ptr<ChildProcess> start_program(const std::filesystem::path& folder,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Copies the program into folder as "quadrimo".
void install_program(const std::filesystem::path& folder);

// The status of one GET "/?<query>" from the controller's address, -1 without a whole reply.
int request_status(std::string_view query, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                   std::string* body = nullptr);

// Peak and current resident memory of a process in kB, from /proc.
struct Memory {
    long peak_kb = 0, now_kb = 0;
};
Memory memory_of(pid_t pid);

}  // namespace quadrimo::test
