// Copying engine: same-file refusals, directory clashes, holes, backups of
// links, undo after failure, recursion, hard links and moves.
#include "filetools/copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "filetools/htable.h"
#include "tests/filetools/scratch_dir.h"

namespace {

// The options install starts from.
copy_options install_like()
{
  copy_options x{};
  x.backup_type = no_backups;
  x.copy_as_regular = 1;
  x.dereference = DEREF_ALWAYS;
  x.unlink_dest_before_opening = 1;
  x.interactive = I_UNSPECIFIED;
  x.myeuid = geteuid();
  x.set_mode = 1;
  x.mode = 0600;
  x.sparse_mode = SPARSE_AUTO;
  return x;
}

// A cp -r style record: recursive, links preserved, no unlinking first.
copy_options recursive_copy()
{
  copy_options x = install_like();
  x.copy_as_regular = 0;
  x.dereference = DEREF_NEVER;
  x.unlink_dest_before_opening = 0;
  x.recursive = 1;
  x.preserve_links = 1;
  x.set_mode = 0;
  x.preserve_mode = 1;
  return x;
}

struct CopyTest : ::testing::Test {
  scratch_dir d;
  std::string err;
  int copy(const std::string &src, const std::string &dst, const copy_options &x,
           bool *into_self = nullptr)
  {
    bool self = false;
    ::testing::internal::CaptureStderr();
    int r = copy_one_file((d / src).c_str(), (d / dst).c_str(), false, &x, &self, nullptr);
    err = ::testing::internal::GetCapturedStderr();
    if (into_self)
      *into_self = self;
    return r;
  }
  void SetUp() override
  {
    copied_files_init();
    setlocale(LC_ALL, "C");
  }
};

TEST_F(CopyTest, SameFileIsRefusedAndUntouched)
{
  d.write("f", "content");
  ASSERT_EQ(link((d / "f").c_str(), (d / "hard").c_str()), 0);
  copy_options x = install_like();
  x.unlink_dest_before_opening = 0;
  for (const char *dst : {"f", "hard", "./f"}) {
    EXPECT_EQ(copy("f", dst, x), 1) << dst;
    EXPECT_NE(err.find("are the same file"), std::string::npos) << err;
    EXPECT_EQ(d.read("f"), "content");
  }
  // install's own options also refuse the very same name.
  EXPECT_EQ(copy("f", "f", install_like()), 1);
  EXPECT_EQ(d.read("f"), "content");
}

TEST_F(CopyTest, DirectoryDestinationWithFileSource)
{
  d.write("f", "x");
  mkdir((d / "dir").c_str(), 0755);
  EXPECT_EQ(copy("f", "dir", install_like()), 1);
  EXPECT_NE(err.find("cannot overwrite directory `" + (d / "dir") + "' with non-directory"),
            std::string::npos)
      << err;
}

TEST_F(CopyTest, HolesAreKept)
{
  struct {
    const char *name;
    off_t data_at; // -1: no data at all
  } cases[] = {{"zeros", -1}, {"data-then-zeros", 0}};
  for (auto &c : cases) {
    std::string src = std::string(c.name) + ".src";
    int fd = open((d / src).c_str(), O_WRONLY | O_CREAT, 0644);
    if (c.data_at >= 0) {
      ASSERT_EQ(pwrite(fd, "data", 4, c.data_at), 4);
    }
    ASSERT_EQ(ftruncate(fd, 1 << 20), 0);
    close(fd);
    struct stat s;
    stat((d / src).c_str(), &s);
    if (s.st_blocks * 512 >= s.st_size)
      GTEST_SKIP() << "file system without holes";
    ASSERT_EQ(copy(src, c.name, install_like()), 0) << err;
    struct stat st;
    ASSERT_EQ(stat((d / c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1 << 20) << c.name;
    EXPECT_LE(st.st_blocks, s.st_blocks) << c.name;
    EXPECT_EQ(d.read(c.name), d.read(src)) << c.name;
  }
}

TEST_F(CopyTest, BackupMovesLinkAsideAndWritesFile)
{
  d.write("src", "new");
  d.write("target", "old");
  ASSERT_EQ(symlink("target", (d / "dst").c_str()), 0);
  copy_options x = install_like();
  x.backup_type = simple_backups;
  ASSERT_EQ(copy("src", "dst", x), 0) << err;
  EXPECT_TRUE(S_ISLNK(d.mode("dst~")));
  EXPECT_TRUE(S_ISREG(d.mode("dst")));
  EXPECT_EQ(d.read("dst"), "new");
  EXPECT_EQ(d.read("target"), "old");
}

TEST_F(CopyTest, FailedCopyPutsBackupBack)
{
  // Reading the process's own memory at offset 0 fails after the backup
  // has been made and the destination created.
  int probe = open("/proc/self/mem", O_RDONLY);
  char byte;
  if (probe < 0 || read(probe, &byte, 1) >= 0) {
    if (probe >= 0)
      close(probe);
    GTEST_SKIP() << "/proc/self/mem reads do not fail here";
  }
  close(probe);
  d.write("dst", "precious");
  copy_options x = install_like();
  x.backup_type = simple_backups;
  x.verbose = 1;
  bool self;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  int r = copy_one_file("/proc/self/mem", (d / "dst").c_str(), false, &x, &self, nullptr);
  std::string out = ::testing::internal::GetCapturedStdout();
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1);
  EXPECT_NE(err.find("reading `/proc/self/mem'"), std::string::npos) << err;
  EXPECT_NE(out.find("(unbackup)"), std::string::npos) << out;
  EXPECT_EQ(d.read("dst"), "precious");
  EXPECT_FALSE(d.exists("dst~"));
}

TEST_F(CopyTest, RecursiveCopyKeepsTreeLinksAndModes)
{
  mkdir((d / "tree").c_str(), 0750);
  mkdir((d / "tree/sub").c_str(), 0500);
  d.write("tree/sub/a", "A");
  chmod((d / "tree/sub/a").c_str(), 0640);
  ASSERT_EQ(link((d / "tree/sub/a").c_str(), (d / "tree/b").c_str()), 0);
  ASSERT_EQ(symlink("sub/a", (d / "tree/l").c_str()), 0);
  ASSERT_EQ(mkfifo((d / "tree/fifo").c_str(), 0600), 0);
  ASSERT_EQ(copy("tree", "copy", recursive_copy()), 0) << err;
  EXPECT_EQ(d.read("copy/sub/a"), "A");
  EXPECT_EQ(d.mode("copy") & 07777, 0750u);
  EXPECT_EQ(d.mode("copy/sub") & 07777, 0500u);
  EXPECT_EQ(d.mode("copy/sub/a") & 07777, 0640u);
  EXPECT_TRUE(S_ISFIFO(d.mode("copy/fifo")));
  std::string text;
  ASSERT_TRUE(read_link_text((d / "copy/l").c_str(), text));
  EXPECT_EQ(text, "sub/a");
  struct stat a, b;
  stat((d / "copy/sub/a").c_str(), &a);
  stat((d / "copy/b").c_str(), &b);
  EXPECT_EQ(a.st_ino, b.st_ino);
}

TEST_F(CopyTest, DirectoryIntoItselfIsRefused)
{
  mkdir((d / "top").c_str(), 0755);
  d.write("top/f", "");
  bool into_self = false;
  EXPECT_EQ(copy("top", "top/inner", recursive_copy(), &into_self), 1);
  EXPECT_TRUE(into_self);
  EXPECT_NE(err.find("into itself"), std::string::npos) << err;
  EXPECT_TRUE(d.exists("top/inner/f"));
  EXPECT_FALSE(d.exists("top/inner/inner"));
}

TEST_F(CopyTest, RefusalsTable)
{
  d.write("f", "x");
  mkdir((d / "dir").c_str(), 0755);
  copy_options plain = install_like();
  copy_options update = install_like();
  update.update = 1;
  copy_options no_overwrite = install_like();
  no_overwrite.interactive = I_ALWAYS_NO;
  struct {
    const char *src, *dst;
    copy_options x;
    int result;
    const char *message;
  } cases[] = {
      {"dir", "new", plain, 1, "omitting directory"},
      {"missing", "new", plain, 1, "cannot stat"},
      {"dir", "f", recursive_copy(), 1, "cannot overwrite non-directory"},
      {"f~", "f",
       [] {
         auto x = install_like();
         x.backup_type = simple_backups;
         return x;
       }(),
       1, "would destroy source"},
  };
  d.write("f~", "");
  for (auto &c : cases) {
    EXPECT_EQ(copy(c.src, c.dst, c.x), c.result) << c.src << " " << c.dst;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // Skips are successes that leave the destination alone.
  d.write("older", "keep");
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  utimensat(AT_FDCWD, (d / "older").c_str(), later, 0);
  EXPECT_EQ(copy("f", "older", update), 0);
  EXPECT_EQ(d.read("older"), "keep");
  EXPECT_EQ(copy("f", "older", no_overwrite), 0);
  EXPECT_EQ(d.read("older"), "keep");
}

TEST_F(CopyTest, MoveRenamesAndJustCreatedIsProtected)
{
  d.write("m", "moved");
  copy_options x = install_like();
  x.move_mode = 1;
  bool self, renamed = false;
  ASSERT_EQ(copy_one_file((d / "m").c_str(), (d / "n").c_str(), false, &x, &self, &renamed), 0);
  EXPECT_TRUE(renamed);
  EXPECT_FALSE(d.exists("m"));
  EXPECT_EQ(d.read("n"), "moved");

  // Two sources with the same last component into one directory: the
  // second would overwrite what this run just created.
  mkdir((d / "s1").c_str(), 0755);
  mkdir((d / "s2").c_str(), 0755);
  mkdir((d / "out").c_str(), 0755);
  d.write("s1/f", "1");
  d.write("s2/f", "2");
  copy_options y = install_like();
  created_files_init(&y);
  EXPECT_EQ(copy("s1/f", "out/f", y), 0) << err;
  EXPECT_EQ(copy("s2/f", "out/f", y), 1);
  EXPECT_NE(err.find("will not overwrite just-created"), std::string::npos) << err;
  EXPECT_EQ(d.read("out/f"), "1");
  htable_free(y.created_files);
}

TEST_F(CopyTest, AskBeforeOverwriting)
{
  copy_options x = install_like();
  x.interactive = I_ASK;
  struct {
    const char *answer;
    mode_t dst_mode;
    const char *result;
    const char *prompt_tail;
  } cases[] = {
      {"y\n", 0644, "new", "? "},
      {"n\n", 0644, "old", "? "},
      {"yes\n", 0444, "new", ", overriding mode 0444? "},
  };
  for (auto &c : cases) {
    d.write("src", "new");
    d.write("dst", "old");
    chmod((d / "dst").c_str(), c.dst_mode);
    set_stdin_text(d, c.answer);
    // Root may write anything, so the mode note shows for others only.
    bool root = geteuid() == 0;
    EXPECT_EQ(copy("src", "dst", x), 0);
    EXPECT_EQ(d.read("dst"), c.result) << c.answer;
    std::string prompt = ": overwrite `" + (d / "dst") + "'" +
                         (root ? std::string("? ") : std::string(c.prompt_tail));
    EXPECT_NE(err.find(prompt), std::string::npos) << err;
  }
}

TEST_F(CopyTest, SeenSourcesWarnOnce)
{
  d.write("f", "x");
  mkdir((d / "out").c_str(), 0755);
  copy_options x = install_like();
  x.seen_sources = created_files_table_new();
  EXPECT_EQ(copy("f", "out/f", x), 0);
  EXPECT_EQ(copy("f", "out/g", x), 0);
  EXPECT_NE(err.find("specified more than once"), std::string::npos) << err;
  EXPECT_FALSE(d.exists("out/g"));
  htable_free(x.seen_sources);
}

} // namespace
