// Signals while the editor holds the terminal.  The catchers only record
// which signal came; cv_check_signals does the work in normal context:
// it gives the terminal and the signal dispositions back to the
// application, re-sends the signal so the application's handler (or the
// default action, such as stopping for ^Z) runs, and then takes the
// terminal back and redraws.

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"

#include <csignal>
#include <cstring>

int cv_catch_signals = 1;
int cv_catch_sigwinch = 1;

namespace {

const int caught_signals[] = {SIGINT, SIGTERM, SIGQUIT, SIGALRM, SIGTSTP, SIGTTOU, SIGTTIN};
enum { NSIGS = sizeof caught_signals / sizeof caught_signals[0] };

struct sigaction old_actions[NSIGS];
struct sigaction old_winch;
bool signals_set;
bool sigwinch_set;

volatile sig_atomic_t pending_signal;
volatile sig_atomic_t pending_winch;

extern "C" void catch_signal(int sig)
{
  pending_signal = sig;
}

extern "C" void catch_sigwinch(int)
{
  pending_winch = 1;
}

bool is_ours(const struct sigaction &a)
{
  return a.sa_handler == catch_signal || a.sa_handler == catch_sigwinch;
}

void install(int sig, void (*handler)(int), struct sigaction *old)
{
  struct sigaction act, prev;
  std::memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0;
  sigaction(sig, &act, &prev);
  if (!is_ours(prev))
    *old = prev;
  // A signal the application ignores stays ignored.
  if (prev.sa_handler == SIG_IGN)
    sigaction(sig, &prev, nullptr);
  // An application timer handler that restarts system calls keeps SIGALRM.
  if (sig == SIGALRM && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN &&
      (prev.sa_flags & SA_RESTART) && !is_ours(prev))
    sigaction(sig, &prev, nullptr);
}

int index_of(int sig)
{
  for (int i = 0; i < NSIGS; i++)
    if (caught_signals[i] == sig)
      return i;
  return -1;
}

void pass_on(int sig)
{
  // Unblock it, send it, and let the application's disposition act now.
  sigset_t set, oset;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, &oset);
  raise(sig);
  sigprocmask(SIG_SETMASK, &oset, nullptr);
}

void handle_caught(int sig)
{
  CV_SETSTATE(CV_STATE_IN_SIGNAL_HANDLER);
  if (sig == SIGINT)
    cv_free_line_state();
  cv_cleanup_after_signal();
  pass_on(sig);
  cv_reset_after_signal();
  CV_UNSETSTATE(CV_STATE_IN_SIGNAL_HANDLER);
  if (sig == SIGINT) {
    // The line is discarded: start afresh below it.
    _cv_init_line_state();
    cv_crlf();
  }
  // The application, the shell or another program may have written to
  // the screen meanwhile; draw the prompt and line again from scratch.
  cv_forced_update_display();
}

void handle_winch(void)
{
  CV_SETSTATE(CV_STATE_IN_SIGNAL_HANDLER);
  cv_resize_terminal();
  if (old_winch.sa_handler != SIG_DFL && old_winch.sa_handler != SIG_IGN &&
      !(old_winch.sa_flags & SA_SIGINFO) && old_winch.sa_handler)
    old_winch.sa_handler(SIGWINCH);
  CV_UNSETSTATE(CV_STATE_IN_SIGNAL_HANDLER);
}

} // namespace

int cv_set_signals(void)
{
  if (cv_catch_signals && !signals_set) {
    for (int i = 0; i < NSIGS; i++)
      install(caught_signals[i], catch_signal, &old_actions[i]);
    signals_set = true;
  }
  if (cv_catch_sigwinch && !sigwinch_set) {
    install(SIGWINCH, catch_sigwinch, &old_winch);
    sigwinch_set = true;
  }
  return 0;
}

int cv_clear_signals(void)
{
  if (signals_set) {
    for (int i = 0; i < NSIGS; i++)
      sigaction(caught_signals[i], &old_actions[i], nullptr);
    signals_set = false;
  }
  if (sigwinch_set) {
    sigaction(SIGWINCH, &old_winch, nullptr);
    sigwinch_set = false;
  }
  return 0;
}

int cv_signal_pending(void)
{
  return pending_signal != 0 || pending_winch != 0;
}

int cv_check_signals(void)
{
  int handled = 0;
  // Block the caught signals while reading and clearing the records so a
  // new arrival is never lost between the two.
  sigset_t all, old;
  sigemptyset(&all);
  for (int s : caught_signals)
    sigaddset(&all, s);
  sigaddset(&all, SIGWINCH);
  sigprocmask(SIG_BLOCK, &all, &old);
  int sig = pending_signal;
  int winch = pending_winch;
  pending_signal = 0;
  pending_winch = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (winch) {
    handle_winch();
    handled = 1;
  }
  if (sig && index_of(sig) >= 0) {
    handle_caught(sig);
    handled = 1;
  }
  return handled;
}

void cv_cleanup_after_signal(void)
{
  _cv_clean_up_for_exit();
  (*cv_deprep_term_function)();
  cv_clear_signals();
  cv_clear_pending_input();
}

void cv_reset_after_signal(void)
{
  (*cv_prep_term_function)(_cv_meta_flag);
  cv_set_signals();
}

void cv_free_line_state(void)
{
  history_entry *entry = current_history();
  if (entry)
    entry->data = nullptr;
  cv_free_undo_list();
  _cv_kill_kbd_macro();
  cv_clear_message();
  _cv_init_argument();
}
