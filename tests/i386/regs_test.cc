// i386 registers as the architecture describes them: names, types,
// groups, the debug-format maps, values spread over register pairs, the
// small-structure return rule and the MMX pseudo registers.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/arch/i386/i387-tdep.h"
#include "utility/floatformat.h"
#include "tests/i386/i386-fixture.h"

namespace {

using RegsTest = I386Test;

// The raw register count is also the number of the first pseudo register, so mm0 is 42 with 42 raw
// registers and 41 with 41. Code that holds an MMX register number is therefore tied to one OS
// ABI.
TEST_F(RegsTest, NamesAndTypesUnderEachOsAbi)
{
  kivarch *linux_arch = current_kivarch;
  EXPECT_EQ(kivarch_num_regs(linux_arch), 42);
  struct {
    int regnum;
    const char *name;
    // The table holds the address of each type global, and the check below reads the type through
    // it.
    type **t;
  } regs[] = {
      {0, "eax", &builtin_type_int},           {4, "esp", &builtin_type_void_data_ptr},
      {5, "ebp", &builtin_type_void_data_ptr}, {8, "eip", &builtin_type_void_func_ptr},
      {9, "eflags", &builtin_type_int},        {15, "gs", &builtin_type_int},
      {16, "st0", &builtin_type_i387_ext},     {23, "st7", &builtin_type_i387_ext},
      {24, "fctrl", &builtin_type_int},        {31, "fop", &builtin_type_int},
      {32, "xmm0", &builtin_type_vec128i},     {39, "xmm7", &builtin_type_vec128i},
      {40, "mxcsr", &builtin_type_int},        {41, "orig_eax", &builtin_type_int},
      {42, "mm0", &builtin_type_vec64i},       {49, "mm7", &builtin_type_vec64i},
  };
  for (const auto &r : regs) {
    EXPECT_STREQ(kivarch_register_name(linux_arch, r.regnum), r.name) << r.regnum;
    // Types are compared by pointer, so a separate type of the same size and code would not pass.
    EXPECT_EQ(kivarch_register_type(linux_arch, r.regnum), *r.t) << r.name;
  }
  EXPECT_EQ(register_size(linux_arch, 16), 10);
  EXPECT_EQ(register_size(linux_arch, 32), 16);
  EXPECT_EQ(register_size(linux_arch, 42), 8);

  // Without GNU/Linux there is no orig_eax and the MMX registers follow
  // mxcsr.
  kivarch *svr4 = select_osabi("SVR4");
  EXPECT_EQ(kivarch_num_regs(svr4), 41);
  EXPECT_EQ(kivarch_register_name(svr4, 41), std::string("mm0"));
  EXPECT_EQ(kivarch_register_name(svr4, 48), std::string("mm7"));
  // 41 raw registers and eight MMX ones use numbers 0 to 48, so 49 is the first number past the
  // end and has a null name.
  EXPECT_EQ(kivarch_register_name(svr4, 49), nullptr);
  EXPECT_EQ(kivarch_register_type(svr4, 41), builtin_type_vec64i);
}

TEST_F(RegsTest, RegisterGroups)
{
  kivarch *arch = current_kivarch;
  // The back end's own list, in its order.
  std::vector<std::string> names;
  // A null group asks for the first entry, and a null result marks the end of the list.
  for (reggroup *g = reggroup_next(arch, nullptr); g != nullptr; g = reggroup_next(arch, g))
    names.push_back(reggroup_name(g));
  EXPECT_EQ(names, (std::vector<std::string>{"sse", "mmx", "general", "float", "all", "save",
                                             "restore", "vector", "system"}));
  // These two groups are fetched by position, first and second, so the lookups below depend on the
  // order just checked.
  reggroup *sse = reggroup_next(arch, nullptr);
  reggroup *mmx = reggroup_next(arch, sse);

  struct {
    int regnum;
    // The initials must stand in the order of the groups table below, since the result is built by
    // walking that table. Register 32 matches sse, vector, all, save and restore, which gives "s v
    // a S R".
    const char *groups; // initials: g f s(sse) m(mmx) v a S(save) R(restore) y(system)
  } cases[] = {
      {0, "g a S R"},  {8, "g a S R"},  {15, "g a S R"},   {16, "f a S R"},
      {24, "f a S R"}, {31, "f a S R"}, {32, "s v a S R"}, {40, "s v a S R"},
      {41, "S R y"},   {42, "m v a"},   {49, "m v a"},
  };
  struct {
    reggroup *group;
    const char *initial;
  } groups[] = {
      {general_reggroup, "g"}, {float_reggroup, "f"}, {sse, "s"},           {mmx, "m"},
      {vector_reggroup, "v"},  {all_reggroup, "a"},   {save_reggroup, "S"}, {restore_reggroup, "R"},
      {system_reggroup, "y"}};
  for (const auto &c : cases) {
    // Every group is tried, not just the expected ones, so an unwanted membership also fails.
    // Register 41 yields "S R y": it is saved and restored but is in neither general nor all.
    std::string got;
    for (const auto &g : groups)
      if (kivarch_register_reggroup_p(arch, c.regnum, g.group))
        got += std::string(got.empty() ? "" : " ") + g.initial;
    EXPECT_EQ(got, c.groups) << kivarch_register_name(arch, c.regnum);
  }
}

// The architecture is built by hand with three raw registers and one pseudo register, one for each
// case of the default rules: a vector, a float, a nameless register and a pseudo register.
TEST_F(RegsTest, DefaultGroupRules)
{
  // An architecture that adds no groups lists the seven default ones.
  kivarch_info info;
  kivarch_info_init(&info);
  info.kox_arch_info = &kox_i386_arch;
  info.byte_order = KIVARCH_LITTLE_ENDIAN;
  info.osabi = 0;
  kivarch *bare = kivarch_alloc(&info, nullptr);
  set_kivarch_num_regs(bare, 3);
  set_kivarch_num_pseudo_regs(bare, 1);
  // The array is static so that the lambda below can use it without a capture; a lambda with a
  // capture would not convert to a plain function pointer.
  static const char *const names[] = {"v16", "d8", "", "pseudo"};
  set_kivarch_register_name(bare, [](int regnum) -> const char * {
    return regnum >= 0 && regnum < 4 ? names[regnum] : nullptr;
  });
  set_kivarch_register_type(bare, [](kivarch *, int regnum) -> type * {
    return regnum == 0   ? builtin_type_vec128i
           : regnum == 1 ? builtin_type_double
                         : builtin_type_int;
  });
  // The flag goes up only after the register counts and methods are set, and it is cleared again
  // before the architecture is freed.
  bare->initialized_p = 1;
  std::vector<std::string> list;
  for (reggroup *g = reggroup_next(bare, nullptr); g != nullptr; g = reggroup_next(bare, g))
    list.push_back(reggroup_name(g));
  EXPECT_EQ(list, (std::vector<std::string>{"general", "float", "system", "vector", "all", "save",
                                            "restore"}));
  // A group that is not in the architecture's list has no successor, so the walk ends instead of
  // starting over.
  EXPECT_EQ(reggroup_next(bare, reggroup_new("stranger", USER_REGGROUP)), nullptr);

  // Register 0 counts as vector and not float, and register 1 as float and not general. Register 2
  // has an empty name, which keeps it out of even the all group. Pseudo register 3 is general but
  // is neither saved nor restored.
  struct {
    int regnum;
    reggroup *group;
    int member;
  } cases[] = {
      {0, vector_reggroup, 1},  {0, all_reggroup, 1},   {0, save_reggroup, 1},
      {0, general_reggroup, 0}, {0, float_reggroup, 0}, {1, float_reggroup, 1},
      {1, all_reggroup, 1},     {1, save_reggroup, 1},  {1, restore_reggroup, 1},
      {1, general_reggroup, 0}, {2, all_reggroup, 0},   {2, general_reggroup, 0},
      {3, general_reggroup, 1}, {3, save_reggroup, 0},  {3, restore_reggroup, 0},
      {1, system_reggroup, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(default_register_reggroup_p(bare, c.regnum, c.group), c.member)
        << c.regnum << " " << reggroup_name(c.group);
  bare->initialized_p = 0;
  kivarch_free(bare);

  EXPECT_NE(problem_of([] { reggroup_add(current_kivarch, nullptr); }).find("reggroups"),
            std::string::npos);
}

// A value needs conversion when it fills several whole four-byte registers and the chain from its
// first register is long enough. Twelve bytes need three registers: eax has them, but edi is
// followed only by ebp, so the answer there is 0. A plain int fits one register and needs none.
TEST_F(RegsTest, ValuesSpreadOverRegisters)
{
  type *t8 = builtin_type_long_long;
  type *t12 = init_type(TYPE_CODE_ARRAY, 12, 0, "twelve", nullptr);
  type *t10 = builtin_type_i387_ext;
  type *t16 = init_type(TYPE_CODE_ARRAY, 16, 0, "sixteen", nullptr);
  struct {
    int regnum;
    type *t;
    int convert;
  } cases[] = {
      {I386_EAX_REGNUM, t8, 1},
      {I386_EAX_REGNUM, t12, 1}, // eax, edx, ecx
      {I386_EAX_REGNUM, t16, 1}, // eax, edx, ecx, ebx
      {I386_ESP_REGNUM, t12, 0}, // the chain ends at esp
      {I386_EBP_REGNUM, t8, 0},
      {I386_EDI_REGNUM, t8, 1},  // edi, ebp
      {I386_EDI_REGNUM, t12, 0}, // edi, ebp, end
      {I386_EAX_REGNUM, builtin_type_int, 0},
      {I386_EAX_REGNUM, t10, 0},                 // ten bytes are never split
      {I386_ST0_REGNUM, builtin_type_double, 1}, // x87 registers always convert
      {I386_ST0_REGNUM + 8, builtin_type_int, 0},
      {I386_EIP_REGNUM, t8, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(i386_needs_register_conversion(c.regnum, c.t), c.convert)
        << c.regnum << " " << TYPE_LENGTH(c.t);
}

// A structure of LEN bytes made of MEMBERS.
type *make_struct(int len, const std::vector<type *> &members, int code = TYPE_CODE_STRUCT)
{
  // LEN is taken as given and not checked against the members, so the caller must pass a size that
  // fits them.
  type *t = init_type(code, len, 0, "s", nullptr);
  TYPE_NFIELDS(t) = static_cast<short>(members.size());
  // One spare element keeps the request above zero bytes when MEMBERS is empty, and the zeroed
  // memory leaves the fields not set below at zero.
  TYPE_FIELDS(t) = static_cast<field *>(xcalloc(members.size() + 1, sizeof(field)));
  int bitpos = 0;
  for (size_t i = 0; i < members.size(); i++) {
    TYPE_FIELDS(t)[i].type = members[i];
    // Union members all start at bit 0, while structure members follow each other without padding:
    // two ints land at bits 0 and 32.
    TYPE_FIELDS(t)[i].loc.bitpos = code == TYPE_CODE_UNION ? 0 : bitpos;
    bitpos += 8 * TYPE_LENGTH(members[i]);
  }
  return t;
}

// The "pcc" convention refuses registers even with the flag set, "reg" allows them even with it
// clear, and "default" follows the flag. Size still decides after that: 2, 4 and 8 bytes fit, 3
// and 12 do not.
TEST_F(RegsTest, SmallStructureConvention)
{
  type *two_ints = make_struct(8, {builtin_type_int, builtin_type_int});
  type *three_chars = make_struct(3, {builtin_type_char, builtin_type_char, builtin_type_char});
  type *one_short = make_struct(2, {builtin_type_short});
  type *union4 = make_struct(4, {builtin_type_int, builtin_type_char}, TYPE_CODE_UNION);
  type *big = make_struct(12, {builtin_type_int, builtin_type_int, builtin_type_int});
  struct {
    const char *convention;
    int small_in_regs;
    type *t;
    int in_regs;
  } cases[] = {
      {"pcc", 1, two_ints, 0},     {"reg", 0, two_ints, 1},    {"default", 0, two_ints, 0},
      {"default", 1, two_ints, 1}, {"reg", 0, three_chars, 0}, {"reg", 0, one_short, 1},
      {"reg", 0, union4, 1},       {"reg", 0, big, 0},         {"default", 1, big, 0},
  };
  for (const auto &c : cases) {
    run(std::string("set struct-convention ") + c.convention);
    kivarch_tdep(current_kivarch)->small_struct_in_regs = c.small_in_regs;
    EXPECT_EQ(i386_reg_struct_return_p(current_kivarch, c.t), c.in_regs)
        << c.convention << " " << c.small_in_regs << " " << TYPE_LENGTH(c.t);
  }
  // The flag belongs to the current architecture and outlives the loop, so it is put back to 0, as
  // the convention is to its default further down.
  kivarch_tdep(current_kivarch)->small_struct_in_regs = 0;
  EXPECT_NE(problem_of([&] {
              i386_reg_struct_return_p(current_kivarch, builtin_type_int);
            }).find("TYPE_CODE_STRUCT"),
            std::string::npos);
  run("set struct-convention default");
  EXPECT_EQ(error_of([] { run("set struct-convention gcc"); }), "Undefined item: \"gcc\".");
}

TEST_F(RegsTest, MmxRegistersLiveInThePhysicalX87Registers)
{
  push_test_target();
  kivarch *arch = current_kivarch;
  regcache *cache = current_regcache;
  // Register 24 is fctrl, the first after the eight x87 registers, so the status word is number
  // 25.
  const int fstat = I386_ST0_REGNUM + 9;
  // The step of 3 tries TOP as 0, 3 and 6.
  for (int top = 0; top < 8; top += 3) {
    SCOPED_TRACE(top);
    registers_changed();
    // TOP sits in bits 11 to 13 of the status word, so a TOP of 3 is stored as 0x1800.
    regcache_raw_write_unsigned(cache, fstat, top << 11);
    for (int i = 0; i < 8; i++) {
      unsigned char raw[10];
      // The high digit of each byte names the register and the low digit the byte's place: byte 7
      // of register 3 is 0x37. A wrong register or a shifted copy thus shows in the value.
      for (int b = 0; b < 10; b++)
        raw[b] = (unsigned char)(0x10 * i + b);
      regcache_raw_write(cache, I386_ST0_REGNUM + i, raw);
    }
    // mmN is physical register (N + TOP) mod 8.
    for (int n = 0; n < 8; n++) {
      unsigned char mm[8];
      regcache_cooked_read(cache, 42 + n, mm);
      int physical = (n + top) % 8;
      EXPECT_EQ(mm[0], 0x10 * physical) << n;
      EXPECT_EQ(mm[7], 0x10 * physical + 7) << n;
    }
    // Writing mm0 replaces the mantissa only.
    unsigned char value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    regcache_cooked_write(cache, 42, value);
    std::vector<unsigned char> raw = reg_bytes(cache, I386_ST0_REGNUM + top);
    EXPECT_EQ(raw,
              (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, (unsigned char)(0x10 * top + 8),
                                          (unsigned char)(0x10 * top + 9)}));
  }
  (void)arch;
}

TEST_F(RegsTest, ValuesInTheRegistersOfAFrame)
{
  push_test_target();
  test_target_set_register(I386_EAX_REGNUM, 0x11223344);
  test_target_set_register(I386_EDX_REGNUM, 0x55667788);
  test_target_set_register(I386_ECX_REGNUM, 0x99aabbcc);
  // The values above were set in the target itself, so cached copies are dropped to have the frame
  // read the new ones.
  registers_changed();
  long double two_and_a_half = 2.5L;
  unsigned char raw[10];
  floatformat_from_doublest(&floatformat_i387_ext, &two_and_a_half, raw);
  regcache_raw_write(current_regcache, I386_ST0_REGNUM, raw);
  frame_info *frame = get_current_frame();

  // Eight bytes from eax continue in edx; twelve go on into ecx.
  unsigned char buf[16];
  kivarch_register_to_value(current_kivarch, frame, I386_EAX_REGNUM, builtin_type_long_long, buf);
  // The first register holds the low half: eax gives 0x11223344 and edx the upper 0x55667788.
  EXPECT_EQ(extract_unsigned_integer(buf, 8), 0x5566778811223344ull);
  type *t12 = init_type(TYPE_CODE_ARRAY, 12, 0, "twelve", nullptr);
  kivarch_register_to_value(current_kivarch, frame, I386_EAX_REGNUM, t12, buf);
  EXPECT_EQ(extract_unsigned_integer(buf + 8, 4), 0x99aabbccu);

  // An x87 register converts to the value's floating type.
  unsigned char d[8];
  kivarch_register_to_value(current_kivarch, frame, I386_ST0_REGNUM, builtin_type_double, d);
  // 2.5 is exact in both the ten-byte and the eight-byte format, so strict equality holds.
  EXPECT_EQ(extract_typed_floating(d, builtin_type_double), 2.5L);
  // ... and refuses a non-floating type, leaving the buffer alone.
  unsigned char untouched[4] = {1, 2, 3, 4};
  // Earlier output is cleared so that the text found below can come only from this call, which
  // reports the refusal as a message and returns normally.
  clear();
  kivarch_register_to_value(current_kivarch, frame, I386_ST0_REGNUM, builtin_type_int, untouched);
  EXPECT_EQ(untouched[0], 1);
  EXPECT_NE(err().find("Cannot convert floating-point register value to non-floating-point type."),
            std::string::npos)
      << err();

  // Writing goes the same ways.
  store_typed_floating(d, builtin_type_double, -0.5L);
  kivarch_value_to_register(current_kivarch, frame, I386_ST0_REGNUM, builtin_type_double, d);
  // The raw ten bytes are read back and decoded separately, so the check does not lean on the
  // register-to-value path tested above.
  regcache_raw_read(current_regcache, I386_ST0_REGNUM, raw);
  long double back;
  floatformat_to_doublest(&floatformat_i387_ext, raw, &back);
  EXPECT_EQ(back, -0.5L);
  clear();
  kivarch_value_to_register(current_kivarch, frame, I386_ST0_REGNUM, builtin_type_int, untouched);
  EXPECT_NE(err().find("Cannot convert non-floating-point type to floating-point register value."),
            std::string::npos)
      << err();
  unsigned char pair[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  kivarch_value_to_register(current_kivarch, frame, I386_EAX_REGNUM, builtin_type_long_long, pair);
  // The values are read from the target, which shows that the write went past the register cache.
  // Bytes 1 to 4 form 0x04030201, least significant first, and the next four go to edx.
  EXPECT_EQ(test_target_register(I386_EAX_REGNUM), 0x04030201u);
  EXPECT_EQ(test_target_register(I386_EDX_REGNUM), 0x08070605u);
}

} // namespace
