#pragma once
#include <string>
#include <vector>

namespace quadrimo {

// The whole program: start-up in its fixed order, the event loop with the 500 ms display tick,
// and the ending. Returns the process's exit status.
int run_application(const std::vector<std::string>& arguments);

}  // namespace quadrimo
