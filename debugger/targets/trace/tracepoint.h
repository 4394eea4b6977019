// Tracepoints: places where a remote agent collects data without stopping
// the program.  So far this module holds the "info scope" command, which
// describes every symbol a tracepoint at a location could collect.
#ifndef DEBUGGER_TRACEPOINT_H
#define DEBUGGER_TRACEPOINT_H

struct ui_file;
struct symbol;

// Prints to STREAM where SYM lives, as "info scope" describes it (without
// the "Symbol NAME is " prefix).  Returns 1 when the symbol counts as a
// local or argument, 0 for one of unknown class.
int describe_scope_symbol(symbol *sym, ui_file *stream);

void scope_info_command(char *args, int from_tty);

void _initialize_tracepoint();

#endif
