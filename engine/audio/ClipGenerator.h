// Sounds made in code, so the game has its engine tone, horn, alarms, crashes and interface
// blips without any sound files. Every clip is the same on every run (fixed noise seeds).
#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace kerb {

class ClipGenerator {
 public:
  static constexpr int kSampleRate = 22050;

  // The names Generate knows ("engine", "horn", ...); scene files write them as "gen:NAME".
  static const std::vector<std::string>& Names();
  // Null for an unknown name.
  static AudioClipPtr Generate(const std::string& name);

  // Loops seamlessly: 0.5 s whose every partial is a whole number of cycles. The pitch of the
  // playing source sets the revs; at pitch 1 it is an idle rumble.
  static AudioClipPtr Engine();
  static AudioClipPtr Horn();
  // Loops: one beep and one pause per second.
  static AudioClipPtr ReverseAlarm();
  // Loops: a rising and falling siren of one second.
  static AudioClipPtr CarAlarm();
  static AudioClipPtr Crash();
  static AudioClipPtr HitSmall();
  static AudioClipPtr HitBig();
  // Loops: crackling fire.
  static AudioClipPtr Burning();
  // Loops: tyre squeal.
  static AudioClipPtr Skid();
  // Loops: a quiet outdoor background.
  static AudioClipPtr Ambient();
  static AudioClipPtr Click();
  static AudioClipPtr Coin();
  static AudioClipPtr Success();
  static AudioClipPtr Lost();
};

}  // namespace kerb
