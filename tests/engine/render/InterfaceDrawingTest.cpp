// The interface drawn over the world: text where its widget is, filled images, anchors that
// hold when the window changes size, and SDL's mouse and touch events pressing buttons and
// toggles, with the pressed state visible.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/graphics/GraphicsWorld.h"
#include "engine/platform/SdlInputSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIImage.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using InterfaceDrawingTest = WindowTest;

// A black view with one canvas holding `widgets`.
std::string CanvasScene(const std::string& widgets, const std::string& canvasFields = "{}") {
  return R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
        "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Canvas", "components": [{"type": "Canvas", "fields": )" +
         canvasFields + R"(}], "children": [)" + widgets + "]}]}";
}

std::string Widget(const std::string& name, const std::string& rect, const std::string& more) {
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "fields": )" + rect + "}, " + more +
         "]}";
}

bool Lit(Rgb c) { return c.brightness() > 300; }

TEST_F(InterfaceDrawingTest, CountdownDigitIsDrawnInsideItsWidget) {
  for (const char* digit : {"3", "1"}) {
    SCOPED_TRACE(digit);
    TearDown();
    world = std::make_unique<World>();
    // The level's countdown: 64 pixel digits, centred, 60 pixels above the middle.
    Open(CanvasScene(Widget("CountDown", R"({"anchoredPosition": [0, 60], "sizeDelta": [200, 80]})",
                            std::string(R"({"type": "UIText", "fields": {"text": ")") + digit +
                                R"(", "fontSize": 64, "alignment": "MiddleCenter", "color": [1, 1, 1, 1]}})")));
    Frame f = Draw();
    // The widget spans x 60..260, y 140..220 (screen points from the lower left).
    int inside = f.Count(60, 140, 260, 220, Lit);
    int all = f.Count(0, 0, 320, 240, Lit);
    EXPECT_GT(inside, 150) << "the digit shows";
    EXPECT_EQ(all, inside) << "nothing of it outside the widget";
    // Centred: as many lit pixels left of the middle as right of it, give or take the glyph.
    int left = f.Count(60, 140, 160, 220, Lit), right = f.Count(160, 140, 260, 220, Lit);
    EXPECT_GT(left, inside / 5);
    EXPECT_GT(right, inside / 5);
    // The digit's height is about the font size (a "3" stands about 0.73 of it).
    int rows = 0;
    for (int y = 140; y < 220; ++y) rows += f.Count(60, y, 260, y + 1, Lit) > 0;
    EXPECT_GT(rows, 38);
    EXPECT_LT(rows, 60);
  }
}

// Labels lie on their buttons' panels at the same depth: the drawing keeps the tree's order, so
// every label shows over its own panel however the batches' materials happen to sort.
TEST_F(InterfaceDrawingTest, LabelsAreDrawnOverTheirPanels) {
  std::string widgets;
  struct Cell {
    int x, y;
  };
  std::vector<Cell> cells;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      Cell c{-120 + 80 * col, -80 + 80 * row};
      cells.push_back(c);
      if (!widgets.empty()) widgets += ", ";
      widgets += R"({"name": "Panel)" + std::to_string(cells.size()) +
                 R"(", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [)" +
                 std::to_string(c.x) + ", " + std::to_string(c.y) +
                 R"(], "sizeDelta": [70, 70]}}, {"type": "UIImage", "fields": {"color": [0.1, 0.13, 0.18, 0.8]}}],
          "children": [)" +
                 Widget("Label", R"({"sizeDelta": [70, 70]})",
                        R"({"type": "UIText", "fields": {"text": "8", "fontSize": 40, "alignment": "MiddleCenter", "color": [1, 1, 1, 1]}})") +
                 "]}";
    }
  Open(CanvasScene(widgets));
  Frame f = Draw();
  for (const Cell& c : cells) {
    const int x = 160 + c.x, y = 120 + c.y;
    EXPECT_GT(f.Count(x - 35, y - 35, x + 35, y + 35, Lit), 60) << "the label at " << x << ", " << y << " shows";
  }
}

TEST_F(InterfaceDrawingTest, FilledImagesShowTheirFilledPart) {
  struct Case {
    const char* method;
    int origin;
    // The half expected coloured: left, right, bottom or top.
    char half;
  };
  const std::vector<Case> cases = {{"Horizontal", 0, 'L'}, {"Horizontal", 1, 'R'}, {"Vertical", 0, 'B'},
                                   {"Vertical", 1, 'T'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.origin));
    TearDown();
    world = std::make_unique<World>();
    Open(CanvasScene(Widget("Bar", R"({"sizeDelta": [200, 100]})",
                            std::string(R"({"type": "UIImage", "fields": {"type": "Filled", "fillMethod": ")") +
                                c.method + R"(", "fillOrigin": )" + std::to_string(c.origin) +
                                R"(, "fillAmount": 0.5, "color": [1, 0, 0, 1]}})")));
    Frame f = Draw();
    // The image spans x 60..260, y 70..170.
    int l = f.Count(62, 72, 158, 168, Reddish), r = f.Count(162, 72, 258, 168, Reddish);
    int b = f.Count(62, 72, 258, 118, Reddish), t = f.Count(62, 122, 258, 168, Reddish);
    int full = 96 * 96;
    switch (c.half) {
      case 'L': EXPECT_EQ(l, full); EXPECT_EQ(r, 0); break;
      case 'R': EXPECT_EQ(r, full); EXPECT_EQ(l, 0); break;
      case 'B': EXPECT_EQ(b, 196 * 46); EXPECT_EQ(t, 0); break;
      case 'T': EXPECT_EQ(t, 196 * 46); EXPECT_EQ(b, 0); break;
    }
  }
}

// The interface is drawn over the world as it is, never fogged: even in a fog so dense that the
// world's objects are wholly its colour, a blue square stays blue to its edges.
TEST_F(InterfaceDrawingTest, WidgetsAreNotFoggedInAFoggedScene) {
  Open(R"({"render": {"fog": true, "fogMode": "Linear", "fogStart": 0, "fogEnd": 0.01, "fogColor": [0, 1, 0]},
    "objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
        "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Wall", "position": [0, 0, 5], "scale": [20, 20, 1], "components": [
        {"type": "MeshFilter", "fields": {"mesh": "Box"}},
        {"type": "MeshRenderer", "fields": {"materials": [{"name": "W", "shader": "unlit", "color": [1, 0, 0]}]}}]},
    {"name": "Canvas", "components": [{"type": "Canvas", "fields": {}}], "children": [)" +
       Widget("Square", R"({"sizeDelta": [40, 40]})", R"({"type": "UIImage", "fields": {"color": [0, 0, 1, 1]}})") +
       "]}]}");
  Frame f = Draw(2);
  Rgb wall = f.At(10, 10);
  EXPECT_GT(wall.g, 200) << "the wall is lost in the fog: " << wall;
  EXPECT_EQ(f.Count(0, 0, 320, 240, Bluish), 40 * 40);
}

TEST_F(InterfaceDrawingTest, AnchoredWidgetsKeepTheirCornerAndScaleWithTheWindow) {
  // A 40 pixel square pinned to the top-right corner of a canvas laid out for 320 x 240.
  Open(CanvasScene(Widget("Pause",
                          R"({"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [40, 40]})",
                          R"({"type": "UIImage", "fields": {"color": [0, 0, 1, 1]}})"),
                   R"({"scaleMode": "ScaleWithScreenSize", "referenceResolution": [320, 240], "matchWidthOrHeight": 0.5})"));
  Frame small = Draw();
  EXPECT_TRUE(Bluish(small.At(319, 239))) << small.At(319, 239);
  EXPECT_EQ(small.Count(0, 0, 320, 240, Bluish), 40 * 40);
  world->Module<GraphicsWorld>().screen().SetResolution(640, 480, false);
  Frame big = Draw(2);
  ASSERT_EQ(big.width, 640);
  EXPECT_TRUE(Bluish(big.At(639, 479))) << big.At(639, 479);
  // Twice the reference size: the square doubles.
  EXPECT_EQ(big.Count(0, 0, 640, 480, Bluish), 80 * 80);
}

TEST_F(InterfaceDrawingTest, ImagesThatPreserveTheirAspectKeepThePicturesShape) {
  for (bool preserve : {false, true}) {
    SCOPED_TRACE(preserve ? "preserved" : "stretched");
    TearDown();
    world = std::make_unique<World>();
    Open(CanvasScene(Widget("Logo", R"({"sizeDelta": [100, 100]})",
                            std::string(R"({"type": "UIImage", "fields": {"preserveAspect": )") +
                                (preserve ? "true" : "false") + "}}")));
    // A picture twice as wide as high, in a square widget.
    auto picture = Texture::Create(4, 2, "Logo");
    std::vector<uint8_t> red(4 * 2 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    picture->SetPixels(4, 2, red.data(), red.size());
    world->Find("Canvas/Logo")->GetComponent<UIImage>()->sprite.texture = picture;
    Frame f = Draw();
    int rows = 0;
    for (int y = 0; y < 240; ++y) rows += f.Count(160, y, 161, y + 1, Reddish);
    EXPECT_NEAR(rows, preserve ? 50 : 100, 2);
    EXPECT_NEAR(f.Count(0, 120, 320, 121, Reddish), 100, 2);
  }
}

// Puts an SDL event on the queue as the window system would.
void PushMouse(SDL_Window* w, Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = SDL_GetWindowID(w);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void PushFinger(SDL_Window* w, Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 7;
  e.tfinger.fingerId = 1;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.pressure = 1;
  e.tfinger.windowID = SDL_GetWindowID(w);
  SDL_PushEvent(&e);
}

TEST_F(InterfaceDrawingTest, PointerAndTouchPressButtonsAndTheirPressedTintShows) {
  // A white button in the middle; pressed it turns red.
  Open(CanvasScene(Widget("Horn", R"({"sizeDelta": [100, 60]})",
                          R"({"type": "UIImage", "fields": {"color": [1, 1, 1, 1]}},
                             {"type": "Button", "fields": {"pressedColor": [1, 0, 0, 1]}})")));
  SdlInputSource input(window->sdlWindow());
  world->SetInputSource(&input);
  Button* button = world->Find("Canvas/Horn")->GetComponent<Button>();
  ASSERT_TRUE(button);
  EXPECT_TRUE(Bright(Draw().Centre()));
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "finger" : "mouse");
    if (touch)
      PushFinger(window->sdlWindow(), SDL_FINGERDOWN, 0.5f, 0.5f);
    else
      PushMouse(window->sdlWindow(), SDL_MOUSEBUTTONDOWN, 160, 120);
    Frame pressed = Draw();
    EXPECT_TRUE(button->isPressed());
    EXPECT_TRUE(Reddish(pressed.Centre())) << pressed.Centre();
    EXPECT_TRUE(Bright(pressed.At(5, 5)) == false) << "the background is untouched";
    if (touch)
      PushFinger(window->sdlWindow(), SDL_FINGERUP, 0.5f, 0.5f);
    else
      PushMouse(window->sdlWindow(), SDL_MOUSEBUTTONUP, 160, 120);
    Frame released = Draw();
    EXPECT_FALSE(button->isPressed());
    EXPECT_TRUE(Bright(released.Centre())) << released.Centre();
  }
  world->SetInputSource(nullptr);
}

TEST_F(InterfaceDrawingTest, ClickingAToggleHidesItsCheckmark) {
  Open(CanvasScene(R"({"name": "Sound", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [80, 80]}},
        {"type": "UIImage", "fields": {"color": [0, 0, 1, 1]}},
        {"type": "Toggle", "fields": {"graphic": "Canvas/Sound/Check"}}],
      "children": [)" +
                   Widget("Check", R"({"sizeDelta": [40, 40]})", R"({"type": "UIImage", "fields": {"color": [1, 1, 1, 1]}})") +
                   "]}"));
  SdlInputSource input(window->sdlWindow());
  world->SetInputSource(&input);
  Toggle* toggle = world->Find("Canvas/Sound")->GetComponent<Toggle>();
  ASSERT_TRUE(toggle);
  EXPECT_TRUE(Bright(Draw().Centre()));
  PushMouse(window->sdlWindow(), SDL_MOUSEBUTTONDOWN, 150, 110);
  Draw();
  PushMouse(window->sdlWindow(), SDL_MOUSEBUTTONUP, 150, 110);
  Frame off = Draw();
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(off.Count(0, 0, 320, 240, Bright), 0) << "the checkmark is gone";
  EXPECT_GT(off.Count(0, 0, 320, 240, Bluish), 70 * 70) << "the box stays";
  world->SetInputSource(nullptr);
}

// A picture of content/textures on an image (red and white halves across u): drawn as it is,
// and the image material's main texture offset moves it, as the menu's drifting backdrop does.
TEST_F(InterfaceDrawingTest, ContentPictureScrollsWithTheMaterialOffset) {
  Open(CanvasScene(Widget("Bands", R"({"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]})",
                          R"({"type": "UIImage", "fields": {"sprite": "BandsRedWhite", "color": [1, 1, 1, 1]}})"),
                   R"({"scaleMode": "ConstantPixelSize"})"));
  auto red = [](Rgb c) { return c.r > 150 && c.g < 90 && c.b < 90; };
  auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
  Frame f = Draw();
  const int leftRed = f.Count(20, 40, 140, 200, red), rightRed = f.Count(180, 40, 300, 200, red);
  const int leftWhite = f.Count(20, 40, 140, 200, white), rightWhite = f.Count(180, 40, 300, 200, white);
  ASSERT_GT(leftRed + rightRed, 5000) << "the picture is drawn, not a plain white panel";
  ASSERT_GT(leftWhite + rightWhite, 5000);
  auto* image = world->Find("Canvas/Bands")->GetComponent<UIImage>();
  image->material()->SetMainTextureOffset({0.5f, 0});
  Frame g = Draw();
  // Half a picture along: red and white change sides.
  EXPECT_NEAR(g.Count(20, 40, 140, 200, red), leftWhite, 600);
  EXPECT_NEAR(g.Count(180, 40, 300, 200, red), rightWhite, 600);
}

}  // namespace
}  // namespace kerb::test
