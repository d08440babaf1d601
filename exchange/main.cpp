#include "exchange/exchange_driver.h"
#include "platform/fault.h"

int main(int argc, char** argv) {
  kelvarn::arm_faults_from_environment();
  kelvarn::run_exchange(argc, argv);
}
