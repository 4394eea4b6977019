// The thread list and the thread commands.

#include "debugger/targets/run/thread.h"

#include <cctype>
#include <cstring>
#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/targets/target.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-out.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Keeps the known threads in a singly linked list, newest first, and builds the thread commands on
// it. Run control parks its stepping state in a thread's record with save_infrun_state() and
// fetches it with load_infrun_state() when it changes threads. Liveness checks mark a dead record
// by overwriting its ptid, and pruning removes it later. Commands that visit other threads go
// through make_thread_current(), which changes inferior_ptid and drops cached frames and
// registers, and they return to the starting thread afterwards. Step-resume breakpoints are
// deleted through this hook, which may be empty.
void (*thread_delete_breakpoint_hook)(breakpoint *bp);

// The list owns its records: add_thread() allocates them and free_thread() releases them.
static thread_info *thread_list;

// The target's answers about threads, through the merged vector.
static int target_thread_alive(ptid_t ptid)
{
  return current_target.to_thread_alive(ptid);
}

static void target_find_new_threads(void)
{
  current_target.to_find_new_threads();
}

static const char *target_extra_thread_info(thread_info *tp)
{
  return current_target.to_extra_thread_info(tp);
}
// The last number handed out. Numbers are not reused when a thread is deleted, only after
// init_thread_list() starts again from 1.
static int highest_thread_num;

static cmd_entry *thread_cmd_list;
static cmd_entry *thread_apply_list;

// The record must already be off the list, since nothing here unlinks it. The step-resume
// breakpoint and the private data go with it.
static void free_thread(thread_info *tp)
{
  if (tp->step_resume_breakpoint != nullptr && thread_delete_breakpoint_hook != nullptr)
    thread_delete_breakpoint_hook(tp->step_resume_breakpoint);
  xfree(tp->priv);
  xfree(tp);
}

void init_thread_list(void)
{
  highest_thread_num = 0;
  thread_info *tp = thread_list;
  // The list is emptied before any record is freed, so code reached through the breakpoint hook
  // finds no half-freed list.
  thread_list = nullptr;
  while (tp != nullptr) {
    thread_info *next = tp->next;
    free_thread(tp);
    tp = next;
  }
}

// The record starts zeroed, that is, with no stepping state. PTID is not checked against the list,
// so callers ask in_thread_list() first if it may be known already.
thread_info *add_thread(ptid_t ptid)
{
  auto *tp = static_cast<thread_info *>(xcalloc(1, sizeof(thread_info)));
  tp->ptid = ptid;
  tp->num = ++highest_thread_num;
  tp->next = thread_list;
  thread_list = tp;
  return tp;
}

void delete_thread(ptid_t ptid)
{
  // Walks the links rather than the records, so removing the head needs no special case. An
  // unknown PTID changes nothing.
  for (thread_info **link = &thread_list; *link != nullptr; link = &(*link)->next)
    if (ptid_equal((*link)->ptid, ptid)) {
      thread_info *tp = *link;
      *link = tp->next;
      free_thread(tp);
      return;
    }
}

thread_info *thread_by_number(int num)
{
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->num == num)
      return tp;
  return nullptr;
}

thread_info *find_thread_pid(ptid_t ptid)
{
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (ptid_equal(tp->ptid, ptid))
      return tp;
  return nullptr;
}

// Stops at the first record for which the callback returns non-zero and returns that record; null
// means every callback returned zero. The callback may delete its own record but not the following
// one, which is already held in next.
thread_info *iterate_over_threads(int (*callback)(thread_info *, void *), void *data)
{
  for (thread_info *tp = thread_list; tp != nullptr;) {
    thread_info *next = tp->next; // the callback may delete TP
    if (callback(tp, data))
      return tp;
    tp = next;
  }
  return nullptr;
}

int valid_thread_id(int num)
{
  return thread_by_number(num) != nullptr;
}

// 0 means unknown, which is unambiguous because numbering starts at 1.
int pid_to_thread_id(ptid_t ptid)
{
  thread_info *tp = find_thread_pid(ptid);
  return tp != nullptr ? tp->num : 0;
}

// minus_one_ptid is returned for an unknown number and also for a thread already marked dead.
ptid_t thread_id_to_pid(int num)
{
  thread_info *tp = thread_by_number(num);
  return tp != nullptr ? tp->ptid : minus_one_ptid;
}

int in_thread_list(ptid_t ptid)
{
  return find_thread_pid(ptid) != nullptr;
}

// Copies the values into the thread's record; the breakpoint, catchpoint and symtab pointers are
// stored as they are. For an unknown thread the id is 0, no record matches, and the state is not
// kept.
void save_infrun_state(ptid_t ptid, CORE_ADDR prev_pc, breakpoint *step_resume_breakpoint,
                       CORE_ADDR step_range_start, CORE_ADDR step_range_end,
                       const frame_id &step_frame_id, int trap_expected, int another_trap,
                       int stepping_through_solib_after_catch,
                       bpstats *stepping_through_solib_catchpoints, int current_line,
                       symtab *current_symtab)
{
  thread_info *tp = thread_by_number(pid_to_thread_id(ptid));
  if (tp == nullptr)
    return;
  tp->prev_pc = prev_pc;
  tp->step_resume_breakpoint = step_resume_breakpoint;
  tp->step_range_start = step_range_start;
  tp->step_range_end = step_range_end;
  tp->step_frame_id = step_frame_id;
  tp->trap_expected = trap_expected;
  tp->another_trap = another_trap;
  tp->stepping_through_solib_after_catch = stepping_through_solib_after_catch;
  tp->stepping_through_solib_catchpoints = stepping_through_solib_catchpoints;
  tp->current_line = current_line;
  tp->current_symtab = current_symtab;
}

// When the thread is unknown the outputs are left untouched, so the caller must have set them
// beforehand.
void load_infrun_state(ptid_t ptid, CORE_ADDR *prev_pc, breakpoint **step_resume_breakpoint,
                       CORE_ADDR *step_range_start, CORE_ADDR *step_range_end,
                       frame_id *step_frame_id, int *trap_expected, int *another_trap,
                       int *stepping_through_solib_after_catch,
                       bpstats **stepping_through_solib_catchpoints, int *current_line,
                       symtab **current_symtab)
{
  thread_info *tp = thread_by_number(pid_to_thread_id(ptid));
  if (tp == nullptr)
    return;
  *prev_pc = tp->prev_pc;
  *step_resume_breakpoint = tp->step_resume_breakpoint;
  *step_range_start = tp->step_range_start;
  *step_range_end = tp->step_range_end;
  *step_frame_id = tp->step_frame_id;
  *trap_expected = tp->trap_expected;
  *another_trap = tp->another_trap;
  *stepping_through_solib_after_catch = tp->stepping_through_solib_after_catch;
  *stepping_through_solib_catchpoints = tp->stepping_through_solib_catchpoints;
  *current_line = tp->current_line;
  *current_symtab = tp->current_symtab;
}

// Clears the stepping state of every thread. CURRENT is the one step-resume breakpoint that
// survives: the records drop their pointers to it, but it is not deleted.
void forget_saved_steps(breakpoint *current)
{
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next) {
    if (tp->step_resume_breakpoint != nullptr && tp->step_resume_breakpoint != current) {
      // A local copy is passed because delete_step_resume_breakpoint() compares each record with
      // *bp while clearing them. Were bp to point into a record, *bp would turn null halfway and
      // later records sharing the breakpoint would keep their pointer.
      breakpoint *b = tp->step_resume_breakpoint;
      delete_step_resume_breakpoint(&b);
    }
    tp->step_resume_breakpoint = nullptr;
    tp->step_range_start = 0;
    tp->step_range_end = 0;
    tp->step_frame_id = null_frame_id;
    tp->trap_expected = 0;
    tp->another_trap = 0;
    tp->stepping_through_solib_after_catch = 0;
    tp->stepping_through_solib_catchpoints = nullptr;
    tp->current_line = 0;
    tp->current_symtab = nullptr;
  }
}

// Deletes the breakpoint and clears it from all records that share it, so it is not deleted a
// second time through another thread. After the hook the old pointer is only compared, not
// followed.
void delete_step_resume_breakpoint(breakpoint **bp)
{
  if (*bp == nullptr)
    return;
  if (thread_delete_breakpoint_hook != nullptr)
    thread_delete_breakpoint_hook(*bp);
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->step_resume_breakpoint == *bp)
      tp->step_resume_breakpoint = nullptr;
  *bp = nullptr;
}

// Has a side effect: a thread the target reports as gone loses its ptid, so it can no longer be
// found by its old one, though its number stays known until the record is pruned. Later calls
// answer from the mark without asking the target.
int thread_is_alive(thread_info *tp)
{
  if (ptid_get_pid(tp->ptid) == -1)
    return 0;
  if (!target_thread_alive(tp->ptid)) {
    tp->ptid = minus_one_ptid; // marks it dead for prune_dead_threads
    return 0;
  }
  return 1;
}

void prune_dead_threads(void)
{
  for (thread_info *tp = thread_list; tp != nullptr;) {
    thread_info *next = tp->next;
    // By now a dead record's ptid is normally minus_one_ptid, which several records may share.
    // Deleting by it still removes TP, because dead records earlier in the list have already gone
    // and the first match is this one.
    if (!thread_is_alive(tp))
      delete_thread(tp->ptid);
    tp = next;
  }
}

// Switching to the current thread returns at once and so keeps the selected frame. A real switch
// selects the innermost frame of the new thread, and frame_info pointers obtained before it must
// not be used again.
void make_thread_current(ptid_t ptid)
{
  if (ptid_equal(ptid, inferior_ptid))
    return;
  // Must be set before the frames are rebuilt, since registers and stack are then read for
  // inferior_ptid.
  inferior_ptid = ptid;
  flush_cached_frames();
  registers_changed();
  // The new thread's registers and its innermost frame, as after a stop.
  if (target_has_registers() && target_has_stack())
    select_frame(get_current_frame());
}

namespace {

struct restore_thread {
  ptid_t ptid;
};

// Prints the location only when the thread really changed, so a command that ended where it began
// adds no output. Frees the argument that make_cleanup_restore_current_thread() allocated.
void do_restore_current_thread(void *arg)
{
  auto *saved = static_cast<restore_thread *>(arg);
  if (!ptid_equal(saved->ptid, inferior_ptid)) {
    make_thread_current(saved->ptid);
    if (target_has_stack() && target_has_registers())
      print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_LINE);
  }
  xfree(saved);
}

// The target's name for the thread, freed by the caller when the target
// made it.
std::string thread_name(ptid_t ptid)
{
  return target_pid_to_str(ptid);
}

} // namespace

// The ptid is kept on the heap because the cleanup runs after this function has returned, possibly
// while an error unwinds.
cleanup *make_cleanup_restore_current_thread(ptid_t ptid)
{
  auto *saved = static_cast<restore_thread *>(xmalloc(sizeof(restore_thread)));
  saved->ptid = ptid;
  return make_cleanup(do_restore_current_thread, saved);
}

// Returns 2 on success and -1 when an error was caught. Dead threads are pruned before the target
// is asked for new ones; the ids are listed newest first, and the count follows once their tuple
// is closed.
int kiv_list_thread_ids(ui_out *out)
{
  bool failed = catch_error([&] {
    prune_dead_threads();
    target_find_new_threads();
    cleanup *chain = make_cleanup_ui_out_tuple_begin_end(out, "thread-ids");
    int count = 0;
    for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next, ++count)
      ui_out_field_int(out, "thread-id", tp->num);
    do_cleanups(chain);
    ui_out_field_int(out, "number-of-threads", count);
  });
  return failed ? -1 : 2;
}

// Switches to thread NUM after the checks of "thread N".
static thread_info *select_thread_checked(int num)
{
  thread_info *tp = thread_by_number(num);
  if (tp == nullptr)
    error("Thread ID %d not known.", num);
  // Checked before switching, so a failed "thread N" leaves the current thread and frame as they
  // were.
  if (!thread_is_alive(tp))
    error("Thread ID %d has terminated.\n", num);
  make_thread_current(tp->ptid);
  return tp;
}

// "thread N": switches to the thread and shows where it is.
static void thread_select(ui_out *out, char *tidstr)
{
  // The argument is evaluated as an expression, so "thread 1+1" selects thread 2.
  int num = static_cast<int>(parse_and_eval_long(tidstr));
  thread_info *tp = select_thread_checked(num);
  ui_out_text(out, "[Switching to thread ");
  ui_out_field_int(out, "new-thread-id", tp->num);
  ui_out_text(out, " (");
  ui_out_text(out, thread_name(inferior_ptid).c_str());
  ui_out_text(out, ")]");
  if (target_has_stack() && target_has_registers())
    print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
  else
    ui_out_text(out, "\n");
}

int kiv_thread_select(ui_out *out, char *tidstr)
{
  return catch_error([&] { thread_select(out, tidstr); }) ? -1 : 2;
}

static void info_threads_command(char *, int)
{
  // The frame selected now, found again by its id afterwards.
  frame_info *selected = deprecated_safe_get_selected_frame();
  // The id is saved instead of the pointer because switching threads below flushes the frame
  // cache. With no frame selected it is null_frame_id, and nothing is looked up at the end.
  frame_id selected_id = selected != nullptr ? get_frame_id(selected) : null_frame_id;
  prune_dead_threads();
  target_find_new_threads();
  ptid_t current = inferior_ptid;
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next) {
    printf_filtered(ptid_equal(tp->ptid, current) ? "* " : "  ");
    printf_filtered("%d %s", tp->num, thread_name(tp->ptid).c_str());
    const char *extra = target_extra_thread_info(tp);
    if (extra != nullptr)
      printf_filtered(" (%s)", extra);
    puts_filtered("  ");
    // Each thread is made current in turn, as its frame can be printed only from its own registers
    // and stack.
    make_thread_current(tp->ptid);
    if (target_has_stack() && target_has_registers())
      print_stack_frame(get_selected_frame(), 0, PRINT_LOCATION);
    else
      puts_filtered("\n");
  }
  // Has to come before frame_find_by_id(), which searches the frames of the current thread.
  make_thread_current(current);
  if (!frame_id_p(selected_id))
    return;
  frame_info *again = frame_find_by_id(selected_id);
  if (again != nullptr) {
    select_frame(again);
    show_stack_frame(again);
  } else {
    warning("Couldn't restore frame in current thread, at frame 0");
    print_stack_frame(get_selected_frame(), 0, PRINT_LOCATION);
  }
}

// Without an argument only reports the current thread, whose number prints as 0 if it is not in
// the list.
static void thread_command(char *tidstr, int)
{
  if (tidstr == nullptr) {
    if (!target_has_stack())
      error("No stack.");
    printf_filtered("[Current thread is %d (%s)]\n", pid_to_thread_id(inferior_ptid),
                    thread_name(inferior_ptid).c_str());
    return;
  }
  thread_select(uiout, tidstr);
}

// Runs CMD (restored from COPY first) on thread TP.
static void apply_to_thread(thread_info *tp, char *cmd, const std::string &copy, int from_tty)
{
  make_thread_current(tp->ptid);
  printf_filtered("\nThread %d (%s):\n", tp->num, thread_name(inferior_ptid).c_str());
  // Executing a command may change its text in place, so it is restored before each run. The copy
  // was taken from this same buffer and therefore fits.
  strcpy(cmd, copy.c_str());
  execute_command(cmd, from_tty);
}

static void thread_apply_all_command(char *cmd, int from_tty)
{
  if (cmd == nullptr || *cmd == '\000')
    error("Please specify a command following the thread ID list");
  // Set up before any switch, so that an error in one of the commands still returns to the
  // starting thread.
  cleanup *old_chain = make_cleanup_restore_current_thread(inferior_ptid);
  target_find_new_threads();
  std::string copy(cmd);
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (thread_is_alive(tp))
      apply_to_thread(tp, cmd, copy, from_tty);
  do_cleanups(old_chain);
}

// A decimal number at *P, or an error naming the rest of the list.
static int parse_thread_number(char **p)
{
  char *end;
  // strtol() would accept leading blanks and a sign; this test refuses both, so "2- 4" is an error
  // while "2 -4" is a range.
  if (!isdigit(static_cast<unsigned char>(**p)))
    error("Error parsing %s", *p);
  long n = strtol(*p, &end, 10);
  *p = end;
  return static_cast<int>(n);
}

static void thread_apply_command(char *tidlist, int from_tty)
{
  if (tidlist == nullptr || *tidlist == '\000')
    error("Please specify a thread ID list");
  char *cmd = tidlist;
  // The command begins at the first letter; everything before it is the thread list. In "1 3-5 bt"
  // cmd points at "bt".
  while (*cmd != '\000' && !isalpha(static_cast<unsigned char>(*cmd)))
    ++cmd;
  if (*cmd == '\000')
    error("Please specify a command following the thread ID list");

  cleanup *old_chain = make_cleanup_restore_current_thread(inferior_ptid);
  std::string copy(cmd);
  char *p = tidlist;
  // The list is parsed while the commands run: "1 3-5 bt" runs on 1, then on 3, 4 and 5, and ends
  // when p reaches cmd. A malformed entry raises its error only when reached, after the threads
  // before it have had their command.
  while (p < cmd) {
    int start = parse_thread_number(&p);
    while (*p == ' ' || *p == '\t')
      ++p;
    int end = start;
    if (*p == '-') {
      ++p;
      end = parse_thread_number(&p);
      while (*p == ' ' || *p == '\t')
        ++p;
    }
    // A reversed range such as "5-3" runs nothing and gives no warning.
    for (int num = start; num <= end; ++num) {
      // Looked up afresh by number each time, so a thread that an earlier command removed is
      // reported as unknown. Missing and dead threads only cause a warning, and the rest of the
      // list goes on.
      thread_info *tp = thread_by_number(num);
      if (tp == nullptr)
        warning("Unknown thread %d.", num);
      else if (!thread_is_alive(tp))
        warning("Thread %d has terminated.", num);
      else
        apply_to_thread(tp, cmd, copy, from_tty);
    }
  }
  do_cleanups(old_chain);
}

void _initialize_thread(void)
{
  add_info("threads", info_threads_command, "IDs of currently known threads.");
  // The 1 lets words that are no subcommand through to the handler; "thread 3" and "thread apply 1
  // bt" depend on it.
  add_prefix_cmd("thread", class_run, thread_command,
                 "Use this command to switch between threads.\n"
                 "The new thread ID must be currently known.",
                 &thread_cmd_list, "thread ", 1, &cmdlist);
  add_prefix_cmd("apply", class_run, thread_apply_command, "Apply a command to a list of threads.",
                 &thread_apply_list, "thread apply ", 1, &thread_cmd_list);
  add_cmd("all", class_run, thread_apply_all_command, "Apply a command to all threads.",
          &thread_apply_list);
  // With xdb_commands set, "t" is not made an alias of "thread".
  if (!xdb_commands)
    add_com_alias("t", "thread", class_run, 1);
}
