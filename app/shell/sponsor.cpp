#include "app/shell/sponsor.h"

#include "base/cp1252.h"
#include "display/screens.h"

namespace quadrimo {

std::string compose_sponsor_line(const Translator& t) {
    std::string line = t.lookup("QUADRIMO");
    line += " - ";
    line += t.lookup("PATROCINADO PELA VORTELA TECNOLOGIA DA INFORMAÇÃO");
    line += " - ";
    line += t.lookup("CIDADE EXEMPLO - SP");
    line += " - ";
    line += t.lookup("FONE: (00) 5555-0100");
    line += " - ";
    line += vortela_web_address_caps;
    line += std::string(10, ' ');
    return utf8_to_cp1252(line);
}

}  // namespace quadrimo
