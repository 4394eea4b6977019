// The machine interface's back end of structured output: tuples, lists,
// tables and fields rendered as MI result text into a buffer that the
// record writers put behind a record prefix ("^done", "*stopped", ...).
#ifndef DEBUGGER_FRONT_MI_MI_OUT_H
#define DEBUGGER_FRONT_MI_MI_OUT_H

#include <string>

struct ui_out;
struct ui_file;

// A new MI output object of the given MI version (1, 2 or 3).
ui_out *mi_out_new(int mi_version);
// Writes the buffered results on STREAM and empties the buffer.
void mi_out_put(ui_out *uiout, ui_file *stream);
// Empties the buffer without writing it.
void mi_out_rewind(ui_out *uiout);
// Appends TEXT verbatim to the buffer.
void mi_out_buffered(ui_out *uiout, const char *text);
// The MI version the object was made for.
int mi_version(ui_out *uiout);

// Appends TEXT to OUT escaped as the inside of a C string literal quoted
// by QUOTE (0: no quote character is escaped): control bytes, 0x7f-0x9f
// and, while sevenbit_strings is on, every byte above 0x7f become escapes.
void mi_escape_append(std::string &out, const char *text, long length, int quote);

void _initialize_mi_out(void);

#endif
