// Opens the fetch module on first use (see fetch_module.h).
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "cli/fetch_module.h"

#ifndef SRCPICK_FETCH_MODULE
#define SRCPICK_FETCH_MODULE "srcpick-cli-fetch.so"
#endif
// Where the module lies, from the program's folder: the same in the build
// tree as once installed.
#ifndef SRCPICK_FETCH_MODULE_DIR
#define SRCPICK_FETCH_MODULE_DIR "../lib/srcpick"
#endif

namespace srcpick {
namespace {

struct Loaded {
  const FetchModule* module = nullptr;
  std::string error;
};

// The module's path, found from the program's own; the bare name (for the
// loader's search path) when that cannot be read.
std::string modulePath() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof exe) return SRCPICK_FETCH_MODULE;
  std::string path(exe, static_cast<std::size_t>(n));
  path.resize(path.rfind('/') + 1);
  return path + SRCPICK_FETCH_MODULE_DIR "/" SRCPICK_FETCH_MODULE;
}

// The module stays loaded until the process ends: libcurl does not expect to
// be unloaded.
Loaded load() {
  Loaded loaded;
  void* handle = ::dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    loaded.error = std::string("cannot load the HTTP layer: ") + (why ? why : SRCPICK_FETCH_MODULE);
    return loaded;
  }
  auto entry = reinterpret_cast<FetchModuleEntry>(::dlsym(handle, kFetchModuleEntry));
  if (entry) loaded.module = entry();
  if (!loaded.module)
    loaded.error = "cannot load the HTTP layer: " SRCPICK_FETCH_MODULE " is not the right module";
  return loaded;
}

const Loaded& loadedModule() {
  static const Loaded loaded = load();
  return loaded;
}

}  // namespace

Bytes fetchPageFromModule(std::string_view url, const FetchParams& params) {
  const Loaded& loaded = loadedModule();
  if (!loaded.module) {
    if (params.error) *params.error = loaded.error;
    return {};
  }
  return loaded.module->fetchPage(url, params);
}

void streamPageFromModule(std::string_view url, const FetchParams& params, BodySink& sink) {
  const Loaded& loaded = loadedModule();
  if (!loaded.module) {
    if (params.error) *params.error = loaded.error;
    return;
  }
  loaded.module->streamPage(url, params, sink);
}

int runBatchFromModule(const BatchOptions& options, const BatchStreams& streams) {
  const Loaded& loaded = loadedModule();
  if (!loaded.module) {
    const std::string line = "srcpick-cli: " + loaded.error + "\n";
    static_cast<void>(::write(streams.err, line.data(), line.size()));
    return 2;
  }
  return loaded.module->runBatch(options, streams);
}

}  // namespace srcpick
