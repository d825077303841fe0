#include "app/i18n/translate_component.h"

#include <string>

#include "base/cp1252.h"

namespace quadrimo {

void translate_texts(Component& root, const Translator& translator) {
    for_each_component(root, [&translator](Component& component) {
        // Captions hold Windows-1252 and the catalogue speaks UTF-8.
        if (component.has_caption() && !component.caption().empty()) {
            const std::string text = cp1252_to_utf8(component.caption());
            const std::string translated = translator.lookup(text);
            if (translated != text) component.set_caption(utf8_to_cp1252(translated));
        }
        // Face names are UTF-8 already: that is how fontconfig takes them.
        const std::string face = component.font().face;
        if (!face.empty()) {
            std::string translated = translator.lookup(face);
            if (translated != face) component.set_font_face(std::move(translated));
        }
    });
}

}  // namespace quadrimo
