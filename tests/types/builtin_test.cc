// The builtin types: the architecture-dependent globals and their rebuild,
// the fixed-size and float-format types, the per-architecture set, the
// vector types, the settings and the lookup of builtin type names.

#include <gtest/gtest.h>

#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/kivarch.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/symbols/types/doublest.h"
#include "tests/types/types_fixture.h"
#include "utility/floatformat.h"

namespace {

// Checks the debugger's builtin types against the sizes, flags, names and float formats expected
// for an i386, largely by walking tables of type pointers. The tests share three kinds of state:
// the builtin_type_* globals, which build_builtin_types makes anew and a change of architecture
// swaps; the set that builtin_type returns for one architecture; and the settings reached through
// the command lists. A test that changes any of these has to put it back, by a destructor or by
// hand, because later tests compare against the same globals. Types are often compared by pointer,
// so two types equal in name, length and format still count as different.
class BuiltinTypes : public TypesTest {};

// Runs "set ..." on LINE ("NAME VALUE") in the command list LIST.
void set_in(cmd_entry *list, const char *line)
{
  std::string text(line);
  // lookup_cmd gets the address of p and needs writable text, hence the local copy. It moves p
  // past the command name, so for "overload 3" the part that reaches do_setshow_command is "3".
  char *p = text.data();
  cmd_entry *c = lookup_cmd(&p, list, "set ", 0, 1);
  do_setshow_command(p, 0, c);
}

struct scalar_case {
  // This is the address of the variable and not its value, so a check reads whatever type the
  // global or set member holds at that moment.
  type **global;
  int code;
  int length;
  int flags;
  const char *name;
};

TEST_F(BuiltinTypes, ScalarGlobalsFollowTheI386)
{
  // On this architecture long and CORE_ADDR take 4 bytes, and long double takes 12 although the
  // x87 format itself fills 10. A complex is two floats, 2 * 4 = 8 bytes, and a double complex is
  // two doubles, 16 bytes.
  const scalar_case cases[] = {
      {&builtin_type_void, TYPE_CODE_VOID, 1, 0, "void"},
      {&builtin_type_char, TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, "char"},
      {&builtin_type_true_char, TYPE_CODE_CHAR, 1, 0, "true character"},
      {&builtin_type_signed_char, TYPE_CODE_INT, 1, 0, "signed char"},
      {&builtin_type_unsigned_char, TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char"},
      {&builtin_type_short, TYPE_CODE_INT, 2, 0, "short"},
      {&builtin_type_unsigned_short, TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short"},
      {&builtin_type_int, TYPE_CODE_INT, 4, 0, "int"},
      {&builtin_type_unsigned_int, TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int"},
      {&builtin_type_long, TYPE_CODE_INT, 4, 0, "long"},
      {&builtin_type_unsigned_long, TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long"},
      {&builtin_type_long_long, TYPE_CODE_INT, 8, 0, "long long"},
      {&builtin_type_unsigned_long_long, TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED,
       "unsigned long long"},
      {&builtin_type_float, TYPE_CODE_FLT, 4, 0, "float"},
      {&builtin_type_double, TYPE_CODE_FLT, 8, 0, "double"},
      {&builtin_type_long_double, TYPE_CODE_FLT, 12, 0, "long double"},
      {&builtin_type_complex, TYPE_CODE_COMPLEX, 8, 0, "complex"},
      {&builtin_type_double_complex, TYPE_CODE_COMPLEX, 16, 0, "double complex"},
      {&builtin_type_string, TYPE_CODE_STRING, 1, 0, "string"},
      {&builtin_type_bool, TYPE_CODE_BOOL, 1, 0, "bool"},
      {&builtin_type_CORE_ADDR, TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "__CORE_ADDR"},
      {&builtin_type_kox_vma, TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "__kox_vma"},
      {&builtin_type_int0, TYPE_CODE_INT, 0, 0, "int0_t"},
      {&builtin_type_int8, TYPE_CODE_INT, 1, 0, "int8_t"},
      {&builtin_type_uint8, TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "uint8_t"},
      {&builtin_type_int16, TYPE_CODE_INT, 2, 0, "int16_t"},
      {&builtin_type_uint16, TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "uint16_t"},
      {&builtin_type_int32, TYPE_CODE_INT, 4, 0, "int32_t"},
      {&builtin_type_uint32, TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "uint32_t"},
      {&builtin_type_int64, TYPE_CODE_INT, 8, 0, "int64_t"},
      {&builtin_type_uint64, TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "uint64_t"},
      {&builtin_type_int128, TYPE_CODE_INT, 16, 0, "int128_t"},
      {&builtin_type_uint128, TYPE_CODE_INT, 16, TYPE_FLAG_UNSIGNED, "uint128_t"},
  };
  for (const scalar_case &c : cases) {
    type *t = *c.global;
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(TYPE_CODE(t), c.code) << c.name;
    EXPECT_EQ(TYPE_LENGTH(t), c.length) << c.name;
    EXPECT_EQ(TYPE_FLAGS(t), c.flags) << c.name;
    EXPECT_STREQ(TYPE_NAME(t), c.name);
    EXPECT_EQ(TYPE_OBJFILE(t), nullptr) << c.name;
  }
  // The float globals take their format from their length.
  EXPECT_EQ(TYPE_FLOATFORMAT(builtin_type_float), nullptr);
  EXPECT_EQ(TYPE_TARGET_TYPE(builtin_type_complex), builtin_type_float);
  EXPECT_EQ(TYPE_TARGET_TYPE(builtin_type_double_complex), builtin_type_double);

  EXPECT_EQ(TYPE_CODE(builtin_type_void_data_ptr), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(builtin_type_void_data_ptr), builtin_type_void);
  EXPECT_EQ(TYPE_CODE(builtin_type_void_func_ptr), TYPE_CODE_PTR);
  type *func = TYPE_TARGET_TYPE(builtin_type_void_func_ptr);
  EXPECT_EQ(TYPE_CODE(func), TYPE_CODE_FUNC);
  EXPECT_EQ(TYPE_TARGET_TYPE(func), builtin_type_void);
}

// Rebuilds the globals as for a new architecture, with ARCH's char
// signedness and the opaque-type setting as given; puts both back after.
class Rebuild {
 public:
  // The old signedness is saved in the initialiser, before the body overwrites it. The new one
  // must be in place before build_builtin_types runs, since plain char takes its unsigned flag
  // from it at that moment.
  explicit Rebuild(int char_signed) : saved_(current_kivarch->char_signed)
  {
    current_kivarch->char_signed = char_signed;
    build_builtin_types();
  }
  ~Rebuild()
  {
    // Restoring the field alone would leave the globals built for the other signedness, so they
    // are built once more.
    current_kivarch->char_signed = saved_;
    build_builtin_types();
  }

 private:
  int saved_;
};

TEST_F(BuiltinTypes, PlainCharFollowsTheArchitecturesSignedness)
{
  EXPECT_EQ(TYPE_FLAGS(builtin_type_char), TYPE_FLAG_NOSIGN);
  {
    // The inner block ends this object's life, so the check after it sees globals rebuilt with the
    // old signedness. An unsigned plain char carries both flags: NOSIGN because its name states no
    // sign, and UNSIGNED for how its values are read.
    Rebuild unsigned_char(0);
    EXPECT_EQ(TYPE_FLAGS(builtin_type_char), TYPE_FLAG_NOSIGN | TYPE_FLAG_UNSIGNED);
  }
  EXPECT_EQ(TYPE_FLAGS(builtin_type_char), TYPE_FLAG_NOSIGN);
}

TEST_F(BuiltinTypes, RebuildingTurnsOpaqueTypeResolutionBackOn)
{
  set_in(setlist, "opaque-type-resolution off");
  EXPECT_EQ(opaque_type_resolution, 0);
  // The object needs a name, as an unnamed one would be destroyed on this very line. Its
  // destructor rebuilds again at the end of the test, which also turns the setting on once more.
  Rebuild other_architecture(1);
  EXPECT_EQ(opaque_type_resolution, 1);
  // The setting is still there, once.
  set_in(setlist, "opaque-type-resolution off");
  EXPECT_EQ(opaque_type_resolution, 0);
  set_in(setlist, "opaque-type-resolution on");
  EXPECT_EQ(opaque_type_resolution, 1);
}

TEST_F(BuiltinTypes, DebugOverloadSetting)
{
  set_in(setdebuglist, "overload 3");
  EXPECT_EQ(overload_debug, 3);
  set_in(setdebuglist, "overload 0");
  EXPECT_EQ(overload_debug, 0);
}

TEST_F(BuiltinTypes, SimdStructsAndVectorArrays)
{
  struct simd_case {
    type *t;
    const char *tag;
    type *element;
    int count;
  };
  const simd_case simd[] = {
      {builtin_type_v4sf, "__builtin_v4sf", builtin_type_float, 4},
      {builtin_type_v4si, "__builtin_v4si", builtin_type_int32, 4},
      {builtin_type_v16qi, "__builtin_v16qi", builtin_type_int8, 16},
      {builtin_type_v8qi, "__builtin_v8qi", builtin_type_int8, 8},
      {builtin_type_v8hi, "__builtin_v8hi", builtin_type_int16, 8},
      {builtin_type_v4hi, "__builtin_v4hi", builtin_type_int16, 4},
      {builtin_type_v2si, "__builtin_v2si", builtin_type_int32, 2},
  };
  for (const simd_case &c : simd) {
    EXPECT_EQ(TYPE_CODE(c.t), TYPE_CODE_STRUCT) << c.tag;
    EXPECT_STREQ(TYPE_TAG_NAME(c.t), c.tag);
    EXPECT_EQ(TYPE_LENGTH(c.t), TYPE_LENGTH(c.element) * c.count) << c.tag;
    ASSERT_EQ(TYPE_NFIELDS(c.t), 1) << c.tag;
    EXPECT_STREQ(TYPE_FIELD_NAME(c.t, 0), "f");
    type *array = TYPE_FIELD_TYPE(c.t, 0);
    EXPECT_EQ(TYPE_CODE(array), TYPE_CODE_ARRAY) << c.tag;
    EXPECT_EQ(TYPE_TARGET_TYPE(array), c.element) << c.tag;
    // The array inside the struct is a plain one. This separates these types from the vectors
    // below, which are arrays flagged as vectors with no struct around them, even where element
    // and count agree, as in v4sf and v4_float.
    EXPECT_FALSE(TYPE_VECTOR(array)) << c.tag;
  }

  struct vector_case {
    type *t;
    type *element;
    int count;
  };
  const vector_case vectors[] = {
      {builtin_type_v2_double, builtin_type_double, 2},
      {builtin_type_v4_float, builtin_type_float, 4},
      {builtin_type_v2_int64, builtin_type_int64, 2},
      {builtin_type_v4_int32, builtin_type_int32, 4},
      {builtin_type_v8_int16, builtin_type_int16, 8},
      {builtin_type_v16_int8, builtin_type_int8, 16},
      {builtin_type_v2_float, builtin_type_float, 2},
      {builtin_type_v2_int32, builtin_type_int32, 2},
      {builtin_type_v4_int16, builtin_type_int16, 4},
      {builtin_type_v8_int8, builtin_type_int8, 8},
  };
  for (const vector_case &c : vectors) {
    EXPECT_EQ(TYPE_CODE(c.t), TYPE_CODE_ARRAY);
    EXPECT_TRUE(TYPE_VECTOR(c.t));
    EXPECT_EQ(TYPE_TARGET_TYPE(c.t), c.element);
    EXPECT_EQ(TYPE_LENGTH(c.t), TYPE_LENGTH(c.element) * c.count);
    LONGEST low, high;
    // The index range runs from 0 to count - 1, so the 16 elements of v16_int8 have the bounds 0
    // and 15. This call is what fills low and high, and it reports success with 1.
    EXPECT_EQ(get_discrete_bounds(TYPE_INDEX_TYPE(c.t), &low, &high), 1);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, c.count - 1);
  }
}

TEST_F(BuiltinTypes, VectorUnions)
{
  struct union_case {
    type *t;
    const char *tag, *name;
    int length;
    // Name and type of each member in field order, as the loop below compares by index. Reordering
    // the fields of a union therefore breaks the test.
    std::vector<std::pair<const char *, type *>> members;
  };
  // Every member spans its whole union: v2_int32 is 2 * 4 = 8 bytes and v8_int16 is 8 * 2 = 16.
  // The variants ending in i are not mere renamings: vec64i has no v2_float, while vec128i adds
  // v2_double and v2_int64 and has its members in another order.
  const union_case unions[] = {
      {builtin_type_vec64,
       "__kiv_builtin_type_vec64",
       "builtin_type_vec64",
       8,
       {{"uint64", builtin_type_int64},
        {"v2_float", builtin_type_v2_float},
        {"v2_int32", builtin_type_v2_int32},
        {"v4_int16", builtin_type_v4_int16},
        {"v8_int8", builtin_type_v8_int8}}},
      {builtin_type_vec64i,
       "__kiv_builtin_type_vec64i",
       "builtin_type_vec64i",
       8,
       {{"uint64", builtin_type_int64},
        {"v2_int32", builtin_type_v2_int32},
        {"v4_int16", builtin_type_v4_int16},
        {"v8_int8", builtin_type_v8_int8}}},
      {builtin_type_vec128,
       "__kiv_builtin_type_vec128",
       "builtin_type_vec128",
       16,
       {{"uint128", builtin_type_int128},
        {"v4_float", builtin_type_v4_float},
        {"v4_int32", builtin_type_v4_int32},
        {"v8_int16", builtin_type_v8_int16},
        {"v16_int8", builtin_type_v16_int8}}},
      {builtin_type_vec128i,
       "__kiv_builtin_type_vec128i",
       "builtin_type_vec128i",
       16,
       {{"v4_float", builtin_type_v4_float},
        {"v2_double", builtin_type_v2_double},
        {"v16_int8", builtin_type_v16_int8},
        {"v8_int16", builtin_type_v8_int16},
        {"v4_int32", builtin_type_v4_int32},
        {"v2_int64", builtin_type_v2_int64},
        {"uint128", builtin_type_int128}}},
  };
  for (const union_case &c : unions) {
    EXPECT_EQ(TYPE_CODE(c.t), TYPE_CODE_UNION) << c.name;
    EXPECT_TRUE(TYPE_VECTOR(c.t)) << c.name;
    EXPECT_STREQ(TYPE_TAG_NAME(c.t), c.tag);
    EXPECT_STREQ(TYPE_NAME(c.t), c.name);
    EXPECT_EQ(TYPE_LENGTH(c.t), c.length) << c.name;
    // The counts must agree before the loop, which indexes the type's fields by the size of the
    // expected list.
    ASSERT_EQ(TYPE_NFIELDS(c.t), (int)c.members.size()) << c.name;
    for (size_t i = 0; i < c.members.size(); i++) {
      EXPECT_STREQ(TYPE_FIELD_NAME(c.t, i), c.members[i].first);
      EXPECT_EQ(TYPE_FIELD_TYPE(c.t, i), c.members[i].second) << c.members[i].first;
    }
  }
}

TEST_F(BuiltinTypes, FloatFormatTypes)
{
  struct format_case {
    type *t;
    int length;
    const floatformat *format;
    const char *name;
  };
  // The length is that of the stored format, so builtin_type_i387_ext is 10 bytes where the long
  // double global is 12. The last rows cover the pairs indexed by byte order, 0 for big and 1 for
  // little; for arm_ext the second entry is the littlebyte_bigword format.
  const format_case cases[] = {
      {builtin_type_ieee_single_big, 4, &floatformat_ieee_single_big,
       "builtin_type_ieee_single_big"},
      {builtin_type_ieee_single_little, 4, &floatformat_ieee_single_little,
       "builtin_type_ieee_single_little"},
      {builtin_type_ieee_double_big, 8, &floatformat_ieee_double_big,
       "builtin_type_ieee_double_big"},
      {builtin_type_ieee_double_little, 8, &floatformat_ieee_double_little,
       "builtin_type_ieee_double_little"},
      {builtin_type_ieee_double_littlebyte_bigword, 8, &floatformat_ieee_double_littlebyte_bigword,
       "builtin_type_ieee_double_littlebyte_bigword"},
      {builtin_type_i387_ext, 10, &floatformat_i387_ext, "builtin_type_i387_ext"},
      {builtin_type_m68881_ext, 12, &floatformat_m68881_ext, "builtin_type_m68881_ext"},
      {builtin_type_i960_ext, 12, &floatformat_i960_ext, "builtin_type_i960_ext"},
      {builtin_type_m88110_ext, 10, &floatformat_m88110_ext, "builtin_type_m88110_ext"},
      {builtin_type_m88110_harris_ext, 16, &floatformat_m88110_harris_ext,
       "builtin_type_m88110_harris_ext"},
      {builtin_type_arm_ext_big, 12, &floatformat_arm_ext_big, "builtin_type_arm_ext_big"},
      {builtin_type_arm_ext_littlebyte_bigword, 12, &floatformat_arm_ext_littlebyte_bigword,
       "builtin_type_arm_ext_littlebyte_bigword"},
      {builtin_type_ia64_spill_big, 16, &floatformat_ia64_spill_big, "builtin_type_ia64_spill_big"},
      {builtin_type_ia64_spill_little, 16, &floatformat_ia64_spill_little,
       "builtin_type_ia64_spill_little"},
      {builtin_type_ia64_quad_big, 16, &floatformat_ia64_quad_big, "builtin_type_ia64_quad_big"},
      {builtin_type_ia64_quad_little, 16, &floatformat_ia64_quad_little,
       "builtin_type_ia64_quad_little"},
      {builtin_type_ieee_single[0], 4, &floatformat_ieee_single_big,
       "builtin_type_ieee_single_big"},
      {builtin_type_ieee_single[1], 4, &floatformat_ieee_single_little,
       "builtin_type_ieee_single_little"},
      {builtin_type_ieee_double[0], 8, &floatformat_ieee_double_big,
       "builtin_type_ieee_double_big"},
      {builtin_type_ieee_double[1], 8, &floatformat_ieee_double_little,
       "builtin_type_ieee_double_little"},
      {builtin_type_arm_ext[0], 12, &floatformat_arm_ext_big, "builtin_type_arm_ext_big"},
      {builtin_type_arm_ext[1], 12, &floatformat_arm_ext_littlebyte_bigword,
       "builtin_type_arm_ext_littlebyte_bigword"},
      {builtin_type_ia64_spill[0], 16, &floatformat_ia64_spill_big, "builtin_type_ia64_spill_big"},
      {builtin_type_ia64_spill[1], 16, &floatformat_ia64_spill_little,
       "builtin_type_ia64_spill_little"},
      {builtin_type_ia64_quad[0], 16, &floatformat_ia64_quad_big, "builtin_type_ia64_quad_big"},
      {builtin_type_ia64_quad[1], 16, &floatformat_ia64_quad_little,
       "builtin_type_ia64_quad_little"},
  };
  for (const format_case &c : cases) {
    ASSERT_NE(c.t, nullptr) << c.name;
    EXPECT_EQ(TYPE_CODE(c.t), TYPE_CODE_FLT) << c.name;
    EXPECT_EQ(TYPE_LENGTH(c.t), c.length) << c.name;
    EXPECT_EQ(TYPE_FLOATFORMAT(c.t), c.format) << c.name;
    EXPECT_STREQ(TYPE_NAME(c.t), c.name);
  }
  // The pairs are types of their own.
  EXPECT_NE(builtin_type_ieee_single[0], builtin_type_ieee_single_big);
}

TEST_F(BuiltinTypes, PerArchitectureSet)
{
  // The word struct is needed because the function builtin_type hides the struct of the same name.
  // Asking twice must give the same pointer, as the set is kept for its architecture and not built
  // again on each call.
  const struct builtin_type *bt = builtin_type(current_kivarch);
  EXPECT_EQ(builtin_type(current_kivarch), bt);
  // The const_cast is there only so that the members' addresses fit scalar_case, which holds a
  // plain type **. The checks read through these pointers and do not write.
  const scalar_case cases[] = {
      {&const_cast<struct builtin_type *>(bt)->builtin_void, TYPE_CODE_VOID, 1, 0, "void"},
      {&const_cast<struct builtin_type *>(bt)->builtin_char, TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN,
       "char"},
      {&const_cast<struct builtin_type *>(bt)->builtin_unsigned_long, TYPE_CODE_INT, 4,
       TYPE_FLAG_UNSIGNED, "unsigned long"},
      {&const_cast<struct builtin_type *>(bt)->builtin_long_long, TYPE_CODE_INT, 8, 0, "long long"},
      {&const_cast<struct builtin_type *>(bt)->builtin_float, TYPE_CODE_FLT, 4, 0, "float"},
      {&const_cast<struct builtin_type *>(bt)->builtin_double, TYPE_CODE_FLT, 8, 0, "double"},
      {&const_cast<struct builtin_type *>(bt)->builtin_long_double, TYPE_CODE_FLT, 12, 0,
       "long double"},
      {&const_cast<struct builtin_type *>(bt)->builtin_complex, TYPE_CODE_COMPLEX, 8, 0, "complex"},
      {&const_cast<struct builtin_type *>(bt)->builtin_double_complex, TYPE_CODE_COMPLEX, 16, 0,
       "double complex"},
      {&const_cast<struct builtin_type *>(bt)->builtin_core_addr, TYPE_CODE_INT, 4,
       TYPE_FLAG_UNSIGNED, "__CORE_ADDR"},
  };
  for (const scalar_case &c : cases) {
    EXPECT_EQ(TYPE_CODE(*c.global), c.code) << c.name;
    EXPECT_EQ(TYPE_LENGTH(*c.global), c.length) << c.name;
    EXPECT_EQ(TYPE_FLAGS(*c.global), c.flags) << c.name;
    EXPECT_STREQ(TYPE_NAME(*c.global), c.name);
  }
  // Unlike the globals, the set's floats carry the architecture's formats.
  EXPECT_EQ(TYPE_FLOATFORMAT(bt->builtin_float), &floatformat_ieee_single_little);
  EXPECT_EQ(TYPE_FLOATFORMAT(bt->builtin_double), &floatformat_ieee_double_little);
  EXPECT_EQ(TYPE_FLOATFORMAT(bt->builtin_long_double), &floatformat_i387_ext);
  // The set refers to its own members: the parts of its complex are its own float, not the global
  // builtin_type_float.
  EXPECT_EQ(TYPE_TARGET_TYPE(bt->builtin_complex), bt->builtin_float);
  EXPECT_EQ(TYPE_TARGET_TYPE(bt->builtin_data_ptr), bt->builtin_void);
  EXPECT_EQ(TYPE_TARGET_TYPE(TYPE_TARGET_TYPE(bt->builtin_func_ptr)), bt->builtin_void);
  EXPECT_NE(bt->builtin_int, builtin_type_int);
}

// The globals are swapped with the architecture and the set is kept per
// architecture: a big-endian i386 gets its own, in its own float formats,
// and selecting the first one again brings its globals back.
TEST_F(BuiltinTypes, EachArchitectureKeepsItsOwnTypes)
{
  // The 64-bit vector unions are not swapped: they stay the ones built for
  // the newest architecture.  Put back those the other tests compare with.
  struct kept_unions {
    // The values are captured when the object is made, so it has to be declared before a new
    // architecture is looked up. Its destructor restores them even if an ASSERT below leaves the
    // test early.
    type *vec64 = builtin_type_vec64, *vec64i = builtin_type_vec64i;
    ~kept_unions()
    {
      builtin_type_vec64 = vec64;
      builtin_type_vec64i = vec64i;
    }
  } kept;

  kivarch *little = current_kivarch;
  type *little_int = builtin_type_int;
  const struct builtin_type *little_set = builtin_type(little);
  ASSERT_EQ(floatformat_from_type(builtin_type_double), &floatformat_ieee_double_little);

  kivarch_info info;
  kivarch_info_init(&info);
  // Only the byte order is asked to differ from the current architecture; with the same
  // kox_arch_info, int is still 4 bytes long.
  info.kox_arch_info = kivarch_kox_arch_info(little);
  info.byte_order = KIVARCH_BIG_ENDIAN;
  kivarch *big = kivarch_find_by_info(info);
  ASSERT_NE(big, nullptr);
  // The ASSERTs all come before the switch below. From there on only EXPECTs are used, so a failed
  // check cannot leave the big-endian architecture selected for other tests.
  ASSERT_NE(big, little);
  // Making the record leaves the current one and its globals alone.
  EXPECT_EQ(current_kivarch, little);
  EXPECT_EQ(builtin_type_int, little_int);

  deprecated_current_kivarch_select_hack(big);
  EXPECT_NE(builtin_type_int, little_int);
  EXPECT_EQ(TYPE_LENGTH(builtin_type_int), 4);
  // The global double carries no format of its own, so the answer comes from its length and from
  // the current architecture, which is now the big-endian one.
  EXPECT_EQ(floatformat_from_type(builtin_type_double), &floatformat_ieee_double_big);
  const struct builtin_type *big_set = builtin_type(big);
  EXPECT_NE(big_set, little_set);
  EXPECT_EQ(TYPE_FLOATFORMAT(big_set->builtin_float), &floatformat_ieee_single_big);
  // Names are resolved in the set of the selected architecture, so the same lookup gives another
  // type after each switch.
  EXPECT_EQ(lookup_typename("int", nullptr, 0), big_set->builtin_int);

  deprecated_current_kivarch_select_hack(little);
  EXPECT_EQ(builtin_type_int, little_int);
  EXPECT_EQ(floatformat_from_type(builtin_type_double), &floatformat_ieee_double_little);
  EXPECT_EQ(builtin_type(little), little_set);
  EXPECT_EQ(lookup_typename("int", nullptr, 0), little_set->builtin_int);
}

TEST_F(BuiltinTypes, FloatAndComplexBuildersFallBackToTheErrorType)
{
  type *f = build_flt(64, "d", &floatformat_ieee_double_big);
  EXPECT_EQ(TYPE_LENGTH(f), 8);
  EXPECT_EQ(TYPE_FLOATFORMAT(f), &floatformat_ieee_double_big);
  // The size passed is that of one part in bits, so 64 gives 2 * 64 / 8 = 16 bytes here, while in
  // build_flt it gives 8.
  type *c = build_complex(64, "dc", f);
  EXPECT_EQ(TYPE_CODE(c), TYPE_CODE_COMPLEX);
  EXPECT_EQ(TYPE_LENGTH(c), 16);
  EXPECT_EQ(TYPE_TARGET_TYPE(c), f);

  // A size of zero or a missing format yields the shared error type and raises no error. A complex
  // built on the error type is the error type again, so the result can be passed on without a
  // check in between.
  EXPECT_EQ(build_flt(0, "none", &floatformat_ieee_double_big), builtin_type_error);
  EXPECT_EQ(build_flt(64, "none", nullptr), builtin_type_error);
  EXPECT_EQ(build_complex(0, "none", f), builtin_type_error);
  EXPECT_EQ(build_complex(64, "none", builtin_type_error), builtin_type_error);

  type *saved = builtin_type_error;
  // With no error type to fall back on, the builder can only fail its assertion. internal_error_of
  // turns that into a message, so control comes back here and the global is restored at once for
  // the tests that follow.
  builtin_type_error = nullptr;
  std::string message = internal_error_of([] { build_flt(0, "none", nullptr); });
  builtin_type_error = saved;
  EXPECT_EQ(message, "build_flt: Assertion `builtin_type_error != NULL' failed.");
}

TEST_F(BuiltinTypes, LookupTypenameFindsThePrimitiveTypes)
{
  const struct builtin_type *bt = builtin_type(current_kivarch);
  // The result is the type from the architecture's set, not the global of the same name; the two
  // are different objects.
  EXPECT_EQ(lookup_typename("unsigned int", nullptr, 0), bt->builtin_unsigned_int);
  EXPECT_EQ(lookup_typename("long double", nullptr, 0), bt->builtin_long_double);
  // The last argument decides what happens to an unknown name: 1 returns null, while 0 raises the
  // error whose text is checked next.
  EXPECT_EQ(lookup_typename("no_such_type", nullptr, 1), nullptr);
  EXPECT_EQ(error_of([] { lookup_typename("no_such_type", nullptr, 0); }),
            "No type named no_such_type.");
  // Only the C primitive types: internal names are not found.
  EXPECT_EQ(lookup_typename("__CORE_ADDR", nullptr, 1), nullptr);
}

} // namespace
