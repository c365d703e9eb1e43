// A file fetched in several byte ranges at once into its one part file
// (engine/split_plan.h): each piece not yet complete runs on a thread of its
// own, its requests on connections lent by the pool, so the host gate counts
// each range as one more transfer (a connection over HTTP/1.1, a stream over
// HTTP/2) and a split file never takes a host past 同时下载. A piece that
// fails in a way that may pass is tried again from where it stopped, with
// the waits of a retry, the other pieces going on meanwhile; the task's
// thread says each retry, notes the pieces in the record about once a second
// and at the end, and wakes them all at a stop.
#pragma once

#include "engine/engine_task.h"
#include "engine/part_writer.h"
#include "engine/transfer_control.h"
#include "engine/transfer_report.h"
#include "engine/transfer_retry.h"

namespace sfx {

struct SplitEnd {
  // Ok once every piece is complete and together they are the file's length;
  // else why not, never to be tried again as a whole (the pieces had their retries).
  TransferReport report;
  // The server's file changed: the part has been emptied, and the file is to be fetched afresh.
  bool startOver = false;
};

// Runs the writer's pieces (PartWriter::beginSplit, or a split part
// reopened) until each is complete, one fails for good, the file changed
// or `control` is stopped.
[[nodiscard]] SplitEnd runSplit(const EngineTask& task, const TransferContext& context, PartWriter& writer,
                                TransferControl& control, const RetryPolicy& policy, const RetryRoutine& onRetry);

}  // namespace sfx
