// Remote breakpoint and watchpoint packets ("Z0"-"Z4" and "z0"-"z4") and
// the hardware resource limits.

#include "debugger/remote-packet.h"
#include "debugger/remote.h"
#include "debugger/remote-settings.h"

int remote_target_can_use_hw_breakpoint(int type, int cnt, int othertype)
{
  // bp_hw_breakpoint; every other type asked about is a watchpoint.
  enum { bp_hw_breakpoint = 2 };
  if (type == bp_hw_breakpoint) {
    if (remote_hw_breakpoint_limit == 0)
      return 0;
    if (remote_hw_breakpoint_limit < 0)
      return 1;
    return cnt <= remote_hw_breakpoint_limit ? 1 : -1;
  }
  if (remote_hw_watchpoint_limit == 0)
    return 0;
  if (remote_hw_watchpoint_limit < 0)
    return 1;
  if (othertype)
    return -1;
  return cnt <= remote_hw_watchpoint_limit ? 1 : -1;
}
