// Symbols and registers as values: every address class read with and
// without a frame, registers gathered into one value, and the address of
// a variable.  Frames come from a small stand-in installed in the value
// code's frame slots.

#include <gtest/gtest.h>

#include <map>

#include "debugger/symbols/block.h"
#include "debugger/symbols/symtab.h"
#include "tests/values/values_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// One register as a frame sees it.
struct fake_reg {
  // Stored by fake_register as a four-byte integer in target byte order.
  uint32_t bits;
  // The LVAL_ kind reported for the register; LVAL_NONE says that the frame has no place for it.
  int lval;
  CORE_ADDR addr;
  // Read by fake_cached alone: fake_register still delivers the bits of an unavailable register.
  bool available;
};

// Looked up with operator[], so asking for a register that no test set adds an all-zero entry,
// which counts as unavailable.
std::map<int, fake_reg> fake_regs;
CORE_ADDR fake_args_base, fake_locals_base;
// An opaque token. The fakes test it for null or ignore it and never dereference it, so the
// address need not be mapped.
frame_info *const the_frame = reinterpret_cast<frame_info *>(0x1234);
bool have_frame;

// Serves as both the selected and the current frame, so have_frame switches the two together.
frame_info *fake_selected(void)
{
  return have_frame ? the_frame : nullptr;
}

// Every non-null frame gets the same id. stack_addr_p has to be set along with stack_addr, as it
// marks the address as present; a null frame keeps null_frame_id.
frame_id fake_id(frame_info *frame)
{
  frame_id id = null_frame_id;
  if (frame) {
    id.stack_addr = 0x8000;
    id.stack_addr_p = 1;
  }
  return id;
}

// Answers from fake_regs whatever the frame, and reports the register as its own real register.
// bufferp must have room for four bytes, as it is written on every call.
void fake_register(frame_info *, int regnum, int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                   int *realnump, void *bufferp)
{
  const fake_reg &r = fake_regs[regnum];
  *optimizedp = 0;
  *lvalp = r.lval;
  *addrp = r.addr;
  *realnump = regnum;
  store_unsigned_integer(bufferp, 4, r.bits);
}

// Returns 1 for a register whose value can be had and -1 for one that cannot; the -1 is what makes
// the value readers return null in the tests below.
int fake_cached(int regnum)
{
  return fake_regs[regnum].available ? 1 : -1;
}

CORE_ADDR fake_args(frame_info *)
{
  return fake_args_base;
}

CORE_ADDR fake_locals(frame_info *)
{
  return fake_locals_base;
}

// Every register a 4-byte int, as the i386 general registers are.
type *int_register(kivarch *, int)
{
  return builtin_type_int;
}

// Swaps the frame hooks and the architecture's register type for the fakes around each test. Both
// are global state shared with other tests, so whatever SetUp replaces TearDown has to put back.
class SymVarTest : public ValuesTest {
 protected:
  void SetUp() override
  {
    ValuesTest::SetUp();
    // The whole hook table is copied before any slot changes, so one assignment in TearDown
    // restores it, including slots that no fake replaces.
    saved_ = value_frames;
    value_frames.safe_selected_frame = fake_selected;
    value_frames.current_frame = fake_selected;
    value_frames.get_frame_id = fake_id;
    value_frames.frame_register = fake_register;
    value_frames.register_cached = fake_cached;
    value_frames.frame_args_address = fake_args;
    value_frames.frame_locals_address = fake_locals;
    fake_regs.clear();
    // Each register holds a different number, 0x100 * (i + 1), so a result shows which register it
    // came from: register 0 gives 0x100, register 2 gives 0x300.
    for (int i = 0; i < 8; i++)
      fake_regs[i] = {static_cast<uint32_t>(0x100 * (i + 1)), LVAL_REGISTER,
                      static_cast<CORE_ADDR>(i), true};
    saved_register_type_ = current_kivarch->register_type;
    current_kivarch->register_type = int_register;
    fake_args_base = 0x3000;
    fake_locals_base = 0x2000;
    // A global that outlives the test, so it is reset here; tests that need a frame turn it on
    // themselves.
    have_frame = false;
  }

  void TearDown() override
  {
    value_frames = saved_;
    current_kivarch->register_type = saved_register_type_;
    ValuesTest::TearDown();
  }

  // The symbol belongs to syms_ and lives as long as the fixture. NAME is kept by pointer, not
  // copied, so it must outlive the symbol. VAL is a constant, address, offset or register number,
  // depending on ACLASS.
  symbol *make_symbol(const char *name, int aclass, type *t, long val)
  {
    syms_.emplace_back(new symbol{});
    symbol *sym = syms_.back().get();
    sym->ginfo.name = const_cast<char *>(name);
    sym->ginfo.value.ivalue = val;
    sym->ginfo.aclass = static_cast<unsigned>(aclass);
    sym->ginfo.domain = DOMAIN_VAR;
    sym->type = t;
    return sym;
  }

 private:
  value_frame_hooks saved_;
  kivarch_register_type_ftype *saved_register_type_ = nullptr;
  // Held through unique_ptr so that symbols already handed out stay where they are when the vector
  // grows.
  std::vector<std::unique_ptr<symbol>> syms_;
};

TEST_F(SymVarTest, RegistersGatheredIntoOneValue)
{
  have_frame = true;
  // The generic gathering of consecutive registers; the i386 rule of
  // register pairs (eax:edx) needs real frames.
  kivarch_convert_register_p_ftype *saved_convert = current_kivarch->convert_register_p;
  set_kivarch_convert_register_p(current_kivarch, generic_convert_register_p);
  // Restores the hook from a destructor, so it also happens when a failed ASSERT leaves the test
  // early.
  struct restore_convert {
    kivarch_convert_register_p_ftype *fn;
    ~restore_convert() { set_kivarch_convert_register_p(current_kivarch, fn); }
  } restore{saved_convert};
  // Where the two halves live decides the kind of the whole: both in registers, a register value;
  // both in memory and adjacent (0x7000 and 0x7004), plain memory; mixed, or with a gap (0x7000
  // and 0x7010), a value tied to the frame's registers.
  struct row {
    int lval0, lval1;
    CORE_ADDR addr0, addr1;
    int want_lval;
  } rows[] = {
      {LVAL_REGISTER, LVAL_REGISTER, 0, 1, LVAL_REGISTER},
      {LVAL_REGISTER, LVAL_MEMORY, 0, 0x7004, LVAL_REGISTER_IN_FRAME},
      {LVAL_MEMORY, LVAL_MEMORY, 0x7000, 0x7004, LVAL_MEMORY},
      {LVAL_MEMORY, LVAL_MEMORY, 0x7000, 0x7010, LVAL_REGISTER_IN_FRAME},
  };
  for (const row &r : rows) {
    fake_regs[0].lval = r.lval0;
    fake_regs[0].addr = r.addr0;
    fake_regs[1].lval = r.lval1;
    fake_regs[1].addr = r.addr1;
    value *v = value_from_register(builtin_type_long_long, 0, the_frame);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(VALUE_LVAL(v), r.want_lval) << r.lval0 << " " << r.lval1;
    // Register 0 supplies the low half and register 1 the high half: 0x100 + (0x200 << 32).
    EXPECT_EQ(static_cast<ULONGEST>(value_as_long(v)), 0x0000020000000100ULL);
    if (r.want_lval == LVAL_MEMORY) {
      EXPECT_EQ(VALUE_ADDRESS(v), 0x7000u);
    }
    // Such a value has no single address, so it must remember its first register and its frame.
    if (r.want_lval == LVAL_REGISTER_IN_FRAME) {
      EXPECT_EQ(VALUE_FRAME_REGNUM(v), 0);
      EXPECT_TRUE(frame_id_eq(VALUE_FRAME_ID(v), fake_id(the_frame)));
    }
  }
  // Register 0 is still available, but one missing part is enough to leave the whole value null.
  fake_regs[1].available = false;
  EXPECT_EQ(value_from_register(builtin_type_long_long, 0, the_frame), nullptr);
  EXPECT_EQ(value_of_register(1, the_frame), nullptr);
  value *r2 = value_of_register(2, the_frame);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(value_as_long(r2), 0x300);
  EXPECT_EQ(VALUE_REGNO(r2), 2);
}

TEST_F(SymVarTest, RegisterValuesWithNoPlaceAreErrors)
{
  // A frame that computes its registers rather than saving them (a
  // caller's stack pointer is its frame's address), and a value longer
  // than every register from its own to the last (a damaged type): each
  // is an error for that variable.
  have_frame = true;
  kivarch_convert_register_p_ftype *saved_convert = current_kivarch->convert_register_p;
  set_kivarch_convert_register_p(current_kivarch, generic_convert_register_p);
  struct restore_convert {
    kivarch_convert_register_p_ftype *fn;
    ~restore_convert() { set_kivarch_convert_register_p(current_kivarch, fn); }
  } restore{saved_convert};
  // Register 4 is $esp on the i386, the name expected in the messages.
  fake_regs[4].lval = LVAL_NONE;
  EXPECT_EQ(error_of([&] { value_from_register(builtin_type_int, 4, the_frame); }),
            "Register $esp is not stored anywhere in this frame.");
  // The same error must come through when a variable's symbol leads to the register.
  symbol *sp_var = make_symbol("sp_var", LOC_IN_REGISTER, builtin_type_int, 4);
  EXPECT_EQ(error_of([&] { read_var_value(sp_var, the_frame); }),
            "Register $esp is not stored anywhere in this frame.");

  // Pseudo registers count too, so the limit is the end of the full register numbering. The loop
  // also replaces the LVAL_NONE entry of register 4, which would otherwise raise the earlier
  // error.
  int nregs = kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch);
  for (int i = 0; i < nregs; i++)
    fake_regs[i] = {0, LVAL_REGISTER, static_cast<CORE_ADDR>(i), true};
  // Bounds are inclusive: 0 to 999 is 1000 ints, hence the 4000 bytes in the message.
  type *range = create_range_type(nullptr, builtin_type_int, 0, 999);
  type *big = create_array_type(nullptr, builtin_type_int, range);
  EXPECT_EQ(error_of([&] { value_from_register(big, 0, the_frame); }),
            "A value of 4000 bytes does not fit in the registers from $eax on.");
  // What the registers from the first one hold is still a value.
  type *fits = create_array_type(nullptr, builtin_type_int,
                                 create_range_type(nullptr, builtin_type_int, 0, nregs - 1));
  // Exactly at the limit: nregs ints of four bytes fill every register from 0 to the last.
  value *all = value_from_register(fits, 0, the_frame);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(VALUE_LVAL(all), LVAL_REGISTER);
}

TEST_F(SymVarTest, AddressClasses)
{
  // Little-endian words: the int 7 at 0x1000 and the pointer 0x4000 at 0x1004.
  serve(0x1000, {7, 0, 0, 0, 0x00, 0x40, 0, 0});
  // The 9 lies at 0x2008, reached as offset 8 from the locals base or from the base register.
  serve(0x2000, {0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0});
  // The argument slot at 0x3004 holds the pointer 0x4000, which the reference argument follows.
  serve(0x3000, {0, 0, 0, 0, 0x00, 0x40, 0, 0});
  serve(0x4000, {0x55, 0, 0, 0});
  static unsigned char const_bytes[] = {1, 2, 3, 4};

  type *i = builtin_type_int;
  struct row {
    int aclass;
    long val;
    bool frame;
    const char *error; // or ""
    bool null;         // no value in this context
    int lval;
    // Compared only for rows that yield a plain value; null, error, reference and indirect rows
    // are checked in other ways.
    LONGEST want;
  } rows[] = {
      {LOC_CONSTANT, 42, false, "", false, LVAL_NONE, 42},
      {LOC_STATIC, 0x1000, false, "", false, LVAL_MEMORY, 7},
      {LOC_LOCAL, 8, false, "", true, 0, 0},
      {LOC_LOCAL, 8, true, "", false, LVAL_MEMORY, 9},
      {LOC_FRAME_ARGUMENT, 8, true, "", false, LVAL_MEMORY, 9},
      {LOC_ARGUMENT, 4, false, "", true, 0, 0},
      {LOC_ARGUMENT, 0, true, "", false, LVAL_MEMORY, 0},
      {LOC_REF_ARG, 4, true, "", false, LVAL_MEMORY, 0x4000},
      {LOC_IN_REGISTER, 3, true, "", false, LVAL_REGISTER, 0x400},
      {LOC_IN_REGISTER, 3, false, "", true, 0, 0},
      {LOC_REGPARM_ADDR, 4, true, "", false, LVAL_MEMORY, 0x4000},
      {LOC_BASEREG, 8, true, "", false, LVAL_MEMORY, 9},
      {LOC_TYPE_NAME, 0, false, "Cannot look up value of a typedef", false, 0, 0},
      {LOC_UNDEFINED, 0, false, "Cannot look up value of a botched symbol.", false, 0, 0},
      // A damaged file's function read without its code.
      {LOC_FUNCTION_BLOCK, 0, false, "Function \"v\" has no code.", false, 0, 0},
      {LOC_INDIRECT_STATIC, 0x1004, false, "", false, LVAL_MEMORY, 0},
      {LOC_UNRESOLVED, 0, false, "", true, 0, 0},
  };
  // Register 3 holds a variable itself, register 4 the address of one, and register 5 the base for
  // LOC_BASEREG: 0x2000 + 8 finds the 9.
  fake_regs[3].bits = 0x400;
  fake_regs[4].bits = 0x4000;
  fake_regs[5].bits = 0x2000;
  for (const row &r : rows) {
    // read_var_value is given a null frame below, so the selected frame decides whether a
    // frame-bound class can be read.
    have_frame = r.frame;
    symbol *sym = make_symbol("v", r.aclass, i, r.val);
    sym->aux_value.basereg = 5;
    value *v = nullptr;
    std::string message = error_of([&] { v = read_var_value(sym, nullptr); });
    EXPECT_EQ(message, r.error) << r.aclass;
    if (*r.error)
      continue;
    if (r.null) {
      EXPECT_EQ(v, nullptr) << r.aclass;
      continue;
    }
    // Reported without ASSERT, so that the remaining rows still run.
    if (v == nullptr) {
      ADD_FAILURE() << "no value for class " << r.aclass;
      continue;
    }
    EXPECT_EQ(VALUE_LVAL(v), r.lval) << r.aclass;
    if (r.aclass == LOC_INDIRECT_STATIC) {
      // The pointer at 0x1004 holds 0x4000.
      EXPECT_EQ(VALUE_ADDRESS(v), 0x4000u);
      EXPECT_EQ(value_as_long(v), 0x55);
    } else if (r.aclass == LOC_REF_ARG || r.aclass == LOC_REGPARM_ADDR) {
      // Only the address is compared: 0x4000 comes from the argument slot at 0x3004 for
      // LOC_REF_ARG and from register 4 for LOC_REGPARM_ADDR.
      EXPECT_EQ(VALUE_ADDRESS(v), 0x4000u);
    } else {
      EXPECT_EQ(value_as_long(v), r.want) << r.aclass;
    }
  }

  have_frame = false;
  symbol *bytes_sym = make_symbol("b", LOC_CONST_BYTES, i, 0);
  // The bytes are found through the symbol rather than in target memory; the lowest comes first,
  // so 1, 2, 3, 4 reads as 0x04030201.
  bytes_sym->ginfo.value.bytes = const_bytes;
  EXPECT_EQ(value_as_long(read_var_value(bytes_sym, nullptr)), 0x04030201);
  // An optimized-out variable still yields a value, flagged as such, instead of null or an error.
  value *gone = read_var_value(make_symbol("o", LOC_OPTIMIZED_AWAY, i, 0), nullptr);
  EXPECT_TRUE(VALUE_OPTIMIZED_OUT(gone));
}

// Nothing is served here, so the test target is not pushed; AddressClasses reads the same class
// successfully once it is.
TEST_F(SymVarTest, IndirectStaticsNeedARunningProgram)
{
  symbol *sym = make_symbol("ind", LOC_INDIRECT_STATIC, builtin_type_int, 0x1000);
  EXPECT_EQ(error_of([&] { read_var_value(sym, nullptr); }),
            "Attempt to access variable defined in different shared object or load module when\n"
            "addresses have not been bound by the dynamic loader. Try again when executable is "
            "running.");
}

TEST_F(SymVarTest, WhichClassesNeedAFrame)
{
  // Whatever lives in a register, on the stack or in thread-local storage depends on a frame;
  // constants, fixed addresses and names do not.
  int needs[] = {LOC_IN_REGISTER,        LOC_ARGUMENT,     LOC_REF_ARG,
                 LOC_REG_ARGUMENT,       LOC_REGPARM_ADDR, LOC_LOCAL,
                 LOC_FRAME_ARGUMENT,     LOC_BASEREG,      LOC_BASEREG_ARGUMENT,
                 LOC_THREAD_LOCAL_STATIC};
  int none[] = {LOC_UNDEFINED,      LOC_CONSTANT,       LOC_STATIC,      LOC_TYPE_NAME,
                LOC_CODE_LABEL,     LOC_FUNCTION_BLOCK, LOC_CONST_BYTES, LOC_UNRESOLVED,
                LOC_OPTIMIZED_AWAY, LOC_INDIRECT_STATIC};
  for (int c : needs)
    EXPECT_EQ(symbol_read_needs_frame(make_symbol("n", c, builtin_type_int, 0)), 1) << c;
  for (int c : none)
    EXPECT_EQ(symbol_read_needs_frame(make_symbol("n", c, builtin_type_int, 0)), 0) << c;
}

TEST_F(SymVarTest, AddressesOfVariables)
{
  // No memory is served at 0x1000: taking the address must work without reading the variable's
  // contents.
  symbol *stat = make_symbol("s", LOC_STATIC, builtin_type_int, 0x1000);
  value *p = locate_var_value(stat, nullptr);
  EXPECT_EQ(TYPE_CODE(VALUE_TYPE(p)), TYPE_CODE_PTR);
  EXPECT_EQ(value_as_address(p), 0x1000u);

  // With no frame a local has no value, so there is no address to give either.
  symbol *local = make_symbol("loc", LOC_LOCAL, builtin_type_int, 4);
  EXPECT_EQ(error_of([&] { locate_var_value(local, nullptr); }), "Address of \"loc\" is unknown.");

  have_frame = true;
  symbol *reg = make_symbol("r", LOC_IN_REGISTER, builtin_type_int, 0);
  EXPECT_EQ(error_of([&] { locate_var_value(reg, nullptr); }),
            "Address requested for identifier \"r\" which is in register $eax");
  symbol *constant = make_symbol("k", LOC_CONSTANT, builtin_type_int, 3);
  EXPECT_EQ(error_of([&] { locate_var_value(constant, nullptr); }),
            "Can't take address of \"k\" which isn't an lvalue.");

  // A variable of a block that no frame runs.
  block b{};
  // have_frame is still true, which shows that a selected frame is not enough: it has to be
  // running the given block.
  b.function = make_symbol("f", LOC_FUNCTION_BLOCK, builtin_type_int, 0);
  EXPECT_EQ(error_of([&] { value_of_variable(local, &b); }),
            "No frame is currently executing in block f.");
  // Without a function the block has no name for the message, so the wording changes.
  b.function = nullptr;
  EXPECT_EQ(error_of([&] { value_of_variable(local, &b); }),
            "No frame is currently executing in specified block");
  have_frame = false;
  EXPECT_EQ(error_of([&] { value_of_variable(local, nullptr); }),
            "Address of symbol \"loc\" is unknown.");
  // The argument decides what a missing frame means: 0 quietly returns null, 1 raises the error.
  EXPECT_EQ(value_of_this(0), nullptr);
  EXPECT_EQ(error_of([] { value_of_this(1); }), "no frame selected");
}

} // namespace
