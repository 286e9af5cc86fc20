// The saved-progress store on SQLite: opening and checking the file, moving a damaged one
// aside, and durable writes (WAL with a full sync on every commit).
#include "engine/store/ProgressStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/base/Result.h"

namespace kerb {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "progress.db";
// Only a second copy of the game could hold the lock; waiting longer would stall a frame.
constexpr int kBusyTimeoutMs = 500;
// Opening happens before play starts, so it may wait longer for another copy to let go.
constexpr int kOpenBusyTimeoutMs = 3000;
// Companion files SQLite keeps next to the database; they belong to it and move with it.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS progress("
    "key TEXT PRIMARY KEY NOT NULL, "
    "kind TEXT NOT NULL CHECK(kind IN ('int','float')), "
    "value NOT NULL)";
constexpr const char* kUpsert =
    "INSERT INTO progress(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";

bool IsCorruption(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Runs a statement and gives the first column of its first row (empty if no row).
int QueryText(sqlite3* db, const char* sql, std::string& out) {
  out.clear();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    if (const unsigned char* text = sqlite3_column_text(stmt, 0)) {
      out.assign(reinterpret_cast<const char*>(text),
                 static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

// Error text for log lines; a long or binary key must not swamp the message.
std::string Printable(const std::string& key) {
  constexpr size_t kMax = 60;
  // Cut before a character, never inside one.
  size_t cut = std::min(key.size(), kMax);
  while (cut > 0 && cut < key.size() && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
  std::string out;
  for (char c : key.substr(0, cut)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (key.size() > cut) out += "...";
  return out;
}

bool SameText(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Checks the progress table is the one this store writes: three columns, a case-sensitive
// text key as the only primary key, nothing nullable.
Result<void> HasStoreShape(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('progress')", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    return Fail(sqlite3_errmsg(db));
  }
  std::vector<std::string> names;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(stmt, 0);
    names.emplace_back(name ? reinterpret_cast<const char*>(name) : "");
  }
  sqlite3_finalize(stmt);

  std::string columns;
  for (const auto& n : names) columns += (columns.empty() ? "" : ", ") + n;
  struct Column {
    const char* name;
    const char* type;  // nullptr: any declared type
    bool primaryKey;
  };
  constexpr Column kColumns[] = {{"key", "TEXT", true}, {"kind", "TEXT", false},
                                 {"value", nullptr, false}};
  if (names.size() != std::size(kColumns)) {
    return Fail("columns: " + columns);
  }
  for (const Column& c : kColumns) {
    const char* type = nullptr;
    const char* collation = nullptr;
    int notNull = 0, primaryKey = 0, autoIncrement = 0;
    if (sqlite3_table_column_metadata(db, "main", "progress", c.name, &type, &collation, &notNull,
                                      &primaryKey, &autoIncrement) != SQLITE_OK) {
      return Fail(fmt::format("no column '{}' (columns: {})", c.name, columns));
    }
    if (c.type && !SameText(type, c.type)) {
      return Fail(fmt::format("column '{}' is declared '{}'", c.name, type ? type : ""));
    }
    if (!notNull) {
      return Fail(fmt::format("column '{}' allows NULL", c.name));
    }
    if ((primaryKey != 0) != c.primaryKey) {
      return Fail(fmt::format("column '{}' is {}part of the primary key", c.name,
                        primaryKey ? "" : "not "));
    }
    if (c.primaryKey && !SameText(collation, "BINARY")) {
      return Fail(fmt::format("column '{}' compares with {} collation", c.name,
                        collation ? collation : "no"));
    }
  }
  return Ok();
}

// Makes a just-created or just-renamed entry survive a power cut, not only a crash.
void SyncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Renames without ever replacing an existing file (errno EEXIST if `to` is taken).
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the check and the rename are then two steps.
  if (Exists(to)) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string Timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

struct MoveResult {
  std::optional<fs::path> aside;  // where the database went, once everything has moved
  std::string error;
};

// Moves `file` and its companions to `<file>.corrupt-<stamp>[-n]`, a name none of them uses.
// Companions go first: a crash halfway must not leave an old WAL beside a new database,
// where SQLite would replay it.
MoveResult MoveAside(const fs::path& file) {
  MoveResult result;
  const std::string base = file.string() + ".corrupt-" + Timestamp();
  fs::path aside;
  for (int n = 1; n <= 1000 && aside.empty(); ++n) {
    const fs::path candidate = n == 1 ? base : fmt::format("{}-{}", base, n);
    bool taken = Exists(candidate);
    for (const char* suffix : kCompanions) taken = taken || Exists(candidate.string() + suffix);
    if (!taken) aside = candidate;
  }
  if (aside.empty()) {
    result.error = "every name for the moved copy is taken";
    return result;
  }
  for (const char* suffix : kCompanions) {
    const fs::path from = file.string() + suffix;
    if (!Exists(from)) continue;
    const fs::path to = aside.string() + suffix;
    if (!RenameNoReplace(from, to)) {
      result.error = fmt::format("{} to {}: {}", from.string(), to.string(), std::strerror(errno));
      return result;
    }
  }
  if (!RenameNoReplace(file, aside)) {
    result.error = fmt::format("to {}: {}", aside.string(), std::strerror(errno));
    return result;
  }
  result.aside = aside;
  return result;
}

// Float to int as a cast would, without the undefined cases.
int32_t ToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (f < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}

}  // namespace

std::unique_ptr<ProgressStore> ProgressStore::InMemory() {
  return std::unique_ptr<ProgressStore>(new ProgressStore());
}

std::unique_ptr<ProgressStore> ProgressStore::Open(const fs::path& dataDir) {
  auto store = std::unique_ptr<ProgressStore>(new ProgressStore());
  store->wantsFile_ = true;
  constexpr const char* kInMemory = "progress is kept in memory only and will not be saved";

  if (dataDir.empty()) {
    Log::Error("Progress store: no data folder given; {}", kInMemory);
    return store;
  }
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec || !fs::is_directory(dataDir, ec)) {
    Log::Error("Progress store: cannot use data folder {} ({}); {}", dataDir.string(),
               ec ? ec.message() : "not a folder", kInMemory);
    return store;
  }
  const fs::path file = dataDir / kFileName;
  // A symbolic link to the real file is fine: the link is what gets moved if need be.
  const auto status = fs::status(file, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // Not something this store made: leave it where it is.
    Log::Error("Progress store: {} is not a regular file; {}", file.string(), kInMemory);
    return store;
  }

  Result<void> attached = store->Attach(file);
  if (!attached && attached.failure().kind == static_cast<int>(AttachFault::NotAStore)) {
    const std::string& reason = attached.error();
    const MoveResult moved = MoveAside(file);
    if (!moved.error.empty()) {
      Log::Error("Progress store {} is not a readable store ({}); moving it aside failed ({}); {}",
                 file.string(), reason, moved.error, kInMemory);
      return store;
    }
    SyncDirectory(dataDir);
    Log::Error("Progress store {} is not a readable store ({}); moved it aside to {} and "
               "started a new empty store",
               file.string(), reason, moved.aside->string());
    attached = store->Attach(file);
  }
  if (!attached) {
    // Saved progress that cannot be written (a read-only folder or file, a store another
    // process holds) is still played with; only the changes are lost, and each says so.
    const std::string& reason = attached.error();
    std::string why;
    store->path_ = Exists(file) ? file : fs::path();
    auto readOnly = [&] {
      const Result<void> read = store->ReadOnly(file);
      why = read.error();
      return read.ok();
    };
    if (!store->values_.empty() || (Exists(file) && readOnly())) {
      store->readOnly_ = true;
      Log::Error("Progress store {} cannot be written ({}); playing with the {} saved values read "
                 "from it, and no change will be saved",
                 file.string(), reason, store->values_.size());
    } else if (Exists(file)) {
      store->unreadable_ = true;
      Log::Error("Progress store {} cannot be read ({}{}); {}", file.string(), reason,
                 why.empty() || why == reason ? "" : "; " + why, kInMemory);
    } else {
      Log::Error("Progress store {} cannot be used ({}); {}", file.string(), reason, kInMemory);
    }
  }
  return store;
}

namespace {
// A path as a file: URI (RFC 3986 unreserved characters and '/' stay, the rest is escaped).
std::string FileUri(const fs::path& file, const char* query) {
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri + query;
}
}  // namespace

Result<void> ProgressStore::ReadOnly(const fs::path& file) {
  std::string why;
  std::error_code ec;
  const fs::path wal = file.string() + "-wal";
  // Without a log beside it the file holds every saved value, so it can be read without the
  // locks and shared memory that a read-only folder cannot give.
  const bool noLog = !Exists(wal) || fs::file_size(wal, ec) == 0;
  for (const char* query : {"?mode=ro", "?immutable=1"}) {
    if (std::string(query) == "?immutable=1" && !noLog) break;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(FileUri(file, query).c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc == SQLITE_OK) {
      // The lock was already waited for once.
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
      std::string text;
      std::map<std::string, StoreValue> loaded;
      rc = QueryText(db, "PRAGMA quick_check", text);
      if (rc == SQLITE_OK && text == "ok") {
        const Result<void> load = Load(db, loaded);
        if (load) {
          values_ = std::move(loaded);
          sqlite3_close_v2(db);
          return Ok();
        }
        why = load.error();
      }
      if (rc != SQLITE_OK) why = sqlite3_errmsg(db);
      else if (text != "ok") why = "integrity check: " + text;
    } else {
      why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    sqlite3_close_v2(db);
  }
  return Fail(why);
}

Result<void> ProgressStore::Attach(const fs::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return FailOfKind(AttachFault::Unusable, std::move(reason));
  }
  // Until the file is known to be ours, closing must not fold a WAL into it: a file that
  // gets moved aside keeps its bytes exactly.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);

  auto fail = [&](AttachFault fault, std::string why) -> Result<void> {
    Close();
    sqlite3_close_v2(db);
    // Values of a file that is moved aside must not appear in the new store.
    if (fault == AttachFault::NotAStore) values_.clear();
    return FailOfKind(fault, std::move(why));
  };
  auto failed = [&](int code, const char* doing) {
    return fail(IsCorruption(code) ? AttachFault::NotAStore : AttachFault::Unusable,
                fmt::format("{}: {}", doing, sqlite3_errmsg(db)));
  };

  std::string text;
  if ((rc = QueryText(db, "PRAGMA integrity_check(20)", text)) != SQLITE_OK) {
    return failed(rc, "reading it");
  }
  if (text != "ok") return fail(AttachFault::NotAStore, "integrity check: " + text);

  bool fresh = false;
  if ((rc = QueryText(db, "SELECT type FROM sqlite_schema WHERE name = 'progress'", text)) !=
      SQLITE_OK) {
    return failed(rc, "reading its tables");
  }
  if (text.empty()) {
    // A new file, or one that was created but never got its table.
    if ((rc = QueryText(db, "SELECT count(*) FROM sqlite_schema", text)) != SQLITE_OK) {
      return failed(rc, "reading its tables");
    }
    if (text != "0") return fail(AttachFault::NotAStore, "it has tables but no progress table");
    fresh = true;
  } else if (text != "table") {
    return fail(AttachFault::NotAStore, "'progress' is a " + text + ", not a table");
  } else if (Result<void> shape = HasStoreShape(db); !shape) {
    return fail(AttachFault::NotAStore, "the progress table has the wrong shape: " + shape.error());
  }

  if (!fresh) {
    std::map<std::string, StoreValue> loaded;
    if (const Result<void> load = Load(db, loaded); !load) {
      return fail(static_cast<AttachFault>(load.failure().kind), load.error());
    }
    // From here on a failure still leaves what was saved to play with, in memory.
    values_ = std::move(loaded);
  }

  if (sqlite3_db_readonly(db, "main") == 1) {
    return fail(AttachFault::Unusable, "the file is read-only");
  }
  if ((rc = QueryText(db, "PRAGMA journal_mode = WAL", text)) != SQLITE_OK) {
    return failed(rc, "switching to write-ahead logging");
  }
  if (text != "wal") {
    Log::Warning("Progress store {}: journal mode is '{}', not 'wal'; writes stay durable but "
                 "are slower",
                 file.string(), text);
  }
  // synchronous lives in the connection, not the file: without FULL a power cut can lose
  // writes that had already returned.
  if ((rc = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr)) !=
      SQLITE_OK) {
    return failed(rc, "setting full sync");
  }
  if (fresh) {
    if ((rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr)) != SQLITE_OK) {
      return failed(rc, "creating the progress table");
    }
    SyncDirectory(file.parent_path());
  }
  const std::pair<const char*, sqlite3_stmt**> statements[] = {
      {kUpsert, &upsert_}, {"BEGIN IMMEDIATE", &begin_}, {"COMMIT", &commit_},
      {"ROLLBACK", &rollback_}};
  for (const auto& [sql, stmt] : statements) {
    if ((rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr)) !=
        SQLITE_OK) {
      return failed(rc, "preparing its statements");
    }
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  db_ = db;
  path_ = file;
  return Ok();
}

Result<void> ProgressStore::Load(sqlite3* db, std::map<std::string, StoreValue>& into) const {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM progress", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    return FailOfKind(IsCorruption(rc) ? AttachFault::NotAStore : AttachFault::Unusable,
                      fmt::format("reading it: {}", sqlite3_errmsg(db)));
  }
  auto bad = [&](std::string why, AttachFault fault = AttachFault::NotAStore) -> Result<void> {
    sqlite3_finalize(stmt);
    return FailOfKind(fault, std::move(why));
  };
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT ||
        sqlite3_column_type(stmt, 1) != SQLITE_TEXT) {
      return bad("a key or kind that is not text");
    }
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    const std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    const int type = sqlite3_column_type(stmt, 2);
    if (kind == "int" && type == SQLITE_INTEGER) {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        return bad(fmt::format("key \"{}\" holds {}, beyond a 32-bit int", Printable(key), v));
      }
      into[std::move(key)] = static_cast<int32_t>(v);
    } else if (kind == "float" && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
      // A hand-edited whole number is still a fine float.
      const double v = sqlite3_column_double(stmt, 2);
      if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) {
        return bad(fmt::format("key \"{}\" holds {}, beyond a 32-bit float", Printable(key), v));
      }
      into[std::move(key)] = static_cast<float>(v);
    } else {
      static constexpr const char* kTypeNames[] = {"", "integer", "real", "text", "blob", "null"};
      return bad(fmt::format("key \"{}\" of kind '{}' holds a value of type {}", Printable(key),
                             Printable(kind), kTypeNames[type >= 1 && type <= 5 ? type : 0]));
    }
  }
  if (rc != SQLITE_DONE) {
    return bad(fmt::format("reading it: {}", sqlite3_errmsg(db)),
               IsCorruption(rc) ? AttachFault::NotAStore : AttachFault::Unusable);
  }
  sqlite3_finalize(stmt);
  return Ok();
}

ProgressStore::~ProgressStore() {
  if (db_ && !unsaved_.empty() && WriteToFile({})) unsaved_.clear();
  if (!unsaved_.empty() && db_) {
    Log::Error("Progress store {}: {} values could not be saved before closing", path_.string(),
               unsaved_.size());
  }
  Close();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void ProgressStore::Close() {
  for (sqlite3_stmt** stmt : {&upsert_, &begin_, &commit_, &rollback_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
}

int32_t ProgressStore::GetInt(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return 0;
  if (const auto* f = std::get_if<float>(&it->second)) return ToInt(*f);
  return std::get<int32_t>(it->second);
}

float ProgressStore::GetFloat(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return 0.0f;
  if (const auto* i = std::get_if<int32_t>(&it->second)) return static_cast<float>(*i);
  return std::get<float>(it->second);
}

bool ProgressStore::Has(const std::string& key) const { return values_.count(key) != 0; }

bool ProgressStore::SetInt(const std::string& key, int32_t value) {
  return Write({StoreWrite{key, value}});
}

bool ProgressStore::SetFloat(const std::string& key, float value) {
  return Write({StoreWrite{key, value}});
}

bool ProgressStore::SetMany(const std::vector<StoreWrite>& writes) { return Write(writes); }

bool ProgressStore::Write(const std::vector<StoreWrite>& writes) {
  for (const StoreWrite& w : writes) {
    const auto* f = std::get_if<float>(&w.value);
    if (f && std::isnan(*f)) {
      // SQLite would store NULL; refusing keeps memory and file in step (and SetMany whole).
      Log::Error("Progress store: refused to save NaN under key \"{}\"{}", Printable(w.key),
                 writes.size() > 1 ? "; none of the values written with it were saved" : "");
      return false;
    }
  }
  for (const StoreWrite& w : writes) values_[w.key] = w.value;
  if (!db_) {
    if (wantsFile_ && (readOnly_ || unreadable_) && !writes.empty()) {
      Log::Error("Progress store {}: could not save {}: the store {}; the value lasts only until "
                 "the game ends",
                 path_.string(), writes.size() == 1 ? "key \"" + Printable(writes[0].key) + "\"" : fmt::format("{} values", writes.size()),
                 readOnly_ ? "cannot be written" : "could not be read");
    }
    return !wantsFile_;
  }
  if (writes.empty() && unsaved_.empty()) return true;
  if (WriteToFile(writes)) {
    if (!unsaved_.empty()) {
      Log::Info("Progress store {}: saved {} values that had failed before", path_.string(),
                unsaved_.size());
      unsaved_.clear();
    }
    return true;
  }
  for (const StoreWrite& w : writes) unsaved_[w.key] = w.value;
  return false;
}

bool ProgressStore::Upsert(const std::string& key, const StoreValue& value) {
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (const auto* i = std::get_if<int32_t>(&value)) {
    sqlite3_bind_text(upsert_, 2, "int", 3, SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 3, *i);
  } else {
    // float -> double is exact, so the file holds precisely the 32-bit value.
    sqlite3_bind_text(upsert_, 2, "float", 5, SQLITE_STATIC);
    sqlite3_bind_double(upsert_, 3, static_cast<double>(std::get<float>(value)));
  }
  const int rc = sqlite3_step(upsert_);
  // Reset now (keeping the error text) so the statement holds no read of the file open.
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  return rc == SQLITE_DONE;
}

bool ProgressStore::WriteToFile(const std::vector<StoreWrite>& writes) {
  auto logFailure = [&](const std::string& what) {
    Log::Error("Progress store {}: could not save {} ({}); kept in memory, retried with the "
               "next write",
               path_.string(), what, sqlite3_errmsg(db_));
  };
  // A lone value needs no explicit transaction: the statement is one by itself.
  if (writes.size() == 1 && unsaved_.empty()) {
    if (Upsert(writes[0].key, writes[0].value)) return true;
    logFailure("key \"" + Printable(writes[0].key) + "\"");
    return false;
  }
  const std::string what = fmt::format("{} values", writes.size() + unsaved_.size());
  auto step = [](sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
  };
  if (!step(begin_)) {
    logFailure(what);
    return false;
  }
  // Earlier failures go first so this call's values win for a key in both.
  bool ok = true;
  for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it) {
    ok = Upsert(it->first, it->second);
  }
  for (size_t i = 0; ok && i < writes.size(); ++i) ok = Upsert(writes[i].key, writes[i].value);
  ok = ok && step(commit_);
  if (!ok) {
    logFailure(what);
    if (!sqlite3_get_autocommit(db_)) step(rollback_);
  }
  return ok;
}

fs::path DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "kerbside";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "share" / "kerbside";
  return fs::path(".") / "kerbside-data";
}

}  // namespace kerb
