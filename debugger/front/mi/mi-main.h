// The main road of the machine interface: each input line parsed,
// dispatched and answered with exactly one result record and the prompt;
// the execution commands with their "^running" and "*stopped" records.
#ifndef DEBUGGER_FRONT_MI_MI_MAIN_H
#define DEBUGGER_FRONT_MI_MI_MAIN_H

#include <string>

struct ui_file;
struct ui_out;

// The stream every MI record and the prompt go to (the interpreter's
// standard output).
extern ui_file *raw_stdout;

// The message of the last error a command detected itself; set before
// returning MI_RESULT_ERROR, freed when the error record is written.
extern char *mi_error_message;
// Replaces mi_error_message by a formatted copy.
void mi_set_error_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Runs one input line (null: the input ended, which leaves the debugger).
void mi_execute_command(const char *line, int from_tty);

// Writes TOKEN^error,msg="MESSAGE" (escaped) and a newline on raw_stdout.
void mi_write_error_record(const char *token, const char *message);

// Writes the prompt on raw_stdout and flushes it.
void mi_write_prompt(void);

// The download-progress hook while an MI interpreter is current.
void mi_load_progress(const char *section_name, unsigned long sent_so_far,
                      unsigned long total_section, unsigned long total_sent,
                      unsigned long grand_total);

void _initialize_mi_main(void);

#endif
