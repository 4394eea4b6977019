#include "debugger/ui-out.h"
