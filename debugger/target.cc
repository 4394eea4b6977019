// The target stack.  For now it holds only the dummy target, which has no
// process: every question about execution answers no.

#include "debugger/target.h"

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"

// Requests about the debugged program go through one global operations vector, which the wrappers
// below, except target_close, read at call time. initialize_targets fills it by copying the dummy
// vector, so it has to run before target_kill or target_detach, which call their slots without a
// null test. The async, terminal and close wrappers do test, so a vector may leave those slots
// null.
target_ops current_target;
int target_executing;

// The sub-commands of "target", one per kind of target.
static cmd_entry *targetlist;

static void nothing_to_close(int)
{
}

static void no_process_attach(char *, int)
{
  error("Don't know how to attach.  Try \"help target\".");
}

static void no_process_detach(char *, int)
{
}

static void no_process_kill(void)
{
  error("You can't do that without a process to debug.");
}

static void no_terminal(void)
{
}

static int never_async(void)
{
  return 0;
}

// Filled by position, so the order must follow target_ops: no_terminal lands in
// to_terminal_inferior and the null in to_terminal_ours, which makes target_has_terminal_ours
// answer 0 while this target is current.
static target_ops dummy_target = {
    "None",
    "None",
    "",
    nothing_to_close,
    no_process_attach,
    no_process_detach,
    no_process_kill,
    no_terminal,
    nullptr,
    never_async,
    0,
    0,
};

static void target_command(char *, int)
{
  fputs_filtered("Argument required (target name).  Try `help target'\n", kiv_stdout);
}

void initialize_targets(void)
{
  current_target = dummy_target;
  // The prefix command below receives this list's address, so clearing it again later would drop
  // the sub-commands already hung on it.
  targetlist = nullptr;
  add_prefix_cmd("target", class_run, target_command,
                 "Connect to a target machine or process.\n"
                 "The first argument is the type or protocol of the target "
                 "machine.\nRemaining arguments are interpreted by the "
                 "target protocol.  For more\ninformation on the arguments "
                 "for a particular protocol, type\n`help target ' followed "
                 "by the protocol name.",
                 &targetlist, "target ", 0, &cmdlist);
}

int target_can_async_p(void)
{
  // A null slot counts as no; the test must come first so that the call never goes through null.
  return current_target.to_can_async_p != nullptr && current_target.to_can_async_p();
}

int target_has_execution(void)
{
  return current_target.to_has_execution;
}

int target_has_stack(void)
{
  return current_target.to_has_stack;
}

void target_terminal_ours(void)
{
  if (current_target.to_terminal_ours != nullptr)
    current_target.to_terminal_ours();
}

void target_terminal_inferior(void)
{
  if (current_target.to_terminal_inferior != nullptr)
    current_target.to_terminal_inferior();
}

int target_has_terminal_ours(void)
{
  return current_target.to_terminal_ours != nullptr;
}

void target_kill(void)
{
  current_target.to_kill();
}

void target_detach(char *args, int from_tty)
{
  current_target.to_detach(args, from_tty);
}

// Acts on the vector passed in, which need not be the current one, and does not itself reset
// current_target.
void target_close(target_ops *targ, int quitting)
{
  if (targ->to_close != nullptr)
    targ->to_close(quitting);
}
