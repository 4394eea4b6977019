// User-defined commands and command scripts: reading command lists with
// their while/if structures, running them with $argN substitution, the
// define, document, while and if commands, command hooks and command
// files.

#include "debugger/command/cli/cli-script.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <set>
#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

int control_level;

void (*deprecated_cordovan_begin_hook)(const char *fmt, ...);
void (*deprecated_cordovan_end_hook)(void);
void (*deprecated_interactive_hook)(void);

// The depth of nested user-command calls.
static int user_call_depth;

enum { MAXUSERARGS = 10 };

// The arguments of one call of a user command: slices of the call's text.
struct user_args {
  user_args *next;
  struct {
    const char *arg;
    int len;
  } a[MAXUSERARGS];
  int count;
};

static user_args *user_args_stack;

/* ---------------------------------------------------------------- */
/* Command-line lists.                                              */

static command_line *build_command_line(int type, const char *text)
{
  command_line *cmd = new command_line();
  cmd->control_type = type;
  cmd->line = text != nullptr ? xstrdup(text) : nullptr;
  if (type == while_control || type == if_control) {
    cmd->body_count = 1;
    cmd->body_list = (command_line **)xcalloc(1, sizeof(command_line *));
  }
  return cmd;
}

void free_command_lines(command_line **lptr)
{
  command_line *l = *lptr;
  while (l != nullptr) {
    for (int i = 0; i < l->body_count; i++)
      free_command_lines(&l->body_list[i]);
    xfree(l->body_list);
    xfree(l->line);
    command_line *next = l->next;
    delete l;
    l = next;
  }
  *lptr = nullptr;
}

static void do_free_command_lines_cleanup(void *arg)
{
  free_command_lines((command_line **)arg);
}

cleanup *make_cleanup_free_command_lines(command_line **arg)
{
  return make_cleanup(do_free_command_lines_cleanup, arg);
}

// Sets a variable back to the value it had when the guard was made.
struct restore_int {
  int *var;
  int saved;
  explicit restore_int(int *v) : var(v), saved(*v) {}
  ~restore_int() { *var = saved; }
};

// Frees a list when the scope that owns it is left by any path.
struct command_lines_owner {
  command_line *list = nullptr;
  ~command_lines_owner() { free_command_lines(&list); }
};

command_line *copy_command_lines(command_line *cmds)
{
  command_line *head = nullptr;
  command_line **tail = &head;
  for (; cmds != nullptr; cmds = cmds->next) {
    command_line *c = new command_line();
    c->line = cmds->line != nullptr ? xstrdup(cmds->line) : nullptr;
    c->control_type = cmds->control_type;
    c->body_count = cmds->body_count;
    if (c->body_count > 0) {
      c->body_list = (command_line **)xcalloc(c->body_count, sizeof(command_line *));
      for (int i = 0; i < c->body_count; i++)
        c->body_list[i] = copy_command_lines(cmds->body_list[i]);
    }
    *tail = c;
    tail = &c->next;
  }
  return head;
}

void print_command_lines(ui_out *uiout, command_line *list, int depth)
{
  for (; list != nullptr; list = list->next) {
    if (list->control_type == invalid_control)
      continue;
    if (depth > 0)
      ui_out_spaces(uiout, 2 * depth);
    switch (list->control_type) {
    case simple_control:
      ui_out_field_string(uiout, nullptr, list->line);
      ui_out_text(uiout, "\n");
      break;
    case break_control:
      ui_out_field_string(uiout, nullptr, "loop_break");
      ui_out_text(uiout, "\n");
      break;
    case continue_control:
      ui_out_field_string(uiout, nullptr, "loop_continue");
      ui_out_text(uiout, "\n");
      break;
    case while_control:
    case if_control:
      ui_out_field_fmt(uiout, nullptr, "%s %s",
                       list->control_type == while_control ? "while" : "if", list->line);
      ui_out_text(uiout, "\n");
      print_command_lines(uiout, list->body_list[0], depth + 1);
      if (list->body_count > 1) {
        if (depth > 0)
          ui_out_spaces(uiout, 2 * depth);
        ui_out_field_string(uiout, nullptr, "else");
        ui_out_text(uiout, "\n");
        print_command_lines(uiout, list->body_list[1], depth + 1);
      }
      if (depth > 0)
        ui_out_spaces(uiout, 2 * depth);
      ui_out_field_string(uiout, nullptr, "end");
      ui_out_text(uiout, "\n");
      break;
    }
  }
}

/* ---------------------------------------------------------------- */
/* Reading command lists.                                           */

enum misc_command_type { ok_command, end_command, else_command, nop_command };

static bool is_blank(char c)
{
  return c == ' ' || c == '\t';
}

// The number of lists being read: a definition (or an interactive while
// or if) and the bodies open inside it.  Each is closed by its own "end".
static int lists_open;

struct list_open_guard {
  list_open_guard() { lists_open++; }
  ~list_open_guard() { lists_open--; }
  list_open_guard(const list_open_guard &) = delete;
  list_open_guard &operator=(const list_open_guard &) = delete;
};

// Reads one line at nesting LEVEL and classifies it; a produced line goes
// to *COMMAND.  *AT_EOF tells an end of input from a line "end".
static misc_command_type read_classified_line(int level, command_line **command, bool *at_eof)
{
  std::string prompt;
  const char *prompt_ptr = nullptr;
  if (instream == stdin || (instream == nullptr && deprecated_cordovan_hook != nullptr)) {
    prompt.assign(level, ' ');
    prompt += '>';
    prompt_ptr = prompt.c_str();
  }

  // An empty line inside a definition is skipped, never a repeat of the
  // line before it.
  if (instream == stdin)
    dont_repeat();
  char *p = command_line_input(prompt_ptr, instream == stdin, "commands");
  *at_eof = p == nullptr;
  if (p == nullptr)
    return end_command;

  while (is_blank(*p))
    p++;
  std::string text(p);
  while (!text.empty() && is_blank(text.back()))
    text.pop_back();

  if (text.empty() || text[0] == '#')
    return nop_command;
  if (text == "end")
    return end_command;
  if (text == "else")
    return else_command;

  if (text.size() > 5 && text.compare(0, 5, "while") == 0) {
    size_t c = 5;
    while (c < text.size() && is_blank(text[c]))
      c++;
    *command = build_command_line(while_control, text.c_str() + c);
  } else if (text.size() > 2 && text.compare(0, 2, "if") == 0) {
    size_t c = 2;
    while (c < text.size() && is_blank(text[c]))
      c++;
    *command = build_command_line(if_control, text.c_str() + c);
  } else if (text == "loop_break")
    *command = build_command_line(break_control, nullptr);
  else if (text == "loop_continue")
    *command = build_command_line(continue_control, nullptr);
  else
    *command = build_command_line(simple_control, text.c_str());
  return ok_command;
}

// Reads and drops lines up to the "end" of each of the innermost COUNT
// open lists (or to the end of the input), counting the structures opened
// on the way, so that nothing of a body that failed to read is left to
// run as commands of its own.
static void skip_open_lists(int count)
{
  restore_int level(&control_level);
  while (count > 0) {
    command_lines_owner line;
    bool at_eof;
    misc_command_type val = read_classified_line(control_level, &line.list, &at_eof);
    if (at_eof)
      return;
    if (val == end_command) {
      count--;
      control_level--;
    } else if (val == ok_command && (line.list->control_type == while_control ||
                                     line.list->control_type == if_control)) {
      count++;
      control_level++;
    }
  }
}

// Reads one line of a list at the current nesting level.
static misc_command_type read_next_line(command_line **command)
{
  if (control_level >= 254) {
    // The error ends the whole definition: its remaining lines are read
    // first, and the message keeps the position of the line that went
    // too deep.
    std::string where = error_pre_print != nullptr ? error_pre_print : "";
    bool prefixed = error_pre_print != nullptr;
    skip_open_lists(lists_open);
    error_output_message(prefixed ? where.c_str() : nullptr, "Control nesting too deep!\n");
    error_silent("Control nesting too deep!\n");
  }
  bool at_eof;
  return read_classified_line(control_level, command, &at_eof);
}

static int recurse_read_control_structure(command_line *current);

// Reads lines up to "end" into the list *FIRST.  OWNER is the while or if
// whose body the list is (null for a whole command list); only an if
// takes one "else", which moves the reading to its second body.  Returns
// simple, or invalid for a stray "else" or a broken nested structure; the
// list is then read to its "end" all the same.
static int read_lines(command_line *owner, command_line **first)
{
  list_open_guard open;
  command_line *tail = nullptr;
  while (true) {
    command_line *next = nullptr;
    misc_command_type val = read_next_line(&next);
    if (val == end_command)
      return simple_control;
    if (val == nop_command)
      continue;
    if (val == else_command) {
      if (owner == nullptr || owner->control_type != if_control || owner->body_count != 1) {
        skip_open_lists(1);
        return invalid_control;
      }
      // The else part gets a second, empty body.
      owner->body_list = (command_line **)xrealloc(owner->body_list, 2 * sizeof(command_line *));
      owner->body_list[1] = nullptr;
      owner->body_count = 2;
      first = &owner->body_list[1];
      tail = nullptr;
      continue;
    }

    if (tail == nullptr)
      *first = next;
    else
      tail->next = next;
    tail = next;

    if (next->control_type == while_control || next->control_type == if_control) {
      control_level++;
      int ret = recurse_read_control_structure(next);
      control_level--;
      if (ret != simple_control) {
        skip_open_lists(1);
        return ret;
      }
    }
  }
}

// Reads the body of the while or if line CURRENT up to its "end".
static int recurse_read_control_structure(command_line *current)
{
  if (current->control_type == simple_control)
    error("Recursed on a simple control type\n");
  if (current->body_count < 1)
    error("Allocated body is smaller than this command type needs\n");

  int ret = read_lines(current, &current->body_list[0]);
  dont_repeat();
  return ret;
}

// Reads a list up to "end"; *STATUS is invalid_control when it held a
// stray "else" or a broken structure (the list is then freed).
static command_line *read_command_lines_1(const char *prompt, int from_tty, int *status)
{
  control_level = 0;
  if (deprecated_cordovan_begin_hook != nullptr)
    deprecated_cordovan_begin_hook("%s  %s\n", prompt, "End with a line saying just \"end\".");
  else if (from_tty && input_from_terminal_p()) {
    printf_unfiltered("%s\n%s\n", prompt, "End with a line saying just \"end\".");
    kiv_flush(kiv_stdout);
  }

  command_lines_owner head;
  int ret = read_lines(nullptr, &head.list);
  dont_repeat();

  command_line *result = nullptr;
  if (ret != invalid_control) {
    result = head.list;
    head.list = nullptr;
  }
  *status = ret;
  if (deprecated_cordovan_end_hook != nullptr)
    deprecated_cordovan_end_hook();
  return result;
}

command_line *read_command_lines(const char *prompt, int from_tty)
{
  int status;
  return read_command_lines_1(prompt, from_tty, &status);
}

/* ---------------------------------------------------------------- */
/* Executing command lists.                                         */

// Replaces every $argN of LINE by the text of argument N of the innermost
// user-command call.
static std::string insert_args(const char *line)
{
  std::string out;
  const char *p = line;
  while (*p != '\0') {
    const char *hit = strstr(p, "$arg");
    if (hit == nullptr || !isdigit((unsigned char)hit[4])) {
      if (hit == nullptr) {
        out += p;
        break;
      }
      out.append(p, hit + 4 - p);
      p = hit + 4;
      continue;
    }
    out.append(p, hit - p);
    int n = hit[4] - '0';
    int count = user_args_stack != nullptr ? user_args_stack->count : 0;
    if (n >= count)
      error("Missing argument %d in user function.\n", n);
    out.append(user_args_stack->a[n].arg, user_args_stack->a[n].len);
    p = hit + 5;
  }
  return out;
}

static bool condition_true(const char *condition)
{
  std::string text = insert_args(condition);
  return parse_and_eval_long(text.c_str()) != 0;
}

// Runs the lines of LIST in order; the first result other than simple
// ends the list and is returned.
static int execute_list(command_line *list)
{
  for (; list != nullptr; list = list->next) {
    int ret = execute_control_command(list);
    if (ret != simple_control)
      return ret;
  }
  return simple_control;
}

int execute_control_command(command_line *cmd)
{
  switch (cmd->control_type) {
  case simple_control: {
    std::string text = insert_args(cmd->line != nullptr ? cmd->line : "");
    execute_command(text.data(), 0);
    return simple_control;
  }
  case break_control:
  case continue_control: return cmd->control_type;
  case while_control:
    while (true) {
      QUIT;
      if (deprecated_interactive_hook != nullptr)
        deprecated_interactive_hook();
      if (!condition_true(cmd->line))
        break;
      int ret = execute_list(cmd->body_list[0]);
      if (ret == invalid_control)
        return invalid_control;
      if (ret == break_control)
        break;
    }
    return simple_control;
  case if_control: {
    int which = condition_true(cmd->line) ? 0 : 1;
    if (which >= cmd->body_count)
      return simple_control;
    return execute_list(cmd->body_list[which]);
  }
  default: warning("Invalid control type in command structure."); return invalid_control;
  }
}

// Pushes the argument frame of one user-command call and pops it again.
struct user_args_frame {
  user_args frame = {};

  explicit user_args_frame(const char *p)
  {
    frame.next = user_args_stack;
    user_args_stack = &frame;
    if (p != nullptr)
      split(p);
  }
  ~user_args_frame()
  {
    if (user_args_stack != &frame)
      internal_error(__FILE__, __LINE__, "arg_cleanup called with no user args.\n");
    user_args_stack = frame.next;
  }
  user_args_frame(const user_args_frame &) = delete;
  user_args_frame &operator=(const user_args_frame &) = delete;

  // Blanks outside quotes separate arguments; quotes group and stay in
  // the text; a backslash escapes the next character.
  void split(const char *p)
  {
    while (true) {
      while (is_blank(*p))
        p++;
      if (*p == '\0')
        return;
      if (frame.count >= MAXUSERARGS)
        error("user defined function may only have %d arguments.\n", MAXUSERARGS);
      const char *start = p;
      bool squote = false, dquote = false, escaped = false;
      for (; *p != '\0'; p++) {
        if (escaped)
          escaped = false;
        else if (*p == '\\')
          escaped = true;
        else if (squote)
          squote = *p != '\'';
        else if (dquote)
          dquote = *p != '"';
        else if (is_blank(*p))
          break;
        else if (*p == '\'')
          squote = true;
        else if (*p == '"')
          dquote = true;
      }
      frame.a[frame.count].arg = start;
      frame.a[frame.count].len = p - start;
      frame.count++;
    }
  }
};

static void restore_instream(void *saved)
{
  instream = (FILE *)saved;
}

// The lowest address the stack of the running thread may reach before the
// commands that run on it could overflow it: a quarter of the stack (at
// least 256 KB, or half of a smaller stack) is kept for the commands that
// run at the deepest call and for the unwinding of an error.  Where the
// stack's extent cannot be found, 1 MB below the first caller's frame.
static uintptr_t user_call_stack_floor(void)
{
  thread_local uintptr_t floor = 0;
  if (floor != 0)
    return floor;
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t low = 0;
  size_t size = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void *addr = nullptr;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0)
      low = reinterpret_cast<uintptr_t>(addr);
    pthread_attr_destroy(&attr);
  }
  if (low == 0 || size == 0 || here <= low || here - low > size) {
    size = std::min<uintptr_t>(here, 1u << 20);
    low = here - size;
  } else {
    size = here - low;
  }
  const size_t reserve = std::max<size_t>(size / 4, std::min<size_t>(size / 2, 256u << 10));
  floor = low + reserve;
  return floor;
}

void execute_user_command(cmd_entry *c, char *args)
{
  user_args_frame frame(args);
  if (c->user_commands == nullptr)
    return;

  // The counter is back at its entry value however the call ends.  With
  // no limit set, a call that would take the stack too deep for the
  // commands inside it is refused all the same, so that a command that
  // calls itself for ever ends in the error rather than a crash.
  restore_int depth(&user_call_depth);
  ++user_call_depth;
  if ((user_call_depth > max_user_call_depth && max_user_call_depth != 0) ||
      reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < user_call_stack_floor())
    error("Max user call depth exceeded -- command aborted\n");

  // No instream marks that commands come from a stored definition.  The
  // top level's own cleanups put instream back when an error unwinds, so
  // this one is a cleanup too, run in the same order.
  cleanup *old_chain = make_cleanup(restore_instream, instream);
  instream = nullptr;

  // The definition may be replaced while it runs (a command that redefines
  // itself), so a private copy is run.
  command_lines_owner body;
  body.list = copy_command_lines(c->user_commands);
  for (command_line *cmd = body.list; cmd != nullptr; cmd = cmd->next) {
    int ret = execute_control_command(cmd);
    if (ret != simple_control && ret != break_control) {
      warning("Error in control structure.\n");
      break;
    }
  }
  do_cleanups(old_chain);
}

static void run_hook(cmd_entry *c, cmd_entry *hook)
{
  if (hook == nullptr || c->hook_in)
    return;
  // The flag keeps a hook that runs the command it hooks from running
  // itself again; it is cleared however the hook ends.
  struct clear_flag {
    cmd_entry *c;
    ~clear_flag() { c->hook_in = 0; }
  } guard{c};
  c->hook_in = 1;
  execute_user_command(hook, nullptr);
}

void execute_cmd_pre_hook(cmd_entry *c)
{
  run_hook(c, c->hook_pre);
}

void execute_cmd_post_hook(cmd_entry *c)
{
  run_hook(c, c->hook_post);
}

/* ---------------------------------------------------------------- */
/* while and if at the prompt.                                      */

static void while_or_if_command(char *arg, int type)
{
  if (arg == nullptr || *arg == '\0')
    error("if/while commands require arguments.\n");

  restore_int level(&control_level);
  control_level = 1;
  command_lines_owner owner;
  owner.list = build_command_line(type, arg);
  int ret = recurse_read_control_structure(owner.list);
  control_level = 0;
  if (ret != simple_control) {
    warning("error reading in control structure\n");
    return;
  }
  execute_control_command(owner.list);
}

void while_command(char *arg, int)
{
  while_or_if_command(arg, while_control);
}

void if_command(char *arg, int)
{
  while_or_if_command(arg, if_control);
}

/* ---------------------------------------------------------------- */
/* define and document.                                             */

static void validate_comname(const char *comname)
{
  if (comname == nullptr)
    error_no_arg("name of command to define");
  for (const char *p = comname; *p != '\0'; p++)
    if (!isalnum((unsigned char)*p) && *p != '-' && *p != '_')
      error("Junk in argument list: \"%s\"", p);
}

// The command named exactly NAME in the top-level list, or null.
static cmd_entry *find_exact_command(const char *name)
{
  for (cmd_entry *c = cmdlist; c != nullptr; c = c->next)
    if (strcmp(c->name, name) == 0)
      return c;
  return nullptr;
}

// Command names are held by reference; user command names live here for
// the whole run, one copy per distinct name.
static const char *saved_name(const std::string &name)
{
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

// The routine of a user command's entry: the top level runs the stored
// definition instead; an entry without a routine would be a help class.
static void user_defined_command(char *, int)
{
}

void define_command(char *comname, int from_tty)
{
  validate_comname(comname);

  std::string name(comname);
  for (char &ch : name)
    ch = tolower((unsigned char)ch);

  cmd_entry *old = find_exact_command(name.c_str());
  if (old != nullptr) {
    bool user = old->cmd_class == class_user || old->cmd_class == class_alias;
    int ok = user ? query("Redefine command \"%s\"? ", old->name)
                  : query("Really redefine built-in command \"%s\"? ", old->name);
    if (!ok)
      error("Command \"%s\" not redefined.", old->name);
  }

  enum { no_hook, pre_hook, post_hook } hook_type = no_hook;
  cmd_entry *hookc = nullptr;
  const char *hooked = nullptr;
  if (name.compare(0, 5, "hook-") == 0) {
    hook_type = pre_hook;
    hooked = name.c_str() + 5;
  } else if (name.compare(0, 9, "hookpost-") == 0) {
    hook_type = post_hook;
    hooked = name.c_str() + 9;
  }
  if (hook_type != no_hook) {
    hookc = find_exact_command(hooked);
    if (hookc == nullptr) {
      warning("Your new `%s' command does not hook any existing "
              "command.",
              comname);
      if (!query("Proceed? "))
        error("Not confirmed.");
    }
  }

  std::string prompt = "Type commands for definition of \"" + name + "\".";
  int status;
  command_lines_owner cmds;
  cmds.list = read_command_lines_1(prompt.c_str(), from_tty, &status);

  // The old entry may have gone while the body was read.
  old = find_exact_command(name.c_str());
  bool old_user = old != nullptr && old->cmd_class == class_user;
  // A body that could not be read must not destroy a working definition.
  if (status == invalid_control && old_user)
    error("Command \"%s\" not redefined.", name.c_str());

  char *doc = xstrdup(old_user && old->doc != nullptr ? old->doc : "User-defined.");
  // Hooks of the old command are separate entries that stay; they are
  // attached to the new one.
  cmd_entry *old_hook_pre = old != nullptr ? old->hook_pre : nullptr;
  cmd_entry *old_hook_post = old != nullptr ? old->hook_post : nullptr;
  if (old_user)
    free_command_lines(&old->user_commands);

  cmd_entry *newc = add_cmd(saved_name(name), class_user, user_defined_command, doc, &cmdlist);
  newc->doc_allocated = true;
  newc->user_commands = cmds.list;
  cmds.list = nullptr;
  if (old_hook_pre != nullptr) {
    newc->hook_pre = old_hook_pre;
    old_hook_pre->hookee_pre = newc;
  }
  if (old_hook_post != nullptr) {
    newc->hook_post = old_hook_post;
    old_hook_post->hookee_post = newc;
  }

  // The hooked command may have been looked up before add_cmd replaced an
  // entry; look it up again.
  if (hook_type != no_hook && (hookc = find_exact_command(hooked)) != nullptr) {
    if (hook_type == pre_hook) {
      hookc->hook_pre = newc;
      newc->hookee_pre = hookc;
    } else {
      hookc->hook_post = newc;
      newc->hookee_post = hookc;
    }
  }
}

void document_command(char *comname, int from_tty)
{
  validate_comname(comname);
  // The argument lives in the input buffer, which reading the text reuses.
  std::string name(comname);

  std::string tem_buf = name;
  char *tem = tem_buf.data();
  cmd_entry *c = lookup_cmd(&tem, cmdlist, "", 0, 1);
  if (c->cmd_class != class_user)
    error("Command \"%s\" is built-in.", name.c_str());

  std::string prompt = "Type documentation for \"" + name + "\".";
  command_lines_owner doclines;
  doclines.list = read_command_lines(prompt.c_str(), from_tty);

  // The entry may have been replaced while the text was read.
  tem_buf = name;
  tem = tem_buf.data();
  c = lookup_cmd(&tem, cmdlist, "", 0, 1);
  if (c->cmd_class != class_user)
    error("Command \"%s\" is built-in.", name.c_str());

  std::string doc;
  for (command_line *cl = doclines.list; cl != nullptr; cl = cl->next) {
    if (cl != doclines.list)
      doc += '\n';
    if (cl->line != nullptr)
      doc += cl->line;
  }
  if (c->doc_allocated)
    xfree(const_cast<char *>(c->doc));
  c->doc = xstrdup(doc.c_str());
  c->doc_allocated = true;
}

void show_user_1(cmd_entry *c, ui_file *stream)
{
  if (c->user_commands == nullptr)
    return;
  fputs_filtered("User command ", stream);
  fputs_filtered(c->name, stream);
  fputs_filtered(":\n", stream);
  print_command_lines(uiout, c->user_commands, 1);
  fputs_filtered("\n", stream);
}

/* ---------------------------------------------------------------- */
/* Command files.                                                   */

// Command files may source others, but a file that sources itself (or a
// cycle of them) must end with an error, not when memory or the open
// files run out.
enum { MAX_SOURCE_DEPTH = 64 };

// How many command files are being read, one inside the other.
static int source_depth;

// What a command file changes while it runs, put back when it ends.
struct source_state {
  const char *file_name;
  int line_number;
  size_t error_start;
  const char *pre_print;
  // The prefix in force was the enclosing file's, in the shared buffer;
  // it is extended in place, and put back by cutting the buffer to
  // ERROR_LENGTH.
  bool extends_prefix;
  size_t error_length;
  // Otherwise the buffer starts afresh, and its old contents wait here.
  std::string outer_error;
};

static void close_stream(void *stream)
{
  fclose((FILE *)stream);
}

// Puts back the position and error prefixes of the file (or terminal)
// that sourced this one.  Cleanups run when an error is raised, before
// the stack unwinds, so the record may live in the caller's frame.
static void restore_source_state(void *arg)
{
  source_state *s = (source_state *)arg;
  source_file_name = s->file_name;
  source_line_number = s->line_number;
  source_error_start = s->error_start;
  if (s->extends_prefix) {
    source_error.resize(s->error_length);
    error_pre_print = source_error.c_str();
  } else {
    source_error = std::move(s->outer_error);
    error_pre_print = s->pre_print;
  }
  source_depth--;
}

void script_from_file(FILE *stream, const char *file)
{
  if (stream == nullptr)
    internal_error(__FILE__, __LINE__, "called with NULL file pointer!");

  cleanup *old_chain = make_cleanup(close_stream, stream);
  if (source_depth >= MAX_SOURCE_DEPTH)
    error("%s: command files nested more than %d deep.", file, MAX_SOURCE_DEPTH);

  source_state saved = {
      source_file_name, source_line_number, source_error_start, error_pre_print, false, 0,
      std::string()};
  // An error inside a nested file carries the outer file's position
  // first, then this file's.
  saved.extends_prefix = !source_error.empty() && error_pre_print == source_error.c_str();
  if (saved.extends_prefix)
    saved.error_length = source_error.size();
  else {
    saved.outer_error = std::move(source_error);
    source_error = error_pre_print != nullptr ? error_pre_print : "";
  }
  source_depth++;
  make_cleanup(restore_source_state, &saved);

  source_error_start = source_error.size();
  error_pre_print = "";
  source_line_number = 0;
  source_file_name = file;

  read_command_file(stream);
  do_cleanups(old_chain);
}
