// The tables of the record (platform/sqlite_store.h), and the upgrade of a
// record that an earlier version of the program wrote.
#pragma once

#include "platform/sqlite_db.h"

namespace sfx {

// Makes the tables that are missing and brings a record of the earlier
// layout to this one, all in one transaction: a second instance opening the
// record meanwhile finds one layout or the other, whole.
[[nodiscard]] SqlResult prepareRecordLayout(SqlDatabase& db);

}  // namespace sfx
