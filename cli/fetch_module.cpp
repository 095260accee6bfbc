// The fetch module (see fetch_module.h): the HTTP layer behind one exported
// entry. Everything else in the module stays local to it.
#include "cli/fetch_module.h"

#include "http/fetch.h"
#include "http/stream.h"

extern "C" [[gnu::visibility("default")]] const srcpick::FetchModule* srcpick_fetch_module() {
  static const srcpick::FetchModule module{&srcpick::fetchPage, &srcpick::streamPage, &srcpick::runBatch};
  return &module;
}
