// QUADRIMO: the scoreboard on the screen facing the public, controlled from a phone's browser on
// port 1022, with its state kept in CONFIG.ini beside the executable.
#include <string>
#include <vector>

#include "app/shell/application.h"

int main(int argc, char** argv) {
    return quadrimo::run_application(std::vector<std::string>(argv + 1, argv + argc));
}
