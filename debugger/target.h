// The target stack: the operations through which the debugger reaches the
// program it debugs.  Until a program is loaded only the dummy target is
// present, which has no memory, no registers and no execution.
#ifndef DEBUGGER_TARGET_H
#define DEBUGGER_TARGET_H

struct target_ops {
  const char *to_shortname;
  const char *to_longname;
  const char *to_doc;
  void (*to_close)(int quitting);
  void (*to_attach)(char *args, int from_tty);
  void (*to_detach)(char *args, int from_tty);
  void (*to_kill)(void);
  void (*to_terminal_inferior)(void);
  void (*to_terminal_ours)(void);
  int (*to_can_async_p)(void);
  int to_has_execution;
  int to_has_stack;
};

// The merged target vector of the current stack.
extern target_ops current_target;
// Non-zero while the program runs asynchronously.
extern int target_executing;

// Registers the target commands and makes the dummy target current.
void initialize_targets(void);

int target_can_async_p(void);
int target_has_execution(void);
int target_has_stack(void);
void target_terminal_ours(void);
void target_terminal_inferior(void);
// Whether the current target can take the terminal back from the program.
int target_has_terminal_ours(void);
void target_kill(void);
void target_detach(char *args, int from_tty);
void target_close(target_ops *targ, int quitting);

#endif
