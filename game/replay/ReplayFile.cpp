// Replay files: JSON in and out, the atomic save, and the check that this build can play one.
#include "game/replay/ReplayFile.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/base/Json.h"
#include "engine/core/World.h"

namespace kerb {

namespace {

// Turns a recorded run into JSON and back, and answers questions about one in memory: whether it
// beats another, where the vehicle was at a moment, whether its scene and vehicle match the
// content here. Save writes what ToJson builds; Load parses a file and hands it to FromJson, which
// returns a run only after its checks pass. The number helpers throw on a bad value, and
// FromJson's catch turns that into an ordinary failure. CheckPlayable is a separate step, so a run
// that loads well can still be refused for playback.
constexpr const char* kMagic = "kerbside-replay";
// A run longer than this many frames is no run of ours (a damaged or hostile file).
constexpr size_t kMaxFrames = ReplayRun::kMaxFrames;

// Pads to sixteen digits, so 255 becomes 00000000000000ff; the buffer has room for those and the
// terminator.
std::string Hex(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
  return buf;
}

// Sixteen digits fill 64 bits exactly, so the limit on length keeps the sum from overflowing. "1f"
// gives 1 * 16 + 15 = 31; capitals are refused. After a failure v may hold part of the value, so
// the result must be checked first.
bool ParseHex(const std::string& s, uint64_t& v) {
  if (s.empty() || s.size() > 16) return false;
  v = 0;
  for (char c : s) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return true;
}

// The file's numbers, taken only when they fit (a number converted out of its range is
// undefined); a field that does not fit is refused with its name.
int64_t Whole(const Json& v, const char* what, int64_t lo, int64_t hi) {
  // An integer too big for int64_t is held as unsigned and would change value when read as signed,
  // so it is compared as unsigned first. The cast of hi needs an upper bound that is not negative.
  if (v.is_number_integer() && (!v.is_number_unsigned() || v.get<uint64_t>() <= static_cast<uint64_t>(hi))) {
    const int64_t i = v.get<int64_t>();
    if (i >= lo && i <= hi) return i;
  }
  throw std::runtime_error(std::string(what) + " is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
}
int Int(const Json& v, const char* what) {
  return static_cast<int>(Whole(v, what, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
float Float(const Json& v, const char* what) {
  if (v.is_number()) {
    const double d = v.get<double>();
    // Tested as a double before the cast: 1e39 is a valid double but beyond a float's range.
    if (std::fabs(d) <= std::numeric_limits<float>::max()) return static_cast<float>(d);
  }
  throw std::runtime_error(std::string(what) + " is not a number a float holds");
}

// Scene and vehicle names become file names in the content folder: plain names only.
bool PlainName(const std::string& s) {
  // The explicit length 3 keeps the zero character in the set; without it the literal would end
  // there. Two dots in a row are refused anywhere, so "a..b" fails too.
  return !s.empty() && s.size() <= 200 && s.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         s.find("..") == std::string::npos;
}

// No run of ours comes near this; a bigger file is refused before it is read.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

}  // namespace

std::string ContentHash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // CheckPlayable takes the empty result to mean the file is absent. A file that opens but has no
  // bytes still gives sixteen digits.
  if (!in) return "";
  uint64_t h = 1469598103934665603ull;
  char buf[4096];
  // The last, short block makes read fail, yet gcount still counts its bytes, so the second test
  // keeps the tail: 5000 bytes are taken as 4096 and then 904.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h ^= static_cast<unsigned char>(buf[i]);
      h *= 1099511628211ull;
    }
  }
  return Hex(h);
}

std::filesystem::path ReplayDir(const std::filesystem::path& dataDir) { return dataDir / "replays"; }

// One file for each pair of type and layout: "bus" with layout 2 gives replays/bus-level2.json.
// Saving and the ghost's lookup both come through here, so they agree on the name.
std::filesystem::path ReplayPath(const std::filesystem::path& dataDir, const std::string& vehicleType, int layout) {
  return ReplayDir(dataDir) / (vehicleType + "-level" + std::to_string(layout) + ".json");
}

// Keys and shapes here must stay in step with FromJson, which refuses a file whose version is not
// kFormat.
Json ReplayRun::ToJson() const {
  Json j;
  j["format"] = kMagic;
  j["version"] = kFormat;
  j["scene"] = scene;
  j["sceneHash"] = sceneHash;
  j["vehicleType"] = vehicleType;
  j["layout"] = layout;
  j["layouts"] = layouts;
  j["vehicle"] = vehicle;
  j["vehicleHash"] = vehicleHash;
  j["paint"] = paint;
  j["rims"] = rims;
  j["seed"] = Json::array({Hex(seed[0]), Hex(seed[1])});
  j["clock"] = Json::array({clock[0], clock[1], clock[2]});
  Json st = Json::object();
  for (const auto& [k, v] : store) {
    if (std::holds_alternative<int32_t>(v))
      st[k] = std::get<int32_t>(v);
    else
      st[k] = Json::array({std::get<float>(v)});  // a float is written in brackets, so 2.0 stays a float
  }
  j["store"] = st;
  // Frame deltas as runs of equal values: [count, seconds].
  Json runs = Json::array();
  // Deltas 0.02, 0.02, 0.03 become [2, 0.02], [1, 0.03]. The comparison is exact, so expanding the
  // runs gives back the recorded frame times. Since n starts at 1, i moves on in each round.
  for (size_t i = 0; i < deltas.size();) {
    size_t n = 1;
    while (i + n < deltas.size() && deltas[i + n] == deltas[i]) ++n;
    runs.push_back(Json::array({n, deltas[i]}));
    i += n;
  }
  j["deltas"] = runs;
  Json ops_ = Json::array();
  for (const ReplayOp& o : ops) {
    Json e = Json::array({o.frame, o.op, o.arg});
    // The fourth element is written only for late operations; FromJson reads its absence as false.
    if (o.late) e.push_back(1);
    ops_.push_back(e);
  }
  j["ops"] = ops_;
  // Millimetres and a thousandth of a second are plenty for a ghost, and keep the file small.
  auto r3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
  // Rounding leaves a quaternion slightly off unit length; FromJson normalises each pose when
  // reading it.
  auto r5 = [](double v) { return std::round(v * 100000.0) / 100000.0; };
  Json poses_ = Json::array();
  for (const ReplayPose& p : poses)
    poses_.push_back({r3(p.t), r3(p.position.x), r3(p.position.y), r3(p.position.z), r5(p.rotation.x), r5(p.rotation.y),
                      r5(p.rotation.z), r5(p.rotation.w)});
  j["poses"] = poses_;
  // Unlike the poses, the finish values are written without rounding.
  j["finish"] = {{"finished", finished}, {"hits", hits}, {"seconds", seconds}, {"timeLeft", timeLeft},
                 {"position", {position.x, position.y, position.z}},
                 {"rotation", {rotation.x, rotation.y, rotation.z, rotation.w}}};
  return j;
}

// Works on a local run, so a failure halfway through never hands out a partly filled one. The
// deltas must be read before the operations, whose frames are checked against their number.
Result<ReplayRun> ReplayRun::FromJson(const Json& j) {
  ReplayRun r;
  auto fail = [](const std::string& what) { return Fail(what); };
  if (!j.is_object()) return fail("not a replay (no JSON object)");
  // The key is looked for first because indexing a const JSON object with a missing key is
  // undefined.
  if (!j.contains("format") || j["format"] != kMagic) return fail("not a replay (\"format\" is not \"kerbside-replay\")");
  try {
    int version = Int(j.at("version"), "\"version\"");
    if (version != kFormat)
      return fail("replay format version " + std::to_string(version) + ", this build reads version " + std::to_string(kFormat));
    r.scene = j.at("scene").get<std::string>();
    r.sceneHash = j.at("sceneHash").get<std::string>();
    r.vehicleType = j.at("vehicleType").get<std::string>();
    r.layout = Int(j.at("layout"), "\"layout\"");
    r.layouts = Int(j.at("layouts"), "\"layouts\"");
    r.vehicle = j.at("vehicle").get<std::string>();
    r.vehicleHash = j.at("vehicleHash").get<std::string>();
    // CheckPlayable builds file paths from both names, so they are checked before the run can get
    // that far.
    if (!PlainName(r.scene) || !PlainName(r.vehicle))
      return fail("\"scene\" and \"vehicle\" must be plain names (no folders)");
    r.paint = Int(j.at("paint"), "\"paint\"");
    r.rims = Int(j.at("rims"), "\"rims\"");
    const Json& seed = j.at("seed");
    if (!seed.is_array() || seed.size() != 2 || !ParseHex(seed[0].get<std::string>(), r.seed[0]) ||
        !ParseHex(seed[1].get<std::string>(), r.seed[1]))
      return fail("\"seed\" must be two hexadecimal words");
    // The clock may be absent; the run then keeps its default of three zeros.
    if (j.contains("clock")) {
      const Json& c = j.at("clock");
      if (!c.is_array() || c.size() != 3) return fail("\"clock\" must be [time, fixedTime, remainder]");
      for (int i = 0; i < 3; ++i) r.clock[i] = c[i].get<double>();
      // The physics step's remainder is less than a step; a bigger one would run steps for ever.
      if (!(r.clock[0] >= 0 && r.clock[0] <= 1e9 && r.clock[1] >= 0 && r.clock[1] <= 1e9 && r.clock[2] >= 0 &&
            r.clock[2] < 1))
        return fail("\"clock\" holds a time outside what a run starts from");
    }
    // Kinds are settled before the loops, since the JSON library would also loop over an object's
    // values or a lone number. Poses may be missing, but not of another kind.
    if (!j.at("store").is_object() || !j.at("deltas").is_array() || !j.at("ops").is_array() ||
        (j.contains("poses") && !j.at("poses").is_array()) || !j.at("finish").is_object())
      return fail("\"store\" must be an object, \"deltas\", \"ops\" and \"poses\" lists, \"finish\" an object");
    for (const auto& [k, v] : j.at("store").items()) {
      // 5 becomes an int32_t and [2.0] a float; a bare 2.5 is refused, because a float is expected
      // in brackets.
      if (v.is_number_integer())
        r.store[k] = static_cast<int32_t>(Whole(v, "a \"store\" value", INT32_MIN, INT32_MAX));
      else if (v.is_array() && v.size() == 1 && v[0].is_number())
        r.store[k] = Float(v[0], "a \"store\" value");
      else
        return fail("\"store\" value of \"" + k + "\" is neither an integer nor [float]");
    }
    for (const Json& run : j.at("deltas")) {
      if (!run.is_array() || run.size() != 2) return fail("\"deltas\" entries must be [count, seconds]");
      const int64_t count = Whole(run[0], "a frame count", 1, static_cast<int64_t>(kMaxFrames));
      const size_t n = static_cast<size_t>(count);
      float dt = Float(run[1], "a frame time");
      // Checked before the insert, so a few bytes of JSON cannot ask for endless memory. The total
      // never passes kMaxFrames, so the subtraction cannot wrap: with 800000 of the 864000 frames
      // taken, a run of 70000 is refused because only 64000 are left.
      if (!(dt >= 0) || dt > 1 || n > kMaxFrames - r.deltas.size())
        return fail("\"deltas\" holds a frame time outside 0..1 s or too many frames");
      r.deltas.insert(r.deltas.end(), n, dt);
    }
    for (const Json& e : j.at("ops")) {
      if (!e.is_array() || e.size() < 3) return fail("\"ops\" entries must be [frame, operation, argument]");
      ReplayOp o;
      o.frame = Whole(e[0], "an operation's frame", 0, static_cast<int64_t>(kMaxFrames));
      o.op = e[1].get<std::string>();
      o.arg = Float(e[2], "an operation's argument");
      o.late = e.size() > 3 && Whole(e[3], "an operation's after-Move mark", 0, 1) != 0;
      // Whole only held the frame to the general limit; this holds it to the run itself. With 600
      // frames the last valid one is 599.
      if (o.frame < 0 || o.frame >= static_cast<int64_t>(r.deltas.size()))
        return fail("operation \"" + o.op + "\" at frame " + std::to_string(o.frame) + " lies outside the run's " +
                    std::to_string(r.deltas.size()) + " frames (truncated?)");
      // These are the names ReplaySession::Apply acts on, plus the time scale, which
      // ApplyTimeScales handles. Apply passes over a name it does not know, so an operation added
      // there must be listed here as well.
      static const char* const kOps[] = {"Throttle", "ThrottleRalease", "Brake", "HandBrake", "ToggleReverse",
                                         "ToggleHelper", "Steer", "SteerRelease", "ResetAxes", "SteerValue",
                                         kTimeScaleOp};
      bool known = false;
      for (const char* k : kOps) known = known || o.op == k;
      if (!known) return fail("\"" + o.op + "\" is not a driver control operation of this build");
      if (o.op == kTimeScaleOp && !(o.arg >= 0 && o.arg <= kMaxTimeScale))
        return fail("\"TimeScale\" at frame " + std::to_string(o.frame) + " is not a time scale from 0 to " +
                    std::to_string(static_cast<int>(kMaxTimeScale)));
      // Playback walks the list with an index that only moves forward and stops at the first later
      // frame. Several operations may share a frame and keep their order in the file.
      if (!r.ops.empty() && o.frame < r.ops.back().frame) return fail("\"ops\" are not in frame order");
      r.ops.push_back(o);
    }
    if (j.contains("poses")) {
      for (const Json& p : j.at("poses")) {
        if (!p.is_array() || p.size() != 8) return fail("\"poses\" entries must be [t, x, y, z, qx, qy, qz, qw]");
        ReplayPose pose;
        pose.t = p[0].get<double>();
        pose.position = Vec3{Float(p[1], "a pose"), Float(p[2], "a pose"), Float(p[3], "a pose")};
        pose.rotation = Quat{Float(p[4], "a pose"), Float(p[5], "a pose"), Float(p[6], "a pose"), Float(p[7], "a pose")}.Normalized();
        // PoseAt searches forward and counts on this order; equal times are allowed.
        if (!r.poses.empty() && pose.t < r.poses.back().t) return fail("\"poses\" are not in time order");
        r.poses.push_back(pose);
      }
    }
    const Json& f = j.at("finish");
    r.finished = f.at("finished").get<bool>();
    r.hits = Int(f.at("hits"), "\"hits\"");
    r.seconds = f.at("seconds").get<double>();
    r.timeLeft = Float(f.at("timeLeft"), "\"timeLeft\"");
    const Json& p = f.at("position");
    const Json& q = f.at("rotation");
    // A list that is too short makes at() throw, which ends in the catch below.
    r.position = Vec3{Float(p.at(0), "the finish position"), Float(p.at(1), "the finish position"), Float(p.at(2), "the finish position")};
    r.rotation = Quat{Float(q.at(0), "the finish rotation"), Float(q.at(1), "the finish rotation"), Float(q.at(2), "the finish rotation"), Float(q.at(3), "the finish rotation")};
  } catch (const std::exception& e) {
    return fail(std::string("a field is missing or of the wrong kind: ") + e.what());
  }
  return r;
}

Result<ReplayRun> ReplayRun::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(file.string() + ": cannot be read", file.string());
  std::error_code ec;
  // If the size cannot be asked for, the file is still read and the parser decides.
  if (const std::uintmax_t bytes = std::filesystem::file_size(file, ec); !ec && bytes > kMaxFileBytes)
    return Fail(file.string() + ": " + std::to_string(bytes) + " bytes, too large to be a replay", file.string());
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad text comes back as a discarded value, which the next line
  // tests.
  Json j = Json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) return Fail(file.string() + ": damaged or truncated (not valid JSON)", file.string());
  Result<ReplayRun> run = FromJson(j);
  if (!run) return Fail(file.string() + ": " + run.error(), file.string());
  return run;
}

Result<void> ReplayRun::Save(const std::filesystem::path& file) const {
  std::error_code ec;
  // The error is not looked at here: if the folder is missing, opening the temporary file fails
  // and the check after the write reports it.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  {
    // The inner block closes the stream before the rename, which Windows may refuse while the file
    // is open.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << ToJson().dump() << "\n";
    // Flushed before the test, so a write that fails late, on a full disk for example, is noticed
    // while the previous replay is still in place.
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return Fail("cannot write " + tmp.string(), file.string());
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    // The message is built before the clean-up, because remove overwrites ec.
    Error failed = Fail("cannot rename " + tmp.string() + " to " + file.string() + ": " + ec.message(), file.string());
    std::filesystem::remove(tmp, ec);
    return failed;
  }
  return Ok();
}

ReplayPose ReplayRun::PoseAt(double t) const {
  // Without poses the vehicle stands at its finish for any t.
  if (poses.empty()) return {t, position, rotation};
  if (t <= poses.front().t) return poses.front();
  if (t >= poses.back().t) return poses.back();
  // The two returns above leave t strictly between the first and last times, so the search for the
  // first pose at or after t stops inside the list.
  size_t hi = 1;
  while (poses[hi].t < t) ++hi;
  const ReplayPose& a = poses[hi - 1];
  const ReplayPose& b = poses[hi];
  // With poses at 1.0 and 1.1, a t of 1.025 gives k = 0.25, a quarter of the way from a to b.
  const float k = b.t > a.t ? static_cast<float>((t - a.t) / (b.t - a.t)) : 0.0f;
  return {t, LerpVec(a.position, b.position, k), Quat::Slerp(a.rotation, b.rotation, k)};
}

// A finished run beats an unfinished one before hits are compared, and no hits with 2 seconds left
// beats one hit with 40. A full tie gives false, so SaveIfBetter keeps the run already on disk.
bool ReplayRun::BetterThan(const ReplayRun& other) const {
  if (finished != other.finished) return finished;
  if (hits != other.hits) return hits < other.hits;
  return timeLeft > other.timeLeft;
}

Result<void> ReplayRun::CheckPlayable(World& world) const {
  std::filesystem::path sceneFile = world.contentDir() / "scenes" / (scene + ".json");
  std::string here = ContentHash(sceneFile);
  // Tested before the comparison, so an absent scene gets its own message and is not reported as a
  // different one.
  if (here.empty()) return Fail("the level scene \"" + scene + "\" is not in this build");
  if (here != sceneHash)
    return Fail("the level scene \"" + scene + "\" of this build differs from the one the run was recorded on (another build)");
  std::string vehicleHere = ContentHash(world.contentDir() / "templates" / (vehicle + ".json"));
  if (vehicleHere.empty()) return Fail("the vehicle \"" + vehicle + "\" is not in this build's vehicle set");
  if (vehicleHere != vehicleHash)
    return Fail("the vehicle \"" + vehicle + "\" of this build differs from the one the run was recorded with");
  // The bound is the count stored in the run, not one read from the scene.
  if (layout < 0 || layout >= layouts) return Fail("layout " + std::to_string(layout) + " is not one of the scene's " + std::to_string(layouts));
  // With no frames, playback would count as done the moment it started.
  if (deltas.empty()) return Fail("the run has no frames");
  return Ok();
}

}  // namespace kerb
