// A sound held in memory as float samples, loaded from a WAV file or made by ClipGenerator;
// scene files name clips by text ("gen:horn", "sounds/door.wav").
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Result.h"
#include "engine/core/Reflection.h"

namespace kerb {

class AudioClip;

using AudioClipPtr = std::shared_ptr<AudioClip>;

// Immutable once made, so sources and backends share one copy.
class AudioClip {
 public:
  static constexpr int kMinSampleRate = 1000;
  static constexpr int kMaxSampleRate = 192000;
  // Ten minutes of stereo at the highest rate: anything larger is a broken header, not a sound.
  static constexpr size_t kMaxFrames = size_t(kMaxSampleRate) * 600;

  // `samples` are interleaved when `channels` is 2; values are clamped to [-1, 1].
  AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples);

  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  size_t frames() const { return samples_.size() / size_t(channels_); }
  // Seconds at pitch 1.
  float length() const { return float(double(frames()) / sampleRate_); }
  const std::vector<float>& samples() const { return samples_; }
  float Sample(size_t frame, int channel = 0) const { return samples_[frame * channels_ + channel]; }

  // Signed 16-bit copies (what every output device accepts) and a WAV file image of them.
  std::vector<int16_t> ToPcm16() const;
  std::vector<uint8_t> EncodeWav16() const;

  // Reads RIFF/WAVE: PCM 8, 16, 24 or 32 bit, or 32-bit float, mono or stereo.
  static Result<AudioClipPtr> FromWavBytes(const uint8_t* data, size_t size, std::string name);
  static Result<AudioClipPtr> LoadWav(const std::filesystem::path& file);

 private:
  std::string name_;
  int sampleRate_;
  int channels_;
  std::vector<float> samples_;
};

// Scene field loader for clips: a text naming a clip of the world's AudioLibrary, or null.
Result<void> LoadClipField(AudioClipPtr& clip, const Json& j, LoadContext& ctx);

template <>
struct FieldTraits<AudioClipPtr> {
  static const char* Name() { return "audio clip"; }
  static Result<void> Load(AudioClipPtr& v, const Json& j, LoadContext& ctx) { return LoadClipField(v, j, ctx); }
  static void Copy(AudioClipPtr& d, const AudioClipPtr& s, const CloneMap&) { d = s; }
};

}  // namespace kerb
