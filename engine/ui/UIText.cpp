// Text widget settings.
#include "engine/ui/UIText.h"

namespace kerb {

// Makes the text widget's settings loadable by name and offers SetText as an operation, so that a
// wired call can replace the text.
KERB_REGISTER_COMPONENT(UIText)

void UIText::Reflect(ClassBuilder<UIText>& c) {
  ReflectGraphic(c);
  c.Field("text", &UIText::text)
      .Field("fontSize", &UIText::fontSize)
      .Field("alignment", &UIText::alignment)
      .Field("fontStyle", &UIText::fontStyle)
      .Field("font", &UIText::font)
      .Field("lineSpacing", &UIText::lineSpacing)
      .Operation("SetText", &UIText::SetText);
}

}  // namespace kerb
