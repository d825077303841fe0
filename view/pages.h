#pragma once
// The view port's pages, compiled into the executable from view/pages/.
#include <string_view>

namespace quadrimo {

std::string_view live_page();
std::string_view overlay_page();

}  // namespace quadrimo
