/*
 * Replaces a component's text and records each replacement, even by an equal text.
 */
#include "platform/text.h"

#include "platform/engine.h"

namespace ts {

void Text::bind(Binder<Text>& b) { TS_FIELD(b, text); }
TS_REGISTER_COMPONENT(Text)

void Text::set_text(std::string t) {
    text = std::move(t);
    engine().record<EffectKind::Text>(object(), text);
}

}  // namespace ts
