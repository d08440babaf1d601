// A temporary hub mapped as drive C, with the local console captured, for the
// tests of the platform layer and the support library.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "support/dos_file.h"
#include "tests/common/hub_files.h"

namespace kelvarn::testing {

class MappedHub : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
    reset_drives();
    set_local_sink([this](std::string_view text) { console += text; });
  }
  void TearDown() override { unsetenv("KELVARN_DRIVES"); }

  TempHub hub;
  std::string console;  // everything written on the local console
};

}  // namespace kelvarn::testing
