// The thread-debugging layer: maps the threads of a program that uses the
// system's POSIX threads library onto the LWPs of the LWP layer, through
// the system's thread-debugging library, which is loaded with dlopen and
// reads the program through the ps_ callbacks this module exports.
#ifndef DEBUGGER_THREAD_DB_H
#define DEBUGGER_THREAD_DB_H

#include <string>

#include "debugger/targets/inferior.h"

// The process handle the thread-debugging library passes back to the ps_
// callbacks; pid 0 means not connected to a process.
struct ps_prochandle {
  int pid;
};
extern ps_prochandle proc_handle;

// The library's error codes and thread states as text.
const char *td_error_text(int err);
const char *td_state_text(int state);

// Loads the thread-debugging library NAME and looks up its entry points.
// On failure returns false with the messages to show in *message (the
// layer is then unavailable).
bool load_thread_db_library(const char *name, std::string *message);
// Whether a library is loaded and initialised.
bool thread_db_loaded(void);
// The path of the loaded library ("libthread_db.so.1" when unknown).
std::string thread_db_library_path(void);

struct target_struct;
// The layer the multi-thread target calls for everything it does not do
// itself (the LWP layer); set by thread_db_init.
extern target_struct *mt_beneath;
void thread_db_init(target_struct *target);

// The thread ptid {pid, 0, thread id} of an LWP ptid; minus_one_ptid for a
// thread that is already dead, the bare process id while the thread
// library has not numbered its threads yet.
ptid_t thread_from_lwp(ptid_t ptid);
// The LWP ptid {pid, LWP id, 0} of a thread ptid; other ptids unchanged.
ptid_t lwp_of_thread(ptid_t ptid);
// Whether the "multi-thread" target is on the target stack.
bool thread_db_active(void);

// Registers the "multi-thread" target and hooks new object files: when a
// running native program shows the thread library, the target is pushed.
void _initialize_thread_db(void);

#endif
