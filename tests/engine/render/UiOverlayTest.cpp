// The interface keeps a drawn batch that comes out the same on the next frame: every kind of
// change must still show on the frame it is made, what did not change must keep showing, and a
// batch no longer painted must be gone on that frame.
#include <gtest/gtest.h>

#include <functional>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIText.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using UiOverlayTest = WindowTest;

// `rect` goes in whole as the RectTransform's "fields" value, and `more` follows the comma after
// that component, so `more` must hold at least one component or the JSON ends in a stray comma.
// Nothing is escaped.
std::string Widget(const std::string& name, const std::string& rect, const std::string& more) {
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "fields": )" + rect + "}, " + more +
         "]}";
}

bool Greenish(Rgb c) { return c.g > 150 && c.r < 80 && c.b < 80; }
// Needs all three channels above 200, so the dimmer edge pixels of a glyph on black are not
// counted.
bool White(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }

// Two squares (one batch: both untextured) and a label (the glyphs' batch) on a black view. The
// window is 320 x 240: the left square spans x 40..100, the right one 220..280, both y 90..150;
// the label lies across the middle, above them.
TEST_F(UiOverlayTest, EachChangeShowsOnItsFrameAndWhatStayedTheSameKeepsShowing) {
  Open(R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
        "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Canvas", "components": [{"type": "Canvas", "fields": {}}], "children": [)" +
       Widget("Left", R"({"anchoredPosition": [-90, 0], "sizeDelta": [60, 60]})",
              R"({"type": "UIImage", "fields": {"color": [1, 0, 0, 1]}})") +
       ", " +
       Widget("Right", R"({"anchoredPosition": [90, 0], "sizeDelta": [60, 60]})",
              R"({"type": "UIImage", "fields": {"color": [0, 0, 1, 1]}})") +
       ", " +
       Widget("Label", R"({"anchoredPosition": [0, 70], "sizeDelta": [300, 60]})",
              R"({"type": "UIText", "fields": {"text": "88", "fontSize": 48, "alignment": "MiddleCenter",
                  "color": [1, 1, 1, 1]}})") +
       "]}]}");
  // Counts two pixels inside the square's edges (42..98 of 40..100, 92..148 of 90..150), so edge
  // rounding cannot change the result and a full square gives exactly 56 * 56 = 3136.
  auto left = [](const Frame& f) { return f.Count(42, 92, 98, 148, Reddish); };
  auto right = [](const Frame& f, bool (*colour)(Rgb)) { return f.Count(222, 92, 278, 148, colour); };
  // Starts at y 160, above the squares' top edge at 150. The label's centre is at 120 + 70 = 190
  // and its height 60, so it spans 160..220.
  auto label = [](const Frame& f) { return f.Count(0, 160, 320, 240, White); };
  auto labelLeftHalf = [](const Frame& f) { return f.Count(0, 160, 160, 240, White); };
  const int square = 56 * 56;
  Frame f = Draw(2);
  ASSERT_EQ(left(f), square);
  ASSERT_EQ(right(f, Bluish), square);
  // Measured from the first drawing rather than fixed, because it depends on the glyphs. Later
  // steps compare with it exactly where the label must not change.
  const int eights = label(f);
  ASSERT_GT(eights, 200) << "the label shows";
  // Centred text puts about half of its lit pixels left of x 160; asking for a quarter leaves
  // slack.
  ASSERT_GT(labelLeftHalf(f), eights / 4) << "centred";

  UIImage* rightImage = ObjectNamed("Right")->GetComponent<UIImage>();
  UIText* text = ObjectNamed("Label")->GetComponent<UIText>();
  struct Step {
    const char* what;
    std::function<void()> change;
    std::function<void(const Frame&)> check;
  };
  // The steps build on each other, so their order matters: the right square stays green from the
  // second step on, and the label shown again must still read "1". ObjectNamed also has to find
  // objects that are inactive at that moment.
  const std::vector<Step> steps = {
      {"nothing changed", [] {},
       [&](const Frame& fr) {
         EXPECT_EQ(left(fr), square);
         EXPECT_EQ(right(fr, Bluish), square);
         EXPECT_EQ(label(fr), eights);
       }},
      {"the right square repainted", [&] { rightImage->color = {0, 1, 0, 1}; },
       [&](const Frame& fr) {
         EXPECT_EQ(right(fr, Greenish), square);
         EXPECT_EQ(left(fr), square) << "the other square of the same batch";
         EXPECT_EQ(label(fr), eights) << "the label's batch, unchanged";
       }},
      {"the label's text changed", [&] { text->SetText("1"); },
       [&](const Frame& fr) {
         EXPECT_GT(label(fr), 30);
         EXPECT_LT(label(fr), eights / 2) << "a one has fewer lit pixels than two eights";
         EXPECT_EQ(right(fr, Greenish), square);
       }},
      {"the label hidden", [&] { ObjectNamed("Label")->SetActive(false); },
       [&](const Frame& fr) {
         EXPECT_EQ(label(fr), 0) << "a batch no longer painted is gone";
         EXPECT_EQ(left(fr), square);
       }},
      {"the left square hidden", [&] { ObjectNamed("Left")->SetActive(false); },
       [&](const Frame& fr) {
         EXPECT_EQ(left(fr), 0);
         EXPECT_EQ(right(fr, Greenish), square);
       }},
      {"the label shown again", [&] { ObjectNamed("Label")->SetActive(true); },
       [&](const Frame& fr) {
         EXPECT_GT(label(fr), 30);
         EXPECT_LT(label(fr), eights / 2) << "with the text it had";
         EXPECT_EQ(right(fr, Greenish), square);
       }},
      {"the left square shown again and moved", [&] {
         GameObject* l = ObjectNamed("Left");
         l->SetActive(true);
         l->GetComponent<RectTransform>()->anchoredPosition = {-90, -60};
       },
       [&](const Frame& fr) {
         EXPECT_EQ(left(fr), 0) << "not where it was";
         // The new centre is at y 120 - 60 = 60, so the square spans 30..90 and 32..88 is its
         // inside.
         EXPECT_EQ(fr.Count(42, 32, 98, 88, Reddish), square) << "where it went";
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The frame is drawn straight after the change and checked at once, so a change that shows
    // late fails its own step.
    step.check(Draw());
  }
}

}  // namespace
}  // namespace kerb::test
