// Thread support through the system's thread-debugging library: the
// library is bound to the program with a process handle, and calls back
// into the server through the exported process-service functions below to
// look up symbols (asked of the debugger), read and write memory and read
// registers.

#include "server/thread-db.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/ptrace.h>

extern "C" {
#include <proc_service.h>
#include <thread_db.h>
}

#include "server/i386-regsets.h"
#include "server/linux-low.h"
#include "server/low-target.h"
#include "server/packet-io.h"
#include "server/shadows.h"
#include "server/symbol-cache.h"
#include "server/threads.h"

// The process handle the library passes back to every callback.
struct ps_prochandle {
  int pid;
};

namespace {

ps_prochandle proc_handle;
td_thragent_t *thread_agent = nullptr;
server_breakpoint *creation_breakpoint = nullptr;

// Set while the library is bound to a program whose thread library has not
// set itself up yet (a program stopped at its first instruction): thread
// creation is reported already, and the threads are listed again at the
// first creation and at each stop, from the symbols already answered.
bool retry_start = false;

// Set by the listing when it met the initial thread before the set-up,
// which the library shows without an id.
bool initial_thread_unset = false;

// Nothing may unwind through the library: an error raised inside one of
// its callbacks is kept here and raised again once the library returns.
std::string pending_error;

void attach_new_thread(const td_thrhandle_t *th, const td_thrinfo_t *ti)
{
  auto *first = static_cast<lwp_info *>(all_lwps.head);
  lwp_info *l;
  if (first != nullptr && !first->thread_known && ti->ti_lid == first->lwpid) {
    // The program's initial thread, which the server already has.  Before
    // the library has set itself up it gives this thread no id; it keeps
    // the process id then, and is identified later.  Its creation reports
    // are enabled now all the same: the library copies the setting into
    // the thread's own record when it sets itself up, and without it the
    // threads this one creates would start untraced.
    if (ti->ti_tid == 0) {
      initial_thread_unset = true;
      td_err_e err = td_thr_event_enable(th, 1);
      if (err != TD_OK)
        error("Cannot enable thread event reporting for %d: %s", ti->ti_lid,
              thread_db_error_text(err));
      return;
    }
    // Listed first, it is normally still the only thread; a program that
    // was attached late has the others listed after it.
    if (all_threads.head == all_threads.tail)
      list_change_first_id(&all_threads, (int)ti->ti_tid);
    else if (thread_info *t = thread_of_lwp(first))
      t->id = (int)ti->ti_tid;
    l = first;
  } else {
    if (thread_info *t = find_thread((int)ti->ti_tid)) {
      // The thread id is the descriptor's address, which the library
      // gives a new thread once a joined one's kernel thread has let it
      // go.  The server may not have collected that end yet (the new
      // thread's creation can be reported first): the old thread is
      // forgotten and the new one attached in its place.
      lwp_info *old = t->lwp;
      if (old == nullptr || old->lwpid == ti->ti_lid || old->stopped)
        return;
      low_forget_ending_lwp(old);
    }
    low_attach_lwp(ti->ti_lid, (unsigned)ti->ti_tid);
    if (find_thread((int)ti->ti_tid) == nullptr) {
      server_warning("Could not attach to thread %ld (LWP %d)\n", (long)ti->ti_tid, ti->ti_lid);
      return;
    }
    l = find_lwp(ti->ti_lid);
  }
  l->tid = (unsigned)ti->ti_tid;
  l->lwpid = ti->ti_lid;
  l->thread_known = 1;
  td_err_e err = td_thr_event_enable(th, 1);
  // A thread with its own record has the setting there; the library then
  // also updates the copy kept for the initial thread before its set-up,
  // whose description a C library with its symbols stripped does not
  // export.  Only the thread's own setting counts from now on.
  if (err == TD_NOCAPAB && ti->ti_tid != 0)
    err = TD_OK;
  if (err != TD_OK)
    error("Cannot enable thread event reporting for %d: %s", ti->ti_lid, thread_db_error_text(err));
}

void found_thread(const td_thrhandle_t *th)
{
  td_thrinfo_t ti;
  td_err_e err = td_thr_get_info(th, &ti);
  if (err != TD_OK)
    error("Cannot get thread info: %s", thread_db_error_text(err));
  if (ti.ti_state == TD_THR_UNKNOWN || ti.ti_state == TD_THR_ZOMBIE)
    return;
  attach_new_thread(th, &ti);
}

int found_thread_callback(const td_thrhandle_t *th, void *)
{
  try {
    found_thread(th);
  } catch (const server_error &e) {
    pending_error = e.what();
    return 1;
  }
  return 0;
}

// Lists the program's threads, attaching each new one.  An error raised
// on the way comes back as its message in *WHY.
td_err_e list_threads(std::string *why)
{
  pending_error.clear();
  td_err_e err = td_ta_thr_iter(thread_agent, found_thread_callback, nullptr, TD_THR_ANY_STATE,
                                TD_THR_LOWEST_PRIORITY, TD_SIGNO_MASK, TD_THR_ANY_USER_FLAGS);
  why->swap(pending_error);
  pending_error.clear();
  return err;
}

void thread_created_handler(uint64_t)
{
  // The program runs on for the debugger, which waits for a stop: the
  // library gets only the symbols it has had answered.
  struct restore_questions {
    bool saved = server_symbol_questions_allowed;
    ~restore_questions() { server_symbol_questions_allowed = saved; }
  } restore;
  server_symbol_questions_allowed = false;
  td_event_msg_t msg;
  td_err_e err = td_ta_event_getmsg(thread_agent, &msg);
  if (err != TD_OK) {
    fprintf(stderr, "thread getmsg err: %s\n", thread_db_error_text(err));
    return;
  }
  // The first thread created by a program that was bound before its
  // thread library set itself up: the library has set up now, and the
  // listing identifies the initial thread (and attaches the new one).
  if (retry_start) {
    try {
      using_threads = thread_db_start(true) ? 1 : 0;
    } catch (const server_error &) {
      // The message is out; the new thread is attached below all the same.
    }
  }
  found_thread(msg.th_p);
}

bool enable_creation_events(void)
{
  td_thr_events_t events;
  td_event_emptyset(&events);
  td_event_addset(&events, TD_CREATE);
  td_err_e err = td_ta_set_event(thread_agent, &events);
  if (err != TD_OK) {
    server_warning("Unable to set global thread event mask: %s", thread_db_error_text(err));
    return false;
  }
  td_notify_t notify;
  err = td_ta_event_addr(thread_agent, TD_CREATE, &notify);
  if (err != TD_OK) {
    server_warning("Unable to get location for thread creation breakpoint: %s",
                   thread_db_error_text(err));
    return false;
  }
  creation_breakpoint =
      insert_server_breakpoint((uint64_t)(uintptr_t)notify.u.bptaddr, thread_created_handler);
  return true;
}

// With the protocol trace on, why a service the library asked for failed.
void trace_service(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void trace_service(const char *fmt, ...)
{
  if (!server_verbose)
    return;
  va_list ap;
  va_start(ap, fmt);
  fputs("thread library: ", stderr);
  vfprintf(stderr, fmt, ap);
  fputs("\n", stderr);
  va_end(ap);
}

// Runs F with THREAD current, restoring the current thread however F ends.
template <typename F>
void with_current_thread(thread_info *thread, F &&f)
{
  struct restore {
    thread_info *saved = current_thread;
    ~restore() { current_thread = saved; }
  } r;
  current_thread = thread;
  f();
}

// Fills the symbol cache with every symbol the library may ask for.
void ask_all_symbols(void)
{
  for (const char **sym = td_symbol_list(); *sym != nullptr; sym++) {
    uint64_t addr;
    server_lookup_symbol(*sym, &addr);
  }
}

void drop_agent(void)
{
  if (creation_breakpoint != nullptr)
    delete_server_breakpoint(creation_breakpoint);
  creation_breakpoint = nullptr;
  if (thread_agent != nullptr)
    td_ta_delete(thread_agent);
  thread_agent = nullptr;
}

} // namespace

bool thread_db_start(bool from_stop)
{
  if (current_thread == nullptr)
    return false;
  struct restore_questions {
    bool saved = server_symbol_questions_allowed;
    ~restore_questions() { server_symbol_questions_allowed = saved; }
  } restore;
  if (from_stop)
    server_symbol_questions_allowed = false;
  td_err_e err;
  if (thread_agent == nullptr) {
    proc_handle.pid =
        current_thread->lwp != nullptr ? current_thread->lwp->lwpid : current_thread->id;
    err = td_ta_new(&proc_handle, &thread_agent);
    if (err == TD_NOLIBTHREAD || err == TD_VERSION) {
      // Not a threaded program, or its library is not loaded yet.
      thread_agent = nullptr;
      return false;
    }
    if (err != TD_OK) {
      server_warning("error initializing thread_db library.");
      thread_agent = nullptr;
      return false;
    }
    if (!enable_creation_events()) {
      drop_agent();
      return false;
    }
  }
  std::string why;
  initial_thread_unset = false;
  err = list_threads(&why);
  if (why.empty() && (err != TD_OK || initial_thread_unset)) {
    // The library cannot list threads before it has set itself up.  The
    // creation breakpoint stays, so that no thread starts unseen; the
    // first creation and the next stops list them again, with every
    // symbol the library may need answered now.
    if (!from_stop)
      ask_all_symbols();
    retry_start = true;
    return false;
  }
  if (!why.empty() || err != TD_OK) {
    drop_agent();
    retry_start = false;
    if (why.empty())
      error("Cannot find new threads: %s", thread_db_error_text(err));
    throw server_error(why);
  }
  retry_start = false;
  ask_all_symbols();
  return true;
}

bool thread_db_retry_pending(void)
{
  return retry_start;
}

void thread_db_forget(void)
{
  if (thread_agent != nullptr)
    td_ta_delete(thread_agent);
  thread_agent = nullptr;
  creation_breakpoint = nullptr;
  retry_start = false;
  using_threads = 0;
}

// The process-service functions the library calls.  Each answers with a
// status; none lets an error escape into the library.
extern "C" {

__attribute__((visibility("default"))) ps_err_e ps_pglobal_lookup(ps_prochandle *,
                                                                  const char *, // object
                                                                  const char *name, psaddr_t *addr)
{
  uint64_t value;
  if (!server_lookup_symbol(name, &value)) {
    trace_service("symbol %s: not found", name);
    return PS_NOSYM;
  }
  *addr = (psaddr_t)(uintptr_t)value;
  return PS_OK;
}

__attribute__((visibility("default"))) ps_err_e ps_pdread(ps_prochandle *, psaddr_t addr, void *buf,
                                                          size_t size)
{
  try {
    int err =
        server_read_memory((uint64_t)(uintptr_t)addr, static_cast<unsigned char *>(buf), (int)size);
    if (err != 0)
      trace_service("read of %u bytes at 0x%lx: error %d", (unsigned)size, (unsigned long)addr,
                    err);
    return err == 0 ? PS_OK : (ps_err_e)err;
  } catch (const server_error &) {
    return PS_ERR;
  }
}

__attribute__((visibility("default"))) ps_err_e ps_pdwrite(ps_prochandle *, psaddr_t addr,
                                                           const void *buf, size_t size)
{
  try {
    int err = server_write_memory((uint64_t)(uintptr_t)addr,
                                  static_cast<const unsigned char *>(buf), (int)size);
    return err == 0 ? PS_OK : (ps_err_e)err;
  } catch (const server_error &) {
    return PS_ERR;
  }
}

// The general registers of the thread running on LWPID, from its
// register cache.
__attribute__((visibility("default"))) ps_err_e ps_lgetregs(ps_prochandle *, lwpid_t lwpid,
                                                            prgregset_t gregs)
{
  lwp_info *l = find_lwp(lwpid);
  thread_info *t = l != nullptr ? thread_of_lwp(l) : nullptr;
  if (t == nullptr) {
    trace_service("registers of LWP %d: no such thread", (int)lwpid);
    return PS_ERR;
  }
  try {
    with_current_thread(t, [&] {
      register_cache *rc = thread_register_cache(t, 1);
      // The library was built for the server's own machine and reads the
      // set in that layout.
      static_assert(sizeof(prgregset_t) == HOST_GREGSET_SIZE, "the library's register set");
      server_host_gregset_from_cache(rc->block, reinterpret_cast<unsigned char *>(gregs));
    });
  } catch (const server_error &) {
    return PS_ERR;
  }
  return PS_OK;
}

__attribute__((visibility("default"))) ps_err_e ps_lsetregs(ps_prochandle *, lwpid_t,
                                                            const prgregset_t)
{
  return PS_ERR;
}

__attribute__((visibility("default"))) ps_err_e ps_lgetfpregs(ps_prochandle *, lwpid_t,
                                                              prfpregset_t *)
{
  return PS_ERR;
}

__attribute__((visibility("default"))) ps_err_e ps_lsetfpregs(ps_prochandle *, lwpid_t,
                                                              const prfpregset_t *)
{
  return PS_ERR;
}

__attribute__((visibility("default"))) pid_t ps_getpid(ps_prochandle *ph)
{
  return ph->pid;
}

// The base address of one of the LWP's thread-local storage segments (the
// library finds a thread's descriptor through it).
__attribute__((visibility("default"))) ps_err_e ps_get_thread_area(ps_prochandle *, lwpid_t lwpid,
                                                                   int idx, psaddr_t *base)
{
  // struct user_desc: entry number, base address, limit, flags.
  unsigned int desc[4];
  constexpr int REQ_GET_THREAD_AREA = 25;
  if (ptrace((enum __ptrace_request)REQ_GET_THREAD_AREA, lwpid, (void *)(long)idx, desc) < 0) {
    trace_service("thread area %d of LWP %d: %s", idx, (int)lwpid, strerror(errno));
    return PS_ERR;
  }
  *base = (psaddr_t)(uintptr_t)desc[1];
  return PS_OK;
}

} // extern "C"
