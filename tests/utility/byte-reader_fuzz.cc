// Fuzz target: the first bytes of the input choose a program of reads, the
// rest is the data they read.  Every read must stay inside the data (the
// sanitizers catch any that does not), the position never passes the end,
// a failed reader stays failed and no longer moves, and LEB128 numbers
// agree with a bit-by-bit reference decoder.

#include "utility/byte-reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
  if (!ok)
    abort();
}

// The reference: collect every value bit, then see whether any lies at or
// beyond bit 64 (unsigned) or differs from bit 63 there (signed).
struct leb_reference {
  bool complete = false;
  uint64_t length = 0;
  uint64_t value = 0;
  bool overflow = false;
};

leb_reference decode_reference(const unsigned char *p, uint64_t n, bool is_signed)
{
  leb_reference r;
  uint64_t bit = 0;
  bool high_one = false, high_zero = false, last = false;
  for (uint64_t i = 0; i < n; ++i) {
    for (unsigned k = 0; k < 7; ++k, ++bit) {
      last = ((p[i] >> k) & 1) != 0;
      if (bit < 64)
        r.value |= uint64_t{last} << bit;
      else if (last)
        high_one = true;
      else
        high_zero = true;
    }
    if ((p[i] & 0x80) == 0) {
      r.complete = true;
      r.length = i + 1;
      break;
    }
  }
  if (!r.complete)
    return r;
  if (is_signed) {
    if (bit < 64 && last)
      r.value |= ~uint64_t{0} << bit;
    bool negative = (r.value >> 63) != 0;
    r.overflow = negative ? high_zero : high_one;
  } else {
    r.overflow = high_one;
  }
  return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2)
    return 0;
  size_t nprog = data[0] % 32;
  if (nprog + 1 > size)
    nprog = size - 1;
  const uint8_t *prog = data + 1;
  const uint8_t *bytes = data + 1 + nprog;
  size_t nbytes = size - 1 - nprog;
  byte_reader r(bytes, nbytes, (data[0] & 0x80) ? byte_order::big : byte_order::little);
  for (size_t i = 0; i < nprog; ++i) {
    bool was_failed = r.failed();
    uint64_t before = r.offset();
    unsigned op = prog[i] & 0x0f, arg = prog[i] >> 4;
    switch (op) {
    case 0: r.u8(); break;
    case 1: r.u16(); break;
    case 2: r.u32(); break;
    case 3: r.u64(); break;
    case 4: r.sint(arg % 10); break;
    case 5: r.address(arg % 10); break;
    case 6:
    case 7: {
      bool is_signed = op == 7;
      bool overflowed = r.overflowed();
      leb_reference ref = decode_reference(r.position(), was_failed ? 0 : r.remaining(), is_signed);
      uint64_t v = is_signed ? static_cast<uint64_t>(r.sleb128()) : r.uleb128();
      if (!was_failed && ref.complete) {
        check(r.ok() && v == ref.value && r.offset() == before + ref.length);
        check(r.overflowed() == (overflowed || ref.overflow));
      } else {
        check(r.failed() && v == 0 && r.offset() == before);
      }
      break;
    }
    case 8: {
      const char *s = r.cstr();
      check(s == nullptr || (s[r.offset() - before - 1] == '\0' && r.offset() <= r.size()));
      break;
    }
    case 9: r.skip(arg); break;
    case 10: r.seek(arg); break;
    case 11: {
      byte_reader s = r.sub(arg);
      check(s.failed() || s.size() == arg);
      while (s.ok() && !s.at_end())
        s.uleb128();
      break;
    }
    case 12: {
      byte_reader v = r.view(arg, arg);
      check(v.failed() || v.size() == arg);
      if (v.ok() && v.size() > 0)
        v.u8_at(0);
      break;
    }
    case 13: r.u32_at(arg); break;
    case 14: {
      const char *s = r.cstr_at(arg);
      check(s == nullptr || arg < r.size());
      break;
    }
    default: r.bytes(arg); break;
    }
    check(r.offset() <= r.size());
    if (was_failed)
      check(r.failed() && r.offset() == before);
  }
  return 0;
}
