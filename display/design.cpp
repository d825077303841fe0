#include "display/design.h"

#include "display/logo.h"

namespace quadrimo {
namespace {

Font face(const char* name, int pixels, Color color, bool bold = false) {
    return Font{name, points_for_pixels(pixels), bold, color};
}

Panel& panel(Component& parent, const char* name, Rect bounds, Color background) {
    Panel& p = parent.add<Panel>(name);
    p.set_bounds(bounds);
    p.set_color(background);
    p.set_font(parent.font());
    return p;
}

// Auto-size is switched on last, as when a design is loaded: the label then measures its
// caption once, in its design face and within its design width.
Label& label(Component& parent, const char* name, Rect bounds, const Font& font, const char* caption,
             Alignment alignment, bool word_wrap, bool auto_size) {
    Label& l = parent.add<Label>(name);
    l.set_bounds(bounds);
    l.set_font(font);
    l.set_alignment(alignment);
    l.set_word_wrap(word_wrap);
    l.set_caption(caption);
    l.set_auto_size(auto_size);
    return l;
}

// A team's column; side is the word its component ids carry ("Local", "Visitantes").
TeamView team_view(Component& parent, const std::string& side, const char* name_caption, Rect bounds) {
    TeamView t{};
    t.panel = &panel(parent, ("pnlPlacar" + side).c_str(), bounds, black);
    const Rect row{0, 0, bounds.width, 43};
    t.name = &label(*t.panel, ("lblPlacar" + side + "Nome").c_str(), row, face(led_counter_face, 35, lime),
                    name_caption, Alignment::Center, false, true);
    t.name->set_align(Align::Top);
    t.name_spacer = &label(*t.panel, ("lblPlacar" + side + "NomeEspaco").c_str(), {0, 43, bounds.width, 11},
                           face(digital_counter_face, 11, lime), " ", Alignment::Left, false, true);
    t.name_spacer->set_align(Align::Top);
    t.points = &label(*t.panel, ("lblPlacar" + side + "Pontos").c_str(), {0, 76, bounds.width, 70},
                      face(bold_led_board_face, 35, lime), "0", Alignment::Center, false, false);
    t.info = &label(*t.panel, ("LblPlacar" + side + "Info").c_str(), {0, 146, bounds.width, 116},
                    face(led_counter_face, 35, lime), "FALTAS: 0\r\nTEMPOS: 0", Alignment::Center, false, false);
    t.info->set_color(black);
    return t;
}

}  // namespace

FormDesign::FormDesign(TextMetrics& metrics, int width, int height) : form("FrmInicial", metrics, width, height) {
    form.set_caption("FrmInicial");
    form.set_color(black);
    form.set_font(Font{"MS Sans Serif", 8, false, black});

    start_screen = &panel(form, "pnlStart", {0, 0, 640, 480}, navy);
    start_screen->set_visible(false);
    start_title = &label(*start_screen, "lblStatus1", {0, 200, 640, 23}, face(led_counter_face, 19, lime), "INICIANDO",
                         Alignment::Center, true, true);
    start_text = &label(*start_screen, "lblStatus2", {0, 240, 640, 13}, face(led_counter_face, 11, lime), "...",
                        Alignment::Center, true, true);
    // Dark modules on light, the way readers expect them: the lime and navy of the screen,
    // inverted and of less contrast, are read by fewer phones.
    start_code = &start_screen->add<QrCode>("qrStatus");
    start_wifi_code = &start_screen->add<QrCode>("qrStatusWifi");
    for (QrCode* code : {start_code, start_wifi_code}) {
        code->set_visible(false);
        code->set_color(white);
        code->set_font_color(black);
    }
    start_wifi_text = &label(*start_screen, "lblStatusWifi", {0, 240, 640, 13}, face(led_counter_face, 11, lime), "",
                             Alignment::Center, true, false);
    start_wifi_text->set_visible(false);

    scoreboard = &panel(form, "pnlPlacar", {0, 0, 640, 480}, black);
    scoreboard->set_visible(false);
    scoreboard->set_font(face(digital_counter_face, 19, lime));
    scoreboard->set_align(Align::Client);

    sponsor_line = &label(*scoreboard, "lblPlacarMensagem", {0, 0, 640, 40}, face(led_counter_face, 19, black, true),
                          "QUADRIMO", Alignment::Center, false, false);
    sponsor_line->set_color(lime);

    teams = {team_view(*scoreboard, "Local", "LOCAL", {0, 70, 220, 400}),
             team_view(*scoreboard, "Visitantes", "VISITANTE", {420, 70, 220, 400})};

    chronometer = &panel(*scoreboard, "pnlPlacarTempo", {220, 420, 200, 50}, black);
    chronometer->set_font(scoreboard->font());
    chronometer->set_caption("00:00");

    logo_panel = &panel(*scoreboard, "pnlLogo", {195, 214, 250, 51}, black);
    logo = &logo_panel->add<Image>("imgLogo");
    logo->set_picture({logo_bmp, logo_bmp_size, 250, 61});
    logo->set_stretch(true);
    logo->set_align(Align::Client);

    // The window appears with every screen still hidden: the form alone shows its black.
    form.set_visible(true);
}

}  // namespace quadrimo
