// Where keys come from (a pushed-back key, keyboard-macro text, the
// typeahead buffer, the terminal), reading with time-outs, and keyboard
// macro recording and playback.

#include "cordovan/cvprivate.h"
#include "cordovan/shell.h"

#include "utility/xmalloc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>
#include <string>
#include <vector>

// Supplies keys one at a time, and records and replays keyboard macros. cv_read_key asks its
// sources in a fixed order: the pending key, the text of a playing macro, the typeahead ring, then
// the terminal through cv_getc_function. With cv_event_hook set it alternates between running the
// hook and moving ready bytes into the ring. Playing macros nest: the current text and index are
// held in globals while interrupted ones wait on macro_stack.
char *cv_executing_macro;

namespace {

enum { IBUFFER_LEN = 511 };
unsigned char ibuffer[IBUFFER_LEN + 1];
// Positions run from 0 to 510; pop_index is the next key out and push_index the next free slot.
// Equal means empty, so one slot stays unused and 510 keys fit.
int push_index, pop_index;

int keyboard_input_timeout = 100000; // microseconds

int executing_macro_index;
struct saved_macro {
  char *text;
  int index;
};
std::vector<saved_macro> macro_stack;

char *current_macro;
int current_macro_size;
int current_macro_index;

int ibuffer_space(void)
{
  if (pop_index > push_index)
    return pop_index - push_index - 1;
  return IBUFFER_LEN - (push_index - pop_index) - 1;
}

bool cv_read_one_key(int *key)
{
  if (push_index == pop_index)
    return false;
  *key = ibuffer[pop_index++];
  if (pop_index >= IBUFFER_LEN)
    pop_index = 0;
  return true;
}

bool stuff_typeahead(int key)
{
  if (ibuffer_space() == 0)
    return false;
  // Stored as one byte, so a negative key cannot pass through the ring.
  ibuffer[push_index++] = static_cast<unsigned char>(key);
  if (push_index >= IBUFFER_LEN)
    push_index = 0;
  return true;
}

int input_fd(void)
{
  FILE *in = _cv_in_stream ? _cv_in_stream : (cv_instream ? cv_instream : stdin);
  return fileno(in);
}

int wait_readable(int fd, long usec)
{
  fd_set r, x;
  FD_ZERO(&r);
  FD_ZERO(&x);
  FD_SET(fd, &r);
  FD_SET(fd, &x);
  struct timeval tv;
  tv.tv_sec = usec / 1000000;
  tv.tv_usec = usec % 1000000;
  int n = select(fd + 1, &r, nullptr, &x, &tv);
  // An interrupted wait gets its signal work done here and then counts as nothing ready, like a
  // time-out.
  if (n < 0 && errno == EINTR)
    cv_check_signals();
  return n > 0;
}

// Gathers what the terminal has ready into the typeahead buffer: 1 when
// something was taken, 0 when nothing, -1 at end of input or an error.
int gather_typeahead(void)
{
  int fd = input_fd();
  if (!wait_readable(fd, keyboard_input_timeout))
    return 0;
  int chars_avail = 0;
  bool single = false;
  unsigned char direct = 0;
  // Where no byte count can be had, try one byte without blocking, and put the descriptor's flags
  // back before looking at the result. EIO is taken as end of input.
  if (ioctl(fd, FIONREAD, &chars_avail) < 0) {
    if (errno == EIO)
      return -1;
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ssize_t n = read(fd, &direct, 1);
    fcntl(fd, F_SETFL, flags);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return 0;
    if (n <= 0)
      return -1;
    chars_avail = 1;
    single = true;
  }
  if (chars_avail <= 0) {
    // Readable with nothing to read: end of input.
    return -1;
  }
  if (single)
    return stuff_typeahead(direct) ? 1 : 0;
  // Take input only into an empty buffer, so keys stay in order.
  if (push_index != pop_index)
    return 0;
  // What does not fit is left unread for a later call.
  int room = ibuffer_space();
  if (chars_avail > room)
    chars_avail = room;
  for (int i = 0; i < chars_avail; i++) {
    int c = (*cv_getc_function)(_cv_in_stream);
    // Keys already taken are reported first; the end of input shows up on a later call.
    if (c < 0)
      return i > 0 ? 1 : -1;
    stuff_typeahead(c);
  }
  return 1;
}

} // namespace

int cv_set_keyboard_input_timeout(int u)
{
  int old = keyboard_input_timeout;
  // A zero or negative value leaves the setting as it is.
  if (u > 0)
    keyboard_input_timeout = u;
  return old;
}

int _cv_input_available(void)
{
  return wait_readable(input_fd(), keyboard_input_timeout);
}

int _cv_input_queued(int t)
{
  int old = cv_set_keyboard_input_timeout(t);
  int r = _cv_input_available();
  cv_set_keyboard_input_timeout(old);
  return r;
}

// Whether a macro being played has a key left; a played-out macro stays
// current until the next read finds it empty.
static bool macro_key_left(void)
{
  if (cv_executing_macro && cv_executing_macro[executing_macro_index])
    return true;
  for (const saved_macro &m : macro_stack)
    if (m.text && m.text[m.index])
      return true;
  return false;
}

int _cv_more_input_ready(void)
{
  // Sources held in memory are checked first; the terminal is then polled without waiting.
  if (cv_pending_input > 0 || push_index != pop_index || macro_key_left())
    return 1;
  return wait_readable(input_fd(), 0);
}

int cv_getc(FILE *stream)
{
  int fd = fileno(stream ? stream : stdin);
  for (;;) {
    unsigned char c;
    // Reads the descriptor directly, past stdio buffering, so select() and FIONREAD still account
    // for each byte not yet taken.
    ssize_t n = read(fd, &c, 1);
    if (n == 1)
      return c;
    if (n == 0)
      return -1;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor in non-blocking mode is switched back, so that the next read waits instead of
      // spinning.
      if (sh_unset_nodelay_mode(fd) < 0)
        return -1;
      continue;
    }
    if (errno == EINTR) {
      // A caught signal: do its work now, then go on reading.
      cv_check_signals();
      continue;
    }
    return -1;
  }
}

int cv_read_key(void)
{
  // cv_end_kbd_macro uses this count to cut its own keys from the recording.
  cv_key_sequence_length++;
  int c;
  // About to wait for a key (the rest of a sequence, the key after a
  // prefix) with a redisplay still deferred: show the line first.
  if (_cv_redisplay_deferred() && !_cv_more_input_ready())
    _cv_finish_deferred_redisplay();
  // A stuffed end of input (-1) stays pending: the newline stuffed with it
  // ends this line, and the next line then sees the end of input.
  if (cv_pending_input > 0) {
    c = cv_pending_input;
    cv_clear_pending_input();
    return c;
  }
  if ((c = _cv_next_macro_key()) != 0)
    return static_cast<unsigned char>(c);
  if (!cv_event_hook) {
    if (cv_read_one_key(&c))
      return c;
    return (*cv_getc_function)(_cv_in_stream ? _cv_in_stream : cv_instream);
  }
  for (;;) {
    if (cv_read_one_key(&c))
      return c;
    // The hook may have removed itself on the last round; go on with a plain read.
    if (!cv_event_hook)
      return (*cv_getc_function)(_cv_in_stream ? _cv_in_stream : cv_instream);
    (*cv_event_hook)();
    // The hook may end the line; the newline gives the caller a key to finish on.
    if (cv_done)
      return NEWLINE;
    if (gather_typeahead() < 0) {
      cv_done = 1;
      return NEWLINE;
    }
  }
}

int cv_stuff_char(int key)
{
  if (ibuffer_space() == 0)
    return 0;
  // End of input does not fit in a byte, so it goes in as a newline plus a pending -1.
  if (key == -1) {
    key = NEWLINE;
    cv_pending_input = -1;
    CV_SETSTATE(CV_STATE_INPUT_PENDING);
  }
  stuff_typeahead(key);
  return 1;
}

int cv_execute_next(int key)
{
  // There is one slot: a second call before the next read replaces the first key.
  cv_pending_input = key;
  CV_SETSTATE(CV_STATE_INPUT_PENDING);
  return 0;
}

int cv_clear_pending_input(void)
{
  cv_pending_input = 0;
  CV_UNSETSTATE(CV_STATE_INPUT_PENDING);
  return 0;
}

int _cv_unget_char(int key)
{
  if (ibuffer_space() == 0)
    return 0;
  // Steps back, from 0 to 510 if need be, so the key comes out ahead of waiting typeahead.
  pop_index--;
  if (pop_index < 0)
    pop_index = IBUFFER_LEN - 1;
  ibuffer[pop_index] = static_cast<unsigned char>(key);
  return 1;
}

int _cv_any_typein(void)
{
  return push_index != pop_index;
}

void _cv_insert_typein(int c)
{
  std::string text(1, static_cast<char>(c));
  int key = 0;
  // Takes the run of waiting keys that are also plain inserts, so they go in with one call. The
  // first other key returns to the slot it just left.
  while (cv_read_one_key(&key)) {
    const cv_keymap_entry &e = _cv_keymap[key];
    if (e.type != CV_ISFUNC || e.function != cv_insert) {
      _cv_unget_char(key);
      break;
    }
    text += static_cast<char>(key);
  }
  cv_insert_text(text.c_str());
}

int _cv_read_mbchar(char *mbchar, int size)
{
  int len = 0;
  mbstate_t ps{};
  while (len < size) {
    CV_SETSTATE(CV_STATE_MORE_INPUT);
    int c = cv_read_key();
    CV_UNSETSTATE(CV_STATE_MORE_INPUT);
    if (c < 0)
      break;
    mbchar[len++] = static_cast<char>(c);
    // Each pass measures all bytes so far from a fresh state, so a copy is used. For é in UTF-8
    // the first byte gives -2 and the second ends the loop with length 2.
    mbstate_t tmp = ps;
    size_t r = std::mbrlen(mbchar, static_cast<size_t>(len), &tmp);
    if (r == static_cast<size_t>(-2))
      continue; // incomplete: read on
    break;      // complete, invalid, or NUL
  }
  return len;
}

int _cv_read_mbstring(int first, char *mb, int mlen)
{
  int c = first;
  std::memset(mb, 0, static_cast<size_t>(mlen));
  for (int i = 0; c >= 0 && i < mlen; i++) {
    mb[i] = static_cast<char>(c);
    mbstate_t ps{};
    if (_cv_get_char_len(mb, &ps) == -2) {
      CV_SETSTATE(CV_STATE_MORE_INPUT);
      c = cv_read_key();
      CV_UNSETSTATE(CV_STATE_MORE_INPUT);
    } else
      break;
  }
  // The last key read, negative if input ended inside the character.
  return c;
}

// ---- keyboard macros ----

void _cv_push_executing_macro(void)
{
  macro_stack.push_back(saved_macro{cv_executing_macro, executing_macro_index});
}

void _cv_pop_executing_macro(void)
{
  // The text is freed here, so a string given to _cv_with_macro_input must come from the allocator
  // and belongs to this code from then on.
  xfree(cv_executing_macro);
  cv_executing_macro = nullptr;
  executing_macro_index = 0;
  if (!macro_stack.empty()) {
    cv_executing_macro = macro_stack.back().text;
    executing_macro_index = macro_stack.back().index;
    macro_stack.pop_back();
  }
  if (!cv_executing_macro)
    CV_UNSETSTATE(CV_STATE_MACRO_INPUT);
}

void _cv_with_macro_input(char *string)
{
  if (cv_executing_macro)
    _cv_push_executing_macro();
  cv_executing_macro = string;
  executing_macro_index = 0;
  CV_SETSTATE(CV_STATE_MACRO_INPUT);
}

void cv_push_macro_input(char *macro)
{
  _cv_with_macro_input(macro);
}

int _cv_next_macro_key(void)
{
  // A finished or empty text is popped and the one it interrupted goes on: with "ab" stopped after
  // a, playing "x" gives a, x, b.
  while (cv_executing_macro) {
    int c = static_cast<unsigned char>(cv_executing_macro[executing_macro_index]);
    if (c) {
      executing_macro_index++;
      return c;
    }
    _cv_pop_executing_macro();
  }
  return 0;
}

void _cv_add_macro_char(int c)
{
  // Grows by 25 while keeping a byte for the terminator, so the 25th character already takes the
  // buffer to 50.
  if (current_macro_index + 1 >= current_macro_size) {
    current_macro_size += 25;
    current_macro = static_cast<char *>(xrealloc(current_macro, current_macro_size));
  }
  current_macro[current_macro_index++] = static_cast<char>(c);
  current_macro[current_macro_index] = '\0';
}

int _cv_kill_kbd_macro(void)
{
  xfree(current_macro);
  current_macro = nullptr;
  current_macro_size = current_macro_index = 0;
  xfree(cv_executing_macro);
  cv_executing_macro = nullptr;
  executing_macro_index = 0;
  CV_UNSETSTATE(CV_STATE_MACRO_DEFINING);
  return 0;
}

int cv_start_kbd_macro(int, int)
{
  if (CV_ISSTATE(CV_STATE_MACRO_DEFINING))
    _cv_abort_internal();
  // With an argument the old macro is replayed and new keys are added to its end; without one the
  // buffer is reused from the start.
  if (cv_explicit_arg && current_macro)
    _cv_with_macro_input(_cv_savestring(current_macro));
  else
    current_macro_index = 0;
  if (current_macro)
    current_macro[current_macro_index] = '\0';
  CV_SETSTATE(CV_STATE_MACRO_DEFINING);
  return 0;
}

int cv_end_kbd_macro(int count, int)
{
  if (!CV_ISSTATE(CV_STATE_MACRO_DEFINING))
    _cv_abort_internal();
  // Cuts all but the last key of the sequence that led here: after a two-key sequence, 5 recorded
  // characters become 4.
  current_macro_index -= cv_key_sequence_length - 1;
  if (current_macro_index < 0)
    current_macro_index = 0;
  if (current_macro)
    current_macro[current_macro_index] = '\0';
  CV_UNSETSTATE(CV_STATE_MACRO_DEFINING);
  // The keys already ran once while being recorded, so a count of 1 plays nothing more.
  return cv_call_last_kbd_macro(count - 1, 0);
}

int cv_call_last_kbd_macro(int count, int key)
{
  if (!current_macro)
    _cv_abort_internal();
  // A macro being recorded may not call itself; the last recorded character is dropped again.
  if (CV_ISSTATE(CV_STATE_MACRO_DEFINING)) {
    cv_ding();
    if (current_macro_index > 0)
      current_macro[--current_macro_index] = '\0';
    return 0;
  }
  (void)key;
  // Each play needs its own copy, since popping frees it. A count of 3 stacks three copies at
  // once.
  while (count-- > 0)
    _cv_with_macro_input(_cv_savestring(current_macro));
  return 0;
}
