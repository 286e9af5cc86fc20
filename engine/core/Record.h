// Records (plain data structs among designer settings) described once, like component classes:
// the key check, the scene-file loading and the template copy all follow from that description.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Json.h"
#include "engine/core/Reflection.h"

namespace kerb {

// How a record words its load errors, so each keeps the messages designers know. Placeholders:
// {key} the key at fault, {kind} what the value is ("an integer"; for a missing key, the
// record's), {keys} the record's keys in description order, {error} what the value's reader said.
struct RecordWording {
  std::string notAnObject = "expected an object, got {kind}";
  std::string unknownKey = "unknown key '{key}'";
  std::string missingKey = "missing key '{key}'";
  std::string badValue = "{key}: {error}";
};

// Fills the placeholders of one wording pattern; `value` may be null when there is none.
std::string WordRecordError(const std::string& pattern, const std::string& key, const Json* value,
                            const std::vector<std::string>& keys, const std::string& error);

template <class R>
class RecordDescription {
 public:
  using Loader = std::function<Result<void>(R& record, const Json& value, const Json& object, LoadContext& ctx)>;
  using Copier = std::function<void(R& d, const R& s, const CloneMap& map)>;
  struct Entry {
    std::string key;
    Loader load;              // null: an ignored key
    Copier copy;              // null: nothing of its own to copy (another form of a member, a comment)
    bool ownWords = false;    // the reader's errors are whole messages and pass unchanged
    bool required = false;
  };

  RecordWording wording;
  std::vector<Entry> entries;
  std::vector<std::function<Result<void>(const R&)>> checks;
  std::function<void(R&)> finish;

  const Entry* Find(const std::string& key) const {
    for (const Entry& e : entries)
      if (e.key == key) return &e;
    return nullptr;
  }

  // The listed keys, for "(one of: ...)" wordings; ignored keys are not shown.
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (const Entry& e : entries)
      if (e.load) out.push_back(e.key);
    return out;
  }

  // Reads the keys present over the record's current values: a template override names only
  // what it changes. Keys are checked before any value is read.
  Result<void> Load(R& v, const Json& j, LoadContext& ctx) const {
    if (!j.is_object()) return Fail(WordRecordError(wording.notAnObject, "", &j, Keys(), ""));
    for (const Entry& e : entries)
      if (e.required && !j.contains(e.key)) return Fail(WordRecordError(wording.missingKey, e.key, &j, Keys(), ""));
    for (auto& [key, value] : j.items())
      if (!Find(key)) return Fail(WordRecordError(wording.unknownKey, key, &value, Keys(), ""));
    for (auto& [key, value] : j.items()) {
      const Entry* e = Find(key);
      if (!e->load) continue;
      Result<void> r = e->load(v, value, j, ctx);
      if (!r) return e->ownWords ? r : Fail(WordRecordError(wording.badValue, key, &value, Keys(), r.error()));
    }
    for (const auto& check : checks)
      if (Result<void> r = check(v); !r) return r;
    if (finish) finish(v);
    return Ok();
  }

  // A fresh record with every described member copied (references remapped into the copy);
  // undescribed members are run-time state and start from their defaults.
  void Copy(R& d, const R& s, const CloneMap& map) const {
    if (&d == &s) return;
    d = R();
    for (const Entry& e : entries)
      if (e.copy) e.copy(d, s, map);
    if (finish) finish(d);
  }
};

template <class R>
class RecordBuilder {
 public:
  using Loader = typename RecordDescription<R>::Loader;
  explicit RecordBuilder(RecordDescription<R>& d) : d_(d) {}

  // A member read and copied the way its type is everywhere else.
  template <class F>
  RecordBuilder& Field(const char* key, F R::*member) {
    return Member(key, member, &FieldTraits<F>::Load, false);
  }
  // A member written in a form of its own in this record; `load(F&, const Json&, LoadContext&)`
  // fails with what is wrong with the value (worded by the record's badValue).
  template <class F, class L>
  RecordBuilder& Field(const char* key, F R::*member, L load) {
    return Member(key, member, std::move(load), false);
  }
  // A member whose reader words its errors in full (lists of records, clips): they pass as
  // they are, without the record's badValue wording.
  template <class F>
  RecordBuilder& Nested(const char* key, F R::*member) {
    return Member(key, member, &FieldTraits<F>::Load, true);
  }
  template <class F, class L>
  RecordBuilder& Nested(const char* key, F R::*member, L load) {
    return Member(key, member, std::move(load), true);
  }
  // Another scene-file form of members described elsewhere: read by hand, copied with them.
  RecordBuilder& Key(const char* key, Loader load) {
    d_.entries.push_back({key, std::move(load), nullptr, true, false});
    return *this;
  }
  // A member read by a hand-written reader that sees the whole record (and may set other
  // members from it); copied as its type copies. Its errors pass as they are.
  template <class F>
  RecordBuilder& Key(const char* key, F R::*member, Loader load) {
    d_.entries.push_back({key, std::move(load), [member](R& d, const R& s, const CloneMap& map) {
                            FieldTraits<F>::Copy(d.*member, s.*member, map);
                          },
                          true, false});
    return *this;
  }
  // A key allowed and ignored (a designer's "comment").
  RecordBuilder& Ignore(const char* key) {
    d_.entries.push_back({key, nullptr, nullptr, false, false});
    return *this;
  }
  // The key described last must be present.
  RecordBuilder& Required() {
    d_.entries.back().required = true;
    return *this;
  }
  // A rule on the whole record after loading; its failure is the whole message.
  RecordBuilder& Check(std::function<Result<void>(const R&)> check) {
    d_.checks.push_back(std::move(check));
    return *this;
  }
  // Run after every load and copy: derived values (counts) kept in step.
  RecordBuilder& Finish(std::function<void(R&)> finish) {
    d_.finish = std::move(finish);
    return *this;
  }
  RecordBuilder& NotAnObject(std::string pattern) { return Set(d_.wording.notAnObject, std::move(pattern)); }
  RecordBuilder& UnknownKey(std::string pattern) { return Set(d_.wording.unknownKey, std::move(pattern)); }
  RecordBuilder& MissingKey(std::string pattern) { return Set(d_.wording.missingKey, std::move(pattern)); }
  RecordBuilder& BadValue(std::string pattern) { return Set(d_.wording.badValue, std::move(pattern)); }

 private:
  template <class F, class L>
  RecordBuilder& Member(const char* key, F R::*member, L load, bool ownWords) {
    typename RecordDescription<R>::Entry e;
    e.key = key;
    e.load = [member, load = std::move(load)](R& v, const Json& j, const Json&, LoadContext& ctx) {
      return Result<void>(load(v.*member, j, ctx));
    };
    e.copy = [member](R& d, const R& s, const CloneMap& map) { FieldTraits<F>::Copy(d.*member, s.*member, map); };
    e.ownWords = ownWords;
    d_.entries.push_back(std::move(e));
    return *this;
  }
  RecordBuilder& Set(std::string& slot, std::string pattern) {
    slot = std::move(pattern);
    return *this;
  }

  RecordDescription<R>& d_;
};

// The record's description, built on first use from its `DescribeRecord` (found by
// argument-dependent lookup, like DescribeEnum).
template <class R>
const RecordDescription<R>& RecordOf() {
  static const RecordDescription<R> description = [] {
    RecordDescription<R> d;
    RecordBuilder<R> builder(d);
    DescribeRecord(builder);
    return d;
  }();
  return description;
}

// Next to the record, in namespace kerb:  KERB_RECORD(PhysicsMaterial, "physics material")
// In one source file:                     KERB_DEFINE_RECORD(PhysicsMaterial) and
//   void DescribeRecord(RecordBuilder<PhysicsMaterial>& r) { r.Field("friction", ...); }
#define KERB_RECORD(R, displayName)                                  \
  void DescribeRecord(::kerb::RecordBuilder<R>& r);                  \
  template <>                                                        \
  struct FieldTraits<R> {                                            \
    static const char* Name() { return displayName; }                \
    static Result<void> Load(R& v, const Json& j, LoadContext& ctx); \
    static void Copy(R& d, const R& s, const CloneMap& map);         \
  };

#define KERB_DEFINE_RECORD(R)                                                       \
  Result<void> FieldTraits<R>::Load(R& v, const Json& j, LoadContext& ctx) {        \
    return ::kerb::RecordOf<R>().Load(v, j, ctx);                                   \
  }                                                                                 \
  void FieldTraits<R>::Copy(R& d, const R& s, const CloneMap& map) { ::kerb::RecordOf<R>().Copy(d, s, map); }

}  // namespace kerb
