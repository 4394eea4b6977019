// Remote breakpoint and watchpoint packets ("Z0"-"Z4" and "z0"-"z4") and
// the hardware resource limits.

#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/remote/remote-settings.h"

// The breakpoint kinds of run control that need the stub's hardware.
enum { bp_hw_breakpoint = 2, bp_hw_watchpoint = 6, bp_read_watchpoint = 7, bp_acc_watchpoint = 8 };

int remote_hw_type_to_z(int type)
{
  switch (type) {
  case bp_hw_breakpoint: return Z_PACKET_HARDWARE_BP;
  case bp_read_watchpoint: return Z_PACKET_READ_WP;
  case bp_acc_watchpoint: return Z_PACKET_ACCESS_WP;
  default: return Z_PACKET_WRITE_WP;
  }
}

int remote_target_can_use_hw_breakpoint(int type, int cnt, int othertype)
{
  // Every type other than a hardware breakpoint is a watchpoint.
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
