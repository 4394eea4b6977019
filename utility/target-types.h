// The types of target values, shared by the object-file library, the
// debugger and the remote server: a target address (CORE_ADDR, and kox_vma
// in the object-file library) and the widest integers a target value is
// held in (LONGEST, ULONGEST).
//
// The target is 32-bit on every host, so a target address is exactly 32 bits
// wide; no host pointer is ever stored in one.  Values read from files or
// computed in 64 bits become addresses and sizes only through the named
// helpers below, so that every narrowing is visible and says whether it
// wraps or checks.
#ifndef UTILITY_TARGET_TYPES_H
#define UTILITY_TARGET_TYPES_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

typedef uint32_t CORE_ADDR;
typedef int64_t LONGEST;
typedef uint64_t ULONGEST;

using kox_vma = uint32_t;
using kox_signed_vma = int32_t;

constexpr unsigned target_address_bits = 32;

static_assert(std::numeric_limits<CORE_ADDR>::digits == target_address_bits,
              "a target address is exactly as wide as the target's addresses");
static_assert(std::is_same_v<CORE_ADDR, kox_vma>, "the library and the debugger share addresses");
static_assert(std::numeric_limits<kox_signed_vma>::digits + 1 == target_address_bits);
static_assert(sizeof(LONGEST) >= sizeof(CORE_ADDR) && sizeof(ULONGEST) == sizeof(LONGEST));

// A target address from a 64-bit value, wrapped to the address width.
// Target address arithmetic is modulo 2^32: an offset added to a base, a
// DWARF address read in 8 bytes, a negative displacement all land here.
constexpr CORE_ADDR addr_from_u64(uint64_t v)
{
  return static_cast<CORE_ADDR>(v & 0xffffffffu);
}
constexpr CORE_ADDR addr_from_s64(int64_t v)
{
  return addr_from_u64(static_cast<uint64_t>(v));
}

// True when V is a target address as it stands (no bits above the width).
constexpr bool addr_fits_u64(uint64_t v)
{
  return v <= std::numeric_limits<CORE_ADDR>::max();
}

// The address V, or false (OUT untouched) when V does not fit.
constexpr bool addr_checked_from_u64(uint64_t v, CORE_ADDR *out)
{
  if (!addr_fits_u64(v))
    return false;
  *out = static_cast<CORE_ADDR>(v);
  return true;
}

// A host size from a 64-bit count or size; false (OUT untouched) when the
// host cannot address that many bytes (a 32-bit host and a 64-bit size).
constexpr bool host_size_from_u64(uint64_t v, size_t *out)
{
  if (v > std::numeric_limits<size_t>::max())
    return false;
  *out = static_cast<size_t>(v);
  return true;
}

// A 32-bit target size, offset or count from a host size; false (OUT
// untouched) when it does not fit.
constexpr bool u32_from_size(uint64_t v, uint32_t *out)
{
  if (v > std::numeric_limits<uint32_t>::max())
    return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

#endif
