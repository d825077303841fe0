#pragma once
// The translation of the form's design texts, applied once when the form is created.
#include "control/translator.h"
#include "display/components.h"

namespace quadrimo {

// Visits the component and everything it owns, and puts each non-empty caption and each font's
// face name through the translator, setting it only where the lookup changes it. Names are never
// touched. A translated face name makes that component draw in the translated face.
void translate_texts(Component& root, const Translator& translator);

}  // namespace quadrimo
