// The target stack: the operations through which the debugger reaches the
// program it debugs.  Each kind of target (the executable file, a core
// file, a live process, a thread layer, a remote stub) supplies a target
// vector; the active ones are stacked by stratum, and after every change
// of the stack the merged vector current_target is rebuilt: each slot
// comes from the topmost vector that supplies it, and the operations no
// vector supplies get fixed defaults.  The rest of the debugger calls
// through current_target.
#ifndef DEBUGGER_TARGET_H
#define DEBUGGER_TARGET_H

#include "debugger/targets/inferior.h"
#include "debugger/targets/run/signals.h"
#include "debugger/base/utils.h" // CORE_ADDR, LONGEST, ULONGEST

struct kox;
struct mem_attrib;
struct objfile;
struct section_table;
struct symtab_and_line;
struct thread_info;
struct ui_file;
struct exception_event_record;
struct target_struct;

// Every valid target vector carries this in to_magic.
enum { OPS_MAGIC = 3840 };

// Where a vector sits on the stack; strata never increase going down.
enum strata {
  dummy_stratum = 0,   // the bottom target
  file_stratum = 1,    // the executable file
  core_stratum = 2,    // a core file
  process_stratum = 4, // a live process: native child, remote targets
  thread_stratum = 5   // a thread layer above a process target
};

// What to_wait reports.
enum target_waitkind {
  TARGET_WAITKIND_EXITED = 0,    // value: exit code
  TARGET_WAITKIND_STOPPED = 1,   // value: target signal
  TARGET_WAITKIND_SIGNALLED = 2, // value: the target signal that killed it
  TARGET_WAITKIND_LOADED = 3,
  TARGET_WAITKIND_FORKED = 4,  // value: the new process's pid
  TARGET_WAITKIND_VFORKED = 5, // value: pid
  TARGET_WAITKIND_EXECD = 6,   // value: path of the new program, owned by the receiver
  TARGET_WAITKIND_SYSCALL_ENTRY = 7,
  TARGET_WAITKIND_SYSCALL_RETURN = 8,
  TARGET_WAITKIND_SPURIOUS = 9,
  TARGET_WAITKIND_IGNORE = 10 // nothing to report; wait again
};

struct target_waitstatus {
  enum target_waitkind kind;
  union {
    int integer;
    enum target_signal sig;
    int related_pid;
    char *execd_pathname;
    int syscall_id;
  } value;
};

// The objects of partial transfers (to_xfer_partial).
enum target_object {
  TARGET_OBJECT_KOD = 0,     // kernel-object display queries
  TARGET_OBJECT_R_QUERY = 1, // answered by the remote targets only
  TARGET_OBJECT_MEMORY = 2,  // offset = address
  TARGET_OBJECT_AUXV = 4,    // the auxiliary vector
  TARGET_OBJECT_WCOOKIE = 5  // the stack-protection cookie
};

// Events handed to the callback of to_async.
enum inferior_event_type {
  INF_EVENT_QUIT_REQUEST = 0,
  INF_EVENT_REGULAR = 1,
  INF_EVENT_ERROR = 2,
  INF_EVENT_TIMER = 3,
  INF_EVENT_EXEC_COMPLETE = 4,
  INF_EVENT_EXEC_CONTINUE = 5
};

// The exception events to_enable_exception_callback can catch.
enum exception_event_kind { EX_EVENT_THROW = 1, EX_EVENT_CATCH = 2 };

// The callback of to_find_memory_regions: (address, size, read, write,
// execute, data) -> 0 to go on.
typedef int find_memory_region_ftype(CORE_ADDR addr, unsigned long size, int read, int write,
                                     int exec, void *data);

// A partial transfer of OBJECT: the count moved (> 0), 0 at the end of
// the object, -1 on failure.
typedef LONGEST target_xfer_partial_ftype(target_struct *ops, enum target_object object,
                                          const char *annex, void *readbuf, const void *writebuf,
                                          ULONGEST offset, LONGEST len);

// A target vector.  A null operation or a zero value means "not
// supplied".  The 81 slots keep this order: identity (0-4), operations
// (5-62, with the value slot to_watchpoint_flag at 27), the stratum and
// capability flags (63-69), the section table (70-71), asynchronous
// execution (72-75), core files and threads (76-78), partial transfer
// (79) and the magic number (80).
struct target_struct {
  target_struct *beneath;
  const char *to_shortname;
  const char *to_longname;
  const char *to_doc;
  void *to_private_data;
  void (*to_open)(char *args, int from_tty);
  void (*to_close_self)(target_struct *self, int quitting);
  void (*to_close)(int quitting);
  void (*to_attach)(char *args, int from_tty);
  void (*to_post_attach)(int pid);
  void (*to_detach)(char *args, int from_tty);
  void (*to_disconnect)(char *args, int from_tty);
  void (*to_resume)(ptid_t ptid, int step, enum target_signal);
  ptid_t (*to_wait)(ptid_t ptid, target_waitstatus *status);
  void (*to_fetch_registers)(int regno);
  void (*to_store_registers)(int regno);
  void (*to_prepare_to_store)(void);
  // Bytes moved (> 0), or 0 or less with errno set.
  int (*to_xfer_memory)(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write,
                        mem_attrib *attrib, target_struct *target);
  void (*to_files_info)(target_struct *target);
  int (*to_insert_breakpoint)(CORE_ADDR addr, unsigned char *shadow);
  int (*to_remove_breakpoint)(CORE_ADDR addr, unsigned char *shadow);
  int (*to_can_use_hw_breakpoint)(int kind, int count, int other);
  int (*to_insert_hw_breakpoint)(CORE_ADDR addr, unsigned char *shadow);
  int (*to_remove_hw_breakpoint)(CORE_ADDR addr, unsigned char *shadow);
  int (*to_remove_watchpoint)(CORE_ADDR addr, int len, int type);
  int (*to_insert_watchpoint)(CORE_ADDR addr, int len, int type);
  int (*to_stopped_by_watchpoint)(void);
  int to_watchpoint_flag;
  int (*to_stopped_data_address)(target_struct *target, CORE_ADDR *addr_p);
  int (*to_region_size_ok_for_hw_watchpoint)(int byte_count);
  void (*to_terminal_init)(void);
  void (*to_terminal_inferior)(void);
  void (*to_terminal_ours_for_output)(void);
  void (*to_terminal_ours)(void);
  void (*to_terminal_save_ours)(void);
  void (*to_terminal_info)(char *args, int from_tty);
  void (*to_kill)(void);
  void (*to_load)(char *args, int from_tty);
  int (*to_lookup_symbol)(char *name, CORE_ADDR *addr_p);
  void (*to_create_inferior)(char *exec_file, char *args, char **env, int from_tty);
  void (*to_post_startup_inferior)(ptid_t ptid);
  void (*to_acknowledge_created_inferior)(int pid);
  int (*to_insert_fork_catchpoint)(int pid);
  int (*to_remove_fork_catchpoint)(int pid);
  int (*to_insert_vfork_catchpoint)(int pid);
  int (*to_remove_vfork_catchpoint)(int pid);
  int (*to_follow_fork)(int follow_child);
  int (*to_insert_exec_catchpoint)(int pid);
  int (*to_remove_exec_catchpoint)(int pid);
  int (*to_reported_exec_events_per_exec_call)(void);
  int (*to_has_exited)(int pid, int wait_status, int *exit_status);
  void (*to_mourn_inferior)(void);
  int (*to_can_run)(void);
  void (*to_notice_signals)(ptid_t ptid);
  int (*to_thread_alive)(ptid_t ptid);
  void (*to_find_new_threads)(void);
  char *(*to_pid_to_str)(ptid_t ptid);
  char *(*to_extra_thread_info)(thread_info *info);
  void (*to_stop)(void);
  void (*to_rcmd)(char *command, ui_file *output);
  symtab_and_line *(*to_enable_exception_callback)(enum exception_event_kind kind, int enable);
  exception_event_record *(*to_get_current_exception_event)(void);
  char *(*to_pid_to_exec_file)(int pid);
  enum strata to_stratum;
  int to_has_all_memory;
  int to_has_memory;
  int to_has_stack;
  int to_has_registers;
  int to_has_execution;
  int to_has_thread_control;
  section_table *to_sections;
  section_table *to_sections_end;
  int (*to_can_async_p)(void);
  int (*to_is_async_p)(void);
  void (*to_async)(void (*callback)(enum inferior_event_type event, void *context), void *context);
  int to_async_mask_value;
  int (*to_find_memory_regions)(find_memory_region_ftype *func, void *data);
  char *(*to_make_corefile_notes)(kox *obfd, int *note_size);
  CORE_ADDR (*to_get_thread_local_address)(ptid_t ptid, objfile *objfile, CORE_ADDR offset);
  target_xfer_partial_ftype *to_xfer_partial;
  int to_magic;
};

// The merged vector of the current stack; its beneath is the top vector.
extern target_struct current_target;
// Every registered vector, in registration order (never shrinks).
extern target_struct **target_structs;
extern unsigned target_struct_size;
extern unsigned target_struct_allocsize;
// The top of the stack (the dummy target at the bottom from start-up on).
extern target_struct *target_stack_top;
// Non-zero while the program runs asynchronously.
extern int target_executing;

// Registers the target vectors' commands and settings and pushes the
// dummy target.  Run before any module registers a target.
void initialize_targets(void);

// The stack and the registry.
void add_target(target_struct *t);
// 0 when T is now on top, 1 when a vector of a higher stratum lies above.
int push_target(target_struct *t);
// 1 when T was on the stack and is now closed and removed, 0 otherwise.
int unpush_target(target_struct *t);
void pop_target(void);
// Merges the stack into current_target again after a vector on it changed
// what it reports having (a process target whose program is gone keeps its
// connection but has no memory, registers or execution of its own).
void target_vector_changed(void);
void target_close(target_struct *targ, int quitting);
target_struct *find_target_beneath(target_struct *t);
// The one registered vector that can run programs, or null.
target_struct *find_run_target(void);
// The one registered core-file vector, or null.
target_struct *find_core_target(void);
void find_default_attach(char *args, int from_tty);
void find_default_create_inferior(char *exec_file, char *allargs, char **env, int from_tty);
// Called by every to_open before it changes anything: offers to kill a
// running program.
void target_preopen(int from_tty);
void target_detach(char *args, int from_tty);
void target_disconnect(char *args, int from_tty);
void target_load(char *args, int from_tty);
// Sets whether asynchronous execution is allowed; returns the old value.
int target_async_mask(int mask);
// The common part of a process target's to_mourn_inferior.
void generic_mourn_inferior(void);
// Decodes the host wait status STATUS into OURSTATUS.
void store_waitstatus(target_waitstatus *ourstatus, int status);
// "process PID", in a buffer the next call overwrites.
char *normal_pid_to_str(ptid_t ptid);
[[noreturn]] void noprocess(void);
void target_ignore(void);

// Short cuts through the merged vector.
int target_has_execution(void);
int target_has_stack(void);
int target_has_memory(void);
int target_has_registers(void);
int target_has_all_memory(void);
int target_can_async_p(void);
int target_is_async_p(void);
void target_terminal_init(void);
void target_terminal_inferior(void);
void target_terminal_ours_for_output(void);
void target_terminal_ours(void);
// Whether the current target can take the terminal back from the program.
int target_has_terminal_ours(void);
void target_kill(void);
void target_resume(ptid_t ptid, int step, enum target_signal signal);
ptid_t target_wait(ptid_t ptid, target_waitstatus *status);
void target_fetch_registers(int regno);
void target_store_registers(int regno);
void target_prepare_to_store(void);
void target_mourn_inferior(void);
void target_files_info(void);
char *target_pid_to_str(ptid_t ptid);

// Memory.  Whole transfers return 0 or an errno value (EIO when nothing
// better is known); they never raise errors, the callers decide.
int target_read_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len);
int target_write_memory(CORE_ADDR memaddr, const unsigned char *myaddr, int len);
// One piece of a transfer: the bytes moved, or -1 with *ERR set.
int target_read_memory_partial(CORE_ADDR memaddr, unsigned char *buf, int len, int *err);
int target_write_memory_partial(CORE_ADDR memaddr, const unsigned char *buf, int len, int *err);
// The stack's own transfer: the merged to_xfer_memory, then every vector
// with memory from the top down, stopping after one that has all memory.
// Bytes moved, or -1.
int do_xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write,
                   mem_attrib *attrib);
// The vector's own to_xfer_partial (an internal error when it has none).
LONGEST target_xfer_partial(target_struct *ops, enum target_object object, const char *annex,
                            void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len);
LONGEST target_read_partial(target_struct *ops, enum target_object object, const char *annex,
                            void *buf, ULONGEST offset, LONGEST len);
LONGEST target_write_partial(target_struct *ops, enum target_object object, const char *annex,
                             const void *buf, ULONGEST offset, LONGEST len);
// The to_xfer_partial of every vector that has none of its own: memory
// through the vector's to_xfer_memory, anything else from the vector
// beneath.
LONGEST default_partial_transfer(target_struct *ops, enum target_object object, const char *annex,
                                 void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len);

// Repeats the partial transfer until LEN bytes have moved: LEN, or -1
// when a piece moved nothing or failed.  Honours interrupt requests
// between pieces.
LONGEST target_read(target_struct *ops, enum target_object object, const char *annex,
                    unsigned char *buf, ULONGEST offset, LONGEST len);
LONGEST target_write(target_struct *ops, enum target_object object, const char *annex,
                     const unsigned char *buf, ULONGEST offset, LONGEST len);
// Reads LEN bytes of OPS's memory at ADDR; a short read is a memory error.
void get_target_memory(target_struct *ops, CORE_ADDR addr, unsigned char *buf, LONGEST len);
// The unsigned integer of LEN (at most 8) bytes at ADDR, in target order.
ULONGEST get_target_memory_unsigned(target_struct *ops, CORE_ADDR addr, int len);
// Reads the string at MEMADDR, at most LEN bytes, into a new buffer left in
// *STRING (the caller frees it) and the error of the last read in *ERRNOP
// (0 on success); either may be null.  Returns the number of bytes
// stored, a terminating NUL included when one was found within LEN.
int target_read_string(CORE_ADDR memaddr, char **string, int len, int *errnop);

// The first entry of TARGET's section table holding ADDR, or null.
section_table *target_section_by_addr(target_struct *target, CORE_ADDR addr);
// Grows TARGET's section table by NUM_ADDED entries (a negative number
// shrinks it), repointing every vector that shared the old array; returns
// the old number of entries, the index of the first new one.
int target_resize_to_sections(target_struct *target, int num_added);
// Drops the entries of ABFD from every registered vector's section table.
void remove_target_sections(kox *abfd);

// The setting "trust-readonly-sections": reads from read-only sections
// come from the object file rather than the target.
extern int trust_readonly_sections;

// The setting "set debug target": non-zero traces target operations.
extern int target_trace_level;
// Fills BUF (SIZE bytes) with the raw bytes of register REGNO as the
// register cache holds them and returns their number (0: unknown); the
// register cache installs it so that register trace records show values.
typedef int target_register_trace_ftype(int regno, unsigned char *buf, int size);
extern target_register_trace_ftype *target_register_trace_hook;

#endif
