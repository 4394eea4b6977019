// The text UI's terminal input and output.  While the windows are on,
// the debugger's output streams print into the command window, the line
// editor reads its keys from that window and draws its line there, and
// what the editor itself writes is caught in a pipe and copied into the
// window.  Keys meant for the focused code or register window scroll it.

#include "debugger/front/tui/tui-io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cordovan/cordovan.h"
#include "debugger/base/io/event-loop.h"
#include "debugger/base/ui/cli-out.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-hooks.h"
#include "debugger/front/tui/tui-file.h"
#include "debugger/front/tui/tui-out.h"
#include "debugger/front/tui/tui-win.h"
#include "debugger/front/tui/tui.h"
#include "debugger/front/tui/tui-wingeneral.h"

#define NCURSES_NOMACROS
#include <curses.h>

ui_out *tui_out;
ui_out *tui_old_uiout;

static ui_file *tui_stdout;
static ui_file *tui_stderr;

// What the windows replace while they are on.
static cv_voidfunc_t *saved_redisplay;
static cv_vintfunc_t *saved_prep_term;
static cv_voidfunc_t *saved_deprep_term;
static cv_getc_func_t *saved_getc;
static FILE *saved_outstream;
static int saved_echoing;
static cv_compdisp_func_t *saved_display_matches;
static ui_file *saved_stdout;
static ui_file *saved_stderr;

static std::string saved_prompt;
// The input line and point as the redisplay last drew them.
static std::string shown_line;
static int shown_point = -1;
static int editor_pipe[2] = {-1, -1};
static FILE *editor_out;
static int skip_state = -1;

// Signals noted by the handlers, acted on from the event loop.
static volatile sig_atomic_t cont_pending, winch_pending;
static int signal_pipe[2] = {-1, -1};

static WINDOW *cmd_window(void)
{
  return TUI_CMD_WIN != nullptr ? static_cast<WINDOW *>(TUI_CMD_WIN->generic.handle) : nullptr;
}

// ---------------------------------------------------------------------
// Output.

std::string tui_filter_annotations(const char *output, int *skip)
{
  std::string shown;
  for (const char *p = output; *p != '\0'; p++) {
    char c = *p;
    if (c == '\032') {
      (*skip)++;
    } else if (*skip == 1) {
      if (c == '\n')
        *skip = -1;
    } else {
      *skip = -1;
      shown += c;
    }
  }
  return shown;
}

void tui_puts(const char *text)
{
  WINDOW *w = cmd_window();
  if (w == nullptr) {
    fputs(text, stdout);
    return;
  }
  std::string shown = tui_filter_annotations(text, &skip_state);
  for (char c : shown)
    waddch(w, (unsigned char)c);
  tui_command_info &ci = TUI_CMD_WIN->detail.command_info;
  getyx(w, ci.cur_line, ci.curch);
  ci.start_line = ci.cur_line;
  ci.start_col = ci.curch;
  wrefresh(w);
  fflush(stdout);
}

void tui_redisplay_cordovan(void)
{
  WINDOW *w = cmd_window();
  if (w == nullptr)
    return;
  // The pager's prompt is shown and answered in any key mode; the mode
  // comes back with the next line.
  bool pager = tui_pager_waiting();
  if (tui_current_key_mode == KEY_MODE_ONE_COMMAND && cv_end == 0 && !pager)
    tui_set_key_mode(KEY_MODE_SINGLE);
  const char *prompt =
      tui_current_key_mode == KEY_MODE_SINGLE && !pager ? "" : saved_prompt.c_str();
  tui_command_info &ci = TUI_CMD_WIN->detail.command_info;
  int c_line = -1, c_pos = -1;
  int prev_col = ci.start_col, height = 1;
  wmove(w, ci.start_line, ci.start_col);
  auto count_line = [&] {
    int col = getcurx(w);
    if (col < prev_col)
      height++;
    prev_col = col;
  };
  for (const char *p = prompt; *p != '\0'; p++) {
    waddch(w, (unsigned char)*p);
    count_line();
  }
  for (int i = 0; cv_line_buffer != nullptr && i <= cv_end; i++) {
    if (i == cv_point)
      getyx(w, c_line, c_pos);
    if (i == cv_end)
      break;
    unsigned char c = (unsigned char)cv_line_buffer[i];
    if (c < 32 && c != '\t' && c != '\n') {
      waddch(w, '^');
      waddch(w, toupper(c | 0x40));
    } else if (c == 127) {
      waddch(w, '^');
      waddch(w, '?');
    } else {
      waddch(w, c);
    }
    if (c == '\n')
      getyx(w, ci.start_line, ci.curch);
    count_line();
  }
  wclrtobot(w);
  getyx(w, ci.start_line, ci.curch);
  if (c_line >= 0) {
    wmove(w, c_line, c_pos);
    ci.cur_line = c_line;
    ci.curch = c_pos;
  }
  ci.start_line -= height - 1;
  shown_line.assign(cv_line_buffer != nullptr ? cv_line_buffer : "", std::max(cv_end, 0));
  shown_point = cv_point;
  wrefresh(w);
  fflush(stdout);
}

// Whether the window shows the input line as it is.  While more keys
// wait (a paste), the editor puts off its redisplay, so a line may come
// to its Enter without having been drawn.
static bool input_line_shown(void)
{
  return cv_line_buffer != nullptr && cv_point == shown_point &&
         shown_line.compare(0, std::string::npos, cv_line_buffer, std::max(cv_end, 0)) == 0;
}

// The editor's terminal preparation while the windows are on: only the
// prompt is kept, for the redisplay.
static void tui_prep_terminal(int)
{
  saved_prompt = cv_prompt != nullptr ? cv_prompt : "";
}

static void tui_deprep_terminal(void)
{
}

// Copies what the editor wrote into the pipe to the command window.
static void tui_cordovan_output(int, void *)
{
  char buf[256];
  ssize_t n = read(editor_pipe[0], buf, sizeof buf - 1);
  if (n > 0 && tui_active) {
    buf[n] = '\0';
    tui_puts(buf);
  }
}

// ---------------------------------------------------------------------
// Completion listings.

void tui_completion_grid(int count, int max_len, int width, int *columns, int *rows)
{
  int col_width = max_len + 2;
  int cols = width / col_width;
  if (cols > 1 && width % col_width == 0)
    cols--;
  if (cols < 1)
    cols = 1;
  *columns = cols;
  *rows = (count + cols - 1) / cols;
}

static int printable_length(const char *s)
{
  int n = 0;
  for (; *s != '\0'; s++)
    n += ((unsigned char)*s < 32 || *s == 127) ? 2 : 1;
  return n;
}

static std::string printable(const char *s)
{
  std::string out;
  for (; *s != '\0'; s++) {
    unsigned char c = (unsigned char)*s;
    if (c < 32) {
      out += '^';
      out += (char)toupper(c | 0x40);
    } else if (c == 127) {
      out += "^?";
    } else {
      out += (char)c;
    }
  }
  return out;
}

static void tui_cordovan_display_matches(char **matches, int len, int max)
{
  if (len >= cv_completion_query_items && cv_completion_query_items > 0) {
    char question[80];
    snprintf(question, sizeof question, "\nDisplay all %d possibilities? (y or n)", len);
    tui_puts(question);
    for (;;) {
      int c = tui_getc(nullptr);
      if (c == ' ' || c == 'y' || c == 'Y')
        break;
      if (c == 'n' || c == 'N' || c == 127 || c == 7 || c == EOF) {
        tui_puts("\n");
        cv_forced_update_display();
        return;
      }
      beep();
    }
  }
  std::vector<const char *> list(matches + 1, matches + 1 + len);
  if (!cv_ignore_completion_duplicates)
    std::sort(list.begin(), list.end(),
              [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  int width = TUI_CMD_WIN != nullptr ? TUI_CMD_WIN->generic.width : 80;
  int cols, rows;
  tui_completion_grid(len, max, width, &cols, &rows);
  int col_width = max + 2;
  std::string out = "\n";
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      int i = r + c * rows;
      if (i >= len)
        break;
      const char *m = list[i];
      if (cv_filename_completion_desired) {
        const char *slash = strrchr(m, '/');
        if (slash != nullptr && slash[1] != '\0')
          m = slash + 1;
      }
      out += printable(m);
      if (c + 1 < cols && r + (c + 1) * rows < len)
        out.append(std::max(0, col_width - printable_length(m)), ' ');
    }
    out += '\n';
  }
  tui_puts(out.c_str());
  cv_forced_update_display();
}

// ---------------------------------------------------------------------
// Input.

static int key_is_command_char(int ch)
{
  return ch == 12 || ch == KEY_NPAGE || ch == KEY_PPAGE || ch == KEY_LEFT || ch == KEY_RIGHT ||
         ch == KEY_UP || ch == KEY_DOWN || ch == KEY_SF || ch == KEY_SR || ch == 27;
}

// The page keys of an xterm that sends them as ESC [ 5 ~ and ESC [ 6 ~.
static int read_xterm_page_key(WINDOW *w)
{
  int key = 27;
  for (int i = 0; i < 8; i++) {
    int c = wgetch(w);
    if (c == ERR)
      return 27;
    if (c == 0 || c == '~')
      break;
    if (c == '5')
      key = KEY_PPAGE;
    else if (c == '6')
      key = KEY_NPAGE;
  }
  return key;
}

static int tui_dispatch_ctrl_char(int ch)
{
  tui_win_info *focus = tui_win_with_focus();
  if (focus == nullptr || focus == TUI_CMD_WIN)
    return ch;
  WINDOW *w = cmd_window();
  const char *term = getenv("TERM");
  if (ch == 27 && term != nullptr && strcasecmp(term, "xterm") == 0 && w != nullptr)
    ch = read_xterm_page_key(w);
  switch (ch) {
  case 12: tui_refresh_all_win(); break;
  case KEY_NPAGE: tui_scroll_forward(focus, 0); break;
  case KEY_PPAGE: tui_scroll_backward(focus, 0); break;
  case KEY_DOWN:
  case KEY_SF: tui_scroll_forward(focus, 1); break;
  case KEY_UP:
  case KEY_SR: tui_scroll_backward(focus, 1); break;
  case KEY_LEFT: tui_scroll_right(focus, 1); break;
  case KEY_RIGHT: tui_scroll_left(focus, 1); break;
  default: return ch;
  }
  return 0;
}

int tui_getc(FILE *)
{
  tui_cordovan_output(0, nullptr);
  WINDOW *w = cmd_window();
  if (w == nullptr)
    return EOF;
  // Reading a key refreshes the command window, which sends every
  // gathered change with it.
  tui_flush_refreshes();
  int ch;
  do {
    ch = wgetch(w);
    if (ch == ERR && errno == EINTR) {
      tui_handle_pending_signals();
    } else if (ch == KEY_RESIZE) {
      tui_resize_all();
      tui_redisplay_cordovan();
    } else {
      break;
    }
    // A resize makes every window again: the old command window is gone.
    w = cmd_window();
    if (w == nullptr)
      return EOF;
  } while (true);
  if (ch == ERR)
    return EOF;
  tui_command_info &ci = TUI_CMD_WIN->detail.command_info;
  if (ch == '\n') {
    if (cv_end == 0) {
      // An empty line repeats the last command: the prompt blinks in place
      // instead of taking a new line.
      wmove(w, ci.cur_line, ci.cur_line == ci.start_line ? ci.start_col : 0);
      wclrtoeol(w);
      wrefresh(w);
      napms(20);
    } else {
      // The newline goes after the line: draw the line first when the
      // window lags it.
      if (!input_line_shown())
        tui_redisplay_cordovan();
      wmove(w, ci.cur_line, ci.curch);
      waddch(w, ch);
      // The editor draws no final newline: the next output and prompt
      // start on the line below the command.
      getyx(w, ci.cur_line, ci.curch);
      ci.start_line = ci.cur_line;
      ci.start_col = 0;
      wrefresh(w);
    }
  }
  if (key_is_command_char(ch))
    ch = tui_dispatch_ctrl_char(ch);
  if (ch == '\n' || ch == '\r' || ch == 12)
    ci.curch = 0;
  if (ch == KEY_BACKSPACE)
    return 8;
  // Function keys the windows did not take mean nothing to the editor.
  if (ch > 255)
    return 0;
  return ch;
}

// ---------------------------------------------------------------------
// Switching the redirection.

void tui_setup_io(int mode)
{
  if (mode) {
    saved_redisplay = cv_redisplay_function;
    saved_prep_term = cv_prep_term_function;
    saved_deprep_term = cv_deprep_term_function;
    saved_getc = cv_getc_function;
    saved_outstream = cv_outstream;
    saved_echoing = cordovan_echoing_p;
    saved_display_matches = cv_completion_display_matches_hook;
    cv_redisplay_function = tui_redisplay_cordovan;
    cv_prep_term_function = tui_prep_terminal;
    cv_deprep_term_function = tui_deprep_terminal;
    cv_getc_function = tui_getc;
    if (editor_out != nullptr)
      cv_outstream = editor_out;
    cordovan_echoing_p = 0;
    cv_completion_display_matches_hook = tui_cordovan_display_matches;
    cv_already_prompted = 0;
    saved_stdout = kiv_stdout;
    saved_stderr = kiv_stderr;
    kiv_stdout = tui_stdout;
    kiv_stdlog = tui_stdout;
    kiv_stderr = tui_stderr;
    kiv_stdtarg = tui_stderr;
    tui_old_uiout = uiout;
    uiout = tui_out;
  } else {
    cv_redisplay_function = saved_redisplay;
    cv_prep_term_function = saved_prep_term;
    cv_deprep_term_function = saved_deprep_term;
    cv_getc_function = saved_getc;
    cv_outstream = saved_outstream;
    cordovan_echoing_p = saved_echoing;
    cv_completion_display_matches_hook = nullptr;
    cv_already_prompted = 0;
    kiv_stdout = saved_stdout;
    kiv_stdlog = saved_stdout;
    kiv_stderr = saved_stderr;
    kiv_stdtarg = saved_stderr;
    uiout = tui_old_uiout;
  }
  savetty();
}

// ---------------------------------------------------------------------
// Signals: a continued process redraws, a resized terminal lays the
// windows out again.  The handlers only note the signal.

static void note_signal(void)
{
  int saved = errno;
  if (signal_pipe[1] >= 0) {
    char c = 0;
    ssize_t r = write(signal_pipe[1], &c, 1);
    (void)r;
  }
  errno = saved;
}

static void tui_cont_sig(int)
{
  cont_pending = 1;
  note_signal();
}

static void tui_winch_sig(int)
{
  winch_pending = 1;
  note_signal();
}

void tui_handle_pending_signals(void)
{
  if (cont_pending) {
    cont_pending = 0;
    if (tui_active) {
      resetty();
      tui_refresh_all_win();
      WINDOW *w = cmd_window();
      if (w != nullptr) {
        tui_command_info &ci = TUI_CMD_WIN->detail.command_info;
        wmove(w, ci.start_line, ci.curch);
        wrefresh(w);
      }
    }
  }
  if (winch_pending) {
    winch_pending = 0;
    if (tui_active) {
      struct winsize ws;
      if (ioctl(fileno(stdout), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
      tui_resize_all();
      tui_redisplay_cordovan();
    }
  }
}

static void signal_pipe_handler(int, void *)
{
  char buf[64];
  while (read(signal_pipe[0], buf, sizeof buf) > 0)
    ;
  tui_handle_pending_signals();
}

static void install_handler(int sig, void (*handler)(int))
{
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

void tui_install_resize_handler(void)
{
  install_handler(SIGWINCH, tui_winch_sig);
}

void tui_initialize_io(void)
{
  install_handler(SIGCONT, tui_cont_sig);
  tui_stdout = tui_fileopen(stdout);
  tui_stderr = tui_fileopen(stderr);
  tui_out = tui_out_new(tui_stdout);
  if (pipe(editor_pipe) != 0) {
    fprintf_unfiltered(kiv_stderr, "Cannot create pipe for cordovan");
    exit(1);
  }
  editor_out = fdopen(editor_pipe[1], "w");
  if (editor_out == nullptr) {
    fprintf_unfiltered(kiv_stderr, "Cannot redirect cordovan output");
    exit(1);
  }
  setvbuf(editor_out, nullptr, _IOLBF, BUFSIZ);
  fcntl(editor_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(editor_pipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(editor_pipe[1], F_SETFD, FD_CLOEXEC);
  add_file_handler(editor_pipe[0], tui_cordovan_output, nullptr);
  if (pipe(signal_pipe) == 0) {
    for (int fd : signal_pipe) {
      fcntl(fd, F_SETFL, O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    add_file_handler(signal_pipe[0], signal_pipe_handler, nullptr);
  }
}
