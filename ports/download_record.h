// What the program keeps between runs, behind interfaces so that the core
// needs no database: the files it saved (a re-run skips them), the part
// files it can resume, and the list with the fields the user typed.
// platform/sqlite_store.h keeps them in the user's data folder.
//
// Every text is a program text (GB18030 bytes, kept byte for byte); a
// folder is the save folder as the queue names it (see queue/batch.h). A
// record that fails stops keeping anything: reads then find nothing and
// writes do nothing, so the program goes on without skipping or resuming.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/row_progress.h"

namespace sfx {

// A file this program saved: its name in the folder and its size then.
struct SavedFile {
  std::string fileName;
  std::int64_t size = 0;
};

// One byte range of a part file fetched in several at once: the bytes
// [first, end) of the file, of which the first `done` are written.
struct PartPiece {
  std::int64_t first = 0;
  std::int64_t end = 0;
  std::int64_t done = 0;
  [[nodiscard]] bool complete() const { return done >= end - first; }
  friend bool operator==(const PartPiece&, const PartPiece&) = default;
};

// A part file kept for resuming, with what resuming needs.
struct PartialFile {
  std::string partName;     // the part file's name in the folder
  std::string targetName;   // the name it is to take once complete
  std::int64_t bytes = 0;   // written from the start without a gap; of a split file, its pieces' bytes together
  std::int64_t total = -1;  // the announced length, -1 when none
  std::string etag;         // the server's validators, for If-Range
  std::string lastModified;
  // A file fetched in byte ranges at once: the file has its full length and
  // each piece says what of it is written. Empty: one piece from the start.
  std::vector<PartPiece> pieces{};
};

// Whether this run of the program may fetch a file: two windows sharing the
// record fetch each file once, the first to claim it; the other waits for
// its end, or takes it over when its holder died or let it go.
enum class ClaimAnswer { Taken, HeldElsewhere };

// A run renews its claims this often while it holds any (the queue's
// dispatch tick); a claim not renewed for kClaimLease is its dead holder's
// and may be taken. Far apart, so that a window busy for a while (a long
// harvest applied at once) is not taken for dead.
inline constexpr std::chrono::seconds kClaimRenewal{5};
inline constexpr std::chrono::seconds kClaimLease{30};

class TransferRecord {
 public:
  virtual ~TransferRecord() = default;
  [[nodiscard]] virtual std::optional<SavedFile> savedFile(std::string_view url, std::string_view folder) = 0;
  virtual void noteSaved(std::string_view url, std::string_view folder, const SavedFile& file) = 0;
  [[nodiscard]] virtual std::optional<PartialFile> partialFile(std::string_view url, std::string_view folder) = 0;
  virtual void notePartial(std::string_view url, std::string_view folder, const PartialFile& file) = 0;
  virtual void forgetPartial(std::string_view url, std::string_view folder) = 0;
  // The part files the record knows in `folder`: their names.
  [[nodiscard]] virtual std::vector<std::string> partNames(std::string_view folder) = 0;
  // Claims the file (url, folder) for this run, before its first request:
  // Taken when no other run holds it or its holder's claim has lapsed;
  // also Taken by a record that cannot be used, which coordinates nothing.
  [[nodiscard]] virtual ClaimAnswer claim(std::string_view url, std::string_view folder) = 0;
  // This run is alive: its claims are renewed.
  virtual void renewClaims() = 0;
  // Its transfer has ended (saved, failed or stopped): another run may take it.
  virtual void releaseClaim(std::string_view url, std::string_view folder) = 0;
};

// One row of the list: the texts of its first three columns, its progress
// (with its reason), its tooltip, the listing page it was harvested from
// (empty for a row added by hand) and the file it was saved as.
struct SessionRow {
  std::string id, title, url;
  RowProgress progress;
  std::string toolTip;
  // Their initialisers let a row be written without them.
  std::string sourcePage{};
  std::string filePath{};  // empty when the row has no saved file
};

class SessionRecord {
 public:
  virtual ~SessionRecord() = default;
  // The fields the user typed, by name; empty when none is kept.
  [[nodiscard]] virtual std::vector<std::pair<std::string, std::string>> fields() = 0;
  virtual void keepFields(const std::vector<std::pair<std::string, std::string>>& fields) = 0;
  [[nodiscard]] virtual std::vector<SessionRow> rows() = 0;
  // The whole list, replacing what was kept.
  virtual void keepRows(const std::vector<SessionRow>& rows) = 0;
  // The rows from position `first` (0-based) on, replacing those kept there:
  // rows appended to a list kept up to `first`.
  virtual void keepRowsFrom(std::size_t first, const std::vector<SessionRow>& rows) = 0;
  // Row `position` (0-based) of the kept list, when it exists.
  virtual void keepRow(std::size_t position, const SessionRow& row) = 0;
};

}  // namespace sfx
