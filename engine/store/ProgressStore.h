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

#include "engine/base/Result.h"

struct sqlite3;
struct sqlite3_stmt;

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
  // could not be written; the value is still visible to later reads, and the next write that
  // reaches the file takes it along. A store that fell back to memory at open returns false
  // (its reason was logged once then); an `InMemory()` store returns true. A NaN float is
  // refused (logged, nothing changes, false).
  bool SetInt(const std::string& key, int32_t value);
  bool SetFloat(const std::string& key, float value);
  // Several values in one transaction, in order: all or none survive a crash.
  bool SetMany(const std::vector<StoreWrite>& writes);

  // Every key with its value, sorted by key.
  const std::map<std::string, StoreValue>& All() const { return values_; }
  bool IsPersistent() const { return db_ != nullptr && !path_.empty(); }
  // The file could be read but not written (read-only, or held by another process): the saved
  // values are there to play with, and every write fails with a logged error.
  bool IsReadOnly() const { return readOnly_; }
  // A store file exists but its values could not be read (locked past the wait, unreadable
  // folder): playing on would look like lost progress, so commands refuse to go on.
  bool SavedProgressUnreadable() const { return unreadable_; }
  // The file that holds the values; empty for a store that lives in memory.
  const std::filesystem::path& Path() const { return path_; }

 private:
  // How opening a file failed (the `kind` of its Error): a file that is not a store of ours
  // is moved aside, one that cannot be used now is left alone.
  enum class AttachFault { NotAStore = 1, Unusable = 2 };

  ProgressStore() = default;
  Result<void> Attach(const std::filesystem::path& file);
  Result<void> Load(sqlite3* db, std::map<std::string, StoreValue>& into) const;
  bool Write(const std::vector<StoreWrite>& writes);
  // Reads the saved values of a file that cannot be opened for writing.
  Result<void> ReadOnly(const std::filesystem::path& file);
  bool WriteToFile(const std::vector<StoreWrite>& writes);
  bool Upsert(const std::string& key, const StoreValue& value);
  void Close();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  // False for InMemory(): no file was ever wanted, so writes cannot fail.
  bool wantsFile_ = false;
  bool readOnly_ = false;
  bool unreadable_ = false;
  std::filesystem::path path_;
  std::map<std::string, StoreValue> values_;
  // Values whose write failed: in memory only until a later write carries them to the file.
  std::map<std::string, StoreValue> unsaved_;
};

// The usual data folder: $XDG_DATA_HOME/kerbside if that is set to an absolute path, else
// $HOME/.local/share/kerbside, else ./kerbside-data.
std::filesystem::path DefaultDataDir();

}  // namespace kerb
