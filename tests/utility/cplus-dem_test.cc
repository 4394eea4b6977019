// The demangling entry point: style selection, the Ada decoder, operator
// names, and the older mangling schemes.

#include "utility/cplus-dem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int DEM_PA = DEMANGLE_PARAMS | DEMANGLE_ANSI;

std::string take(char *s)
{
  std::unique_ptr<char, decltype(&std::free)> p(s, &std::free);
  return s ? std::string(s) : std::string("(null)");
}

std::string repeat(const std::string &s, int n)
{
  std::string out;
  out.reserve(s.size() * n);
  while (n-- > 0)
    out += s;
  return out;
}

// Restores the process-wide style and marker after each test.
class Demangle : public ::testing::Test {
 protected:
  void TearDown() override
  {
    cplus_demangle_set_style(auto_demangling);
    set_cplus_marker_for_demangling('$');
  }
};

TEST_F(Demangle, StyleTable)
{
  struct S {
    const char *key;
    demangling_styles style;
  };
  const S styles[] = {
      {"none", no_demangling},     {"auto", auto_demangling},     {"vel", vel_demangling},
      {"lucid", lucid_demangling}, {"arm", arm_demangling},       {"hp", hp_demangling},
      {"edg", edg_demangling},     {"vel-v3", vel_v3_demangling}, {"java", java_demangling},
      {"vosk", vosk_demangling},   {"", unknown_demangling},      {"gnu", unknown_demangling},
      {"Auto", unknown_demangling}};
  for (const S &s : styles) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(cplus_demangle_name_to_style(s.key), s.style);
  }
  EXPECT_EQ(cplus_demangle_name_to_style(nullptr), unknown_demangling);
  int rows = 0;
  for (const demangler_engine *p = varrick_demanglers; p->demangling_style_name; ++p)
    ++rows;
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(varrick_demanglers[rows].demangling_style, unknown_demangling);

  EXPECT_EQ(cplus_demangle_set_style(arm_demangling), arm_demangling);
  EXPECT_EQ(current_demangling_style, arm_demangling);
  EXPECT_EQ(cplus_demangle_set_style(static_cast<demangling_styles>(0x10000)), unknown_demangling);
  EXPECT_EQ(current_demangling_style, arm_demangling);
}

TEST_F(Demangle, StyleSelectsTheScheme)
{
  // v3 only: an older-scheme symbol is refused.
  cplus_demangle_set_style(vel_v3_demangling);
  EXPECT_EQ(take(cplus_demangle("foo__3Bar", DEM_PA)), "(null)");
  EXPECT_EQ(take(cplus_demangle("_Z1fv", DEM_PA)), "f()");
  // auto: v3 first, then the older scheme.
  cplus_demangle_set_style(auto_demangling);
  EXPECT_EQ(take(cplus_demangle("foo__3Bar", DEM_PA)), "Bar::foo(void)");
  EXPECT_EQ(take(cplus_demangle("_Z1fv", DEM_PA)), "f()");
  // A style in the options word overrides the current one.
  EXPECT_EQ(take(cplus_demangle("foo__3Bar", DEM_PA | DEMANGLE_STYLE_VEL_V3)), "(null)");
  EXPECT_EQ(take(cplus_demangle("pkg__proc", DEM_PA | DEMANGLE_STYLE_VOSK)), "pkg.proc");
  // none: an exact copy of anything.
  cplus_demangle_set_style(no_demangling);
  for (const char *s : {"_Z1fv", "foo__3Bar", "plain", ""})
    EXPECT_EQ(take(cplus_demangle(s, DEM_PA)), s);
}

TEST_F(Demangle, Ada)
{
  struct A {
    const char *in;
    const char *out;
  };
  const A cases[] = {
      {"_ada_main", "main"},
      {"pkg__proc", "pkg.proc"},
      {"pkg__proc__2", "pkg.proc"},
      {"pkg__proc$3", "pkg.proc"},
      {"pkg__sub__proc", "pkg.sub.proc"},
      {"pkg__T2b___XE", "<pkg__T2b___XE>"},
      {"pkg__x___XVE", "pkg.x"},
      {"main", "(null)"},
      {"_main", "<_main>"},
      {"<already>", "<already>"},
      {"Upper__case", "<Upper__case>"},
      {"__2", "<__2>"},
      {"a__2", "a"},
  };
  for (const A &a : cases) {
    SCOPED_TRACE(a.in);
    EXPECT_EQ(take(cplus_demangle(a.in, DEMANGLE_STYLE_VOSK)), a.out);
  }
}

TEST_F(Demangle, OperatorNames)
{
  struct O {
    const char *in;
    const char *out; // null: not recognised
  };
  const O cases[] = {
      {"__pl", "operator+"},
      {"__apl", "operator+="},
      {"op$assign_pl", "operator+="},
      {"op$nw", "operator new"},
      {"op$plus", "operator+"},
      {"__nw", "operator new"},
      {"__vd", "operator delete []"},
      {"__cl", "operator()"},
      {"__cm", "operator, "},
      {"type$i", "operator int"},
      {"__opPCc", "operator char const *"},
      {"op.eq", "operator=="},
      {"__xyz", nullptr},
      {"__zz", nullptr},
      {"op$zork", nullptr},
      {"plain", nullptr},
      {"__opQ", nullptr},
  };
  char buf[256];
  for (const O &o : cases) {
    SCOPED_TRACE(o.in);
    std::memset(buf, 'x', sizeof buf);
    int ok = cplus_demangle_opname(o.in, buf, DEMANGLE_ANSI);
    EXPECT_EQ(ok, o.out ? 1 : 0);
    EXPECT_STREQ(buf, o.out ? o.out : "");
  }

  EXPECT_STREQ(cplus_mangle_opname("+", DEMANGLE_ANSI), "pl");
  EXPECT_STREQ(cplus_mangle_opname("+", 0), "plus");
  EXPECT_EQ(cplus_mangle_opname("+=", 0), nullptr);
  EXPECT_STREQ(cplus_mangle_opname("+=", DEMANGLE_ANSI), "apl");
  EXPECT_STREQ(cplus_mangle_opname(" new", DEMANGLE_ANSI), "nw");
  EXPECT_EQ(cplus_mangle_opname("nothing", DEMANGLE_ANSI), nullptr);
}

struct DemCase {
  const char *mangled;
  const char *expected;
  int options;
};

constexpr int VEL = DEM_PA | DEMANGLE_STYLE_VEL;
constexpr int LUCID = DEM_PA | DEMANGLE_STYLE_LUCID;
constexpr int ARM = DEM_PA | DEMANGLE_STYLE_ARM;
constexpr int HP = DEM_PA | DEMANGLE_STYLE_HP;
constexpr int EDG = DEM_PA | DEMANGLE_STYLE_EDG;

// clang-format off
const DemCase old_cases[] = {
    {"foo__3Bar", "Bar::foo(void)", VEL},
    {"foo__3Bari", "Bar::foo(int)", VEL},
    {"foo__FPCci", "foo(char const *, int)", VEL},
    {"foo__FPCci", "foo(char *, int)", VEL & ~DEMANGLE_ANSI},
    {"foo__FPCci", "foo", DEMANGLE_STYLE_VEL},
    {"foo__Fie", "foo(int,...)", VEL},
    {"foo__Fe", "foo(...)", VEL},
    {"__3Bar", "Bar::Bar(void)", VEL},
    {"_$_3Bar", "Bar::~Bar(void)", VEL},
    {"_._3Bar", "Bar::~Bar(void)", VEL},
    {"foo__t3Bar1Zi", "Bar<int>::foo(void)", VEL},
    {"_vt$3Bar", "Bar virtual table", VEL},
    {"__vt_3Bar", "Bar virtual table", VEL},
    {"_vt$3Foo$3Bar", "Foo::Bar virtual table", VEL},
    {"_3Bar$count", "Bar::count", VEL},
    {"_Q23Foo3Bar$count", "Foo::Bar::count", VEL},
    {"__ti3Bar", "Bar type_info node", VEL},
    {"__tfPi", "int * type_info function", VEL},
    {"_GLOBAL_$I$foo", "global constructors keyed to foo", VEL},
    {"_GLOBAL_$D$_3Bar$count", "global destructors keyed to Bar::count", VEL},
    {"__thunk_8_foo__3Bar", "virtual function thunk (delta:-8) for Bar::foo(void)", VEL},
    {"_imp__foo__3Bar", "import stub for Bar::foo(void)", VEL},
    // Qualifiers on member functions, static members.
    {"foo__C3Bar", "Bar::foo(void) const", VEL},
    {"foo__CV3Bari", "Bar::foo(int) const volatile", VEL},
    {"foo__S3Bar", "Bar::foo(void) static", VEL},
    {"foo__C3Bar", "Bar::foo", DEMANGLE_STYLE_VEL},
    // Types: pointers, references, arrays, functions, members, fundamentals.
    {"f__FRA10_i", "f(int (&)[10])", VEL},
    {"f__FA5_Pc", "f(char *[5])", VEL},
    {"bar__3FooPFic_v", "Foo::bar(void (*)(int, char))", VEL},
    {"f__FPFi_Pc", "f(char *(*)(int))", VEL},
    {"f__FPM3FooCFi_v", "f(void (Foo::*)(int) const)", VEL},
    {"f__FPO3Foo_i", "f(int (Foo::*))", VEL},
    {"f__FUiScUlJdbwrf", "f(unsigned int, signed char, unsigned long, __complex double, bool, "
                         "wchar_t, long double, float)", VEL},
    {"f__FI10I_1f_", "f(int16_t, int31_t)", VEL},
    {"f__FQ23Foo3Bar", "f(Foo::Bar)", VEL},
    {"f__FQ_2_3Foo3Bar", "f(Foo::Bar)", VEL},
    {"__Q23Foo3Bar", "Foo::Bar::Bar(void)", VEL},
    {"f__Q23Foo3BarK0", "Foo::Bar::f(Foo)", VEL},
    {"f__FG3Foo", "f(Foo)", VEL},
    {"f__F3Foo11_GLOBAL_$N$", "f(Foo, {anonymous})", VEL},
    // Back references: T, N, n and B.
    {"foo__FiT0", "foo(int, int)", VEL},
    {"foo__Fin3", "foo(int, int, int, int)", VEL},
    {"foo__FPcN20", "foo(char *, char *, char *)", VEL},
    {"f__3FooB0", "Foo::f(Foo)", VEL},
    // Templates: types, values, template functions.
    {"f__Ft3Foo2ZiZPc", "f(Foo<int, char *>)", VEL},
    {"f__Ft3Foo1i5", "f(Foo<5>)", VEL},
    {"f__Ft3Foo1im5", "f(Foo<-5>)", VEL},
    {"f__Ft3Foo1b1", "f(Foo<true>)", VEL},
    {"f__Ft3Foo1c65", "f(Foo<'A'>)", VEL},
    {"f__Ft3Foo1dm1.5e3", "f(Foo<-1.5e3>)", VEL},
    {"f__Ft3Foo1Pi0", "f(Foo<0>)", VEL},
    {"f__Ft3Foo1Pi9foo__3Bar", "f(Foo<&Bar::foo(void)>)", VEL},
    {"f__Ft3Foo1iE1pl2W", "f(Foo<(1 + 2)>)", VEL},
    {"f__Ft3Foo1Zt3Bar1Zi", "f(Foo<Bar<int> >)", VEL},
    {"f__Ft3Foo1z2ZZ3Bar", "f(Foo<template <class, class> class Bar>)", VEL},
    {"f__H1Zi_X01_v", "void f<int>(int)", VEL},
    {"__opi__3Foo", "Foo::operator int(void)", VEL},
    {"__pl__3FooRC3Foo", "Foo::operator+(Foo const &)", VEL},
    {"__apl__3FooRC3Foo", "Foo::operator+=(Foo const &)", VEL},
    {"op$assign_pl__3FooRC3Foo", "Foo::operator+=(Foo const &)", VEL},
    // Several "__": the first split whose type encoding decodes wins.
    {"a__b__3Foo", "Foo::a__b(void)", VEL},
    // Lucid, ARM, HP and EDG.
    {"__ct__3FooFi", "Foo::Foo(int)", ARM},
    {"__dt__3FooFv", "Foo::~Foo(void)", ARM},
    {"__ct__3FooFi", "Foo::Foo(int)", LUCID},
    {"f__FiT1", "f(int, int)", LUCID},
    {"f__FiT1", "f(int, int)", EDG},
    {"__vtbl__3Foo", "Foo virtual table", ARM},
    {"__vtbl__3Bar__3Foo", "Foo::Bar virtual table", ARM},
    {"__std__foo", "global destructors keyed to foo", ARM},
    {"__sti__foo", "global constructors keyed to foo", ARM},
    {"f__F10A__pt__2_i", "f(A<int>)", ARM},
    {"f__F14A__pt__6_iXiL3", "f(A<int,(int)3>)", ARM},
    {"f__F10A__tm__2_i", "f(A<int>)", EDG},
    {"__ct__10A__pt__2_iFi", "A<int>::A(int)", ARM},
    {"__dt__10A__pt__2_iFv", "A<int>::~A(void)", ARM},
    {"__7x", "x", ARM},
    {"f__XTi_Fi", "f<int>(int)", HP},
    {"f__XSP5SN3UM_Fv", "f<5,-3,-2147483648U>(void)", HP},
    {"f__L3Foo_Fi", "f(int)", HP},
    {"f__Fi_12", "f(int)", HP},
    // Java style.
    {"f__Q33com3foo3Bar", "com.foo.Bar.f(void)", VEL | DEMANGLE_JAVA},
    {"f__FPQ33com3foo3Bar", "f(com.foo.Bar)", VEL | DEMANGLE_JAVA},
};
// clang-format on

TEST_F(Demangle, OlderSchemes)
{
  for (const DemCase &c : old_cases) {
    SCOPED_TRACE(c.mangled);
    EXPECT_EQ(take(cplus_demangle(c.mangled, c.options)), c.expected);
  }
}

TEST_F(Demangle, OlderSchemeRefusals)
{
  const char *const refused[] = {
      "",
      "foo", // no "__", no special form
      "__not_mangled",
      "foo__FiT5",           // T back reference never remembered
      "foo__FiN21",          // N back reference out of range
      "foo__99999999999Bar", // count overflow
      "foo__9Bar",           // class name longer than the rest
      "foo__Q93Foo",         // fewer components than announced
      "foo__FiK9",           // K back reference out of range
      "foo__Ft3Foo1b7",      // bool value that is neither 0 nor 1
      "foo__Fn0",            // a repeat of nothing
      "foo__FiN99999_0",     // a repeat count beyond the bound
      "foo__Fi!",            // not a type
  };
  for (const char *m : refused) {
    SCOPED_TRACE(m);
    EXPECT_EQ(take(cplus_demangle(m, VEL)), "(null)");
  }
}

TEST_F(Demangle, MarkerCanBeChanged)
{
  EXPECT_EQ(take(cplus_demangle("_#_3Bar", VEL)), "(null)");
  set_cplus_marker_for_demangling('#');
  EXPECT_EQ(take(cplus_demangle("_#_3Bar", VEL)), "Bar::~Bar(void)");
  EXPECT_EQ(take(cplus_demangle("_3Bar.count", VEL)), "Bar::count");
}

// A "_Z" name the v3 demangler refuses goes on to the older scheme, which
// decodes it only when it splits at a "__" or starts with a special form
// (here made one by the marker).
TEST_F(Demangle, ZNamesTheV3SchemeRefuses)
{
  struct Z {
    const char *mangled;
    const char *expected;
  };
  const Z plain[] = {
      {"_Z3foo__Fi", "_Z3foo(int)"}, {"_Zfoo__3Bar", "Bar::_Zfoo(void)"},
      {"_Z1fB5cxx11v", "(null)"},    {"_Z_3Bar", "(null)"},
      {"_Z3Bar$x", "(null)"},        {"_Z", "(null)"},
  };
  for (int options : {DEM_PA, VEL}) {
    for (const Z &z : plain) {
      SCOPED_TRACE(z.mangled);
      EXPECT_EQ(take(cplus_demangle(z.mangled, options)), z.expected);
    }
  }
  set_cplus_marker_for_demangling('Z');
  EXPECT_EQ(take(cplus_demangle("_Z_3Bar", DEM_PA)), "Bar::~Bar(void)");
  EXPECT_EQ(take(cplus_demangle("_Z_3Bar", VEL)), "Bar::~Bar(void)");
  EXPECT_EQ(take(cplus_demangle("_Z1fB5cxx11v", DEM_PA)), "(null)");
}

TEST_F(Demangle, HostileOlderSchemeNames)
{
  // Back references that each mention the previous type twice describe an
  // exponentially long declaration; the decoder stops at its bounds.
  std::string doubling = "f__FPFi_v";
  for (int i = 0; i < 60; ++i)
    doubling += "PFT" + std::to_string(i) + (i > 9 ? "_" : "") + "T" + std::to_string(i) +
                (i > 9 ? "_" : "") + "_v";
  std::string out = take(cplus_demangle(doubling.c_str(), VEL));
  EXPECT_LT(out.size(), 4u << 20);

  std::string deep = "f__F";
  for (int i = 0; i < 50000; ++i)
    deep += "PF";
  deep += "i";
  for (int i = 0; i < 50000; ++i)
    deep += "_v";
  EXPECT_EQ(take(cplus_demangle(deep.c_str(), VEL)), "(null)");
  std::string nested = "f__F";
  for (int i = 0; i < 3000; ++i)
    nested += "t3Foo1Z";
  nested += "i";
  EXPECT_EQ(take(cplus_demangle(nested.c_str(), VEL)), "(null)");

  // Long chains within the bounds decode in linear time: built by
  // insertions at the front of one text, each of these took seconds
  // natively and minutes under emulation.  The results are checked in full.
  struct Chain {
    const char *what;
    std::string mangled;
    std::string expected;
    int options;
  };
  const int million = 1000000;
  const Chain chains[] = {
      {"pointers", "foo__F" + std::string(million, 'P') + "i",
       "foo(int " + std::string(million, '*') + ")", VEL},
      {"references", "foo__F" + std::string(million, 'R') + "i",
       "foo(int " + std::string(million, '&') + ")", VEL},
      {"const pointers", "foo__F" + repeat("PC", 100000) + "i",
       "foo(int " + repeat("const *", 100000) + ")", VEL},
      {"pointers to arrays", "foo__F" + repeat("PA_", 100000) + "i",
       "foo(int " + repeat("(*", 100000) + repeat(")[]", 100000) + ")", VEL},
      {"member functions", "foo__F" + repeat("M1aFi_", 50000) + "i",
       "foo(int " + repeat("(a::", 50000) + repeat(")(int)", 50000) + ")", VEL},
      {"enclosing classes", "foo__" + repeat("1a", 300000), repeat("a::", 300000) + "foo", ARM},
      {"qualified name", "foo__FQ_300000_" + repeat("1a", 300000),
       "foo(" + repeat("a::", 299999) + "a)", VEL},
  };
  for (const Chain &c : chains) {
    std::string out = take(cplus_demangle(c.mangled.c_str(), c.options));
    // Where the texts part, rather than both texts in full.
    size_t at = std::mismatch(out.begin(), out.end(), c.expected.begin(), c.expected.end()).first -
                out.begin();
    EXPECT_TRUE(out == c.expected)
        << c.what << ": " << out.size() << " bytes, want " << c.expected.size() << "; from byte "
        << at << ": " << out.substr(at, 40) << " / " << c.expected.substr(at, 40);
  }
  // Every "__" of a symbol is a place where the name may end; trying them
  // all copies ever longer names, so the attempts are bounded too.
  EXPECT_EQ(take(cplus_demangle(("f" + repeat("__1a", 250000)).c_str(), VEL)), "(null)");
  EXPECT_EQ(take(cplus_demangle(("f" + repeat("__1a", 1000)).c_str(), VEL)),
            "a::f" + repeat("__1a", 999) + "(void)");

  std::string repeats = "f__Fin9999_n9999_n9999_n9999_";
  out = take(cplus_demangle(repeats.c_str(), VEL & ~DEMANGLE_PARAMS));
  EXPECT_EQ(out, "f");

  // Every prefix and single-byte change of the table's symbols.
  for (const DemCase &c : old_cases) {
    std::string s = c.mangled;
    for (size_t n = 0; n < s.size(); ++n) {
      std::free(cplus_demangle(s.substr(0, n).c_str(), c.options));
      for (char ch : {'\x01', 'T', 'N', 'Q', '_', '9', '$', '\xff'}) {
        std::string bent = s;
        bent[n] = ch;
        std::free(cplus_demangle(bent.c_str(), c.options));
      }
    }
  }
}

} // namespace
