// Breakpoints: the table of breakpoint, watchpoint and catchpoint records,
// their placements in the inferior, the chain of records that explain the
// last stop and the verdict run control draws from it, and the internal
// breakpoints run control and the event layers plant.
#ifndef DEBUGGER_BREAKPOINT_H
#define DEBUGGER_BREAKPOINT_H

#include <type_traits>

#include "debugger/targets/inferior.h"      // ptid_t
#include "debugger/base/utils.h"            // catch_errors
#include "debugger/symbols/values/values.h" // frame_id, CORE_ADDR

struct block;
struct breakpoint;
struct cleanup;
struct command_line;
struct expression;
struct kox_section;
struct so_list;
struct symtab;
struct symtab_and_line;
struct ui_file;
struct value;

// ---------------------------------------------------------------------
// Records, kinds, duplicates and deletion.

// Breakpoint kinds; the codes are fixed (the table's "Type" column and
// the range tests below depend on them).
enum bptype {
  bp_none = 0, // a deleted record
  bp_breakpoint = 1,
  bp_hw_breakpoint = 2,
  bp_until = 3,
  bp_finish = 4,
  bp_watchpoint = 5,
  bp_hw_watchpoint = 6,
  bp_read_watchpoint = 7,
  bp_acc_watchpoint = 8,
  bp_longjmp = 9,
  bp_longjmp_resume = 10,
  bp_step_resume = 11,
  bp_sigtramp = 12,
  bp_watchpoint_scope = 13,
  bp_call_dummy = 14,
  bp_shlib_events = 15,
  bp_thread_events = 16,
  bp_overlay_events = 17,
  bp_catch_load = 18,
  bp_catch_unload = 19,
  bp_catch_fork = 20,
  bp_catch_vfork = 21,
  bp_catch_exec = 22,
  bp_catch_catch = 23,
  bp_catch_throw = 24
};
enum { NUM_BPTYPES = 25 };

// The printed name of a kind ("breakpoint", "hw watchpoint", ...); null
// for a code outside the table.
const char *bptype_name(int type);

// Range tests on the kind code.
int ep_is_catchpoint(const breakpoint *b);           // 18-24
int ep_is_shlib_catchpoint(const breakpoint *b);     // 18-19
int ep_is_exception_catchpoint(const breakpoint *b); // 23-24
// Whether the kind takes part in duplicate detection (not 5-8, 10, 20-22).
int breakpoint_address_is_meaningful(const breakpoint *b);

// Enable states; the "Enb" column prints "nynny"[state].
enum enable_state {
  disabled = 0,
  enabled = 1,
  shlib_disabled = 2, // its shared library is not mapped
  call_disabled = 3,  // suspended during a call of an inferior function
  permanent = 4       // an instruction of the program, never planted or lifted
};

// Dispositions; the "Disp" column prints "del", "dstp", "dis", "keep".
enum bpdisp {
  disp_del = 0,              // delete when hit
  disp_del_at_next_stop = 1, // delete at the next stop
  disp_disable = 2,          // disable when hit
  disp_donttouch = 3         // keep
};
extern const char *const bpdisps[4];

// What planting a placement means.
enum bp_loc_type {
  bp_loc_software_breakpoint = 0, // a breakpoint instruction in memory
  bp_loc_hardware_breakpoint = 1, // a debug-register execution breakpoint
  bp_loc_hardware_watchpoint = 2, // debug-register data watches
  bp_loc_other = 3                // catchpoints and software watchpoints
};

enum { BREAKPOINT_MAX = 16 }; // bytes of shadow per placement

// Where a record is planted.
struct bp_location {
  bp_location *next; // next of bp_location_chain
  int loc_kind;      // enum bp_loc_type
  breakpoint *owner;
  unsigned char inserted;  // planted in the inferior now
  unsigned char duplicate; // another placement at the address stands for it
  CORE_ADDR address;       // after the architecture's adjustment
  kox_section *section;
  unsigned char shadow[BREAKPOINT_MAX]; // bytes the instruction replaced
  CORE_ADDR requested_address;          // before adjustment
  // The copy planted at an overlay section's load address, with its own
  // shadow (the two addresses hold different bytes).
  unsigned char load_inserted;
  CORE_ADDR load_address;
  unsigned char load_shadow[BREAKPOINT_MAX];
};

// Operations a record may carry instead of the handling by kind.
struct breakpoint_ops {
  int (*print_it)(breakpoint *b); // enum print_stop_action
  void (*print_one)(breakpoint *b, CORE_ADDR *last_addr);
  void (*print_mention)(breakpoint *b);
};

struct breakpoint {
  breakpoint *next;
  int type;         // enum bptype
  int enable_state; // enum enable_state
  int disposition;  // enum bpdisp
  // User breakpoints count up from 1, internal ones down from -1;
  // momentary breakpoints keep 0.
  int number;
  bp_location *loc; // owned
  int line_number;  // 0 when unknown
  char *source_file;
  unsigned char silent;
  int ignore_count;
  command_line *commands;
  frame_id stop_frame; // when valid, stop only in this frame
  expression *cond;
  char *location_text; // re-setting decodes this again
  int language;        // enum language when set
  int input_radix;
  char *cond_text;
  char *exp_text;
  expression *exp;
  const block *exp_block; // null for a global expression
  value *val;             // last value of the watched expression
  // Set just before a step off a breakpoint when the value already
  // differed from val: a write made before the step, not by it.
  bool changed_before_step;
  // The values the expression read when last planted, linked through
  // their own next pointers; each memory value is one data watch.
  value *watched_values;
  breakpoint *scope_breakpoint;
  frame_id watch_frame;
  int thread; // -1 for every thread
  int hit_count;
  char *library_name;
  char *triggered_library;
  int forked_pid;
  char *exec_program;
  breakpoint_ops *ops;
  int from_tty; // of a pending breakpoint
  int flag;     // of a pending breakpoint: bit 0 temporary, bit 1 hardware
  int pending;  // the location text names nothing loaded yet
};

// Every record and every placement, in creation order.
extern breakpoint *breakpoint_chain;
extern bp_location *bp_location_chain;
// Number of the last user breakpoint.
extern int breakpoint_count;
// The location commands without one use.
extern int default_breakpoint_valid;
extern CORE_ADDR default_breakpoint_address;
extern symtab *default_breakpoint_symtab;
extern int default_breakpoint_line;
// The table shows hit counts (initially 1).
extern int show_breakpoint_hit_counts;
// Front-end hooks, empty by default.
extern void (*deprecated_create_breakpoint_hook)(breakpoint *b);
extern void (*deprecated_delete_breakpoint_hook)(breakpoint *b);
extern void (*deprecated_modify_breakpoint_hook)(breakpoint *b);
extern int deprecated_exception_catchpoints_are_fragile;
extern int deprecated_exception_support_initialized;
// Set while the overlay-event breakpoint is enabled.
extern int overlay_events_enabled;

#define ALL_BREAKPOINTS(B) for (B = breakpoint_chain; B; B = B->next)
#define ALL_BREAKPOINTS_SAFE(B, TMP) for (B = breakpoint_chain; B ? (TMP = B->next, 1) : 0; B = TMP)
#define ALL_BP_LOCATIONS(B) for (B = bp_location_chain; B; B = B->next)
#define ALL_BP_LOCATIONS_SAFE(B, TMP)                                                              \
  for (B = bp_location_chain; B ? (TMP = B->next, 1) : 0; B = TMP)

// Whether the record counts as enabled: state enabled and not pending.
int breakpoint_enabled(const breakpoint *b);

// A new record and placement at SAL, appended to the chains, unnumbered.
breakpoint *set_raw_breakpoint(symtab_and_line sal, enum bptype type);
// An internal breakpoint of TYPE at ADDRESS, numbered -1, -2, ...
breakpoint *create_internal_breakpoint(CORE_ADDR address, enum bptype type);
// An ordinary kept breakpoint at SAL, numbered like user breakpoints and
// not announced.
breakpoint *set_breakpoint_sal(symtab_and_line sal);
// Stores N as the last user number and in the convenience variable "bpnum".
void set_breakpoint_count(int num);
void make_breakpoint_permanent(breakpoint *b);
// Marks which placements at B's address are planted and which stand
// aside as duplicates.
void check_duplicates(breakpoint *b);
void set_default_breakpoint(int valid, CORE_ADDR addr, symtab *symtab, int line);
// The architecture's adjustment of a requested breakpoint address (with
// the warning when it moves).
CORE_ADDR adjust_breakpoint_address(CORE_ADDR bpaddr, enum bptype type);

// 0 none, 1 an ordinary breakpoint, 2 a permanent breakpoint at PC.
int breakpoint_here_p(CORE_ADDR pc);
int breakpoint_inserted_here_p(CORE_ADDR pc);
int software_breakpoint_inserted_here_p(CORE_ADDR pc);
int breakpoint_thread_match(CORE_ADDR pc, ptid_t ptid);

void delete_breakpoint(breakpoint *b);
// Told of every record being deleted, before it is freed, so that a module
// keeping a pointer to it (run control's step-resume breakpoint) drops it.
extern void (*breakpoint_deleted_hook)(breakpoint *b);
cleanup *make_cleanup_delete_breakpoint(breakpoint *b);
cleanup *make_exec_cleanup_delete_breakpoint(breakpoint *b);
void clear_breakpoint_hit_counts(void);
void breakpoint_clear_ignore_counts(void);

// ---------------------------------------------------------------------
// The stop-status chain and the verdict.

enum print_it_type {
  print_normal = 0, // print by kind
  print_noop = 1,   // print nothing for this entry
  print_done = 2    // the message was already printed
};

// What the normal-stop path prints.
enum print_stop_action {
  stop_print_unknown = -1, // this entry decided nothing
  stop_print_src_and_loc = 0,
  stop_print_src_only = 1,
  stop_print_nothing = 2
};

// One record that explains the last stop.
struct bpstats {
  bpstats *next;
  breakpoint *breakpoint_at; // null once the record was deleted
  command_line *commands;    // a private copy still to run
  value *old_val;            // the watchpoint's previous value
  unsigned char print;
  unsigned char stop;
  int print_it; // enum print_it_type
};
typedef bpstats *bpstat;

// The main actions of the verdict.
enum bpstat_what_main_action {
  what_keep_checking = 0,
  what_stop_silent = 1,
  what_stop_noisy = 2,
  what_single = 3, // step one instruction with breakpoints lifted
  what_set_longjmp_resume = 4,
  what_clear_longjmp_resume = 5,
  what_clear_longjmp_resume_single = 6,
  what_step_resume = 7,
  what_through_sigtramp = 8,
  what_check_shlibs = 9,
  what_check_shlibs_resume_from_hook = 10,
  what_last = 11 // end marker; does nothing
};

struct bpstat_what_result {
  int main_action; // enum bpstat_what_main_action
  int call_dummy;  // a call-dummy breakpoint was hit
};

// The exception event a target reported, for catch/throw catchpoints.
struct exception_event_record {
  int kind; // 0 throw, 1 catch
  const char *throw_file;
  int throw_line;
  CORE_ADDR throw_pc;
  const char *catch_file;
  int catch_line;
  CORE_ADDR catch_pc;
};
extern exception_event_record *current_exception_event;

// The chain that explains the last stop (none before any stop).
extern bpstat stop_bpstat;
// Set whenever the inferior is resumed, so that a running breakpoint
// command list notices the program moved.
extern int breakpoint_proceeded;

// Run control's answers whether the process just forked, vforked or
// exec'd (storing the child's id or the new program's name, which the
// caller then owns); installed by run control.
struct breakpoint_inferior_event_queries {
  int (*has_forked)(int pid, int *child_pid);
  int (*has_vforked)(int pid, int *child_pid);
  int (*has_execd)(int pid, char **execd_pathname);
};
extern breakpoint_inferior_event_queries breakpoint_inferior_events;

bpstat bpstat_stop_status(CORE_ADDR bp_addr, ptid_t ptid, int stopped_by_watchpoint);
// The stop chain of the write watchpoints, software and hardware, whose
// value changed, for the trap of an instruction stepped with every
// breakpoint and watchpoint lifted (the step off a breakpoint): null when
// none changed.  Nothing is planted or lifted.
bpstat bpstat_watchpoints_changed(ptid_t ptid);
// Called just before that step: notes the write watchpoints whose value
// already differs from the last one reported (another thread wrote it, and
// its trap is still to come), so that the step's trap leaves them to the
// stop that reports them.
void bpstat_note_values_before_step(void);
// What the enabled breakpoints (and those that are instructions of the
// program) can explain: 0, no stop (there are none, and nothing is
// planted when the program resumes); 1, only a stop at one of their
// addresses; 2, a stop anywhere (a watchpoint or a catchpoint among them).
int breakpoints_can_stop_program(void);
// Whether an enabled breakpoint (or one that is an instruction of the
// program) is set at PC, mapped or not.
int breakpoint_set_at_p(CORE_ADDR pc);
bpstat_what_result bpstat_what(bpstat bs);
int bpstat_print(bpstat bs); // enum print_stop_action
// Runs the command lists of the chain at *BSP, once.
void bpstat_do_actions(bpstat *bsp);
void bpstat_clear(bpstat *bsp);
bpstat bpstat_copy(bpstat bs);
// Drops the command lists and old values of the chain without running them.
void bpstat_clear_actions(bpstat bs);
bpstat bpstat_find_breakpoint(bpstat bs, breakpoint *b);
breakpoint *bpstat_find_step_resume_breakpoint(bpstat bs);
// 0 at the end; else advances *BSP and gives the entry's number, -1 for a
// deleted record.
int bpstat_num(bpstat *bsp);
int bpstat_should_step(void);
int bpstat_have_active_hw_watchpoints(void);
void bpstat_get_triggered_catchpoints(bpstat bs, bpstat *cp_list);
void breakpoint_auto_delete(bpstat bs);
// Whether breakpoint commands are being run now ("commands" refuses then).
int breakpoint_commands_executing(void);

// ---------------------------------------------------------------------
// Re-setting and the internal event and momentary breakpoints.

void breakpoint_re_set(void);
void breakpoint_re_set_thread(breakpoint *b);
void enable_longjmp_breakpoint(void);
void disable_longjmp_breakpoint(void);
void set_longjmp_resume_breakpoint(CORE_ADDR pc, frame_id id);
void enable_overlay_breakpoints(void);
void disable_overlay_breakpoints(void);
breakpoint *create_thread_event_breakpoint(CORE_ADDR address);
void remove_thread_event_breakpoints(void);
breakpoint *create_solib_event_breakpoint(CORE_ADDR address);
void remove_solib_event_breakpoints(void);
void create_solib_load_event_breakpoint(char *hookname, int tempflag, char *dll_pathname,
                                        char *cond_string);
void create_solib_unload_event_breakpoint(char *hookname, int tempflag, char *dll_pathname,
                                          char *cond_string);
void disable_breakpoints_in_shlibs(int silent);
void re_enable_breakpoints_in_shlibs(void);
// Disables the breakpoints of an unloaded library (the solib-unloaded
// observer calls this with the library's name).
void disable_breakpoints_in_unloaded_shlib(const char *so_name);
breakpoint *set_momentary_breakpoint(symtab_and_line sal, frame_id id, enum bptype type);
void disable_watchpoints_before_interactive_call_start(void);
void enable_watchpoints_after_interactive_call_stop(void);
// Resolves a pending breakpoint through the break family; its status
// (0 error, 1 nothing done, 2 success).
int resolve_pending_breakpoint(breakpoint *b);

// ---------------------------------------------------------------------
// Planting and lifting.

int insert_breakpoints(void);
int remove_breakpoints(void);
int remove_hw_watchpoints(void);
void mark_breakpoints_out(void);
int detach_breakpoints(int pid);
int reattach_breakpoints(int pid);
void update_breakpoints_after_exec(void);

// Where the program is when the breakpoints are told about it.
enum inf_context { inf_starting = 0, inf_running = 1, inf_exited = 2 };
// A program is about to start, or has exited: no breakpoint is inserted
// in it any more.
void breakpoint_init_inferior(enum inf_context context);

// Reads inferior memory as it would be without inserted breakpoints.
int deprecated_read_memory_nobpt(CORE_ADDR memaddr, unsigned char *myaddr, unsigned len);

// The x86 debug-register operations hardware breakpoints and watchpoints
// are planted with.  By default they go to the current target's
// hardware slots (the remote target serves them as Z1-Z4 packets); a
// native debug-register layer installs its own.  Kinds of data watch:
// 0 write, 1 read, 2 access.
struct hw_debug_ops {
  int (*insert_hw_breakpoint)(CORE_ADDR addr, unsigned char *shadow);
  int (*remove_hw_breakpoint)(CORE_ADDR addr, unsigned char *shadow);
  int (*insert_watchpoint)(CORE_ADDR addr, int len, int kind);
  int (*remove_watchpoint)(CORE_ADDR addr, int len, int kind);
  int (*region_ok_for_watchpoint)(CORE_ADDR addr, int len);
  // 1 with the triggering data address in *ADDR_P, else 0.
  int (*stopped_data_address)(CORE_ADDR *addr_p);
};
extern hw_debug_ops breakpoint_hw_ops;

// Services of the modules that set breakpoints and of the shared-library
// and overlay layers, installed by them from their initialisers (empty
// ones do nothing: no announcement, no shared libraries, no overlays).
struct breakpoint_services {
  // Announces a new or moved breakpoint ("Breakpoint 1 at ...").
  void (*announce_breakpoint)(breakpoint *b);
  // Fills in a missing pc and section of a decoded location (and names a
  // line without code by the line whose code it was given, as the break
  // command does).
  void (*resolve_sal_pc)(symtab_and_line *sal);
  // The break family on ARG with FLAG (bit 0 temporary, bit 1 hardware),
  // resolving PENDING_BP; 0 error, 1 nothing done, 2 success.
  int (*break_family)(char *arg, int flag, int from_tty, breakpoint *pending_bp);
  // Name of the shared library holding ADDR, or null.
  const char *(*solib_address)(CORE_ADDR addr);
  // Overlay queries: whether SECTION is an overlay section, whether it is
  // mapped now, its load address, and the overlay section of PC.
  int (*section_is_overlay)(kox_section *section);
  int (*section_is_mapped)(kox_section *section);
  CORE_ADDR (*overlay_unmapped_address)(CORE_ADDR pc, kox_section *section);
  kox_section *(*find_pc_overlay)(CORE_ADDR pc);
  // Whether overlay debugging is on, and in automatic mode.
  int (*overlay_debugging)(void);
  int (*overlay_auto)(void);
  // The name of a shared library record (for the library-unloaded
  // notification, which disables the library's breakpoints).
  const char *(*so_name)(so_list *so);
};
extern breakpoint_services breakpoint_services_hooks;

// ---------------------------------------------------------------------
// Shared by the breakpoint modules.
// Kind tests: the four watchpoint kinds, and the three hardware ones.
int bp_is_watchpoint_type(int type);
int bp_is_hw_watchpoint_type(int type);
// Frees a list of values released from the value chain.
void free_value_list(value *v);
// Whether SECTION is an overlay section while overlay debugging is on.
int bp_section_is_overlay(kox_section *section);
// Announces that the table changed (the "breakpoints-invalid" annotation).
void breakpoints_changed(void);
// Lifts one placement: 0 or the failing status.  KEEP_MARKS leaves it
// marked inserted (deletion, detaching).
int remove_breakpoint_location(bp_location *loc, int keep_marks);
// Whether a watched value is one data watch: in memory, not lazy, and the
// list's head or not an array or structure.
int value_is_watched(value *v, value *head);
// Schedules a watchpoint that left its block, and its scope breakpoint,
// for deletion at the next stop.
void watchpoint_out_of_scope(breakpoint *b);
// Creates the overlay-event breakpoint at the text symbol FUNC_NAME.
void create_overlay_event_breakpoint(const char *func_name);

// Runs F as a catch point for errors, reporting an error as PREFIX
// followed by its message: true when F raised an error.
template <typename F>
bool catch_error_prefixed(const char *prefix, F &&f)
{
  struct trampoline {
    std::remove_reference_t<F> *f;
    static int run(void *p)
    {
      (*static_cast<trampoline *>(p)->f)();
      return 1;
    }
  } t{&f};
  return catch_errors(&trampoline::run, &t, prefix, RETURN_MASK_ERROR) == 0;
}

void _initialize_breakpoint(void);

// ---------------------------------------------------------------------
// Setting breakpoints, and the commands that change and list them
// (breakcmds.cc, break-cmd-manage.cc).

struct ui_out;

// The break commands for other callers ("rbreak", "start").
void break_command(char *arg, int from_tty);
void tbreak_command(char *arg, int from_tty);
// The watch commands for other callers (the machine interface).
void watch_command_wrapper(char *arg, int from_tty);
void rwatch_command_wrapper(char *arg, int from_tty);
void awatch_command_wrapper(char *arg, int from_tty);
// Creates breakpoints at LOCATION for the machine interface; 0 when an
// error was caught (and reported), 1 when nothing was done, 2 success.
int kiv_breakpoint(char *location, char *condition, int hardwareflag, int tempflag, int thread,
                   int ignore_count);
// Runs to the location in ARG ("until LOCATION", "advance"); ANYWHERE
// stops there in any frame.
void until_break_command(char *arg, int from_tty, int anywhere);
// Fills in a missing pc (from the line) and section of *SAL.
void resolve_sal_pc(symtab_and_line *sal);
// Announces a new breakpoint ("Breakpoint 1 at ...").
void announce_breakpoint(breakpoint *b);

// Breakpoint numbers: one item ($VAR, N) and the next number of a list
// that may hold ranges (N-M).  A null *PP gives the last breakpoint set.
int get_number(char **pp);
int get_number_or_range(char **pp);
// A list walk starts with reset_number_range, so that a range an earlier
// list left unfinished (an error inside it) is not continued into text
// that is gone.  While a range is in progress the next call gives its next
// number without moving *PP: number_range_current is the number it last
// gave (0 when no range is in progress), and skip_rest_of_range ends it and
// moves *PP past it.
void reset_number_range(void);
int number_range_current(void);
void skip_rest_of_range(char **pp);
void set_ignore_count(int bptnum, int count, int from_tty);
void enable_breakpoint(breakpoint *b);
void disable_breakpoint(breakpoint *b);
void delete_command(char *arg, int from_tty);
// Prints the table row of breakpoint BNUM on UIOUT: 2 printed, 1 no such
// breakpoint, negative when an error or quit was caught.
int kiv_breakpoint_query(ui_out *uiout, int bnum);

void _initialize_breakcmds(void);

#endif
