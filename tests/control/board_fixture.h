#pragma once
// The control half without its server, as the program makes it: the scoreboard over CONFIG.ini in
// a temporary folder, and the request handler over the scoreboard, untranslated.
#include <filesystem>

#include "control/config_file.h"
#include "control/request_handler.h"
#include "control/scoreboard.h"
#include "control/translator.h"
#include "tests/support/handler_reply.h"
#include "tests/support/temp_dir.h"

namespace quadrimo::test {

struct BoardInTempFolder {
    static inline const NoTranslation no_translation;
    TempDir dir;
    std::filesystem::path path = dir / "CONFIG.ini";
    ConfigFile file{path};
    Scoreboard board{file};
    RequestHandler handler{board, no_translation};
};

}  // namespace quadrimo::test
