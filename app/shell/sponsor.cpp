#include "app/shell/sponsor.h"

#include "control/cp1252.h"
#include "control/lookup.h"
#include "display/screens.h"

namespace quadrimo {

std::string compose_sponsor_line() {
    std::string line = lookup("QUADRIMO");
    line += " - ";
    line += lookup("PATROCINADO PELA VORTELA TECNOLOGIA DA INFORMAÇÃO");
    line += " - ";
    line += lookup("CIDADE EXEMPLO - SP");
    line += " - ";
    line += lookup("FONE: (00) 5555-0100");
    line += " - ";
    line += vortela_web_address_caps;
    line += std::string(10, ' ');
    return utf8_to_cp1252(line);
}

}  // namespace quadrimo
