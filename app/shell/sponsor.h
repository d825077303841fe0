#pragma once
#include <string>

#include "control/translator.h"

namespace quadrimo {

// The sponsor line as its label's caption holds it: Windows-1252, looked up once per run when the
// window is shown. The trailing blanks keep the end of the line apart from its
// start while the display tick rotates it.
std::string compose_sponsor_line(const Translator& t);

}  // namespace quadrimo
