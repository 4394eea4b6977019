// The callback interface: the application's event loop feeds the editor
// one character at a time and receives each finished line through its
// handler.

#include "cordovan/cvprivate.h"

#include <cstdio>

cv_vcpfunc_t *cv_linefunc;
static bool in_handler;

static void start_line(void)
{
  cv_initialize();
  if (!in_handler) {
    in_handler = true;
    _cv_take_streams();
    (*cv_prep_term_function)(_cv_meta_flag);
    cv_set_signals();
  }
  cordovan_internal_setup();
}

void cv_callback_handler_install(const char *prompt, cv_vcpfunc_t *handler)
{
  cv_set_prompt(prompt);
  cv_linefunc = handler;
  start_line();
}

void cv_callback_read_char(void)
{
  if (!cv_linefunc) {
    // A caller error, but not one worth ending the process for.
    std::fprintf(stderr, "cordovan: cordovan_callback_read_char() called with no handler!\r\n");
    return;
  }
  cv_check_signals();
  if (!cv_linefunc)
    return;
  do {
    int eof = cordovan_internal_char();
    if (cv_done) {
      char *line = cordovan_internal_teardown(eof);
      (*cv_deprep_term_function)();
      cv_clear_signals();
      in_handler = false;
      cv_vcpfunc_t *handler = cv_linefunc;
      (*handler)(line);
      if (cv_line_buffer && cv_line_buffer[0])
        _cv_init_line_state();
      // A handler that neither removed nor re-installed itself gets
      // the next line started, prompt and all.
      if (cv_linefunc && cv_linefunc == handler && !in_handler)
        start_line();
    }
    // Keys pushed back by dispatch (the key after a prefix that turned
    // out not to continue a sequence, as Return after ESC in vi insertion
    // mode) wait in the typeahead buffer, not on the input descriptor:
    // the application's event loop would not call again for them.
  } while ((cv_pending_input > 0 || _cv_any_typein()) && cv_linefunc);
}

void cv_callback_handler_remove(void)
{
  cv_linefunc = nullptr;
  if (in_handler) {
    in_handler = false;
    (*cv_deprep_term_function)();
    cv_clear_signals();
  }
}
