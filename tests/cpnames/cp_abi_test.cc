// The C++ ABIs over the fixture's classes.
#include "debugger/cp-abi.h"
#include "tests/cpnames/cpn_fixture.h"
