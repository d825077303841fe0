/*
 * Runs the tests against the program whose path is the first argument GoogleTest leaves.
 */
#include <gtest/gtest.h>

#include "tests/reliability/program_home.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) quadrimo::test::program_under_test() = std::filesystem::absolute(argv[1]);
    return RUN_ALL_TESTS();
}
