#include "engine/transfer_report.h"

#include <utility>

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
  }
  return "unknown transfer error";
}

std::string failureText(const TransferReport& report) {
  return report.error == TransferError::Ok ? std::string{} : toString(report.error) + (": " + report.reason);
}

TransferReport failed(TransferError error, std::string reason) {
  TransferReport report;
  report.error = error;
  report.reason = std::move(reason);
  return report;
}

}  // namespace sfx
