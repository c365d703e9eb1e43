// Why something failed, as a value: what the engine, the page fetch, the
// file system and the record found, in one code the user can be told. The
// adapters map their own errors (and the system's, libcurl's and the
// server's codes behind them) to it once; the window's edge turns it into
// words (ui/reason_words.h), for display only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sfx {

// The record between runs keeps these numbers: never renumber them.
enum class ReasonCode : std::uint8_t {
  None = 0,
  NoReasonGiven = 1,  // the engine ended a transfer as failed without saying why
  // The link and the task.
  UnusableUrl = 2,  // empty, no host, or a scheme the engine does not handle
  BadText = 3,      // a text of the task is not valid GB18030
  Setup = 4,        // libcurl refused its handles or an option
  // The network.
  HostNotFound = 5,
  ConnectFailed = 6,  // refused or unreachable
  ConnectTimeout = 7,
  ConnectionReset = 8,
  ConnectionBroken = 9,  // another failure to send or receive on an open connection
  CutShort = 10,         // the body ended before its announced length
  NoAnswer = 11,         // the connection closed without a response
  Tls = 12,              // the TLS handshake or the certificate check failed
  TooManyRedirects = 13,
  Network = 14,  // any other failure libcurl reports; its words tell what
  // The server's answer.
  HttpStatus = 15,        // number: the status
  RangeRefused = 16,      // a 206 for another range than asked
  Silent = 17,            // number: the time-out in ms with nothing received
  TooSlow = 18,           // number: the time-out in ms with too little received
  PageTooLarge = 19,      // a listing page past the page limit
  ClaimedElsewhere = 20,  // another window of the program is fetching the file
  // Files and folders.
  DiskFull = 21,
  FileTooLarge = 22,  // past the system's file-size limit
  ReadOnly = 23,      // a read-only folder or file system
  AccessDenied = 24,
  NotADirectory = 25,  // a part of the path is a file
  NoSuchFolder = 26,
  NoFolderGiven = 27,
  FolderNotCreatable = 28,
  BadFileName = 29,  // the target path names no file
  FileCreate = 30,   // the file could not be made
  FileWrite = 31,    // written, given its length or closed
  FileSave = 32,     // the complete file could not take its name
  NamesTaken = 33,   // its name and every numbered name are taken
  PartInUse = 34,    // a transfer holds the part file to resume
  PartGone = 35,     // the part file to resume is gone or shorter than recorded
  // The record.
  RecordOpen = 36,
  RecordDamaged = 37,
  RecordRead = 38,
  RecordWrite = 39,
  // The body and the sound.
  TooLong = 40,    // number: the limit in bytes the body went past
  NotSound = 41,   // the player cannot play it: not a sound, or a format it does not know
  EmptyFile = 42,  // a file of 0 bytes
  WebPage = 43,    // a web page where a sound was expected
  // The file of extra trusted roots the environment names (CURL_CA_BUNDLE,
  // SSL_CERT_FILE) cannot be used; the detail names it.
  TrustFile = 44,
};

// The highest code: numbers above it, read back from the record, name none.
inline constexpr ReasonCode kLastReasonCode = ReasonCode::TrustFile;

struct FailureReason {
  FailureReason() = default;
  FailureReason(ReasonCode code, std::int64_t number = 0, std::string detail = {})
      : code(code), number(number), detail(std::move(detail)) {}

  ReasonCode code = ReasonCode::None;
  std::int64_t number = 0;  // what the code's words need (see ReasonCode), else 0
  // The library's or the system's own words (English, as a program text),
  // for whoever reports a fault; empty when the code says it all.
  std::string detail;
  friend bool operator==(const FailureReason&, const FailureReason&) = default;
};

// The code a number kept by the record names; none for any other number.
[[nodiscard]] constexpr std::optional<ReasonCode> reasonCodeOfNumber(std::int64_t number) {
  if (number < 0 || number > static_cast<std::int64_t>(kLastReasonCode)) return std::nullopt;
  return static_cast<ReasonCode>(number);
}

}  // namespace sfx
