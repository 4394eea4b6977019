// User-defined commands and command scripts.  Running command files,
// command hooks and the execution of simple command lists; defining
// commands and the control structures grow here.

#include "debugger/cli/cli-script.h"

#include <cstring>
#include <string>

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/top.h"
#include "debugger/utils.h"
#include "utility/xstrdup.h"

// The depth of nested user-command calls.
static int user_call_depth;

int
execute_control_command (command_line *cmd)
{
  switch (cmd->control_type)
    {
    case simple_control:
      {
        std::string text (cmd->line != nullptr ? cmd->line : "");
        execute_command (text.data (), 0);
        return simple_control;
      }
    case break_control:
    case continue_control:
      return cmd->control_type;
    default:
      warning ("Invalid control type in command structure.");
      return invalid_control;
    }
}

static void
reset_call_depth (void *)
{
  user_call_depth = 0;
}

static void
restore_instream (void *saved)
{
  instream = (FILE *) saved;
}

void
execute_user_command (cmd_entry *c, char *)
{
  command_line *cmd = c->user_commands;
  if (cmd == nullptr)
    return;

  if (++user_call_depth > max_user_call_depth && max_user_call_depth != 0)
    error ("Max user call depth exceeded -- command aborted\n");
  cleanup *old_chain = make_cleanup (reset_call_depth, nullptr);

  // No instream marks that commands come from a stored definition.
  cleanup *instream_chain = make_cleanup (restore_instream, instream);
  instream = nullptr;

  for (; cmd != nullptr; cmd = cmd->next)
    {
      int ret = execute_control_command (cmd);
      if (ret != simple_control && ret != break_control)
        {
          warning ("Error in control structure.\n");
          break;
        }
    }

  do_cleanups (instream_chain);
  discard_cleanups (old_chain);
  user_call_depth--;
}

static void
clear_hook_in (void *arg)
{
  ((cmd_entry *) arg)->hook_in = 0;
}

static void
run_hook (cmd_entry *c, cmd_entry *hook)
{
  if (hook == nullptr || c->hook_in)
    return;
  cleanup *old_chain = make_cleanup (clear_hook_in, c);
  c->hook_in = 1;
  execute_user_command (hook, nullptr);
  do_cleanups (old_chain);
}

void
execute_cmd_pre_hook (cmd_entry *c)
{
  run_hook (c, c->hook_pre);
}

void
execute_cmd_post_hook (cmd_entry *c)
{
  run_hook (c, c->hook_post);
}

void
free_command_lines (command_line **lptr)
{
  command_line *l = *lptr;
  while (l != nullptr)
    {
      for (int i = 0; i < l->body_count; i++)
        free_command_lines (&l->body_list[i]);
      xfree (l->body_list);
      xfree (l->line);
      command_line *next = l->next;
      delete l;
      l = next;
    }
  *lptr = nullptr;
}

struct source_state
{
  FILE *stream;
  const char *file_name;
  int line_number;
  const char *pre_error;
  const char *error_pre_print;
  char *own_pre_error;
};

static void
close_stream (void *stream)
{
  fclose ((FILE *) stream);
}

static void
restore_source_state (void *arg)
{
  source_state *s = (source_state *) arg;
  source_file_name = s->file_name;
  source_line_number = s->line_number;
  source_pre_error = s->pre_error;
  error_pre_print = s->error_pre_print;
  xfree (s->own_pre_error);
}

void
script_from_file (FILE *stream, const char *file)
{
  if (stream == nullptr)
    internal_error (__FILE__, __LINE__, "called with NULL file pointer!");

  cleanup *old_chain = make_cleanup (close_stream, stream);

  source_state saved = { stream, source_file_name, source_line_number,
                         source_pre_error, error_pre_print, nullptr };
  make_cleanup (restore_source_state, &saved);

  // An error inside a nested file carries the outer file's position
  // first, then this file's.
  saved.own_pre_error = xstrdup (error_pre_print ? error_pre_print : "");
  source_pre_error = saved.own_pre_error;
  error_pre_print = "";
  source_line_number = 0;
  source_file_name = file;

  read_command_file (stream);
  do_cleanups (old_chain);
}
