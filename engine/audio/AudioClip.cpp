// WAV reading and writing for AudioClip. Every length field of the file is checked against the
// bytes that are really there before anything is read.
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kerb {

// Converts clips between float samples in memory and RIFF/WAVE bytes. LoadWav reads a whole file
// and hands it to FromWavBytes, which first walks the chunks, then checks the format, and only
// then decodes. The result goes through the constructor, which holds the class rules: a rate
// within limits, one or two channels, whole frames and finite samples in [-1, 1]. In the other
// direction EncodeWav16 writes a header around the output of ToPcm16. Bad input comes back as a
// failure text that starts with the clip's name.
AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples)
    : name_(std::move(name)),
      sampleRate_(std::clamp(sampleRate, kMinSampleRate, kMaxSampleRate)),
      channels_(channels == 2 ? 2 : 1),
      samples_(std::move(samples)) {
  // Drops a trailing half frame, so 7 stereo samples become 6 and frames() times channels covers
  // the vector exactly.
  if (samples_.size() % size_t(channels_) != 0) samples_.resize(samples_.size() - samples_.size() % channels_);
  // The finite test comes first because clamp lets NaN through.
  for (float& s : samples_) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
}

// Full scale is lopsided: -1.0 gives -32768 exactly, but 1.0 gives 32768 and is clamped to 32767.
std::vector<int16_t> AudioClip::ToPcm16() const {
  std::vector<int16_t> out(samples_.size());
  // The same scale as reading (1/32768 per step), so a file written and read back matches.
  for (size_t i = 0; i < samples_.size(); ++i)
    out[i] = int16_t(std::clamp<long>(std::lround(samples_[i] * 32768.0f), -32768, 32767));
  return out;
}

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Low half first, so 0x00010002 is stored as 02 00 01 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before shifting, since a top byte of 128 or more would not fit
// a signed int.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

std::vector<uint8_t> AudioClip::EncodeWav16() const {
  std::vector<int16_t> pcm = ToPcm16();
  uint32_t dataBytes = uint32_t(pcm.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + dataBytes);
  PutTag(b, "RIFF");
  // Counts what follows this field: 4 for the WAVE tag, 24 for the format chunk and 8 for the data
  // chunk's header.
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, kFormatPcm);
  Put16(b, uint32_t(channels_));
  Put32(b, uint32_t(sampleRate_));
  // Bytes per second, for example 44100 * 2 * 2 = 176400 in stereo.
  Put32(b, uint32_t(sampleRate_ * channels_ * 2));
  Put16(b, uint32_t(channels_ * 2));
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, dataBytes);
  for (int16_t s : pcm) Put16(b, uint16_t(s));
  return b;
}

Result<AudioClipPtr> AudioClip::FromWavBytes(const uint8_t* data, size_t size, std::string name) {
  auto fail = [&](const std::string& why) { return Fail(name + ": " + why); };
  if (!data || size < 12) return fail("too short to be a WAV file");
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return fail("not a WAV file (no RIFF/WAVE header)");

  bool haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;

  // Chunks may come in either order and unknown ones are skipped, so decoding waits until the walk
  // is over.
  size_t pos = 12;
  while (pos + 8 <= size) {
    const uint8_t* chunk = data + pos;
    uint32_t chunkSize = Get32(chunk + 4);
    size_t body = pos + 8;
    // Compared by subtraction: body is at most size here, so nothing can wrap, whatever length the
    // chunk claims.
    if (chunkSize > size - body)
      return fail("chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) + "' claims " +
                  std::to_string(chunkSize) + " bytes but only " + std::to_string(size - body) +
                  " remain (truncated file)");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16) return fail("format chunk too short");
      const uint8_t* f = data + body;
      format = Get16(f);
      channels = Get16(f + 2);
      rate = Get32(f + 4);
      blockAlign = Get16(f + 12);
      bits = Get16(f + 14);
      if (format == kFormatExtensible) {
        if (chunkSize < 40) return fail("extensible format chunk too short");
        format = Get16(f + 24);  // the sub-format GUID starts with the plain format tag
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      samples = data + body;
      sampleBytes = chunkSize;
    }
    // A 5-byte chunk advances by 6; if the last pad byte is absent, pos passes size and the loop
    // just ends.
    pos = body + chunkSize + (chunkSize & 1);  // chunks are padded to even sizes
  }

  if (!haveFormat) return fail("no format chunk");
  if (!samples) return fail("no data chunk");
  if (channels != 1 && channels != 2)
    return fail("has " + std::to_string(channels) + " channels (only mono and stereo are played)");
  if (rate < uint32_t(kMinSampleRate) || rate > uint32_t(kMaxSampleRate))
    return fail("sample rate " + std::to_string(rate) + " Hz is out of range");
  bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  bool flt = format == kFormatFloat && bits == 32;
  if (!pcm && !flt)
    return fail("unsupported encoding (format " + std::to_string(format) + ", " + std::to_string(bits) +
                " bits); use PCM 8/16/24/32-bit or 32-bit float");
  size_t bytesPerSample = bits / 8;
  // Also guarantees that blockAlign is not zero before the division below.
  if (blockAlign != bytesPerSample * channels) return fail("block alignment does not match the format");
  // Rounds down, so 10 bytes of 4-byte frames give 2 frames and the rest is ignored.
  size_t frames = sampleBytes / blockAlign;
  if (frames == 0) return fail("holds no samples");
  if (frames > kMaxFrames) return fail("is longer than ten minutes");

  std::vector<float> out(frames * channels);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = samples + i * bytesPerSample;
    float v = 0;
    if (flt) {
      uint32_t u = Get32(p);
      std::memcpy(&v, &u, 4);
    } else if (bits == 8) {
      // Maps 0 to -1, 128 to 0 and 255 to about 0.992.
      v = (int(p[0]) - 128) / 128.0f;  // 8-bit WAV is unsigned
    } else if (bits == 16) {
      v = int16_t(Get16(p)) / 32768.0f;
    } else if (bits == 24) {
      // The three bytes go to the top of the word so that the shift back down copies the sign: FF
      // FF FF becomes 0xFFFFFF00, then -1.
      int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      v = float(s / 8388608.0);
    } else {
      v = float(int32_t(Get32(p)) / 2147483648.0);
    }
    out[i] = v;
  }
  return std::make_shared<AudioClip>(std::move(name), int(rate), int(channels), std::move(out));
}

Result<AudioClipPtr> AudioClip::LoadWav(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(file.string() + ": cannot be read");
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FromWavBytes(bytes.data(), bytes.size(), file.string());
}

}  // namespace kerb
