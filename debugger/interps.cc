// The interpreter registry.

#include "debugger/interps.h"

#include <cstring>

#include "debugger/event-top.h"
#include "debugger/top.h"
#include "debugger/ui-out.h"
#include "debugger/utils.h"
#include "utility/xstrdup.h"

// Keeps a list of named interpreters and switches the debugger between them. An interpreter is
// built by interp_new, entered in the list by interp_add and made current by interp_set, which
// also redirects the global uiout. The remaining functions forward to the current interpreter's
// procedure table, where a null entry means that the step is skipped or a default is used.
void (*deprecated_command_loop_hook) (void);

static interp *interp_list;
static interp *current_interpreter;

interp *
interp_new (const char *name, void *data, ui_out *uiout,
            const interp_procs *procs)
{
  interp *i = new interp ();
  i->name = xstrdup (name);
  i->data = data;
  i->interpreter_out = uiout;
  i->procs = procs;
  return i;
}

void
interp_add (interp *interp)
{
  // Names are unique in the list; adding a second interpreter with the same name is an internal
  // error.
  if (interp_lookup (interp->name) != nullptr)
    internal_error (__FILE__, __LINE__, "%s: Assertion `%s' failed.",
                    "interp_add", "interp_lookup (interp->name) == NULL");
  interp->next = interp_list;
  interp_list = interp;
}

interp *
interp_lookup (const char *name)
{
  if (name == nullptr || *name == '\0')
    return nullptr;
  for (interp *i = interp_list; i != nullptr; i = i->next)
    if (strcmp (i->name, name) == 0)
      return i;
  return nullptr;
}

int
interp_set (interp *interp)
{
  struct interp *old = current_interpreter;
  if (old != nullptr)
    {
      // Pending continuations and buffered output belong to the old interpreter, so both are
      // finished while uiout still points to its output.
      do_all_continuations ();
      ui_out_flush (uiout);
      if (old->procs->suspend_proc != nullptr
          && !old->procs->suspend_proc (old->data))
        error ("Could not suspend interpreter \"%s\"\n", old->name);
    }

  current_interpreter = interp;
  // Keeps the recorded interpreter name in step with the switch; interpreter_p owns its string.
  if (interpreter_p != nullptr && strcmp (interpreter_p, interp->name) != 0)
    {
      xfree (interpreter_p);
      interpreter_p = xstrdup (interp->name);
    }
  uiout = interp->interpreter_out;

  // Initialisation happens once, on the first switch, and its result replaces the data given to
  // interp_new.
  if (!interp->inited)
    {
      if (interp->procs->init_proc != nullptr)
        interp->data = interp->procs->init_proc ();
      interp->inited = 1;
    }

  if (interp->procs->resume_proc != nullptr
      && !interp->procs->resume_proc (interp->data))
    {
      // The failed interpreter is already current, so the nested call suspends it and resumes the
      // old one. The 0 returned means that the old one is active again.
      if (old != nullptr && interp_set (old))
        return 0;
      internal_error (__FILE__, __LINE__,
                      "Failed to initialize new interp \"%s\" %s",
                      interp->name, "and could not restore old interp!\n");
    }

  if (old != nullptr && !interp->quiet_p)
    ui_out_text (uiout, "Switching to interpreter \"");
  if (old != nullptr && !interp->quiet_p)
    {
      char name[25];
      // Copies at most 24 characters, which with the terminating null fills the 25-byte buffer; a
      // 30-character name loses its last 6.
      snprintf (name, sizeof name, "%.24s", interp->name);
      ui_out_text (uiout, name);
      ui_out_text (uiout, "\".\n");
    }
  return 1;
}

ui_out *
interp_ui_out (interp *interp)
{
  // Null stands for the current interpreter; before one is set, the global uiout is the answer.
  if (interp == nullptr)
    interp = current_interpreter;
  return interp != nullptr ? interp->interpreter_out : uiout;
}

int
current_interp_named_p (const char *name)
{
  return current_interpreter != nullptr
         && strcmp (current_interpreter->name, name) == 0;
}

int
current_interp_display_prompt_p (void)
{
  if (current_interpreter == nullptr
      || current_interpreter->procs->prompt_proc_p == nullptr)
    return 0;
  return current_interpreter->procs->prompt_proc_p (current_interpreter->data);
}

void
current_interp_command_loop (void)
{
  // The hook replaces the interpreter's own loop entirely, and the command line loop serves when
  // neither exists.
  if (deprecated_command_loop_hook != nullptr)
    deprecated_command_loop_hook ();
  else if (current_interpreter != nullptr
           && current_interpreter->procs->command_loop_proc != nullptr)
    current_interpreter->procs->command_loop_proc (current_interpreter->data);
  else
    cli_command_loop ();
}

int
interp_quiet_p (interp *interp)
{
  if (interp == nullptr)
    interp = current_interpreter;
  return interp != nullptr ? interp->quiet_p : 0;
}
