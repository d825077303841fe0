#include "display/screens.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/cp1252.h"

namespace quadrimo {
namespace {

// Round(H x p / 100): the product is exact, only the division is floating point.
int percent_of(int h, int p) { return static_cast<int>(round_half_even(static_cast<long double>(h * p) / 100.0L)); }

int round_to_int(long double x) { return static_cast<int>(round_half_even(x)); }

}  // namespace

void show_start_screen(FormDesign& d) {
    d.scoreboard->set_visible(false);
    d.start_screen->set_align(Align::Client);
    d.start_screen->set_visible(true);
}

std::string connection_address(std::string_view local_ip, int port) {
    std::string address = "http://";
    address += local_ip;
    address += ":";
    address += std::to_string(port);
    return address;
}

std::string connection_text(std::string_view local_ip, int port, const Translator& t) {
    std::string text = t.lookup("Conecte-se em");
    text += " ";
    text += connection_address(local_ip, port);
    text += " ";
    text += t.lookup("para iniciar o controle");
    text += ".";
    text += "\r\n\r\n";
    text += t.lookup("VORTELA TECNOLOGIA DA INFORMACAO");
    text += "\r\n";
    text += vortela_web_address;
    return text;
}

void set_start_texts(FormDesign& d, int width, int height, std::string_view local_ip, int port, const Translator& t,
                     const std::optional<WifiNetwork>& wifi) {
    Label& title = *d.start_title;
    // The new size measures the design caption first; the title is then wrapped within that
    // caption's width, which is why it is measured as two lines but drawn as one.
    title.set_font_size(percent_of(height, 10));
    title.set_caption(t.lookup_cp1252("PLACAR ATIVO"));
    title.set_left(0);
    title.set_width(width);
    title.set_top(height / 2 - title.height() / 2);

    Label& wifi_line = *d.start_wifi_text;
    wifi_line.set_font_size(percent_of(height, 3));
    wifi_line.set_caption(wifi ? utf8_to_cp1252(wifi_text(*wifi, t)) : std::string());
    // Measured at the width it is drawn at: the connection text starts right under its last line.
    int wifi_height = 0;
    if (wifi) {
        TextMetrics& metrics = d.form.metrics();
        const auto lines = layout_lines(metrics, wifi_line.font(), wifi_line.caption(), width, true);
        wifi_height = static_cast<int>(lines.size()) * metrics.line_height(wifi_line.font());
    }
    wifi_line.set_bounds({0, title.top() + title.height() + 10, width, wifi_height});
    wifi_line.set_visible(wifi.has_value());

    Label& text = *d.start_text;
    text.set_font_size(percent_of(height, 3));
    text.set_caption(utf8_to_cp1252(connection_text(local_ip, port, t)));
    text.set_left(0);
    text.set_width(width);
    text.set_top(wifi ? wifi_line.top() + wifi_line.height() : title.top() + title.height() + 10);

    d.start_code->set_text(local_ip.empty() ? "" : connection_address(local_ip, port));
    d.start_wifi_code->set_text(wifi ? wifi_code_payload(*wifi) : "");
    place_connection_codes(d, width, height);
}

void place_connection_codes(FormDesign& d, int width, int height) {
    // Left to right as a phone uses them: join the network, then open the address.
    std::vector<QrCode*> codes;
    for (QrCode* code : {d.start_wifi_code, d.start_code}) {
        if (code->side() > 0) codes.push_back(code);
        else code->set_visible(false);
    }
    if (codes.empty()) return;
    // The margin keeps the codes off the title, apart from each other and inside the picture of a
    // television that crops its edges. A module drawn over a fraction of a pixel would blur into
    // its neighbours.
    const int margin = percent_of(height, 3);
    const int band = d.start_title->top();
    const int count = static_cast<int>(codes.size());
    const int share = std::min(band - 2 * margin, (width - (count + 1) * margin) / count);
    std::vector<int> sizes;
    int row_width = -margin;
    for (const QrCode* code : codes) {
        const int pixels_per_module = share / code->side();
        sizes.push_back(pixels_per_module < 1 ? 0 : pixels_per_module * code->side());
        if (sizes.back() > 0) row_width += sizes.back() + margin;
    }
    int left = (width - row_width) / 2;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int size = sizes[i];
        if (size == 0) {
            codes[i]->set_visible(false);
            continue;
        }
        codes[i]->set_bounds({left, (band - size) / 2, size, size});
        codes[i]->set_visible(true);
        left += size + margin;
    }
}

void layout_scoreboard(FormDesign& d, int W, int H) {
    const long double w = W, h = H;

    Label& msg = *d.sponsor_line;
    msg.set_top(0);
    msg.set_left(0);
    msg.set_width(W);
    msg.set_font_size(percent_of(H, 5));
    msg.set_height(round_to_int(h * 8.3L / 100.0L));

    Panel& logo = *d.logo_panel;
    logo.set_width(250);
    logo.set_height(51);
    logo.set_left(round_to_int(w / 2 - logo.width() / 2.0L));
    logo.set_top(round_to_int(h / 2 - logo.height() / 2.0L));

    // The visitors' column starts 200 pixels after the home team's, both as wide.
    const int column_width = round_to_int(w / 2 - 100);
    const int column_left[] = {0, column_width + 200};
    for (std::size_t i = 0; i < d.teams.size(); ++i) {
        const TeamView& team = d.teams[i];
        Panel& column = *team.panel;
        column.set_top(msg.top() + msg.height() + 30);
        column.set_left(column_left[i]);
        column.set_width(column_width);
        column.set_height(round_to_int(h / 1.2L));

        team.name->set_font_size(percent_of(H, 6));

        Label& points = *team.points;
        points.set_left(0);
        points.set_width(column.width());
        points.set_font_size(percent_of(H, 25));
        // The spacer has not been arranged yet, so this reads its design top, and the points
        // start 76 pixels below the panel's top on every screen. The name's font grows with the
        // screen, and the opaque points label would cut off the bottom of a name line taller
        // than that (the Ç's cedilla, the foot of a J): there the points start just under it.
        const Label& spacer = *team.name_spacer;
        const Label& name = *team.name;
        const int under_spacer = round_to_int(static_cast<long double>(spacer.top() + spacer.height()) * 1.4L);
        points.set_top(std::max(under_spacer, name.top() + name.height()));
        points.set_height(2 * points.font().size);

        Label& info = *team.info;
        info.set_font_size(percent_of(H, 5));
        info.set_left(0);
        info.set_width(column.width());
        info.set_top(points.top() + points.height());
        info.set_height(round_to_int(info.font().size * 3.3L));
    }

    Panel& clock = *d.chronometer;
    clock.set_font_size(percent_of(H, 10));
    clock.set_height(2 * clock.font().size);
    clock.set_width(percent_of(H, 50));
    clock.set_left(round_to_int(w / 2 - clock.width() / 2.0L));
    clock.set_top(H - clock.height() - 10);

    for (const TeamView& team : d.teams) team.name_spacer->set_caption("");
}

}  // namespace quadrimo
