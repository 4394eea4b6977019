// Commands that start, attach to and configure the debugged program.

#include "debugger/targets/run/infcmd.h"

#include <string>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "debugger/symbols/block.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/environ.h"
#include "debugger/command/event-top.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/run/infrun-stop.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/linespec.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/reggroups.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/command/top.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/symbols/user-regs.h"
#include "kox/kox.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/xstrdup.h"

int attach_flag;
// Null until a "tty" command names a terminal; afterwards it owns a heap copy, which the next
// "tty" frees and replaces.
char *inferior_io_terminal;

// The argument string of the program (owned, may be null), and the vector
// from the debugger's own command line that has not been joined yet.  At
// most one of the two is current: a pending vector wins.
static char *inferior_args;
// A non-zero count is what marks the vector as pending. The array is kept by pointer and neither
// copied nor freed here, so it has to stay valid until get_inferior_args() joins it.
static int inferior_argc;
static char **inferior_argv;

// The missing-argument error comes before the old name is freed, so a bare "tty" keeps the earlier
// setting. The name is copied because FILE belongs to the command line that was read.
void tty_command(char *file, int)
{
  if (file == nullptr)
    error_no_arg("terminal name for running target process");
  xfree(inferior_io_terminal);
  inferior_io_terminal = xstrdup(file);
}

// The characters a POSIX shell treats specially outside quotes.
static const char shell_special[] = "\"!#$&*()\\|[]{}<>?'`~^; \t";

char *default_construct_inferior_arguments(kivarch *, int argc, char **argv)
{
  std::string result;
  for (int i = 0; i < argc; i++) {
    if (i > 0)
      result += ' ';
    const char *arg = argv[i];
    // An empty argument would leave nothing between two blanks and the shell would drop it,
    // shifting the arguments after it; the quotes keep its place.
    if (*arg == '\0') {
      result += "''";
      continue;
    }
    for (const char *p = arg; *p != '\0'; p++) {
      if (*p == '\n') {
        // A backslash before a newline is a line continuation to the
        // shell, which deletes both; quoted, the newline arrives.
        result += "'\n'";
        continue;
      }
      // strchr() would also match the terminating null of shell_special, but the loop condition
      // has already excluded a null character here.
      if (strchr(shell_special, *p) != nullptr)
        result += '\\';
      result += *p;
    }
  }
  return xstrdup(result.c_str());
}

// Takes ownership of NEWARGS, which must be a heap string or null, and hands the previous string
// back to the caller, who has to free it. Dropping the pending vector makes NEWARGS current;
// otherwise the next get_inferior_args() would join the vector over it.
char *set_inferior_args(char *newargs)
{
  char *saved = inferior_args;
  inferior_args = newargs;
  inferior_argc = 0;
  inferior_argv = nullptr;
  return saved;
}

// Stores the vector without joining it, since quoting goes through an architecture method that
// get_inferior_args() calls on first use. The old string stays owned by inferior_args and is freed
// at the join. With ARGC 0 nothing is pending and the old string remains current.
void set_inferior_args_vector(int argc, char **argv)
{
  inferior_argc = argc;
  inferior_argv = argv;
}

// Returns the current argument string, never null. The string still belongs to inferior_args:
// callers must not free it, and must not keep it across a later set_inferior_args(), whose callers
// here free the old one.
char *get_inferior_args(void)
{
  if (inferior_argc != 0) {
    char *joined =
        kivarch_construct_inferior_arguments(current_kivarch, inferior_argc, inferior_argv);
    // set_inferior_args() also zeroes inferior_argc, so a vector is joined once and later calls
    // return the stored string.
    xfree(set_inferior_args(joined));
  }
  if (inferior_args == nullptr)
    inferior_args = xstrdup("");
  return inferior_args;
}

// Removes a trailing "&" from *ARGS in place and returns 1, or returns 0 with the string
// untouched. The first "&" in the string has to be its last character: "3 &" becomes "3", while "a
// & b" is left alone. The buffer must be writable.
int strip_background_marker(char **args)
{
  char *arg = *args;
  if (arg == nullptr)
    return 0;
  char *amp = strchr(arg, '&');
  if (amp == nullptr || amp[1] != '\0')
    return 0;
  // Blanks before the marker go too. In "3 &" the pointer moves back from index 2 to index 1,
  // where the null is written, leaving "3".
  while (amp > arg && (amp[-1] == ' ' || amp[-1] == '\t'))
    amp--;
  *amp = '\0';
  // A lone "&" leaves no argument at all. Callers test for null, not for an empty string, to see
  // whether an argument was given.
  if (*arg == '\0')
    *args = nullptr;
  return 1;
}

// "set args" has stored the new string: a pending vector is forgotten.
static void notice_args_set(char *, int, cmd_entry *)
{
  // "set args" writes inferior_args directly and does not pass through set_inferior_args().
  // Without this reset the next get_inferior_args() would join the old vector and discard what the
  // user just typed.
  inferior_argc = 0;
  inferior_argv = nullptr;
}

// "show args" shows a pending vector joined.
static void notice_args_read(cmd_entry *)
{
  // Called for its side effect: the join stores its result in inferior_args, the variable that the
  // "show" command then prints.
  get_inferior_args();
}

// "detach": lets go of the program or file the target stack holds.
static void detach_command(char *args, int from_tty)
{
  dont_repeat();
  target_detach(args, from_tty);
  if (deprecated_detach_hook != nullptr)
    deprecated_detach_hook();
}

// ---------------------------------------------------------------------------
// The execution commands.

// The background check of the commands that resume the program: a
// trailing "&" needs a target that runs asynchronously; without one, an
// asynchronous target runs the command in the foreground.
static void check_background(int async_exec)
{
  if (async_exec && !target_can_async_p())
    error("Asynchronous execution not supported on this target.");
  // This applies to a foreground command on an asynchronous target, where proceed() can return
  // while the program still runs; command input is turned off meanwhile. A foreground command on a
  // synchronous target meets neither condition and passes through.
  if (!async_exec && target_can_async_p())
    async_disable_stdin();
}

// Clears the way for a new process. It returns at once when nothing runs, asks only when the
// command came from the terminal, and kills without a question otherwise. A refusal raises an
// error, which also abandons the calling command before it changes anything more.
static void kill_if_already_running(int from_tty)
{
  if (ptid_equal(inferior_ptid, null_ptid) || !target_has_execution())
    return;
  if (from_tty && !query("The program being debugged has been started already.\n"
                         "Start it from the beginning? "))
    error("Program not restarted.");
  target_kill();
  init_wait_for_inferior();
}

// Starts the program afresh. The order matters: refusals come first, then the old process is
// killed, then the state tied to it is dropped and the program file and symbols are brought up to
// date, and only then is the new process created.
static void run_command(char *args, int from_tty)
{
  dont_repeat();
  // A background request the target cannot honour is refused before a
  // running program is killed for the new one.
  int async_exec = strip_background_marker(&args);
  check_background(async_exec);
  kill_if_already_running(from_tty);
  // The hit counts belong to the process that was just left behind; the new run counts from zero.
  clear_breakpoint_hit_counts();
  // Shared libraries are read again when the new process maps them.
  objfile_purge_solibs();
  do_run_cleanups(nullptr);
  // The executable may have been rebuilt since the last run, so the file is reopened and its
  // symbols reread before a process is created from it.
  reopen_exec_file();
  reread_symbols();

  // The result may be null when no program file is set; the message below leaves the name out
  // then, and the target's create function receives the null.
  char *exec_file = get_exec_file(0);
  // Without arguments the string of the last "run" or "set args" stays in force. New ones are
  // copied because ARGS points into the command line, and the string they replace is freed.
  if (args != nullptr)
    xfree(set_inferior_args(xstrdup(args)));

  if (from_tty) {
    ui_out_field_string(uiout, nullptr, "Starting program");
    ui_out_text(uiout, ": ");
    if (exec_file != nullptr)
      ui_out_field_string(uiout, "execfile", exec_file);
    ui_out_spaces(uiout, 1);
    // get_inferior_args() joins a vector that is still pending, so the message shows the same
    // string that the target is given below.
    ui_out_field_string(uiout, "infargs", get_inferior_args());
    ui_out_text(uiout, "\n");
    ui_out_flush(uiout);
  }
  current_target.to_create_inferior(exec_file, get_inferior_args(),
                                    environ_vector(inferior_environ), from_tty);
}

// "start" is a temporary breakpoint at the main procedure followed by an ordinary "run" with the
// same arguments.
static void start_command(char *args, int from_tty)
{
  if (!have_minimal_symbols())
    error("No symbol table loaded.  Use the \"file\" command.");
  // As in "run": an impossible background request changes nothing.
  std::string copy = args != nullptr ? args : "";
  // The marker is stripped from a copy because run_command() must still find the "&" in ARGS to
  // run in the background itself. With null ARGS the copy is empty and is not examined.
  char *rest = copy.data();
  if (args != nullptr && strip_background_marker(&rest) && !target_can_async_p())
    error("Asynchronous execution not supported on this target.");
  // Killing the old process here, before the breakpoint is set, lets a refusal leave the
  // breakpoints unchanged. The same check in run_command() then finds no process and does not ask
  // a second time.
  kill_if_already_running(from_tty);
  // The name is held in a string of its own because tbreak_command() takes a writable buffer.
  std::string main_fn = main_name();
  tbreak_command(main_fn.data(), 0);
  run_command(args, from_tty);
}

static void run_no_args_command(char *, int)
{
  xfree(set_inferior_args(xstrdup("")));
}

// Despite the name it returns normally while the target has execution; otherwise it raises MESSAGE
// as an error, and the commands below count on not getting past it. The "%s" keeps a percent sign
// in MESSAGE from being read as a format.
static void not_running_error(const char *message)
{
  if (!target_has_execution())
    error("%s", message);
}

// The counts the stepping commands take: the value of ARG, or 1.
static int count_argument(const char *arg)
{
  // ARG may be any integer expression, not just a literal. Zero and negative values are passed on
  // unchanged, and the stepping loops then take no step. The marker "&" must have been stripped
  // before, or it would be parsed as part of the expression.
  return arg != nullptr ? (int)parse_and_eval_long(const_cast<char *>(arg)) : 1;
}

static void disable_longjmp_cleanup(void *)
{
  disable_longjmp_breakpoint();
}

// Sets up the stepping range of one step from the current stop; LAST is
// set for the last step of the command.
static void prepare_one_step(int skip_subroutines, int single_inst, bool async, bool last)
{
  // The state of the previous resume is cleared before the step variables below are filled in. The
  // other resuming commands follow the same order, which has to be kept when a setting is added.
  clear_proceed_status();
  frame_info *frame = get_current_frame();
  if (frame == nullptr)
    error("No current frame");
  // A "stepi" stops after its instruction whatever the instruction did
  // (unless the architecture has return trampolines: the frame tells a
  // call into one from a return through it), and the frame matters for
  // how the command's last stop is shown.  Unwinding it is most of a
  // step's own work, so the steps before the last of "stepi N" go without.
  if (!single_inst || skip_subroutines || last ||
      kivarch_has_solib_return_trampolines(current_kivarch))
    step_frame_id = get_frame_id(frame);

  if (single_inst) {
    // The range 1 to 1 is not an address range but the mark for stepping a single instruction. The
    // same pair is used below for "step-mode". It is distinct from an end of 0, which means that
    // no line was found.
    step_range_start = step_range_end = 1;
    if (!skip_subroutines)
      step_over_calls = STEP_INTO_EVERY_CALL;
  } else {
    // The pc where the program is now: the same as stop_pc after a stop,
    // and right also after "set var $pc" or a connection.
    CORE_ADDR pc = read_pc();
    // With line information the range covers the code of the current line, so the step goes on
    // while the pc stays inside it. An end of 0 reports that the pc has no line.
    find_pc_line_pc_range(pc, &step_range_start, &step_range_end);
    if (step_range_end == 0) {
      // No line information: step to the function's end, or one
      // instruction at a time when "step-mode" is on (asynchronous only).
      const char *name;
      if (async && step_stop_if_no_debug) {
        step_range_start = step_range_end = 1;
      } else {
        // On success the range becomes that of the whole function, so the step ends when the
        // function is left. The name printed below is filled in by the same call, hence the error
        // before its use.
        if (find_pc_partial_function(pc, &name, &step_range_start, &step_range_end) == 0)
          error("Cannot find bounds of current function");
        // The terminal may still be set up for the program, so the debugger takes it back before
        // it prints.
        target_terminal_ours();
        printf_filtered("Single stepping until exit from function %s, \n"
                        "which has no line number information.\n",
                        name);
      }
    }
  }
  // Set for "next" and "nexti". "stepi" has asked to enter calls above, while plain "step" sets
  // neither and leaves step_over_calls as clear_proceed_status() left it.
  if (skip_subroutines)
    step_over_calls = STEP_OVER_EVERY_CALL;
}

using cont_word = decltype(continuation_arg::data);

// The argument lists of continuations: three words, owned by the
// continuation, which frees them when it runs.
static continuation_arg *continuation_args(cont_word a, cont_word b, cont_word c)
{
  // Each new node goes to the front, so walking the words as c, b, a yields the list a, b, c. The
  // continuations read them back in that order by following next, and must agree with the caller
  // on the position and the union member of each word.
  continuation_arg *list = nullptr;
  for (const cont_word &d : {c, b, a}) {
    continuation_arg *arg = new continuation_arg();
    arg->data = d;
    arg->next = list;
    list = arg;
  }
  return list;
}

static void free_continuation_args(continuation_arg *arg)
{
  while (arg != nullptr) {
    // The link is read before the node is deleted, as it cannot be read afterwards.
    continuation_arg *next = arg->next;
    delete arg;
    arg = next;
  }
}

static void step_once_async(int skip_subroutines, int single_inst, int count);

// Runs when an asynchronous step has stopped, and starts the next one if the step completed
// normally. For "step 3" the calls of step_once_async() get the counts 3, 2, 1 and finally 0, and
// the last returns without resuming the program.
static void step_once_async_continuation(continuation_arg *arg)
{
  // The words are copied out before the list is freed, because step_once_async() builds a new list
  // for the step that follows.
  int skip_subroutines = arg->data.integer;
  int single_inst = arg->next->data.integer;
  int count = arg->next->next->data.integer;
  free_continuation_args(arg);
  // stop_step tells that the step itself ended. A breakpoint, a signal or an exit leaves it clear,
  // and the remaining count is dropped. The cleanups run here are for the commands that enabled
  // the longjmp breakpoint, hence the same condition as in step_repeatedly().
  if (stop_step)
    step_once_async(skip_subroutines, single_inst, count - 1);
  else if (!single_inst || skip_subroutines)
    do_exec_cleanups(ALL_CLEANUPS);
}

// Starts one step and returns; the rest of the count is carried by the continuation and not by a
// loop, since the program may still be running when proceed() returns.
static void step_once_async(int skip_subroutines, int single_inst, int count)
{
  if (count <= 0)
    return;
  prepare_one_step(skip_subroutines, single_inst, true, count == 1);
  // True while more steps are to follow: for a count of 3 it is 1, then 1, then 0 for the last
  // step.
  step_multi = (count > 1);
  cont_word a{}, b{}, c{};
  a.integer = skip_subroutines;
  b.integer = single_inst;
  c.integer = count;
  // The continuation has to be registered before the program is resumed, so that it is in place
  // whenever the stop arrives.
  add_intermediate_continuation(step_once_async_continuation, continuation_args(a, b, c));
  // An address of -1 means to resume where the program is, and the final 1 marks the resume as a
  // step; "continue" and "finish" pass 0 there.
  proceed((CORE_ADDR)-1, TARGET_SIGNAL_DEFAULT, 1);
}

// Ends a synchronous series of steps, both on normal completion and when an error unwinds the
// command. Steps taken by step_instruction_unobserved() skip the register work, so the stop pc is
// brought up to date here.
static void lift_breakpoints_left_in(void *)
{
  // After the program has exited there is no process to take the breakpoints out of, but the flag
  // is cleared in either case so that it does not describe a process that is gone.
  if (breakpoints_placed && target_has_execution())
    remove_breakpoints();
  breakpoints_placed = 0;
  read_stop_pc_if_unread();
}

// The common body of the stepping commands. SKIP_SUBROUTINES and SINGLE_INST are 0, 0 for "step";
// 1, 0 for "next"; 0, 1 for "stepi"; and 1, 1 for "nexti". COUNT_STRING may be null, which means
// one step.
static void step_repeatedly(int skip_subroutines, int single_inst, char *count_string)
{
  not_running_error("The program is not being run.");
  // The marker goes before the count is evaluated: "step 3 &" must reach count_argument() as "3",
  // and "step &" as null, which gives 1.
  int async_exec = strip_background_marker(&count_string);
  check_background(async_exec);
  int count = count_argument(count_string);

  cleanup *cleanups = nullptr;
  // Every step but "stepi" follows a longjmp out of the stepped code.
  if (!single_inst || skip_subroutines) {
    // The matching disable is registered at once. On an asynchronous target this function returns
    // before the step is finished, so an ordinary cleanup would come too early and the execution
    // cleanups are used.
    enable_longjmp_breakpoint();
    if (target_can_async_p())
      make_exec_cleanup(disable_longjmp_cleanup, nullptr);
    else
      cleanups = make_cleanup(disable_longjmp_cleanup, nullptr);
  }

  if (target_can_async_p()) {
    // An asynchronous target never reaches the loop below; the later steps are started from the
    // continuation.
    step_once_async(skip_subroutines, single_inst, count);
    return;
  }
  // The breakpoints stay in between the steps: an error before the next
  // one, or the last one, takes them out again.
  cleanup *lift = make_cleanup(lift_breakpoints_left_in, nullptr);
  // A count of zero or less skips the loop, and the cleanups after it still run.
  for (; count > 0; count--) {
    // The steps of "stepi N" before its last that nothing but the step
    // can end need neither the registers nor the frame.
    if (count > 1 && single_inst && !skip_subroutines && step_instruction_unobserved()) {
      // When the short path took the step, its outcome is judged like that of a full one: anything
      // but a completed step ends the series. When it returned zero, the full path below takes
      // this same step.
      if (!stop_step)
        break;
      continue;
    }
    // The range and frame are computed anew for each step, since the program has moved to another
    // line or function. The last step is flagged because its frame is needed to show the stop.
    prepare_one_step(skip_subroutines, single_inst, false, count == 1);
    step_multi = (count > 1);
    proceed((CORE_ADDR)-1, TARGET_SIGNAL_DEFAULT, 1);
    // A breakpoint, a signal or the program's exit ends the steps early.
    if (!stop_step)
      break;
  }
  // The cleanups are undone in the reverse of their creation: the breakpoints left in come out
  // first, then the longjmp breakpoint is disabled.
  do_cleanups(lift);
  if (cleanups != nullptr)
    do_cleanups(cleanups);
}

static void step_command(char *count_string, int)
{
  step_repeatedly(0, 0, count_string);
}

static void next_command(char *count_string, int)
{
  step_repeatedly(1, 0, count_string);
}

static void stepi_command(char *count_string, int)
{
  step_repeatedly(0, 1, count_string);
}

static void nexti_command(char *count_string, int)
{
  step_repeatedly(1, 1, count_string);
}

// "until" without an argument: like "next", but a jump backwards inside
// the function (the end of a loop) keeps going until a later line.
static void until_next_line(void)
{
  // The range runs from the start of the function to the end of the current line. With a function
  // at 0x1000 and a line ending at 0x1040, a loop branch from 0x1030 back to 0x1010 stays inside
  // the range and execution goes on, while reaching 0x1040 leaves it.
  clear_proceed_status();
  frame_info *frame = get_current_frame();
  CORE_ADDR pc = read_pc();
  symbol *func = find_pc_function(pc);
  // Without a full symbol the minimal symbol supplies the start and the current pc serves as the
  // end, as there is no line whose end could be used.
  if (func == nullptr) {
    minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(pc);
    if (msymbol == nullptr)
      error("Execution is not within a known function.");
    step_range_start = SYMBOL_VALUE_ADDRESS(msymbol);
    step_range_end = pc;
  } else {
    symtab_and_line sal = find_pc_line(pc, 0);
    step_range_start = BLOCK_START(SYMBOL_BLOCK_VALUE(func));
    step_range_end = sal.end;
  }
  // Calls are stepped over, and the frame recorded next tells this activation of the function from
  // a recursive one running the same addresses.
  step_over_calls = STEP_OVER_EVERY_CALL;
  step_frame_id = get_frame_id(frame);
  step_multi = 0;
  proceed((CORE_ADDR)-1, TARGET_SIGNAL_DEFAULT, 1);
}

static void until_command(char *arg, int from_tty)
{
  not_running_error("The program is not running.");
  // Stripping comes before the test for an argument, so "until &" is the form without a location,
  // run in the background.
  int async_exec = strip_background_marker(&arg);
  check_background(async_exec);
  if (arg != nullptr)
    until_break_command(arg, from_tty, 0);
  else
    until_next_line();
}

static void advance_command(char *arg, int from_tty)
{
  not_running_error("The program is not running.");
  if (arg == nullptr)
    error_no_arg("a location");
  int async_exec = strip_background_marker(&arg);
  check_background(async_exec);
  // The final 1 distinguishes "advance" from "until", which hands the same function 0; the rest of
  // the work is shared.
  until_break_command(arg, from_tty, 1);
}

// Resumes the program, first turning an optional count into ignore counts. The marker is stripped
// before the count is looked at, so "continue &" has no count.
static void continue_command(char *proc_count_exp, int from_tty)
{
  not_running_error("The program is not being run.");
  int async_exec = strip_background_marker(&proc_count_exp);
  check_background(async_exec);

  if (proc_count_exp != nullptr) {
    // Every breakpoint of the stop ignores the next COUNT - 1 crossings.
    bpstat bs = stop_bpstat;
    // bpstat_num() returns the number of one breakpoint of the stop and moves the pointer on, and
    // 0 at the end. It works on the local copy, so stop_bpstat still points to the head of the
    // chain.
    int num = bpstat_num(&bs);
    if (num == 0 && from_tty)
      printf_filtered("Not stopped at any breakpoint; argument ignored.\n");
    while (num != 0) {
      // "continue 3" sets an ignore count of 2: two crossings are passed over and the program
      // stops at the third.
      set_ignore_count(num, (int)parse_and_eval_long(proc_count_exp) - 1, from_tty);
      if (from_tty)
        printf_filtered("  ");
      num = bpstat_num(&bs);
    }
  }
  if (from_tty)
    printf_filtered("Continuing.\n");
  clear_proceed_status();
  proceed((CORE_ADDR)-1, TARGET_SIGNAL_DEFAULT, 0);
}

// The locations STRING names, with the default breakpoint location as
// the default when it is valid; text after the location is an error.
static sal_list decode_location_text(char *string, int funfirstline)
{
  // Returns a list whose array is on the heap and must be freed by the caller. FUNFIRSTLINE is
  // handed on to decode_line_1(). The errors are raised only after the array is freed, because
  // error() does not return.
  if (string == nullptr)
    error("Empty line specification.");
  sal_list sals = default_breakpoint_valid
                      ? decode_line_1(&string, funfirstline, default_breakpoint_symtab,
                                      default_breakpoint_line, nullptr, nullptr)
                      : decode_line_1(&string, funfirstline, nullptr, 0, nullptr, nullptr);
  // decode_line_1() moves STRING past what it understood, so anything left over was not part of a
  // location.
  if (*string != '\0') {
    xfree(sals.sals);
    error("Junk at end of line specification: %s", string);
  }
  return sals;
}

// Resumes at another address without changing anything else: the stack and the other registers
// stay as they are, which is why a jump into a different function must be confirmed.
static void jump_command(char *arg, int from_tty)
{
  not_running_error("The program is not being run.");
  int async_exec = strip_background_marker(&arg);
  check_background(async_exec);
  if (arg == nullptr)
    error_no_arg("starting address");

  sal_list sals = decode_location_text(arg, 1);
  // A location can stand for several places, or for none, but the program can be resumed at one
  // address only.
  if (sals.nelts != 1) {
    xfree(sals.sals);
    error("Unreasonable jump request");
  }
  // The entry is copied out of the array before the array is freed.
  symtab_and_line sal = sals.sals[0];
  xfree(sals.sals);
  if (sal.symtab == nullptr && sal.pc == 0)
    error("No source file has been specified.");
  // A location given as a line carries no address yet; this fills in sal.pc, which the checks
  // below and the resume depend on.
  resolve_sal_pc(&sal);

  // A jump out of the current function is seldom meant.
  symbol *fn = get_frame_function(get_current_frame());
  symbol *sfn = find_pc_function(sal.pc);
  // The question is asked only when the current function is known. A target without a function
  // symbol differs from it too and is asked about as well.
  if (fn != nullptr && sfn != fn &&
      !query("Line %d is not in `%s'.  Jump anyway? ", sal.line, SYMBOL_PRINT_NAME(fn)))
    error("Not confirmed.");

  if (sfn != nullptr) {
    fixup_symbol_section(sfn, nullptr);
    kox_section *section = SYMBOL_KOX_SECTION(sfn);
    // The overlay hooks may be unset, so both are tested before either is called; the order of the
    // conditions matters. The user is asked only when the section is an overlay that is not mapped
    // at the moment.
    if (breakpoint_services_hooks.section_is_overlay != nullptr &&
        breakpoint_services_hooks.section_is_mapped != nullptr &&
        breakpoint_services_hooks.section_is_overlay(section) &&
        !breakpoint_services_hooks.section_is_mapped(section) &&
        !query("WARNING!!!  Destination is in unmapped overlay!  Jump anyway? "))
      error("Not confirmed.");
  }

  CORE_ADDR addr = sal.pc;
  if (from_tty) {
    printf_filtered("Continuing at ");
    print_address_numeric(addr, 1, kiv_stdout);
    printf_filtered(".\n");
  }
  clear_proceed_status();
  // Signal 0 resumes without delivering a signal, unlike the default passed by "continue": a
  // signal that stopped the program is not meant for the code jumped to.
  proceed(addr, TARGET_SIGNAL_0, 0);
}

static void go_command(char *line_no, int from_tty)
{
  if (line_no == nullptr || *line_no == '\0') {
    printf_filtered("Usage: go <location>\n");
    return;
  }
  // The temporary breakpoint is set at the destination before the jump, because jump_command()
  // resumes the program and there would be no chance to set it afterwards.
  tbreak_command(line_no, 0);
  jump_command(line_no, from_tty);
}

static void signal_command(char *signum_exp, int from_tty)
{
  dont_repeat();
  not_running_error("The program is not being run.");
  if (signum_exp == nullptr)
    error_no_arg("signal number");

  // A signal name is tried first, and only an unknown name is evaluated as an expression.
  enum target_signal oursig = target_signal_from_name(signum_exp);
  if (oursig == TARGET_SIGNAL_UNKNOWN) {
    int num = (int)parse_and_eval_long(signum_exp);
    // Zero is handled apart because it stands for "no signal" here and is not a signal number to
    // be translated.
    oursig = num == 0 ? TARGET_SIGNAL_0 : target_signal_from_command(num);
  }
  if (from_tty) {
    if (oursig == TARGET_SIGNAL_0)
      printf_filtered("Continuing with no signal.\n");
    else
      printf_filtered("Continuing with signal %s.\n", target_signal_to_name(oursig));
  }
  clear_proceed_status();
  // A signal is delivered where the program is; giving that pc also
  // skips the step off a breakpoint at it.
  proceed(oursig == TARGET_SIGNAL_0 ? (CORE_ADDR)-1 : read_pc(), oursig, 0);
}

// "Value returned is $N = VALUE", from the registers of the stop.
static void print_return_value(type *value_type)
{
  // finish_report() has already returned for void, so reaching this with a void type is an
  // internal error and not a mistake of the user.
  if (TYPE_CODE(value_type) == TYPE_CODE_VOID)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "print_return_value",
                   "TYPE_CODE (value_type) != TYPE_CODE_VOID");
  value *v = nullptr;
  // This first call passes no registers and no buffer: it only asks how the architecture returns
  // such a type. The second call, with stop_registers and the value's buffer, fetches the bytes.
  switch (kivarch_return_value(current_kivarch, value_type, nullptr, nullptr, nullptr)) {
  case RETURN_VALUE_REGISTER_CONVENTION:
  case RETURN_VALUE_ABI_RETURNS_ADDRESS:
    v = allocate_value(value_type);
    kivarch_return_value(current_kivarch, value_type, stop_registers, VALUE_CONTENTS_RAW(v),
                         nullptr);
    break;
  // Under this convention V stays null, and the branch below reports the type alone.
  case RETURN_VALUE_STRUCT_CONVENTION: break;
  default: internal_error(__FILE__, __LINE__, "bad switch");
  }

  if (v != nullptr) {
    // The value is formatted into a stream of its own and handed over as one field. The cleanup
    // deletes the stream also when printing raises an error.
    ui_stream *stb = ui_out_stream_new(uiout);
    cleanup *old = make_cleanup_ui_out_stream_delete(stb);
    ui_out_text(uiout, "Value returned is ");
    // Recording the value puts it into the value history and yields the number shown after the
    // dollar sign, so the user can refer to it later.
    ui_out_field_fmt(uiout, "kiv-result-var", "$%d", record_latest_value(v));
    ui_out_text(uiout, " = ");
    value_print(v, stb->stream, 0, 0);
    ui_out_field_stream(uiout, "return-value", stb);
    ui_out_text(uiout, "\n");
    do_cleanups(old);
  } else {
    ui_out_text(uiout, "Value returned has type: ");
    // An unnamed structure is shown by its layout.
    if (TYPE_NAME(value_type) != nullptr) {
      ui_out_field_string(uiout, "return-type", TYPE_NAME(value_type));
    } else {
      ui_stream *stb = ui_out_stream_new(uiout);
      cleanup *old = make_cleanup_ui_out_stream_delete(stb);
      type_print(value_type, "", stb->stream, -1);
      ui_out_field_stream(uiout, "return-type", stb);
      do_cleanups(old);
    }
    ui_out_text(uiout, ".");
    ui_out_text(uiout, " Cannot determine contents\n");
  }
}

// After the stop of "finish": the returned value when the finish
// breakpoint B explains the stop and FUNCTION is known and not void.
static void finish_report(breakpoint *b, symbol *function)
{
  // A stop for another reason, such as a different breakpoint or a signal inside the function,
  // means that it has not returned and the registers hold no result.
  if (bpstat_find_breakpoint(stop_bpstat, b) == nullptr || function == nullptr)
    return;
  type *value_type = TYPE_TARGET_TYPE(SYMBOL_TYPE(function));
  if (value_type == nullptr)
    internal_error(__FILE__, __LINE__, "finish_command: function has no target type");
  // Typedefs are resolved before the test, so a function whose return type is a typedef of void is
  // also recognised as returning nothing.
  value_type = check_typedef(value_type);
  if (TYPE_CODE(value_type) == TYPE_CODE_VOID)
    return;
  print_return_value(value_type);
}

// The asynchronous second half of finish_command(). The words are read in the order that function
// packed them: breakpoint, function, cleanup.
static void finish_command_continuation(continuation_arg *arg)
{
  breakpoint *b = static_cast<breakpoint *>(arg->data.pointer);
  symbol *function = static_cast<symbol *>(arg->next->data.pointer);
  cleanup *cleanups = static_cast<cleanup *>(arg->next->next->data.pointer);
  free_continuation_args(arg);
  // The report comes before the cleanups, because they delete the breakpoint that it looks up in
  // the stop.
  finish_report(b, function);
  do_exec_cleanups(cleanups);
}

// Runs until the selected frame returns, which need not be the innermost one: with frame 2
// selected, the calls inside it finish as well. A temporary breakpoint at the point where the
// caller resumes ends the run.
static void finish_command(char *arg, int from_tty)
{
  int async_exec = strip_background_marker(&arg);
  check_background(async_exec);
  if (arg != nullptr)
    error("The \"finish\" command does not take any arguments.");
  not_running_error("The program is not running.");
  // The selection is made lazily: a program that has a stack has a
  // selected frame.
  frame_info *selected = deprecated_safe_get_selected_frame();
  if (selected == nullptr)
    error("No selected frame.");
  // The breakpoint needs a caller to stand in, so the outermost frame is refused before anything
  // has been changed.
  frame_info *caller = get_prev_frame(selected);
  if (caller == nullptr)
    error("\"finish\" not meaningful in the outermost frame.");

  clear_proceed_status();
  symtab_and_line sal = find_pc_line(get_frame_pc(caller), 0);
  // The line lookup describes the line as a whole, but the return address is usually in its
  // middle, after the call. The breakpoint has to be at that exact address.
  sal.pc = get_frame_pc(caller);
  // Tying the breakpoint to the caller's frame matters for recursion: deeper activations return to
  // the same address, but in other frames, and do not end the command.
  breakpoint *b = set_momentary_breakpoint(sal, get_frame_id(caller), bp_finish);
  bool async = target_can_async_p();
  // On an asynchronous target this function returns before the stop, so the deletion of the
  // breakpoint is left to the execution cleanups that the continuation runs.
  cleanup *old_chain =
      async ? make_exec_cleanup_delete_breakpoint(b) : make_cleanup_delete_breakpoint(b);
  // The function is looked up before the program is resumed, as the selected frame no longer
  // exists once it has returned.
  symbol *function = find_pc_function(get_frame_pc(selected));

  if (from_tty) {
    printf_filtered("Run till exit from ");
    print_stack_frame(selected, 1, PRINT_LOCATION);
  }

  if (async) {
    cont_word a{}, f{}, c{};
    a.pointer = b;
    f.pointer = function;
    c.pointer = old_chain;
    // Registered before the resume, so that the stop finds it. On a synchronous target the same
    // report is made directly after proceed().
    add_continuation(finish_command_continuation, continuation_args(a, f, c));
  }
  // Set after clear_proceed_status() above and before the resume, like the other settings that
  // describe how the program is to proceed.
  proceed_to_finish = 1;
  proceed((CORE_ADDR)-1, TARGET_SIGNAL_DEFAULT, 0);
  if (async)
    return;
  finish_report(b, function);
  do_cleanups(old_chain);
}

// Takes over a running process. Its first stop is waited for quietly, then the program file,
// symbols and shared libraries are set up, and only at the end is the stop shown through
// normal_stop(), when there are symbols to show it with.
void attach_command(char *args, int from_tty)
{
  dont_repeat();
  // A refusal raises an error before the running program is touched.
  if (target_has_execution()) {
    if (!query("A program is being debugged already.  Kill it? "))
      error("Not killed.");
    target_kill();
  }
  // The libraries of an earlier process (one attached before, one run)
  // are not this one's: its list, and where its dynamic linker keeps it,
  // are read afresh.
  objfile_purge_solibs();
  do_run_cleanups(nullptr);

  current_target.to_attach(args, from_tty);
  target_terminal_init();
  init_wait_for_inferior();
  clear_proceed_status();
  // The stop that attaching causes is not reported, and its SIGSTOP is
  // not passed on.
  stop_soon = STOP_SOON_QUIET_DROP_SIGSTOP;
  wait_for_inferior();
  // The quiet mode covers just the one wait; left on, it would also hide later stops.
  stop_soon = STOP_SOON_NO;

  char *exec_file = get_exec_file(0);
  // A program file the user has already chosen takes precedence and is just brought up to date.
  // The target is asked for the file of the process only when there is none.
  if (exec_file != nullptr) {
    reopen_exec_file();
    reread_symbols();
  } else if ((exec_file = current_target.to_pid_to_exec_file(ptid_get_pid(inferior_ptid))) !=
             nullptr) {
    char *full_exec_path = nullptr;
    // The search is for the full path, starting in the current directory and going on along the
    // source path. The descriptor itself is not needed and is closed at once.
    int fd = openp(source_path, OPF_TRY_CWD_FIRST, exec_file, O_RDONLY, 0, &full_exec_path);
    if (fd >= 0)
      close(fd);
    // When the search finds nothing, the name reported by the target is used as it is.
    char *name = full_exec_path != nullptr ? full_exec_path : exec_file;
    exec_file_attach(name, from_tty);
    symbol_file_add_main(name, from_tty);
    // NAME may point to this string, so it is freed only after both loads have finished with it.
    xfree(full_exec_path);
  }

  // Shared libraries are added once the main program is known, and the breakpoints in them are
  // enabled again after that, when their code can be found.
  if (infrun_solib_add_hook != nullptr)
    infrun_solib_add_hook(from_tty);
  re_enable_breakpoints_in_shlibs();
  current_target.to_post_attach(ptid_get_pid(inferior_ptid));
  target_terminal_inferior();
  normal_stop();
  if (deprecated_attach_hook != nullptr)
    deprecated_attach_hook();
}

static void interrupt_target_command(char *, int)
{
  // Without asynchronous execution the command does nothing, not even an error, since there a
  // command can only be typed while the program is already stopped.
  if (!target_can_async_p())
    return;
  dont_repeat();
  current_target.to_stop();
}

static void info_program_command(char *, int from_tty)
{
  if (!target_has_execution()) {
    printf_filtered("The program being debugged is not being run.\n");
    return;
  }
  target_files_info();
  printf_filtered("Program stopped at %s.\n", hex_string(stop_pc));

  bpstat bs = stop_bpstat;
  int num = bpstat_num(&bs);
  // The reasons are tested in a fixed order: a completed step hides breakpoints, and a breakpoint
  // hides a signal. If none applies, no reason is printed.
  if (stop_step) {
    printf_filtered("It stopped after being stepped.\n");
  } else if (num != 0) {
    // The first number was fetched above, so the loop starts by printing it. A negative number
    // stands for a breakpoint deleted since the stop, and the walk goes on past it to the rest.
    for (; num != 0; num = bpstat_num(&bs)) {
      if (num < 0)
        printf_filtered("It stopped at a breakpoint that has since been deleted.\n");
      else
        printf_filtered("It stopped at breakpoint %d.\n", num);
    }
  } else if (stop_signal != TARGET_SIGNAL_0) {
    printf_filtered("It stopped with signal %s, %s.\n", target_signal_to_name(stop_signal),
                    target_signal_to_string(stop_signal));
  }
  if (!from_tty)
    printf_filtered("Type \"info stack\" or \"info registers\" for more information.\n");
}

// ---------------------------------------------------------------------------
// The register displays.

// REGNUM's bytes from the most significant to the least.
static void print_raw_bytes(kivarch *arch, ui_file *file, const unsigned char *buf, int size)
{
  for (int j = 0; j < size; j++) {
    // The index turns round for a little-endian target: the four bytes 78 56 34 12 in memory are
    // printed as 12345678.
    int idx = kivarch_byte_order(arch) == KIVARCH_BIG_ENDIAN ? j : size - 1 - j;
    fprintf_filtered(file, "%02x", buf[idx]);
  }
}

// One row: the name, padded to column 15, then the value of type T held
// in BUF.
static void print_register_row(kivarch *arch, ui_file *file, const char *name, type *t,
                               const unsigned char *buf)
{
  fputs_filtered(name, file);
  print_spaces_filtered(15 - (int)strlen(name), file);
  // A floating-point register shows its value first and its raw bytes after, because the bytes
  // cannot be recovered from the rounded decimal text.
  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    val_print(t, buf, 0, 0, file, 0, 1, 0, 0);
    fputs_filtered("\t(raw 0x", file);
    print_raw_bytes(arch, file, buf, TYPE_LENGTH(t));
    fputs_filtered(")", file);
  } else {
    // Other registers are shown in hexadecimal and then in their natural format. A vector gets
    // just the hexadecimal form.
    val_print(t, buf, 0, 0, file, 'x', 1, 0, 0);
    if (!TYPE_VECTOR(t)) {
      fputs_filtered("\t", file);
      val_print(t, buf, 0, 0, file, 0, 1, 0, 0);
    }
  }
  fputs_filtered("\n", file);
}

// Prints one register, or a whole set when REGNUM is -1; ALL then chooses between the full and the
// general group. Installed as the default method for architectures that have no display of their
// own.
void default_print_registers_info(kivarch *arch, ui_file *file, frame_info *frame, int regnum,
                                  int all)
{
  // Pseudo registers are numbered directly after the raw ones, so one loop covers both.
  int numregs = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  for (int i = 0; i < numregs; i++) {
    if (regnum == -1) {
      // Group membership is tested for a whole display only. A register asked for by number is
      // shown even when it is not in the general group.
      if (!kivarch_register_reggroup_p(arch, i, all ? all_reggroup : general_reggroup))
        continue;
    } else if (i != regnum) {
      continue;
    }
    const char *name = kivarch_register_name(arch, i);
    // A register with no name is skipped silently, also when it was asked for by number.
    if (name == nullptr || *name == '\0')
      continue;
    unsigned char buf[MAX_REGISTER_SIZE];
    // A register the frame cannot supply still gets its row, with a note in place of the value,
    // and the loop goes on to the others.
    if (!frame_register_read(frame, i, buf)) {
      fputs_filtered(name, file);
      print_spaces_filtered(15 - (int)strlen(name), file);
      fputs_filtered("*value not available*\n", file);
      continue;
    }
    print_register_row(arch, file, name, register_type(arch, i), buf);
  }
}

// The frame the register displays show; the errors when there is none.
static frame_info *register_display_frame(void)
{
  // error() does not return, so callers get a frame that is never null.
  if (!target_has_registers())
    error("The program has no registers now.");
  frame_info *frame = deprecated_safe_get_selected_frame();
  if (frame == nullptr)
    error("No selected frame.");
  return frame;
}

// A whole word that is a register number in decimal, octal (leading 0) or
// hexadecimal (leading 0x): its value, else -1.
static long register_number_word(const char *start, const char *end, long limit)
{
  // The word is copied to gain a terminating null for strtol(). "010" gives 8, "0x10" gives 16 and
  // "12ab" gives -1 because characters are left over.
  std::string word(start, end);
  char *stop;
  long n = strtol(word.c_str(), &stop, 0);
  // strtol() accepts a leading sign, which the digit test rejects, so "+3" is not a number here.
  // LIMIT is the first number that is too large.
  if (word.empty() || *stop != '\0' || !isdigit((unsigned char)word[0]) || n < 0 || n >= limit)
    return -1;
  return n;
}

// Shows the registers named by the blank-separated words of ADDR_EXP, or a whole set when it is
// null. Each word is tried as a register name, then as a number, then as a group; the first
// meaning that fits wins. A word that fits none is an error, after the earlier words have already
// been shown.
static void registers_info(char *addr_exp, int all)
{
  frame_info *frame = register_display_frame();
  kivarch *arch = get_frame_arch(frame);
  if (addr_exp == nullptr) {
    kivarch_print_registers_info(arch, kiv_stdout, frame, -1, all);
    return;
  }
  int numregs = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  const char *p = addr_exp;
  while (*p != '\0') {
    while (isspace((unsigned char)*p))
      p++;
    if (*p == '\0')
      break;
    const char *start = p;
    while (*p != '\0' && !isspace((unsigned char)*p))
      p++;
    const char *end = p;
    // The dollar sign is optional, so "$pc" and "pc" are the same; a lone "$" names nothing and is
    // refused.
    if (*start == '$') {
      start++;
      if (start == end)
        error("Missing register name");
    }
    int len = (int)(end - start);

    int regnum = user_reg_map_name_to_regnum(arch, start, len);
    if (regnum >= 0) {
      // The name lookup also knows user registers, whose numbers start after the raw and pseudo
      // ones. The architecture's display cannot take those, so their row is built here from a
      // value.
      if (regnum < numregs) {
        kivarch_print_registers_info(arch, kiv_stdout, frame, regnum, all);
      } else {
        // A user register: its value in the frame.
        value *val = value_of_user_reg(regnum, frame);
        print_register_row(arch, kiv_stdout, user_reg_map_regnum_to_name(arch, regnum),
                           VALUE_TYPE(val), VALUE_CONTENTS(val));
      }
      continue;
    }
    long n = register_number_word(start, end, numregs);
    if (n >= 0) {
      kivarch_print_registers_info(arch, kiv_stdout, frame, (int)n, all);
      continue;
    }
    reggroup *group = nullptr;
    // Only the typed characters are compared, so a prefix is enough: "gen" selects "general". If
    // several groups share the prefix, the first one listed is taken.
    for (reggroup *g = reggroup_next(arch, nullptr); g != nullptr; g = reggroup_next(arch, g))
      if (strncmp(reggroup_name(g), start, len) == 0) {
        group = g;
        break;
      }
    if (group != nullptr) {
      for (int i = 0; i < numregs; i++)
        if (kivarch_register_reggroup_p(arch, i, group))
          kivarch_print_registers_info(arch, kiv_stdout, frame, i, all);
      continue;
    }
    // The word is not null-terminated inside the argument string, hence the explicit length.
    error("Invalid register `%.*s'", len, start);
  }
}

static void nofp_registers_info(char *addr_exp, int)
{
  registers_info(addr_exp, 0);
}

static void all_registers_info(char *addr_exp, int)
{
  registers_info(addr_exp, 1);
}

// Every register of GROUP with the all flag; false when there is none.
static bool print_register_group(kivarch *arch, frame_info *frame, reggroup *group)
{
  // The result tells whether the group has a member on this architecture, not whether a value
  // could be read; float_info() and vector_info() print their "none" message when it is false.
  bool printed = false;
  int numregs = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  for (int i = 0; i < numregs; i++)
    if (kivarch_register_reggroup_p(arch, i, group)) {
      kivarch_print_registers_info(arch, kiv_stdout, frame, i, 1);
      printed = true;
    }
  return printed;
}

static void float_info(char *args, int)
{
  frame_info *frame = register_display_frame();
  kivarch *arch = get_frame_arch(frame);
  // An architecture's own display comes first; without one the registers of the group are listed,
  // and the message appears only when the group is empty.
  if (kivarch_print_float_info_p(arch))
    kivarch_print_float_info(arch, kiv_stdout, frame, args);
  else if (!print_register_group(arch, frame, float_reggroup))
    printf_filtered("No floating-point info available for this processor.\n");
}

static void vector_info(char *args, int)
{
  frame_info *frame = register_display_frame();
  kivarch *arch = get_frame_arch(frame);
  if (kivarch_print_vector_info_p(arch))
    kivarch_print_vector_info(arch, kiv_stdout, frame, args);
  else if (!print_register_group(arch, frame, vector_reggroup))
    printf_filtered("No vector information\n");
}

// "disconnect": leaves the target without asking it to let the program
// go.
static void disconnect_command(char *args, int from_tty)
{
  dont_repeat();
  target_disconnect(args, from_tty);
  if (deprecated_detach_hook != nullptr)
    deprecated_detach_hook();
}

// "kill": ends the program on whatever target runs it.
static void kill_command(char *, int)
{
  // Tests for a process before asking, so the question is not put when there is nothing to kill.
  if (ptid_equal(inferior_ptid, null_ptid))
    error("The program is not being run.");
  if (!query("Kill the program being debugged? "))
    error("Not confirmed.");
  target_kill();
  // The threads belonged to the killed process, so the list is emptied before a remaining target's
  // stack is shown.
  init_thread_list();
  // A target beneath (a core file) may still show a stack.
  if (target_has_stack()) {
    printf_filtered("In %s,\n", current_target.to_longname);
    // The variable is read directly to learn whether a frame is selected, without the lookup of
    // get_selected_frame() selecting one.
    if (deprecated_selected_frame == nullptr)
      printf_filtered("No selected stack frame.\n");
    else
      print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
  }
  kox_cache_close_all();
}

// Registers the commands and the default architecture methods. Variable c is reused for one
// command after another, so each completer or hook must be set before c is assigned again.
void _initialize_infcmd(void)
{
  kivarch_upper_defaults.print_registers_info = default_print_registers_info;
  kivarch_upper_defaults.construct_inferior_arguments = default_construct_inferior_arguments;
  // The arguments of --args may be joined before an architecture is
  // selected.
  startup_kivarch.construct_inferior_arguments = default_construct_inferior_arguments;

  cmd_entry *c = add_com("tty", class_run, tty_command,
                         "Set terminal for future runs of program being debugged.");
  set_cmd_completer(c, filename_completer);
  // The command stores straight into inferior_args. The "noescape" kind keeps backslashes as
  // typed, which the shell that later reads the arguments needs.
  c = add_set_cmd("args", class_run, var_string_noescape, &inferior_args,
                  "Set argument list to give program being debugged when it is started.\n"
                  "Follow this command with any number of args, to be passed to the program.",
                  &setlist);
  set_cmd_completer(c, filename_completer);
  set_cmd_sfunc(c, notice_args_set);
  c = deprecated_add_show_from_set(c, &showlist);
  // The hook runs before the value is shown, so arguments that are still a pending vector are
  // joined in time to appear.
  c->pre_show_hook = notice_args_read;

  add_info("registers", nofp_registers_info,
           "List of integer registers and their contents, for selected stack frame.\n"
           "Register name as argument means describe only that register.");
  // Here, as with the other aliases below, the command is registered before the alias that refers
  // to it; keep that order when adding one.
  add_info_alias("r", "registers", 1);
  add_info("all-registers", all_registers_info,
           "List of all registers and their contents, for selected stack frame.\n"
           "Register name as argument means describe only that register.");
  add_info("float", float_info, "Print the status of the floating point unit\n");
  add_info("vector", vector_info, "Print the status of the vector unit\n");
  c = add_com("attach", class_run, attach_command,
              "Attach to a process or file outside of KIV.\n"
              "This command attaches to another target, of the same type as your last\n"
              "\"target\" command (\"info files\" will show your target stack).\n"
              "The command may take as argument a process id or a device file.\n"
              "For a process id, you must have permission to send the process a signal,\n"
              "and it must have the same effective uid as the debugger.\n"
              "When using \"attach\" with a process id, the debugger finds the\n"
              "program running in the process, looking first in the current working\n"
              "directory, or (if not found there) using the source file search path\n"
              "(see the \"directory\" command).  You can also use the \"file\" command\n"
              "to specify the program, and to load its symbol table.");
  add_com("detach", class_run, detach_command,
          "Detach a process or file previously attached.\n"
          "If a process, it is no longer traced, and it continues its execution.  If\n"
          "you were debugging a file, the file is closed and kiv no longer accesses it.");
  add_com("disconnect", class_run, disconnect_command, "Disconnect from a target.");
  add_com("kill", class_run, kill_command, "Kill execution of program being debugged.");

  add_com("signal", class_run, signal_command,
          "Continue program giving it signal specified by the argument.\n"
          "An argument of \"0\" means continue program without giving it a signal.");
  add_com("stepi", class_run, stepi_command,
          "Step one instruction exactly.\n"
          "Argument N means do this N times (or till program stops for another reason).");
  add_com_alias("si", "stepi", class_alias, 0);
  add_com("nexti", class_run, nexti_command,
          "Step one instruction, but proceed through subroutine calls.\n"
          "Argument N means do this N times (or till program stops for another reason).");
  add_com_alias("ni", "nexti", class_alias, 0);
  add_com("finish", class_run, finish_command,
          "Execute until selected stack frame returns.\n"
          "Upon return, the value returned is printed and put in the value history.");
  add_com("next", class_run, next_command,
          "Step program, proceeding through subroutine calls.\n"
          "Like the \"step\" command as long as subroutine calls do not happen;\n"
          "when they do, the call is treated as one instruction.\n"
          "Argument N means do this N times (or till program stops for another reason).");
  // Without this alias "n" would be a prefix of both "next" and "nexti"; "s" below is likewise
  // shared by several commands.
  add_com_alias("n", "next", class_run, 1);
  if (xdb_commands)
    add_com_alias("S", "next", class_run, 1);
  add_com("step", class_run, step_command,
          "Step program until it reaches a different source line.\n"
          "Argument N means do this N times (or till program stops for another reason).");
  add_com_alias("s", "step", class_run, 1);
  c = add_com("until", class_run, until_command,
              "Execute until the program reaches a source line greater than the current\n"
              "or a specified location (same args as break command) within the current "
              "frame.");
  set_cmd_completer(c, location_completer);
  add_com_alias("u", "until", class_run, 1);
  c = add_com("advance", class_run, advance_command,
              "Continue the program up to the given location (same form as args for break "
              "command).\n"
              "Execution will also stop upon exit from the current stack frame.");
  set_cmd_completer(c, location_completer);
  c = add_com("jump", class_run, jump_command,
              "Continue program being debugged at specified line or address.\n"
              "Give as argument either LINENUM or *ADDR, where ADDR is an expression\n"
              "for an address to start at.");
  set_cmd_completer(c, location_completer);
  if (xdb_commands) {
    c = add_com("go", class_run, go_command,
                "Usage: go <location>\n"
                "Continue program being debugged, stopping at specified line or \n"
                "address.\n"
                "Give as argument either LINENUM or *ADDR, where ADDR is an \n"
                "expression for an address to start at.\n"
                "This command is a combination of tbreak and jump.");
    set_cmd_completer(c, location_completer);
    add_com_alias("g", "go", class_run, 1);
  }
  add_com("continue", class_run, continue_command,
          "Continue program being debugged, after signal or breakpoint.\n"
          "If proceeding from breakpoint, a number N may be used as an argument,\n"
          "which means to set the ignore count of that breakpoint to N - 1 (so that\n"
          "the breakpoint won't break until the Nth time it is reached).");
  // The alias names "cont", which is not registered itself but an abbreviation that leads to
  // "continue", so "continue" has to be registered first.
  add_com_alias("c", "cont", class_run, 1);
  add_com_alias("fg", "cont", class_run, 1);
  c = add_com("run", class_run, run_command,
              "Start debugged program.  You may specify arguments to give it.\n"
              "Args may include \"*\", or \"[...]\"; they are expanded using \"sh\".\n"
              "Input and output redirection with \">\", \"<\", or \">>\" are also "
              "allowed.\n\n"
              "With no arguments, uses arguments last specified (with \"run\" or \"set "
              "args\").\n"
              "To cancel previous arguments and run with no arguments,\n"
              "use \"set args\" without arguments.");
  set_cmd_completer(c, filename_completer);
  add_com_alias("r", "run", class_run, 1);
  if (xdb_commands)
    add_com("R", class_run, run_no_args_command, "Start debugged program with no arguments.");
  c = add_com("start", class_run, start_command,
              "Run the debugged program until the beginning of the main procedure.\n"
              "You may specify arguments to give to your program, just as with the\n"
              "\"run\" command.");
  set_cmd_completer(c, filename_completer);
  add_com("interrupt", class_run, interrupt_target_command,
          "Interrupt the execution of the debugged program.");
  add_info("program", info_program_command, "Execution status of the program.");
}
