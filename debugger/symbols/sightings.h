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
    size_t bit = bit_of(hash);
    uint64_t mask = uint64_t{1} << (bit & 63);
    uint64_t &word = bits_[bit >> 6];
    bool met = (word & mask) != 0;
    word |= mask;
    return met;
  }
  // Whether HASH was met before, leaving it as it is.
  bool seen(uint64_t hash) const
  {
    if (bits_.empty())
      return false;
    size_t bit = bit_of(hash);
    return (bits_[bit >> 6] & uint64_t{1} << (bit & 63)) != 0;
  }
  // Marks each of the N hashes that GET gives (for 0 to N - 1) met.
  template <typename Get>
  void note_all(size_t n, Get get)
  {
    if (bits_.empty())
      bits_.assign(WORDS, 0);
    uint64_t *words = bits_.data();
    for (size_t i = 0; i < n; i++) {
      size_t bit = bit_of(get(i));
      words[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
  }
  void forget() { std::vector<uint64_t>().swap(bits_); }
  void swap(sightings &other) { bits_.swap(other.bits_); }

 private:
  static size_t bit_of(uint64_t hash)
  {
    return static_cast<size_t>(hash * 0x9e3779b97f4a7c15ull >> 40) & (WORDS * 64 - 1);
  }
  // Two million bits (256 KiB): few false sightings below a million names.
  static constexpr size_t WORDS = size_t{1} << 15;
  std::vector<uint64_t> bits_;
};
