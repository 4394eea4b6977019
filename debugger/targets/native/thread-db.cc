// The thread-debugging layer: loading the system's thread-debugging
// library and the process-service callbacks it calls back into.
#include "debugger/targets/native/thread-db.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <type_traits>
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <thread_db.h>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/native/i386-linux-nat.h"
#include "debugger/targets/native/i386-nat.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/targets/native/inftarg.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/targets/native/linux-nat.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/targets/solib/solib-svr4.h"
#include "debugger/targets/run/thread.h"
#include "debugger/targets/arch/i386/i387-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/arch/i386/regset.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

ps_prochandle proc_handle;
// Called by the symbol reader after each new object file (none: all
// symbols were discarded).
extern objfile *(*deprecated_target_new_objfile_hook)(objfile *);
target_struct *mt_beneath;

void thread_db_init(target_struct *target)
{
  mt_beneath = target;
}

namespace {

const char *const error_texts[] = {
    "generic 'call succeeded'",
    "generic error",
    "no thread to satisfy query",
    "no sync handle to satisfy query",
    "no LWP to satisfy query",
    "invalid process handle",
    "invalid thread handle",
    "invalid synchronization handle",
    "invalid thread agent",
    "invalid key",
    "no event message for getmsg",
    "FPU register set not available",
    "application not linked with libthread",
    "requested event is not supported",
    "capability not available",
    "debugger service failed",
    "operation not applicable to",
    "no thread-specific data for this thread",
    "malloc failed",
    "only part of register set was written/read",
    "X register set not available for this thread",
};

const char *const state_texts[] = {
    nullptr,
    nullptr,
    "stopped by debugger",
    "runnable",
    "active",
    "zombie",
    "sleeping",
    "stopped by debugger AND blocked",
};

} // namespace

const char *td_error_text(int err)
{
  static char buf[64];
  if (err >= 0 && err < (int)(sizeof error_texts / sizeof error_texts[0]))
    return error_texts[err];
  snprintf(buf, sizeof buf, "unknown thread_db error '%d'", err);
  return buf;
}

const char *td_state_text(int state)
{
  static char buf[64];
  if (state >= 2 && state < (int)(sizeof state_texts / sizeof state_texts[0]))
    return state_texts[state];
  snprintf(buf, sizeof buf, "unknown thread_db state %d", state);
  return buf;
}

// ---------------------------------------------------------------------------
// Loading the library.

namespace {

struct entry_point {
  const char *name;
  bool required;
  void *address;
};

// The library's entry points, looked up by name.
entry_point entry_points[] = {
    {"td_init", true, nullptr},
    {"td_ta_new", true, nullptr},
    {"td_ta_map_id2thr", true, nullptr},
    {"td_ta_map_lwp2thr", true, nullptr},
    {"td_ta_thr_iter", true, nullptr},
    {"td_thr_validate", true, nullptr},
    {"td_thr_get_info", true, nullptr},
    {"td_thr_getgregs", true, nullptr},
    {"td_thr_setgregs", true, nullptr},
    {"td_thr_getfpregs", true, nullptr},
    {"td_thr_setfpregs", true, nullptr},
    {"td_ta_event_addr", false, nullptr},
    {"td_ta_set_event", false, nullptr},
    {"td_ta_event_getmsg", false, nullptr},
    {"td_thr_event_enable", false, nullptr},
    {"td_thr_tls_get_addr", false, nullptr},
};

void *library_handle;
bool library_ready;

void forget_library(void)
{
  for (entry_point &e : entry_points)
    e.address = nullptr;
  if (library_handle != nullptr)
    dlclose(library_handle);
  library_handle = nullptr;
  library_ready = false;
}

std::string format(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
std::string format(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  char *text = xstrvprintf(fmt, ap);
  va_end(ap);
  std::string result = text;
  xfree(text);
  return result;
}

} // namespace

bool load_thread_db_library(const char *name, std::string *message)
{
  forget_library();
  message->clear();
  library_handle = dlopen(name, RTLD_NOW);
  if (library_handle == nullptr) {
    const char *why = dlerror();
    *message = format("\n\ndlopen failed on '%s' - %s\n", name, why ? why : "unknown error");
    *message += "KIV will not be able to debug pthreads.\n\n";
    return false;
  }
  for (entry_point &e : entry_points) {
    dlerror();
    e.address = dlsym(library_handle, e.name);
    if (e.address == nullptr && e.required) {
      const char *why = dlerror();
      *message = format("Symbol \"%s\" not found in libthread_db: %s", e.name,
                        why ? why : "no such symbol");
      forget_library();
      return false;
    }
  }
  int err = reinterpret_cast<int (*)(void)>(entry_points[0].address)();
  if (err != 0) {
    *message = format("Cannot initialize libthread_db: %s", td_error_text(err));
    forget_library();
    return false;
  }
  library_ready = true;
  return true;
}

bool thread_db_loaded(void)
{
  return library_ready;
}

std::string thread_db_library_path(void)
{
  Dl_info info;
  if (library_ready && dladdr(entry_points[1].address, &info) != 0 && info.dli_fname != nullptr)
    return info.dli_fname;
  return "libthread_db.so.1";
}

// ---------------------------------------------------------------------------
// The process-service callbacks.  The library is C: nothing may unwind
// through it, so each callback stops every error and answers PS_ERR.

namespace {

enum ps_err_e { PS_OK = 0, PS_ERR = 1, PS_BADADDR = 4, PS_NOSYM = 5 };

// Runs F with inferior_ptid set to PTID, restoring it however F ends;
// false when F raised an error.
template <typename F>
bool with_ptid(ptid_t ptid, F &&f)
{
  struct restore {
    ptid_t saved = inferior_ptid;
    ~restore() { inferior_ptid = saved; }
  } r;
  inferior_ptid = ptid;
  struct trampoline {
    std::remove_reference_t<F> *f;
    static int run(void *p)
    {
      (*static_cast<trampoline *>(p)->f)();
      return 1;
    }
  } t{&f};
  return catch_errors(&trampoline::run, &t, nullptr, RETURN_MASK_ALL) != 0;
}

ps_err_e read_memory(ps_prochandle *ph, const void *addr, void *buf, size_t size)
{
  int failed = 1;
  bool ok = with_ptid(pid_to_ptid(ph->pid), [&] {
    failed = target_read_memory((CORE_ADDR)(uintptr_t)addr, (unsigned char *)buf, (int)size);
  });
  return ok && failed == 0 ? PS_OK : PS_ERR;
}

ps_err_e write_memory(ps_prochandle *ph, const void *addr, const void *buf, size_t size)
{
  int failed = 1;
  bool ok = with_ptid(pid_to_ptid(ph->pid), [&] {
    failed = target_write_memory((CORE_ADDR)(uintptr_t)addr, (const unsigned char *)buf, (int)size);
  });
  return ok && failed == 0 ? PS_OK : PS_ERR;
}

// The Linux i386 general (17 words) and FSAVE (108 bytes) register blocks.
const size_t gregs_size = 68;

const regset *general_regset(void)
{
  const regset *rs = i386_regset_from_core_section(current_kivarch, ".reg", gregs_size);
  if (rs == nullptr)
    error("No general register set for this architecture.");
  return rs;
}

ps_err_e get_regs(ps_prochandle *ph, int lwpid, void *block, bool fp)
{
  bool ok = with_ptid(ptid_build(ph->pid, lwpid, 0), [&] {
    target_fetch_registers(-1);
    if (fp)
      i387_collect_fsave(current_regcache, -1, block);
    else
      i386_collect_gregset(general_regset(), current_regcache, -1, block, gregs_size);
  });
  return ok ? PS_OK : PS_ERR;
}

ps_err_e set_regs(ps_prochandle *ph, int lwpid, const void *block, bool fp)
{
  bool ok = with_ptid(ptid_build(ph->pid, lwpid, 0), [&] {
    if (fp)
      i387_supply_fsave(current_regcache, -1, block);
    else
      i386_supply_gregset(general_regset(), current_regcache, -1, block, gregs_size);
    target_store_registers(-1);
  });
  return ok ? PS_OK : PS_ERR;
}

} // namespace

extern "C" {

// Declared here with C linkage and default visibility: the library looks
// them up in the executable.
__attribute__((visibility("default"))) ps_err_e ps_pdread(ps_prochandle *ph, const void *addr,
                                                          void *buf, size_t size)
{
  return read_memory(ph, addr, buf, size);
}
__attribute__((visibility("default"))) ps_err_e ps_ptread(ps_prochandle *ph, const void *addr,
                                                          void *buf, size_t size)
{
  return read_memory(ph, addr, buf, size);
}
__attribute__((visibility("default"))) ps_err_e ps_pdwrite(ps_prochandle *ph, const void *addr,
                                                           const void *buf, size_t size)
{
  return write_memory(ph, addr, buf, size);
}
__attribute__((visibility("default"))) ps_err_e ps_ptwrite(ps_prochandle *ph, const void *addr,
                                                           const void *buf, size_t size)
{
  return write_memory(ph, addr, buf, size);
}
__attribute__((visibility("default"))) ps_err_e ps_lgetregs(ps_prochandle *ph, int lwpid,
                                                            void *gregs)
{
  return get_regs(ph, lwpid, gregs, false);
}
__attribute__((visibility("default"))) ps_err_e ps_lsetregs(ps_prochandle *ph, int lwpid,
                                                            const void *gregs)
{
  return set_regs(ph, lwpid, gregs, false);
}
__attribute__((visibility("default"))) ps_err_e ps_lgetfpregs(ps_prochandle *ph, int lwpid,
                                                              void *fpregs)
{
  return get_regs(ph, lwpid, fpregs, true);
}
__attribute__((visibility("default"))) ps_err_e ps_lsetfpregs(ps_prochandle *ph, int lwpid,
                                                              const void *fpregs)
{
  return set_regs(ph, lwpid, fpregs, true);
}
__attribute__((visibility("default"))) ps_err_e
ps_pglobal_lookup(ps_prochandle *, const char * /*object*/, const char *name, void **addr)
{
  minimal_symbol *ms = nullptr;
  bool ok = catch_error([&] { ms = lookup_minimal_symbol(name, nullptr, nullptr); });
  if (ok || ms == nullptr)
    return PS_NOSYM;
  *addr = (void *)(uintptr_t)SYMBOL_VALUE_ADDRESS(ms);
  return PS_OK;
}
__attribute__((visibility("default"))) int ps_getpid(ps_prochandle *ph)
{
  return ph->pid;
}
__attribute__((visibility("default"))) void ps_plog(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  char *text = xstrvprintf(fmt, ap);
  va_end(ap);
  fputs_unfiltered(text, kiv_stderr);
  xfree(text);
}
// Stopping and continuing the process or one LWP is run control's business;
// the extended register sets do not exist on this platform.
__attribute__((visibility("default"))) ps_err_e ps_pstop(ps_prochandle *)
{
  return PS_OK;
}
__attribute__((visibility("default"))) ps_err_e ps_pcontinue(ps_prochandle *)
{
  return PS_OK;
}
__attribute__((visibility("default"))) ps_err_e ps_lstop(ps_prochandle *, int)
{
  return PS_OK;
}
__attribute__((visibility("default"))) ps_err_e ps_lcontinue(ps_prochandle *, int)
{
  return PS_OK;
}
__attribute__((visibility("default"))) ps_err_e ps_lgetxregsize(ps_prochandle *, int, int *size)
{
  *size = 0;
  return PS_OK;
}
__attribute__((visibility("default"))) ps_err_e ps_lgetxregs(ps_prochandle *, int, char *)
{
  return PS_OK;
}
__attribute__((visibility("default"))) ps_err_e ps_lsetxregs(ps_prochandle *, int, const char *)
{
  return PS_OK;
}

} // extern "C"

// ---------------------------------------------------------------------------
// The "multi-thread" target: threads of the thread library, identified as
// {pid, 0, thread id}, mapped onto the LWPs of the layer beneath.

// What this layer keeps of each thread it knows; freed with the thread
// record (xfree).
struct private_thread_info {
  unsigned flags;
  td_thrhandle_t th;
  td_thrinfo_t ti;
};

namespace {

// TH_EVENTS_PENDING: enabling the thread's event reporting failed and is
// tried again (see retry_pending_thread_events).
enum { TH_DYING = 1, TH_VALID = 2, TI_VALID = 4, TH_EVENTS_PENDING = 8 };

// The entry points, typed.
struct td_api {
  td_err_e (*ta_new)(ps_prochandle *, td_thragent_t **);
  td_err_e (*ta_map_id2thr)(const td_thragent_t *, pthread_t, td_thrhandle_t *);
  td_err_e (*ta_map_lwp2thr)(const td_thragent_t *, lwpid_t, td_thrhandle_t *);
  td_err_e (*ta_thr_iter)(const td_thragent_t *, td_thr_iter_f *, void *, td_thr_state_e, int,
                          sigset_t *, unsigned int);
  td_err_e (*thr_validate)(const td_thrhandle_t *);
  td_err_e (*thr_get_info)(const td_thrhandle_t *, td_thrinfo_t *);
  td_err_e (*thr_getgregs)(const td_thrhandle_t *, prgregset_t);
  td_err_e (*thr_setgregs)(const td_thrhandle_t *, const prgregset_t);
  td_err_e (*thr_getfpregs)(const td_thrhandle_t *, prfpregset_t *);
  td_err_e (*thr_setfpregs)(const td_thrhandle_t *, const prfpregset_t *);
  td_err_e (*ta_event_addr)(const td_thragent_t *, td_event_e, td_notify_t *);
  td_err_e (*ta_set_event)(const td_thragent_t *, td_thr_events_t *);
  td_err_e (*ta_event_getmsg)(const td_thragent_t *, td_event_msg_t *);
  td_err_e (*thr_event_enable)(const td_thrhandle_t *, int);
  td_err_e (*thr_tls_get_addr)(const td_thrhandle_t *, psaddr_t, size_t, psaddr_t *);
} td;

void bind_entry_points(void)
{
  void **slots[] = {
      nullptr,
      (void **)&td.ta_new,
      (void **)&td.ta_map_id2thr,
      (void **)&td.ta_map_lwp2thr,
      (void **)&td.ta_thr_iter,
      (void **)&td.thr_validate,
      (void **)&td.thr_get_info,
      (void **)&td.thr_getgregs,
      (void **)&td.thr_setgregs,
      (void **)&td.thr_getfpregs,
      (void **)&td.thr_setfpregs,
      (void **)&td.ta_event_addr,
      (void **)&td.ta_set_event,
      (void **)&td.ta_event_getmsg,
      (void **)&td.thr_event_enable,
      (void **)&td.thr_tls_get_addr,
  };
  static_assert(sizeof slots / sizeof slots[0] == sizeof entry_points / sizeof entry_points[0]);
  for (size_t i = 1; i < sizeof slots / sizeof slots[0]; ++i)
    *slots[i] = entry_points[i].address;
}

target_struct multi_thread_ops;
td_thragent_t *td_agent;
CORE_ADDR td_create_addr, td_death_addr;
bool td_active;
bool td_lib_announced;
bool td_load_tried;
bool thread_signals_noted;
// The threads are listed at the first creation report, the thread library
// having set itself up by then (see enable_unset_initial_thread).
bool listing_pending;
objfile *(*prev_new_objfile_hook)(objfile *);

bool is_thread(ptid_t ptid)
{
  return ptid_get_tid(ptid) != 0;
}

long thread_id_of(ptid_t ptid)
{
  return (long)ptid_get_tid(ptid);
}

private_thread_info *private_of(thread_info *tp)
{
  if (tp->priv == nullptr)
    tp->priv = static_cast<private_thread_info *>(xcalloc(1, sizeof(private_thread_info)));
  return tp->priv;
}

bool thread_state_dead(int state)
{
  return state == TD_THR_UNKNOWN || state == TD_THR_ZOMBIE;
}

void note_thread_signals(void)
{
  if (thread_signals_noted)
    return;
  // Thread libraries that reserve signals for themselves name them in two
  // variables; the debugger neither stops nor reports on those.
  int sigs[2] = {0, 0};
  const char *names[2] = {"__pthread_sig_restart", "__pthread_sig_cancel"};
  for (int i = 0; i < 2; ++i) {
    minimal_symbol *ms = lookup_minimal_symbol(names[i], nullptr, nullptr);
    unsigned char buf[4];
    if (ms == nullptr || target_read_memory(SYMBOL_VALUE_ADDRESS(ms), buf, 4) != 0)
      return;
    sigs[i] = buf[0] | buf[1] << 8 | buf[2] << 16 | buf[3] << 24;
    if (sigs[i] == 0)
      return;
  }
  for (int sig : sigs) {
    int tsig = (int)target_signal_from_host(sig);
    signal_stop_update(tsig, 0);
    signal_print_update(tsig, 0);
  }
  thread_signals_noted = true;
}

// Switches on event reporting for the thread of handle TH.  The thread
// library keeps part of its event state in the dynamic linker, whose
// symbols are often read only after the C library's (the library list is
// in link-map order), so a failure here is not final: the thread is marked
// and the request repeated as more symbols arrive and before the program
// runs again (retry_pending_thread_events).
void enable_thread_events_of(thread_info *tp, const td_thrhandle_t *th)
{
  if (td.thr_event_enable == nullptr)
    return;
  td_err_e err = td.thr_event_enable(th, 1);
  // Some thread libraries cannot switch events on thread by thread; their
  // events follow the global event mask, which is set already.
  if (err != TD_OK && err != TD_NOCAPAB)
    private_of(tp)->flags |= TH_EVENTS_PENDING;
  else
    private_of(tp)->flags &= ~TH_EVENTS_PENDING;
}

bool map_thread_handle(thread_info *tp, bool fatal);

// Tries again to enable the events of every thread whose enabling failed.
// With FINAL, a thread that still fails is reported and no longer tried:
// its events would go unnoticed while the program runs.
void retry_pending_thread_events(bool final)
{
  if (td.thr_event_enable == nullptr)
    return;
  iterate_over_threads(
      [](thread_info *tp, void *data) {
        bool final = *static_cast<bool *>(data);
        if (tp->priv == nullptr || !(tp->priv->flags & TH_EVENTS_PENDING) ||
            (tp->priv->flags & TH_DYING))
          return 0;
        td_err_e err = TD_NOTHR;
        if (map_thread_handle(tp, false))
          err = td.thr_event_enable(&tp->priv->th, 1);
        if (err == TD_OK || err == TD_NOCAPAB) {
          tp->priv->flags &= ~TH_EVENTS_PENDING;
        } else if (final) {
          tp->priv->flags &= ~TH_EVENTS_PENDING;
          warning("Cannot enable thread event reporting for %s: %s", target_pid_to_str(tp->ptid),
                  td_error_text(err));
        }
        return 0;
      },
      &final);
}

void attach_thread(ptid_t ptid, const td_thrhandle_t *th, const td_thrinfo_t *ti, int verbose)
{
  if (in_thread_list(ptid)) {
    thread_info *tp = find_thread_pid(ptid);
    kiv_assert(tp != nullptr);
    if (tp->priv == nullptr || !(tp->priv->flags & TH_DYING)) {
      // Known already (perhaps added by run control at its first event).
      private_thread_info *priv = private_of(tp);
      priv->th = *th;
      priv->ti = *ti;
      priv->flags |= TH_VALID | TI_VALID;
      return;
    }
    // A dead thread whose id is reused.
    delete_thread(ptid);
  }
  note_thread_signals();
  thread_info *tp = add_thread(ptid);
  private_thread_info *priv = private_of(tp);
  priv->th = *th;
  priv->ti = *ti;
  priv->flags = TH_VALID | TI_VALID;
  if (verbose)
    printf_unfiltered("[New %s]\n", target_pid_to_str(ptid));
  if (thread_state_dead(ti->ti_state))
    return;
  lin_lwp_attach_lwp(ptid_build(ptid_get_pid(ptid), ti->ti_lid, 0), 0);
  enable_thread_events_of(tp, th);
}

void detach_thread(ptid_t ptid, int verbose)
{
  if (verbose)
    printf_unfiltered("[%s exited]\n", target_pid_to_str(ptid));
  thread_info *tp = find_thread_pid(ptid);
  kiv_assert(tp != nullptr);
  private_of(tp)->flags |= TH_DYING;
}

// Learns the information of the thread of handle TH; *TP receives its
// thread record (attaching a live thread not yet known).  Answers
// TD_THR_ZOMBIE for a thread that is gone, else 0.  A thread the library
// does not yet number (id 0, before the thread library set itself up)
// answers -1 and has no record.
int thread_get_info_callback(const td_thrhandle_t *th, thread_info **tp)
{
  td_thrinfo_t ti;
  td_err_e err = td.thr_get_info(th, &ti);
  if (err != TD_OK)
    error("thread_get_info_callback: cannot get thread info: %s", td_error_text(err));
  if (ti.ti_tid == 0) {
    *tp = nullptr;
    return -1;
  }
  ptid_t ptid = ptid_build(ptid_get_pid(inferior_ptid), 0, (int)ti.ti_tid);
  thread_info *found = find_thread_pid(ptid);
  if (thread_state_dead(ti.ti_state)) {
    *tp = found;
    if (found != nullptr) {
      private_thread_info *priv = private_of(found);
      priv->th = *th;
      priv->ti = ti;
      priv->flags |= TH_VALID | TI_VALID;
    }
    return TD_THR_ZOMBIE;
  }
  if (found == nullptr) {
    attach_thread(ptid, th, &ti, 1);
    found = find_thread_pid(ptid);
    kiv_assert(found != nullptr);
  }
  private_thread_info *priv = private_of(found);
  priv->th = *th;
  priv->ti = ti;
  priv->flags |= TH_VALID | TI_VALID;
  *tp = found;
  return 0;
}

bool map_thread_handle(thread_info *tp, bool fatal)
{
  private_thread_info *priv = private_of(tp);
  if (priv->flags & TH_VALID)
    return true;
  td_err_e err = td.ta_map_id2thr(td_agent, (pthread_t)(uint32_t)ptid_get_tid(tp->ptid), &priv->th);
  if (err == TD_OK) {
    priv->flags |= TH_VALID;
    return true;
  }
  if (fatal)
    error("Cannot find thread %ld: %s", thread_id_of(tp->ptid), td_error_text(err));
  return false;
}

thread_info *thread_record(ptid_t ptid)
{
  thread_info *tp = find_thread_pid(ptid);
  if (tp == nullptr) {
    // A thread run control or the user names that this layer has not
    // listed: give it a record so its handle can be cached.
    tp = add_thread(ptid);
  }
  return tp;
}

const td_thrinfo_t *thread_db_get_info(thread_info *tp)
{
  private_thread_info *priv = private_of(tp);
  if (priv->flags & TI_VALID)
    return &priv->ti;
  map_thread_handle(tp, true);
  td_err_e err = td.thr_get_info(&priv->th, &priv->ti);
  if (err != TD_OK)
    error("thread_db_get_info: cannot get thread info: %s", td_error_text(err));
  priv->flags |= TI_VALID;
  return &priv->ti;
}

void forget_thread_handles(void)
{
  iterate_over_threads(
      [](thread_info *tp, void *) {
        if (tp->priv != nullptr)
          tp->priv->flags &= ~(TH_VALID | TI_VALID);
        return 0;
      },
      nullptr);
}

} // namespace

ptid_t thread_from_lwp(ptid_t ptid)
{
  if (ptid_get_lwp(ptid) == 0)
    ptid = ptid_build(ptid_get_pid(ptid), ptid_get_pid(ptid), 0);
  kiv_assert(ptid_get_lwp(ptid) != 0);
  td_thrhandle_t th;
  td_err_e err = td.ta_map_lwp2thr(td_agent, ptid_get_lwp(ptid), &th);
  if (err != TD_OK)
    error("Cannot find user-level thread for LWP %ld: %s", (long)ptid_get_lwp(ptid),
          td_error_text(err));
  thread_info *tp = nullptr;
  int answer = thread_get_info_callback(&th, &tp);
  if (answer == -1)
    return pid_to_ptid(ptid_get_pid(ptid)); // not numbered yet: the process itself
  if (answer == TD_THR_ZOMBIE && tp == nullptr)
    return minus_one_ptid;
  kiv_assert(tp != nullptr && (tp->priv->flags & TI_VALID));
  return ptid_build(ptid_get_pid(ptid), 0, (int)tp->priv->ti.ti_tid);
}

ptid_t lwp_of_thread(ptid_t ptid)
{
  if (!is_thread(ptid))
    return ptid;
  const td_thrinfo_t *ti = thread_db_get_info(thread_record(ptid));
  return ptid_build(ptid_get_pid(ptid), ti->ti_lid, 0);
}

namespace {

// Swaps inferior_ptid for the LWP of the thread it names until the scope
// ends.
struct lwp_ptid_scope {
  ptid_t saved = inferior_ptid;
  lwp_ptid_scope() { inferior_ptid = lwp_of_thread(inferior_ptid); }
  ~lwp_ptid_scope() { inferior_ptid = saved; }
};

void remove_event_breakpoints(void)
{
  remove_thread_event_breakpoints();
  td_create_addr = td_death_addr = 0;
}

bool enable_event(td_event_e event, CORE_ADDR *addr)
{
  td_notify_t notify;
  td_err_e err = td.ta_event_addr(td_agent, event, &notify);
  if (err != TD_OK) {
    warning(event == TD_CREATE ? "Unable to get location for thread creation breakpoint: %s"
                               : "Unable to get location for thread death breakpoint: %s",
            td_error_text(err));
    return false;
  }
  *addr = kivarch_convert_from_func_ptr_addr(
      current_kivarch, (CORE_ADDR)(uintptr_t)notify.u.bptaddr, &current_target);
  create_thread_event_breakpoint(*addr);
  return true;
}

void enable_td_events(void)
{
  if (td.ta_event_addr == nullptr || td.ta_set_event == nullptr || td.ta_event_getmsg == nullptr ||
      td.thr_event_enable == nullptr)
    return;
  td_thr_events_t events;
  td_event_emptyset(&events);
  td_event_addset(&events, TD_CREATE);
  int major = 0, minor = 0;
  if (sscanf(gnu_get_libc_version(), "%d.%d", &major, &minor) == 2 &&
      (major > 2 || (major == 2 && minor > 1)))
    td_event_addset(&events, TD_DEATH);
  td_err_e err = td.ta_set_event(td_agent, &events);
  if (err != TD_OK) {
    warning("Unable to set global thread event mask: %s", td_error_text(err));
    return;
  }
  remove_event_breakpoints();
  if (!enable_event(TD_CREATE, &td_create_addr))
    return;
  enable_event(TD_DEATH, &td_death_addr);
}

void disable_td_events(void)
{
  if (td.ta_set_event != nullptr && td_agent != nullptr) {
    td_thr_events_t events;
    td_event_emptyset(&events);
    td.ta_set_event(td_agent, &events);
  }
  remove_event_breakpoints();
}

int find_new_threads_callback(const td_thrhandle_t *th, void *)
{
  td_thrinfo_t ti;
  td_err_e err = td.thr_get_info(th, &ti);
  if (err != TD_OK)
    error("find_new_threads_callback: cannot get thread info: %s", td_error_text(err));
  if (thread_state_dead(ti.ti_state) || ti.ti_tid == 0)
    return 0;
  ptid_t ptid = ptid_build(proc_handle.pid, 0, (int)ti.ti_tid);
  if (!in_thread_list(ptid))
    attach_thread(ptid, th, &ti, 1);
  return 0;
}

void mt_find_new_threads(void)
{
  td_err_e err = td.ta_thr_iter(td_agent, find_new_threads_callback, nullptr, TD_THR_ANY_STATE,
                                TD_THR_LOWEST_PRIORITY, TD_SIGNO_MASK, TD_THR_ANY_USER_FLAGS);
  if (err != TD_OK)
    error("Cannot find new threads: %s", td_error_text(err));
}

// Whether the thread library of process PID has not set itself up yet (a
// static program at its first instruction), when it cannot list threads
// and shows the initial thread without an id.  That thread's creation
// reports are switched on all the same: the library copies the setting
// into the thread's own record when it sets up, and without it the threads
// this one starts would run untraced.  The threads are listed at the first
// creation report.
bool enable_unset_initial_thread(int pid)
{
  td_thrhandle_t th;
  td_thrinfo_t ti;
  if (td.ta_map_lwp2thr(td_agent, pid, &th) != TD_OK || td.thr_get_info(&th, &ti) != TD_OK ||
      ti.ti_tid != 0)
    return false;
  if (td.thr_event_enable != nullptr)
    td.thr_event_enable(&th, 1);
  listing_pending = true;
  return true;
}

// The debug status register is per LWP: asked while a thread is current,
// it must be read from that thread's LWP.
unsigned long (*plain_dr_status)(void);
unsigned long dr_status_of_thread(void)
{
  lwp_ptid_scope scope;
  return plain_dr_status != nullptr ? plain_dr_status() : 0;
}

// Connects to process PID: its main LWP is traced by the layer beneath from
// now on, the thread events are planted and the threads listed.
void connect_to_process(int pid)
{
  proc_handle.pid = pid;
  if (i386_dr_low.get_status != dr_status_of_thread) {
    plain_dr_status = i386_dr_low.get_status;
    i386_dr_low.get_status = dr_status_of_thread;
  }
  lin_lwp_attach_lwp(ptid_build(pid, pid, 0), 0);
  enable_td_events();
  if (enable_unset_initial_thread(pid))
    return;
  mt_find_new_threads();
}

void mt_attach(char *args, int from_tty)
{
  mt_beneath->to_attach(args, from_tty);
  init_thread_list();
  connect_to_process(ptid_get_pid(inferior_ptid));
}

void mt_detach(char *args, int from_tty)
{
  disable_td_events();
  inferior_ptid = lwp_of_thread(inferior_ptid);
  proc_handle.pid = 0;
  mt_beneath->to_detach(args, from_tty);
  unpush_target(&multi_thread_ops);
  td_active = false;
}

void mt_resume(ptid_t ptid, int step, enum target_signal signo)
{
  ptid_t saved = inferior_ptid;
  try {
    if (ptid_get_pid(ptid) == -1)
      inferior_ptid = lwp_of_thread(inferior_ptid);
    else
      ptid = lwp_of_thread(ptid);
    retry_pending_thread_events(true);
    forget_thread_handles();
    mt_beneath->to_resume(ptid, step, signo);
  } catch (...) {
    inferior_ptid = saved;
    throw;
  }
  inferior_ptid = saved;
}

void handle_thread_event(ptid_t ptid)
{
  if (td_create_addr == 0 && td_death_addr == 0)
    return;
  CORE_ADDR pc = read_pc_pid(ptid) - kivarch_decr_pc_after_break(current_kivarch);
  if (pc != td_create_addr && pc != td_death_addr)
    return;
  for (;;) {
    td_event_msg_t msg;
    td_err_e err = td.ta_event_getmsg(td_agent, &msg);
    if (err == TD_NOMSG)
      return;
    if (err != TD_OK)
      error("Cannot get thread event message: %s", td_error_text(err));
    td_thrinfo_t ti;
    err = td.thr_get_info(msg.th_p, &ti);
    if (err != TD_OK)
      error("Cannot get thread info: %s", td_error_text(err));
    ptid_t thread = ptid_build(ptid_get_pid(ptid), 0, (int)ti.ti_tid);
    switch (msg.event) {
    case TD_CREATE:
      if (listing_pending) {
        listing_pending = false;
        mt_find_new_threads();
      }
      attach_thread(thread, msg.th_p, &ti, 1);
      break;
    case TD_DEATH:
      if (!in_thread_list(thread))
        error("Spurious thread death event.");
      detach_thread(thread, 1);
      break;
    default: error("Spurious thread event.");
    }
  }
}

// The process runs a new program: the thread library the agent read went
// with the old image, and with it the old threads and the event
// breakpoints planted in its code (which are not there to take out).
// Thread debugging starts again when the new program's own thread library
// is found, as at a program's start.
void forget_old_image(int pid)
{
  mark_breakpoints_out();
  remove_event_breakpoints();
  listing_pending = false;
  proc_handle.pid = 0;
  td_agent = nullptr;
  init_thread_list();
  inferior_ptid = pid_to_ptid(pid);
  unpush_target(&multi_thread_ops);
  td_active = false;
}

ptid_t mt_wait(ptid_t ptid, target_waitstatus *status)
{
  if (ptid_get_pid(ptid) != -1)
    ptid = lwp_of_thread(ptid);
  ptid = mt_beneath->to_wait(ptid, status);
  if (proc_handle.pid == 0)
    return ptid;
  if (status->kind == TARGET_WAITKIND_EXITED)
    return minus_one_ptid;
  if (status->kind == TARGET_WAITKIND_SIGNALLED)
    return ptid; // the process is gone; the library cannot look at it
  if (status->kind == TARGET_WAITKIND_EXECD) {
    forget_old_image(ptid_get_pid(ptid));
    return ptid;
  }
  if (status->kind == TARGET_WAITKIND_STOPPED && status->value.sig == TARGET_SIGNAL_TRAP)
    handle_thread_event(ptid);
  if (!ptid_equal(trap_ptid, null_ptid))
    trap_ptid = thread_from_lwp(trap_ptid);
  ptid = thread_from_lwp(ptid);
  if (ptid_get_pid(ptid) == -1)
    status->kind = TARGET_WAITKIND_SPURIOUS;
  return ptid;
}

int mt_xfer_memory(CORE_ADDR addr, unsigned char *buf, int len, int write, mem_attrib *attrib,
                   target_struct *target)
{
  ptid_t saved = inferior_ptid;
  int moved = 0;
  try {
    if (is_thread(inferior_ptid)) {
      // Memory is the process's: any live LWP of it will do.  A thread
      // whose LWP is gone is read through the process id.
      thread_info *tp = find_thread_pid(inferior_ptid);
      if (tp != nullptr && tp->priv != nullptr && (tp->priv->flags & TI_VALID) &&
          !thread_state_dead(tp->priv->ti.ti_state) && tp->priv->ti.ti_lid != 0)
        inferior_ptid = ptid_build(ptid_get_pid(inferior_ptid), tp->priv->ti.ti_lid, 0);
      else if (current_target.to_thread_alive(inferior_ptid))
        inferior_ptid = lwp_of_thread(inferior_ptid);
      else
        inferior_ptid = pid_to_ptid(ptid_get_pid(inferior_ptid));
    }
    moved = mt_beneath->to_xfer_memory(addr, buf, len, write, attrib, target);
  } catch (...) {
    inferior_ptid = saved;
    throw;
  }
  inferior_ptid = saved;
  return moved;
}

void mt_fetch_registers(int regno)
{
  if (!is_thread(inferior_ptid)) {
    mt_beneath->to_fetch_registers(regno);
    return;
  }
  thread_info *tp = thread_record(inferior_ptid);
  map_thread_handle(tp, true);
  const td_thrhandle_t th = tp->priv->th;
  prgregset_t gregs;
  prfpregset_t fpregs;
  td_err_e err = td.thr_getgregs(&th, gregs);
  if (err != TD_OK)
    error("Cannot fetch general-purpose registers for thread %ld: %s", thread_id_of(inferior_ptid),
          td_error_text(err));
  err = td.thr_getfpregs(&th, &fpregs);
  if (err != TD_OK)
    error("Cannot get floating-point registers for thread %ld: %s", thread_id_of(inferior_ptid),
          td_error_text(err));
  // The library's own register callbacks went through the register cache:
  // supply only now.
  supply_gregset(gregs);
  supply_fpregset(&fpregs);
}

void mt_store_registers(int regno)
{
  if (!is_thread(inferior_ptid)) {
    mt_beneath->to_store_registers(regno);
    return;
  }
  thread_info *tp = thread_record(inferior_ptid);
  map_thread_handle(tp, true);
  const td_thrhandle_t th = tp->priv->th;
  if (regno != -1) {
    // Fetching the other registers would overwrite the new value.
    std::vector<unsigned char> kept(register_size(current_kivarch, regno));
    regcache_raw_collect(current_regcache, regno, kept.data());
    mt_fetch_registers(-1);
    regcache_raw_supply(current_regcache, regno, kept.data());
  }
  prgregset_t gregs;
  prfpregset_t fpregs;
  fill_gregset(gregs, -1);
  fill_fpregset(&fpregs, -1);
  td_err_e err = td.thr_setgregs(&th, gregs);
  if (err != TD_OK)
    error("Cannot store general-purpose registers for thread %ld: %s", thread_id_of(inferior_ptid),
          td_error_text(err));
  err = td.thr_setfpregs(&th, &fpregs);
  if (err != TD_OK)
    error("Cannot store floating-point registers  for thread %ld: %s", thread_id_of(inferior_ptid),
          td_error_text(err));
}

void mt_kill(void)
{
  inferior_ptid = lwp_of_thread(inferior_ptid);
  mt_beneath->to_kill();
}

void mt_create_inferior(char *exec_file, char *args, char **env, int from_tty)
{
  unpush_target(&multi_thread_ops);
  td_active = false;
  listing_pending = false;
  mt_beneath->to_create_inferior(exec_file, args, env, from_tty);
}

void mt_post_startup(ptid_t ptid)
{
  if (proc_handle.pid == 0)
    connect_to_process(ptid_get_pid(ptid));
}

void mt_mourn(void)
{
  listing_pending = false;
  remove_event_breakpoints();
  proc_handle.pid = 0;
  td_agent = nullptr;
  mt_beneath->to_mourn_inferior();
  unpush_target(&multi_thread_ops);
  td_active = false;
}

int mt_thread_alive(ptid_t ptid)
{
  if (is_thread(ptid)) {
    thread_info *tp = find_thread_pid(ptid);
    if (tp == nullptr || !map_thread_handle(tp, false))
      return 0;
    private_thread_info *priv = private_of(tp);
    if (td.thr_validate(&priv->th) != TD_OK)
      return 0;
    if (!(priv->flags & TI_VALID)) {
      if (td.thr_get_info(&priv->th, &priv->ti) != TD_OK)
        return 0;
      priv->flags |= TI_VALID;
    }
    return !thread_state_dead(priv->ti.ti_state);
  }
  if (mt_beneath->to_thread_alive == nullptr)
    return 0;
  if (ptid_get_lwp(ptid) == 0)
    ptid = ptid_build(ptid_get_pid(ptid), ptid_get_pid(ptid), 0);
  return mt_beneath->to_thread_alive(ptid);
}

char *mt_pid_to_str(ptid_t ptid)
{
  static char buf[64];
  if (is_thread(ptid)) {
    thread_info *tp = find_thread_pid(ptid);
    bool mapped = false;
    const td_thrinfo_t *ti = nullptr;
    if (tp != nullptr && map_thread_handle(tp, false)) {
      mapped = catch_error([&] { ti = thread_db_get_info(tp); }) == false;
    }
    if (!mapped || ti == nullptr)
      snprintf(buf, sizeof buf, "Thread %ld (Missing)", thread_id_of(ptid));
    else if (ti->ti_state == TD_THR_ACTIVE && ti->ti_lid != 0)
      snprintf(buf, sizeof buf, "Thread %ld (LWP %d)", thread_id_of(ptid), (int)ti->ti_lid);
    else
      snprintf(buf, sizeof buf, "Thread %ld (%s)", thread_id_of(ptid), td_state_text(ti->ti_state));
    return buf;
  }
  if (mt_beneath->to_pid_to_str != nullptr) {
    char *text = mt_beneath->to_pid_to_str(ptid);
    if (text != nullptr)
      return text;
  }
  return normal_pid_to_str(ptid);
}

CORE_ADDR mt_tls_address(ptid_t ptid, objfile *objf, CORE_ADDR offset)
{
  if (!is_thread(ptid)) {
    if (mt_beneath->to_get_thread_local_address == nullptr)
      error("Cannot find thread-local values on this target.");
    return mt_beneath->to_get_thread_local_address(ptid, objf, offset);
  }
  if (td.thr_tls_get_addr == nullptr)
    error("Cannot find thread-local variables in this thread library.");
  bool shared = (objf->flags & OBJF_SHARED) != 0;
  CORE_ADDR lm = svr4_fetch_objfile_link_map(objf);
  if (lm == 0) {
    if (shared)
      error("Cannot find shared library `%s' link_map in dynamic linker's module list", objf->name);
    error("Cannot find executable file `%s' link_map in dynamic linker's module list", objf->name);
  }
  thread_info *tp = thread_record(ptid);
  map_thread_handle(tp, true);
  psaddr_t addr = nullptr;
  td_err_e err = td.thr_tls_get_addr(&tp->priv->th, (psaddr_t)(uintptr_t)lm, offset, &addr);
  if (err == TD_NOTALLOC) {
    if (shared)
      error("The inferior has not yet allocated storage for thread-local variables in\n"
            "the shared library `%s'\nfor the thread %ld",
            objf->name, thread_id_of(ptid));
    error("The inferior has not yet allocated storage for thread-local variables in\n"
          "the executable `%s'\nfor the thread %ld",
          objf->name, thread_id_of(ptid));
  }
  if (err != TD_OK) {
    if (shared)
      error("Cannot find thread-local storage for thread %ld, shared library %s:\n%s",
            thread_id_of(ptid), objf->name, td_error_text(err));
    error("Cannot find thread-local storage for thread %ld, executable file %s:\n%s",
          thread_id_of(ptid), objf->name, td_error_text(err));
  }
  return (CORE_ADDR)(uintptr_t)addr;
}

// Whether the program runs under the native child target (the layer
// beneath only drives native processes).
bool native_program_running(void)
{
  if (!target_has_execution())
    return false;
  for (target_struct *t = target_stack_top; t != nullptr; t = find_target_beneath(t))
    if (t == &deprecated_child_ops)
      return true;
  return false;
}

bool ensure_library_loaded(void)
{
  if (!td_load_tried) {
    td_load_tried = true;
    std::string message;
    if (!load_thread_db_library("libthread_db.so.1", &message)) {
      if (message.compare(0, 2, "\n\n") == 0)
        fputs_unfiltered(message.c_str(), kiv_stderr);
      else
        warning("%s", message.c_str());
      return false;
    }
    bind_entry_points();
  }
  return thread_db_loaded();
}

void announce_library(void)
{
  if (!td_lib_announced) {
    td_lib_announced = true;
    printf_unfiltered("Using host libthread_db library \"%s\".\n",
                      thread_db_library_path().c_str());
  }
}

// Connects the thread library to the running program when the program has
// one; ANNOUNCE names the library first whatever the answer.
void connect_to_thread_library(bool announce)
{
  if (announce)
    announce_library();
  proc_handle.pid = ptid_get_pid(inferior_ptid);
  td_err_e err = td.ta_new(&proc_handle, &td_agent);
  if (err == TD_OK) {
    announce_library();
    printf_unfiltered("[Thread debugging using libthread_db enabled]\n");
    push_target(&multi_thread_ops);
    td_active = true;
    connect_to_process(proc_handle.pid);
  } else {
    proc_handle.pid = 0;
    td_agent = nullptr;
    if (err != TD_NOLIBTHREAD)
      warning("Cannot initialize thread debugging library: %s", td_error_text(err));
  }
}

// A statically linked program brings no new object file once it runs: its
// thread library is looked for as soon as it has started, so that the
// threads it creates are traced from the first.  A program without one
// (any dynamically linked program at this point) is left as it is, without
// a word.
void thread_db_post_startup(ptid_t)
{
  if (td_active || symfile_objfile == nullptr || !native_program_running() ||
      !ensure_library_loaded())
    return;
  connect_to_thread_library(false);
}

// An attached process may be statically linked, when no object file
// comes after its own: its thread library is looked for as at a run.  The
// thread the process stopped in is then the current one, by its thread id,
// as the first event after a run would make it.
void thread_db_post_attach(int)
{
  if (!td_active && symfile_objfile != nullptr && native_program_running() &&
      ensure_library_loaded())
    connect_to_thread_library(false);
  if (!td_active || is_thread(inferior_ptid))
    return;
  ptid_t thread = null_ptid;
  if (!catch_error([&] { thread = thread_from_lwp(inferior_ptid); }) && is_thread(thread) &&
      in_thread_list(thread))
    inferior_ptid = thread;
}

objfile *thread_db_new_objfile(objfile *objf)
{
  if (objf != nullptr && native_program_running() && ensure_library_loaded()) {
    announce_library();
    if (!td_active) {
      connect_to_thread_library(true);
    } else {
      // The new object file may hold what a thread's event reporting
      // needed (the dynamic linker's symbols).
      retry_pending_thread_events(false);
    }
  } else if (objf == nullptr && td_active) {
    // All symbols are gone: the thread library with them.
    unpush_target(&multi_thread_ops);
    td_active = false;
    proc_handle.pid = 0;
    td_agent = nullptr;
  }
  return prev_new_objfile_hook != nullptr ? prev_new_objfile_hook(objf) : objf;
}

// The debug registers' status is each LWP's own: it is read, by the first
// target below this one that can read it, from the LWP of the thread that
// stopped, not from the process.
target_struct *watchpoint_target_beneath(void)
{
  for (target_struct *t = find_target_beneath(&multi_thread_ops); t != nullptr;
       t = find_target_beneath(t))
    if (t->to_stopped_by_watchpoint != nullptr || t->to_stopped_data_address != nullptr)
      return t;
  return nullptr;
}

int mt_stopped_by_watchpoint(void)
{
  target_struct *t = watchpoint_target_beneath();
  if (t == nullptr || t->to_stopped_by_watchpoint == nullptr)
    return 0;
  lwp_ptid_scope scope;
  return t->to_stopped_by_watchpoint();
}

int mt_stopped_data_address(target_struct *ops, CORE_ADDR *addr_p)
{
  target_struct *t = watchpoint_target_beneath();
  if (t == nullptr || t->to_stopped_data_address == nullptr)
    return 0;
  lwp_ptid_scope scope;
  return t->to_stopped_data_address(ops, addr_p);
}

void init_multi_thread_ops(void)
{
  target_struct &t = multi_thread_ops;
  t.to_shortname = "multi-thread";
  t.to_longname = "multi-threaded child process.";
  t.to_doc = "Threads and pthreads support.";
  t.to_attach = mt_attach;
  t.to_detach = mt_detach;
  t.to_resume = mt_resume;
  t.to_wait = mt_wait;
  t.to_fetch_registers = mt_fetch_registers;
  t.to_store_registers = mt_store_registers;
  t.to_xfer_memory = mt_xfer_memory;
  t.to_stopped_by_watchpoint = mt_stopped_by_watchpoint;
  t.to_stopped_data_address = mt_stopped_data_address;
  t.to_kill = mt_kill;
  t.to_create_inferior = mt_create_inferior;
  t.to_post_startup_inferior = mt_post_startup;
  t.to_mourn_inferior = mt_mourn;
  t.to_thread_alive = mt_thread_alive;
  t.to_find_new_threads = mt_find_new_threads;
  t.to_pid_to_str = mt_pid_to_str;
  t.to_get_thread_local_address = mt_tls_address;
  t.to_stratum = thread_stratum;
  t.to_has_thread_control = 1;
  t.to_magic = OPS_MAGIC;
}

} // namespace

bool thread_db_active(void)
{
  return td_active;
}

void _initialize_thread_db(void)
{
  // The library itself is loaded when the first native program gets its
  // object files: a debugger that never runs a program never needs it.
  init_multi_thread_ops();
  add_target(&multi_thread_ops);
  prev_new_objfile_hook = deprecated_target_new_objfile_hook;
  deprecated_target_new_objfile_hook = thread_db_new_objfile;
  add_child_post_startup_hook(thread_db_post_startup);
  add_child_post_attach_hook(thread_db_post_attach);
}
