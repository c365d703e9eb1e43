// The write path of one task's file, whatever drives its attempts: the part
// file it grows in, kept open (and so locked) from one attempt to the next,
// at the first attempt started from the bytes an earlier fetch of the URL
// left elsewhere when the task has no part of its own (engine/earlier_bytes.h);
// its full length given before the begun report; every byte counted into the
// TransferControl; its state noted in the record about once a second while it
// grows; at the end the file saved under its name, or the part kept for a
// later run or removed. Part files are removed only through PartFile.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_task.h"
#include "engine/split_plan.h"
#include "engine/transfer_control.h"
#include "engine/transfer_report.h"
#include "platform/part_file.h"
#include "ports/download_record.h"

namespace sfx {

class PartWriter {
 public:
  using Clock = std::chrono::steady_clock;

  PartWriter(const EngineTask& task, const TransferContext& context, TransferControl& control)
      : task_(task), context_(context), control_(control) {}
  ~PartWriter() { close(); }
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  // Before each attempt: goes on with the part the attempt before kept open,
  // or else opens `recorded` (the record's part of the task) again at its
  // length when it is worth resuming, or else makes a new part file, which
  // the first attempt fills with the earlier bytes of the URL, if any.
  [[nodiscard]] FileResult open(const std::optional<PartialFile>& recorded);
  // What the attempt goes on from, for the resume plan (engine/resume_plan.h):
  // the kept part, and whether its file is open again at its length.
  [[nodiscard]] const std::optional<PartialFile>& kept() const { return kept_; }
  [[nodiscard]] bool reopened() const { return reopened_; }
  // The part holds the whole file already: it is saved without a request.
  [[nodiscard]] bool holdsWholeFile() const;
  // The whole file's length as the kept part knows it; -1 when unknown.
  [[nodiscard]] std::int64_t totalLength() const { return total_; }

  // The answer is the whole file from its first byte: the part is emptied.
  [[nodiscard]] FileResult startOver();
  // The file is coming: its full length (-1: not announced) is given before
  // any data, and the answer's validators are kept for resuming.
  [[nodiscard]] FileResult begin(std::int64_t totalLength, const std::string& etag, const std::string& lastModified);
  // The next bytes, in place; counted for the progress tick.
  [[nodiscard]] FileResult write(const char* data, std::size_t size);

  // A file fetched in ranges at once (engine/split_transfer.h): the part
  // emptied and given the file's full length, with its pieces.
  [[nodiscard]] FileResult beginSplit(const SplitStart& start, std::vector<PartPiece> pieces);
  [[nodiscard]] bool split() const { return !pieces_.empty(); }
  // The pieces as the task's thread last set them (setPieces), and the
  // validator each range's If-Range sends.
  [[nodiscard]] const std::vector<PartPiece>& pieces() const { return pieces_; }
  [[nodiscard]] const std::string& validator() const { return etag_.empty() ? lastModified_ : etag_; }
  // On the task's thread: what the pieces hold now, for the record's note.
  void setPieces(std::vector<PartPiece> pieces) { pieces_ = std::move(pieces); }
  // Any range's thread: `size` bytes at `offset`; counted for the progress tick.
  [[nodiscard]] FileResult writeAt(std::int64_t offset, const char* data, std::size_t size);
  // A range of the split file was answered whole (the file changed, or the
  // server serves no ranges after all): the part is emptied and forgotten,
  // and stays open for the next attempt, which fetches the file afresh on
  // one connection (maySplit()).
  [[nodiscard]] FileResult restartWhole();
  [[nodiscard]] bool maySplit() const { return maySplit_; }
  // The part cannot be trusted any more (a 206 for another range): it is
  // never kept.
  void distrust() { trusted_ = false; }
  // While the part grows: its state in the record, at most once per second.
  void noteIfDue(Clock::time_point now);

  // After an attempt that brought the whole file: the file takes the
  // target's name or the first free numbered one, and is recorded as saved.
  [[nodiscard]] FileResult save();
  // After an attempt that failed with `report`: a part that can be resumed
  // stays open for the next attempt when `retryFollows` (the failure was
  // transient and another attempt comes), and is kept on disk, noted in the
  // record, when the task is recorded; any other part is removed.
  void afterFailure(const TransferReport& report, bool retryFollows);
  // The task ends with no further attempt: a part still open for one is
  // kept on disk when the record knows it, else removed.
  void close();

  // Bytes in the file: from its start without a gap, or its pieces' together.
  [[nodiscard]] std::int64_t written() const;
  // The saved file (program text), once save() has succeeded.
  [[nodiscard]] const std::string& savedPath() const { return savedPath_; }

 private:
  [[nodiscard]] bool recording() const { return context_.records(task_); }
  [[nodiscard]] std::string pathText(const std::string& name) const { return task_.folderText + name; }
  // The part as the record keeps it, when it can be resumed.
  [[nodiscard]] std::optional<PartialFile> resumableState() const;
  void notePartial(const PartialFile& part);
  // Fills the new part with the earlier bytes of the URL, when there are
  // some: it then goes on from them as from a part of its own.
  [[nodiscard]] FileResult takeEarlierBytes();
  void discard();

  const EngineTask& task_;
  const TransferContext& context_;
  TransferControl& control_;

  std::optional<PartFile> file_;
  bool carried_ = false;      // open, and kept so, for the next attempt
  bool opened_ = false;       // an attempt has opened the part: earlier bytes are for the first only
  bool recordKnows_ = false;  // the record holds a part of this task
  std::optional<PartialFile> kept_;
  bool reopened_ = false;
  bool begun_ = false;
  bool trusted_ = true;
  // What the server said about the file the part holds.
  std::int64_t total_ = -1;
  std::string etag_, lastModified_;
  std::vector<PartPiece> pieces_;  // of a split file; the task's thread's
  bool maySplit_ = true;
  Clock::time_point lastNote_{};
  std::int64_t notedBytes_ = -1;
  std::string savedPath_;
};

}  // namespace sfx
