// Starting a new program through the user's shell, and the start-up
// handshake that lets the shell's exec and the program's exec pass.

#include "debugger/targets/native/fork-child.h"

#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/targets/native/inflow-inferior.h"
#include "debugger/targets/inferior.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/targets/run/signals.h"
#include "debugger/targets/solib/solib.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern char **environ;

bool shell_is_csh(const char *shell)
{
  size_t len = strlen(shell);
  return len >= 3 && strcmp(shell + len - 3, "csh") == 0;
}

std::string fork_shell_command(const char *exec_file, const char *args, bool csh)
{
  std::string cmd = "exec ";
  if (strpbrk(exec_file, "\t\n !\"$&'();<>") == nullptr) {
    cmd += exec_file;
  } else {
    cmd += '\'';
    for (const char *p = exec_file; *p != '\0'; p++) {
      if (*p == '\'')
        cmd += "'\\''";
      else if (*p == '!' && csh)
        cmd += "\\!";
      else
        cmd += *p;
    }
    cmd += '\'';
  }
  cmd += ' ';
  cmd += args != nullptr ? args : "";
  return cmd;
}

void fork_inferior(char *exec_file_arg, char *allargs, char **env, void (*traceme_fun)(void),
                   void (*init_trace_fun)(int pid))
{
  const char *exec_file = exec_file_arg != nullptr ? exec_file_arg : get_exec_file(1);
  const char *shell_file = getenv("SHELL");
  if (shell_file == nullptr)
    shell_file = "/bin/sh";
  std::string shell_command = fork_shell_command(exec_file, allargs, shell_is_csh(shell_file));
  // Everything the child needs is prepared here: between vfork and exec it
  // shares the debugger's memory and must not allocate.
  std::string shell_copy = shell_file;
  char *argv[4] = {const_cast<char *>(shell_copy.c_str()), const_cast<char *>("-c"),
                   const_cast<char *>(shell_command.c_str()), nullptr};

  char **save_our_env = environ;
  new_tty_prefork(inferior_io_terminal);
  kiv_flush(kiv_stdout);
  kiv_flush(kiv_stderr);

  int pid = vfork();
  if (pid < 0)
    perror_with_name("vfork");
  if (pid == 0) {
    if (kiv_setpgid() == -1) {
      const char *msg = "setpgrp failed in child: ";
      (void)!write(2, msg, strlen(msg));
      const char *why = strerror(errno);
      (void)!write(2, why, strlen(why));
      (void)!write(2, "\n", 1);
    }
    new_tty();
    traceme_fun();
    environ = env;
    execvp(argv[0], argv);
    int err = errno;
    // stdio would share the parent's buffers: write directly.
    const char *parts[] = {"Cannot exec ", argv[0], ": ", strerror(err), ".\n"};
    for (const char *part : parts)
      (void)!write(2, part, strlen(part));
    _exit(127);
  }

  environ = save_our_env;
  init_thread_list();
  inferior_ptid = pid_to_ptid(pid);
  init_trace_fun(pid);
  // The shared-library set-up waits for startup_inferior: until the
  // program's exec the process is still the shell (or a copy of kiv), and
  // a position-independent program's place is known only from the new
  // program's auxiliary vector.
}

void startup_inferior(int ntraps)
{
  int pending_execs = ntraps;
  int terminal_initted = 0;

  clear_proceed_status();
  init_wait_for_inferior();
  inferior_ignoring_leading_exec_events =
      current_target.to_reported_exec_events_per_exec_call() - 1;

  while (1) {
    stop_soon = STOP_SOON_STARTUP;
    wait_for_inferior();

    // The shell could not run the program, or the program ended before its
    // first instruction: run control has mourned the target and left the
    // report to this one; the run must not carry on as if a trap had come.
    ptid_t last_ptid;
    target_waitstatus last;
    get_last_target_status(&last_ptid, &last);
    if (last.kind == TARGET_WAITKIND_EXITED || last.kind == TARGET_WAITKIND_SIGNALLED) {
      stop_soon = STOP_SOON_NO;
      if (last.kind == TARGET_WAITKIND_EXITED)
        error("During startup program exited with code %d.", last.value.integer);
      error("During startup program terminated with signal %s, %s.",
            target_signal_to_name(last.value.sig), target_signal_to_string(last.value.sig));
    }

    if (stop_signal != TARGET_SIGNAL_TRAP) {
      resume(0, stop_signal);
      continue;
    }
    if (!terminal_initted) {
      target_terminal_init();
      target_terminal_inferior();
      terminal_initted = 1;
    }
    if (--pending_execs == 0)
      break;
    resume(0, TARGET_SIGNAL_0);
  }
  stop_soon = STOP_SOON_NO;
  // At the program's first instruction: its symbols move to where it was
  // loaded and the library events are set up; breakpoints set before the
  // run move with the symbols.
  solib_create_inferior_hook();
  breakpoint_re_set();
}
