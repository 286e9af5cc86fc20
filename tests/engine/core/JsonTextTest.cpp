// Bounded JSON parsing and UTF-8-safe output of texts that come from outside.
#include <gtest/gtest.h>

#include "engine/base/JsonText.h"
#include "engine/base/Log.h"

namespace kerb {
namespace {

TEST(JsonTextTest, InvalidUtf8BecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},          // été stays
      {"\xFF", r},                                         // a byte UTF-8 never uses
      {"key\xE2\x82", "key" + r + r},                      // a character cut short at the end
      {"Caf\xE9.json", "Caf" + r + ".json"},               // Latin-1
      {"\xC0\xAF", r + r},                                 // an over-long '/'
      {"\xED\xA0\x80", r + r + r},                         // a surrogate
      {"\xF0\x9F\x9A\x97", "\xF0\x9F\x9A\x97"},            // a four-byte character (a car)
  };
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
  Json j = {{"\xFF", "a\xE9"}};
  EXPECT_EQ(DumpJson(j), "{\"" + r + "\":\"a" + r + "\"}");
}

TEST(JsonTextTest, LogLinesAreKeptAsUtf8) {
  Log::Clear();
  Log::Info("data folder {}", "/tmp/\xFF");
  ASSERT_FALSE(Log::Lines().empty());
  EXPECT_EQ(Log::Lines().back().text, "data folder /tmp/\xEF\xBF\xBD");
}

TEST(JsonTextTest, ParsingRefusesDeepNestingAndNamesThePlaceOfASyntaxError) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  Result<Json> r = ParseJsonText(nested(kMaxJsonDepth));
  EXPECT_TRUE(r.ok()) << r.error();
  r = ParseJsonText(nested(kMaxJsonDepth + 2));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "nested deeper than 256 levels");
  r = ParseJsonText(nested(200000));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "nested deeper than 256 levels");
  r = ParseJsonText("{\"a\": [1, 2,, 3]}");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("not valid JSON"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("column 13"), std::string::npos) << r.error();
  // Found by fuzzing: a number past a double threw out of the parser.
  r = ParseJsonText("[11111E111111111111111111]");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("not valid JSON"), std::string::npos) << r.error();
  r = ParseJsonText("{\"a\": [1e300, -0.5, \"x\"]}");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["a"][2], "x");
}

}  // namespace
}  // namespace kerb
