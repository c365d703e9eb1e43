// The task record handed to the download engine, and the routines through
// which the engine reports back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ports/failure_reason.h"

namespace sfx {

// State codes delivered to the state routine. The engine of this program
// sends only kCodeBegun and kCodeEnded.
enum TransferCode : int {
  kCodeQuestionFtp = 2,
  kCodeBegun = 3,  // value1 = total length in bytes, -1 when not announced
  kCodeEnded = 4,  // always the last call of a task; value2 = TransferOutcome
  kCodeConnectionStarted = 5,
  kCodeRangeBegun = 6,
  kCodeRangeTaken = 7,  // never sent for a one-connection task
  kCodeConnectionEvent = 8,
  kCodeConnectionEnded = 9,
  kCodeBytesReceived = 16,
  kCodeBytesSent = 17,
  kCodeQuestionExists = 18,
};

// What kCodeEnded reports in value2.
enum class TransferOutcome : int {
  Completed = 0,
  Failed = 1,
  Stopped = 2,
};

// Kinds of message-routine calls.
enum MessageKind : int {
  kMessageInfo = 0,
  kMessageError = 1,  // the reason a task failed; sent just before its kCodeEnded
  // This program's own kinds:
  kMessageRetry = 2,  // a transient failure, tried again after a wait; message = the reason
  kMessageSaved = 3,  // the file is complete; message = its path (program text), just before kCodeEnded
};

// (code, connection, value1, value2, task). Called on the task's own thread.
using StateRoutine = std::function<void(int code, int connection, std::int64_t value1, std::int64_t value2, int task)>;
// (connection, time stamp, message, kind, task). Called on the task's own thread.
using MessageRoutine =
    std::function<void(int connection, std::string_view timeStamp, std::string_view message, int kind, int task)>;
// (reason, kind, task): this program's own. Why a task failed (kMessageError)
// or is tried again (kMessageRetry), as a value, just before the message
// routine says it in words. Called on the task's own thread.
using ReasonRoutine = std::function<void(const FailureReason& reason, int kind, int task)>;

inline constexpr std::int32_t kTaskFlagDownload = 0x1000;

// Connect, send and receive time-out of every transfer, the record's own and
// what the engine takes for one that holds none (0 or less): a server that has
// not connected, or has sent nothing, for 20 s is taken as gone, long after a
// slow mirror has answered and soon enough that a batch moves on.
inline constexpr std::int32_t kTransferTimeoutMs = 20000;

// A file of 20 MB or more is fetched in several ranges at once. Below it
// the ranges gain little: on a link of 1 MB/s per connection a 20 MB file
// takes 20 s on one and about 5 s on four, while the N-1 more connections
// and requests cost a few round trips, and a batch of smaller files already
// keeps the host's connections busy with its other rows. Sound effects are
// mostly far smaller, so their rows take one connection each as before.
inline constexpr std::int64_t kSplitThreshold = 20 * 1024 * 1024;

// Texts are program texts (GB18030); the engine converts them at its edge.
// The engine copies what it needs in addTask, so the record may change after.
// Fields marked "ignored" keep the record's layout whole but are read by no
// engine of this program (engine/curl_download.*); the reason is beside each.
struct TaskParam {
  // Ignored: every task is a download, whatever the flags say; the queue
  // sets kTaskFlagDownload so the record says so too.
  std::int32_t taskFlags = 1;
  std::string url;
  std::string localFile;
  std::string ftpUser = "anonymous";
  std::string ftpPassword = "anonymous@abc.com";  // 17 characters, an anonymous-login address
  // Byte ranges fetched at once for a file of at least splitThreshold bytes
  // from a server that serves ranges (engine/split_plan.h); 1: one connection.
  std::int32_t connectionCount = 1;
  std::int32_t speedLimit = 0;  // bytes per second, 0 = none
  // ms to wait for the connection
  std::int32_t connectTimeout = kTransferTimeoutMs;
  // ms; ignored: the request is a few hundred bytes, and a server that does
  // not take it is silent, which the receive time-out already ends.
  std::int32_t sendTimeout = kTransferTimeoutMs;
  // ms of silence, or a stretch of this long with fewer bytes received than
  // the receive watch's minimum, end the transfer (engine/receive_watch.h).
  std::int32_t receiveTimeout = kTransferTimeoutMs;
  // ms; ignored: a stop wakes the transfer at once, so there is no wind-down to wait for.
  std::int32_t stopWait = 1000;
  std::int32_t receiveBlock = 20480;  // receive buffer: at least this without a speed limit, at most with one
  std::int32_t sendBlock = 1024;      // ignored: nothing is uploaded
  MessageRoutine messageRoutine;
  StateRoutine stateRoutine;
  std::string ftpRemotePath;  // ignored: the path on an FTP server is the URL's
  // Ignored, with binaryExtensions: every file, over FTP too, arrives
  // byte for byte (binary), which sound files need; nothing is converted.
  std::int32_t ftpTransferType = 1;
  std::string binaryExtensions = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";
  // The proxy as libcurl takes it ("http://host:port", "socks5h://host:port");
  // none or empty: direct, whatever the environment says.
  std::optional<std::string> proxyServer;
  // Sent as the Referer, and kept on redirects as a browser keeps it; none
  // or empty: no Referer.
  std::optional<std::string> refererValue;
  // This program's own: the save folder as the record of saved and part
  // files names it (ports/download_record.h, the batch's folderKey); empty:
  // the task is neither resumed nor recorded.
  std::string folderKey;
  // This program's own, from the site's profile (ports/site_profile.h): the
  // request's User-Agent (empty: the engine's own); the system's proxy
  // settings instead of proxyServer; the proxy's user and password (empty
  // user: none).
  std::string userAgent;
  bool systemProxy = false;
  std::string proxyUser;
  std::string proxyPassword;
  ReasonRoutine reasonRoutine;  // this program's own, as the message routine's reasons are words
  // This program's own: a body longer than this many bytes fails the task
  // (ReasonCode::TooLong) before it fills the disk; negative: no limit.
  std::int64_t lengthLimit = -1;
  // This program's own: the folder, as the record names it, where an earlier
  // fetch of the same URL may have left its bytes (the audition's cache).
  // A task with no part of its own starts from them: a whole file there is
  // saved without a request, a part is resumed. Empty: none.
  std::string earlierFolderKey;
  // This program's own: the least length of a file fetched in connectionCount
  // ranges at once (kSplitThreshold); tests lower it.
  std::int64_t splitThreshold = kSplitThreshold;
};

}  // namespace sfx
