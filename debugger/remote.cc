// The remote targets: the four vectors, connecting, closing, detaching,
// killing and mourning, and the interrupt handling while the program
// runs.

#include "debugger/remote.h"

#include "debugger/remote-packet.h"
#include "debugger/remote-settings.h"

void _initialize_remote(void)
{
  _initialize_remote_regs();
}
