// vi editing mode: insertion and movement maps, motions, operators with
// motions, character search, marks, bracket matching, replace mode, put,
// case change and the repeat command.

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"

#include "utility/xmalloc.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

// Implements editing commands that work directly on the shared line buffer, with cv_point and
// cv_end bounding what they touch. An operator calls vi_domove, which reads a motion key,
// dispatches it through the current keymap and turns the distance travelled into a range between
// cv_point and cv_mark; the operator then widens that range and kills, changes or copies it.
// Commands that start an insertion record their key and may leave an undo group open, and
// _cv_vi_done_inserting must run when insertion ends to close it and collect the typed text. The
// repeat command replays the recorded command with vi_redoing set, which makes the others reuse
// saved motions, characters and text instead of reading keys.
int vi_last_command = 'i';
int vi_last_repeat = 1;
int vi_last_arg_sign = 1;
// Motion key of the latest operator, or the operator's own key when it was doubled; zero means
// there is nothing to replay.
int vi_last_motion;
// Text of the last insertion, which the repeat command puts in again.
std::string vi_insert_buffer;
// True while an undo group opened by a change or by replace mode waits for _cv_vi_done_inserting
// to close it.
bool vi_doing_insert;
int vi_last_key_before_insert;
bool vi_redoing;
// Byte offsets for marks a to z; -1 means unset, because 0 is a valid offset.
int vi_mark_chars[26];
int vi_last_replacement;
char vi_last_search_mbchar[16];
int vi_last_search_mblen;
// 1 and -1 stand for t and T, 2 and -2 for f and F, so negating the value reverses the search; 0
// means no search yet.
int vi_last_search_dir;
// Characters overwritten since replace mode began, which limits how far deletion can restore them.
int vi_replace_count;
cv_keymap vi_replace_map;

const char vi_motion[] = " hl^$0ftFT;,%wbeWBE|";
const char vi_textmod[] = "_*\\AaIiCcDdPpYyRrSsXx~";

bool is_motion(int c)
{
  // The test for zero is needed because strchr would match the string's terminating NUL.
  return c && std::strchr(vi_motion, c);
}

bool blank_at(int pos)
{
  // Positions outside the line count as not blank, so callers may probe one step beyond either
  // end.
  return pos >= 0 && pos < cv_end && (cv_line_buffer[pos] == ' ' || cv_line_buffer[pos] == '\t');
}

bool wordch(int pos)
{
  // The cast keeps bytes of 0x80 and above from becoming negative. There is no bounds check here,
  // so callers keep pos within the buffer.
  int c = static_cast<unsigned char>(cv_line_buffer[pos]);
  return cv_alphabetic(c) || c == '_';
}

int next_pos(int pos)
{
  return _cv_multibyte() ? _cv_find_next_mbchar(cv_line_buffer, pos, 1, 1) : pos + 1;
}

int prev_pos(int pos)
{
  // The single-byte case does not clamp at 0; callers make sure pos is positive.
  return _cv_multibyte() ? _cv_find_prev_mbchar(cv_line_buffer, pos, 1) : pos - 1;
}

void set_insert_keymap(int key)
{
  // _cv_vi_done_inserting later looks at this key to decide how to finish the insertion.
  vi_last_key_before_insert = key;
  _cv_keymap = vi_insertion_keymap;
}

// The magnitude gives the kind of bracket and the sign its direction, so a bracket's partner is
// its negated value: 2 for [ and -2 for ].
int vi_bracktype(int c)
{
  switch (c) {
  case '(': return 1;
  case ')': return -1;
  case '[': return 2;
  case ']': return -2;
  case '{': return 3;
  case '}': return -3;
  default: return 0;
  }
}

// Reads the text from the line as it stands now, not from the record, so it is right only while
// the recorded offsets still describe the line. Offsets that no longer fit give an empty string.
std::string undo_record_text(const cv_undo_entry *u)
{
  if (!u)
    return "";
  int s = u->start, e = u->end;
  if (s < 0 || e > cv_end || s > e)
    return "";
  return std::string(cv_line_buffer + s, static_cast<size_t>(e - s));
}

// Reads further digits of an argument typed after an operator.
bool vi_arg_loop(void)
{
  for (;;) {
    // Checking before each further key keeps the next step within int: at most 1000000 * 10 + 9.
    if (cv_numeric_arg > 1000000) {
      cv_numeric_arg = 0;
      cv_explicit_arg = 0;
      cv_ding();
      cv_clear_message();
      return false;
    }
    cv_message("(arg: %d) ", cv_arg_sign * cv_numeric_arg);
    CV_SETSTATE(CV_STATE_MORE_INPUT);
    int c = cv_read_key();
    CV_UNSETSTATE(CV_STATE_MORE_INPUT);
    if (c < 0)
      return false;
    if (_cv_keymap[c].type == CV_ISFUNC && _cv_keymap[c].function == cv_universal_argument) {
      cv_numeric_arg *= 4;
      continue;
    }
    int d = UNMETA(c);
    if (_cv_digit_p(d)) {
      // The first digit replaces the default argument and later ones are appended, so 1 then 2
      // gives 12.
      cv_numeric_arg = cv_explicit_arg ? cv_numeric_arg * 10 + d - '0' : d - '0';
      cv_explicit_arg = 1;
      continue;
    }
    cv_clear_message();
    // Hands the key that ended the number back, so that the caller's next cv_read_key returns it
    // as the motion.
    cv_execute_next(c);
    return true;
  }
}

// Reads and performs the motion of operator KEY; leaves the range as
// [cv_point, cv_mark).  Returns 0 or -1.
int vi_domove(int key, int *nextkey)
{
  // The mark stays at the starting place while the motion moves the point.
  cv_mark = cv_point;
  CV_SETSTATE(CV_STATE_MORE_INPUT);
  int c = cv_read_key();
  CV_UNSETSTATE(CV_STATE_MORE_INPUT);
  *nextkey = c;
  if (!is_motion(c)) {
    // A 0 never gets this far, since it is itself a motion.
    if (_cv_digit_p(c) && c != '0') {
      int save = cv_numeric_arg;
      cv_numeric_arg = _cv_digit_value(c);
      cv_explicit_arg = 1;
      if (!vi_arg_loop())
        return -1;
      // Counts before and after the operator multiply: 2d3w covers 6 words.
      cv_numeric_arg *= save;
      CV_SETSTATE(CV_STATE_MORE_INPUT);
      c = cv_read_key();
      CV_UNSETSTATE(CV_STATE_MORE_INPUT);
      *nextkey = c;
    } else if (c == key) {
      // A doubled operator, such as dd, takes the whole line and needs no motion.
      cv_mark = cv_end;
      cv_point = 0;
      vi_last_motion = c;
      return 0;
    } else
      return -1;
  }
  vi_last_motion = c;
  // A blank at the end lets motions reach past the last character.
  int old_end = cv_end;
  // Room is made first for the extra blank and the NUL. Without the blank, cv_vi_next_word would
  // refuse to move from the last character, and dw there would delete nothing.
  cv_extend_line_buffer(cv_end + 1);
  cv_line_buffer[cv_end++] = ' ';
  cv_line_buffer[cv_end] = '\0';
  _cv_dispatch(c, _cv_keymap);
  // The blank must go before the range is used, and a point that reached past it is pulled back to
  // the real end.
  cv_end = old_end;
  cv_line_buffer[cv_end] = '\0';
  if (cv_point > cv_end)
    cv_point = cv_end;
  // A motion that went nowhere counts as failure, so the operator leaves the text alone.
  if (cv_mark == cv_point)
    return -1;
  // Steps back from the first character of the next word. In "foo bar" from 0, w reaches 4 and
  // this makes it 3; for a delete vi_adjust then extends the end to 4, so "foo " goes but the b
  // stays.
  if ((_cv_to_upper(c) == 'W') && cv_point < cv_end && cv_point > cv_mark && !blank_at(cv_point))
    cv_point--;
  // Changing a word keeps the blanks after it. In "foo bar" the end comes in at 3, backs over the
  // blank to 2, then moves to 3, giving the range 0 to 3. A one-letter word backs up to the mark
  // itself, and the increment keeps that letter in the range.
  if (key == 'c' && cv_point >= cv_mark && (_cv_to_upper(c) == 'W')) {
    while (cv_point > cv_mark && blank_at(cv_point))
      cv_point--;
    if (cv_point == cv_mark)
      cv_point++;
    else if (cv_point >= 0 && cv_point < cv_end - 1 && !blank_at(cv_point))
      cv_point++;
  }
  // After a forward motion the mark is the lower end; swapping gives callers the same order for
  // both directions.
  if (cv_mark < cv_point)
    std::swap(cv_point, cv_mark);
  return 0;
}

// Extends the range over the character under the motion's end unless the
// motion key is one the operator leaves alone.
void vi_adjust(int motion, const char *noadjust)
{
  // Motions such as e and f stop on the last character they cover, while the range excludes its
  // end, so one more character is taken in. At the end of the line there is nothing to add.
  if (!std::strchr(noadjust, motion) && cv_mark < cv_end)
    cv_mark = next_pos(cv_mark);
}

} // namespace

// ---- hooks ----

void _cv_vi_initialize_line(void)
{
  // Marks belong to one line, so offsets from an earlier one are dropped.
  for (int &m : vi_mark_chars)
    m = -1;
}

void _cv_vi_reset_last(void)
{
  vi_last_command = 'i';
  vi_last_repeat = 1;
  vi_last_arg_sign = 1;
  vi_last_motion = 0;
}

void _cv_vi_set_last(int key, int repeat, int sign)
{
  vi_last_command = key;
  vi_last_repeat = repeat;
  vi_last_arg_sign = sign;
}

int _cv_vi_textmod_command(int key)
{
  // Zero is excluded because strchr would find it at the end of the table.
  return key && std::strchr(vi_textmod, key) ? 1 : 0;
}

// Closes whatever undo groups the insertion left open and saves the typed text for the repeat
// command.
void _cv_vi_done_inserting(void)
{
  if (vi_doing_insert) {
    // The group must be closed before the list is read: its closing record is then at the head,
    // and the record behind it holds the insertion.
    cv_end_undo_group();
    vi_doing_insert = false;
    vi_insert_buffer =
        cv_undo_list && cv_undo_list->next ? undo_record_text(cv_undo_list->next) : "";
  } else {
    if (vi_last_key_before_insert == 'i' && cv_undo_list)
      vi_insert_buffer = undo_record_text(cv_undo_list);
    // A C command opens a group without setting vi_doing_insert, so its key is what tells that the
    // group needs closing.
    if (vi_last_key_before_insert == 'C')
      cv_end_undo_group();
    // No group may stay open past insertion, or later edits would be undone together with it.
    while (_cv_undo_group_level > 0)
      cv_end_undo_group();
  }
}

int cv_vi_check(void)
{
  // In movement mode the cursor rests on a character, not after the last one; on an empty line it
  // stays at 0.
  if (cv_point && cv_point == cv_end)
    cv_point = prev_pos(cv_point);
  return 0;
}

// ---- mode switches ----

int cv_vi_insertion_mode(int, int key)
{
  set_insert_keymap(key);
  return 0;
}

int cv_vi_movement_mode(int, int key)
{
  // Moves from after the last typed character onto it.
  if (cv_point > 0)
    cv_backward_char(1, key);
  _cv_keymap = vi_movement_keymap;
  _cv_vi_done_inserting();
  return 0;
}

int cv_vi_append_mode(int, int key)
{
  // Moves past the character under the cursor so that typing goes after it.
  if (cv_point < cv_end)
    cv_point = next_pos(cv_point);
  set_insert_keymap(key ? key : 'a');
  return 0;
}

int cv_vi_append_eol(int count, int key)
{
  cv_end_of_line(count, key);
  set_insert_keymap(key);
  return 0;
}

int cv_vi_insert_beg(int count, int key)
{
  cv_beg_of_line(count, key);
  set_insert_keymap(key);
  return 0;
}

int cv_vi_eof_maybe(int, int)
{
  return cv_newline(1, '\n');
}

int cv_vi_arg_digit(int count, int c)
{
  // A 0 goes to the start of the line only when no argument has been begun; otherwise it is a
  // digit, as in 10.
  if (c == '0' && cv_numeric_arg == 1 && !cv_explicit_arg)
    return cv_beg_of_line(1, c);
  return cv_digit_argument(count, c);
}

// ---- word motions ----

int cv_vi_fWord(int count, int)
{
  // Here words are runs of non-blanks. The count must not be negative, since it would not reach
  // zero and the loop would run to the end of the line; cv_vi_next_word sees to that.
  while (count-- && cv_point < cv_end - 1) {
    while (cv_point < cv_end && !blank_at(cv_point))
      cv_point++;
    while (cv_point < cv_end && blank_at(cv_point))
      cv_point++;
  }
  return 0;
}

int cv_vi_bWord(int count, int)
{
  while (count-- && cv_point > 0) {
    // At the start of a word, steps off it first, so the motion reaches the previous word. In "foo
    // bar" from 4 the point goes to 3, then 2, then 0.
    if (!blank_at(cv_point) && blank_at(cv_point - 1))
      cv_point--;
    while (cv_point > 0 && blank_at(cv_point))
      cv_point--;
    if (cv_point > 0) {
      // The point may drop to -1 here, and the increment below brings it back to the word's first
      // character.
      while (--cv_point >= 0 && !blank_at(cv_point))
        ;
      cv_point++;
    }
  }
  return 0;
}

int cv_vi_eWord(int count, int)
{
  while (count-- && cv_point < cv_end - 1) {
    // Leaves the current character first, so that a repeat from the end of one word goes on to the
    // next: in "foo bar" from 2 the point passes 3 and 4 and ends on 6.
    if (!blank_at(cv_point))
      cv_point++;
    while (cv_point < cv_end && blank_at(cv_point))
      cv_point++;
    if (cv_point && cv_point < cv_end) {
      while (cv_point < cv_end && blank_at(cv_point))
        cv_point++;
      while (cv_point < cv_end && !blank_at(cv_point))
        cv_point++;
      cv_point--;
    }
  }
  return 0;
}

int cv_vi_fword(int count, int)
{
  while (count-- && cv_point < cv_end - 1) {
    // A run of word characters and a run of punctuation are separate words: in "foo.bar" from 0,
    // one step stops at 3 and the next at 4.
    if (wordch(cv_point))
      while (cv_point < cv_end && wordch(cv_point))
        cv_point++;
    else
      while (cv_point < cv_end && !wordch(cv_point) && !blank_at(cv_point))
        cv_point++;
    while (cv_point < cv_end && blank_at(cv_point))
      cv_point++;
  }
  return 0;
}

int cv_vi_bword(int count, int)
{
  while (count-- && cv_point > 0) {
    if (!blank_at(cv_point) && blank_at(cv_point - 1))
      cv_point--;
    // At a border between word characters and punctuation, steps across it; otherwise the scan
    // below would stop where it began. In "foo.bar" from 4 the point goes to 3 and stays on the
    // dot.
    if (cv_point > 0 && !blank_at(cv_point) && !blank_at(cv_point - 1) &&
        wordch(cv_point) != wordch(cv_point - 1))
      cv_point--;
    while (cv_point > 0 && blank_at(cv_point))
      cv_point--;
    if (cv_point > 0) {
      bool w = wordch(cv_point);
      while (cv_point > 0 && !blank_at(cv_point - 1) && wordch(cv_point - 1) == w)
        cv_point--;
    }
  }
  return 0;
}

int cv_vi_eword(int count, int)
{
  while (count-- && cv_point < cv_end - 1) {
    if (!blank_at(cv_point))
      cv_point++;
    while (cv_point < cv_end && blank_at(cv_point))
      cv_point++;
    if (cv_point < cv_end) {
      // The class of the first character decides how far the word reaches. In "foo.bar" from 0 the
      // scan stops at 3 and steps back to 2.
      bool w = wordch(cv_point);
      while (cv_point < cv_end && !blank_at(cv_point) && wordch(cv_point) == w)
        cv_point++;
      cv_point--;
    }
  }
  return 0;
}

int cv_vi_next_word(int count, int key)
{
  // A negative count runs the opposite motion; the sign is flipped before the call, so the two
  // functions do not keep calling each other.
  if (count < 0)
    return cv_vi_prev_word(-count, key);
  if (cv_point >= cv_end - 1) {
    cv_ding();
    return 0;
  }
  return _cv_uppercase_p(key) ? cv_vi_fWord(count, key) : cv_vi_fword(count, key);
}

int cv_vi_prev_word(int count, int key)
{
  if (count < 0)
    return cv_vi_next_word(-count, key);
  if (cv_point == 0) {
    cv_ding();
    return 0;
  }
  return _cv_uppercase_p(key) ? cv_vi_bWord(count, key) : cv_vi_bword(count, key);
}

int cv_vi_end_word(int count, int key)
{
  if (count < 0) {
    cv_ding();
    return -1;
  }
  return _cv_uppercase_p(key) ? cv_vi_eWord(count, key) : cv_vi_eword(count, key);
}

int cv_vi_first_print(int, int)
{
  cv_point = 0;
  // On a line of only blanks the point ends at cv_end.
  while (cv_point < cv_end && blank_at(cv_point))
    cv_point++;
  return 0;
}

int cv_vi_back_to_indent(int count, int key)
{
  return cv_vi_first_print(count, key);
}

int cv_vi_column(int count, int)
{
  if (count < 1)
    count = 1;
  // Columns count from 1 in bytes. With 5 bytes, column 5 gives offset 4, and column 6 or more
  // gives offset 5, the end.
  if (count > cv_end)
    cv_point = cv_end;
  else
    cv_point = count - 1;
  return 0;
}

// ---- operators ----

int cv_vi_delete_to(int count, int key)
{
  if (_cv_uppercase_p(key))
    cv_stuff_char('$');
  else if (vi_redoing && vi_last_motion)
    cv_stuff_char(vi_last_motion);
  (void)count;
  int motion;
  if (vi_domove(key, &motion)) {
    cv_ding();
    return -1;
  }
  // The listed motions already stop just past the text they cover, or start from its excluded end.
  vi_adjust(motion, " l|h^0bB");
  cv_kill_text(cv_point, cv_mark);
  return 0;
}

int cv_vi_change_to(int count, int key)
{
  if (_cv_uppercase_p(key))
    cv_stuff_char('$');
  else if (vi_redoing && vi_last_motion)
    cv_stuff_char(vi_last_motion);
  int start = cv_point;
  int motion;
  if (vi_domove(key, &motion)) {
    cv_ding();
    return -1;
  }
  vi_adjust(motion, " l|hwW^0bB");
  if (_cv_to_upper(motion) == 'W' && cv_point < start)
    cv_point = start;
  // A repeat does not enter insertion mode: it deletes the range and puts in the saved text,
  // grouped so that one undo reverts both.
  if (vi_redoing) {
    if (!vi_insert_buffer.empty())
      cv_begin_undo_group();
    cv_delete_text(cv_point, cv_mark);
    if (!vi_insert_buffer.empty()) {
      cv_insert_text(vi_insert_buffer.c_str());
      cv_end_undo_group();
    }
  } else {
    // This group stays open while the user types, so the removal and the new text are undone
    // together. _cv_vi_done_inserting closes it, led by vi_doing_insert for c and by the recorded
    // key for C.
    cv_begin_undo_group();
    cv_kill_text(cv_point, cv_mark);
    if (!_cv_uppercase_p(key))
      vi_doing_insert = true;
    _cv_vi_set_last(key, count, cv_arg_sign);
    cv_vi_insertion_mode(1, key);
  }
  return 0;
}

int cv_vi_yank_to(int, int key)
{
  int save = cv_point;
  if (_cv_uppercase_p(key))
    cv_stuff_char('$');
  int motion;
  if (vi_domove(key, &motion)) {
    cv_ding();
    return -1;
  }
  vi_adjust(motion, " l|h^0%bB");
  // The text is copied by killing it and undoing the kill, so the line ends up unchanged; the
  // group makes the single undo cover the whole kill.
  cv_begin_undo_group();
  cv_kill_text(cv_point, cv_mark);
  cv_end_undo_group();
  cv_do_undo();
  // The motion and the undo may both have moved the point, so the starting place is put back.
  cv_point = save;
  return 0;
}

int cv_vi_subst(int count, int key)
{
  // Turns s into c with a space as motion, and S into a doubled c, which takes the whole line. On
  // a repeat nothing is queued here, because cv_vi_change_to queues the saved motion itself.
  if (!vi_redoing)
    cv_stuff_char(key == 'S' ? 'c' : ' ');
  return cv_vi_change_to(count, 'c');
}

int cv_vi_delete(int count, int)
{
  if (cv_end == 0) {
    cv_ding();
    return -1;
  }
  int end = cv_point;
  // Counts characters, not bytes, and stops at the end of the line if the count is larger.
  for (int i = 0; i < count && end < cv_end; i++)
    end = next_pos(end);
  if (end >= cv_end)
    end = cv_end;
  cv_kill_text(cv_point, end);
  // Deleting the last character leaves the point past the text, so it moves back onto a character.
  if (cv_point > 0 && cv_point == cv_end)
    cv_point = prev_pos(cv_point);
  return 0;
}

int cv_vi_put(int count, int key)
{
  // The lowercase key puts text after the cursor's character, the uppercase one before it.
  if (!_cv_uppercase_p(key) && cv_point + 1 <= cv_end)
    cv_point = next_pos(cv_point);
  while (count--)
    cv_yank(1, key);
  // Leaves the cursor on the last character put in.
  cv_backward_char(1, key);
  return 0;
}

int cv_vi_undo(int count, int key)
{
  return cv_undo_command(count, key);
}

int cv_vi_redo(int count, int)
{
  // Without a new argument the repeat uses the original count and sign; a new one takes their
  // place.
  if (!cv_explicit_arg) {
    cv_numeric_arg = vi_last_repeat;
    cv_arg_sign = vi_last_arg_sign;
    count = cv_numeric_arg * cv_arg_sign;
  }
  vi_redoing = true;
  int r = 0;
  // A plain insertion is replayed as text, count times under one undo group. Other commands run
  // again through the keymap and consult vi_redoing.
  if (vi_last_command == 'i' && !vi_insert_buffer.empty()) {
    cv_begin_undo_group();
    while (count-- > 0)
      cv_insert_text(vi_insert_buffer.c_str());
    cv_end_undo_group();
    if (cv_point > 0)
      cv_point = prev_pos(cv_point);
  } else
    r = _cv_dispatch(vi_last_command, _cv_keymap);
  // Must be cleared once the replay ends, or later commands would use saved keys instead of
  // reading new ones.
  vi_redoing = false;
  return r;
}

// ---- character search, bracket matching ----

int cv_vi_char_search(int count, int key)
{
  switch (key) {
  case ';':
  case ',':
    if (!vi_last_search_dir || !vi_last_search_mblen) {
      cv_ding();
      return -1;
    }
    // The saved direction is not altered by the comma: after F (-2) it searches with 2, and a
    // later semicolon again uses -2.
    return _cv_char_search_internal(count, key == ';' ? vi_last_search_dir : -vi_last_search_dir,
                                    vi_last_search_mbchar, vi_last_search_mblen);
  case 't': vi_last_search_dir = 1; break;
  case 'T': vi_last_search_dir = -1; break;
  case 'f': vi_last_search_dir = 2; break;
  case 'F': vi_last_search_dir = -2; break;
  default: return -1;
  }
  // When an operator such as dfx is repeated, the search character comes from the last search and
  // no key is read.
  if (!vi_redoing) {
    vi_last_search_mblen = _cv_read_search_char(vi_last_search_mbchar);
    if (vi_last_search_mblen <= 0)
      return -1;
  }
  return _cv_char_search_internal(count, vi_last_search_dir, vi_last_search_mbchar,
                                  vi_last_search_mblen);
}

int cv_vi_match(int, int)
{
  int pos = cv_point;
  int brack = vi_bracktype(static_cast<unsigned char>(cv_line_buffer[cv_point]));
  if (brack == 0) {
    while (brack == 0 && cv_point < cv_end - 1) {
      cv_point++;
      brack = vi_bracktype(static_cast<unsigned char>(cv_line_buffer[cv_point]));
    }
    // Off a bracket, the scan forward accepts an opening bracket only; meeting a closing one
    // first, or none, restores the point and fails.
    if (brack <= 0) {
      cv_point = pos;
      cv_ding();
      return -1;
    }
  }
  pos = cv_point;
  int dir = brack > 0 ? 1 : -1;
  int depth = 1;
  // Tracks nesting of this one kind and ignores the others. From the first bracket of "(a(b)c)"
  // the depth goes 1, 2 at offset 2, 1 at 4 and 0 at 6.
  while (depth) {
    pos += dir;
    if (pos < 0 || pos >= cv_end) {
      cv_ding();
      return -1;
    }
    int b = vi_bracktype(static_cast<unsigned char>(cv_line_buffer[pos]));
    if (b == brack)
      depth++;
    else if (b == -brack)
      depth--;
  }
  cv_point = pos;
  return 0;
}

// ---- replacement ----

int cv_vi_change_char(int count, int)
{
  char mb[16] = {0};
  if (vi_redoing)
    mb[0] = static_cast<char>(vi_last_replacement);
  else {
    CV_SETSTATE(CV_STATE_MORE_INPUT);
    int c = cv_read_key();
    CV_UNSETSTATE(CV_STATE_MORE_INPUT);
    // A failed read, Escape or Ctrl-C cancels before the line or the saved replacement is touched.
    if (c < 0 || c == ESC || c == CTRL('C'))
      return -1;
    vi_last_replacement = c;
    mb[0] = static_cast<char>(c);
  }
  if (_cv_multibyte() && static_cast<unsigned char>(mb[0]) >= 0x80 && !vi_redoing)
    _cv_read_mbstring(static_cast<unsigned char>(mb[0]), mb, static_cast<int>(MB_CUR_MAX));
  while (count-- && cv_point < cv_end) {
    // Each character has its own group, so one undo brings the old character back instead of only
    // removing the new one.
    cv_begin_undo_group();
    cv_delete_text(cv_point, next_pos(cv_point));
    cv_insert_text(mb);
    cv_end_undo_group();
  }
  // Inserting moved the point past the last replacement, so it goes back onto it.
  if (cv_point > 0)
    cv_point = prev_pos(cv_point);
  return 0;
}

int cv_vi_overstrike(int count, int key)
{
  // The first character typed opens one group for the whole replacement, which
  // _cv_vi_done_inserting closes through the same flag.
  if (!vi_doing_insert) {
    vi_doing_insert = true;
    cv_begin_undo_group();
  }
  if (count > 0) {
    _cv_overwrite_char(count, key);
    vi_replace_count += count;
  }
  return 0;
}

// Restores overwritten characters by undoing them one at a time, and goes no further back than
// where replacement began.
int cv_vi_overstrike_delete(int count, int key)
{
  for (int i = 0; i < count; i++) {
    if (vi_replace_count == 0) {
      cv_ding();
      break;
    }
    int s = cv_point;
    if (cv_do_undo())
      vi_replace_count--;
    // If the undo did not move the point, steps back explicitly so that deletion still moves left.
    if (cv_point == s)
      cv_backward_char(1, key);
  }
  // Once everything is restored, the group is closed and undone, and the flag is cleared so that
  // nothing closes it twice; the next character typed opens a new one.
  if (vi_replace_count == 0 && vi_doing_insert) {
    cv_end_undo_group();
    cv_do_undo();
    vi_doing_insert = false;
  }
  return 0;
}

int cv_vi_replace(int, int key)
{
  vi_replace_count = 0;
  // The map is built on first use and then kept, so a later rebinding of Ctrl-H in the insertion
  // map does not reach it.
  if (!vi_replace_map) {
    vi_replace_map = cv_make_bare_keymap();
    for (int i = ' '; i < CV_KEYMAP_SIZE; i++)
      vi_replace_map[i] = cv_keymap_entry{CV_ISFUNC, cv_vi_overstrike, nullptr, nullptr};
    // Must follow the loop, which has just bound this key to overstriking.
    vi_replace_map[RUBOUT].function = cv_vi_overstrike_delete;
    vi_replace_map[ESC].function = cv_vi_movement_mode;
    vi_replace_map[RETURN] = cv_keymap_entry{CV_ISFUNC, cv_newline, nullptr, nullptr};
    vi_replace_map[NEWLINE] = cv_keymap_entry{CV_ISFUNC, cv_newline, nullptr, nullptr};
    if (vi_insertion_keymap[CTRL('H')].type == CV_ISFUNC &&
        vi_insertion_keymap[CTRL('H')].function == cv_rubout)
      vi_replace_map[CTRL('H')] =
          cv_keymap_entry{CV_ISFUNC, cv_vi_overstrike_delete, nullptr, nullptr};
  }
  vi_last_key_before_insert = key;
  _cv_keymap = vi_replace_map;
  return 0;
}

// The character at the point with its case toggled by the wide-character
// case functions, and its length in *LEN; empty for a character without
// case (or an invalid sequence).
static std::string toggled_wide_case(int *len)
{
  mbstate_t ps{};
  wchar_t wc;
  size_t n =
      std::mbrtowc(&wc, cv_line_buffer + cv_point, static_cast<size_t>(cv_end - cv_point), &ps);
  // Covers a NUL, an invalid sequence and one cut short by the end of the line.
  if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
    return "";
  wint_t other = std::iswupper(static_cast<wint_t>(wc))   ? std::towlower(static_cast<wint_t>(wc))
                 : std::iswlower(static_cast<wint_t>(wc)) ? std::towupper(static_cast<wint_t>(wc))
                                                          : static_cast<wint_t>(wc);
  if (other == static_cast<wint_t>(wc))
    return "";
  char mb[MB_LEN_MAX];
  mbstate_t out{};
  size_t m = std::wcrtomb(mb, static_cast<wchar_t>(other), &out);
  if (m == static_cast<size_t>(-1))
    return "";
  *len = static_cast<int>(n);
  return std::string(mb, m);
}

int cv_vi_change_case(int count, int)
{
  if (cv_end == 0 || cv_point >= cv_end)
    return 0;
  while (count-- && cv_point < cv_end) {
    std::string toggled;
    // The byte length of the old character, which may differ from that of its other case, so it is
    // what gets deleted.
    int len = 1;
    if (_cv_multibyte())
      toggled = toggled_wide_case(&len);
    else {
      int c = static_cast<unsigned char>(cv_line_buffer[cv_point]);
      int nc = _cv_uppercase_p(c) ? _cv_to_lower(c) : _cv_lowercase_p(c) ? _cv_to_upper(c) : 0;
      if (nc)
        toggled.assign(1, static_cast<char>(nc));
    }
    // An empty string means the character has no other case, and the point just moves over it.
    if (!toggled.empty()) {
      cv_begin_undo_group();
      cv_delete_text(cv_point, cv_point + len);
      cv_insert_text(toggled.c_str());
      cv_end_undo_group();
      cv_vi_check();
    } else
      cv_forward_char(1, 0);
  }
  return 0;
}

// ---- marks ----

int cv_vi_set_mark(int, int)
{
  CV_SETSTATE(CV_STATE_MORE_INPUT);
  int c = cv_read_key();
  CV_UNSETSTATE(CV_STATE_MORE_INPUT);
  if (c < 'a' || c > 'z') {
    cv_ding();
    return -1;
  }
  // Stored as a plain byte offset, which does not follow later edits.
  vi_mark_chars[c - 'a'] = cv_point;
  return 0;
}

int cv_vi_goto_mark(int, int)
{
  CV_SETSTATE(CV_STATE_MORE_INPUT);
  int c = cv_read_key();
  CV_UNSETSTATE(CV_STATE_MORE_INPUT);
  if (c == '`') {
    cv_point = cv_mark;
    _cv_fix_point(0);
    return 0;
  }
  if (c < 'a' || c > 'z' || vi_mark_chars[c - 'a'] == -1) {
    cv_ding();
    return -1;
  }
  cv_point = vi_mark_chars[c - 'a'];
  _cv_fix_point(0); // a mark may lie beyond a line that since shrank
  return 0;
}

// ---- history, search, completion, tilde ----

int cv_vi_yank_arg(int count, int key)
{
  if (cv_explicit_arg)
    return cv_yank_nth_arg(count - 1, key);
  // With no argument, '$' is passed in place of a number; with one, counting from 1 becomes
  // counting from 0.
  return cv_yank_nth_arg('$', key);
}

int cv_vi_fetch_history(int count, int key)
{
  if (cv_explicit_arg) {
    // Converts an entry number into steps back from the current position: with a base of 1 and
    // position 20, entry 5 is 16 steps back. A result of zero or less goes to the beginning.
    int wanted = history_base + where_history() - count;
    if (wanted <= 0)
      cv_beginning_of_history(1, key);
    else
      cv_get_previous_history(wanted, key);
  } else
    cv_beginning_of_history(1, key);
  return 0;
}

int cv_vi_search(int count, int key)
{
  switch (key) {
  case '/': return cv_noninc_reverse_search(count, key);
  case '?': return cv_noninc_forward_search(count, key);
  default: cv_ding(); return 0;
  }
}

int cv_vi_search_again(int count, int key)
{
  if (key == 'n')
    return cv_noninc_reverse_search_again(count, key);
  return cv_noninc_forward_search_again(count, key);
}

int cv_vi_complete(int, int key)
{
  if (cv_point < cv_end && !blank_at(cv_point)) {
    // The motion is skipped on a word's last character, because it would run on to the end of the
    // next word. The increment then puts the point just after the word to complete.
    if (cv_point + 1 < cv_end && !blank_at(cv_point + 1))
      cv_vi_eWord(1, 'E');
    cv_point++;
  }
  int r;
  if (key == '*')
    r = cv_complete_internal('*');
  else if (key == '=')
    r = cv_complete_internal('?');
  else if (key == '\\')
    r = cv_complete_internal(TAB);
  else
    r = cv_complete(0, key);
  // These two keys change the text, so they become the command to repeat and go on in insertion
  // mode; the = key leaves the mode as it was.
  if (key == '*' || key == '\\') {
    _cv_vi_set_last(key, 1, cv_arg_sign);
    cv_vi_insertion_mode(1, key);
  }
  return r;
}

int cv_vi_tilde_expand(int, int key)
{
  cv_tilde_expand(0, key);
  _cv_vi_set_last(key, 1, cv_arg_sign);
  cv_vi_insertion_mode(1, key);
  return 0;
}
