// The CFA program interpreter, one opcode at a time: the row each program
// gives at an address, the rows that start exactly at the address, the
// remembered rows, and a table of programs that must end in their own error
// (unknown opcodes, register columns near 2^32, truncated operands).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cfi/cfi_test_support.h"

using cfitest::cfi_image;

namespace {

using prog = std::vector<unsigned char>;

// These helpers borrow the image writer's encoders, so operands too large for one byte need not be
// spelled out by hand in the tables.
prog uleb(uint64_t v)
{
  cfi_image img;
  img.uleb(v);
  return img.b;
}
prog sleb(int64_t v)
{
  cfi_image img;
  img.sleb(v);
  return img.b;
}
// Joins literal opcode bytes with computed operands, which a single braced list cannot mix: {0x11,
// 3} and sleb(-2) become one program.
prog cat(std::initializer_list<prog> parts)
{
  prog out;
  for (const prog &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

} // namespace

// Turns a program into one line of text, so that a table can compare a whole row, or the error in
// its place, with a single string comparison.
class CfiRowsTest : public CfiTest {
 protected:
  // Runs PROGRAM, as the FDE of [0x1000, 0x1200) under the usual CIE
  // (CFA=ESP+4, EIP=[CFA-4]), up to TARGET: the row, or "error: MESSAGE".
  std::string row(const prog &program, CORE_ADDR target)
  {
    // Called many times within one test, so the table must start empty or find() could return an
    // earlier program's FDE. The list of problems is not cleared, which lets a test inspect
    // complaints after the call.
    table_ = cfi_table{};
    cfi_image img;
    size_t cie = img.cie("zR", 0x00);
    // The last entry, unpadded: the program ends where the entry does.
    img.open_fde(cie);
    img.u32(0x1000);
    img.u32(0x200);
    img.uleb(0);
    img.bytes(program);
    // Zero padding would act as the missing operand of the cut-short programs: {0x85} would read
    // an offset of 0 instead of ending in an error.
    img.close(false);
    read(img);
    const cfi_fde *f = find(0x1000);
    if (f == nullptr)
      return "no FDE: " + all_problems();
    cfi_frame_state fs;
    // An empty message means the run succeeded. The state is formatted only then, because a failed
    // run may leave it half updated.
    std::string err = error_of([&] { cfi_run_fde(f, target, &fs); });
    if (!err.empty())
      return "error: " + err;
    return format_row(fs);
  }
};

TEST_F(CfiRowsTest, EveryOpcode)
{
  struct row_case {
    const char *name;
    prog program;
    // The row wanted is the one in force at this address. An advance that lands exactly on it
    // still counts, so the instructions behind that advance apply.
    CORE_ADDR target;
    const char *row;
  };
  // The CIE's own rules, unchanged: offset factor 1 times the data alignment -4 places the return
  // address at CFA-4.
  const char *initial = "CFA=ESP+4: EIP=[CFA-4]";
  // Factored offsets are multiplied by -4: {0x85, 2} puts column 5 at CFA-8, while a signed -2
  // gives CFA+8 and def_cfa_sf with -3 gives 12. Opcodes from 0x40 up carry an operand in their
  // low six bits: 0x41 advances by 1 and 0xc8 restores column 8. Plain def_cfa offsets are not
  // factored.
  const row_case cases[] = {
      {"nothing", {}, 0x1000, initial},
      {"advance_loc: the row before", {0x41, 0x0e, 8}, 0x1000, initial},
      {"advance_loc: the row at the address", {0x41, 0x0e, 8}, 0x1001, "CFA=ESP+8: EIP=[CFA-4]"},
      {"advance_loc1", {0x02, 0x10, 0x0e, 8}, 0x100f, initial},
      {"advance_loc1 reached", {0x02, 0x10, 0x0e, 8}, 0x1010, "CFA=ESP+8: EIP=[CFA-4]"},
      {"advance_loc2", {0x03, 0x00, 0x01, 0x0e, 8}, 0x10ff, initial},
      {"advance_loc2 reached", {0x03, 0x00, 0x01, 0x0e, 8}, 0x1100, "CFA=ESP+8: EIP=[CFA-4]"},
      {"advance_loc4", {0x04, 0x80, 0x01, 0x00, 0x00, 0x0e, 8}, 0x117f, initial},
      {"advance_loc4 reached",
       {0x04, 0x80, 0x01, 0x00, 0x00, 0x0e, 8},
       0x1180,
       "CFA=ESP+8: EIP=[CFA-4]"},
      {"set_loc", {0x01, 0x20, 0x10, 0x00, 0x00, 0x0e, 12}, 0x101f, initial},
      {"set_loc reached",
       {0x01, 0x20, 0x10, 0x00, 0x00, 0x0e, 12},
       0x1020,
       "CFA=ESP+12: EIP=[CFA-4]"},
      {"offset", {0x0e, 8, 0x85, 2}, 0x1000, "CFA=ESP+8: EBP=[CFA-8], EIP=[CFA-4]"},
      {"offset_extended", {0x05, 3, 2}, 0x1000, "CFA=ESP+4: EBX=[CFA-8], EIP=[CFA-4]"},
      {"offset_extended_sf", cat({{0x11, 3}, sleb(-2)}), 0x1000,
       "CFA=ESP+4: EBX=[CFA+8], EIP=[CFA-4]"},
      {"GNU_negative_offset_extended", {0x2f, 3, 2}, 0x1000, "CFA=ESP+4: EBX=[CFA+8], EIP=[CFA-4]"},
      {"restore to the CIE's rule", {0x05, 8, 3, 0x41, 0xc8}, 0x1001, initial},
      {"restore_extended to the CIE's rule", {0x05, 8, 3, 0x41, 0x06, 8}, 0x1001, initial},
      {"restore of a column the CIE does not name", {0x83, 2, 0x41, 0xc3}, 0x1001, initial},
      {"undefined", {0x07, 8}, 0x1000, "CFA=ESP+4: EIP=undefined"},
      {"same_value", {0x08, 3}, 0x1000, "CFA=ESP+4: EBX=same, EIP=[CFA-4]"},
      {"register", {0x09, 3, 1}, 0x1000, "CFA=ESP+4: EBX=ECX, EIP=[CFA-4]"},
      {"def_cfa", {0x0c, 5, 8}, 0x1000, "CFA=EBP+8: EIP=[CFA-4]"},
      {"def_cfa_register keeps the offset", {0x0e, 12, 0x0d, 5}, 0x1000, "CFA=EBP+12: EIP=[CFA-4]"},
      {"def_cfa_offset keeps the register", {0x0d, 5, 0x0e, 16}, 0x1000, "CFA=EBP+16: EIP=[CFA-4]"},
      {"def_cfa_sf (factored)", cat({{0x12, 4}, sleb(-3)}), 0x1000, "CFA=ESP+12: EIP=[CFA-4]"},
      {"def_cfa_offset_sf (factored)", cat({{0x13}, sleb(-5)}), 0x1000, "CFA=ESP+20: EIP=[CFA-4]"},
      {"def_cfa_expression", {0x0f, 2, 0x74, 0x04}, 0x1000, "CFA=EXPR: EIP=[CFA-4]"},
      {"expression", {0x10, 3, 1, 0x70}, 0x1000, "CFA=ESP+4: EBX=[EXPR], EIP=[CFA-4]"},
      {"val_offset", {0x14, 3, 2}, 0x1000, "CFA=ESP+4: EBX=CFA-8, EIP=[CFA-4]"},
      {"val_offset_sf", cat({{0x15, 3}, sleb(-2)}), 0x1000, "CFA=ESP+4: EBX=CFA+8, EIP=[CFA-4]"},
      {"val_expression", {0x16, 3, 1, 0x70}, 0x1000, "CFA=ESP+4: EBX=EXPR, EIP=[CFA-4]"},
      {"GNU_args_size", {0x2e, 16}, 0x1000, initial},
      {"remember_state, then changes",
       {0x0a, 0x0e, 16, 0x83, 3, 0x41, 0x0b},
       0x1000,
       "CFA=ESP+16: EBX=[CFA-12], EIP=[CFA-4]"},
      {"restore_state brings back the CFA and every column",
       {0x0a, 0x0e, 16, 0x83, 3, 0x41, 0x0b},
       0x1001,
       initial},
      {"nested remember_state",
       {0x0e, 8, 0x0a, 0x0e, 12, 0x0a, 0x0e, 16, 0x41, 0x0b, 0x41, 0x0b},
       0x1001,
       "CFA=ESP+12: EIP=[CFA-4]"},
      {"nested remember_state, outer",
       {0x0e, 8, 0x0a, 0x0e, 12, 0x0a, 0x0e, 16, 0x41, 0x0b, 0x41, 0x0b},
       0x1002,
       "CFA=ESP+8: EIP=[CFA-4]"},
      {"an unknown opcode past the address is never reached", {0x41, 0x17}, 0x1000, initial},
  };
  for (const row_case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(row(c.program, c.target), c.row);
  }
}

TEST_F(CfiRowsTest, MismatchedRestoreStateOnlyComplains)
{
  // The target must be 0x1001: for 0x1000 the run would stop at the advance, before the unmatched
  // restore. The row keeps its CFA of ESP+8, so the opcode changes nothing.
  EXPECT_EQ(row({0x0e, 8, 0x41, 0x0b}, 0x1001), "CFA=ESP+8: EIP=[CFA-4]");
  EXPECT_TRUE(reported("bad CFI data; mismatched DW_CFA_restore_state at 0x1001"))
      << all_problems();
}

TEST_F(CfiRowsTest, FaultyPrograms)
{
  struct fault_case {
    const char *name;
    prog program;
    const char *error;
  };
  // Expected behind each message, so an error raised deep in the interpreter still names its
  // section and FDE.
  const std::string where = " in the CFI of test:.eh_frame (FDE for 0x1000)";
  // One more than the limit, so the last push must fail. The parentheses matter: braces would make
  // a program of two bytes, the count and the opcode.
  prog deep(CFI_MAX_REMEMBERED + 1, 0x0a);
  // The register numbers must be checked at full width before they are used as an index: 2^64-1
  // has to appear undiminished in the message. In the expression cases the block claims 20 bytes
  // where one remains.
  const fault_case cases[] = {
      {"unknown opcode 0x17", {0x17}, "Unknown CFI encountered: opcode 0x17"},
      {"unknown opcode 0x1c", {0x1c}, "Unknown CFI encountered: opcode 0x1c"},
      {"unknown opcode 0x2d", {0x2d}, "Unknown CFI encountered: opcode 0x2d"},
      {"unknown opcode 0x3f", {0x3f}, "Unknown CFI encountered: opcode 0x3f"},
      {"register near 2^32", cat({{0x05}, uleb(0xfffffff0), {1}}),
       "Register column 4294967280 beyond the last one (1023)"},
      {"register 2^64-1", cat({{0x07}, uleb(~uint64_t{0})}),
       "Register column 18446744073709551615 beyond the last one (1023)"},
      {"restore of a huge register", cat({{0x06}, uleb(1u << 20)}),
       "Register column 1048576 beyond the last one (1023)"},
      {"remember_state without end", deep, "DW_CFA_remember_state nested too deeply"},
      {"def_cfa cut short", {0x0c, 5}, "Truncated instruction"},
      {"offset cut short", {0x85}, "Truncated DW_CFA_offset"},
      {"expression longer than the FDE", {0x10, 3, 20, 0x70}, "Truncated expression"},
      {"def_cfa_expression longer than the FDE", {0x0f, 20, 0x70}, "Truncated instruction"},
      {"advance_loc4 cut short", {0x04, 1}, "Truncated instruction"},
  };
  for (const fault_case &c : cases) {
    SCOPED_TRACE(c.name);
    // No program here completes an advance, so its fault is met even when the row wanted is the
    // first one.
    EXPECT_EQ(row(c.program, 0x1000), "error: " + std::string(c.error) + where);
  }
}

TEST_F(CfiRowsTest, CodeAlignmentAndRestoreInTheCie)
{
  // A CIE with code alignment 4 and a restore among its own instructions.
  auto run = [&](const prog &cie_prog, const prog &fde_prog, CORE_ADDR target) {
    table_ = cfi_table{};
    cfi_image img;
    size_t cie = img.open_cie();
    img.u8(1);
    // With no augmentation there is no data length in the CIE, nor in the FDE, which is why the
    // FDE below is written without one.
    img.str("");
    img.uleb(4);
    img.sleb(-4);
    img.u8(8);
    img.bytes(cie_prog);
    img.close();
    img.fde(cie, 0x2000, 0x100, fde_prog, 0x00, false);
    read(img);
    const cfi_fde *f = find(0x2000);
    if (f == nullptr)
      return "no FDE: " + all_problems();
    cfi_frame_state fs;
    std::string err = error_of([&] { cfi_run_fde(f, target, &fs); });
    return err.empty() ? format_row(fs) : "error: " + err;
  };
  // The usual initial rules, spelled out: CFA is column 4 plus 4, and column 8 is saved at 1 * -4
  // from it.
  const prog usual = {0x0c, 4, 4, 0x88, 1};
  // 0x42 advances by 2 units of the code alignment 4, so the new row begins at 0x2000 + 8. Address
  // 0x2007 is the last one of the old row; unscaled, the change would already show at 0x2002.
  EXPECT_EQ(run(usual, {0x42, 0x0e, 8}, 0x2007), "CFA=ESP+4: EIP=[CFA-4]");
  EXPECT_EQ(run(usual, {0x42, 0x0e, 8}, 0x2008), "CFA=ESP+8: EIP=[CFA-4]");
  // A restore goes back to the rules the CIE sets up, which are not complete while the CIE itself
  // is running. The FDE's program is empty, so the error can come only from the CIE's
  // instructions, yet it still names the FDE.
  EXPECT_EQ(run({0x0c, 4, 4, 0xc8}, {}, 0x2000),
            "error: DW_CFA_restore in a CIE's initial instructions in the CFI of "
            "test:.eh_frame (FDE for 0x2000)");
}
