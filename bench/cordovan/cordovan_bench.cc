// Line-editor figures: a 64 KiB paste into one line (through a pipe, which
// measures the editing core, and through a pseudo-terminal, which adds the
// redisplay), and a history of 100 000 entries (adding, writing, reading,
// searching and walking it).  Prints one line per figure; run it directly:
//   build/bench/bin/cordovan_bench

#include "cordovan/cordovan.h"
#include "cordovan/history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Drives the line editor and its history through their public calls and prints a median time for
// each figure. The paste tests give the editor a pipe or a pseudo-terminal as its streams, feed it
// from a second thread and check the length of the line that comes back. The history steps build
// on each other: the file written is read back and then truncated, and the last read leaves in
// memory the entries that the searches and the walk use and the final step cuts. Where a result is
// checked, a wrong one ends the program with status 1.
template <typename F>
double median_ms(int runs, F &&f)
{
  std::vector<double> t;
  for (int i = 0; i < runs; i++) {
    auto a = clock_type::now();
    f();
    auto b = clock_type::now();
    t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  // Five runs give t[2], three give t[1] and a single run gives t[0]; RUNS must be at least 1, or
  // t would be empty.
  return t[t.size() / 2];
}

const size_t PASTE = 64 * 1024;

// The alphabet is repeated, so the text holds plain letters and no control or escape key.
std::string paste_text()
{
  std::string s;
  for (size_t i = 0; i < PASTE; i++)
    s += static_cast<char>('a' + i % 26);
  return s;
}

// The text is 65537 bytes with its newline, one more than a Linux pipe holds by default. It is
// written from a second thread, since a write before the editor starts reading could block for
// ever.
void paste_through_pipe()
{
  std::string text = paste_text() + "\n";
  int fds[2];
  if (pipe(fds) != 0)
    std::exit(1);
  std::thread writer([&] {
    size_t off = 0;
    while (off < text.size()) {
      ssize_t n = write(fds[1], text.data() + off, text.size() - off);
      if (n <= 0)
        break;
      off += static_cast<size_t>(n);
    }
    // With the write end closed, the editor meets end of file after the data instead of waiting
    // for more.
    close(fds[1]);
  });
  FILE *in = fdopen(fds[0], "r");
  FILE *out = std::fopen("/dev/null", "w");
  cv_instream = in;
  cv_outstream = out;
  char *line = cordovan("(kiv) ");
  writer.join();
  if (!line || std::strlen(line) != PASTE) {
    std::fprintf(stderr, "pipe paste returned %zu bytes\n", line ? std::strlen(line) : 0);
    std::exit(1);
  }
  std::free(line);
  std::fclose(in);
  std::fclose(out);
}

// This thread runs the editor on the slave side while one thread types into the master and another
// discards what the editor draws. The writer is joined before done is set and the drain is joined
// last, so output is consumed for as long as the editor runs.
void paste_through_pty()
{
  int master, slave;
  // A fixed window size keeps the amount of redisplay independent of the terminal the benchmark is
  // started from.
  struct winsize ws = {};
  ws.ws_row = 24;
  ws.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
    std::exit(1);
  std::string text = paste_text() + "\r";
  // The terminal's echo output must be drained or the editor blocks.
  bool done = false;
  size_t drained = 0;
  std::thread drain([&] {
    char buf[65536];
    for (;;) {
      fd_set r;
      FD_ZERO(&r);
      FD_SET(master, &r);
      // The 100 ms timeout lets the loop look at done when the terminal is silent. A plain read
      // would keep waiting, because the slave side is still open at that point.
      struct timeval tv = {0, 100000};
      int n = select(master + 1, &r, nullptr, nullptr, &tv);
      if (n > 0) {
        ssize_t k = read(master, buf, sizeof buf);
        if (k <= 0)
          break;
        drained += static_cast<size_t>(k);
      } else if (__atomic_load_n(&done, __ATOMIC_SEQ_CST))
        break;
    }
  });
  FILE *in = fdopen(slave, "r");
  // Each stream gets a descriptor of its own, so both can be closed with fclose.
  FILE *out = fdopen(dup(slave), "w");
  cv_instream = in;
  cv_outstream = out;
  std::thread writer([&] {
    // Until the editor has put the terminal in its own mode, the terminal
    // collects a line at a time and drops what does not fit (4095 bytes):
    // wait for that before pasting, as a user would see the prompt first.
    for (;;) {
      struct termios t;
      // The master side reports the settings the editor makes on the slave, so the wait ends when
      // ICANON is cleared.
      if (tcgetattr(master, &t) != 0 || !(t.c_lflag & ICANON))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    size_t off = 0;
    while (off < text.size()) {
      size_t chunk = std::min<size_t>(1024, text.size() - off);
      ssize_t n = write(master, text.data() + off, chunk);
      if (n <= 0)
        break;
      off += static_cast<size_t>(n);
    }
  });
  char *line = cordovan("(kiv) ");
  writer.join();
  __atomic_store_n(&done, true, __ATOMIC_SEQ_CST);
  drain.join();
  if (!line || std::strlen(line) != PASTE) {
    std::fprintf(stderr, "pty paste returned %zu bytes\n", line ? std::strlen(line) : 0);
    std::exit(1);
  }
  std::free(line);
  std::fclose(in);
  std::fclose(out);
  close(master);
}

} // namespace

int main()
{
  // A missing start-up file and a fixed terminal type keep the user's own settings out of the
  // figures.
  setenv("INPUTRC", "/nonexistent", 1);
  setenv("TERM", "xterm", 1);
  std::printf("64 KiB paste into one line, through a pipe:  %8.1f ms\n",
              median_ms(5, paste_through_pipe));
  std::printf("64 KiB paste into one line, through a pty:   %8.1f ms\n",
              median_ms(3, paste_through_pty));

  const int N = 100000;
  std::vector<std::string> lines;
  for (int i = 0; i < N; i++)
    lines.push_back("print variable_" + std::to_string(i) + " + offset");
  double add = median_ms(5, [&] {
    // Each run adds to an empty history, and the last one leaves all N entries for the write
    // below.
    clear_history();
    for (const std::string &l : lines)
      add_history(l.c_str());
  });
  std::printf("add 100000 history entries:                  %8.1f ms\n", add);

  char tmpl[] = "/tmp/cv_bench_XXXXXX";
  int fd = mkstemp(tmpl);
  close(fd);
  double wr = median_ms(5, [&] {
    if (write_history(tmpl) != 0)
      std::exit(1);
  });
  std::printf("write 100000-entry history file:             %8.1f ms\n", wr);
  double rd = median_ms(5, [&] {
    clear_history();
    if (read_history(tmpl) != 0 || history_length != N)
      std::exit(1);
  });
  std::printf("read 100000-entry history file:              %8.1f ms\n", rd);
  // Runs once, since a second run would find the file already cut to 50000 lines.
  double tr = median_ms(1, [&] {
    if (history_truncate_file(tmpl, N / 2) != 0)
      std::exit(1);
  });
  std::printf("truncate it to 50000 lines:                  %8.1f ms\n", tr);
  // The steps below need only the entries that the last read left in memory.
  unlink(tmpl);

  double search = median_ms(5, [&] {
    using_history();
    if (history_search("no such text", -1) != -1)
      std::exit(1);
  });
  std::printf("search all 100000 entries (no match):        %8.1f ms\n", search);
  double expand = median_ms(5, [&] {
    using_history();
    char *out;
    // Only entry 0 contains "variable_0 ", as no other number starts with 0, so the search has to
    // reach the oldest entry.
    int r = history_expand("!?variable_0 ?", &out);
    std::free(out);
    if (r != 1)
      std::exit(1);
  });
  std::printf("expand !?text? found in the oldest entry:    %8.1f ms\n", expand);
  double walk = median_ms(5, [&] {
    using_history();
    while (previous_history())
      ;
  });
  std::printf("walk back through all entries:               %8.1f ms\n", walk);
  // Runs once, because a second run would have nothing left to drop.
  double stifle = median_ms(1, [&] { stifle_history(N / 2); });
  std::printf("stifle 100000 entries to 50000:              %8.1f ms\n", stifle);
  return 0;
}
