// -thread-select and -thread-list-ids.

#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-main.h"
#include "debugger/targets/run/thread.h"

// Both commands leave the work to calls that are given uiout, and they keep two failures apart: a
// wrong argument count stores a message and returns MI_RESULT_ERROR, while a negative result from
// the call becomes MI_RESULT_CAUGHT_ERROR.
mi_cmd_result mi_cmd_thread_select(char *, char **argv, int argc)
{
  if (argc != 1) {
    mi_set_error_message("mi_cmd_thread_select: USAGE: threadnum.");
    return MI_RESULT_ERROR;
  }
  if (kiv_thread_select(uiout, argv[0]) < 0)
    return MI_RESULT_CAUGHT_ERROR;
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_thread_list_ids(char *, char **, int argc)
{
  if (argc != 0) {
    mi_set_error_message("mi_cmd_thread_list_ids: No arguments required.");
    return MI_RESULT_ERROR;
  }
  if (kiv_list_thread_ids(uiout) < 0)
    return MI_RESULT_CAUGHT_ERROR;
  return MI_RESULT_DONE;
}
