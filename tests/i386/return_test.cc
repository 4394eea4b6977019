// Where i386 functions leave their values and how a call into the program
// is laid out on its stack, over the test target's registers and memory.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/targets/corefile.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/values/values.h"
#include "utility/floatformat.h"
#include "tests/i386/i386-fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// Checks where i386 return values are read from and stored, how a call's arguments are laid out on
// the stack, and how a longjmp target is found. SetUp puts distinct bytes in eax, edx and the
// memory eax points to, so the bytes a test gets back tell which place they came from. The tests
// then go through the current architecture's kivarch_ functions and compare conventions, bytes and
// registers. A register set directly in the test target must be followed by registers_changed
// before it is read through the register cache.
class ReturnTest : public I386Test {
 protected:
  void SetUp() override
  {
    I386Test::SetUp();
    push_test_target();
    // This serves two purposes: it is the first four bytes of a value returned in registers, and
    // the address of one returned in memory.
    test_target_set_register(I386_EAX_REGNUM, 0x2000);
    test_target_set_register(I386_EDX_REGNUM, 0x55667788);
    // What a value returned in memory holds, at the address in eax.
    bytes memory(64);
    // Neighbouring bytes differ, so a read at a wrong offset shows. The last is 0xa0 + 63 = 0xdf,
    // so nothing wraps.
    for (size_t i = 0; i < memory.size(); i++)
      memory[i] = (unsigned char)(0xa0 + i);
    test_target_add_memory(0x2000, memory);
    // Stack room for the dummy call, 0x2f00 to 0x2fff, just below the 0x3000 it is given as stack
    // pointer.
    test_target_add_memory(0x2f00, bytes(0x100, 0));
    registers_changed();
  }

  void TearDown() override
  {
    // The setting outlives a test; a pcc or reg left behind would change how later tests return
    // structures.
    run("set struct-convention default");
    I386Test::TearDown();
  }

  // Lays the members end to end without padding: two 4-byte ints land at bits 0 and 32. LEN is not
  // checked against the members, so the caller must keep the two in step.
  static type *make_struct(int len, const std::vector<type *> &members)
  {
    type *t = init_type(TYPE_CODE_STRUCT, len, 0, "s", nullptr);
    TYPE_NFIELDS(t) = static_cast<short>(members.size());
    // Zeroed, so whatever is not set below stays 0; the extra element keeps the request above zero
    // bytes when there are no members.
    TYPE_FIELDS(t) = static_cast<field *>(xcalloc(members.size() + 1, sizeof(field)));
    int bitpos = 0;
    for (size_t i = 0; i < members.size(); i++) {
      TYPE_FIELDS(t)[i].type = members[i];
      TYPE_FIELDS(t)[i].loc.bitpos = bitpos;
      bitpos += 8 * TYPE_LENGTH(members[i]);
    }
    return t;
  }

  // st0 holding VALUE.
  static void set_st0(long double value)
  {
    unsigned char raw[10];
    floatformat_from_doublest(&floatformat_i387_ext, &value, raw);
    regcache_raw_write(current_regcache, I386_ST0_REGNUM, raw);
  }
};

TEST_F(ReturnTest, ValuesFetchedFromRegistersOrMemory)
{
  type *two_ints = make_struct(8, {builtin_type_int, builtin_type_int});
  type *one_double = make_struct(8, {builtin_type_double});
  // Even under reg a 3-byte structure is expected in memory, while the 8-byte ones come back in
  // registers. The 6-byte array is no structure and is split over eax and edx.
  type *three_chars = make_struct(3, {builtin_type_char, builtin_type_char, builtin_type_char});
  type *array6 = init_type(TYPE_CODE_ARRAY, 6, 0, "six", nullptr);
  set_st0(2.5L);
  bytes xmm0(16);
  for (int i = 0; i < 16; i++)
    xmm0[i] = (unsigned char)(0x30 + i);
  regcache_raw_write(current_regcache, 32, xmm0.data());

  // Each register is little-endian: 0x2000 gives 00 20 00 00, then 0x55667788 gives 88 77 66 55.
  // Shorter integer values are a prefix of this.
  bytes in_eax_edx = {0x00, 0x20, 0x00, 0x00, 0x88, 0x77, 0x66, 0x55};
  bytes in_memory(64);
  for (size_t i = 0; i < in_memory.size(); i++)
    in_memory[i] = (unsigned char)(0xa0 + i);
  long double two_and_a_half = 2.5L;
  bytes as_double(8), as_float(4);
  // 2.5 is exact as a float, a double and in st0, so the conversions lose nothing and the bytes
  // can be compared.
  store_typed_floating(as_double.data(), builtin_type_double, two_and_a_half);
  store_typed_floating(as_float.data(), builtin_type_float, two_and_a_half);

  struct {
    const char *what;
    const char *convention;
    type *t;
    int convention_result;
    // Must be as long as the type, since the whole buffer is compared.
    bytes value;
  } cases[] = {
      {"char", "default", builtin_type_char, RETURN_VALUE_REGISTER_CONVENTION, {0x00}},
      {"short", "default", builtin_type_short, RETURN_VALUE_REGISTER_CONVENTION, {0x00, 0x20}},
      {"int",
       "default",
       builtin_type_int,
       RETURN_VALUE_REGISTER_CONVENTION,
       {0x00, 0x20, 0x00, 0x00}},
      {"long long", "default", builtin_type_long_long, RETURN_VALUE_REGISTER_CONVENTION,
       in_eax_edx},
      {"six bytes",
       "default",
       array6,
       RETURN_VALUE_REGISTER_CONVENTION,
       {0x00, 0x20, 0x00, 0x00, 0x88, 0x77}},
      {"double", "default", builtin_type_double, RETURN_VALUE_REGISTER_CONVENTION, as_double},
      {"float", "default", builtin_type_float, RETURN_VALUE_REGISTER_CONVENTION, as_float},
      {"two ints, pcc", "pcc", two_ints, RETURN_VALUE_ABI_RETURNS_ADDRESS,
       bytes(in_memory.begin(), in_memory.begin() + 8)},
      {"two ints, reg", "reg", two_ints, RETURN_VALUE_REGISTER_CONVENTION, in_eax_edx},
      {"one double, reg", "reg", one_double, RETURN_VALUE_REGISTER_CONVENTION, as_double},
      {"one double, pcc", "pcc", one_double, RETURN_VALUE_ABI_RETURNS_ADDRESS,
       bytes(in_memory.begin(), in_memory.begin() + 8)},
      {"three chars, reg", "reg", three_chars, RETURN_VALUE_ABI_RETURNS_ADDRESS,
       bytes(in_memory.begin(), in_memory.begin() + 3)},
      // Longer than eax:edx and not floating-point: in memory, like a
      // structure, never an internal error.
      {"complex double", "default", builtin_type_double_complex, RETURN_VALUE_ABI_RETURNS_ADDRESS,
       bytes(in_memory.begin(), in_memory.begin() + 16)},
      {"16-byte vector", "default", builtin_type_v4_float, RETURN_VALUE_REGISTER_CONVENTION, xmm0},
  };
  for (const auto &c : cases) {
    run(std::string("set struct-convention ") + c.convention);
    // The filler 0xcc occurs in no expected value, so a byte the call leaves unwritten fails the
    // comparison.
    bytes got(TYPE_LENGTH(c.t), 0xcc);
    std::string problem = problem_of([&] {
      EXPECT_EQ(kivarch_return_value(current_kivarch, c.t, current_regcache, got.data(), nullptr),
                c.convention_result)
          << c.what;
    });
    EXPECT_EQ(problem, "") << c.what;
    EXPECT_EQ(got, c.value) << c.what;
  }
}

// With a null read buffer and a write buffer given, the same function stores the value instead of
// fetching it.
TEST_F(ReturnTest, ValuesStoredIntoRegisters)
{
  // A 2-byte value replaces the low half of eax only.
  test_target_set_register(I386_EAX_REGNUM, 0xaabbccdd);
  // Storing two bytes merges them into the old eax, so a stale cached copy must not supply the
  // upper half.
  registers_changed();
  unsigned char two[2] = {0x11, 0x22};
  ASSERT_EQ(problem_of([&] {
              kivarch_return_value(current_kivarch, builtin_type_short, current_regcache, nullptr,
                                   two);
            }),
            "");
  EXPECT_EQ(read_register(I386_EAX_REGNUM), 0xaabb2211u);

  // Six bytes: all of eax, the first two bytes of edx.
  test_target_set_register(I386_EDX_REGNUM, 0x99999999);
  registers_changed();
  type *array6 = init_type(TYPE_CODE_ARRAY, 6, 0, "six", nullptr);
  unsigned char six[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(problem_of([&] {
              kivarch_return_value(current_kivarch, array6, current_regcache, nullptr, six);
            }),
            "");
  EXPECT_EQ(read_register(I386_EAX_REGNUM), 0x04030201u);
  // Bytes 5 and 6 become the low half, 0x0605; the upper 0x9999 is kept.
  EXPECT_EQ(read_register(I386_EDX_REGNUM), 0x99990605u);
  // Asks the target itself, to show that the store went past the cache.
  EXPECT_EQ(test_target_register(I386_EDX_REGNUM), 0x99990605u);

  // A double goes to st0 in the x87 format; the stack then holds st0 only.
  unsigned char d[8];
  store_typed_floating(d, builtin_type_double, -0.75L);
  EXPECT_EQ(problem_of([&] {
              kivarch_return_value(current_kivarch, builtin_type_double, current_regcache, nullptr,
                                   d);
            }),
            "");
  unsigned char raw[10];
  regcache_raw_read(current_regcache, I386_ST0_REGNUM, raw);
  long double st0;
  floatformat_to_doublest(&floatformat_i387_ext, raw, &st0);
  EXPECT_EQ(st0, -0.75L);
  // Bits 11 to 13 of the x87 status word give the stack top, here 7, as after one push onto an
  // empty stack.
  EXPECT_EQ(read_register(I386_ST0_REGNUM + 9) & 0x3800, 0x3800u);
  // Two tag bits per register: 00, valid, for physical register 7 and 11, empty, for the other
  // seven.
  EXPECT_EQ(read_register(I386_ST0_REGNUM + 10), 0x3fffu);

  // A value returned in memory is not written anywhere.
  run("set struct-convention pcc");
  type *s = make_struct(8, {builtin_type_int, builtin_type_int});
  unsigned char eight[8] = {0};
  // eax points at readable memory again, so a stray store through it would replace 0xa0 with the 0
  // from eight.
  test_target_set_register(I386_EAX_REGNUM, 0x2000);
  registers_changed();
  EXPECT_EQ(kivarch_return_value(current_kivarch, s, current_regcache, nullptr, eight),
            RETURN_VALUE_ABI_RETURNS_ADDRESS);
  unsigned char mem[8];
  read_memory(0x2000, mem, 8);
  EXPECT_EQ(mem[0], 0xa0);
}

TEST_F(ReturnTest, CallArgumentsOnTheStack)
{
  // A char still takes a full 4-byte stack slot, and the 6-byte array below is rounded up to 8.
  value *c = value_from_longest(builtin_type_char, 0x41);
  type *array6 = init_type(TYPE_CODE_ARRAY, 6, 0, "six", nullptr);
  value *a = allocate_value(array6);
  memcpy(VALUE_CONTENTS_RAW(a), "\x01\x02\x03\x04\x05\x06", 6);
  value *args[] = {c, a};
  CORE_ADDR sp = kivarch_push_dummy_call(current_kivarch, nullptr, current_regcache, 0x08048100, 2,
                                         args, 0x3000, 1, 0x5000);
  // 4 + 8 bytes of arguments, the structure address, the return address.
  EXPECT_EQ(test_target_register(I386_ESP_REGNUM), 0x3000u - 12 - 4 - 4);
  EXPECT_EQ(test_target_register(I386_EBP_REGNUM), 0x3000u - 12 - 4 - 4);
  // The result is 0x2fec + 8 = 0x2ff4, not esp itself: a frame id's stack address is the frame
  // base plus 8, and ebp was just set to 0x2fec.
  EXPECT_EQ(sp, 0x3000u - 12 - 4 - 4 + 8);
  // Upwards from esp: return address at 0x2fec, structure address at 0x2ff0, the char at 0x2ff4,
  // the array from 0x2ff8.
  EXPECT_EQ(read_memory_unsigned_integer(0x2fec, 4), 0x08048100u);
  EXPECT_EQ(read_memory_unsigned_integer(0x2ff0, 4), 0x5000u);
  EXPECT_EQ(read_memory_unsigned_integer(0x2ff4, 1), 0x41u);
  unsigned char got[6];
  read_memory(0x2ff8, got, 6);
  EXPECT_EQ(bytes(got, got + 6), (bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(ReturnTest, LongjmpTargetAndPointerArguments)
{
  // longjmp (jb, 1): jb at esp + 4, the pc at jb + 20 under GNU/Linux.
  test_target_set_register(I386_ESP_REGNUM, 0x2400);
  registers_changed();
  bytes stack(16, 0);
  stack[4] = 0x00;
  stack[5] = 0x20; // jb = 0x2000
  test_target_add_memory(0x2400, stack);
  CORE_ADDR pc = 0;
  ASSERT_EQ(kivarch_get_longjmp_target(current_kivarch, &pc), 1);
  EXPECT_EQ(pc, 0xb7b6b5b4u); // bytes 20..23 of the memory at 0x2000

  // An unreadable jmp_buf gives no target, not an error.
  test_target_fail_memory(0x2000, 0x2040);
  EXPECT_EQ(kivarch_get_longjmp_target(current_kivarch, &pc), 0);

  // No jmp_buf layout known: no target.
  kivarch *svr4_free = select_osabi("none");
  // The value -1 marks an unknown layout, since 0 could be a real offset.
  EXPECT_EQ(kivarch_tdep(svr4_free)->jmpbuf_pc_offset, -1);
  EXPECT_EQ(kivarch_get_longjmp_target(svr4_free, &pc), 0);
}

} // namespace
