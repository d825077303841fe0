#pragma once
// The names under which the scoreboard takes a change. A page of another site whose name its DNS
// now points at the scoreboard (DNS rebinding) is, to the browser, the scoreboard's own origin:
// its cookies, Origin and Referer all agree with the Host it sends. Only that Host tells it apart,
// so a change or a claim is taken only under a name that can be the scoreboard's own.
#include <string>
#include <string_view>
#include <vector>

namespace quadrimo {

struct OwnHostNames {
    // This machine's own name, as the system gives it.
    std::string machine;
    // Names that a venue's DNS gives the scoreboard, which look like any public name.
    std::vector<std::string> allowed;
};

// The name a Host header gives, without its port and a final dot, in small letters.
std::string host_name_in(std::string_view host_header);

// Whether a Host header names the scoreboard: no Host at all, an IP literal, a name of one label
// (localhost, the machine's name), the machine's own name, a name under a suffix kept for private
// networks (.local, .lan, .home.arpa, .internal), or one of the allowed names. A name of more than
// one label that is none of these may be another site's.
bool names_this_scoreboard(std::string_view host_header, const OwnHostNames& names);

}  // namespace quadrimo
