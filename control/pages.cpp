/*
 * Builds complete HTML documents as strings and keeps nothing between calls. Each public function
 * lists its body lines and hands them to page(), which puts the shared head and closing tags
 * around them and has join() end the lines. Accented wording goes through lookup_cp1252; the
 * literals outside it are ASCII and so read the same in Windows-1252. What the buttons send comes
 * back to RequestHandler, which matches it after normalise_params has turned it into capitals. The
 * handler builds the pages that take no host name once and reuses them, so nothing of a running
 * game may enter them.
 */
#include "pages.h"

#include <vector>

#include "control/fields.h"

namespace quadrimo {
namespace {

// The last line gets its CR LF too: "<html>" and "</html>" give 17 bytes, 6 + 2 + 7 + 2.
std::string join(const std::vector<std::string>& lines) {
    std::string page;
    for (const std::string& line : lines) {
        page += line;
        page += "\r\n";
    }
    return page;
}

// The full-width green button that every menu form carries; the points buttons are larger.
std::string menu_button(std::string_view name, std::string_view value, const std::string& caption, bool large) {
    // Each button is a form of its own, so a press sends just its one hidden name=value pair; the
    // submit input has no name and adds nothing. The form has no action, so the browser sends it
    // to the address of the page it is on.
    return std::string("      <form method=\"GET\"><input type=\"hidden\" name=\"") + std::string(name) +
           "\" value=\"" + std::string(value) + "\"><input type=\"submit\" value=\"" + caption +
           "\" style=\"font-family:verdana;" + (large ? "font-size:1.2em;" : "") +
           "width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>";
}

std::string title_line(const Translator& t) {
    return "    <title>VORTELA - " + t.lookup_cp1252("TELORIA") + "</title>";
}

// A field's parameter name as the page's forms send it.
std::string parameter_name(const Field& field) {
    // Small letters are only how the page writes it: normalise_params turns them back into
    // capitals before the keyword is looked up, so "NOME-VISITANTE" goes out as "nome-visitante"
    // and still matches. Digits and hyphens pass unchanged.
    std::string name(field.keyword);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

std::string heading(const std::string& text) {
    return "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">" + text + "</h1>";
}

const char* const kViewport = "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">";
// Opened here and closed by page(), so the two have to change together.
const char* const kBody = "  <body style=\"margin:0;padding:50px;background:#000;\">";

// The head and the body around the given lines of the body; only the start page declares its
// character set.
std::string page(const Translator& t, const std::vector<std::string>& body, bool declares_charset = false) {
    std::vector<std::string> lines = {"<html>", "  <head>"};
    if (declares_charset) lines.push_back("    <meta charset=\"UTF-8\">");
    lines.insert(lines.end(), {title_line(t), kViewport, "  </head>", kBody});
    lines.insert(lines.end(), body.begin(), body.end());
    lines.insert(lines.end(), {"  </body>", "</html>"});
    return join(lines);
}

}  // namespace

std::string start_page(const Translator& t) {
    // The handler takes the claim only when the whole parameter text equals "INICIAR=1" after
    // capitals are made. The hidden field must therefore stay iniciar=1 and the submit input must
    // stay without a name, since a second parameter would spoil the match.
    return page(t,
                {
                    heading(t.lookup_cp1252("TELORIA")),
                    "    <br><br>",
                    "    <form method=\"GET\" action=\"/\">",
                    "      <input type=\"hidden\" name=\"iniciar\" value=\"1\" />",
                    "      <input type=\"submit\" value=\"" + t.lookup_cp1252("INICIAR") +
                        "\" style=\"font-family:verdana;font-size:1.2em;width:100%;border:0;padding:10px;"
                        "background:#7FFF00;color:#000;font-weight:bold;\" />",
                    "    </form>",
                },
                true);
}

std::string access_denied_page(const Translator& t) {
    return page(t, {
                       heading(t.lookup_cp1252("TELORIA")),
                       "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">" +
                           t.lookup_cp1252("ACESSO NEGADO") + "</h3>",
                   });
}

std::string other_site_page(const Translator& t) {
    return page(t, {
                       heading(t.lookup_cp1252("TELORIA")),
                       "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">" +
                           t.lookup_cp1252("PEDIDO RECUSADO") + "</h3>",
                       "    <p style=\"font-family:verdana;color:#FFFFFF;text-align:center;\">" +
                           t.lookup_cp1252("ESTE PEDIDO VEIO DE OUTRO SITE. NADA FOI ALTERADO NO PLACAR.") + "</p>",
                   });
}

namespace {

// Only the characters of a host name, and those of also, are shown as they are.
std::string plain_host(std::string_view host_name, std::string_view also = {}) {
    std::string name;
    for (const char c : host_name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || also.find(c) != std::string_view::npos;
        name += plain ? c : '?';
    }
    return name;
}

}  // namespace

std::string follower_page(const Translator& t, std::string_view leader) {
    // An address with its port, in brackets for IPv6.
    const std::string address = plain_host(leader, ":[]");
    const std::string paragraph = "    <p style=\"font-family:verdana;color:#FFFFFF;text-align:center;\">";
    return page(t, {
                       heading(t.lookup_cp1252("TELORIA")),
                       "    <h3 style=\"font-family:verdana;color:#00FF00;text-align:center;\">" +
                           t.lookup_cp1252("PLACAR SEGUIDOR") + "</h3>",
                       paragraph + t.lookup_cp1252("ESTE PLACAR MOSTRA O JOGO DO PLACAR EM") + " <a href=\"http://" +
                           address + "/\" style=\"color:#00FF00;\">" + address + "</a></p>",
                       paragraph + t.lookup_cp1252("O JOGO É CONTROLADO NA PORTA 1022 DAQUELE PLACAR.") + "</p>",
                   });
}

std::string foreign_host_page(const Translator& t, std::string_view host_name) {
    // The name comes from the request.
    const std::string name = plain_host(host_name);
    const std::string paragraph = "    <p style=\"font-family:verdana;color:#FFFFFF;text-align:center;\">";
    return page(t, {
                       heading(t.lookup_cp1252("TELORIA")),
                       "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">" +
                           t.lookup_cp1252("PEDIDO RECUSADO") + "</h3>",
                       paragraph + t.lookup_cp1252("O NOME") + " " + name + " " +
                           t.lookup_cp1252("NÃO É UM NOME DESTE PLACAR. NADA FOI ALTERADO.") + "</p>",
                       paragraph + t.lookup_cp1252("USE O ENDEREÇO MOSTRADO NA TELA DO PLACAR, OU INICIE O PLACAR COM") +
                           " --allow-host " + name + "</p>",
                   });
}

std::string missing_credential_page(const Translator& t) {
    // The form has no named input, so its button asks for "/" without parameters, which the
    // handler answers with the menu when the peer is the controller. Elements are separated by
    // commas and each becomes one line; neighbouring literals without a comma run together into
    // one.
    return page(
        t,
        {
            heading(t.lookup_cp1252("TELORIA")),
            "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">" +
                t.lookup_cp1252("PEDIDO RECUSADO") + "</h3>",
            "    <p style=\"font-family:verdana;color:#FFFFFF;text-align:center;\">" +
                t.lookup_cp1252("ESTE PEDIDO NÃO VEIO DO MENU DO NAVEGADOR QUE CONTROLA O PLACAR. NADA FOI ALTERADO.") +
                "</p>",
            "    <form method=\"GET\" action=\"/\">",
            "      <input type=\"submit\" value=\"" + t.lookup_cp1252("VOLTAR AO MENU") +
                "\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#7FFF00;color:#000;"
                "font-weight:bold;\">",
            "    </form>",
        });
}

std::string menu_page(const Translator& t) {
    // One row for each counter. The member pointer lets the same row serve both teams, as
    // team_field pairs it with the team to find the field and thus the keyword. The captions are
    // looked up once here and used for both teams.
    const struct {
        std::string Team::*member;
        std::string up, down;
        bool large;
    } steps[] = {
        {&Team::points, t.lookup_cp1252("PONTOS [+]"), t.lookup_cp1252("PONTOS [-]"), true},
        {&Team::fouls, t.lookup_cp1252("FALTAS [+]"), t.lookup_cp1252("FALTAS [-]"), false},
        {&Team::timeouts, t.lookup_cp1252("TEMPO [+]"), t.lookup_cp1252("TEMPO [-]"), false},
    };
    // Both arrays are indexed by home_team and visiting_team, so those constants have to stay
    // within 0 and 1 and in the order of the captions.
    const std::string team_headings[] = {t.lookup_cp1252("EQUIPE 1"), t.lookup_cp1252("EQUIPE 2")};
    const std::string name_buttons[] = {t.lookup_cp1252("NOME DA EQUIPE 1"), t.lookup_cp1252("NOME DA EQUIPE 2")};

    std::vector<std::string> lines;
    for (std::size_t team : {home_team, visiting_team}) {
        lines.push_back(heading(team_headings[team]));
        for (const auto& step : steps) {
            // Up and down share the parameter name and differ in the value alone. The handler
            // counts up for "MA" and down for any other value, so a misspelt "MA" would silently
            // count down.
            const std::string name = parameter_name(team_field(team, step.member));
            lines.push_back(menu_button(name, "MA", step.up, step.large));
            lines.push_back(menu_button(name, "ME", step.down, step.large));
        }
    }
    lines.push_back(heading(t.lookup_cp1252("SISTEMA")));
    // For a name field the value "OK" asks for the prompt page instead of storing a name.
    for (std::size_t team : {home_team, visiting_team})
        lines.push_back(menu_button(parameter_name(team_field(team, &Team::name)), "OK", name_buttons[team], false));
    // The handler resets the chronometer on its keyword alone and does not read the value; "OK"
    // merely fills the pair.
    lines.push_back(menu_button(parameter_name(chronometer_field), "OK", t.lookup_cp1252("ZERAR CRONÔMETRO"), false));
    return page(t, lines);
}

std::string name_prompt_page(std::size_t team, const Translator& t) {
    // The text input carries the same parameter name as the menu's name button, but with the typed
    // text as its value, which the handler decodes and stores. The uppercase style changes only
    // what is shown while typing: the browser sends the letters as typed, and decode_name makes
    // the capitals.
    return page(t, {
                       "      <form method=\"GET\">",
                       "        <input type=\"text\" name=\"" + parameter_name(team_field(team, &Team::name)) +
                           "\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#FFF;"
                           "color:#000;font-weight:bold;text-transform:uppercase;\">",
                       "        <br><br>",
                       "        <input type=\"submit\" value=\"OK\" style=\"font-family:verdana;width:100%;border:0;"
                       "padding:10px;background:#7FFF00;color:#000;font-weight:bold;\">",
                       "      </form>",
                   });
}

}  // namespace quadrimo
