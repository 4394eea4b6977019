#include "debugger/cli-out.h"
