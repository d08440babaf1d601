// The console's tests run on the runtime's test fixture (a temp hub, a captured
// local console, a virtual clock); it is built into this program as well.
#include "tests/runtime/runtime_fixture.cpp"
