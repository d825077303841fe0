#include "display/screens.h"

#include "control/cp1252.h"
#include "control/lookup.h"

namespace quadrimo {
namespace {

// Round(H x p / 100): the product is exact, only the division is floating point.
int percent_of(int h, int p) {
    return static_cast<int>(round_half_even(static_cast<long double>(h * p) / 100.0L));
}

int round_to_int(long double x) { return static_cast<int>(round_half_even(x)); }

}  // namespace

void show_start_screen(FormDesign& d) {
    d.pnlPlacar->set_visible(false);
    d.pnlStart->set_align(Align::Client);
    d.pnlStart->set_visible(true);
}

std::string connection_text(std::string_view local_ip, int port) {
    std::string text = lookup("Conecte-se em");
    text += " ";
    text += "http://";
    text += local_ip;
    text += ":";
    text += std::to_string(port);
    text += " ";
    text += lookup("para iniciar o controle");
    text += ".";
    text += "\r\n\r\n";
    text += lookup("VORTELA TECNOLOGIA DA INFORMACAO");
    text += "\r\n";
    text += vortela_web_address;
    return text;
}

void set_start_texts(FormDesign& d, int width, int height, std::string_view local_ip, int port) {
    Label& title = *d.lblStatus1;
    // The new size measures the design caption first; the title is then wrapped within that
    // caption's width, which is why it is measured as two lines but drawn as one.
    title.set_font_size(percent_of(height, 10));
    title.set_caption(lookup_cp1252("PLACAR ATIVO"));
    title.set_left(0);
    title.set_width(width);
    title.set_top(height / 2 - title.height() / 2);

    Label& text = *d.lblStatus2;
    text.set_font_size(percent_of(height, 3));
    text.set_caption(utf8_to_cp1252(connection_text(local_ip, port)));
    text.set_left(0);
    text.set_width(width);
    text.set_top(title.top() + title.height() + 10);
}

void layout_scoreboard(FormDesign& d, int W, int H) {
    const long double w = W, h = H;

    Label& msg = *d.lblPlacarMensagem;
    msg.set_top(0);
    msg.set_left(0);
    msg.set_width(W);
    msg.set_font_size(percent_of(H, 5));
    msg.set_height(round_to_int(h * 8.3L / 100.0L));

    Panel& logo = *d.pnlLogo;
    logo.set_width(250);
    logo.set_height(51);
    logo.set_left(round_to_int(w / 2 - logo.width() / 2.0L));
    logo.set_top(round_to_int(h / 2 - logo.height() / 2.0L));

    Panel& home = *d.pnlPlacarLocal;
    Panel& away = *d.pnlPlacarVisitantes;
    home.set_top(msg.top() + msg.height() + 30);
    away.set_top(msg.top() + msg.height() + 30);
    home.set_left(0);
    home.set_width(round_to_int(w / 2 - 100));
    away.set_left(home.width() + 200);
    away.set_width(home.width());
    home.set_height(round_to_int(h / 1.2L));
    away.set_height(round_to_int(h / 1.2L));

    d.lblPlacarLocalNome->set_font_size(percent_of(H, 6));
    d.lblPlacarVisitantesNome->set_font_size(percent_of(H, 6));

    Label& p1 = *d.lblPlacarLocalPontos;
    Label& p2 = *d.lblPlacarVisitantesPontos;
    p1.set_left(0);
    p2.set_left(0);
    p1.set_width(home.width());
    p2.set_width(away.width());
    p1.set_font_size(percent_of(H, 25));
    p2.set_font_size(percent_of(H, 25));
    // The spacers have not been arranged yet, so this reads their design top.
    const Label& s1 = *d.lblPlacarLocalNomeEspaco;
    const Label& s2 = *d.lblPlacarVisitantesNomeEspaco;
    p1.set_top(round_to_int(static_cast<long double>(s1.top() + s1.height()) * 1.4L));
    p2.set_top(round_to_int(static_cast<long double>(s2.top() + s2.height()) * 1.4L));
    p1.set_height(2 * p1.font().size);
    p2.set_height(2 * p2.font().size);

    auto place_info = [&](Label& info, const Panel& team, const Label& points) {
        info.set_font_size(percent_of(H, 5));
        info.set_left(0);
        info.set_width(team.width());
        info.set_top(points.top() + points.height());
        info.set_height(round_to_int(info.font().size * 3.3L));
    };
    place_info(*d.LblPlacarLocalInfo, home, p1);
    place_info(*d.LblPlacarVisitantesInfo, away, p2);

    Panel& clock = *d.pnlPlacarTempo;
    clock.set_font_size(percent_of(H, 10));
    clock.set_height(2 * clock.font().size);
    clock.set_width(percent_of(H, 50));
    clock.set_left(round_to_int(w / 2 - clock.width() / 2.0L));
    clock.set_top(H - clock.height() - 10);

    d.lblPlacarLocalNomeEspaco->set_caption("");
    d.lblPlacarVisitantesNomeEspaco->set_caption("");
}

}  // namespace quadrimo
