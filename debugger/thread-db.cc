// The thread-debugging layer: loading the system's thread-debugging
// library and the process-service callbacks it calls back into.
#include "thread-db.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <type_traits>
#include <dlfcn.h>

#include "i386-tdep.h"
#include "i387-tdep.h"
#include "kivarch.h"
#include "minsyms.h"
#include "regcache.h"
#include "regset.h"
#include "symtab.h"
#include "target.h"
#include "ui-file.h"
#include "utils.h"

// Opens libthread_db, resolves its td_ functions by name into a table and runs td_init, after
// which the library counts as loaded. Calls in the other direction arrive at the exported ps_
// functions, through which the library reads and writes the debugged process. The memory and
// register callbacks switch inferior_ptid to the process or LWP in question, go through the target
// or the register cache, and switch back. Errors raised on the way are caught and become PS_ERR,
// so none of them crosses the library's C frames. A failed load drops whatever was resolved, so
// the table and the ready flag stay in step.
ps_prochandle proc_handle;
// Not owned here: thread_db_init stores the pointer it is given and nothing in this module frees
// it.
target_struct *mt_beneath;

void thread_db_init(target_struct *target)
{
  mt_beneath = target;
}

namespace {

// Indexed directly by the library's error code, so the position of a string is its meaning: 0 is
// success, 20 the last known code. Inserting a string in the middle would mislabel the codes after
// it.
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

// Indexed by thread state. Slots 0 and 1 have no text, which is why td_state_text starts its range
// check at 2.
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
  // Shared by successive calls: the text for an unknown code lasts until the next unknown code is
  // formatted. Code 99 gives "unknown thread_db error '99'", while known codes return constant
  // strings.
  static char buf[64];
  if (err >= 0 && err < (int)(sizeof error_texts / sizeof error_texts[0]))
    return error_texts[err];
  snprintf(buf, sizeof buf, "unknown thread_db error '%d'", err);
  return buf;
}

const char *td_state_text(int state)
{
  static char buf[64];
  // States 0 and 1 would yield a null pointer from the table, so they take the numeric message
  // below.
  if (state >= 2 && state < (int)(sizeof state_texts / sizeof state_texts[0]))
    return state_texts[state];
  snprintf(buf, sizeof buf, "unknown thread_db state %d", state);
  return buf;
}

// ---------------------------------------------------------------------------
// Loading the library.

namespace {

// One function to resolve. A missing required function makes the load fail; a missing optional one
// leaves a null address, which has to be tested before a call. Two users index the table by
// position: slot 0 must stay td_init and slot 1 td_ta_new.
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
// Set after td_init has succeeded. The handle alone is not proof of a usable library, because it
// is already non-null while symbols are being resolved.
bool library_ready;

// Returns to the unloaded state from any stage of a load, including none. The addresses point into
// the library, so they are cleared along with the handle that keeps it mapped.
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
// The formatted text is a heap block from xstrvprintf; it is copied into the result and then
// released, so callers own nothing but the string.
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

// Replaces the current library. The old one is dropped first, so after a failure no library is
// loaded, not even the earlier one. MESSAGE is empty on success and holds the reason otherwise.
bool load_thread_db_library(const char *name, std::string *message)
{
  forget_library();
  message->clear();
  // RTLD_NOW binds every symbol at once, so an unresolved ps_ callback shows up as a dlopen
  // failure and not in the middle of a later td_ call.
  library_handle = dlopen(name, RTLD_NOW);
  if (library_handle == nullptr) {
    const char *why = dlerror();
    *message = format("\n\ndlopen failed on '%s' - %s\n", name, why ? why : "unknown error");
    *message += "KIV will not be able to debug pthreads.\n\n";
    return false;
  }
  for (entry_point &e : entry_points) {
    // Clears a stale error, so that the dlerror call after a failed lookup reports this symbol.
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
  // Slot 0 is td_init. It has to succeed before the library is marked ready.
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
  // Asks the dynamic linker which file contains td_ta_new, which gives the path really loaded. The
  // bare library name is the fallback when nothing is loaded or the file is unknown.
  Dl_info info;
  if (library_ready && dladdr(entry_points[1].address, &info) != 0 && info.dli_fname != nullptr)
    return info.dli_fname;
  return "libthread_db.so.1";
}

// ---------------------------------------------------------------------------
// The process-service callbacks.  The library is C: nothing may unwind
// through it, so each callback stops every error and answers PS_ERR.

namespace {

// These numbers are the library's C interface, so they are fixed by it and have gaps.
enum ps_err_e { PS_OK = 0, PS_ERR = 1, PS_BADADDR = 4, PS_NOSYM = 5 };

// Runs F with inferior_ptid set to PTID, restoring it however F ends;
// false when F raised an error.
template <typename F>
bool with_ptid(ptid_t ptid, F &&f)
{
  // Saves the old ptid when R is constructed, which must come before the assignment below; the
  // destructor puts it back on normal return and on unwinding alike.
  struct restore {
    ptid_t saved = inferior_ptid;
    ~restore() { inferior_ptid = saved; }
  } r;
  inferior_ptid = ptid;
  // catch_errors takes a plain function and a void pointer, so the callable is passed by address.
  // Run returns 1 to tell completion from the 0 that stands for a caught error.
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

// Selects the process as a whole, since memory is shared by its threads. FAILED starts at 1, so
// success needs both a completed call and a zero result from the target.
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

// Raises an error when the architecture has no such set. Its callers run it inside with_ptid,
// which turns that error into PS_ERR.
const regset *general_regset(void)
{
  const regset *rs = i386_regset_from_core_section(current_kivarch, ".reg", gregs_size);
  if (rs == nullptr)
    error("No general register set for this architecture.");
  return rs;
}

// Fetches the registers of one LWP into the current register cache (-1 means all of them), then
// packs them into the library's block: FSAVE layout with FP, general layout without.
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

// The reverse of get_regs: the block is unpacked into the register cache first, and the cache is
// then stored to the LWP.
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
// The text and data variants share one path, because the process has a single address space.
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
// The object name is ignored and the symbol is looked up by name alone. ADDR is written only when
// PS_OK is returned.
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
  // The text is already formatted, so it is written as it stands and a percent sign in it has no
  // further effect.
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
// A size of 0 tells the library that there is no extended register block to transfer.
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

// A missing library does not stop start-up; the user just sees the reason.
void _initialize_thread_db(void)
{
  std::string message;
  if (!load_thread_db_library("libthread_db.so.1", &message)) {
    // The dlopen message carries its own blank lines and is printed raw. The other failures are
    // single sentences and go through warning, with "%s" keeping a percent sign in them from being
    // read as a format.
    if (message.compare(0, 2, "\n\n") == 0)
      fputs_unfiltered(message.c_str(), kiv_stderr);
    else
      warning("%s", message.c_str());
  }
}
