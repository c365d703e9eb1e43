#include "engine/part_writer.h"

#include <utility>

#include "engine/earlier_bytes.h"
#include "engine/resume_plan.h"
#include "engine/split_plan.h"
#include "platform/encoding.h"

namespace sfx {
namespace {

// How often a growing part file's length is noted in the record: a kill
// loses at most this much of the transfer, at one small write a second.
constexpr std::chrono::seconds kNoteEvery{1};

}  // namespace

FileResult PartWriter::open(const std::optional<PartialFile>& recorded) {
  const bool first = !std::exchange(opened_, true);
  begun_ = false;
  trusted_ = true;
  notedBytes_ = -1;
  if (carried_) {
    carried_ = false;
    kept_ = resumableState();
    reopened_ = true;
    control_.setDoneLength(written());
    return {};
  }
  recordKnows_ = recordKnows_ || recorded.has_value();
  kept_ = recorded;
  reopened_ = false;
  file_.emplace();
  pieces_.clear();
  // A split part has its full length, its pieces' bytes spread over it.
  const bool split = recorded && !recorded->pieces.empty();
  if (recorded && !task_.download.isFtp && resumable(*recorded) &&
      (!split || wellFormed(recorded->pieces, recorded->total))) {
    const std::int64_t length = split ? recorded->total : recorded->bytes;
    if (file_->reopen(task_.targetPath, recorded->partName, length).error == FileError::Ok) {
      reopened_ = true;
      total_ = recorded->total;
      etag_ = recorded->etag;
      lastModified_ = recorded->lastModified;
      pieces_ = recorded->pieces;
      begun_ = split;  // a split part knows its length: its pieces are noted as they grow
      control_.setDoneLength(recorded->bytes);
      control_.setFilePath(pathText(file_->partName()));
      return {};
    }
    // Locked by another transfer, gone or cut: this attempt makes a part of its own.
    file_.emplace();
  }
  total_ = -1;
  etag_.clear();
  lastModified_.clear();
  control_.setDoneLength(0);
  FileResult created = file_->create(task_.targetPath);
  if (created.error != FileError::Ok) return created;
  control_.setFilePath(pathText(file_->partName()));
  return first ? takeEarlierBytes() : created;
}

FileResult PartWriter::takeEarlierBytes() {
  const std::optional<EarlierBytes> earlier = earlierBytesOf(task_, context_.record);
  // The bytes of a split part are not from the start: none to go on from.
  if (!earlier || !earlier->part.pieces.empty()) return {};
  if (FileResult copied = file_->appendFrom(earlier->path, earlier->part.bytes); copied.error != FileError::Ok) {
    // Gone, cut or locked meanwhile: the file comes from the server whole.
    // A failure to write here is the disk's, which the transfer would meet too.
    if (copied.error != FileError::Resume) return copied;
    return file_->restart();
  }
  kept_ = earlier->part;
  kept_->partName = file_->partName();
  reopened_ = true;
  total_ = kept_->total;
  etag_ = kept_->etag;
  lastModified_ = kept_->lastModified;
  control_.setDoneLength(file_->written());
  return {};
}

bool PartWriter::holdsWholeFile() const { return holdsWhole(kept_, reopened_); }

FileResult PartWriter::startOver() {
  pieces_.clear();
  if (file_->written() == 0) return {};
  control_.setDoneLength(0);
  return file_->restart();
}

FileResult PartWriter::begin(std::int64_t totalLength, const std::string& etag, const std::string& lastModified) {
  begun_ = true;
  total_ = totalLength;
  etag_ = etag;
  lastModified_ = lastModified;
  if (totalLength < 0) return {};
  return file_->resize(totalLength);
}

FileResult PartWriter::write(const char* data, std::size_t size) {
  FileResult written = file_->append(data, size);
  if (written.error == FileError::Ok) control_.addBytes(static_cast<std::int64_t>(size));
  return written;
}

std::int64_t PartWriter::written() const {
  if (!file_) return 0;
  return pieces_.empty() ? file_->written() : piecesDone(pieces_);
}

FileResult PartWriter::beginSplit(const SplitStart& start, std::vector<PartPiece> pieces) {
  if (FileResult emptied = file_->restart(); emptied.error != FileError::Ok) return emptied;
  begun_ = true;
  total_ = start.total;
  etag_ = start.etag;
  lastModified_ = start.lastModified;
  pieces_ = std::move(pieces);
  control_.setDoneLength(piecesDone(pieces_));
  return file_->resize(total_);
}

FileResult PartWriter::writeAt(std::int64_t offset, const char* data, std::size_t size) {
  FileResult written = file_->writeAt(offset, data, size);
  if (written.error == FileError::Ok) control_.addBytes(static_cast<std::int64_t>(size));
  return written;
}

FileResult PartWriter::restartWhole() {
  maySplit_ = false;
  pieces_.clear();
  total_ = -1;
  etag_.clear();
  lastModified_.clear();
  control_.setDoneLength(0);
  if (recording() && recordKnows_) {
    context_.record->forgetPartial(task_.url, task_.folderKey);
    recordKnows_ = false;
  }
  FileResult emptied = file_->restart();
  carried_ = emptied.error == FileError::Ok;
  return emptied;
}

std::optional<PartialFile> PartWriter::resumableState() const {
  if (!file_ || task_.download.isFtp || !trusted_ || file_->partName().empty()) return std::nullopt;
  PartialFile part{file_->partName(), task_.targetNameText, written(), total_, etag_, lastModified_, pieces_};
  if (!resumable(part)) return std::nullopt;
  return part;
}

void PartWriter::notePartial(const PartialFile& part) {
  context_.record->notePartial(task_.url, task_.folderKey, part);
  recordKnows_ = true;
}

void PartWriter::noteIfDue(Clock::time_point now) {
  if (!recording() || !begun_ || !file_ || written() == notedBytes_) return;
  if (notedBytes_ >= 0 && now - lastNote_ < kNoteEvery) return;
  if (const std::optional<PartialFile> part = resumableState()) {
    notePartial(*part);
    notedBytes_ = part->bytes;
    lastNote_ = now;
  }
}

FileResult PartWriter::save() {
  if (FileResult committed = file_->commit(); committed.error != FileError::Ok) return committed;
  const std::string& path = file_->path();
  const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  // The target's own name has its program text already; a numbered name
  // (cut where its UTF-8 form is too long) is new text, converted once.
  const std::string nameText = name == file_->targetName() ? task_.targetNameText : utf8ToGb18030(name).text;
  savedPath_ = pathText(nameText);
  control_.setFilePath(savedPath_);
  if (recording()) {
    context_.record->noteSaved(task_.url, task_.folderKey, {nameText, written()});
    context_.record->forgetPartial(task_.url, task_.folderKey);
    recordKnows_ = false;
  }
  return {};
}

void PartWriter::afterFailure(const TransferReport& report, bool retryFollows) {
  // A file that could not be written (a full disk) is not kept to fill the
  // disk further, nor one past the task's length limit.
  const bool keepable = report.error != TransferError::File && report.error != TransferError::TooLong;
  const std::optional<PartialFile> part = keepable ? resumableState() : std::optional<PartialFile>();
  const bool again = report.transient && retryFollows;
  if (part && (recording() || again)) {
    if (recording()) notePartial(*part);
    if (again) {
      carried_ = true;
    } else {
      file_->keep();
    }
    return;
  }
  discard();
}

void PartWriter::close() {
  if (!carried_) return;
  carried_ = false;
  if (recording() && recordKnows_) {
    file_->keep();
  } else {
    discard();
  }
}

void PartWriter::discard() {
  if (file_) file_->discard();
  // A part that is gone now is nothing to resume any more.
  if (recording() && recordKnows_) {
    context_.record->forgetPartial(task_.url, task_.folderKey);
    recordKnows_ = false;
  }
}

}  // namespace sfx
