// Tracepoints: places where a remote agent collects data (registers,
// memory, values of expressions) without stopping the program.  This
// module keeps the table of tracepoints with their action lists and the
// commands that define, list, change, save and delete them, and "info
// scope", which describes what a tracepoint at a location could collect.
// Sending them to the agent and running a trace is trace-run; walking
// the collected frames is trace-frame.
#ifndef DEBUGGER_TRACEPOINT_H
#define DEBUGGER_TRACEPOINT_H

#include <string>
#include <vector>

#include "debugger/base/utils.h" // CORE_ADDR

struct ui_file;
struct symbol;
struct symtab_and_line;
struct kox_section;

struct tracepoint {
  tracepoint *next = nullptr; // in tracepoint_chain, definition order
  int enabled = 1;
  int number = 0; // from 1, never reused
  CORE_ADDR address = 0;
  int line_number = 0;     // 0 when none
  std::string source_file; // empty when none
  int step_count = 0;      // "while-stepping" count; 0 none
  int pass_count = 0;      // the run ends after this many hits; 0 no limit
  // The action lines as entered, comments, "while-stepping", the "end"
  // closing its block and the final "end" included.
  std::vector<std::string> actions;
  std::string addr_string; // the text that defined it; empty when none
  int language = 0;
  int input_radix = 10;
  kox_section *section = nullptr;
};

// What validate_actionline made of a line.
enum actionline_type {
  ACTION_BAD = -1,
  ACTION_GENERIC = 0,
  ACTION_END = 1,
  ACTION_STEPPING = 2,
};

extern tracepoint *tracepoint_chain;

struct cmd_entry;
// Which of the action commands C is (aliases resolved).
enum trace_action_kind {
  TRACE_ACTION_OTHER,
  TRACE_ACTION_COLLECT,
  TRACE_ACTION_STEPPING,
  TRACE_ACTION_END,
};
int trace_action_command_kind(cmd_entry *c);
// The end of the collect item starting at P: the next comma outside
// parentheses, brackets and quotes, or the end of the text.
const char *trace_item_end(const char *p);

// The tracepoint named by the next number of *ARG (advanced); a list or
// range element with MULTI_P.  No text: the last one created when
// OPTIONAL_P, else an error.  Null after a message for a bad or unknown
// number.
tracepoint *get_tracepoint_by_number(char **arg, int multi_p, int optional_p);
tracepoint *find_tracepoint_by_number(int num);
// Classifies and checks one action line; may set T's step count.  A null
// *LINE is the end of input.
int validate_actionline(char **line, tracepoint *t);
void free_actions(tracepoint *t);
tracepoint *new_tracepoint_at(const symtab_and_line &sal);
// The number of the last tracepoint created, mirrored in $tpnum.
int tracepoint_count(void);
void note_tracepoint_count(int num);

// Prints to STREAM where SYM lives, as "info scope" describes it (without
// the "Symbol NAME is " prefix).  Returns 1 when the symbol counts as a
// local or argument, 0 for one of unknown class.
int describe_scope_symbol(symbol *sym, ui_file *stream);

void scope_info_command(char *args, int from_tty);

void _initialize_tracepoint();

#endif
