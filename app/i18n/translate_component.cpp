#include "app/i18n/translate_component.h"

#include <string>

#include "control/cp1252.h"
#include "control/lookup.h"

namespace quadrimo {

void TranslateComponent(Component& root) {
    for_each_component(root, [](Component& component) {
        // Captions hold Windows-1252 and the catalogue speaks UTF-8.
        if (component.has_caption() && !component.caption().empty()) {
            const std::string text = cp1252_to_utf8(component.caption());
            const std::string translated = lookup(text);
            if (translated != text) component.set_caption(utf8_to_cp1252(translated));
        }
        // Face names are UTF-8 already: that is how fontconfig takes them.
        const std::string face = component.font().face;
        if (!face.empty()) {
            std::string translated = lookup(face);
            if (translated != face) component.set_font_face(std::move(translated));
        }
    });
}

}  // namespace quadrimo
