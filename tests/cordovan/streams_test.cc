// The editor's streams as the application sets them before each line: a
// line read from another terminal than the one before sets up that
// terminal, not the previous one (which may since have been closed).

#include "editor_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct pty_pair {
  int master = -1;
  FILE *slave = nullptr;
  bool open()
  {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
      return false;
    int fd = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    if (fd < 0)
      return false;
    slave = fdopen(fd, "r");
    return slave != nullptr;
  }
  ~pty_pair()
  {
    if (slave != nullptr)
      std::fclose(slave);
    if (master >= 0)
      close(master);
  }
};

// Whether the terminal of the current input line was in canonical mode
// when the probe key was read.
FILE *probed_stream;
int probed_canonical = -1;

int probe_terminal(int, int)
{
  struct termios tio;
  probed_canonical = tcgetattr(fileno(probed_stream), &tio) == 0 ? (tio.c_lflag & ICANON) != 0 : -1;
  return 0;
}

std::string line_from(FILE *in, int master, const std::string &keys)
{
  FILE *out = std::fopen("/dev/null", "w");
  cv_instream = in;
  cv_outstream = out;
  if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    return "<write failed>";
  char *line = cordovan("");
  std::string text = line != nullptr ? line : "<eof>";
  std::free(line);
  cv_instream = nullptr;
  cv_outstream = nullptr;
  std::fclose(out);
  return text;
}

// Two terminals, the probe key bound, and a first line read from the first
// terminal (which is then in canonical mode again).
class Streams : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    cv_bind_key(CTRL('T'), probe_terminal);
    probed_stream = first.slave;
    probed_canonical = -1;
    EXPECT_EQ(line_from(first.slave, first.master, "one\x14\n"), "one");
    EXPECT_EQ(probed_canonical, 0);
    probed_stream = second.slave;
    probed_canonical = -1;
  }
  cvtest::saved_editor_state saved;
  pty_pair first, second;
};

TEST_F(Streams, EachLineSetsUpTheTerminalOfItsOwnInputStream)
{
  EXPECT_EQ(line_from(second.slave, second.master, "two\x14\n"), "two");
  EXPECT_EQ(probed_canonical, 0) << "the second terminal was left in canonical mode";
  // Both terminals are back as they were.
  for (FILE *f : {first.slave, second.slave}) {
    struct termios tio;
    ASSERT_EQ(tcgetattr(fileno(f), &tio), 0);
    EXPECT_NE(tio.c_lflag & ICANON, 0u);
  }
}

// The same through the callback interface an event loop uses.
std::string callback_line;
bool callback_done;

void take_line(char *line)
{
  callback_line = line != nullptr ? line : "<eof>";
  callback_done = true;
  std::free(line);
}

TEST_F(Streams, TheCallbackInterfaceSetsUpTheTerminalOfItsInputStream)
{
  FILE *out = std::fopen("/dev/null", "w");
  cv_instream = second.slave;
  cv_outstream = out;
  callback_done = false;
  const std::string keys = "two\x14\n";
  ASSERT_EQ(write(second.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  cv_callback_handler_install("", take_line);
  for (size_t i = 0; i < keys.size() && !callback_done; i++)
    cv_callback_read_char();
  cv_callback_handler_remove();
  cv_instream = nullptr;
  cv_outstream = nullptr;
  std::fclose(out);
  EXPECT_TRUE(callback_done);
  EXPECT_EQ(callback_line, "two");
  EXPECT_EQ(probed_canonical, 0) << "the second terminal was left in canonical mode";
  struct termios tio;
  ASSERT_EQ(tcgetattr(fileno(first.slave), &tio), 0);
  EXPECT_NE(tio.c_lflag & ICANON, 0u) << "the first terminal was left raw";
}

} // namespace
