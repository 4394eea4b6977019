// The core-file target over small cores built in the test: threads from
// the per-thread register sections, the auxiliary vector and stack-cookie
// transfers with their bounds, detach, and the open's error messages.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "debugger/targets/auxv.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/corelow.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/run/thread.h"
#include "tests/kox/core_builder.h"
#include "tests/core/core_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

class CoreTargetTest : public I386TargetTest {
 protected:
  static void SetUpTestSuite()
  {
    I386TargetTest::SetUpTestSuite();
    _initialize_corelow();
  }

  void SetUp() override
  {
    I386TargetTest::SetUp();
    _initialize_thread();
    char path[] = "/tmp/kiv-core-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = path;
  }

  void TearDown() override
  {
    unpush_target(&core_ops);
    unlink(path_.c_str());
    I386TargetTest::TearDown();
  }

  // Writes C and opens it with core-file; the error, or "".
  std::string open_core(const coreb::core &c)
  {
    bytes image = c.build();
    FILE *f = fopen(path_.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    return error_of([&] { core_ops.to_open(path_.data(), 0); });
  }

  static LONGEST xfer(enum target_object object, bytes *buf, ULONGEST offset)
  {
    return core_ops.to_xfer_partial(&core_ops, object, nullptr, buf->data(), nullptr, offset,
                                    static_cast<LONGEST>(buf->size()));
  }

  std::string path_;
};

bytes auxv_words(std::initializer_list<uint32_t> w)
{
  bytes b;
  for (uint32_t v : w)
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  return b;
}

TEST_F(CoreTargetTest, OneThreadPerStatusNoteAndTheDumpingOneIsCurrent)
{
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 101, 0x1000)},
                             {"CORE", 1, coreb::prstatus(0, 102, 0x2000)},
                             {"CORE", 1, coreb::prstatus(0, 103, 0x3000)}});
  ASSERT_EQ(open_core(c), "");
  EXPECT_EQ(out(), "Program terminated with signal 11, Segmentation fault.\n");
  // Newest first: the last status note is thread 3.
  EXPECT_EQ(pid_to_thread_id(pid_to_ptid(101)), 1);
  EXPECT_EQ(pid_to_thread_id(pid_to_ptid(102)), 2);
  EXPECT_EQ(pid_to_thread_id(pid_to_ptid(103)), 3);
  EXPECT_FALSE(valid_thread_id(4));
  EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(101)));
  EXPECT_EQ(core_ops.to_thread_alive(pid_to_ptid(102)), 1);
  // Closing forgets the threads and the current one.
  unpush_target(&core_ops);
  EXPECT_TRUE(ptid_equal(inferior_ptid, null_ptid));
  EXPECT_FALSE(valid_thread_id(1));
}

TEST_F(CoreTargetTest, AuxiliaryVectorAndCookieStayInsideTheirSections)
{
  coreb::core c;
  bytes vec = auxv_words({6, 4096, 9, 0x8048010, 0, 0});
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 7, 0)}, {"CORE", 6, vec}});
  ASSERT_EQ(open_core(c), "");
  const struct {
    ULONGEST offset;
    size_t len;
    LONGEST result;
  } cases[] = {{0, 64, 24}, {4, 8, 8}, {20, 8, 4}, {24, 8, 0}, {100, 8, 0}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.offset);
    bytes buf(k.len, 0xee);
    ASSERT_EQ(xfer(TARGET_OBJECT_AUXV, &buf, k.offset), k.result);
    for (LONGEST i = 0; i < k.result; ++i)
      EXPECT_EQ(buf[i], vec[k.offset + i]);
  }
  bytes buf(8);
  EXPECT_EQ(xfer(TARGET_OBJECT_WCOOKIE, &buf, 0), -1);
  // Only reads.
  EXPECT_EQ(
      core_ops.to_xfer_partial(&core_ops, TARGET_OBJECT_AUXV, nullptr, nullptr, buf.data(), 0, 8),
      -1);
  unsigned char *data = nullptr;
  EXPECT_EQ(target_auxv_read(&current_target, &data), 24);
  xfree(data);
}

TEST_F(CoreTargetTest, NoAuxiliaryVectorAndBreakpointsTouchNothing)
{
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(6, 7, 0)}});
  c.loads = {{0x8048000, bytes(16, 0x90)}};
  ASSERT_EQ(open_core(c), "");
  bytes buf(8);
  EXPECT_EQ(xfer(TARGET_OBJECT_AUXV, &buf, 0), -1);
  unsigned char shadow[4] = {};
  EXPECT_EQ(core_ops.to_insert_breakpoint(0x8048000, shadow), 0);
  EXPECT_EQ(core_ops.to_remove_breakpoint(0x8048000, shadow), 0);
  EXPECT_EQ(xfer(TARGET_OBJECT_MEMORY, &buf, 0x8048000), 8);
  EXPECT_EQ(buf, bytes(8, 0x90));
}

// Core memory is read through whole pages that one section covers; every
// read gives what the section table gives without the pages: the same
// count (a partial one at a section's end, a negative one before a hole)
// and the same bytes.
TEST_F(CoreTargetTest, PagedMemoryReadsAnswerAsTheSectionsDo)
{
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 7, 0)}});
  bytes first(0x1800), second(0x2000);
  for (size_t i = 0; i < first.size(); ++i)
    first[i] = static_cast<unsigned char>(i * 7 + 1);
  for (size_t i = 0; i < second.size(); ++i)
    second[i] = static_cast<unsigned char>(i * 13 + 5);
  // A page and a half, a hole, then two pages starting mid-page.
  c.loads = {{0x8048000, first}, {0x804a800, second}};
  ASSERT_EQ(open_core(c), "");
  const struct {
    CORE_ADDR addr;
    int len;
  } cases[] = {{0x8048000, 4},     {0x8048ffc, 8},  {0x8048ff0, 0x20}, {0x80497fc, 8},
               {0x8049800, 4},     {0x8049f00, 16}, {0x804a7fc, 8},    {0x804a800, 4},
               {0x804affc, 8},     {0x804b000, 64}, {0x804c7f0, 0x20}, {0x804c800, 4},
               {0x8048000, 0x4000}};
  for (int pass = 0; pass < 2; ++pass)
    for (const auto &k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << k.addr << " " << k.len << " pass " << pass);
      bytes paged(static_cast<size_t>(k.len), 0xee), direct(static_cast<size_t>(k.len), 0xee);
      int n = core_ops.to_xfer_memory(k.addr, paged.data(), k.len, 0, nullptr, &core_ops);
      int m = xfer_memory(k.addr, direct.data(), k.len, 0, nullptr, &core_ops);
      if (m > 0) {
        // A paged read may stop at a page's end; the rest follows.
        ASSERT_GT(n, 0);
        ASSERT_LE(n, m);
        paged.resize(static_cast<size_t>(n));
        direct.resize(static_cast<size_t>(n));
        EXPECT_EQ(paged, direct);
      } else {
        EXPECT_EQ(n, m);
      }
    }
  // Whole reads through the target stack see the file's bytes.
  bytes buf(8);
  ASSERT_EQ(target_read_memory(0x8048ffc, buf.data(), 8), 0);
  EXPECT_EQ(buf, bytes(first.begin() + 0xffc, first.begin() + 0x1004));
  ASSERT_EQ(target_read_memory(0x804affc, buf.data(), 8), 0);
  EXPECT_EQ(buf, bytes(second.begin() + 0x7fc, second.begin() + 0x804));
  EXPECT_NE(target_read_memory(0x80497fc, buf.data(), 8), 0);
}

TEST_F(CoreTargetTest, SectionsAreCheckedAgainstTheFile)
{
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 7, 0)}});
  ASSERT_EQ(open_core(c), "");
  std::vector<unsigned char> contents;
  EXPECT_EQ(core_read_section(".reg", &contents), 1);
  EXPECT_EQ(contents.size(), 68u);
  EXPECT_EQ(core_read_section(".reg-xfp", &contents), -1);
  // A section whose size runs past the end of the file is not read.
  kox_section *reg = kox_get_section_by_name(core_kox, ".reg");
  ASSERT_NE(reg, nullptr);
  reg->size = 0x7fffffff;
  EXPECT_EQ(core_read_section(".reg", &contents), 0);
  reg->size = 68;
}

TEST_F(CoreTargetTest, OpenAndDetachMessages)
{
  EXPECT_EQ(error_of([] { core_ops.to_open(nullptr, 0); }), "No core file specified.");
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 7, 0)}});
  ASSERT_EQ(open_core(c), "");
  EXPECT_EQ(error_of([] { core_ops.to_open(nullptr, 0); }),
            "No core file specified.  (Use `detach' to stop debugging a core file.)");
  EXPECT_EQ(error_of([] { core_ops.to_detach(const_cast<char *>("x"), 0); }), "Too many arguments");
  EXPECT_EQ(stack_names(), "core None");
  core_ops.to_detach(nullptr, 1);
  EXPECT_EQ(out().substr(out().size() - 18), "No core file now.\n");
  EXPECT_EQ(stack_names(), "None");

  coreb::core truncated;
  truncated.notes = c.notes;
  truncated.note_filesz = 0x7ffffff0;
  EXPECT_EQ(open_core(truncated), "\"" + path_ + "\" is not a core dump: File truncated");
  EXPECT_EQ(stack_names(), "None");
}

} // namespace
