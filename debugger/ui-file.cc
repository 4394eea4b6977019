#include "debugger/ui-file.h"
