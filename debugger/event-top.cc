// The command-line front end: the prompt stack, the input settings, the
// signal handlers and the console's command loop.
//
// Signal handlers only record what happened.  Input is read with
// interruptible reads (no SA_RESTART), so an interrupt makes the blocking
// read return, and the reader then acts on the flags in normal context.

#include "debugger/event-top.h"

#include <csignal>
#include <cstring>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "debugger/cli/cli-cmds.h"
#include "debugger/top.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"
#include "utility/xstrdup.h"

char *new_async_prompt;
const char *async_annotation_suffix;
int async_command_editing_p;
int sync_execution;

struct prompt_entry
{
  char *prefix;
  char *prompt;
  char *suffix;
};

static prompt_entry the_prompts[MAX_PROMPT_DEPTH];
static int prompt_top = -1;

// Set by the SIGTSTP handler while a line is read, and by the SIGHUP
// handler.
static volatile sig_atomic_t stop_requested;
static volatile sig_atomic_t hangup_requested;

static void
free_entry (prompt_entry &e)
{
  xfree (e.prefix);
  xfree (e.prompt);
  xfree (e.suffix);
  e = prompt_entry{ nullptr, nullptr, nullptr };
}

void
init_prompt_stack (const char *prompt)
{
  while (prompt_top >= 0)
    free_entry (the_prompts[prompt_top--]);
  prompt_top = 0;
  the_prompts[0] = prompt_entry{ xstrdup (""), xstrdup (prompt), xstrdup ("") };
}

void
push_prompt (const char *prefix, const char *prompt, const char *suffix)
{
  if (prompt_top + 1 >= MAX_PROMPT_DEPTH)
    error ("Too many nested prompts.");
  const char *below = prompt_top >= 0 ? the_prompts[prompt_top].prompt : "";
  prompt_top++;
  the_prompts[prompt_top]
    = prompt_entry{ xstrdup (prefix ? prefix : ""),
                    xstrdup (prompt != nullptr ? prompt : below),
                    xstrdup (suffix ? suffix : "") };
}

void
pop_prompt (void)
{
  if (prompt_top <= 0)
    return;
  prompt_entry &top = the_prompts[prompt_top];
  prompt_entry &below = the_prompts[prompt_top - 1];
  // A prompt set while the top entry was in force survives the pop.
  if (top.prompt[0] != '\0' && strcmp (top.prompt, below.prompt) != 0)
    {
      xfree (below.prompt);
      below.prompt = xstrdup (top.prompt);
    }
  free_entry (top);
  prompt_top--;
}

char *
top_prompt (void)
{
  if (prompt_top < 0)
    init_prompt_stack ("(kiv) ");
  return the_prompts[prompt_top].prompt;
}

void
set_top_prompt (const char *prompt)
{
  if (prompt_top < 0)
    init_prompt_stack ("(kiv) ");
  xfree (the_prompts[prompt_top].prompt);
  the_prompts[prompt_top].prompt = xstrdup (prompt);
}

char *
full_top_prompt (void)
{
  if (prompt_top < 0)
    init_prompt_stack ("(kiv) ");
  const prompt_entry &e = the_prompts[prompt_top];
  std::string text = std::string (e.prefix) + e.prompt + e.suffix;
  return xstrdup (text.c_str ());
}

void
set_async_prompt (void)
{
  set_top_prompt (new_async_prompt != nullptr ? new_async_prompt : "");
}

void
set_async_editing_command (void)
{
  // Lines are read whole at every prompt; the line editor is asked for
  // each line when editing is on and the input is a terminal.
  sync_line_editing = async_command_editing_p;
}

void
set_async_annotation_level (void)
{
  if (prompt_top < 0)
    init_prompt_stack ("(kiv) ");
  const prompt_entry &top = the_prompts[prompt_top];
  bool plain = top.prefix[0] == '\0' && top.suffix[0] == '\0';
  bool annotated = top.prefix[0] != '\0' && top.suffix[0] != '\0';
  if (annotation_level > 1 && plain)
    {
      std::string word (async_annotation_suffix);
      std::string prefix = "\n\032\032pre-" + word + "\n";
      std::string suffix = "\n\032\032" + word + "\n";
      push_prompt (prefix.c_str (), top.prompt, suffix.c_str ());
    }
  else if (annotation_level <= 1 && annotated)
    pop_prompt ();
}

void
handle_sigint (int)
{
  quit_flag = 1;
}

void
handle_stop_sig (int)
{
  stop_requested = 1;
}

static void
ignore_signal (int)
{
}

static void
handle_sighup (int)
{
  hangup_requested = 1;
}

static int
quit_cover (void *)
{
  // Nobody is there to answer questions any more.
  caution = 0;
  quit_command (nullptr, 0);
  return 0;
}

// Quits without asking; should quitting fail, ends by the hang-up signal.
static void
disconnect_on_hangup ()
{
  catch_errors (quit_cover, nullptr,
                "Could not kill the program being debugged", RETURN_MASK_ALL);
  signal (SIGHUP, SIG_DFL);
  raise (SIGHUP);
}

static void
stop_and_resume_prompt (const char *prompt)
{
  signal (SIGTSTP, SIG_DFL);
  sigset_t all;
  sigemptyset (&all);
  sigprocmask (SIG_SETMASK, &all, nullptr);
  raise (SIGTSTP);
  // Continued.
  signal (SIGTSTP, handle_stop_sig);
  if (prompt != nullptr)
    printf_unfiltered ("%s", prompt);
  kiv_flush (kiv_stdout);
  dont_repeat ();
}

int
async_signal_pending (void)
{
  return hangup_requested || stop_requested;
}

void
handle_pending_signals (const char *prompt)
{
  if (hangup_requested)
    {
      hangup_requested = 0;
      disconnect_on_hangup ();
    }
  if (stop_requested)
    {
      stop_requested = 0;
      stop_and_resume_prompt (prompt);
    }
}

// Installs HANDLER without SA_RESTART, so blocking reads return EINTR.
static void
install_handler (int sig, void (*handler) (int))
{
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset (&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction (sig, &sa, nullptr);
}

void
async_init_signals (void)
{
  install_handler (SIGINT, handle_sigint);
  signal (SIGTRAP, SIG_DFL);
  install_handler (SIGQUIT, ignore_signal);
  // A debugger started with hang-ups ignored (nohup) keeps ignoring them.
  struct sigaction old_hup;
  sigaction (SIGHUP, nullptr, &old_hup);
  if (old_hup.sa_handler != SIG_IGN)
    install_handler (SIGHUP, handle_sighup);
}

void
cli_command_loop (void)
{
  // Each line runs under its own cleanup mark; the loop ends only at the
  // end of the input, after the prompt has been shown once more.
  instream = stdin;
  while (true)
    {
      quit_flag = 0;
      if (isatty (fileno (stdin)))
        reinitialize_more_filter ();
      cleanup *old_chain = make_cleanup (null_cleanup, nullptr);
      char *command = command_line_input (get_prompt (), 1, "prompt");
      if (command == nullptr)
        {
          do_cleanups (old_chain);
          return;
        }
      run_command_line (command, 1);
      do_cleanups (old_chain);
    }
}
