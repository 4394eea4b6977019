// Which hashes a scan has met before: the memo tables of the symbol
// readers keep an entry only for what comes a second time, so that a file
// whose names are all different (a large C program) pays one bit per name
// instead of a table entry.  A false "met before" costs an entry, nothing
// else; a full filter admits everything, as a table without one would.
#pragma once

#include <cstdint>
#include <vector>

class sightings {
 public:
  // Whether HASH was met before, and marks it met.
  bool met_before(uint64_t hash)
  {
    if (bits_.empty())
      bits_.assign(WORDS, 0);
    uint64_t h = hash * 0x9e3779b97f4a7c15ull;
    size_t bit = static_cast<size_t>(h >> 40) & (WORDS * 64 - 1);
    uint64_t mask = uint64_t{1} << (bit & 63);
    uint64_t &word = bits_[bit >> 6];
    bool met = (word & mask) != 0;
    word |= mask;
    return met;
  }
  void forget() { std::vector<uint64_t>().swap(bits_); }
  void swap(sightings &other) { bits_.swap(other.bits_); }

 private:
  // Two million bits (256 KiB): few false sightings below a million names.
  static constexpr size_t WORDS = size_t{1} << 15;
  std::vector<uint64_t> bits_;
};
