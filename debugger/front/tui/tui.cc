// The text UI's state as other modules see it.

#include "debugger/front/tui/tui.h"

int tui_active = 0;

int tui_get_command_dimension(unsigned int *, unsigned int *)
{
  // The windows are never shown yet, so there is no command window.
  return 0;
}
