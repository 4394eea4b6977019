// The auxiliary vector: reading it through a target's partial transfers
// in growing pieces, parsing and searching it, printing it as info auxv
// does; and the object-file-backed target vector.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "debugger/targets/auxv.h"
#include "debugger/targets/exec.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "tests/core/core_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// The vector the scripted target serves, the result it gives once that is
// used up (0: end; -1: failure), and the (offset, length) of every request.
bytes served;
LONGEST at_end;
std::vector<std::pair<ULONGEST, LONGEST>> requests;

// Serves the vector as a target would, in pieces no longer than asked for. Each request for the
// vector is logged before the end check, so the final one that finds nothing left is recorded too.
LONGEST scripted_xfer(target_struct *, enum target_object object, const char *, void *readbuf,
                      const void *, ULONGEST offset, LONGEST len)
{
  if (object != TARGET_OBJECT_AUXV)
    return -1;
  requests.emplace_back(offset, len);
  if (offset >= served.size())
    return at_end;
  // With 600 bytes served, a request for 512 at offset 512 gets the 88 that remain.
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(served.size() - offset));
  memcpy(readbuf, served.data() + offset, static_cast<size_t>(n));
  return n;
}

// Lays out 32-bit words in host byte order. Two words, a type and a value, make one 8-byte entry
// for the i386 target.
bytes words(const std::vector<uint32_t> &w)
{
  bytes b(w.size() * 4);
  memcpy(b.data(), w.data(), b.size());
  return b;
}

// Puts the scripted transfer function into the test target and pushes it, so that reads through
// current_target reach it. Tests then set the served bytes and the end result, call the reader,
// parser or command, and check the outcome. These are globals, so they are reset before each test.
class AuxvTest : public I386TargetTest {
 protected:
  void SetUp() override
  {
    I386TargetTest::SetUp();
    served.clear();
    requests.clear();
    at_end = 0;
    // Set before the push, so that the target stack is built with the scripted function in place.
    test_target_ops.to_xfer_partial = scripted_xfer;
    push_target(&test_target_ops);
    _initialize_auxv();
  }

  // target_auxv_read's result and the bytes it returned.
  static std::pair<LONGEST, bytes> read_all()
  {
    unsigned char *data = nullptr;
    // The buffer is allocated by the callee and belongs to the caller, who frees it below. The
    // pointer starts as null so that an empty or failed read yields no bytes.
    LONGEST n = target_auxv_read(&current_target, &data);
    bytes got;
    if (data != nullptr)
      got.assign(data, data + n);
    xfree(data);
    return {n, got};
  }
};

TEST_F(AuxvTest, ReadsInPiecesThatDoubleTheBuffer)
{
  const struct {
    size_t size;
    LONGEST at_end;
    std::vector<std::pair<ULONGEST, LONGEST>> requests;
    LONGEST result;
  } cases[] = {
      // 600 bytes: a full 512-byte piece, then the 88 that remain.
      {600, 0, {{0, 512}, {512, 512}}, 600},
      // Exactly 512: the buffer doubles and the next read gives 0.
      {512, 0, {{0, 512}, {512, 512}}, 512},
      // 2000 bytes: 512, then 512 of 1024, then 976 of 2048.
      {2000, 0, {{0, 512}, {512, 512}, {1024, 1024}}, 2000},
      {0, 0, {{0, 512}}, 0},
      {0, -1, {{0, 512}}, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    served.resize(c.size);
    for (size_t i = 0; i < c.size; ++i)
      served[i] = static_cast<unsigned char>(i * 7);
    at_end = c.at_end;
    // The log must hold this case's requests alone, as the whole list is compared.
    requests.clear();
    auto [n, got] = read_all();
    EXPECT_EQ(n, c.result);
    EXPECT_EQ(requests, c.requests);
    if (c.result > 0)
      EXPECT_EQ(got, served);
    else
      EXPECT_TRUE(got.empty());
  }
}

TEST_F(AuxvTest, ParseAndSearch)
{
  served = words({6, 4096, 9, 0x8048010, 0, 0});
  CORE_ADDR v = 0;
  // The search returns 1 when the type is found, 0 when the vector ends without it, and -1 on a
  // failure.
  EXPECT_EQ(target_auxv_search(&current_target, 9, &v), 1);
  EXPECT_EQ(v, 0x8048010u);
  EXPECT_EQ(target_auxv_search(&current_target, 3, &v), 0);
  // A truncated vector: the search fails once it reaches the torn entry.
  served = words({6, 4096, 9});
  // Type 6 is in the first 8 bytes, so it is found before the torn entry matters; type 3 makes the
  // search go on to the 4 bytes left over, which are too few for an entry.
  EXPECT_EQ(target_auxv_search(&current_target, 6, &v), 1);
  EXPECT_EQ(v, 4096u);
  EXPECT_EQ(target_auxv_search(&current_target, 3, &v), -1);
  served.clear();
  // An empty vector is simply a type not found, while the failed read below gives -1.
  EXPECT_EQ(target_auxv_search(&current_target, 6, &v), 0);
  at_end = -1;
  EXPECT_EQ(target_auxv_search(&current_target, 6, &v), -1);

  // Twelve bytes: one whole entry and half of another.
  bytes b = words({1, 2, 3});
  unsigned char *p = b.data();
  CORE_ADDR type, val;
  EXPECT_EQ(target_auxv_parse(&current_target, &p, b.data() + b.size(), &type, &val), 1);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(val, 2u);
  // A successful parse moves the pointer on by one entry, 8 bytes, which lets a caller loop over
  // the vector.
  EXPECT_EQ(p, b.data() + 8);
  EXPECT_EQ(target_auxv_parse(&current_target, &p, b.data() + b.size(), &type, &val), -1);
  // With start and end equal there is nothing to parse, which is 0 and not an error.
  EXPECT_EQ(target_auxv_parse(&current_target, &p, p, &type, &val), 0);
}

TEST_F(AuxvTest, InfoAuxvFormatsEachEntryByItsType)
{
  served = words({6, 4096, 99, 0xabc, 16, 0xbfebfbff, 23, 1, 2000, 5, 0, 0});
  run("info auxv");
  EXPECT_EQ(out(), "6    AT_PAGESZ            System page size               4096\n"
                   "99   ???                                                 0xabc\n"
                   "16   AT_HWCAP             Machine-dependent CPU capability hints 0xbfebfbff\n"
                   "23   AT_SECURE            Boolean, was exec setuid-like? 1\n"
                   "2000 AT_SUN_UID           Effective user ID              5\n"
                   "0    AT_NULL              End of vector                  0x0\n");
  // Whole entries only: a torn last entry ends the listing.
  clear();
  served = words({6, 4096, 9});
  // Now 13 bytes: one entry of 8, then 5 that do not make up a second.
  served.push_back(1);
  run("info auxv");
  EXPECT_EQ(out(), "6    AT_PAGESZ            System page size               4096\n");

  served.clear();
  EXPECT_EQ(error_of([] { run("info auxv"); }), "Auxiliary vector is empty.");
  at_end = -1;
  // Nothing is served in either case, but an end and a failure have separate messages.
  EXPECT_EQ(error_of([] { run("info auxv"); }), "No auxiliary vector found, or failed reading it.");
  // Reads still fail here, so the different message shows that the missing stack is noticed before
  // any read. The target is pushed again to rebuild the stack with the changed flag.
  test_target_ops.to_has_stack = 0;
  unpush_target(&test_target_ops);
  push_target(&test_target_ops);
  EXPECT_EQ(error_of([] { run("info auxv"); }), "The program has no auxiliary information now.");
}

TEST_F(AuxvTest, NativeTransferReadsTheProcessFile)
{
  // This test process stands for the inferior.
  inferior_ptid = pid_to_ptid(getpid());
  std::string path = "/proc/" + std::to_string(getpid()) + "/auxv";
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  bytes want(4096);
  // Shrunk to the bytes actually read, so that its size is the true length of the vector.
  want.resize(fread(want.data(), 1, want.size(), f));
  fclose(f);
  // The read at an offset below compares bytes 8 to 16, so at least that many must exist.
  ASSERT_GT(want.size(), 16u);
  // Longer than the vector, so the transfer must stop at the end of the file and return the
  // shorter count.
  bytes got(want.size() + 64);
  EXPECT_EQ(procfs_xfer_auxv(nullptr, TARGET_OBJECT_AUXV, nullptr, got.data(), nullptr, 0,
                             static_cast<LONGEST>(got.size())),
            static_cast<LONGEST>(want.size()));
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
  // From an offset, and past the end.
  EXPECT_EQ(procfs_xfer_auxv(nullptr, TARGET_OBJECT_AUXV, nullptr, got.data(), nullptr, 8, 8), 8);
  EXPECT_TRUE(std::equal(want.begin() + 8, want.begin() + 16, got.begin()));
  EXPECT_EQ(
      procfs_xfer_auxv(nullptr, TARGET_OBJECT_AUXV, nullptr, got.data(), nullptr, want.size(), 8),
      0);
  // A process that does not exist.
  inferior_ptid = pid_to_ptid(0x7ffffff0);
  EXPECT_EQ(procfs_xfer_auxv(nullptr, TARGET_OBJECT_AUXV, nullptr, got.data(), nullptr, 0, 8), -1);
}

TEST_F(AuxvTest, ObjectFileBackedTargetReadsAllocatedSectionsOnly)
{
  std::string path = std::string(CORE_FIXTURE_DIR) + "/crash-nested";
  kox *abfd = kox_openr(path.c_str(), nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_check_format(abfd, kox_object));
  target_struct *t = target_kox_reopen(abfd);
  EXPECT_STREQ(t->to_shortname, "kox");
  EXPECT_EQ(t->to_magic, 0);
  // Counted from the file's own section list as the expected table length: sections that take no
  // memory, or are empty, must have no entry.
  int allocated = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if ((s->flags & KOX_SEC_ALLOCATED) != 0 && s->size != 0)
      ++allocated;
  EXPECT_EQ(t->to_sections_end - t->to_sections, allocated);

  kox_section *text = kox_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  bytes want(16), got(16);
  // The same 16 bytes are fetched twice, by offset 4 in the section and by address vma + 4 through
  // the target, and must agree.
  ASSERT_TRUE(kox_get_section_contents(abfd, text, want.data(), 4, 16));
  EXPECT_EQ(
      t->to_xfer_partial(t, TARGET_OBJECT_MEMORY, nullptr, got.data(), nullptr, text->vma + 4, 16),
      16);
  EXPECT_EQ(got, want);
  // A read running past the section's end is cut there.
  EXPECT_EQ(t->to_xfer_partial(t, TARGET_OBJECT_MEMORY, nullptr, got.data(), nullptr,
                               text->vma + text->size - 3, 16),
            3);
  // Not in a loaded section, a write, another object: refused.
  kox_section *debug = kox_get_section_by_name(abfd, ".debug_info");
  ASSERT_NE(debug, nullptr);
  // Debug sections have no load address of their own, so a low address such as 0x10 must not be
  // answered from one.
  EXPECT_EQ(t->to_xfer_partial(t, TARGET_OBJECT_MEMORY, nullptr, got.data(), nullptr, 0x10, 4), -1);
  // The data is passed as the write buffer and the read buffer is null, which makes this a write.
  EXPECT_EQ(t->to_xfer_partial(t, TARGET_OBJECT_MEMORY, nullptr, nullptr, got.data(), text->vma, 4),
            -1);
  EXPECT_EQ(t->to_xfer_partial(t, TARGET_OBJECT_AUXV, nullptr, got.data(), nullptr, 0, 4), -1);
  target_close(t, 0);
}

} // namespace
