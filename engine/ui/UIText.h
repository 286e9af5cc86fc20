// A line or block of text on a widget.
#pragma once

#include "engine/ui/Graphic.h"

namespace kerb {

// Holds a text widget's string, font, style and placement as plain fields, with defaults for
// whatever is not set.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
// The numbers must match the enum's order, which runs row by row: value / 3 is the row and value %
// 3 the column, so MiddleRight, 5, is row 1, column 2.
KERB_ENUM_NAMES(TextAnchor, {"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
                {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8})
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
KERB_ENUM_NAMES(FontStyle, {"Normal", 0}, {"Bold", 1}, {"Italic", 2}, {"BoldAndItalic", 3})

class UIText : public Graphic {
  KERB_COMPONENT(UIText)
 public:
  std::string text;
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  FontStyle fontStyle = FontStyle::Normal;
  std::string font = "DejaVuSans";
  float lineSpacing = 1;

  static void Reflect(ClassBuilder<UIText>& c);

  void SetText(std::string t) { text = std::move(t); }
};

}  // namespace kerb
