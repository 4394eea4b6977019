// i386 register sets and the i387 save-area conversions.

#include "server/i386-regsets.h"

#include <cstdint>
#include <cstring>

#include "server/threads.h"

// Indexed by register number, eax, ecx, edx, ebx, esp, ebp, esi, edi, eip, eflags, cs, ss, ds, es,
// fs, gs, while the kernel's set starts with ebx at 0. Offset 44 is absent because orig_eax is
// copied separately.
const int i386_user_offsets[NUM_USER_REGISTERS] = {24, 4,  8,  0,  60, 20, 12, 16,
                                                   48, 56, 52, 64, 28, 32, 36, 40};

#if defined(__x86_64__)
// rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, rip, eflags, cs, ss, ds, es, fs, gs
const int host_user_offsets[NUM_USER_REGISTERS] = {80,  88,  96,  40,  152, 32,  104, 112,
                                                   128, 144, 136, 160, 184, 192, 200, 208};
const int host_orig_eax_offset = 120;
#else
const int host_user_offsets[NUM_USER_REGISTERS] = {24, 4,  8,  0,  60, 20, 12, 16,
                                                   48, 56, 52, 64, 28, 32, 36, 40};
const int host_orig_eax_offset = ORIG_EAX_OFFSET;
#endif

namespace {

// Register numbers of the layout.
enum {
  // These numbers index the cache block through register_byte_offset, so they must match its
  // layout. ST0 and XMM0 each start a run of eight: st(3) is 19.
  ST0 = 16,
  FCTRL = 24,
  FSTAT,
  FTAG,
  FISEG,
  FIOFF,
  FOSEG,
  FOOFF,
  FOP,
  XMM0 = 32,
  MXCSR = 40,
  ORIG_EAX = 41
};

uint32_t get32(const unsigned char *p)
{
  // Each byte is widened before shifting, since a high byte shifted by 24 would not fit a signed
  // int.
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t get16(const unsigned char *p)
{
  return (uint16_t)(p[0] | p[1] << 8);
}

void put32(unsigned char *p, uint32_t v)
{
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

void put16(unsigned char *p, uint32_t v)
{
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

unsigned char *reg(unsigned char *block, int regno)
{
  return block + register_byte_offset(regno);
}

const unsigned char *reg(const unsigned char *block, int regno)
{
  return block + register_byte_offset(regno);
}

uint32_t reg32(const unsigned char *block, int regno)
{
  return get32(reg(block, regno));
}

void set_reg32(unsigned char *block, int regno, uint32_t v)
{
  put32(reg(block, regno), v);
}

} // namespace

void server_gregset_to_cache(unsigned char *block, const unsigned char *set)
{
  for (int i = 0; i < NUM_USER_REGISTERS; i++)
    memcpy(reg(block, i), set + i386_user_offsets[i], 4);
  memcpy(reg(block, ORIG_EAX), set + ORIG_EAX_OFFSET, 4);
}

void server_gregset_from_cache(const unsigned char *block, unsigned char *set)
{
  // The sixteen slots and orig_eax make 17 * 4 = 68 bytes, so the whole set is overwritten.
  for (int i = 0; i < NUM_USER_REGISTERS; i++)
    memcpy(set + i386_user_offsets[i], reg(block, i), 4);
  memcpy(set + ORIG_EAX_OFFSET, reg(block, ORIG_EAX), 4);
}

void server_host_gregset_from_cache(const unsigned char *block, unsigned char *set)
{
  // Must come before the copies: they fill only 4 bytes of each slot, the low half on x86-64, and
  // would leave old bytes in the rest.
  memset(set, 0, HOST_GREGSET_SIZE);
  for (int i = 0; i < NUM_USER_REGISTERS; i++)
    memcpy(set + host_user_offsets[i], reg(block, i), 4);
  memcpy(set + host_orig_eax_offset, reg(block, ORIG_EAX), 4);
}

void server_fsave_to_cache(unsigned char *block, const unsigned char *area)
{
  // Seven 4-byte header fields come first, then the values packed 10 bytes apart: st(3) is at 28 +
  // 30 = 58.
  for (int i = 0; i < 8; i++)
    memcpy(reg(block, ST0 + i), area + 28 + 10 * i, 10);
  set_reg32(block, FIOFF, get32(area + 12));
  set_reg32(block, FOOFF, get32(area + 20));
  set_reg32(block, FCTRL, get16(area + 0));
  set_reg32(block, FSTAT, get16(area + 4));
  set_reg32(block, FTAG, get16(area + 8));
  set_reg32(block, FISEG, get16(area + 16));
  set_reg32(block, FOSEG, get16(area + 24));
  // The opcode has 11 bits and sits in the upper half of the dword that holds FISEG.
  set_reg32(block, FOP, get16(area + 18) & 0x7ffu);
}

// AREA must already hold the thread's current contents: the 16-bit stores leave the upper halves
// of their fields as they were, and the opcode store keeps the five bits above it.
void server_fsave_from_cache(const unsigned char *block, unsigned char *area)
{
  for (int i = 0; i < 8; i++)
    memcpy(area + 28 + 10 * i, reg(block, ST0 + i), 10);
  put32(area + 12, reg32(block, FIOFF));
  put32(area + 20, reg32(block, FOOFF));
  put16(area + 0, reg32(block, FCTRL));
  put16(area + 4, reg32(block, FSTAT));
  put16(area + 8, reg32(block, FTAG));
  put16(area + 16, reg32(block, FISEG));
  put16(area + 24, reg32(block, FOSEG));
  put16(area + 18, (get16(area + 18) & ~0x7ffu) | (reg32(block, FOP) & 0x7ffu));
}

// Never returns 3 (empty), which the value alone cannot show; the caller decides that. For 1.0 the
// exponent is 0x3fff and the integer bit is set, giving 0.
int server_i387_tag(const unsigned char *raw)
{
  unsigned exponent = (unsigned)(raw[8] | raw[9] << 8) & 0x7fff;
  bool integer = (raw[7] & 0x80) != 0;
  if (exponent == 0x7fff)
    return 2;
  // A nonzero exponent without the integer bit is not a normal number, so it counts as special.
  if (exponent != 0)
    return integer ? 0 : 2;
  // With a zero exponent, any significand bit means a denormal, which is special. The sign was
  // masked off, so minus zero is tagged zero too.
  for (int i = 0; i < 8; i++)
    if (raw[i] != 0)
      return 2;
  return 1;
}

void server_fxsave_to_cache(unsigned char *block, const unsigned char *area)
{
  for (int i = 0; i < 8; i++) {
    // Slots are 16 bytes apart here but an x87 value fills only 10.
    memcpy(reg(block, ST0 + i), area + 32 + 16 * i, 10);
    memcpy(reg(block, XMM0 + i), area + 160 + 16 * i, 16);
  }
  set_reg32(block, FIOFF, get32(area + 8));
  set_reg32(block, FOOFF, get32(area + 16));
  set_reg32(block, MXCSR, get32(area + 24));
  set_reg32(block, FCTRL, get16(area + 0));
  set_reg32(block, FSTAT, get16(area + 2));
  set_reg32(block, FISEG, get16(area + 12));
  set_reg32(block, FOSEG, get16(area + 20));
  set_reg32(block, FOP, get16(area + 6) & 0x7ffu);

  // The area keeps one "not empty" bit per physical register; the cache
  // wants the full tag word, so each non-empty register's tag is computed
  // from the value it holds (physical register i is st((i - top) mod 8)).
  unsigned abridged = area[4];
  // Bits 11-13 of the status word hold the top of the register stack.
  unsigned top = (get16(area + 2) >> 11) & 7;
  uint32_t tag = 0;
  for (int i = 7; i >= 0; i--) {
    unsigned t = 3;
    // The area stores values in st order but the bits in physical order. With top 6, register 7 is
    // st(1) and register 0 is st(2); adding 8 keeps the remainder from going negative.
    if (abridged & (1u << i))
      t = (unsigned)server_i387_tag(area + 32 + 16 * ((i + 8 - (int)top) % 8));
    // With top 7 and only st(0) = 1.0 in use, bits 14-15 are 0 and the others 3, so the tag word
    // is 0x3fff.
    tag |= t << (2 * i);
  }
  set_reg32(block, FTAG, tag);
}

// As with FSAVE, AREA must be read from the thread first, since padding and other untouched bytes
// are kept.
void server_fxsave_from_cache(const unsigned char *block, unsigned char *area)
{
  for (int i = 0; i < 8; i++) {
    memcpy(area + 32 + 16 * i, reg(block, ST0 + i), 10);
    memcpy(area + 160 + 16 * i, reg(block, XMM0 + i), 16);
  }
  put32(area + 8, reg32(block, FIOFF));
  put32(area + 16, reg32(block, FOOFF));
  put32(area + 24, reg32(block, MXCSR));
  put16(area + 6, (get16(area + 6) & ~0x7ffu) | (reg32(block, FOP) & 0x7ffu));
  put16(area + 0, reg32(block, FCTRL));
  put16(area + 2, reg32(block, FSTAT));
  uint32_t tag = reg32(block, FTAG);
  unsigned abridged = 0;
  // Valid, zero and special all become "not empty": 0x3fff gives 0x80. The difference is not lost,
  // as the next fetch works it out from the values.
  for (int i = 0; i < 8; i++)
    if (((tag >> (2 * i)) & 3) != 3)
      abridged |= 1u << i;
  area[4] = (unsigned char)abridged;
  area[5] = 0;
  put16(area + 12, reg32(block, FISEG));
  put16(area + 20, reg32(block, FOSEG));
}
