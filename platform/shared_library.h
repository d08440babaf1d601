#pragma once
// A shared library loaded while the program runs, not by the program loader.

#include <string>

namespace kelvarn {

// The library of this name (as the program loader would look it up), loaded
// for good; nullptr with the loader's reason in *error when it cannot be.
void* load_shared_library(const char* name, std::string* error);

// The address of `symbol` in a loaded library; nullptr when it has none.
void* library_symbol(void* library, const char* symbol);

}  // namespace kelvarn
