// Serial-monitor support routines.
#include "debugger/targets/remote/monitor.h"

#include <cctype>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/io/serial.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/targets/run/signals.h"
#include "debugger/targets/target.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// These routines hold a text conversation with a ROM monitor over a serial line. The shared state
// is sr_settings, which holds the device name, timeout and open connection, and gr_settings, which
// points at the back end's record. gr_open fills both and pushes the target. After that, reads
// that wait pass through sr_readchar and writes through sr_write, and both raise an error while no
// descriptor is open. Failures travel as errors rather than return codes.
sr_settings_record sr_settings = {4, 10, nullptr, nullptr};
gr_settings_record *gr_settings = nullptr;

namespace {

[[noreturn]] void usage(const char *proto, const char *junk)
{
  if (junk != nullptr)
    fprintf_unfiltered(kiv_stderr, "Unrecognized arguments: `%s'.\n", junk);
  error("Usage: target %s [DEVICE [SPEED [DEBUG]]]\n"
        "where DEVICE is the name of a device or HOST:PORT",
        proto);
}

bool is_white(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// Takes up to three fields in order: "/dev/ttyS0 9600 1" sets the device, then baud_rate to 9600,
// then remote_debug to 1. Fields left off the end keep their earlier values, as does everything
// when the text is null or empty.
void sr_scan_args(const char *proto, const char *args)
{
  if (args == nullptr || *args == '\0')
    return;
  const char *p = args;
  while (is_white(*p))
    p++;
  const char *start = p;
  while (*p != '\0' && !is_white(*p))
    p++;
  if (p == start) {
    if (*p != '\0')
      usage(proto, p);
    return;
  }
  // The new name replaces the old one before the numbers are checked, so it stays in place even if
  // a bad speed then raises the usage error.
  xfree(sr_settings.device);
  sr_settings.device = xstrdup(std::string(start, static_cast<size_t>(p - start)).c_str());

  // A decimal number, or the end of the text right here.
  auto number = [&](int *out) -> bool {
    // Scanning uses a copy, so p still marks the unparsed text when usage quotes it. After "9600x"
    // p stops at the x, and the next call rejects it.
    const char *q = p;
    while (is_white(*q))
      q++;
    if (!isdigit(static_cast<unsigned char>(*q))) {
      if (*p != '\0')
        usage(proto, p);
      return false;
    }
    long n = 0;
    while (isdigit(static_cast<unsigned char>(*q))) {
      n = n * 10 + (*q - '0');
      // Testing after every digit keeps n at 100000000 or less before the next multiplication, so
      // neither the long nor the later cast to int can overflow.
      if (n > 100000000)
        usage(proto, p);
      q++;
    }
    *out = static_cast<int>(n);
    p = q;
    return true;
  };
  if (!number(&baud_rate))
    return;
  if (!number(&remote_debug))
    return;
  while (is_white(*p))
    p++;
  if (*p != '\0')
    usage(proto, p);
}

int sr_readchar(void)
{
  if (sr_settings.desc == nullptr)
    error("Remote device not open");
  int buf = serial_readchar(sr_settings.desc, static_cast<int>(sr_settings.timeout));
  if (buf == SERIAL_TIMEOUT)
    error("Timeout reading from remote system.");
  // Timeout was tested first to get its own message; any other negative result counts as a lost
  // connection.
  if (buf < 0)
    error("Remote connection closed");
  if (remote_debug > 0)
    printf_unfiltered("%c", buf);
  // The top bit is dropped, so callers see only 0 to 127. The trace above prints the character
  // before masking.
  return buf & 0x7f;
}

int sr_pollchar(void)
{
  if (sr_settings.desc == nullptr)
    error("Remote device not open");
  int buf = serial_readchar(sr_settings.desc, 0);
  // A poll never raises an error for a silent or failed line. Both give 0, which callers cannot
  // tell from a received zero byte.
  if (buf < 0)
    buf = 0;
  if (remote_debug > 0) {
    if (buf)
      printf_unfiltered("%c", buf);
    else
      printf_unfiltered("<empty character poll>");
  }
  return buf & 0x7f;
}

void sr_expect(const char *string)
{
  if (string == nullptr || *string == '\0')
    return;
  // immediate_quit is a counter, so each way out, by return or by exception, has to undo this
  // increment exactly once.
  immediate_quit++;
  try {
    const char *p = string;
    for (;;) {
      char c = static_cast<char>(sr_readchar());
      if (c == *p++) {
        if (*p == '\0') {
          immediate_quit--;
          return;
        }
      } else
        p = string;
    }
  } catch (...) {
    immediate_quit--;
    throw;
  }
}

void sr_write(const char *a, int l)
{
  if (sr_settings.desc == nullptr)
    error("Remote device not open");
  if (serial_write(sr_settings.desc, a, l) != 0)
    perror_with_name("sr_write: Error writing to remote");
  if (remote_debug > 0)
    for (int i = 0; i < l; i++)
      printf_unfiltered("%c", a[i]);
}

void sr_write_cr(const char *s)
{
  sr_write(s, static_cast<int>(strlen(s)));
  sr_write("\r", 1);
}

int sr_timed_read(char *buf, int n)
{
  int i;
  // The zero byte that ends the read is consumed but neither stored nor counted, and no terminator
  // is added to buf. A timeout raises an error from sr_readchar instead of returning a short
  // count.
  for (i = 0; i < n; i++) {
    char c = static_cast<char>(sr_readchar());
    if (c == 0)
      break;
    buf[i] = c;
  }
  return i;
}

int sr_get_hex_digit(int ignore_space)
{
  for (;;) {
    int ch = sr_readchar();
    if (ch >= '0' && ch <= '9')
      return ch - '0';
    if (ch >= 'A' && ch <= 'F')
      return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
      return ch - 'a' + 10;
    if (ch != ' ' || !ignore_space) {
      // Reading on to the prompt first leaves the monitor ready for another command. If the prompt
      // does not come in time, the timeout error is raised in place of this one.
      if (gr_settings != nullptr && gr_settings->prompt != nullptr)
        sr_expect(gr_settings->prompt);
      error("Invalid hex digit from remote system.");
    }
  }
}

void sr_get_hex_byte(char *byt)
{
  // Only the high digit may follow spaces: " 3f" gives 3 << 4 = 48, then 48 | 15 = 63.
  int val = sr_get_hex_digit(1) << 4;
  val |= sr_get_hex_digit(0);
  *byt = static_cast<char>(val);
}

long sr_get_hex_word(void)
{
  unsigned long val = 0;
  for (int j = 0; j < 8; j++)
    val = (val << 4) + static_cast<unsigned long>(sr_get_hex_digit(j == 0));
  // Going through uint32_t keeps eight digits unsigned, so where long has 64 bits "ffffffff" gives
  // 4294967295 and not -1.
  return static_cast<long>(static_cast<uint32_t>(val));
}

// ---------------------------------------------------------------------
// The generic monitor target operations.

void gr_generic_checkin(void)
{
  // An empty line makes the monitor print its prompt again, which the wait below then consumes.
  sr_write_cr("");
  if (gr_settings != nullptr && gr_settings->prompt != nullptr)
    sr_expect(gr_settings->prompt);
}

void gr_open(char *args, int from_tty, gr_settings_record *gr)
{
  target_preopen(from_tty);
  sr_scan_args(gr->ops->to_shortname, args);
  unpush_target(gr->ops);
  gr_settings = gr;
  if (sr_settings.desc != nullptr)
    gr_close(0);

  // The name may come from the arguments, from an earlier open or from "set remotedevice", so it
  // is missing only when none of them gave one.
  if (sr_settings.device == nullptr)
    usage(gr->ops->to_shortname, nullptr);
  sr_settings.desc = serial_open(sr_settings.device);
  if (sr_settings.desc == nullptr)
    perror_with_name(sr_settings.device);
  if (baud_rate != -1 && serial_setbaudrate(sr_settings.desc, baud_rate) != 0) {
    // The descriptor is cleared before the error leaves, so later calls report a device that is
    // not open instead of using a closed connection.
    serial_close(sr_settings.desc);
    sr_settings.desc = nullptr;
    perror_with_name(sr_settings.device);
  }
  serial_raw(sr_settings.desc);
  // Characters that arrived before this point are discarded so they are not taken for replies.
  serial_flush_input(sr_settings.desc);
  if (sr_settings.retries == 0)
    sr_settings.retries = 1;
  if (gr->clear_all_breakpoints == nullptr)
    gr->clear_all_breakpoints = remove_breakpoints;
  if (from_tty) {
    printf_filtered("Remote debugging using `%s'", sr_settings.device);
    if (baud_rate != -1)
      printf_filtered(" at baud rate of %d", baud_rate);
    printf_filtered("\n");
  }
  push_target(gr->ops);
  if (gr->checkin != nullptr)
    gr->checkin();
  gr->clear_all_breakpoints();
}

void gr_close(int)
{
  // Breakpoints are cleared while the connection is still open, since removing them may need to
  // talk to the monitor.
  if (gr_settings != nullptr && gr_settings->clear_all_breakpoints != nullptr)
    gr_settings->clear_all_breakpoints();
  if (sr_settings.desc != nullptr)
    serial_close(sr_settings.desc);
  sr_settings.desc = nullptr;
}

void gr_detach(char *args, int from_tty)
{
  if (args != nullptr)
    error("Argument given to \"detach\" when remotely debugging.");
  if (sr_settings.desc != nullptr && gr_settings != nullptr &&
      gr_settings->clear_all_breakpoints != nullptr)
    gr_settings->clear_all_breakpoints();
  if (gr_settings != nullptr)
    unpush_target(gr_settings->ops);
  if (from_tty)
    printf_filtered("Ending remote debugging.\n");
}

void gr_files_info(target_struct *ops)
{
  printf_filtered("\tAttached to %s", sr_settings.device != nullptr ? sr_settings.device : "");
  if (baud_rate != -1)
    printf_filtered(" %d baud", baud_rate);
  printf_filtered("\n");
  if (exec_kox != nullptr)
    printf_filtered("\tand running program %s\n", exec_kox->filename);
  printf_filtered("\tusing the %s protocol.\n", ops->to_shortname);
}

void gr_mourn(void)
{
  if (gr_settings != nullptr) {
    if (gr_settings->clear_all_breakpoints != nullptr)
      gr_settings->clear_all_breakpoints();
    unpush_target(gr_settings->ops);
  }
  generic_mourn_inferior();
}

void gr_kill(void)
{
}

void gr_prepare_to_store(void)
{
}

void gr_create_inferior(char *execfile, char *args, char **)
{
  if (args != nullptr && *args != '\0')
    error("Can't pass arguments to remote process.");
  if (execfile == nullptr || exec_kox == nullptr)
    error("No executable file specified");
  CORE_ADDR entry_pt = static_cast<CORE_ADDR>(exec_kox->start_address);
  if (sr_settings.desc == nullptr)
    error("Remote device not open");
  gr_kill();
  // gr_settings needs no null test here: gr_open is the one place in this code that opens the
  // descriptor, and it stores the record first.
  if (gr_settings->clear_all_breakpoints != nullptr)
    gr_settings->clear_all_breakpoints();
  init_wait_for_inferior();
  if (gr_settings->checkin != nullptr)
    gr_settings->checkin();
  insert_breakpoints();
  proceed(entry_pt, TARGET_SIGNAL_DEFAULT, 0);
}

int gr_multi_scan(const char *list[], int passthrough)
{
  int count = 0;
  size_t max_length = 0;
  for (; list[count] != nullptr; count++)
    max_length = std::max(max_length, strlen(list[count]));
  if (count == 0)
    return -1;
  // Each text has its own cursor in plist, while list keeps the starts for resetting. With {"ok",
  // "no"} and input "no", the n advances only the second cursor; the o advances the first and
  // completes the second, so 1 is returned. If two texts finish together, the lower index wins.
  std::vector<const char *> plist(list, list + count);
  std::string swallowed;
  swallowed.reserve(max_length);
  for (;;) {
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
    int ch = sr_readchar();
    bool matched = false;
    for (int i = 0; i < count; i++) {
      if (*plist[i] == ch || *plist[i] == '?') {
        if (*++plist[i] == '\0')
          return i;
        matched = true;
      } else
        plist[i] = list[i];
    }
    // Characters of a partial match are held back until it fails. With {"ok>"} and input "ox", the
    // o is held, then x matches nothing and passthrough prints "o" followed by "x". Text held when
    // a match completes is not echoed.
    if (!matched) {
      if (passthrough) {
        fputs_unfiltered(swallowed.c_str(), kiv_stdout);
        fputc_unfiltered(ch, kiv_stdout);
      }
      swallowed.clear();
    } else
      swallowed += static_cast<char>(ch);
  }
}

namespace {

void monitor_line_command(char *args, int)
{
  if (sr_settings.desc == nullptr)
    error("Remote device not open");
  if (args == nullptr || *args == '\0')
    return;
  sr_write_cr(args);
  sr_write("\030", 1);
  // The command may have changed registers, so the live cache is forgotten. Doing this before the
  // wait means a timeout cannot leave old values behind.
  registers_changed();
  if (gr_settings != nullptr && gr_settings->prompt != nullptr)
    sr_expect(gr_settings->prompt);
}

} // namespace

void _initialize_sr_support(void)
{
  // The setting shares its string with sr_scan_args, which frees it with xfree, so the pointer
  // must stay null or heap-allocated.
  add_setshow_filename_cmd("remotedevice", no_class, &sr_settings.device,
                           "Set device for remote serial I/O.\n"
                           "This device is used as the serial port when debugging using remote\n"
                           "targets.",
                           "Show device for remote serial I/O.\n"
                           "This device is used as the serial port when debugging using remote\n"
                           "targets.",
                           nullptr, nullptr, nullptr, nullptr, &setlist, &showlist);
  add_com("remote <command>", class_obscure, monitor_line_command,
          "Send a command to the remote monitor.");
}
