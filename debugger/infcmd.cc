// Commands that start, attach to and configure the debugged program.

#include "debugger/infcmd.h"

#include <string>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/completer.h"
#include "debugger/frame.h"
#include "debugger/kivarch.h"
#include "debugger/kivtypes.h"
#include "debugger/regcache.h"
#include "debugger/reggroups.h"
#include "debugger/stack.h"
#include "debugger/target.h"
#include "debugger/thread.h"
#include "debugger/top.h"
#include "debugger/ui-file.h"
#include "debugger/user-regs.h"
#include "kox/kox.h"
#include "debugger/utils.h"
#include "debugger/valprint.h"
#include "debugger/values.h"
#include "utility/xstrdup.h"

int attach_flag;
char *inferior_io_terminal;

// The argument string of the program (owned, may be null), and the vector
// from the debugger's own command line that has not been joined yet.  At
// most one of the two is current: a pending vector wins.
static char *inferior_args;
static int inferior_argc;
static char **inferior_argv;

void attach_command(char *args, int from_tty)
{
  if (args == nullptr)
    error_no_arg("process-id to attach");
  current_target.to_attach(args, from_tty);
}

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
      if (strchr(shell_special, *p) != nullptr)
        result += '\\';
      result += *p;
    }
  }
  return xstrdup(result.c_str());
}

char *set_inferior_args(char *newargs)
{
  char *saved = inferior_args;
  inferior_args = newargs;
  inferior_argc = 0;
  inferior_argv = nullptr;
  return saved;
}

void set_inferior_args_vector(int argc, char **argv)
{
  inferior_argc = argc;
  inferior_argv = argv;
}

char *get_inferior_args(void)
{
  if (inferior_argc != 0) {
    char *joined =
        kivarch_construct_inferior_arguments(current_kivarch, inferior_argc, inferior_argv);
    xfree(set_inferior_args(joined));
  }
  if (inferior_args == nullptr)
    inferior_args = xstrdup("");
  return inferior_args;
}

int strip_background_marker(char **args)
{
  char *arg = *args;
  if (arg == nullptr)
    return 0;
  char *amp = strchr(arg, '&');
  if (amp == nullptr || amp[1] != '\0')
    return 0;
  while (amp > arg && (amp[-1] == ' ' || amp[-1] == '\t'))
    amp--;
  *amp = '\0';
  if (*arg == '\0')
    *args = nullptr;
  return 1;
}

// "set args" has stored the new string: a pending vector is forgotten.
static void notice_args_set(char *, int, cmd_entry *)
{
  inferior_argc = 0;
  inferior_argv = nullptr;
}

// "show args" shows a pending vector joined.
static void notice_args_read(cmd_entry *)
{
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
// The register displays.

// REGNUM's bytes from the most significant to the least.
static void print_raw_bytes(kivarch *arch, ui_file *file, const unsigned char *buf, int size)
{
  for (int j = 0; j < size; j++) {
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
  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    val_print(t, buf, 0, 0, file, 0, 1, 0, 0);
    fputs_filtered("\t(raw 0x", file);
    print_raw_bytes(arch, file, buf, TYPE_LENGTH(t));
    fputs_filtered(")", file);
  } else {
    val_print(t, buf, 0, 0, file, 'x', 1, 0, 0);
    if (!TYPE_VECTOR(t)) {
      fputs_filtered("\t", file);
      val_print(t, buf, 0, 0, file, 0, 1, 0, 0);
    }
  }
  fputs_filtered("\n", file);
}

void default_print_registers_info(kivarch *arch, ui_file *file, frame_info *frame, int regnum,
                                  int all)
{
  int numregs = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  for (int i = 0; i < numregs; i++) {
    if (regnum == -1) {
      if (!kivarch_register_reggroup_p(arch, i, all ? all_reggroup : general_reggroup))
        continue;
    } else if (i != regnum) {
      continue;
    }
    const char *name = kivarch_register_name(arch, i);
    if (name == nullptr || *name == '\0')
      continue;
    unsigned char buf[MAX_REGISTER_SIZE];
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
  std::string word(start, end);
  char *stop;
  long n = strtol(word.c_str(), &stop, 0);
  if (word.empty() || *stop != '\0' || !isdigit((unsigned char)word[0]) || n < 0 || n >= limit)
    return -1;
  return n;
}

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
    if (*start == '$') {
      start++;
      if (start == end)
        error("Missing register name");
    }
    int len = (int)(end - start);

    int regnum = user_reg_map_name_to_regnum(arch, start, len);
    if (regnum >= 0) {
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
  if (ptid_equal(inferior_ptid, null_ptid))
    error("The program is not being run.");
  if (!query("Kill the program being debugged? "))
    error("Not confirmed.");
  target_kill();
  init_thread_list();
  // A target beneath (a core file) may still show a stack.
  if (target_has_stack()) {
    printf_filtered("In %s,\n", current_target.to_longname);
    if (deprecated_selected_frame == nullptr)
      printf_filtered("No selected stack frame.\n");
    else
      print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
  }
  kox_cache_close_all();
}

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
  c = add_set_cmd("args", class_run, var_string_noescape, &inferior_args,
                  "Set argument list to give program being debugged when it is started.\n"
                  "Follow this command with any number of args, to be passed to the program.",
                  &setlist);
  set_cmd_completer(c, filename_completer);
  set_cmd_sfunc(c, notice_args_set);
  c = deprecated_add_show_from_set(c, &showlist);
  c->pre_show_hook = notice_args_read;

  add_info("registers", nofp_registers_info,
           "List of integer registers and their contents, for selected stack frame.\n"
           "Register name as argument means describe only that register.");
  add_info_alias("r", "registers", 1);
  add_info("all-registers", all_registers_info,
           "List of all registers and their contents, for selected stack frame.\n"
           "Register name as argument means describe only that register.");
  add_info("float", float_info, "Print the status of the floating point unit\n");
  add_info("vector", vector_info, "Print the status of the vector unit\n");
  add_com("detach", class_run, detach_command,
          "Detach a process or file previously attached.\n"
          "If a process, it is no longer traced, and it continues its execution.  If\n"
          "you were debugging a file, the file is closed and kiv no longer accesses it.");
  add_com("disconnect", class_run, disconnect_command, "Disconnect from a target.");
  add_com("kill", class_run, kill_command, "Kill execution of program being debugged.");
}
