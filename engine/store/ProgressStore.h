// The saved-progress store: text keys with 32-bit integer or float values, kept in one
// SQLite file. Reads are served from memory and never fail; a write is durable when it
// returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;

namespace kerb {

using StoreValue = std::variant<int32_t, float>;

struct StoreWrite {
  std::string key;
  StoreValue value;
};

class ProgressStore {
 public:
  // Opens (or creates) `progress.db` in `dataDir`, creating the folder. A file that is not a
  // readable store is moved aside as `progress.db.corrupt-<timestamp>`, a clear message is
  // logged, and the store starts empty. If the folder cannot be used at all the store still
  // works in memory and `IsPersistent()` reports false (the reason is logged).
  static std::unique_ptr<ProgressStore> Open(const std::filesystem::path& dataDir);
  // A store that lives in memory only (tools and tests that need no file).
  static std::unique_ptr<ProgressStore> InMemory();

  ~ProgressStore();
  ProgressStore(const ProgressStore&) = delete;
  ProgressStore& operator=(const ProgressStore&) = delete;

  // Absent keys read 0; a key stored with the other kind reads converted.
  int32_t GetInt(const std::string& key) const;
  float GetFloat(const std::string& key) const;
  bool Has(const std::string& key) const;

  // Each write is its own durable transaction. Returns false (and logs) only if the file
  // could not be written; the value is still visible to later reads.
  bool SetInt(const std::string& key, int32_t value);
  bool SetFloat(const std::string& key, float value);
  // Several values in one transaction, in order: all or none survive a crash.
  bool SetMany(const std::vector<StoreWrite>& writes);

  // Every key with its value, sorted by key.
  const std::map<std::string, StoreValue>& All() const { return values_; }
  bool IsPersistent() const { return db_ != nullptr && !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  ProgressStore() = default;
  bool Load();
  bool Write(const std::vector<StoreWrite>& writes);

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  std::map<std::string, StoreValue> values_;
};

// The data folder: the given one, else $XDG_DATA_HOME/kerbside, else ~/.local/share/kerbside.
std::filesystem::path DefaultDataDir();

}  // namespace kerb
