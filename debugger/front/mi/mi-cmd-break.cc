// -break-insert and -break-watch.  The breakpoint module describes what
// it creates; while a breakpoint is made the event hooks print each new or
// changed one into the results as its "bkpt" tuple.

#include <cstdlib>

#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/kiv-events.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-getopt.h"
#include "debugger/targets/break/breakpoint.h"

static void breakpoint_notify(int b)
{
  kiv_breakpoint_query(uiout, b);
}

static kiv_events breakpoint_hooks = {
    breakpoint_notify, breakpoint_notify, breakpoint_notify, nullptr, nullptr, nullptr, nullptr,
};

// Puts the previous event table back however the creation ends.
struct restore_event_hooks {
  kiv_events *previous;
  ~restore_event_hooks() { deprecated_set_kiv_event_hooks(previous); }
};

mi_cmd_result mi_cmd_break_insert(char *command, char **argv, int argc)
{
  enum { HARDWARE_OPT, TEMP_OPT, CONDITION_OPT, IGNORE_COUNT_OPT, THREAD_OPT };
  static const mi_option opts[] = {{"h", HARDWARE_OPT, 0},  {"t", TEMP_OPT, 0},
                                   {"c", CONDITION_OPT, 1}, {"i", IGNORE_COUNT_OPT, 1},
                                   {"p", THREAD_OPT, 1},    {nullptr, 0, 0}};
  int hardware = 0, temp = 0, ignore_count = 0, thread = -1;
  char *condition = nullptr;
  int optind = 0;
  char *optarg;
  while (true) {
    int opt = mi_getopt(command, argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    switch (opt) {
    case HARDWARE_OPT: hardware = 1; break;
    case TEMP_OPT: temp = 1; break;
    case CONDITION_OPT: condition = optarg; break;
    case IGNORE_COUNT_OPT: ignore_count = (int)strtol(optarg, nullptr, 10); break;
    case THREAD_OPT: thread = (int)strtol(optarg, nullptr, 10); break;
    }
  }
  if (optind >= argc)
    error("mi_cmd_break_insert: Missing <location>");
  if (optind < argc - 1)
    error("mi_cmd_break_insert: Garbage following <location>");

  int rc;
  {
    restore_event_hooks restore{deprecated_set_kiv_event_hooks(&breakpoint_hooks)};
    rc = kiv_breakpoint(argv[optind], condition, hardware, temp, thread, ignore_count);
  }
  return rc == 0 ? MI_RESULT_CAUGHT_ERROR : MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_break_watch(char *command, char **argv, int argc)
{
  enum { READ_OPT, ACCESS_OPT };
  static const mi_option opts[] = {{"r", READ_OPT, 0}, {"a", ACCESS_OPT, 0}, {nullptr, 0, 0}};
  enum { WRITE_WATCH, READ_WATCH, ACCESS_WATCH } kind = WRITE_WATCH;
  int optind = 0;
  char *optarg;
  while (true) {
    int opt = mi_getopt(command, argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    kind = opt == READ_OPT ? READ_WATCH : ACCESS_WATCH;
  }
  if (optind >= argc)
    error("mi_cmd_break_watch: Missing <expression>");
  if (optind < argc - 1)
    error("mi_cmd_break_watch: Garbage following <expression>");
  char *expr = argv[optind];
  switch (kind) {
  case WRITE_WATCH: watch_command_wrapper(expr, 0); break;
  case READ_WATCH: rwatch_command_wrapper(expr, 0); break;
  case ACCESS_WATCH: awatch_command_wrapper(expr, 0); break;
  }
  return MI_RESULT_DONE;
}
