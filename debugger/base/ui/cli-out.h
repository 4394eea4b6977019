// The console back end of structured output: fields become text padded
// to their table column, written through the paged output functions.
#ifndef DEBUGGER_CLI_OUT_H
#define DEBUGGER_CLI_OUT_H

struct ui_out;
struct ui_file;

struct ui_out *cli_out_new(struct ui_file *stream);
/* Makes STREAM the object's output stream; returns the previous one.  */
struct ui_file *cli_out_set_stream(struct ui_out *uiout, struct ui_file *stream);
void _initialize_cli_out(void);

#endif
