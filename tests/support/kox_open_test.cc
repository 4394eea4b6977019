// The shared opener of kox handles: a clear message for each way opening
// fails, and a file name that outlives the caller's string.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/kox-open.h"

namespace {

class KoxOpen : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/kox-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override
  {
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string write(const char *name, const std::string &text)
  {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(KoxOpen, FailuresNameTheFileTheStepAndTheReason)
{
  struct {
    std::string path;
    kox_format format;
    const char *target;
    std::string message;
  } cases[] = {
      {dir_ + "/missing", kox_object, nullptr, "cannot open " + dir_ + "/missing: "},
      {write("text", "not an object file\n"), kox_object, nullptr,
       dir_ + "/text is not an object file: "},
      {write("text2", "not an archive\n"), kox_archive, "elf32-i386",
       dir_ + "/text2 is not an archive of elf32-i386: "},
      {write("text3", "x"), kox_object, "no-such-target",
       "cannot open " + dir_ + "/text3 as no-such-target: "},
  };
  for (const auto &c : cases) {
    kox_set_error(kox_error_no_error);
    EXPECT_EQ(koxtest::open_kox(c.path, c.format, c.target), nullptr) << c.path;
    const std::string &why = koxtest::open_error();
    EXPECT_EQ(why.substr(0, c.message.size()), c.message);
    // The library's own message follows, and its error state is kept.
    EXPECT_GT(why.size(), c.message.size()) << why;
    EXPECT_NE(kox_get_error(), kox_error_no_error) << why;
  }
}

TEST_F(KoxOpen, HandleKeepsItsNameAfterTheCallersStringIsGone)
{
  std::string expected = write("raw.bin", "\x01\x02\x03\x04");
  kox *abfd;
  {
    std::string path = expected;
    abfd = koxtest::open_kox(path, kox_object, "binary");
    path.assign(path.size(), 'x');
  }
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  EXPECT_EQ(std::string(abfd->filename), expected);
  EXPECT_TRUE(kox_close(abfd));
}

} // namespace
