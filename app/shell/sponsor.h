#pragma once
#include <string>

namespace quadrimo {

// The sponsor line as the caption of lblPlacarMensagem holds it: Windows-1252, looked up once
// per run when the form is shown. The trailing blanks keep the end of the line apart from its
// start while the display tick rotates it.
std::string compose_sponsor_line();

}  // namespace quadrimo
