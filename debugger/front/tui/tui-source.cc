// The source window: numbered lines of a source file.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "utility/xstrdup.h"
#include "debugger/base/utils.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-winsource.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/frame/frame.h"

// Fills the source window with numbered lines read straight from the file, and scrolls it.
// tui_set_source_content opens the file, seeks to the first wanted line through the symtab's line
// offsets, formats each row with tui_format_source_line and stores the part right of the
// horizontal offset. The status line's record, reached through locator(), decides which row is
// marked as the execution point and whether a file counts as displayed. Scrolling goes through
// print_source_lines instead of writing to the window here.
void tui_format_source_line(int line_no, const char *text, int tab_len, int max, char *out)
{
  std::string t;
  char num[24];
  snprintf(num, sizeof num, "%-6d", line_no);
  t = num;
  if (tab_len <= 0)
    tab_len = 8;
  // At least one blank follows the number, then more up to a tab stop, so the text starts on a
  // stop and its own tabs line up: with a tab length of 8, "12" is padded to 6 columns and the
  // text starts at column 8.
  do
    t += ' ';
  while (t.size() % tab_len != 0);
  for (const char *p = text; *p != '\0' && (int)t.size() < max; p++) {
    unsigned char c = (unsigned char)*p;
    if (c == '\t') {
      do
        t += ' ';
      while (t.size() % tab_len != 0);
    } else if (c < 32) {
      t += '^';
      t += (char)(c + 64);
    } else if (c == 127) {
      t += "^?";
    } else {
      t += (char)c;
    }
  }
  // A tab or a two-column pair such as "^A" can run past MAX in the loop, so the excess is cut
  // here. OUT needs room for MAX characters and the terminating null.
  if ((int)t.size() > max)
    t.resize(max > 0 ? max : 0);
  memcpy(out, t.c_str(), t.size() + 1);
}

static const tui_locator_record *locator(void)
{
  tui_gen_win_info *loc = tui_locator_win_info_ptr();
  return loc->content != nullptr ? &loc->content[0]->locator : nullptr;
}

static void close_fd(void *fd)
{
  close(*static_cast<int *>(fd));
}

int tui_set_source_content(symtab *s, int line_no, int noerror)
{
  tui_win_info *win = TUI_SRC_WIN;
  if (s == nullptr || s->filename == nullptr || win == nullptr)
    return 1;
  if (tui_alloc_source_buffer(win) != 0)
    return 1;
  int desc = open_source_file(s);
  if (desc < 0) {
    if (!noerror) {
      char *name = xstrprintf("%s:%d", s->filename, line_no);
      print_sys_errmsg(name, errno);
      xfree(name);
    }
    return 1;
  }
  cleanup *chain = make_cleanup(close_fd, &desc);
  if (s->line_charpos == nullptr)
    find_source_lines(s, desc);
  if (line_no < 1 || line_no > s->nlines) {
    do_cleanups(chain);
    printf_unfiltered("Line number %d out of range; %s has %d lines.\n", line_no, s->filename,
                      s->nlines);
    return 0;
  }
  if (lseek(desc, s->line_charpos[line_no - 1], SEEK_SET) < 0)
    perror_with_name(s->filename);
  // The stream gets a duplicate descriptor, so fclose and the cleanup each close their own. Both
  // share one file offset, so the seek above also positions the stream.
  FILE *stream = fdopen(dup(desc), "r");
  if (stream == nullptr)
    perror_with_name(s->filename);

  xfree(win->generic.title);
  win->generic.title = xstrdup(s->filename);
  xfree(win->detail.source_info.filename);
  win->detail.source_info.filename = xstrdup(s->filename);
  win->detail.source_info.start_line = line_no;

  const tui_locator_record *loc = locator();
  int n = tui_code_content_lines(win);
  int offset = win->detail.source_info.horizontal_offset;
  int width = win->detail.source_info.buffer_width;
  // Formatting must reach past the columns scrolled off to the left: width 80 and offset 10 give
  // 88 columns, of which the 78 from column 10 on fit between the borders.
  int max = win->generic.width + offset - 2;
  std::string raw;
  std::string text(max + 64, '\0');
  bool at_eof = false;
  for (int i = 0; i < n; i++) {
    raw.clear();
    if (!at_eof) {
      int c;
      while ((c = fgetc(stream)) != EOF && c != '\n' && c != '\r')
        raw += (char)c;
      // A last line without a newline is still shown; reading stops once the end of file comes
      // with nothing read.
      if (c == EOF)
        at_eof = raw.empty();
    }
    int cur = line_no + i;
    tui_format_source_line(cur, raw.c_str(), tui_default_tab_len(), max, text.data());
    tui_source_line &l = win->generic.content[i]->source;
    l.line_no = cur;
    l.addr = 0;
    l.is_exec_point =
        loc != nullptr && strcmp(loc->file_name, s->filename) == 0 && loc->line_no == cur;
    size_t len = strlen(text.c_str());
    const char *shown = (int)len > offset ? text.c_str() + offset : "";
    strncpy(l.line, shown, width - 1);
    l.line[width - 1] = '\0';
  }
  fclose(stream);
  do_cleanups(chain);
  win->generic.content_size = n;
  return 0;
}

void tui_show_symtab_source(symtab *s, int line, int noerror)
{
  if (TUI_SRC_WIN == nullptr)
    return;
  TUI_SRC_WIN->detail.source_info.horizontal_offset = 0;
  tui_update_source_window_as_is(TUI_SRC_WIN, s, line, 0, noerror);
}

int tui_source_is_displayed(const char *filename)
{
  const tui_locator_record *loc = locator();
  return TUI_SRC_WIN != nullptr && TUI_SRC_WIN->generic.content_in_use && loc != nullptr &&
         filename != nullptr && strcmp(loc->file_name, filename) == 0;
}

void tui_vertical_source_scroll(int direction, int n)
{
  tui_win_info *win = TUI_SRC_WIN;
  if (win == nullptr || win->generic.content == nullptr)
    return;
  symtab_and_line cursal = get_current_source_symtab_and_line();
  symtab *s = cursal.symtab;
  if (s == nullptr) {
    frame_info *fi = deprecated_selected_frame;
    if (fi == nullptr)
      return;
    s = find_pc_symtab(get_frame_pc(fi));
    if (s == nullptr)
      return;
  }
  int first = win->detail.source_info.start_line;
  int line;
  if (direction == 0) {
    line = first + n;
    if (s->nlines > 0 && line > s->nlines)
      line = first;
  } else {
    line = first - n;
    if (line < 1)
      line = 1;
  }
  // Listing the one line reaches the window through the text UI's output.
  print_source_lines(s, line, line + 1, 0);
}
