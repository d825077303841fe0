/*
 * Passes control to run_program_tests, which starts no X server.
 */
#include "tests/support/real_program.h"

int main(int argc, char** argv) { return quadrimo::test::run_program_tests(argc, argv); }
