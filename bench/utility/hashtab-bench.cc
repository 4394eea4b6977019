// Hash-table operations per second: the utility library's open-addressing
// table against std::unordered_set, both holding the same keys with the
// same hash function.  Integer keys are stored as pointers to the keys (how
// callers use htab); string keys hash with htab_hash_string on both sides.
//
// Usage: hashtab-bench [KEYS]   (default 1000000)

#include "utility/hashtab.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Runs the same four phases over both tables, inserting, finding present keys, finding absent keys
// and removing, and prints the rates side by side. main makes the integer keys with an absent
// partner for each, then builds the string keys from the same numbers. time_htab stores pointers
// to the caller's keys, so these must outlive the table, while time_std stores the key values,
// which for strings are again pointers. Both check their answers and end the program on a wrong
// one, before the row pair for that kind of key is printed.
hashval_t mix32(uint32_t x)
{
  // The shifts bring high bits down and the multiplications carry low bits up, so the stored keys,
  // which all have a lowest bit of 0, still spread over the whole hash. The arithmetic wraps at 32
  // bits.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// An entry is a pointer to the key, so the number is fetched before it is mixed. int_hasher mixes
// the same number for the standard set.
hashval_t int_hash(const void *p)
{
  return mix32(*static_cast<const uint32_t *>(p));
}
int int_eq(const void *a, const void *b)
{
  return *static_cast<const uint32_t *>(a) == *static_cast<const uint32_t *>(b);
}
hashval_t str_hash(const void *p)
{
  return htab_hash_string(p);
}
// Compares the text up to the terminating NUL, as cstr_eq does for the standard set.
int str_eq(const void *a, const void *b)
{
  return std::string_view(static_cast<const char *>(a)) == static_cast<const char *>(b);
}

struct int_hasher {
  size_t operator()(uint32_t x) const { return mix32(x); }
};
struct cstr_hasher {
  size_t operator()(const char *s) const { return htab_hash_string(s); }
};
// Without this the set would compare the pointers and not the text they point to.
struct cstr_eq {
  bool operator()(const char *a, const char *b) const { return std::string_view(a) == b; }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for a whole pass over the keys, not per key.
struct result {
  double insert, hit, miss, erase;
};

void report(const char *what, const result &h, const result &s, size_t n)
{
  // Millions of operations per second: 1000000 keys in 0.05 s give 20.0.
  auto mops = [n](double secs) { return n / secs / 1e6; };
  std::printf("%-8s %-18s insert %7.1f  find-hit %7.1f  find-miss %7.1f  remove %7.1f  (M ops/s)\n",
              what, "htab", mops(h.insert), mops(h.hit), mops(h.miss), mops(h.erase));
  std::printf("%-8s %-18s insert %7.1f  find-hit %7.1f  find-miss %7.1f  remove %7.1f  (M ops/s)\n",
              what, "std::unordered_set", mops(s.insert), mops(s.hit), mops(s.miss), mops(s.erase));
}

// Runs the four phases over KEYS (present) and ABSENT (never inserted).
template <typename Key>
result time_htab(const std::vector<Key> &keys, const std::vector<Key> &absent, htab_hash hash,
                 htab_eq eq, const void *(*as_entry)(const Key &))
{
  result r;
  // The table is created with size 0, so growing it counts as insertion time. There is no delete
  // function because the keys belong to the caller.
  htab_t h = htab_create(0, hash, eq, nullptr);
  auto t = std::chrono::steady_clock::now();
  for (const Key &k : keys) {
    // A null slot means the key is new, and storing the pointer in it completes the insertion.
    void **slot = htab_find_slot(h, as_entry(k), INSERT);
    if (*slot == nullptr)
      *slot = const_cast<void *>(as_entry(k));
  }
  r.insert = seconds_since(t);
  size_t found = 0;
  t = std::chrono::steady_clock::now();
  for (const Key &k : keys)
    found += htab_find(h, as_entry(k)) != nullptr;
  r.hit = seconds_since(t);
  t = std::chrono::steady_clock::now();
  for (const Key &k : absent)
    found += htab_find(h, as_entry(k)) != nullptr;
  r.miss = seconds_since(t);
  t = std::chrono::steady_clock::now();
  for (const Key &k : keys)
    htab_remove_elt(h, as_entry(k));
  r.erase = seconds_since(t);
  // The sum covers both lookup phases: each present key must add 1 and each absent key 0, which
  // gives exactly the number of keys. Using the sum also keeps the lookups from being optimised
  // away.
  if (found != keys.size() || htab_elements(h) != 0)
    std::fprintf(stderr, "htab gave wrong answers\n"), std::exit(1);
  htab_delete(h);
  return r;
}

// Follows the phases of time_htab in the same order; the hash and the equality come with the type
// Set.
template <typename Set, typename Key>
result time_std(const std::vector<Key> &keys, const std::vector<Key> &absent)
{
  result r;
  Set s;
  auto t = std::chrono::steady_clock::now();
  for (const Key &k : keys)
    s.insert(k);
  r.insert = seconds_since(t);
  size_t found = 0;
  t = std::chrono::steady_clock::now();
  for (const Key &k : keys)
    found += s.count(k);
  r.hit = seconds_since(t);
  t = std::chrono::steady_clock::now();
  for (const Key &k : absent)
    found += s.count(k);
  r.miss = seconds_since(t);
  t = std::chrono::steady_clock::now();
  for (const Key &k : keys)
    s.erase(k);
  r.erase = seconds_since(t);
  if (found != keys.size() || !s.empty())
    std::fprintf(stderr, "unordered_set gave wrong answers\n"), std::exit(1);
  return r;
}

} // namespace

int main(int argc, char **argv)
{
  // Text that is not a number gives 0 here and so ends in the usage message.
  size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  if (n == 0) {
    std::fprintf(stderr, "usage: hashtab-bench [KEYS]\n");
    return 2;
  }
  // Distinct integer keys: even numbers are stored, odd ones are absent.
  std::mt19937 rng(1);
  // Random numbers can repeat, so this set filters them and each insertion timed later is of a new
  // key.
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> keys, absent;
  while (keys.size() < n) {
    // Clearing the lowest bit gives the stored key and setting it gives the absent one: a random 7
    // is stored as 6 and paired with 7.
    uint32_t k = rng() & ~1u;
    if (seen.insert(k).second) {
      keys.push_back(k);
      absent.push_back(k | 1);
    }
  }
  result hi = time_htab<uint32_t>(keys, absent, int_hash, int_eq,
                                  [](const uint32_t &k) { return static_cast<const void *>(&k); });
  result si = time_std<std::unordered_set<uint32_t, int_hasher>>(keys, absent);
  report("int", hi, si, n);

  std::vector<std::string> skeys, sabsent;
  for (size_t i = 0; i < n; i++) {
    skeys.push_back("symbol_" + std::to_string(keys[i]));
    sabsent.push_back("symbol_" + std::to_string(absent[i]));
  }
  // The pointers are taken once both string vectors are complete, since a later push_back could
  // move the strings and leave them dangling.
  std::vector<const char *> ckeys, cabsent;
  for (size_t i = 0; i < n; i++) {
    ckeys.push_back(skeys[i].c_str());
    cabsent.push_back(sabsent[i].c_str());
  }
  // For strings the entry is the text pointer itself, whereas for integers it is the address of
  // the vector element.
  result hs = time_htab<const char *>(ckeys, cabsent, str_hash, str_eq, [](const char *const &k) {
    return static_cast<const void *>(k);
  });
  result ss = time_std<std::unordered_set<const char *, cstr_hasher, cstr_eq>>(ckeys, cabsent);
  report("string", hs, ss, n);
  return 0;
}
