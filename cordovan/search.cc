// History searches: incremental, non-incremental and prefix searches.

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"

#include "utility/xmalloc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

char *noninc_search_string;
int noninc_history_pos;

std::string prefix_search_string;
int prefix_search_len;
int prefix_search_pos;
std::string prefix_prev_line;
bool prefix_have_prev;

std::string last_isearch_string;
bool have_last_isearch;

// Makes history entry at POS the line being edited.
void make_history_line_current(history_entry *entry)
{
  cv_replace_line(entry->line, 0);
  cv_undo_list = static_cast<cv_undo_entry *>(entry->data);
  if (_cv_saved_line_for_history)
    _cv_free_history_entry(_cv_saved_line_for_history);
  _cv_saved_line_for_history = nullptr;
}

int noninc_search_from_pos(const char *string, int pos, int dir)
{
  if (pos < 0)
    return -1;
  int old = where_history();
  if (history_set_pos(pos) == 0)
    return -1;
  CV_SETSTATE(CV_STATE_SEARCH);
  int r = *string == '^' ? history_search_prefix(string + 1, dir) : history_search(string, dir);
  CV_UNSETSTATE(CV_STATE_SEARCH);
  int found = r != -1 ? where_history() : -1;
  history_set_pos(old);
  return found;
}

int noninc_dosearch(const char *string, int dir)
{
  if (!string || !*string || noninc_history_pos < 0) {
    cv_ding();
    return 0;
  }
  int pos = noninc_search_from_pos(string, noninc_history_pos + dir, dir);
  if (pos == -1) {
    cv_maybe_unsave_line();
    cv_clear_message();
    cv_point = 0;
    cv_ding();
    return 0;
  }
  noninc_history_pos = pos;
  int oldpos = where_history();
  history_set_pos(noninc_history_pos);
  history_entry *entry = current_history();
  if (cv_editing_mode != 0)
    history_set_pos(oldpos);
  make_history_line_current(entry);
  cv_point = 0;
  cv_mark = cv_end;
  cv_clear_message();
  return 1;
}

void abandon_noninc(int saved_point, int saved_mark, bool bell)
{
  cv_free_undo_list();
  cv_maybe_unsave_line();
  cv_clear_message();
  cv_point = saved_point;
  cv_mark = saved_mark;
  cv_restore_prompt();
  CV_UNSETSTATE(CV_STATE_NONINC_SEARCH);
  if (bell)
    cv_ding();
}

int noninc_search(int dir, int pchar)
{
  // The line's undo records stay with the saved line; the search text is
  // edited with records of its own, freed when the text is done with.
  cv_maybe_save_line();
  cv_undo_list = nullptr;
  int saved_point = cv_point, saved_mark = cv_mark;
  cv_line_buffer[0] = '\0';
  cv_end = cv_point = 0;
  char *p = _cv_make_prompt_for_search(pchar ? pchar : ':');
  cv_message("%s", p);
  xfree(p);
  CV_SETSTATE(CV_STATE_NONINC_SEARCH);
  noninc_history_pos = where_history();
  for (;;) {
    char mb[16] = {0};
    CV_SETSTATE(CV_STATE_MORE_INPUT);
    int c = cv_read_key();
    CV_UNSETSTATE(CV_STATE_MORE_INPUT);
    if (c >= 0x80 && _cv_multibyte())
      c = _cv_read_mbstring(c, mb, static_cast<int>(MB_CUR_MAX));
    if (c < 0 || c == 0 || c == CTRL('J') || c == CTRL('M'))
      break;
    if (c == CTRL('H') || c == RUBOUT) {
      if (cv_point == 0) {
        abandon_noninc(saved_point, saved_mark, false);
        return 1;
      }
      _cv_rubout_char(1, c);
    } else if (c == CTRL('W'))
      cv_unix_word_rubout(1, c);
    else if (c == CTRL('U'))
      cv_unix_line_discard(1, c);
    else if (c == CTRL('C') || c == CTRL('G')) {
      abandon_noninc(saved_point, saved_mark, true);
      return -1;
    } else if (mb[0])
      cv_insert_text(mb);
    else
      _cv_insert_char(1, c);
    (*cv_redisplay_function)();
  }
  cv_free_undo_list();
  cv_mark = saved_mark;
  if (cv_point == 0 && cv_end == 0) {
    if (!noninc_search_string) {
      cv_ding();
      cv_restore_prompt();
      CV_UNSETSTATE(CV_STATE_NONINC_SEARCH);
      return -1;
    }
  } else {
    noninc_history_pos = where_history();
    xfree(noninc_search_string);
    noninc_search_string = _cv_savestring(cv_line_buffer);
  }
  cv_restore_prompt();
  noninc_dosearch(noninc_search_string, dir);
  CV_UNSETSTATE(CV_STATE_NONINC_SEARCH);
  return 0;
}

} // namespace

int cv_noninc_forward_search(int, int key)
{
  return noninc_search(1, key == '?' ? '?' : 0);
}

int cv_noninc_reverse_search(int, int key)
{
  return noninc_search(-1, key == '/' ? '/' : 0);
}

int cv_noninc_forward_search_again(int, int)
{
  if (!noninc_search_string) {
    cv_ding();
    return -1;
  }
  noninc_dosearch(noninc_search_string, 1);
  return 0;
}

int cv_noninc_reverse_search_again(int, int)
{
  if (!noninc_search_string) {
    cv_ding();
    return -1;
  }
  noninc_dosearch(noninc_search_string, -1);
  return 0;
}

// ---- prefix searches ----

static int prefix_search(int count, int dir)
{
  if (count == 0)
    return 0;
  if (cv_last_func != cv_history_search_forward && cv_last_func != cv_history_search_backward) {
    prefix_search_pos = where_history();
    prefix_search_len = cv_point;
    prefix_have_prev = false;
    prefix_search_string = "^" + std::string(cv_line_buffer, static_cast<size_t>(cv_point));
    _cv_free_saved_history_line();
  }
  if (prefix_search_len == 0)
    return dir < 0 ? cv_get_previous_history(count, 0) : cv_get_next_history(count, 0);
  if (count < 0) {
    count = -count;
    dir = -dir;
  }
  cv_maybe_save_line();
  int found_pos = -1;
  int pos = prefix_search_pos;
  while (count > 0) {
    int p = noninc_search_from_pos(prefix_search_string.c_str(), pos + dir, dir);
    if (p == -1)
      break;
    pos = p;
    history_entry *e = history_get(history_base + p);
    if (prefix_have_prev && e && prefix_prev_line == e->line)
      continue;
    prefix_prev_line = e ? e->line : "";
    prefix_have_prev = true;
    found_pos = p;
    prefix_search_pos = p;
    count--;
  }
  if (found_pos < 0) {
    cv_maybe_unsave_line();
    cv_ding();
    cv_point = prefix_search_len;
    cv_mark = cv_end;
    return 1;
  }
  history_set_pos(found_pos);
  make_history_line_current(current_history());
  cv_point = prefix_search_len;
  cv_mark = cv_end;
  return 0;
}

int cv_history_search_forward(int count, int)
{
  return prefix_search(count, 1);
}

int cv_history_search_backward(int count, int)
{
  return prefix_search(count, -1);
}

// ---- incremental search ----

namespace {

enum isearch_action {
  IS_INSERT,
  IS_AGAIN,
  IS_SWITCH,
  IS_DELETE,
  IS_ABORT,
  IS_YANK_WORD,
  IS_YANK_LINE
};

void show_isearch_message(const std::string &text, bool reverse, bool failed)
{
  std::string m = "(";
  if (failed)
    m += "failed ";
  if (reverse)
    m += "reverse-";
  m += "i-search)`" + text + "': ";
  cv_message("%s", m.c_str());
}

int isearch(int direction)
{
  CV_SETSTATE(CV_STATE_INC_SEARCH);
  int orig_point = cv_point, orig_mark = cv_mark;
  int orig_line = where_history();
  bool reverse = direction < 0;
  cv_maybe_replace_line();

  int hlen = history_length;
  std::vector<std::string> lines;
  for (int i = 0; i < hlen; i++)
    lines.emplace_back(history_get(history_base + i)->line);
  lines.emplace_back(_cv_saved_line_for_history
                         ? _cv_saved_line_for_history->line
                         : std::string(cv_line_buffer, static_cast<size_t>(cv_end)));
  int last = static_cast<int>(lines.size()) - 1;

  cv_save_prompt();
  std::string text;
  std::string prev_found;
  bool have_prev = false;
  show_isearch_message(text, reverse, false);

  int i = orig_line; // index into lines
  std::string sline(cv_line_buffer, static_cast<size_t>(cv_end));
  int sline_index = cv_point;
  int last_found_line = orig_line;
  const std::string terminators =
      _cv_isearch_terminators ? _cv_isearch_terminators : std::string("\033\n");

  for (;;) {
    char mb[16] = {0};
    CV_SETSTATE(CV_STATE_MORE_INPUT);
    int c = cv_read_key();
    CV_UNSETSTATE(CV_STATE_MORE_INPUT);
    if (c < 0)
      break;
    if (c >= 0x80 && _cv_multibyte())
      _cv_read_mbstring(c, mb, static_cast<int>(MB_CUR_MAX));
    isearch_action action = IS_INSERT;
    const cv_keymap_entry &e = _cv_keymap[c];
    if (e.type == CV_ISFUNC && e.function == cv_reverse_search_history)
      action = reverse ? IS_AGAIN : IS_SWITCH;
    else if (e.type == CV_ISFUNC && e.function == cv_forward_search_history)
      action = !reverse ? IS_AGAIN : IS_SWITCH;
    else if (e.type == CV_ISFUNC && e.function == cv_rubout)
      action = IS_DELETE;
    else if (c == CTRL('G'))
      action = IS_ABORT;
    else if (c == CTRL('W'))
      action = IS_YANK_WORD;
    else if (c == CTRL('Y'))
      action = IS_YANK_LINE;

    if (action == IS_INSERT && terminators.find(static_cast<char>(c)) != std::string::npos) {
      if (c == ESC && _cv_input_available())
        cv_execute_next(ESC);
      break;
    }
    bool wide = _cv_multibyte() && std::strlen(mb) > 1;
    if (action == IS_INSERT && !wide && (c < 0x20 || c == RUBOUT || c >= 0x80)) {
      // Another command key: end the search and run it on the line.
      cv_execute_next(c);
      break;
    }

    switch (action) {
    case IS_AGAIN:
      if (text.empty()) {
        if (have_last_isearch) {
          text = last_isearch_string;
          show_isearch_message(text, reverse, false);
        } else
          continue;
      } else if (reverse)
        sline_index--;
      else if (sline_index >= static_cast<int>(sline.size())) {
        cv_ding();
        continue;
      } else
        sline_index++;
      break;
    case IS_SWITCH:
      reverse = !reverse;
      direction = -direction;
      break;
    case IS_DELETE:
      if (text.empty()) {
        cv_ding();
        continue;
      }
      text.pop_back();
      break;
    case IS_ABORT: {
      history_set_pos(orig_line);
      cv_replace_line(lines[orig_line < last ? orig_line : last].c_str(), 0);
      if (orig_line >= last && _cv_saved_line_for_history)
        cv_replace_line(_cv_saved_line_for_history->line, 0);
      cv_point = orig_point;
      cv_mark = orig_mark;
      cv_restore_prompt();
      cv_clear_message();
      CV_UNSETSTATE(CV_STATE_INC_SEARCH);
      cv_ding();
      return 0;
    }
    case IS_YANK_WORD: {
      size_t from = static_cast<size_t>(cv_point) + text.size();
      if (from >= sline.size() || !cv_alphabetic(static_cast<unsigned char>(sline[from]))) {
        cv_ding();
        continue;
      }
      while (from < sline.size() && cv_alphabetic(static_cast<unsigned char>(sline[from])))
        text += sline[from++];
      break;
    }
    case IS_YANK_LINE: {
      size_t from = static_cast<size_t>(cv_point) + text.size();
      if (from >= sline.size()) {
        cv_ding();
        continue;
      }
      text += sline.substr(from);
      break;
    }
    case IS_INSERT:
      if (mb[0])
        text += mb;
      else
        text += static_cast<char>(c);
      break;
    }

    // Search from the current line and index.
    bool found = false;
    int tl = static_cast<int>(text.size());
    for (;;) {
      int sl = static_cast<int>(sline.size());
      if (reverse) {
        if (sline_index > sl - tl)
          sline_index = sl - tl;
        for (; sline_index >= 0; sline_index--)
          if (sline.compare(static_cast<size_t>(sline_index), static_cast<size_t>(tl), text) == 0) {
            found = true;
            break;
          }
      } else {
        if (sline_index < 0)
          sline_index = 0;
        for (; sline_index <= sl - tl; sline_index++)
          if (sline.compare(static_cast<size_t>(sline_index), static_cast<size_t>(tl), text) == 0) {
            found = true;
            break;
          }
      }
      if (found)
        break;
      // Next line in the direction, skipping repeats and short lines.
      for (;;) {
        i += reverse ? -1 : 1;
        if (i < 0 || i > last)
          break;
        if (have_prev && lines[i] == prev_found)
          continue;
        if (static_cast<int>(lines[i].size()) < tl)
          continue;
        break;
      }
      if (i < 0 || i > last)
        break;
      sline = lines[i];
      sline_index = reverse ? static_cast<int>(sline.size()) - tl : 0;
    }
    if (!found) {
      cv_ding();
      i = last_found_line;
      sline = lines[i];
      sline_index = cv_point;
      show_isearch_message(text, reverse, true);
      continue;
    }
    prev_found = lines[i];
    have_prev = true;
    last_found_line = i;
    cv_replace_line(sline.c_str(), 0);
    cv_point = sline_index;
    show_isearch_message(text, reverse, false);
  }

  // Finish: move the history to the found line.
  int found_point = cv_point;
  cv_replace_line(lines[orig_line < last ? orig_line : last].c_str(), 0);
  cv_restore_prompt();
  if (!text.empty()) {
    last_isearch_string = text;
    have_last_isearch = true;
  }
  int dist = last_found_line - orig_line;
  if (dist < 0)
    cv_get_previous_history(-dist, 0);
  else if (dist > 0)
    cv_get_next_history(dist, 0);
  if (found_point >= 0 && found_point <= cv_end)
    cv_point = found_point;
  else
    cv_point = last_found_line == orig_line ? orig_point : cv_end;
  cv_mark = orig_mark;
  cv_clear_message();
  CV_UNSETSTATE(CV_STATE_INC_SEARCH);
  return 0;
}

} // namespace

int cv_reverse_search_history(int count, int)
{
  return isearch(count < 0 ? 1 : -1);
}

int cv_forward_search_history(int count, int)
{
  return isearch(count < 0 ? -1 : 1);
}
