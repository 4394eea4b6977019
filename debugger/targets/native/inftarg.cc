// The native child target: ptrace primitives, the target vector, attach and
// detach, resuming and word-wise memory transfer.

#include "debugger/targets/native/inftarg.h"

#include "debugger/targets/auxv.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/native/fork-child.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/targets/native/inflow-inferior.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/targets/native/linux-nat-events.h"
#include "debugger/targets/native/linux-nat.h"
#include "debugger/targets/memattr.h"
#include "debugger/command/observer.h"
#include "debugger/targets/regcache.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts, attaches to, resumes and reads a local process, and gathers these operations in one
// target vector, deprecated_child_ops. Kernel requests go through call_ptrace and the replaceable
// native_ptrace pointer, apart from the host probe, which calls the kernel directly. A run goes
// from child_create_inferior through fork_inferior to child_ptrace_him, which pushes the vector
// before using operations through current_target. Attach and detach mirror each other: both change
// attach_flag, inferior_ptid and the target stack only after ptrace has succeeded. Waiting,
// killing and fork following are slots filled from linux-nat-events.
target_struct deprecated_child_ops;

// The default behind native_ptrace. Address and data are widened or narrowed through uintptr_t
// first, so the conversion to a pointer is always made from an integer of pointer size.
static long host_ptrace(int request, int pid, CORE_ADDR addr, long data)
{
  return ptrace((enum __ptrace_request)request, (pid_t)pid, (void *)(uintptr_t)addr,
                (void *)(uintptr_t)data);
}

static int host_waitpid(int pid, int *status, int options)
{
  return waitpid(pid, status, options);
}

native_ptrace_ftype native_ptrace = host_ptrace;
native_waitpid_ftype native_waitpid = host_waitpid;

// Looks the pointer up at each call, so a replacement takes effect at once. errno is passed
// through untouched, and callers that peek at memory depend on it.
long call_ptrace(int request, int pid, CORE_ADDR addr, long data)
{
  return native_ptrace(request, pid, addr, data);
}

int attach(int pid)
{
  // Success leaves errno as it was, so it has to be zero beforehand for the test below to mean
  // anything.
  errno = 0;
  call_ptrace(PTRACE_ATTACH, pid, 0, 0);
  if (errno != 0)
    perror_with_name("ptrace");
  // Reached only when the kernel accepted the attach; child_files_info reads this flag to say
  // "attached" rather than "child".
  attach_flag = 1;
  return pid;
}

// Works on inferior_ptid, so callers must clear that variable afterwards and not before. Signal 0
// lets the process go on without any signal.
void detach(int signal)
{
  errno = 0;
  call_ptrace(PTRACE_DETACH, ptid_get_pid(inferior_ptid), 1, signal);
  if (errno != 0)
    perror_with_name("ptrace");
  attach_flag = 0;
}

int parse_attach_pid(const char *args)
{
  char *end;
  // strtol reports overflow only through errno and does not clear it on success, so a stale ERANGE
  // would reject a good number.
  errno = 0;
  // The value stays a long until the range test has passed; narrowing it first could turn an
  // oversized number into the id of some other process. "12abc" gives 12, while "abc" leaves end
  // at args and is refused.
  long pid = strtol(args, &end, 0);
  // A number too large for a pid names no process.
  if (end == args || errno == ERANGE || pid < 0 || pid > INT32_MAX)
    error("Illegal process-id: %s\n", args);
  return (int)pid;
}

void child_attach(char *args, int from_tty)
{
  if (args == nullptr)
    error_no_arg("process-id to attach");
  int pid = parse_attach_pid(args);
  // Checked before any ptrace call, since a process cannot trace itself.
  if (pid == getpid())
    error("I refuse to debug myself!");
  if (from_tty) {
    char *exec_file = get_exec_file(0);
    if (exec_file != nullptr)
      printf_unfiltered("Attaching to program: %s, %s\n", exec_file,
                        target_pid_to_str(pid_to_ptid(pid)));
    else
      printf_unfiltered("Attaching to %s\n", target_pid_to_str(pid_to_ptid(pid)));
    kiv_flush(kiv_stdout);
  }
  // Must come before the two lines below: if it raises an error, inferior_ptid and the target
  // stack still describe the state before the command.
  attach(pid);
  inferior_ptid = pid_to_ptid(pid);
  push_target(&deprecated_child_ops);
}

void child_detach(char *args, int from_tty)
{
  if (from_tty) {
    char *exec_file = get_exec_file(0);
    printf_unfiltered("Detaching from program: %s, %s\n", exec_file ? exec_file : "",
                      target_pid_to_str(inferior_ptid));
    kiv_flush(kiv_stdout);
  }
  // The optional argument is a host signal number to deliver on the way out: "9" passes 9, while
  // no argument or text without leading digits passes 0.
  int sig = args != nullptr ? atoi(args) : 0;
  detach(sig);
  // Cleared only now because both the message and detach read it.
  inferior_ptid = null_ptid;
  unpush_target(&deprecated_child_ops);
}

// Handed to fork_inferior to run on the child's side, since PTRACE_TRACEME makes the calling
// process a tracee of its parent.
static void child_traceme(void)
{
  call_ptrace(PTRACE_TRACEME, 0, 0, 0);
}

static std::vector<void (*)(ptid_t)> post_startup_hooks;

void add_child_post_startup_hook(void (*hook)(ptid_t ptid))
{
  post_startup_hooks.push_back(hook);
}

// Event reporting is switched on before the hooks run, so a hook may resume or inspect a process
// whose fork and exec events are already enabled.
static void child_post_startup_inferior(ptid_t ptid)
{
  linux_child_post_startup_inferior(ptid);
  for (auto hook : post_startup_hooks)
    hook(ptid);
}

static std::vector<void (*)(int)> post_attach_hooks;

void add_child_post_attach_hook(void (*hook)(int pid))
{
  post_attach_hooks.push_back(hook);
}

// The attach counterpart of child_post_startup_inferior, with the same order: event options first,
// then the hooks as they were added.
static void child_post_attach_inferior(int pid)
{
  child_post_attach(pid);
  for (auto hook : post_attach_hooks)
    hook(pid);
}

// Empty because this target needs no handshake with the new process, but the slot must still be
// callable: child_ptrace_him invokes it without a test.
static void child_acknowledge_created_inferior(int)
{
}

// The debugger's side of the start-up, given to fork_inferior. The push comes first because the
// next calls are looked up in current_target; the post-startup step comes last because setting
// ptrace options needs a stopped tracee, which startup_inferior provides.
static void child_ptrace_him(int pid)
{
  push_target(&deprecated_child_ops);
  current_target.to_acknowledge_created_inferior(pid);
  startup_inferior(2);
  current_target.to_post_startup_inferior(pid_to_ptid(pid));
}

void child_create_inferior(char *exec_file, char *allargs, char **env, int from_tty)
{
  fork_inferior(exec_file, allargs, env, child_traceme, child_ptrace_him);
  // Observers hear of the new process after its start-up is complete and before proceed is asked
  // to set it running.
  observer_notify_inferior_created(&current_target, from_tty);
  proceed((CORE_ADDR)-1, TARGET_SIGNAL_0, 0);
}

// The i386 system-call numbers of the two signal-return calls.
enum { SYS_SIGRETURN = 119, SYS_RT_SIGRETURN = 173 };

void child_resume(ptid_t ptid, int step, enum target_signal signal)
{
  int pid = ptid_get_pid(ptid);
  // A pid of -1 names no particular process, and ptrace needs a real one, so the current inferior
  // is resumed.
  if (pid == -1)
    pid = ptid_get_pid(inferior_ptid);
  int request = PTRACE_CONT;
  if (step) {
    request = PTRACE_SINGLESTEP;
    // Stepping into sigreturn would run the handler's caller at full speed:
    // the kernel restores the flags saved with the signal.  Put the trap
    // flag into that saved copy so the step ends where sigreturn returns.
    // The system call number is looked at first: it is in the registers
    // the stop fetched already, while the instruction is a read of the
    // program's memory.
    ULONGEST syscall = read_register_pid(0, pid_to_ptid(pid));
    unsigned char buf[2];
    // Both tests are needed: register 0 may hold 119 or 173 by chance, and only the bytes cd 80,
    // the int $0x80 instruction, show that a system call is about to be made. The && order also
    // spares ordinary steps the memory reads.
    if ((syscall == SYS_SIGRETURN || syscall == SYS_RT_SIGRETURN) &&
        deprecated_read_memory_nobpt(read_pc_pid(pid_to_ptid(pid)), buf, 2) == 0 &&
        buf[0] == 0xcd && buf[1] == 0x80) {
      // Register 4 is the stack pointer, from which the saved register block is located. For the
      // plain call the block starts right at it; for the rt call the word at sp + 8 points to a
      // structure holding the block 20 bytes in.
      CORE_ADDR sp = read_register(4);
      CORE_ADDR addr = sp;
      if (syscall == SYS_RT_SIGRETURN)
        addr = (CORE_ADDR)read_memory_integer(sp + 8, 4) + 20;
      // The saved flags lie 64 bytes into the block. With sp 0xbffff000 the plain call gives
      // 0xbffff040; an rt call whose word at sp + 8 is 0xbffff100 gives 0xbffff100 + 20 + 64 =
      // 0xbffff154.
      addr += 64;
      unsigned char flags[4];
      read_memory(addr, flags, 4);
      // i386 is little-endian, so bit 8 of the word is bit 0 of the second byte; the other saved
      // flags keep their values.
      flags[1] |= 0x01; // 0x100, the trap flag
      write_memory(addr, flags, 4);
    }
  }
  // Continue and step return -1 only on failure, so no errno test is needed here, unlike for the
  // peek requests. Linux ignores the address argument of both. The signal is translated because
  // the debugger's numbering is its own.
  if (call_ptrace(request, pid, 1, target_signal_to_host(signal)) == -1)
    perror_with_name("ptrace");
}

// The inferior's word: i386 ptrace moves 4 bytes at a time.
typedef uint32_t child_word;

// Returns len when everything was moved and 0 when any word failed or len is not positive; it does
// not report a partial count.
int child_xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write, mem_attrib *,
                      target_struct *)
{
  if (len <= 0)
    return 0;
  const CORE_ADDR size = sizeof(child_word);
  // Size is a power of two and unsigned, so -size is a mask that clears the low bits. For memaddr
  // 0x1003 and len 6, addr is 0x1000, offset is 3 and count is (3 + 6 + 3) / 4 = 3, covering the
  // words at 0x1000, 0x1004 and 0x1008.
  CORE_ADDR addr = memaddr & -size;
  CORE_ADDR offset = memaddr - addr;
  int count = (int)((offset + (CORE_ADDR)len + size - 1) / size);
  int pid = ptid_get_pid(inferior_ptid);
  std::vector<child_word> buffer(count);

  if (write) {
    // Whole words go back, so a word the caller covers only in part is read
    // first: the first one when the write starts inside it, the last one
    // when the write ends inside it.
    if (offset != 0 || len < (int)size)
      buffer[0] = (child_word)call_ptrace(PTRACE_PEEKTEXT, pid, addr, 0);
    // With one word the read above already covers both ends. In the 0x1003 example the end is
    // 0x1009, one byte into the third word, so that word's other three bytes must be fetched to
    // survive the write.
    if (count > 1 && (memaddr + len) % size != 0)
      buffer[count - 1] =
          (child_word)call_ptrace(PTRACE_PEEKTEXT, pid, addr + (count - 1) * size, 0);
    memcpy((char *)buffer.data() + offset, myaddr, len);
    for (int i = 0; i < count; i++, addr += size) {
      errno = 0;
      call_ptrace(PTRACE_POKEDATA, pid, addr, (long)buffer[i]);
      if (errno != 0) {
        // Text pages may refuse a data write on some kernels.
        errno = 0;
        call_ptrace(PTRACE_POKETEXT, pid, addr, (long)buffer[i]);
      }
      if (errno != 0)
        return 0;
    }
  } else {
    for (int i = 0; i < count; i++, addr += size) {
      // A peek returns the word itself, and a word of all one bits looks like the -1 of a failure.
      // Only errno tells them apart, so it is cleared before each call.
      errno = 0;
      buffer[i] = (child_word)call_ptrace(PTRACE_PEEKTEXT, pid, addr, 0);
      if (errno != 0)
        return 0;
      QUIT;
    }
    // Copied only after the last word has arrived, so a failed read leaves the caller's buffer
    // unchanged.
    memcpy(myaddr, (char *)buffer.data() + offset, len);
  }
  return len;
}

// Memory requests become child_xfer_memory calls, with the offset as the address; a failure there
// comes back as 0, whereas -1 means the request is not handled here. If both buffers are given,
// the read wins. Casting away const is harmless because a write only copies out of the buffer.
LONGEST child_xfer_partial(target_struct *ops, enum target_object object, const char *annex,
                           void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len)
{
  switch (object) {
  case TARGET_OBJECT_MEMORY:
    if (readbuf != nullptr)
      return child_xfer_memory((CORE_ADDR)offset, (unsigned char *)readbuf, (int)len, 0, nullptr,
                               ops);
    if (writebuf != nullptr)
      return child_xfer_memory((CORE_ADDR)offset, (unsigned char *)writebuf, (int)len, 1, nullptr,
                               ops);
    return -1;
  case TARGET_OBJECT_AUXV:
    return procfs_xfer_auxv(ops, object, annex, readbuf, writebuf, offset, len);
  default: return -1;
  }
}

int child_has_exited(int, int wait_status, int *exit_status)
{
  if (WIFEXITED(wait_status)) {
    *exit_status = WEXITSTATUS(wait_status);
    return 1;
  }
  if (WIFSIGNALED(wait_status)) {
    *exit_status = 0;
    return 1;
  }
  // A stopped process leaves *exit_status unwritten, so the caller may use it only when 1 is
  // returned.
  return 0;
}

// -1 until the host has been probed, then 0 or 1 for the rest of the session.
static int probe_result = -1;

// Uses fork, ptrace and waitpid directly, so replacing native_ptrace or native_waitpid does not
// change the answer. The result is set to 0 before the fork, so a failed fork is also remembered
// as a refusal. The child leaves through _exit, which does not flush its copy of the debugger's
// buffered output.
int native_ptrace_usable(void)
{
  if (probe_result != -1)
    return probe_result;
  // A child asks to be traced and reports whether the kernel agreed.  An
  // emulator without process tracing refuses.
  probe_result = 0;
  pid_t pid = fork();
  if (pid == 0)
    _exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR)
      ;
    probe_result = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return probe_result;
}

static void child_open(char *, int)
{
  error("Use the \"run\" command to start a Unix child process.");
}

static void child_prepare_to_store(void)
{
}

static void child_files_info(target_struct *)
{
  printf_unfiltered("\tUsing the running image of %s %s.\n", attach_flag ? "attached" : "child",
                    target_pid_to_str(inferior_ptid));
}

// Shared by the fork, vfork and exec slots. There is nothing to undo, because event reporting is a
// ptrace option set once for the process and not per catchpoint.
static int child_remove_catchpoint(int)
{
  return 0;
}

static int child_reported_exec_events_per_exec_call(void)
{
  return 1;
}

static void child_mourn_inferior(void)
{
  unpush_target(&deprecated_child_ops);
  generic_mourn_inferior();
}

static int child_can_run(void)
{
  return native_ptrace_usable();
}

static int child_thread_alive(ptid_t ptid)
{
  // Signal 0 delivers nothing and only checks that the process can be signalled. An exited process
  // that has not been waited for still counts as alive.
  return kill(ptid_get_pid(ptid), 0) != -1;
}

static char *child_pid_to_str(ptid_t ptid)
{
  return normal_pid_to_str(ptid);
}

static void child_stop(void)
{
  // The negative number addresses the whole process group, so processes the program started in its
  // group are interrupted as well.
  kill(-inferior_process_group, SIGINT);
}

static symtab_and_line *child_enable_exception_callback(enum exception_event_kind, int)
{
  return nullptr;
}

static exception_event_record *child_get_current_exception_event(void)
{
  return nullptr;
}

// Gives each operation its slot. child_wait, kill_inferior and child_follow_fork come from
// linux-nat-events, the terminal operations from inflow-inferior, and the register transfer is
// left for the Linux native start-up to install.
static void init_child_ops(void)
{
  target_struct &t = deprecated_child_ops;
  t.to_shortname = "child";
  t.to_longname = "Unix child process";
  t.to_doc = "Unix child process (started by the \"run\" command).";
  t.to_open = child_open;
  t.to_attach = child_attach;
  t.to_post_attach = child_post_attach_inferior;
  t.to_detach = child_detach;
  t.to_resume = child_resume;
  t.to_wait = child_wait;
  t.to_prepare_to_store = child_prepare_to_store;
  t.to_xfer_memory = child_xfer_memory;
  t.to_xfer_partial = child_xfer_partial;
  t.to_files_info = child_files_info;
  t.to_insert_breakpoint = memory_insert_breakpoint;
  t.to_remove_breakpoint = memory_remove_breakpoint;
  t.to_terminal_init = terminal_init_inferior;
  t.to_terminal_inferior = terminal_inferior;
  t.to_terminal_ours_for_output = terminal_ours_for_output;
  t.to_terminal_ours = terminal_ours;
  t.to_terminal_save_ours = terminal_save_ours;
  t.to_terminal_info = child_terminal_info;
  t.to_kill = kill_inferior;
  t.to_create_inferior = child_create_inferior;
  t.to_post_startup_inferior = child_post_startup_inferior;
  t.to_acknowledge_created_inferior = child_acknowledge_created_inferior;
  t.to_insert_fork_catchpoint = child_insert_fork_catchpoint;
  t.to_remove_fork_catchpoint = child_remove_catchpoint;
  t.to_insert_vfork_catchpoint = child_insert_vfork_catchpoint;
  t.to_remove_vfork_catchpoint = child_remove_catchpoint;
  t.to_insert_exec_catchpoint = child_insert_exec_catchpoint;
  t.to_remove_exec_catchpoint = child_remove_catchpoint;
  t.to_follow_fork = child_follow_fork;
  t.to_reported_exec_events_per_exec_call = child_reported_exec_events_per_exec_call;
  t.to_has_exited = child_has_exited;
  t.to_mourn_inferior = child_mourn_inferior;
  t.to_can_run = child_can_run;
  t.to_thread_alive = child_thread_alive;
  t.to_pid_to_str = child_pid_to_str;
  t.to_stop = child_stop;
  t.to_enable_exception_callback = child_enable_exception_callback;
  t.to_get_current_exception_event = child_get_current_exception_event;
  t.to_stratum = process_stratum;
  t.to_has_all_memory = 1;
  t.to_has_memory = 1;
  t.to_has_stack = 1;
  t.to_has_registers = 1;
  t.to_has_execution = 1;
  t.to_magic = OPS_MAGIC;
}

// The user area of an i386 process, in bytes.
enum { USER_AREA_SIZE = 284 };

// Whether the native child is on the target stack.
static int child_is_pushed(void)
{
  for (target_struct *t = target_stack_top; t != nullptr; t = find_target_beneath(t))
    if (t == &deprecated_child_ops)
      return 1;
  return 0;
}

// Dumps the area one 4-byte word at a time, six words to a row. 284 bytes are 71 words: eleven
// full rows, then one at offset 264 with five words.
static void udot_info(char *, int)
{
  // Only a traced local process has a kernel user area to read.
  if (!target_has_execution() || !child_is_pushed())
    error("The program is not being run.");
  int pid = ptid_get_pid(inferior_ptid);
  for (int offset = 0; offset < USER_AREA_SIZE; offset += 4) {
    if (offset % 24 == 0) {
      if (offset != 0)
        printf_filtered("\n");
      printf_filtered("%s:", paddr(offset));
    }
    // The word read may itself be -1, so errno decides, as in child_xfer_memory.
    errno = 0;
    long word = call_ptrace(PTRACE_PEEKUSER, pid, offset, 0);
    if (errno != 0) {
      char what[64];
      // Starts with a newline because the failure may come in the middle of a printed row.
      snprintf(what, sizeof what, "\nreading user struct at offset 0x%x", offset);
      perror_with_name(what);
    }
    printf_filtered(" 0x%08x", (unsigned)word);
  }
  printf_filtered("\n");
}

void _initialize_infptrace(void)
{
  add_info("udot", udot_info, "Print contents of kernel ``struct user'' for current child.");
}

void _initialize_inftarg(void)
{
  // Done on every host, and before registration, so that whoever finds the vector sees its slots
  // filled.
  init_child_ops();
#if defined(__i386__)
  // The vector drives i386 processes only: a debugger built for another
  // host has nothing it can run here.
  add_target(&deprecated_child_ops);
  // The LWP layer beneath, and the thread layer pushed above the child
  // when a program uses the thread library.
  _initialize_linux_nat();
#endif
}
