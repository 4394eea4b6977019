// The /proc readers over a fake /proc tree: maps lines (with names longer
// than the buffers), signal sets, the executable link, "info proc", the
// argument text of a core's process note and the /proc memory path.

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/targets/native/linux-proc.h"
#include "tests/support/kiv-state.h"

namespace {

// Builds a small /proc tree in a temporary directory and points linux_proc_root at it, so the
// readers under test open files that the test wrote. write() puts a file below a process number,
// creating the directory on the way, and the tests compare what the readers return, print or
// report as errors. Readers that take no process number use inferior_ptid, which a test sets
// before the call. Both globals are saved in SetUp and put back in TearDown.
class ProcTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    char tmpl[] = "/tmp/kiv-proc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    saved_root_ = linux_proc_root;
    // This borrows the string's own buffer, so root_ must stay unchanged until TearDown has
    // restored the old pointer.
    linux_proc_root = root_.c_str();
    saved_ptid_ = inferior_ptid;
  }
  void TearDown() override
  {
    linux_proc_root = saved_root_;
    inferior_ptid = saved_ptid_;
    std::string cmd = "rm -rf '" + root_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    KivStateTest::TearDown();
  }
  std::string dir(int pid)
  {
    std::string d = root_ + "/" + std::to_string(pid);
    // The result is ignored on purpose of reuse: a second file for the same process finds the
    // directory already there.
    mkdir(d.c_str(), 0755);
    return d;
  }
  void write(int pid, const std::string &leaf, const std::string &text)
  {
    // The text is written by its length, so embedded zero bytes survive, and the stream is closed
    // when the statement ends, before a reader opens the file.
    std::ofstream(dir(pid) + "/" + leaf, std::ios::binary) << text;
  }
  std::string root_;
  const char *saved_root_ = nullptr;
  ptid_t saved_ptid_;
};

// Owns copies of one parsed line, because parse_all reuses the same character buffers for the next
// line.
struct maps_row {
  unsigned long long start, end;
  std::string perms;
  unsigned long long offset;
  std::string device;
  unsigned long long inode;
  std::string name;
};

// Reads until parse_maps_line returns 0 and checks the guard bytes after each line, so an overrun
// is reported for the line that caused it.
std::vector<maps_row> parse_all(FILE *f)
{
  std::vector<maps_row> rows;
  unsigned long long start, end, offset, inode;
  char perms[LINUX_PROC_PERM_MAX], device[LINUX_PROC_DEV_MAX];
  std::vector<char> name(LINUX_PROC_PATH_MAX + 64, 'Z'); // guard bytes past the limit
  while (parse_maps_line(f, &start, &end, perms, &offset, device, &inode, name.data())) {
    rows.push_back({start, end, perms, offset, device, inode, name.data()});
    // Index LINUX_PROC_PATH_MAX is already out of bounds, so even a closing zero written there
    // would be noticed.
    for (size_t i = LINUX_PROC_PATH_MAX; i < name.size(); i++)
      EXPECT_EQ(name[i], 'Z') << "written past the name buffer";
  }
  return rows;
}

TEST_F(ProcTest, MapsLines)
{
  // The name is 6001 characters long, and its line also carries an overlong permission field. A
  // normal line follows it to show that the parser finds the next line start again.
  std::string long_name = "/" + std::string(6000, 'n');
  std::string text = "08048000-08049000 r-xp 00000000 08:01 1234   /bin/prog\n"
                     "0804a000-0804b000 rw-p 00001000 08:01 1234 /bin/with space\n"
                     "f7f00000-f7f21000 rw-p 00000000 00:00 0          [heap]\n"
                     "ffffe000-fffff000 ---p 00000000 00:00 0\n"
                     "40000000-40001000 r--pxxxxxxxxxxxxxx 00000000 00:00 5 " +
                     long_name + "\n" + "50000000-50001000 r--p 00000000 08:01 7 /after\n";
  // The stream reads straight from the string's buffer, so text must stay alive and unchanged
  // until fclose.
  FILE *f = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<maps_row> rows = parse_all(f);
  fclose(f);
  // Six input lines must give six rows; leftovers of the long line would otherwise turn up as an
  // extra one.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].start, 0x08048000u);
  EXPECT_EQ(rows[0].end, 0x08049000u);
  EXPECT_EQ(rows[0].perms, "r-xp");
  EXPECT_EQ(rows[0].device, "08:01");
  // The inode is read as decimal, while the addresses and the offset are hexadecimal: 00001000
  // becomes 0x1000 in the next row.
  EXPECT_EQ(rows[0].inode, 1234u);
  EXPECT_EQ(rows[0].name, "/bin/prog");
  EXPECT_EQ(rows[1].offset, 0x1000u);
  EXPECT_EQ(rows[1].name, "/bin/with space");
  // The line does carry the text [heap], but with inode 0 it is not taken as a name.
  EXPECT_EQ(rows[2].name, "") << "inode 0 has no name";
  EXPECT_EQ(rows[3].name, "");
  // One place of the buffer goes to the closing zero, so LINUX_PROC_PERM_MAX - 1 characters
  // remain.
  EXPECT_EQ(rows[4].perms.size(), (size_t)LINUX_PROC_PERM_MAX - 1) << "cut permissions";
  EXPECT_LT(rows[4].name.size(), (size_t)LINUX_PROC_PATH_MAX);
  EXPECT_EQ(rows[5].name, "/after") << "the rest of an over-long line is skipped";
}

TEST_F(ProcTest, RegionsReportPermissions)
{
  inferior_ptid = pid_to_ptid(4321);
  write(4321, "maps",
        "08048000-08049000 r-xp 00000000 08:01 1234 /bin/prog\n"
        "0804a000-0804c000 rw-p 00001000 08:01 1234 /bin/prog\n"
        "ffffe000-fffff000 ---p 00000000 00:00 0\n");
  struct seg {
    CORE_ADDR addr;
    unsigned long size;
    int r, w, x;
  };
  std::vector<seg> segs;
  // The callback cannot capture anything, so the vector travels through the data pointer. It
  // returns 0 so that the walk goes on.
  ASSERT_EQ(proc_maps_regions(
                [](CORE_ADDR a, unsigned long s, int r, int w, int x, void *d) {
                  ((std::vector<seg> *)d)->push_back({a, s, r, w, x});
                  return 0;
                },
                &segs),
            0);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0].addr, 0x08048000u);
  // The size is end minus start: 0x08049000 - 0x08048000 = 0x1000.
  EXPECT_EQ(segs[0].size, 0x1000u);
  // Packs the flags into one number, with r as 1, w as 2 and x as 4: r-x gives 1 + 4 = 5, and rw-
  // below gives 1 + 2 = 3.
  EXPECT_EQ(segs[0].r + segs[0].w * 2 + segs[0].x * 4, 5);
  EXPECT_EQ(segs[1].size, 0x2000u);
  EXPECT_EQ(segs[1].r + segs[1].w * 2 + segs[1].x * 4, 3);
  // A region without permissions is still reported here, with all flags 0; it is the core writer
  // that skips it.
  EXPECT_EQ(segs[2].r + segs[2].w + segs[2].x, 0);

  // Process 999 has no directory. The null callback is never reached, because opening the file
  // fails first.
  inferior_ptid = pid_to_ptid(999);
  EXPECT_EQ(error_of([] { proc_maps_regions(nullptr, nullptr); }),
            "Could not open " + root_ + "/999/maps\n");
}

TEST_F(ProcTest, SignalSets)
{
  // The text is a hexadecimal mask in which bit n stands for signal n + 1. 10000 has bit 16 set,
  // which is signal 17; a0 has bits 5 and 7 set, which are signals 6 and 8. An empty line holds no
  // signals.
  struct row {
    const char *text;
    std::vector<int> in;
    std::vector<int> out;
  };
  const row rows[] = {
      {"0000000000010000\n", {17}, {16, 18, 1}},
      {"1\n", {1}, {2, 3, 4}},
      {"8\n", {4}, {1, 2, 3}},
      {"a0\n", {6, 8}, {5, 7, 1}},
      {"\n", {}, {1, 2}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    sigset_t set;
    // A sigset_t has no defined contents until it is emptied, and the function adds to what it is
    // given.
    sigemptyset(&set);
    ASSERT_EQ(error_of([&] { linux_proc_add_signal_set(r.text, &set); }), "");
    for (int s : r.in)
      EXPECT_TRUE(sigismember(&set, s)) << s;
    for (int s : r.out)
      EXPECT_FALSE(sigismember(&set, s)) << s;
  }
  sigset_t set;
  sigemptyset(&set);
  // Rejected are a character that is no hex digit, a text without its newline, and an upper-case
  // digit. The message repeats the text as it was passed, newline included.
  for (const char *bad : {"00G0\n", "0000", "00A0\n"})
    EXPECT_EQ(error_of([&] { linux_proc_add_signal_set(bad, &set); }),
              std::string("Could not parse signal set: ") + bad);
}

TEST_F(ProcTest, PendingSignalsFromStatus)
{
  // Pending signals come from two lines: SigPnd 100 has bit 8 set for signal 9, and ShdPnd 2 has
  // bit 1 set for signal 2. SigCgt 4000 would be signal 15, which must not turn up among the
  // ignored ones.
  write(77, "status",
        "Name:\tprog\nSigQ:\t0/1\nSigPnd:\t0000000000000100\nShdPnd:\t0000000000000002\n"
        "SigBlk:\t0000000000010000\nSigIgn:\t0000000000000001\nSigCgt:\t0000000000004000\n");
  // The sets are handed over without being emptied, so the reader has to do that before it adds
  // signals.
  sigset_t pending, blocked, ignored;
  linux_proc_pending_signals(77, &pending, &blocked, &ignored);
  EXPECT_TRUE(sigismember(&pending, 9));
  EXPECT_TRUE(sigismember(&pending, 2));
  EXPECT_FALSE(sigismember(&pending, 17));
  EXPECT_TRUE(sigismember(&blocked, 17));
  EXPECT_TRUE(sigismember(&ignored, 1));
  EXPECT_FALSE(sigismember(&ignored, 15)) << "SigCgt is no set of ours";

  write(78, "status", "SigPnd:\t00x0\n");
  EXPECT_EQ(error_of([&] { linux_proc_pending_signals(78, &pending, &blocked, &ignored); }),
            "Could not parse signal set: 00x0\n");
  EXPECT_EQ(error_of([&] { linux_proc_pending_signals(79, &pending, &blocked, &ignored); }),
            "Could not open " + root_ + "/79/status");
}

TEST_F(ProcTest, ExecutableLink)
{
  // The link's target need not exist, since the link text is read and not followed.
  ASSERT_EQ(symlink("/usr/bin/prog", (dir(55) + "/exe").c_str()), 0);
  // The longest target a link can hold fills the buffer but for its zero.
  std::string longer = "/" + std::string(LINUX_PROC_PATH_MAX - 2, 'p');
  ASSERT_EQ(symlink(longer.c_str(), (dir(56) + "/exe").c_str()), 0);
  // Marks the current end of the cleanup chain. do_cleanups(old) then runs whatever the calls in
  // between registered, so the returned names are compared before it.
  struct cleanup *old = make_cleanup(null_cleanup, nullptr);
  EXPECT_STREQ(child_pid_to_exec_file(55), "/usr/bin/prog");
  EXPECT_EQ(child_pid_to_exec_file(57), root_ + "/57/exe") << "no link: the path itself";
  EXPECT_EQ(child_pid_to_exec_file(56), longer);
  do_cleanups(old);
}

TEST_F(ProcTest, InfoProc)
{
  // The length is given because the constructor would otherwise stop at the first zero: 9 + 1 + 2
  // + 1 = 13 bytes. Only the first argument appears in the expected output.
  write(1234, "cmdline", std::string("/bin/prog\0-v\0", 13));
  ASSERT_EQ(symlink("/home", (dir(1234) + "/cwd").c_str()), 0);
  ASSERT_EQ(symlink("/bin/prog", (dir(1234) + "/exe").c_str()), 0);
  write(1234, "maps",
        "08048000-08049000 r-xp 00000000 08:01 1234 /bin/prog\n"
        "f7f00000-f7f21000 rw-p 00002000 00:00 0\n");
  write(1234, "status", "Name:\tprog\nState:\tt (tracing stop)\n");
  // The line ends after its tenth field, and the expected listing ends there as well. The flags
  // are printed in hex: 4194304 is 0x400000.
  write(1234, "stat", "1234 (prog) t 1 1234 1234 0 -1 4194304 100\n");
  const std::string head =
      "process 1234\ncmdline = '/bin/prog'\ncwd = '/home'\nexe = '/bin/prog'\n";
  // A zero offset is printed without the 0x prefix, and a mapping without a name keeps its
  // padding, so the trailing blanks in the last row matter.
  const std::string maps = "Mapped address spaces:\n\n"
                           "\tStart Addr   End Addr       Size     Offset objfile\n"
                           "\t 0x8048000  0x8049000     0x1000          0 /bin/prog\n"
                           "\t0xf7f00000 0xf7f21000    0x21000     0x2000        \n";
  const std::string status = "Name:\tprog\nState:\tt (tracing stop)\n";
  const std::string stat = "Process: 1234\nExec file: (prog)\nState: t\nParent process: 1\n"
                           "Process group: 1234\nSession id: 1234\nTTY: 0\n"
                           "TTY owner process group: -1\nFlags: 0x400000\n"
                           "Minor faults (no memory page): 100\n";
  struct row {
    const char *args;
    std::string out;
  };
  // A lone s selects neither status nor stat and leaves just the head. The words cmd, cwd and ex
  // name items that the head already shows.
  const row rows[] = {
      {"1234 m", head + maps},
      {"1234 s", head},
      {"1234 status", head + status},
      {"1234 stat", head + stat},
      {"1234 a", head + maps + status + stat},
      {"1234 cmd cwd ex", head},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.args);
    // Captured output piles up, so it is emptied to compare each row by itself.
    clear();
    std::string args = r.args;
    ASSERT_EQ(error_of([&] { info_proc_command(args.data(), 0); }), "");
    EXPECT_EQ(out(), r.out);
  }
  inferior_ptid = pid_to_ptid(1234);
  clear();
  // Without arguments the process comes from inferior_ptid, and only the head is printed.
  info_proc_command(nullptr, 0);
  EXPECT_EQ(out(), head);

  inferior_ptid = null_ptid;
  EXPECT_EQ(error_of([] { info_proc_command(nullptr, 0); }),
            "No current process: you must name one.");
  std::string args = "4242";
  EXPECT_EQ(error_of([&] { info_proc_command(args.data(), 0); }),
            "No /proc directory: '" + root_ + "/4242'");
  // A process whose files are gone is reported, not fatal.
  dir(4343);
  clear();
  args = "4343";
  // The missing files end up as warnings in err(), so the command itself finishes without an
  // error.
  EXPECT_EQ(error_of([&] { info_proc_command(args.data(), 0); }), "");
  EXPECT_EQ(out(), "process 4343\n");
  EXPECT_NE(err().find("unable to open /proc file '" + root_ + "/4343/cmdline'"),
            std::string::npos);
  EXPECT_NE(err().find("unable to read link '" + root_ + "/4343/exe'"), std::string::npos);
}

TEST_F(ProcTest, CoreArgumentText)
{
  char buf[80];
  linux_proc_psargs(buf, sizeof buf, "/bin/prog", "-v x");
  EXPECT_STREQ(buf, "/bin/prog -v x");
  // Neither an empty argument text nor a null one, as below, leaves a trailing blank after the
  // program name.
  linux_proc_psargs(buf, sizeof buf, "/bin/prog", "");
  EXPECT_STREQ(buf, "/bin/prog");
  std::string longpath = "/" + std::string(100, 'd');
  linux_proc_psargs(buf, sizeof buf, longpath.c_str(), nullptr);
  // The path has 101 characters; 79 of them and the closing zero fill the 80 bytes.
  EXPECT_EQ(std::string(buf), longpath.substr(0, 79));
}

TEST_F(ProcTest, MemoryThroughProcOnlyForLongReads)
{
  inferior_ptid = pid_to_ptid(66);
  std::string mem(64, 0);
  // Each byte holds its own offset, so a correct read at addr must yield addr + i at position i.
  for (int i = 0; i < 64; i++)
    mem[i] = (char)i;
  write(66, "mem", mem);
  struct row {
    CORE_ADDR addr;
    int len;
    int write;
    int moved;
  };
  // A result of 0 means that nothing was transferred. That holds for the 8-byte read, for the
  // write, and for the read at 60, where only 4 of the 12 bytes exist: a partial read does not
  // count.
  const row rows[] = {{0, 8, 0, 0},
                      {16, 12, 0, 12},
                      {4, 40, 0, 40},
                      {16, 12, 1, 0},
                      {60, 12, 0, 0}}; // the last runs past the end
  for (const row &r : rows) {
    SCOPED_TRACE(std::to_string(r.addr) + "/" + std::to_string(r.len));
    // The filler 0xee does not occur in the file, so bytes that were never filled in cannot pass
    // for data.
    std::vector<unsigned char> buf(r.len, 0xee);
    EXPECT_EQ(linux_proc_xfer_memory(r.addr, buf.data(), r.len, r.write, nullptr, nullptr),
              r.moved);
    if (r.moved) {
      for (int i = 0; i < r.len; i++)
        EXPECT_EQ(buf[i], r.addr + i);
    }
  }
  // Process 67 has no directory, and this too gives 0 and not an error.
  inferior_ptid = pid_to_ptid(67);
  unsigned char buf[16];
  EXPECT_EQ(linux_proc_xfer_memory(0, buf, 16, 0, nullptr, nullptr), 0) << "no mem file";
}

} // namespace
