// -data-disassemble: an address range, or the function around a source
// line, as a listing with or without its source lines.

#include <cstdlib>

#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/top.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-getopt.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/disasm.h"
#include "debugger/targets/frame/blockframe.h"

// Turns one disassembly request into an address range and passes it to kiv_disassembly together
// with uiout. The option loop collects the values and records which options came; only afterwards
// are their combinations checked. A request by file and line goes through the symbol table, the
// line's address and the enclosing function to fill low and high, while a request by range brings
// both addresses itself. Each failed check ends in error, so the listing call is reached only with
// a complete request.
mi_cmd_result mi_cmd_disassemble(char *command, char **argv, int argc)
{
  enum { FILE_OPT, LINE_OPT, NUM_OPT, START_OPT, END_OPT };
  static const mi_option opts[] = {{"f", FILE_OPT, 1},  {"l", LINE_OPT, 1}, {"n", NUM_OPT, 1},
                                   {"s", START_OPT, 1}, {"e", END_OPT, 1},  {nullptr, 0, 0}};
  const char *file_string = nullptr;
  int line_num = -1;
  int how_many = -1;
  CORE_ADDR low = 0, high = 0;
  // Presence is recorded apart from the values, since an explicit address 0 would otherwise look
  // like an option that was not given.
  bool file_seen = false, line_seen = false, num_seen = false, start_seen = false, end_seen = false;

  int optind = 0;
  char *optarg;
  while (true) {
    int opt = mi_getopt(command, argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    switch (opt) {
    case FILE_OPT:
      file_string = optarg;
      file_seen = true;
      break;
    case LINE_OPT:
      line_num = (int)strtol(optarg, nullptr, 10);
      line_seen = true;
      break;
    case NUM_OPT:
      how_many = (int)strtol(optarg, nullptr, 10);
      num_seen = true;
      break;
    case START_OPT:
      low = parse_and_eval_address(optarg);
      start_seen = true;
      break;
    case END_OPT:
      high = parse_and_eval_address(optarg);
      end_seen = true;
      break;
    }
  }
  // Drops the parsed options, so that argv[0] below is the mixed-mode word.
  argv += optind;
  argc -= optind;

  // Each form excludes the other's options, and -n belongs to the file and line form: -s 0x10 -e
  // 0x20 -n 4 matches neither and is refused.
  bool by_line = line_seen && file_seen && !start_seen && !end_seen;
  bool by_range = start_seen && end_seen && !file_seen && !line_seen && !num_seen;
  if (!by_line && !by_range)
    error("mi_cmd_disassemble: Usage: ( [-f filename -l linenum [-n howmany]] | [-s startaddr -e "
          "endaddr]) [--] mixed_mode.");
  if (argc != 1)
    error("mi_cmd_disassemble: Usage: [-f filename -l linenum [-n howmany]] [-s startaddr -e "
          "endaddr] [--] mixed_mode.");
  long mixed = strtol(argv[0], nullptr, 10);
  if (mixed != 0 && mixed != 1)
    error("mi_cmd_disassemble: Mixed_mode argument must be 0 or 1.");

  if (by_line) {
    symtab *s = lookup_symtab(file_string);
    if (s == nullptr)
      error("mi_cmd_disassemble: Invalid filename.");
    CORE_ADDR pc;
    if (!find_line_pc(s, line_num, &pc))
      error("mi_cmd_disassemble: Invalid line number");
    // The listing range is the whole function around the line's address, not just that line; low
    // and high receive its bounds.
    if (find_pc_partial_function(pc, nullptr, &low, &high) == 0)
      error("mi_cmd_disassemble: No function contains specified address");
  }
  // In the range form file_string is still null here, and line_num and how_many are still -1.
  kiv_disassembly(uiout, file_string, line_num, (int)mixed, how_many, low, high);
  return MI_RESULT_DONE;
}
