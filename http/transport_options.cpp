/*
 * Keeps one process-wide TransportOptions behind a mutex; readers get a copy, so a later set
 * changes no handle already set up.
 */
#include "http/internal/transport_options.h"

#include <mutex>

namespace srcpick {
namespace {

std::mutex optionsMutex;
TransportOptions currentOptions;

}  // namespace

void setTransportOptions(const TransportOptions& options) {
  std::lock_guard lock(optionsMutex);
  currentOptions = options;
}

TransportOptions transportOptions() {
  std::lock_guard lock(optionsMutex);
  return currentOptions;
}

}  // namespace srcpick
