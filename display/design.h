#pragma once
// The form TFrmInicial as designed: every component with its name, parent, colours, faces,
// sizes and design captions, before translation and before the layout places anything.
#include "display/components.h"
#include "display/text_metrics.h"

namespace quadrimo {

inline constexpr const char* digital_counter_face = "Digital Counter 7";
inline constexpr const char* led_counter_face = "LED Counter 7";
inline constexpr const char* bold_led_board_face = "Bold LED Board-7";

struct FormDesign {
    // width x height is the primary display's full size; the form fills it. The labels measure
    // their design captions here, so the faces in use at this moment give the spacers' heights.
    FormDesign(TextMetrics& metrics, int width, int height);
    FormDesign(const FormDesign&) = delete;
    FormDesign& operator=(const FormDesign&) = delete;

    Form form;  // FrmInicial

    Panel* pnlStart;
    Label* lblStatus1;
    Label* lblStatus2;

    Panel* pnlPlacar;
    Label* lblPlacarMensagem;
    Panel* pnlPlacarLocal;
    Label* lblPlacarLocalNome;
    Label* lblPlacarLocalNomeEspaco;
    Label* lblPlacarLocalPontos;
    Label* LblPlacarLocalInfo;
    Panel* pnlPlacarVisitantes;
    Label* lblPlacarVisitantesNome;
    Label* lblPlacarVisitantesNomeEspaco;
    Label* lblPlacarVisitantesPontos;
    Label* LblPlacarVisitantesInfo;
    Panel* pnlPlacarTempo;
    Panel* pnlLogo;
    Image* imgLogo;
};

}  // namespace quadrimo
