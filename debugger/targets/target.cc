// The target stack: registry of target vectors, the stack ordered by
// stratum, the merged vector current_target with its defaults, the dummy
// target at the bottom, memory transfer through the stack, and the
// commands "target", "info target", "info files" and "monitor".

#include "debugger/targets/target.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <algorithm>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/targets/corefile.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/dcache.h"
#include "debugger/targets/exec.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/memattr.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/command/observer.h"
#include "debugger/targets/regcache.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/values/valops.h"
#include "kox/kox.h"

// Turns the stack of target vectors into one merged vector, current_target, through which
// operations are called. push_target and unpush_target change the stack and then rebuild the
// merge: a slot comes from the topmost vector that fills it, and defaults are put in afterwards.
// With tracing on, wrappers replace merged slots and call a saved copy. Memory requests take one
// of two paths, the top vector's own partial transfer or the region and cache path that ends in
// do_xfer_memory. initialize_targets puts the dummy target at the bottom and has to run before the
// stack is used.
target_struct current_target;
// The registry filled by add_target. It holds pointers, so a registered vector must stay alive;
// being registered does not put it on the stack.
target_struct **target_structs;
// Entries in use, while target_struct_allocsize is how many the array can hold.
unsigned target_struct_size;
unsigned target_struct_allocsize;
// Highest stratum first, linked through beneath, with at most one vector per stratum because
// push_target replaces an equal one.
target_struct *target_stack_top;
int target_executing;
// 0 turns tracing off, 1 cuts byte dumps short, 2 and above prints them whole.
int target_trace_level;

// The sub-commands of "target", one per registered vector.
static cmd_entry *targetlist;

// Not registered with add_target, so the search for a run target through target_structs cannot
// find it and call back into it.
static target_struct dummy_target;

// ---------------------------------------------------------------------------
// Defaults of the merged vector.  Each family has one routine per slot
// signature; they differ only in their arguments.

static void complain_wrong_target(void)
{
  error("You can't do that when your target is `%s'", current_target.to_shortname);
}

static void wrong_target_command(char *, int)
{
  complain_wrong_target();
}

// The return value serves the slot's signature; complain_wrong_target does not come back.
static int wrong_target_catchpoint(int)
{
  complain_wrong_target();
  return 1;
}

static void wrong_target_rcmd(char *, ui_file *)
{
  complain_wrong_target();
}

static void wrong_target_async(void (*)(enum inferior_event_type, void *), void *)
{
  complain_wrong_target();
}

// Does not return, and noprocess_wait relies on that: it has no return statement of its own.
void noprocess(void)
{
  error("You can't do that without a process to debug.");
}

static void noprocess_resume(ptid_t, int, enum target_signal)
{
  noprocess();
}

static ptid_t noprocess_wait(ptid_t, target_waitstatus *)
{
  noprocess();
}

static void noprocess_regno(int)
{
  noprocess();
}

// Used for slots where doing nothing is an acceptable answer, such as the terminal switches and
// to_stop.
void target_ignore(void)
{
}

// Also the default for to_fetch_registers, so fetching without a process passes silently, while
// storing goes to noprocess_regno and raises an error.
static void ignore_int(int)
{
}

static void ignore_command(char *, int)
{
}

static void ignore_files_info(target_struct *)
{
}

static void ignore_ptid(ptid_t)
{
}

// Only targets that report fork events supply to_follow_fork, and run
// control calls it only after such an event.
static int ignore_follow_fork(int)
{
  return 0;
}

// Setting errno turns the count of 0 into a failure: default_partial_transfer reads 0 with errno
// clear as "nothing here, ask further down" and 0 with errno set as an error.
static int no_memory_transfer(CORE_ADDR, unsigned char *, int, int, mem_attrib *, target_struct *)
{
  errno = EIO;
  return 0;
}

static int return_zero(void)
{
  return 0;
}

// Says that no hardware breakpoint or watchpoint can be had, in step with the insert defaults,
// which return -1.
static int return_zero_hw_breakpoint(int, int, int)
{
  return 0;
}

static int return_zero_data_address(target_struct *, CORE_ADDR *)
{
  return 0;
}

static int return_zero_has_exited(int, int, int *)
{
  return 0;
}

static int return_zero_ptid(ptid_t)
{
  return 0;
}

static char *return_null_thread_info(thread_info *)
{
  return nullptr;
}

static char *return_null_exec_file(int)
{
  return nullptr;
}

static int return_one(void)
{
  return 1;
}

static int return_one_lookup_symbol(char *, CORE_ADDR *)
{
  return 1;
}

static int return_minus_one_breakpoint(CORE_ADDR, unsigned char *)
{
  return -1;
}

static int return_minus_one_watchpoint(CORE_ADDR, int, int)
{
  return -1;
}

// Whether one hardware watchpoint covers BYTE_COUNT bytes: at most the
// length of a data pointer, which on i386 has the width of an address.
static int default_region_size_ok(int byte_count)
{
  // With 32-bit addresses the limit is 32 / 8 = 4, so 4 bytes are accepted and 8 are not.
  return byte_count <= kivarch_addr_bit(current_kivarch) / 8;
}

static void no_terminal_info(char *, int)
{
  printf_unfiltered("No saved terminal information.\n");
}

// Tells a missing process apart from a target that lacks the feature, so the user sees the message
// that fits.
static symtab_and_line *no_exception_callback(enum exception_event_kind, int)
{
  if (ptid_equal(inferior_ptid, null_ptid))
    noprocess();
  error("No run-time support for this");
}

static exception_event_record *no_exception_event(void)
{
  if (ptid_equal(inferior_ptid, null_ptid))
    noprocess();
  error("No run-time support for this");
}

// Sits in the dummy target and so answers when no vector above it can list memory regions.
static int no_target_error_regions(find_memory_region_ftype *, void *)
{
  error("No target.");
}

static char *no_target_error_notes(kox *, int *)
{
  error("No target.");
}

// Before attaching or starting a program while one runs: ask, kill it,
// and make sure it is gone.
static void offer_kill_running_program(void)
{
  // With nothing running, arriving at this default means the target cannot attach or run at all,
  // so there is nothing to offer.
  if (!current_target.to_has_execution)
    complain_wrong_target();
  printf_unfiltered("You are already running a program:\n");
  current_target.to_files_info(&current_target);
  if (!query("Kill it? "))
    error("Program not killed.");
  current_target.to_kill();
  // Read again from the merged vector, because removing the process target during the kill
  // rebuilds it; a flag still set means the program survived.
  if (current_target.to_has_execution)
    error("Killing the program did not help.");
}

static void kill_then_attach(char *args, int from_tty)
{
  offer_kill_running_program();
  // The slot is read afresh after the kill, which may have changed the stack and with it the
  // routine found here.
  current_target.to_attach(args, from_tty);
}

static void kill_then_create_inferior(char *exec_file, char *args, char **env, int from_tty)
{
  offer_kill_running_program();
  current_target.to_create_inferior(exec_file, args, env, from_tty);
}

// ---------------------------------------------------------------------------
// Rebuilding the merged vector.

static void update_current_target(void)
{
  // Starting from zero makes the slots of a vector that has left the stack disappear.
  memset(&current_target, 0, sizeof current_target);

  // Each slot from the topmost vector whose slot is non-zero; beneath,
  // the private data, to_close_self and to_xfer_partial are never taken.
  for (target_struct *t = target_stack_top; t != nullptr; t = t->beneath) {
// Zero counts as not supplied, so a vector cannot hide a non-zero flag of one beneath it:
// to_has_execution 0 on top of a vector with 1 merges to 1.
#define INHERIT(FIELD)                                                                             \
  do {                                                                                             \
    if (!current_target.FIELD)                                                                     \
      current_target.FIELD = t->FIELD;                                                             \
  } while (0)
    INHERIT(to_shortname);
    INHERIT(to_longname);
    INHERIT(to_doc);
    INHERIT(to_open);
    INHERIT(to_close);
    INHERIT(to_attach);
    INHERIT(to_post_attach);
    INHERIT(to_detach);
    INHERIT(to_disconnect);
    INHERIT(to_resume);
    INHERIT(to_wait);
    INHERIT(to_fetch_registers);
    INHERIT(to_store_registers);
    INHERIT(to_prepare_to_store);
    INHERIT(to_xfer_memory);
    INHERIT(to_files_info);
    INHERIT(to_insert_breakpoint);
    INHERIT(to_remove_breakpoint);
    INHERIT(to_can_use_hw_breakpoint);
    INHERIT(to_insert_hw_breakpoint);
    INHERIT(to_remove_hw_breakpoint);
    INHERIT(to_remove_watchpoint);
    INHERIT(to_insert_watchpoint);
    INHERIT(to_stopped_by_watchpoint);
    INHERIT(to_watchpoint_flag);
    INHERIT(to_stopped_data_address);
    INHERIT(to_region_size_ok_for_hw_watchpoint);
    INHERIT(to_terminal_init);
    INHERIT(to_terminal_inferior);
    INHERIT(to_terminal_ours_for_output);
    INHERIT(to_terminal_ours);
    INHERIT(to_terminal_save_ours);
    INHERIT(to_terminal_info);
    INHERIT(to_kill);
    INHERIT(to_load);
    INHERIT(to_lookup_symbol);
    INHERIT(to_create_inferior);
    INHERIT(to_post_startup_inferior);
    INHERIT(to_acknowledge_created_inferior);
    INHERIT(to_insert_fork_catchpoint);
    INHERIT(to_remove_fork_catchpoint);
    INHERIT(to_insert_vfork_catchpoint);
    INHERIT(to_remove_vfork_catchpoint);
    INHERIT(to_follow_fork);
    INHERIT(to_insert_exec_catchpoint);
    INHERIT(to_remove_exec_catchpoint);
    INHERIT(to_reported_exec_events_per_exec_call);
    INHERIT(to_has_exited);
    INHERIT(to_mourn_inferior);
    INHERIT(to_can_run);
    INHERIT(to_notice_signals);
    INHERIT(to_thread_alive);
    INHERIT(to_find_new_threads);
    INHERIT(to_pid_to_str);
    INHERIT(to_extra_thread_info);
    INHERIT(to_stop);
    INHERIT(to_rcmd);
    INHERIT(to_enable_exception_callback);
    INHERIT(to_get_current_exception_event);
    INHERIT(to_pid_to_exec_file);
    INHERIT(to_stratum);
    INHERIT(to_has_all_memory);
    INHERIT(to_has_memory);
    INHERIT(to_has_stack);
    INHERIT(to_has_registers);
    INHERIT(to_has_execution);
    INHERIT(to_has_thread_control);
    // The start and the end are merged separately, so a vector has to set both or neither;
    // otherwise the merged range would begin in one array and end in another.
    INHERIT(to_sections);
    INHERIT(to_sections_end);
    INHERIT(to_can_async_p);
    INHERIT(to_is_async_p);
    INHERIT(to_async);
    INHERIT(to_async_mask_value);
    INHERIT(to_find_memory_regions);
    INHERIT(to_make_corefile_notes);
    INHERIT(to_get_thread_local_address);
    INHERIT(to_magic);
#undef INHERIT
  }

  // The operations no stacked vector supplies.
#define DEFAULT(FIELD, VALUE)                                                                      \
  do {                                                                                             \
    if (!current_target.FIELD)                                                                     \
      current_target.FIELD = VALUE;                                                                \
  } while (0)
  // These run after the whole stack was merged, so they fill just what it left empty. The dummy
  // target's own slots therefore win over the defaults given here.
  DEFAULT(to_open, wrong_target_command);
  DEFAULT(to_close, ignore_int);
  DEFAULT(to_attach, kill_then_attach);
  DEFAULT(to_post_attach, ignore_int);
  DEFAULT(to_detach, ignore_command);
  DEFAULT(to_disconnect, wrong_target_command);
  DEFAULT(to_resume, noprocess_resume);
  DEFAULT(to_wait, noprocess_wait);
  DEFAULT(to_fetch_registers, ignore_int);
  DEFAULT(to_store_registers, noprocess_regno);
  DEFAULT(to_prepare_to_store, noprocess);
  DEFAULT(to_xfer_memory, no_memory_transfer);
  DEFAULT(to_files_info, ignore_files_info);
  // Breakpoints fall back to being written into memory, so a target that can write memory needs no
  // breakpoint routine of its own.
  DEFAULT(to_insert_breakpoint, memory_insert_breakpoint);
  DEFAULT(to_remove_breakpoint, memory_remove_breakpoint);
  DEFAULT(to_can_use_hw_breakpoint, return_zero_hw_breakpoint);
  DEFAULT(to_insert_hw_breakpoint, return_minus_one_breakpoint);
  DEFAULT(to_remove_hw_breakpoint, return_minus_one_breakpoint);
  DEFAULT(to_insert_watchpoint, return_minus_one_watchpoint);
  DEFAULT(to_remove_watchpoint, return_minus_one_watchpoint);
  DEFAULT(to_stopped_by_watchpoint, return_zero);
  DEFAULT(to_stopped_data_address, return_zero_data_address);
  DEFAULT(to_region_size_ok_for_hw_watchpoint, default_region_size_ok);
  DEFAULT(to_terminal_init, target_ignore);
  DEFAULT(to_terminal_inferior, target_ignore);
  DEFAULT(to_terminal_ours_for_output, target_ignore);
  DEFAULT(to_terminal_ours, target_ignore);
  DEFAULT(to_terminal_save_ours, target_ignore);
  DEFAULT(to_terminal_info, no_terminal_info);
  DEFAULT(to_kill, noprocess);
  DEFAULT(to_load, wrong_target_command);
  DEFAULT(to_lookup_symbol, return_one_lookup_symbol);
  DEFAULT(to_create_inferior, kill_then_create_inferior);
  DEFAULT(to_post_startup_inferior, ignore_ptid);
  DEFAULT(to_acknowledge_created_inferior, ignore_int);
  DEFAULT(to_insert_fork_catchpoint, wrong_target_catchpoint);
  DEFAULT(to_remove_fork_catchpoint, wrong_target_catchpoint);
  DEFAULT(to_insert_vfork_catchpoint, wrong_target_catchpoint);
  DEFAULT(to_remove_vfork_catchpoint, wrong_target_catchpoint);
  DEFAULT(to_follow_fork, ignore_follow_fork);
  DEFAULT(to_insert_exec_catchpoint, wrong_target_catchpoint);
  DEFAULT(to_remove_exec_catchpoint, wrong_target_catchpoint);
  DEFAULT(to_reported_exec_events_per_exec_call, return_one);
  DEFAULT(to_has_exited, return_zero_has_exited);
  DEFAULT(to_mourn_inferior, noprocess);
  DEFAULT(to_can_run, return_zero);
  DEFAULT(to_notice_signals, ignore_ptid);
  DEFAULT(to_thread_alive, return_zero_ptid);
  DEFAULT(to_find_new_threads, target_ignore);
  DEFAULT(to_extra_thread_info, return_null_thread_info);
  DEFAULT(to_stop, target_ignore);
  DEFAULT(to_rcmd, wrong_target_rcmd);
  DEFAULT(to_enable_exception_callback, no_exception_callback);
  DEFAULT(to_get_current_exception_event, no_exception_event);
  DEFAULT(to_pid_to_exec_file, return_null_exec_file);
  DEFAULT(to_can_async_p, return_zero);
  DEFAULT(to_is_async_p, return_zero);
  DEFAULT(to_async, wrong_target_async);
#undef DEFAULT

  // Set outright instead of merged. A memory request on the merged vector then uses the merged
  // to_xfer_memory, and a request for another object goes down the stack through beneath, which is
  // why that points at the top.
  current_target.to_xfer_partial = default_partial_transfer;
  current_target.beneath = target_stack_top;
}

// The merged vector answers with its defaults from program start, so the
// short cuts work even in code that runs before initialize_targets.
static const bool current_target_filled = (update_current_target(), true);

// ---------------------------------------------------------------------------
// Tracing ("set debug target"): the merged vector is copied into
// traced_target and its operations are replaced by wrappers that call the
// copy and then log the call on kiv_stdlog.

static target_struct traced_target;

// ", bytes =" and the bytes; a new line starts at every 16-aligned buffer
// address, and below level 2 the dump stops with " ..." there instead.
static void trace_bytes(const unsigned char *buf, LONGEST len)
{
  fputs_unfiltered(", bytes =", kiv_stdlog);
  for (LONGEST i = 0; i < len; i++) {
    // The alignment is that of the debugger's buffer, not of the target address. For a buffer
    // whose address ends in 8, level 1 prints 8 bytes and then the dots; level 2 breaks the line
    // there and goes on.
    if (((uintptr_t)(buf + i) & 0xf) == 0) {
      if (target_trace_level < 2 && i > 0) {
        fputs_unfiltered(" ...", kiv_stdlog);
        break;
      }
      fputs_unfiltered("\n", kiv_stdlog);
    }
    fprintf_unfiltered(kiv_stdlog, " %02x", buf[i]);
  }
}

// Keeps a null argument from reaching a %s conversion, where it would be undefined.
static const char *or_null(const char *s)
{
  return s != nullptr ? s : "(null)";
}

static void trace_xfer_partial(target_struct *ops, enum target_object object, const char *annex,
                               void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len,
                               LONGEST retval)
{
  fprintf_unfiltered(kiv_stdlog,
                     "%s:target_xfer_partial (%d, %s, 0x%lx,  0x%lx,  0x%" PRIx64 ", %" PRId64
                     ") = %" PRId64,
                     ops->to_shortname, (int)object, or_null(annex), (unsigned long)readbuf,
                     (unsigned long)writebuf, (uint64_t)offset, (int64_t)len, (int64_t)retval);
  // Dumps RETVAL bytes and not LEN, because a read buffer holds nothing meaningful past the count
  // transferred. A failed or empty transfer logs its result alone.
  if (retval > 0 && (readbuf != nullptr || writebuf != nullptr))
    trace_bytes(static_cast<const unsigned char *>(writebuf != nullptr ? writebuf : readbuf),
                retval);
  fputs_unfiltered("\n", kiv_stdlog);
}

// Like the wrappers after it, calls the saved copy first and logs second. The record therefore
// follows whatever the operation itself logged, and an operation that ends in error leaves no
// record.
static void debug_to_open(char *args, int from_tty)
{
  traced_target.to_open(args, from_tty);
  fprintf_unfiltered(kiv_stdlog, "target_open (%s, %d)\n", or_null(args), from_tty);
}

// The saved copy has no to_close_self, because the merge does not take that slot, so target_close
// goes on to the merged to_close.
static void debug_to_close(int quitting)
{
  target_close(&traced_target, quitting);
  fprintf_unfiltered(kiv_stdlog, "target_close (%d)\n", quitting);
}

static void debug_to_attach(char *args, int from_tty)
{
  traced_target.to_attach(args, from_tty);
  fprintf_unfiltered(kiv_stdlog, "target_attach (%s, %d)\n", or_null(args), from_tty);
}

static void debug_to_post_attach(int pid)
{
  traced_target.to_post_attach(pid);
  fprintf_unfiltered(kiv_stdlog, "target_post_attach (%d)\n", pid);
}

static void debug_to_detach(char *args, int from_tty)
{
  traced_target.to_detach(args, from_tty);
  fprintf_unfiltered(kiv_stdlog, "target_detach (%s, %d)\n", or_null(args), from_tty);
}

static void debug_to_disconnect(char *args, int from_tty)
{
  traced_target.to_disconnect(args, from_tty);
  fprintf_unfiltered(kiv_stdlog, "target_disconnect (%s, %d)\n", or_null(args), from_tty);
}

// The process part of PTID is what gets logged, so threads of one process look alike in the trace.
static void debug_to_resume(ptid_t ptid, int step, enum target_signal siggnal)
{
  traced_target.to_resume(ptid, step, siggnal);
  fprintf_unfiltered(kiv_stdlog, "target_resume (%d, %s, %s)\n", ptid_get_pid(ptid),
                     step ? "step" : "continue", target_signal_to_name(siggnal));
}

static ptid_t debug_to_wait(ptid_t ptid, target_waitstatus *status)
{
  ptid_t retval = traced_target.to_wait(ptid, status);
  fprintf_unfiltered(kiv_stdlog, "target_wait (%d, status) = %d,   ", ptid_get_pid(ptid),
                     ptid_get_pid(retval));
  fputs_unfiltered("status->kind = ", kiv_stdlog);
  // The kind decides which member of status->value means something: an exit code for exited, a
  // signal for stopped and signalled. For the other kinds no value is printed.
  switch (status->kind) {
  case TARGET_WAITKIND_EXITED:
    fprintf_unfiltered(kiv_stdlog, "exited, status = %d\n", status->value.integer);
    break;
  case TARGET_WAITKIND_STOPPED:
    fprintf_unfiltered(kiv_stdlog, "stopped, signal = %s\n",
                       target_signal_to_name(status->value.sig));
    break;
  case TARGET_WAITKIND_SIGNALLED:
    fprintf_unfiltered(kiv_stdlog, "signalled, signal = %s\n",
                       target_signal_to_name(status->value.sig));
    break;
  case TARGET_WAITKIND_LOADED: fputs_unfiltered("loaded\n", kiv_stdlog); break;
  case TARGET_WAITKIND_FORKED: fputs_unfiltered("forked\n", kiv_stdlog); break;
  case TARGET_WAITKIND_VFORKED: fputs_unfiltered("vforked\n", kiv_stdlog); break;
  case TARGET_WAITKIND_EXECD: fputs_unfiltered("execd\n", kiv_stdlog); break;
  case TARGET_WAITKIND_SPURIOUS: fputs_unfiltered("spurious\n", kiv_stdlog); break;
  default: fputs_unfiltered("unknown???\n", kiv_stdlog); break;
  }
  return retval;
}

// The register record: the register's name where the architecture has
// one (else its number), and for a single register its raw bytes and, up
// to 8 bytes, its value in hexadecimal and decimal.
target_register_trace_ftype *target_register_trace_hook;

static void trace_register(const char *func, int regno)
{
  fprintf_unfiltered(kiv_stdlog, "%s ", func);
  kivarch *arch = current_kivarch;
  const char *name = nullptr;
  // A name is asked for only inside the range of raw and pseudo registers and once an architecture
  // can give names; REGNO -1, for instance, is logged as (-1).
  if (arch != nullptr && regno >= 0 && arch->register_name != nullptr &&
      regno < kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch))
    name = kivarch_register_name(arch, regno);
  if (name != nullptr && *name != '\0')
    fprintf_unfiltered(kiv_stdlog, "(%s)", name);
  else
    fprintf_unfiltered(kiv_stdlog, "(%d)", regno);
  unsigned char raw[64];
  int size = 0;
  // The hook is told the size of RAW and its result is taken as the byte count. A negative REGNO
  // stands for no single register and so has no value to show.
  if (regno >= 0 && target_register_trace_hook != nullptr)
    size = target_register_trace_hook(regno, raw, (int)sizeof(raw));
  if (size > 0) {
    fputs_unfiltered(" = ", kiv_stdlog);
    for (int i = 0; i < size; i++)
      fprintf_unfiltered(kiv_stdlog, "%02x", raw[i]);
    // Longer registers do not fit a LONGEST. The value is taken as signed, so four bytes of ff are
    // logged as ffffffff and end in -1.
    if (size <= 8) {
      LONGEST val = extract_signed_integer(raw, size);
      fprintf_unfiltered(kiv_stdlog, " 0x%s %lld", phex_nz((ULONGEST)val, size), (long long)val);
    }
  }
  fputs_unfiltered("\n", kiv_stdlog);
}

// Because the log comes after the call, the trace shows the values that were just fetched.
static void debug_to_fetch_registers(int regno)
{
  traced_target.to_fetch_registers(regno);
  trace_register("target_fetch_registers", regno);
}

static void debug_to_store_registers(int regno)
{
  traced_target.to_store_registers(regno);
  trace_register("target_store_registers", regno);
  fputs_unfiltered("\n", kiv_stdlog);
}

static void debug_to_prepare_to_store(void)
{
  traced_target.to_prepare_to_store();
  fputs_unfiltered("target_prepare_to_store ()\n", kiv_stdlog);
}

static int debug_to_xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write,
                                mem_attrib *attrib, target_struct *target)
{
  int retval = traced_target.to_xfer_memory(memaddr, myaddr, len, write, attrib, target);
  fprintf_unfiltered(kiv_stdlog, "target_xfer_memory (0x%x, xxx, %d, %s, xxx) = %d",
                     (unsigned)memaddr, len, write ? "write" : "read", retval);
  // MYADDR holds the data in both directions, so one dump serves reads and writes; it covers the
  // bytes moved, not those asked for.
  if (retval > 0)
    trace_bytes(myaddr, retval);
  fputs_unfiltered("\n", kiv_stdlog);
  return retval;
}

static void debug_to_files_info(target_struct *target)
{
  traced_target.to_files_info(target);
  fputs_unfiltered("target_files_info (xxx)\n", kiv_stdlog);
}

// SAVE appears as xxx: the log tells where a breakpoint went, not which bytes it replaced.
static int debug_to_insert_breakpoint(CORE_ADDR addr, unsigned char *save)
{
  int retval = traced_target.to_insert_breakpoint(addr, save);
  fprintf_unfiltered(kiv_stdlog, "target_insert_breakpoint (0x%lx, xxx) = %ld\n",
                     (unsigned long)addr, (long)retval);
  return retval;
}

static int debug_to_remove_breakpoint(CORE_ADDR addr, unsigned char *save)
{
  int retval = traced_target.to_remove_breakpoint(addr, save);
  fprintf_unfiltered(kiv_stdlog, "target_remove_breakpoint (0x%lx, xxx) = %ld\n",
                     (unsigned long)addr, (long)retval);
  return retval;
}

static int debug_to_can_use_hw_breakpoint(int type, int cnt, int from_tty)
{
  int retval = traced_target.to_can_use_hw_breakpoint(type, cnt, from_tty);
  fprintf_unfiltered(kiv_stdlog, "target_can_use_hw_breakpoint (%ld, %ld, %ld) = %ld\n", (long)type,
                     (long)cnt, (long)from_tty, (long)retval);
  return retval;
}

static int debug_to_insert_hw_breakpoint(CORE_ADDR addr, unsigned char *save)
{
  int retval = traced_target.to_insert_hw_breakpoint(addr, save);
  fprintf_unfiltered(kiv_stdlog, "target_insert_hw_breakpoint (0x%lx, xxx) = %ld\n",
                     (unsigned long)addr, (long)retval);
  return retval;
}

static int debug_to_remove_hw_breakpoint(CORE_ADDR addr, unsigned char *save)
{
  int retval = traced_target.to_remove_hw_breakpoint(addr, save);
  fprintf_unfiltered(kiv_stdlog, "target_remove_hw_breakpoint (0x%lx, xxx) = %ld\n",
                     (unsigned long)addr, (long)retval);
  return retval;
}

static int debug_to_insert_watchpoint(CORE_ADDR addr, int len, int type)
{
  int retval = traced_target.to_insert_watchpoint(addr, len, type);
  fprintf_unfiltered(kiv_stdlog, "target_insert_watchpoint (0x%lx, %d, %d) = %ld\n",
                     (unsigned long)addr, len, type, (long)retval);
  return retval;
}

static int debug_to_remove_watchpoint(CORE_ADDR addr, int len, int type)
{
  int retval = traced_target.to_remove_watchpoint(addr, len, type);
  fprintf_unfiltered(kiv_stdlog, "target_remove_watchpoint (0x%lx, %d, %d) = %ld\n",
                     (unsigned long)addr, len, type, (long)retval);
  return retval;
}

static int debug_to_stopped_by_watchpoint(void)
{
  int retval = traced_target.to_stopped_by_watchpoint();
  fprintf_unfiltered(kiv_stdlog, "STOPPED_BY_WATCHPOINT () = %ld\n", (long)retval);
  return retval;
}

static int debug_to_stopped_data_address(target_struct *target, CORE_ADDR *addr)
{
  int retval = traced_target.to_stopped_data_address(target, addr);
  fprintf_unfiltered(kiv_stdlog, "target_stopped_data_address ([0x%lx]) = %ld\n",
                     (unsigned long)*addr, (long)retval);
  return retval;
}

static int debug_to_region_size_ok_for_hw_watchpoint(int byte_count)
{
  int retval = traced_target.to_region_size_ok_for_hw_watchpoint(byte_count);
  fprintf_unfiltered(kiv_stdlog, "TARGET_REGION_SIZE_OK_FOR_HW_WATCHPOINT (%ld) = 0x%lx\n",
                     (long)byte_count, (unsigned long)retval);
  return retval;
}

static void debug_to_terminal_init(void)
{
  traced_target.to_terminal_init();
  fputs_unfiltered("target_terminal_init ()\n", kiv_stdlog);
}

static void debug_to_terminal_inferior(void)
{
  traced_target.to_terminal_inferior();
  fputs_unfiltered("target_terminal_inferior ()\n", kiv_stdlog);
}

static void debug_to_terminal_ours_for_output(void)
{
  traced_target.to_terminal_ours_for_output();
  fputs_unfiltered("target_terminal_ours_for_output ()\n", kiv_stdlog);
}

static void debug_to_terminal_ours(void)
{
  traced_target.to_terminal_ours();
  fputs_unfiltered("target_terminal_ours ()\n", kiv_stdlog);
}

static void debug_to_terminal_save_ours(void)
{
  traced_target.to_terminal_save_ours();
  fputs_unfiltered("target_terminal_save_ours ()\n", kiv_stdlog);
}

static void debug_to_terminal_info(char *arg, int from_tty)
{
  traced_target.to_terminal_info(arg, from_tty);
  fprintf_unfiltered(kiv_stdlog, "target_terminal_info (%s, %d)\n", or_null(arg), from_tty);
}

static void debug_to_kill(void)
{
  traced_target.to_kill();
  fputs_unfiltered("target_kill ()\n", kiv_stdlog);
}

static void debug_to_load(char *args, int from_tty)
{
  traced_target.to_load(args, from_tty);
  fprintf_unfiltered(kiv_stdlog, "target_load (%s, %d)\n", or_null(args), from_tty);
}

static int debug_to_lookup_symbol(char *name, CORE_ADDR *addrp)
{
  int retval = traced_target.to_lookup_symbol(name, addrp);
  fprintf_unfiltered(kiv_stdlog, "target_lookup_symbol (%s, xxx)\n", or_null(name));
  return retval;
}

// ENV is marked as xxx and its contents stay out of the log.
static void debug_to_create_inferior(char *exec_file, char *args, char **env, int from_tty)
{
  traced_target.to_create_inferior(exec_file, args, env, from_tty);
  fprintf_unfiltered(kiv_stdlog, "target_create_inferior (%s, %s, xxx, %d)\n", or_null(exec_file),
                     or_null(args), from_tty);
}

static void debug_to_post_startup_inferior(ptid_t ptid)
{
  traced_target.to_post_startup_inferior(ptid);
  fprintf_unfiltered(kiv_stdlog, "target_post_startup_inferior (%d)\n", ptid_get_pid(ptid));
}

static void debug_to_acknowledge_created_inferior(int pid)
{
  traced_target.to_acknowledge_created_inferior(pid);
  fprintf_unfiltered(kiv_stdlog, "target_acknowledge_created_inferior (%d)\n", pid);
}

static int debug_to_insert_fork_catchpoint(int pid)
{
  int retval = traced_target.to_insert_fork_catchpoint(pid);
  fprintf_unfiltered(kiv_stdlog, "target_insert_fork_catchpoint (%d) = %d\n", pid, retval);
  return retval;
}

static int debug_to_remove_fork_catchpoint(int pid)
{
  int retval = traced_target.to_remove_fork_catchpoint(pid);
  fprintf_unfiltered(kiv_stdlog, "target_remove_fork_catchpoint (%d) = %d\n", pid, retval);
  return retval;
}

static int debug_to_insert_vfork_catchpoint(int pid)
{
  int retval = traced_target.to_insert_vfork_catchpoint(pid);
  fprintf_unfiltered(kiv_stdlog, "target_insert_vfork_catchpoint (%d)= %d\n", pid, retval);
  return retval;
}

static int debug_to_remove_vfork_catchpoint(int pid)
{
  int retval = traced_target.to_remove_vfork_catchpoint(pid);
  fprintf_unfiltered(kiv_stdlog, "target_remove_vfork_catchpoint (%d) = %d\n", pid, retval);
  return retval;
}

static int debug_to_follow_fork(int follow_child)
{
  int retval = traced_target.to_follow_fork(follow_child);
  fprintf_unfiltered(kiv_stdlog, "target_follow_fork (%d) = %d\n", follow_child, retval);
  return retval;
}

static int debug_to_insert_exec_catchpoint(int pid)
{
  int retval = traced_target.to_insert_exec_catchpoint(pid);
  fprintf_unfiltered(kiv_stdlog, "target_insert_exec_catchpoint (%d) = %d\n", pid, retval);
  return retval;
}

static int debug_to_remove_exec_catchpoint(int pid)
{
  int retval = traced_target.to_remove_exec_catchpoint(pid);
  fprintf_unfiltered(kiv_stdlog, "target_remove_exec_catchpoint (%d) = %d\n", pid, retval);
  return retval;
}

static int debug_to_reported_exec_events_per_exec_call(void)
{
  int retval = traced_target.to_reported_exec_events_per_exec_call();
  fprintf_unfiltered(kiv_stdlog, "target_reported_exec_events_per_exec_call () = %d\n", retval);
  return retval;
}

static int debug_to_has_exited(int pid, int wait_status, int *exit_status)
{
  int retval = traced_target.to_has_exited(pid, wait_status, exit_status);
  fprintf_unfiltered(kiv_stdlog, "target_has_exited (%d, %d, %d) = %d\n", pid, wait_status,
                     *exit_status, retval);
  return retval;
}

static void debug_to_mourn_inferior(void)
{
  traced_target.to_mourn_inferior();
  fputs_unfiltered("target_mourn_inferior ()\n", kiv_stdlog);
}

static int debug_to_can_run(void)
{
  int retval = traced_target.to_can_run();
  fprintf_unfiltered(kiv_stdlog, "target_can_run () = %d\n", retval);
  return retval;
}

static void debug_to_notice_signals(ptid_t ptid)
{
  traced_target.to_notice_signals(ptid);
  fprintf_unfiltered(kiv_stdlog, "target_notice_signals (%d)\n", ptid_get_pid(ptid));
}

static int debug_to_thread_alive(ptid_t ptid)
{
  int retval = traced_target.to_thread_alive(ptid);
  fprintf_unfiltered(kiv_stdlog, "target_thread_alive (%d) = %d\n", ptid_get_pid(ptid), retval);
  return retval;
}

static void debug_to_find_new_threads(void)
{
  traced_target.to_find_new_threads();
  fputs_unfiltered("target_find_new_threads ()\n", kiv_stdlog);
}

static void debug_to_stop(void)
{
  traced_target.to_stop();
  fputs_unfiltered("target_stop ()\n", kiv_stdlog);
}

static void debug_to_rcmd(char *command, ui_file *outbuf)
{
  traced_target.to_rcmd(command, outbuf);
  fprintf_unfiltered(kiv_stdlog, "target_rcmd (%s, ...)\n", or_null(command));
}

static symtab_and_line *debug_to_enable_exception_callback(enum exception_event_kind kind,
                                                           int enable)
{
  symtab_and_line *result = traced_target.to_enable_exception_callback(kind, enable);
  fprintf_unfiltered(kiv_stdlog, "target get_exception_callback_sal (%d, %d)\n", (int)kind, enable);
  return result;
}

static exception_event_record *debug_to_get_current_exception_event(void)
{
  exception_event_record *result = traced_target.to_get_current_exception_event();
  fputs_unfiltered("target get_current_exception_event ()\n", kiv_stdlog);
  return result;
}

// The result can be null, as return_null_exec_file shows, so it is logged through or_null and
// handed on unchanged.
static char *debug_to_pid_to_exec_file(int pid)
{
  char *exec_file = traced_target.to_pid_to_exec_file(pid);
  fprintf_unfiltered(kiv_stdlog, "target_pid_to_exec_file (%d) = %s\n", pid, or_null(exec_file));
  return exec_file;
}

// Must run on a freshly merged vector. On one that is already traced, the copy would hold the
// wrappers and each of them would call itself without end; push_target and target_vector_changed
// therefore rebuild first.
static void install_target_tracing(void)
{
  // The whole record is copied before the first slot is replaced, so the wrappers find the real
  // operations, defaults included.
  traced_target = current_target;
  current_target.to_open = debug_to_open;
  current_target.to_close = debug_to_close;
  current_target.to_attach = debug_to_attach;
  current_target.to_post_attach = debug_to_post_attach;
  current_target.to_detach = debug_to_detach;
  current_target.to_disconnect = debug_to_disconnect;
  current_target.to_resume = debug_to_resume;
  current_target.to_wait = debug_to_wait;
  current_target.to_fetch_registers = debug_to_fetch_registers;
  current_target.to_store_registers = debug_to_store_registers;
  current_target.to_prepare_to_store = debug_to_prepare_to_store;
  current_target.to_xfer_memory = debug_to_xfer_memory;
  current_target.to_files_info = debug_to_files_info;
  current_target.to_insert_breakpoint = debug_to_insert_breakpoint;
  current_target.to_remove_breakpoint = debug_to_remove_breakpoint;
  current_target.to_can_use_hw_breakpoint = debug_to_can_use_hw_breakpoint;
  current_target.to_insert_hw_breakpoint = debug_to_insert_hw_breakpoint;
  current_target.to_remove_hw_breakpoint = debug_to_remove_hw_breakpoint;
  current_target.to_insert_watchpoint = debug_to_insert_watchpoint;
  current_target.to_remove_watchpoint = debug_to_remove_watchpoint;
  current_target.to_stopped_by_watchpoint = debug_to_stopped_by_watchpoint;
  current_target.to_stopped_data_address = debug_to_stopped_data_address;
  current_target.to_region_size_ok_for_hw_watchpoint = debug_to_region_size_ok_for_hw_watchpoint;
  current_target.to_terminal_init = debug_to_terminal_init;
  current_target.to_terminal_inferior = debug_to_terminal_inferior;
  current_target.to_terminal_ours_for_output = debug_to_terminal_ours_for_output;
  current_target.to_terminal_ours = debug_to_terminal_ours;
  current_target.to_terminal_save_ours = debug_to_terminal_save_ours;
  current_target.to_terminal_info = debug_to_terminal_info;
  current_target.to_kill = debug_to_kill;
  current_target.to_load = debug_to_load;
  current_target.to_lookup_symbol = debug_to_lookup_symbol;
  current_target.to_create_inferior = debug_to_create_inferior;
  current_target.to_post_startup_inferior = debug_to_post_startup_inferior;
  current_target.to_acknowledge_created_inferior = debug_to_acknowledge_created_inferior;
  current_target.to_insert_fork_catchpoint = debug_to_insert_fork_catchpoint;
  current_target.to_remove_fork_catchpoint = debug_to_remove_fork_catchpoint;
  current_target.to_insert_vfork_catchpoint = debug_to_insert_vfork_catchpoint;
  current_target.to_remove_vfork_catchpoint = debug_to_remove_vfork_catchpoint;
  current_target.to_follow_fork = debug_to_follow_fork;
  current_target.to_insert_exec_catchpoint = debug_to_insert_exec_catchpoint;
  current_target.to_remove_exec_catchpoint = debug_to_remove_exec_catchpoint;
  current_target.to_reported_exec_events_per_exec_call =
      debug_to_reported_exec_events_per_exec_call;
  current_target.to_has_exited = debug_to_has_exited;
  current_target.to_mourn_inferior = debug_to_mourn_inferior;
  current_target.to_can_run = debug_to_can_run;
  current_target.to_notice_signals = debug_to_notice_signals;
  current_target.to_thread_alive = debug_to_thread_alive;
  current_target.to_find_new_threads = debug_to_find_new_threads;
  current_target.to_stop = debug_to_stop;
  current_target.to_rcmd = debug_to_rcmd;
  current_target.to_enable_exception_callback = debug_to_enable_exception_callback;
  current_target.to_get_current_exception_event = debug_to_get_current_exception_event;
  // Slots without a wrapper, such as to_pid_to_str and to_extra_thread_info, stay as merged and
  // run untraced.
  current_target.to_pid_to_exec_file = debug_to_pid_to_exec_file;
}

// ---------------------------------------------------------------------------
// The registry and the stack.

static void target_command(char *, int)
{
  fputs_filtered("Argument required (target name).  Try `help target'\n", kiv_stdout);
}

// Whether the prefix command "target" exists in the command table.
static bool target_prefix_made;

// Makes the prefix command "target" unless it exists.
static void make_target_prefix(void)
{
  // Both add_target and initialize_targets come here, so the flag keeps the prefix from being
  // added twice to one command table.
  if (target_prefix_made)
    return;
  target_prefix_made = true;
  add_prefix_cmd("target", class_run, target_command,
                 "Connect to a target machine or process.\n"
                 "The first argument is the type or protocol of the target machine.\n"
                 "Remaining arguments are interpreted by the target protocol.  For more\n"
                 "information on the arguments for a particular protocol, type\n"
                 "`help target ' followed by the protocol name.",
                 &targetlist, "target ", 0, &cmdlist);
}

// Registers T and makes it a sub-command of "target" whose handler is T's to_open. This does not
// stack T; that takes a later push_target.
void add_target(target_struct *t)
{
  // target_xfer_partial asserts that this slot is set, so a vector that offers just to_xfer_memory
  // gets the adapter.
  if (t->to_xfer_partial == nullptr)
    t->to_xfer_partial = default_partial_transfer;

  if (target_structs == nullptr) {
    target_struct_allocsize = 10;
    target_structs =
        static_cast<target_struct **>(xmalloc(target_struct_allocsize * sizeof(target_struct *)));
  }
  // Grows by doubling, from 10 to 20 to 40. The array may move, so a pointer into it must not be
  // held across add_target.
  if (target_struct_size >= target_struct_allocsize) {
    target_struct_allocsize *= 2;
    target_structs = static_cast<target_struct **>(
        xrealloc(target_structs, target_struct_allocsize * sizeof(target_struct *)));
  }
  target_structs[target_struct_size++] = t;

  make_target_prefix();
  add_cmd(t->to_shortname, no_class, t->to_open, t->to_doc, &targetlist);
}

void target_close(target_struct *targ, int quitting)
{
  // to_close_self is preferred because it is told which vector is closing, while to_close gets
  // just QUITTING. A vector with neither is closed without any call.
  if (targ->to_close_self != nullptr)
    targ->to_close_self(targ, quitting);
  else if (targ->to_close != nullptr)
    targ->to_close(quitting);
}

// Puts T where its stratum belongs, which need not be the top. With strata 5, 3 and 1 stacked,
// pushing another 3 unlinks and closes the old one, links T between 5 and 1 and returns 1; a T
// that ends on top returns 0.
int push_target(target_struct *t)
{
  // Checked before anything is linked, so a record that was not set up as a target vector cannot
  // enter the stack.
  if (t->to_magic != OPS_MAGIC) {
    fprintf_unfiltered(kiv_stderr, "Magic number of %s target struct wrong\n", t->to_shortname);
    internal_error(__FILE__, __LINE__, "failed internal consistency check");
  }

  // The link that will point at T: just above the first vector whose
  // stratum is not greater than T's.
  target_struct **cur = &target_stack_top;
  while (*cur != nullptr && (*cur)->to_stratum > t->to_stratum)
    cur = &(*cur)->beneath;

  // A vector of the same stratum is replaced (T itself included, which is
  // then closed before it is linked again).
  while (*cur != nullptr && (*cur)->to_stratum == t->to_stratum) {
    // CUR keeps addressing the same link, so the next turn tests the vector that moved up. The old
    // vector is already off the stack when its close routine runs.
    target_struct *old = *cur;
    *cur = old->beneath;
    old->beneath = nullptr;
    target_close(old, 0);
  }

  t->beneath = *cur;
  *cur = t;

  update_current_target();

  // Comes after the rebuild, because the wrappers are laid over the merged result and the rebuild
  // would wipe them out.
  if (target_trace_level)
    install_target_tracing();

  return t != target_stack_top;
}

// Returns 1 after removing T, or 0 without closing anything when T is not on the stack. The search
// compares pointers, so another vector of the same stratum does not count.
int unpush_target(target_struct *t)
{
  target_struct **cur = &target_stack_top;
  while (*cur != nullptr && *cur != t)
    cur = &(*cur)->beneath;
  if (*cur == nullptr)
    return 0;

  // Close first: the close routine may still look at the stack.
  target_close(t, 0);
  *cur = t->beneath;
  t->beneath = nullptr;
  // Slots that T supplied now come from the vectors beneath it or from the defaults.
  update_current_target();
  return 1;
}

// Serves a vector whose own slots were changed while it was stacked: the merged vector holds
// copies and does not see such an edit until it is rebuilt.
void target_vector_changed(void)
{
  update_current_target();
  if (target_trace_level)
    install_target_tracing();
}

void pop_target(void)
{
  // The merged vector has no to_close_self, so this reaches the topmost
  // to_close; unpush_target closes the top once more.
  target_close(&current_target, 0);
  // A 1 means the top was found and removed. A 0 can come only from an empty stack, which counts
  // as an internal error.
  if (unpush_target(target_stack_top) == 1)
    return;
  fprintf_unfiltered(kiv_stderr, "pop_target couldn't find target %s\n",
                     current_target.to_shortname);
  internal_error(__FILE__, __LINE__, "failed internal consistency check");
}

target_struct *find_target_beneath(target_struct *t)
{
  return t->beneath;
}

// The registered vectors that can run programs, in registry order.
static int count_run_targets(target_struct **found)
{
  int count = 0;
  *found = nullptr;
  for (unsigned i = 0; i < target_struct_size; i++) {
    target_struct *t = target_structs[i];
    // FOUND ends up as the last match, so it is useful just when the count is 1; both callers test
    // for that.
    if (t->to_can_run != nullptr && t->to_can_run()) {
      *found = t;
      count++;
    }
  }
  return count;
}

target_struct *find_run_target(void)
{
  target_struct *t;
  return count_run_targets(&t) == 1 ? t : nullptr;
}

// Gives null for none and for several alike, since two core targets leave no ground for a choice.
target_struct *find_core_target(void)
{
  target_struct *found = nullptr;
  int count = 0;
  for (unsigned i = 0; i < target_struct_size; i++) {
    if (target_structs[i]->to_stratum == core_stratum) {
      found = target_structs[i];
      count++;
    }
  }
  return count == 1 ? found : nullptr;
}

// Where find_run_target would return null, this raises an error, so the callers can use the result
// at once. DO_MESG completes the message, as in "Don't know how to attach".
static target_struct *find_default_run_target(const char *do_mesg)
{
  target_struct *t;
  if (count_run_targets(&t) != 1)
    error("Don't know how to %s.  Try \"help target\".", do_mesg);
  return t;
}

void find_default_attach(char *args, int from_tty)
{
  // The chosen target pushes itself.
  find_default_run_target("attach")->to_attach(args, from_tty);
}

// Installed in the dummy target, so it runs when no stacked vector can create a process; the
// registry then supplies the one target that can.
void find_default_create_inferior(char *exec_file, char *allargs, char **env, int from_tty)
{
  find_default_run_target("run")->to_create_inferior(exec_file, allargs, env, from_tty);
}

// Clears away a running program before another target is opened. With FROM_TTY the user is asked
// and a refusal ends the command; without it the program is killed with no question.
void target_preopen(int from_tty)
{
  dont_repeat();
  if (!target_has_execution())
    return;
  if (from_tty && !query("A program is being debugged already.  Kill it? "))
    error("Program not killed.");
  target_kill();
  // A target whose kill could not end the program is removed by force.
  if (target_has_execution())
    pop_target();
}

// The default slot does nothing, so detaching from a target without its own routine is silent,
// while disconnecting from one raises an error.
void target_detach(char *args, int from_tty)
{
  current_target.to_detach(args, from_tty);
}

void target_disconnect(char *args, int from_tty)
{
  current_target.to_disconnect(args, from_tty);
}

void target_load(char *args, int from_tty)
{
  // A load rewrites the program's memory behind the cache, so the cached contents are dropped
  // first.
  dcache_invalidate(target_dcache);
  current_target.to_load(args, from_tty);
}

// Swaps in MASK and returns the former value, so that a caller can put it back. The change is made
// in the merged vector alone, and the next rebuild takes the value from the stack again.
int target_async_mask(int mask)
{
  int saved = current_target.to_async_mask_value;
  current_target.to_async_mask_value = mask;
  return saved;
}

void generic_mourn_inferior(void)
{
  // Cleared first, so that the steps below no longer see a current process.
  inferior_ptid = null_ptid;
  attach_flag = 0;
  breakpoint_init_inferior(inf_exited);
  // Registers and frames were both read from the process that is gone. The registers are dropped
  // before the frame cache, so that frames rebuilt later do not start from old values.
  registers_changed();
  reopen_exec_file();
  reinit_frame_cache();
  if (deprecated_detach_hook != nullptr)
    deprecated_detach_hook();
}

// Decodes a host wait status. 0x0300 has its low seven bits clear and means exited with code 3;
// 0x057f has the low byte 0x7f and means stopped by host signal 5; 0x008b is neither and means
// killed by host signal 11, with the core-dump bit 0x80 masked off.
void store_waitstatus(target_waitstatus *ourstatus, int status)
{
  if ((status & 0x7f) == 0) {
    ourstatus->kind = TARGET_WAITKIND_EXITED;
    ourstatus->value.integer = (status >> 8) & 0xff;
  } else if ((status & 0xff) == 0x7f) {
    ourstatus->kind = TARGET_WAITKIND_STOPPED;
    ourstatus->value.sig = target_signal_from_host((status >> 8) & 0xff);
  } else {
    ourstatus->kind = TARGET_WAITKIND_SIGNALLED;
    ourstatus->value.sig = target_signal_from_host(status & 0x7f);
  }
}

char *normal_pid_to_str(ptid_t ptid)
{
  // One static buffer serves all calls, so a second call overwrites the first result and two of
  // them cannot be used in a single print. The longest text, with an 11-character number, needs 20
  // bytes.
  static char buf[32];
  snprintf(buf, sizeof buf, "process %d", ptid_get_pid(ptid));
  return buf;
}

// ---------------------------------------------------------------------------
// Short cuts through the merged vector.

int target_has_execution(void)
{
  // A merged flag: it is set when any vector on the stack has it set, not just the top one.
  return current_target.to_has_execution;
}

int target_has_stack(void)
{
  return current_target.to_has_stack;
}

int target_has_memory(void)
{
  return current_target.to_has_memory;
}

int target_has_registers(void)
{
  return current_target.to_has_registers;
}

int target_has_all_memory(void)
{
  return current_target.to_has_all_memory;
}

int target_can_async_p(void)
{
  // Can be called with no real target, since the default slot answers 0.
  return current_target.to_can_async_p();
}

int target_is_async_p(void)
{
  return current_target.to_is_async_p();
}

void target_terminal_init(void)
{
  current_target.to_terminal_init();
}

void target_terminal_inferior(void)
{
  current_target.to_terminal_inferior();
}

void target_terminal_ours_for_output(void)
{
  current_target.to_terminal_ours_for_output();
}

void target_terminal_ours(void)
{
  current_target.to_terminal_ours();
}

int target_has_terminal_ours(void)
{
  // The defaults put at least target_ignore here, so null can be seen only before current_target
  // is first filled.
  return current_target.to_terminal_ours != nullptr;
}

// Without a process the default slot raises an error, which is why target_preopen asks
// target_has_execution first.
void target_kill(void)
{
  current_target.to_kill();
}

void target_resume(ptid_t ptid, int step, enum target_signal signal)
{
  // The program may change its memory while it runs.
  if (target_dcache != nullptr)
    dcache_invalidate(target_dcache);
  current_target.to_resume(ptid, step, signal);
}

ptid_t target_wait(ptid_t ptid, target_waitstatus *status)
{
  return current_target.to_wait(ptid, status);
}

void target_fetch_registers(int regno)
{
  current_target.to_fetch_registers(regno);
}

void target_store_registers(int regno)
{
  current_target.to_store_registers(regno);
}

void target_prepare_to_store(void)
{
  current_target.to_prepare_to_store();
}

void target_mourn_inferior(void)
{
  current_target.to_mourn_inferior();
}

void target_files_info(void)
{
  current_target.to_files_info(&current_target);
}

// This slot has no default and works because the dummy target supplies normal_pid_to_str, so
// initialize_targets must have run. The text may lie in that routine's static buffer.
char *target_pid_to_str(ptid_t ptid)
{
  return current_target.to_pid_to_str(ptid);
}

// ---------------------------------------------------------------------------
// Memory transfer.

LONGEST target_xfer_partial(target_struct *ops, enum target_object object, const char *annex,
                            void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len)
{
  // Asks one vector. Going further down is left to that vector's own routine or to
  // stack_xfer_memory. The result is a byte count, possibly less than LEN, or 0 for nothing here,
  // or negative for failure.
  kiv_assert(ops->to_xfer_partial != NULL);
  LONGEST retval = ops->to_xfer_partial(ops, object, annex, readbuf, writebuf, offset, len);
  if (target_trace_level)
    trace_xfer_partial(ops, object, annex, readbuf, writebuf, offset, len, retval);
  return retval;
}

// The direction is carried by which buffer is non-null: this routine passes no write buffer, and
// target_write_partial passes no read buffer.
LONGEST target_read_partial(target_struct *ops, enum target_object object, const char *annex,
                            void *buf, ULONGEST offset, LONGEST len)
{
  return target_xfer_partial(ops, object, annex, buf, nullptr, offset, len);
}

LONGEST target_write_partial(target_struct *ops, enum target_object object, const char *annex,
                             const void *buf, ULONGEST offset, LONGEST len)
{
  return target_xfer_partial(ops, object, annex, nullptr, buf, offset, len);
}

// Adapts to_xfer_memory to the partial interface. A memory request stops at this vector if it has
// that routine; other requests are handed to the vector beneath, and -1 comes back when the bottom
// is reached.
LONGEST default_partial_transfer(target_struct *ops, enum target_object object, const char *annex,
                                 void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len)
{
  if (object == TARGET_OBJECT_MEMORY && ops->to_xfer_memory != nullptr) {
    int xfered = -1;
    // A count of 0 is ambiguous, so errno is cleared first. 0 with errno still clear is returned
    // as 0 and lets stack_xfer_memory try the vector beneath; 0 with errno set becomes -1 and ends
    // the transfer.
    errno = 0;
    if (writebuf != nullptr) {
      // to_xfer_memory takes a modifiable buffer; give it a copy.
      std::vector<unsigned char> scratch((const unsigned char *)writebuf,
                                         (const unsigned char *)writebuf + len);
      xfered = ops->to_xfer_memory((CORE_ADDR)offset, scratch.data(), (int)len, 1, nullptr, ops);
    }
    if (readbuf != nullptr)
      xfered = ops->to_xfer_memory((CORE_ADDR)offset, (unsigned char *)readbuf, (int)len, 0,
                                   nullptr, ops);
    if (xfered > 0)
      return xfered;
    if (xfered == 0 && errno == 0)
      return 0;
    return -1;
  }
  if (ops->beneath != nullptr)
    return target_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset, len);
  return -1;
}

// Zero at start, so reads go to the target until the user turns the setting on. With it on, a
// program that has altered a read-only section shows the file's bytes instead of its own.
int trust_readonly_sections;

// Searches half-open ranges in table order, so the first row holding ADDR wins where rows overlap.
// A target without a table gives null.
section_table *target_section_by_addr(target_struct *target, CORE_ADDR addr)
{
  for (section_table *s = target->to_sections; s != nullptr && s < target->to_sections_end; s++)
    if (s->addr <= addr && addr < s->endaddr)
      return s;
  return nullptr;
}

// Makes room for NUM_ADDED more rows and returns the former count, which is where they start; the
// caller has to fill them, as they are not initialised. A negative NUM_ADDED cuts rows off the
// end. The table moves, so pointers into the old one are dead afterwards.
int target_resize_to_sections(target_struct *target, int num_added)
{
  section_table *old_value = target->to_sections;
  int old_count = old_value != nullptr ? (int)(target->to_sections_end - old_value) : 0;
  int new_count = old_count + num_added;
  // Asking to remove more rows than there are empties the table.
  if (new_count < 0)
    new_count = 0;
  // The entries are plain records; a fresh array keeps the old ones.
  auto *fresh = static_cast<section_table *>(xmalloc(sizeof(section_table) * (new_count + 1)));
  // The smaller count fits both directions: growing from 5 to 8 copies 5 rows, shrinking from 5 to
  // 3 copies 3.
  if (old_count > 0)
    memcpy(fresh, old_value, sizeof(section_table) * std::min(old_count, new_count));
  target->to_sections = fresh;
  target->to_sections_end = fresh + new_count;

  // Every vector that shared the old array shares the new one.
  if (old_value != nullptr) {
    for (unsigned i = 0; i < target_struct_size; i++) {
      if (target_structs[i]->to_sections == old_value) {
        target_structs[i]->to_sections = fresh;
        target_structs[i]->to_sections_end = fresh + new_count;
      }
    }
    if (current_target.to_sections == old_value) {
      current_target.to_sections = fresh;
      current_target.to_sections_end = fresh + new_count;
    }
    // Freed last, because the old address is what identifies the vectors that shared the table.
    xfree(old_value);
  }
  return old_count;
}

// Packs the rows to keep at the front and then cuts the tail: of rows with files A, B, A, C,
// dropping A leaves B and C and removes 2. A later vector that shared the table already sees the
// shortened one, so it has nothing left to remove.
void remove_target_sections(kox *abfd)
{
  for (unsigned i = 0; i < target_struct_size; i++) {
    target_struct *t = target_structs[i];
    if (t->to_sections == nullptr)
      continue;
    section_table *dest = t->to_sections;
    for (section_table *src = t->to_sections; src < t->to_sections_end; src++)
      if (src->the_kox != abfd)
        *dest++ = *src;
    int removed = (int)(t->to_sections_end - dest);
    if (removed > 0)
      target_resize_to_sections(t, -removed);
  }
}

// Whether ADDR lies in a read-only section of the merged vector's table.
static bool in_readonly_section(CORE_ADDR addr)
{
  section_table *s = target_section_by_addr(&current_target, addr);
  // A row without a section has no flags to look at and counts as writable.
  return s != nullptr && s->the_kox_section != nullptr &&
         (s->the_kox_section->flags & KOX_SEC_READ_ONLY) != 0;
}

// Moves up to LEN bytes and returns how many, which may be fewer, or -1 when nobody could help.
// Callers loop for the rest or accept the short count.
int do_xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write, mem_attrib *attrib)
{
  if (len == 0)
    return 0;
  // Callers read errno after a failure, so a value left from earlier must not survive into their
  // report.
  errno = 0;

  // Read-only sections hold what the file holds; reading them from the
  // file spares the target (most of all a remote one) the request.
  if (!write && trust_readonly_sections && in_readonly_section(memaddr))
    return xfer_memory(memaddr, myaddr, len, 0, attrib, &current_target);

  // This is the topmost routine of the stack. When it moves nothing, the walk below gives each
  // vector with memory a turn under its own name.
  int res = current_target.to_xfer_memory(memaddr, myaddr, len, write, attrib, &current_target);
  if (res > 0)
    return res;

  // Ask every vector with memory from the top down; one that has all the
  // memory is the last asked.
  for (target_struct *t = target_stack_top; t != nullptr; t = t->beneath) {
    if (!t->to_has_memory)
      continue;
    // Called unchecked, so a vector that sets to_has_memory must also supply to_xfer_memory.
    res = t->to_xfer_memory(memaddr, myaddr, len, write, attrib, t);
    if (res > 0)
      return res;
    // Such a vector hides those beneath it, so an address it cannot read is not answered from a
    // file further down.
    if (t->to_has_all_memory)
      break;
  }
  return -1;
}

// The length of the piece of [MEMADDR, MEMADDR + LEN) inside REGION.
static int region_piece(const mem_region *region, CORE_ADDR memaddr, int len)
{
  // A HI of 0 stands for a region without an upper bound.
  if (region->hi == 0)
    return len;
  // HI is exclusive, and the sum is taken in 64 bits so that it does not wrap in a narrower
  // CORE_ADDR. With HI 0x2000, 0x40 bytes asked at 0x1ff0 are cut to 0x10.
  if ((uint64_t)memaddr + (uint64_t)len > region->hi)
    return (int)(region->hi - memaddr);
  return len;
}

static bool region_refuses(const mem_region *region, int write)
{
  return (region->attrib.mode == MEM_RO && write) || (region->attrib.mode == MEM_WO && !write);
}

// One piece of a region: through the data cache when the region may be
// cached, else straight through the stack with the region's attributes.
static int region_do_xfer(mem_region *region, CORE_ADDR memaddr, unsigned char *myaddr, int len,
                          int write)
{
  if (region->attrib.cache && target_dcache != nullptr) {
    // The callers read errno after a failure; do_xfer_memory clears it itself, so the cache path
    // has to do the same here.
    errno = 0;
    return dcache_xfer_memory(target_dcache, memaddr, myaddr, len, write);
  }
  return do_xfer_memory(memaddr, myaddr, len, write, &region->attrib);
}

// Splits the transfer where regions meet, since access mode and caching may differ from one to the
// next. Returns 0 when all of LEN was moved, otherwise an errno value, and no count of what was
// done.
static int region_xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write)
{
  while (len > 0) {
    mem_region *region = lookup_mem_region(memaddr);
    int reg_len = region_piece(region, memaddr, len);
    // A region that holds none of the transfer would never let it advance.
    if (region_refuses(region, write) || reg_len <= 0)
      return EIO;

    // One region's piece may take several transfers, since each may move fewer bytes than asked.
    while (reg_len > 0) {
      int res = region_do_xfer(region, memaddr, myaddr, reg_len, write);
      if (res <= 0) {
        // errno can still be 0 when the target simply moved nothing, and returning 0 would mean
        // success, so EIO takes its place.
        int err = errno != 0 ? errno : EIO;
        // A read that stops short leaves zeros for what it could not read.
        if (!write)
          memset(myaddr, 0, len);
        return err;
      }
      // By now MYADDR and LEN describe what is still missing, so a later failure zeroes the rest
      // and keeps the bytes already read.
      memaddr += res;
      myaddr += res;
      len -= res;
      reg_len -= res;
    }
  }
  return 0;
}

// Does one piece within one region and returns its length, so the caller learns how far it got.
// *ERR is set on every path: 0 along with a count, an errno value along with -1.
static int region_xfer_memory_partial(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write,
                                      int *err)
{
  if (len == 0) {
    *err = 0;
    return 0;
  }
  mem_region *region = lookup_mem_region(memaddr);
  int reg_len = region_piece(region, memaddr, len);
  if (region_refuses(region, write)) {
    *err = EIO;
    return -1;
  }
  int res = region_do_xfer(region, memaddr, myaddr, reg_len, write);
  if (res > 0) {
    *err = 0;
    return res;
  }
  *err = errno != 0 ? errno : EIO;
  return -1;
}

// Whether the top vector transfers memory through its own partial
// transfer rather than through to_xfer_memory.
static bool top_target_has_partial_xfer(void)
{
  // Compares function pointers. add_target gives default_partial_transfer to vectors that bring
  // nothing, so another value means a partial transfer of the vector's own.
  return target_stack_top != nullptr &&
         target_stack_top->to_xfer_partial != default_partial_transfer;
}

// A read that trust-readonly-sections lets the object file answer: the
// bytes of a read-only section from ADDR on (at most LEN), or 0 when the
// target has to be asked.  The targets with a partial transfer of their
// own (remote, native) never reach do_xfer_memory, so their reads take
// the short cut here.
static LONGEST readonly_section_read(CORE_ADDR addr, unsigned char *readbuf, LONGEST len)
{
  // READBUF is null for a write, which has to reach the target even in a read-only section.
  if (readbuf == nullptr || !trust_readonly_sections || !in_readonly_section(addr))
    return 0;
  // xfer_memory takes an int length, so a longer request is cut and the caller's loop asks for the
  // rest.
  int piece = len > INT_MAX ? INT_MAX : (int)len;
  int n = xfer_memory(addr, readbuf, piece, 0, nullptr, &current_target);
  // A failed file read becomes 0, which means ask the target and is not reported as an error.
  return n > 0 ? n : 0;
}

// The whole transfer through partial transfers, restarting at the top of
// the stack after every piece.
static int stack_xfer_memory(enum target_object object, const char *annex, ULONGEST offset,
                             LONGEST len, unsigned char *readbuf, const unsigned char *writebuf)
{
  // Nothing to move counts as success even with an empty stack, since this test comes before the
  // one for the stack.
  if (len == 0)
    return 0;
  if (target_stack_top == nullptr)
    return EIO;
  target_struct *t = target_stack_top;
  // A positive count advances, 0 goes one vector down and a negative one ends the transfer. Take
  // 100 bytes of which the top holds the first 60: it delivers 60, is asked again for the rest and
  // answers 0, and the vector beneath is then asked for the remaining 40.
  while (true) {
    // Cleared on each round, so that a failure reports the error of the vector just asked.
    errno = 0;
    LONGEST xfered = 0;
    // Tried at the top alone: further down, the same question for the same offset has already been
    // answered with 0.
    if (object == TARGET_OBJECT_MEMORY && t == target_stack_top)
      xfered = readonly_section_read((CORE_ADDR)offset, readbuf, len);
    if (xfered == 0)
      xfered = target_xfer_partial(t, object, annex, readbuf, writebuf, offset, len);
    // A vector that fails outright ends the walk; the ones beneath are tried only after a 0.
    if (xfered < 0)
      return errno != 0 ? errno : EIO;
    if (xfered > 0) {
      len -= xfered;
      if (len == 0)
        return 0;
      offset += xfered;
      if (readbuf != nullptr)
        readbuf += xfered;
      if (writebuf != nullptr)
        writebuf += xfered;
      t = target_stack_top;
      continue;
    }
    t = t->beneath;
    if (t == nullptr)
      return EIO;
  }
}

// All or nothing: returns LEN or -1, though bytes read before a failure stay in BUF. It keeps
// asking OPS and does not restart at the top of the stack as stack_xfer_memory does.
LONGEST target_read(target_struct *ops, enum target_object object, const char *annex,
                    unsigned char *buf, ULONGEST offset, LONGEST len)
{
  LONGEST xfered = 0;
  while (xfered < len) {
    LONGEST n =
        target_read_partial(ops, object, annex, buf + xfered, offset + xfered, len - xfered);
    // A count of 0 has to end the loop as well, or it would ask for the same bytes forever.
    if (n <= 0)
      return -1;
    xfered += n;
    // Lets the user interrupt a long transfer between two pieces.
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
  }
  return len;
}

// The write counterpart of target_read. A -1 does not tell how much was written, so earlier pieces
// may already be in the program.
LONGEST target_write(target_struct *ops, enum target_object object, const char *annex,
                     const unsigned char *buf, ULONGEST offset, LONGEST len)
{
  LONGEST xfered = 0;
  while (xfered < len) {
    LONGEST n =
        target_write_partial(ops, object, annex, buf + xfered, offset + xfered, len - xfered);
    if (n <= 0)
      return -1;
    xfered += n;
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
  }
  return len;
}

// Turns a short read into an error, so a caller that gets control back has all LEN bytes.
void get_target_memory(target_struct *ops, CORE_ADDR addr, unsigned char *buf, LONGEST len)
{
  if (target_read(ops, TARGET_OBJECT_MEMORY, nullptr, buf, addr, len) != len)
    memory_error(EIO, addr);
}

ULONGEST get_target_memory_unsigned(target_struct *ops, CORE_ADDR addr, int len)
{
  unsigned char buf[sizeof(ULONGEST)];
  // The limit is the size of ULONGEST. A larger LEN is a mistake of the caller and is stopped
  // before it could overrun BUF.
  if (len > (int)sizeof(buf))
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", __func__,
                   "len <= sizeof (buf)");
  get_target_memory(ops, addr, buf, len);
  return extract_unsigned_integer(buf, len);
}

// Returns the number of bytes stored, with the terminator counted when one was found, so reading
// "abc" gives 4. When LEN runs out or a read fails the text has no terminator, and the caller has
// to go by the count. A non-null STRING receives a heap buffer the caller must free, also after a
// failure; *ERRNOP is then non-zero.
int target_read_string(CORE_ADDR memaddr, char **string, int len, int *errnop)
{
  int buffer_allocated = 4;
  char *buffer = static_cast<char *>(xmalloc(buffer_allocated));
  char *bufptr = buffer;
  int errcode = 0;
  unsigned char buf[4];

  while (len > 0) {
    // Whole aligned words where the target allows; byte by byte where a
    // word reaches into memory it cannot read.
    int tlen = std::min(len, 4 - (int)(memaddr & 3));
    // From 0x1003 the first turn reads the word at 0x1000 and takes the 1 byte at offset 3; the
    // following turns start on a word and take up to 4.
    int offset = (int)(memaddr & 3);
    errcode = target_read_memory(memaddr & ~(CORE_ADDR)3, buf, 4);
    if (errcode != 0) {
      // The single byte lands in buf[0], hence the offset of 0. If this read works, errcode is 0
      // again and the failed word leaves no trace.
      tlen = 1;
      offset = 0;
      errcode = target_read_memory(memaddr, buf, 1);
      if (errcode != 0)
        break;
    }
    // Doubles as needed: 1 byte held and 4 coming make 5, so 4 becomes 8. BUFPTR is computed anew
    // because xrealloc may move the block.
    if (bufptr - buffer + tlen > buffer_allocated) {
      int used = (int)(bufptr - buffer);
      while (used + tlen > buffer_allocated)
        buffer_allocated *= 2;
      buffer = static_cast<char *>(xrealloc(buffer, buffer_allocated));
      bufptr = buffer + used;
    }
    bool done = false;
    for (int i = 0; i < tlen; i++) {
      *bufptr++ = (char)buf[i + offset];
      // Tested after the byte was stored, so the terminator is part of the buffer and of the
      // count.
      if (buf[i + offset] == '\0') {
        done = true;
        break;
      }
    }
    if (done)
      break;
    memaddr += tlen;
    len -= tlen;
  }
  if (errnop != nullptr)
    *errnop = errcode;
  if (string != nullptr)
    *string = buffer;
  else
    xfree(buffer);
  return (int)(bufptr - buffer);
}

// Returns 0 or an errno value. The top vector decides the path: one with its own partial transfer
// is served through the stack, past the memory regions and the data cache, while another goes by
// the regions' modes and may use the cache.
int target_read_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len)
{
  if (top_target_has_partial_xfer())
    return stack_xfer_memory(TARGET_OBJECT_MEMORY, nullptr, memaddr, len, myaddr, nullptr);
  return region_xfer_memory(memaddr, myaddr, len, 0);
}

// Forks on the top vector as target_read_memory does, so reads and writes of one address take the
// same path.
int target_write_memory(CORE_ADDR memaddr, const unsigned char *myaddr, int len)
{
  if (top_target_has_partial_xfer())
    return stack_xfer_memory(TARGET_OBJECT_MEMORY, nullptr, memaddr, len, nullptr, myaddr);
  // The transfer routines take a modifiable buffer but do not change it
  // when writing.
  return region_xfer_memory(memaddr, const_cast<unsigned char *>(myaddr), len, 1);
}

// One piece through the top vector's own partial transfer.
static int stack_xfer_memory_partial(CORE_ADDR memaddr, unsigned char *readbuf,
                                     const unsigned char *writebuf, int len, int *err)
{
  errno = 0;
  LONGEST xfered = readonly_section_read(memaddr, readbuf, len);
  // Asks the top vector and does not walk down when it has nothing. A count of 0 is reported as a
  // failure, so a caller that loops on the result cannot get stuck.
  if (xfered == 0)
    xfered = target_xfer_partial(target_stack_top, TARGET_OBJECT_MEMORY, nullptr, readbuf, writebuf,
                                 memaddr, len);
  if (xfered > 0) {
    *err = 0;
    return (int)xfered;
  }
  *err = errno != 0 ? errno : EIO;
  return -1;
}

// Serves callers that can use a short answer: returns the count with *ERR 0, or -1 with an errno
// value. target_read_memory insists on all of LEN instead.
int target_read_memory_partial(CORE_ADDR memaddr, unsigned char *buf, int len, int *err)
{
  if (top_target_has_partial_xfer())
    return stack_xfer_memory_partial(memaddr, buf, nullptr, len, err);
  return region_xfer_memory_partial(memaddr, buf, len, 0, err);
}

int target_write_memory_partial(CORE_ADDR memaddr, const unsigned char *buf, int len, int *err)
{
  if (top_target_has_partial_xfer())
    return stack_xfer_memory_partial(memaddr, nullptr, buf, len, err);
  return region_xfer_memory_partial(memaddr, const_cast<unsigned char *>(buf), len, 1, err);
}

// ---------------------------------------------------------------------------
// Commands.

static void info_target_command(char *, int)
{
  if (symfile_objfile != nullptr)
    printf_unfiltered("Symbols from \"%s\".\n", symfile_objfile->name);
  int has_all_mem = 0;
  for (target_struct *t = target_stack_top; t != nullptr; t = t->beneath) {
    // Vectors without memory are left out, and so is the dummy target by its stratum.
    if (!t->to_has_memory || t->to_stratum <= dummy_stratum)
      continue;
    // Printed above a vector that lies beneath one with all memory, because the walk in
    // do_xfer_memory stops at that one.
    if (has_all_mem)
      printf_unfiltered("\tWhile running this, KIV does not access memory from...\n");
    printf_unfiltered("%s:\n", t->to_longname);
    t->to_files_info(t);
    has_all_mem = t->to_has_all_memory;
  }
}

static void do_monitor_command(char *cmd, int)
{
  // Support is recognised by comparing the slot with its default. Under tracing the slot holds the
  // wrapper, so the saved copy has to be compared instead; otherwise each traced target would seem
  // to support the command.
  if (current_target.to_rcmd == wrong_target_rcmd ||
      (current_target.to_rcmd == debug_to_rcmd && traced_target.to_rcmd == wrong_target_rcmd))
    error("\"monitor\" command not supported by this target.\n");
  current_target.to_rcmd(cmd, kiv_stdtarg);
}

void initialize_targets(void)
{
  dummy_target = target_struct{};
  dummy_target.to_shortname = "None";
  dummy_target.to_longname = "None";
  dummy_target.to_doc = "";
  // With these two, "attach" and "run" work on an otherwise empty stack: they search the registry
  // for the one target that can run programs.
  dummy_target.to_attach = find_default_attach;
  dummy_target.to_create_inferior = find_default_create_inferior;
  dummy_target.to_pid_to_str = normal_pid_to_str;
  dummy_target.to_find_memory_regions = no_target_error_regions;
  dummy_target.to_make_corefile_notes = no_target_error_notes;
  // Set by hand because the dummy does not pass through add_target, which would fill this slot.
  dummy_target.to_xfer_partial = default_partial_transfer;
  dummy_target.to_stratum = dummy_stratum;
  // Must be in place before push_target, which refuses a vector without it.
  dummy_target.to_magic = OPS_MAGIC;

  // Run on a fresh command table: no "target" prefix yet, and the stack
  // starts with the dummy target alone.
  targetlist = nullptr;
  target_prefix_made = false;
  target_stack_top = nullptr;
  push_target(&dummy_target);

  // Values reach the program's memory through the stack.
  value_target.read_memory = target_read_memory;
  value_target.write_memory = target_write_memory;
  value_target.has_execution = target_has_execution;
  // Tells observers that the program's state was changed through a value, naming the merged vector
  // and not a single target.
  value_target.target_changed = [] { observer_notify_target_changed(&current_target); };

  // "target" exists from start-up on, before any target registers.
  make_target_prefix();

  add_info("target", info_target_command,
           "Names of targets and files being debugged.\n"
           "Shows the entire stack of targets currently in use (including the exec-file,\n"
           "core-file, and process, if any), as well as the symbol file name.");
  add_info("files", info_target_command,
           "Names of targets and files being debugged.\n"
           "Shows the entire stack of targets currently in use (including the exec-file,\n"
           "core-file, and process, if any), as well as the symbol file name.");

  // The wrappers are laid when a vector is pushed or target_vector_changed is called, hence the
  // delay the help text mentions. target_xfer_partial tests the level on each call and follows a
  // change at once.
  add_setshow_zinteger_cmd("target", class_maintenance, &target_trace_level,
                           "Set target debugging.", "Show target debugging.",
                           "When non-zero, target debugging is enabled.  Higher numbers are more\n"
                           "verbose.  Changes do not take effect until the next \"run\" or "
                           "\"target\"\ncommand.",
                           nullptr, nullptr, nullptr, &setdebuglist, &showdebuglist);

  add_setshow_boolean_cmd(
      "trust-readonly-sections", class_support, &trust_readonly_sections,
      "Set mode for reading from readonly sections.",
      "Show mode for reading from readonly sections.",
      "When this mode is on, memory reads from readonly sections (such as .text)\n"
      "will be read from the object file instead of from the target.  This will\n"
      "result in significant performance improvement for remote targets.",
      "Mode for reading from readonly sections is %s.", nullptr, nullptr, &setlist, &showlist);

  add_com("monitor", class_obscure, do_monitor_command,
          "Send a command to the remote monitor (remote targets only).");

  // Made once; calling this routine again keeps the existing cache.
  if (target_dcache == nullptr)
    target_dcache = dcache_init();
}
