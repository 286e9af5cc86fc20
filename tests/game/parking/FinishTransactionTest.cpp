// A level's finish writes its coins, best time and unlock to the saved-progress file in one
// transaction: counted as commit frames in the store's write-ahead log.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "LevelFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

uint32_t Big32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The number of committed transactions in a SQLite write-ahead log: frames of the current salt
// whose "database size after commit" field is set.
int WalCommits(const fs::path& wal) {
  const std::vector<uint8_t> bytes = test::ReadBytes(wal);
  if (bytes.size() < 32) return 0;
  const uint32_t pageSize = Big32(&bytes[8]);
  const uint32_t salt1 = Big32(&bytes[16]), salt2 = Big32(&bytes[20]);
  int commits = 0;
  for (size_t at = 32; at + 24 + pageSize <= bytes.size(); at += 24 + pageSize) {
    if (Big32(&bytes[at + 8]) != salt1 || Big32(&bytes[at + 12]) != salt2) break;
    if (Big32(&bytes[at + 4]) != 0) ++commits;
  }
  return commits;
}

class FinishTransactionTest : public LevelFixture {
 protected:
  TempDir temp{"finish-transaction"};
  const fs::path& dir = temp.path();
  std::unique_ptr<ProgressStore> file;
  void SetUp() override {
    file = ProgressStore::Open(dir);
    WorldOptions o;
    o.store = file.get();
    worldPtr = std::make_unique<World>(o);
    LevelFixture::SetUp();
  }
  void TearDown() override {
    worldPtr.reset();
    file.reset();
  }
};

TEST_F(FinishTransactionTest, CoinsBestTimeAndUnlockAreOneCommit) {
  ASSERT_TRUE(file->IsPersistent());
  store().SetMany({{"Coins", 100}, {"CarLevelNum", 1}, {"CarLevelID", 0}});
  Build([](ParkingManager& m) { m.minutes = 2; });
  Park();
  Seconds(3.9);
  const fs::path wal = file->Path().string() + "-wal";
  const int before = WalCommits(wal);
  Seconds(0.3);
  ASSERT_TRUE(manager->FinisheD);
  EXPECT_EQ(WalCommits(wal) - before, 1);
  // All of it is in the file: a second look at it after the store is closed.
  worldPtr.reset();
  file.reset();
  std::unique_ptr<ProgressStore> reopened = ProgressStore::Open(dir);
  EXPECT_EQ(reopened->GetInt("Coins"), 103);
  EXPECT_EQ(reopened->GetFloat("CarMinutes0"), 2.0f);
  EXPECT_EQ(reopened->GetFloat("CarSeconds0"), 59.0f);
  EXPECT_EQ(reopened->GetInt("CarLevelNum"), 2);
}

}  // namespace
}  // namespace kerb::test
