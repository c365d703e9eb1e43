#include "engine/curl_reason.h"

#include "platform/system_reason.h"

namespace sfx {

ReasonCode networkReason(CURLcode code, long osError) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return ReasonCode::UnusableUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return ReasonCode::HostNotFound;
    case CURLE_COULDNT_CONNECT:
      return ReasonCode::ConnectFailed;
    // The only time-out libcurl keeps here is the connect time-out: silence
    // after the request is the receive watch's.
    case CURLE_OPERATION_TIMEDOUT:
      return ReasonCode::ConnectTimeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      // Without the system's error libcurl itself gave up on what came (a
      // megabyte of header lines, say): its own words tell what.
      if (osError == 0) return ReasonCode::Network;
      return systemReason(osError) == ReasonCode::ConnectionReset ? ReasonCode::ConnectionReset
                                                                  : ReasonCode::ConnectionBroken;
    case CURLE_PARTIAL_FILE:
      return ReasonCode::CutShort;
    case CURLE_GOT_NOTHING:
      return ReasonCode::NoAnswer;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return ReasonCode::Tls;
    case CURLE_TOO_MANY_REDIRECTS:
      return ReasonCode::TooManyRedirects;
    default:
      return ReasonCode::Network;
  }
}

}  // namespace sfx
