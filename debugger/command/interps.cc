// The interpreter registry.

#include "debugger/command/interps.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/completer.h"
#include "debugger/command/event-top.h"
#include "debugger/command/kiv-events.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "utility/argv.h"
#include "utility/xstrdup.h"

// Keeps a linked list of named interpreters with one of them current, and passes questions about
// the prompt, the command loop and command execution on to an interpreter's procedure table. An
// interpreter is built, then registered, and becomes current through interp_set, which suspends
// the old one, redirects uiout, runs the new one's set-up once and resumes it. The
// interpreter-exec command uses the same switch twice, going to another interpreter for its
// commands and then back, with both kept quiet meanwhile.
void (*deprecated_command_loop_hook)(void);

static interp *interp_list;
static interp *current_interpreter;

// Copies NAME but keeps the other pointers as they are, so what they point to must outlive the
// interpreter. The result can't be found by name until interp_add links it in.
interp *interp_new(const char *name, void *data, ui_out *uiout, const interp_procs *procs)
{
  interp *i = new interp();
  i->name = xstrdup(name);
  i->data = data;
  i->interpreter_out = uiout;
  i->procs = procs;
  return i;
}

// Links the caller's object itself at the head of the list, so it must stay allocated. A name
// already registered is an internal error, which keeps lookups by name unambiguous.
void interp_add(interp *interp)
{
  if (interp_lookup(interp->name) != nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "interp_add",
                   "interp_lookup (interp->name) == NULL");
  interp->next = interp_list;
  interp_list = interp;
}

interp *interp_lookup(const char *name)
{
  if (name == nullptr || *name == '\0')
    return nullptr;
  for (interp *i = interp_list; i != nullptr; i = i->next)
    if (strcmp(i->name, name) == 0)
      return i;
  return nullptr;
}

// Returns 1 once INTERP is current, and 0 when it would not resume but the old interpreter could
// be brought back.
int interp_set(interp *interp)
{
  struct interp *old = current_interpreter;
  if (old != nullptr) {
    // Pending continuations run and buffered output is flushed while the old interpreter and its
    // uiout are still in force; after the switch their output would go to the new one.
    do_all_continuations();
    ui_out_flush(uiout);
    if (old->procs->suspend_proc != nullptr && !old->procs->suspend_proc(old->data))
      error("Could not suspend interpreter \"%s\"\n", old->name);
  }

  current_interpreter = interp;
  if (interpreter_p != nullptr && strcmp(interpreter_p, interp->name) != 0) {
    xfree(interpreter_p);
    interpreter_p = xstrdup(interp->name);
  }
  uiout = interp->interpreter_out;

  // Set-up runs at the first activation only, and its result replaces the data given to
  // interp_new. uiout already points to the new interpreter's output here.
  if (!interp->inited) {
    if (interp->procs->init_proc != nullptr)
      interp->data = interp->procs->init_proc();
    interp->inited = 1;
  }

  // Must stay between set-up and resume: it wipes the old interpreter's hooks, and also any that
  // init_proc installed. An interpreter therefore has to install its hooks in resume_proc, which
  // runs at each activation.
  clear_interpreter_hooks();

  if (interp->procs->resume_proc != nullptr && !interp->procs->resume_proc(interp->data)) {
    if (old != nullptr && interp_set(old))
      return 0;
    internal_error(__FILE__, __LINE__, "Failed to initialize new interp \"%s\" %s", interp->name,
                   "and could not restore old interp!\n");
  }

  // The first activation has nothing to switch from, so it prints neither the announcement nor a
  // prompt.
  if (old == nullptr)
    return 1;
  if (!interp->quiet_p) {
    std::string text = "Switching to interpreter \"";
    // At most 24 bytes of the name are shown; a name of 30 is cut after the 24th.
    text.append(interp->name, strnlen(interp->name, 24));
    text += "\".\n";
    ui_out_text(uiout, text.c_str());
    display_kiv_prompt(nullptr);
  }
  return 1;
}

ui_out *interp_ui_out(interp *interp)
{
  if (interp == nullptr)
    interp = current_interpreter;
  return interp != nullptr ? interp->interpreter_out : uiout;
}

int current_interp_named_p(const char *name)
{
  return current_interpreter != nullptr && strcmp(current_interpreter->name, name) == 0;
}

// Without a current interpreter or a prompt procedure the answer is 0, and display_kiv_prompt then
// shows nothing.
int current_interp_display_prompt_p(void)
{
  if (current_interpreter == nullptr || current_interpreter->procs->prompt_proc_p == nullptr)
    return 0;
  return current_interpreter->procs->prompt_proc_p(current_interpreter->data);
}

void current_interp_command_loop(void)
{
  if (deprecated_command_loop_hook != nullptr)
    deprecated_command_loop_hook();
  else if (current_interpreter != nullptr &&
           current_interpreter->procs->command_loop_proc != nullptr)
    current_interpreter->procs->command_loop_proc(current_interpreter->data);
  else
    cli_command_loop();
}

int interp_quiet_p(interp *interp)
{
  if (interp == nullptr)
    interp = current_interpreter;
  return interp != nullptr ? interp->quiet_p : 0;
}

int interp_swap_quiet(interp *interp, int quiet)
{
  int old = interp->quiet_p;
  interp->quiet_p = quiet;
  return old;
}

int interp_exec_p(interp *interp)
{
  return interp->procs->exec_proc != nullptr;
}

// An interpreter without an exec procedure yields 0, which interpreter_exec_cmd counts as a failed
// command.
int interp_exec(interp *interp, const char *command)
{
  if (interp->procs->exec_proc == nullptr)
    return 0;
  return interp->procs->exec_proc(interp->data, command);
}

void clear_interpreter_hooks(void)
{
  // Hooks of front ends that are not part of this build are absent.
  deprecated_init_ui_hook = nullptr;
  deprecated_query_hook = nullptr;
  deprecated_warning_hook = nullptr;
  deprecated_cordovan_begin_hook = nullptr;
  deprecated_cordovan_hook = nullptr;
  deprecated_cordovan_end_hook = nullptr;
  deprecated_call_command_hook = nullptr;
  deprecated_interactive_hook = nullptr;
  deprecated_error_begin_hook = nullptr;
  deprecated_command_loop_hook = nullptr;
  clear_kiv_event_hooks();
}

namespace {

// Restores the quiet flags of both interpreters and, unless the command
// got that far itself, makes the old interpreter current again.
struct interpreter_exec_state {
  interp *old;
  interp *chosen;
  int old_quiet;
  int chosen_quiet;
  bool switched = false;

  ~interpreter_exec_state()
  {
    // An exec procedure that raised an error left the chosen interpreter
    // current.
    if (switched && current_interpreter != old)
      catch_errors(reactivate, old, "", RETURN_MASK_ALL);
    // The order matters when both pointers name the same interpreter. With a flag of 0 at first,
    // old_quiet holds 0 and chosen_quiet holds 1, so restoring the old one last leaves 0 again.
    interp_swap_quiet(chosen, chosen_quiet);
    interp_swap_quiet(old, old_quiet);
  }

  static int reactivate(void *old) { return interp_set((interp *)old); }
};

struct argv_holder {
  char **argv;
  ~argv_holder() { freeargv(argv); }
};

} // namespace

static void interpreter_exec_cmd(char *args, int)
{
  argv_holder words{buildargv(args != nullptr ? args : "")};
  if (words.argv == nullptr)
    error("unable to parse arguments");
  int nrules = 0;
  while (words.argv[nrules] != nullptr)
    nrules++;
  if (nrules < 2)
    error("usage: interpreter-exec <interpreter> [ <command> ... ]");

  interp *old = current_interpreter;
  interp *chosen = interp_lookup(words.argv[0]);
  if (chosen == nullptr)
    error("Could not find interpreter \"%s\".", words.argv[0]);

  // Built before the switch, so the quiet flags are restored even if switching fails. The braces
  // evaluate left to right, so the old interpreter's flag is saved first.
  interpreter_exec_state state{old, chosen, interp_swap_quiet(old, 1),
                               interp_swap_quiet(chosen, 1)};
  if (!interp_set(chosen))
    error("Could not switch to interpreter \"%s\".", words.argv[0]);
  state.switched = true;
  // Exec procedures report failure as 0 or a negative unwinding code.
  for (int i = 1; i < nrules; i++)
    if (interp_exec(chosen, words.argv[i]) <= 0) {
      // Switching back first lets the error be reported with the old interpreter current. The
      // remaining commands are not run.
      interp_set(old);
      error("error in command: \"%s\".", words.argv[i]);
    }
  interp_set(old);
}

// Offers each registered name that starts with TEXT; an empty TEXT matches them all. The array is
// allocated with one extra slot for the closing null, and no match gives null instead of an empty
// array.
static char **interpreter_completer(char *text, char *word)
{
  std::vector<char *> names;
  size_t textlen = strlen(text);
  for (interp *i = interp_list; i != nullptr; i = i->next)
    if (strncmp(i->name, text, textlen) == 0)
      names.push_back(completion_for_word(i->name, text, word));
  if (names.empty())
    return nullptr;
  char **result = (char **)xmalloc((names.size() + 1) * sizeof(char *));
  for (size_t k = 0; k < names.size(); k++)
    result[k] = names[k];
  result[names.size()] = nullptr;
  return result;
}

void _initialize_interpreter(void)
{
  cmd_entry *c = add_cmd("interpreter-exec", class_support, interpreter_exec_cmd,
                         "Execute a command in an interpreter.  It takes "
                         "two arguments:\nThe first argument is the name "
                         "of the interpreter to use.\nThe second argument "
                         "is the command to execute.\n",
                         &cmdlist);
  set_cmd_completer(c, interpreter_completer);
}
