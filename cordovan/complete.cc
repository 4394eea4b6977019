// Completion: finding the word before the cursor, generating matches,
// reducing them to their common prefix, and inserting, listing or cycling
// through them; the file-name and user-name generators.

#include "cordovan/cvprivate.h"
#include "cordovan/tilde.h"

#include "utility/xmalloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

cv_compentry_func_t *cv_completion_entry_function;
const char *cv_basic_word_break_characters = " \t\n\"\\'`@$><=;|&{(";
const char *cv_completer_word_break_characters;
const char *cv_basic_quote_characters = "\"'";
const char *cv_completer_quote_characters;
const char *cv_filename_quote_characters;
const char *cv_special_prefixes;
int cv_completion_append_character = ' ';
int cv_ignore_completion_duplicates = 1;
int cv_filename_completion_desired;
int cv_filename_quoting_desired = 1;
int cv_completion_type;
int cv_completion_suppress_append;
int cv_attempted_completion_over;

cv_completion_func_t *cv_attempted_completion_function;

namespace {

bool completion_changed_buffer;

// Menu-completion state.
std::vector<std::string> menu_matches; // element 0 is the common prefix
int menu_index;
int menu_start;
std::string menu_orig_text;
char menu_quote;
int menu_delimiter;

// The directory the user typed before the completed word when the matches
// name files relative to it (see typed_directory).
std::string match_directory;

using match_list = std::vector<std::string>;

bool in_set(const char *set, int c)
{
  return set && c && std::strchr(set, c);
}

void reset_completion_state(int what)
{
  cv_filename_completion_desired = 0;
  cv_filename_quoting_desired = 1;
  cv_completion_type = what;
  cv_completion_suppress_append = 0;
  match_directory.clear();
}

// The directory part of a file name typed before the word at START.  The
// application may change the word-break characters while it generates the
// matches (the debugger breaks command words at '/' but file names only at
// blanks and shell operators) and then hand back names relative to the
// word, that is the last component of a path.  The bytes before START, back
// to a break or quote character of the set in force now, are then the
// directory those names live in; without such a change there are none.
std::string typed_directory(int start)
{
  if (!cv_completer_word_break_characters)
    return "";
  int p = start;
  while (p > 0 && !in_set(cv_completer_word_break_characters, cv_line_buffer[p - 1]) &&
         !in_set(cv_completer_quote_characters, cv_line_buffer[p - 1]))
    p--;
  return std::string(cv_line_buffer + p, static_cast<size_t>(start - p));
}

// The file a match names: with the typed directory in front unless the
// match is a full path of its own.
std::string match_path(const std::string &match)
{
  if (match_directory.empty() || (!match.empty() && (match[0] == '/' || match[0] == '~')))
    return match;
  return match_directory + match;
}

// Finds the word before the cursor and moves cv_point to its start.
char find_completion_word(int *found_quote, int *delimiter)
{
  int end = cv_point;
  int found = 0;
  char quote_char = 0;
  int scan = 0;
  if (cv_completer_quote_characters) {
    bool pass_next = false;
    for (scan = 0; scan < end; scan++) {
      char c = cv_line_buffer[scan];
      if (pass_next) {
        pass_next = false;
        continue;
      }
      if (quote_char != '\'' && c == '\\') {
        pass_next = true;
        found |= 4;
        continue;
      }
      if (quote_char) {
        if (c == quote_char) {
          quote_char = 0;
          cv_point = end;
        }
        continue;
      }
      if (in_set(cv_completer_quote_characters, c)) {
        quote_char = c;
        cv_point = scan + 1;
        found |= c == '\'' ? 1 : c == '"' ? 2 : 8;
      }
    }
  }
  if (cv_point == end && !quote_char) {
    while (cv_point > 0) {
      cv_point--;
      if (in_set(cv_completer_word_break_characters, cv_line_buffer[cv_point]))
        break;
    }
  }
  if (cv_point < cv_end && !quote_char) {
    int c = static_cast<unsigned char>(cv_line_buffer[cv_point]);
    if (in_set(cv_completer_word_break_characters, c)) {
      if (in_set(cv_basic_quote_characters, c) && end - cv_point > 1)
        *delimiter = c;
      if (!in_set(cv_special_prefixes, c))
        cv_point++;
    }
  }
  *found_quote = found;
  return quote_char;
}

size_t common_length(const std::string &a, const std::string &b)
{
  size_t n = 0;
  while (n < a.size() && n < b.size() &&
         (_cv_completion_case_fold ? _cv_to_lower(static_cast<unsigned char>(a[n])) ==
                                         _cv_to_lower(static_cast<unsigned char>(b[n]))
                                   : a[n] == b[n]))
    n++;
  // Never cut inside a multibyte character.
  if (_cv_multibyte())
    while (n > 0 && n < a.size() && (static_cast<unsigned char>(a[n]) & 0xC0) == 0x80)
      n--;
  return n;
}

// Element 0 of a list of several matches.
std::string compute_lcd(const std::string &text, const match_list &matches)
{
  size_t low = matches[0].size();
  for (size_t i = 1; i < matches.size(); i++)
    low = std::min(low, common_length(matches[i - 1], matches[i]));
  if (low == 0 && !text.empty())
    return text;
  if (!_cv_completion_case_fold)
    return matches[0].substr(0, low);
  match_list sorted = matches;
  std::sort(sorted.begin(), sorted.end());
  if (text.size() > low)
    return text;
  for (const std::string &m : sorted)
    if (m.compare(0, text.size(), text) == 0)
      return m.substr(0, low);
  return sorted[0].substr(0, low);
}

// Matches from the generator: [0] the replacement, [1..] the matches.
bool gen_matches(const std::string &text, cv_compentry_func_t *gen, match_list &out)
{
  out.clear();
  match_list m;
  for (int state = 0;; state++) {
    char *s = gen(text.c_str(), state);
    if (!s)
      break;
    m.emplace_back(s);
    xfree(s);
  }
  if (m.empty())
    return false;
  if (m.size() == 1) {
    out.push_back(m[0]);
    return true;
  }
  out.push_back(compute_lcd(text, m));
  out.insert(out.end(), m.begin(), m.end());
  return true;
}

bool coll_less(const std::string &a, const std::string &b)
{
  return std::strcoll(a.c_str(), b.c_str()) < 0;
}

void remove_duplicates(match_list &list)
{
  if (list.size() <= 2 || !cv_ignore_completion_duplicates)
    return;
  std::sort(list.begin() + 1, list.end(), coll_less);
  list.erase(std::unique(list.begin() + 1, list.end()), list.end());
  if (list.size() == 2 && list[1] == list[0])
    list.resize(1);
}

bool get_matches(const std::string &text, match_list &out)
{
  out.clear();
  cv_compentry_func_t *gen =
      cv_completion_entry_function ? cv_completion_entry_function : cv_filename_completion_function;
  if (cv_attempted_completion_function) {
    int end = cv_point;
    char **l =
        cv_attempted_completion_function(text.c_str(), end - static_cast<int>(text.size()), end);
    if (l || cv_attempted_completion_over) {
      cv_attempted_completion_over = 0;
      for (char **p = l; p && *p; p++) {
        out.emplace_back(*p);
        xfree(*p);
      }
      xfree(l);
      return !out.empty();
    }
  }
  return gen_matches(text, gen, out);
}

std::string quote_match(const std::string &match, int kind, char *qc)
{
  (void)kind;
  if (cv_completer_quote_characters && cv_filename_completion_desired &&
      cv_filename_quoting_desired && (!*qc || in_set(cv_completer_quote_characters, *qc))) {
    bool needs = false;
    for (char c : match)
      if (in_set(cv_filename_quote_characters, c))
        needs = true;
    if (needs) {
      char q = *qc ? *qc : cv_completer_quote_characters[0];
      *qc = q;
      return std::string(1, q) + match;
    }
  }
  return match;
}

void insert_match(const std::string &match, int start, int kind, char *qc)
{
  char oqc = *qc;
  std::string text = quote_match(match, kind, qc);
  if (*qc && start > 0 && cv_line_buffer[start - 1] == *qc && !text.empty() && text[0] == *qc)
    start--;
  else if (*qc != oqc && start > 0 && cv_line_buffer[start - 1] == oqc && !text.empty() &&
           text[0] != oqc)
    start--;
  _cv_replace_text(text.c_str(), start, cv_point - 1);
}

void append_to_match(const std::string &match, int delimiter, char quote_char, bool nontrivial)
{
  std::string suffix;
  if (quote_char && cv_point > 0 && cv_line_buffer[cv_point - 1] != quote_char)
    suffix += quote_char;
  if (delimiter)
    suffix += static_cast<char>(delimiter);
  else if (!cv_completion_suppress_append && cv_completion_append_character)
    suffix += static_cast<char>(cv_completion_append_character);
  bool at_end = cv_point == cv_end;
  if (cv_filename_completion_desired) {
    char *path = tilde_expand(match_path(match).c_str());
    struct stat st;
    bool have =
        (nontrivial && !_cv_complete_mark_symlink_dirs ? lstat(path, &st) : stat(path, &st)) == 0;
    xfree(path);
    if (have && S_ISDIR(st.st_mode)) {
      if (_cv_complete_mark_directories &&
          !(cv_point > 0 && cv_line_buffer[cv_point - 1] == '/' && at_end) &&
          !(cv_point < cv_end && cv_line_buffer[cv_point] == '/'))
        cv_insert_text("/");
    } else if (have && S_ISLNK(st.st_mode))
      ;
    else if (at_end)
      cv_insert_text(suffix.c_str());
  } else if (at_end)
    cv_insert_text(suffix.c_str());
}

void insert_all_matches(const match_list &list, int start, char *qc)
{
  cv_begin_undo_group();
  if (start > 0 && *qc && cv_line_buffer[start - 1] == *qc)
    start--;
  cv_delete_text(start, cv_point);
  cv_point = start;
  if (list.size() > 1)
    for (size_t i = 1; i < list.size(); i++) {
      char q = *qc;
      cv_insert_text(quote_match(list[i], 1, &q).c_str());
      cv_insert_text(" ");
    }
  else {
    char q = *qc;
    cv_insert_text(quote_match(list[0], 1, &q).c_str());
    cv_insert_text(" ");
  }
  cv_end_undo_group();
}

FILE *out_stream()
{
  return _cv_out_stream ? _cv_out_stream : stdout;
}

std::string printable_part(const std::string &m)
{
  if (!cv_filename_completion_desired)
    return m;
  size_t slash = m.rfind('/');
  if (slash == std::string::npos)
    return m;
  if (slash + 1 == m.size()) {
    if (slash == 0)
      return m;
    size_t prev = m.rfind('/', slash - 1);
    return prev == std::string::npos ? m : m.substr(prev + 1);
  }
  return m.substr(slash + 1);
}

int print_filename(const std::string &shown, const std::string &full)
{
  FILE *out = out_stream();
  int printed = 0;
  for (unsigned char c : shown) {
    if (c < 0x20 || c == RUBOUT) {
      std::fputc('^', out);
      std::fputc(c == RUBOUT ? '?' : _cv_to_upper(c | 0x40), out);
      printed += 2;
    } else {
      std::fputc(c, out);
      printed++;
    }
  }
  if (cv_filename_completion_desired && cv_visible_stats) {
    char *path = tilde_expand(match_path(full).c_str());
    struct stat st;
    char ch = 0;
    if (lstat(path, &st) == 0) {
      if (S_ISDIR(st.st_mode))
        ch = '/';
      else if (S_ISLNK(st.st_mode))
        ch = '@';
      else if (S_ISFIFO(st.st_mode))
        ch = '|';
      else if (S_ISCHR(st.st_mode))
        ch = '%';
      else if (S_ISBLK(st.st_mode))
        ch = '#';
      else if (S_ISSOCK(st.st_mode))
        ch = '=';
      else if (S_ISREG(st.st_mode) && (st.st_mode & 0111))
        ch = '*';
    }
    xfree(path);
    if (ch) {
      std::fputc(ch, out);
      printed++;
    }
  }
  return printed;
}

// "--More--": 1 to go on a page, 2 one line, 0 stop.
int more_prompt(void)
{
  std::fputs("--More--", out_stream());
  std::fflush(out_stream());
  for (;;) {
    int c = cv_read_key();
    if (c == ' ' || c == 'y' || c == 'Y')
      return 1;
    if (c == '\n' || c == '\r')
      return 2;
    if (c == 'q' || c == 'Q' || c == 'n' || c == 'N' || c == RUBOUT || c < 0)
      return 0;
    if (c == CTRL('G')) {
      std::fputs("\r        \r", out_stream());
      _cv_abort_internal();
    }
    cv_ding();
  }
}

void erase_more(void)
{
  std::fputs("\r        \r", out_stream());
}

} // namespace

cv_compdisp_func_t *cv_completion_display_matches_hook;

void cv_display_match_list(char **matches, int len, int max)
{
  FILE *out = out_stream();
  int limit = max + 2;
  int cols = _cv_screenwidth / limit;
  if (cols > 1 && _cv_screenwidth % limit == 0)
    cols--;
  if (cols < 1)
    cols = 1;
  int rows = len / cols + (len % cols ? 1 : 0);
  std::vector<std::string> m;
  for (int i = 1; i <= len; i++)
    m.emplace_back(matches[i]);
  if (!cv_ignore_completion_duplicates)
    std::sort(m.begin(), m.end(), coll_less);
  cv_crlf();
  int lines = 0;
  auto page_break = [&](bool more_follow) -> bool {
    lines++;
    if (_cv_page_completions && lines >= _cv_screenheight - 1 && more_follow) {
      int r = more_prompt();
      erase_more();
      if (r == 0)
        return false;
      lines = r == 2 ? lines - 1 : 0;
    }
    return true;
  };
  if (!_cv_print_completions_horizontally) {
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < cols; c++) {
        int idx = r + c * rows;
        if (idx >= len)
          break;
        int printed = print_filename(printable_part(m[idx]), m[idx]);
        if (c + 1 < cols && idx + rows < len)
          for (int k = printed; k < limit; k++)
            std::fputc(' ', out);
      }
      cv_crlf();
      if (!page_break(r + 1 < rows))
        return;
    }
  } else {
    for (int i = 0; i < len; i++) {
      int printed = print_filename(printable_part(m[i]), m[i]);
      if ((i + 1) % cols == 0 || i + 1 == len) {
        cv_crlf();
        if (!page_break(i + 1 < len))
          return;
      } else
        for (int k = printed; k < limit; k++)
          std::fputc(' ', out);
    }
  }
}

namespace {

void display_matches(const match_list &list)
{
  // The listing goes below the line as the screen shows it: draw the line
  // first if keys arrived faster than it was drawn.
  _cv_finish_deferred_redisplay();
  _cv_move_vert(_cv_vis_botlin);
  if (list.size() == 1) {
    cv_crlf();
    print_filename(printable_part(list[0]), list[0]);
    cv_crlf();
    cv_forced_update_display();
    cv_display_fixed = 1;
    return;
  }
  int len = static_cast<int>(list.size()) - 1;
  int max = 0;
  for (size_t i = 1; i < list.size(); i++)
    max = std::max(max, static_cast<int>(printable_part(list[i]).size()));
  std::vector<char *> raw;
  for (const std::string &s : list)
    raw.push_back(const_cast<char *>(s.c_str()));
  raw.push_back(nullptr);
  if (cv_completion_display_matches_hook) {
    cv_completion_display_matches_hook(raw.data(), len, max);
    return;
  }
  if (len >= cv_completion_query_items) {
    cv_crlf();
    std::fprintf(out_stream(), "Display all %d possibilities? (y or n)", len);
    std::fflush(out_stream());
    bool yes = false;
    for (;;) {
      int c = cv_read_key();
      if (c == 'y' || c == 'Y' || c == ' ') {
        yes = true;
        break;
      }
      if (c == 'n' || c == 'N' || c == RUBOUT || c < 0)
        break;
      if (c == CTRL('G'))
        _cv_abort_internal();
      cv_ding();
    }
    if (!yes) {
      cv_crlf();
      cv_forced_update_display();
      cv_display_fixed = 1;
      return;
    }
  }
  cv_display_match_list(raw.data(), len, max);
  cv_forced_update_display();
  cv_display_fixed = 1;
}

} // namespace

int cv_complete_internal(int what_to_do)
{
  CV_SETSTATE(CV_STATE_COMPLETING);
  reset_completion_state(what_to_do);
  std::string saved_line(cv_line_buffer, static_cast<size_t>(cv_end));
  int end = cv_point;
  int found_quote = 0, delimiter = 0;
  char quote_char = 0;
  if (cv_point)
    quote_char = find_completion_word(&found_quote, &delimiter);
  int start = cv_point;
  cv_point = end;
  std::string text(cv_line_buffer + start, static_cast<size_t>(end - start));
  match_list list;
  bool have = get_matches(text, list);
  if (have && cv_filename_completion_desired)
    match_directory = typed_directory(start);
  bool nontrivial = have && list[0] != text;
  if (have)
    remove_duplicates(list);
  if (!have || list.empty()) {
    cv_ding();
    completion_changed_buffer = false;
    CV_UNSETSTATE(CV_STATE_COMPLETING);
    return 0;
  }
  switch (what_to_do) {
  case TAB:
  case '!':
    if (!list[0].empty())
      insert_match(list[0], start, list.size() > 1 ? 2 : 1, &quote_char);
    if (list.size() > 1) {
      if (what_to_do == '!')
        display_matches(list);
      else if (cv_editing_mode != 0)
        cv_ding();
    } else
      append_to_match(list[0], delimiter, quote_char, nontrivial);
    break;
  case '*': insert_all_matches(list, start, &quote_char); break;
  case '?': display_matches(list); break;
  default:
    std::fprintf(stderr, "\r\ncordovan: bad value %d for what_to_do in cv_complete\n", what_to_do);
    cv_ding();
    CV_UNSETSTATE(CV_STATE_COMPLETING);
    return 1;
  }
  completion_changed_buffer =
      saved_line != std::string(cv_line_buffer, static_cast<size_t>(cv_end));
  CV_UNSETSTATE(CV_STATE_COMPLETING);
  return 0;
}

int cv_complete(int, int invoking_key)
{
  if (cv_inhibit_completion)
    return _cv_insert_char(1, invoking_key);
  return cv_complete_internal(cv_completion_mode(cv_complete));
}

int cv_completion_mode(cv_command_func_t *cfunc)
{
  if (cv_last_func == cfunc && !completion_changed_buffer)
    return '?';
  if (_cv_complete_show_all)
    return '!';
  return TAB;
}

int cv_possible_completions(int, int)
{
  return cv_complete_internal('?');
}

int cv_insert_completions(int, int)
{
  return cv_complete_internal('*');
}

char **cv_completion_matches(const char *text, cv_compentry_func_t *entry)
{
  match_list m;
  if (!gen_matches(text, entry, m))
    return nullptr;
  char **out = static_cast<char **>(xmalloc((m.size() + 1) * sizeof(char *)));
  for (size_t i = 0; i < m.size(); i++)
    out[i] = _cv_savestring(m[i].c_str());
  out[m.size()] = nullptr;
  return out;
}

void _cv_free_match_list(char **matches)
{
  if (!matches)
    return;
  for (char **p = matches; *p; p++)
    xfree(*p);
  xfree(matches);
}

int cv_menu_complete(int count, int)
{
  if (cv_last_func != cv_menu_complete) {
    menu_matches.clear();
    reset_completion_state('%');
    int end = cv_point;
    int found_quote = 0, delimiter = 0;
    char qc = 0;
    if (cv_point)
      qc = find_completion_word(&found_quote, &delimiter);
    int start = cv_point;
    cv_point = end;
    std::string text(cv_line_buffer + start, static_cast<size_t>(end - start));
    match_list list;
    if (!get_matches(text, list)) {
      cv_ding();
      completion_changed_buffer = false;
      return 0;
    }
    remove_duplicates(list);
    if (cv_filename_completion_desired)
      match_directory = typed_directory(start);
    menu_matches = list;
    menu_index = 0;
    menu_start = start;
    menu_orig_text = text;
    menu_quote = qc;
    menu_delimiter = delimiter;
  }
  if (menu_matches.empty()) {
    cv_ding();
    return 0;
  }
  int size = static_cast<int>(menu_matches.size());
  menu_index = ((menu_index + count) % size + size) % size;
  char qc = menu_quote;
  if (menu_index == 0 && size > 1) {
    cv_ding();
    insert_match(menu_orig_text, menu_start, 2, &qc);
  } else {
    insert_match(menu_matches[menu_index], menu_start, 1, &qc);
    append_to_match(menu_matches[menu_index], menu_delimiter, qc, true);
  }
  completion_changed_buffer = true;
  return 0;
}

// ---- generators ----

namespace {
DIR *fn_directory;
std::string fn_typed_dir;
std::string fn_users_dir;
std::string fn_file_part;
std::string fn_dirname;
} // namespace

char *cv_filename_completion_function(const char *text, int state)
{
  if (state == 0) {
    if (fn_directory)
      closedir(fn_directory);
    fn_directory = nullptr;
    std::string t = text ? text : "";
    size_t slash = t.rfind('/');
    if (slash == std::string::npos) {
      fn_dirname = ".";
      fn_file_part = t;
      fn_typed_dir.clear();
    } else {
      fn_dirname = t.substr(0, slash + 1);
      fn_file_part = t.substr(slash + 1);
      fn_typed_dir = fn_dirname;
    }
    fn_users_dir = fn_typed_dir;
    if (!fn_dirname.empty() && fn_dirname[0] == '~') {
      char *e = tilde_expand(fn_dirname.c_str());
      fn_dirname = e;
      xfree(e);
    }
    fn_directory = opendir(fn_dirname.c_str());
    cv_filename_completion_desired = 1;
  }
  if (!fn_directory)
    return nullptr;
  while (struct dirent *entry = readdir(fn_directory)) {
    const char *name = entry->d_name;
    if (fn_file_part.empty()) {
      if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
        continue;
      if (!_cv_match_hidden_files && name[0] == '.')
        continue;
    } else {
      size_t n = fn_file_part.size();
      bool match = _cv_completion_case_fold ? strncasecmp(name, fn_file_part.c_str(), n) == 0
                                            : std::strncmp(name, fn_file_part.c_str(), n) == 0;
      if (!match)
        continue;
    }
    std::string result;
    if (fn_typed_dir.empty())
      result = name;
    else {
      std::string dir =
          (cv_complete_with_tilde_expansion && fn_typed_dir[0] == '~') ? fn_dirname : fn_typed_dir;
      if (!dir.empty() && dir.back() != '/')
        dir += '/';
      result = dir + name;
    }
    return _cv_savestring(result.c_str());
  }
  closedir(fn_directory);
  fn_directory = nullptr;
  return nullptr;
}

char *cv_username_completion_function(const char *text, int state)
{
  static std::string prefix;
  static bool tilde;
  if (state == 0) {
    tilde = text && text[0] == '~';
    prefix = text ? text + (tilde ? 1 : 0) : "";
    setpwent();
  }
  while (struct passwd *pw = getpwent()) {
    if (prefix.empty() || std::strncmp(pw->pw_name, prefix.c_str(), prefix.size()) == 0) {
      std::string r = tilde ? std::string("~") + pw->pw_name : std::string(pw->pw_name);
      if (tilde)
        cv_filename_completion_desired = 1;
      return _cv_savestring(r.c_str());
    }
  }
  endpwent();
  return nullptr;
}
