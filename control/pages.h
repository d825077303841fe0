#pragma once
// The four pages of the controller's browser. Each is its lines in order, each followed by CR LF,
// in Windows-1252; the looked-up parts go through the translator on every build.
#include <cstddef>
#include <string>
#include <string_view>

#include "control/translator.h"

namespace quadrimo {

std::string start_page(const Translator& t);
std::string access_denied_page(const Translator& t);
// For a request that another site's page made the browser send: says that nothing was changed.
std::string other_site_page(const Translator& t);
// For a change or a claim sent under a host name that is not the scoreboard's (see host_names.h):
// names it, says that nothing was changed and how a venue allows it.
std::string foreign_host_page(const Translator& t, std::string_view host_name);

// What a follower display answers every request with: which scoreboard's game it shows (leader, its
// view address as host[:port]) with a link to that scoreboard's live page, and where the game is
// controlled.
std::string follower_page(const Translator& t, std::string_view leader);
// For a change asked from the controller's address without the credential that the controller's
// browser holds (a page of another site that sent no mark, another browser on the same address):
// says that nothing was changed, and leads back to the menu.
std::string missing_credential_page(const Translator& t);
// A section for each team with its three counters up and down, then both names and the
// chronometer; each button sends the keyword of its field.
std::string menu_page(const Translator& t);
// The prompt for a team's name (home_team or visiting_team); its text input sends the keyword
// that sets that name.
std::string name_prompt_page(std::size_t team, const Translator& t);

}  // namespace quadrimo
