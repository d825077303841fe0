#include "pages.h"

#include <initializer_list>

#include "lookup.h"

namespace quadrimo {
namespace {

std::string join(std::initializer_list<std::string> lines) {
    std::string page;
    for (const std::string& line : lines) {
        page += line;
        page += "\r\n";
    }
    return page;
}

// The full-width green button that every menu form carries; the points buttons are larger.
std::string menu_button(std::string_view name, std::string_view value, const std::string& caption,
                        bool large) {
    return std::string("      <form method=\"GET\"><input type=\"hidden\" name=\"") + std::string(name) +
           "\" value=\"" + std::string(value) + "\"><input type=\"submit\" value=\"" + caption +
           "\" style=\"font-family:verdana;" + (large ? "font-size:1.2em;" : "") +
           "width:100%;border:0;padding:10px;background:#7FFF00;color:#000;font-weight:bold;\"></form>";
}

std::string title_line() { return "    <title>VORTELA - " + lookup_cp1252("TELORIA") + "</title>"; }

std::string heading(const std::string& text) {
    return "    <h1 style=\"font-family:verdana;color:#7FFF00;text-align:center;\">" + text + "</h1>";
}

const char* const kViewport =
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">";
const char* const kBody = "  <body style=\"margin:0;padding:50px;background:#000;\">";

}  // namespace

std::string start_page() {
    return join({
        "<html>",
        "  <head>",
        "    <meta charset=\"UTF-8\">",
        title_line(),
        kViewport,
        "  </head>",
        kBody,
        heading(lookup_cp1252("TELORIA")),
        "    <br><br>",
        "    <form method=\"GET\" action=\"/\">",
        "      <input type=\"hidden\" name=\"iniciar\" value=\"1\" />",
        "      <input type=\"submit\" value=\"" + lookup_cp1252("INICIAR") +
            "\" style=\"font-family:verdana;font-size:1.2em;width:100%;border:0;padding:10px;"
            "background:#7FFF00;color:#000;font-weight:bold;\" />",
        "    </form>",
        "  </body>",
        "</html>",
    });
}

std::string access_denied_page() {
    return join({
        "<html>",
        "  <head>",
        title_line(),
        kViewport,
        "  </head>",
        kBody,
        heading(lookup_cp1252("TELORIA")),
        "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">" +
            lookup_cp1252("ACESSO NEGADO") + "</h3>",
        "  </body>",
        "</html>",
    });
}

std::string other_site_page() {
    return join({
        "<html>",
        "  <head>",
        title_line(),
        kViewport,
        "  </head>",
        kBody,
        heading(lookup_cp1252("TELORIA")),
        "    <h3 style=\"font-family:verdana;color:#FF0000;text-align:center;\">" +
            lookup_cp1252("PEDIDO RECUSADO") + "</h3>",
        "    <p style=\"font-family:verdana;color:#FFFFFF;text-align:center;\">" +
            lookup_cp1252("ESTE PEDIDO VEIO DE OUTRO SITE. NADA FOI ALTERADO NO PLACAR.") + "</p>",
        "  </body>",
        "</html>",
    });
}

std::string HTMLMenu() {
    return join({
        "<html>",
        "  <head>",
        title_line(),
        kViewport,
        "  </head>",
        kBody,
        heading(lookup_cp1252("EQUIPE 1")),
        menu_button("pontos1", "MA", lookup_cp1252("PONTOS [+]"), true),
        menu_button("pontos1", "ME", lookup_cp1252("PONTOS [-]"), true),
        menu_button("faltas1", "MA", lookup_cp1252("FALTAS [+]"), false),
        menu_button("faltas1", "ME", lookup_cp1252("FALTAS [-]"), false),
        menu_button("tempos1", "MA", lookup_cp1252("TEMPO [+]"), false),
        menu_button("tempos1", "ME", lookup_cp1252("TEMPO [-]"), false),
        heading(lookup_cp1252("EQUIPE 2")),
        menu_button("pontos2", "MA", lookup_cp1252("PONTOS [+]"), true),
        menu_button("pontos2", "ME", lookup_cp1252("PONTOS [-]"), true),
        menu_button("faltas2", "MA", lookup_cp1252("FALTAS [+]"), false),
        menu_button("faltas2", "ME", lookup_cp1252("FALTAS [-]"), false),
        menu_button("tempos2", "MA", lookup_cp1252("TEMPO [+]"), false),
        menu_button("tempos2", "ME", lookup_cp1252("TEMPO [-]"), false),
        heading(lookup_cp1252("SISTEMA")),
        menu_button("nome-casa", "OK", lookup_cp1252("NOME DA EQUIPE 1"), false),
        menu_button("nome-visitante", "OK", lookup_cp1252("NOME DA EQUIPE 2"), false),
        menu_button("placar-zerar", "OK", lookup_cp1252("ZERAR CRONÔMETRO"), false),
        "  </body>",
        "</html>",
    });
}

std::string HTMLPrompt(std::string_view field) {
    return join({
        "<html>",
        "  <head>",
        title_line(),
        kViewport,
        "  </head>",
        kBody,
        "      <form method=\"GET\">",
        "        <input type=\"text\" name=\"" + std::string(field) +
            "\" style=\"font-family:verdana;width:100%;border:0;padding:10px;background:#FFF;"
            "color:#000;font-weight:bold;text-transform:uppercase;\">",
        "        <br><br>",
        "        <input type=\"submit\" value=\"OK\" style=\"font-family:verdana;width:100%;border:0;"
        "padding:10px;background:#7FFF00;color:#000;font-weight:bold;\">",
        "      </form>",
        "  </body>",
        "</html>",
    });
}

}  // namespace quadrimo
