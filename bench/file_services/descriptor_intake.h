// Taking in a node's distributed files: one .FIL of many descriptor-and-file
// pairs moved into an empty file-send directory.
#pragma once

#include <string>

namespace kelvarn {

// Prints the time for each count of pairs; false on trouble.
bool bench_descriptor_intake(const std::string& dir);

}  // namespace kelvarn
