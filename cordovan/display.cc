// Redisplay: keeps the screen in step with the prompt and the line while
// writing as little as possible.
//
// The screen is modelled as screen lines of cells, one cell per column; a
// cell holds the bytes that draw it (a wide character's first cell holds
// its bytes and the following cells are empty continuation cells; the
// prompt's invisible escape sequences ride along with the visible cell
// they precede, so they are always written whole).  `visible' is what the
// terminal shows, `wanted' what it should show; each redisplay updates
// only the changed span of each screen line, inserting or deleting with
// the terminal's capabilities when that is cheaper than rewriting.

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"

#include "utility/xmalloc.h"

#include <cstdarg>
#include <termcap.h>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

int _cv_last_c_pos, _cv_last_v_pos, _cv_vis_botlin;
int cv_display_fixed;
const char *cv_display_prompt;

namespace {

enum { PROMPT_START_IGNORE = 1, PROMPT_END_IGNORE = 2 };

struct cell {
  std::string bytes; // empty: continuation of a wide character
  bool cont = false;
};
using screen_line = std::vector<cell>;

std::vector<screen_line> visible_lines;
std::vector<screen_line> wanted_lines;
int forced_display;
bool redisplay_deferred;
int last_lmargin;
int cursor_line, cursor_col;

// The expanded prompt (last line of cv_prompt) as cells, and its prefix.
std::vector<cell> prompt_cells;
char *prompt_prefix;
bool prompt_expanded;

struct saved_prompt_state {
  std::vector<cell> cells;
  char *prefix = nullptr;
  bool expanded = false;
  int visible_length = 0;
};
saved_prompt_state saved_prompt;

char message_buffer[128];

FILE *out_stream()
{
  return _cv_out_stream ? _cv_out_stream : (cv_outstream ? cv_outstream : stdout);
}

int width()
{
  return _cv_screenwidth > 0 ? _cv_screenwidth : 79;
}

bool hscroll_mode()
{
  return _cv_horizontal_scroll_mode || !_cv_term_up || !*_cv_term_up;
}

void put_bytes(const std::string &s)
{
  std::fwrite(s.data(), 1, s.size(), out_stream());
}

// Cells of one prompt line, with invisible runs attached to the next
// visible cell (or to the last one at the end).
std::vector<cell> expand_prompt_line(const char *text, size_t len, int *visible)
{
  std::vector<cell> cells;
  std::string invisible;
  bool ignoring = false;
  mbstate_t ps{};
  for (size_t i = 0; i < len;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == PROMPT_START_IGNORE && !ignoring) {
      ignoring = true;
      i++;
      continue;
    }
    if (c == PROMPT_END_IGNORE && ignoring) {
      ignoring = false;
      i++;
      continue;
    }
    if (ignoring) {
      invisible += static_cast<char>(c);
      i++;
      continue;
    }
    size_t n = 1;
    int w = 1;
    if (MB_CUR_MAX > 1) {
      wchar_t wc;
      size_t r = std::mbrtowc(&wc, text + i, len - i, &ps);
      if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2) || r == 0)
        ps = mbstate_t{};
      else {
        n = r;
        w = wcwidth(wc);
        if (w < 0)
          w = 1;
      }
    }
    std::string bytes = invisible + std::string(text + i, n);
    invisible.clear();
    if (w == 0 && !cells.empty())
      cells.back().bytes += bytes;
    else {
      cells.push_back(cell{bytes, false});
      for (int k = 1; k < w; k++)
        cells.push_back(cell{"", true});
    }
    i += n;
  }
  if (!invisible.empty() && !cells.empty())
    cells.back().bytes += invisible; // escapes after the last visible cell
  *visible = static_cast<int>(cells.size());
  return cells;
}

std::string strip_markers(const char *text)
{
  std::string out;
  for (const char *p = text; *p; p++)
    if (*p != PROMPT_START_IGNORE && *p != PROMPT_END_IGNORE)
      out += *p;
  return out;
}

// ---- building the wanted image ----

struct image_builder {
  std::vector<screen_line> lines{1};
  int w;
  bool wrap; // break screen lines at the width

  void new_line() { lines.emplace_back(); }
  int col() const { return static_cast<int>(lines.back().size()); }
  void fit(int cells_needed)
  {
    if (wrap && col() + cells_needed > w && col() > 0) {
      // A wide character that does not fit: pad to the edge.
      while (col() < w)
        lines.back().push_back(cell{" ", false});
      new_line();
    }
  }
  void push(const std::string &bytes, int cells_wide)
  {
    if (wrap && col() >= w)
      new_line();
    lines.back().push_back(cell{bytes, false});
    for (int k = 1; k < cells_wide; k++) {
      if (wrap && col() >= w)
        new_line();
      lines.back().push_back(cell{"", true});
    }
  }
  void push_narrow(const std::string &text)
  {
    for (char c : text)
      push(std::string(1, c), 1);
  }
};

void add_line_char(image_builder &b, const char *buf, int i, int end, int *step)
{
  unsigned char c = static_cast<unsigned char>(buf[i]);
  *step = 1;
  if (_cv_multibyte() && c >= 0x80) {
    mbstate_t ps{};
    wchar_t wc;
    size_t r = std::mbrtowc(&wc, buf + i, static_cast<size_t>(end - i), &ps);
    if (r != static_cast<size_t>(-1) && r != static_cast<size_t>(-2) && r != 0) {
      int w = wcwidth(wc);
      if (w < 0)
        w = 1;
      *step = static_cast<int>(r);
      std::string bytes(buf + i, r);
      if (w == 0) {
        if (!b.lines.back().empty())
          b.lines.back().back().bytes += bytes;
        else
          b.push(bytes, 1);
        return;
      }
      b.fit(w);
      b.push(bytes, w);
      return;
    }
  }
  if (c >= 0x80 && !_cv_output_meta_chars) {
    char oct[8];
    std::snprintf(oct, sizeof oct, "\\%03o", c);
    b.push_narrow(oct);
  } else if (c == '\t') {
    int spaces = 8 - (b.col() % 8);
    if (b.wrap && b.col() + spaces > b.w)
      spaces = b.w - b.col();
    b.push_narrow(std::string(static_cast<size_t>(spaces > 0 ? spaces : 1), ' '));
  } else if (c == '\n' && b.wrap)
    b.new_line();
  else if (c < 0x20 || c == RUBOUT) {
    std::string t = "^";
    t += c == RUBOUT ? '?' : static_cast<char>(_cv_to_upper(c | 0x40));
    b.push_narrow(t);
  } else
    b.push(std::string(1, static_cast<char>(c)), 1);
}

// Cells of the display prompt: the expanded prompt, or a message.
std::vector<cell> display_prompt_cells(bool forced)
{
  if (!cv_display_prompt || cv_display_prompt == cv_prompt) {
    if (prompt_prefix && forced)
      put_bytes(prompt_prefix);
    return prompt_cells;
  }
  const char *p = cv_display_prompt ? cv_display_prompt : "";
  const char *nl = std::strrchr(p, '\n');
  if (nl && forced) {
    put_bytes(std::string(p, static_cast<size_t>(nl - p + 1)));
    if (nl == p || nl[-1] != '\r')
      put_bytes("\r");
  }
  const char *last = nl ? nl + 1 : p;
  std::vector<cell> cells;
  for (const char *s = last; *s; s++)
    cells.push_back(cell{std::string(1, *s), false});
  return cells;
}

// ---- terminal output over the model ----

bool pending_wrap()
{
  return _cv_term_autowrap && _cv_last_c_pos >= width();
}

void write_cells(const screen_line &line, int from, int to)
{
  for (int i = from; i < to && i < static_cast<int>(line.size()); i++)
    if (!line[i].cont)
      put_bytes(line[i].bytes);
  _cv_last_c_pos = to;
}

void carriage_return()
{
  _cv_tputs(_cv_term_cr ? _cv_term_cr : "\r");
  _cv_last_c_pos = 0;
}

const screen_line &visible_line(int n)
{
  static const screen_line empty;
  return n < static_cast<int>(visible_lines.size()) ? visible_lines[n] : empty;
}

// Whether any cell in [from, to) of LINE carries more than one column's
// worth of bytes that are not plain text (escape sequences from the
// prompt), which must not be reprinted in the middle.
bool has_prompt_escapes(const screen_line &line, int from, int to)
{
  for (int i = from; i < to && i < static_cast<int>(line.size()); i++)
    if (line[i].bytes.find('\033') != std::string::npos)
      return true;
  return false;
}

} // namespace

// ---- prompt handling ----

int cv_expand_prompt(const char *prompt)
{
  prompt_cells.clear();
  xfree(prompt_prefix);
  prompt_prefix = nullptr;
  prompt_expanded = false;
  if (!prompt || !*prompt)
    return 0;
  prompt_expanded = true;
  const char *nl = std::strrchr(prompt, '\n');
  int vis;
  if (!nl) {
    prompt_cells = expand_prompt_line(prompt, std::strlen(prompt), &vis);
    return vis;
  }
  std::string prefix =
      strip_markers(std::string(prompt, static_cast<size_t>(nl - prompt + 1)).c_str());
  prompt_prefix = _cv_savestring(prefix.c_str());
  prompt_cells = expand_prompt_line(nl + 1, std::strlen(nl + 1), &vis);
  int pvis;
  std::string pre(prompt, static_cast<size_t>(nl - prompt + 1));
  expand_prompt_line(pre.c_str(), pre.size(), &pvis);
  return pvis;
}

char *_cv_strip_prompt(const char *prompt)
{
  return _cv_savestring(strip_markers(prompt ? prompt : "").c_str());
}

int cv_on_new_line(void)
{
  visible_lines.assign(1, screen_line{});
  _cv_last_c_pos = _cv_last_v_pos = 0;
  _cv_vis_botlin = 0;
  last_lmargin = 0;
  return 0;
}

int cv_on_new_line_with_prompt(void)
{
  cv_on_new_line();
  // The application printed the prompt: the screen already shows it.
  image_builder flowed;
  flowed.w = width();
  flowed.wrap = true;
  for (const cell &c : prompt_cells) {
    if (flowed.col() >= flowed.w)
      flowed.new_line();
    flowed.lines.back().push_back(c);
  }
  int len = static_cast<int>(prompt_cells.size());
  int real_width = width() + (_cv_term_autowrap ? 0 : 1);
  if (len > 0 && len % real_width == 0) {
    cv_crlf();
    flowed.new_line();
  }
  visible_lines = flowed.lines;
  _cv_vis_botlin = static_cast<int>(visible_lines.size()) - 1;
  _cv_last_v_pos = _cv_vis_botlin;
  _cv_last_c_pos = static_cast<int>(visible_lines.back().size());
  forced_display = 0; // nothing of the prompt is to be written again
  return 0;
}

void cv_reset_line_state(void)
{
  cv_on_new_line();
  cv_display_prompt = cv_prompt ? cv_prompt : "";
  forced_display = 1;
}

void cv_save_prompt(void)
{
  saved_prompt.cells = prompt_cells;
  saved_prompt.prefix = prompt_prefix;
  saved_prompt.expanded = prompt_expanded;
  saved_prompt.visible_length = cv_visible_prompt_length;
  prompt_cells.clear();
  prompt_prefix = nullptr;
  prompt_expanded = false;
  cv_visible_prompt_length = 0;
}

void cv_restore_prompt(void)
{
  xfree(prompt_prefix);
  prompt_cells = saved_prompt.cells;
  prompt_prefix = saved_prompt.prefix;
  prompt_expanded = saved_prompt.expanded;
  cv_visible_prompt_length = saved_prompt.visible_length;
  saved_prompt = saved_prompt_state{};
}

char *_cv_make_prompt_for_search(int c)
{
  cv_save_prompt();
  std::string text;
  if (saved_prompt.expanded) {
    prompt_cells = saved_prompt.cells;
    prompt_cells.push_back(cell{std::string(1, static_cast<char>(c)), false});
    prompt_expanded = true;
    cv_visible_prompt_length = saved_prompt.visible_length + 1;
    for (const cell &x : saved_prompt.cells)
      text += x.bytes;
    text += static_cast<char>(c);
  } else {
    text = cv_prompt ? strip_markers(cv_prompt) : "";
    text += static_cast<char>(c);
  }
  return _cv_savestring(text.c_str());
}

int cv_message(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message_buffer, 127, format, ap);
  va_end(ap);
  cv_display_prompt = message_buffer;
  (*cv_redisplay_function)();
  return 0;
}

int cv_clear_message(void)
{
  cv_display_prompt = cv_prompt ? cv_prompt : "";
  (*cv_redisplay_function)();
  return 0;
}

// ---- cursor motion and clearing ----

void _cv_move_cursor_relative(int col)
{
  const screen_line &line = visible_line(_cv_last_v_pos);
  if (_cv_last_c_pos == col && !pending_wrap())
    return;
  if (pending_wrap() || col == 0 || col + 1 < _cv_last_c_pos - col ||
      (_cv_last_c_pos < static_cast<int>(line.size()) && line[_cv_last_c_pos].cont))
    carriage_return();
  if (col > _cv_last_c_pos && has_prompt_escapes(line, _cv_last_c_pos, col))
    carriage_return(); // reprint the prompt whole, escapes included
  if (col < _cv_last_c_pos) {
    _cv_backspace(_cv_last_c_pos - col);
    _cv_last_c_pos = col;
  } else if (col > _cv_last_c_pos) {
    int from = _cv_last_c_pos;
    int have = static_cast<int>(line.size());
    write_cells(line, from, col < have ? col : have);
    for (int i = have > from ? have : from; i < col; i++)
      put_bytes(" ");
    _cv_last_c_pos = col;
  }
}

void _cv_move_vert(int to)
{
  // Lines below the screen's height are moved to as well: the terminal
  // scrolls, and the model of what is shown stays right.
  if (to == _cv_last_v_pos)
    return;
  if (to > _cv_last_v_pos) {
    if (pending_wrap())
      carriage_return();
    for (int i = _cv_last_v_pos; i < to; i++)
      cv_crlf();
    carriage_return();
  } else {
    if (pending_wrap())
      carriage_return();
    if (_cv_term_up && *_cv_term_up)
      for (int i = to; i < _cv_last_v_pos; i++)
        _cv_tputs(_cv_term_up);
  }
  _cv_last_v_pos = to;
}

void _cv_clear_to_eol(int count)
{
  if (_cv_term_clreol)
    _cv_tputs(_cv_term_clreol);
  else if (count > 0) {
    put_bytes(std::string(static_cast<size_t>(count), ' '));
    _cv_last_c_pos += count;
  }
}

void _cv_clear_screen(void)
{
  if (_cv_term_clrpag)
    _cv_tputs(_cv_term_clrpag);
  else
    cv_crlf();
}

void _cv_erase_entire_line(void)
{
  carriage_return();
  _cv_clear_to_eol(width());
  carriage_return();
  std::fflush(out_stream());
}

void _cv_erase_at_end_of_line(int count)
{
  _cv_backspace(count);
  put_bytes(std::string(static_cast<size_t>(count), ' '));
  _cv_backspace(count);
  screen_line &line = visible_lines[static_cast<size_t>(_cv_last_v_pos)];
  for (int i = 0; i < count && !line.empty(); i++)
    line.pop_back();
  _cv_last_c_pos -= count;
  if (_cv_last_c_pos < 0)
    _cv_last_c_pos = 0;
  cv_display_fixed = 1;
}

// ---- the update ----

namespace {

bool cells_equal(const cell &a, const cell &b)
{
  return a.cont == b.cont && a.bytes == b.bytes;
}

void put_param_cap(const char *cap, int count)
{
  _cv_tputs(tgoto(cap, count, count), count);
}

// Brings screen line N from OLD to NEW, writing only the changed span.
void update_line(int n, const screen_line &old_line, const screen_line &new_line, bool more_lines)
{
  int olen = static_cast<int>(old_line.size());
  int nlen = static_cast<int>(new_line.size());
  int f = 0;
  while (f < olen && f < nlen && cells_equal(old_line[f], new_line[f]))
    f++;
  if (f == olen && f == nlen)
    return;
  while (f > 0 && ((f < nlen && new_line[f].cont) || (f < olen && old_line[f].cont)))
    f--; // never start in the middle of a wide character

  // The common tail.
  int oe = olen, ne = nlen;
  bool tail_blank = true;
  while (oe > f && ne > f && cells_equal(old_line[oe - 1], new_line[ne - 1])) {
    if (old_line[oe - 1].bytes != " ")
      tail_blank = false;
    oe--;
    ne--;
  }
  if (tail_blank) {
    oe = olen;
    ne = nlen;
  }
  while (ne < nlen && new_line[ne].cont)
    ne++, oe++;
  if (oe > olen)
    oe = olen;

  _cv_move_vert(n);
  _cv_move_cursor_relative(f);

  int lendiff = (ne - f) - (oe - f);
  bool tail = oe < olen;
  if (lendiff > 0) {
    bool costly = 2 * (nlen - f) < lendiff && !_cv_term_IC;
    if (!tail)
      write_cells(new_line, f, ne);
    else if (!_cv_terminal_can_insert || costly || (_cv_term_autowrap && more_lines))
      write_cells(new_line, f, nlen);
    else if (_cv_term_IC) {
      put_param_cap(_cv_term_IC, lendiff);
      write_cells(new_line, f, ne);
    } else if (_cv_term_im && _cv_term_ei) {
      _cv_tputs(_cv_term_im);
      write_cells(new_line, f, f + lendiff);
      _cv_tputs(_cv_term_ei);
      write_cells(new_line, f + lendiff, ne);
    } else {
      for (int i = 0; i < lendiff; i++)
        _cv_tputs(_cv_term_ic);
      write_cells(new_line, f, ne);
    }
    return;
  }
  int shrink = -lendiff;
  bool can_delete = (_cv_term_dc || _cv_term_DC) && tail && 2 * (nlen - f) >= shrink &&
                    !(_cv_term_autowrap && more_lines);
  if (can_delete) {
    if (shrink > 0 && shrink <= width()) {
      if (_cv_term_DC)
        put_param_cap(_cv_term_DC, shrink);
      else
        for (int i = 0; i < shrink; i++)
          _cv_tputs(_cv_term_dc);
    }
    write_cells(new_line, f, ne);
    return;
  }
  write_cells(new_line, f, nlen);
  if (olen > nlen) {
    if (more_lines && _cv_term_autowrap) {
      put_bytes(std::string(static_cast<size_t>(olen - nlen), ' '));
      _cv_last_c_pos += olen - nlen;
    } else
      _cv_clear_to_eol(olen - nlen);
  }
}

// Builds the wanted lines; sets cursor_line/cursor_col.
void build_wanted(bool wrap, bool forced)
{
  image_builder b;
  b.w = width();
  b.wrap = wrap;
  if (_cv_mark_modified_lines && current_history() && cv_undo_list)
    b.push("*", 1);
  for (const cell &c : display_prompt_cells(forced)) {
    if (wrap && b.col() >= b.w)
      b.new_line();
    b.lines.back().push_back(c);
  }
  cursor_line = -1;
  // Never more than a screenful: the cursor cannot move up past the top of
  // the screen, so lines scrolled off could not be updated any more.  The
  // text beyond it is not even laid out, so a redisplay costs at most a
  // screenful however long the line grows.
  int height = _cv_screenheight > 0 ? _cv_screenheight : 24;
  const char *buf = cv_line_buffer ? cv_line_buffer : "";
  for (int i = 0; i < cv_end && buf[i];) {
    if (wrap && static_cast<int>(b.lines.size()) > height)
      break;
    // On one scrolled line the margin never passes the cursor: a width
    // beyond it is all that can show, and one more cell tells whether
    // text continues past the right edge.
    if (!wrap && cursor_line >= 0 && b.col() > cursor_col + b.w)
      break;
    if (i == cv_point) {
      if (wrap && b.col() >= b.w)
        b.new_line();
      cursor_line = static_cast<int>(b.lines.size()) - 1;
      cursor_col = b.col();
    }
    int step;
    size_t lines_before = b.lines.size();
    int col_before = b.col();
    add_line_char(b, buf, i, cv_end, &step);
    // A wide character pushed to the next line moves the cursor with it.
    if (i == cv_point && b.lines.size() > lines_before && col_before == cursor_col &&
        buf[i] != '\n' && cursor_col != 0) {
      cursor_line = static_cast<int>(lines_before);
      cursor_col = 0;
    }
    i += step;
  }
  if (wrap && b.col() >= b.w)
    b.new_line(); // the cursor after a full line sits on the next one
  if (cursor_line < 0) {
    cursor_line = static_cast<int>(b.lines.size()) - 1;
    cursor_col = b.col();
  }
  if (wrap && static_cast<int>(b.lines.size()) > height) {
    b.lines.resize(static_cast<size_t>(height));
    if (cursor_line >= height) {
      cursor_line = height - 1;
      cursor_col = static_cast<int>(b.lines.back().size());
    }
  }
  wanted_lines = std::move(b.lines);
}

void multi_line_update(void)
{
  build_wanted(true, forced_display > 0);
  bool forced = forced_display > 0;
  forced_display = 0;
  if (cv_display_fixed && !forced) {
    visible_lines = wanted_lines;
    _cv_vis_botlin = static_cast<int>(visible_lines.size()) - 1;
    return;
  }
  int new_bot = static_cast<int>(wanted_lines.size()) - 1;
  int old_bot = static_cast<int>(visible_lines.size()) - 1;
  for (int n = 0; n <= new_bot; n++) {
    update_line(n, visible_line(n), wanted_lines[n], n < new_bot || new_bot > old_bot);
    if (n >= static_cast<int>(visible_lines.size()))
      visible_lines.resize(static_cast<size_t>(n) + 1);
    // The wanted image is rebuilt by the next redisplay: hand its line
    // over rather than copy it.
    visible_lines[n].swap(wanted_lines[n]);
  }
  for (int n = new_bot + 1; n <= old_bot; n++) {
    _cv_move_vert(n);
    _cv_move_cursor_relative(0);
    _cv_clear_to_eol(static_cast<int>(visible_lines[n].size()));
  }
  visible_lines.resize(static_cast<size_t>(new_bot) + 1);
  _cv_vis_botlin = new_bot;
  _cv_move_vert(cursor_line);
  _cv_move_cursor_relative(cursor_col);
}

void horizontal_update(void)
{
  build_wanted(false, forced_display > 0);
  bool forced = forced_display > 0;
  forced_display = 0;
  screen_line all = wanted_lines[0];
  int w = width();
  // The margin moves in thirds of the width; a screen of one or two
  // columns still moves it by one.
  int t = w >= 3 ? w / 3 : 1;
  int len = static_cast<int>(all.size());
  int pos = cursor_col;
  int lmargin;
  if (pos - last_lmargin > w - 2)
    lmargin = pos - 2 * t > 0 ? pos - 2 * t : 0;
  else if (pos < w - 2)
    lmargin = 0;
  else if (pos - last_lmargin < 1)
    lmargin = ((pos - 1) / t) * t;
  else
    lmargin = last_lmargin;
  // Two thirds back from the cursor is past the left edge of a screen
  // of a column or two: the cursor keeps to the last column there.
  if (pos - lmargin > w - 1)
    lmargin = pos - (w - 1);
  if (lmargin < 0)
    lmargin = 0;
  while (lmargin > 0 && lmargin < len && all[lmargin].cont)
    lmargin--;
  screen_line window(all.begin() + (lmargin < len ? lmargin : len),
                     all.begin() + (lmargin + w < len ? lmargin + w : len));
  if (lmargin > 0 && !window.empty())
    window[0] = cell{"<", false};
  if (lmargin + w < len && !window.empty())
    window.back() = cell{">", false};
  // The cursor may sit one past the last column shown.
  if (cv_display_fixed && !forced && lmargin == last_lmargin) {
    visible_lines.assign(1, window);
    return;
  }
  update_line(0, visible_line(0), window, false);
  visible_lines.assign(1, window);
  _cv_vis_botlin = 0;
  _cv_move_cursor_relative(pos - lmargin);
  last_lmargin = lmargin;
}

} // namespace

void _cv_defer_redisplay(void)
{
  redisplay_deferred = true;
  // A command that drew for itself asks to skip the redisplay that
  // follows it; that redisplay is the one deferred, and later keys may
  // change the line again before the deferred one runs.
  cv_display_fixed = 0;
}

int _cv_redisplay_deferred(void)
{
  return redisplay_deferred;
}

void _cv_finish_deferred_redisplay(void)
{
  if (!redisplay_deferred)
    return;
  redisplay_deferred = false;
  (*cv_redisplay_function)();
}

void cv_redisplay(void)
{
  redisplay_deferred = false;
  if (!cordovan_echoing_p)
    return;
  if (!cv_display_prompt)
    cv_display_prompt = "";
  if (visible_lines.empty())
    cv_on_new_line();
  if (hscroll_mode())
    horizontal_update();
  else
    multi_line_update();
  std::fflush(out_stream());
  cv_display_fixed = 0;
}

int cv_forced_update_display(void)
{
  redisplay_deferred = false;
  cv_on_new_line();
  forced_display++;
  (*cv_redisplay_function)();
  return 0;
}

void _cv_update_final(void)
{
  int bot = _cv_vis_botlin;
  bool last_empty =
      bot > 0 && bot < static_cast<int>(visible_lines.size()) && visible_lines[bot].empty();
  _cv_move_vert(bot);
  if (last_empty)
    _cv_move_cursor_relative(0);
  else {
    if (pending_wrap())
      carriage_return();
    cv_crlf();
  }
  visible_lines.assign(1, screen_line{});
  _cv_vis_botlin = 0;
  _cv_last_v_pos = 0;
  _cv_last_c_pos = 0;
  std::fflush(out_stream());
  cv_display_fixed = 1;
}

void _cv_redisplay_after_sigwinch(void)
{
  // Clear the old lines from the cursor's line up to the prompt's line; the
  // terminal may have re-flowed them, so nothing on them can be trusted.
  if (_cv_term_cr) {
    for (int line = _cv_last_v_pos;; line--) {
      carriage_return();
      if (_cv_term_clreol)
        _cv_tputs(_cv_term_clreol);
      else {
        put_bytes(std::string(static_cast<size_t>(width()), ' '));
        carriage_return();
      }
      if (line <= 0 || !_cv_term_up)
        break;
      _cv_tputs(_cv_term_up);
    }
  } else
    cv_crlf();
  _cv_last_v_pos = 0;
  cv_forced_update_display();
}

void _cv_clean_up_for_exit(void)
{
  if (!cordovan_echoing_p)
    return;
  _cv_move_vert(_cv_vis_botlin);
  _cv_vis_botlin = 0;
  std::fflush(out_stream());
  cv_restart_output(1, 0);
}

int _cv_current_display_line(void)
{
  return cursor_line;
}

int cv_character_len(int c, int pos)
{
  unsigned char uc = static_cast<unsigned char>(c);
  if (uc >= 0x80)
    return _cv_output_meta_chars ? 1 : 4;
  if (uc == '\t')
    return ((pos | 7) + 1) - pos;
  if (uc < 0x20 || uc == RUBOUT)
    return 2;
  return 1;
}

int cv_show_char(int c)
{
  int n = 1;
  FILE *out = out_stream();
  if (META_CHAR(c) && !_cv_output_meta_chars) {
    std::fputs("M-", out);
    n += 2;
    c = UNMETA(c);
  }
  if ((CTRL_CHAR(c) && c != '\t') || c == RUBOUT) {
    std::fputs("C-", out);
    n += 2;
    c = c == RUBOUT ? '?' : _cv_to_upper(c | 0x40);
  }
  std::putc(c, out);
  std::fflush(out);
  return n;
}
