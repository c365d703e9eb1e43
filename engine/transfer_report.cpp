/*
 * Turns a transfer's end into words and codes: fixed English text for each error kind, builders
 * that fill a failed report, and failureReason, which picks the code the user is told and converts
 * its detail from UTF-8 to the program's GB18030 text.
 */
#include "engine/transfer_report.h"

#include <utility>

#include "platform/encoding.h"

namespace sfx {

const char* toString(TransferError error) {
  switch (error) {
    case TransferError::Ok:
      return "ok";
    case TransferError::Stopped:
      return "stopped";
    case TransferError::BadText:
      return "bad text in the task";
    case TransferError::Setup:
      return "the transfer could not be set up";
    case TransferError::Network:
      return "network error";
    case TransferError::HttpStatus:
      return "the server did not send the file";
    case TransferError::ReceiveTimeout:
      return "receive time-out";
    case TransferError::File:
      return "file error";
    case TransferError::TooLong:
      return "the file is longer than the limit";
  }
  return "unknown transfer error";
}

std::string failureText(const TransferReport& report) {
  // For example, HttpStatus with the reason "HTTP 404" gives "the server did not send the file:
  // HTTP 404". The parentheses build a std::string before the C string is joined to it.
  return report.error == TransferError::Ok ? std::string{} : toString(report.error) + (": " + report.reason);
}

TransferReport failed(TransferError error, std::string reason, ReasonCode code) {
  TransferReport report;
  report.error = error;
  // The reason also serves as the detail until a builder puts more specific words there.
  report.detail = reason;
  report.reason = std::move(reason);
  report.code = code;
  return report;
}

TransferReport failedHttp(long status) {
  TransferReport report = failed(TransferError::HttpStatus, "HTTP " + std::to_string(status), ReasonCode::HttpStatus);
  report.codeNumber = status;
  report.detail.clear();  // the words say the status
  return report;
}

TransferReport failedFile(const FileResult& result) {
  // The part file's own failure text becomes the reason, while the detail keeps the system's
  // words.
  TransferReport report = failed(TransferError::File, failureText(result), reasonCode(result));
  report.detail = result.detail;
  return report;
}

namespace {

ReasonCode codeOf(const TransferReport& report) {
  // A code set where the failure was met takes priority; otherwise each error kind maps to its
  // general code. Stopped, like Ok, tells the user nothing.
  if (report.code != ReasonCode::None) return report.code;
  switch (report.error) {
    case TransferError::Ok:
    case TransferError::Stopped:
      return ReasonCode::None;
    case TransferError::BadText:
      return ReasonCode::BadText;
    case TransferError::Setup:
      return ReasonCode::Setup;
    case TransferError::Network:
      return ReasonCode::Network;
    case TransferError::HttpStatus:
      return ReasonCode::HttpStatus;
    case TransferError::ReceiveTimeout:
      return ReasonCode::Silent;
    case TransferError::File:
      return ReasonCode::FileWrite;
    case TransferError::TooLong:
      return ReasonCode::TooLong;
  }
  return ReasonCode::NoReasonGiven;
}

}  // namespace

std::string reasonAsProgramText(const std::string& utf8) {
  ConvertResult converted = utf8ToGb18030(utf8);
  if (converted.error == ConvertError::Ok) return std::move(converted.text);
  std::string ascii = utf8;
  for (char& c : ascii) {
    // Every byte of 0x80 or above becomes '?', so each byte of a multi-byte character turns into
    // its own '?'.
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return ascii;
}

FailureReason failureReason(const TransferReport& report) {
  const ReasonCode code = codeOf(report);
  if (code == ReasonCode::None) return {};
  return {code, report.codeNumber, reasonAsProgramText(report.detail)};
}

}  // namespace sfx
