#include <cstdio>
#include <cstring>

#include "exchange/exchange_driver.h"
#include "platform/fault.h"
#include "platform/freed_memory.h"
#include "support/version.h"

int main(int argc, char** argv) {
  // The BBS never passes "--version"; any other wrong command line still gets
  // the door's usage text.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kelvarn %s\n", kelvarn::kVersion);
    return 0;
  }
  kelvarn::keep_freed_memory();
  kelvarn::arm_faults_from_environment();
  kelvarn::run_exchange(argc, argv);
}
