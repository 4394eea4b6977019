// The byte cache: one copy of equal byte strings, the growth of its bucket
// array, the half-hash shortcut and the statistics it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "tests/support/kiv-state.h"

namespace {

class BcacheTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    cache_ = bcache_xmalloc();
  }
  void TearDown() override
  {
    bcache_xfree(cache_);
    KivStateTest::TearDown();
  }
  const void *intern(const std::string &s)
  {
    return bcache(s.data(), static_cast<int>(s.size()), cache_);
  }
  byte_cache *cache_ = nullptr;
};

TEST_F(BcacheTest, HashIsTheMultiplyXorOfEveryByte)
{
  EXPECT_EQ(hash("", 0), 0u);
  EXPECT_EQ(hash("a", 1), 0x61u);
  // ((0 * 16777619) ^ 'a') * 16777619 ^ 'b', modulo 2^32.
  uint32_t expected = static_cast<uint32_t>(0x61u * 16777619u) ^ 0x62u;
  EXPECT_EQ(hash("ab", 2), expected);
}

TEST_F(BcacheTest, EqualBytesShareOneCopy)
{
  std::string a = "partial symbol";
  const void *first = intern(a);
  const void *again = intern(std::string(a)); // another buffer, same bytes
  const void *other = intern("another symbol");
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_NE(first, static_cast<const void *>(a.data()));
  EXPECT_EQ(std::memcmp(first, a.data(), a.size()), 0);

  EXPECT_EQ(cache_->total_count, 3u);
  EXPECT_EQ(cache_->unique_count, 2u);
  EXPECT_EQ(cache_->total_size, 2 * a.size() + 14);
  EXPECT_EQ(cache_->unique_size, a.size() + 14);
  // Entries are counted as 8 header bytes plus the object; the first
  // insertion made the 1021-bucket array of 4-byte counted slots.
  EXPECT_EQ(cache_->structure_size, 1021u * 4 + (8 + a.size()) + (8 + 14));
  EXPECT_GT(bcache_memory_used(cache_), 0);
}

TEST_F(BcacheTest, ObjectsThatArePrefixesOfEachOtherStayApart)
{
  const void *ab = intern("ab");
  const void *a = intern("a");
  const void *empty = bcache("", 0, cache_);
  EXPECT_NE(ab, a);
  EXPECT_NE(a, empty);
  EXPECT_EQ(bcache("", 0, cache_), empty);
  EXPECT_EQ(cache_->unique_count, 3u);
}

TEST_F(BcacheTest, BucketArrayGrowsWhenChainsWouldAverageFive)
{
  intern("first");
  EXPECT_EQ(cache_->num_buckets, 1021u);
  EXPECT_EQ(cache_->expand_count, 1u);
  // 5105 distinct objects fit in 1021 buckets; the next insertion, even a
  // duplicate, grows the array first.
  for (int i = 1; i < 5105; i++)
    intern("object " + std::to_string(i));
  EXPECT_EQ(cache_->unique_count, 5105u);
  EXPECT_EQ(cache_->num_buckets, 1021u);
  const void *dup = intern("first");
  EXPECT_EQ(cache_->num_buckets, 2053u);
  EXPECT_EQ(cache_->expand_count, 2u);
  EXPECT_EQ(cache_->expand_hash_count, 5105u);
  EXPECT_EQ(cache_->unique_count, 5105u);
  // Every stored object is still found after the rehash.
  EXPECT_EQ(intern("first"), dup);
  EXPECT_EQ(intern("object 77"), intern("object 77"));
  EXPECT_EQ(cache_->unique_count, 5105u);
}

TEST_F(BcacheTest, HalfHashMatchWithOtherBytesIsAMiss)
{
  // Two 8-byte objects whose hashes agree in the upper 16 bits and fall
  // into the same one of the 1021 buckets (found by a search over
  // "k<number>" names).
  const char x[] = "___k8658", y[] = "__k10280";
  ASSERT_EQ(hash(x, 8) >> 16, hash(y, 8) >> 16);
  ASSERT_EQ(hash(x, 8) % 1021, hash(y, 8) % 1021);
  ASSERT_NE(hash(x, 8), hash(y, 8));
  const void *px = bcache(x, 8, cache_);
  EXPECT_EQ(cache_->half_hash_miss_count, 0u);
  const void *py = bcache(y, 8, cache_);
  EXPECT_NE(px, py);
  EXPECT_EQ(cache_->half_hash_miss_count, 1u);
  // Y now heads the chain: looking X up meets Y first.
  EXPECT_EQ(bcache(x, 8, cache_), px);
  EXPECT_EQ(cache_->half_hash_miss_count, 2u);
  EXPECT_EQ(bcache(y, 8, cache_), py);
  EXPECT_EQ(cache_->half_hash_miss_count, 2u);
}

// A plain model of the cache's chains: newest entry first, and on growth
// the old chains taken in bucket order, each entry pushed onto the head of
// its new chain.  The cache must agree with it on every count, on the
// chain lengths, and on which lookups meet entries of the same half hash.
struct chain_model {
  std::vector<std::vector<std::string>> chains; // each head first
  uint32_t misses = 0;

  void grow(uint32_t count)
  {
    std::vector<std::vector<std::string>> next(count);
    for (const auto &chain : chains)
      for (const std::string &s : chain) {
        auto &to = next[hash(s.data(), static_cast<int>(s.size())) % count];
        to.insert(to.begin(), s);
      }
    chains = std::move(next);
  }
  void intern(const std::string &s)
  {
    uint32_t h = hash(s.data(), static_cast<int>(s.size()));
    auto &chain = chains[h % chains.size()];
    for (const std::string &e : chain) {
      if (hash(e.data(), static_cast<int>(e.size())) >> 16 != h >> 16)
        continue;
      if (e == s)
        return;
      misses++;
    }
    chain.insert(chain.begin(), s);
  }
};

// Ten pairs of keys that share the half hash and the bucket of an
// 8191-bucket array, so that looking one up again meets the other, then
// filler keys that bring a cache to that size: 24,000 in all.
std::vector<std::string> colliding_keys()
{
  std::vector<std::string> keys;
  std::map<std::pair<uint32_t, uint32_t>, std::string> seen;
  for (int i = 0; keys.size() < 20 && i < 1000000; i++) {
    std::string k = "c" + std::to_string(i);
    uint32_t h = hash(k.data(), static_cast<int>(k.size()));
    auto [it, fresh] = seen.emplace(std::make_pair(h >> 16, h % 8191), k);
    if (!fresh && it->second != "") {
      keys.push_back(it->second);
      keys.push_back(k);
      it->second = "";
    }
  }
  if (keys.size() < 20)
    return keys;
  for (int i = 0; keys.size() < 24000; i++)
    keys.push_back("k" + std::to_string(i));
  return keys;
}

TEST_F(BcacheTest, ChainsAndMissesFollowTheModelThroughGrowth)
{
  chain_model model;
  std::vector<const void *> copies;
  std::vector<std::string> keys = colliding_keys();
  ASSERT_EQ(keys.size(), 24000u);
  uint32_t buckets = 0;
  for (int round = 0; round < 2; round++)
    for (size_t i = 0; i < keys.size(); i++) {
      const void *p = intern(keys[i]);
      if (cache_->num_buckets != buckets) {
        buckets = cache_->num_buckets;
        model.grow(buckets);
      }
      model.intern(keys[i]);
      if (round == 0)
        copies.push_back(p);
      else
        ASSERT_EQ(p, copies[i]) << keys[i];
    }
  EXPECT_EQ(cache_->num_buckets, 8191u);
  EXPECT_EQ(cache_->expand_count, 4u);
  EXPECT_EQ(cache_->unique_count, 24000u);
  EXPECT_EQ(cache_->half_hash_miss_count, model.misses);
  EXPECT_GE(model.misses, 10u);

  size_t longest = 0;
  for (const auto &chain : model.chains)
    longest = std::max(longest, chain.size());
  print_bcache_statistics(cache_, "model");
  std::string s = out();
  char line[64];
  std::snprintf(line, sizeof line, "    Maximum hash chain length: %3d\n",
                static_cast<int>(longest));
  EXPECT_NE(s.find(line), std::string::npos) << s;
  char misses[64];
  std::snprintf(misses, sizeof misses, "    Half hash misses:          %u\n", model.misses);
  EXPECT_NE(s.find(misses), std::string::npos) << s;
}

// A lookup of an object known to be cached leaves the cache as the full
// lookup does: the same counts, the same half-hash misses met on the way,
// and the same growth when the lookup is the one that finds the bucket
// array full.
TEST_F(BcacheTest, KnownLookupCountsAsTheFullOne)
{
  std::vector<std::string> keys = colliding_keys();
  ASSERT_EQ(keys.size(), 24000u);
  byte_cache *known = bcache_xmalloc();
  std::vector<const void *> copies;
  auto both = [&](const std::string &k, bool again, size_t i) {
    int len = static_cast<int>(k.size());
    const void *full = bcache(k.data(), len, cache_);
    const void *mine = again ? bcache_hashed_known(copies[i], len, hash(k.data(), len), known)
                             : bcache(k.data(), len, known);
    if (!again)
      copies.push_back(mine);
    EXPECT_EQ(mine, copies[i]) << k;
    EXPECT_EQ(std::string(static_cast<const char *>(full), k.size()), k);
  };
  for (int round = 0; round < 2; round++)
    for (size_t i = 0; i < keys.size(); i++)
      both(keys[i], round == 1, i);
  // Fill to the point of growth; the next lookup, a known one, grows it.
  while (known->unique_count < 5 * known->num_buckets) {
    keys.push_back("g" + std::to_string(keys.size()));
    both(keys.back(), false, keys.size() - 1);
  }
  uint32_t before = known->num_buckets;
  both(keys[0], true, 0);
  EXPECT_GT(known->num_buckets, before);
  EXPECT_EQ(known->num_buckets, cache_->num_buckets);
  EXPECT_EQ(known->expand_count, cache_->expand_count);
  EXPECT_GE(cache_->half_hash_miss_count, 10u);
  EXPECT_EQ(known->half_hash_miss_count, cache_->half_hash_miss_count);
  EXPECT_EQ(known->total_count, cache_->total_count);
  EXPECT_EQ(known->total_size, cache_->total_size);
  print_bcache_statistics(cache_, "cache");
  std::string full = out();
  clear();
  print_bcache_statistics(known, "cache");
  EXPECT_EQ(out(), full);
  bcache_xfree(known);
}

TEST_F(BcacheTest, StatisticsOfAnEmptyCache)
{
  print_bcache_statistics(cache_, "partial symbol cache");
  EXPECT_EQ(out(), "  Cached 'partial symbol cache' statistics:\n"
                   "    Total object count:  0\n"
                   "    Unique object count: 0\n"
                   "    Percentage of duplicates, by count: (not applicable)\n"
                   "\n"
                   "    Total object size:   0\n"
                   "    Unique object size:  0\n"
                   "    Percentage of duplicates, by size:  (not applicable)\n"
                   "\n"
                   "    Max entry size:     0\n"
                   "    Average entry size: (not applicable)\n"
                   "    Median entry size:  0\n"
                   "\n"
                   "    Total memory used by bcache, including overhead: 0\n"
                   "    Percentage memory overhead: (not applicable)\n"
                   "    Net memory savings:         (not applicable)\n"
                   "\n"
                   "    Hash table size:             0\n"
                   "    Hash table expands:        0\n"
                   "    Hash table hashes:         0\n"
                   "    Half hash misses:          0\n"
                   "    Hash table population:     (not applicable)\n"
                   "    Median hash chain length:    0\n"
                   "    Average hash chain length: (not applicable)\n"
                   "    Maximum hash chain length:   0\n"
                   "\n");
}

TEST_F(BcacheTest, StatisticsCountDuplicatesAndOverhead)
{
  intern("aaaa");
  intern("aaaa");
  intern("aaaa");
  intern("bbbbbbbb");
  print_bcache_statistics(cache_, "macro cache");
  std::string s = out();
  EXPECT_NE(s.find("    Total object count:  4\n"), std::string::npos) << s;
  EXPECT_NE(s.find("    Unique object count: 2\n"), std::string::npos);
  EXPECT_NE(s.find("    Percentage of duplicates, by count:  50%\n"), std::string::npos);
  // 8 of 20 bytes were duplicates.
  EXPECT_NE(s.find("    Total object size:   20\n"), std::string::npos);
  EXPECT_NE(s.find("    Unique object size:  12\n"), std::string::npos);
  EXPECT_NE(s.find("    Percentage of duplicates, by size:   40%\n"), std::string::npos);
  EXPECT_NE(s.find("    Max entry size:     8\n"), std::string::npos);
  EXPECT_NE(s.find("    Average entry size: 6\n"), std::string::npos);
  EXPECT_NE(s.find("    Median entry size:  8\n"), std::string::npos);
  // 4084 bytes of buckets plus 28 of entries, against 12 unique bytes.
  EXPECT_NE(s.find("including overhead: 4112\n"), std::string::npos);
  EXPECT_NE(s.find("    Percentage memory overhead: 34166%\n"), std::string::npos);
  EXPECT_NE(s.find("    Net memory savings:         -20460%\n"), std::string::npos);
  EXPECT_NE(s.find("    Hash table size:           1021\n"), std::string::npos);
  EXPECT_NE(s.find("    Hash table hashes:         4\n"), std::string::npos);
  EXPECT_NE(s.find("    Hash table population:       0%\n"), std::string::npos);
  EXPECT_NE(s.find("    Maximum hash chain length:   1\n"), std::string::npos);
}

TEST_F(BcacheTest, RoomMadeAheadIsTheArrayGrowthWouldReach)
{
  // Room asked for before any object, after some, for none and for fewer
  // than are stored: the bucket count is the one growth gives for that
  // many objects (never less than the cache has), the objects stored
  // before are found again, and filling the room grows nothing.
  struct reserve_case {
    uint32_t before, room, after;
    uint32_t buckets; // after the room is made
  };
  const std::vector<reserve_case> cases = {
      {0, 0, 10, 0},
      {0, 1, 10, 1021},
      {0, 5105, 5105, 1021},
      {0, 5106, 5106, 2053},
      {0, 24000, 24000, 8191},
      {3000, 100, 10, 1021},
      {3000, 40000, 5000, 8191},
      {6000, 6000, 10, 2053},
  };
  int round = 0;
  for (const reserve_case &c : cases) {
    SCOPED_TRACE(round);
    bcache_xfree(cache_);
    cache_ = bcache_xmalloc();
    std::string prefix = "r" + std::to_string(round++) + "_";
    std::vector<const void *> copies;
    for (uint32_t i = 0; i < c.before; i++)
      copies.push_back(intern(prefix + std::to_string(i)));
    uint32_t expands = cache_->expand_count;
    bcache_reserve(cache_, c.room);
    EXPECT_EQ(cache_->num_buckets, c.buckets);
    uint32_t buckets = cache_->num_buckets;
    for (uint32_t i = 0; i < c.before; i++)
      EXPECT_EQ(intern(prefix + std::to_string(i)), copies[i]) << i;
    for (uint32_t i = c.before; i < c.room && i < c.before + c.after; i++)
      copies.push_back(intern(prefix + std::to_string(i)));
    if (c.room >= c.before + c.after) {
      EXPECT_EQ(cache_->num_buckets, buckets);
      EXPECT_EQ(cache_->expand_count, expands);
    }
    EXPECT_EQ(cache_->unique_count, copies.size());
  }
}

} // namespace
