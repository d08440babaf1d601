/*
 * Loads libraries at run time through dlopen and looks up their symbols, binding functions at load
 * so that a missing one fails there.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace kelvarn {

void* load_shared_library(const char* name, std::string* error) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr && error != nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "not loaded";
  }
  return library;
}

void* library_symbol(void* library, const char* symbol) {
  return dlsym(library, symbol);
}

}  // namespace kelvarn
