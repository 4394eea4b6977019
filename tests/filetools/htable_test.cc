// Hash table: sizing, duplicates, chains, growth and tuning checks.
#include "filetools/htable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

size_t hash_value(const void *e, size_t n)
{
  return (uintptr_t)e % n;
}
// Every entry in one bucket, to build chains.
size_t hash_zero(const void *, size_t)
{
  return 0;
}
bool same_pointer(const void *a, const void *b)
{
  return a == b;
}

void *entry(uintptr_t v)
{
  return (void *)v;
}

TEST(Htable, NextPrimeTable)
{
  struct {
    size_t in, out;
  } cases[] = {{2, 11}, {128, 131}, {76, 79}, {11, 11}, {24, 29}, {25, 29}, {49, 53}};
  for (auto &c : cases)
    EXPECT_EQ(htable_next_prime(c.in), c.out) << c.in;
}

TEST(Htable, CreateSizesAndRejects)
{
  htable *t = htable_create(103, nullptr, hash_value, same_pointer, nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(htable_bucket_count(t), 131u);
  htable_free(t);
  t = htable_create(61, nullptr, hash_value, same_pointer, nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(htable_bucket_count(t), 79u);
  htable_free(t);
  EXPECT_EQ(htable_create(10, nullptr, nullptr, same_pointer, nullptr), nullptr);
  EXPECT_EQ(htable_create(10, nullptr, hash_value, nullptr, nullptr), nullptr);
  EXPECT_EQ(htable_create(600000000, nullptr, hash_value, same_pointer, nullptr), nullptr);
}

TEST(Htable, InvalidTuningIsRejected)
{
  htable_tuning t;
  htable_default_tuning(&t);
  t.growth_threshold = 0.95f;
  EXPECT_EQ(htable_create(10, &t, hash_value, same_pointer, nullptr), nullptr);
}

TEST(Htable, DuplicateInsertGivesFirst)
{
  htable *t = htable_create(10, nullptr, hash_value, same_pointer, nullptr);
  EXPECT_EQ(htable_insert(t, entry(5)), entry(5));
  EXPECT_EQ(htable_insert(t, entry(5)), entry(5));
  EXPECT_EQ(htable_entry_count(t), 1u);
  EXPECT_EQ(htable_find(t, entry(5)), entry(5));
  EXPECT_EQ(htable_find(t, entry(6)), nullptr);
  htable_free(t);
}

TEST(Htable, RemovingChainHeadKeepsTheRest)
{
  htable *t = htable_create(10, nullptr, hash_zero, same_pointer, nullptr);
  for (uintptr_t v : {1, 2, 3})
    htable_insert(t, entry(v));
  EXPECT_EQ(htable_longest_chain(t), 3u);
  EXPECT_EQ(htable_buckets_used(t), 1u);
  void *head = htable_first(t);
  EXPECT_EQ(htable_remove(t, head), head);
  EXPECT_EQ(htable_find(t, head), nullptr);
  int found = 0;
  for (uintptr_t v : {1, 2, 3})
    found += htable_find(t, entry(v)) != nullptr;
  EXPECT_EQ(found, 2);
  EXPECT_TRUE(htable_check(t));
  EXPECT_EQ(htable_remove(t, head), nullptr);
  htable_free(t);
}

TEST(Htable, GrowsWhenUsedBucketsPassThreshold)
{
  htable *t = htable_create(103, nullptr, hash_value, same_pointer, nullptr);
  // Entries 1..104 fill 104 distinct buckets: still within 131 * 0.8.
  for (uintptr_t v = 1; v <= 104; v++)
    ASSERT_TRUE(htable_insert(t, entry(v)));
  EXPECT_EQ(htable_bucket_count(t), 131u);
  ASSERT_TRUE(htable_insert(t, entry(105)));
  EXPECT_GT(htable_bucket_count(t), 131u);
  EXPECT_EQ(htable_entry_count(t), 105u);
  EXPECT_TRUE(htable_check(t));
  for (uintptr_t v = 1; v <= 105; v++)
    EXPECT_EQ(htable_find(t, entry(v)), entry(v));
  htable_free(t);
}

TEST(Htable, IterationCopyAndForEachSeeEveryEntry)
{
  htable *t = htable_create(10, nullptr, hash_zero, same_pointer, nullptr);
  for (uintptr_t v = 1; v <= 20; v++)
    htable_insert(t, entry(v));
  uintptr_t sum = 0;
  size_t n = 0;
  for (void *e = htable_first(t); e; e = htable_next(t, e)) {
    sum += (uintptr_t)e;
    n++;
  }
  EXPECT_EQ(n, 20u);
  EXPECT_EQ(sum, 210u);
  std::vector<void *> buf(5);
  EXPECT_EQ(htable_copy_entries(t, buf.data(), buf.size()), 5u);
  size_t stop_after = 7;
  EXPECT_EQ(htable_for_each(
                t, [](void *, void *d) { return --*(size_t *)d > 0; }, &stop_after),
            6u);
  htable_free(t);
}

TEST(Htable, ClearFreesEntriesAndKeepsSize)
{
  static int freed;
  freed = 0;
  htable *t = htable_create(10, nullptr, hash_value, same_pointer, [](void *) { freed++; });
  for (uintptr_t v = 1; v <= 8; v++)
    htable_insert(t, entry(v));
  size_t buckets = htable_bucket_count(t);
  htable_clear(t);
  EXPECT_EQ(freed, 8);
  EXPECT_EQ(htable_entry_count(t), 0u);
  EXPECT_EQ(htable_bucket_count(t), buckets);
  EXPECT_EQ(htable_first(t), nullptr);
  htable_free(t);
}

TEST(Htable, ShrinksWithShrinkingTuning)
{
  htable_tuning tune;
  htable_default_tuning(&tune);
  tune.shrink_threshold = 0.3f;
  tune.shrink_factor = 0.5f;
  htable *t = htable_create(100, &tune, hash_value, same_pointer, nullptr);
  size_t start = htable_bucket_count(t);
  for (uintptr_t v = 1; v <= 60; v++)
    htable_insert(t, entry(v));
  for (uintptr_t v = 1; v <= 58; v++)
    htable_remove(t, entry(v));
  EXPECT_LT(htable_bucket_count(t), start);
  EXPECT_EQ(htable_find(t, entry(59)), entry(59));
  EXPECT_EQ(htable_find(t, entry(60)), entry(60));
  EXPECT_TRUE(htable_check(t));
  htable_free(t);
}

TEST(Htable, StringHashes)
{
  // h = h*31 + c over "ab": 97*31 + 98 = 3105.
  EXPECT_EQ(string_hash_31("ab", 100000), 3105u);
  EXPECT_EQ(string_hash_31("ab", 1000), 105u);
  // rot9: (97 << 9) + 98 = 49762.
  EXPECT_EQ(string_hash_rot9("ab", 100000), 49762u);
  EXPECT_EQ(string_hash_rot9("", 7), 0u);
}

TEST(Htable, StatisticsFormat)
{
  htable *t = htable_create(10, nullptr, hash_value, same_pointer, nullptr);
  htable_insert(t, entry(1));
  char *text;
  size_t len;
  FILE *f = open_memstream(&text, &len);
  htable_print_statistics(t, f);
  fclose(f);
  char expected[256];
  snprintf(expected, sizeof expected,
           "# entries:         1\n# buckets:         %zu\n"
           "# buckets used:    1 (%.2f%%)\nmax bucket length: 1\n",
           htable_bucket_count(t), 100.0 / htable_bucket_count(t));
  EXPECT_STREQ(text, expected);
  free(text);
  htable_free(t);
}

} // namespace
