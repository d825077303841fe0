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

struct Team {
    Panel* panel;
    Label *name, *spacer, *points, *info;
};

Team team(Component& parent, const char* side, Rect bounds) {
    std::string p = std::string("pnlPlacar") + side;
    Team t{};
    t.panel = &panel(parent, p.c_str(), bounds, black);
    Rect row{0, 0, bounds.width, 43};
    t.name = &label(*t.panel, ("lblPlacar" + std::string(side) + "Nome").c_str(), row,
                    face(led_counter_face, 35, lime), side == std::string("Local") ? "LOCAL" : "VISITANTE",
                    Alignment::Center, false, true);
    t.name->set_align(Align::Top);
    t.spacer = &label(*t.panel, ("lblPlacar" + std::string(side) + "NomeEspaco").c_str(),
                      {0, 43, bounds.width, 11}, face(digital_counter_face, 11, lime), " ",
                      Alignment::Left, false, true);
    t.spacer->set_align(Align::Top);
    t.points = &label(*t.panel, ("lblPlacar" + std::string(side) + "Pontos").c_str(),
                      {0, 76, bounds.width, 70}, face(bold_led_board_face, 35, lime), "0",
                      Alignment::Center, false, false);
    t.info = &label(*t.panel, ("LblPlacar" + std::string(side) + "Info").c_str(),
                    {0, 146, bounds.width, 116}, face(led_counter_face, 35, lime),
                    "FALTAS: 0\r\nTEMPOS: 0", Alignment::Center, false, false);
    t.info->set_color(black);
    return t;
}

}  // namespace

FormDesign::FormDesign(TextMetrics& metrics, int width, int height)
    : form("FrmInicial", metrics, width, height) {
    form.set_caption("FrmInicial");
    form.set_color(black);
    form.set_font(Font{"MS Sans Serif", 8, false, black});

    pnlStart = &panel(form, "pnlStart", {0, 0, 640, 480}, navy);
    pnlStart->set_visible(false);
    lblStatus1 = &label(*pnlStart, "lblStatus1", {0, 200, 640, 23}, face(led_counter_face, 19, lime),
                        "INICIANDO", Alignment::Center, true, true);
    lblStatus2 = &label(*pnlStart, "lblStatus2", {0, 240, 640, 13}, face(led_counter_face, 11, lime),
                        "...", Alignment::Center, true, true);

    pnlPlacar = &panel(form, "pnlPlacar", {0, 0, 640, 480}, black);
    pnlPlacar->set_visible(false);
    pnlPlacar->set_font(face(digital_counter_face, 19, lime));
    pnlPlacar->set_align(Align::Client);

    lblPlacarMensagem = &label(*pnlPlacar, "lblPlacarMensagem", {0, 0, 640, 40},
                               face(led_counter_face, 19, black, true), "QUADRIMO", Alignment::Center,
                               false, false);
    lblPlacarMensagem->set_color(lime);

    Team home = team(*pnlPlacar, "Local", {0, 70, 220, 400});
    pnlPlacarLocal = home.panel;
    lblPlacarLocalNome = home.name;
    lblPlacarLocalNomeEspaco = home.spacer;
    lblPlacarLocalPontos = home.points;
    LblPlacarLocalInfo = home.info;

    Team visitors = team(*pnlPlacar, "Visitantes", {420, 70, 220, 400});
    pnlPlacarVisitantes = visitors.panel;
    lblPlacarVisitantesNome = visitors.name;
    lblPlacarVisitantesNomeEspaco = visitors.spacer;
    lblPlacarVisitantesPontos = visitors.points;
    LblPlacarVisitantesInfo = visitors.info;

    pnlPlacarTempo = &panel(*pnlPlacar, "pnlPlacarTempo", {220, 420, 200, 50}, black);
    pnlPlacarTempo->set_font(pnlPlacar->font());
    pnlPlacarTempo->set_caption("00:00");

    pnlLogo = &panel(*pnlPlacar, "pnlLogo", {195, 214, 250, 51}, black);
    imgLogo = &pnlLogo->add<Image>("imgLogo");
    imgLogo->set_picture({logo_jpeg, logo_jpeg_size, 250, 61});
    imgLogo->set_stretch(true);
    imgLogo->set_align(Align::Client);

    // The window appears with every screen still hidden: the form alone shows its black.
    form.set_visible(true);
}

}  // namespace quadrimo
