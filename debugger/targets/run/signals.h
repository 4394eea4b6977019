// Target signal numbers: the debugger's own numbering of signals, shared
// by run control, the signal tables, core files and the remote protocol,
// with the translation to and from the host's (i386 Linux) numbers.
#ifndef DEBUGGER_SIGNALS_SIGNALS_H
#define DEBUGGER_SIGNALS_SIGNALS_H

enum target_signal {
  TARGET_SIGNAL_0 = 0,
  TARGET_SIGNAL_FIRST = 0,
  TARGET_SIGNAL_HUP = 1,
  TARGET_SIGNAL_INT = 2,
  TARGET_SIGNAL_QUIT = 3,
  TARGET_SIGNAL_ILL = 4,
  TARGET_SIGNAL_TRAP = 5,
  TARGET_SIGNAL_ABRT = 6,
  TARGET_SIGNAL_EMT = 7,
  TARGET_SIGNAL_FPE = 8,
  TARGET_SIGNAL_KILL = 9,
  TARGET_SIGNAL_BUS = 10,
  TARGET_SIGNAL_SEGV = 11,
  TARGET_SIGNAL_SYS = 12,
  TARGET_SIGNAL_PIPE = 13,
  TARGET_SIGNAL_ALRM = 14,
  TARGET_SIGNAL_TERM = 15,
  TARGET_SIGNAL_URG = 16,
  TARGET_SIGNAL_STOP = 17,
  TARGET_SIGNAL_TSTP = 18,
  TARGET_SIGNAL_CONT = 19,
  TARGET_SIGNAL_CHLD = 20,
  TARGET_SIGNAL_TTIN = 21,
  TARGET_SIGNAL_TTOU = 22,
  TARGET_SIGNAL_IO = 23,
  TARGET_SIGNAL_XCPU = 24,
  TARGET_SIGNAL_XFSZ = 25,
  TARGET_SIGNAL_VTALRM = 26,
  TARGET_SIGNAL_PROF = 27,
  TARGET_SIGNAL_WINCH = 28,
  TARGET_SIGNAL_LOST = 29,
  TARGET_SIGNAL_USR1 = 30,
  TARGET_SIGNAL_USR2 = 31,
  TARGET_SIGNAL_PWR = 32,
  TARGET_SIGNAL_POLL = 33,
  TARGET_SIGNAL_WIND = 34,
  TARGET_SIGNAL_PHONE = 35,
  TARGET_SIGNAL_WAITING = 36,
  TARGET_SIGNAL_LWP = 37,
  TARGET_SIGNAL_DANGER = 38,
  TARGET_SIGNAL_GRANT = 39,
  TARGET_SIGNAL_RETRACT = 40,
  TARGET_SIGNAL_MSG = 41,
  TARGET_SIGNAL_SOUND = 42,
  TARGET_SIGNAL_SAK = 43,
  TARGET_SIGNAL_PRIO = 44,
  TARGET_SIGNAL_REALTIME_33 = 45, // SIG33 .. SIG63 follow in order
  TARGET_SIGNAL_REALTIME_63 = 75,
  TARGET_SIGNAL_CANCEL = 76,
  TARGET_SIGNAL_REALTIME_32 = 77,
  TARGET_SIGNAL_REALTIME_64 = 78, // SIG64 .. SIG127 follow in order
  TARGET_SIGNAL_REALTIME_127 = 141,
  TARGET_SIGNAL_INFO = 142,
  TARGET_SIGNAL_UNKNOWN = 143,
  TARGET_SIGNAL_DEFAULT = 144,
  TARGET_EXC_BAD_ACCESS = 145,
  TARGET_EXC_BAD_INSTRUCTION = 146,
  TARGET_EXC_ARITHMETIC = 147,
  TARGET_EXC_EMULATION = 148,
  TARGET_EXC_SOFTWARE = 149,
  TARGET_EXC_BREAKPOINT = 150,
  TARGET_SIGNAL_LAST = 151
};

// The description ("Segmentation fault"); numbers above the table give
// that of TARGET_SIGNAL_UNKNOWN.
const char *target_signal_to_string(enum target_signal sig);
// The name ("SIGSEGV"), or "?" for a number without one.
const char *target_signal_to_name(enum target_signal sig);
// The first signal from 1 to 150 named exactly NAME; TARGET_SIGNAL_UNKNOWN
// when none is.
enum target_signal target_signal_from_name(const char *name);
// The target signal of host signal HOSTSIG; TARGET_SIGNAL_UNKNOWN for a
// host signal without one.
enum target_signal target_signal_from_host(int hostsig);
// Whether SIG exists on the host.
int target_signal_to_host_p(enum target_signal sig);
// The host number of SIG; 0, with a warning, when the host has none.
int target_signal_to_host(enum target_signal sig);
// A signal number typed by the user: 1 to 15 stand for themselves, any
// other is an error.
enum target_signal target_signal_from_command(int num);

// Checks the table's end marker at start-up.
void _initialize_signals(void);

#endif
