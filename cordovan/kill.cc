// The kill ring with its kill and yank commands, the yank-argument
// commands, and the undo list with its commands.

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"

#include "utility/xmalloc.h"

#include <cstring>
#include <string>
#include <vector>

cv_undo_entry *cv_undo_list;
int _cv_undo_group_level;
int _cv_doing_an_undo;

namespace {

enum { MAX_KILLS = 10 };
std::vector<char *> kill_ring;
int kill_index;

// yank-last-arg state
int history_skip;
int last_arg_count = 1;
bool last_arg_explicit;
int skip_direction = 1;
bool undo_last_insert;

// Adds TEXT to the ring (taking ownership); APPEND joins it after the
// newest entry when the previous command killed too.
void add_to_ring(char *text, bool append)
{
  bool continuing = _cv_last_command_was_kill && !kill_ring.empty();
  if (!continuing) {
    if (kill_ring.size() >= MAX_KILLS) {
      xfree(kill_ring.front());
      kill_ring.erase(kill_ring.begin());
    }
    kill_ring.push_back(text);
  } else {
    char *&last = kill_ring.back();
    if (cv_editing_mode == 0) {
      // vi: a kill right after a kill replaces the entry.
      xfree(last);
      last = text;
    } else {
      std::string joined = append ? std::string(last) + text : std::string(text) + last;
      xfree(last);
      xfree(text);
      last = _cv_savestring(joined.c_str());
    }
  }
  kill_index = static_cast<int>(kill_ring.size()) - 1;
}

int region_kill(int from, int to, bool delete_it)
{
  if (from != to) {
    char *text = cv_copy_text(from, to);
    if (delete_it)
      cv_delete_text(from, to);
    add_to_ring(text, from < to);
  }
  _cv_last_command_was_kill++;
  return 0;
}

} // namespace

int _cv_kill_ring_length(void)
{
  return static_cast<int>(kill_ring.size());
}

const char *_cv_kill_ring_entry(int index)
{
  return index >= 0 && index < static_cast<int>(kill_ring.size()) ? kill_ring[index] : nullptr;
}

void _cv_clear_kill_ring(void)
{
  for (char *s : kill_ring)
    xfree(s);
  kill_ring.clear();
  kill_index = 0;
}

int cv_kill_text(int from, int to)
{
  return region_kill(from, to, true);
}

int cv_set_retained_kills(int)
{
  return 0;
}

int cv_kill_line(int count, int key)
{
  if (count < 0)
    return cv_backward_kill_line(1, key);
  int orig = cv_point;
  cv_end_of_line(1, key);
  if (orig != cv_point)
    cv_kill_text(orig, cv_point);
  cv_point = orig;
  if (cv_editing_mode == 1)
    cv_mark = cv_point;
  return 0;
}

int cv_backward_kill_line(int count, int key)
{
  if (count < 0)
    return cv_kill_line(1, key);
  if (!cv_point) {
    cv_ding();
    return 0;
  }
  int orig = cv_point;
  cv_beg_of_line(1, key);
  if (cv_point != orig)
    cv_kill_text(orig, cv_point);
  if (cv_editing_mode == 1)
    cv_mark = cv_point;
  return 0;
}

int cv_kill_full_line(int, int)
{
  cv_begin_undo_group();
  cv_point = 0;
  cv_kill_text(cv_point, cv_end);
  cv_mark = 0;
  cv_end_undo_group();
  return 0;
}

int cv_kill_word(int count, int key)
{
  if (count < 0)
    return cv_backward_kill_word(-count, key);
  int orig = cv_point;
  cv_forward_word(count, key);
  if (cv_point != orig)
    cv_kill_text(orig, cv_point);
  cv_point = orig;
  if (cv_editing_mode == 1)
    cv_mark = cv_point;
  return 0;
}

int cv_backward_kill_word(int count, int key)
{
  if (count < 0)
    return cv_kill_word(-count, key);
  int orig = cv_point;
  cv_backward_word(count, key);
  if (cv_point != orig)
    cv_kill_text(orig, cv_point);
  if (cv_editing_mode == 1)
    cv_mark = cv_point;
  return 0;
}

static bool blank(int pos)
{
  return cv_line_buffer[pos] == ' ' || cv_line_buffer[pos] == '\t';
}

int cv_unix_word_rubout(int count, int)
{
  if (cv_point == 0) {
    cv_ding();
    return 0;
  }
  int orig = cv_point;
  if (count <= 0)
    count = 1;
  while (count--) {
    while (cv_point && blank(cv_point - 1))
      cv_point--;
    while (cv_point && !blank(cv_point - 1))
      cv_point--;
  }
  cv_kill_text(orig, cv_point);
  if (cv_editing_mode == 1)
    cv_mark = cv_point;
  return 0;
}

int cv_unix_line_discard(int, int)
{
  if (cv_point == 0) {
    cv_ding();
    return 0;
  }
  cv_kill_text(cv_point, 0);
  cv_point = 0;
  if (cv_editing_mode == 1)
    cv_mark = cv_point;
  return 0;
}

// The region needs a mark inside the line.
static bool region_valid(void)
{
  if (cv_mark >= 0 && cv_mark <= cv_end)
    return true;
  cv_ding();
  return false;
}

int cv_kill_region(int, int)
{
  if (!region_valid())
    return 0;
  int npoint = cv_point < cv_mark ? cv_point : cv_mark;
  region_kill(cv_point, cv_mark, true);
  cv_point = npoint;
  _cv_fix_point(1);
  return 0;
}

int cv_copy_region_to_kill(int, int)
{
  if (!region_valid())
    return 0;
  return region_kill(cv_point, cv_mark, false);
}

static int copy_word_as_kill(int count, int dir)
{
  int om = cv_mark, op = cv_point;
  if (dir > 0)
    cv_forward_word(count, 0);
  else
    cv_backward_word(count, 0);
  cv_mark = cv_point;
  if (dir > 0)
    cv_backward_word(count, 0);
  else
    cv_forward_word(count, 0);
  int r = region_kill(cv_point, cv_mark, false);
  cv_mark = om;
  cv_point = op;
  return r;
}

int cv_copy_forward_word(int count, int key)
{
  if (count < 0)
    return cv_copy_backward_word(-count, key);
  return copy_word_as_kill(count, 1);
}

int cv_copy_backward_word(int count, int key)
{
  if (count < 0)
    return cv_copy_forward_word(-count, key);
  return copy_word_as_kill(count, -1);
}

int cv_yank(int, int)
{
  if (kill_ring.empty())
    _cv_abort_internal();
  _cv_set_mark_at_pos(cv_point);
  cv_insert_text(kill_ring[kill_index]);
  return 0;
}

int cv_yank_pop(int, int)
{
  if ((cv_last_func != cv_yank_pop && cv_last_func != cv_yank) || kill_ring.empty())
    _cv_abort_internal();
  const char *entry = kill_ring[kill_index];
  int len = static_cast<int>(std::strlen(entry));
  int n = cv_point - len;
  if (n < 0 || std::strncmp(entry, cv_line_buffer + n, static_cast<size_t>(len)) != 0)
    _cv_abort_internal();
  cv_delete_text(n, cv_point);
  cv_point = n;
  kill_index--;
  if (kill_index < 0)
    kill_index = static_cast<int>(kill_ring.size()) - 1;
  cv_yank(1, 0);
  return 0;
}

static int yank_arg(int count, int ignore)
{
  int pos = where_history();
  history_entry *entry = nullptr;
  bool ok = true;
  for (int i = 0; i < ignore && ok; i++)
    ok = previous_history() != nullptr;
  if (ok)
    entry = previous_history();
  history_set_pos(pos);
  if (!entry) {
    cv_ding();
    return -1;
  }
  char *arg = history_arg_extract(count, count, entry->line);
  if (!arg || !*arg) {
    cv_ding();
    xfree(arg);
    return -1;
  }
  cv_begin_undo_group();
  _cv_set_mark_at_pos(cv_point);
  if (cv_editing_mode == 0) {
    cv_vi_append_mode(1, 0);
    cv_insert_text(" ");
  }
  cv_insert_text(arg);
  xfree(arg);
  cv_end_undo_group();
  return 0;
}

int cv_yank_nth_arg(int count, int)
{
  return yank_arg(count, 0);
}

int cv_yank_last_arg(int count, int)
{
  if (cv_last_func != cv_yank_last_arg) {
    history_skip = 0;
    last_arg_explicit = cv_explicit_arg;
    last_arg_count = count;
    skip_direction = 1;
  } else {
    if (undo_last_insert)
      cv_do_undo();
    if (count < 1)
      skip_direction = -skip_direction;
    history_skip += skip_direction;
    if (history_skip < 0)
      history_skip = 0;
  }
  int r = yank_arg(last_arg_explicit ? last_arg_count : '$', history_skip);
  undo_last_insert = r == 0;
  return r;
}

// ---- undo ----

void cv_add_undo(cv_undo_code what, int start, int end, char *text)
{
  cv_undo_entry *e = static_cast<cv_undo_entry *>(xmalloc(sizeof *e));
  e->what = what;
  e->start = start;
  e->end = end;
  e->text = text;
  e->next = cv_undo_list;
  cv_undo_list = e;
}

void cv_free_undo_list(void)
{
  while (cv_undo_list) {
    cv_undo_entry *e = cv_undo_list;
    cv_undo_list = e->next;
    xfree(e->text);
    xfree(e);
  }
}

static int translate_pos(int v)
{
  if (v == -1)
    return cv_point;
  if (v == -2)
    return cv_end;
  return v;
}

int cv_do_undo(void)
{
  if (!cv_undo_list)
    return 0;
  int waiting_for_begin = 0;
  do {
    _cv_doing_an_undo = 1;
    CV_SETSTATE(CV_STATE_UNDOING);
    cv_undo_entry *e = cv_undo_list;
    int start = translate_pos(e->start);
    int end = translate_pos(e->end);
    switch (e->what) {
    case UNDO_DELETE:
      cv_point = start;
      if (cv_point > cv_end)
        cv_point = cv_end;
      cv_insert_text(e->text);
      break;
    case UNDO_INSERT:
      cv_delete_text(start, end);
      cv_point = start;
      _cv_fix_point(0);
      break;
    case UNDO_END: waiting_for_begin++; break;
    case UNDO_BEGIN:
      if (waiting_for_begin)
        waiting_for_begin--;
      else
        cv_ding();
      break;
    }
    _cv_doing_an_undo = 0;
    CV_UNSETSTATE(CV_STATE_UNDOING);
    cv_undo_list = e->next;
    xfree(e->text);
    xfree(e);
  } while (waiting_for_begin && cv_undo_list);
  return 1;
}

int _cv_fix_last_undo_of_type(int type, int start, int end)
{
  for (cv_undo_entry *e = cv_undo_list; e; e = e->next)
    if (e->what == type) {
      e->start = start;
      e->end = end;
      return 0;
    }
  return 1;
}

int cv_begin_undo_group(void)
{
  cv_add_undo(UNDO_BEGIN, 0, 0, nullptr);
  _cv_undo_group_level++;
  return 0;
}

int cv_end_undo_group(void)
{
  cv_add_undo(UNDO_END, 0, 0, nullptr);
  _cv_undo_group_level--;
  return 0;
}

int cv_modifying(int start, int end)
{
  if (start > end)
    std::swap(start, end);
  if (start != end) {
    char *temp = cv_copy_text(start, end);
    cv_begin_undo_group();
    cv_add_undo(UNDO_DELETE, start, end, temp);
    cv_add_undo(UNDO_INSERT, start, end, nullptr);
    cv_end_undo_group();
  }
  return 0;
}

int cv_undo_command(int count, int)
{
  if (count < 0)
    return 0;
  while (count-- > 0) {
    if (!cv_do_undo()) {
      cv_ding();
      break;
    }
  }
  return 0;
}

int cv_revert_line(int, int)
{
  if (!cv_undo_list)
    cv_ding();
  else {
    while (cv_undo_list)
      cv_do_undo();
    if (cv_editing_mode == 0)
      cv_point = cv_mark = 0;
  }
  return 0;
}
