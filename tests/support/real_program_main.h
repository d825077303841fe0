#pragma once
// The main of a test program that drives the real scoreboard in a private X server of a given
// size: its one argument is the scoreboard's path. The X server lives as long as the tests run.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/x_session.h"

namespace quadrimo::test {

inline int run_real_program_tests(int argc, char** argv, int width, int height, std::filesystem::path& program,
                                   XSession*& x_session) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path of quadrimo>\n", argv[0]);
        return 2;
    }
    program = std::filesystem::absolute(argv[1]);
    XSession x(width, height);
    x_session = &x;
    const int status = RUN_ALL_TESTS();
    x_session = nullptr;
    return status;
}

}  // namespace quadrimo::test
