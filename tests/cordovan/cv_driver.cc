// Test driver for the line editor: reads lines through the blocking entry
// or the callback interface and reports each as "got[<line>]" (or
// "got-eof") so pty tests can check what the editor returned.
//
//   cv_driver [--callback] [--prompt TEXT] [--history FILE] [--vi]
//             [--words w1,w2,...] [--sigint-count]
//
// --words installs a completion generator over the listed words;
// --sigint-count installs an application SIGINT handler that counts.

#include "cordovan/cordovan.h"
#include "cordovan/history.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> words;
volatile sig_atomic_t sigints;
// Whether the terminal was back in its normal (canonical, echoing) mode
// when the application's SIGINT handler ran: -1 unknown, 0 no, 1 yes.
volatile sig_atomic_t sigint_tty_cooked = -1;
bool running = true;
const char *history_file;

char *word_generator(const char *text, int state)
{
  static size_t next;
  if (state == 0)
    next = 0;
  size_t n = std::strlen(text);
  while (next < words.size()) {
    const std::string &w = words[next++];
    if (w.compare(0, n, text) == 0)
      return strdup(w.c_str());
  }
  return nullptr;
}

void report(char *line)
{
  if (!line) {
    std::printf("got-eof\n");
    running = false;
  } else {
    std::printf("got[%s]\n", line);
    if (*line)
      add_history(line);
    if (std::strcmp(line, "quit") == 0)
      running = false;
    free(line);
  }
  if (sigints)
    std::printf("sigints=%d cooked=%d\n", static_cast<int>(sigints),
                static_cast<int>(sigint_tty_cooked));
  std::fflush(stdout);
}

void callback_handler(char *line)
{
  report(line);
  if (!running)
    cv_callback_handler_remove();
}

void run_callback(const char *prompt)
{
  cv_callback_handler_install(prompt, callback_handler);
  while (running) {
    fd_set r;
    FD_ZERO(&r);
    FD_SET(0, &r);
    int n = select(1, &r, nullptr, nullptr, nullptr);
    if (n < 0) {
      if (errno == EINTR) {
        cv_check_signals();
        continue;
      }
      break;
    }
    cv_callback_read_char();
  }
  cv_callback_handler_remove();
}

void run_blocking(const char *prompt)
{
  while (running)
    report(cordovan(prompt));
}

} // namespace

int main(int argc, char **argv)
{
  bool callback = false;
  const char *prompt = "(kiv) ";
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--callback")
      callback = true;
    else if (a == "--prompt" && i + 1 < argc)
      prompt = argv[++i];
    else if (a == "--history" && i + 1 < argc)
      history_file = argv[++i];
    else if (a == "--vi")
      cv_editing_mode = 0;
    else if (a == "--words" && i + 1 < argc) {
      std::string list = argv[++i];
      size_t pos = 0;
      while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
          comma = list.size();
        words.push_back(list.substr(pos, comma - pos));
        pos = comma + 1;
      }
      cv_completion_entry_function = word_generator;
    } else if (a == "--sigint-count") {
      struct sigaction act = {};
      act.sa_handler = [](int) {
        sigints = sigints + 1;
        struct termios t;
        if (tcgetattr(0, &t) == 0)
          sigint_tty_cooked = (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
      };
      sigaction(SIGINT, &act, nullptr);
    } else {
      std::fprintf(stderr, "cv_driver: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  cv_cordovan_name = "kiv";
  if (history_file)
    read_history(history_file);
  if (callback)
    run_callback(prompt);
  else
    run_blocking(prompt);
  if (history_file) {
    int err = write_history(history_file);
    if (err)
      std::fprintf(stderr, "cv_driver: cannot write history: %s\n", std::strerror(err));
  }
  return 0;
}
