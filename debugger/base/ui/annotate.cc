// Annotations for front ends.  A marker is a newline, two bytes of value
// 26, its text and a newline; a text ending in a space is followed by the
// rest of its line (a flag, an address) before the newline.

#include "debugger/base/ui/annotate.h"

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

int annotation_level;

int (*annotate_can_dereference_hook)(struct type *t);
void (*annotate_terminal_ours_hook)(void);
void (*annotate_breakpoints_changed_hook)(void);

void (*deprecated_annotate_starting_hook)(void);
void (*deprecated_annotate_stopped_hook)(void);
void (*deprecated_annotate_exited_hook)(void);
void (*deprecated_annotate_signalled_hook)(void);
void (*deprecated_annotate_signal_hook)(void);

namespace {

// Markers of events: every level from 2 up.
void event_marker(const char *text)
{
  if (annotation_level > 1)
    printf_filtered("\n\032\032%s\n", text);
}

// Markers of the output's structure: exactly level 2.
void structure_marker(const char *text)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032%s\n", text);
}

char value_kind(struct type *t)
{
  return annotate_can_dereference_hook != nullptr && t != nullptr &&
                 annotate_can_dereference_hook(t)
             ? '*'
             : '-';
}

void terminal_ours(void)
{
  if (annotate_terminal_ours_hook != nullptr)
    annotate_terminal_ours_hook();
}

} // namespace

void annotate_error(void)
{
  event_marker("error");
}

void annotate_error_begin(void)
{
  if (annotation_level > 1)
    fprintf_filtered(kiv_stderr, "\n\032\032error-begin\n");
}

void annotate_quit(void)
{
  event_marker("quit");
}

// ---------------------------------------------------------------------
// Breakpoints.

int annotate_ignore_count_changed;

static void annotate_numbered(const char *name, int num)
{
  if (annotation_level > 1)
    printf_filtered("\n\032\032%s %d\n", name, num);
}

void annotate_breakpoint(int num)
{
  annotate_numbered("breakpoint", num);
}

void annotate_watchpoint(int num)
{
  annotate_numbered("watchpoint", num);
}

void annotate_catchpoint(int num)
{
  annotate_numbered("catchpoint", num);
}

void annotate_ignore_count_change(void)
{
  if (annotation_level > 1)
    annotate_ignore_count_changed = 1;
}

// ---------------------------------------------------------------------
// Running and stopping.

void annotate_starting(void)
{
  if (deprecated_annotate_starting_hook != nullptr)
    deprecated_annotate_starting_hook();
  else
    event_marker("starting");
}

void annotate_stopped(void)
{
  if (deprecated_annotate_stopped_hook != nullptr)
    deprecated_annotate_stopped_hook();
  else
    event_marker("stopped");
  if (annotation_level > 1 && annotate_ignore_count_changed) {
    annotate_ignore_count_changed = 0;
    if (annotate_breakpoints_changed_hook != nullptr)
      annotate_breakpoints_changed_hook();
  }
}

void annotate_exited(int exitstatus)
{
  if (deprecated_annotate_exited_hook != nullptr)
    deprecated_annotate_exited_hook();
  else if (annotation_level > 1)
    printf_filtered("\n\032\032exited %d\n", exitstatus);
}

void annotate_signalled(void)
{
  if (deprecated_annotate_signalled_hook != nullptr)
    deprecated_annotate_signalled_hook();
  event_marker("signalled");
}

void annotate_signal_name(void)
{
  structure_marker("signal-name");
}

void annotate_signal_name_end(void)
{
  structure_marker("signal-name-end");
}

void annotate_signal_string(void)
{
  structure_marker("signal-string");
}

void annotate_signal_string_end(void)
{
  structure_marker("signal-string-end");
}

void annotate_signal(void)
{
  if (deprecated_annotate_signal_hook != nullptr)
    deprecated_annotate_signal_hook();
  event_marker("signal");
}

void annotate_frames_invalid(void)
{
  if (annotation_level > 1) {
    terminal_ours();
    printf_unfiltered("\n\032\032frames-invalid\n");
  }
}

// ---------------------------------------------------------------------
// The breakpoint table.

void annotate_breakpoints_headers(void)
{
  structure_marker("breakpoints-headers");
}

void annotate_field(int num)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032field %d\n", num);
}

void annotate_breakpoints_table(void)
{
  structure_marker("breakpoints-table");
}

void annotate_record(void)
{
  structure_marker("record");
}

void annotate_breakpoints_table_end(void)
{
  structure_marker("breakpoints-table-end");
}

// ---------------------------------------------------------------------
// Values.

void annotate_field_begin(struct type *t)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032field-begin %c\n", value_kind(t));
}

void annotate_field_name_end(void)
{
  structure_marker("field-name-end");
}

void annotate_field_value(void)
{
  structure_marker("field-value");
}

void annotate_field_end(void)
{
  structure_marker("field-end");
}

void annotate_value_history_begin(int histindex, struct type *t)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032value-history-begin %d %c\n", histindex, value_kind(t));
}

void annotate_value_begin(struct type *t)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032value-begin %c\n", value_kind(t));
}

void annotate_value_history_value(void)
{
  structure_marker("value-history-value");
}

void annotate_value_history_end(void)
{
  structure_marker("value-history-end");
}

void annotate_value_end(void)
{
  structure_marker("value-end");
}

void annotate_display_begin(void)
{
  structure_marker("display-begin");
}

void annotate_display_number_end(void)
{
  structure_marker("display-number-end");
}

void annotate_display_format(void)
{
  structure_marker("display-format");
}

void annotate_display_expression(void)
{
  structure_marker("display-expression");
}

void annotate_display_expression_end(void)
{
  structure_marker("display-expression-end");
}

void annotate_display_value(void)
{
  structure_marker("display-value");
}

void annotate_display_end(void)
{
  structure_marker("display-end");
}

void annotate_arg_begin(void)
{
  structure_marker("arg-begin");
}

void annotate_arg_name_end(void)
{
  structure_marker("arg-name-end");
}

void annotate_arg_value(struct type *t)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032arg-value %c\n", value_kind(t));
}

void annotate_arg_end(void)
{
  structure_marker("arg-end");
}

void annotate_array_section_begin(int index, struct type *elttype)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032array-section-begin %d %c\n", index, value_kind(elttype));
}

void annotate_elt_rep(unsigned int repcount)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032elt-rep %u\n", repcount);
}

void annotate_elt_rep_end(void)
{
  structure_marker("elt-rep-end");
}

void annotate_elt(void)
{
  structure_marker("elt");
}

void annotate_array_section_end(void)
{
  structure_marker("array-section-end");
}

// ---------------------------------------------------------------------
// Source positions and frames.

void annotate_source(const char *filename, int line, int character, int mid_statement, CORE_ADDR pc)
{
  if (annotation_level > 1)
    printf_filtered("\n\032\032source ");
  else
    printf_filtered("\032\032");
  printf_filtered("%s:%d:%d:%s:0x%lx\n", filename, line, character,
                  mid_statement ? "middle" : "beg", (unsigned long)pc);
}

void annotate_frame_begin(int level, CORE_ADDR pc)
{
  if (annotation_level == 2)
    printf_filtered("\n\032\032frame-begin %d 0x%lx\n", level, (unsigned long)pc);
}

void annotate_function_call(void)
{
  structure_marker("function-call");
}

void annotate_signal_handler_caller(void)
{
  structure_marker("signal-handler-caller");
}

void annotate_frame_address(void)
{
  structure_marker("frame-address");
}

void annotate_frame_address_end(void)
{
  structure_marker("frame-address-end");
}

void annotate_frame_function_name(void)
{
  structure_marker("frame-function-name");
}

void annotate_frame_args(void)
{
  structure_marker("frame-args");
}

void annotate_frame_source_begin(void)
{
  structure_marker("frame-source-begin");
}

void annotate_frame_source_file(void)
{
  structure_marker("frame-source-file");
}

void annotate_frame_source_file_end(void)
{
  structure_marker("frame-source-file-end");
}

void annotate_frame_source_line(void)
{
  structure_marker("frame-source-line");
}

void annotate_frame_source_end(void)
{
  structure_marker("frame-source-end");
}

void annotate_frame_where(void)
{
  structure_marker("frame-where");
}

void annotate_frame_end(void)
{
  structure_marker("frame-end");
}
