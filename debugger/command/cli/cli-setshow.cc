// Set/show execution.  A set command parses its argument by the type of
// the variable it is bound to; a show command prints the value after the
// first line of its documentation.  Either then calls the entry's own
// routine so that the owning module can react.

#include "debugger/command/cli/cli-setshow.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cordovan/tilde.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

void (*deprecated_set_hook)(cmd_entry *c);

// Whether WORD (of length LEN) is a prefix of KEYWORD no longer than it.
static bool word_matches(const char *word, size_t len, const char *keyword)
{
  return len <= strlen(keyword) && strncmp(keyword, word, len) == 0;
}

int parse_binary_operation(const char *arg)
{
  if (arg == nullptr || *arg == '\0')
    return 1;

  size_t len = strlen(arg);
  while (len > 0 && (arg[len - 1] == ' ' || arg[len - 1] == '\t'))
    len--;

  static const char *const on_words[] = {"on", "1", "yes", "enable"};
  static const char *const off_words[] = {"off", "0", "no", "disable"};
  for (const char *w : on_words)
    if (word_matches(arg, len, w))
      return 1;
  for (const char *w : off_words)
    if (word_matches(arg, len, w))
      return 0;
  error("\"on\" or \"off\" expected.");
}

int parse_auto_binary_operation(const char *arg)
{
  if (arg != nullptr && *arg != '\0') {
    size_t len = strlen(arg);
    while (len > 0 && isspace((unsigned char)arg[len - 1]))
      len--;

    static const char *const on_words[] = {"on", "1", "yes", "enable"};
    static const char *const off_words[] = {"off", "0", "no", "disable"};
    for (const char *w : on_words)
      if (word_matches(arg, len, w))
        return AUTO_BOOLEAN_TRUE;
    for (const char *w : off_words)
      if (word_matches(arg, len, w))
        return AUTO_BOOLEAN_FALSE;
    if (word_matches(arg, len, "auto") || (len >= 2 && word_matches(arg, len, "-1")))
      return AUTO_BOOLEAN_AUTO;
  }
  error("\"on\", \"off\" or \"auto\" expected.");
}

// A string setting's text with its backslash escapes decoded.
static char *parse_escaped_string(const char *arg)
{
  std::string value;
  const char *p = arg;
  while (*p != '\0') {
    int ch = (unsigned char)*p++;
    if (ch == '\\') {
      // A backslash at the very end is dropped.
      if (*p == '\0')
        break;
      ch = parse_escape(&p);
      if (ch == 0)
        break;
      if (ch < 0)
        continue;
    }
    value += (char)ch;
  }
  return xstrdup(value.c_str());
}

static void replace_string(cmd_entry *c, char *value)
{
  char **var = (char **)c->var;
  xfree(*var);
  *var = value;
}

static void set_enum(char *arg, cmd_entry *c)
{
  if (arg == nullptr) {
    std::string msg = "Requires an argument. Valid arguments are ";
    for (size_t i = 0; c->enums[i] != nullptr; i++) {
      if (i > 0)
        msg += ", ";
      msg += c->enums[i];
    }
    msg += ".";
    error("%s", msg.c_str());
  }

  const char *space = strchr(arg, ' ');
  size_t len = space != nullptr ? (size_t)(space - arg) : strlen(arg);
  const char *match = nullptr;
  int nmatches = 0;
  for (size_t i = 0; c->enums[i] != nullptr; i++)
    if (strncmp(arg, c->enums[i], len) == 0) {
      if (c->enums[i][len] == '\0') {
        match = c->enums[i];
        nmatches = 1;
        break;
      }
      match = c->enums[i];
      nmatches++;
    }

  if (nmatches == 0)
    error("Undefined item: \"%s\".", arg);
  if (nmatches > 1)
    error("Ambiguous item \"%s\".", arg);
  *(const char **)c->var = match;
}

// The value of an integer setting's argument.  A value outside LOW..HIGH
// would wrap when stored, so it is refused and the setting keeps its old
// value.
static LONGEST parse_integer_setting(const char *arg, LONGEST low, LONGEST high)
{
  if (arg == nullptr)
    error_no_arg("integer to set it to.");
  LONGEST val = parse_and_eval_long(arg);
  if (val < low || val > high)
    error("integer %lld out of range", (long long)val);
  return val;
}

static void do_set(char *arg, cmd_entry *c)
{
  switch (c->var_type) {
  case var_boolean: *(int *)c->var = parse_binary_operation(arg); break;
  case var_auto_boolean: *(int *)c->var = parse_auto_binary_operation(arg); break;
  case var_uinteger: {
    LONGEST val = parse_integer_setting(arg, 0, UINT_MAX);
    *(unsigned int *)c->var = val == 0 ? UINT_MAX : (unsigned int)val;
    break;
  }
  case var_integer: {
    // A 32-bit value is taken as unsigned, so a negative one is as far
    // out of range as a large one.
    unsigned int u = (unsigned int)parse_integer_setting(arg, INT_MIN, UINT_MAX);
    if (u == 0)
      u = INT_MAX;
    else if (u >= INT_MAX)
      error("integer %u out of range", u);
    *(int *)c->var = (int)u;
    break;
  }
  case var_string: replace_string(c, parse_escaped_string(arg != nullptr ? arg : "")); break;
  case var_string_noescape: replace_string(c, xstrdup(arg != nullptr ? arg : "")); break;
  case var_filename:
    if (arg == nullptr)
      error_no_arg("filename to set it to.");
    replace_string(c, tilde_expand(arg));
    break;
  case var_zinteger: *(int *)c->var = (int)parse_integer_setting(arg, INT_MIN, INT_MAX); break;
  case var_enum: set_enum(arg, c); break;
  default: error("kiv internal error: bad var_type in do_setshow_command");
  }
}

// Writes the value of C's variable into STREAM; returns whether the value
// is shown between double quotes.
static bool write_value(cmd_entry *c, ui_file *stream)
{
  switch (c->var_type) {
  case var_boolean: fputs_filtered(*(int *)c->var ? "on" : "off", stream); return false;
  case var_auto_boolean:
    switch (*(int *)c->var) {
    case AUTO_BOOLEAN_TRUE: fputs_filtered("on", stream); break;
    case AUTO_BOOLEAN_FALSE: fputs_filtered("off", stream); break;
    case AUTO_BOOLEAN_AUTO: fputs_filtered("auto", stream); break;
    default: internal_error(__FILE__, __LINE__, "do_setshow_command: invalid var_auto_boolean");
    }
    return false;
  case var_uinteger:
    if (*(unsigned int *)c->var == UINT_MAX)
      fputs_filtered("unlimited", stream);
    else
      fprintf_filtered(stream, "%u", *(unsigned int *)c->var);
    return false;
  case var_integer:
    if (*(int *)c->var == INT_MAX)
      fputs_filtered("unlimited", stream);
    else
      fprintf_filtered(stream, "%d", *(int *)c->var);
    return false;
  case var_string: {
    const char *s = *(char **)c->var;
    if (s != nullptr)
      fputstr_filtered(s, '"', stream);
    return true;
  }
  case var_string_noescape:
  case var_filename:
  case var_enum: {
    const char *s = *(const char **)c->var;
    if (s != nullptr)
      fputs_filtered(s, stream);
    return true;
  }
  case var_zinteger: fprintf_filtered(stream, "%u", *(unsigned int *)c->var); return false;
  default: error("kiv internal error: bad var_type in do_setshow_command");
  }
}

static void do_show(cmd_entry *c)
{
  ui_stream *stb = ui_out_stream_new(uiout);
  cleanup *old_chain = make_cleanup_ui_out_stream_delete(stb);

  if (c->pre_show_hook != nullptr)
    c->pre_show_hook(c);

  // The doc begins "Show "; what follows is the setting's description.
  const char *doc = c->doc != nullptr ? c->doc : "";
  print_doc_line(kiv_stdout, strlen(doc) >= 5 ? doc + 5 : "");
  ui_out_text(uiout, " is ");
  ui_out_wrap_hint(uiout, "    ");

  bool quoted = write_value(c, stb->stream);
  if (quoted)
    ui_out_text(uiout, "\"");
  ui_out_field_stream(uiout, "value", stb);
  if (quoted)
    ui_out_text(uiout, "\"");
  ui_out_text(uiout, ".\n");
  do_cleanups(old_chain);
}

void do_setshow_command(char *arg, int from_tty, cmd_entry *c)
{
  if (c->type == set_cmd)
    do_set(arg, c);
  else if (c->type == show_cmd)
    do_show(c);
  else
    error("kiv internal error: bad cmd_type in do_setshow_command");

  if (c->dispatcher != nullptr)
    c->dispatcher(c, nullptr, from_tty);
  if (c->type == set_cmd && deprecated_set_hook != nullptr)
    deprecated_set_hook(c);
}

void cmd_show_list(cmd_entry *list, int from_tty, const char *prefix)
{
  cleanup *showlist_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "showlist");
  for (cmd_entry *c = list; c != nullptr; c = c->next) {
    if (c->sub_list != nullptr && !c->abbrev_flag) {
      cleanup *optionlist_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "optionlist");
      const char *show = strstr(c->prefix_name, "show ");
      const char *new_prefix = show != nullptr ? show + 5 : c->prefix_name;
      if (ui_out_is_mi_like_p(uiout))
        ui_out_field_string(uiout, "prefix", new_prefix);
      cmd_show_list(*c->sub_list, from_tty, new_prefix);
      do_cleanups(optionlist_chain);
    }
    if (c->type == show_cmd) {
      cleanup *option_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "option");
      ui_out_text(uiout, prefix);
      ui_out_field_string(uiout, "name", c->name);
      ui_out_text(uiout, ":  ");
      do_setshow_command(nullptr, from_tty, c);
      do_cleanups(option_chain);
    }
  }
  do_cleanups(showlist_chain);
}
