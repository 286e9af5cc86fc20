// WAV reading: every supported encoding read back to known sample values, our own writer's round
// trip, and broken files (truncated, garbage, unsupported) refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AudioTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, lowest first, as WAV files store numbers: 22050 is 0x5622, so
// Put(b, 22050, 2) adds 0x22, 0x56. n may be at most 4, since a shift by 32 is undefined.
void Put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Reads exactly four characters and no terminator, so a shorter tag needs padding, as in "fmt ".
void Tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}

// A WAV file image written field by field, independent of the engine's own writer.
Bytes Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data,
          bool extensible = false, bool extraChunk = false) {
  // Built apart from the file because its size goes into the chunk header first: 16 bytes in the
  // plain form, 40 in the extensible one.
  Bytes fmt;
  // 0xFFFE marks the extensible form; the real format then follows in the sub-format below.
  Put(fmt, extensible ? 0xFFFE : format, 2);
  Put(fmt, channels, 2);
  Put(fmt, rate, 4);
  // Bytes per second, then bytes per frame: 44100 Hz, stereo, 16 bits give 176400 and 4.
  Put(fmt, rate * channels * bits / 8, 4);
  Put(fmt, channels * bits / 8, 2);
  Put(fmt, bits, 2);
  if (extensible) {
    // The size of what follows in this chunk: 2 bytes of valid bits, 4 of channel mask, 2 of
    // format tag and 14 of tail make 22.
    Put(fmt, 22, 2);
    Put(fmt, bits, 2);
    // The speaker mask: 3 is front left plus front right, 4 is front centre.
    Put(fmt, channels == 2 ? 3 : 4, 4);
    Put(fmt, format, 2);  // sub-format GUID: the tag, then the fixed tail
    const uint8_t tail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), std::begin(tail), std::end(tail));
  }
  Bytes b;
  Tag(b, "RIFF");
  Put(b, 0, 4);  // patched below
  Tag(b, "WAVE");
  if (extraChunk) {  // an odd-sized chunk before the format, padded to even
    Tag(b, "LIST");
    // Says 3 although 4 bytes follow. RIFF pads odd chunks to an even length without counting the
    // pad, so a reader that skips just 3 bytes misses the next tag.
    Put(b, 3, 4);
    b.insert(b.end(), {'a', 'b', 'c', 0});
  }
  Tag(b, "fmt ");
  Put(b, uint32_t(fmt.size()), 4);
  b.insert(b.end(), fmt.begin(), fmt.end());
  Tag(b, "data");
  Put(b, uint32_t(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  // The RIFF size leaves out its own tag and size field, 8 bytes. It is known only now that all
  // chunks are in place.
  uint32_t riff = uint32_t(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

// Copies the bit pattern of each float and does not convert its value: 0.25f is 0x3E800000 and
// becomes 00 00 80 3E.
Bytes Floats(std::initializer_list<float> v) {
  Bytes b;
  for (float f : v) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put(b, u, 4);
  }
  return b;
}

// One file image with what it must decode to. A tolerance of 0 asks for the exact value, as float
// samples need no rescaling.
struct DecodeCase {
  const char* name;
  Bytes file;
  int channels;
  int rate;
  std::vector<float> expected;  // interleaved
  float tolerance;
};

TEST(AudioClipTest, ReadsEverySupportedEncoding) {
  // Integer samples are divided by half their range: 8-bit 255 gives (255 - 128) / 128 =
  // 0.9921875, 16-bit 0x4000 gives 16384 / 32768 = 0.5, and 32-bit 0xE0000000 gives -0.25. 0x7FFF
  // gives 0.99997 only after rounding, hence the wider tolerance there.
  const std::vector<DecodeCase> cases = {
      {"8-bit mono (unsigned)", Wav(1, 1, 8000, 8, {128, 255, 0, 192}), 1, 8000, {0, 0.9921875f, -1, 0.5f}, 1e-6f},
      {"16-bit mono", Wav(1, 1, 22050, 16, {0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F}), 1, 22050,
       {0, 0.5f, -1, 0.99997f}, 1e-4f},
      {"16-bit stereo", Wav(1, 2, 44100, 16, {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0}), 2, 44100,
       {0.5f, -0.5f, 0.25f, -0.25f}, 1e-6f},
      {"24-bit mono", Wav(1, 1, 48000, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}), 1, 48000, {0.5f, -0.5f}, 1e-6f},
      {"32-bit integer mono", Wav(1, 1, 16000, 32, {0, 0, 0, 0x40, 0, 0, 0, 0xE0}), 1, 16000, {0.5f, -0.25f}, 1e-6f},
      {"32-bit float stereo", Wav(3, 2, 32000, 32, Floats({0.125f, -0.75f, 1.0f, -1.0f})), 2, 32000,
       {0.125f, -0.75f, 1.0f, -1.0f}, 0},
      {"float out of range is clamped", Wav(3, 1, 8000, 32, Floats({3.0f, -2.0f})), 1, 8000, {1.0f, -1.0f}, 0},
      {"extensible 16-bit", Wav(1, 1, 8000, 16, {0x00, 0x40}, true), 1, 8000, {0.5f}, 1e-6f},
      {"extensible float", Wav(3, 1, 8000, 32, Floats({0.25f}), true), 1, 8000, {0.25f}, 0},
      {"odd chunk before the format", Wav(1, 1, 8000, 16, {0x00, 0x40}, false, true), 1, 8000, {0.5f}, 1e-6f},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<AudioClipPtr> r = AudioClip::FromWavBytes(c.file.data(), c.file.size(), "test.wav");
    EXPECT_TRUE(r.ok()) << r.error();
    // Goes on to the next case where an ASSERT would end the whole test. The size check below does
    // the same before samples are read by index.
    if (!r.ok()) continue;
    EXPECT_EQ(r.value()->channels(), c.channels);
    EXPECT_EQ(r.value()->sampleRate(), c.rate);
    EXPECT_EQ(r.value()->samples().size(), c.expected.size());
    if (r.value()->samples().size() != c.expected.size()) continue;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(r.value()->samples()[i], c.expected[i], c.tolerance);
    // Length is frames over rate, not samples over rate: the stereo case has 4 samples but lasts 2
    // / 44100 s.
    EXPECT_NEAR(r.value()->length(), float(c.expected.size() / c.channels) / c.rate, 1e-7);
  }
}

TEST(AudioClipTest, WrittenWavReadsBackFromDisk) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    // 2000 samples divide evenly for both layouts: 2000 frames in mono, 1000 in stereo.
    std::vector<float> s(2 * 1000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = float(std::sin(double(i) * 0.05) * 0.9);
    AudioClip original("tone", 11025, channels, s);
    Bytes bytes = original.EncodeWav16();
    const TempDir dir("audio-roundtrip");
    WriteBytes(dir / "tone.wav", bytes);

    Result<AudioClipPtr> r = AudioClip::LoadWav(dir / "tone.wav");
    EXPECT_TRUE(r.ok()) << r.error();
    if (!r.ok()) continue;
    EXPECT_EQ(r.value()->channels(), channels);
    EXPECT_EQ(r.value()->sampleRate(), 11025);
    EXPECT_EQ(r.value()->frames(), original.frames());
    EXPECT_EQ(r.value()->samples().size(), s.size());
    if (r.value()->samples().size() != s.size()) continue;
    size_t worst = 0;  // the sample furthest off, reported alone instead of thousands of lines
    for (size_t i = 0; i < s.size(); ++i)
      if (std::abs(r.value()->samples()[i] - s[i]) > std::abs(r.value()->samples()[worst] - s[worst])) worst = i;
    // One step of 16 bits is the most that rounding may cost. The 0.9 amplitude keeps the tone
    // clear of full scale, so clipping plays no part.
    EXPECT_NEAR(r.value()->samples()[worst], s[worst], 1.0 / 32767) << "sample " << worst;
  }
}

struct BadCase {
  const char* name;
  Bytes file;
  const char* error;  // part of the message
};

TEST(AudioClipTest, BrokenFilesAreRefusedWithAReason) {
  Bytes good = Wav(1, 1, 8000, 16, Bytes(200, 0x10));
  // The data chunk still announces 200 bytes but only 193 are left.
  Bytes truncated(good.begin(), good.end() - 7);
  Bytes noFormat = good;
  // Offsets in the plain layout: the RIFF header takes 12 bytes, so "fmt " stands at 12; its
  // 8-byte header and 16-byte body put "data" at 36.
  std::memcpy(noFormat.data() + 12, "junk", 4);
  Bytes noData = good;
  std::memcpy(noData.data() + 36, "junk", 4);
  Bytes badAlign = good;
  // The low byte of the block alignment: the format body starts at 20 and the field lies 12 bytes
  // in. The right value for 16-bit mono is 2.
  badAlign[32] = 3;
  const std::vector<BadCase> cases = {
      {"empty", {}, "too short"},
      {"text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}, "not a WAV file"},
      {"truncated data", truncated, "truncated"},
      {"header only", Bytes(good.begin(), good.begin() + 12), "no format chunk"},
      {"no format chunk", noFormat, "no format chunk"},
      {"no data chunk", noData, "no data chunk"},
      {"empty data", Wav(1, 1, 8000, 16, {}), "no samples"},
      {"three channels", Wav(1, 3, 8000, 16, Bytes(12, 0)), "3 channels"},
      {"12-bit PCM", Wav(1, 1, 8000, 12, Bytes(4, 0)), "unsupported encoding"},
      {"64-bit float", Wav(3, 1, 8000, 64, Bytes(16, 0)), "unsupported encoding"},
      {"compressed", Wav(2, 1, 8000, 4, Bytes(16, 0)), "unsupported encoding"},
      {"sample rate 0", Wav(1, 1, 0, 16, Bytes(4, 0)), "sample rate"},
      {"block alignment", badAlign, "block alignment"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<AudioClipPtr> r = AudioClip::FromWavBytes(c.file.data(), c.file.size(), "broken.wav");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    // The message must begin with the name passed in, so that a user can tell which file is meant.
    EXPECT_EQ(r.error().rfind("broken.wav: ", 0), 0u) << r.error();
  }
  Result<AudioClipPtr> missing = AudioClip::LoadWav("/nonexistent/kerbside/none.wav");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("cannot be read"), std::string::npos);
}

TEST(AudioClipTest, EveryCutAndRandomBytesNeverCrash) {
  Bytes good = Wav(1, 2, 8000, 16, Bytes(400, 0x22));
  // Stops one byte short of the whole file. Cuts that end on a frame boundary must be refused as
  // well, since the data chunk still announces 400 bytes.
  for (size_t n = 0; n < good.size(); ++n) {
    Result<AudioClipPtr> r = AudioClip::FromWavBytes(good.data(), n, "cut.wav");
    ASSERT_FALSE(r.ok()) << "a file cut to " << n << " bytes was accepted";
  }
  // Random bytes behind a valid RIFF/WAVE header reach the chunk walker itself.
  uint32_t seed = 7;
  for (int round = 0; round < 500; ++round) {
    // Sizes run from 12, the bare header, to 108 bytes.
    Bytes b(12 + round % 97);
    for (auto& x : b) {
      // A fixed seed and wrapping 32-bit arithmetic give the same bytes on each run, so a failure
      // can be repeated. The top byte is used because the low bits of such a generator repeat
      // quickly.
      seed = seed * 1664525u + 1013904223u;
      x = uint8_t(seed >> 24);
    }
    std::memcpy(b.data(), "RIFF", 4);
    std::memcpy(b.data() + 8, "WAVE", 4);
    Result<AudioClipPtr> r = AudioClip::FromWavBytes(b.data(), b.size(), "noise.wav");
    // Noise may happen to form a valid file; then it must hold at least one frame. Otherwise a
    // reason has to be given.
    if (r.ok()) EXPECT_GT(r.value()->frames(), 0u);
    else EXPECT_FALSE(r.error().empty());
  }
}

TEST(AudioClipTest, ConstructorCleansSamples) {
  // A rate of 50 lies below the minimum and is raised to it, not refused.
  AudioClip c("odd", 50, 2, {0.5f, std::nanf(""), 2.0f});
  EXPECT_EQ(c.sampleRate(), AudioClip::kMinSampleRate);
  EXPECT_EQ(c.frames(), 1u);  // the half frame is dropped
  EXPECT_FLOAT_EQ(c.Sample(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(c.Sample(0, 1), 0.0f);  // not a number becomes silence
}

}  // namespace
}  // namespace kerb::test
