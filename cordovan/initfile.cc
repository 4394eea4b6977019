// The init file: reading it, its line syntax, the $if/$else/$endif/$include
// directives, the editor variables, and the dumps of functions, macros and
// variables in init-file form.

#include "cordovan/cvprivate.h"
#include "cordovan/shell.h"
#include "cordovan/tilde.h"

#include "utility/xmalloc.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Turns init-file lines into settings and key bindings, and writes the current state back out in
// the same syntax. cv_read_init_file picks a file and parse_init_file feeds it line by line to
// cv_parse_and_bind, which passes a line to a $ directive, to cv_variable_bind for a set line, or
// to the binding calls. The directives share _cv_parsing_conditionalized_out and if_stack, which
// decide whether later lines count, and $include re-enters parse_init_file. Lines act in order, so
// a set keymap or set editing-mode line changes which map the bindings after it go to.
int cv_blink_matching_paren = 1;
int cv_byte_oriented = 0;
int _cv_completion_case_fold = 0;
int _cv_convert_meta_chars_to_ascii = 1;
int cv_inhibit_completion = 0;
int _cv_enable_keypad = 0;
int cv_complete_with_tilde_expansion = 0;
int _cv_history_preserve_point = 0;
int _cv_horizontal_scroll_mode = 0;
int _cv_meta_flag = 0;
int _cv_complete_mark_directories = 1;
int _cv_mark_modified_lines = 0;
int _cv_complete_mark_symlink_dirs = 0;
int _cv_match_hidden_files = 1;
int _cv_output_meta_chars = 0;
int _cv_page_completions = 1;
int _cv_print_completions_horizontally = 0;
int _cv_complete_show_all = 0;
int cv_visible_stats = 0;
int _cv_bell_preference = 1; // 0 none, 1 audible, 2 visible
// Null until a comment-begin line sets it; the variable dumper shows "#" in that case.
char *_cv_comment_begin;
int cv_completion_query_items = 100;
char *_cv_isearch_terminators;
// Nonzero while the lines being read sit in a branch that is not taken.
unsigned char _cv_parsing_conditionalized_out;

// $include of a file that includes itself would otherwise recurse until
// the stack runs out.
enum { MAX_INCLUDE_DEPTH = 16 };

namespace {

int prefer_visible_bell = 1;

// Reader state.
const char *current_init_file;
int current_init_lineno;
// 0 for the file the caller named, one more for each $include inside it.
int current_include_level;
bool reading_init_file;
// The last top-level file read without error; cv_read_init_file(nullptr) goes back to it first.
char *last_init_file;
// One entry for each open $if, holding the skip flag as it was before that $if, so $endif can put
// it back.
std::vector<unsigned char> if_stack;

void builtin_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void builtin_error(const char *format, ...)
{
  char msg[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(msg, sizeof msg, format, ap);
  va_end(ap);
  // File and line are printed during a file read alone; once it is over, current_init_file may
  // point to a string that is gone.
  if (reading_init_file)
    std::fprintf(stderr, "cordovan: %s: line %d: %s\n", current_init_file, current_init_lineno,
                 msg);
  else
    std::fprintf(stderr, "cordovan: %s\n", msg);
}

struct boolean_var {
  const char *name;
  int *value;
  int flags; // 1: has a side effect
};
// input-meta and meta-flag share one int, so setting either changes both, and a dump shows the
// same value under both names.
const boolean_var boolean_vars[] = {
    {"blink-matching-paren", &cv_blink_matching_paren, 1},
    {"byte-oriented", &cv_byte_oriented, 0},
    {"completion-ignore-case", &_cv_completion_case_fold, 0},
    {"convert-meta", &_cv_convert_meta_chars_to_ascii, 0},
    {"disable-completion", &cv_inhibit_completion, 0},
    {"enable-keypad", &_cv_enable_keypad, 0},
    {"expand-tilde", &cv_complete_with_tilde_expansion, 0},
    {"history-preserve-point", &_cv_history_preserve_point, 0},
    {"horizontal-scroll-mode", &_cv_horizontal_scroll_mode, 0},
    {"input-meta", &_cv_meta_flag, 0},
    {"mark-directories", &_cv_complete_mark_directories, 0},
    {"mark-modified-lines", &_cv_mark_modified_lines, 0},
    {"mark-symlinked-directories", &_cv_complete_mark_symlink_dirs, 0},
    {"match-hidden-files", &_cv_match_hidden_files, 0},
    {"meta-flag", &_cv_meta_flag, 0},
    {"output-meta", &_cv_output_meta_chars, 0},
    {"page-completions", &_cv_page_completions, 0},
    {"prefer-visible-bell", &prefer_visible_bell, 1},
    {"print-completions-horizontally", &_cv_print_completions_horizontally, 0},
    {"show-all-if-ambiguous", &_cv_complete_show_all, 0},
    {"visible-stats", &cv_visible_stats, 0},
};

// A missing or empty value means on, so a bare "set expand-tilde" turns the variable on. Otherwise
// "on" in any case and "1" are true, and all other text, such as "yes" or "off", is false.
bool bool_value(const char *value)
{
  return !value || !*value || strcasecmp(value, "on") == 0 || std::strcmp(value, "1") == 0;
}

void sv_bell_style(const char *value)
{
  // An empty value goes back to audible, while a word not listed here leaves the bell as it was.
  if (!value || !*value)
    _cv_bell_preference = 1;
  else if (strcasecmp(value, "none") == 0 || strcasecmp(value, "off") == 0)
    _cv_bell_preference = 0;
  else if (strcasecmp(value, "audible") == 0 || strcasecmp(value, "on") == 0)
    _cv_bell_preference = 1;
  else if (strcasecmp(value, "visible") == 0)
    _cv_bell_preference = 2;
}

void sv_combegin(const char *value)
{
  // An empty value keeps the present string rather than clearing it.
  if (value && *value) {
    xfree(_cv_comment_begin);
    _cv_comment_begin = _cv_savestring(value);
  }
}

void sv_compquery(const char *value)
{
  // No value restores the default of 100. A number is clamped to 0..INT_MAX before it is narrowed
  // from long: "-5" gives 0, and so does text with no leading digits, such as "many".
  int n = 100;
  if (value && *value) {
    long v = std::strtol(value, nullptr, 10);
    n = v < 0 ? 0 : v > INT_MAX ? INT_MAX : static_cast<int>(v);
  }
  cv_completion_query_items = n;
}

void sv_editmode(const char *value)
{
  if (!value)
    return;
  // Just the first letters are compared, so "vi-insert" also selects vi. The map changes together
  // with the mode, which replaces an earlier set keymap choice.
  if (strncasecmp(value, "vi", 2) == 0) {
    cv_editing_mode = 0;
    _cv_keymap = vi_insertion_keymap;
  } else if (strncasecmp(value, "halva", 5) == 0) {
    cv_editing_mode = 1;
    _cv_keymap = halva_standard_keymap;
  }
}

void sv_isrchterm(const char *value)
{
  if (!value)
    return;
  std::string v;
  // A quoted value runs to the matching quote, or to the end if there is none, and may hold
  // blanks; an unquoted one stops at the first blank.
  if (*value == '"' || *value == '\'') {
    const char *close = std::strchr(value + 1, *value);
    v.assign(value + 1, close ? close : value + std::strlen(value));
  } else {
    size_t n = std::strcspn(value, " \t");
    v.assign(value, n);
  }
  // Two output bytes for each input byte, plus one: a three-character value gets seven.
  std::vector<char> buf(2 * v.size() + 1);
  int len;
  cv_translate_keyseq(v.c_str(), buf.data(), &len);
  xfree(_cv_isearch_terminators);
  _cv_isearch_terminators = savestring(buf.data(), static_cast<size_t>(len));
}

void sv_keymap(const char *value)
{
  // An unknown name leaves _cv_keymap alone, so the bindings that follow still go to the map in
  // use before.
  cv_keymap m = value ? cv_get_keymap_by_name(value) : nullptr;
  if (m)
    _cv_keymap = m;
}

struct string_var {
  const char *name;
  void (*set)(const char *);
};
const string_var string_vars[] = {
    {"bell-style", sv_bell_style},
    {"comment-begin", sv_combegin},
    {"completion-query-items", sv_compquery},
    {"editing-mode", sv_editmode},
    {"isearch-terminators", sv_isrchterm},
    {"keymap", sv_keymap},
};

// ---- directives ----

int parser_if(char *args)
{
  // Pushed before the early return, so that an $if inside a skipped branch still has an entry for
  // its own $endif to pop.
  if_stack.push_back(_cv_parsing_conditionalized_out);
  if (_cv_parsing_conditionalized_out)
    return 0;
  size_t n = std::strcspn(args, " \t\n");
  args[n] = '\0';
  if (cv_terminal_name && strncasecmp(args, "term=", 5) == 0) {
    const char *want = args + 5;
    std::string term = cv_terminal_name;
    // The full name and the part before its first dash are both accepted: on xterm-256color,
    // term=xterm matches too. Without a dash, find() gives npos and the short name equals the full
    // one.
    std::string short_term = term.substr(0, term.find('-'));
    _cv_parsing_conditionalized_out =
        !(strcasecmp(want, term.c_str()) == 0 || strcasecmp(want, short_term.c_str()) == 0);
  } else if (strncasecmp(args, "mode=", 5) == 0) {
    const char *m = args + 5;
    // This tests the mode as it stands at this point of the file, so a set editing-mode line
    // further up has already had its effect.
    bool match = (strcasecmp(m, "halva") == 0 && cv_editing_mode == 1) ||
                 (strcasecmp(m, "vi") == 0 && cv_editing_mode == 0);
    _cv_parsing_conditionalized_out = !match;
  } else
    _cv_parsing_conditionalized_out =
        !(cv_cordovan_name && strcasecmp(args, cv_cordovan_name) == 0);
  return 0;
}

int parser_else(char *)
{
  if (if_stack.empty()) {
    builtin_error("$else found without matching $if");
    return 0;
  }
  // A nonzero entry means some $if was opened inside a skipped branch, so this $else must not
  // switch lines back on. With a false outer $if and an inner one the stack is 0, 1: the inner
  // $else changes nothing, and after the inner $endif the outer $else turns the flag to 0.
  for (unsigned char saved : if_stack)
    if (saved)
      return 0;
  _cv_parsing_conditionalized_out = !_cv_parsing_conditionalized_out;
  return 0;
}

int parser_endif(char *)
{
  if (if_stack.empty()) {
    builtin_error("$endif without matching $if");
    return 0;
  }
  _cv_parsing_conditionalized_out = if_stack.back();
  if_stack.pop_back();
  return 0;
}

int parse_init_file(const char *filename, int include_level);

int parser_include(char *args)
{
  if (_cv_parsing_conditionalized_out)
    return 0;
  // Only the line end cuts the name, so a file name may contain blanks.
  size_t n = std::strcspn(args, "\n");
  args[n] = '\0';
  // The top file is level 0, so includes may reach level 16; an $include found in a level-16 file
  // is refused.
  if (current_include_level + 1 > MAX_INCLUDE_DEPTH) {
    builtin_error("$include nested too deeply (more than %d levels): %s", MAX_INCLUDE_DEPTH, args);
    return 1;
  }
  // The nested read overwrites these three globals. They are put back afterwards so that error
  // messages and depth checks are right for the rest of this file.
  const char *old_file = current_init_file;
  int old_line = current_init_lineno;
  int old_level = current_include_level;
  // current_init_file points into this string during the nested read, so it has to live until that
  // returns.
  std::string name = args;
  parse_init_file(name.c_str(), old_level + 1);
  current_init_file = old_file;
  current_init_lineno = old_line;
  current_include_level = old_level;
  // The nested read clears the flag when it ends, though this file is still being read.
  reading_init_file = true;
  return 0;
}

struct directive {
  const char *name;
  int (*run)(char *args);
};
const directive directives[] = {
    {"if", parser_if},
    {"endif", parser_endif},
    {"else", parser_else},
    {"include", parser_include},
};

int handle_parser_directive(char *statement)
{
  char *p = statement;
  while (*p == ' ' || *p == '\t')
    p++;
  char *word = p;
  while (*p && *p != ' ' && *p != '\t')
    p++;
  // Ends the directive word and steps past the blank. At the end of the text p stays on the
  // terminator, and the handler gets an empty argument.
  if (*p)
    *p++ = '\0';
  while (*p == ' ' || *p == '\t')
    p++;
  for (const directive &d : directives)
    if (strcasecmp(word, d.name) == 0)
      return d.run(p);
  builtin_error("unknown parser directive");
  return 1;
}

// ---- key names of old-style bindings ----

int glean_key_from_name(const char *name)
{
  static const struct {
    const char *name;
    int value;
  } names[] = {{"DEL", 127},    {"ESC", 27},   {"Escape", 27}, {"LFD", 10},
               {"Newline", 10}, {"RET", 13},   {"Return", 13}, {"Rubout", 127},
               {"SPC", 32},     {"Space", 32}, {"Tab", 9}};
  for (const auto &n : names)
    if (strcasecmp(name, n.name) == 0)
      return n.value;
  // A name not in the table stands for its first byte, so "x" gives 'x'.
  return static_cast<unsigned char>(*name);
}

// Skips a quoted stretch starting at S[I] (the opening quote); returns the
// index of the closing quote or of the end of the string.
int skip_quoted(const char *s, int i)
{
  char q = s[i++];
  while (s[i] && s[i] != q) {
    // A backslash takes the next character with it, so an escaped quote does not end the stretch.
    if (s[i] == '\\' && s[i + 1])
      i++;
    i++;
  }
  return i;
}

// Reads the whole file into memory, then hands over its lines one at a time. Returns 0, or the
// error from sh_read_file with nothing parsed. A bad line does not stop the rest, as the result of
// cv_parse_and_bind is not used.
int parse_init_file(const char *filename, int include_level)
{
  current_init_file = filename;
  current_include_level = include_level;
  char *expanded = tilde_expand(filename);
  std::string buf;
  int err = sh_read_file(expanded, false, buf);
  xfree(expanded);
  if (err)
    return err;
  // Only a top-level file is remembered, and only after it has been read, so a re-read starts from
  // the main file and not from an include.
  if (include_level == 0 && (!last_init_file || std::strcmp(filename, last_init_file) != 0)) {
    char *copy = _cv_savestring(filename);
    xfree(last_init_file);
    last_init_file = copy;
    current_init_file = last_init_file;
  }
  reading_init_file = true;
  current_init_lineno = 1;
  size_t pos = 0;
  while (pos < buf.size()) {
    size_t nl = buf.find('\n', pos);
    // The last line may lack its newline; it then runs to the end of the buffer, and pos = end + 1
    // ends the loop.
    size_t end = nl == std::string::npos ? buf.size() : nl;
    std::string line = buf.substr(pos, end - pos);
    size_t k = line.find_first_not_of(" \t");
    // Blank and comment lines are passed over but still counted, which keeps reported line numbers
    // right.
    if (k != std::string::npos && line[k] != '#') {
      // cv_parse_and_bind writes terminators into its argument, so it gets a writable copy of the
      // line.
      std::vector<char> text(line.begin() + static_cast<long>(k), line.end());
      text.push_back('\0');
      cv_parse_and_bind(text.data());
    }
    current_init_lineno++;
    pos = end + 1;
  }
  reading_init_file = false;
  return 0;
}

} // namespace

int cv_read_init_file(const char *filename)
{
  std::string name;
  // Without a name the choice is the last file read, then INPUTRC, then ~/.inputrc.
  if (!filename) {
    if (last_init_file)
      name = last_init_file;
    else if (const char *env = sh_get_env_value("INPUTRC"))
      name = env;
    else
      name = "~/.inputrc";
  } else
    name = filename;
  // Catches an empty INPUTRC as well as an empty argument.
  if (name.empty())
    name = "~/.inputrc";
  return parse_init_file(name.c_str(), 0);
}

int cv_re_read_init_file(int, int)
{
  int r = cv_read_init_file(nullptr);
  // A set keymap line in the file may have left _cv_keymap on another map, so return to the one
  // that goes with the editing mode.
  cv_set_keymap_from_edit_mode();
  return r;
}

// Booleans are tried before string variables. An unknown name changes nothing and also returns 0.
int cv_variable_bind(const char *name, const char *value)
{
  for (const boolean_var &b : boolean_vars)
    if (strcasecmp(name, b.name) == 0) {
      *b.value = bool_value(value) ? 1 : 0;
      // Two variables need more than their int: paren matching is switched through its own call,
      // and prefer-visible-bell rewrites the bell preference to 2 or 1, replacing an earlier
      // bell-style.
      if (b.value == &cv_blink_matching_paren)
        _cv_enable_paren_matching(cv_blink_matching_paren);
      else if (b.value == &prefer_visible_bell)
        _cv_bell_preference = prefer_visible_bell ? 2 : 1;
      return 0;
    }
  for (const string_var &s : string_vars)
    if (strcasecmp(name, s.name) == 0) {
      s.set(value);
      return 0;
    }
  return 0;
}

// Handles one line and cuts it up in place, so the argument must be writable. Returns 1 for an
// unclosed key quote or a failing directive, otherwise 0.
int cv_parse_and_bind(char *string)
{
  while (*string == ' ' || *string == '\t')
    string++;
  if (!*string || *string == '#')
    return 0;
  // Directives come before the skip test; if skipped lines were dropped first, $endif would not be
  // seen and the rest of the file would stay off.
  if (*string == '$')
    return handle_parser_directive(string + 1);
  if (_cv_parsing_conditionalized_out)
    return 0;

  int i = 0;
  // A quoted key sequence may hold blanks and colons, so find its closing quote first and look for
  // the separator after it.
  if (*string == '"') {
    int close = skip_quoted(string, 0);
    if (!string[close]) {
      builtin_error("no closing `\"' in key binding");
      return 1;
    }
    i = close + 1;
  }
  for (; string[i] && string[i] != ' ' && string[i] != '\t' && string[i] != ':'; i++)
    ;
  // Noted now because the separator is about to be overwritten with a terminator.
  bool equivalency = string[i] == ':' && string[i + 1] == '=';
  char *funname = string;
  if (string[i])
    string[i++] = '\0';
  if (equivalency)
    i++;

  if (strcasecmp(funname, "set") == 0) {
    while (string[i] == ' ' || string[i] == '\t')
      i++;
    char *var = string + i;
    while (string[i] && string[i] != ' ' && string[i] != '\t')
      i++;
    if (string[i])
      string[i++] = '\0';
    while (string[i] == ' ' || string[i] == '\t')
      i++;
    // The value is the whole rest of the line, so it may contain blanks.
    cv_variable_bind(var, string + i);
    return 0;
  }

  while (string[i] == ' ' || string[i] == '\t')
    i++;
  char *rhs = string + i;
  if (*rhs == '"' || *rhs == '\'') {
    // A quoted macro keeps its blanks. Text joined to the closing quote stays up to the next
    // blank, and what follows that is ignored.
    int j = skip_quoted(rhs, 0);
    if (rhs[j])
      j++;
    while (rhs[j] && rhs[j] != ' ' && rhs[j] != '\t')
      j++;
    rhs[j] = '\0';
  } else {
    int j = 0;
    while (rhs[j] && rhs[j] != ' ' && rhs[j] != '\t')
      j++;
    rhs[j] = '\0';
  }
  if (equivalency)
    return 0;

  if (*funname == '"') {
    std::string seq;
    // Backslash pairs are copied whole, so an escaped quote is passed on as two characters and
    // does not end the loop.
    for (int k = 1; funname[k] && funname[k] != '"'; k++) {
      if (funname[k] == '\\' && funname[k + 1])
        seq += funname[k++];
      seq += funname[k];
    }
    if (*rhs == '"' || *rhs == '\'') {
      size_t len = std::strlen(rhs);
      // The length test keeps a lone opening quote from being taken for its own closing one.
      if (len > 1 && rhs[len - 1] == *rhs)
        rhs[len - 1] = '\0';
      cv_macro_bind(seq.c_str(), rhs + 1, _cv_keymap);
    } else
      cv_set_key(seq.c_str(), cv_named_function(rhs), _cv_keymap);
    return 0;
  }

  // In an old-style name the key is what follows the last dash, and modifiers are looked for in
  // the whole name: Control-x gives x, then CTRL('X'). With nothing after the last dash, as in "-"
  // itself, the whole name is used.
  const char *kname = std::strrchr(funname, '-');
  kname = kname && kname[1] ? kname + 1 : funname;
  int key = glean_key_from_name(kname);
  if (_cv_strindex(funname, "Control-") || _cv_strindex(funname, "C-") ||
      _cv_strindex(funname, "CTRL-"))
    key = CTRL(_cv_to_upper(key));
  // Applied after the control step, so a name with both modifiers gives the meta form of the
  // control character.
  if (_cv_strindex(funname, "Meta") || _cv_strindex(funname, "M-"))
    key = META(key);
  if (*rhs == '"' || *rhs == '\'') {
    size_t len = std::strlen(rhs);
    if (len > 1 && rhs[len - 1] == *rhs)
      rhs[len - 1] = '\0';
    char *useq = _cv_savestring(cv_untranslate_keyseq(key));
    cv_macro_bind(useq, rhs + 1, _cv_keymap);
    xfree(useq);
  } else if (strcasecmp(rhs, "prefix-meta") == 0) {
    char useq[16];
    std::snprintf(useq, sizeof useq, "%s", cv_untranslate_keyseq(key));
    cv_generic_bind(CV_ISKMAP, useq, halva_meta_keymap, _cv_keymap);
  } else
    cv_bind_key(key, cv_named_function(rhs));
  return 0;
}

// ---- dumps ----

static FILE *dump_stream(void)
{
  return cv_outstream ? cv_outstream : stdout;
}

void cv_function_dumper(int readable)
{
  FILE *out = dump_stream();
  const char **names = cv_funmap_names();
  std::fprintf(out, "\n");
  for (int i = 0; names && names[i]; i++) {
    cv_command_func_t *f = cv_named_function(names[i]);
    char **seqs = cv_invoking_keyseqs(f);
    // In the readable form an unbound function becomes a # line, which a later read of the output
    // skips.
    if (readable) {
      if (!seqs)
        std::fprintf(out, "# %s (not bound)\n", names[i]);
      for (int j = 0; seqs && seqs[j]; j++)
        std::fprintf(out, "\"%s\": %s\n", seqs[j], names[i]);
    } else if (!seqs)
      std::fprintf(out, "%s is not bound to any keys\n", names[i]);
    else {
      std::fprintf(out, "%s can be found on ", names[i]);
      int j;
      // Lists at most five sequences, looking one ahead for the separator: with exactly five the
      // last ends in ".", with seven the fifth ends in ", " and "..." follows.
      for (j = 0; seqs[j] && j < 5; j++)
        std::fprintf(out, "\"%s\"%s", seqs[j], seqs[j + 1] ? ", " : ".\n");
      if (j == 5 && seqs[j])
        std::fprintf(out, "...\n");
    }
    for (int j = 0; seqs && seqs[j]; j++)
      xfree(seqs[j]);
    xfree(seqs);
  }
  // The array alone is freed; the strings belong to the function table.
  xfree(names);
}

static void dump_macros_in(cv_keymap map, const std::string &prefix, int readable, int depth)
{
  // Maps can lead back to one another, so the depth limit is what ends such a walk.
  if (depth > 16)
    return;
  FILE *out = dump_stream();
  for (int key = 0; key < CV_KEYMAP_SIZE - 1; key++) {
    const cv_keymap_entry &e = map[key];
    if (e.type == CV_ISMACR && e.macro) {
      char *kt = cv_key_text(key);
      char *mt = cv_macro_text(e.macro);
      if (readable)
        std::fprintf(out, "\"%s%s\": \"%s\"\n", prefix.c_str(), kt, mt);
      else
        std::fprintf(out, "%s%s outputs %s\n", prefix.c_str(), kt, mt);
      xfree(kt);
      xfree(mt);
    } else if (e.type == CV_ISKMAP && e.map) {
      // The prefix grows by one key per level, with ESC spelled \e, so a macro is printed with its
      // full key sequence.
      std::string p = prefix;
      if (key == ESC)
        p += "\\e";
      else {
        char *kt = cv_key_text(key);
        p += kt;
        xfree(kt);
      }
      dump_macros_in(e.map, p, readable, depth + 1);
    }
  }
}

void cv_macro_dumper(int readable)
{
  _cv_need_keymaps();
  dump_macros_in(_cv_keymap, "", readable, 0);
}

void cv_variable_dumper(int readable)
{
  FILE *out = dump_stream();
  for (const boolean_var &b : boolean_vars) {
    const char *v = *b.value ? "on" : "off";
    if (readable)
      std::fprintf(out, "set %s %s\n", b.name, v);
    else
      std::fprintf(out, "%s is set to `%s'\n", b.name, v);
  }
  // These are words sv_bell_style accepts, so the readable form can be read back.
  const char *bell = _cv_bell_preference == 0   ? "none"
                     : _cv_bell_preference == 2 ? "visible"
                                                : "audible";
  std::fprintf(out, readable ? "set bell-style %s\n" : "bell-style is set to `%s'\n", bell);
  const char *cb = _cv_comment_begin ? _cv_comment_begin : "#";
  std::fprintf(out, readable ? "set comment-begin %s\n" : "comment-begin is set to `%s'\n", cb);
  std::fprintf(
      out, readable ? "set completion-query-items %d\n" : "completion-query-items is set to `%d'\n",
      cv_completion_query_items);
  const char *mode = cv_editing_mode == 0 ? "vi" : "halva";
  std::fprintf(out, readable ? "set editing-mode %s\n" : "editing-mode is set to `%s'\n", mode);
  // Printed in quotes, which sv_isrchterm strips again, and left out while no terminators are set.
  if (_cv_isearch_terminators) {
    char *t = cv_macro_text(_cv_isearch_terminators);
    std::fprintf(out,
                 readable ? "set isearch-terminators \"%s\"\n"
                          : "isearch-terminators is set to \"%s\"\n",
                 t);
    xfree(t);
  }
  // A map without a built-in name is shown under the name of the editing mode.
  const char *km = cv_get_keymap_name(_cv_keymap);
  if (!km)
    km = cv_get_keymap_name_from_edit_mode();
  std::fprintf(out, readable ? "set keymap %s\n" : "keymap is set to `%s'\n", km);
}

static int dump_command(void (*dumper)(int))
{
  if (cv_dispatching)
    std::fprintf(dump_stream(), "\r\n");
  // cv_explicit_arg is passed as the readable flag, so it picks init-file syntax over prose.
  dumper(cv_explicit_arg);
  cv_on_new_line();
  return 0;
}

int cv_dump_functions(int, int)
{
  return dump_command(cv_function_dumper);
}

int cv_dump_macros(int, int)
{
  return dump_command(cv_macro_dumper);
}

int cv_dump_variables(int, int)
{
  return dump_command(cv_variable_dumper);
}
