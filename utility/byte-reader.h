// The one reader of untrusted bytes: object files, debugging information,
// frame tables, core notes and remote packets are all read through it.
//
// A reader is a view of SIZE bytes with a read position and a byte order
// chosen when it is made.  Every read is checked against the view.  A read
// that does not fit sets the reader's error state, which stays set: that read
// and every later one yields 0 (or null), and the position no longer moves.
// A caller can therefore read a whole record and test `ok()` once at the end.
//
// A LEB128 number whose value does not fit in 64 bits yields its low 64 bits
// and sets `overflowed()`, which the caller can treat as damage; it does not
// by itself stop the reader.  Overlong encodings (padding bytes that add no
// value bits) are read to their end and are not an overflow.
//
// Everything is inline and free of virtual calls: this sits on the hot path
// of every symbol and line-table reader.
#ifndef UTILITY_BYTE_READER_H
#define UTILITY_BYTE_READER_H

#include <cstdint>
#include <cstring>

enum class byte_order : uint8_t { little, big };

class byte_reader {
 public:
  byte_reader() = default;
  byte_reader(const void *data, uint64_t size, byte_order order = byte_order::little)
      : base_(static_cast<const unsigned char *>(data)), size_(data ? size : 0), order_(order)
  {
  }

  // ---- State.
  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  // Marks the reader failed, as a read that did not fit would.
  void fail() { failed_ = true; }
  // True once a LEB128 value did not fit in 64 bits.
  bool overflowed() const { return overflowed_; }
  byte_order order() const { return order_; }

  // ---- Position and extent.
  const unsigned char *data() const { return base_; }
  uint64_t size() const { return size_; }
  uint64_t offset() const { return pos_; }
  uint64_t remaining() const { return size_ - pos_; }
  bool at_end() const { return pos_ >= size_; }
  // The byte at the read position (null for a reader made without data).
  const unsigned char *position() const { return base_ ? base_ + pos_ : nullptr; }

  // True when LEN bytes at OFF lie inside the view.
  bool contains(uint64_t off, uint64_t len) const { return off <= size_ && len <= size_ - off; }
  // The LEN bytes at OFF, or null when they do not lie inside the view.  Does
  // not touch the position or the error state.
  const unsigned char *at(uint64_t off, uint64_t len) const
  {
    return contains(off, len) ? base_ + off : nullptr;
  }
  // The NUL-terminated text at OFF, or null when no NUL follows inside the
  // view.  Does not touch the position or the error state.
  const char *cstr_at(uint64_t off) const
  {
    if (off >= size_)
      return nullptr;
    const void *nul = memchr(base_ + off, 0, static_cast<size_t>(size_ - off));
    return nul ? reinterpret_cast<const char *>(base_ + off) : nullptr;
  }

  // Moves the position to OFF (which may be the end); false and failed when
  // OFF lies outside the view.
  bool seek(uint64_t off)
  {
    if (failed_ || off > size_)
      return fail_false();
    pos_ = off;
    return true;
  }
  // Moves the position forward N bytes; false and failed when fewer remain.
  bool skip(uint64_t n)
  {
    if (!need(n))
      return false;
    pos_ += n;
    return true;
  }
  // The next N bytes, and moves past them; null and failed when fewer remain.
  const unsigned char *bytes(uint64_t n)
  {
    if (!need(n))
      return nullptr;
    const unsigned char *p = base_ + pos_;
    pos_ += n;
    return p;
  }

  // ---- Sub-views.  A sub-view has the parent's byte order, a position of 0
  // and a fresh error state; one that cannot be made is returned failed.

  // The next LEN bytes as a view of their own; the position moves past them.
  byte_reader sub(uint64_t len)
  {
    const unsigned char *p = bytes(len);
    return p ? byte_reader(p, len, order_) : failed_reader();
  }
  // The LEN bytes at OFF as a view of their own; the position does not move.
  byte_reader view(uint64_t off, uint64_t len) const
  {
    return contains(off, len) ? byte_reader(base_ + off, len, order_) : failed_reader();
  }
  // The bytes from OFF to the end of the view.
  byte_reader view_from(uint64_t off) const
  {
    return off <= size_ ? byte_reader(base_ + off, size_ - off, order_) : failed_reader();
  }

  // ---- Fixed-width reads in the reader's byte order.
  uint8_t u8()
  {
    if (!need(1))
      return 0;
    return base_[pos_++];
  }
  uint16_t u16() { return static_cast<uint16_t>(fixed(2)); }
  uint32_t u32() { return static_cast<uint32_t>(fixed(4)); }
  uint64_t u64() { return fixed(8); }
  int8_t s8() { return static_cast<int8_t>(u8()); }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  int32_t s32() { return static_cast<int32_t>(u32()); }
  int64_t s64() { return static_cast<int64_t>(u64()); }

  // An unsigned number of WIDTH bytes (1, 2, 4 or 8); any other width fails.
  uint64_t uint(unsigned width)
  {
    switch (width) {
    case 1: return u8();
    case 2: return u16();
    case 4: return u32();
    case 8: return u64();
    default: fail(); return 0;
    }
  }
  // A signed number of WIDTH bytes (1, 2, 4 or 8), sign-extended.
  int64_t sint(unsigned width)
  {
    switch (width) {
    case 1: return s8();
    case 2: return s16();
    case 4: return s32();
    case 8: return s64();
    default: fail(); return 0;
    }
  }
  // A target address of ADDR_SIZE bytes (4 or 8); any other size fails.
  uint64_t address(unsigned addr_size)
  {
    if (addr_size != 4 && addr_size != 8)
      return fail_zero();
    return fixed(addr_size);
  }

  // Reads at OFF without moving the position; a read outside the view fails
  // the reader and yields 0.
  uint8_t u8_at(uint64_t off) { return static_cast<uint8_t>(fixed_at(off, 1)); }
  uint16_t u16_at(uint64_t off) { return static_cast<uint16_t>(fixed_at(off, 2)); }
  uint32_t u32_at(uint64_t off) { return static_cast<uint32_t>(fixed_at(off, 4)); }
  uint64_t u64_at(uint64_t off) { return fixed_at(off, 8); }
  int32_t s32_at(uint64_t off) { return static_cast<int32_t>(u32_at(off)); }

  // Decodes N bytes at P in ORDER; P must hold N (at most 8) bytes.
  static uint64_t decode(const unsigned char *p, unsigned n, byte_order order)
  {
    uint64_t v = 0;
    if (order == byte_order::little)
      for (unsigned i = n; i-- > 0;)
        v = (v << 8) | p[i];
    else
      for (unsigned i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
  }

  // ---- LEB128.
  uint64_t uleb128() { return leb128(false); }
  int64_t sleb128() { return static_cast<int64_t>(leb128(true)); }

  // ---- Strings.
  // The NUL-terminated text at the position, and moves past its NUL; null
  // and failed when no NUL follows inside the view.
  const char *cstr()
  {
    if (failed_)
      return nullptr;
    const char *s = cstr_at(pos_);
    if (s == nullptr)
      return fail_null();
    pos_ += strlen(s) + 1;
    return s;
  }

 private:
  const unsigned char *base_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  byte_order order_ = byte_order::little;
  bool failed_ = false;
  bool overflowed_ = false;

  bool fail_false()
  {
    failed_ = true;
    return false;
  }
  uint64_t fail_zero()
  {
    failed_ = true;
    return 0;
  }
  const char *fail_null()
  {
    failed_ = true;
    return nullptr;
  }
  byte_reader failed_reader() const
  {
    byte_reader r(nullptr, 0, order_);
    r.failed_ = true;
    return r;
  }
  bool need(uint64_t n)
  {
    if (failed_ || n > size_ - pos_)
      return fail_false();
    return true;
  }
  uint64_t fixed(unsigned n)
  {
    if (!need(n))
      return 0;
    uint64_t v = decode(base_ + pos_, n, order_);
    pos_ += n;
    return v;
  }
  uint64_t fixed_at(uint64_t off, unsigned n)
  {
    if (failed_ || !contains(off, n))
      return fail_zero();
    return decode(base_ + off, n, order_);
  }

  // Reads one LEB128 number.  Bits that land at or beyond bit 64 must all be
  // zero (unsigned) or copies of bit 63 (signed) for the value to fit; any
  // other bit sets the overflow mark.  An encoding that runs off the end of
  // the view fails the reader and leaves the position where it was.
  uint64_t leb128(bool is_signed)
  {
    if (failed_)
      return 0;
    uint64_t result = 0, p = pos_;
    unsigned shift = 0;
    uint8_t high_bits = 0;    // value bits at or above bit 64, OR-ed
    uint8_t high_ones = 0x7f; // the same, AND-ed
    bool any_high = false;
    unsigned char b;
    do {
      if (p >= size_)
        return fail_zero();
      b = base_[p++];
      uint8_t payload = b & 0x7f;
      if (shift < 63) {
        result |= uint64_t{payload} << shift;
      } else {
        uint8_t excess; // payload bits above bit 63
        uint8_t width;  // how many of them
        if (shift == 63) {
          result |= uint64_t{payload & 1u} << 63;
          excess = payload >> 1;
          width = 6;
        } else {
          excess = payload;
          width = 7;
        }
        uint8_t mask = static_cast<uint8_t>((1u << width) - 1);
        high_bits |= excess;
        high_ones &= static_cast<uint8_t>(excess | ~mask);
        any_high = true;
      }
      if (shift < 64)
        shift += 7;
    } while (b & 0x80);
    pos_ = p;
    if (is_signed) {
      if (shift < 64 && (b & 0x40))
        result |= ~uint64_t{0} << shift;
      if (any_high) {
        bool negative = (result >> 63) != 0;
        if (negative ? (high_ones & 0x7f) != 0x7f : high_bits != 0)
          overflowed_ = true;
      }
    } else if (high_bits != 0) {
      overflowed_ = true;
    }
    return result;
  }
};

#endif
