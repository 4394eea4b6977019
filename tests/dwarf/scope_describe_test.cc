// What "info scope" says of a symbol of each address class, for the classes
// the DWARF reader never makes as well as those it does: registers by their
// i386 names, offsets, addresses, the length of the symbol's type, the
// classes that end without a length, and a class no reader knows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/trace/tracepoint.h"
#include "tests/types/types_fixture.h"

namespace {

int describe_as_fake(symbol *, ui_file *stream)
{
  fprintf_filtered(stream, "a variable somewhere special");
  return 1;
}

const symbol_location_funcs fake_funcs = {nullptr, nullptr, describe_as_fake, nullptr};
symbol_location_head fake_record = {&fake_funcs};

class ScopeDescribeTest : public TypesTest {
 protected:
  symbol *make(int aclass, type *t, long value)
  {
    syms_.emplace_back(new symbol{});
    symbol *sym = syms_.back().get();
    sym->ginfo.name = const_cast<char *>("v");
    sym->ginfo.value.ivalue = value;
    sym->ginfo.aclass = static_cast<unsigned>(aclass);
    sym->ginfo.domain = DOMAIN_VAR;
    sym->type = t;
    return sym;
  }

  // The description and the count flag describe_scope_symbol gives.
  std::pair<std::string, int> describe(symbol *sym)
  {
    clear();
    int counted = describe_scope_symbol(sym, kiv_stdout);
    return {out(), counted};
  }

  std::vector<std::unique_ptr<symbol>> syms_;
};

TEST_F(ScopeDescribeTest, EveryAddressClass)
{
  type *i = builtin_type_int;
  type *c = builtin_type_char;
  // The value prints in the host's long, in decimal and hexadecimal.
  std::string minus_five = sizeof(long) == 8
                               ? "a constant with value -5 (0xfffffffffffffffb), length 4.\n"
                               : "a constant with value -5 (0xfffffffb), length 4.\n";
  struct {
    int aclass;
    type *t;
    long value;
    const char *text;
  } cases[] = {
      {LOC_CONSTANT, i, -5, minus_five.c_str()},
      {LOC_CONSTANT, i, 255, "a constant with value 255 (0xff), length 4.\n"},
      {LOC_STATIC, i, 0x8049f00, "in static storage at address 0x8049f00, length 4.\n"},
      {LOC_IN_REGISTER, i, 0, "a local variable in register $eax, length 4.\n"},
      {LOC_ARGUMENT, i, 8, "an argument at stack/frame offset 8, length 4.\n"},
      {LOC_FRAME_ARGUMENT, c, 12, "an argument at stack/frame offset 12, length 1.\n"},
      {LOC_REF_ARG, i, 16, "a reference argument at offset 16, length 4.\n"},
      {LOC_REG_ARGUMENT, i, 3, "an argument in register $ebx, length 4.\n"},
      {LOC_REGPARM_ADDR, i, 1, "the address of an argument, in register $ecx, length 4.\n"},
      {LOC_LOCAL, i, -20, "a local variable at frame offset -20, length 4.\n"},
      {LOC_TYPE_NAME, i, 0, "a typedef.\n"},
      {LOC_CODE_LABEL, nullptr, 0x8048123, "a label at address 0x8048123.\n"},
      {LOC_BASEREG, i, -8, "a variable at offset -8 from register $ebp, length 4.\n"},
      {LOC_BASEREG_ARGUMENT, i, 4, "an argument at offset 4 from register $ebp, length 4.\n"},
      {LOC_UNRESOLVED, i, 0, "Unresolved Static, length 4.\n"},
      {LOC_THREAD_LOCAL_STATIC, i, 0, "HP thread local static , length 4.\n"},
      {LOC_OPTIMIZED_AWAY, i, 0, "optimized out.\n"},
      {LOC_INDIRECT_STATIC, i, 0x804a000,
       "extern (local indirect) at address 0x804a000, length 4.\n"},
      // A register number the architecture does not have.
      {LOC_IN_REGISTER, i, 999, "a local variable in register $?, length 4.\n"},
  };
  for (const auto &k : cases) {
    symbol *sym = make(k.aclass, k.t, k.value);
    if (k.aclass == LOC_BASEREG || k.aclass == LOC_BASEREG_ARGUMENT)
      sym->aux_value.basereg = 5;
    EXPECT_EQ(describe(sym), (std::pair<std::string, int>{k.text, 1})) << k.aclass;
  }
}

TEST_F(ScopeDescribeTest, ConstantBytesFunctionsAndComputedLocations)
{
  // Constant bytes: each byte of the type's length.
  static unsigned char bytes[] = {0x01, 0xab, 0x00, 0x7f};
  symbol *cb = make(LOC_CONST_BYTES, builtin_type_int, 0);
  cb->ginfo.value.bytes = bytes;
  EXPECT_EQ(describe(cb).first, "constant bytes:  01 ab 00 7f, length 4.\n");

  // A function: the start of its block.
  block body{};
  body.startaddr = 0x8048400;
  body.endaddr = 0x8048450;
  symbol *fn = make(LOC_FUNCTION_BLOCK, nullptr, 0);
  fn->ginfo.value.block = &body;
  EXPECT_EQ(describe(fn).first, "a function at address 0x8048400.\n");

  // Computed locations describe themselves, arguments too.
  for (int aclass : {LOC_COMPUTED_LOCATION, LOC_COMPUTED_ARGUMENT}) {
    symbol *sym = make(aclass, builtin_type_short, 0);
    symbol_set_location_record(sym, &fake_record);
    EXPECT_EQ(describe(sym).first, "a variable somewhere special, length 2.\n");
  }

  // A class no reader makes is reported and not counted; the largest a
  // symbol can hold is 31.
  EXPECT_EQ(describe(make(LOC_UNDEFINED, builtin_type_int, 0)),
            (std::pair<std::string, int>{"a bogus symbol, class 0.\n", 0}));
  EXPECT_EQ(describe(make(31, builtin_type_int, 0)),
            (std::pair<std::string, int>{"a bogus symbol, class 31.\n", 0}));
}

TEST_F(ScopeDescribeTest, TheLengthIsThatOfTheResolvedType)
{
  type *t = init_type(TYPE_CODE_TYPEDEF, 0, 0, "word_t", nullptr);
  TYPE_TARGET_TYPE(t) = builtin_type_long_long;
  EXPECT_EQ(describe(make(LOC_LOCAL, t, 4)).first,
            "a local variable at frame offset 4, length 8.\n");
}

} // namespace
