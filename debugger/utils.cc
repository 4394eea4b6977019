#include "debugger/utils.h"
