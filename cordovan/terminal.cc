// Terminal capabilities (through the termcap interface), the screen size,
// the bell, and switching the tty into and out of editing mode.

#include "cordovan/cvprivate.h"
#include "cordovan/shell.h"

#include "utility/xmalloc.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

// The width is the usable one, a column less than the terminal reports when autowrap is off, and
// the character count is the product of the stored width and height. Code that changes one must
// refresh the others, as both size setters do.
int _cv_screenwidth, _cv_screenheight, _cv_screenchars;

// Characters on the whole screen.  The debugger asks for "unlimited" height
// with INT_MAX rows, so the product saturates rather than overflows.
static int screen_chars(int width, int height)
{
  // The cast widens before multiplying: 80 columns by INT_MAX rows is 171798691760, which int
  // cannot hold, so INT_MAX is returned.
  long long n = static_cast<long long>(width) * height;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}
int _cv_term_autowrap;
int _cv_terminal_can_insert;
int cordovan_echoing_p;
char *_cv_term_clreol, *_cv_term_clrpag, *_cv_term_cr, *_cv_term_backspace;
char *_cv_term_up, *_cv_term_dc, *_cv_term_DC, *_cv_term_ic, *_cv_term_IC;
char *_cv_term_im, *_cv_term_ei, *_cv_term_pc;
char *_cv_visible_bell;

namespace {

// Holds the strings tgetstr writes, and the capability variables point into it. It stays non-null
// only after a successful tgetent, so the size code also uses it to tell whether tgetnum may be
// asked.
char *term_string_buffer;
char *term_buffer;
bool term_has_meta;
bool capabilities_read;
char *term_mm, *term_mo, *term_ks, *term_ke, *term_vs, *term_ve;
char *term_ku, *term_kd, *term_kr, *term_kl, *term_kh, *term_at7, *term_kH, *term_kI;

struct capability {
  const char *code;
  char **value;
};
// One table drives the clearing, the reading and the lookup by name, so a capability added here
// takes part in all three.
const capability capabilities[] = {
    {"@7", &term_at7},         {"DC", &_cv_term_DC},
    {"IC", &_cv_term_IC},      {"ce", &_cv_term_clreol},
    {"cl", &_cv_term_clrpag},  {"cr", &_cv_term_cr},
    {"dc", &_cv_term_dc},      {"ei", &_cv_term_ei},
    {"ic", &_cv_term_ic},      {"im", &_cv_term_im},
    {"kH", &term_kH},          {"kI", &term_kI},
    {"kd", &term_kd},          {"ke", &term_ke},
    {"kh", &term_kh},          {"kl", &term_kl},
    {"kr", &term_kr},          {"ks", &term_ks},
    {"ku", &term_ku},          {"le", &_cv_term_backspace},
    {"mm", &term_mm},          {"mo", &term_mo},
    {"pc", &_cv_term_pc},      {"up", &_cv_term_up},
    {"vb", &_cv_visible_bell}, {"ve", &term_ve},
    {"vs", &term_vs},
};

// Saved tty state.
struct termios saved_tty;
// True while saved_tty holds the application's settings and the tty is in editing mode. It keeps a
// second prepare from saving the editing settings over them.
bool terminal_prepared;
struct termios sigs_saved_tty;
bool tty_sigs_disabled;
bool sigint_blocked;
sigset_t sigint_oset;

int input_fd(void)
{
  FILE *in = _cv_in_stream ? _cv_in_stream : cv_instream;
  return in ? fileno(in) : 0;
}

// Calls do not nest. The flag stops a second call from replacing the saved mask with one that
// already blocks SIGINT.
void block_sigint(void)
{
  if (sigint_blocked)
    return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, &sigint_oset);
  sigint_blocked = true;
}

void release_sigint(void)
{
  if (!sigint_blocked)
    return;
  // Restoring the old mask, rather than unblocking SIGINT, keeps it blocked for a caller that had
  // blocked it before.
  sigprocmask(SIG_SETMASK, &sigint_oset, nullptr);
  sigint_blocked = false;
}

// Reads the tty settings; writing the window size back first makes some
// systems flush their notion of pending output.
int get_tty_settings(int tty, struct termios *tio)
{
  struct winsize w;
  if (ioctl(tty, TIOCGWINSZ, &w) == 0)
    ioctl(tty, TIOCSWINSZ, &w);
  // An interrupted read is retried; any other failure gives -1.
  for (;;) {
    if (tcgetattr(tty, tio) < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
#ifdef FLUSHO
    if (tio->c_lflag & FLUSHO) {
      // Output is being discarded; turn that off and read again.
      tio->c_lflag &= ~FLUSHO;
      tcsetattr(tty, TCSANOW, tio);
      continue;
    }
#endif
    return 0;
  }
}

int set_tty_settings(int tty, const struct termios *tio)
{
  // TCSADRAIN lets output already written go out under the old settings before the new ones apply.
  while (tcsetattr(tty, TCSADRAIN, tio) < 0)
    if (errno != EINTR)
      return -1;
  return 0;
}

void dumb_terminal_defaults(void)
{
  // Clearing every entry matters after a failed re-initialisation, when the old values would point
  // into the freed string buffer.
  for (const capability &c : capabilities)
    *c.value = nullptr;
  _cv_term_cr = const_cast<char *>("\r");
  _cv_term_backspace = const_cast<char *>("\b");
  term_has_meta = false;
  _cv_terminal_can_insert = 0;
  _cv_term_autowrap = 0;
}

// The terminal's own cursor keys, with the functions they get where they
// are unbound.
struct arrow_keys {
  std::string seq[6];
  static constexpr cv_command_func_t *function[6] = {cv_get_previous_history, cv_get_next_history,
                                                     cv_forward_char,         cv_backward_char,
                                                     cv_beg_of_line,          cv_end_of_line};
  // Tells a key the terminal lacks from one whose string was copied into seq.
  bool present[6];
  // convert-meta when the keys were read: it decides where a key string
  // with 8-bit bytes goes, and may change before the keys are bound.
  int convert_meta;
};

void bind_termcap_arrow_keys(const arrow_keys &keys, cv_keymap map)
{
  // The bind call takes no map, so the current keymap is switched for the loop and put back
  // afterwards.
  cv_keymap saved = _cv_keymap;
  _cv_keymap = map;
  for (int i = 0; i < 6; i++)
    if (keys.present[i])
      _cv_bind_if_unbound(keys.seq[i].c_str(), arrow_keys::function[i]);
  _cv_keymap = saved;
}

// Binds the cursor keys just read in the three maps where they are
// unbound.  Before the maps are filled (the debugger reads the terminal at
// start-up for its screen size) the keys are copied and bound, as things
// stood when they were read, when the maps are filled: nothing can have
// bound them in between.
void bind_termcap_arrow_keys(void)
{
  arrow_keys keys;
  // The order must match arrow_keys::function: up, down, right, left, home, end.
  const char *const strings[6] = {term_ku, term_kd, term_kr, term_kl, term_kh, term_at7};
  for (int i = 0; i < 6; i++) {
    keys.present[i] = strings[i] != nullptr;
    if (strings[i])
      keys.seq[i] = strings[i];
  }
  keys.convert_meta = _cv_convert_meta_chars_to_ascii;
  // The keys are captured by value because the lambda may run after this function has returned and
  // after the termcap buffer has been refilled or freed.
  _cv_defer_until_keymaps_built([keys] {
    int convert_meta = _cv_convert_meta_chars_to_ascii;
    _cv_convert_meta_chars_to_ascii = keys.convert_meta;
    bind_termcap_arrow_keys(keys, halva_standard_keymap);
    bind_termcap_arrow_keys(keys, vi_movement_keymap);
    bind_termcap_arrow_keys(keys, vi_insertion_keymap);
    _cv_convert_meta_chars_to_ascii = convert_meta;
  });
}

} // namespace

int _cv_output_character_function(int c)
{
  return std::putc(c, _cv_out_stream ? _cv_out_stream : stdout);
}

void _cv_output_some_chars(const char *string, int count)
{
  std::fwrite(string, 1, static_cast<size_t>(count), _cv_out_stream ? _cv_out_stream : stdout);
}

// A null capability sends nothing, so callers need not test for it. The affected line count lets
// tputs scale any padding.
void _cv_tputs(const char *cap, int affcnt)
{
  if (cap)
    tputs(cap, affcnt, _cv_output_character_function);
}

int _cv_backspace(int count)
{
  for (int i = 0; i < count; i++) {
    if (_cv_term_backspace)
      _cv_tputs(_cv_term_backspace);
    else
      _cv_output_character_function('\b');
  }
  return 0;
}

int cv_crlf(void)
{
  _cv_output_character_function('\n');
  return 0;
}

void _cv_set_screen_size(int rows, int cols)
{
  // A zero or negative value in either argument leaves all the sizes as they were.
  if (rows <= 0 || cols <= 0)
    return;
  _cv_screenheight = rows;
  _cv_screenwidth = cols;
  // Without autowrap the last column is left unused: 24 rows by 80 columns stores a width of 79
  // and 1896 characters.
  if (!_cv_term_autowrap)
    _cv_screenwidth--;
  _cv_screenchars = screen_chars(_cv_screenwidth, _cv_screenheight);
}

void cv_set_screen_size(int rows, int cols)
{
  _cv_set_screen_size(rows, cols);
}

// Gives the stored width, so after setting 80 columns without autowrap this reports 79. Either
// pointer may be null.
void cv_get_screen_size(int *rows, int *cols)
{
  if (rows)
    *rows = _cv_screenheight;
  if (cols)
    *cols = _cv_screenwidth;
}

// Width and height are settled separately, each from the first source with a positive value: the
// tty driver, the environment unless ignore_env is set, termcap, then 80 by 24.
void _cv_get_screen_size(int tty, int ignore_env)
{
  int wc = -1, wr = -1;
  struct winsize ws;
  if (ioctl(tty, TIOCGWINSZ, &ws) == 0) {
    wc = ws.ws_col;
    wr = ws.ws_row;
  }
  _cv_screenwidth = wc;
  _cv_screenheight = wr;
  if (_cv_screenwidth <= 0) {
    const char *v;
    if (!ignore_env && (v = sh_get_env_value("COLUMNS")))
      _cv_screenwidth = std::atoi(v);
    if (_cv_screenwidth <= 0 && term_string_buffer)
      _cv_screenwidth = tgetnum("co");
  }
  if (_cv_screenheight <= 0) {
    const char *v;
    if (!ignore_env && (v = sh_get_env_value("LINES")))
      _cv_screenheight = std::atoi(v);
    if (_cv_screenheight <= 0 && term_string_buffer)
      _cv_screenheight = tgetnum("li");
  }
  // A width of 1 is replaced too, since taking off the autowrap column would leave none.
  if (_cv_screenwidth <= 1)
    _cv_screenwidth = 80;
  if (_cv_screenheight <= 0)
    _cv_screenheight = 24;
  // Exported before the column is taken off, so child programs see the full width.
  sh_set_lines_and_columns(_cv_screenheight, _cv_screenwidth);
  if (!_cv_term_autowrap)
    _cv_screenwidth--;
  _cv_screenchars = screen_chars(_cv_screenwidth, _cv_screenheight);
}

int _cv_init_terminal_io(const char *terminal_name)
{
  const char *term = terminal_name ? terminal_name : sh_get_env_value("TERM");
  _cv_term_clrpag = _cv_term_cr = _cv_term_clreol = nullptr;
  _cv_screenwidth = _cv_screenheight = 0;
  int tty = input_fd();
  int tgetent_ret = -1;
  // Termcap is consulted only for the built-in redisplay. With another redisplay function the
  // result stays -1 and the dumb defaults below are used.
  if (cv_redisplay_function == cv_redisplay) {
    if (!term_string_buffer)
      term_string_buffer = static_cast<char *>(xmalloc(2032));
    if (!term_buffer)
      term_buffer = static_cast<char *>(xmalloc(4080));
    tgetent_ret = tgetent(term_buffer, term && *term ? term : "dumb");
  }
  if (tgetent_ret <= 0) {
    xfree(term_string_buffer);
    xfree(term_buffer);
    term_string_buffer = term_buffer = nullptr;
    capabilities_read = false;
    dumb_terminal_defaults();
    // Without autowrap this gives one column less than the terminal
    // reports (79 of 80 when nothing reports a size).
    _cv_get_screen_size(tty, 0);
    return 0;
  }
  // tgetstr moves area past each string it stores, packing them one after another in the buffer.
  char *area = term_string_buffer;
  for (const capability &c : capabilities)
    *c.value = tgetstr(c.code, &area);
  capabilities_read = true;
  // PC, BC and UP are the termcap library's own globals, so they are set before anything is sent
  // through tputs.
  PC = _cv_term_pc ? *_cv_term_pc : 0;
  BC = _cv_term_backspace;
  UP = _cv_term_up;
  if (!_cv_term_cr)
    _cv_term_cr = const_cast<char *>("\r");
  // Both flags are required. This has to come before the size is read, which uses it to decide on
  // the last column.
  _cv_term_autowrap = tgetflag("am") && tgetflag("xn");
  _cv_get_screen_size(tty, 0);
  _cv_terminal_can_insert = _cv_term_IC || _cv_term_im || _cv_term_ic;
  term_has_meta = tgetflag("km") || tgetflag("MT");
  if (!term_has_meta)
    term_mm = term_mo = nullptr;
  bind_termcap_arrow_keys();
  return 0;
}

int cv_reset_terminal(const char *terminal_name)
{
  _cv_init_terminal_io(terminal_name);
  return 0;
}

// Does nothing while echo is off. The environment is ignored because LINES and COLUMNS may still
// hold the size exported before the change.
void cv_resize_terminal(void)
{
  if (!cordovan_echoing_p)
    return;
  _cv_get_screen_size(input_fd(), 1);
  if (cv_redisplay_function != cv_redisplay)
    cv_forced_update_display();
  else
    _cv_redisplay_after_sigwinch();
}

// Null means an unknown code, an absent capability or a terminal on the dumb defaults, even though
// those set a carriage return internally. The string lasts only until the terminal is initialised
// again.
const char *cv_get_termcap(const char *cap)
{
  if (!capabilities_read || !cap)
    return nullptr;
  for (const capability &c : capabilities)
    if (std::strcmp(c.code, cap) == 0)
      return *c.value;
  return nullptr;
}

int cv_ding(void)
{
  // Only the case without echo gives -1; a bell switched off by preference still returns 0.
  if (!cordovan_echoing_p)
    return -1;
  switch (_cv_bell_preference) {
  case 0: break;
  case 2:
    if (_cv_visible_bell) {
      _cv_tputs(_cv_visible_bell);
      break;
    }
    // No visible bell is available, so ring the audible one.
    [[fallthrough]];
  default: std::fputc('\a', stderr); std::fflush(stderr);
  }
  return 0;
}

void _cv_enable_meta_key(void)
{
  if (term_has_meta && term_mm)
    _cv_tputs(term_mm);
}

void _cv_control_keypad(int on)
{
  if (on && term_ks)
    _cv_tputs(term_ks);
  else if (!on && term_ke)
    _cv_tputs(term_ke);
}

void _cv_set_cursor(int im, int force)
{
  // Without force, nothing is sent when im already equals cv_insert_mode, so an unforced call must
  // come before that variable changes.
  if (term_vs && term_ve && (force || im != cv_insert_mode))
    _cv_tputs(im == 0 ? term_vs : term_ve);
}

void cv_prep_terminal(int meta_flag)
{
  if (terminal_prepared)
    return;
  // SIGINT is held until the tty and terminal_prepared agree again; each early return must release
  // it.
  block_sigint();
  int tty = input_fd();
  struct termios tio;
  if (get_tty_settings(tty, &tio) < 0) {
    release_sigint();
    return;
  }
  saved_tty = tio;
  // Taken from the settings as found, before ECHO is cleared below.
  cordovan_echoing_p = (tio.c_lflag & ECHO) != 0;
  tio.c_lflag &= ~(ICANON | ECHO);
  if (static_cast<unsigned char>(saved_tty.c_cc[VEOF]) != 0)
    _cv_eof_char = static_cast<unsigned char>(saved_tty.c_cc[VEOF]);
  if ((tio.c_cflag & CSIZE) == CS8 || meta_flag)
    tio.c_iflag &= ~(ISTRIP | INPCK);
  // Return and newline now reach the editor as distinct characters, 13 and 10.
  tio.c_iflag &= ~(ICRNL | INLCR);
  // Keeps the interrupt, quit and suspend keys producing signals.
  tio.c_lflag |= ISIG;
  // A read waits for at least one byte, with no timeout.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
#ifdef FLUSHO
  tio.c_lflag &= ~FLUSHO;
#endif
#ifdef VLNEXT
  tio.c_cc[VLNEXT] = 0;
#endif
  if (set_tty_settings(tty, &tio) < 0) {
    release_sigint();
    return;
  }
  if (_cv_enable_keypad)
    _cv_control_keypad(1);
  std::fflush(_cv_out_stream ? _cv_out_stream : stdout);
  terminal_prepared = true;
  CV_SETSTATE(CV_STATE_TTY_PREPARED);
  release_sigint();
}

void cv_deprep_terminal(void)
{
  if (!terminal_prepared)
    return;
  block_sigint();
  if (_cv_enable_keypad)
    _cv_control_keypad(0);
  std::fflush(_cv_out_stream ? _cv_out_stream : stdout);
  // If the restore fails the flag stays set, so a later call tries again with the same saved
  // settings.
  if (set_tty_settings(input_fd(), &saved_tty) == 0) {
    terminal_prepared = false;
    CV_UNSETSTATE(CV_STATE_TTY_PREPARED);
  }
  release_sigint();
}

void cv_tty_set_default_bindings(cv_keymap map)
{
  _cv_need_keymaps();
  struct termios tio;
  if (get_tty_settings(input_fd(), &tio) < 0)
    return;
  struct {
    int index;
    cv_command_func_t *function;
  } specials[] = {
      {VERASE, cv_rubout},
      {VKILL, cv_unix_line_discard},
#ifdef VLNEXT
      {VLNEXT, cv_quoted_insert},
#endif
#ifdef VWERASE
      {VWERASE, cv_unix_word_rubout},
#endif
  };
  for (const auto &s : specials) {
    int c = static_cast<unsigned char>(tio.c_cc[s.index]);
    // Disabled characters are skipped, and a key that holds something other than a function, such
    // as a prefix map, is kept. With an erase character of 127, map[127] becomes cv_rubout.
    if (c != 0 && c != _POSIX_VDISABLE && map[c].type == CV_ISFUNC)
      map[c].function = s.function;
  }
}

int _cv_disable_tty_signals(void)
{
  if (tty_sigs_disabled)
    return 0;
  int tty = input_fd();
  if (get_tty_settings(tty, &sigs_saved_tty) < 0)
    return -1;
  struct termios tio = sigs_saved_tty;
  // Interrupt, quit and suspend keys, and with IXON off ^S and ^Q too, now arrive as ordinary
  // input.
  tio.c_lflag &= ~ISIG;
  tio.c_iflag &= ~IXON;
  if (set_tty_settings(tty, &tio) < 0)
    return set_tty_settings(tty, &sigs_saved_tty);
  tty_sigs_disabled = true;
  return 0;
}

int _cv_restore_tty_signals(void)
{
  if (!tty_sigs_disabled)
    return 0;
  // After a failure the flag stays set, so the restore can be retried.
  int r = set_tty_settings(input_fd(), &sigs_saved_tty);
  if (r == 0)
    tty_sigs_disabled = false;
  return r;
}

int cv_restart_output(int, int)
{
  FILE *out = _cv_out_stream ? _cv_out_stream : stdout;
  // Resumes output that was suspended by tcflow with TCOOFF.
  tcflow(fileno(out), TCOON);
  return 0;
}

int cv_stop_output(int, int)
{
  tcflow(input_fd(), TCOOFF);
  return 0;
}

int cv_tty_status(int, int)
{
  cv_ding();
  return 0;
}
