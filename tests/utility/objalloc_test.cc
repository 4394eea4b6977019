/*
 * Tests an allocator that hands out blocks from chunks and releases them in stack fashion: freeing
 * a block also frees what was allocated after it. The fixture creates a fresh allocator for each
 * of its tests and frees it at the end. The tests read current_ptr and current_space, which
 * describe the free part of the current small chunk, and walk the chunk list to see whether a
 * request was carved from that chunk or opened another.
 */
#include "utility/objalloc.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct ObjallocTest : ::testing::Test {
  objalloc *o = nullptr;
  void SetUp() override
  {
    o = objalloc_create();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the
    // allocator without checking it again.
    ASSERT_NE(o, nullptr);
  }
  void TearDown() override { objalloc_free(o); }

  // The first word of a chunk points to the next older chunk and is null in the last, so following
  // it from the newest counts them all.
  size_t chunk_count() const
  {
    size_t n = 0;
    for (void *const *c = static_cast<void *const *>(o->chunks); c;
         c = static_cast<void *const *>(*c))
      n++;
    return n;
  }
};

TEST_F(ObjallocTest, FreshAllocatorHasOneFullChunk)
{
  EXPECT_EQ(o->current_space, OBJALLOC_CHUNK_SPACE);
  EXPECT_EQ(chunk_count(), 1u);
  // These numbers follow from the pointer size, so the literals are checked for 4-byte pointers
  // alone.
  if (sizeof(void *) == 4) {
    EXPECT_EQ(OBJALLOC_CHUNK_SPACE, 4056u);
    EXPECT_EQ(OBJALLOC_ALIGN, 4u);
  }
}

TEST_F(ObjallocTest, RequestsAreRoundedToTheAlignment)
{
  struct {
    size_t request, advance;
  } cases[] = {
      {0, OBJALLOC_ALIGN},
      {1, OBJALLOC_ALIGN},
      {OBJALLOC_ALIGN, OBJALLOC_ALIGN},
      {5, 8},
      {OBJALLOC_ALIGN + 1, 2 * OBJALLOC_ALIGN},
      {100, 100 + (OBJALLOC_ALIGN - 100 % OBJALLOC_ALIGN) % OBJALLOC_ALIGN},
  };
  for (const auto &c : cases) {
    char *before = o->current_ptr;
    void *block = objalloc_alloc(o, c.request);
    EXPECT_EQ(block, before) << c.request;
    EXPECT_EQ(o->current_ptr - before, static_cast<ptrdiff_t>(c.advance)) << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % OBJALLOC_ALIGN, 0u);
  }
}

TEST_F(ObjallocTest, FirstChunkHoldsItsWholeSpaceThenANewChunkOpens)
{
  size_t filled = 0;
  while (filled + 256 <= OBJALLOC_CHUNK_SPACE) {
    ASSERT_NE(objalloc_alloc(o, 256), nullptr);
    filled += 256;
  }
  // Takes exactly what is left, so the space must reach 0 without a new chunk. With 4056 bytes,
  // fifteen blocks use 3840 and this one takes 216.
  ASSERT_NE(objalloc_alloc(o, OBJALLOC_CHUNK_SPACE - filled), nullptr);
  EXPECT_EQ(o->current_space, 0u);
  EXPECT_EQ(chunk_count(), 1u);
  void *next = objalloc_alloc(o, 1);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(chunk_count(), 2u);
  EXPECT_EQ(o->current_space, OBJALLOC_CHUNK_SPACE - OBJALLOC_ALIGN);
}

// Requests that fit are served from the current chunk whatever their size;
// one that does not fit gets a chunk of its own when it is large, and opens
// a new small chunk otherwise.
TEST_F(ObjallocTest, RequestThatDoesNotFitTakesTheSlowPath)
{
  char *fits = o->current_ptr;
  // 600 is above the limit for small requests, yet it comes from the current chunk because there
  // is room.
  EXPECT_EQ(objalloc_alloc(o, 600), fits);
  // Leaves less than 500 bytes, too little for any of the requests below.
  while (o->current_space >= 500)
    objalloc_alloc(o, 4);
  // 509 is rounded up to 512 before its size is judged, so it already counts as large.
  for (size_t request : {size_t{509}, size_t{512}, size_t{100000}}) {
    char *ptr = o->current_ptr;
    unsigned space = o->current_space;
    size_t chunks = chunk_count();
    char *block = static_cast<char *>(objalloc_alloc(o, request));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, request);
    EXPECT_EQ(o->current_ptr, ptr) << request;
    EXPECT_EQ(o->current_space, space) << request;
    EXPECT_EQ(chunk_count(), chunks + 1) << request;
  }
  size_t chunks = chunk_count();
  // The largest small request (508 on i386, 504 on a 64-bit host).
  size_t largest_small = OBJALLOC_BIG_REQUEST - OBJALLOC_ALIGN;
  ASSERT_NE(objalloc_alloc(o, largest_small), nullptr);
  EXPECT_EQ(chunk_count(), chunks + 1);
  // The new chunk becomes the current one, and the tail left in the old chunk is given up.
  EXPECT_EQ(o->current_space, OBJALLOC_CHUNK_SPACE - largest_small);
}

TEST_F(ObjallocTest, HugeRequestFailsCleanly)
{
  char *ptr = o->current_ptr;
  EXPECT_EQ(objalloc_alloc(o, SIZE_MAX), nullptr);
  // Where the alignment is 4 this value is already a multiple of it, so rounding does not overflow
  // and adding the chunk header must be caught instead.
  EXPECT_EQ(objalloc_alloc(o, SIZE_MAX - 3), nullptr);
  EXPECT_EQ(o->current_ptr, ptr);
  EXPECT_EQ(chunk_count(), 1u);
}

TEST_F(ObjallocTest, FreeingTheFirstBlockEmptiesTheAllocator)
{
  void *first = objalloc_alloc(o, 8);
  for (int i = 0; i < 100; i++) {
    objalloc_alloc(o, 200);
    if (i % 10 == 0)
      objalloc_alloc(o, 1000);
  }
  ASSERT_GT(chunk_count(), 2u);
  objalloc_free_block(o, first);
  EXPECT_EQ(chunk_count(), 1u);
  EXPECT_EQ(o->current_ptr, first);
  EXPECT_EQ(o->current_space, OBJALLOC_CHUNK_SPACE);
}

TEST_F(ObjallocTest, FreeingALargeBlockResumesWhereItWasMade)
{
  objalloc_alloc(o, 40);
  char *ptr = o->current_ptr;
  unsigned space = o->current_space;
  size_t chunks = chunk_count();
  // Despite its size this block fits: of 4056 bytes, 4016 are left after the first request. It
  // therefore starts at ptr, and freeing it must bring the pointer back there and drop the chunks
  // opened since.
  void *big = objalloc_alloc(o, 2000);
  for (int i = 0; i < 60; i++)
    objalloc_alloc(o, i % 7 == 0 ? 700 : 120);
  objalloc_free_block(o, big);
  EXPECT_EQ(o->current_ptr, ptr);
  EXPECT_EQ(o->current_space, space);
  EXPECT_EQ(chunk_count(), chunks);
}

// Large chunks made while the block's chunk was current stay when they are
// older than the block and go when they are newer.
TEST_F(ObjallocTest, FreeingASmallBlockKeepsOlderLargeChunks)
{
  // Stops below 600 free bytes, so both 600-byte requests get chunks of their own while the
  // 16-byte ones still come from the current chunk.
  while (o->current_space >= 600)
    objalloc_alloc(o, 4);
  void *older_big = objalloc_alloc(o, 600);
  void *block = objalloc_alloc(o, 16);
  objalloc_alloc(o, 600);
  objalloc_alloc(o, 16);
  ASSERT_EQ(chunk_count(), 3u);
  objalloc_free_block(o, block);
  EXPECT_EQ(chunk_count(), 2u);
  // The list starts with the newest chunk. Once the younger large chunk is gone, the older one
  // must be at its head, one header before its block.
  EXPECT_EQ(o->chunks, static_cast<char *>(older_big) - OBJALLOC_CHUNK_HEADER_SIZE);
  EXPECT_EQ(o->current_ptr, block);
}

// Random allocations and releases against a model of what must survive:
// every live block keeps its contents and no two live blocks overlap.
TEST_F(ObjallocTest, RandomAllocationAndReleaseKeepLiveBlocksIntact)
{
  struct live {
    unsigned char *p;
    size_t n;
    unsigned char fill;
  };
  std::vector<live> blocks;
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return seed >> 8;
  };
  for (int step = 0; step < 3000; step++) {
    if (!blocks.empty() && rnd() % 20 == 0) {
      size_t keep = rnd() % blocks.size();
      objalloc_free_block(o, blocks[keep].p);
      // Blocks are kept in order of allocation, so the freed one and everything behind it leave
      // the model together.
      blocks.resize(keep);
      continue;
    }
    size_t n = rnd() % 8 == 0 ? 400 + rnd() % 3000 : rnd() % 300;
    auto *p = static_cast<unsigned char *>(objalloc_alloc(o, n));
    ASSERT_NE(p, nullptr);
    // The fill is the low byte of the step, so neighbouring blocks differ and an overlap shows as
    // a wrong byte in the final check.
    unsigned char fill = static_cast<unsigned char>(step);
    std::memset(p, fill, n);
    blocks.push_back({p, n, fill});
  }
  for (const auto &b : blocks)
    for (size_t i = 0; i < b.n; i++)
      ASSERT_EQ(b.p[i], b.fill);
}

TEST(ObjallocDeathTest, FreeingAForeignAddressAborts)
{
  objalloc *o = objalloc_create();
  int outside = 0;
  // The abort happens in a child process, so the allocator here is untouched and can still be
  // freed.
  EXPECT_DEATH(objalloc_free_block(o, &outside), "block not allocated here");
  objalloc_free(o);
}

} // namespace
