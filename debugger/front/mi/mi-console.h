// The MI console stream: text written to it is gathered and written out,
// at each newline or flush, as one stream record: a prefix character and
// the text as a quoted, escaped C string.
#ifndef DEBUGGER_FRONT_MI_MI_CONSOLE_H
#define DEBUGGER_FRONT_MI_MI_CONSOLE_H

struct ui_file;

// A stream whose records go to RAW, starting with PREFIX; QUOTE is the
// quote character of the text (0: the text is written unquoted).
ui_file *mi_console_file_new(ui_file *raw, const char *prefix, char quote);

#endif
