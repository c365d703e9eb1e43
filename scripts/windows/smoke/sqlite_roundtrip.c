/* SQLite: a file database opened, written, closed, opened again and read back. */
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

/* Prints the library's message for the handle, closes it (sqlite3_open can hand back a handle even
   when it fails) and returns exit status 1. */
static int fail(sqlite3 *db, const char *what) {
  printf("FAIL: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no handle");
  sqlite3_close(db);
  return 1;
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "smoke.sqlite";
  const char *title = "\xe9\x9b\xa8\xe5\xa3\xb0"; /* a Chinese title in UTF-8 */
  sqlite3 *db = NULL;
  /* Removes any file left by an earlier run, so the insert gets id 1 and the select finds exactly
     one row. */
  remove(path);
  if (sqlite3_open(path, &db) != SQLITE_OK)
    return fail(db, "open");
  if (sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, title TEXT)", 0, 0, 0) != SQLITE_OK)
    return fail(db, "create");
  sqlite3_stmt *st = NULL;
  if (sqlite3_prepare_v2(db, "INSERT INTO t(title) VALUES(?1)", -1, &st, 0) != SQLITE_OK)
    return fail(db, "prepare insert");
  /* SQLITE_STATIC tells SQLite not to copy the text; the literal outlives the statement. */
  sqlite3_bind_text(st, 1, title, -1, SQLITE_STATIC);
  if (sqlite3_step(st) != SQLITE_DONE)
    return fail(db, "insert");
  sqlite3_finalize(st);
  sqlite3_close(db);

  db = NULL;
  /* Reopened read-only on a new connection, so the row is read back from the file. */
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK)
    return fail(db, "reopen");
  if (sqlite3_prepare_v2(db, "SELECT id, title FROM t", -1, &st, 0) != SQLITE_OK)
    return fail(db, "prepare select");
  /* True only if exactly one row comes back, with id 1 and the same bytes as the title. */
  int ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1 &&
           strcmp((const char *)sqlite3_column_text(st, 1), title) == 0 && sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  sqlite3_close(db);
  remove(path);
  if (!ok) {
    puts("FAIL: the row read back differs");
    return 1;
  }
  printf("OK sqlite %s: file written, reopened and read back\n", sqlite3_libversion());
  return 0;
}
