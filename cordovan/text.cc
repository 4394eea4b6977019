// Text primitives (which record undo information) and the editing
// commands for insertion, deletion, motion, case change, transposition,
// comments, character search, the mark, overwrite mode, paren blinking,
// history motion and line acceptance.

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"
#include "cordovan/tilde.h"

#include "utility/xmalloc.h"

#include <cstring>
#include <string>
#include <sys/select.h>
#include <unistd.h>

// Keeps the line being edited in one global buffer, with cv_point as the cursor, cv_end as the
// length and cv_mark as a second position, all of them byte offsets. Most edits go through
// cv_insert_text and cv_delete_text, which log undo records unless an undo is being played back;
// case change calls cv_modifying and then writes in place. Insertion moves the point past the new
// text, while deletion leaves it alone, so callers must set it themselves. History motion first
// parks the typed line in this variable, then swaps whole lines together with their undo lists.
history_entry *_cv_saved_line_for_history;
// Point to return to after history motion; -1 stands for none noted or for the end of the line,
// and history_set_point treats both as the end.
int _cv_history_saved_point = -1;

namespace {

int paren_blink_usec = 500000;
// Bytes of a multibyte character that has not fully arrived; they survive between calls of
// _cv_insert_char, together with the repeat count given with the first byte.
char pending_mb[16];
int pending_mb_len;
int pending_mb_count;

// Looks at a single byte, and cv_alphabetic accepts ASCII only, so a multibyte character separates
// words rather than belonging to one.
bool word_char(int pos)
{
  return cv_alphabetic(static_cast<unsigned char>(cv_line_buffer[pos]));
}

// Steps COUNT characters on. The last argument of the multibyte call makes zero-width characters
// travel with their base, so the point does not land between a letter and its combining accent.
int next_char(int pos, int count = 1)
{
  if (_cv_multibyte())
    return _cv_find_next_mbchar(cv_line_buffer, pos, count, 1);
  return pos + count;
}

// At position 0 the byte version gives -1 and the multibyte version 0, so the word and rubout
// loops test for a position above 0 before they call it.
int prev_char(int pos)
{
  if (_cv_multibyte())
    return _cv_find_prev_mbchar(cv_line_buffer, pos, 1);
  return pos - 1;
}

} // namespace

// ---- primitives ----

int cv_extend_line_buffer(int len)
{
  // The comparison keeps one byte spare for the closing NUL: a length of 256 in a 256-byte buffer
  // grows it to 512.
  while (len >= cv_line_buffer_len)
    cv_line_buffer_len += 256;
  cv_line_buffer = static_cast<char *>(xrealloc(cv_line_buffer, cv_line_buffer_len));
  return 0;
}

// Allocates the buffer on first use, so text can be inserted before anything else has set up a
// line.
static void ensure_line_buffer(void)
{
  if (!cv_line_buffer) {
    cv_line_buffer_len = 256;
    cv_line_buffer = static_cast<char *>(xmalloc(cv_line_buffer_len));
    cv_line_buffer[0] = '\0';
    cv_point = cv_end = 0;
  }
}

// Inserts at the point and returns the number of bytes added; null or empty text changes nothing
// and leaves no undo record.
int cv_insert_text(const char *string)
{
  int l = string ? static_cast<int>(std::strlen(string)) : 0;
  if (l == 0)
    return 0;
  ensure_line_buffer();
  if (cv_end + l >= cv_line_buffer_len)
    cv_extend_line_buffer(cv_end + l);
  // The ranges overlap, hence memmove. The old NUL is not carried along; it is written anew once
  // cv_end has grown.
  std::memmove(cv_line_buffer + cv_point + l, cv_line_buffer + cv_point,
               static_cast<size_t>(cv_end - cv_point));
  std::memcpy(cv_line_buffer + cv_point, string, static_cast<size_t>(l));
  if (!_cv_doing_an_undo) {
    // Typed characters grow the newest insertion record up to 20 bytes,
    // so one undo takes back a run of typing rather than one key.
    if (l == 1 && cv_undo_list && cv_undo_list->what == UNDO_INSERT &&
        cv_undo_list->end == cv_point && cv_undo_list->end - cv_undo_list->start < 20)
      cv_undo_list->end++;
    else
      cv_add_undo(UNDO_INSERT, cv_point, cv_point + l, nullptr);
  }
  cv_point += l;
  cv_end += l;
  cv_line_buffer[cv_end] = '\0';
  return l;
}

// Removes the bytes from FROM up to but not including TO, in either order and cut to the line, and
// returns how many went. The point is not adjusted, even if it now lies past the end.
int cv_delete_text(int from, int to)
{
  if (from > to)
    std::swap(from, to);
  if (to > cv_end) {
    to = cv_end;
    if (from > to)
      from = to;
  }
  if (from < 0)
    from = 0;
  int diff = to - from;
  if (diff <= 0)
    return 0;
  // Copied before the tail slides over it. The undo record receives this copy; when an undo is
  // running there is no record to hold it, so it is freed here.
  char *text = cv_copy_text(from, to);
  std::memmove(cv_line_buffer + from, cv_line_buffer + to, static_cast<size_t>(cv_end - to));
  if (!_cv_doing_an_undo)
    cv_add_undo(UNDO_DELETE, from, to, text);
  else
    xfree(text);
  cv_end -= diff;
  cv_line_buffer[cv_end] = '\0';
  return diff;
}

// END is the last byte replaced, not the one after it: start 2 and end 4 remove bytes 2, 3 and 4.
// The group lets one undo take back both the deletion and the insertion.
int _cv_replace_text(const char *text, int start, int end)
{
  cv_begin_undo_group();
  cv_delete_text(start, end + 1);
  cv_point = start;
  int n = cv_insert_text(text);
  cv_end_undo_group();
  return n;
}

// Swaps in a whole line without logging an undo record. TEXT must not be null or point into the
// line buffer, which may move when it grows.
void cv_replace_line(const char *text, int clear_undo)
{
  ensure_line_buffer();
  int len = static_cast<int>(std::strlen(text));
  if (len >= cv_line_buffer_len)
    cv_extend_line_buffer(len);
  std::memcpy(cv_line_buffer, text, static_cast<size_t>(len) + 1);
  cv_end = len;
  // With CLEAR_UNDO zero the old list stays current; the history commands rely on this, because a
  // saved line or a history entry may still point to it.
  if (clear_undo)
    cv_free_undo_list();
  _cv_fix_point(1);
}

// Pulls the point, and on request the mark, back into 0..cv_end after the line may have become
// shorter.
void _cv_fix_point(int fix_mark_too)
{
  if (cv_point > cv_end)
    cv_point = cv_end;
  if (cv_point < 0)
    cv_point = 0;
  if (fix_mark_too) {
    if (cv_mark > cv_end)
      cv_mark = cv_end;
    if (cv_mark < 0)
      cv_mark = 0;
  }
}

char *cv_copy_text(int from, int to)
{
  if (from > to)
    std::swap(from, to);
  if (from < 0)
    from = 0;
  if (to > cv_end)
    to = cv_end;
  // A range wholly past the end becomes empty: 10 to 12 in a line of 5 bytes gives 5 to 5, and so
  // an empty string.
  if (from > to)
    from = to;
  return savestring(cv_line_buffer + from, static_cast<size_t>(to - from));
}

// The end of the line is a valid mark; a position outside 0..cv_end returns -1 and keeps the old
// mark.
int _cv_set_mark_at_pos(int position)
{
  if (position < 0 || position > cv_end)
    return -1;
  cv_mark = position;
  return 0;
}

// ---- motion ----

int cv_forward_byte(int count, int key)
{
  if (count < 0)
    return cv_backward_byte(-count, key);
  if (count > 0) {
    int end = cv_point + count;
    // In editing mode 0, the vi mode, the point rests on a character rather than after the last
    // one, so a 5-byte line stops it at 4 instead of 5.
    int lend = cv_end > 0 && cv_editing_mode == 0 ? cv_end - 1 : cv_end;
    if (end > lend) {
      cv_point = lend;
      cv_ding();
    } else
      cv_point = end;
  }
  if (cv_end < 0)
    cv_end = 0;
  return 0;
}

int cv_forward_char(int count, int key)
{
  if (!_cv_multibyte())
    return cv_forward_byte(count, key);
  if (count < 0)
    return cv_backward_char(-count, key);
  if (count > 0) {
    int point = _cv_find_next_mbchar(cv_line_buffer, cv_point, count, 1);
    // The multibyte form of the same vi rule: a step that reaches the end goes back to the start
    // of the last character, which may be several bytes long.
    if (cv_editing_mode == 0 && point >= cv_end && cv_end > 0)
      point = _cv_find_prev_mbchar(cv_line_buffer, cv_end, 1);
    if (cv_point == point)
      cv_ding();
    cv_point = point;
    if (cv_end < 0)
      cv_end = 0;
  }
  return 0;
}

int cv_forward(int count, int key)
{
  return cv_forward_char(count, key);
}

int cv_backward_byte(int count, int key)
{
  if (count < 0)
    return cv_forward_byte(-count, key);
  if (count > 0) {
    // A count that is too large still moves as far as it can, to the start, and then rings.
    if (cv_point < count) {
      cv_point = 0;
      cv_ding();
    } else
      cv_point -= count;
  }
  if (cv_point < 0)
    cv_point = 0;
  return 0;
}

int cv_backward_char(int count, int key)
{
  if (!_cv_multibyte())
    return cv_backward_byte(count, key);
  if (count < 0)
    return cv_forward_char(-count, key);
  if (count > 0) {
    int point = cv_point;
    // Characters differ in length, so the count cannot be subtracted from the point; it is walked
    // off one by one, and a count left over means the start was reached too early.
    while (count > 0 && point > 0) {
      point = _cv_find_prev_mbchar(cv_line_buffer, point, 1);
      count--;
    }
    if (count > 0) {
      cv_point = 0;
      cv_ding();
    } else
      cv_point = point;
  }
  return 0;
}

int cv_backward(int count, int key)
{
  return cv_backward_char(count, key);
}

int cv_beg_of_line(int, int)
{
  cv_point = 0;
  return 0;
}

int cv_end_of_line(int, int)
{
  cv_point = cv_end;
  return 0;
}

// Each round skips separators and then the word, so the point ends just after a word: in "foo
// bar" it goes from 3 over the blanks to 5 and on to 8.
int cv_forward_word(int count, int key)
{
  if (count < 0)
    return cv_backward_word(-count, key);
  while (count-- > 0) {
    if (cv_point >= cv_end)
      return 0;
    while (cv_point < cv_end && !word_char(cv_point))
      cv_point = next_char(cv_point);
    while (cv_point < cv_end && word_char(cv_point))
      cv_point = next_char(cv_point);
  }
  return 0;
}

int cv_backward_word(int count, int key)
{
  if (count < 0)
    return cv_forward_word(-count, key);
  while (count-- > 0) {
    if (cv_point == 0)
      return 0;
    // The point lies between characters, so the test is made on the character before it. From 5 in
    // "foo  bar" the blanks take it to 3 and the word to 0.
    while (cv_point > 0 && !word_char(prev_char(cv_point)))
      cv_point = prev_char(cv_point);
    while (cv_point > 0 && word_char(prev_char(cv_point)))
      cv_point = prev_char(cv_point);
  }
  return 0;
}

int cv_refresh_line(int, int)
{
  _cv_move_vert(_cv_current_display_line());
  _cv_move_cursor_relative(0);
  _cv_clear_to_eol(0);
  cv_forced_update_display();
  cv_display_fixed = 1;
  return 0;
}

int cv_clear_screen(int count, int key)
{
  // An explicit argument redraws just the current line and leaves the rest of the screen as it is.
  if (cv_explicit_arg)
    return cv_refresh_line(count, key);
  _cv_clear_screen();
  cv_forced_update_display();
  cv_display_fixed = 1;
  return 0;
}

// Reads the final letter of an arrow key's sequence and passes the repeat count to the matching
// motion. Upper-casing lets a lower-case final letter work too; other keys ring.
int cv_arrow_keys(int count, int)
{
  CV_SETSTATE(CV_STATE_MORE_INPUT);
  int ch = cv_read_key();
  CV_UNSETSTATE(CV_STATE_MORE_INPUT);
  switch (_cv_to_upper(ch)) {
  case 'A': return cv_get_previous_history(count, ch);
  case 'B': return cv_get_next_history(count, ch);
  case 'C': return cv_forward_char(count, ch);
  case 'D': return cv_backward_char(count, ch);
  default: cv_ding();
  }
  return 0;
}

// ---- insertion ----

static void insert_copies(const std::string &unit, int count)
{
  if (count <= 1) {
    cv_insert_text(unit.c_str());
    return;
  }
  // Large counts go in chunks of 1024 copies.
  while (count > 0) {
    // A count of 2500 becomes pieces of 1024, 1024 and 452 copies, which bounds the size of the
    // temporary string.
    int n = count > 1024 ? 1024 : count;
    std::string chunk;
    chunk.reserve(unit.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
      chunk += unit;
    cv_insert_text(chunk.c_str());
    count -= n;
  }
}

// In a multibyte locale each call supplies one byte, and nothing is inserted until the bytes form
// a character. In UTF-8, 0xC3 is held back by the first call and goes in with 0xA9 on the second,
// as one unit that undo cannot split.
int _cv_insert_char(int count, int c)
{
  if (count <= 0)
    return 0;
  if (_cv_multibyte()) {
    // Only the first byte's count is kept, since the calls for the following bytes may carry
    // another one.
    if (pending_mb_len == 0)
      pending_mb_count = count;
    if (pending_mb_len < static_cast<int>(sizeof pending_mb) - 1)
      pending_mb[pending_mb_len++] = static_cast<char>(c);
    while (pending_mb_len > 0) {
      // The state starts afresh on every pass because the held bytes are decoded again from the
      // first one.
      mbstate_t ps{};
      size_t r = std::mbrlen(pending_mb, static_cast<size_t>(pending_mb_len), &ps);
      if (r == static_cast<size_t>(-2) && pending_mb_len < static_cast<int>(MB_CUR_MAX))
        return 0; // wait for the rest of the character
      size_t take = r;
      if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2))
        take = 1; // an invalid sequence: its first byte stands alone
      else if (r == 0)
        take = 1; // a NUL character inserts nothing
      if (r != 0)
        insert_copies(std::string(pending_mb, take), pending_mb_count);
      pending_mb_len -= static_cast<int>(take);
      // What follows the consumed bytes moves to the front and is tried again. If 0xC3 is followed
      // by "a" in UTF-8, the first byte goes in alone and "a" is then decoded by itself.
      std::memmove(pending_mb, pending_mb + take, static_cast<size_t>(pending_mb_len));
    }
    return 0;
  }
  std::string unit(1, static_cast<char>(c));
  // The typein route is for single characters; a repeat count takes the plain one below.
  if (count == 1 && _cv_any_typein()) {
    _cv_insert_typein(c);
    return 0;
  }
  insert_copies(unit, count);
  return 0;
}

// Replaces COUNT characters by C, each as its own undo group. At the end of the line there is
// nothing to delete, so the text simply grows.
int _cv_overwrite_char(int count, int c)
{
  char mb[16] = {static_cast<char>(c), 0};
  if (_cv_multibyte())
    _cv_read_mbstring(c, mb, static_cast<int>(MB_CUR_MAX));
  for (int i = 0; i < count; i++) {
    cv_begin_undo_group();
    // Deletion keeps the point in place, so the insertion below lands exactly where the old
    // character stood and then moves on to the next.
    if (cv_point < cv_end)
      cv_delete_text(cv_point, next_char(cv_point));
    cv_insert_text(mb);
    cv_end_undo_group();
  }
  return 0;
}

int cv_insert(int count, int c)
{
  return cv_insert_mode ? _cv_insert_char(count, c) : _cv_overwrite_char(count, c);
}

int cv_quoted_insert(int count, int)
{
  // With signal keys turned off, a key such as Control-C can arrive as text. They are turned on
  // again before the result is checked, so a failed read restores them as well.
  _cv_disable_tty_signals();
  int c = cv_read_key();
  _cv_restore_tty_signals();
  if (c < 0)
    return -1;
  return _cv_insert_char(count, c);
}

int cv_tab_insert(int count, int)
{
  return _cv_insert_char(count, '\t');
}

int cv_newline(int, int)
{
  cv_done = 1;
  CV_SETSTATE(CV_STATE_DONE);
  // The point is noted for the next history motion; a point at the end is stored as -1, so that it
  // means the end of whatever line comes up, however long.
  if (_cv_history_preserve_point)
    _cv_history_saved_point = cv_point == cv_end ? -1 : cv_point;
  if (cv_editing_mode == 0) {
    _cv_vi_done_inserting();
    _cv_vi_reset_last();
  }
  // An empty line that is to be erased skips the final drawing, which would otherwise move the
  // display on.
  if (cordovan_echoing_p && !(cv_erase_empty_line && cv_point == 0 && cv_end == 0)) {
    (*cv_redisplay_function)();
    _cv_update_final();
  }
  return 0;
}

// ---- deletion ----

int _cv_rubout_char(int count, int key)
{
  if (count < 0)
    return cv_delete(-count, key);
  if (cv_point == 0) {
    cv_ding();
    return -1;
  }
  int orig = cv_point;
  // Deleting with a count or an explicit argument goes through cv_kill_text, unlike the
  // single-character deletion below.
  if (count > 1 || cv_explicit_arg) {
    cv_backward_char(count, key);
    cv_kill_text(orig, cv_point);
    return 0;
  }
  // Read before the deletion, because its printed width is needed afterwards to erase it from the
  // screen.
  int c = static_cast<unsigned char>(cv_line_buffer[cv_point - 1]);
  cv_point = prev_char(cv_point);
  cv_delete_text(cv_point, orig);
  // Erasing the character in place needs the screen to show the line as
  // it was; with a redisplay deferred it does not, and the deferred
  // redisplay draws the deletion instead.
  if (!_cv_multibyte() && cv_point == cv_end && c >= 0x20 && c < 0x7f && _cv_last_c_pos > 0 &&
      cordovan_echoing_p && cv_redisplay_function == cv_redisplay && !_cv_horizontal_scroll_mode &&
      _cv_term_up && *_cv_term_up && _cv_last_v_pos == 0 && !_cv_redisplay_deferred())
    _cv_erase_at_end_of_line(cv_character_len(c, cv_point));
  return 0;
}

// Rubs out backwards but puts blanks in place of what it removed, so the text to the right keeps
// its column.
int _cv_overwrite_rubout(int count, int key)
{
  if (cv_point == 0) {
    cv_ding();
    return 1;
  }
  int opoint = cv_point;
  int width = 0;
  for (int i = 0; i < count && cv_point > 0; i++) {
    cv_point = prev_char(cv_point);
    // Width is counted in columns, not bytes: a character for which cv_character_len gives 2 is
    // replaced by two blanks.
    width += cv_character_len(static_cast<unsigned char>(cv_line_buffer[cv_point]), cv_point);
  }
  cv_begin_undo_group();
  if (count > 1 || cv_explicit_arg)
    cv_kill_text(opoint, cv_point);
  else
    cv_delete_text(opoint, cv_point);
  int here = cv_point;
  cv_insert_text(std::string(static_cast<size_t>(width), ' ').c_str());
  // The insertion moved the point past the blanks; it belongs before them, where the next
  // overwrite goes.
  cv_point = here;
  cv_end_undo_group();
  (void)key;
  return 0;
}

int cv_rubout(int count, int key)
{
  if (count < 0)
    return cv_delete(-count, key);
  if (!cv_point) {
    cv_ding();
    return -1;
  }
  return cv_insert_mode ? _cv_rubout_char(count, key) : _cv_overwrite_rubout(count, key);
}

int cv_delete(int count, int key)
{
  if (count < 0)
    return _cv_rubout_char(-count, key);
  if (cv_point == cv_end) {
    cv_ding();
    return -1;
  }
  if (count > 1 || cv_explicit_arg) {
    int xpoint = cv_point;
    cv_forward_char(count, key);
    cv_kill_text(xpoint, cv_point);
    // The forward motion served to find the end of the range; the point returns to where the
    // deletion began.
    cv_point = xpoint;
    return 0;
  }
  cv_delete_text(cv_point, next_char(cv_point));
  return 0;
}

int cv_rubout_or_delete(int count, int key)
{
  // An empty line also has its point at the end, but there it is left to cv_delete, which rings
  // and returns -1.
  if (cv_end != 0 && cv_point == cv_end)
    return _cv_rubout_char(count, key);
  return cv_delete(count, key);
}

int cv_delete_or_show_completions(int count, int key)
{
  // Completions are listed at the end of a line that has text; an empty line goes to cv_delete
  // instead.
  if (cv_end != 0 && cv_point == cv_end)
    return cv_possible_completions(count, key);
  return cv_delete(count, key);
}

int cv_delete_horizontal_space(int, int)
{
  int start = cv_point;
  while (cv_point > 0 &&
         (cv_line_buffer[cv_point - 1] == ' ' || cv_line_buffer[cv_point - 1] == '\t'))
    cv_point--;
  // The point now stands at the first blank of the run and next moves to its end. In "a", blank,
  // tab, blank, "b" with the point at 2, the range is 1 to 4 and "ab" remains.
  start = cv_point;
  while (cv_point < cv_end && (cv_line_buffer[cv_point] == ' ' || cv_line_buffer[cv_point] == '\t'))
    cv_point++;
  if (start != cv_point) {
    cv_delete_text(start, cv_point);
    cv_point = start;
  }
  return 0;
}

// Puts the comment text in front of the line and accepts it. With an explicit argument it toggles:
// a line that already starts with the text loses it instead.
int cv_insert_comment(int, int key)
{
  const char *text = _cv_comment_begin ? _cv_comment_begin : "#";
  cv_beg_of_line(1, key);
  int len = static_cast<int>(std::strlen(text));
  if (!cv_explicit_arg)
    cv_insert_text(text);
  else if (len == 0 || std::strncmp(cv_line_buffer, text, static_cast<size_t>(len)) == 0)
    cv_delete_text(cv_point, cv_point + len);
  else
    cv_insert_text(text);
  (*cv_redisplay_function)();
  cv_newline(1, '\n');
  return 0;
}

// ---- case ----

enum { UpCase = 1, DownCase, CapCase };

// Lets cv_forward_word find the range, forwards or backwards. The case functions change ASCII
// letters only, one byte for one, so the length stays the same and multibyte characters pass
// untouched.
static int change_case(int count, int op)
{
  int opoint = cv_point;
  cv_forward_word(count, 0);
  int start = opoint, end = cv_point;
  if (start > end)
    std::swap(start, end);
  // Must come before the loop, while the range still holds its old text.
  cv_modifying(start, end);
  bool inword = false;
  for (int i = start; i < end; i++) {
    int c = static_cast<unsigned char>(cv_line_buffer[i]);
    // Capitalizing raises a character that does not follow a word character and lowers the others.
    // Digits count as part of a word, so "hELLO" gives "Hello" but "3RD" gives "3rd".
    int nc = op == UpCase     ? _cv_to_upper(c)
             : op == DownCase ? _cv_to_lower(c)
             : inword         ? _cv_to_lower(c)
                              : _cv_to_upper(c);
    inword = cv_alphabetic(c);
    cv_line_buffer[i] = static_cast<char>(nc);
  }
  // With a negative count the range lay before the point, which stays.
  if (count < 0)
    cv_point = opoint;
  return 0;
}

int cv_upcase_word(int count, int)
{
  return change_case(count, UpCase);
}

int cv_downcase_word(int count, int)
{
  return change_case(count, DownCase);
}

int cv_capitalize_word(int count, int)
{
  return change_case(count, CapCase);
}

// ---- transposition ----

int cv_transpose_words(int count, int key)
{
  if (!count)
    return 0;
  int orig_point = cv_point;
  cv_forward_word(count, key);
  int w2_end = cv_point;
  cv_backward_word(1, key);
  int w2_beg = cv_point;
  cv_backward_word(count, key);
  int w1_beg = cv_point;
  cv_forward_word(1, key);
  int w1_end = cv_point;
  // Equal starts or overlapping ranges mean there are no two separate words to swap, as in a line
  // with one word; the point, moved by the search, is put back.
  if (w1_beg == w2_beg || w2_beg < w1_end) {
    cv_ding();
    cv_point = orig_point;
    return -1;
  }
  std::string word1(cv_line_buffer + w1_beg, static_cast<size_t>(w1_end - w1_beg));
  std::string word2(cv_line_buffer + w2_beg, static_cast<size_t>(w2_end - w2_beg));
  cv_begin_undo_group();
  // The later word is replaced first, so the offsets of the earlier one stay valid even when the
  // lengths differ. After both steps the total length is unchanged and w2_end is still the right
  // end.
  cv_point = w2_beg;
  cv_delete_text(w2_beg, w2_end);
  cv_insert_text(word1.c_str());
  cv_point = w1_beg;
  cv_delete_text(w1_beg, w1_end);
  cv_insert_text(word2.c_str());
  cv_point = w2_end;
  cv_end_undo_group();
  return 0;
}

int cv_transpose_chars(int count, int key)
{
  if (count == 0)
    return 0;
  if (!cv_point || cv_end < 2) {
    cv_ding();
    return -1;
  }
  // Opened only after the refusals above, so that each group begun is also ended.
  cv_begin_undo_group();
  // At the end of the line the last two characters are swapped. Outside vi mode, "abc" with the
  // point at 3 steps back to 2, lifts out "b", moves past "c" and gives "acb".
  if (cv_point == cv_end) {
    cv_point = prev_char(cv_point);
    count = 1;
  }
  int prev = prev_char(cv_point);
  std::string ch(cv_line_buffer + prev, static_cast<size_t>(cv_point - prev));
  cv_delete_text(prev, cv_point);
  cv_point = prev;
  cv_forward_char(count, key);
  _cv_fix_point(0);
  cv_insert_text(ch.c_str());
  cv_end_undo_group();
  return 0;
}

// ---- character search ----

int _cv_char_search_internal(int count, int dir, const char *smbchar, int len)
{
  int pos = cv_point;
  int found = -1;
  while (count-- > 0) {
    int start = dir > 0 ? pos + 1 : pos - 1;
    if (dir > 0 ? pos >= cv_end : pos <= 0) {
      cv_ding();
      return -1;
    }
    int hit = -1;
    if (dir > 0) {
      for (int i = start; i < cv_end; i++)
        if (_cv_is_mbchar_matched(cv_line_buffer, i, cv_end, smbchar, len)) {
          hit = i;
          break;
        }
    } else {
      for (int i = start; i >= 0; i--)
        if (_cv_is_mbchar_matched(cv_line_buffer, i, cv_end, smbchar, len)) {
          hit = i;
          break;
        }
    }
    if (hit < 0) {
      // Too few matches still move the point to the last one found, but the result is -1.
      if (found >= 0)
        cv_point = found;
      cv_ding();
      return -1;
    }
    found = hit;
    pos = hit;
    // Searching "up to" starts the next round from the character after
    // the match so repeats do not stick on it.
  }
  if (dir == 1)
    cv_point = prev_char(found);
  else if (dir == -1)
    cv_point = next_char(found);
  else
    cv_point = found;
  if (cv_point < 0)
    cv_point = 0;
  return 0;
}

// Stores one character in MB and returns its length in bytes. The byte branch turns a failed read
// into 0, which char_search takes as failure.
int _cv_read_search_char(char *mb)
{
  if (_cv_multibyte())
    return _cv_read_mbchar(mb, static_cast<int>(MB_CUR_MAX));
  CV_SETSTATE(CV_STATE_MORE_INPUT);
  int c = cv_read_key();
  CV_UNSETSTATE(CV_STATE_MORE_INPUT);
  if (c < 0)
    return 0;
  mb[0] = static_cast<char>(c);
  return 1;
}

static int char_search(int count, int fdir, int bdir)
{
  char mb[16] = {0};
  int len = _cv_read_search_char(mb);
  if (len <= 0)
    return -1;
  // A negative count becomes positive and uses the opposite direction, as the search loop counts
  // down from a positive number.
  if (count < 0)
    return _cv_char_search_internal(-count, bdir, mb, len);
  return _cv_char_search_internal(count, fdir, mb, len);
}

int cv_char_search(int count, int)
{
  return char_search(count, 2, -2);
}

int cv_backward_char_search(int count, int)
{
  return char_search(count, -2, 2);
}

// ---- mark, modes ----

int cv_set_mark(int count, int)
{
  return _cv_set_mark_at_pos(cv_explicit_arg ? count : cv_point);
}

int cv_exchange_point_and_mark(int, int)
{
  // A mark that edits have left outside the line is treated as no mark at all, for which -1
  // stands, so the point cannot be sent out of range.
  if (cv_mark > cv_end || cv_mark < 0)
    cv_mark = -1;
  if (cv_mark == -1) {
    cv_ding();
    return -1;
  }
  std::swap(cv_point, cv_mark);
  return 0;
}

void _cv_set_insert_mode(int im, int force)
{
  _cv_set_cursor(im, force);
  cv_insert_mode = im;
}

// Toggles without an argument; a positive argument selects overwriting, and zero or a negative one
// insertion.
int cv_overwrite_mode(int count, int)
{
  if (!cv_explicit_arg)
    _cv_set_insert_mode(!cv_insert_mode, 0);
  else if (count > 0)
    _cv_set_insert_mode(0, 0);
  else
    _cv_set_insert_mode(1, 0);
  return 0;
}

int cv_tilde_expand(int, int)
{
  int start = cv_point;
  // Picks the start of the word. Right after a tilde it is that tilde, even inside a word; at the
  // line start or after a blank it is the point itself; otherwise the scan goes back to the
  // previous blank.
  if (start > 0 && cv_line_buffer[start - 1] == '~')
    start--;
  else if (start == 0 || cv_line_buffer[start - 1] == ' ' || cv_line_buffer[start - 1] == '\t')
    ;
  else {
    while (start > 0 && cv_line_buffer[start - 1] != ' ' && cv_line_buffer[start - 1] != '\t')
      start--;
  }
  int end = start;
  while (end < cv_end && cv_line_buffer[end] != ' ' && cv_line_buffer[end] != '\t')
    end++;
  if (end > start && cv_line_buffer[start] == '~') {
    std::string word(cv_line_buffer + start, static_cast<size_t>(end - start));
    char *exp = tilde_expand_word(word.c_str());
    // _cv_replace_text wants the last byte, hence the minus one. In "ls ~/src" with the point at
    // 8, the word spans 3 to 8 and bytes 3 to 7 are replaced; the point ends after the expansion.
    _cv_replace_text(exp, start, end - 1);
    xfree(exp);
  }
  return 0;
}

// ---- paren blinking ----

void _cv_enable_paren_matching(int on)
{
  cv_command_func_t *f = on ? cv_insert_close : cv_insert;
  halva_standard_keymap[')'] = cv_keymap_entry{CV_ISFUNC, f, nullptr, nullptr};
  halva_standard_keymap[']'] = cv_keymap_entry{CV_ISFUNC, f, nullptr, nullptr};
  halva_standard_keymap['}'] = cv_keymap_entry{CV_ISFUNC, f, nullptr, nullptr};
}

// Takes microseconds and returns the previous value. Zero or a negative number changes nothing, so
// it can be used to ask for the current setting.
int cv_set_paren_blink_timeout(int u)
{
  int old = paren_blink_usec;
  if (u > 0)
    paren_blink_usec = u;
  return old;
}

static int find_matching_open(int from, int closer)
{
  int opener = closer == ')' ? '(' : closer == ']' ? '[' : closer == '}' ? '{' : 0;
  if (!opener)
    return -1;
  // Starts at one for the bracket just typed. In "(a(b))" the scan from 4 meets a closer (2), the
  // inner opener (1) and the outer opener (0), and returns 0.
  int level = 1;
  char quote = 0;
  for (int i = from; i >= 0; i--) {
    char c = cv_line_buffer[i];
    // The scan runs backwards, so a quoted stretch is entered at its closing quote and left at its
    // opening one; brackets in between do not count.
    if (quote) {
      if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == closer)
      level++;
    else if (c == opener && --level == 0)
      return i;
  }
  return -1;
}

int cv_insert_close(int count, int invoking_key)
{
  if (cv_explicit_arg || !cv_blink_matching_paren)
    return _cv_insert_char(count, invoking_key);
  _cv_insert_char(1, invoking_key);
  (*cv_redisplay_function)();
  // The new bracket is at cv_point - 1, so the search starts one byte before it.
  int match = find_matching_open(cv_point - 2, invoking_key);
  if (match < 0)
    return -1;
  int orig = cv_point;
  cv_point = match;
  (*cv_redisplay_function)();
  FILE *in = _cv_in_stream ? _cv_in_stream : stdin;
  fd_set r;
  FD_ZERO(&r);
  FD_SET(fileno(in), &r);
  struct timeval tv;
  // Split into seconds and the remainder because tv_usec must stay below one million: 1500000
  // becomes 1 second and 500000 microseconds.
  tv.tv_sec = paren_blink_usec / 1000000;
  tv.tv_usec = paren_blink_usec % 1000000;
  // Waits until the time is up or a key arrives. The key is not read here, so it stays for the
  // next command.
  select(fileno(in) + 1, &r, nullptr, nullptr, &tv);
  cv_point = orig;
  return 0;
}

// ---- history motion ----

void _cv_free_history_entry(history_entry *entry)
{
  free_history_entry(entry);
}

void _cv_free_saved_history_line(void)
{
  if (_cv_saved_line_for_history) {
    _cv_free_history_entry(_cv_saved_line_for_history);
    _cv_saved_line_for_history = nullptr;
  }
}

void _cv_start_using_history(void)
{
  using_history();
  _cv_free_saved_history_line();
}

// Saves the typed line only if none is saved yet; further steps through history must not overwrite
// it. The undo list is shared by pointer, not copied.
int cv_maybe_save_line(void)
{
  if (!_cv_saved_line_for_history) {
    history_entry *e = static_cast<history_entry *>(xmalloc(sizeof *e));
    e->line = _cv_savestring(cv_line_buffer ? cv_line_buffer : "");
    e->data = cv_undo_list;
    _cv_saved_line_for_history = e;
  }
  return 0;
}

int cv_maybe_unsave_line(void)
{
  if (_cv_saved_line_for_history) {
    cv_replace_line(_cv_saved_line_for_history->line, 0);
    cv_undo_list = static_cast<cv_undo_entry *>(_cv_saved_line_for_history->data);
    // The editor has the undo list back, so the entry must let go of it before it is freed. The
    // text was copied into the buffer above, so freeing the entry does not harm the line.
    _cv_saved_line_for_history->data = nullptr;
    _cv_free_saved_history_line();
    cv_point = cv_end;
  } else
    cv_ding();
  return 0;
}

// Writes edits back into the current history entry before leaving it, so they are there on return.
// A differing undo list is the sign that the line was edited.
int cv_maybe_replace_line(void)
{
  history_entry *temp = current_history();
  if (temp && temp->data != cv_undo_list) {
    history_entry *old = replace_history_entry(where_history(), cv_line_buffer, cv_undo_list);
    xfree(old->line);
    xfree(old);
  }
  return 0;
}

void cv_replace_from_history(history_entry *entry, int)
{
  cv_replace_line(entry->line, 0);
  cv_undo_list = static_cast<cv_undo_entry *>(entry->data);
  cv_point = cv_end;
  cv_mark = 0;
  // In vi mode the point goes to the start and the mark to the end, the reverse of the other
  // modes.
  if (cv_editing_mode == 0) {
    cv_point = 0;
    cv_mark = cv_end;
  }
}

static void history_set_point(void)
{
  // Overrides the point set by cv_replace_from_history. A noted position may lie past the end of a
  // shorter line and is then cut back.
  cv_point = (_cv_history_preserve_point && _cv_history_saved_point != -1) ? _cv_history_saved_point
                                                                           : cv_end;
  if (cv_point > cv_end)
    cv_point = cv_end;
  if (cv_editing_mode == 0)
    cv_point = 0;
  if (cv_editing_mode == 1)
    cv_mark = cv_point == cv_end ? 0 : cv_end;
}

static void note_point(void)
{
  // Keeps the first position noted, so that passing through short lines does not lose the column
  // the user started from.
  if (_cv_history_saved_point == -1 && (cv_point || cv_end))
    _cv_history_saved_point = cv_point == cv_end ? -1 : cv_point;
}

int cv_get_previous_history(int count, int key)
{
  if (count < 0)
    return cv_get_next_history(-count, key);
  if (count == 0)
    return 0;
  // These three steps must come before the history position moves: they note the point, save the
  // typed line and store edits in the entry being left.
  note_point();
  cv_maybe_save_line();
  cv_maybe_replace_line();
  history_entry *temp = nullptr, *old = nullptr;
  // The last entry reached is remembered, so a count larger than the remaining history ends at the
  // oldest entry instead of failing.
  while (count--) {
    temp = previous_history();
    if (!temp)
      break;
    old = temp;
  }
  if (!old) {
    cv_ding();
    return 0;
  }
  cv_replace_from_history(old, 0);
  history_set_point();
  return 0;
}

int cv_get_next_history(int count, int key)
{
  if (count < 0)
    return cv_get_previous_history(-count, key);
  if (count == 0)
    return 0;
  cv_maybe_replace_line();
  note_point();
  history_entry *temp = nullptr;
  while (count--) {
    temp = next_history();
    if (!temp)
      break;
  }
  // Running past the newest entry brings back the line that was being typed, or rings if none was
  // saved.
  if (!temp)
    cv_maybe_unsave_line();
  else {
    cv_replace_from_history(temp, 0);
    history_set_point();
  }
  return 0;
}

int cv_beginning_of_history(int, int key)
{
  // One more than the current offset is enough to reach the oldest entry, and at offset 0 it still
  // makes one attempt, which rings, where a count of 0 would do nothing.
  return cv_get_previous_history(1 + where_history(), key);
}

int cv_end_of_history(int, int)
{
  // Edits must be stored before using_history moves the position away from their entry; then the
  // typed line returns.
  cv_maybe_replace_line();
  using_history();
  cv_maybe_unsave_line();
  return 0;
}
