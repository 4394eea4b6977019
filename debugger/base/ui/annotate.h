// Annotations for front ends that drive the debugger through its text
// output: at interesting points a marker line (a newline, two bytes of
// value 26, the marker's text and a newline) announces what follows.
// Level 1 marks only source positions, in a short form; level 2 marks
// everything; above 2 only the markers of events (breakpoints, stops,
// signals, errors) remain.
#ifndef DEBUGGER_ANNOTATE_H
#define DEBUGGER_ANNOTATE_H

#include "debugger/base/utils.h" // CORE_ADDR

struct type;

// The annotation level ("set annotate", --annotate, 1 for --fullname).
extern int annotation_level;

// What the annotations ask of the layers above, installed at start-up:
// whether a value of a type can be dereferenced (the value-kind flag "*"
// or "-"), taking the terminal back from the program before a marker
// that is not paged, and the "breakpoints-invalid" marker.
extern int (*annotate_can_dereference_hook)(struct type *t);
extern void (*annotate_terminal_ours_hook)(void);
extern void (*annotate_breakpoints_changed_hook)(void);

// Front ends that replace markers with their own handling.
extern void (*deprecated_annotate_starting_hook)(void);
extern void (*deprecated_annotate_stopped_hook)(void);
extern void (*deprecated_annotate_exited_hook)(void);
extern void (*deprecated_annotate_signalled_hook)(void);
extern void (*deprecated_annotate_signal_hook)(void);

void annotate_error(void);
void annotate_error_begin(void);
void annotate_quit(void);

// Breakpoints: the stop markers "breakpoint N", "watchpoint N" and
// "catchpoint N", and the note that an ignore count changed (the next
// "stopped" marker is then followed by "breakpoints-invalid").
extern int annotate_ignore_count_changed;
void annotate_breakpoint(int num);
void annotate_watchpoint(int num);
void annotate_catchpoint(int num);
void annotate_ignore_count_change(void);

// Running and stopping.
void annotate_starting(void);
void annotate_stopped(void);
void annotate_exited(int exitstatus);
void annotate_signalled(void);
void annotate_signal_name(void);
void annotate_signal_name_end(void);
void annotate_signal_string(void);
void annotate_signal_string_end(void);
void annotate_signal(void);
void annotate_frames_invalid(void);

// The breakpoint table.
void annotate_breakpoints_headers(void);
void annotate_field(int num);
void annotate_breakpoints_table(void);
void annotate_record(void);
void annotate_breakpoints_table_end(void);

// Values: fields of structures, values of the history and others,
// displays, arguments, array sections.
void annotate_field_begin(struct type *t);
void annotate_field_name_end(void);
void annotate_field_value(void);
void annotate_field_end(void);
void annotate_value_history_begin(int histindex, struct type *t);
void annotate_value_begin(struct type *t);
void annotate_value_history_value(void);
void annotate_value_history_end(void);
void annotate_value_end(void);
void annotate_display_begin(void);
void annotate_display_number_end(void);
void annotate_display_format(void);
void annotate_display_expression(void);
void annotate_display_expression_end(void);
void annotate_display_value(void);
void annotate_display_end(void);
void annotate_arg_begin(void);
void annotate_arg_name_end(void);
void annotate_arg_value(struct type *t);
void annotate_arg_end(void);
void annotate_array_section_begin(int index, struct type *elttype);
void annotate_elt_rep(unsigned int repcount);
void annotate_elt_rep_end(void);
void annotate_elt(void);
void annotate_array_section_end(void);

// Source positions and frames.
void annotate_source(const char *filename, int line, int character, int mid_statement,
                     CORE_ADDR pc);
void annotate_frame_begin(int level, CORE_ADDR pc);
void annotate_function_call(void);
void annotate_signal_handler_caller(void);
void annotate_frame_address(void);
void annotate_frame_address_end(void);
void annotate_frame_function_name(void);
void annotate_frame_args(void);
void annotate_frame_source_begin(void);
void annotate_frame_source_file(void);
void annotate_frame_source_file_end(void);
void annotate_frame_source_line(void);
void annotate_frame_source_end(void);
void annotate_frame_where(void);
void annotate_frame_end(void);

#endif
