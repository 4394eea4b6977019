// The DWARF expression machine: a table of opcode programs with the stack
// (or error) each must leave, over fake registers and memory.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "debugger/symbols/readers/dwarf2/dwarf2expr.h"
#include "kox/dwarf2-consts.h"
#include "tests/types/types_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// Registers r = 0x1000 * (r + 1); memory is a byte per address, the low
// byte of the address plus 1, except the words written in the table.
struct fake_target {
  std::map<CORE_ADDR, unsigned char> mem;
  bytes frame_base;
  int reg_reads = 0;
};

CORE_ADDR fake_read_reg(void *baton, int regnum)
{
  static_cast<fake_target *>(baton)->reg_reads++;
  return 0x1000u * (regnum + 1);
}

void fake_read_mem(void *baton, unsigned char *buf, CORE_ADDR addr, size_t len)
{
  auto *t = static_cast<fake_target *>(baton);
  for (size_t i = 0; i < len; i++) {
    auto it = t->mem.find(addr + i);
    buf[i] = it != t->mem.end() ? it->second : static_cast<unsigned char>(addr + i + 1);
  }
}

void fake_frame_base(void *baton, const unsigned char **start, size_t *len)
{
  auto *t = static_cast<fake_target *>(baton);
  *start = t->frame_base.data();
  *len = t->frame_base.size();
}

CORE_ADDR fake_tls(void *, CORE_ADDR offset)
{
  return 0x70000000u + offset;
}

struct result {
  std::vector<CORE_ADDR> stack; // bottom first
  int in_reg = 0;
  std::vector<dwarf_expr_piece> pieces;
  std::string error;
};

result run(const bytes &prog, const bytes &frame_base = {DW_OP_breg0 + 5, 16})
{
  fake_target t;
  t.frame_base = frame_base;
  t.mem[0x2000] = 0x78;
  t.mem[0x2001] = 0x56;
  t.mem[0x2002] = 0x34;
  t.mem[0x2003] = 0x12;
  dwarf_expr_context *ctx = new_dwarf_expr_context();
  ctx->baton = &t;
  ctx->read_reg = fake_read_reg;
  ctx->read_mem = fake_read_mem;
  ctx->get_frame_base = fake_frame_base;
  ctx->get_tls_address = fake_tls;
  result r;
  r.error = KivStateTest::error_of([&] { dwarf_expr_eval(ctx, prog.data(), prog.size()); });
  r.stack.assign(ctx->stack, ctx->stack + ctx->stack_len);
  r.in_reg = ctx->in_reg;
  r.pieces.assign(ctx->pieces, ctx->pieces + ctx->num_pieces);
  free_dwarf_expr_context(ctx);
  return r;
}

// The i386 architecture: 4-byte little-endian addresses.
class DwarfExpr : public TypesTest {};

struct stack_case {
  const char *what;
  bytes prog;
  std::vector<CORE_ADDR> stack;
  int in_reg;
};

TEST_F(DwarfExpr, ProgramsLeaveTheirStacks)
{
  const unsigned lit0 = DW_OP_lit0;
  const std::vector<stack_case> cases = {
      {"literals", {lit0, lit0 + 31}, {0, 31}, 0},
      {"addr", {DW_OP_addr, 0x78, 0x56, 0x34, 0x12}, {0x12345678}, 0},
      {"const1u", {DW_OP_const1u, 0xff}, {0xff}, 0},
      {"const1s", {DW_OP_const1s, 0xff}, {0xffffffff}, 0},
      {"const2u", {DW_OP_const2u, 0x34, 0x92}, {0x9234}, 0},
      {"const2s", {DW_OP_const2s, 0x00, 0x80}, {0xffff8000}, 0},
      {"const4u", {DW_OP_const4u, 1, 2, 3, 0x84}, {0x84030201}, 0},
      {"const4s", {DW_OP_const4s, 0xfe, 0xff, 0xff, 0xff}, {0xfffffffe}, 0},
      {"const8u keeps the low word", {DW_OP_const8u, 1, 0, 0, 0, 9, 0, 0, 0}, {1}, 0},
      {"const8s", {DW_OP_const8s, 0xfd, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, {0xfffffffd}, 0},
      {"constu multi-byte", {DW_OP_constu, 0xe5, 0x8e, 0x26}, {624485}, 0},
      {"consts negative", {DW_OP_consts, 0x7f}, {0xffffffff}, 0},
      {"consts wide", {DW_OP_consts, 0x80, 0x7f}, {0xffffff80}, 0},
      {"dup", {lit0 + 7, DW_OP_dup}, {7, 7}, 0},
      {"drop", {lit0 + 7, lit0 + 8, DW_OP_drop}, {7}, 0},
      {"over", {lit0 + 1, lit0 + 2, DW_OP_over}, {1, 2, 1}, 0},
      {"pick", {lit0 + 1, lit0 + 2, lit0 + 3, DW_OP_pick, 2}, {1, 2, 3, 1}, 0},
      {"rot", {lit0 + 1, lit0 + 2, lit0 + 3, DW_OP_rot}, {3, 1, 2}, 0},
      {"deref", {DW_OP_const2u, 0x00, 0x20, DW_OP_deref}, {0x12345678}, 0},
      {"deref_size 2", {DW_OP_const2u, 0x00, 0x20, DW_OP_deref_size, 2}, {0x5678}, 0},
      {"deref_size 1", {DW_OP_const2u, 0x02, 0x20, DW_OP_deref_size, 1}, {0x34}, 0},
      {"abs", {DW_OP_const1s, 0xf6, DW_OP_abs}, {10}, 0},
      {"abs positive", {lit0 + 4, DW_OP_abs}, {4}, 0},
      {"neg", {lit0 + 5, DW_OP_neg}, {0xfffffffb}, 0},
      {"not", {lit0, DW_OP_not}, {0xffffffff}, 0},
      {"plus_uconst", {lit0 + 5, DW_OP_plus_uconst, 0x80, 0x01}, {133}, 0},
      {"minus", {lit0 + 5, lit0 + 3, DW_OP_minus}, {2}, 0},
      {"minus wraps", {lit0 + 3, lit0 + 5, DW_OP_minus}, {0xfffffffe}, 0},
      {"plus", {lit0 + 5, lit0 + 3, DW_OP_plus}, {8}, 0},
      {"mul", {lit0 + 5, lit0 + 3, DW_OP_mul}, {15}, 0},
      {"div", {lit0 + 17, lit0 + 5, DW_OP_div}, {3}, 0},
      {"mod", {lit0 + 17, lit0 + 5, DW_OP_mod}, {2}, 0},
      {"and", {lit0 + 12, lit0 + 10, DW_OP_and}, {8}, 0},
      {"or", {lit0 + 12, lit0 + 10, DW_OP_or}, {14}, 0},
      {"xor", {lit0 + 12, lit0 + 10, DW_OP_xor}, {6}, 0},
      {"shl", {lit0 + 3, lit0 + 4, DW_OP_shl}, {48}, 0},
      {"shr is logical", {DW_OP_const1s, 0x80, lit0 + 4, DW_OP_shr}, {0x0ffffff8}, 0},
      {"shra copies the sign", {DW_OP_const1s, 0x80, lit0 + 4, DW_OP_shra}, {0xfffffff8}, 0},
      {"shl by the width", {lit0 + 1, DW_OP_const1u, 32, DW_OP_shl}, {0}, 0},
      {"lt", {lit0 + 3, lit0 + 5, DW_OP_lt}, {1}, 0},
      {"lt is unsigned", {DW_OP_const1s, 0xff, lit0 + 5, DW_OP_lt}, {0}, 0},
      {"gt", {lit0 + 3, lit0 + 5, DW_OP_gt}, {0}, 0},
      {"le equal", {lit0 + 5, lit0 + 5, DW_OP_le}, {1}, 0},
      {"ge", {lit0 + 4, lit0 + 5, DW_OP_ge}, {0}, 0},
      {"eq", {lit0 + 5, lit0 + 5, DW_OP_eq}, {1}, 0},
      {"ne", {lit0 + 5, lit0 + 5, DW_OP_ne}, {0}, 0},
      {"skip over a literal", {DW_OP_skip, 1, 0, lit0 + 9, lit0 + 1}, {1}, 0},
      {"skip to the end", {DW_OP_skip, 0, 0}, {}, 0},
      {"bra taken pops", {lit0 + 1, DW_OP_bra, 1, 0, lit0 + 9, lit0 + 2}, {2}, 0},
      {"bra not taken still pops", {lit0, DW_OP_bra, 1, 0, lit0 + 9, lit0 + 2}, {9, 2}, 0},
      {"backward loop counts down",
       // 3; loop: 1 - ; dup; bra loop
       {lit0 + 3, lit0 + 1, DW_OP_minus, DW_OP_dup, DW_OP_bra, 0xfa, 0xff},
       {0},
       0},
      {"reg5 alone", {DW_OP_reg0 + 5}, {5}, 1},
      {"regx", {DW_OP_regx, 40}, {40}, 1},
      {"breg3", {DW_OP_breg0 + 3, 0x7c}, {0x4000 - 4}, 0},
      {"bregx", {DW_OP_bregx, 2, 8}, {0x3008}, 0},
      {"fbreg over breg5", {DW_OP_fbreg, 0x78}, {0x6000 + 16 - 8}, 0},
      {"nop", {DW_OP_nop, lit0 + 1, DW_OP_nop}, {1}, 0},
      {"tls", {lit0 + 8, 0xe0}, {0x70000008}, 0},
  };
  for (const stack_case &c : cases) {
    SCOPED_TRACE(c.what);
    result r = run(c.prog);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.stack, c.stack);
    EXPECT_EQ(r.in_reg, c.in_reg);
    EXPECT_TRUE(r.pieces.empty());
  }
}

TEST_F(DwarfExpr, FrameBaseInARegisterIsReadAndTheStackRestored)
{
  // A frame base of DW_OP_reg5: the value of register 5, less 8.
  result r = run({DW_OP_lit0 + 1, DW_OP_fbreg, 0x78}, {DW_OP_reg0 + 5});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.stack, (std::vector<CORE_ADDR>{1, 0x6000 - 8}));
  EXPECT_EQ(r.in_reg, 0);
}

TEST_F(DwarfExpr, PiecesRecordRegistersAndAddresses)
{
  result r = run({DW_OP_reg0 + 5, DW_OP_piece, 4, DW_OP_reg0 + 6, DW_OP_piece, 4});
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.stack.empty());
  ASSERT_EQ(r.pieces.size(), 2u);
  EXPECT_EQ(r.pieces[0].in_reg, 1);
  EXPECT_EQ(r.pieces[0].value, 5u);
  EXPECT_EQ(r.pieces[0].size, 4u);
  EXPECT_EQ(r.pieces[1].value, 6u);

  r = run({DW_OP_addr, 0, 0x20, 0, 0, DW_OP_piece, 2, DW_OP_reg0 + 1, DW_OP_piece, 2});
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.pieces.size(), 2u);
  EXPECT_EQ(r.pieces[0].in_reg, 0);
  EXPECT_EQ(r.pieces[0].value, 0x2000u);
  EXPECT_EQ(r.pieces[1].in_reg, 1);
}

TEST_F(DwarfExpr, DamagedProgramsAreErrors)
{
  struct error_case {
    const char *what;
    bytes prog;
    bytes frame_base;
    const char *error;
  };
  const std::vector<error_case> cases = {
      {"underflow", {DW_OP_drop}, {}, "dwarf expression stack underflow"},
      {"binary op on one value",
       {DW_OP_lit0 + 1, DW_OP_plus},
       {},
       "Asked for position 0 of stack, stack only has 0 elements on it\n"},
      {"dup on empty",
       {DW_OP_dup},
       {},
       "Asked for position 0 of stack, stack only has 0 elements on it\n"},
      {"pick too deep",
       {DW_OP_lit0, DW_OP_pick, 1},
       {},
       "Asked for position 1 of stack, stack only has 1 elements on it\n"},
      {"rot",
       {DW_OP_lit0, DW_OP_lit0, DW_OP_rot},
       {},
       "Not enough elements for DW_OP_rot. Need 3, have 2\n"},
      {"swap", {DW_OP_lit0, DW_OP_lit0, DW_OP_swap}, {}, "Unhandled dwarf expression opcode 0x16"},
      {"xderef", {DW_OP_lit0, DW_OP_xderef}, {}, "Unhandled dwarf expression opcode 0x18"},
      {"undefined 0x00", {0x00}, {}, "Unhandled dwarf expression opcode 0x0"},
      {"undefined 0x97", {0x97}, {}, "Unhandled dwarf expression opcode 0x97"},
      {"undefined 0xff", {0xff}, {}, "Unhandled dwarf expression opcode 0xff"},
      {"reg then more",
       {DW_OP_reg0 + 5, DW_OP_lit0},
       {},
       "DWARF-2 expression error: DW_OP_reg operations must be used either alone or in "
       "conjuction with DW_OP_piece."},
      {"div by zero", {DW_OP_lit0 + 1, DW_OP_lit0, DW_OP_div}, {}, "Division by zero"},
      {"mod by zero", {DW_OP_lit0 + 1, DW_OP_lit0, DW_OP_mod}, {}, "Division by zero"},
      {"truncated uleb", {DW_OP_constu, 0x80}, {}, "read_uleb128: Corrupted DWARF expression."},
      {"truncated sleb", {DW_OP_consts}, {}, "read_sleb128: Corrupted DWARF expression."},
      {"truncated breg offset",
       {DW_OP_breg0, 0xff},
       {},
       "read_sleb128: Corrupted DWARF expression."},
      {"truncated addr",
       {DW_OP_addr, 1, 2, 3},
       {},
       "dwarf2_read_address: Corrupted DWARF expression."},
      {"truncated const4u",
       {DW_OP_const4u, 1, 2},
       {},
       "DW_OP_const4u: Corrupted DWARF expression."},
      {"truncated const8s", {DW_OP_const8s, 1}, {}, "DW_OP_const8s: Corrupted DWARF expression."},
      {"pick without operand",
       {DW_OP_lit0, DW_OP_pick},
       {},
       "DW_OP_pick: Corrupted DWARF expression."},
      {"skip without operand", {DW_OP_skip, 1}, {}, "DW_OP_skip: Corrupted DWARF expression."},
      {"skip past the end",
       {DW_OP_skip, 5, 0},
       {},
       "DW_OP_skip: branch to offset 8 lies outside the expression."},
      {"skip before the start",
       {DW_OP_skip, 0xf0, 0xff},
       {},
       "DW_OP_skip: branch to offset -13 lies outside the expression."},
      {"bra past the end",
       {DW_OP_lit0 + 1, DW_OP_bra, 0x00, 0x01},
       {},
       "DW_OP_bra: branch to offset 260 lies outside the expression."},
      {"endless loop",
       {DW_OP_skip, 0xfd, 0xff},
       {},
       "DWARF expression still running after 100000 operations."},
      {"a frame base that loops",
       {DW_OP_lit0, DW_OP_fbreg, 0},
       {DW_OP_skip, 0xfd, 0xff},
       "DWARF expression still running after 100000 operations."},
      {"deref_size wider than an address",
       {DW_OP_lit0, DW_OP_deref_size, 8},
       {},
       "DW_OP_deref_size: size 8 is larger than an address (4)."},
      {"piece on an empty stack",
       {DW_OP_piece, 4},
       {},
       "Asked for position 0 of stack, stack only has 0 elements on it\n"},
      {"empty frame base",
       {DW_OP_fbreg, 0},
       {},
       "Asked for position 0 of stack, stack only has 0 elements on it\n"},
      {"frame base that uses itself",
       {DW_OP_fbreg, 0},
       {DW_OP_fbreg, 4},
       "DW_OP_fbreg: frame-base expressions nested more than 8 deep."},
      {"damaged frame base",
       {DW_OP_fbreg, 0},
       {DW_OP_bregx, 5},
       "read_sleb128: Corrupted DWARF expression."},
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.prog, c.frame_base).error, c.error);
  }
}

TEST_F(DwarfExpr, FetchAndPopCheckTheStack)
{
  dwarf_expr_context *ctx = new_dwarf_expr_context();
  EXPECT_EQ(ctx->stack_allocated, 10);
  for (CORE_ADDR i = 0; i < 25; i++)
    dwarf_expr_push(ctx, i);
  EXPECT_GE(ctx->stack_allocated, 25);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 0), 24u);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 24), 0u);
  EXPECT_EQ(error_of([&] { dwarf_expr_fetch(ctx, 25); }),
            "Asked for position 25 of stack, stack only has 25 elements on it\n");
  for (int i = 0; i < 25; i++)
    dwarf_expr_pop(ctx);
  EXPECT_EQ(error_of([&] { dwarf_expr_pop(ctx); }), "dwarf expression stack underflow");
  free_dwarf_expr_context(ctx);
}

TEST_F(DwarfExpr, LebDecodersAreBoundedAndWide)
{
  const unsigned char big[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};
  ULONGEST u;
  EXPECT_EQ(read_uleb128(big, big + sizeof big, &u), big + sizeof big);
  EXPECT_EQ(u, ~ULONGEST(0));
  const unsigned char neg[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x7f};
  LONGEST s;
  read_sleb128(neg, neg + sizeof neg, &s);
  EXPECT_EQ(s, -(LONGEST(1) << 35));
  EXPECT_EQ(error_of([&] { read_uleb128(big, big + 3, &u); }),
            "read_uleb128: Corrupted DWARF expression.");
}

} // namespace
