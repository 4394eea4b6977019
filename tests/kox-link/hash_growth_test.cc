// The library's string hash table grows with its contents: a link table of
// many thousand names keeps short chains, every name stays findable, and
// entries of one name made twice stay together in their order.
#include <string>

#include <gtest/gtest.h>

#include "kox/kox.h"

namespace {

TEST(HashGrowth, ManyNamesStayFindableAndChainsStayShort)
{
  kox_hash_table table;
  ASSERT_TRUE(kox_hash_table_init_n(&table, kox_hash_newfunc, 31));
  const int n = 50000;
  for (int i = 0; i < n; ++i)
    ASSERT_NE(kox_hash_lookup(&table, ("sym_" + std::to_string(i)).c_str(), true, true), nullptr);
  EXPECT_EQ(table.count, static_cast<uint32_t>(n));
  EXPECT_GE(table.size, static_cast<uint32_t>(n / 2));
  for (int i = 0; i < n; ++i)
    ASSERT_NE(kox_hash_lookup(&table, ("sym_" + std::to_string(i)).c_str(), false, false), nullptr)
        << i;
  EXPECT_EQ(kox_hash_lookup(&table, "sym_absent", false, false), nullptr);
  size_t longest = 0;
  for (uint32_t b = 0; b < table.size; ++b) {
    size_t len = 0;
    for (kox_hash_entry *e = table.buckets[b]; e != nullptr; e = e->next)
      ++len;
    longest = std::max(longest, len);
  }
  // Without growth the 31 buckets would hold some 1 600 entries each.
  EXPECT_LT(longest, 64u);
  kox_hash_table_free(&table);
}

TEST(HashGrowth, EqualNamesStayAdjacentAcrossGrowth)
{
  kox_hash_table table;
  ASSERT_TRUE(kox_hash_table_init_n(&table, kox_hash_newfunc, 7));
  kox_hash_entry *first = kox_hash_lookup(&table, "twice", true, true);
  ASSERT_NE(first, nullptr);
  // A second entry of the same name, chained right after the first (as
  // sections of one name are).
  kox_hash_entry *second = table.new_entry(nullptr, &table, "twice");
  ASSERT_NE(second, nullptr);
  *second = *first;
  first->next = second;
  for (int i = 0; i < 1000; ++i)
    kox_hash_lookup(&table, ("other_" + std::to_string(i)).c_str(), true, true);
  ASSERT_GT(table.size, 7u);
  EXPECT_EQ(kox_hash_lookup(&table, "twice", false, false), first);
  EXPECT_EQ(first->next, second);
  kox_hash_table_free(&table);
}

} // namespace
