// The terminal shared by the debugger and the native child.

#include "debugger/targets/native/inflow-inferior.h"

#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/targets/inferior.h"
#include "debugger/base/io/inflow.h"
#include "debugger/base/io/serial.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Passes one terminal back and forth between the debugger and its child by saving and restoring
// three things: tty settings, descriptor flags and foreground process group.
// terminal_init_inferior records the child's starting state, terminal_inferior hands over, and
// terminal_ours saves the child's state and takes the terminal back, with terminal_is_ours telling
// which side holds it. A run with its own terminal, named through new_tty_prefork before the fork
// and opened by new_tty in the child, skips these switches.
int inferior_process_group;
int terminal_is_ours = 1;

static serial *stdin_serial;
static serial_ttystate our_ttystate;
static serial_ttystate inferior_ttystate;
static int our_flags;
static int inferior_flags;
static int our_process_group;
// The terminal of the run being started; empty: the debugger's.
static std::string inferior_thisrun_terminal;
static struct sigaction saved_sigint;
static bool sigint_trapped;

// 1 when the debugger's standard input is a terminal it can hand over.
static int have_terminal(void)
{
  // The probe runs once and its answer is kept, a negative one included. The debugger's flags,
  // settings and process group are captured at that first call, so it should happen while the
  // debugger holds the terminal.
  static int state = -1;
  if (state != -1)
    return state;
  our_flags = fcntl(0, F_GETFL, 0);
  state = 0;
  if (!kiv_has_a_terminal())
    return state;
  stdin_serial = serial_fdopen(0);
  if (stdin_serial != nullptr) {
    our_ttystate = serial_get_tty_state(stdin_serial);
    if (our_ttystate != nullptr) {
      state = 1;
      our_process_group = tcgetpgrp(0);
    }
  }
  return state;
}

// Each slot owns its saved state, so the old one is freed here. VALUE must be a fresh state, never
// the one already in the slot.
static void replace_state(serial_ttystate *slot, serial_ttystate value)
{
  xfree(*slot);
  *slot = value;
}

// Only records what the child will start with: the present tty settings and the debugger's own
// flags. The terminal itself changes hands in terminal_inferior.
void terminal_init_inferior_with_pgrp(int pgrp)
{
  if (!have_terminal())
    return;
  replace_state(&inferior_ttystate, serial_get_tty_state(stdin_serial));
  inferior_flags = our_flags;
  inferior_process_group = pgrp;
  terminal_is_ours = 1;
}

void terminal_init_inferior(void)
{
  // Using the process id as group id holds for a child that made itself a group leader, as
  // kiv_setpgid does.
  terminal_init_inferior_with_pgrp(ptid_get_pid(inferior_ptid));
}

void terminal_save_ours(void)
{
  if (!have_terminal())
    return;
  replace_state(&our_ttystate, serial_get_tty_state(stdin_serial));
}

// Reads errno, so it must be called right after the failing call. The handover goes on after the
// message.
static void report_handover_failure(const char *what)
{
  fprintf_unfiltered(kiv_stderr, "[%s failed in terminal_inferior: %s]\n", what,
                     safe_strerror(errno));
}

void terminal_inferior(void)
{
  if (!have_terminal() || !terminal_is_ours || inferior_ttystate == nullptr ||
      !inferior_thisrun_terminal.empty())
    return;
  int result = fcntl(0, F_SETFL, inferior_flags);
  result = fcntl(0, F_SETFL, inferior_flags);
  if (result < 0)
    report_handover_failure("fcntl F_SETFL");
  if (serial_set_tty_state(stdin_serial, inferior_ttystate) < 0)
    report_handover_failure("setting tty state");
  // An attached process may belong to another session, where making its group the foreground one
  // is refused; that failure is not reported.
  if (tcsetpgrp(0, inferior_process_group) < 0 && !attach_flag)
    report_handover_failure("tcsetpgrp");
  terminal_is_ours = 0;
}

void terminal_ours(void)
{
  if (!inferior_thisrun_terminal.empty() || !have_terminal() || terminal_is_ours)
    return;
  terminal_is_ours = 1;
  // Until tcsetpgrp succeeds the debugger is in a background group, and changing the terminal from
  // there would stop it with SIGTTOU.
  void (*old_ttou)(int) = signal(SIGTTOU, SIG_IGN);
  // The child's settings and group are saved before ours are put back; afterwards they could no
  // longer be read from the terminal.
  replace_state(&inferior_ttystate, serial_get_tty_state(stdin_serial));
  inferior_process_group = tcgetpgrp(0);
  // Input typed ahead while the program ran stays.
  serial_noflush_set_tty_state(stdin_serial, our_ttystate, inferior_ttystate);
  tcsetpgrp(0, our_process_group);
  signal(SIGTTOU, old_ttou);
  // Descriptor flags belong to the open file shared with the child, so its changes are kept for
  // the next handover before ours are restored.
  inferior_flags = fcntl(0, F_GETFL, 0);
  fcntl(0, F_SETFL, our_flags);
  fcntl(0, F_SETFL, our_flags);
}

void terminal_ours_for_output(void)
{
  terminal_ours();
}

// Takes off each known flag as it is named and prints what is left in hex: O_RDWR | O_APPEND |
// O_NONBLOCK gives "O_RDWR | O_NONBLOCK | O_APPEND".
std::string file_flags_text(int flags)
{
  std::string text;
  switch (flags & O_ACCMODE) {
  case O_RDONLY: text = "O_RDONLY"; break;
  case O_WRONLY: text = "O_WRONLY"; break;
  case O_RDWR: text = "O_RDWR"; break;
  }
  flags &= ~O_ACCMODE;
  char buf[32];
  if (flags & O_NONBLOCK)
    text += " | O_NONBLOCK";
  flags &= ~O_NONBLOCK;
  if (flags & O_APPEND)
    text += " | O_APPEND";
  flags &= ~O_APPEND;
  if (flags != 0) {
    snprintf(buf, sizeof buf, " | 0x%x", (unsigned)flags);
    text += buf;
  }
  return text;
}

void child_terminal_info(char *, int)
{
  if (!have_terminal()) {
    printf_filtered("This KIV does not control a terminal.\n");
    return;
  }
  printf_filtered("Inferior's terminal status (currently saved by KIV):\n");
  printf_filtered("File descriptor flags = %s\n", file_flags_text(inferior_flags).c_str());
  printf_filtered("Process group = %d\n", inferior_process_group);
  serial_print_tty_state(stdin_serial, inferior_ttystate, kiv_stdout);
}

// Call it before the fork, so that the child inherits the name. Null or an empty name means
// sharing the debugger's terminal.
void new_tty_prefork(const char *ttyname)
{
  inferior_thisrun_terminal = ttyname != nullptr ? ttyname : "";
}

// Runs in the child between fork and exec: only system calls.
void new_tty(void)
{
  if (inferior_thisrun_terminal.empty())
    return;
  int tty = open("/dev/tty", O_RDWR);
  if (tty > 0) {
    void (*old_ttou)(int) = signal(SIGTTOU, SIG_IGN);
    // Gives up the inherited controlling terminal. If /dev/tty cannot be opened there is none to
    // give up.
    ioctl(tty, TIOCNOTTY, 0);
    close(tty);
    signal(SIGTTOU, old_ttou);
  }
  const char *name = inferior_thisrun_terminal.c_str();
  tty = open(name, O_RDWR | O_NOCTTY);
  if (tty == -1) {
    const char *why = strerror(errno);
    (void)!write(2, name, strlen(name));
    (void)!write(2, ": ", 2);
    (void)!write(2, why, strlen(why));
    (void)!write(2, ".\n", 2);
    // _exit skips the exit handlers and buffered output copied from the debugger by the fork.
    _exit(1);
  }
  // dup returns the lowest free descriptor. Going upwards from 0, that is the one just closed, so
  // input, output and errors all end up on the new terminal.
  for (int fd = 0; fd <= 2; fd++) {
    if (tty != fd) {
      close(fd);
      (void)!dup(tty);
    }
  }
  if (tty > 2)
    close(tty);
}

static void pass_signal(int)
{
  kill(ptid_get_pid(inferior_ptid), SIGINT);
}

// Needed where Ctrl-C reaches the debugger but not the program: after an attach, or when the
// program has its own terminal. There is one slot for the old action, so each call needs its
// clear_sigint_trap before the next.
void set_sigint_trap(void)
{
  if (attach_flag || !inferior_thisrun_terminal.empty()) {
    struct sigaction action = {};
    action.sa_handler = pass_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_sigint);
    sigint_trapped = true;
  }
}

void clear_sigint_trap(void)
{
  // The flag makes this harmless when no trap was set; otherwise an empty saved action would be
  // installed.
  if (sigint_trapped) {
    sigaction(SIGINT, &saved_sigint, nullptr);
    sigint_trapped = false;
  }
}

// No target-activity routine exists in this system: nothing to do.
void set_sigio_trap(void)
{
}

void clear_sigio_trap(void)
{
}

// Puts the calling process in a new group whose id is its own pid. Returns -1 on failure, as
// setpgid does.
int kiv_setpgid(void)
{
  return setpgid(0, 0);
}

static void terminal_info_command(char *args, int from_tty)
{
  // Goes through the target vector, so the current target decides what is printed.
  current_target.to_terminal_info(args, from_tty);
}

void _initialize_inflow(void)
{
  add_info("terminal", terminal_info_command, "Print inferior's saved terminal status.");
}
