#pragma once
// The four pages of the controller's browser. Each is its lines in order, each followed by CR LF,
// in Windows-1252; the looked-up parts go through the translation lookup on every build.
#include <string>
#include <string_view>

namespace quadrimo {

std::string start_page();
std::string access_denied_page();
// For a request that another site's page made the browser send: says that nothing was changed.
std::string other_site_page();
std::string HTMLMenu();
// field goes into the text input's name unchanged: "nome-casa" or "nome-visitante".
std::string HTMLPrompt(std::string_view field);

}  // namespace quadrimo
