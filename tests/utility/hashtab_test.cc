/*
 * Exercises a hash table of caller-owned pointers that uses open addressing, prime sizes and
 * tombstones. Most tests build a table over item records whose stored hash decides where probing
 * starts, then look at slots, sizes and counts directly. A slot obtained with INSERT must be
 * filled by the caller, which the insert helper does, and slot pointers hold only until the table
 * is rebuilt. Other tests use allocators that fail on demand, check the hash functions against
 * fixed values, and run random operations beside a standard set.
 */
#include "utility/hashtab.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Entries are records carrying their own hash, so a test can aim a key at
// any slot; equality compares the ids.
struct item {
  unsigned id;
  hashval_t hash;
};

// Returning the stored number lets a test force collisions by giving several ids the same hash.
hashval_t item_hash(const void *p)
{
  return static_cast<const item *>(p)->hash;
}
int item_eq(const void *a, const void *b)
{
  return static_cast<const item *>(a)->id == static_cast<const item *>(b)->id;
}

// Shared by the tests that pass item_del, in order of the calls. A test clears it before the step
// it wants to observe.
std::vector<item *> deleted;
void item_del(void *p)
{
  deleted.push_back(static_cast<item *>(p));
}

// Stores IT only if its slot comes back empty, so an equal entry already present is kept. The
// result is null when the table could not grow.
void **insert(htab_t h, item *it)
{
  void **slot = htab_find_slot(h, it, INSERT);
  if (slot && *slot == HTAB_EMPTY_ENTRY)
    *slot = it;
  return slot;
}

TEST(Hashtab, PrimeRemaindersMatchDivision)
{
  std::mt19937 rng(7);
  hashval_t edges[] = {0, 1, 2, 0x7fffffff, 0x80000000u, 0xfffffffau, 0xfffffffbu, 0xffffffffu};
  for (unsigned n = 0; n < htab_detail::prime_count; n++) {
    hashval_t p = htab_detail::prime(n);
    auto check = [&](hashval_t x) {
      // With false the divisor is the prime itself, with true it is the prime less 2. A failed
      // assertion leaves just the lambda, so the loops go on.
      ASSERT_EQ(htab_detail::prime_remainder(n, x, false), x % p) << p << ' ' << x;
      ASSERT_EQ(htab_detail::prime_remainder(n, x, true), x % (p - 2)) << p << ' ' << x;
    };
    for (hashval_t x : edges)
      check(x);
    for (hashval_t k = 1; k < 4; k++) {
      // Just below, at and just above a multiple the remainder jumps from p - 1 to 0 to 1, where a
      // quotient off by one would show. For the largest primes the product wraps to another 32-bit
      // value, which is still a valid input.
      check(k * p - 1), check(k * p), check(k * p + 1);
      check(k * (p - 2) - 1), check(k * (p - 2)), check(k * (p - 2) + 1);
    }
    for (int i = 0; i < 50000; i++)
      check(static_cast<hashval_t>(rng()));
  }
  EXPECT_EQ(htab_detail::prime(0), 7u);
  EXPECT_EQ(htab_detail::prime(htab_detail::prime_count - 1), 4294967291u);
}

TEST(Hashtab, RequestedSizePicksTheNextPrime)
{
  struct {
    size_t request, size;
  } cases[] = {{0, 7}, {7, 7}, {8, 13}, {1000, 1021}, {1021, 1021}};
  for (const auto &c : cases) {
    htab_t h = htab_create(c.request, item_hash, item_eq, nullptr);
    EXPECT_EQ(htab_size(h), c.size) << c.request;
    EXPECT_EQ(htab_elements(h), 0u);
    // No search has run yet, so the ratio must come out as zero rather than as a division by zero.
    EXPECT_EQ(htab_collisions(h), 0.0);
    htab_delete(h);
  }
}

TEST(HashtabDeathTest, RequestBeyondTheLargestPrimeAborts)
{
  size_t request = 4294967291u;
  // Both branches pass the largest prime, 4294967291. Adding 4 gives the highest value a 32-bit
  // size_t can hold.
  request += sizeof(size_t) < 8 ? 4 : 1;
  EXPECT_DEATH(htab_create(request, item_hash, item_eq, nullptr),
               "Cannot find prime bigger than " + std::to_string(request));
}

TEST(Hashtab, SeventhInsertionGrowsASevenSlotTable)
{
  htab_t h = htab_create(0, item_hash, item_eq, nullptr);
  item items[7];
  for (unsigned i = 0; i < 7; i++) {
    // The hashes 0, 3, 6 up to 18 leave different remainders both by 7 and by 13, so growth here
    // comes from the fill level and not from collisions.
    items[i] = {i, i * 3};
    ASSERT_NE(insert(h, &items[i]), nullptr);
    EXPECT_EQ(htab_size(h), i < 6 ? 7u : 13u) << i;
  }
  // Finding the entries after growth shows that they were placed again by their remainder in the
  // larger table.
  for (auto &it : items)
    EXPECT_EQ(htab_find(h, &it), &it);
  EXPECT_EQ(htab_elements(h), 7u);
  htab_delete(h);
}

TEST(Hashtab, ReinsertionReusesTheFirstTombstoneOnThePath)
{
  htab_t h = htab_create(61, item_hash, item_eq, nullptr);
  // Three entries with the same hash share one probe sequence.
  item a{1, 5}, b{2, 5}, c{3, 5};
  // These slot pointers are compared after later calls, which works because three entries in 61
  // slots cause no rebuild.
  void **sa = insert(h, &a);
  insert(h, &b);
  void **sc = insert(h, &c);
  htab_remove_elt(h, &a);
  htab_remove_elt(h, &c);
  EXPECT_EQ(htab_find(h, &a), nullptr);
  // The search for b starts at the slot a has left. A tombstone must not end the probe as an empty
  // slot does, or b would be lost.
  EXPECT_EQ(htab_find(h, &b), &b);
  EXPECT_EQ(htab_elements(h), 1u);
  item c2{3, 5};
  // The search has to run past b and c's tombstone to an empty slot before it knows the key is
  // absent, and then goes back to the first tombstone. That slot is handed out as empty, otherwise
  // the helper would not store into it.
  EXPECT_EQ(insert(h, &c2), sa);
  // c and c2 have the same id, so looking up one returns the other.
  EXPECT_EQ(htab_find(h, &c), &c2);
  EXPECT_EQ(*sc, HTAB_DELETED_ENTRY);
  // Removing what is not there changes nothing.
  item absent{9, 5};
  htab_remove_elt(h, &absent);
  EXPECT_EQ(htab_elements(h), 2u);
  htab_delete(h);
}

int collect(void **slot, void *arg)
{
  static_cast<std::vector<item *> *>(arg)->push_back(static_cast<item *>(*slot));
  return 1;
}

TEST(Hashtab, TraverseRebuildsASparseTable)
{
  htab_t h = htab_create(61, item_hash, item_eq, nullptr);
  std::vector<item> items(10);
  for (unsigned i = 0; i < 10; i++) {
    // 977 is 16 x 61 + 1, so item i starts at slot i and nothing collides in the 61-slot table.
    items[i] = {i, i * 977};
    insert(h, &items[i]);
  }
  for (unsigned i = 0; i < 3; i++)
    htab_remove_elt(h, &items[i]);
  ASSERT_EQ(htab_size(h), 61u);
  std::vector<item *> seen;
  // This variant must leave the size alone, although 7 entries in 61 slots are few enough for the
  // next call to rebuild.
  htab_traverse_noresize(h, collect, &seen);
  EXPECT_EQ(htab_size(h), 61u);
  EXPECT_EQ(seen.size(), 7u);
  seen.clear();
  htab_traverse(h, collect, &seen);
  EXPECT_EQ(htab_size(h), 31u); // 8 x 7 < 61: first prime not below 14
  EXPECT_EQ(seen.size(), 7u);

  // Down to 3 live entries in 31 slots: too small to shrink, so the
  // rebuild keeps the size and only drops tombstones.
  for (unsigned i = 3; i < 7; i++)
    htab_remove_elt(h, &items[i]);
  seen.clear();
  htab_traverse(h, collect, &seen);
  EXPECT_EQ(htab_size(h), 31u);
  EXPECT_EQ(seen.size(), 3u);
  // The survivors must still be reachable once the tombstones on their paths are gone.
  for (unsigned i = 7; i < 10; i++)
    EXPECT_EQ(htab_find(h, &items[i]), &items[i]);
  htab_delete(h);
}

int stop_after_two(void **slot, void *arg)
{
  auto *seen = static_cast<std::vector<item *> *>(arg);
  seen->push_back(static_cast<item *>(*slot));
  // Becomes 0 on the second call, which ends the traversal.
  return seen->size() < 2;
}

TEST(Hashtab, TraversalVisitsSlotOrderAndStopsOnZero)
{
  htab_t h = htab_create(13, item_hash, item_eq, nullptr);
  // The insertion order is 9, 2, 11, 5, so a traversal in that order would fail the check for
  // rising hashes.
  item items[4] = {{0, 9}, {1, 2}, {2, 11}, {3, 5}};
  for (auto &it : items)
    insert(h, &it);
  std::vector<item *> seen;
  htab_traverse_noresize(h, collect, &seen);
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 1; i < seen.size(); i++)
    EXPECT_LT(seen[i - 1]->hash, seen[i]->hash); // hash < 13 is the slot
  seen.clear();
  htab_traverse_noresize(h, stop_after_two, &seen);
  EXPECT_EQ(seen.size(), 2u);
  htab_delete(h);
}

TEST(Hashtab, DeleteFunctionSeesEveryLeavingEntry)
{
  deleted.clear();
  htab_t h = htab_create(7, item_hash, item_eq, item_del);
  item items[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  for (auto &it : items)
    insert(h, &it);
  htab_remove_elt(h, &items[1]);
  // Clearing by slot must call the delete function just as removal by key does.
  htab_clear_slot(h, htab_find_slot(h, &items[2], NO_INSERT));
  EXPECT_EQ(deleted, (std::vector<item *>{&items[1], &items[2]}));
  deleted.clear();
  htab_empty(h);
  // From the last slot to the first.
  EXPECT_EQ(deleted, (std::vector<item *>{&items[4], &items[3], &items[0]}));
  EXPECT_EQ(htab_elements(h), 0u);
  // Emptying keeps the slot array, and the same table takes new entries afterwards.
  EXPECT_EQ(htab_size(h), 7u);
  insert(h, &items[0]);
  deleted.clear();
  htab_delete(h);
  EXPECT_EQ(deleted, std::vector<item *>{&items[0]});
}

TEST(HashtabDeathTest, ClearingASlotThatHoldsNoEntryAborts)
{
  htab_t h = htab_create(7, item_hash, item_eq, nullptr);
  item a{1, 3};
  void **slot = insert(h, &a);
  void *outside = nullptr;
  // A death test runs its statement in a child process, so the table in this process stays intact
  // for the lines that follow.
  EXPECT_DEATH(htab_clear_slot(h, &outside), "slot holds no entry");
  EXPECT_DEATH(htab_clear_slot(h, slot + 1), "slot holds no entry"); // slot 4 of 7: empty
  htab_clear_slot(h, slot);
  // The slot now holds a tombstone, which counts as no entry just as an empty slot does.
  EXPECT_DEATH(htab_clear_slot(h, slot), "slot holds no entry");
  htab_delete(h);
}

// An allocator that counts and can be told to fail, with data passed
// through the data-taking callbacks.
struct pool {
  int allocs = 0, frees = 0;
  bool fail = false;
};
// Counts granted requests, not refused ones.
void *pool_alloc(void *data, size_t count, size_t size)
{
  auto *p = static_cast<pool *>(data);
  if (p->fail)
    return nullptr;
  p->allocs++;
  return std::calloc(count, size);
}
void pool_free(void *data, void *ptr)
{
  static_cast<pool *>(data)->frees++;
  std::free(ptr);
}

TEST(Hashtab, FailedGrowthLeavesTheTableAsItWas)
{
  pool mem;
  htab_t h = htab_create_alloc_ex(0, item_hash, item_eq, nullptr, &mem, pool_alloc, pool_free);
  ASSERT_NE(h, nullptr);
  // One block for the table record and one for its slot array.
  EXPECT_EQ(mem.allocs, 2);
  item items[7];
  for (unsigned i = 0; i < 6; i++) {
    items[i] = {i, i};
    insert(h, &items[i]);
  }
  items[6] = {6, 6};
  mem.fail = true;
  // Six entries are stored, so the seventh needs a larger array. The refusal must reach the caller
  // as a null slot, with the old array still in use.
  EXPECT_EQ(htab_find_slot(h, &items[6], INSERT), nullptr);
  EXPECT_EQ(htab_size(h), 7u);
  EXPECT_EQ(htab_elements(h), 6u);
  for (unsigned i = 0; i < 6; i++)
    EXPECT_EQ(htab_find(h, &items[i]), &items[i]);
  mem.fail = false;
  EXPECT_NE(insert(h, &items[6]), nullptr);
  EXPECT_EQ(htab_size(h), 13u);
  EXPECT_EQ(mem.frees, 1); // the old slot array
  htab_delete(h);
  // Deleting adds two releases, the current slot array and the record, so the three allocations
  // are matched by three frees.
  EXPECT_EQ(mem.frees, 3);

  mem = pool{};
  mem.fail = true;
  EXPECT_EQ(htab_create_alloc_ex(0, item_hash, item_eq, nullptr, &mem, pool_alloc, pool_free),
            nullptr);
}

// Fails the second call (the slot array, after the table record); the test
// resets the count, so it holds however often and wherever the test runs.
int calloc_calls = 0;
void *counting_calloc(size_t n, size_t s)
{
  return ++calloc_calls == 2 ? nullptr : std::calloc(n, s);
}

TEST(Hashtab, CreationReleasesTheRecordWhenSlotsCannotBeHad)
{
  calloc_calls = 0;
  EXPECT_EQ(htab_create_alloc(100, item_hash, item_eq, nullptr, counting_calloc, std::free),
            nullptr);
  EXPECT_EQ(calloc_calls, 2);
}

TEST(Hashtab, StringAndPointerHashes)
{
  EXPECT_EQ(htab_hash_string(""), 0u);
  // Each byte c updates the hash as h * 67 + c - 113 in unsigned arithmetic. For "a" that is 97 -
  // 113 = -16, which wraps to 4294967280.
  EXPECT_EQ(htab_hash_string("a"), 4294967280u);
  EXPECT_EQ(htab_hash_string("ab"), (97u - 113u) * 67u + 98u - 113u);
  // Bytes count as unsigned: 0xff adds 255, not the -1 of a signed char.
  EXPECT_EQ(htab_hash_string("\xff"), 255u - 113u);
  int x = 0;
  EXPECT_EQ(htab_hash_pointer(&x), htab_hash_pointer(&x));
  EXPECT_TRUE(htab_eq_pointer(&x, &x));
  EXPECT_FALSE(htab_eq_pointer(&x, &x + 1));
  // The 32-bit word is -8 when signed, and shifting out its three zero bits arithmetically leaves
  // -1, all ones. A logical shift would bring in zeros.
  EXPECT_EQ(htab_hash_pointer(reinterpret_cast<void *>(uintptr_t{0xfffffff8u})),
            0xffffffffu); // read as a signed word, shifted arithmetically
}

// Values from a separate implementation of lookup2 written for these tests.
TEST(Hashtab, IterativeHashVectors)
{
  // lookup2 takes 12 bytes at a time, so the lengths cover no full block, exactly one, one plus a
  // byte, and two plus 6 bytes. The two rows with the same text differ in the initial value alone.
  struct {
    const char *text;
    size_t length;
    hashval_t init, hash;
  } cases[] = {
      {"", 0, 0, 0xbd49d10d},
      {"a", 1, 0, 0x29eec818},
      {"abc", 3, 0, 0x251e4793},
      {"0123456789ab", 12, 0, 0x92f31ad0},
      {"Four score and seven years ago", 30, 0, 0x50f2424b},
      {"Four score and seven years ago", 30, 1, 0x89deae7e},
      {"hello world!x", 13, 0x12345678, 0xfab33f6e},
  };
  for (const auto &c : cases)
    EXPECT_EQ(iterative_hash(c.text, c.length, c.init), c.hash) << c.text;
  unsigned char bytes[256];
  for (int i = 0; i < 256; i++)
    bytes[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(iterative_hash(bytes, 256, 7), 0x80a6d6cau);
}

// Random inserts, lookups, removals and clears against std::unordered_set,
// with a weak hash so that probe chains, tombstones and rebuilds are busy.
TEST(Hashtab, RandomOperationsAgreeWithStandardSet)
{
  const unsigned universe = 3000;
  std::vector<item> items(universe);
  // There are 97 distinct hashes for 3000 ids, so up to 31 ids share one probe sequence.
  for (unsigned i = 0; i < universe; i++)
    items[i] = {i, (i % 97) * 2654435761u};
  htab_t h = htab_create(0, item_hash, item_eq, nullptr);
  std::unordered_set<unsigned> model;
  std::mt19937 rng(42);
  for (int step = 0; step < 200000; step++) {
    // The second half draws from ids 0 to 299, so the same few keys are removed and inserted over
    // and over, while higher ids stay in the table.
    unsigned id = rng() % (step < 100000 ? universe : universe / 10);
    item *it = &items[id];
    switch (rng() % 8) {
    case 0:
    case 1:
    case 2: {
      void **slot = htab_find_slot(h, it, INSERT);
      ASSERT_NE(slot, nullptr);
      // A reused tombstone must also read as empty here, or a new key would look like one already
      // present.
      ASSERT_EQ(*slot == HTAB_EMPTY_ENTRY, model.count(id) == 0);
      *slot = it;
      model.insert(id);
      break;
    }
    case 3:
      htab_remove_elt(h, it);
      model.erase(id);
      break;
    case 4: {
      void **slot = htab_find_slot(h, it, NO_INSERT);
      ASSERT_EQ(slot != nullptr, model.count(id) == 1);
      if (slot) {
        htab_clear_slot(h, slot);
        model.erase(id);
      }
      break;
    }
    default: ASSERT_EQ(htab_find(h, it), model.count(id) ? it : nullptr);
    }
    ASSERT_EQ(htab_elements(h), model.size());
    if (step % 20000 == 19999) {
      std::set<unsigned> seen;
      htab_traverse(
          h,
          [](void **slot, void *arg) {
            static_cast<std::set<unsigned> *>(arg)->insert(static_cast<item *>(*slot)->id);
            return 1;
          },
          &seen);
      ASSERT_EQ(seen, std::set<unsigned>(model.begin(), model.end()));
      // At most three quarters of the slots may be taken, also after the traversal has rebuilt the
      // table.
      ASSERT_GE(htab_size(h), model.size() * 4 / 3);
    }
  }
  // Confirms that the weak hash did cause collisions, without which the run would prove little.
  EXPECT_GT(htab_collisions(h), 0.0);
  htab_delete(h);
}

} // namespace
