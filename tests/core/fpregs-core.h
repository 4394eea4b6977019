// The contents of crash-fpregs.core, the core that make_fpregs_core writes
// through the object-file library's note writers: one thread with general,
// floating-point (FSAVE) and extended floating-point (FXSAVE) registers,
// a process-information note, an auxiliary vector and one memory segment.
// The tests read the same values back through the debugger.
#ifndef TESTS_CORE_FPREGS_CORE_H
#define TESTS_CORE_FPREGS_CORE_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace fpcore {

constexpr int pid = 4242;
constexpr int signal = 8; // SIGFPE
constexpr const char *fname = "fpuser";
constexpr const char *psargs = "./fpuser --divide 7 ";

constexpr uint32_t load_vma = 0x08048000;
constexpr uint32_t load_size = 0x100;
// The string AT_PLATFORM points to, inside the segment.
constexpr uint32_t platform_at = load_vma + 0x40;
constexpr const char *platform = "i686";

// The 17 words of the general-register block, in the order of the
// GNU/Linux block: ebx ecx edx esi edi ebp eax ds es fs gs orig_eax eip cs
// eflags esp ss.
inline std::vector<uint32_t> gregs()
{
  return {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x08048080,
          0x00000007, 0x2b,       0x2b,       0,          0x63,       0xffffffff,
          0x08048010, 0x23,       0x00000246, 0x08048070, 0x2b};
}

// An 80-bit extended value: 1.5 * 2^(exp - 16383).
inline void put_ext(unsigned char *p, uint16_t sign_exp, uint64_t mantissa)
{
  memcpy(p, &mantissa, 8);
  memcpy(p + 8, &sign_exp, 2);
}

// st0 = 1.5, st1 = -3.0, st2 = 0.25, the rest 0.
inline void put_stack(unsigned char *st, int stride)
{
  put_ext(st + 0 * stride, 0x3fff, 0xc000000000000000ull);
  put_ext(st + 1 * stride, 0xc000, 0xc000000000000000ull);
  put_ext(st + 2 * stride, 0x3ffd, 0x8000000000000000ull);
}

constexpr uint16_t fctrl = 0x037f, fstat = 0x2800, ftag_full = 0xffc0;
constexpr uint32_t fioff = 0x08048020, fooff = 0x08048090;
constexpr uint32_t mxcsr = 0x1f80;

// The 108-byte FSAVE image.
inline std::vector<unsigned char> fsave()
{
  std::vector<unsigned char> b(108, 0);
  uint32_t words[7] = {fctrl, fstat, ftag_full, fioff, 0x23, fooff, 0x2b};
  memcpy(b.data(), words, sizeof words);
  put_stack(b.data() + 28, 10);
  return b;
}

// The 512-byte FXSAVE image; xmm N holds the bytes N*16 .. N*16+15.
inline std::vector<unsigned char> fxsave()
{
  std::vector<unsigned char> b(512, 0);
  uint16_t cw = fctrl, sw = fstat;
  memcpy(&b[0], &cw, 2);
  memcpy(&b[2], &sw, 2);
  b[4] = 0x07; // abridged tags: st0..st2 valid
  uint32_t ip = fioff, dp = fooff, cs = 0x23, ds = 0x2b, mx = mxcsr;
  memcpy(&b[8], &ip, 4);
  memcpy(&b[12], &cs, 4);
  memcpy(&b[16], &dp, 4);
  memcpy(&b[20], &ds, 4);
  memcpy(&b[24], &mx, 4);
  put_stack(&b[32], 16);
  for (int i = 0; i < 8 * 16; ++i)
    b[160 + i] = static_cast<unsigned char>(i);
  return b;
}

// (type, value) pairs of the auxiliary vector, ending with AT_NULL; 99 is
// a type without a name.
inline std::vector<uint32_t> auxv()
{
  return {3,  load_vma + 0x34, 4,  32,    5,  2, 6, 4096, 9, load_vma + 0x10,
          15, platform_at,     99, 0xabc, 23, 0, 0, 0};
}

} // namespace fpcore

#endif
