// The stabs type grammar and symbol texts, read from hand-written stab
// strings inside an open unit: every built-in negative type, ranges and
// their size rules, cross references resolved at the end of the unit,
// redefinitions with '=', texts continued over records, structures and
// classes, and damaged texts that must end in a complaint and the error
// type rather than a crash.

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/command/arch-utils.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/ada/ada-print.h"
#include "debugger/symbols/lang/c/c-typeprint.h"
#include "debugger/symbols/lang/pascal/p-lang.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stab-codes.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "tests/types/types_fixture.h"

namespace {

// The texts that continue the one being read, as the next records' names.
std::vector<std::string> continuation;
size_t continuation_next;

char *next_test_text(objfile *)
{
  if (continuation_next >= continuation.size())
    return const_cast<char *>("");
  return continuation[continuation_next++].data();
}

class StabsTypesTest : public TypesTest {
 protected:
  static void SetUpTestSuite()
  {
    if (!cp_abi_is_registered("vel-v3")) {
      // The C++ layout of the newer compilers, whose names the classes
      // below use (and the older one, for its destructor names).
      _initialize_cp_abi();
      _initialize_vel_v2_abi();
      _initialize_vel_v3_abi();
      switch_to_cp_abi("vel-v3");
    }
    TypesTest::SetUpTestSuite();
  }

  void SetUp() override
  {
    TypesTest::SetUp();
    while (object_files != nullptr)
      free_objfile(object_files);
    // The type of what cannot be read, which the debugger's start-up makes.
    if (builtin_type_error == nullptr)
      builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
    objf_ = allocate_objfile(nullptr, 0);
    objf_->deprecated_sym_stab_info = xcalloc(1, sizeof(stabs_objfile_info));
    objf_->sect_index_text = objf_->sect_index_data = 0;
    objf_->sect_index_bss = objf_->sect_index_rodata = 0;
    current_objfile = objf_;
    stabsread_new_init();
    buildsym_init();
    init_header_files();
    start_stabs();
    static char name[] = "unit.c";
    start_symtab(name, nullptr, 0x1000);
    next_symbol_text_func = next_test_text;
    // Complaints are printed, so that a failing case shows them.
    max_complaints = 1000;
    continuation.clear();
    continuation_next = 0;
  }
  void TearDown() override
  {
    cleanup_undefined_types();
    end_stabs();
    really_free_pendings(nullptr);
    free_pending_blocks();
    last_source_file = nullptr;
    current_subfile = nullptr;
    subfiles = nullptr;
    current_objfile = nullptr;
    stabs_free_objfile_info(objf_);
    free_header_files();
    while (object_files != nullptr)
      free_objfile(object_files);
    TypesTest::TearDown();
  }

  // The type of TEXT, which must be read to its end.
  type *read(const std::string &text)
  {
    texts_.push_back(text);
    char *p = texts_.back().data();
    type *t = stabs_read_type(&p, objf_);
    EXPECT_TRUE(t != nullptr) << text;
    return t;
  }

  symbol *define(const std::string &text, int stab_type = N_LSYM, CORE_ADDR value = 0)
  {
    texts_.push_back(text);
    try {
      return define_symbol(value, texts_.back().data(), 0, stab_type, objf_);
    } catch (const kiv_exception &e) {
      ADD_FAILURE() << text << ": " << e.message << err();
      return nullptr;
    }
  }

  static int complaints_of(const char *fmt) { return complaint_count(&symfile_complaints, fmt); }

  objfile *objf_ = nullptr;
  std::deque<std::string> texts_;
};

struct builtin_case {
  int number;
  int code;
  int length;
  bool is_unsigned;
  const char *name;
};

const builtin_case builtin_cases[] = {
    {-1, TYPE_CODE_INT, 4, false, "int"},
    {-2, TYPE_CODE_INT, 1, false, "char"},
    {-3, TYPE_CODE_INT, 2, false, "short"},
    {-4, TYPE_CODE_INT, 4, false, "long"},
    {-5, TYPE_CODE_INT, 1, true, "unsigned char"},
    {-6, TYPE_CODE_INT, 1, false, "signed char"},
    {-7, TYPE_CODE_INT, 2, true, "unsigned short"},
    {-8, TYPE_CODE_INT, 4, true, "unsigned int"},
    {-9, TYPE_CODE_INT, 4, true, "unsigned"},
    {-10, TYPE_CODE_INT, 4, true, "unsigned long"},
    {-11, TYPE_CODE_VOID, 1, false, "void"},
    {-12, TYPE_CODE_FLT, 4, false, "float"},
    {-13, TYPE_CODE_FLT, 8, false, "double"},
    {-14, TYPE_CODE_FLT, 8, false, "long double"},
    {-15, TYPE_CODE_INT, 4, false, "integer"},
    {-16, TYPE_CODE_BOOL, 4, true, "boolean"},
    {-17, TYPE_CODE_FLT, 4, false, "short real"},
    {-18, TYPE_CODE_FLT, 8, false, "real"},
    {-19, TYPE_CODE_ERROR, 0, false, "stringptr"},
    {-20, TYPE_CODE_CHAR, 1, true, "character"},
    {-21, TYPE_CODE_BOOL, 1, true, "logical*1"},
    {-22, TYPE_CODE_BOOL, 2, true, "logical*2"},
    {-23, TYPE_CODE_BOOL, 4, true, "logical*4"},
    {-24, TYPE_CODE_BOOL, 4, true, "logical"},
    {-25, TYPE_CODE_COMPLEX, 8, false, "complex"},
    {-26, TYPE_CODE_COMPLEX, 16, false, "double complex"},
    {-27, TYPE_CODE_INT, 1, false, "integer*1"},
    {-28, TYPE_CODE_INT, 2, false, "integer*2"},
    {-29, TYPE_CODE_INT, 4, false, "integer*4"},
    {-30, TYPE_CODE_CHAR, 2, false, "wchar"},
    {-31, TYPE_CODE_INT, 8, false, "long long"},
    {-32, TYPE_CODE_INT, 8, true, "unsigned long long"},
    {-33, TYPE_CODE_INT, 8, true, "logical*8"},
    {-34, TYPE_CODE_INT, 8, false, "integer*8"},
};

TEST_F(StabsTypesTest, EveryBuiltinNegativeType)
{
  for (const builtin_case &c : builtin_cases) {
    std::string text = std::to_string(c.number);
    type *t = read(text);
    SCOPED_TRACE(text);
    EXPECT_EQ(TYPE_CODE(t), c.code);
    EXPECT_EQ(TYPE_LENGTH(t), c.length);
    EXPECT_EQ(TYPE_UNSIGNED(t) != 0, c.is_unsigned);
    ASSERT_NE(TYPE_NAME(t), nullptr);
    EXPECT_STREQ(TYPE_NAME(t), c.name);
    // The same record each time, and also by the (0,N) form.
    EXPECT_EQ(read("(0," + text + ")"), t);
  }
  type *cplx = read("-26");
  ASSERT_NE(TYPE_TARGET_TYPE(cplx), nullptr);
  EXPECT_EQ(TYPE_LENGTH(TYPE_TARGET_TYPE(cplx)), 8);

  int before = complaints_of("Unknown builtin type %d");
  EXPECT_EQ(read("-35"), builtin_type_error);
  EXPECT_EQ(read("(0,-35)"), builtin_type_error);
  // The most negative number has no negation.
  EXPECT_EQ(read("-2147483648"), builtin_type_error);
  EXPECT_EQ(complaints_of("Unknown builtin type %d"), before + 3);
}

struct range_case {
  const char *text;
  int code;
  int length;
  int flags; // TYPE_FLAG_UNSIGNED / TYPE_FLAG_NOSIGN expected
};

TEST_F(StabsTypesTest, RangeDefinitions)
{
  const range_case cases[] = {
      {"(0,1)=r(0,1);-2147483648;2147483647;", TYPE_CODE_INT, 4, 0},
      {"(0,2)=r(0,2);0;127;", TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN},
      {"(0,3)=r(0,1);0;-1;", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED},
      {"(0,4)=r(0,1);8;0;", TYPE_CODE_FLT, 8, 0},
      {"(0,5)=r(0,5);8;0;", TYPE_CODE_COMPLEX, 16, 0},
      {"(0,6)=r(0,1);0;01777777777777777777777;", TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED},
      {"(0,7)=@s64;r(0,7);01000000000000000000000;0777777777777777777777;", TYPE_CODE_INT, 8, 0},
      {"(0,8)=r(0,1);-128;127;", TYPE_CODE_INT, 1, 0},
      {"(0,9)=r(0,1);-32768;32767;", TYPE_CODE_INT, 2, 0},
      {"(0,10)=r(0,1);0;255;", TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED},
      {"(0,11)=r(0,1);0;65535;", TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED},
      {"(0,12)=r(0,12);0;0;", TYPE_CODE_VOID, 1, 0},
      {"(0,13)=r(0,1);-8;0;", TYPE_CODE_INT, 8, 0},
      {"(0,14)=r(0,1);4;0;", TYPE_CODE_FLT, 4, 0},
      {"(0,15)=r(0,1);12;0;", TYPE_CODE_FLT, 12, 0},
      {"(0,16)=r(0,1);0;-4;", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED},
      {"(0,17)=@s64;r(0,1);8;0;", TYPE_CODE_FLT, 8, 0},
      {"(0,18)=r(0,1);3;9;", TYPE_CODE_RANGE, 4, TYPE_FLAG_UNSIGNED},
  };
  for (const range_case &c : cases) {
    SCOPED_TRACE(c.text);
    type *t = read(c.text);
    EXPECT_EQ(TYPE_CODE(t), c.code);
    EXPECT_EQ(TYPE_LENGTH(t), c.length);
    EXPECT_EQ(TYPE_FLAGS(t) & (TYPE_FLAG_UNSIGNED | TYPE_FLAG_NOSIGN), c.flags);
    // The definition is kept: a later reference finds the same record.
    std::string ref(c.text, std::strchr(c.text, '=') - c.text);
    EXPECT_EQ(read(ref), t);
  }
  // A true range keeps its bounds over its base type.
  type *r = read("(0,18)");
  EXPECT_EQ(TYPE_FIELD_BITPOS(r, 0), 3);
  EXPECT_EQ(TYPE_FIELD_BITPOS(r, 1), 9);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(r)), TYPE_CODE_INT);
  // A complex's target is the float of half its size.
  EXPECT_EQ(TYPE_LENGTH(TYPE_TARGET_TYPE(read("(0,5)"))), 8);
}

TEST_F(StabsTypesTest, ScalarsLongerThanTheTargetsLongestAreComplaints)
{
  // Bounds and sizes that would make integers and floating-point numbers
  // far longer than any the target has, or whose arithmetic overflows an
  // int (a range cut after the smallest int, whose negation is its
  // length; a doubled float; bits rounded up to bytes).  Each is a
  // complaint; a range or built-in type becomes the error type, a size
  // attribute is left out.
  const char *too_long =
      "scalar type of %lld bytes is longer than the target's longest at symtab pos %d";
  define("int:t(0,1)=r(0,1);-2147483648;2147483647;");
  struct damaged {
    const char *text;
    int length; // -1: the error type
  } cases[] = {
      {"(0,100)=r(0,100);-2147483648;", -1},
      {"(0,101)=r(0,101);-214748364;0;", -1},
      {"(0,102)=r(0,1);0;-2147483648;", -1},
      {"(0,103)=r(0,1);0;0777777777777777777777777777777777;", -1},
      {"(0,104)=r(0,1);2147483647;0;", -1},
      {"(0,105)=r(0,105);1073741824;0;", -1},
      {"(0,106)=bs4;0;1717986912;", -1},
      {"(0,107)=bs4;0;-8;", -1},
      {"(0,108)=R1;2147483647;", -1},
      {"(0,109)=R3;2147483647;", -1},
      {"(0,110)=@s2147483647;(0,1)", 4},
      {"(0,111)=@s1717986912;r(0,111);-2147483648;2147483647;", 4},
      {"(0,112)=@s72;-1", 4},
  };
  for (const damaged &c : cases) {
    SCOPED_TRACE(c.text);
    int before = complaints_of(too_long);
    type *t = read(c.text);
    EXPECT_EQ(complaints_of(too_long), before + 1);
    if (c.length < 0) {
      EXPECT_EQ(t, builtin_type_error);
    } else {
      EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_INT);
      EXPECT_EQ(TYPE_LENGTH(t), c.length);
    }
  }
  // The longest the target has stay: 8-byte integers, 16-byte floats,
  // their 32-byte complex.
  int before = complaints_of(too_long);
  EXPECT_EQ(TYPE_LENGTH(read("(0,120)=r(0,120);-8;0;")), 8);
  EXPECT_EQ(TYPE_LENGTH(read("(0,121)=r(0,1);0;-8;")), 8);
  EXPECT_EQ(TYPE_LENGTH(read("(0,122)=r(0,122);16;0;")), 32);
  EXPECT_EQ(TYPE_LENGTH(read("(0,123)=bs4;0;64;")), 8);
  EXPECT_EQ(TYPE_LENGTH(read("(0,124)=@s64;(0,1)")), 8);
  EXPECT_EQ(TYPE_LENGTH(read("(0,125)=R1;16;")), 16);
  EXPECT_EQ(complaints_of(too_long), before);

  // A member of the cut range type is no bit-field, and the structure
  // keeps its other members.
  symbol *s = define("pack:T(0,130)=s8a:(0,100),0,8;b:(0,1),32,32;;");
  ASSERT_NE(s, nullptr);
  type *st = SYMBOL_TYPE(s);
  ASSERT_EQ(TYPE_NFIELDS(st), 2);
  EXPECT_EQ(TYPE_FIELD_TYPE(st, 0), builtin_type_error);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(st, 0), 0u);
  EXPECT_EQ(TYPE_FIELD_TYPE(st, 1), read("(0,1)"));
}

TEST_F(StabsTypesTest, RedefinitionsAndForwardReferences)
{
  // Type 20 defined as type 21 before 21 is defined stays a target-stub
  // typedef of the record that 21 then gets.
  type *t20 = read("(0,20)=(0,21)");
  EXPECT_EQ(TYPE_CODE(t20), TYPE_CODE_TYPEDEF);
  EXPECT_TRUE(TYPE_TARGET_STUB(t20));
  type *t21 = read("(0,21)=r(0,21);-2147483648;2147483647;");
  EXPECT_EQ(TYPE_TARGET_TYPE(t20), t21);
  EXPECT_EQ(TYPE_LENGTH(check_typedef(t20)), 4);

  // A pointer to a type read before that type's definition points at the
  // record the definition fills.
  type *p = read("(0,22)=*(0,23)");
  EXPECT_EQ(TYPE_CODE(p), TYPE_CODE_PTR);
  type *s = read("(0,23)=s4v:(0,21),0,32;;");
  EXPECT_EQ(TYPE_TARGET_TYPE(p), s);
  EXPECT_EQ(TYPE_CODE(s), TYPE_CODE_STRUCT);
  EXPECT_EQ(TYPE_NFIELDS(s), 1);

  // "void:t1=1": a type defined as itself is void.
  type *v = read("(0,24)=(0,24)");
  EXPECT_EQ(TYPE_CODE(v), TYPE_CODE_VOID);

  // Const, volatile, reference, function, and a size attribute with a
  // string attribute on an array.
  type *ck = read("(0,25)=k(0,21)");
  EXPECT_TRUE(TYPE_CONST(ck));
  type *cv = read("(0,26)=B(0,25)");
  EXPECT_TRUE(TYPE_CONST(cv) && TYPE_VOLATILE(cv));
  EXPECT_EQ(TYPE_CODE(read("(0,27)=&(0,21)")), TYPE_CODE_REF);
  type *fn = read("(0,28)=f(0,21)");
  EXPECT_EQ(TYPE_CODE(fn), TYPE_CODE_FUNC);
  EXPECT_EQ(TYPE_TARGET_TYPE(fn), t21);
  type *arr = read("(0,29)=ar(0,21);0;9;(0,21)");
  EXPECT_EQ(TYPE_CODE(arr), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_LENGTH(arr), 40);
  type *str = read("(0,30)=@S;ar(0,21);0;3;-2");
  EXPECT_EQ(TYPE_CODE(str), TYPE_CODE_STRING);
  type *proto = read("(0,31)=g(0,21)(0,21)(0,25)#");
  EXPECT_EQ(TYPE_CODE(proto), TYPE_CODE_FUNC);
  EXPECT_EQ(TYPE_NFIELDS(proto), 2);
  EXPECT_TRUE(TYPE_PROTOTYPED(proto));
  EXPECT_EQ(TYPE_NFIELDS(read("g(0,21)-11#")), 0);

  // A number defined a second time (damaged stabs) keeps its first type,
  // which other types hold (the pointer type is kept on its target); the
  // second definition makes a type of its own.
  type *ptr = read("(0,22)");
  ASSERT_EQ(lookup_pointer_type(s), ptr);
  for (const char *again : {"(0,22)=xemode:", "(0,22)=(0,21)", "(0,22)=eA:1,;", "(0,22)=*(0,21)",
                            "(0,22)=ar(0,21);0;1;(0,21)", "(0,22)=f(0,21)"}) {
    SCOPED_TRACE(again);
    type *second = read(again);
    EXPECT_NE(second, ptr);
    EXPECT_EQ(read("(0,22)"), ptr);
    EXPECT_EQ(TYPE_CODE(ptr), TYPE_CODE_PTR);
    EXPECT_EQ(TYPE_TARGET_TYPE(ptr), s);
    EXPECT_EQ(lookup_pointer_type(s), ptr);
  }
}

TEST_F(StabsTypesTest, CrossReferencesResolveAtTheEndOfTheUnit)
{
  type *stub = read("(0,40)=xsfuture:");
  EXPECT_EQ(TYPE_CODE(stub), TYPE_CODE_STRUCT);
  EXPECT_TRUE(TYPE_STUB(stub));
  EXPECT_STREQ(TYPE_TAG_NAME(stub), "future");
  type *ptr = read("(0,41)=*(0,40)");
  symbol *sym = define("future:T(0,42)=s8a:(0,1)=r(0,1);-2147483648;2147483647;,0,32;"
                       "b:(0,1),32,32;;");
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(SYMBOL_DOMAIN(sym), DOMAIN_STRUCT);
  cleanup_undefined_types();
  EXPECT_FALSE(TYPE_STUB(stub));
  EXPECT_EQ(TYPE_LENGTH(stub), 8);
  EXPECT_EQ(TYPE_NFIELDS(TYPE_TARGET_TYPE(ptr)), 2);

  // An enum and a union by name, and an unknown kind (taken as a struct).
  EXPECT_EQ(TYPE_CODE(read("xecolour:")), TYPE_CODE_ENUM);
  EXPECT_EQ(TYPE_CODE(read("xunumber:")), TYPE_CODE_UNION);
  int before = complaints_of("Unrecognized cross-reference type `%c'");
  EXPECT_EQ(TYPE_CODE(read("xqodd:")), TYPE_CODE_STRUCT);
  EXPECT_EQ(complaints_of("Unrecognized cross-reference type `%c'"), before + 1);
  // A template name holds "::" inside its brackets.
  type *tmpl = read("xsbox<ns::item>::");
  EXPECT_STREQ(TYPE_TAG_NAME(tmpl), "box<ns::item>");
}

TEST_F(StabsTypesTest, EnumsAndTheirConstants)
{
  symbol *sym = define("colour:T(0,50)=eRED:0,GREEN:5,BLUE:6,;");
  ASSERT_NE(sym, nullptr);
  type *t = SYMBOL_TYPE(sym);
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_ENUM);
  ASSERT_EQ(TYPE_NFIELDS(t), 3);
  EXPECT_STREQ(TYPE_FIELD_NAME(t, 1), "GREEN");
  EXPECT_EQ(TYPE_FIELD_BITPOS(t, 1), 5);
  EXPECT_TRUE(TYPE_UNSIGNED(t));
  EXPECT_NE(find_symbol_in_list(file_symbols, "BLUE", 4), nullptr);
  type *neg = read("(0,51)=eDOWN:-1,UP:1,;");
  EXPECT_FALSE(TYPE_UNSIGNED(neg));

  // ptype shows a value only where it is not one more than the one
  // before; after the largest 64-bit value there is no next one.  The C,
  // Pascal and Ada printers each write the declaration.
  struct {
    const char *text, *c, *pascal, *ada;
  } printed[] = {
      {"(0,52)=eRED:0,GREEN:5,BLUE:6,;", "enum {RED, GREEN = 5, BLUE}",
       " = (RED, GREEN := 5, BLUE)", "(RED, GREEN => 5, BLUE)"},
      {"(0,53)=eH_ONE:9223372036854775807,H_TWO:-9223372036854775808,;",
       "enum {H_ONE = 9223372036854775807, H_TWO = -9223372036854775808}",
       " = (H_ONE := 9223372036854775807, H_TWO := -9223372036854775808)",
       "(H_ONE => 9223372036854775807, H_TWO => -9223372036854775808)"},
      {"(0,54)=eLOW:-9223372036854775808,NEXT:-9223372036854775807,;",
       "enum {LOW = -9223372036854775808, NEXT}", " = (LOW := -9223372036854775808, NEXT)",
       "(LOW => -9223372036854775808, NEXT)"},
  };
  using printer = void (*)(type *, const char *, ui_file *, int, int);
  for (const auto &c : printed) {
    type *e = read(c.text);
    for (auto [print, want] : {std::pair<printer, const char *>{c_print_type, c.c},
                               {pascal_print_type, c.pascal},
                               {ada_print_type, c.ada}}) {
      ui_file *f = mem_fileopen();
      print(e, "", f, 1, 0);
      EXPECT_EQ(contents(f), want) << c.text;
      ui_file_delete(f);
    }
  }
}

TEST_F(StabsTypesTest, TextContinuedInTheNextRecords)
{
  // A structure whose members run over three records.
  continuation = {"b:(0,1),32,32;\\", "c:(0,1),64,32;;"};
  symbol *sym = define("int:t(0,1)=r(0,1);-2147483648;2147483647;");
  ASSERT_NE(sym, nullptr);
  symbol *s = define("triple:T(0,60)=s12a:(0,1),0,32;\\");
  ASSERT_NE(s, nullptr);
  type *t = SYMBOL_TYPE(s);
  ASSERT_EQ(TYPE_NFIELDS(t), 3);
  EXPECT_STREQ(TYPE_FIELD_NAME(t, 2), "c");
  EXPECT_EQ(TYPE_FIELD_BITPOS(t, 2), 64);
  EXPECT_EQ(continuation_next, 2u);

  // A malformed continued text is skipped to the end of its last piece.
  continuation = {"more\\", "end"};
  continuation_next = 0;
  EXPECT_EQ(read("(0,61)=Q junk\\"), builtin_type_error);
  EXPECT_EQ(continuation_next, 2u);
}

TEST_F(StabsTypesTest, StructureMembers)
{
  define("int:t(0,1)=r(0,1);-2147483648;2147483647;");
  define("unsigned int:t(0,2)=r(0,2);0;037777777777;");
  symbol *s = define("flags:T(0,3)=s8ready:(0,2),0,1;mode:(0,2),1,3;whole:(0,1),32,32;;");
  type *t = SYMBOL_TYPE(s);
  ASSERT_EQ(TYPE_NFIELDS(t), 3);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(t, 0), 1u);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(t, 1), 3u);
  // A plain int at a byte-aligned position is no bit-field.
  EXPECT_EQ(TYPE_FIELD_BITSIZE(t, 2), 0u);

  // A second definition of a complete struct leaves the first alone.
  int before = complaints_of("struct/union type gets multiply defined: %s%s");
  read("(0,3)=s4other:(0,1),0,32;;");
  EXPECT_EQ(complaints_of("struct/union type gets multiply defined: %s%s"), before + 1);
  EXPECT_EQ(TYPE_NFIELDS(t), 3);

  // A union, and a malformed member turning the struct into the error type.
  type *u = read("(0,4)=u4i:(0,1),0,32;f:(0,1),0,32;;");
  EXPECT_EQ(TYPE_CODE(u), TYPE_CODE_UNION);
  EXPECT_EQ(read("(0,5)=s4a:(0,1),zz;;"), builtin_type_error);
  // The struct the number stands for stays incomplete rather than a
  // complete struct without members, so a later lookup may still replace
  // it and a good definition of the same number still fills it in.
  type *slot = read("(0,5)");
  EXPECT_EQ(TYPE_CODE(slot), TYPE_CODE_STRUCT);
  EXPECT_TRUE(TYPE_STUB(slot));
  before = complaints_of("struct/union type gets multiply defined: %s%s");
  EXPECT_EQ(read("(0,5)=s4a:(0,1),0,32;;"), slot);
  EXPECT_EQ(complaints_of("struct/union type gets multiply defined: %s%s"), before);
  EXPECT_FALSE(TYPE_STUB(slot));
  EXPECT_EQ(TYPE_NFIELDS(slot), 1);
}

TEST_F(StabsTypesTest, ClassesOfBothAbiGenerations)
{
  define("int:t(0,1)=r(0,1);-2147483648;2147483647;");
  define("void:t(0,2)=(0,2)");
  // The newer ABI: a base class, a virtual-table pointer field, a static
  // member, methods with mangled names, the '~%' part naming the class.
  symbol *base =
      define("Shape:Tt(0,10)=s8_vptr.Shape:(0,11)=*(0,1),0,32;sides_:/1(0,1),32,32;"
             "count:/2(0,1):_ZN5Shape5countE;"
             "area::(0,12)=#(0,10),(0,1),(0,13)=*(0,10),(0,2);:_ZNK5Shape4areaEv;2B*0;(0,10);;"
             "sides::(0,12):_ZNK5Shape5sidesEv;2B.;;~%(0,10);");
  ASSERT_NE(base, nullptr);
  type *shape = SYMBOL_TYPE(base);
  EXPECT_EQ(err(), "");
  ASSERT_EQ(TYPE_CODE(shape), TYPE_CODE_STRUCT);
  EXPECT_EQ(TYPE_LENGTH(shape), 8);
  ASSERT_EQ(TYPE_NFIELDS(shape), 3);
  EXPECT_TRUE(TYPE_FIELD_STATIC(shape, 2));
  EXPECT_STREQ(TYPE_FIELD_STATIC_PHYSNAME(shape, 2), "_ZN5Shape5countE");
  EXPECT_EQ(TYPE_VPTR_FIELDNO(shape), 0);
  EXPECT_EQ(TYPE_VPTR_BASETYPE(shape), shape);
  ASSERT_EQ(TYPE_NFN_FIELDS(shape), 2);
  EXPECT_STREQ(TYPE_FN_FIELDLIST_NAME(shape, 0), "area");
  method_field *area = TYPE_FN_FIELDLIST1(shape, 0);
  EXPECT_TRUE(TYPE_FN_FIELD_VIRTUAL_P(area, 0));
  EXPECT_EQ(TYPE_FN_FIELD_VOFFSET(area, 0), 0);
  EXPECT_TRUE(area[0].is_const);
  EXPECT_STREQ(TYPE_FN_FIELDLIST_NAME(shape, 1), "sides");
  ASSERT_NE(TYPE_CPLUS_SPECIFIC(shape)->protected_field_bits, nullptr);
  EXPECT_TRUE(B_TST(TYPE_CPLUS_SPECIFIC(shape)->protected_field_bits, 1));
  // The typedef twin of "Tt".
  EXPECT_NE(find_symbol_in_list(file_symbols, "Shape", 5), nullptr);

  symbol *derived = define("Square:Tt(0,20)=s12!1,020,(0,10);side_:/0(0,1),64,32;;~%(0,10);");
  type *square = SYMBOL_TYPE(derived);
  ASSERT_EQ(TYPE_N_BASECLASSES(square), 1);
  EXPECT_EQ(TYPE_BASECLASS(square, 0), shape);
  EXPECT_STREQ(TYPE_BASECLASS_NAME(square, 0), "Shape");
  EXPECT_EQ(TYPE_VPTR_BASETYPE(square), shape);

  // The older ABI: a "$vf" pointer, a constructor and a destructor in one
  // group, which become two groups.
  switch_to_cp_abi("vel-v2");
  symbol *old = define("Old:Tt(0,30)=s8$vf(0,30):(0,11),0;v:(0,1),32,32;"
                       "Old::(0,31)=##(0,2);:__3Old;2A.(0,31):_$_3Old;2A.;;~%(0,30);");
  switch_to_cp_abi("vel-v3");
  type *ot = SYMBOL_TYPE(old);
  ASSERT_EQ(TYPE_CODE(ot), TYPE_CODE_STRUCT);
  EXPECT_EQ(std::strncmp(TYPE_FIELD_NAME(ot, 0), "_vptr$", 6), 0);
  EXPECT_EQ(TYPE_VPTR_FIELDNO(ot), 0);
  ASSERT_EQ(TYPE_NFN_FIELDS(ot), 2);
  EXPECT_STREQ(TYPE_FN_FIELDLIST_NAME(ot, 0), "~Old");
  EXPECT_STREQ(TYPE_FN_FIELDLIST_NAME(ot, 1), "Old");
}

TEST_F(StabsTypesTest, SymbolDescriptors)
{
  define("int:t(0,1)=r(0,1);-2147483648;2147483647;");
  within_function = 1;
  symbol *local = define("total:(0,1)", N_LSYM, static_cast<CORE_ADDR>(-12));
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(local), LOC_LOCAL);
  EXPECT_EQ(SYMBOL_VALUE(local), -12);
  symbol *arg = define("n:p(0,1)", N_PSYM, 8);
  EXPECT_EQ(SYMBOL_CLASS(arg), LOC_ARGUMENT);
  symbol *reg = define("r:r(0,1)", N_RSYM, 200);
  EXPECT_EQ(SYMBOL_CLASS(reg), LOC_IN_REGISTER);
  within_function = 0;
  symbol *c = define("pi:c=r3.25;");
  EXPECT_EQ(SYMBOL_CLASS(c), LOC_CONST_BYTES);
  symbol *ci = define("answer:c=i42;");
  EXPECT_EQ(SYMBOL_CLASS(ci), LOC_CONSTANT);
  EXPECT_EQ(SYMBOL_VALUE(ci), 42);
  symbol *g = define("glob:G(0,1)", N_GSYM);
  EXPECT_EQ(SYMBOL_CLASS(g), LOC_STATIC);
  // No minimal symbol for it: unresolved with value 0.
  scan_file_globals(objf_);
  EXPECT_EQ(SYMBOL_CLASS(g), LOC_UNRESOLVED);
  // A nameless typedef defines its type but makes no symbol.
  EXPECT_EQ(define(" :t(0,10)=*(0,1)"), nullptr);
  EXPECT_EQ(TYPE_CODE(read("(0,10)")), TYPE_CODE_PTR);
  EXPECT_EQ(define(""), nullptr);
  EXPECT_EQ(define("no colon"), nullptr);
  // A function's type is a function returning what the text gives.
  symbol *f = define("main:F(0,1)", N_FUN, 0x1000);
  EXPECT_EQ(TYPE_CODE(SYMBOL_TYPE(f)), TYPE_CODE_FUNC);
  EXPECT_EQ(SYMBOL_CLASS(f), LOC_FUNCTION_BLOCK);
  // An Objective-C method name without its bracket is an error.
  static char objc[] = "-foo:f(0,1)";
  EXPECT_EQ(error_of([&] { define_symbol(0, objc, 0, N_FUN, objf_); }),
            "invalid symbol name \"-foo:f(0,1)\"");
}

TEST_F(StabsTypesTest, DamagedTextsEndInComplaints)
{
  define("int:t(0,1)=r(0,1);-2147483648;2147483647;");
  struct damaged {
    const char *text;
    const char *complaint;
  } cases[] = {
      // A header-file number the unit does not have.
      {"(3,5)", "Invalid symbol data: type number (%d,%d) out of range at symtab pos %d."},
      {"(-2,5)", "Invalid symbol data: type number (%d,%d) out of range at symtab pos %d."},
      // A type index far outside any table.
      {"(0,99999999)", "Invalid symbol data: type number (%d,%d) out of range at symtab pos %d."},
      {"(0,70)=Z", "couldn't parse type; debugger out of date?"},
      {"(0,71)=r(0,1);x;", "couldn't parse type; debugger out of date?"},
      {"(0,72)=ar(0,1)", "couldn't parse type; debugger out of date?"},
      {"(0,73)=xsnocolon", "couldn't parse type; debugger out of date?"},
      {"(0,74)=s4a:(0,1)", "couldn't parse type; debugger out of date?"},
      {"(0,75)=#(0,1)", "couldn't parse type; debugger out of date?"},
      {"(0,76)=@s8", "couldn't parse type; debugger out of date?"},
      {"(0,77)=", "couldn't parse type; debugger out of date?"},
      {"(0,78)=(0,x", "couldn't parse type; debugger out of date?"},
      {"(0,79)=s4!1,2", "couldn't parse type; debugger out of date?"},
      {"(0,80)=s4!99999999,", "couldn't parse type; debugger out of date?"},
  };
  for (const damaged &c : cases) {
    SCOPED_TRACE(c.text);
    int before = complaints_of(c.complaint);
    type *t = read(c.text);
    EXPECT_TRUE(TYPE_CODE(t) == TYPE_CODE_ERROR || TYPE_CODE(t) == TYPE_CODE_UNDEF ||
                t == builtin_type_error);
    EXPECT_GT(complaints_of(c.complaint), before);
  }

  // Numbers whose definitions were damaged hold the shared error type.
  // Defined again, each gets a type of its own: the shared type, which the
  // whole debugger and every other file use, is never filled in (it kept
  // pointing into this file after the file was freed).
  read("(0,81)=r(0,1);y;");
  ASSERT_EQ(read("(0,71)"), builtin_type_error);
  ASSERT_EQ(read("(0,81)"), builtin_type_error);
  type *again = read("(0,71)=(0,1)");
  EXPECT_EQ(TYPE_CODE(again), TYPE_CODE_TYPEDEF);
  EXPECT_EQ(read("(0,71)"), again);
  type *ptr = read("(0,81)=*(0,1)");
  EXPECT_EQ(TYPE_CODE(ptr), TYPE_CODE_PTR);
  EXPECT_EQ(read("(0,81)"), ptr);
  EXPECT_EQ(TYPE_CODE(builtin_type_error), TYPE_CODE_ERROR);
  EXPECT_EQ(TYPE_TARGET_TYPE(builtin_type_error), nullptr);
  EXPECT_EQ(TYPE_OBJFILE(builtin_type_error), nullptr);

  // A pointer to a built-in type, defined in this file, is not left in
  // the built-in type's cache: the built-in outlives the file.
  type *to_int = read("(0,82)=*-1");
  EXPECT_EQ(TYPE_OBJFILE(to_int), objf_);
  EXPECT_EQ(TYPE_OBJFILE(lookup_pointer_type(stabs_builtin_type(-1))), nullptr);

  // A method with more argument types than a method may have.
  std::string many = "(0,90)=#(0,1),(0,1)";
  for (int i = 0; i < 1100; i++)
    many += ",(0,1)";
  many += ";";
  EXPECT_EQ(read(many), builtin_type_error);

  // Definitions nested deeper than the reader follows.
  std::string deep;
  for (int i = 0; i < 400; i++)
    deep += "*";
  deep += "(0,1)";
  int before = complaints_of("type definitions nested too deeply at symtab pos %d");
  read(deep);
  EXPECT_GT(complaints_of("type definitions nested too deeply at symtab pos %d"), before);
}

} // namespace
