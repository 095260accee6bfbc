// Opens the fetch module on first use (see fetch_module.h).
#include <dlfcn.h>

#include <string>

#include "cli/fetch_module.h"

#ifndef SRCPICK_FETCH_MODULE
#define SRCPICK_FETCH_MODULE "srcpick-cli-fetch.so"
#endif

namespace srcpick {
namespace {

struct Loaded {
  const FetchModule* module = nullptr;
  std::string error;
};

// The module is found through the program's run path: next to it in the
// build tree, in the library folder once installed. It stays loaded until
// the process ends (libcurl does not expect to be unloaded).
Loaded load() {
  Loaded loaded;
  void* handle = ::dlopen(SRCPICK_FETCH_MODULE, RTLD_NOW | RTLD_LOCAL);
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

}  // namespace

Bytes fetchPageFromModule(std::string_view url, const FetchParams& params) {
  static const Loaded loaded = load();
  if (!loaded.module) {
    if (params.error) *params.error = loaded.error;
    return {};
  }
  return loaded.module->fetchPage(url, params);
}

}  // namespace srcpick
