// The record kept between runs: what it keeps, and what it does with a
// damaged file, a folder that cannot be made and two stores writing at once
// (a read-only folder, a full disk, a second instance and a kill at any
// moment: sqlite_store_child_process_test.cpp).
#include "platform/sqlite_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sqlite_db.h"
#include "tests/platform/store_fixture.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Failures;
using test::kFolder;
using test::kUrl;
using test::SqliteStoreTest;

TEST_F(SqliteStoreTest, KeepsWhatItIsGivenAcrossRuns) {
  const std::vector<SessionRow> rows = {
      {"1", "\xD3\xEA\xC9\xF9", kUrl, {RowState::Completed, TransferAmount{5, 5}, 0}, ""},
      {"2", "b", "http://h/b.mp3", {RowState::Failed, TransferAmount{3, std::nullopt}, 0}, "receive time-out"},
      {"3", "", "", {}, ""},
  };
  {
    Failures failures;
    SqliteStore store(path, failures.handler());
    store.noteSaved(kUrl, kFolder, {"\xD3\xEA.mp3", 1234});
    store.notePartial(kUrl, "/other/", {".sfx-abc123.part", "b.mp3", 500, 1000, "\"etag\"", "Tue, 01 Dec 2026"});
    store.notePartial("http://h/c.mp3", "/other/", {".sfx-def456.part", "c.mp3", 7, -1, "", ""});
    store.keepFields({{"link", "http://h/list_0_0_1.html"}, {"savePath", kFolder}});
    store.keepRows(rows);
    store.keepRow(1, {"2", "b", "http://h/b.mp3", {RowState::Downloading, TransferAmount{0, 1 << 30}, 900}, ""});
    store.keepRow(7, {"8", "not", "a row", {}, ""});  // no such row: nothing happens
    EXPECT_TRUE(failures.seen.empty());
  }
  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_EQ(store.failure(), std::nullopt);
  const std::optional<SavedFile> saved = store.savedFile(kUrl, kFolder);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->fileName, "\xD3\xEA.mp3");
  EXPECT_EQ(saved->size, 1234);
  EXPECT_EQ(store.savedFile(kUrl, "/home/u/"), std::nullopt) << "another folder";
  EXPECT_EQ(store.savedFile(kUrl.substr(0, 10), kFolder), std::nullopt) << "another link";

  const std::optional<PartialFile> partial = store.partialFile(kUrl, "/other/");
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->partName, ".sfx-abc123.part");
  EXPECT_EQ(partial->targetName, "b.mp3");
  EXPECT_EQ(partial->bytes, 500);
  EXPECT_EQ(partial->total, 1000);
  EXPECT_EQ(partial->etag, "\"etag\"");
  EXPECT_EQ(partial->lastModified, "Tue, 01 Dec 2026");
  EXPECT_EQ(store.partNames("/other/"), (std::vector<std::string>{".sfx-abc123.part", ".sfx-def456.part"}));
  store.forgetPartial(kUrl, "/other/");
  EXPECT_EQ(store.partialFile(kUrl, "/other/"), std::nullopt);
  EXPECT_EQ(store.partNames("/other/"), std::vector<std::string>{".sfx-def456.part"});

  EXPECT_EQ(store.fields(), (std::vector<std::pair<std::string, std::string>>{{"link", "http://h/list_0_0_1.html"},
                                                                              {"savePath", kFolder}}));
  const std::vector<SessionRow> kept = store.rows();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].title, rows[0].title);
  EXPECT_EQ(kept[0].url, kUrl);
  EXPECT_EQ(kept[0].progress, rows[0].progress);
  EXPECT_EQ(kept[1].progress, (RowProgress{RowState::Downloading, TransferAmount{0, 1 << 30}, 900}));
  EXPECT_EQ(kept[1].toolTip, "");
  EXPECT_EQ(kept[2].id, "3");
  EXPECT_EQ(kept[2].progress, RowProgress{});
  store.keepRowsFrom(1, {{"9", "appended", "", {}, ""}});
  ASSERT_EQ(store.rows().size(), 2u);
  EXPECT_EQ(store.rows()[0].id, "1");
  EXPECT_EQ(store.rows()[1].title, "appended");
  store.keepRows({});
  EXPECT_TRUE(store.rows().empty());
  EXPECT_TRUE(failures.seen.empty());
}

// A text as SQLite's blob literal writes it.
std::string hexOf(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The tables every earlier layout had as they are now; only rows changed.
constexpr char kEarlierTables[] =
    "CREATE TABLE saved(url BLOB NOT NULL, folder BLOB NOT NULL, file BLOB NOT NULL,"
    " size INTEGER NOT NULL, PRIMARY KEY(url, folder));"
    "CREATE TABLE partial(url BLOB NOT NULL, folder BLOB NOT NULL, part BLOB NOT NULL,"
    " target BLOB NOT NULL, bytes INTEGER NOT NULL, total INTEGER NOT NULL, etag BLOB NOT NULL,"
    " last_modified BLOB NOT NULL, PRIMARY KEY(url, folder));"
    "CREATE TABLE fields(name BLOB PRIMARY KEY, value BLOB NOT NULL);";

// A record the earlier version wrote: the same tables, but the rows kept the
// texts their columns showed.
void writeRecordOfTheEarlierLayout(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
  fs::create_directories(fs::path(path).parent_path());
  SqlDatabase db;
  ASSERT_TRUE(db.open(path).ok());
  const SqlResult made =
      db.execute((std::string("PRAGMA journal_mode=WAL;") + kEarlierTables +
                  "CREATE TABLE rows(position INTEGER PRIMARY KEY, id BLOB, title BLOB, url BLOB, progress BLOB,"
                  " rate BLOB, state BLOB, tooltip BLOB);"
                  "INSERT INTO saved VALUES(X'61', X'62', X'632E6D7033', 3);"
                  "INSERT INTO fields VALUES(X'6C696E6B', X'687474703A2F2F68');")
                     .c_str());
  ASSERT_TRUE(made.ok()) << made.detail;
  SqlStatement insert = db.prepare("INSERT INTO rows VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    insert.bind(1, static_cast<std::int64_t>(i));
    for (int column = 0; column < 7; ++column) insert.bind(column + 2, rows[i][static_cast<std::size_t>(column)]);
    static_cast<void>(insert.step());
    ASSERT_TRUE(insert.result().ok()) << insert.result().detail;
    insert.reset();
  }
}

// Each row shows again what it showed; a text the list never showed makes a
// row that never started; the other tables are kept as they were.
TEST_F(SqliteStoreTest, ARecordOfTheEarlierLayoutKeepsItsRowsAsValues) {
  using Texts = std::vector<std::string>;
  const std::string failed = "\xCA\xA7\xB0\xDC";  // 失败
  struct Case {
    Texts kept;   // id, title, url, progress, rate, state, tooltip
    Texts shown;  // progress, rate, state
  };
  const Case cases[] = {
      {{"1", "\xD3\xEA", kUrl, "100%", "-", "\xCD\xEA\xB3\xC9", ""}, {"100%", "-", "\xCD\xEA\xB3\xC9"}},
      // A failed row shows no progress, as no file came of it.
      {{"2", "b", "u2", "37.50%", "-", failed, "HTTP 404"}, {"-", "-", failed}},
      {{"3", "c", "u3", "-", "-", "\xD2\xD1\xCD\xA3\xD6\xB9", ""}, {"-", "-", "\xD2\xD1\xCD\xA3\xD6\xB9"}},
      // The rate is not kept: a restored row is never under way.
      {{"4", "d", "u4", "12.5%", "1.5KB/S ", "\xCF\xC2\xD4\xD8", ""}, {"12.5%", "0B/S", "\xCF\xC2\xD4\xD8"}},
      {{"5", "e", "u5", "", "", "", ""}, {"", "", ""}},
      {{"6", "f", "u6", "50.00%", "-", "done", ""}, {"", "", ""}},
      {{"7", "g", "u7", "abc%", "-", failed, ""}, {"", "", ""}},
  };
  std::vector<Texts> kept;
  for (const Case& c : cases) kept.push_back(c.kept);
  ASSERT_NO_FATAL_FAILURE(writeRecordOfTheEarlierLayout(path, kept));

  for (int run = 0; run < 2; ++run) {  // upgraded once, then found upgraded
    SCOPED_TRACE(run);
    Failures failures;
    SqliteStore store(path, failures.handler());
    ASSERT_EQ(store.failure(), std::nullopt) << store.failure()->detail;
    const std::vector<SessionRow> rows = store.rows();
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.kept[0]);
      EXPECT_EQ((Texts{rows[i].id, rows[i].title, rows[i].url}), (Texts{c.kept[0], c.kept[1], c.kept[2]}));
      EXPECT_EQ(rows[i].toolTip, c.kept[6]);
      const RowProgress& progress = rows[i].progress;
      EXPECT_EQ((Texts{progressColumnText(progress), rateColumnText(progress), stateColumnText(progress)}), c.shown);
    }
    EXPECT_EQ(store.savedFile("a", "b")->fileName, "c.mp3");
    EXPECT_EQ(store.fields(), (std::vector<std::pair<std::string, std::string>>{{"link", "http://h"}}));
    store.keepRow(1, {"2", "b", "u2", {RowState::Completed, std::nullopt, 0}, ""});
    EXPECT_EQ(store.rows()[1].progress.state, RowState::Completed);
    store.keepRow(1, rows[1]);
    EXPECT_TRUE(failures.seen.empty());
  }
}

// The tables of layout 1 (rows kept as values), with one failed row and one
// part file; layout 2 adds the row's listing page and a site's profile;
// layout 3 a row's reason and file, and the claims.
void writeRecordOfLayout(const std::string& path, int layout) {
  fs::create_directories(fs::path(path).parent_path());
  SqlDatabase db;
  ASSERT_TRUE(db.open(path).ok());
  const SqlResult made =
      db.execute((std::string(kEarlierTables) +
                  "CREATE TABLE rows(position INTEGER PRIMARY KEY, id BLOB, title BLOB, url BLOB, state INTEGER,"
                  " done INTEGER, total INTEGER, rate INTEGER, tooltip BLOB);"
                  "INSERT INTO rows VALUES(0, X'31', X'61', X'75', 6, 5, 10, 0, X'77');"
                  "INSERT INTO partial VALUES(X'" +
                  hexOf(kUrl) + "', X'" + hexOf(kFolder) +
                  "', X'70', X'74', 5, 10, X'65', X'');"
                  "PRAGMA user_version = 1;")
                     .c_str());
  ASSERT_TRUE(made.ok()) << made.detail;
  if (layout < 2) return;
  const SqlResult second = db.execute(
      "ALTER TABLE rows ADD COLUMN source_page BLOB;"
      "UPDATE rows SET source_page = X'687474703A2F2F682F6C6973745F312E68746D6C';"  // http://h/list_1.html
      "CREATE TABLE profiles(host BLOB PRIMARY KEY, user_agent BLOB NOT NULL, referer BLOB NOT NULL,"
      " cookies BLOB NOT NULL, proxy_kind INTEGER NOT NULL, proxy_address BLOB NOT NULL, proxy_user BLOB NOT NULL,"
      " proxy_password BLOB NOT NULL, max_at_once INTEGER NOT NULL, pause_ms INTEGER NOT NULL,"
      " speed_limit_kbps INTEGER NOT NULL);"
      "INSERT INTO profiles VALUES(X'68', X'5541', X'', X'', 0, X'', X'', X'', 0, 0, 0);"
      "PRAGMA user_version = 2;");
  ASSERT_TRUE(second.ok()) << second.detail;
  if (layout < 3) return;
  const SqlResult third = db.execute(
      "ALTER TABLE rows ADD COLUMN reason INTEGER NOT NULL DEFAULT 0;"
      "ALTER TABLE rows ADD COLUMN reason_number INTEGER NOT NULL DEFAULT 0;"
      "ALTER TABLE rows ADD COLUMN reason_detail BLOB NOT NULL DEFAULT x'';"
      "ALTER TABLE rows ADD COLUMN file BLOB NOT NULL DEFAULT x'';"
      "CREATE TABLE claims(url BLOB NOT NULL, folder BLOB NOT NULL, owner INTEGER NOT NULL, renewed INTEGER NOT NULL,"
      " PRIMARY KEY(url, folder));"
      "PRAGMA user_version = 3;");
  ASSERT_TRUE(third.ok()) << third.detail;
}

// A record of layout 1, 2 or 3 is upgraded once: what it kept stays (a part
// file of one piece, a profile with the default ranges at once for a large
// file), and from then on a row keeps why it failed, the file it was saved
// as and its listing page, a site its profile, a file being fetched its
// claim, and a split part its pieces.
TEST_F(SqliteStoreTest, ARecordOfAnEarlierLayoutKeepsWhatItHeldAndThenWhatThisOneKeeps) {
  const std::string page = "http://h/list_1.html";
  const RowProgress failed{RowState::Failed, TransferAmount{5, 10}, 0, {ReasonCode::HttpStatus, 503, "x"}};
  const RowProgress saved{RowState::Completed, TransferAmount{10, 10}, 0};
  const PartialFile split{"p2", "t", 30, 100, "e", "", {{0, 50, 10}, {50, 100, 20}}};
  for (const int layout : {1, 2, 3}) {
    SCOPED_TRACE(layout);
    const std::string file = path + std::to_string(layout);
    ASSERT_NO_FATAL_FAILURE(writeRecordOfLayout(file, layout));
    for (int run = 0; run < 2; ++run) {  // upgraded once, then found upgraded
      SCOPED_TRACE(run);
      Failures failures;
      SqliteStore store(file, failures.handler());
      ASSERT_EQ(store.failure(), std::nullopt) << store.failure()->detail;
      const std::vector<SessionRow> rows = store.rows();
      ASSERT_EQ(rows.size(), run == 0 ? 1u : 2u);
      EXPECT_EQ(rows[0].id, "1");
      EXPECT_EQ(rows[0].toolTip, "w");
      if (run == 0) {
        EXPECT_EQ(rows[0].progress, (RowProgress{RowState::Failed, TransferAmount{5, 10}, 0}));
        EXPECT_EQ(rows[0].sourcePage, layout >= 2 ? page : "");
        EXPECT_EQ(rows[0].filePath, "");
        const std::optional<SiteProfile> kept = store.profile("h");
        EXPECT_EQ(kept ? kept->userAgent : "(none)", layout >= 2 ? "UA" : "(none)");
        if (kept) {
          EXPECT_EQ(kept->connectionsPerFile, kDefaultConnectionsPerFile);
        }
        const std::optional<PartialFile> part = store.partialFile(kUrl, kFolder);
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(part->bytes, 5);
        EXPECT_TRUE(part->pieces.empty());
        store.keepRows({{"1", "a", "u", failed, "w", page}, {"2", "b", "v", saved, "", "", "/save/b.mp3"}});
        store.keepProfile(SiteProfile{.host = "h", .userAgent = "UA2", .connectionsPerFile = 2});
        store.notePartial(kUrl, kFolder, split);
      } else {
        EXPECT_EQ(rows[0].progress, failed);
        EXPECT_EQ(rows[0].sourcePage, page);
        EXPECT_EQ(rows[1].progress, saved);
        EXPECT_EQ(rows[1].sourcePage, "");
        EXPECT_EQ(rows[1].filePath, "/save/b.mp3");
        ASSERT_TRUE(store.profile("h").has_value());
        EXPECT_EQ(store.profile("h")->userAgent, "UA2");
        EXPECT_EQ(store.profile("h")->connectionsPerFile, 2);
        const std::optional<PartialFile> part = store.partialFile(kUrl, kFolder);
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(part->pieces, split.pieces);
        EXPECT_EQ(part->bytes, split.bytes);
      }
      EXPECT_EQ(store.claim(kUrl, kFolder), ClaimAnswer::Taken);
      store.releaseClaim(kUrl, kFolder);
      EXPECT_TRUE(failures.seen.empty());
    }
    SqlDatabase db;
    ASSERT_TRUE(db.open(file).ok());
    SqlStatement version = db.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.integer(0), 4);
  }
}

// Two runs (here two stores, as on Windows) fetch each file once: the first
// to claim it; the other's claim is refused until the first lets it go, ends,
// or stops renewing its claims for the lease (it died).
TEST_F(SqliteStoreTest, AFileIsClaimedByOneRunAtATime) {
  auto first = std::make_unique<SqliteStore>(path, nullptr);
  SqliteStore second(path, {});
  EXPECT_EQ(first->claim(kUrl, kFolder), ClaimAnswer::Taken);
  EXPECT_EQ(first->claim(kUrl, kFolder), ClaimAnswer::Taken) << "a run's own claim is its own";
  EXPECT_EQ(second.claim(kUrl, kFolder), ClaimAnswer::HeldElsewhere);
  EXPECT_EQ(second.claim(kUrl, "/other/folder"), ClaimAnswer::Taken);
  EXPECT_EQ(first->claim(kUrl, "/other/folder"), ClaimAnswer::HeldElsewhere);
  second.releaseClaim(kUrl, kFolder);  // not second's to let go
  EXPECT_EQ(second.claim(kUrl, kFolder), ClaimAnswer::HeldElsewhere);

  first->releaseClaim(kUrl, kFolder);
  EXPECT_EQ(second.claim(kUrl, kFolder), ClaimAnswer::Taken);
  EXPECT_EQ(first->claim(kUrl, kFolder), ClaimAnswer::HeldElsewhere);

  // The second stops renewing: once its claims are older than the lease, they lapse.
  {
    SqlDatabase db;
    ASSERT_TRUE(db.open(path).ok());
    const std::string old = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch() - kClaimLease)
                                               .count() -
                                           1000);
    ASSERT_TRUE(db.execute(("UPDATE claims SET renewed = " + old).c_str()).ok());
  }
  EXPECT_EQ(first->claim(kUrl, kFolder), ClaimAnswer::Taken);
  // Renewed, a claim holds.
  second.renewClaims();
  EXPECT_EQ(first->claim(kUrl, "/other/folder"), ClaimAnswer::HeldElsewhere);

  // A run that ends lets go of what it holds.
  first.reset();
  EXPECT_EQ(second.claim(kUrl, kFolder), ClaimAnswer::Taken);
}

// A value that is not one the program writes (the file changed by hand, or
// by a program of another layout) reads as a row that never started.
TEST_F(SqliteStoreTest, ABrokenProgressInTheRecordReadsAsARowNeverStarted) {
  const RowProgress stopped{RowState::Stopped, TransferAmount{1, 2}, 0};
  { SqliteStore(path, {}).keepRows(std::vector<SessionRow>(6, {"1", "t", "u", stopped, "why"})); }
  {
    SqlDatabase db;
    ASSERT_TRUE(db.open(path).ok());
    const SqlResult changed = db.execute(
        "UPDATE rows SET state = 99 WHERE position = 0;"
        "UPDATE rows SET state = 'x' WHERE position = 1;"
        "UPDATE rows SET done = NULL WHERE position = 2;"
        "UPDATE rows SET total = 1.5 WHERE position = 3;"
        "UPDATE rows SET rate = -3 WHERE position = 4;");
    ASSERT_TRUE(changed.ok()) << changed.detail;
  }
  Failures failures;
  SqliteStore store(path, failures.handler());
  const std::vector<SessionRow> rows = store.rows();
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[i].progress, RowProgress{}) << i;
    EXPECT_EQ(rows[i].title, "t") << "the rest of the row is kept";
    EXPECT_EQ(rows[i].toolTip, "why");
  }
  EXPECT_EQ(rows[5].progress, stopped);
  EXPECT_TRUE(failures.seen.empty());
}

// The program goes on without the record: one report, then nothing kept
// and nothing found, and the user's damaged file left as it was.
TEST_F(SqliteStoreTest, ADamagedFileIsReportedOnceAndLeftAlone) {
  fs::create_directories(fs::path(path).parent_path());
  const std::string garbage(10000, 'x');
  std::ofstream(path, std::ios::binary) << garbage;

  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_EQ(failures.seen.size(), 1u);
  EXPECT_EQ(failures.seen[0].error, StoreError::Corrupt);
  EXPECT_EQ(failures.seen[0].path, path);
  EXPECT_FALSE(failures.seen[0].detail.empty());
  store.noteSaved(kUrl, kFolder, {"a.mp3", 1});
  EXPECT_EQ(store.savedFile(kUrl, kFolder), std::nullopt);
  store.keepRows({{"1", "t", "u", {}, ""}});
  EXPECT_TRUE(store.rows().empty());
  EXPECT_EQ(failures.seen.size(), 1u);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST_F(SqliteStoreTest, AFolderThatCannotBeMadeIsReportedOnce) {
  fs::create_directories(root + "/data");
  std::ofstream(root + "/data/sfx-harvester") << "a file where the folder should be";
  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_EQ(failures.seen.size(), 1u);
  EXPECT_EQ(failures.seen[0].error, StoreError::Open);
  store.noteSaved(kUrl, kFolder, {"a.mp3", 1});
  EXPECT_EQ(store.savedFile(kUrl, kFolder), std::nullopt);
  EXPECT_EQ(failures.seen.size(), 1u);
}

TEST_F(SqliteStoreTest, RowsKeepTheirListingPages) {
  const std::string page = "http://h/\xD2\xF4\xD0\xA7_2.html";
  SqliteStore(path, {}).keepRows({{"1", "t", "u", {}, "", page}, {"2", "hand", "v", {}, "", ""}});
  SqliteStore(path, {}).keepRowsFrom(2, {{"3", "t3", "w", {}, "", page + "?x"}});
  const std::vector<SessionRow> rows = SqliteStore(path, {}).rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].sourcePage, page);
  EXPECT_EQ(rows[1].sourcePage, "");
  EXPECT_EQ(rows[2].sourcePage, page + "?x");
}

SiteProfile fullProfile() {
  SiteProfile profile;
  profile.host = "www.\xD2\xF4.com";
  profile.userAgent = "Mozilla/5.0 (X11)";
  profile.referer = "http://www.site.com/";
  profile.cookies = ".site.com\tTRUE\t/\tFALSE\t0\tsid\tsecret";
  profile.proxy = {ProxyKind::Socks5, "127.0.0.1:1080", "user", "pass\xD2\xF4"};
  profile.pace = {2, 1500};
  profile.speedLimitKBps = 1024;
  return profile;
}

TEST_F(SqliteStoreTest, ProfilesAreKeptWholeAndReplacedByHost) {
  const SiteProfile profile = fullProfile();
  {
    SqliteStore store(path, {});
    store.keepProfile(profile);
    store.keepProfile(SiteProfile{.host = "other.com", .referer = "r"});
  }
  Failures failures;
  SqliteStore store(path, failures.handler());
  EXPECT_EQ(store.profile(profile.host), profile);
  EXPECT_EQ(store.profile("unknown.com"), std::nullopt);
  EXPECT_EQ(store.profiles().size(), 2u);
  store.keepProfile(SiteProfile{.host = "other.com"});
  EXPECT_EQ(SqliteStore(path, {}).profile("other.com")->referer, "");
  EXPECT_TRUE(failures.seen.empty());
}

// Numbers no version of the program writes read as the defaults.
TEST_F(SqliteStoreTest, ABrokenProfileReadsAsTheDefaults) {
  SqliteStore(path, {}).keepProfile(fullProfile());
  {
    SqlDatabase db;
    ASSERT_TRUE(db.open(path).ok());
    ASSERT_TRUE(db.execute("UPDATE profiles SET proxy_kind = 9, max_at_once = 99, pause_ms = -5,"
                           " speed_limit_kbps = 1")
                    .ok());
  }
  const std::optional<SiteProfile> read = SqliteStore(path, {}).profile(fullProfile().host);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->proxy.kind, ProxyKind::None);
  EXPECT_EQ(read->pace.maxAtOnce, kMaxConcurrentTransfers);
  EXPECT_EQ(read->pace.pauseMs, 0);
  EXPECT_EQ(read->speedLimitKBps, 0);
  EXPECT_EQ(read->userAgent, fullProfile().userAgent);
}

// The settings a user saves hold for the run even when the record cannot
// keep them.
TEST_F(SqliteStoreTest, AProfileKeptWhileTheRecordFailsHoldsForTheRun) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(10000, 'x');
  Failures failures;
  SqliteStore store(path, failures.handler());
  ASSERT_EQ(failures.seen.size(), 1u);
  store.keepProfile(fullProfile());
  EXPECT_EQ(store.profile(fullProfile().host), fullProfile());
  EXPECT_EQ(failures.seen.size(), 1u);
}

// Two stores of one process shut each other out as two instances do (on
// Windows each store's locks belong to its own file handle, as another
// process's would); both keep everything.
TEST_F(SqliteStoreTest, TwoStoresWritingAtOnceKeepEverything) {
  constexpr int kEach = 200;
  { SqliteStore store(path, {}); }  // both find the tables made
  std::thread a([&] { test::writeAsInstance(path, 'a', kEach); });
  std::thread b([&] { test::writeAsInstance(path, 'b', kEach); });
  a.join();
  b.join();
  test::expectBothInstancesKept(path, kEach);
}

}  // namespace
}  // namespace sfx
