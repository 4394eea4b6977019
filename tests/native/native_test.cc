// The child target's own logic: the shell command, attach arguments,
// word-wise memory transfer and the meaning of host wait statuses.

#include "debugger/targets/native/fork-child.h"
#include "debugger/targets/native/inflow-inferior.h"
#include "debugger/targets/native/inftarg.h"
#include "debugger/targets/native/linux-nat-events.h"
#include "tests/native/scripted-kernel.h"
#include "tests/support/kiv-state.h"

#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>

namespace {

// Makes pid 42 the inferior for the length of a test. The memory tests rely on it:
// child_xfer_memory takes no pid, and the logged requests must carry 42.
class NativeTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    saved_ptid_ = inferior_ptid;
    inferior_ptid = pid_to_ptid(42);
  }
  void TearDown() override
  {
    inferior_ptid = saved_ptid_;
    KivStateTest::TearDown();
  }
  ptid_t saved_ptid_;
};

TEST_F(NativeTest, ShellCommandQuotesOnlyPathsThatNeedIt)
{
  // A single quote can't be escaped inside single quotes, so it's'  path is closed, given \' and
  // reopened: it'\''s. A csh expands ! even between single quotes, hence the backslash when csh is
  // true and none otherwise. Empty arguments still leave the blank after the path.
  struct {
    const char *path, *args;
    bool csh;
    const char *want;
  } cases[] = {
      {"/tmp/prog", "a b", false, "exec /tmp/prog a b"},
      {"/tmp/prog", "", false, "exec /tmp/prog "},
      {"/tmp/my prog", "1 2", false, "exec '/tmp/my prog' 1 2"},
      {"/tmp/it's", "", false, "exec '/tmp/it'\\''s' "},
      {"/tmp/a!b", "", false, "exec '/tmp/a!b' "},
      {"/tmp/a!b", "", true, "exec '/tmp/a\\!b' "},
      {"/tmp/plain!", "x", true, "exec '/tmp/plain\\!' x"},
      {"/tmp/t\tab", "", false, "exec '/tmp/t\tab' "},
      {"/tmp/$HOME;rm", "", false, "exec '/tmp/$HOME;rm' "},
      {"/tmp/(x)<y>&\"z\"", "", false, "exec '/tmp/(x)<y>&\"z\"' "},
      // Characters the shell takes literally are copied as they are; the
      // arguments are the user's and stay untouched.
      {"/tmp/a-b_c.d", "'quoted' $x", false, "exec /tmp/a-b_c.d 'quoted' $x"},
  };
  for (auto &c : cases)
    EXPECT_EQ(fork_shell_command(c.path, c.args, c.csh), c.want) << c.path;
}

TEST_F(NativeTest, CshIsRecognisedByTheEndOfTheShellPath)
{
  // The last three characters decide: "/bin/tcsh" ends in csh, "/bin/cshx" does not. "csh" is
  // exactly as long as the suffix and "sh" is shorter, so the comparison must not start before the
  // beginning of the string.
  struct {
    const char *shell;
    bool csh;
  } cases[] = {{"/bin/tcsh", true}, {"/bin/csh", true},   {"csh", true},       {"sh", false},
               {"/bin/sh", false},  {"/bin/cshx", false}, {"/bin/bash", false}};
  for (auto &c : cases)
    EXPECT_EQ(shell_is_csh(c.shell), c.csh) << c.shell;
}

TEST_F(NativeTest, AttachArgumentsTakeBasePrefixes)
{
  // The prefix picks the base: 0x1f is 16 + 15 = 31, and 017 is octal, 8 + 7 = 15. Leading blanks
  // are skipped and the number ends at the first character that is no digit, so "12abc" gives 12.
  struct {
    const char *text;
    int pid;
  } good[] = {{"0x1f", 31}, {"12abc", 12}, {"017", 15}, {"31", 31}, {" 7", 7}};
  for (auto &c : good)
    EXPECT_EQ(parse_attach_pid(c.text), c.pid) << c.text;
  // These fail for different reasons: no digits at all, an empty text, a negative number, and a
  // value too large for an int. The message repeats the text as typed, so the empty one leaves
  // nothing between the colon and the newline.
  for (const char *bad : {"abc", "", "-5", "99999999999999"})
    EXPECT_EQ(error_of([&] { parse_attach_pid(bad); }),
              std::string("Illegal process-id: ") + bad + "\n")
        << bad;
}

TEST_F(NativeTest, AttachWithoutArgumentOrToItself)
{
  EXPECT_EQ(error_of([] { child_attach(nullptr, 0); }),
            "Argument required (process-id to attach).");
  // The test's own pid is the one process-id that is sure to exist and must still be refused. No
  // scripted_kernel is installed here, so the error is expected before any ptrace request.
  std::string self = std::to_string(getpid());
  EXPECT_EQ(error_of([&] { child_attach(self.data(), 0); }), "I refuse to debug myself!");
}

// A fake inferior whose memory at 0x1000..0x100f holds 00 11 22 ... ff.
struct memory_fixture {
  scripted_kernel k;
  memory_fixture()
  {
    // Bytes are added from the highest to the lowest, so the byte at the word's own address ends
    // up in the low bits, as on a little-endian machine: the word at 0x1000 is 0x33221100.
    for (CORE_ADDR a = 0x1000; a < 0x1010; a += 4) {
      uint32_t w = 0;
      for (int i = 3; i >= 0; i--)
        w = (w << 8) | (uint32_t)((a - 0x1000 + i) * 0x11);
      k.words[a] = w;
    }
  }
  // Flattens the words back into bytes, low byte first. The map runs in address order and the four
  // words adjoin, so element n is the byte at 0x1000 + n.
  std::vector<unsigned char> bytes()
  {
    std::vector<unsigned char> out;
    for (auto &[a, w] : k.words)
      for (int i = 0; i < 4; i++)
        out.push_back((unsigned char)(w >> (8 * i)));
    return out;
  }
};

TEST_F(NativeTest, WritesKeepTheBytesAroundThePiece)
{
  // Each write must change exactly the bytes it covers; the words it
  // touches only in part keep their other bytes.
  struct {
    // Words covered in part must be read first, and one read serves a word that holds both ends.
    // Eight bytes at 0x1003 run to 0x100a: the words at 0x1000 and 0x1008 are partial, giving 2
    // peeks and 3 pokes. Nine bytes run to 0x100b, which fills the last word and saves its peek.
    CORE_ADDR addr;
    int len;
    int peeks; // words read before writing
    int pokes;
  } cases[] = {
      {0x1001, 1, 1, 1}, // one byte at an odd address
      {0x1004, 4, 0, 1}, // one whole word
      {0x1004, 6, 1, 2}, // aligned start, ends inside a word
      {0x1004, 2, 1, 1}, // aligned, shorter than a word
      {0x1002, 4, 2, 2}, // both ends inside words
      {0x1003, 8, 2, 3}, // spans three words
      {0x1003, 9, 1, 3}, // ends on a word boundary
      {0x1000, 16, 0, 4},
  };
  for (auto &c : cases) {
    memory_fixture m;
    std::vector<unsigned char> want = m.bytes();
    std::vector<unsigned char> data(c.len);
    for (int i = 0; i < c.len; i++)
      data[i] = (unsigned char)(0xa0 + i);
    // The expected image is built from the untouched memory plus the new bytes, so comparing the
    // whole of it also catches damage outside the piece.
    memcpy(&want[c.addr - 0x1000], data.data(), c.len);
    EXPECT_EQ(child_xfer_memory(c.addr, data.data(), c.len, 1, nullptr, nullptr), c.len);
    EXPECT_EQ(m.bytes(), want) << std::hex << c.addr << " len " << c.len;
    EXPECT_EQ(m.k.count(PTRACE_PEEKTEXT), c.peeks) << std::hex << c.addr;
    EXPECT_EQ(m.k.count(PTRACE_POKEDATA), c.pokes) << std::hex << c.addr;
  }
}

TEST_F(NativeTest, ReadsWholeWordsAndReturnsThePiece)
{
  struct {
    // The peeks are the words touched: 8 bytes at 0x1002 run to 0x1009 and touch three, and 15
    // bytes at 0x1001 run to 0x100f and touch four.
    CORE_ADDR addr;
    int len;
    int peeks;
  } cases[] = {{0x1002, 8, 3}, {0x1000, 4, 1}, {0x1003, 1, 1}, {0x1001, 15, 4}};
  for (auto &c : cases) {
    memory_fixture m;
    std::vector<unsigned char> got(c.len);
    EXPECT_EQ(child_xfer_memory(c.addr, got.data(), c.len, 0, nullptr, nullptr), c.len);
    for (int i = 0; i < c.len; i++)
      EXPECT_EQ(got[i], (unsigned char)((c.addr - 0x1000 + i) * 0x11));
    EXPECT_EQ(m.k.count(PTRACE_PEEKTEXT), c.peeks);
    for (auto &call : m.k.calls)
      EXPECT_EQ(call.pid, 42);
  }
}

TEST_F(NativeTest, MemoryFailuresReturnZero)
{
  {
    // Reading past the mapped words fails as a whole.
    memory_fixture m;
    unsigned char buf[8];
    // The word at 0x100c can be read, but the next one, 0x1010, is not mapped. The result is 0,
    // not the 4 bytes that were reachable.
    EXPECT_EQ(child_xfer_memory(0x100c, buf, 8, 0, nullptr, nullptr), 0);
  }
  {
    // A refused data write is retried as a text write.
    memory_fixture m;
    m.k.poke_data_fails.insert(0x1004);
    unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(child_xfer_memory(0x1004, data, 4, 1, nullptr, nullptr), 4);
    // The buffer's first byte lands in the low bits, so 1, 2, 3, 4 becomes 0x04030201.
    EXPECT_EQ(m.k.words[0x1004], 0x04030201u);
    EXPECT_EQ(m.k.count(PTRACE_POKETEXT), 1);
  }
  {
    memory_fixture m;
    // With both kinds of write refused there is nothing left to retry, and the transfer reports 0.
    m.k.poke_data_fails.insert(0x1004);
    m.k.poke_text_fails.insert(0x1004);
    unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(child_xfer_memory(0x1004, data, 4, 1, nullptr, nullptr), 0);
  }
  {
    memory_fixture m;
    unsigned char byte = 0;
    EXPECT_EQ(child_xfer_memory(0x1000, &byte, 0, 0, nullptr, nullptr), 0);
    // A length of zero must return before any request: rounding it up to a word would read memory
    // nobody asked for.
    EXPECT_TRUE(m.k.calls.empty());
  }
}

TEST_F(NativeTest, PartialTransferRoutesMemoryOnly)
{
  memory_fixture m;
  unsigned char buf[2];
  // The direction follows from which buffer is given: the first one reads, the second one writes.
  // With neither, or with an object other than memory, the result is -1 rather than 0.
  EXPECT_EQ(child_xfer_partial(nullptr, TARGET_OBJECT_MEMORY, nullptr, buf, nullptr, 0x1001, 2), 2);
  EXPECT_EQ(buf[0], 0x11);
  EXPECT_EQ(buf[1], 0x22);
  const unsigned char w[1] = {0xee};
  EXPECT_EQ(child_xfer_partial(nullptr, TARGET_OBJECT_MEMORY, nullptr, nullptr, w, 0x1003, 1), 1);
  // Address 0x1003 is the top byte of the word at 0x1000, so 0x33221100 becomes 0xee221100.
  EXPECT_EQ(m.k.words[0x1000], 0xee221100u);
  EXPECT_EQ(child_xfer_partial(nullptr, TARGET_OBJECT_MEMORY, nullptr, nullptr, nullptr, 0, 1), -1);
  EXPECT_EQ(child_xfer_partial(nullptr, TARGET_OBJECT_KOD, nullptr, buf, nullptr, 0, 1), -1);
}

TEST_F(NativeTest, ExitedMeansExitOrDeathNotStop)
{
  struct {
    int status;
    int exited;
    int code;
  } cases[] = {
      {W_EXITCODE(0, 0), 1, 0},     {W_EXITCODE(127, 0), 1, 127}, {W_EXITCODE(0, SIGKILL), 1, 0},
      {W_STOPCODE(SIGTRAP), 0, -1}, {W_STOPCODE(SIGSTOP), 0, -1},
  };
  for (auto &c : cases) {
    // Starts at -1 so that a stop, which must leave the code alone, differs from an exit with 0.
    // Death by a signal counts as exited and stores 0.
    int code = -1;
    EXPECT_EQ(child_has_exited(1, c.status, &code), c.exited) << std::hex << c.status;
    EXPECT_EQ(code, c.code) << std::hex << c.status;
  }
}

TEST_F(NativeTest, WaitStatusText)
{
  // The wording of strsignal belongs to the C library, so the expected text is built with the same
  // call.
  struct {
    int status;
    std::string want;
  } cases[] = {
      {W_STOPCODE(SIGTRAP), std::string(strsignal(SIGTRAP)) + " (stopped)"},
      {W_EXITCODE(0, SIGSEGV), std::string(strsignal(SIGSEGV)) + " (terminated)"},
      {W_EXITCODE(3, 0), "3 (exited)"},
      {W_EXITCODE(127, 0), "127 (exited)"},
  };
  for (auto &c : cases)
    EXPECT_EQ(wait_status_text(c.status), c.want);
}

TEST_F(NativeTest, FileFlagsText)
{
  // The access mode is a field, not a set of bits: O_RDONLY is 0 and can be found only by
  // comparing the masked value. O_ACCMODE itself equals none of the three modes and adds no text.
  // Named flags follow in a fixed order, and bits without a name come last in hex.
  struct {
    int flags;
    const char *want;
  } cases[] = {
      {O_RDONLY, "O_RDONLY"},
      {O_WRONLY | O_NONBLOCK, "O_WRONLY | O_NONBLOCK"},
      {O_RDWR | O_APPEND | 0x8000, "O_RDWR | O_APPEND | 0x8000"},
      {O_RDWR | O_NONBLOCK | O_APPEND, "O_RDWR | O_NONBLOCK | O_APPEND"},
      {O_ACCMODE, ""},
  };
  for (auto &c : cases)
    EXPECT_EQ(file_flags_text(c.flags), c.want);
}

TEST_F(NativeTest, TerminalInfoWithoutATerminal)
{
  // The tests run with standard input redirected.
  if (isatty(0))
    GTEST_SKIP() << "standard input is a terminal";
  child_terminal_info(nullptr, 0);
  EXPECT_EQ(out(), "This KIV does not control a terminal.\n");
}

} // namespace
