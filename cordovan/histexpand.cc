// csh-style history expansion: "!" event designators, word designators,
// modifiers and the "^old^new^" quick substitution, plus the word
// tokenizer shared with the editor's yank-argument commands.

#include "cordovan/history.h"
#include "cordovan/shell.h"

#include "utility/xmalloc.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

// Rewrites an input line by replacing "!" references with text from the history list, and splits
// lines into shell-like words. history_expand turns a leading "^" form into a "!!:s" reference,
// then has the line copied from left to right; a reference met on the way picks an event, cuts
// words out of it and applies modifiers. These steps share one index, so the next starts where the
// last one stopped. Errors are thrown as expansion_error and become the -1 result in
// history_expand. Event searches leave the history position past the newest entry, whatever it was
// before.
char history_expansion_char = '!';
char history_subst_char = '^';
char history_comment_char = 0;
const char *history_no_expand_chars = " \t\n\r=";
const char *history_word_delimiters = " \t\n;&()|<>";
const char *history_search_delimiter_chars = nullptr;
int history_quotes_inhibit_expansion = 0;
history_inhibit_func_t *history_inhibit_expansion_function = nullptr;

namespace {

// Remembered between calls: the last "!?text?" search and the word it
// matched, and the last substitution.
std::string search_string;
std::string search_match;
bool have_subst;
std::string subst_lhs;
// Stored with "&" and "\&" still unexpanded, so that ":&" builds the replacement afresh from the
// current old text.
std::string subst_rhs;

const int LAST_WORD = '$';

bool in_set(const char *set, char c)
{
  // A null set counts as empty. The zero byte is rejected explicitly, because strchr would find
  // the terminator of SET and report a match at the end of a line.
  return set && c && std::strchr(set, c);
}

char *new_string(const std::string &s)
{
  return savestring(s.data(), s.size());
}

// ---- tokenizer ----

using span = std::pair<size_t, size_t>; // [start, end)

// Length of the word starting at LINE[I] (the line holds one here).
size_t word_end(const char *line, size_t i)
{
  char c = line[i];
  if (c == '(' || c == ')' || c == '\n')
    return i + 1;
  if (std::strchr("<>;&|$", c)) {
    char n = line[i + 1];
    // Doubled operators form one word, and "<<-" takes three characters. "$$" is excluded so that
    // it runs on into an ordinary word.
    if (n == c && c != '$')
      return (c == '<' && line[i + 2] == '-') ? i + 3 : i + 2;
    // "2>&1" thus becomes "2", ">&" and "1". "$(" is split off as well, which leaves its contents
    // as separate words.
    if ((c == '>' && n == '&') || (c == '<' && n == '&') || (c == '&' && n == '>') ||
        (c == '$' && n == '('))
      return i + 2;
    if (c != '$')
      return i + 1;
  }
  // Scans an ordinary word up to an unquoted delimiter. The quotes stay in the word, and an
  // unclosed one extends it to the end of the line.
  char quote = 0;
  for (; line[i]; i++) {
    c = line[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else if (c == '\\' && quote != '\'' && line[i + 1])
        i++;
      continue;
    }
    if (c == '\\' && line[i + 1]) {
      i++;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      continue;
    }
    if (in_set(history_word_delimiters, c))
      break;
  }
  return i;
}

std::vector<span> tokenize(const char *line)
{
  std::vector<span> words;
  size_t i = 0;
  for (;;) {
    while (line[i] == ' ' || line[i] == '\t')
      i++;
    if (!line[i] || (history_comment_char && line[i] == history_comment_char))
      break;
    size_t end = word_end(line, i);
    if (end == i)
      end = i + 1; // a lone delimiter not covered above still advances
    words.emplace_back(i, end);
    i = end;
  }
  return words;
}

// Words FIRST..LAST (after the '$' and negative-number rules) or false.
bool extract_words(int first, int last, const char *line, std::string &out)
{
  std::vector<span> w = tokenize(line);
  long n = static_cast<long>(w.size());
  if (n == 0)
    return false;
  // Negative numbers count from the end (-1 is the second-to-last word).
  auto resolve = [n](int v) -> long { return v == LAST_WORD ? n - 1 : v < 0 ? n + v - 1 : v; };
  // With four words, -1 resolves to 2 and '$' to 3. A reversed range or one reaching past the last
  // word fails; this is how "*" fails on a one-word line, where it asks for words 1 to 0.
  long f = resolve(first), l = resolve(last);
  if (f < 0 || l < 0 || l >= n || l < f)
    return false;
  first = static_cast<int>(f);
  last = static_cast<int>(l);
  out.clear();
  for (int k = first; k <= last; k++) {
    if (k > first)
      out += ' ';
    out.append(line + w[k].first, w[k].second - w[k].first);
  }
  return true;
}

// ---- errors ----

enum hist_error_kind {
  // The order must match the texts array in hist_error, which is indexed by these values.
  EVENT_NOT_FOUND,
  BAD_WORD_SPEC,
  SUBST_FAILED,
  BAD_MODIFIER,
  NO_PREV_SUBST,
  TOO_LONG
};

// "!#" repeats the line typed so far, so each one can double the result;
// an expansion that grows past this many bytes is refused.
constexpr size_t max_expansion = 1 << 20;

struct expansion_error {
  std::string message;
};

// Puts the offending part of LINE, from START up to but not including END, before the text, as in
// "!foo: event not found". It does not return, so callers need no error path of their own.
[[noreturn]] void hist_error(const char *line, size_t start, size_t end, hist_error_kind kind)
{
  static const char *const texts[] = {"event not found",          "bad word specifier",
                                      "substitution failed",      "unrecognized history modifier",
                                      "no previous substitution", "expansion too long"};
  std::string m(line + start, end > start ? end - start : 0);
  m += ": ";
  m += texts[kind];
  throw expansion_error{m};
}

// ---- events ----

void reset_position()
{
  using_history();
}

// Ends the text of a "!text" search. QCHAR is a quote found directly before the "!", so that the
// closing quote of a quoted reference does not become part of the text.
bool ends_search_text(char c, int qchar)
{
  return c == ' ' || c == '\t' || c == ':' || c == '\n' ||
         in_set(history_search_delimiter_chars, c) || (qchar && c == qchar);
}

// Remembers the word of LINE that holds the match at INDEX, for "%".
void remember_match_word(const char *line, int index)
{
  // Cleared first: a match that begins on a blank between words lies in no span and leaves "%"
  // empty.
  search_match.clear();
  for (const span &w : tokenize(line))
    if (static_cast<size_t>(index) >= w.first && static_cast<size_t>(index) < w.second) {
      search_match.assign(line + w.first, w.second - w.first);
      return;
    }
}

const char *event_by_number(long which)
{
  // Checked before the cast, which could otherwise map a number out of range onto an unrelated
  // entry.
  if (which < INT_MIN || which > INT_MAX)
    return nullptr;
  history_entry *e = history_get(static_cast<int>(which));
  return e ? e->line : nullptr;
}

const char *event_by_search(const std::string &text, bool substring)
{
  int r = substring ? history_search(text.c_str(), -1) : history_search_prefix(text.c_str(), -1);
  const char *line = nullptr;
  if (r >= 0) {
    history_entry *e = current_history();
    line = e ? e->line : nullptr;
    if (line && substring)
      remember_match_word(line, r);
  }
  // Has to come after current_history, which reads the position that the search left on the match.
  // The next backward search then starts from the newest entry again.
  reset_position();
  return line;
}

} // namespace

// Tries "!!", then a number, then "!?text?", then "!text". Once past the first character, the
// index moves on even when no event is found, which lets expand_reference quote the whole
// specifier in its message. The returned line belongs to the history entry and lives as long as
// that does.
const char *get_history_event(const char *string, int *caller_index, int qchar)
{
  int i = *caller_index;
  if (string[i] != history_expansion_char)
    return nullptr;
  i++;
  if (string[i] == history_expansion_char) {
    *caller_index = i + 1;
    // The number of the newest entry. With an empty list it is one below the base, which
    // history_get rejects.
    return event_by_number(static_cast<long>(history_base) + history_length - 1);
  }
  bool negative = false;
  if (string[i] == '-' && string[i + 1] >= '0' && string[i + 1] <= '9') {
    negative = true;
    i++;
  }
  if (string[i] >= '0' && string[i] <= '9') {
    long n = 0;
    while (string[i] >= '0' && string[i] <= '9') {
      // Keeps the value at or below 999999999, which fits a long, while further digits are still
      // consumed.
      if (n < 100000000)
        n = n * 10 + (string[i] - '0');
      i++;
    }
    *caller_index = i;
    // With base 1 and ten entries, "!-1" gives number 10, the newest, and "!-2" gives 9.
    if (negative)
      n = static_cast<long>(history_length) + history_base - n;
    return event_by_number(n);
  }
  bool substring = false;
  if (string[i] == '?') {
    substring = true;
    i++;
  } else if (string[i] == '-')
    i++;
  int start = i;
  if (substring)
    while (string[i] && string[i] != '?' && string[i] != '\n')
      i++;
  else
    while (string[i] && !ends_search_text(string[i], qchar))
      i++;
  std::string text(string + start, string + i);
  if (substring && string[i] == '?')
    i++;
  *caller_index = i;
  if (substring) {
    if (text.empty()) {
      if (search_string.empty())
        return nullptr;
      text = search_string;
    } else
      search_string = text;
  }
  if (text.empty())
    return nullptr;
  return event_by_search(text, substring);
}

char *history_arg_extract(int first, int last, const char *line)
{
  std::string out;
  if (!line || !extract_words(first, last, line, out))
    return nullptr;
  return new_string(out);
}

char **history_tokenize(const char *line)
{
  if (!line)
    return nullptr;
  std::vector<span> w = tokenize(line);
  if (w.empty())
    return nullptr;
  char **out = static_cast<char **>(xmalloc((w.size() + 1) * sizeof(char *)));
  for (size_t k = 0; k < w.size(); k++)
    out[k] = savestring(line + w[k].first, w[k].second - w[k].first);
  out[w.size()] = nullptr;
  return out;
}

namespace {

// ---- one reference ----

struct reference_state {
  bool print_only = false;
};

// Parses an optional word specifier at LINE[*I] and applies it to EVENT.
std::string apply_word_spec(const char *line, size_t *ip, const char *event)
{
  size_t i = *ip;
  size_t spec_start = i;
  char c = line[i];
  // Digits need the colon but the symbols do not: "!!2" is the event followed by a literal 2,
  // while "!!$" is its last word. N is tested first because strchr would match a zero byte.
  bool colon = c == ':';
  char n = colon ? line[i + 1] : c;
  bool is_spec = (n >= '0' && n <= '9' && colon) || (n && std::strchr("^$*%-", n));
  // The index stays on the colon, so apply_modifiers can read a part such as ":h" itself.
  if (!is_spec)
    return event;
  if (colon)
    i++;
  if (line[i] == '%') {
    *ip = i + 1;
    return search_match;
  }
  if (line[i] == '*') {
    *ip = i + 1;
    std::string out;
    if (!extract_words(1, LAST_WORD, event, out))
      out.clear(); // one word only: empty, not an error
    return out;
  }
  auto read_number = [&](int *value) {
    if (line[i] == '^') {
      *value = 1;
      i++;
    } else if (line[i] == '$') {
      *value = LAST_WORD;
      i++;
    } else {
      long v = 0;
      while (line[i] >= '0' && line[i] <= '9') {
        if (v < 100000)
          v = v * 10 + (line[i] - '0');
        i++;
      }
      *value = static_cast<int>(v);
    }
  };
  int first = 0;
  int last;
  if (line[i] == '-')
    first = 0;
  else
    read_number(&first);
  // For an event of five words, "2*" takes words 2 to 4 and "2-" takes 2 to 3. "-3" starts at word
  // 0, and a single number is a range of one.
  if (line[i] == '*') {
    last = LAST_WORD;
    i++;
  } else if (line[i] == '-') {
    i++;
    if ((line[i] >= '0' && line[i] <= '9') || line[i] == '$' || line[i] == '^')
      read_number(&last);
    else
      last = -1; // x-: up to the second-to-last word
  } else
    last = first;
  *ip = i;
  std::string out;
  if (!extract_words(first, last, event, out))
    hist_error(line, spec_start, i, BAD_WORD_SPEC);
  return out;
}

// Reads one part of an s/old/new/ modifier: up to the unescaped DELIM or
// the end.  In the new text "\&" is kept escaped so "&" can be told apart.
std::string read_subst_part(const char *line, size_t *ip, char delim, bool is_rhs)
{
  size_t i = *ip;
  std::string out;
  while (line[i] && line[i] != delim) {
    if (line[i] == '\\' && line[i + 1] == delim) {
      out += delim;
      i += 2;
      continue;
    }
    if (is_rhs && line[i] == '\\' && line[i + 1] == '&') {
      out += "\\&";
      i += 2;
      continue;
    }
    out += line[i++];
  }
  // DELIM must not be zero, or this would step over the terminator. The end of the line also
  // closes a part, so ":s/old" has an empty new text and deletes the match.
  if (line[i] == delim)
    i++;
  *ip = i;
  return out;
}

// The replacement text with "&" standing for the old text.
std::string expand_rhs(const std::string &rhs, const std::string &lhs)
{
  std::string out;
  // With the old text "cat", the new text "&s \&" becomes "cats &".
  for (size_t k = 0; k < rhs.size(); k++) {
    if (rhs[k] == '\\' && k + 1 < rhs.size() && rhs[k + 1] == '&') {
      out += '&';
      k++;
    } else if (rhs[k] == '&')
      out += lhs;
    else
      out += rhs[k];
  }
  return out;
}

void substitute(std::string &text, bool global, const char *line, size_t start, size_t end)
{
  // An empty old text is refused because find would match it anywhere and a global substitution
  // would not end.
  if (!have_subst || subst_lhs.empty())
    hist_error(line, start, end, NO_PREV_SUBST);
  if (subst_lhs.size() > text.size())
    hist_error(line, start, end, SUBST_FAILED);
  std::string repl = expand_rhs(subst_rhs, subst_lhs);
  size_t pos = text.find(subst_lhs);
  if (pos == std::string::npos)
    hist_error(line, start, end, SUBST_FAILED);
  while (pos != std::string::npos) {
    text.replace(pos, subst_lhs.size(), repl);
    if (!global)
      break;
    // Resumes behind the inserted text, which is not searched again: "a" to "aa" on "aba" gives
    // "aabaa" and stops.
    pos = text.find(subst_lhs, pos + repl.size());
  }
}

std::string quote_words(const std::string &text, bool break_words)
{
  if (!break_words) {
    char *q = sh_single_quote(text.c_str());
    std::string out(q);
    xfree(q);
    return out;
  }
  // The quotes are closed before a blank and reopened after it, so "a b" becomes 'a' 'b', two
  // words to the shell. A quote in the text is written outside the quotes with a backslash.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else if (c == ' ' || c == '\t' || c == '\n') {
      out += '\'';
      out += c;
      out += '\'';
    } else
      out += c;
  }
  out += '\'';
  return out;
}

// Applies ":x" modifiers at LINE[*I] to TEXT.
void apply_modifiers(const char *line, size_t *ip, std::string &text, reference_state &st)
{
  size_t i = *ip;
  size_t mods_start = i;
  // Quoting waits until the loop has ended, so later modifiers still work on the plain text. Of
  // several "q" and "x" the last one counts.
  char quoting = 0;
  while (line[i] == ':') {
    size_t letter = i + 1;
    bool global = false;
    if (line[letter] == 'g') {
      global = true;
      letter++;
    }
    char c = line[letter];
    switch (c) {
    case 'h':
    case 't':
    case 'r':
    case 'e': {
      // From "src/main.c", h gives "src", t "main.c", r "src/main" and e ".c". Text without the
      // separator stays as it is.
      size_t p = text.rfind(c == 'h' || c == 't' ? '/' : '.');
      if (p != std::string::npos) {
        if (c == 'h' || c == 'r')
          text.erase(p);
        else
          text.erase(0, c == 't' ? p + 1 : p);
      }
      i = letter + 1;
      break;
    }
    case 'p':
      st.print_only = true;
      i = letter + 1;
      break;
    case 'q':
    case 'x':
      quoting = c;
      i = letter + 1;
      break;
    case 's': {
      char delim = line[letter + 1];
      if (!delim) {
        i = letter + 1; // "s" at the end of the line does nothing
        break;
      }
      size_t k = letter + 2;
      std::string lhs = read_subst_part(line, &k, delim, false);
      std::string rhs = read_subst_part(line, &k, delim, true);
      // An empty old text falls back on the previous one, then on the last "?" search. So
      // "!?foo?:s//bar/" replaces "foo" if no substitution came before.
      if (lhs.empty()) {
        if (have_subst && !subst_lhs.empty())
          lhs = subst_lhs;
        else if (!search_string.empty())
          lhs = search_string;
      }
      if (!lhs.empty()) {
        subst_lhs = lhs;
        have_subst = true;
      }
      subst_rhs = rhs;
      i = k;
      substitute(text, global, line, mods_start, i);
      break;
    }
    case '&':
      i = letter + 1;
      substitute(text, global, line, mods_start, i);
      break;
    // A colon at the end of the line has no letter to show; the empty range keeps the terminator
    // out of the message.
    default: hist_error(line, letter, letter + (c ? 1 : 0), BAD_MODIFIER);
    }
  }
  *ip = i;
  if (quoting)
    text = quote_words(text, quoting == 'x');
}

// Expands the reference whose "!" is at LINE[*I]; OUT_SO_FAR serves "!#".
std::string expand_reference(const char *line, size_t *ip, const std::string &out_so_far,
                             reference_state &st)
{
  size_t start = *ip;
  size_t i = start + 1;
  std::string event;
  char n = line[i];
  // "!$" and its like mean the newest event without naming it. The index stays on this character
  // so that apply_word_spec sees it.
  if (n && std::strchr(":$*%^", n)) {
    const char *e = event_by_number(static_cast<long>(history_base) + history_length - 1);
    if (!e)
      hist_error(line, start, i, EVENT_NOT_FOUND);
    event = e;
  } else if (n == '#') {
    // The output built so far, with earlier references already expanded, not the raw input.
    event = out_so_far;
    i++;
  } else {
    int qchar = 0;
    if (start > 0 && (line[start - 1] == '\'' || line[start - 1] == '"'))
      qchar = line[start - 1];
    int idx = static_cast<int>(start);
    const char *e = get_history_event(line, &idx, qchar);
    i = static_cast<size_t>(idx);
    if (!e)
      hist_error(line, start, i, EVENT_NOT_FOUND);
    event = e;
  }
  std::string text = apply_word_spec(line, &i, event.c_str());
  apply_modifiers(line, &i, text, st);
  *ip = i;
  return text;
}

bool word_start(const char *line, size_t i)
{
  return i == 0 || in_set(history_word_delimiters, line[i - 1]);
}

// A nonzero result from the callback leaves the "!" literal. It can be asked about the same "!"
// twice, by needs_expansion and again by expand_line, and for the "^" form it gets the rewritten
// line and an index into that.
bool inhibited(const char *line, size_t i)
{
  return history_inhibit_expansion_function &&
         history_inhibit_expansion_function(const_cast<char *>(line), static_cast<int>(i));
}

bool literal_bang(const char *line, size_t i)
{
  char n = line[i + 1];
  return in_set(history_no_expand_chars, n) || inhibited(line, i);
}

// Whether LINE holds any reference to expand at all.
bool needs_expansion(const char *line)
{
  // A yes is not final: unless quotes inhibit expansion, an escaped "!" counts here, and
  // expand_line then copies it literally and still returns 0.
  for (size_t i = 0; line[i]; i++) {
    char c = line[i];
    if (history_comment_char && c == history_comment_char && word_start(line, i))
      return false;
    if (history_quotes_inhibit_expansion) {
      if (c == '\\' && (line[i + 1] == '\'' || line[i + 1] == history_expansion_char)) {
        i++;
        continue;
      }
      if (c == '\'') {
        const char *q = std::strchr(line + i + 1, '\'');
        if (!q)
          return false;
        i = static_cast<size_t>(q - line);
        continue;
      }
    }
    if (c == history_expansion_char && line[i + 1] && !literal_bang(line, i))
      return true;
  }
  return false;
}

size_t mb_length(const char *s)
{
  // Copying whole characters keeps a trailing byte that equals a special character, as some
  // multibyte encodings allow, from being read as one. Invalid or cut-off sequences count as one
  // byte, so the loop in expand_line moves on.
  if (MB_CUR_MAX <= 1)
    return 1;
  std::mbstate_t ps{};
  size_t n = std::mbrlen(s, MB_CUR_MAX, &ps);
  return (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) ? 1 : n;
}

int expand_line(const char *line, std::string &out)
{
  if (!needs_expansion(line)) {
    out = line;
    return 0;
  }
  reference_state st;
  bool expanded = false;
  size_t len = std::strlen(line);
  for (size_t i = 0; i < len;) {
    char c = line[i];
    // Copied as a pair, so an escaped "!" or quote has no effect here and the backslash stays in
    // the result.
    if (c == '\\' && i + 1 < len) {
      out += c;
      out += line[i + 1];
      i += 2;
      continue;
    }
    if (c == '\'' && history_quotes_inhibit_expansion) {
      const char *q = std::strchr(line + i + 1, '\'');
      size_t end = q ? static_cast<size_t>(q - line) + 1 : len;
      out.append(line + i, end - i);
      i = end;
      continue;
    }
    if (history_comment_char && c == history_comment_char && word_start(line, i)) {
      out.append(line + i);
      break;
    }
    if (c == history_expansion_char) {
      if (line[i + 1] && literal_bang(line, i)) {
        out += c;
        i++;
        continue;
      }
      st.print_only = false;
      {
        size_t start = i;
        out += expand_reference(line, &i, out, st);
        // Checked after each reference, which stops a chain of "!#" early: 1024 bytes doubled
        // eleven times is over the limit.
        if (out.size() > max_expansion)
          hist_error(line, start, i, TOO_LONG);
      }
      expanded = true;
      continue;
    }
    size_t n = mb_length(line + i);
    if (n > len - i)
      n = len - i;
    out.append(line + i, n);
    i += n;
  }
  if (st.print_only) {
    add_history(out.c_str());
    return 2;
  }
  return expanded ? 1 : 0;
}

} // namespace

int history_expand(const char *line, char **output)
{
  if (!output)
    return 0;
  if (!line)
    line = "";
  if (!history_expansion_char) {
    *output = new_string(line);
    return 0;
  }
  std::string text = line;
  // The first test keeps an unset substitution character from matching an empty line.
  if (history_subst_char && line[0] == history_subst_char) {
    // "^old^new^" is shorthand for "!!:s^old^new^".
    text.assign(2, history_expansion_char);
    text += ":s";
    text += line;
  }
  std::string out;
  try {
    int r = expand_line(text.c_str(), out);
    *output = new_string(out);
    return r;
  } catch (const expansion_error &e) {
    *output = new_string(e.message);
    return -1;
  }
}
