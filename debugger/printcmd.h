// The print, output, examine and display commands, and the top-level
// "set" command that assigns to program variables.
#ifndef DEBUGGER_PRINTCMD_H
#define DEBUGGER_PRINTCMD_H

// When a display expression is being shown, disables it so that an error
// it causes does not repeat at every stop.
void disable_current_display(void);

struct type;
struct ui_file;

// A parsed /FMT: count, format letter (0: natural) and size letter.
struct print_format {
  int count;
  char format;
  char size;
};

// Parses the letters after `/' at *STRING_PTR (advanced past them and the
// blanks that follow) with the defaults OFORMAT and OSIZE.
print_format parse_format_letters(const char **string_ptr, int oformat, int osize);
// Prints the scalar of TYPE at VALADDR in FORMAT and SIZE.
void print_scalar_formatted(const unsigned char *valaddr, struct type *type, int format, int size,
                            struct ui_file *stream);
void output_command(char *exp, int from_tty);

// Set while "inspect" prints.
extern int inspect_it;

void _initialize_printcmd(void);

#endif
