// File names, directory listing, backup names and directory creation.
#include "filetools/paths.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/filetools/scratch_dir.h"

namespace {

TEST(Paths, NameArithmeticTable)
{
  struct {
    const char *name, *last;
    size_t last_len, dir_len;
    const char *dir;
  } cases[] = {
      {"a/b/", "b/", 1, 1, "a"},
      {"///", "/", 1, 1, "/"},
      {"a", "a", 1, 0, "."},
      {"/a", "a", 1, 1, "/"},
      {"dir//file", "file", 4, 3, "dir"},
      {"/usr/lib/x.so", "x.so", 4, 8, "/usr/lib"},
      {"", "", 1, 0, "."},
  };
  for (auto &c : cases) {
    EXPECT_STREQ(last_component(c.name), c.last) << c.name;
    EXPECT_EQ(last_component_length(c.name), c.last_len) << c.name;
    EXPECT_EQ(dir_length(c.name), c.dir_len) << c.name;
    EXPECT_EQ(dir_part(c.name), c.dir) << c.name;
  }
}

TEST(Paths, JoinAndStrip)
{
  EXPECT_EQ(join_names("d/", "/x", nullptr), "d/x");
  EXPECT_EQ(join_names("", "x", nullptr), "x");
  EXPECT_EQ(join_names("d", "x/", nullptr), "d/x");
  EXPECT_EQ(join_names(nullptr, "x", nullptr), "x");
  size_t start;
  EXPECT_EQ(join_names("dir", "name", &start), "dir/name");
  EXPECT_EQ(start, 4u);

  char a[] = "x///", b[] = "/", c[] = "y";
  EXPECT_EQ(strip_slashes(a), '/');
  EXPECT_STREQ(a, "x");
  EXPECT_EQ(strip_slashes(b), '\0');
  EXPECT_STREQ(b, "/");
  EXPECT_EQ(strip_slashes(c), '\0');
}

TEST(Paths, SameFileNameAndDirectoryNames)
{
  scratch_dir d;
  mkdir((d / "sub").c_str(), 0755);
  d.write("sub/f", "");
  d.write("sub/g", "");
  EXPECT_TRUE(same_file_name((d / "sub/f").c_str(), (d / "sub/../sub/f/").c_str()));
  EXPECT_FALSE(same_file_name((d / "sub/f").c_str(), (d / "sub/g").c_str()));
  EXPECT_FALSE(same_file_name((d / "sub/f").c_str(), (d / "f").c_str()));

  std::string names;
  ASSERT_TRUE(read_dir_names((d / "sub").c_str(), names));
  std::set<std::string> seen;
  for (const char *p = names.c_str(); *p; p += strlen(p) + 1)
    seen.insert(p);
  EXPECT_EQ(seen, (std::set<std::string>{"f", "g"}));
  EXPECT_EQ(names.size(), 5u);
  EXPECT_FALSE(read_dir_names((d / "missing").c_str(), names));
  EXPECT_EQ(errno, ENOENT);
}

TEST(Paths, LinkTextAndTimes)
{
  scratch_dir d;
  std::string target(300, 't');
  ASSERT_EQ(symlink(target.c_str(), (d / "l").c_str()), 0);
  std::string text;
  ASSERT_TRUE(read_link_text((d / "l").c_str(), text));
  EXPECT_EQ(text, target);
  d.write("f", "");
  EXPECT_FALSE(read_link_text((d / "f").c_str(), text));
  EXPECT_EQ(errno, EINVAL);

  ASSERT_EQ(set_file_times((d / "f").c_str(), 1000, 123456789, 2000, 987654321), 0);
  struct stat st;
  stat((d / "f").c_str(), &st);
  EXPECT_EQ(st.st_atim.tv_sec, 1000);
  EXPECT_EQ(st.st_mtim.tv_sec, 2000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654000);
}

TEST(Paths, BackupNames)
{
  scratch_dir d;
  std::string f = d / "f";
  simple_backup_suffix = "~";
  EXPECT_EQ(backup_file_name(f.c_str(), simple_backups), f + "~");
  EXPECT_EQ(backup_file_name(f.c_str(), numbered_existing_backups), f + "~");
  EXPECT_EQ(backup_file_name(f.c_str(), numbered_backups), f + ".~1~");
  d.write("f.~1~", "");
  d.write("f.~9~", "");
  d.write("f.~x~", "");
  d.write("ff.~20~", "");
  bool numbered = false;
  EXPECT_EQ(backup_file_name(f.c_str(), numbered_backups, &numbered), f + ".~10~");
  EXPECT_TRUE(numbered);
  EXPECT_EQ(backup_file_name(f.c_str(), numbered_existing_backups), f + ".~10~");
  EXPECT_EQ(backup_file_name(f.c_str(), simple_backups, &numbered), f + "~");
  EXPECT_FALSE(numbered);
  // Backup numbers have no upper bound: counting past the largest machine
  // word must not wrap to a number already used.
  d.write("f.~0099~", "");
  EXPECT_EQ(backup_file_name(f.c_str(), numbered_backups), f + ".~100~");
  d.write("f.~18446744073709551615~", "");
  EXPECT_EQ(backup_file_name(f.c_str(), numbered_backups), f + ".~18446744073709551616~");
  d.write("f.~99999999999999999999999999~", "");
  EXPECT_EQ(backup_file_name(f.c_str(), numbered_backups), f + ".~100000000000000000000000000~");
  simple_backup_suffix = ".old";
  EXPECT_EQ(backup_file_name(f.c_str(), simple_backups), f + ".old");
  simple_backup_suffix = "~";
}

TEST(Paths, BackupNameKeepsToNameLimit)
{
  scratch_dir d;
  if (pathconf(d.path.c_str(), _PC_NAME_MAX) != 255)
    GTEST_SKIP() << "file system without 255-byte names";
  // 251 bytes take the whole numbered suffix (255).  At 252 bytes ".~1~"
  // does not fit, and a name without the number would be the same for every
  // backup, each replacing the one before: no name is made.
  std::string g = d / std::string(251, 'b');
  EXPECT_EQ(backup_file_name(g.c_str(), numbered_backups), g + ".~1~");
  for (size_t len : {252, 254, 255}) {
    SCOPED_TRACE(len);
    std::string f = d / std::string(len, 'a');
    errno = 0;
    EXPECT_EQ(backup_file_name(f.c_str(), numbered_backups), "");
    EXPECT_EQ(errno, ENAMETOOLONG);
  }
  // A simple suffix that does not fit falls back to "~", which is still this
  // file's own name; at the limit itself even that would need the name cut,
  // and the cut name may be another file's.
  simple_backup_suffix = ".old";
  std::string f = d / std::string(252, 'a');
  EXPECT_EQ(backup_file_name(f.c_str(), simple_backups), f + "~");
  EXPECT_EQ(backup_file_name(f.c_str(), numbered_existing_backups), f + "~");
  simple_backup_suffix = "~";
  std::string full = d / std::string(255, 'c');
  errno = 0;
  EXPECT_EQ(backup_file_name(full.c_str(), simple_backups), "");
  EXPECT_EQ(errno, ENAMETOOLONG);
  // A short name never asks the file system.
  std::string h = d / "short";
  EXPECT_EQ(backup_file_name(h.c_str(), numbered_backups), h + ".~1~");
}

TEST(Paths, MakeDirPathCreatesParentsAndFixesTheirMode)
{
  scratch_dir d;
  mode_t old = umask(0);
  ASSERT_EQ(make_dir_path((d / "a/b/c").c_str(), 0755, 0500, (uid_t)-1, (gid_t)-1, false, nullptr),
            0);
  EXPECT_EQ(d.mode("a") & 07777, 0500u);
  EXPECT_EQ(d.mode("a/b") & 07777, 0500u);
  EXPECT_EQ(d.mode("a/b/c") & 07777, 0755u);
  chmod((d / "a").c_str(), 0755);
  chmod((d / "a/b").c_str(), 0755);

  ASSERT_EQ(make_dir_path((d / "x//y/").c_str(), 02750, 0711, (uid_t)-1, (gid_t)-1, false, nullptr),
            0);
  EXPECT_EQ(d.mode("x") & 07777, 0711u);
  EXPECT_EQ(d.mode("x/y") & 07777, 02750u);

  // An existing directory is given the mode unless kept as it is.
  ASSERT_EQ(make_dir_path((d / "x").c_str(), 0700, 0700, (uid_t)-1, (gid_t)-1, true, nullptr), 0);
  EXPECT_EQ(d.mode("x") & 07777, 0711u);
  ASSERT_EQ(make_dir_path((d / "x").c_str(), 0700, 0700, (uid_t)-1, (gid_t)-1, false, nullptr), 0);
  EXPECT_EQ(d.mode("x") & 07777, 0700u);

  d.write("file", "");
  EXPECT_EQ(make_dir_path((d / "file").c_str(), 0755, 0755, (uid_t)-1, (gid_t)-1, false, nullptr),
            1);
  EXPECT_EQ(
      make_dir_path((d / "file/sub").c_str(), 0755, 0755, (uid_t)-1, (gid_t)-1, false, nullptr), 1);
  EXPECT_FALSE(d.exists("file/sub"));
  umask(old);
}

TEST(Paths, MakeDirPathKeepsWorkingDirectory)
{
  scratch_dir d;
  char before[4096], after[4096];
  ASSERT_TRUE(getcwd(before, sizeof before));
  make_dir_path((d / "p/q/r").c_str(), 0755, 0755, (uid_t)-1, (gid_t)-1, false, nullptr);
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
  EXPECT_TRUE(d.exists("p/q/r"));
}

} // namespace
