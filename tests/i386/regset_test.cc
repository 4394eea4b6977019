// Register sets and save images: the GNU/Linux general-register block,
// the FSAVE and FXSAVE images, supplied to a register cache and collected
// back, and the register sets an architecture hands out for core-file
// sections.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/targets/arch/i386/i387-tdep.h"
#include "debugger/targets/arch/i386/regset.h"
#include "tests/i386/i386-fixture.h"

namespace {

using RegsetTest = I386Test;

using bytes = std::vector<unsigned char>;

void put16(bytes &b, int off, unsigned v)
{
  b[off] = v & 0xff;
  b[off + 1] = (v >> 8) & 0xff;
}

void put32(bytes &b, int off, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    b[off + i] = (v >> (8 * i)) & 0xff;
}

// A 10-byte x87 register whose bytes are SEED, SEED+1, ...; exponent
// bytes keep the value normal.
bytes x87(unsigned char seed)
{
  bytes r(10);
  for (int i = 0; i < 8; i++)
    r[i] = (unsigned char)(seed + i);
  r[7] |= 0x80; // integer bit
  r[8] = 0xff;
  r[9] = 0x3f;
  return r;
}

TEST_F(RegsetTest, CoreSectionsGetTheirRegisterSets)
{
  kivarch *arch = current_kivarch;
  ASSERT_TRUE(kivarch_regset_from_core_section_p(arch));
  const regset *greg = kivarch_regset_from_core_section(arch, ".reg", 68);
  const regset *fpreg = kivarch_regset_from_core_section(arch, ".reg2", 108);
  ASSERT_NE(greg, nullptr);
  ASSERT_NE(fpreg, nullptr);
  EXPECT_NE(greg, fpreg);
  struct {
    const char *name;
    size_t size;
    const regset *want;
  } cases[] = {
      {".reg", 68, greg},         {".reg", 64, nullptr},   {".reg", 72, nullptr},
      {".reg2", 108, fpreg},      {".reg2", 512, nullptr}, {".reg-xfp", 512, fpreg},
      {".reg-xfp", 108, nullptr}, {".auxv", 68, nullptr},  {".reg/1234", 68, nullptr},
  };
  for (const auto &c : cases)
    EXPECT_EQ(kivarch_regset_from_core_section(arch, c.name, c.size), c.want)
        << c.name << " " << c.size;
  // Made once per architecture.
  EXPECT_EQ(kivarch_regset_from_core_section(arch, ".reg", 68), greg);
  EXPECT_EQ(greg->arch, arch);

  // An OS ABI without a general-register layout has no core register sets.
  kivarch *svr4 = select_osabi("SVR4");
  EXPECT_FALSE(kivarch_regset_from_core_section_p(svr4));
  EXPECT_EQ(i386_regset_from_core_section(svr4, ".reg", 0), nullptr);
}

TEST_F(RegsetTest, GeneralRegisterBlockRoundTrip)
{
  kivarch *arch = current_kivarch;
  const regset *greg = kivarch_regset_from_core_section(arch, ".reg", 68);
  ASSERT_NE(greg, nullptr);
  bytes block(68);
  for (int off = 0; off < 68; off += 4)
    put32(block, off, 0x11110000u + off);

  regcache *cache = writable_cache(arch);
  greg->supply_regset(greg, cache, -1, block.data(), block.size());
  // The kernel's layout.
  struct {
    int regnum;
    int offset;
  } layout[] = {{I386_EBX_REGNUM, 0},  {I386_ECX_REGNUM, 4},  {I386_EDX_REGNUM, 8},
                {I386_ESI_REGNUM, 12}, {I386_EDI_REGNUM, 16}, {I386_EBP_REGNUM, 20},
                {I386_EAX_REGNUM, 24}, {I386_DS_REGNUM, 28},  {I386_ES_REGNUM, 32},
                {I386_FS_REGNUM, 36},  {I386_GS_REGNUM, 40},  {41, 44},
                {I386_EIP_REGNUM, 48}, {I386_CS_REGNUM, 52},  {I386_EFLAGS_REGNUM, 56},
                {I386_ESP_REGNUM, 60}, {I386_SS_REGNUM, 64}};
  for (const auto &l : layout) {
    EXPECT_EQ(reg_u32(cache, l.regnum), 0x11110000u + l.offset)
        << kivarch_register_name(arch, l.regnum);
    EXPECT_TRUE(regcache_valid_p(cache, l.regnum));
  }
  // The block holds no x87 or SSE register.
  EXPECT_FALSE(regcache_valid_p(cache, I386_ST0_REGNUM));
  EXPECT_FALSE(regcache_valid_p(cache, 40));

  bytes out(68, 0xee);
  greg->collect_regset(greg, cache, -1, out.data(), out.size());
  EXPECT_EQ(out, block);

  // One register moves alone.
  bytes one(68, 0xee);
  greg->collect_regset(greg, cache, I386_EIP_REGNUM, one.data(), one.size());
  bytes want(68, 0xee);
  put32(want, 48, 0x11110000u + 48);
  EXPECT_EQ(one, want);
  regcache *other = writable_cache(arch);
  greg->supply_regset(greg, other, I386_ESP_REGNUM, block.data(), block.size());
  EXPECT_TRUE(regcache_valid_p(other, I386_ESP_REGNUM));
  EXPECT_FALSE(regcache_valid_p(other, I386_EAX_REGNUM));
  regcache_xfree(other);

  // A block of the wrong size is refused, not read past its end.
  EXPECT_NE(problem_of([&] {
              greg->supply_regset(greg, cache, -1, block.data(), 64);
            }).find("len == (size_t)tdep->sizeof_gregset"),
            std::string::npos);
  regcache_xfree(cache);
}

// An FSAVE image with distinct values in every field.
bytes fsave_image()
{
  bytes img(108, 0);
  put16(img, 0, 0x037f);      // fctrl
  put16(img, 2, 0xdead);      // reserved: not part of fctrl
  put16(img, 4, 0x3800);      // fstat: TOP 7
  put16(img, 8, 0x3fff);      // ftag
  put32(img, 12, 0x08048123); // fioff
  put16(img, 16, 0x0023);     // fiseg
  put16(img, 18, 0xf9e8);     // fop: only 11 bits are the opcode
  put32(img, 20, 0xbffff010); // fooff
  put16(img, 24, 0x002b);     // foseg
  for (int i = 0; i < 8; i++) {
    bytes r = x87((unsigned char)(0x10 * i));
    std::copy(r.begin(), r.end(), img.begin() + 28 + 10 * i);
  }
  return img;
}

TEST_F(RegsetTest, FsaveImage)
{
  kivarch *arch = current_kivarch;
  bytes img = fsave_image();
  regcache *cache = writable_cache(arch);
  i387_supply_fsave(cache, -1, img.data());
  const int st0 = I386_ST0_REGNUM;
  struct {
    int regnum;
    uint32_t value;
  } control[] = {{st0 + 8, 0x037f},      {st0 + 9, 0x3800},      {st0 + 10, 0x3fff},
                 {st0 + 11, 0x0023},     {st0 + 12, 0x08048123}, {st0 + 13, 0x002b},
                 {st0 + 14, 0xbffff010}, {st0 + 15, 0x01e8}};
  for (const auto &c : control)
    EXPECT_EQ(reg_u32(cache, c.regnum), c.value) << kivarch_register_name(arch, c.regnum);
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(reg_bytes(cache, st0 + i), x87((unsigned char)(0x10 * i))) << i;
  // FSAVE has no SSE state.
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(reg_bytes(cache, 32 + i), bytes(16, 0)) << i;
    EXPECT_TRUE(regcache_valid_p(cache, 32 + i));
  }
  EXPECT_EQ(reg_u32(cache, 40), 0x1f80u);

  // Collecting writes every field back; the reserved bytes and the top
  // five bits of fop's field stay as the image had them.
  bytes out = img;
  for (int off : {0, 4, 8, 12, 16, 20, 24, 28, 50, 98})
    out[off] ^= 0x5a;
  i387_collect_fsave(cache, -1, out.data());
  EXPECT_EQ(out, img);

  // fop keeps the image's top five bits.
  struct {
    unsigned fop;
    unsigned char image_high;
    unsigned char lo, hi;
  } fops[] = {{0x07ff, 0xff, 0xff, 0xff}, {0x0123, 0xf8, 0x23, 0xf9}, {0x0000, 0x00, 0, 0}};
  for (const auto &f : fops) {
    unsigned char val[4] = {(unsigned char)f.fop, (unsigned char)(f.fop >> 8), 0, 0};
    regcache_raw_supply(cache, st0 + 15, val);
    bytes image(108, 0);
    image[19] = f.image_high;
    i387_collect_fsave(cache, st0 + 15, image.data());
    EXPECT_EQ(image[18], f.lo) << std::hex << f.fop;
    EXPECT_EQ(image[19], f.hi) << std::hex << f.fop;
  }

  // Without an image every register is supplied as zeros.
  i387_supply_fsave(cache, -1, nullptr);
  EXPECT_EQ(reg_bytes(cache, st0 + 3), bytes(10, 0));
  EXPECT_EQ(reg_u32(cache, st0 + 8), 0u);
  EXPECT_EQ(reg_u32(cache, 40), 0x1f80u);
  regcache_xfree(cache);
}

// An FXSAVE image: TOP 7, physical register 0 (st(1)) in use and holding a
// normal number, every other register empty.
bytes fxsave_image()
{
  bytes img(512, 0);
  put16(img, 0, 0x037f);      // fctrl
  put16(img, 2, 0x3800);      // fstat: TOP 7
  img[4] = 0x01;              // abridged tag
  put16(img, 6, 0x07ff);      // fop
  put32(img, 8, 0x08048123);  // fioff
  put16(img, 12, 0x0023);     // fiseg
  put32(img, 16, 0xbffff010); // fooff
  put16(img, 20, 0x002b);     // foseg
  put32(img, 24, 0x00001fa0); // mxcsr
  for (int i = 0; i < 8; i++) {
    bytes r = x87((unsigned char)(0x10 * i));
    std::copy(r.begin(), r.end(), img.begin() + 32 + 16 * i);
    for (int b = 0; b < 16; b++)
      img[160 + 16 * i + b] = (unsigned char)(0x80 + 16 * i + b);
  }
  return img;
}

TEST_F(RegsetTest, FxsaveImage)
{
  kivarch *arch = current_kivarch;
  bytes img = fxsave_image();
  const regset *fpreg = kivarch_regset_from_core_section(arch, ".reg-xfp", 512);
  ASSERT_NE(fpreg, nullptr);
  regcache *cache = writable_cache(arch);
  fpreg->supply_regset(fpreg, cache, -1, img.data(), img.size());
  const int st0 = I386_ST0_REGNUM;
  EXPECT_EQ(reg_u32(cache, st0 + 8), 0x037fu);
  EXPECT_EQ(reg_u32(cache, st0 + 9), 0x3800u);
  // The full tag word rebuilt from the abridged one and st(1)'s value.
  EXPECT_EQ(reg_u32(cache, st0 + 10), 0xfffcu);
  EXPECT_EQ(reg_u32(cache, st0 + 11), 0x0023u);
  EXPECT_EQ(reg_u32(cache, st0 + 12), 0x08048123u);
  EXPECT_EQ(reg_u32(cache, st0 + 13), 0x002bu);
  EXPECT_EQ(reg_u32(cache, st0 + 14), 0xbffff010u);
  EXPECT_EQ(reg_u32(cache, st0 + 15), 0x07ffu);
  EXPECT_EQ(reg_u32(cache, 40), 0x1fa0u);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(reg_bytes(cache, st0 + i), x87((unsigned char)(0x10 * i))) << i;
    bytes xmm(img.begin() + 160 + 16 * i, img.begin() + 176 + 16 * i);
    EXPECT_EQ(reg_bytes(cache, 32 + i), xmm) << i;
  }

  // Collecting gives the image back, the tag abridged again.
  bytes out(512, 0);
  fpreg->collect_regset(fpreg, cache, -1, out.data(), out.size());
  // Bytes the image layout leaves to the processor (the padding after each
  // x87 register, reserved words) are not the debugger's to write.
  for (int i = 0; i < 8; i++)
    for (int b = 10; b < 16; b++)
      out[32 + 16 * i + b] = img[32 + 16 * i + b];
  EXPECT_EQ(out, img);

  // A full tag word with several registers in use abridges bit by bit.
  unsigned char tag[4] = {0x4c, 0x3f, 0, 0};
  regcache_raw_supply(cache, st0 + 10, tag);
  bytes img2(512, 0xff);
  i387_collect_fxsave(cache, st0 + 10, img2.data());
  // 0x3f4c: p0=00 (valid), p1=11 (empty), p2=00 (valid), p3=01 (zero),
  // p4=11, p5=11, p6=11, p7=00.
  EXPECT_EQ(img2[4], 0x8d);
  EXPECT_EQ(img2[5], 0x00);
  EXPECT_EQ(img2[6], 0xff); // fop's field was not asked for
  regcache_xfree(cache);
}

} // namespace
