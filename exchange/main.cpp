#include "exchange/exchange_driver.h"
#include "platform/write_fault.h"

int main(int argc, char** argv) {
  kelvarn::arm_write_fault_from_environment();
  kelvarn::run_exchange(argc, argv);
}
