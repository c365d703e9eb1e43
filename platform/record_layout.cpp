#include "platform/record_layout.h"

#include <cstdint>
#include <string>

#include "platform/kept_progress.h"
#include "ports/site_profile.h"

namespace sfx {
namespace {

// The layout's number, kept as the file's user_version. 0 is a record made
// before the number was kept, whose rows held the texts the list showed; 1
// has neither the rows' listing pages nor the sites' profiles; 2 keeps no
// reasons as values, no saved file per row and no claims; 3 no pieces of a
// split part file and no connections per file in the profiles.
constexpr std::int64_t kLayout = 4;

// Layout 1. Texts are blobs: program texts are kept byte for byte. A row's
// progress is kept as platform/kept_progress.h says.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS saved(url BLOB NOT NULL, folder BLOB NOT NULL, file BLOB NOT NULL,"
    " size INTEGER NOT NULL, PRIMARY KEY(url, folder));"
    "CREATE TABLE IF NOT EXISTS partial(url BLOB NOT NULL, folder BLOB NOT NULL, part BLOB NOT NULL,"
    " target BLOB NOT NULL, bytes INTEGER NOT NULL, total INTEGER NOT NULL, etag BLOB NOT NULL,"
    " last_modified BLOB NOT NULL, PRIMARY KEY(url, folder));"
    "CREATE TABLE IF NOT EXISTS fields(name BLOB PRIMARY KEY, value BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS rows(position INTEGER PRIMARY KEY, id BLOB, title BLOB, url BLOB, state INTEGER,"
    " done INTEGER, total INTEGER, rate INTEGER, tooltip BLOB);";

SqlResult layoutOf(SqlDatabase& db, std::int64_t& layout) {
  SqlStatement query = db.prepare("PRAGMA user_version");
  layout = query.step() ? query.integer(0) : 0;
  return query.result();
}

// Names in sqlite_master are texts, which a bound blob never equals: the
// name is written in the statement.
SqlResult hasRowsTable(SqlDatabase& db, bool& found) {
  SqlStatement query = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'rows'");
  found = query.step();
  return query.result();
}

// The rows of the earlier layout, set aside as shown_rows, kept the texts of
// their columns: each row's progress is read back from them once, into rows.
SqlResult upgradeShownRows(SqlDatabase& db) {
  {
    SqlStatement read = db.prepare("SELECT position, id, title, url, progress, state, tooltip FROM shown_rows");
    SqlStatement insert = db.prepare(
        "INSERT INTO rows(position, id, title, url, state, done, total, rate, tooltip)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    while (read.step()) {
      const KeptProgress kept = keptProgress(progressOfShownTexts(read.text(4), read.text(5)));
      insert.bind(1, read.integer(0)).bind(2, read.text(1)).bind(3, read.text(2)).bind(4, read.text(3));
      insert.bind(5, kept.state).bind(6, kept.done).bind(7, kept.total).bind(8, kept.rate).bind(9, read.text(6));
      static_cast<void>(insert.step());
      if (!insert.result().ok()) return insert.result();
      insert.reset();
    }
    if (!read.result().ok()) return read.result();
  }  // the statements end before the table they read goes
  return db.execute("DROP TABLE shown_rows");
}

// Layout 1 from nothing, or from the record of shown texts.
SqlResult makeLayout1(SqlDatabase& db) {
  bool shownRows = false;
  if (SqlResult found = hasRowsTable(db, shownRows); !found.ok()) return found;
  if (shownRows) {
    if (SqlResult aside = db.execute("ALTER TABLE rows RENAME TO shown_rows"); !aside.ok()) return aside;
  }
  if (SqlResult made = db.execute(kSchema); !made.ok()) return made;
  if (shownRows) return upgradeShownRows(db);
  return {};
}

// Layout 2: each row keeps the listing page it came from (NULL for the rows
// of an earlier layout, read as none), and each site its request profile.
SqlResult upgradeToLayout2(SqlDatabase& db) {
  return db.execute(
      "ALTER TABLE rows ADD COLUMN source_page BLOB;"
      "CREATE TABLE IF NOT EXISTS profiles(host BLOB PRIMARY KEY, user_agent BLOB NOT NULL, referer BLOB NOT NULL,"
      " cookies BLOB NOT NULL, proxy_kind INTEGER NOT NULL, proxy_address BLOB NOT NULL, proxy_user BLOB NOT NULL,"
      " proxy_password BLOB NOT NULL, max_at_once INTEGER NOT NULL, pause_ms INTEGER NOT NULL,"
      " speed_limit_kbps INTEGER NOT NULL);");
}

// Layout 3: a row keeps why it failed as a value (a code of
// ports/failure_reason.h, its number and the library's words) and the file
// it was saved as; a file being fetched is claimed by the window that
// fetches it (url, folder), with the claimant and the time (ms since 1970)
// it last renewed its claim.
SqlResult upgradeToLayout3(SqlDatabase& db) {
  return db.execute(
      "ALTER TABLE rows ADD COLUMN reason INTEGER NOT NULL DEFAULT 0;"
      "ALTER TABLE rows ADD COLUMN reason_number INTEGER NOT NULL DEFAULT 0;"
      "ALTER TABLE rows ADD COLUMN reason_detail BLOB NOT NULL DEFAULT x'';"
      "ALTER TABLE rows ADD COLUMN file BLOB NOT NULL DEFAULT x'';"
      "CREATE TABLE claims(url BLOB NOT NULL, folder BLOB NOT NULL, owner INTEGER NOT NULL, renewed INTEGER NOT NULL,"
      " PRIMARY KEY(url, folder));");
}

// Layout 4: a part file fetched in ranges at once keeps its pieces
// (platform/kept_pieces.h; empty for the parts of an earlier layout, which
// are of one piece), and a site's profile its ranges at once for a large
// file (the default for the profiles of an earlier layout).
SqlResult upgradeToLayout4(SqlDatabase& db) {
  return db.execute(("ALTER TABLE partial ADD COLUMN pieces BLOB NOT NULL DEFAULT x'';"
                     "ALTER TABLE profiles ADD COLUMN connections_per_file INTEGER NOT NULL DEFAULT " +
                     std::to_string(kDefaultConnectionsPerFile) + ";")
                        .c_str());
}

// Each step brings the record one layout further, from whichever it is at.
SqlResult upgradeAndMake(SqlDatabase& db) {
  std::int64_t layout = 0;
  if (SqlResult read = layoutOf(db, layout); !read.ok()) return read;
  if (layout >= kLayout) return {};
  if (layout < 1) {
    if (SqlResult made = makeLayout1(db); !made.ok()) return made;
  }
  if (layout < 2) {
    if (SqlResult upgraded = upgradeToLayout2(db); !upgraded.ok()) return upgraded;
  }
  if (layout < 3) {
    if (SqlResult upgraded = upgradeToLayout3(db); !upgraded.ok()) return upgraded;
  }
  if (SqlResult upgraded = upgradeToLayout4(db); !upgraded.ok()) return upgraded;
  return db.execute(("PRAGMA user_version = " + std::to_string(kLayout)).c_str());
}

}  // namespace

SqlResult prepareRecordLayout(SqlDatabase& db) {
  // IMMEDIATE: two instances opening a record of the earlier layout at once
  // upgrade it one after the other, and the second finds it done.
  if (SqlResult begun = db.execute("BEGIN IMMEDIATE"); !begun.ok()) return begun;
  if (SqlResult prepared = upgradeAndMake(db); !prepared.ok()) {
    static_cast<void>(db.execute("ROLLBACK"));
    return prepared;
  }
  return db.execute("COMMIT");
}

}  // namespace sfx
