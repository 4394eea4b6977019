// The history list, its numbering and limit, the history file and the
// plain searches that the expansion and the editor's search commands use.

#include "cordovan/history.h"
#include "cordovan/shell.h"

#include "utility/xmalloc.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Keeps the entered lines in a growable array of pointers with a null slot after the last one, and
// a current position from 0 to history_length, where the highest value means past the newest
// entry. An entry's number is its index plus history_base, and the base rises when the limit
// pushes old entries out. Reading a file feeds its lines through add_history and so obeys the
// limit, while saving joins entries into one string before the file is touched. Searches start at
// the position and move it onto the match.
int history_base = 1;
int history_length;
int history_max_entries;
int max_input_history;

static history_entry **history_entries;
static int history_capacity;
static int history_offset;
static bool history_stifled;

enum { HISTORY_GROW = 50 };

static history_entry *make_entry(const char *line, void *data)
{
  history_entry *e = static_cast<history_entry *>(xmalloc(sizeof *e));
  e->line = savestring(line, std::strlen(line));
  e->data = data;
  return e;
}

// Hands the data pointer back because the entry does not own it; releasing it is up to the caller.
void *free_history_entry(history_entry *entry)
{
  if (!entry)
    return nullptr;
  void *data = entry->data;
  xfree(entry->line);
  xfree(entry);
  return data;
}

void using_history(void)
{
  history_offset = history_length;
}

history_state *history_get_history_state(void)
{
  // Holds the live array pointer, which add_history may move, so the snapshot goes stale when the
  // list changes. The base and the limit are not part of it.
  history_state *s = static_cast<history_state *>(xmalloc(sizeof *s));
  s->entries = history_entries;
  s->offset = history_offset;
  s->length = history_length;
  s->size = history_capacity;
  s->flags = history_stifled ? HS_STIFLED : 0;
  return s;
}

void history_set_history_state(const history_state *state)
{
  // Adopts the array without freeing the current one. The size must be its true capacity, since
  // add_history goes by it when deciding to grow.
  history_entries = state->entries;
  history_offset = state->offset;
  history_length = state->length;
  history_capacity = state->size;
  if (state->flags & HS_STIFLED)
    history_stifled = true;
}

int where_history(void)
{
  return history_offset;
}

int history_set_pos(int pos)
{
  // POS may equal history_length, the place after the newest entry. Without a list even 0 is
  // refused.
  if (pos < 0 || pos > history_length || !history_entries)
    return 0;
  history_offset = pos;
  return 1;
}

history_entry **history_list(void)
{
  return history_entries;
}

history_entry *current_history(void)
{
  if (!history_entries || history_offset >= history_length)
    return nullptr;
  return history_entries[history_offset];
}

history_entry *previous_history(void)
{
  if (history_offset == 0 || !history_entries)
    return nullptr;
  return history_entries[--history_offset];
}

history_entry *next_history(void)
{
  if (!history_entries || history_offset >= history_length)
    return nullptr;
  // Stepping off the newest entry still moves the position to the end, though the result is null.
  ++history_offset;
  return history_offset < history_length ? history_entries[history_offset] : nullptr;
}

history_entry *history_get(int number)
{
  long index = static_cast<long>(number) - history_base;
  if (!history_entries || index < 0 || index >= history_length)
    return nullptr;
  return history_entries[index];
}

int history_total_bytes(void)
{
  long total = 0;
  for (int i = 0; i < history_length; i++)
    total += static_cast<long>(std::strlen(history_entries[i]->line));
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void add_history(const char *line)
{
  // At the limit the oldest entry makes room and the base goes up by one, so the others keep their
  // numbers. With a limit of 3 and numbers 1 to 3, the new line becomes 4 and 1 is gone. A limit
  // of 0 drops the line.
  if (history_stifled && history_length == history_max_entries) {
    if (history_max_entries == 0)
      return;
    free_history_entry(history_entries[0]);
    std::memmove(history_entries, history_entries + 1,
                 (history_length - 1) * sizeof *history_entries);
    history_base++;
  } else {
    if (!history_entries) {
      history_capacity = HISTORY_GROW;
      history_entries =
          static_cast<history_entry **>(xcalloc(history_capacity, sizeof *history_entries));
    } else if (history_length >= history_capacity - 1) {
      // Grows one entry early to keep room for the null slot: with 50 slots, adding the 50th entry
      // brings the step to 100.
      history_capacity += HISTORY_GROW;
      history_entries = static_cast<history_entry **>(
          xrealloc(history_entries, history_capacity * sizeof *history_entries));
    }
    history_length++;
  }
  // The position is not moved; using_history puts it past the new entry.
  history_entries[history_length - 1] = make_entry(line ? line : "", nullptr);
  history_entries[history_length] = nullptr;
}

history_entry *replace_history_entry(int index, const char *line, void *data)
{
  if (index < 0 || index >= history_length)
    return nullptr;
  history_entry *old = history_entries[index];
  history_entries[index] = make_entry(line ? line : "", data);
  return old;
}

history_entry *remove_history(int index)
{
  if (index < 0 || index >= history_length)
    return nullptr;
  history_entry *old = history_entries[index];
  // The count takes in the null slot: with five entries, removing index 2 moves entries 3 and 4
  // and the null.
  std::memmove(history_entries + index, history_entries + index + 1,
               (history_length - index) * sizeof *history_entries);
  // The base stays, so entries behind INDEX have their numbers lowered by one, unlike in
  // stifle_history.
  history_length--;
  if (history_offset > history_length)
    history_offset = history_length;
  return old;
}

void stifle_history(int max)
{
  if (max < 0)
    max = 0;
  if (history_length > max) {
    // With ten entries and a limit of 3, seven are freed, the last three move to the front and the
    // base rises by 7.
    int drop = history_length - max;
    for (int i = 0; i < drop; i++)
      free_history_entry(history_entries[i]);
    std::memmove(history_entries, history_entries + drop, max * sizeof *history_entries);
    history_entries[max] = nullptr;
    history_length = max;
    // The kept entries keep their numbers, as when add_history drops the
    // oldest one.
    history_base += drop;
    if (history_offset > history_length)
      history_offset = history_length;
  }
  history_stifled = true;
  max_input_history = history_max_entries = max;
}

int unstifle_history(void)
{
  if (history_stifled) {
    history_stifled = false;
    // The sign tells whether a limit was in force; the value itself stays stored either way.
    return history_max_entries;
  }
  return -history_max_entries;
}

int history_is_stifled(void)
{
  return history_stifled;
}

void clear_history(void)
{
  for (int i = 0; i < history_length; i++) {
    free_history_entry(history_entries[i]);
    history_entries[i] = nullptr;
  }
  // The array, its capacity, the base and the limit are kept.
  history_length = history_offset = 0;
}

// ---- the history file ----

static std::string history_filename(const char *filename)
{
  if (filename)
    return filename;
  const char *home = sh_get_env_value("HOME");
  return std::string(home ? home : ".") + "/.history";
}

int read_history_range(const char *filename, int from, int to)
{
  std::string buf;
  int err = sh_read_file(history_filename(filename).c_str(), false, buf);
  if (err)
    return err;
  size_t pos = 0;
  int count = 0;
  for (;;) {
    // FROM is included and TO is not, counting from 0: 2 and 5 cover the third to the fifth line.
    // Empty lines count but are not added. A negative TO reads to the end.
    if (to >= 0 && count >= to)
      break;
    size_t nl = buf.find('\n', pos);
    if (nl == std::string::npos)
      break; // an unterminated last line is not a whole entry
    if (count >= from && nl > pos)
      add_history(buf.substr(pos, nl - pos).c_str());
    count++;
    pos = nl + 1;
  }
  return 0;
}

int read_history(const char *filename)
{
  return read_history_range(filename, 0, -1);
}

// Writes all of DATA to FD; 0 or an errno value (EIO for a write that
// stopped short without saying why).
static int write_all(int fd, const char *data, size_t len)
{
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (n == 0)
      return EIO;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return 0;
}

// Replaces NAME by DATA without a window in which the old contents are
// gone and the new ones not yet written: the data goes to a temporary file
// in the same directory, which is then renamed over NAME.  On any failure
// the old file is left untouched.
static int replace_file_contents(const std::string &given, const std::string &data)
{
  // A history file that is a symbolic link stays one: the file it points
  // to is replaced.
  std::string name = given;
  struct stat lst;
  if (lstat(given.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char *real = realpath(given.c_str(), nullptr);
    if (real) {
      name = real;
      free(real);
    }
  }
  // The same directory means the same file system, which rename needs. mkstemp fills in the six
  // X's in place, hence the writable copy.
  std::string tmp = name + ".XXXXXX";
  std::vector<char> path(tmp.begin(), tmp.end());
  path.push_back('\0');
  int fd = mkstemp(path.data());
  if (fd < 0)
    return errno;
  // The new file gets this mode whatever the old one had.
  int err = fchmod(fd, 0600) < 0 ? errno : 0;
  if (!err)
    err = write_all(fd, data.data(), data.size());
  // close can report a delayed write error, so it is checked before the rename. An earlier error
  // takes precedence.
  if (close(fd) < 0 && !err)
    err = errno;
  if (!err && rename(path.data(), name.c_str()) < 0)
    err = errno;
  if (err)
    unlink(path.data());
  return err;
}

static std::string newest_lines(int count)
{
  // Clamped at both ends: a large COUNT means all entries, a negative one none. With ten entries,
  // 3 takes indexes 7 to 9.
  if (count > history_length)
    count = history_length;
  if (count < 0)
    count = 0;
  std::string out;
  for (int i = history_length - count; i < history_length; i++) {
    out += history_entries[i]->line;
    out += '\n';
  }
  return out;
}

int write_history(const char *filename)
{
  std::string data;
  try {
    // Built in full before the file is touched, so running out of memory returns ENOMEM and leaves
    // the file as it was.
    data = newest_lines(history_length);
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
  return replace_file_contents(history_filename(filename), data);
}

int append_history(int count, const char *filename)
{
  std::string data;
  try {
    data = newest_lines(count);
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
  // Without O_CREAT the file has to exist already. O_APPEND puts each write at the current end,
  // even if another process has added lines meanwhile.
  int fd = open(history_filename(filename).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0)
    return errno;
  int err = write_all(fd, data.data(), data.size());
  if (close(fd) < 0 && !err)
    err = errno;
  return err;
}

int history_truncate_file(const char *filename, int lines)
{
  std::string name = history_filename(filename);
  std::string buf;
  int err = sh_read_file(name.c_str(), true, buf);
  if (err || buf.empty())
    return err;
  if (lines <= 0)
    return replace_file_contents(name, "");
  // Walk back over LINES newlines, then on to the newline before them.
  long i = static_cast<long>(buf.size()) - 1;
  // The final newline ends the last line and is not counted. For "a\nb\nc\n" and two lines, the
  // scan stops at the newline after "a", and "b\nc\n" is kept.
  if (buf[i] == '\n')
    i--;
  for (int seen = 0; i >= 0; i--)
    if (buf[i] == '\n' && ++seen == lines)
      break;
  if (i < 0)
    return 0; // the file has no more than LINES lines
  return replace_file_contents(name, buf.substr(static_cast<size_t>(i) + 1));
}

// ---- searching ----

static int history_search_common(const char *text, int direction, bool anchored)
{
  // The result is the offset of the match within its line, or -1 with the position unchanged.
  // Empty text counts as not found.
  if (!text || !*text || !history_entries || history_length == 0)
    return -1;
  if (history_offset >= history_length && direction >= 0)
    return -1;
  size_t tlen = std::strlen(text);
  // From the end, a backward search begins with the newest entry. Otherwise the entry at the
  // position is examined too, so a caller who wants the next match has to move first.
  int i = history_offset >= history_length ? history_length - 1 : history_offset;
  for (; i >= 0 && i < history_length; i += direction < 0 ? -1 : 1) {
    const char *line = history_entries[i]->line;
    size_t llen = std::strlen(line);
    // Skipping shorter lines also keeps llen - tlen from wrapping around.
    if (llen < tlen)
      continue;
    if (anchored) {
      if (std::strncmp(line, text, tlen) == 0) {
        history_offset = i;
        return 0;
      }
      continue;
    }
    if (direction < 0) {
      // Scans from the right, so "foo" in "foo bar foo" is found at 8, while the forward branch
      // finds it at 0. P is signed so that the loop can end below zero.
      for (long p = static_cast<long>(llen - tlen); p >= 0; p--)
        if (std::strncmp(line + p, text, tlen) == 0) {
          history_offset = i;
          return static_cast<int>(p);
        }
    } else {
      for (size_t p = 0; p + tlen <= llen; p++)
        if (std::strncmp(line + p, text, tlen) == 0) {
          history_offset = i;
          return static_cast<int>(p);
        }
    }
  }
  return -1;
}

int history_search(const char *text, int direction)
{
  return history_search_common(text, direction, false);
}

int history_search_prefix(const char *text, int direction)
{
  return history_search_common(text, direction, true);
}

int history_search_pos(const char *text, int direction, int start)
{
  // The result is the index of the matching entry, not an offset in its line, and the position is
  // put back afterwards.
  int old = history_offset;
  history_set_pos(start);
  int r = history_search(text, direction);
  int found = r == -1 ? -1 : history_offset;
  history_offset = old;
  return found;
}
