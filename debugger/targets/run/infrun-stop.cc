// Run control's end of a command: the stop report, the reason printed for
// a stop, the per-signal stop/print/pass tables and the commands that show
// and change them, the run-control settings, and the saving of the whole
// run-control state around a call into the program.

#include <cstring>
#include <string>

#include "debugger/base/ui/annotate.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/run/infrun-stop.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/base/kivarch.h"
#include "debugger/command/observer.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "utility/argv.h"

cmd_entry *stop_hook_command;

// ---------------------------------------------------------------------
// The signal tables.

static unsigned char signal_stop_table[TARGET_SIGNAL_LAST];
static unsigned char signal_print_table[TARGET_SIGNAL_LAST];
static unsigned char signal_pass_table[TARGET_SIGNAL_LAST];

void reset_signal_tables(void)
{
  for (int i = 0; i < TARGET_SIGNAL_LAST; i++) {
    signal_stop_table[i] = 1;
    signal_print_table[i] = 1;
    signal_pass_table[i] = 1;
  }
  // The debugger's own signals stop and are not passed on.
  signal_pass_table[TARGET_SIGNAL_INT] = 0;
  signal_pass_table[TARGET_SIGNAL_TRAP] = 0;
  // Signals programs use routinely pass silently.
  static const int quiet[] = {TARGET_SIGNAL_ALRM,  TARGET_SIGNAL_URG,    TARGET_SIGNAL_CHLD,
                              TARGET_SIGNAL_IO,    TARGET_SIGNAL_VTALRM, TARGET_SIGNAL_PROF,
                              TARGET_SIGNAL_WINCH, TARGET_SIGNAL_POLL,   TARGET_SIGNAL_WAITING,
                              TARGET_SIGNAL_LWP,   TARGET_SIGNAL_CANCEL};
  for (int sig : quiet) {
    signal_stop_table[sig] = 0;
    signal_print_table[sig] = 0;
  }
}

static int valid_signo(int signo)
{
  return signo >= 0 && signo < TARGET_SIGNAL_LAST;
}

int signal_stop_state(int signo)
{
  return valid_signo(signo) ? signal_stop_table[signo] : 0;
}

int signal_print_state(int signo)
{
  return valid_signo(signo) ? signal_print_table[signo] : 0;
}

int signal_pass_state(int signo)
{
  return valid_signo(signo) ? signal_pass_table[signo] : 0;
}

static int update_flag(unsigned char *table, int signo, int state)
{
  if (!valid_signo(signo))
    return 0;
  int old = table[signo];
  table[signo] = state != 0;
  return old;
}

int signal_stop_update(int signo, int state)
{
  return update_flag(signal_stop_table, signo, state);
}

int signal_print_update(int signo, int state)
{
  return update_flag(signal_print_table, signo, state);
}

int signal_pass_update(int signo, int state)
{
  return update_flag(signal_pass_table, signo, state);
}

static void sig_print_header(void)
{
  printf_filtered("Signal        Stop\tPrint\tPass to program\tDescription\n");
}

static void sig_print_info(enum target_signal oursig)
{
  const char *name = target_signal_to_name(oursig);
  int name_padding = 13 - (int)strlen(name);
  if (name_padding <= 0)
    name_padding = 0;
  printf_filtered("%s", name);
  printf_filtered("%*.*s ", name_padding, name_padding, "                 ");
  printf_filtered("%s\t", signal_stop_table[oursig] ? "Yes" : "No");
  printf_filtered("%s\t", signal_print_table[oursig] ? "Yes" : "No");
  printf_filtered("%s\t\t", signal_pass_table[oursig] ? "Yes" : "No");
  printf_filtered("%s\n", target_signal_to_string(oursig));
}

// Whether WORD is a prefix of KEYWORD at least MINLEN long.
static int keyword_match(const char *word, size_t len, const char *keyword, size_t minlen)
{
  return len >= minlen && len <= strlen(keyword) && strncmp(keyword, word, len) == 0;
}

void handle_command(char *args, int from_tty)
{
  if (args == nullptr)
    error_no_arg("signal to handle");

  unsigned char sigs[TARGET_SIGNAL_LAST] = {};
  char **argv = buildargv(args);
  if (argv == nullptr)
    nomem(0);
  cleanup *old_chain = make_cleanup_freeargv(argv);

  for (char **word = argv; *word != nullptr; word++) {
    const char *w = *word;
    size_t len = strlen(w);
    size_t digits = 0;
    while (digits < len && w[digits] >= '0' && w[digits] <= '9')
      digits++;
    int sigfirst = -1, siglast = -1;

    if (keyword_match(w, len, "all", 1)) {
      // Everything except the signals the debugger itself uses.
      sigfirst = 0;
      siglast = TARGET_SIGNAL_LAST - 1;
    } else if (keyword_match(w, len, "stop", 1)) {
      for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
        if (sigs[s])
          signal_stop_table[s] = signal_print_table[s] = 1;
      continue;
    } else if (keyword_match(w, len, "ignore", 1)) {
      for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
        if (sigs[s])
          signal_pass_table[s] = 0;
      continue;
    } else if (keyword_match(w, len, "print", 2)) {
      for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
        if (sigs[s])
          signal_print_table[s] = 1;
      continue;
    } else if (keyword_match(w, len, "pass", 2)) {
      for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
        if (sigs[s])
          signal_pass_table[s] = 1;
      continue;
    } else if (keyword_match(w, len, "nostop", 3)) {
      for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
        if (sigs[s])
          signal_stop_table[s] = 0;
      continue;
    } else if (keyword_match(w, len, "noignore", 3)) {
      for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
        if (sigs[s])
          signal_pass_table[s] = 1;
      continue;
    } else if (keyword_match(w, len, "noprint", 4)) {
      for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
        if (sigs[s])
          signal_print_table[s] = signal_stop_table[s] = 0;
      continue;
    } else if (keyword_match(w, len, "nopass", 4)) {
      for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
        if (sigs[s])
          signal_pass_table[s] = 0;
      continue;
    } else if (digits > 0) {
      // A number 1-15, or a range LOW-HIGH of them.
      sigfirst = siglast = (int)target_signal_from_command(atoi(w));
      if (w[digits] == '-')
        siglast = (int)target_signal_from_command(atoi(w + digits + 1));
      if (sigfirst > siglast) {
        int tmp = sigfirst;
        sigfirst = siglast;
        siglast = tmp;
      }
    } else {
      enum target_signal oursig = target_signal_from_name(w);
      if (oursig == TARGET_SIGNAL_UNKNOWN)
        error("Unrecognized or ambiguous flag word: \"%s\".", w);
      sigfirst = siglast = (int)oursig;
    }

    int explicit_word = !keyword_match(w, len, "all", 1);
    for (int signum = sigfirst; signum >= 0 && signum <= siglast; signum++) {
      switch ((enum target_signal)signum) {
      case TARGET_SIGNAL_TRAP:
      case TARGET_SIGNAL_INT:
        if (!explicit_word)
          break;
        if (!sigs[signum]) {
          if (query("%s is used by the debugger.\nAre you sure you want to change it? ",
                    target_signal_to_name((enum target_signal)signum))) {
            sigs[signum] = 1;
          } else {
            printf_unfiltered("Not confirmed, unchanged.\n");
            kiv_flush(kiv_stdout);
          }
        }
        break;
      case TARGET_SIGNAL_0:
      case TARGET_SIGNAL_DEFAULT:
      case TARGET_SIGNAL_UNKNOWN: break;
      default: sigs[signum] = 1; break;
      }
    }
  }

  current_target.to_notice_signals(inferior_ptid);

  if (from_tty) {
    sig_print_header();
    for (int s = 0; s < TARGET_SIGNAL_LAST; s++)
      if (sigs[s])
        sig_print_info((enum target_signal)s);
  }
  do_cleanups(old_chain);
}

static void xdb_handle_command(char *args, int from_tty)
{
  if (args == nullptr)
    return;
  char **argv = buildargv(args);
  if (argv == nullptr)
    nomem(0);
  cleanup *old_chain = make_cleanup_freeargv(argv);
  if (argv[0] != nullptr && argv[1] != nullptr) {
    int oursig = (int)target_signal_from_name(argv[0]);
    const char *action = nullptr;
    if (strcmp(argv[1], "Q") == 0)
      action = "noprint";
    else if (strcmp(argv[1], "s") == 0)
      action = signal_stop_state(oursig) ? "nostop" : "stop";
    else if (strcmp(argv[1], "i") == 0)
      action = signal_pass_state(oursig) ? "nopass" : "pass";
    else if (strcmp(argv[1], "r") == 0)
      action = signal_print_state(oursig) ? "noprint" : "print";
    if (action != nullptr) {
      std::string text = std::string(argv[0]) + " " + action;
      handle_command(text.data(), from_tty);
    } else {
      printf_unfiltered("Invalid signal handling flag.\n");
    }
  }
  do_cleanups(old_chain);
}

void info_signals_command(char *signum_exp, int)
{
  sig_print_header();
  if (signum_exp != nullptr) {
    enum target_signal oursig = target_signal_from_name(signum_exp);
    if (oursig == TARGET_SIGNAL_UNKNOWN)
      oursig = target_signal_from_command((int)parse_and_eval_long(signum_exp));
    sig_print_info(oursig);
    return;
  }
  printf_filtered("\n");
  for (int s = TARGET_SIGNAL_FIRST + 1; s < TARGET_SIGNAL_LAST; s++) {
    QUIT;
    if (s != TARGET_SIGNAL_UNKNOWN && s != TARGET_SIGNAL_DEFAULT && s != TARGET_SIGNAL_0)
      sig_print_info((enum target_signal)s);
  }
  printf_filtered("\nUse the \"handle\" command to change these tables.\n");
}

// ---------------------------------------------------------------------
// The stop report.

void print_stop_reason(enum inferior_stop_reason stop_reason, int stop_info)
{
  switch (stop_reason) {
  case STOP_REASON_UNKNOWN:
  case STOP_REASON_BREAKPOINT: break;
  case STOP_REASON_END_STEPPING_RANGE:
    if (ui_out_is_mi_like_p(uiout) && !(step_multi && stop_step))
      ui_out_field_string(uiout, "reason", "end-stepping-range");
    break;
  case STOP_REASON_EXITED_SIGNALLED:
    annotate_signalled();
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", "exited-signalled");
    ui_out_text(uiout, "\nProgram terminated with signal ");
    annotate_signal_name();
    ui_out_field_string(uiout, "signal-name", target_signal_to_name((enum target_signal)stop_info));
    annotate_signal_name_end();
    ui_out_text(uiout, ", ");
    annotate_signal_string();
    ui_out_field_string(uiout, "signal-meaning",
                        target_signal_to_string((enum target_signal)stop_info));
    annotate_signal_string_end();
    ui_out_text(uiout, ".\n");
    ui_out_text(uiout, "The program no longer exists.\n");
    break;
  case STOP_REASON_EXITED:
    annotate_exited(stop_info);
    if (stop_info != 0) {
      if (ui_out_is_mi_like_p(uiout))
        ui_out_field_string(uiout, "reason", "exited");
      ui_out_text(uiout, "\nProgram exited with code ");
      ui_out_field_fmt(uiout, "exit-code", "0%o", (unsigned int)stop_info);
      ui_out_text(uiout, ".\n");
    } else {
      if (ui_out_is_mi_like_p(uiout))
        ui_out_field_string(uiout, "reason", "exited-normally");
      ui_out_text(uiout, "\nProgram exited normally.\n");
    }
    break;
  case STOP_REASON_SIGNAL_RECEIVED:
    annotate_signal();
    ui_out_text(uiout, "\nProgram received signal ");
    annotate_signal_name();
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", "signal-received");
    ui_out_field_string(uiout, "signal-name", target_signal_to_name((enum target_signal)stop_info));
    annotate_signal_name_end();
    ui_out_text(uiout, ", ");
    annotate_signal_string();
    ui_out_field_string(uiout, "signal-meaning",
                        target_signal_to_string((enum target_signal)stop_info));
    annotate_signal_string_end();
    ui_out_text(uiout, ".\n");
    break;
  default: internal_error(__FILE__, __LINE__, "print_stop_reason: unrecognized enum value");
  }
}

static int run_stop_hook(void *)
{
  execute_cmd_pre_hook(stop_hook_command);
  return 0;
}

void normal_stop(void)
{
  ptid_t last_ptid;
  target_waitstatus last;
  get_last_target_status(&last_ptid, &last);

  if (!ptid_equal(last_announced_ptid, inferior_ptid) && target_has_execution() &&
      last.kind != TARGET_WAITKIND_SIGNALLED && last.kind != TARGET_WAITKIND_EXITED) {
    target_terminal_ours_for_output();
    printf_filtered("[Switching to %s]\n", target_pid_to_str(inferior_ptid));
    last_announced_ptid = inferior_ptid;
  }

  // Between the steps of a command with a count the breakpoints stay in
  // (the next step lifts them when it starts from one of them): a single
  // step that lands on one is told apart from a hit either way.  A
  // synchronous step loop lifts them itself when it ends early.
  bool keep_placed = step_multi && stop_step && breakpoints_placed && !target_can_async_p();
  if (target_has_execution() && breakpoints_placed && !keep_placed) {
    if (remove_breakpoints() != 0) {
      target_terminal_ours_for_output();
      printf_filtered("Cannot remove breakpoints because ");
      printf_filtered("program is no longer writable.\n");
      printf_filtered("It might be running in another process.\n");
      printf_filtered("Further execution is probably impossible.\n");
    }
  }
  if (!keep_placed)
    breakpoints_placed = 0;

  breakpoint_auto_delete(stop_bpstat);
  if (stopped_by_random_signal)
    disable_current_display();

  if (!(step_multi && stop_step)) {
    target_terminal_ours();
    if (stop_hook_command != nullptr && stop_hook_command->hook_pre != nullptr)
      catch_errors(run_stop_hook, nullptr, "Error while running hook_stop:\n", RETURN_MASK_ALL);

    if (target_has_stack()) {
      if (!stop_stack_dummy) {
        select_frame(get_current_frame());
        if (print_frame_at_stop && deprecated_selected_frame != nullptr) {
          int bpstat_ret = bpstat_print(stop_bpstat);
          int source_flag = PRINT_SOURCE_AND_LOCATION;
          switch (bpstat_ret) {
          case stop_print_unknown:
            if (stop_step && frame_id_eq(get_frame_id(get_current_frame()), step_frame_id) &&
                step_origin_function == find_pc_function(stop_pc))
              source_flag = PRINT_SOURCE_LINE;
            else
              source_flag = PRINT_SOURCE_AND_LOCATION;
            break;
          case stop_print_src_and_loc: source_flag = PRINT_SOURCE_AND_LOCATION; break;
          case stop_print_src_only: source_flag = PRINT_SOURCE_LINE; break;
          case stop_print_nothing: source_flag = -2; break;
          default: internal_error(__FILE__, __LINE__, "Unknown value.");
          }
          if (ui_out_is_mi_like_p(uiout)) {
            source_flag = PRINT_LOCATION_AND_ADDRESS;
            ui_out_field_int(uiout, "thread-id", pid_to_thread_id(inferior_ptid));
          }
          if (bpstat_ret != stop_print_nothing)
            print_stack_frame(get_selected_frame(), 0, (enum print_what)source_flag);
          do_displays();
        }
      }
      // The copy reads through to the target: registers not fetched yet
      // (the floating-point ones a double comes back in) are wanted too.
      if (proceed_to_finish && stop_registers != nullptr)
        regcache_cpy(stop_registers, current_regcache);
      if (stop_stack_dummy) {
        // The function the debugger called returned: drop its frame.
        frame_pop(get_current_frame());
        stop_pc = read_pc();
        select_frame(get_current_frame());
      }
    }
  }

  annotate_stopped();
  observer_notify_normal_stop(stop_bpstat);
}

// ---------------------------------------------------------------------
// Saving the state around a call into the program.

struct inferior_status {
  enum target_signal stop_signal;
  CORE_ADDR stop_pc;
  bpstat stop_bpstat;
  int stop_step;
  int stop_stack_dummy;
  int stopped_by_random_signal;
  int trap_expected;
  CORE_ADDR step_range_start;
  CORE_ADDR step_range_end;
  frame_id step_frame_id;
  enum step_over_calls_kind step_over_calls;
  int stop_after_trap;
  enum stop_kind stop_soon;
  regcache *stop_registers;
  regcache *registers;
  frame_id selected_frame_id;
  int breakpoint_proceeded;
  int restore_stack_info;
  int proceed_to_finish;
};

inferior_status *save_inferior_status(int restore_stack_info)
{
  inferior_status *inf_status = (inferior_status *)xmalloc(sizeof(inferior_status));
  inf_status->stop_signal = stop_signal;
  inf_status->stop_pc = stop_pc;
  inf_status->stop_step = stop_step;
  inf_status->stop_stack_dummy = stop_stack_dummy;
  inf_status->stopped_by_random_signal = stopped_by_random_signal;
  inf_status->trap_expected = trap_pending;
  inf_status->step_range_start = step_range_start;
  inf_status->step_range_end = step_range_end;
  inf_status->step_frame_id = step_frame_id;
  inf_status->step_over_calls = step_over_calls;
  inf_status->stop_after_trap = stop_after_trap;
  inf_status->stop_soon = stop_soon;
  // The chain moves into the record; the caller keeps a copy.
  inf_status->stop_bpstat = stop_bpstat;
  stop_bpstat = bpstat_copy(stop_bpstat);
  inf_status->breakpoint_proceeded = breakpoint_proceeded;
  inf_status->restore_stack_info = restore_stack_info;
  inf_status->proceed_to_finish = proceed_to_finish;
  inf_status->stop_registers =
      stop_registers != nullptr ? regcache_dup_no_passthrough(stop_registers) : nullptr;
  inf_status->registers = regcache_dup(current_regcache);
  frame_info *selected = deprecated_selected_frame;
  inf_status->selected_frame_id = selected != nullptr ? get_frame_id(selected) : null_frame_id;
  return inf_status;
}

void write_inferior_status_register(inferior_status *inf_status, int regno, LONGEST val)
{
  int size = register_size(current_kivarch, regno);
  unsigned char buf[16];
  if (size <= 0 || size > (int)sizeof buf)
    error("Register %d cannot hold an integer.", regno);
  store_signed_integer(buf, size, val);
  // The copy is a read-only snapshot; this is the one place that changes
  // it, so that the restore puts the new value back.
  regcache *copy = inf_status->registers;
  int readonly = copy->readonly_p;
  copy->readonly_p = 0;
  regcache_raw_supply(copy, regno, buf);
  copy->readonly_p = readonly;
}

static void free_saved_registers(inferior_status *inf_status)
{
  if (inf_status->stop_registers != nullptr)
    regcache_xfree(inf_status->stop_registers);
  if (inf_status->registers != nullptr)
    regcache_xfree(inf_status->registers);
  inf_status->stop_registers = nullptr;
  inf_status->registers = nullptr;
}

// Selects the frame with the id at ARG: 1, or 0 when it is gone.
static int restore_selected_frame(void *arg)
{
  frame_info *frame = frame_find_by_id(*(frame_id *)arg);
  if (frame == nullptr) {
    warning("Unable to restore previously selected frame.");
    return 0;
  }
  select_frame(frame);
  return 1;
}

void restore_inferior_status(inferior_status *inf_status)
{
  stop_signal = inf_status->stop_signal;
  stop_pc = inf_status->stop_pc;
  stop_step = inf_status->stop_step;
  stop_stack_dummy = inf_status->stop_stack_dummy;
  stopped_by_random_signal = inf_status->stopped_by_random_signal;
  trap_pending = inf_status->trap_expected;
  step_range_start = inf_status->step_range_start;
  step_range_end = inf_status->step_range_end;
  step_frame_id = inf_status->step_frame_id;
  step_over_calls = inf_status->step_over_calls;
  stop_after_trap = inf_status->stop_after_trap;
  stop_soon = inf_status->stop_soon;
  bpstat_clear(&stop_bpstat);
  stop_bpstat = inf_status->stop_bpstat;
  inf_status->stop_bpstat = nullptr;
  breakpoint_proceeded = inf_status->breakpoint_proceeded;
  proceed_to_finish = inf_status->proceed_to_finish;

  if (inf_status->stop_registers != nullptr) {
    if (stop_registers != nullptr)
      regcache_xfree(stop_registers);
    stop_registers = inf_status->stop_registers;
    inf_status->stop_registers = nullptr;
  }

  if (target_has_execution() && inf_status->registers != nullptr)
    regcache_cpy(current_regcache, inf_status->registers);
  free_saved_registers(inf_status);

  if (target_has_stack() && inf_status->restore_stack_info) {
    if (catch_errors(restore_selected_frame, &inf_status->selected_frame_id,
                     "Unable to restore previously selected frame:\n", RETURN_MASK_ERROR) == 0)
      select_frame(get_current_frame());
  }
  xfree(inf_status);
}

static void restore_inferior_status_cleanup(void *sts)
{
  restore_inferior_status((inferior_status *)sts);
}

cleanup *make_cleanup_restore_inferior_status(inferior_status *inf_status)
{
  return make_cleanup(restore_inferior_status_cleanup, inf_status);
}

void discard_inferior_status(inferior_status *inf_status)
{
  bpstat_clear(&inf_status->stop_bpstat);
  free_saved_registers(inf_status);
  xfree(inf_status);
}

// ---------------------------------------------------------------------
// Settings and commands.

static const char *const scheduler_enums[] = {"off", "on", "step", nullptr};
static const char *const follow_fork_mode_kind_names[] = {"child", "parent", nullptr};

static void set_schedlock_func(char *, int, cmd_entry *c)
{
  if (c->type == set_cmd && !(current_target.to_has_thread_control & 1)) {
    scheduler_locking_mode = "off";
    error("Target '%s' cannot support this command.", current_target.to_shortname);
  }
}

static void stop_command(char *, int)
{
  // Does nothing; a user-defined pre-hook on it runs at every stop.
}

static void build_infrun(void)
{
  stop_registers = regcache_xmalloc(current_kivarch);
}

void _initialize_infrun_stop(void)
{
  deprecated_register_kivarch_swap(&stop_registers, sizeof(stop_registers), nullptr);
  deprecated_register_kivarch_swap(nullptr, 0, build_infrun);

  reset_signal_tables();

  static const char info_signals_doc[] =
      "What debugger does when program gets various signals.\n"
      "Specify a signal as argument to print info on that signal only.";
  add_info("signals", info_signals_command, info_signals_doc);
  add_info_alias("handle", "signals", 0);

  add_com("handle", class_run, handle_command,
          "Specify how to handle a signal.\n"
          "Args are signals and actions to apply to those signals.\n"
          "Symbolic signals (e.g. SIGSEGV) are recommended but numeric signals\n"
          "from 1-15 are allowed for compatibility with old versions of KIV.\n"
          "Numeric ranges may be specified with the form LOW-HIGH (e.g. 1-5).\n"
          "The special arg \"all\" is recognized to mean all signals except those\n"
          "used by the debugger, typically SIGTRAP and SIGINT.\n"
          "Recognized actions include \"stop\", \"nostop\", \"print\", \"noprint\",\n"
          "\"pass\", \"nopass\", \"ignore\", or \"noignore\".\n"
          "Stop means reenter debugger if this signal happens (implies print).\n"
          "Print means print a message if this signal happens.\n"
          "Pass means let program see this signal; otherwise program doesn't know.\n"
          "Ignore is a synonym for nopass and noignore is a synonym for pass.\n"
          "Pass and Stop may be combined.");
  if (xdb_commands) {
    add_com("lz", class_info, info_signals_command, info_signals_doc);
    add_com("z", class_run, xdb_handle_command,
            "Specify how to handle a signal.\n"
            "Args are signals and actions to apply to those signals.\n"
            "Symbolic signals (e.g. SIGSEGV) are recommended but numeric signals\n"
            "from 1-15 are allowed for compatibility with old versions of KIV.\n"
            "Numeric ranges may be specified with the form LOW-HIGH (e.g. 1-5).\n"
            "The special arg \"all\" is recognized to mean all signals except those\n"
            "used by the debugger, typically SIGTRAP and SIGINT.\n"
            "Recognized actions include \"s\" (toggles between stop and nostop), \n"
            "\"r\" (toggles between print and noprint), \"i\" (toggles between pass and "
            "nopass), \"Q\" (noprint)\n"
            "Stop means reenter debugger if this signal happens (implies print).\n"
            "Print means print a message if this signal happens.\n"
            "Pass means let program see this signal; otherwise program doesn't know.\n"
            "Ignore is a synonym for nopass and noignore is a synonym for pass.\n"
            "Pass and Stop may be combined.");
  }
  if (!dbx_commands)
    stop_hook_command =
        add_cmd("stop", class_obscure, stop_command,
                "There is no `stop' command, but you can set a hook on `stop'.\n"
                "This allows you to set a list of commands to be run each time execution\n"
                "of the program stops.",
                &cmdlist);

  cmd_entry *c =
      add_set_cmd("stop-on-solib-events", class_support, var_zinteger, &stop_on_solib_events,
                  "Set stopping for shared library events.\n"
                  "If nonzero, kiv will give control to the user when the dynamic "
                  "linker\n"
                  "notifies kiv of shared library events.  The most common event of "
                  "interest\n"
                  "to the user would be loading/unloading of a new library.\n",
                  &setlist);
  deprecated_add_show_from_set(c, &showlist);

  c = add_set_enum_cmd("follow-fork-mode", class_run, follow_fork_mode_kind_names,
                       &follow_fork_mode,
                       "Set debugger response to a program call of fork or vfork.\n"
                       "A fork or vfork creates a new process.  follow-fork-mode can be:\n"
                       "  parent  - the original process is debugged after a fork\n"
                       "  child   - the new process is debugged after a fork\n"
                       "The unfollowed process will continue to run.\n"
                       "By default, the debugger will follow the parent process.",
                       &setlist);
  deprecated_add_show_from_set(c, &showlist);

  c = add_set_enum_cmd("scheduler-locking", class_run, scheduler_enums, &scheduler_locking_mode,
                       "Set mode for locking scheduler during execution.\n"
                       "off  == no locking (threads may preempt at any time)\n"
                       "on   == full locking (no thread except the current thread may run)\n"
                       "step == scheduler locked during every single-step operation.\n"
                       "\tIn this mode, no other thread may run during a step command.\n"
                       "\tOther threads may run while stepping over a function call ('next').",
                       &setlist);
  set_cmd_sfunc(c, set_schedlock_func);
  deprecated_add_show_from_set(c, &showlist);

  add_setshow_boolean_cmd("step-mode", class_run, &step_stop_if_no_debug,
                          "Set mode of the step operation. When set, doing a step over a\n"
                          "function without debug line information will stop at the first\n"
                          "instruction of that function. Otherwise, the function is skipped and\n"
                          "the step command stops at a different source line.",
                          "Show mode of the step operation.", nullptr, nullptr, nullptr, nullptr,
                          &setlist, &showlist);
}
