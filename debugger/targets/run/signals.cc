// Target signal numbers: the table of names and descriptions, and the
// translation between host (i386 Linux) and target numbers.

#include "debugger/targets/run/signals.h"

#include <cstring>
#include <string>

#include "debugger/base/utils.h"

namespace {

// Keeps one table of signal names and descriptions, indexed by target signal number, and converts
// between those numbers and the host's. signal_table() joins two fixed arrays with generated
// real-time entries on its first call; the name, description and name-search functions all read
// through it. The number conversions do not use the table: two switches hold the numbers that
// differ, and range tests cover the rest. A change to the numbering therefore has to be made in
// the enum, the arrays, the offsets in signal_table() and both switches together.
struct signal_entry {
  const char *name; // null: the number has no name
  const char *string;
};

// The named entries below the real-time ranges and those above them; the
// real-time entries in between are made by signal_table().
const signal_entry low_signals[] = {
    {"0", "Signal 0"},
    {"SIGHUP", "Hangup"},
    {"SIGINT", "Interrupt"},
    {"SIGQUIT", "Quit"},
    {"SIGILL", "Illegal instruction"},
    {"SIGTRAP", "Trace/breakpoint trap"},
    {"SIGABRT", "Aborted"},
    {"SIGEMT", "Emulation trap"},
    {"SIGFPE", "Arithmetic exception"},
    {"SIGKILL", "Killed"},
    {"SIGBUS", "Bus error"},
    {"SIGSEGV", "Segmentation fault"},
    {"SIGSYS", "Bad system call"},
    {"SIGPIPE", "Broken pipe"},
    {"SIGALRM", "Alarm clock"},
    {"SIGTERM", "Terminated"},
    {"SIGURG", "Urgent I/O condition"},
    {"SIGSTOP", "Stopped (signal)"},
    {"SIGTSTP", "Stopped (user)"},
    {"SIGCONT", "Continued"},
    {"SIGCHLD", "Child status changed"},
    {"SIGTTIN", "Stopped (tty input)"},
    {"SIGTTOU", "Stopped (tty output)"},
    {"SIGIO", "I/O possible"},
    {"SIGXCPU", "CPU time limit exceeded"},
    {"SIGXFSZ", "File size limit exceeded"},
    {"SIGVTALRM", "Virtual timer expired"},
    {"SIGPROF", "Profiling timer expired"},
    {"SIGWINCH", "Window size changed"},
    {"SIGLOST", "Resource lost"},
    {"SIGUSR1", "User defined signal 1"},
    {"SIGUSR2", "User defined signal 2"},
    {"SIGPWR", "Power fail/restart"},
    {"SIGPOLL", "Pollable event occurred"},
    {"SIGWIND", "SIGWIND"},
    {"SIGPHONE", "SIGPHONE"},
    {"SIGWAITING", "Process's LWPs are blocked"},
    {"SIGLWP", "Signal LWP"},
    {"SIGDANGER", "Swap space dangerously low"},
    {"SIGGRANT", "Monitor mode granted"},
    {"SIGRETRACT", "Need to relinquish monitor mode"},
    {"SIGMSG", "Monitor mode data available"},
    {"SIGSOUND", "Sound completed"},
    {"SIGSAK", "Secure attention"},
    {"SIGPRIO", "SIGPRIO"},
};

// Index 0 here is TARGET_SIGNAL_INFO (142), so TARGET_SIGNAL_DEFAULT (144) is index 2. Entries
// with a null name still have a description, but they print as "?" and cannot be found by name.
const signal_entry high_signals[] = {
    {"SIGINFO", "Information request"},
    {nullptr, "Unknown signal"},
    {nullptr, "Internal error: printing TARGET_SIGNAL_DEFAULT"},
    {"EXC_BAD_ACCESS", "Could not access memory"},
    {"EXC_BAD_INSTRUCTION", "Illegal instruction/operand"},
    {"EXC_ARITHMETIC", "Arithmetic exception"},
    {"EXC_EMULATION", "Emulation instruction"},
    {"EXC_SOFTWARE", "Software generated exception"},
    {"EXC_BREAKPOINT", "Breakpoint"},
    {nullptr, "TARGET_SIGNAL_MAGIC"},
};

// TARGET_SIGNAL_LAST is itself an entry, hence the extra one: 152 slots for 0 to 151.
constexpr int table_size = TARGET_SIGNAL_LAST + 1;

// The low entries must fill exactly 0 to 44, right up to the first real-time number. These
// assertions catch a wrong count, not two entries in the wrong order.
static_assert(sizeof low_signals / sizeof low_signals[0] == TARGET_SIGNAL_REALTIME_33);
static_assert(sizeof high_signals / sizeof high_signals[0] == table_size - TARGET_SIGNAL_INFO);

// Owns the generated text; the table entries hold only pointers into it.
struct realtime_names {
  std::string name, string;
};

// The whole table, indexed by target signal number.
const signal_entry *signal_table()
{
  static signal_entry table[table_size];
  static realtime_names realtime[table_size];
  static bool built;
  if (built)
    return table;
  // The c_str() pointers stay valid because the strings are static and are assigned only once,
  // before built is set.
  auto add_realtime = [](int number, int host_number) {
    realtime[number].name = "SIG" + std::to_string(host_number);
    realtime[number].string = "Real-time event " + std::to_string(host_number);
    table[number] = {realtime[number].name.c_str(), realtime[number].string.c_str()};
  };
  for (int i = 0; i < TARGET_SIGNAL_REALTIME_33; i++)
    table[i] = low_signals[i];
  // Host number is target number less 12 here: 45 gives SIG33 and 75 gives SIG63.
  for (int i = TARGET_SIGNAL_REALTIME_33; i <= TARGET_SIGNAL_REALTIME_63; i++)
    add_realtime(i, i - 12);
  // CANCEL (76) and SIG32 (77) sit between the two real-time ranges, so the offset grows from 12
  // to 14 after them: 78 gives SIG64 and 141 gives SIG127.
  table[TARGET_SIGNAL_CANCEL] = {"SIGCANCEL", "LWP internal signal"};
  add_realtime(TARGET_SIGNAL_REALTIME_32, 32);
  for (int i = TARGET_SIGNAL_REALTIME_64; i <= TARGET_SIGNAL_REALTIME_127; i++)
    add_realtime(i, i - 14);
  for (int i = TARGET_SIGNAL_INFO; i < table_size; i++)
    table[i] = high_signals[i - TARGET_SIGNAL_INFO];
  built = true;
  return table;
}

} // namespace

// Numbers outside the table on either side are turned into TARGET_SIGNAL_UNKNOWN before indexing.
const char *target_signal_to_string(enum target_signal sig)
{
  int n = sig;
  if (n < 0 || n > TARGET_SIGNAL_LAST)
    n = TARGET_SIGNAL_UNKNOWN;
  return signal_table()[n].string;
}

// The range tests come first, so the table is never indexed with a bad number.
const char *target_signal_to_name(enum target_signal sig)
{
  int n = sig;
  if (n < 0 || n > TARGET_SIGNAL_LAST || signal_table()[n].name == nullptr)
    return "?";
  return signal_table()[n].name;
}

// Linear, case-sensitive search. It starts at 1, so the name "0" is not found, and stops before
// the end marker. NAME must not be null.
enum target_signal target_signal_from_name(const char *name)
{
  for (int i = 1; i < TARGET_SIGNAL_LAST; i++) {
    const char *n = signal_table()[i].name;
    if (n != nullptr && strcmp(name, n) == 0)
      return (enum target_signal)i;
  }
  return TARGET_SIGNAL_UNKNOWN;
}

enum target_signal target_signal_from_host(int hostsig)
{
  // Holds the host numbers whose target number differs: host 7 is SIGBUS, while target 7 is
  // SIGEMT.
  switch (hostsig) {
  case 7: return TARGET_SIGNAL_BUS;
  case 10: return TARGET_SIGNAL_USR1;
  case 12: return TARGET_SIGNAL_USR2;
  // Without this case 16 would pass the 0 to 28 test below and come out as SIGURG.
  case 16: return TARGET_SIGNAL_UNKNOWN;
  case 17: return TARGET_SIGNAL_CHLD;
  case 18: return TARGET_SIGNAL_CONT;
  case 19: return TARGET_SIGNAL_STOP;
  case 20: return TARGET_SIGNAL_TSTP;
  case 23: return TARGET_SIGNAL_URG;
  case 29: return TARGET_SIGNAL_IO;
  case 30: return TARGET_SIGNAL_PWR;
  case 31: return TARGET_SIGNAL_SYS;
  case 32: return TARGET_SIGNAL_REALTIME_32;
  // Apart from the 33 to 63 range because SIG64 does not follow SIG63 in the target numbering (78
  // after 75).
  case 64: return TARGET_SIGNAL_REALTIME_64;
  default: break;
  }
  // The rest of 0 .. 28 coincide with the table.
  if (hostsig >= 0 && hostsig <= 28)
    return (enum target_signal)hostsig;
  // For example host 40 becomes 40 - 33 + 45 = 52.
  if (hostsig >= 33 && hostsig <= 63)
    return (enum target_signal)(hostsig - 33 + TARGET_SIGNAL_REALTIME_33);
  return TARGET_SIGNAL_UNKNOWN;
}

// The host number of SIG, or 0 with *OK cleared when the host has none.
static int do_target_signal_to_host(enum target_signal sig, int *ok)
{
  *ok = 1;
  // The inverse of target_signal_from_host(), except that SIGIO and SIGPOLL both give 29. Host 29
  // converts back to SIGIO, so SIGPOLL does not survive a round trip.
  switch (sig) {
  case TARGET_SIGNAL_BUS: return 7;
  case TARGET_SIGNAL_SYS: return 31;
  case TARGET_SIGNAL_URG: return 23;
  case TARGET_SIGNAL_STOP: return 19;
  case TARGET_SIGNAL_TSTP: return 20;
  case TARGET_SIGNAL_CONT: return 18;
  case TARGET_SIGNAL_CHLD: return 17;
  case TARGET_SIGNAL_IO: return 29;
  case TARGET_SIGNAL_POLL: return 29;
  case TARGET_SIGNAL_USR1: return 10;
  case TARGET_SIGNAL_USR2: return 12;
  case TARGET_SIGNAL_PWR: return 30;
  case TARGET_SIGNAL_REALTIME_32: return 32;
  default: break;
  }
  int n = sig;
  // The numbers equal on both sides. Signal 0 is among them and returns 0 with *OK still set, so
  // callers must test *OK and not the result.
  if ((n >= 0 && n <= 6) || n == 8 || n == 9 || n == 11 || (n >= 13 && n <= 15) || n == 21 ||
      n == 22 || (n >= 24 && n <= 28))
    return n;
  int host = -1;
  if (n >= TARGET_SIGNAL_REALTIME_33 && n <= TARGET_SIGNAL_REALTIME_63)
    host = n - TARGET_SIGNAL_REALTIME_33 + 33;
  else if (n >= TARGET_SIGNAL_REALTIME_64 && n <= TARGET_SIGNAL_REALTIME_127)
    host = n - TARGET_SIGNAL_REALTIME_64 + 64;
  // Real-time signals exist only within the host's range 32 .. 64.
  if (host >= 32 && host <= 64)
    return host;
  *ok = 0;
  return 0;
}

int target_signal_to_host_p(enum target_signal sig)
{
  int ok;
  do_target_signal_to_host(sig, &ok);
  return ok;
}

// A result of 0 is ambiguous, either signal 0 or no host signal; target_signal_to_host_p() tells
// them apart without a warning.
int target_signal_to_host(enum target_signal sig)
{
  int ok;
  int host = do_target_signal_to_host(sig, &ok);
  if (!ok) {
    warning("Signal %s does not exist on this system.\n", target_signal_to_name(sig));
    return 0;
  }
  return host;
}

// The number is taken as a target number, not a host one: 10 means SIGBUS here, although host
// signal 10 is SIGUSR1.
enum target_signal target_signal_from_command(int num)
{
  if (num >= 1 && num <= 15)
    return (enum target_signal)num;
  error("Only signals 1-15 are valid as numeric signals.\n"
        "Use \"info signals\" for a list of symbolic signals.");
}

// Complements the static assertions, which check only the number of entries: this one notices when
// the last entry is no longer the marker.
void _initialize_signals(void)
{
  // The table must end with its marker entry, or numbers and names have
  // slipped out of step.  The last entry comes from the fixed high
  // entries, so the check reads it there: the whole table, with its
  // real-time names made at run time, is built on first use.
  if (strcmp(high_signals[TARGET_SIGNAL_LAST - TARGET_SIGNAL_INFO].string, "TARGET_SIGNAL_MAGIC") !=
      0)
    internal_error("signals/signals", 828, "failed internal consistency check");
}
