// The debugger's terminal and job control.

#include "debugger/base/io/inflow.h"

#include <unistd.h>

// Linux has POSIX job control.
int job_control = 1;

int kiv_has_a_terminal(void)
{
  static int state = -1;
  if (state == -1)
    state = isatty(0) ? 1 : 0;
  return state;
}
