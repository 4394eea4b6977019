// The print, output, examine and display commands, the top-level "set"
// command that assigns to program variables, printf, and the printing of
// target addresses as numbers and as <symbol+offset>.
#ifndef DEBUGGER_PRINTCMD_H
#define DEBUGGER_PRINTCMD_H

#include "debugger/base/utils.h"

// When a display expression is being shown, disables it so that an error
// it causes does not repeat at every stop.
void disable_current_display(void);

struct type;
struct ui_file;
struct value;
struct symbol;
struct frame_info;
struct kox_section;

// A parsed /FMT: count, format letter (0: natural) and size letter.
struct print_format {
  int count;
  char format;
  char size;
};

// Parses the letters after `/' at *STRING_PTR (advanced past them and the
// blanks that follow) with the defaults OFORMAT and OSIZE.
print_format parse_format_letters(const char **string_ptr, int oformat, int osize);
// Prints VAL in FORMAT (0: natural) and SIZE; remembers where the next
// examination starts when VAL lives in memory.
void print_with_format(struct value *val, int format, int size, struct ui_file *stream);
// Prints the scalar of TYPE at VALADDR in FORMAT and SIZE.
void print_scalar_formatted(const unsigned char *valaddr, struct type *type, int format, int size,
                            struct ui_file *stream);

// Addresses: numeric ("0x" with USE_C_FORMAT), with " <sym+off>" after
// it, or the symbolic part alone preceded by LEADIN.
void print_address_numeric(CORE_ADDR addr, int use_c_format, struct ui_file *stream);
void print_address(CORE_ADDR addr, struct ui_file *stream);
void print_address_symbolic(CORE_ADDR addr, struct ui_file *stream, int do_demangle,
                            const char *leadin);
void print_address_demangle(CORE_ADDR addr, struct ui_file *stream, int do_demangle);
// Finds the symbol for ADDR: 0 with *NAME (malloc'd), *OFFSET and, when
// "set print symbol-filename" is on and a line is known, *FILENAME
// (malloc'd, else null) and *LINE; 1 when no symbol applies.
int build_address_symbolic(CORE_ADDR addr, int do_demangle, char **name, int *offset,
                           char **filename, int *line, int *unmapped);

// Makes ADDR the default address of the next "x" and stores it in $_.
void set_next_address(CORE_ADDR addr);
// Examines FMT.count units at ADDR as "x" does.
void examine_memory(print_format fmt, CORE_ADDR addr, struct kox_section *section);

void output_command(char *exp, int from_tty);
void x_command(char *exp, int from_tty);
void print_variable_value(struct symbol *var, struct frame_info *frame, struct ui_file *stream);

// The instruction decoder used by x/i and display/i: prints the
// instruction at ADDR on STREAM and returns its length.  Installed by the
// disassembler module; while null, examining instructions is an error.
extern int (*kiv_print_insn_hook)(CORE_ADDR addr, struct ui_file *stream);

// Auto-display.
void do_displays(void);
void disable_display(int num);
void clear_displays(void);

// Set while "inspect" prints.
extern int inspect_it;

void _initialize_printcmd(void);

#endif
