#include "engine/curl_download.h"

#include <curl/curl.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/connection_pool.h"
#include "engine/download_url.h"
#include "engine/engine_task.h"
#include "engine/name_gate.h"
#include "engine/transfer_control.h"
#include "engine/transfer_report.h"
#include "engine/transfer_retry.h"
#include "platform/curl_global.h"
#include "platform/encoding.h"
#include "platform/file_size_signal.h"
#include "platform/local_time.h"

namespace sfx {
namespace {

// The engine's process-wide set-up. A libcurl that could not be set up is
// not an error here: each task then fails as a Setup error with its reason,
// when libcurl refuses to make its handles.
void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    static_cast<void>(curlGlobalReady());
    // Only the engine writes files that large, so the page fetch leaves the
    // signal alone.
    ignoreFileSizeSignal();
  });
}

std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = localTime(now);
  char text[sizeof "00:00:00"] = {};
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

TransferOutcome outcomeOf(TransferError error) {
  switch (error) {
    case TransferError::Ok:
      return TransferOutcome::Completed;
    case TransferError::Stopped:
      return TransferOutcome::Stopped;
    case TransferError::BadText:
    case TransferError::Setup:
    case TransferError::Network:
    case TransferError::HttpStatus:
    case TransferError::ReceiveTimeout:
    case TransferError::File:
    case TransferError::TooLong:
      return TransferOutcome::Failed;
  }
  return TransferOutcome::Failed;
}

struct Task {
  Task(EngineTask converted, int id, NameGate* names)
      : engineTask(std::move(converted)),
        id(id),
        names(names),
        ticket(names != nullptr ? names->enter(targetNameOf(engineTask), engineTask.folderText) : 0) {}
  ~Task() {
    control.requestStop();
    if (thread.joinable()) thread.join();
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  const EngineTask engineTask;  // the engine's own, its texts converted once
  const int id;
  NameGate* const names;  // null: the name is taken as soon as the file is complete
  const NameOrder::Ticket ticket;
  TransferControl control;
  std::atomic<bool> ended{false};  // the state routine has returned from kCodeEnded
  std::thread thread;
};

// The routines are the program's; one that throws must neither end the
// program from this thread nor keep the task from ending.
template <typename Routine, typename... Args>
void call(const Routine& routine, Args&&... args) {
  if (!routine) return;
  try {
    routine(std::forward<Args>(args)...);
  } catch (...) {
  }
}

void sendMessage(const Task& task, const std::string& text, MessageKind kind) {
  call(task.engineTask.messageRoutine, 0, std::string_view(timeStamp()), std::string_view(text), static_cast<int>(kind),
       task.id);
}

// A failure or a retry: its reason as a value, then in words for the message routine.
void sendFailure(const Task& task, const TransferReport& report, MessageKind kind) {
  call(task.engineTask.reasonRoutine, failureReason(report), static_cast<int>(kind), task.id);
  sendMessage(task, reasonAsProgramText(failureText(report)), kind);
}

// The task's thread: the attempts, each retry said as it comes, then the
// reason of a failure or the saved file's path, then kCodeEnded. A task
// whose texts did not convert fails at once, as any failed task reports.
void runTask(Task& task, const TransferContext& context, const RetryPolicy& policy) {
  const BegunRoutine onBegun = [&task](std::int64_t totalLength) {
    call(task.engineTask.stateRoutine, kCodeBegun, 0, totalLength, std::int64_t{0}, task.id);
  };
  ClaimTurn awaitTurn;
  if (task.names != nullptr) awaitTurn = [&task] { return task.names->waitForTurn(task.ticket, task.control); };
  const RetryRoutine onRetry = [&task](const TransferReport& failure) { sendFailure(task, failure, kMessageRetry); };
  const TransferReport report =
      task.engineTask.badText.empty()
          ? runAttempts(task.engineTask, context, task.control, onBegun, awaitTurn, policy, onRetry)
          : failed(TransferError::BadText, task.engineTask.badText);
  if (task.names != nullptr) task.names->settle(task.ticket);
  const TransferOutcome outcome = outcomeOf(report.error);
  if (outcome != TransferOutcome::Completed) {
    sendFailure(task, report, kMessageError);
  } else {
    sendMessage(task, report.savedPath, kMessageSaved);
  }
  call(task.engineTask.stateRoutine, kCodeEnded, 0, report.bytes, static_cast<std::int64_t>(outcome), task.id);
  task.ended.store(true, std::memory_order_release);
}

}  // namespace

struct CurlDownload::Impl {
  Impl(EngineOptions options, std::shared_ptr<NameGate> names, std::shared_ptr<ConnectionPool> pool)
      : pool(pool ? std::move(pool) : std::make_shared<ConnectionPool>()),
        context{this->pool.get(), std::move(options.caBundleFile), options.record},
        retry{options.retries, options.retrySecond},
        names(std::move(names)) {}

  // A task still running: nothing of a new task may start.
  bool busy() const { return task && !task->ended.load(std::memory_order_acquire); }
  TransferControl* running() { return busy() ? &task->control : nullptr; }

  const std::shared_ptr<ConnectionPool> pool;  // outlives the task, whose handles use it
  const TransferContext context;
  const RetryPolicy retry;
  const std::shared_ptr<NameGate> names;
  std::mutex mutex;  // guards task and nextTaskId
  std::unique_ptr<Task> task;
  int nextTaskId = 1;
};

CurlDownload::CurlDownload(EngineOptions options, std::shared_ptr<NameGate> names,
                           std::shared_ptr<ConnectionPool> pool) {
  initialiseOnce();
  impl_ = std::make_unique<Impl>(std::move(options), std::move(names), std::move(pool));
}

CurlDownload::~CurlDownload() {
  std::unique_ptr<Task> task;
  {
    const std::lock_guard lock(impl_->mutex);
    task = std::move(impl_->task);
  }
  // Stops the transfer, waits for kCodeEnded and the thread; no lock held, so routines may call in.
  task.reset();
}

AddTaskResult CurlDownload::addTask(const TaskParam& param) {
  const std::lock_guard lock(impl_->mutex);
  if (impl_->busy()) return AddTaskResult::Busy;
  std::optional<DownloadUrl> url = usableDownloadUrl(param.url);
  if (!url) return AddTaskResult::UnusableUrl;

  impl_->task.reset();  // its thread has delivered kCodeEnded and has only to return
  auto task = std::make_unique<Task>(engineTask(param, std::move(*url)), impl_->nextTaskId++, impl_->names.get());
  try {
    task->thread = std::thread(runTask, std::ref(*task), std::cref(impl_->context), std::cref(impl_->retry));
  } catch (const std::system_error&) {
    // No thread to be had just now: nothing has started, and the queue
    // offers a task it could not place again at its next tick.
    return AddTaskResult::Busy;
  }
  impl_->task = std::move(task);
  return AddTaskResult::Accepted;
}

std::int64_t CurlDownload::takeSpeed() {
  const std::lock_guard lock(impl_->mutex);
  TransferControl* control = impl_->running();
  return control != nullptr ? control->takeSpeed() : 0;
}

std::int64_t CurlDownload::doneLength() {
  const std::lock_guard lock(impl_->mutex);
  TransferControl* control = impl_->running();
  return control != nullptr ? control->doneLength() : 0;
}

std::string CurlDownload::localFilePath() {
  const std::lock_guard lock(impl_->mutex);
  TransferControl* control = impl_->running();
  return control != nullptr ? control->filePath() : std::string{};
}

void CurlDownload::stopTask() {
  const std::lock_guard lock(impl_->mutex);
  if (TransferControl* control = impl_->running()) control->requestStop();
}

}  // namespace sfx
