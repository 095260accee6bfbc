// Knobs of the HTTP transport that tests turn; the program keeps the defaults.
//
// Not part of the library's public face: the window and the command-line
// program never include this header.
#pragma once

#include <string>

namespace srcpick {

struct TransportOptions {
  // Longest wait for a connection (DNS, TCP and TLS handshakes included).
  long connectTimeoutMs = 60'000;
  // The transfer is abandoned when fewer than `lowSpeedLimit` bytes per second
  // arrive for `lowSpeedTimeSeconds` in a row (a stalled server).
  long lowSpeedLimit = 1;
  long lowSpeedTimeSeconds = 30;
  // A PEM file of authorities to trust instead of the system store; empty:
  // the system store.
  std::string caFile;
};

// The options every later fetchPage uses (process-wide, thread-safe).
void setTransportOptions(const TransportOptions& options);
[[nodiscard]] TransportOptions transportOptions();

// Empties the process-wide in-memory cookie store.
void clearCookieStore();

}  // namespace srcpick
