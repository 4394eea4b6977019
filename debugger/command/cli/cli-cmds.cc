// The command lists every module registers into, and the basic built-in
// commands of the command language.

#include "debugger/command/cli/cli-cmds.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cordovan/cordovan.h"
#include "cordovan/tilde.h"
#include "debugger/command/completer.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/base/kivarch.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

void (*directory_changed_hook)(void);

cmd_entry *cmdlist;
cmd_entry *infolist;
cmd_entry *togglelist;
cmd_entry *stoplist;
cmd_entry *deletelist;
cmd_entry *enablebreaklist;
cmd_entry *setlist;
cmd_entry *unsetlist;
cmd_entry *showlist;
cmd_entry *sethistlist;
cmd_entry *showhistlist;
cmd_entry *unsethistlist;
cmd_entry *maintenancelist;
cmd_entry *maintenanceinfolist;
cmd_entry *maintenanceprintlist;
cmd_entry *enablelist;
cmd_entry *disablelist;
cmd_entry *setprintlist;
cmd_entry *showprintlist;
cmd_entry *setchecklist;
cmd_entry *showchecklist;
cmd_entry *setdebuglist;
cmd_entry *showdebuglist;

int dbx_commands;
int xdb_commands;
int max_user_call_depth;
int info_verbose;
int remote_debug;
int remote_timeout = 2;
int baud_rate = -1;

char *current_directory;

cmd_entry **const all_cmd_lists[] = {
    &cmdlist,
    &infolist,
    &togglelist,
    &stoplist,
    &deletelist,
    &enablebreaklist,
    &setlist,
    &unsetlist,
    &showlist,
    &sethistlist,
    &showhistlist,
    &unsethistlist,
    &maintenancelist,
    &maintenanceinfolist,
    &maintenanceprintlist,
    &enablelist,
    &disablelist,
    &setprintlist,
    &showprintlist,
    &setchecklist,
    &showchecklist,
    &setdebuglist,
    &showdebuglist,
};
const size_t all_cmd_lists_count = sizeof all_cmd_lists / sizeof all_cmd_lists[0];

void init_cmd_lists()
{
  max_user_call_depth = 1024;
  for (cmd_entry **list : all_cmd_lists)
    *list = nullptr;
}

void error_no_arg(const char *why)
{
  error("Argument required (%s).", why);
}

static void complete_command(char *arg, int from_tty);

int is_complete_command(cmd_entry *c)
{
  return cmd_cfunc_eq(c, complete_command);
}

char *kiv_getcwd()
{
  // The directory name may be longer than any fixed buffer.
  std::vector<char> buf(KIV_DIRBUF_SIZE);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE)
      return nullptr;
    buf.resize(buf.size() * 2);
  }
  return xstrdup(buf.data());
}

/* ---------------------------------------------------------------- */
/* Working directory.                                               */

void pwd_command(char *args, int)
{
  if (args != nullptr)
    error("The \"pwd\" command does not take an argument: %s", args);
  char *cwd = kiv_getcwd();
  if (cwd == nullptr)
    perror_with_name("getcwd");
  if (strcmp(cwd, current_directory) != 0)
    printf_unfiltered("Working directory %s\n (canonically %s).\n", current_directory, cwd);
  else
    printf_unfiltered("Working directory %s.\n", current_directory);
  xfree(cwd);
}

// Removes "." components and resolves ".." against the component before
// it.  Leading ".." components directly under the root stay, since nothing
// is known above them.
std::string canonicalize_directory(const std::string &dir)
{
  bool absolute = !dir.empty() && dir[0] == '/';
  std::vector<std::string> parts;
  bool seen_ordinary = false;
  size_t start = absolute ? 1 : 0;
  while (start <= dir.size()) {
    size_t end = dir.find('/', start);
    if (end == std::string::npos)
      end = dir.size();
    std::string part = dir.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!seen_ordinary || parts.empty())
        parts.push_back(part);
      else
        parts.pop_back();
      continue;
    }
    seen_ordinary = true;
    parts.push_back(part);
  }

  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0)
      result += '/';
    result += parts[i];
  }
  if (result.empty())
    result = ".";
  return result;
}

void cd_command(char *dir, int from_tty)
{
  dont_repeat();
  if (dir == nullptr)
    error_no_arg("new working directory");

  char *expanded = tilde_expand(dir);
  std::string name(expanded);
  free(expanded);
  if (chdir(name.c_str()) < 0)
    perror_with_name(name.c_str());

  if (name.size() > 1 && name.back() == '/')
    name.pop_back();

  std::string full;
  if (name[0] == '/')
    full = name;
  else {
    full = current_directory;
    if (full.empty() || full.back() != '/')
      full += '/';
    full += name;
  }

  xfree(current_directory);
  current_directory = xstrdup(canonicalize_directory(full).c_str());
  if (directory_changed_hook != nullptr)
    directory_changed_hook();
  if (from_tty)
    pwd_command(nullptr, 1);
}

/* ---------------------------------------------------------------- */
/* echo, source, quit, help.                                        */

void echo_command(char *text, int)
{
  if (text != nullptr) {
    const char *p = text;
    int c;
    while ((c = (unsigned char)*p++) != '\0') {
      if (c == '\\') {
        // A lone backslash at the end keeps trailing blanks alive
        // through argument trimming; it ends the command.
        if (*p == '\0')
          return;
        c = parse_escape(&p);
        if (c >= 0)
          printf_filtered("%c", c);
      } else
        printf_filtered("%c", c);
    }
  }
  wrap_here("");
  kiv_flush(kiv_stdout);
}

void source_command(char *arg, int)
{
  if (arg == nullptr)
    error("source command requires pathname of file to source.");

  char *file = tilde_expand(arg);
  cleanup *old_chain = make_cleanup(free_current_contents, &file);
  FILE *stream = fopen(file, "r");
  // A file that cannot be read is reported wherever the command came
  // from: a script or init file that names a missing file is a mistake
  // the user needs to see.
  if (stream == nullptr)
    perror_with_name(file);
  // A directory opens, but reading it fails at once and would pass for
  // an empty file.
  struct stat st;
  if (fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(stream);
    errno = EISDIR;
    perror_with_name(file);
  }
  script_from_file(stream, file);
  do_cleanups(old_chain);
}

void quit_command(char *args, int from_tty)
{
  if (!quit_confirm())
    error("Not confirmed.");
  quit_force(args, from_tty);
}

static void help_command(char *args, int)
{
  help_cmd(args, kiv_stdout);
}

/* ---------------------------------------------------------------- */
/* info, show, set debug.                                           */

static void info_command(char *, int)
{
  printf_unfiltered("\"info\" must be followed by the name of an info "
                    "command.\n");
  help_list(infolist, "info ", -1, kiv_stdout);
}

static void show_command(char *, int from_tty)
{
  cmd_show_list(showlist, from_tty, "");
}

static void show_version(char *, int)
{
  immediate_quit++;
  print_kiv_version(kiv_stdout);
  printf_filtered("\n");
  immediate_quit--;
}

static void set_debug(char *, int)
{
  printf_unfiltered("\"set debug\" must be followed by the name of a print "
                    "subcommand.\n");
  help_list(setdebuglist, "set debug ", -1, kiv_stdout);
}

static void show_debug(char *, int from_tty)
{
  cmd_show_list(showdebuglist, from_tty, "");
}

/* ---------------------------------------------------------------- */
/* shell, make, apropos.                                            */

// Runs ARGV (a null-terminated vector) in a child and waits for that child
// alone: other children, such as the program being debugged, keep their
// status for whoever waits for them.
static void run_and_wait(const char *path, char *const argv[], bool search_path)
{
  fflush(stdout);
  fflush(stderr);
  pid_t pid = vfork();
  if (pid < 0)
    error("Fork failed");
  if (pid == 0) {
    if (search_path)
      execvp(path, argv);
    else
      execv(path, argv);
    // The child shares the debugger's memory until it execs: no stdio
    // buffers are touched, the message is written straight to the
    // standard error.
    const char *err = strerror(errno);
    const char *parts[] = {"Cannot execute ", path, ": ", err, "\n"};
    for (const char *part : parts)
      if (write(2, part, strlen(part)) < 0)
        break;
    _exit(127);
  }

  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    ;
}

static void shell_escape(char *arg, int)
{
  const char *shell = getenv("SHELL");
  if (shell == nullptr)
    shell = "/bin/sh";
  const char *slash = strrchr(shell, '/');
  std::string argv0 = slash != nullptr ? slash + 1 : shell;

  std::string dash_c = "-c";
  std::vector<char *> argv{argv0.data()};
  if (arg != nullptr) {
    argv.push_back(dash_c.data());
    argv.push_back(arg);
  }
  argv.push_back(nullptr);
  run_and_wait(shell, argv.data(), false);
}

static void make_command(char *arg, int from_tty)
{
  std::string text = arg == nullptr ? "make" : std::string("make ") + arg;
  shell_escape(text.data(), from_tty);
}

// FILE as one word of a POSIX shell command: single-quoted, each single
// quote written as '\''.
std::string shell_quote(const char *text)
{
  std::string quoted = "'";
  for (const char *p = text; *p != '\0'; p++) {
    if (*p == '\'')
      quoted += "'\\''";
    else
      quoted += *p;
  }
  quoted += '\'';
  return quoted;
}

void edit_source_file(const char *dirname, const char *filename, int line)
{
  const char *editor = getenv("EDITOR");
  if (editor == nullptr)
    editor = "/bin/ex";

  std::string path;
  if (filename == nullptr)
    path = "unknown";
  else if (filename[0] == '/')
    path = filename;
  else {
    path = dirname != nullptr && *dirname != '\0' ? dirname : ".";
    if (path.empty() || path.back() != '/')
      path += '/';
    path += filename;
  }

  // The editor text goes to the shell as the user wrote it, so EDITOR may
  // carry options of its own; the file name comes from debug
  // information and is quoted, so no character in it can end the word or
  // run a command.
  std::string text =
      std::string(editor) + " +" + std::to_string(line) + " " + shell_quote(path.c_str());
  shell_escape(text.data(), 0);
}

// Source positions come from the symbol tables; with none loaded every
// location is unknown.
[[noreturn]] static void error_no_symbols()
{
  error("No symbol table is loaded.  Use the \"file\" command.");
}

void (*edit_command_hook)(char *arg, int from_tty);

static void edit_command(char *arg, int from_tty)
{
  // Without a location the default source file is set up, and with one
  // the location is decoded: both need symbols, whose module installs the
  // command's body.
  if (edit_command_hook == nullptr)
    error_no_symbols();
  edit_command_hook(arg, from_tty);
}

void (*list_command_hook)(char *arg, int from_tty);

static void list_command(char *arg, int from_tty)
{
  // Every form of the argument names positions in the symbol tables, so
  // the listing itself lives with them; without them nothing is known.
  if (list_command_hook == nullptr)
    error_no_symbols();
  list_command_hook(arg, from_tty);
}

int (*find_pc_partial_function_hook)(CORE_ADDR, const char **, CORE_ADDR *, CORE_ADDR *);
void (*kiv_disassembly_hook)(ui_out *, const char *, int, int, int, CORE_ADDR, CORE_ADDR);
int (*selected_frame_pc_hook)(CORE_ADDR *);
CORE_ADDR (*tui_get_low_disassembly_address_hook)(CORE_ADDR, CORE_ADDR);
int (*tui_show_assembly_hook)(CORE_ADDR);

// Prints the heading, the listing of [LOW, HIGH) and the closing line.
static void print_disassembly(const char *name, CORE_ADDR low, CORE_ADDR high, int mixed)
{
  if (tui_show_assembly_hook != nullptr && tui_show_assembly_hook(low))
    return;
  printf_filtered("Dump of assembler code ");
  if (name != nullptr)
    printf_filtered("for function %s:\n", name);
  else
    printf_filtered("from %s to %s:\n", hex_string(low), hex_string(high));
  if (kiv_disassembly_hook == nullptr) {
    if (low < high)
      error("Cannot access memory at address %s", hex_string(low));
  } else {
    kiv_disassembly_hook(uiout, nullptr, 0, mixed, -1, low, high);
  }
  printf_filtered("End of assembler dump.\n");
  kiv_flush(kiv_stdout);
}

static void disassemble_command(char *arg, int)
{
  // "/m" mixes the source lines in.
  int mixed = 0;
  if (arg != nullptr && arg[0] == '/') {
    if (arg[1] != 'm' || (arg[2] != '\0' && arg[2] != ' ' && arg[2] != '\t'))
      error("Invalid disassembly modifier.");
    mixed = 1;
    arg += 2;
    while (*arg == ' ' || *arg == '\t')
      arg++;
    if (*arg == '\0')
      arg = nullptr;
  }
  char *space = arg != nullptr ? strchr(arg, ' ') : nullptr;
  if (space == nullptr) {
    // One address, or none: the function around the selected frame's pc.
    CORE_ADDR pc = 0;
    if (arg == nullptr) {
      if (!current_program.has_stack() || selected_frame_pc_hook == nullptr ||
          selected_frame_pc_hook(&pc) == 0)
        error("No frame selected.\n");
    } else {
      pc = parse_and_eval_address(arg);
    }
    const char *name = nullptr;
    CORE_ADDR low = 0, high = 0;
    if (find_pc_partial_function_hook == nullptr ||
        find_pc_partial_function_hook(pc, &name, &low, &high) == 0)
      error(arg == nullptr ? "No function contains program counter for selected frame.\n"
                           : "No function contains specified address.\n");
    if (tui_active_hook != nullptr && tui_active_hook() &&
        tui_get_low_disassembly_address_hook != nullptr)
      low = tui_get_low_disassembly_address_hook(low, pc);
    low += kivarch_deprecated_function_start_offset(current_kivarch);
    print_disassembly(name, low, high, mixed);
    return;
  }

  std::string low_text(arg, space - arg);
  CORE_ADDR low = parse_and_eval_address(low_text.c_str());
  CORE_ADDR high = parse_and_eval_address(space + 1);
  print_disassembly(nullptr, low, high, mixed);
}

static void show_user(char *args, int)
{
  if (args != nullptr) {
    char *p = args;
    cmd_entry *c = lookup_cmd(&p, cmdlist, "", 0, 1);
    if (c->cmd_class != class_user)
      error("Not a user command.");
    show_user_1(c, kiv_stdout);
    return;
  }
  for (cmd_entry *c = cmdlist; c != nullptr; c = c->next)
    if (c->cmd_class == class_user)
      show_user_1(c, kiv_stdout);
}

static void complete_command(char *arg, int)
{
  dont_repeat();
  std::string text = arg != nullptr ? arg : "";

  // The word to complete starts after the last word-break character.
  size_t word = 0;
  for (size_t i = text.size(); i > 0; i--)
    if (strchr(cv_completer_word_break_characters, text[i - 1]) != nullptr) {
      word = i;
      break;
    }

  std::string word_text = text.substr(word);
  char **completions = complete_line(word_text.data(), text.data(), (int)text.size());
  if (completions == nullptr)
    return;

  std::vector<std::string> items;
  for (char **p = completions; *p != nullptr; p++) {
    items.emplace_back(*p);
    xfree(*p);
  }
  xfree(completions);
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());

  std::string prefix = text.substr(0, word);
  for (const std::string &item : items)
    printf_unfiltered("%s%s\n", prefix.c_str(), item.c_str());
}

void apropos_command(char *arg, int)
{
  if (arg == nullptr || *arg == '\0')
    error("REGEXP string is empty");

  struct re_pattern_buffer pattern = {};
  std::vector<char> fastmap(256);
  pattern.fastmap = fastmap.data();
  reg_syntax_t old_syntax = re_set_syntax(RE_SYNTAX_POSIX_BASIC | RE_ICASE);
  const char *err = re_compile_pattern(arg, strlen(arg), &pattern);
  re_set_syntax(old_syntax);
  if (err != nullptr) {
    char message[512];
    snprintf(message, sizeof message, "%s", err);
    error("Error in regular expression:%s", message);
  }
  try {
    apropos_cmd(kiv_stdout, cmdlist, &pattern, "");
  } catch (...) {
    pattern.fastmap = nullptr;
    regfree(&pattern);
    throw;
  }
  pattern.fastmap = nullptr;
  regfree(&pattern);
}

/* ---------------------------------------------------------------- */
/* Registration.                                                    */

static void add_help_classes()
{
  add_cmd("internals", class_maintenance, nullptr,
          "Maintenance commands.\nSome kiv commands are provided just for "
          "use by kiv maintainers.\nThese commands are subject to frequent "
          "change, and may not be as\nwell documented as user commands.",
          &cmdlist);
  add_cmd("obscure", class_obscure, nullptr, "Obscure features.", &cmdlist);
  add_cmd("aliases", class_alias, nullptr, "Aliases of other commands.", &cmdlist);
  add_cmd("user-defined", class_user, nullptr,
          "User-defined commands.\nThe commands in this class are those "
          "defined by the user.\nUse the \"define\" command to define a "
          "command.",
          &cmdlist);
  add_cmd("support", class_support, nullptr, "Support facilities.", &cmdlist);
  if (!dbx_commands)
    add_cmd("status", class_info, nullptr, "Status inquiries.", &cmdlist);
  add_cmd("files", class_files, nullptr, "Specifying and examining files.", &cmdlist);
  add_cmd("breakpoints", class_breakpoint, nullptr, "Making program stop at certain points.",
          &cmdlist);
  add_cmd("data", class_vars, nullptr, "Examining data.", &cmdlist);
  add_cmd("stack", class_stack, nullptr,
          "Examining the stack.\nThe stack is made up of stack frames.  "
          "Kiv assigns numbers to stack frames\ncounting from zero for the "
          "innermost (currently executing) frame.\n\nAt any time kiv "
          "identifies one frame as the \"selected\" frame.\nVariable lookups "
          "are done with respect to the selected frame.\nWhen the program "
          "being debugged stops, kiv selects the innermost frame.\nThe "
          "commands below can be used to select other frames by number or "
          "address.",
          &cmdlist);
  add_cmd("running", class_run, nullptr, "Running the program.", &cmdlist);
}

static cmd_entry *add_set_and_show(const char *name, int theclass, int var_type, void *var,
                                   const char *doc, cmd_entry **set_list, cmd_entry **show_list,
                                   cmd_entry **show_entry = nullptr)
{
  cmd_entry *c = add_set_cmd(name, theclass, var_type, var, doc, set_list);
  cmd_entry *show = deprecated_add_show_from_set(c, show_list);
  if (show_entry != nullptr)
    *show_entry = show;
  return c;
}

static void add_basic_commands()
{
  add_com("pwd", class_files, pwd_command,
          "Print working directory.  This is used for your program as "
          "well.");
  cmd_entry *c = add_com("cd", class_files, cd_command,
                         "Set working directory to DIR for debugger and program being "
                         "debugged.\nThe change does not take effect for the program being "
                         "debugged\nuntil the next time it is started.");
  add_com("echo", class_support, echo_command,
          "Print a constant string.  Give string as argument.\nC escape "
          "sequences may be used in the argument.\nNo newline is added at "
          "the end of the argument;\nuse \"\\n\" if you want a newline to "
          "be printed.\nSince leading and trailing whitespace are ignored "
          "in command arguments,\nif you want to print some you must use "
          "\"\\\" before leading whitespace\nto be printed or after "
          "trailing whitespace.");
  set_cmd_completer(c, filename_completer);
  c = add_com("source", class_support, source_command,
              "Read commands from a file named FILE.\nNote that the file "
              "\".kivinit\" is read automatically in this way\nwhen kiv is "
              "started.");
  add_com("document", class_support, document_command,
          "Document a user-defined command.\nGive command name as argument."
          "  Give documentation on following lines.\nEnd with a line of "
          "just \"end\".");
  add_com("define", class_support, define_command,
          "Define a new command name.  Command name is argument.\n"
          "Definition appears on following lines, one command per line.\n"
          "End with a line of just \"end\".\nUse the \"document\" "
          "command to give documentation for the new command.\nCommands "
          "defined in this way may have up to ten arguments.");
  add_com("quit", class_support, quit_command,
          "Exit kiv.\nUsage: quit [EXPR]\nThe optional expression EXPR, if "
          "present, is evaluated and the result\nused as kiv's exit code.  "
          "The default is zero.");
  set_cmd_completer(c, filename_completer);
  c = add_com("help", class_support, help_command, "Print list of commands.");
  set_cmd_completer(c, command_completer);
  add_com_alias("q", "quit", class_support, 1);
  add_com_alias("h", "help", class_support, 1);
}

static void add_settings()
{
  cmd_entry *show_verbose = nullptr;
  cmd_entry *c = add_set_and_show("verbose", class_support, var_boolean, &info_verbose, "Set ",
                                  &setlist, &showlist, &show_verbose);
  set_cmd_sfunc(c, set_verbose);
  set_verbose(nullptr, 0, c);

  add_prefix_cmd("history", class_support, set_history,
                 "Generic command for setting command history parameters.", &sethistlist,
                 "set history ", 0, &setlist);
  add_prefix_cmd("history", class_support, show_history,
                 "Generic command for showing command history parameters.", &showhistlist,
                 "show history ", 0, &showlist);
  add_set_and_show("expansion", no_class, var_boolean, &history_expansion_p,
                   "Set history expansion on command input.\nWithout an "
                   "argument, history expansion is enabled.",
                   &sethistlist, &showhistlist);

  add_prefix_cmd("info", class_info, info_command,
                 "Generic command for showing things about the program "
                 "being debugged.",
                 &infolist, "info ", 0, &cmdlist);
  add_com_alias("i", "info", class_info, 1);

  add_prefix_cmd("show", class_info, show_command,
                 "Generic command for showing things about the debugger.", &showlist, "show ", 0,
                 &cmdlist);
  add_cmd("set", class_info, show_command, "Show all KIV settings.", &infolist);
  add_cmd("commands", no_class, show_commands,
          "Show the history of commands you typed.\nYou can supply a "
          "command number to start with, or a `+' to start after\nthe "
          "previous command number shown.",
          &showlist);
  add_cmd("version", no_class, show_version, "Show what version of KIV this is.", &showlist);

  add_set_and_show("remotebaud", no_class, var_zinteger, &baud_rate,
                   "Set baud rate for remote serial I/O.\nThis value is "
                   "used to set the speed of the serial port when debugging\n"
                   "using remote targets.",
                   &setlist, &showlist);
  cmd_entry *show_remotedebug = nullptr;
  c = add_set_and_show("remotedebug", no_class, var_zinteger, &remote_debug,
                       "Set debugging of remote protocol.\nWhen enabled, "
                       "each packet sent or received with the remote target\n"
                       "is displayed.",
                       &setlist, &showlist, &show_remotedebug);
  deprecate_cmd(c, "set debug remote");
  deprecate_cmd(show_remotedebug, "show debug remote");

  add_prefix_cmd("debug", no_class, set_debug, "Generic command for setting kiv debugging flags",
                 &setdebuglist, "set debug ", 0, &setlist);
  add_prefix_cmd("debug", no_class, show_debug, "Generic command for showing kiv debugging flags",
                 &showdebuglist, "show debug ", 0, &showlist);
  add_set_and_show("remote", no_class, var_zinteger, &remote_debug,
                   "Set debugging of remote protocol.\nWhen enabled, each "
                   "packet sent or received with the remote target\nis "
                   "displayed.",
                   &setdebuglist, &showdebuglist);
  add_set_and_show("remotetimeout", no_class, var_integer, &remote_timeout,
                   "Set timeout limit to wait for target to respond.\nThis "
                   "value is used to set the time limit for kiv to wait for "
                   "a response\nfrom the target.",
                   &setlist, &showlist);
}

static void add_source_commands()
{
  cmd_entry *c = add_com("edit", class_files, edit_command,
                         "Edit specified file or function.\nWith no "
                         "argument, edits file containing most recent line "
                         "listed.\nEditing targets can be specified in "
                         "these ways:\n  FILE:LINENUM, to edit at that line "
                         "in that file,\n  FUNCTION, to edit at the "
                         "beginning of that function,\n  FILE:FUNCTION, to "
                         "distinguish among like-named static functions.\n"
                         "  *ADDRESS, to edit at the line containing that "
                         "address.\nUses EDITOR environment variable "
                         "contents as editor (or ex as default).");
  set_cmd_completer(c, location_completer);

  c = add_com("list", class_files, list_command,
              "List specified function or line.\nWith no argument, lists ten "
              "more lines after or around previous listing.\n\"list -\" lists "
              "the ten lines before a previous ten-line listing.\nOne argument "
              "specifies a line, and ten lines are listed around that line.\n"
              "Two arguments with comma between specify starting and ending "
              "lines to list.\nLines can be specified in these ways:\n  "
              "LINENUM, to list around that line in current file,\n  "
              "FILE:LINENUM, to list around that line in that file,\n  "
              "FUNCTION, to list around beginning of that function,\n  "
              "FILE:FUNCTION, to distinguish among like-named static "
              "functions.\n  *ADDRESS, to list around the line containing that "
              "address.\nWith two args if one is empty it stands for ten lines "
              "away from the other arg.");
  set_cmd_completer(c, location_completer);
  if (!xdb_commands)
    add_com_alias("l", "list", class_files, 1);
  else
    add_com_alias("v", "list", class_files, 1);
  if (dbx_commands)
    add_com_alias("file", "list", class_files, 1);

  c = add_com("disassemble", class_vars, disassemble_command,
              "Disassemble a specified section of memory.\nDefault is the "
              "function surrounding the pc of the selected frame.\nWith a "
              "single argument, the function surrounding that address is "
              "dumped.\nTwo arguments are taken as a range of memory to "
              "dump.");
  set_cmd_completer(c, location_completer);
  if (xdb_commands)
    add_com_alias("va", "disassemble", class_xdb, 0);
}

void init_cli_cmds()
{
  add_help_classes();
  add_basic_commands();
  add_settings();

  add_com("while", class_support, while_command,
          "Execute nested commands WHILE the conditional expression is non "
          "zero.\nThe conditional expression must follow the word `while' "
          "and must in turn be\nfollowed by a new line.  The nested "
          "commands must be entered one per line,\nand should be "
          "terminated by the word `end'.");
  add_com("if", class_support, if_command,
          "Execute nested commands once IF the conditional expression is "
          "non zero.\nThe conditional expression must follow the word `if' "
          "and must in turn be\nfollowed by a new line.  The nested "
          "commands must be entered one per line,\nand should be "
          "terminated by the word 'else' or `end'.  If an else clause\nis "
          "used, the same rules apply to its nested commands as to the "
          "first ones.");

  add_com("complete", class_obscure, complete_command,
          "List the completions for the rest of the line as a command.");

  cmd_entry *c = add_com("shell", class_support, shell_escape,
                         "Execute the rest of the line as a shell command."
                         "\nWith no arguments, run an inferior shell.");
  set_cmd_completer(c, filename_completer);
  add_source_commands();
  if (xdb_commands)
    add_com_alias("!", "shell", class_support, 0);
  c = add_com("make", class_support, make_command,
              "Run the ``make'' program using the rest of the line as "
              "arguments.");
  set_cmd_completer(c, filename_completer);
  add_cmd("user", no_class, show_user,
          "Show definitions of user defined commands.\nArgument is the name "
          "of the user defined command.\nWith no argument, show "
          "definitions of all user defined commands.",
          &showlist);
  add_com("apropos", class_support, apropos_command, "Search for commands matching a REGEXP");
  add_set_and_show("max-user-call-depth", no_class, var_integer, &max_user_call_depth,
                   "Set the max call depth for user-defined commands.\n", &setlist, &showlist);
}
