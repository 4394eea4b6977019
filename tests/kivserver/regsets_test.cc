// Register layout, the general register set and the i387 save-area
// conversions (FSAVE and FXSAVE with its abridged tag word).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "server/i386-regsets.h"
#include "server/threads.h"
#include "tests/kivserver/fake-target.h"

namespace {

std::vector<unsigned char> block()
{
  return std::vector<unsigned char>(REGISTER_BLOCK_SIZE, 0);
}

uint32_t get32(const unsigned char *p)
{
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

void put32(unsigned char *p, uint32_t v)
{
  memcpy(p, &v, 4);
}

uint32_t reg32(const std::vector<unsigned char> &b, const char *name)
{
  return get32(b.data() + register_byte_offset(register_number(name)));
}

// An 80-bit value: significand (integer bit is bit 63) and sign/exponent.
std::vector<unsigned char> ext(uint64_t significand, unsigned sign_exp)
{
  std::vector<unsigned char> v(10);
  memcpy(v.data(), &significand, 8);
  v[8] = (unsigned char)sign_exp;
  v[9] = (unsigned char)(sign_exp >> 8);
  return v;
}

TEST(Layout, OffsetsSizesAndBlock)
{
  struct {
    const char *name;
    int number, offset, size;
  } cases[] = {{"eax", 0, 0, 4},      {"esp", 4, 16, 4},     {"eip", 8, 32, 4},
               {"gs", 15, 60, 4},     {"st0", 16, 64, 10},   {"st7", 23, 134, 10},
               {"fctrl", 24, 144, 4}, {"fop", 31, 172, 4},   {"xmm0", 32, 176, 16},
               {"xmm7", 39, 288, 16}, {"mxcsr", 40, 304, 4}, {"orig_eax", 41, 308, 4}};
  for (auto &c : cases) {
    EXPECT_EQ(register_number(c.name), c.number) << c.name;
    EXPECT_EQ(register_byte_offset(c.number), c.offset) << c.name;
    EXPECT_EQ(register_byte_size(c.number), c.size) << c.name;
  }
  EXPECT_EQ(register_byte_offset(41) + register_byte_size(41), REGISTER_BLOCK_SIZE);
  EXPECT_THROW(register_byte_size(42), server_error);
  EXPECT_THROW(register_byte_size(-1), server_error);
}

TEST(Gregset, EveryRegisterAtItsOffsetBothWays)
{
  // Registers 0-15 at the offsets of the kernel's structure, orig_eax at 44.
  const int offsets[] = {24, 4, 8, 0, 60, 20, 12, 16, 48, 56, 52, 64, 28, 32, 36, 40};
  unsigned char set[GREGSET_SIZE];
  for (int i = 0; i < GREGSET_SIZE; i += 4)
    put32(set + i, 0x1000 + (uint32_t)i);
  auto b = block();
  server_gregset_to_cache(b.data(), set);
  for (int r = 0; r < 16; r++)
    EXPECT_EQ(get32(b.data() + 4 * r), 0x1000u + (uint32_t)offsets[r]) << r;
  EXPECT_EQ(reg32(b, "orig_eax"), 0x1000u + 44);
  unsigned char back[GREGSET_SIZE] = {};
  server_gregset_from_cache(b.data(), back);
  EXPECT_EQ(memcmp(back, set, GREGSET_SIZE), 0);
}

TEST(I387Tag, ClassesOfValues)
{
  struct {
    uint64_t sig;
    unsigned se;
    int tag;
  } cases[] = {
      {0x8000000000000000ull, 0x3fff, 0}, // 1.0
      {0x8000000000000000ull, 0xbfff, 0}, // -1.0
      {0, 0, 1},                          // +0
      {0, 0x8000, 1},                     // -0
      {1, 0, 2},                          // denormal
      {0x8000000000000000ull, 0, 2},      // pseudo-denormal
      {0x4000000000000000ull, 0x3fff, 2}, // unnormal: integer bit clear
      {0x8000000000000000ull, 0x7fff, 2}, // infinity
      {0xc000000000000000ull, 0xffff, 2}, // NaN
  };
  for (auto &c : cases)
    EXPECT_EQ(server_i387_tag(ext(c.sig, c.se).data()), c.tag) << std::hex << c.sig << " " << c.se;
}

TEST(Fsave, FieldsWidenAndNarrow)
{
  unsigned char area[FSAVE_SIZE];
  memset(area, 0xee, sizeof area);
  auto put16 = [&](int off, unsigned v) {
    area[off] = (unsigned char)v;
    area[off + 1] = (unsigned char)(v >> 8);
  };
  put16(0, 0x037f);
  put16(4, 0x3800);
  put16(8, 0xfffc);
  put32(area + 12, 0x08048123);
  put16(16, 0x0073);
  put16(18, 0xf9d9); // upper 5 bits must not leak into fop
  put32(area + 20, 0xbffff010);
  put16(24, 0x007b);
  auto one = ext(0x8000000000000000ull, 0x3fff);
  memcpy(area + 28, one.data(), 10);
  auto b = block();
  server_fsave_to_cache(b.data(), area);
  EXPECT_EQ(reg32(b, "fctrl"), 0x037fu);
  EXPECT_EQ(reg32(b, "fstat"), 0x3800u);
  EXPECT_EQ(reg32(b, "ftag"), 0xfffcu);
  EXPECT_EQ(reg32(b, "fioff"), 0x08048123u);
  EXPECT_EQ(reg32(b, "fiseg"), 0x73u);
  EXPECT_EQ(reg32(b, "fop"), 0x1d9u);
  EXPECT_EQ(reg32(b, "fooff"), 0xbffff010u);
  EXPECT_EQ(reg32(b, "foseg"), 0x7bu);
  EXPECT_EQ(memcmp(b.data() + register_byte_offset(16), one.data(), 10), 0);

  // Back: the same area, with fop's upper bits kept from the old contents.
  unsigned char out[FSAVE_SIZE];
  memcpy(out, area, sizeof out);
  put32(b.data() + register_byte_offset(register_number("fop")), 0xffff0123);
  server_fsave_from_cache(b.data(), out);
  EXPECT_EQ(out[18] | out[19] << 8, (0xf9d9 & ~0x7ff) | 0x123);
  out[18] = area[18];
  out[19] = area[19];
  EXPECT_EQ(memcmp(out, area, sizeof out), 0);
}

TEST(Fxsave, AbridgedTagBecomesFullTagWord)
{
  struct {
    unsigned top;
    unsigned abridged;
    // Values in the physical slots' st order: slot k holds st(k).
    std::vector<std::pair<uint64_t, unsigned>> st;
    uint32_t ftag;
  } cases[] = {
      // Empty stack.
      {0, 0x00, {}, 0xffff},
      // st0 = 1.0 after one push: top 7, physical register 7 in use.
      {7, 0x80, {{0x8000000000000000ull, 0x3fff}}, 0x3fff},
      // Two values, top 6: st0 zero (physical 6), st1 valid (physical 7).
      {6, 0xc0, {{0, 0}, {0x8000000000000000ull, 0x4000}}, 0x1fff},
      // A special value (infinity) in st0 with top 0: physical 0.
      {0, 0x01, {{0x8000000000000000ull, 0x7fff}}, 0xfffe},
  };
  for (auto &c : cases) {
    unsigned char area[FXSAVE_SIZE] = {};
    area[2] = 0;
    area[3] = (unsigned char)(c.top << 3);
    area[4] = (unsigned char)c.abridged;
    for (size_t k = 0; k < c.st.size(); k++) {
      auto v = ext(c.st[k].first, c.st[k].second);
      memcpy(area + 32 + 16 * k, v.data(), 10);
    }
    auto b = block();
    server_fxsave_to_cache(b.data(), area);
    EXPECT_EQ(reg32(b, "ftag"), c.ftag) << c.top << " " << c.abridged;
    // And back to the abridged form.
    unsigned char out[FXSAVE_SIZE] = {};
    server_fxsave_from_cache(b.data(), out);
    EXPECT_EQ(out[4], c.abridged);
    EXPECT_EQ(out[5], 0);
  }
}

TEST(Fxsave, FieldsAndXmmRoundTrip)
{
  unsigned char area[FXSAVE_SIZE];
  for (int i = 0; i < FXSAVE_SIZE; i++)
    area[i] = (unsigned char)(i * 7 + 3);
  // No registers in use, so the tags do not depend on the values; the byte
  // beside the abridged tag is written back as zero.
  area[4] = 0;
  area[5] = 0;
  auto b = block();
  server_fxsave_to_cache(b.data(), area);
  EXPECT_EQ(reg32(b, "fctrl"), (uint32_t)(area[0] | area[1] << 8));
  EXPECT_EQ(reg32(b, "fstat"), (uint32_t)(area[2] | area[3] << 8));
  EXPECT_EQ(reg32(b, "fop"), (uint32_t)((area[6] | area[7] << 8) & 0x7ff));
  EXPECT_EQ(reg32(b, "fioff"), get32(area + 8));
  EXPECT_EQ(reg32(b, "fiseg"), (uint32_t)(area[12] | area[13] << 8));
  EXPECT_EQ(reg32(b, "fooff"), get32(area + 16));
  EXPECT_EQ(reg32(b, "foseg"), (uint32_t)(area[20] | area[21] << 8));
  EXPECT_EQ(reg32(b, "mxcsr"), get32(area + 24));
  EXPECT_EQ(reg32(b, "ftag"), 0xffffu);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(memcmp(b.data() + register_byte_offset(16 + i), area + 32 + 16 * i, 10), 0);
    EXPECT_EQ(memcmp(b.data() + register_byte_offset(32 + i), area + 160 + 16 * i, 16), 0);
  }
  unsigned char out[FXSAVE_SIZE];
  memcpy(out, area, sizeof out);
  server_fxsave_from_cache(b.data(), out);
  EXPECT_EQ(memcmp(out, area, sizeof out), 0);
}

TEST(Threads, ListAndFirstIdChange)
{
  fake_world world;
  install_fake_target(&world, false);
  server_add_thread(0x100, nullptr);
  EXPECT_EQ(current_thread->id, 0x100);
  list_change_first_id(&all_threads, 0x200);
  EXPECT_NE(find_thread(0x200), nullptr);
  server_add_thread(0x300, nullptr);
  EXPECT_EQ(current_thread->id, 0x200);
  EXPECT_THROW(list_change_first_id(&all_threads, 0x400), server_error);
  server_remove_thread(find_thread(0x300));
  EXPECT_EQ(all_threads.tail, all_threads.head);
  server_add_thread(0x500, nullptr);
  EXPECT_EQ(all_threads.tail->id, 0x500);
  server_clear_threads();
  EXPECT_EQ(all_threads.head, nullptr);
  EXPECT_EQ(current_thread, nullptr);
}

} // namespace

// The server's own view as a tracer: its user area and the general set it
// hands the thread-debugging library are laid out as the system's headers
// say for this server's machine, also when the program is i386.
#include <cstddef>
#include <sys/procfs.h>
#include <sys/user.h>

namespace {

TEST(HostLayout, UserAreaAndLibraryRegisterSetMatchTheSystemHeaders)
{
  using u = user_regs_struct;
#if defined(__x86_64__)
  const size_t fields[] = {
      offsetof(u, rax), offsetof(u, rcx),    offsetof(u, rdx), offsetof(u, rbx),
      offsetof(u, rsp), offsetof(u, rbp),    offsetof(u, rsi), offsetof(u, rdi),
      offsetof(u, rip), offsetof(u, eflags), offsetof(u, cs),  offsetof(u, ss),
      offsetof(u, ds),  offsetof(u, es),     offsetof(u, fs),  offsetof(u, gs)};
  const size_t orig = offsetof(u, orig_rax);
#else
  const size_t fields[] = {
      offsetof(u, eax), offsetof(u, ecx),    offsetof(u, edx), offsetof(u, ebx),
      offsetof(u, esp), offsetof(u, ebp),    offsetof(u, esi), offsetof(u, edi),
      offsetof(u, eip), offsetof(u, eflags), offsetof(u, xcs), offsetof(u, xss),
      offsetof(u, xds), offsetof(u, xes),    offsetof(u, xfs), offsetof(u, xgs)};
  const size_t orig = offsetof(u, orig_eax);
#endif
  // The user area begins with the general registers.
  EXPECT_EQ(offsetof(struct user, regs), 0u);
  EXPECT_EQ((size_t)HOST_GREGSET_SIZE, sizeof(u));
  EXPECT_EQ((size_t)HOST_GREGSET_SIZE, sizeof(prgregset_t));
  for (int r = 0; r < 16; r++)
    EXPECT_EQ((size_t)host_user_offsets[r], fields[r]) << r;
  EXPECT_EQ((size_t)host_orig_eax_offset, orig);

  // Every register lands in its field, zero-extended; the fields an i386
  // program has no register for are zero.
  auto b = block();
  for (int r = 0; r < 16; r++)
    put32(b.data() + 4 * r, 0x80000000u + 0x1000u * (uint32_t)r);
  put32(b.data() + register_byte_offset(41), 0xfffffffeu);
  u set;
  memset(&set, 0x55, sizeof set);
  server_host_gregset_from_cache(b.data(), reinterpret_cast<unsigned char *>(&set));
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&set);
  std::vector<bool> used(sizeof set);
  for (int r = 0; r < 16; r++) {
    size_t size = sizeof(set.eflags);
    uint64_t v = 0;
    memcpy(&v, bytes + fields[r], size);
    EXPECT_EQ(v, 0x80000000u + 0x1000u * (uint64_t)r) << r;
    for (size_t i = 0; i < size; i++)
      used[fields[r] + i] = true;
  }
  uint64_t o = 0;
  memcpy(&o, bytes + orig, sizeof(set.eflags));
  EXPECT_EQ(o, 0xfffffffeu);
  for (size_t i = 0; i < sizeof(set.eflags); i++)
    used[orig + i] = true;
  for (size_t i = 0; i < sizeof set; i++) {
    if (!used[i]) {
      EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
  }
}

} // namespace
