#pragma once
// The main window's form as designed: every component with its id, parent, colours, faces, sizes
// and design captions, before translation and before the layout places anything. The ids
// ("lblPlacarLocalNome" ...) are what translation and tests know the components by; the members
// are named after what they show.
#include <array>

#include "control/fields.h"
#include "display/components.h"
#include "display/qr_code.h"
#include "display/text_metrics.h"

namespace quadrimo {

inline constexpr const char* digital_counter_face = "Digital Counter 7";
inline constexpr const char* led_counter_face = "LED Counter 7";
inline constexpr const char* bold_led_board_face = "Bold LED Board-7";

// One team's column of the scoreboard.
struct TeamView {
    Panel* panel;
    Label* name;
    Label* name_spacer;  // keeps the points below the name until the layout blanks it
    Label* points;
    Label* info;  // fouls and "tempos", two lines
};

struct FormDesign {
    // width x height is the primary display's full size; the form fills it. The labels measure
    // their design captions here, so the faces in use at this moment give the spacers' heights.
    FormDesign(TextMetrics& metrics, int width, int height);
    FormDesign(const FormDesign&) = delete;
    FormDesign& operator=(const FormDesign&) = delete;

    Form form;

    Panel* start_screen;
    Label* start_title;
    Label* start_text;   // where to connect
    QrCode* start_code;  // the same address for a phone's camera; hidden until there is one
    // The hall's Wi-Fi where the scoreboard is its access point; hidden while no network is known.
    Label* start_wifi_text;
    QrCode* start_wifi_code;

    Panel* scoreboard;
    Label* sponsor_line;
    std::array<TeamView, 2> teams;  // home_team, visiting_team
    Panel* chronometer;
    Panel* logo_panel;
    Image* logo;
};

}  // namespace quadrimo
