// Calls into the program, the parts that do not run it: how arguments are
// converted for a call, where a function value's code starts and what it
// returns, and the dummy-frame stack with its unwinder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/targets/frame/dummy-frame.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/run/infcall.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/values/valops.h"
#include "tests/i386/i386-fixture.h"

namespace {

class InfcallTest : public I386Test {
 protected:
  static void SetUpTestSuite()
  {
    // The dummy-frame unwinder must be in place before the architecture's
    // unwinder table is made.
    _initialize_dummy_frame();
    _initialize_infcall();
  }

  void TearDown() override
  {
    coerce_float_to_double_p = 1;
    I386Test::TearDown();
  }
};

struct coerce_case {
  const char *what;
  type **arg_type;
  type **param_type; // null: no declared parameter
  int prototyped;
  int coerce_flag;
  type **expected;
};

TEST_F(InfcallTest, ArgumentsArePromotedAsACallPassesThem)
{
  const coerce_case cases[] = {
      {"short to int", &builtin_type_short, nullptr, 0, 1, &builtin_type_int},
      {"char to int", &builtin_type_char, nullptr, 1, 1, &builtin_type_int},
      {"short param", &builtin_type_int, &builtin_type_short, 1, 1, &builtin_type_int},
      {"int stays", &builtin_type_int, nullptr, 0, 1, &builtin_type_int},
      {"float unprototyped", &builtin_type_float, nullptr, 0, 1, &builtin_type_double},
      {"float unprototyped, no coercion", &builtin_type_float, nullptr, 0, 0, &builtin_type_float},
      {"float prototyped", &builtin_type_float, &builtin_type_float, 1, 1, &builtin_type_float},
      {"double stays", &builtin_type_double, nullptr, 0, 1, &builtin_type_double},
      {"long double unprototyped", &builtin_type_long_double, nullptr, 0, 1,
       &builtin_type_long_double},
      {"int to declared double", &builtin_type_int, &builtin_type_double, 1, 1,
       &builtin_type_double},
  };
  for (const coerce_case &c : cases) {
    coerce_float_to_double_p = c.coerce_flag;
    value *arg = TYPE_CODE(*c.arg_type) == TYPE_CODE_FLT ? value_from_double(*c.arg_type, 2.5)
                                                         : value_from_longest(*c.arg_type, 7);
    value *out = coerce_call_argument(arg, c.param_type ? *c.param_type : nullptr, c.prototyped);
    EXPECT_EQ(VALUE_TYPE(out), *c.expected) << c.what;
    if (TYPE_CODE(*c.arg_type) == TYPE_CODE_FLT) {
      EXPECT_EQ(value_as_double(out), 2.5) << c.what;
    } else {
      EXPECT_EQ(value_as_long(out), 7) << c.what;
    }
  }
}

TEST_F(InfcallTest, FunctionsAndArraysArePassedAsPointers)
{
  push_test_target();
  test_target_add_memory(0x9000, std::vector<unsigned char>(64, 0x11));

  type *ftype = lookup_function_type(builtin_type_int);
  value *fn = value_at_lazy(ftype, 0x9000, nullptr);
  value *out = coerce_call_argument(fn, nullptr, 1);
  ASSERT_EQ(TYPE_CODE(VALUE_TYPE(out)), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(VALUE_TYPE(out)), ftype);
  EXPECT_EQ(value_as_address(out), 0x9000u);

  // A reference parameter is given the object's address.
  type *ref = lookup_reference_type(builtin_type_int);
  out = coerce_call_argument(value_at_lazy(builtin_type_int, 0x9020, nullptr), ref, 1);
  EXPECT_EQ(VALUE_TYPE(out), ref);
  EXPECT_EQ(extract_unsigned_integer(VALUE_CONTENTS(out), 4), 0x9020u);

  type *range = create_range_type(nullptr, builtin_type_int, 0, 3);
  type *array = create_array_type(nullptr, builtin_type_int, range);
  value *arr = value_at_lazy(array, 0x9010, nullptr);
  out = coerce_call_argument(arr, nullptr, 1);
  ASSERT_EQ(TYPE_CODE(VALUE_TYPE(out)), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(VALUE_TYPE(out)), builtin_type_int);
  EXPECT_EQ(value_as_address(out), 0x9010u);
}

TEST_F(InfcallTest, FunctionAddressAndReturnTypeByKindOfValue)
{
  push_test_target();
  std::vector<unsigned char> mem(64, 0);
  // A function pointer stored at 0x9020 that points to 0x9040.
  mem[0x20] = 0x40;
  mem[0x21] = 0x90;
  test_target_add_memory(0x9000, mem);

  type *ret_double = lookup_function_type(builtin_type_double);
  type *rtype = nullptr;

  // A function: its own address, its declared return type.
  EXPECT_EQ(find_function_addr(value_at_lazy(ret_double, 0x9000, nullptr), &rtype), 0x9000u);
  EXPECT_EQ(rtype, builtin_type_double);

  // A pointer to a function: the pointer's value.
  value *fp = value_at_lazy(lookup_pointer_type(ret_double), 0x9020, nullptr);
  EXPECT_EQ(find_function_addr(fp, &rtype), 0x9040u);
  EXPECT_EQ(rtype, builtin_type_double);

  // A pointer to data called anyway: its value, returning int.
  value *dp = value_at_lazy(lookup_pointer_type(builtin_type_char), 0x9020, nullptr);
  EXPECT_EQ(find_function_addr(dp, &rtype), 0x9040u);
  EXPECT_EQ(rtype, builtin_type_int);

  // A symbol without debugging information has type char: its address.
  EXPECT_EQ(find_function_addr(value_at_lazy(builtin_type_char, 0x9008, nullptr), &rtype), 0x9008u);
  EXPECT_EQ(rtype, builtin_type_int);

  // Any other integer is the address itself.
  EXPECT_EQ(find_function_addr(value_from_longest(builtin_type_int, 0x1234), &rtype), 0x1234u);
  EXPECT_EQ(rtype, builtin_type_int);

  // Anything else cannot be called.
  EXPECT_EQ(
      error_of([] { find_function_addr(value_from_double(builtin_type_double, 1), nullptr); }),
      "Invalid data type for function to be called.");
}

TEST_F(InfcallTest, CallsNeedARunningProgram)
{
  value *fn = value_from_longest(builtin_type_int, 0x1234);
  EXPECT_EQ(error_of([fn] { call_function_by_hand(fn, 0, nullptr); }),
            "You can't do that without a process to debug.");
  // Expressions reach the same routine.
  EXPECT_EQ(value_target.call_function_by_hand, &call_function_by_hand);
}

// Stack addresses at and above this one are used by no test but as the
// base entry that makes the earlier tests' entries stale.
const CORE_ADDR dummy_base = 0xfff00000;

// Pushes an entry with id (SP, PC) and a copy of the current registers.
void push_dummy(CORE_ADDR sp, CORE_ADDR pc)
{
  frame_id id = frame_id_build(sp, pc);
  dummy_frame_push(regcache_xmalloc(current_kivarch), &id);
}

TEST_F(InfcallTest, DummyFrameStackDropsStaleEntriesAndKnowsItsBreakpoints)
{
  // Every entry inner (lower on this downward stack) than a new one is
  // left over from an abandoned call and goes.
  push_dummy(dummy_base, 0x100);
  int base = dummy_frame_count();

  push_dummy(0x8000, 0x1000);
  push_dummy(0x7000, 0x2000); // a nested call, inner than the first
  EXPECT_EQ(dummy_frame_count(), base + 2);
  push_dummy(0x9000, 0x3000); // the two calls were abandoned
  EXPECT_EQ(dummy_frame_count(), base + 1);
  EXPECT_FALSE(deprecated_pc_in_call_dummy(0x1000));
  EXPECT_FALSE(deprecated_pc_in_call_dummy(0x2000));

  // A return breakpoint is recognised at its address and at the pc a trap
  // leaves behind it (one byte on i386), not beyond.
  const struct {
    CORE_ADDR pc;
    int in;
  } pcs[] = {{0x2fff, 0}, {0x3000, 1}, {0x3001, 1}, {0x3002, 0}};
  for (const auto &p : pcs)
    EXPECT_EQ(deprecated_pc_in_call_dummy(p.pc), p.in) << std::hex << p.pc;

  // Two calls in the same frame (same stack address) both stay.
  push_dummy(0x9000, 0x4000);
  EXPECT_EQ(dummy_frame_count(), base + 2);
  EXPECT_TRUE(deprecated_pc_in_call_dummy(0x3000));
  EXPECT_TRUE(deprecated_pc_in_call_dummy(0x4001));
}

TEST_F(InfcallTest, UnwindingThroughADummyFrameGivesTheCallersRegisters)
{
  push_test_target();
  test_target_add_memory(0x6000, std::vector<unsigned char>(0x100, 0x90));
  test_target_add_memory(0x6e00, std::vector<unsigned char>(0x400, 0));

  // The caller's registers, saved as the call saves them.
  test_target_set_register(I386_EIP_REGNUM, 0x6080);
  test_target_set_register(I386_ESP_REGNUM, 0x7000);
  test_target_set_register(I386_EBP_REGNUM, 0x7100);
  registers_changed();
  flush_cached_frames();
  regcache *saved = frame_save_as_regcache(get_current_frame());

  // Stopped at the return breakpoint 0x6000 with the frame pointer the
  // call set up: the dummy frame's id is (ebp + 8, pc).
  test_target_set_register(I386_EIP_REGNUM, 0x6000);
  test_target_set_register(I386_ESP_REGNUM, 0x6f04);
  test_target_set_register(I386_EBP_REGNUM, 0x6f00);
  registers_changed();
  flush_cached_frames();
  frame_id id = frame_id_build(0x6f08, 0x6000);
  dummy_frame_push(saved, &id);

  frame_info *frame = get_current_frame();
  EXPECT_EQ(get_frame_type(frame), DUMMY_FRAME);
  EXPECT_TRUE(frame_id_eq(get_frame_id(frame), id));
  EXPECT_EQ(frame_unwind_register_unsigned(frame, I386_EIP_REGNUM), 0x6080u);
  EXPECT_EQ(frame_unwind_register_unsigned(frame, I386_ESP_REGNUM), 0x7000u);
  EXPECT_EQ(frame_unwind_register_unsigned(frame, I386_EBP_REGNUM), 0x7100u);

  // Anywhere else the frame is an ordinary one.
  test_target_set_register(I386_EIP_REGNUM, 0x6010);
  registers_changed();
  flush_cached_frames();
  EXPECT_NE(get_frame_type(get_current_frame()), DUMMY_FRAME);

  // Leave no entry that a later test's frames could match.
  push_dummy(dummy_base, 0x100);
}

} // namespace
