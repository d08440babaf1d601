// Checks on what the door leaves in directories and archives, archives made
// with Info-ZIP's zip, and the SendDescriptors the file-distribution tests
// write and read back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/send_descriptor.h"

namespace kelvarn::testing {

// The names in a host directory, sorted.
inline std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The standard output of a command the test runs itself (Info-ZIP's tools).
inline std::string shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

using Members = std::vector<std::pair<std::string, std::string>>;

// The archive `name` in `dir`, made afresh by Info-ZIP's zip from the members
// (name, bytes); returns its path.
inline std::string info_zip(const std::string& dir, const std::string& name,
                            const Members& members) {
  const std::string staging = dir + "/stage-" + name;
  const std::string archive = dir + "/" + name;
  std::filesystem::remove_all(staging);
  std::filesystem::create_directories(staging);
  std::string command = "cd '" + staging + "' && zip -q -X '" + archive + "'";
  for (const auto& [member, bytes] : members) {
    std::ofstream(staging + "/" + member, std::ios::binary) << bytes;
    command += " '" + member + "'";
  }
  std::filesystem::remove(archive);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return archive;
}

// Member names of a ZIP archive as Info-ZIP's unzip lists them, one a line.
inline std::string zip_listing(const std::string& archive) {
  return shell("unzip -Z1 '" + archive + "' 2>/dev/null");
}

// A descriptor for `file` with the slots; every byte no text covers holds
// `filler`, so that a test can see which bytes the door changed.
inline std::string descriptor(std::string_view file,
                              const std::vector<std::string>& slots,
                              std::uint8_t filler = 0) {
  SendDescriptor d;
  d.bytes().fill(filler);
  d.bytes()[0] = static_cast<std::uint8_t>(file.size());
  std::copy(file.begin(), file.end(), d.bytes().begin() + 1);
  for (std::size_t i = 1; i <= SendDescriptor::kSlots; ++i)
    d.set_slot(i, i <= slots.size() ? slots[i - 1] : "");
  return std::string(d.bytes().begin(), d.bytes().end());
}

// The slots of a descriptor up to the last one in use.
inline std::vector<std::string> slots_of(const std::string& bytes) {
  SendDescriptor d;
  std::copy_n(bytes.begin(), std::min(bytes.size(), SendDescriptor::kSize),
              d.bytes().begin());
  std::vector<std::string> slots;
  for (std::size_t i = 1; i <= SendDescriptor::kSlots; ++i) slots.push_back(d.slot(i));
  while (!slots.empty() && slots.back().empty()) slots.pop_back();
  return slots;
}

}  // namespace kelvarn::testing
