// Memory moved by whole tracer words: 4-byte words (an i386 server) and
// 8-byte ones (an x86-64 server), whichever this build's server has.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "server/word-memory.h"

namespace {

// Two pages of memory at 0x08048000, the page after them unmapped; every
// transfer is checked for alignment and counted.
struct pages {
  static constexpr uint64_t base = 0x08048000, size = 0x2000;
  std::vector<unsigned char> mem = std::vector<unsigned char>(size);
  unsigned word;
  int peeks = 0, pokes = 0;
  bool misaligned = false;
  explicit pages(unsigned w) : word(w)
  {
    for (size_t i = 0; i < size; i++)
      mem[i] = (unsigned char)(i * 7 + 1);
  }
  bool mapped(uint64_t addr) const { return addr >= base && addr + word <= base + size; }
  word_access access()
  {
    return {word,
            [](void *c, uint64_t a, unsigned char *b) {
              auto *p = static_cast<pages *>(c);
              p->peeks++;
              p->misaligned |= a % p->word != 0;
              if (!p->mapped(a))
                return EIO;
              memcpy(b, &p->mem[a - base], p->word);
              return 0;
            },
            [](void *c, uint64_t a, const unsigned char *b) {
              auto *p = static_cast<pages *>(c);
              p->pokes++;
              p->misaligned |= a % p->word != 0;
              if (!p->mapped(a))
                return EIO;
              memcpy(&p->mem[a - base], b, p->word);
              return 0;
            },
            this};
  }
};

class WordMemory : public ::testing::TestWithParam<unsigned> {};

TEST_P(WordMemory, WritesChangeExactlyTheirBytes)
{
  for (int size : {1, 2, 3, 4, 5, 8, 13}) {
    for (int offset = 0; offset < 8; offset++) {
      pages p(GetParam());
      std::vector<unsigned char> before = p.mem;
      uint64_t addr = pages::base + 0x100 + (uint64_t)offset;
      std::vector<unsigned char> data((size_t)size);
      for (int i = 0; i < size; i++)
        data[(size_t)i] = (unsigned char)(0xf0 + i);
      ASSERT_EQ(write_by_words(p.access(), addr, data.data(), size), 0);
      std::vector<unsigned char> expect = before;
      memcpy(&expect[addr - pages::base], data.data(), (size_t)size);
      EXPECT_EQ(p.mem, expect) << size << " bytes at offset " << offset;
      EXPECT_FALSE(p.misaligned);
      unsigned char back[16];
      ASSERT_EQ(read_by_words(p.access(), addr, back, size), 0);
      EXPECT_EQ(memcmp(back, data.data(), (size_t)size), 0);
    }
  }
}

TEST_P(WordMemory, WordsTouchedByAWrite)
{
  // A write of 2 bytes at an address ending in 3 reads and rewrites the two
  // 4-byte words it spans, or the one 8-byte word that holds both.
  pages p(GetParam());
  const unsigned char two[2] = {0xaa, 0xbb};
  ASSERT_EQ(write_by_words(p.access(), pages::base + 0x103, two, 2), 0);
  int words = GetParam() == 4 ? 2 : 1;
  EXPECT_EQ(p.peeks, words);
  EXPECT_EQ(p.pokes, words);
}

TEST_P(WordMemory, LastBytesOfAMapping)
{
  // The words stay inside the mapping whatever their width: the last 4
  // bytes before unmapped memory are read and written like any others.
  pages p(GetParam());
  uint64_t last = pages::base + pages::size - 4;
  unsigned char buf[4];
  ASSERT_EQ(read_by_words(p.access(), last, buf, 4), 0);
  EXPECT_EQ(memcmp(buf, &p.mem[pages::size - 4], 4), 0);
  const unsigned char zero[4] = {};
  EXPECT_EQ(write_by_words(p.access(), last, zero, 4), 0);
  EXPECT_EQ(memcmp(&p.mem[pages::size - 4], zero, 4), 0);
  // One byte more reaches the unmapped page.
  unsigned char five[5];
  EXPECT_EQ(read_by_words(p.access(), last, five, 5), EIO);
  EXPECT_EQ(write_by_words(p.access(), last, five, 5), EIO);
}

TEST_P(WordMemory, AddressesBeyondThe32BitSpace)
{
  // An address past 4 GiB is not the program's, however the low bits of it
  // would wrap onto mapped memory; nothing is transferred.
  pages p(GetParam());
  unsigned char buf[4];
  const struct {
    uint64_t addr;
    int len;
  } cases[] = {{pages::base + (uint64_t(1) << 32), 4}, {0xfffffffe, 4}, {~uint64_t(0) - 1, 4}};
  for (auto &c : cases) {
    EXPECT_EQ(read_by_words(p.access(), c.addr, buf, c.len), EIO) << std::hex << c.addr;
    EXPECT_EQ(write_by_words(p.access(), c.addr, buf, c.len), EIO) << std::hex << c.addr;
  }
  EXPECT_EQ(p.peeks + p.pokes, 0);
  EXPECT_EQ(read_by_words(p.access(), 0xfffffffc, buf, 0), 0);
}

TEST_P(WordMemory, FailuresReturnTheErrorOfTheFailingWord)
{
  pages p(GetParam());
  unsigned char buf[8] = {};
  EXPECT_EQ(read_by_words(p.access(), pages::base - 4, buf, 8), EIO);
  std::vector<unsigned char> before = p.mem;
  EXPECT_EQ(write_by_words(p.access(), pages::base - 4, buf, 8), EIO);
  EXPECT_EQ(p.mem, before);
}

INSTANTIATE_TEST_SUITE_P(Widths, WordMemory, ::testing::Values(4u, 8u));

} // namespace
