// Value printing: the print settings that shape every printer.
#ifndef DEBUGGER_VALPRINT_H
#define DEBUGGER_VALPRINT_H

// "set print elements": most characters or array elements printed.
extern unsigned int print_max;
// "set print repeats": runs longer than this are folded.
extern unsigned int repeat_count_threshold;
extern int stop_print_at_null;  // "set print null-stop"
extern int prettyprint_structs; // "set print pretty"
extern int prettyprint_arrays;  // "set print array"
extern int unionprint;          // "set print union"
extern int addressprint;        // "set print address"

struct value;
struct ui_file;

// Prints a top-level value on STREAM in format FORMAT (0: natural).  A
// first form: numbers, characters, booleans, floats and pointers in C
// notation, "void", and "{...}" for aggregates until the language
// printers exist.
int value_print(value *val, ui_file *stream, int format, int pretty);

void _initialize_valprint(void);

#endif
