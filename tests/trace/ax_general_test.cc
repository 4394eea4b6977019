// The agent bytecode: the opcode table, the emitters (constants above
// all), the listing and the static analysis, against the byte sequences
// a remote agent decodes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/targets/trace/ax.h"
#include "tests/trace/trace-test-support.h"
#include "utility/xmalloc.h"

namespace {

using bytes = std::vector<unsigned char>;

// Owns one expression built at scope 0 and frees it on destruction. The put method appends raw
// bytes through ax_simple, one at a time, so a test can build sequences the emitters would refuse,
// such as a lone const8 without its operand.
struct Ax {
  agent_expr *x = new_agent_expr(0);
  ~Ax() { free_agent_expr(x); }
  bytes code() const { return bytes(x->buf, x->buf + x->len); }
  void put(const bytes &b)
  {
    for (unsigned char c : b)
      ax_simple(x, c);
  }
};

std::string listing(const bytes &b)
{
  Ax ax;
  ax.put(b);
  return capture([&] { ax_print(kiv_stdout, ax.x); }).out;
}

// The mask is freed before the return, so reg_mask in the result may be compared with nullptr but
// must not be read; a caller that wants the bits passes MASK. For a flawed sequence reg_mask is
// null, and MASK comes back empty.
ax_requirements analyse(const bytes &b, bytes *mask = nullptr)
{
  Ax ax;
  ax.put(b);
  ax_requirements r;
  ax_reqs(ax.x, &r);
  if (mask != nullptr)
    mask->assign(r.reg_mask, r.reg_mask + r.reg_mask_len);
  xfree(r.reg_mask);
  return r;
}

class AxGeneral : public ::testing::Test {
 protected:
  void SetUp() override { trace_test_bring_up(); }
};

TEST_F(AxGeneral, OpcodeTableHasTheWireNamesAndShapes)
{
  struct row {
    int op;
    const char *name;
    int operand, data, consumed, produced;
  } rows[] = {
      {0x02, "add", 0, 0, 2, 1},         {0x0c, "trace", 0, 0, 2, 0},
      {0x0d, "trace_quick", 1, 0, 1, 1}, {0x16, "ext", 1, 0, 1, 1},
      {0x19, "ref32", 0, 32, 1, 1},      {0x20, "if_goto", 2, 0, 1, 0},
      {0x21, "goto", 2, 0, 0, 0},        {0x25, "const64", 8, 64, 0, 1},
      {0x26, "reg", 2, 0, 0, 1},         {0x27, "end", 0, 0, 0, 0},
      {0x28, "dup", 0, 0, 1, 2},         {0x2b, "swap", 0, 0, 2, 2},
      {0x30, "trace16", 2, 0, 1, 1},
  };
  // The table is indexed by the opcode itself, so each entry must sit at its own number; a missing
  // row would shift all later ones.
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(aop_map[r.op].op, r.op);
    EXPECT_STREQ(aop_map[r.op].name, r.name);
    EXPECT_EQ(aop_map[r.op].op_size, r.operand);
    EXPECT_EQ(aop_map[r.op].data_size, r.data);
    EXPECT_EQ(aop_map[r.op].consumed, r.consumed);
    EXPECT_EQ(aop_map[r.op].produced, r.produced);
  }
  // Unassigned slots inside the table hold an empty name, not a null one. The listing shows such a
  // byte as a bad opcode.
  for (int op : {0x00, 0x2c, 0x2d, 0x2e, 0x2f})
    EXPECT_STREQ(aop_map[op].name, "") << op;
}

// A constant that is not negative takes the narrowest form that holds it unsigned, so 200 is
// const8 c8 with nothing after it. A negative one takes the narrowest two's complement form and
// then ext (0x16) with that width: -129 does not fit 8 bits, so it becomes const16 ff7f, ext 16.
// The 64-bit form fills the whole value and needs no ext.
TEST_F(AxGeneral, ConstantsTakeTheShortestFormAndExtendNegatives)
{
  struct {
    LONGEST k;
    bytes code;
  } cases[] = {
      {200, {0x22, 0xc8}},
      {255, {0x22, 0xff}},
      {256, {0x23, 0x01, 0x00}},
      {-1, {0x22, 0xff, 0x16, 8}},
      {-128, {0x22, 0x80, 0x16, 8}},
      {-129, {0x23, 0xff, 0x7f, 0x16, 16}},
      {-200, {0x23, 0xff, 0x38, 0x16, 16}},
      {-2147483648LL, {0x24, 0x80, 0x00, 0x00, 0x00, 0x16, 32}},
      {4294967295LL, {0x24, 0xff, 0xff, 0xff, 0xff}},
      {-2147483649LL, {0x25, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff}},
      {4294967296LL, {0x25, 0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    Ax ax;
    ax_const_l(ax.x, c.k);
    EXPECT_EQ(ax.code(), c.code) << c.k;
  }
}

TEST_F(AxGeneral, EmittersAndTheirRangeErrors)
{
  Ax ax;
  ax_reg(ax.x, 0x1234);
  ax_ext(ax.x, 32);
  ax_zero_ext(ax.x, 8);
  ax_trace_quick(ax.x, 4);
  // The result is the offset of the two operand bytes, not of the opcode. Nine bytes come before
  // if_goto, so the opcode is at 9 and the operand at 10; ax_label later writes 01 02 there.
  int patch = ax_goto(ax.x, aop_if_goto);
  ax_label(ax.x, patch, 0x0102);
  EXPECT_EQ(ax.code(), (bytes{0x26, 0x12, 0x34, 0x16, 32, 0x2a, 8, 0x0d, 4, 0x20, 0x01, 0x02}));
  EXPECT_EQ(patch, 10);
  EXPECT_EQ(read_const(ax.x, 1, 2), 0x1234);
  EXPECT_EQ(read_const(ax.x, 0, 0), 0);

  // The lambdas share the 12-byte expression built above, so the length check after the loop
  // covers them all. The read_const case starts at offset 11 and asks for two bytes, one past the
  // end.
  struct {
    std::function<void()> f;
    const char *message;
  } errors[] = {
      {[&] { ax_ext(ax.x, 256); }, "KIV bug: ax-general (generic_ext): bit count out of range"},
      {[&] { ax_zero_ext(ax.x, -1); }, "KIV bug: ax-general (generic_ext): bit count out of range"},
      {[&] { ax_trace_quick(ax.x, 256); },
       "KIV bug: ax-general (ax_trace_quick): size out of range for trace_quick"},
      {[&] { ax_label(ax.x, patch, 0xffff); },
       "KIV bug: ax-general (ax_label): label target out of range"},
      {[&] { ax_reg(ax.x, 65536); }, "KIV bug: ax-general (ax_reg): register number out of range"},
      {[&] { ax_reg(ax.x, -1); }, "KIV bug: ax-general (ax_reg): register number out of range"},
      {[&] { ax_const_d(ax.x, 1.5); },
       "KIV bug: ax-general (ax_const_d): floating point not supported yet"},
      {[&] { read_const(ax.x, ax.x->len - 1, 2); },
       "KIV bug: ax-general (read_const): incomplete constant"},
  };
  for (const auto &e : errors)
    EXPECT_EQ(capture(e.f).error, e.message);
  // The failed emitters appended nothing.
  EXPECT_EQ(ax.x->len, 12);
}

// The second add needs 2 bytes, and doubling 1 gives them. The three-byte constant then needs 2 +
// 3 = 5, more than the doubled 4, so the size becomes 5 + 10 = 15.
TEST_F(AxGeneral, BufferGrowsByDoublingOrToWhatIsNeededPlusTen)
{
  Ax ax;
  EXPECT_EQ(ax.x->size, 1);
  ax_simple(ax.x, aop_add);
  EXPECT_EQ(ax.x->size, 1);
  ax_simple(ax.x, aop_add);
  EXPECT_EQ(ax.x->size, 2);
  ax_put_big_endian(ax.x, 0x010203, 3);
  EXPECT_EQ(ax.x->size, 15);
  EXPECT_EQ(ax.code(), (bytes{2, 2, 1, 2, 3}));
}

TEST_F(AxGeneral, ListingShowsOffsetsNamesOperandsAndBadBytes)
{
  EXPECT_EQ(listing({0x22, 0x05, 0x27}), "  0  const8 5\n  2  end\n");
  EXPECT_EQ(listing({0x22}), "  0  <incomplete opcode const8>\n");
  // A bad opcode has no known operand length, so the listing moves on by a single byte and still
  // decodes the end that follows.
  EXPECT_EQ(listing({0x2c, 0x27}), "  0  <bad opcode 2c>\n  1  end\n");
  EXPECT_EQ(listing({0x31, 0xff}), "  0  <bad opcode 31>\n  1  <bad opcode ff>\n");
  // Operands are signed 64-bit decimals of their big-endian bytes.
  EXPECT_EQ(listing({0x25, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}), "  0  const64 -2\n");
  EXPECT_EQ(listing({0x24, 0xff, 0xff, 0xff, 0xff}), "  0  const32 4294967295\n");
}

TEST_F(AxGeneral, AnalysisOfHeightsMasksAndFlaws)
{
  bytes mask;
  ax_requirements r = analyse({}, &mask);
  EXPECT_EQ(r.flaw, 0);
  EXPECT_EQ(r.max_height, 0);
  EXPECT_EQ(r.final_height, 0);
  EXPECT_EQ(mask, bytes{0});

  // Register 9 is bit 1 of mask byte 1, hence 00 02: the lowest registers are in the first byte.
  r = analyse({0x26, 0x00, 0x09}, &mask);
  EXPECT_EQ(r.flaw, 0);
  EXPECT_EQ(r.max_height, 1);
  EXPECT_EQ(r.final_height, 1);
  EXPECT_EQ(mask, (bytes{0x00, 0x02}));

  r = analyse({0x29});
  EXPECT_EQ(r.flaw, 0);
  // Taking a value from an empty stack is no flaw; it shows as a negative minimum height, which
  // the caller has to check for itself.
  EXPECT_EQ(r.min_height, -1);

  // const8 0, ref32, trace_quick: the widest access is 32 bits.
  r = analyse({0x22, 0x00, 0x0d, 4, 0x19, 0x29, 0x27});
  EXPECT_EQ(r.flaw, 0);
  EXPECT_EQ(r.max_data_size, 32);

  // Each sequence breaks one rule, and jump targets are absolute offsets. In the last, if_goto at
  // 2 leaves height 0 and jumps to 7, while the path that falls through pushes const8 2 and
  // arrives at 7 with height 1.
  struct {
    bytes code;
    int flaw;
  } flaws[] = {
      {{0x2c}, agent_flaw_bad_instruction},
      {{0x22}, agent_flaw_incomplete_instruction},
      {{0x21, 0x00, 0x03}, agent_flaw_bad_jump},                // to the length
      {{0x21, 0x00, 0x04, 0x27, 0x27}, agent_flaw_hole},        // offset 3 unreachable
      {{0x22, 0, 0x20, 0x00, 0x01, 0x27}, agent_flaw_bad_jump}, // into an operand
      {{0x22, 1, 0x20, 0x00, 0x07, 0x22, 2, 0x27}, agent_flaw_height_mismatch},
  };
  for (const auto &f : flaws) {
    bytes m;
    r = analyse(f.code, &m);
    EXPECT_EQ(r.flaw, f.flaw);
    EXPECT_EQ(r.reg_mask, nullptr);
    EXPECT_TRUE(m.empty());
  }

  // Two conditional jumps to one target, each reached at the same height.
  r = analyse({0x22, 1, 0x20, 0x00, 0x0a, 0x22, 1, 0x20, 0x00, 0x0a, 0x27});
  // The jumps at 2 and 7 both go to the end at 10. Each pops the constant pushed just before it,
  // so all paths arrive there with height 0.
  EXPECT_EQ(r.flaw, 0);
  EXPECT_EQ(r.final_height, 0);
}

} // namespace
