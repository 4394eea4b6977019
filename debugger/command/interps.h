// The interpreter registry: ways of talking to the debugger (the console,
// the text UI, the machine interface).  Exactly one is current.
#ifndef DEBUGGER_INTERPS_H
#define DEBUGGER_INTERPS_H

struct ui_out;
struct interp;

typedef void *(interp_init_ftype)(void);
typedef int(interp_resume_ftype)(void *data);
typedef int(interp_suspend_ftype)(void *data);
typedef int(interp_exec_ftype)(void *data, const char *command);
typedef int(interp_prompt_p_ftype)(void *data);
typedef void(interp_command_loop_ftype)(void *data);

struct interp_procs {
  interp_init_ftype *init_proc;
  interp_resume_ftype *resume_proc;
  interp_suspend_ftype *suspend_proc;
  interp_exec_ftype *exec_proc;
  interp_prompt_p_ftype *prompt_proc_p;
  interp_command_loop_ftype *command_loop_proc;
};

struct interp {
  char *name;
  interp *next;
  void *data;
  int inited;
  ui_out *interpreter_out;
  const interp_procs *procs;
  int quiet_p;
};

// A front end's replacement for the whole command loop.
extern void (*deprecated_command_loop_hook)(void);

interp *interp_new(const char *name, void *data, ui_out *uiout, const interp_procs *procs);
void interp_add(interp *interp);
// The interpreter called exactly NAME, or null (also for null or "").
interp *interp_lookup(const char *name);
// Makes INTERP current; non-zero on success.
int interp_set(interp *interp);
ui_out *interp_ui_out(interp *interp);
int current_interp_named_p(const char *name);
int current_interp_display_prompt_p(void);
void current_interp_command_loop(void);
int interp_quiet_p(interp *interp);
// Sets INTERP's quiet flag; returns the old one.
int interp_swap_quiet(interp *interp, int quiet);
int interp_exec_p(interp *interp);
// Runs COMMAND through INTERP's exec procedure (0 without one).
int interp_exec(interp *interp, const char *command);
// Resets every front-end hook and the event hooks.
void clear_interpreter_hooks(void);

// Adds the "interpreter-exec" command.
void _initialize_interpreter(void);

#endif
