// Values that live in the program's memory: string and array literals in
// a C-style language go through the program's allocation function (called
// through a stand-in for inferior calls), and the stack pushes.

#include <gtest/gtest.h>

#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "tests/values/values_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// What the stand-in call returns, and what it was asked.
CORE_ADDR malloc_result;
std::vector<LONGEST> malloc_requests;
CORE_ADDR called_at;

value *fake_call(value *function, int nargs, value **args)
{
  called_at = value_as_address(function);
  EXPECT_EQ(nargs, 1);
  malloc_requests.push_back(value_as_long(args[0]));
  return value_from_pointer(lookup_pointer_type(builtin_type_char), malloc_result);
}

class InferiorTest : public ValuesTest {
 protected:
  void SetUp() override
  {
    ValuesTest::SetUp();
    saved_call_ = value_target.call_function_by_hand;
    value_target.call_function_by_hand = fake_call;
    malloc_requests.clear();
    called_at = 0;
    malloc_result = 0x9000;
  }
  void TearDown() override
  {
    value_target.call_function_by_hand = saved_call_;
    if (objf_)
      free_objfile(objf_);
    ValuesTest::TearDown();
  }

  // Gives the program a "malloc" at ADDR.
  void have_malloc(CORE_ADDR addr)
  {
    objf_ = allocate_objfile(nullptr, 0);
    init_minimal_symbol_collection();
    cleanup *back_to = make_cleanup_discard_minimal_symbols();
    prim_record_minimal_symbol_and_info("malloc", addr, MSYM_TEXT, nullptr, -1, nullptr, objf_);
    install_minimal_symbols(objf_);
    do_cleanups(back_to);
  }

  static bytes memory_at(CORE_ADDR addr, int len)
  {
    bytes b(static_cast<size_t>(len));
    EXPECT_EQ(target_read_memory(addr, b.data(), len), 0);
    return b;
  }

 private:
  value *(*saved_call_)(value *, int, value **) = nullptr;
  objfile *objf_ = nullptr;
};

TEST_F(InferiorTest, StringLiteralsArePlacedInTheProgram)
{
  serve(0x9000, bytes(16, 0xee));
  EXPECT_EQ(error_of([] { value_string("hi", 2); }),
            "evaluation of this expression requires the program to have a function \"malloc\".");
  have_malloc(0x8040);
  value *s = nullptr;
  ASSERT_EQ(error_of([&] { s = value_string("hi!", 3); }), "");
  EXPECT_EQ(called_at, 0x8040u);
  EXPECT_EQ(malloc_requests, std::vector<LONGEST>({3}));
  EXPECT_EQ(VALUE_LVAL(s), LVAL_MEMORY);
  EXPECT_EQ(VALUE_ADDRESS(s), 0x9000u);
  EXPECT_TRUE(VALUE_LAZY(s));
  EXPECT_EQ(memory_at(0x9000, 4), bytes({'h', 'i', '!', 0xee}));
  EXPECT_EQ(TYPE_CODE(VALUE_TYPE(s)), TYPE_CODE_STRING);

  value *elems[2] = {value_from_longest(builtin_type_short, 0x102),
                     value_from_longest(builtin_type_short, 0x304)};
  malloc_result = 0x9008;
  value *arr = value_array(0, 1, elems);
  EXPECT_EQ(malloc_requests.back(), 4);
  EXPECT_EQ(memory_at(0x9008, 4), bytes({2, 1, 4, 3}));
  EXPECT_EQ(value_as_long(value_subscript(arr, value_from_longest(builtin_type_int, 1))), 0x304);

  // A null result from the allocation function.
  malloc_result = 0;
  EXPECT_EQ(error_of([] { value_string("x", 1); }),
            "No memory available to program: call to malloc failed");
  unpush_target(&test_target_ops);
  EXPECT_EQ(error_of([] { value_string("x", 1); }),
            "No memory available to program now: you need to start the target first");
}

TEST_F(InferiorTest, StackPushesGrowDown)
{
  serve(0x7000, bytes(32, 0));
  CORE_ADDR sp = push_word(0x7010, 0x11223344);
  EXPECT_EQ(sp, 0x700cu);
  EXPECT_EQ(memory_at(0x700c, 4), bytes({0x44, 0x33, 0x22, 0x11}));
  const unsigned char data[] = {1, 2, 3};
  sp = push_bytes(sp, data, 3);
  EXPECT_EQ(sp, 0x7009u);
  EXPECT_EQ(memory_at(0x7009, 3), bytes({1, 2, 3}));
}

} // namespace
