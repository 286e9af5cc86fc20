// Tests of the saved-progress store: values and exact keys across reopening, damaged files
// moved aside, unusable folders, failed writes, and writes that survive a SIGKILL.
#include "engine/store/ProgressStore.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/base/Log.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {
namespace fs = std::filesystem;

using test::ReadText;
using test::TempDir;
using test::WriteText;

// Runs SQL on a database file with SQLite directly, the way another tool would see it.
void RunSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // An ASSERT here returns from this helper only; the calling test carries on with the failure
  // recorded.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free releases it, and the database is closed before the
  // result is asserted, so failing SQL does not leave the file open.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The moved-aside copies of progress.db in `dir` (companions not counted).
std::vector<fs::path> AsideCopies(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const bool companion = name.ends_with("-wal") || name.ends_with("-shm") ||
                           name.ends_with("-journal");
    // A moved log keeps its suffix after the copy's name, as in "progress.db.corrupt-<stamp>-wal",
    // so the prefix alone would count one damaged store twice.
    if (name.starts_with("progress.db.corrupt-") && !companion) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Compares floats by representation, since == calls 0.0f and -0.0f equal although their bits are
// 0x00000000 and 0x80000000.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Gives each test a folder of its own and an empty log, so error counts start at zero. The data
// folder itself is not created here: tests that call Open on it straight away rely on Open to make
// it.
class ProgressStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    Log::Clear();
  }
  fs::path DataDir() const { return temp_.path() / "data"; }
  fs::path DbFile() const { return DataDir() / "progress.db"; }

  TempDir temp_{"store"};
};

TEST_F(ProgressStoreTest, AbsentKeysReadZeroInBothKinds) {
  // Index 0 is the memory store and index 1 the one on file; the checks after the loop rely on
  // this order.
  std::unique_ptr<ProgressStore> stores[] = {ProgressStore::InMemory(),
                                             ProgressStore::Open(DataDir())};
  for (auto& store : stores) {
    SCOPED_TRACE(store->IsPersistent() ? "file" : "memory");
    EXPECT_EQ(store->GetInt("never.written"), 0);
    EXPECT_EQ(Bits(store->GetFloat("never.written")), Bits(0.0f));
    EXPECT_FALSE(store->Has("never.written"));
    EXPECT_TRUE(store->All().empty());
  }
  EXPECT_FALSE(stores[0]->IsPersistent());
  EXPECT_TRUE(stores[1]->IsPersistent());
  EXPECT_EQ(stores[1]->Path(), DbFile());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0);
}

TEST_F(ProgressStoreTest, ValuesRoundTripBitExactlyThroughReopen) {
  struct Case {
    std::string key;
    StoreValue value;
  };
  // Values picked for what a careless round trip would lose: the limits of int32_t, neighbouring
  // floats, the sign of zero, a denormal, an infinity, and 2.0f, which could come back as an int.
  // The prefix of each key matters too, because the SQL check below derives the expected kind from
  // it.
  const std::vector<Case> cases = {
      {"int.zero", int32_t{0}},
      {"int.negative", int32_t{-1}},
      {"int.max", std::numeric_limits<int32_t>::max()},
      {"int.min", std::numeric_limits<int32_t>::min()},
      {"float.tenth", 0.1f},
      {"float.after-tenth", std::nextafter(0.1f, 1.0f)},
      {"float.pi", 3.14159274f},
      {"float.fraction", -1234.5677f},
      {"float.whole", 2.0f},
      {"float.negative-zero", -0.0f},
      {"float.smallest", std::numeric_limits<float>::denorm_min()},
      {"float.largest", std::numeric_limits<float>::max()},
      {"float.infinite", -std::numeric_limits<float>::infinity()},
  };
  // Runs on the store that did the writing and again on a reopened one, so a value that is right
  // only in memory is caught by the second run.
  auto check = [&](const ProgressStore& store) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      EXPECT_TRUE(store.Has(c.key));
      // All().at() would throw for an absent key, so the rest of the case is skipped once the
      // failure is recorded.
      if (!store.Has(c.key)) continue;
      const StoreValue& held = store.All().at(c.key);
      // The kind is compared before the value because the getters convert: GetInt on a stored 2.0f
      // would give 2 and hide the change.
      EXPECT_EQ(held.index(), c.value.index()) << "kind changed";
      if (held.index() != c.value.index()) continue;
      if (const auto* i = std::get_if<int32_t>(&c.value)) {
        EXPECT_EQ(store.GetInt(c.key), *i);
      } else {
        EXPECT_EQ(Bits(store.GetFloat(c.key)), Bits(std::get<float>(c.value)));
      }
    }
    EXPECT_EQ(store.All().size(), cases.size());
  };
  {
    // The enclosing block destroys this store before the file is opened again, so the second check
    // reads what was really saved.
    auto store = ProgressStore::Open(DataDir());
    for (const Case& c : cases) {
      const bool saved = std::holds_alternative<int32_t>(c.value)
                             ? store->SetInt(c.key, std::get<int32_t>(c.value))
                             : store->SetFloat(c.key, std::get<float>(c.value));
      EXPECT_TRUE(saved) << c.key;
    }
    check(*store);
  }
  auto reopened = ProgressStore::Open(DataDir());
  ASSERT_TRUE(reopened->IsPersistent());
  check(*reopened);

  // Another tool reading the file sees plain INTEGER and REAL values with their kind.
  sqlite3* db = nullptr;
  // `reopened` is still open here, so this also needs the store to let another connection read
  // beside it.
  ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, kind, typeof(value) FROM progress", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  int rows = 0;
  // Any result other than a row ends the loop, errors included; the row count compared afterwards
  // is what exposes an early end.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    const bool isInt = key.starts_with("int.");
    EXPECT_EQ(kind, isInt ? "int" : "float") << key;
    // typeof gives the storage class SQLite really used, so "float.whole" must be stored as 2.0
    // and not as the integer 2.
    EXPECT_EQ(type, isInt ? "integer" : "real") << key;
    ++rows;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(rows, static_cast<int>(cases.size()));
}

TEST_F(ProgressStoreTest, KeysCompareExactly) {
  // Neighbours that a loose comparison would merge: other case, a trailing space, a longer number,
  // the empty key. Others hold quotes, SQL text or wildcards that must be taken as plain
  // characters. The last two need explicit lengths, since a plain C string would stop at the NUL
  // and make both of them "nul".
  const std::vector<std::string> keys = {
      "Car1",
      "Car10",
      "car1",
      "CAR1",
      "Car1 ",
      "",
      "'; DROP TABLE progress; --",
      "\"); DELETE FROM progress; --",
      "it's \"quoted\"",
      "%_*?[]",
      "tab\there\nnewline",
      "\xc3\xbc\x6e\xc3\xaf\x63\xc3\xb6\x64\xc3\xa9",  // "unicode" with accents, UTF-8
      std::string("nul\0inside", 10),
      std::string("nul\0other", 9),
  };
  auto check = [&](const ProgressStore& store) {
    for (size_t i = 0; i < keys.size(); ++i) {
      // Each key has its own number, starting at 1 because an absent key reads 0. Two keys sharing
      // a row would show up as a wrong value here.
      EXPECT_EQ(store.GetInt(keys[i]), static_cast<int32_t>(i + 1)) << "key #" << i;
    }
    EXPECT_EQ(store.All().size(), keys.size());
    // None of these was written: "Car" is a prefix of stored keys, "Car100" extends one, and "nul"
    // is what remains of the last two keys when cut at the NUL.
    EXPECT_FALSE(store.Has("Car"));
    EXPECT_FALSE(store.Has("Car100"));
    EXPECT_FALSE(store.Has("nul"));
  };
  {
    auto store = ProgressStore::Open(DataDir());
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_TRUE(store->SetInt(keys[i], static_cast<int32_t>(i + 1))) << "key #" << i;
    }
    check(*store);
  }
  auto reopened = ProgressStore::Open(DataDir());
  check(*reopened);
  EXPECT_TRUE(AsideCopies(DataDir()).empty());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0);
}

TEST_F(ProgressStoreTest, OtherKindReadsConverted) {
  struct Case {
    const char* key;
    StoreValue stored;
    int32_t asInt;
    float asFloat;
  };
  // A float read as an int drops its fraction towards zero (-2.75 gives -2, 0.9 gives 0) and is
  // held at the int32_t limits when out of range, where a bare cast would be undefined. 16777217
  // is 2^24 + 1, which no float can hold, so it reads as 16777216.
  const std::vector<Case> cases = {
      {"int.seven", int32_t{7}, 7, 7.0f},
      {"int.negative", int32_t{-40}, -40, -40.0f},
      {"int.large", int32_t{16777217}, 16777217, 16777216.0f},
      {"float.fraction", -2.75f, -2, -2.75f},
      {"float.small", 0.9f, 0, 0.9f},
      {"float.huge", 1e20f, std::numeric_limits<int32_t>::max(), 1e20f},
      {"float.very-negative", -1e20f, std::numeric_limits<int32_t>::min(), -1e20f},
  };
  for (const bool onFile : {false, true}) {
    auto store = onFile ? ProgressStore::Open(DataDir()) : ProgressStore::InMemory();
    // SetMany takes a value of either kind, which spares choosing between SetInt and SetFloat for
    // each case.
    for (const Case& c : cases) ASSERT_TRUE(store->SetMany({{c.key, c.stored}}));
    // The new store is opened before the assignment destroys the old one, so for a moment both
    // have the file open.
    if (onFile) store = ProgressStore::Open(DataDir());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      EXPECT_EQ(store->GetInt(c.key), c.asInt);
      EXPECT_EQ(Bits(store->GetFloat(c.key)), Bits(c.asFloat));
    }
  }
}

TEST_F(ProgressStoreTest, RewritingAKeyWithTheOtherKindChangesItsKind) {
  {
    auto store = ProgressStore::Open(DataDir());
    // Both directions are covered: "speed" goes from int to float and "lap" from float to int.
    ASSERT_TRUE(store->SetInt("speed", 3));
    ASSERT_TRUE(store->SetFloat("speed", 3.5f));
    ASSERT_TRUE(store->SetFloat("lap", 61.25f));
    ASSERT_TRUE(store->SetInt("lap", 62));
  }
  auto store = ProgressStore::Open(DataDir());
  ASSERT_TRUE(std::holds_alternative<float>(store->All().at("speed")));
  EXPECT_EQ(store->GetFloat("speed"), 3.5f);
  // The kind has to be asked for directly: a float 62.0 left in place would also read as 62
  // through GetInt.
  ASSERT_TRUE(std::holds_alternative<int32_t>(store->All().at("lap")));
  EXPECT_EQ(store->GetInt("lap"), 62);
}

TEST_F(ProgressStoreTest, SetManyIsVisibleAndPersisted) {
  const std::vector<StoreWrite> writes = {
      {"coins", int32_t{250}},
      {"best.time", 42.125f},
      {"level", int32_t{3}},
      {"coins", int32_t{300}},  // a later write of the same key wins
  };
  {
    auto store = ProgressStore::Open(DataDir());
    ASSERT_TRUE(store->SetInt("untouched", 9));
    ASSERT_TRUE(store->SetMany(writes));
    EXPECT_EQ(store->GetInt("coins"), 300);
    EXPECT_EQ(store->GetFloat("best.time"), 42.125f);
    EXPECT_EQ(store->GetInt("level"), 3);
    // An empty list has nothing to save and counts as success.
    EXPECT_TRUE(store->SetMany({}));
  }
  auto store = ProgressStore::Open(DataDir());
  EXPECT_EQ(store->GetInt("coins"), 300);
  EXPECT_EQ(Bits(store->GetFloat("best.time")), Bits(42.125f));
  EXPECT_EQ(store->GetInt("level"), 3);
  EXPECT_EQ(store->GetInt("untouched"), 9);
  // The four are coins, best.time, level and untouched; the repeated "coins" write must not add a
  // second entry.
  EXPECT_EQ(store->All().size(), 4u);
}

// A long key is shortened in log lines before a character, never inside one (a cut one made
// every report of the run invalid UTF-8).
TEST_F(ProgressStoreTest, LongKeysAreCutBetweenCharactersInMessages) {
  // The single-byte "a" shifts the two-byte characters to odd offsets, so a cut after an even
  // number of bytes falls inside one of them.
  std::string key = "a";
  for (int i = 0; i < 40; ++i) key += "\xC3\xA9";  // 81 bytes of "aéé..."
  auto store = ProgressStore::Open(DataDir());
  Log::Clear();
  // The refused NaN serves only to produce an error message that quotes the key.
  EXPECT_FALSE(store->SetFloat(key, std::numeric_limits<float>::quiet_NaN()));
  std::string shown = "a";
  // The expected text is 1 + 29 * 2 = 59 bytes; the next character would fill bytes 60 and 61.
  for (int i = 0; i < 29; ++i) shown += "\xC3\xA9";
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "\"" + shown + "...\"")) << Log::Lines().back().text;
  // These are the UTF-8 bytes of U+FFFD, the mark that stands in for a broken character.
  EXPECT_FALSE(Log::Contains("\xEF\xBF\xBD"));
}

TEST_F(ProgressStoreTest, NaNIsRefusedWholeAndLogged) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<bool(ProgressStore&)> write;
  };
  const std::vector<Case> cases = {
      {"SetFloat", [&](ProgressStore& s) { return s.SetFloat("bad", nan); }},
      {"SetMany", [&](ProgressStore& s) {
         // The NaN sits between two valid writes, so neither the one before it nor the one after
         // it may be kept.
         return s.SetMany({{"good", int32_t{1}}, {"bad", nan}, {"also.good", 2.0f}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(DataDir());
    Log::Clear();
    {
      auto store = ProgressStore::Open(DataDir());
      EXPECT_FALSE(c.write(*store));
      EXPECT_TRUE(store->All().empty());
      EXPECT_TRUE(Log::Contains(LogLevel::Error, "NaN"));
      // A refusal must not disable the store: the next valid write succeeds, and after reopening
      // it is the only entry in the file.
      EXPECT_TRUE(store->SetInt("after", 5));
    }
    auto store = ProgressStore::Open(DataDir());
    EXPECT_EQ(store->All().size(), 1u);
    EXPECT_EQ(store->GetInt("after"), 5);
  }
}

// A file that is not a readable store must be kept, byte for byte, and play must go on.
TEST_F(ProgressStoreTest, UnreadableFileIsMovedAsideAndAFreshStoreOpens) {
  const fs::path scratch = temp_.path() / "scratch";
  fs::create_directories(scratch);
  // Shared by the cases that differ only in the row they insert.
  const std::string kStoreTable =
      "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value NOT NULL);";
  // Each case builds the bad file's bytes (and optionally a WAL companion) in `scratch`.
  struct Case {
    const char* name;
    // A function, so the file is built while its own case runs and a failure in building it is
    // reported under that case's name.
    std::function<std::string()> bytes;
    std::string walBytes;
  };
  // Numbers the scratch files of both helpers below, so CREATE TABLE does not meet a table left by
  // an earlier case.
  int made = 0;
  auto sqliteFile = [&](const std::string& sql) {
    const fs::path file = scratch / ("db" + std::to_string(++made));
    RunSql(file, sql);
    // RunSql has closed the database by now, so the file's bytes are complete.
    return ReadText(file);
  };
  auto truncatedStore = [&](size_t keep) {
    const fs::path dir = scratch / ("store" + std::to_string(++made));
    {
      auto store = ProgressStore::Open(dir);
      std::vector<StoreWrite> writes;
      // 400 keys of 34 characters make 13,600 bytes of key text before values and overhead, enough
      // to spread the store over several pages.
      for (int i = 0; i < 400; ++i) {
        writes.push_back({fmt::format("level.{:04}.best-time-in-a-long-key", i), float(i) + 0.5f});
      }
      EXPECT_TRUE(store->SetMany(writes));
    }
    // The store was closed first: when the last connection closes, SQLite folds the write-ahead
    // log into the main file, and only the main file is read here.
    std::string bytes = ReadText(dir / "progress.db");
    EXPECT_GT(bytes.size(), 4u * 4096) << "expected a file of several pages";
    // A `keep` of 0 stands for half the file. The other use keeps 60 bytes, which ends inside
    // SQLite's 100-byte header.
    bytes.resize(keep == 0 ? bytes.size() / 2 : keep);
    return bytes;
  };
  std::string garbage;
  for (int i = 0; i < 200; ++i) garbage += "these are not the bytes of a saved game\n";

  // The cases run from files that are no database, through databases with the wrong tables and
  // right-looking tables with a bad row, to real stores cut short. A NOCASE key column counts as
  // damage because "Car1" and "car1" would become one key in it.
  const std::vector<Case> cases = {
      {"garbage text", [&] { return garbage; }, ""},
      {"garbage with a WAL companion", [&] { return garbage; }, "not a log either\n"},
      {"SQLite header then garbage",
       [&] { return std::string("SQLite format 3\0", 16) + garbage; }, ""},
      {"wrong table shape",
       [&] { return sqliteFile("CREATE TABLE progress(name TEXT, score INTEGER);"
                               "INSERT INTO progress VALUES('coins', 10);"); },
       ""},
      {"keys compared without case",
       [&] { return sqliteFile("CREATE TABLE progress(key TEXT COLLATE NOCASE PRIMARY KEY NOT "
                               "NULL, kind TEXT NOT NULL, value NOT NULL);"); },
       ""},
      {"other tables only",
       [&] { return sqliteFile("CREATE TABLE scores(name TEXT, points INTEGER);"); }, ""},
      {"text value for an int",
       [&] {
         // The value column has no declared type, so SQLite keeps the text as text instead of
         // converting or refusing it. Noticing the mismatch is left to the store.
         return sqliteFile(kStoreTable + "INSERT INTO progress VALUES('coins','int','lots');");
       },
       ""},
      {"real value for an int",
       [&] { return sqliteFile(kStoreTable + "INSERT INTO progress VALUES('coins','int',1.5);"); },
       ""},
      {"int beyond 32 bits",
       [&] {
         // SQLite integers have 64 bits, so the file holds this number intact. Cut to 32 bits it
         // would silently read as 705032704.
         return sqliteFile(kStoreTable + "INSERT INTO progress VALUES('coins','int',5000000000);");
       },
       ""},
      {"unknown kind",
       [&] { return sqliteFile(kStoreTable + "INSERT INTO progress VALUES('coins','text',1);"); },
       ""},
      {"blob key",
       [&] { return sqliteFile(kStoreTable + "INSERT INTO progress VALUES(x'00ff','int',1);"); },
       ""},
      {"truncated to half", [&] { return truncatedStore(0); }, ""},
      {"truncated inside the header", [&] { return truncatedStore(60); }, ""},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the copies of the previous case too; otherwise the count of exactly one copy below
    // would not hold.
    fs::remove_all(DataDir());
    fs::create_directories(DataDir());
    const std::string original = c.bytes();
    WriteText(DbFile(), original);
    // SQLite looks for a log under this name. It has to move together with the database, or it
    // would lie beside the fresh store as if it were that store's own log.
    if (!c.walBytes.empty()) WriteText(DbFile().string() + "-wal", c.walBytes);
    Log::Clear();

    {
      auto store = ProgressStore::Open(DataDir());
      EXPECT_TRUE(store->IsPersistent());
      EXPECT_TRUE(store->All().empty());

      const auto aside = AsideCopies(DataDir());
      EXPECT_EQ(aside.size(), 1u);
      // Without exactly one copy aside[0] may not exist, so the rest of the case is skipped, the
      // reopening included.
      if (aside.size() != 1u) continue;
      EXPECT_EQ(ReadText(aside[0]), original) << "the moved copy must keep its bytes";
      // "progress.db.corrupt-" is 20 characters long, so the stamp is what follows. Its 15
      // characters also show that no counter was added, as no earlier copy was in the folder.
      const std::string stamp = aside[0].filename().string().substr(20);
      EXPECT_EQ(stamp.size(), 15u) << stamp;  // YYYYMMDD-HHMMSS
      if (!c.walBytes.empty()) {
        EXPECT_EQ(ReadText(aside[0].string() + "-wal"), c.walBytes);
      }
      EXPECT_TRUE(Log::Contains(LogLevel::Error, DbFile().string()));
      EXPECT_TRUE(Log::Contains(LogLevel::Error, aside[0].string()));
      EXPECT_TRUE(store->SetInt("coins", 7));
    }
    // The new store is a working one: its value comes back and nothing more is moved.
    Log::Clear();
    auto reopened = ProgressStore::Open(DataDir());
    EXPECT_EQ(reopened->GetInt("coins"), 7);
    EXPECT_EQ(reopened->All().size(), 1u);
    EXPECT_EQ(AsideCopies(DataDir()).size(), 1u);
    EXPECT_EQ(Log::Count(LogLevel::Error), 0);
  }
}

TEST_F(ProgressStoreTest, RepeatedDamageNeverOverwritesAnEarlierCopy) {
  std::set<std::string> written;
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(DataDir());
    const std::string bytes = fmt::format("damaged file number {}\n", i);
    // From the second round on this overwrites the working store that the previous round left in
    // place.
    WriteText(DbFile(), bytes);
    written.insert(bytes);
    auto store = ProgressStore::Open(DataDir());
    EXPECT_TRUE(store->IsPersistent());
  }
  // Usually all within one second, so the later copies need a counter in their names.
  std::set<std::string> kept;
  for (const fs::path& copy : AsideCopies(DataDir())) kept.insert(ReadText(copy));
  // The contents differ from round to round, so an overwritten copy shows up as a missing text and
  // an altered one as an unexpected text.
  EXPECT_EQ(kept, written);
}

TEST_F(ProgressStoreTest, UnusableFolderFallsBackToMemory) {
  struct Case {
    const char* name;
    std::function<fs::path()> prepare;  // returns the data folder to open
  };
  std::vector<Case> cases = {
      {"parent is a regular file",
       [&] {
         WriteText(temp_.path() / "blocker", "a file, not a folder");
         return temp_.path() / "blocker" / "data";
       }},
      {"folder is a regular file",
       [&] {
         WriteText(temp_.path() / "plain-file", "a file, not a folder");
         return temp_.path() / "plain-file";
       }},
      {"progress.db is a folder",
       [&] {
         fs::create_directories(temp_.path() / "odd" / "progress.db");
         // The file inside is read again at the end of the test, to show that the folder in the
         // way kept its contents.
         WriteText(temp_.path() / "odd" / "progress.db" / "inside", "keep me");
         return temp_.path() / "odd";
       }},
      {"no folder given", [] { return fs::path(); }},
  };
  // Permissions do not stop root, so this case only means something for other users.
  if (::geteuid() != 0) {
    cases.push_back({"read-only folder", [&] {
                       const fs::path dir = temp_.path() / "locked";
                       fs::create_directories(dir);
                       // Without write permission the folder can be listed and entered, but no
                       // database can be created in it.
                       fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
                       return dir;
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log::Clear();
    const fs::path dir = c.prepare();
    auto store = ProgressStore::Open(dir);
    EXPECT_NE(store, nullptr);
    if (!store) continue;
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_TRUE(store->Path().empty());
    EXPECT_GE(Log::Count(LogLevel::Error), 1);
    EXPECT_TRUE(Log::Contains(LogLevel::Error, "memory"));
    // An empty path offers no name to look for in the message.
    if (!dir.empty()) {
      EXPECT_TRUE(Log::Contains(LogLevel::Error, dir.string()));
    }
    // Play goes on: values are kept for this run, and the caller learns they were not saved.
    EXPECT_FALSE(store->SetInt("coins", 12));
    EXPECT_FALSE(store->SetMany({{"level", int32_t{2}}, {"time", 9.5f}}));
    EXPECT_EQ(store->GetInt("coins"), 12);
    EXPECT_EQ(store->GetInt("level"), 2);
    EXPECT_EQ(store->GetFloat("time"), 9.5f);
  }
  EXPECT_EQ(ReadText(temp_.path() / "odd" / "progress.db" / "inside"), "keep me");
  // The contrast with the fallback: there a write returns false because the player expects it to
  // last, while a store asked for in memory has done all it promised.
  EXPECT_TRUE(ProgressStore::InMemory()->SetInt("x", 1)) << "a memory store by choice saves fine";
}

TEST_F(ProgressStoreTest, ReadOnlyFileKeepsItsValuesForThisRun) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  {
    auto store = ProgressStore::Open(DataDir());
    ASSERT_TRUE(store->SetInt("coins", 40));
  }
  // Only the file loses its write permission. The folder stays writable, so moving the file aside
  // would have been possible, and the last check shows that it was not done.
  fs::permissions(DbFile(), fs::perms::owner_read);
  const std::string before = ReadText(DbFile());
  auto store = ProgressStore::Open(DataDir());
  EXPECT_FALSE(store->IsPersistent());
  EXPECT_EQ(store->GetInt("coins"), 40);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "read-only"));
  EXPECT_FALSE(store->SetInt("coins", 41));
  // The refused write is still visible in this run, while the comparison after it shows that the
  // file's bytes did not change.
  EXPECT_EQ(store->GetInt("coins"), 41);
  EXPECT_EQ(ReadText(DbFile()), before);
  EXPECT_TRUE(AsideCopies(DataDir()).empty()) << "a read-only file is not a damaged one";
}

// Another copy of the game holding the store exclusively: after a bounded wait the saved values
// are read without the lock, said once, and every write fails with an error of its own.
TEST_F(ProgressStoreTest, StoreLockedAtOpenKeepsItsValuesAndRefusesWrites) {
  {
    auto store = ProgressStore::Open(DataDir());
    ASSERT_TRUE(store->SetMany({{"Coins", int32_t{1400}}, {"CarLevelNum", int32_t{3}}}));
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(DbFile().c_str(), &other), SQLITE_OK);
  // Exclusive locking mode together with an open exclusive transaction keeps even readers out. The
  // first store was closed before this, so its values are in the main file and not in a log.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  Log::Clear();
  auto store = ProgressStore::Open(DataDir());
  EXPECT_TRUE(store->IsReadOnly());
  EXPECT_FALSE(store->SavedProgressUnreadable());
  EXPECT_EQ(store->GetInt("Coins"), 1400);
  EXPECT_EQ(store->GetInt("CarLevelNum"), 3);
  EXPECT_EQ(Log::Count(LogLevel::Error), 1);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "cannot be written"));
  EXPECT_FALSE(store->SetInt("Coins", 1500));
  EXPECT_FALSE(store->SetMany({{"Coins", int32_t{1600}}, {"CarLevelNum", int32_t{4}}}));
  // One message came from opening and one from each failed call: 1 + 2 = 3. SetMany counts once
  // although it carried two values.
  EXPECT_EQ(Log::Count(LogLevel::Error), 3) << "each lost write says so";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(AsideCopies(DataDir()).empty()) << "a locked file is not a damaged one";
  // `store` is still alive with the refused 1500 and 1600 behind it, so this also shows that they
  // were not written once the lock was gone.
  EXPECT_EQ(ProgressStore::Open(DataDir())->GetInt("Coins"), 1400) << "nothing was written behind the lock";
}

// When the lock hides values that only the other copy's log holds, nothing is made up: the
// store says it could not read the saved progress, and the commands refuse to go on.
TEST_F(ProgressStoreTest, StoreWhoseValuesCannotBeReadSaysSo) {
  { ASSERT_TRUE(ProgressStore::Open(DataDir())->SetInt("Coins", 10)); }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(DbFile().c_str(), &other), SQLITE_OK);
  // With automatic checkpoints off, the committed 11 stays in the log while the main file still
  // says 10. The transaction opened afterwards holds the lock without changing anything.
  ASSERT_EQ(sqlite3_exec(other,
                         "PRAGMA locking_mode = EXCLUSIVE; PRAGMA wal_autocheckpoint = 0; "
                         "UPDATE progress SET value = 11 WHERE key = 'Coins'; BEGIN EXCLUSIVE",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_GT(fs::file_size(DbFile().string() + "-wal"), 0u);
  Log::Clear();
  auto store = ProgressStore::Open(DataDir());
  // Reading the main file alone would give the outdated 10, so the store has to admit that it does
  // not know the value.
  EXPECT_TRUE(store->SavedProgressUnreadable());
  EXPECT_FALSE(store->IsPersistent());
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "cannot be read"));
  EXPECT_FALSE(store->SetInt("Coins", 12));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(AsideCopies(DataDir()).empty());
  // The rollback ended only the empty transaction. The UPDATE had committed by itself before it,
  // so 11 is the saved value.
  EXPECT_EQ(ProgressStore::Open(DataDir())->GetInt("Coins"), 11);
}

// Another program holding the write lock makes writes fail; the values stay readable and
// the next write that gets through saves them too.
TEST_F(ProgressStoreTest, FailedWriteStaysVisibleAndIsSavedLater) {
  auto store = ProgressStore::Open(DataDir());
  ASSERT_TRUE(store->SetInt("coins", 1));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(DbFile().c_str(), &other), SQLITE_OK);
  // An immediate transaction takes the write lock but lets readers through, so only the store's
  // writes are blocked.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Log::Clear();
  EXPECT_FALSE(store->SetInt("coins", 2));
  EXPECT_FALSE(store->SetMany({{"level", int32_t{4}}, {"time", 12.5f}}));
  EXPECT_EQ(store->GetInt("coins"), 2);
  EXPECT_EQ(store->GetInt("level"), 4);
  EXPECT_EQ(store->GetFloat("time"), 12.5f);
  EXPECT_GE(Log::Count(LogLevel::Error), 2);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, DbFile().string()));
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  {
    // What the file holds now: only the write from before the lock.
    auto peek = ProgressStore::Open(DataDir());
    // `store` is still open and holds 2 in memory; a second store shows what really reached the
    // file.
    EXPECT_EQ(peek->GetInt("coins"), 1);
    EXPECT_FALSE(peek->Has("level"));
  }
  // Writes an unrelated key on purpose: the values that failed earlier must be saved along with
  // it, without being set again.
  EXPECT_TRUE(store->SetInt("gems", 3));
  // Closing the store first leaves the file as the only source for the checks that follow.
  store.reset();
  auto reopened = ProgressStore::Open(DataDir());
  EXPECT_EQ(reopened->GetInt("coins"), 2);
  EXPECT_EQ(reopened->GetInt("level"), 4);
  EXPECT_EQ(reopened->GetFloat("time"), 12.5f);
  EXPECT_EQ(reopened->GetInt("gems"), 3);
}

TEST_F(ProgressStoreTest, DefaultDataDirFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    fs::path expected;
  };
  // XDG_DATA_HOME counts only when it is an absolute path; unset, empty and relative values fall
  // through to HOME. An empty HOME counts as unset, which leaves a folder under the current
  // directory.
  const std::vector<Case> cases = {
      {"/srv/data", "/home/ann", "/srv/data/kerbside"},
      {std::nullopt, "/home/ann", "/home/ann/.local/share/kerbside"},
      {"", "/home/ann", "/home/ann/.local/share/kerbside"},
      {"relative/data", "/home/ann", "/home/ann/.local/share/kerbside"},
      {std::nullopt, std::nullopt, "./kerbside-data"},
      {"", "", "./kerbside-data"},
  };
  // Copies the text, because a pointer from getenv may become invalid once setenv changes the
  // variable.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  // Unset and empty are different states here: no value removes the variable, while an empty
  // string sets it to nothing.
  auto set = [](const char* name, const std::optional<std::string>& v) {
    if (v) ::setenv(name, v->c_str(), 1);
    else ::unsetenv(name);
  };
  // The environment belongs to the whole process, so it is put back after the loop. The loop uses
  // EXPECT rather than ASSERT, so a failing case still reaches that point.
  const auto xdg = saved("XDG_DATA_HOME");
  const auto home = saved("HOME");
  for (const Case& c : cases) {
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(DefaultDataDir(), c.expected)
        << "XDG_DATA_HOME=" << c.xdg.value_or("(unset)") << " HOME=" << c.home.value_or("(unset)");
  }
  set("XDG_DATA_HOME", xdg);
  set("HOME", home);
}

// A child writes as fast as it can and tells the parent, through a pipe, about every write
// that returned; the parent kills it at varying moments and checks the file kept them all.
TEST_F(ProgressStoreTest, ReturnedWritesSurviveSigkill) {
  // Two 32-bit fields make eight bytes, well below the size up to which a pipe write is atomic.
  // Parent and child both rely on sizeof, so a larger report has to stay under that limit.
  struct Report {
    int32_t batch;  // 0: SetInt of "counter", 1: SetMany of the batch keys
    int32_t value;
  };
  const std::vector<std::string> batchKeys = {"batch.a", "batch.b", "batch.c"};
  // `make soak` runs this with KERBSIDE_KILL_WRITERS=1000; ten keep `make test` quick.
  const char* kills = std::getenv("KERBSIDE_KILL_WRITERS");
  // Unset, zero, negative or non-numeric values all give ten, since atoi returns 0 for text that
  // is not a number.
  const int kKills = kills && std::atoi(kills) > 0 ? std::atoi(kills) : 10;
  // The fixed seed repeats the same sequence of delays in each run, though scheduling still varies
  // where the kill lands.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delayMs(2, 40);
  std::uniform_int_distribution<int> offsetUs(0, 1200);
  // The highest values known to be saved, of either kind. They carry over from round to round, so
  // a later kill may not lose what an earlier child wrote.
  int32_t lastCounter = 0, lastBatch = 0;
  int reports = 0;

  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child leaves only through _exit. Returning from the test would run the fixture's
    // clean-up in the child and go on with the remaining tests in a second process.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      // Opened after the fork, because a SQLite connection must not be carried across one. The
      // parent's own store from the previous round is gone by then, as it lives inside the loop
      // body.
      auto store = ProgressStore::Open(DataDir());
      // The exit codes 3 and 4 end up in the parent's failure message, which tells a store that
      // did not open from a broken pipe.
      if (!store->IsPersistent()) ::_exit(3);
      int32_t n = store->GetInt("counter");
      // Bounded so that a parent that failed to kill it does not leave it running.
      for (int i = 0; i < 200000; ++i) {
        ++n;
        // The report is sent only after the write has returned true, so what the parent reads is a
        // promise the store has already made.
        if (store->SetInt("counter", n)) {
          const Report r{0, n};
          if (::write(fds[1], &r, sizeof r) != sizeof r) ::_exit(4);
        }
        // The third value is a float so that one batch mixes both kinds. GetInt turns it back
        // without loss, as floats hold whole numbers exactly up to 16777216.
        if (store->SetMany({{batchKeys[0], n}, {batchKeys[1], n}, {batchKeys[2], float(n)}})) {
          const Report r{1, n};
          if (::write(fds[1], &r, sizeof r) != sizeof r) ::_exit(4);
        }
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    bool killed = false;
    // Kills and reaps the child at most once and returns its wait status; a second call would do
    // nothing and return 0.
    auto killChild = [&] {
      if (!killed) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        killed = true;
        return status;
      }
      return 0;
    };
    // Raises the highest acknowledged value of the report's own kind and leaves the other alone.
    auto take = [&](const Report& r) {
      ++reports;
      (r.batch ? lastBatch : lastCounter) = std::max(r.batch ? lastBatch : lastCounter, r.value);
    };
    // Reads whole reports until `until` or until one satisfies `stop`; a write of eight bytes
    // to a pipe is never split.
    using Clock = std::chrono::steady_clock;
    auto readUntil = [&](Clock::time_point until, const std::function<bool(const Report&)>& stop) {
      for (;;) {
        // Rounded down to whole milliseconds, so less than one left ends the wait. The test for
        // zero or less also keeps a negative timeout from poll, which would take it as waiting
        // without limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        Report r;
        // A closed pipe gives 0 bytes, so a child that has ended stops the wait early with false.
        if (::read(fds[0], &r, sizeof r) != sizeof r) return false;
        take(r);
        if (stop(r)) return true;
      }
    };
    const auto any = [](const Report&) { return true; };
    // Waiting for the first report makes the random delay count from a child that is already
    // writing, not from one that is still opening the store.
    if (!readUntil(Clock::now() + std::chrono::seconds(10), any)) {
      killChild();
      ::close(fds[0]);
      FAIL() << "the child reported no write";
    }
    // The stop condition is constantly false, so this just runs for the random delay. It goes on
    // reading so that the child does not block on a full pipe.
    readUntil(Clock::now() + std::chrono::milliseconds(delayMs(random)),
              [](const Report&) { return false; });
    // Aim the kill into one kind of write: the report of the other kind comes just before
    // it, then a few hundred microseconds more. Odd rounds land inside SetMany.
    const int32_t before = round % 2 == 0 ? 1 : 0;
    readUntil(Clock::now() + std::chrono::seconds(10),
              [&](const Report& r) { return r.batch == before; });
    std::this_thread::sleep_for(std::chrono::microseconds(offsetUs(random)));
    const int status = killChild();
    // An ordinary exit would mean that no writer was interrupted, and the round would prove
    // nothing.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself with status " << status;
    // Reports already in the pipe were writes that had returned before the kill.
    Report r;
    while (::read(fds[0], &r, sizeof r) == sizeof r) take(r);
    ::close(fds[0]);

    // The first open after the kill, so SQLite has to recover here from whatever the child left in
    // its log.
    auto store = ProgressStore::Open(DataDir());
    ASSERT_TRUE(store->IsPersistent());
    const int32_t counter = store->GetInt("counter");
    EXPECT_GE(counter, lastCounter) << "a returned SetInt was lost";
    // With 500 as the last report, 501 is allowed because the kill may fall between saving and
    // reporting. 499 would be a lost write, and 502 cannot happen since 501 would have been
    // reported first.
    EXPECT_LE(counter, lastCounter + 1) << "more than the one unreported write in flight";
    const int32_t batch = store->GetInt(batchKeys[0]);
    for (const std::string& key : batchKeys) {
      // The keys of one SetMany call carry the same number, so any difference means that only part
      // of a batch was saved.
      EXPECT_EQ(store->GetInt(key), batch) << key << ": SetMany was saved in part";
    }
    EXPECT_GE(batch, lastBatch) << "a returned SetMany was lost";
    EXPECT_LE(batch, lastBatch + 1);
    // Raised to what the file held: a value that was saved but not reported has now been seen, and
    // the next round must not lose it either.
    lastCounter = std::max(lastCounter, counter);
    lastBatch = std::max(lastBatch, batch);
  }
  // Each round that gets this far has read at least one report, so asking for more than one per
  // round on average makes sure that the children did write.
  EXPECT_GT(reports, kKills);
  EXPECT_TRUE(AsideCopies(DataDir()).empty()) << "a killed writer must never leave a damaged file";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DbFile().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  // integrity_check gives a single row reading "ok" when it finds no fault, and otherwise rows
  // that describe the faults.
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
  std::printf("[ killed  ] %d writers, %d acknowledged writes checked\n", kKills, reports);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace kerb
