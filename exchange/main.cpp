#include "exchange/exchange_driver.h"

int main(int argc, char** argv) {
  kelvarn::run_exchange(argc, argv);
}
