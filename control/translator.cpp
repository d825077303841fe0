#include "control/translator.h"

#include "base/cp1252.h"

namespace quadrimo {

std::string Translator::lookup_cp1252(std::string_view utf8) const { return utf8_to_cp1252(lookup(utf8)); }

}  // namespace quadrimo
