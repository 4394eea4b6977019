// Printing types: the ptype and whatis commands, typedef declarations,
// scalars shown as their type shows them, and the maintenance dump of a
// type.
#ifndef DEBUGGER_TYPEPRINT_H
#define DEBUGGER_TYPEPRINT_H

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

struct type;
struct ui_file;
struct symbol;

// A language's type printer nests once per level of a type (pointer,
// array, function, member); a damaged type may contain itself.  Each
// printer keeps its own DEPTH; a guard counts one level for as long as it
// lives, and TOO_DEEP says the printer has gone past LIMIT.
struct type_print_depth_guard {
  int &depth;
  bool too_deep;
  type_print_depth_guard(int &counter, int limit) : depth(counter), too_deep(++counter > limit) {}
  ~type_print_depth_guard() { --depth; }
  type_print_depth_guard(const type_print_depth_guard &) = delete;
  type_print_depth_guard &operator=(const type_print_depth_guard &) = delete;
};

// "maintenance print type EXPRESSION": dumps the type chain of the
// expression's type (or of a bare type).
void maintenance_print_type(char *type_name, int from_tty);

// Prints TYPE as the declaration of VARSTRING (empty: the type alone) on
// STREAM through the current language's type printer.  SHOW > 0 expands
// that many levels of structure bodies.
void type_print(struct type *type, const char *varstring, struct ui_file *stream, int show);

// Prints the typedef declaration of NEW_SYMBOL naming TYPE in the current
// language's way.
void typedef_print(struct type *type, struct symbol *new_symbol, struct ui_file *stream);

// Prints VAL as a scalar of TYPE shows it: an enumerator's name, a number,
// a character or a truth value.
void print_type_scalar(struct type *type, LONGEST val, struct ui_file *stream);

void _initialize_typeprint(void);

// Runs F with the error stream sent to a scratch stream; false when F
// raised an error (a quit goes on), true when it finished.  The printers
// ask for run-time types and base offsets of objects whose tables may not
// be readable (not built yet): the answer is then unknown, not a failed
// command.
template <typename F>
bool catch_error_quietly(F &&f)
{
  struct scratch_stderr {
    ui_file *saved = kiv_stderr;
    ui_file *scratch = mem_fileopen();
    scratch_stderr() { kiv_stderr = scratch; }
    ~scratch_stderr()
    {
      kiv_stderr = saved;
      ui_file_delete(scratch);
    }
  } quiet;
  return !catch_error(f);
}

// As catch_error_quietly, but a connection to the program lost while F
// ran is raised again, its message shown: the frames, registers and
// memory F was reading went with the program, so what F's caller holds
// may not be used.
template <typename F>
bool catch_error_quietly_unless_lost(F &&f)
{
  unsigned long losses = connection_losses();
  bool finished = catch_error_quietly(f);
  rethrow_connection_loss(losses);
  return finished;
}

#endif
