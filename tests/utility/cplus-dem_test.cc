// The demangling entry point: style selection, the Ada decoder, operator
// names, and the older mangling schemes.

#include "utility/cplus-dem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// The debugger's comparison of a demangled name with a looked-up one: white
// space ignored, a parameter list allowed after the looked-up name.
bool lookup_matches(const char *demangled, const char *name)
{
  const char *a = demangled, *b = name;
  while (*a != '\0' && *b != '\0') {
    while (*a == ' ' || *a == '\t')
      a++;
    while (*b == ' ' || *b == '\t')
      b++;
    if (*a != *b || *a == '\0')
      break;
    a++;
    b++;
  }
  return (*a == '\0' || *a == '(') && *b == '\0';
}

// "_Z" names of every shape the demanglers know: special names, qualifiers
// printed after a blank, standard abbreviations, their constructors,
// template parameters, local names, operators, the anonymous namespace, and
// names the new-ABI demangler refuses and the old schemes read.
const char *const clue_corpus[] = {"_ZTV3Foo",
                                   "_ZTIKc",
                                   "_ZTIKN1A1BE",
                                   "_ZTSN5shelf5CrateE",
                                   "_ZGVN1A1xE",
                                   "_ZGRN1A1xE",
                                   "_ZThn4_N1A1fEv",
                                   "_ZTv0_n12_N1A1fEv",
                                   "_ZTch0_h4_N1A1fEv",
                                   "_ZTCN1A1BE0_N1C1DE",
                                   "_ZNK1A1xE",
                                   "_ZN1A1xE",
                                   "_ZNVK1A1yE",
                                   "_ZSs",
                                   "_ZSa",
                                   "_ZSo",
                                   "_ZNSsC1Ev",
                                   "_ZNSoD1Ev",
                                   "_ZNSaIcEC1Ev",
                                   "_ZNSsD2Ev",
                                   "_ZZ1fvE1x",
                                   "_ZZ1fvEs",
                                   "_ZZN1A1fEvE1x",
                                   "_ZZ1fIiEvvE1x",
                                   "_Zplii",
                                   "_ZN1AcviEv",
                                   "_ZN1AplEi",
                                   "_ZN1Av33fooEv",
                                   "_Z3maxIiET_S0_S0_",
                                   "_ZN1AIiE1fIcEEvT_",
                                   "_ZN3Foo3barEv",
                                   "_ZN12_GLOBAL__N_13fooEv",
                                   "_ZN1a12_GLOBAL__N_11bE",
                                   "_Zfoo__3Bar",
                                   "_ZfooXY__Fi",
                                   "_Zfoo__H1Zi_X01_i",
                                   "_Zfoo__Q23Bar3BazFv",
                                   "_Z1fv",
                                   "_ZN1A1BIiE1CE",
                                   "_ZNKSs4sizeEv",
                                   "_ZN1AC1Ev",
                                   "_ZN1AD1Ev",
                                   "_ZNSt9exceptionD2Ev",
                                   "_ZN1AIiE1xE",
                                   "_Z1fIiEvT_",
                                   "_ZN1AIKiE1xE",
                                   "_ZN1A1BIiEC2Ev",
                                   "_Z1fILi5EEvv",
                                   "_Z1fILb1EEvv",
                                   "_ZN1AILj5EE1xE",
                                   "_Z4main",
                                   "_Z28__vosk_ada_main_program_namev",
                                   "_ZN9__gnu_cxx17__normal_iteratorIPiSt6vectorIiSaIiEEEppEv",
                                   "_ZNSt6vectorIiSaIiEE5beginEv",
                                   "_ZN5shelf5tallyE",
                                   "_ZZN5shelf7counterEvE5calls",
                                   "_ZN2ns4twinEv",
                                   "_Z4twinv",
                                   "_Z4_Zabv",
                                   "_ZN2ns4_ZabE",
                                   "_ZZ3fooE1x",
                                   "_ZZ3fooIiEvvE1x",
                                   "_ZN3fooE",
                                   "_ZNK1A1xE",
                                   "_ZSt4swapRiS_",
                                   "_ZL3foov",
                                   "_Zbar__Fi"};

// The texts of the mangled name M that cplus_demangled_clue_texts gives.
std::vector<std::string> clue_texts(const char *m, bool only_z)
{
  std::vector<std::string> texts;
  cplus_demangled_clue_texts(
      m, std::strlen(m), only_z,
      [](void *c, const char *t, size_t n) {
        static_cast<std::vector<std::string> *>(c)->emplace_back(t, n);
      },
      &texts);
  return texts;
}

TEST_F(Demangle, EveryNameThatMatchesALookupHoldsItsClue)
{
  // The lookups a demangled name answers: its text before the parameters,
  // with and without its blanks; each clue given must be among the texts
  // of the mangled name that may be clues, and the shape of the mangled
  // name must not rule the lookup out.  Some must be given, or the lookups
  // could not pass names over.
  int clued = 0;
  for (const char *style : {"auto", "vel-v3"}) {
    cplus_demangle_set_style(cplus_demangle_name_to_style(style));
    for (const char *m : clue_corpus) {
      ASSERT_TRUE(cplus_demangle_clue_applies(m, std::strlen(m))) << m;
      std::string d = take(cplus_demangle(m, DEM_PA | DEMANGLE_RET_DROP));
      if (d == "(null)")
        continue;
      // Never in Objective-C's method notation.
      EXPECT_TRUE(d[0] != '-' && d[0] != '+') << d;
      std::string lead = d.substr(0, d.find('('));
      std::string bare;
      for (char c : lead)
        if (c != ' ')
          bare += c;
      for (const std::string &name : {lead, bare, lead + " "}) {
        SCOPED_TRACE(std::string(style) + ": " + m + " -> " + d + ", looked up as " + name);
        if (!lookup_matches(d.c_str(), name.c_str()))
          continue; // a blank after the name is not one of the name's
        if (const char *clue = cplus_demangled_name_clue(name.c_str())) {
          clued++;
          // Among the texts the name may print as a clue, and not ruled
          // out by the name's shape.
          bool only_z = clue[0] == '_' && clue[1] == 'Z';
          std::vector<std::string> texts = clue_texts(m, only_z);
          EXPECT_NE(std::find(texts.begin(), texts.end(), clue), texts.end()) << clue;
          cplus_lookup_name pattern;
          cplus_prepare_lookup_name(name.c_str(), &pattern);
          EXPECT_TRUE(cplus_demangled_name_may_match(m, &pattern));
        }
      }
    }
  }
  EXPECT_GT(clued, 40);
}

TEST_F(Demangle, DemangledNameClues)
{
  // The last component, where every demangled name that matches has it
  // copied from its mangled name; none where the demanglers may write the
  // component, or the name, of their own.
  const struct {
    const char *name;
    const char *clue;
  } cases[] = {
      {"main", "main"},
      {"__vosk_ada_main_program_name", "__vosk_ada_main_program_name"},
      {"google::protobuf::compiler::CommandLineInterface", "CommandLineInterface"},
      {"std::__ioinit", "__ioinit"},
      {"_ZN5shelf5stackEi", "_ZN5shelf5stackEi"},
      {"A::B::_Zx", "_Zx"},
      {"x_Zy", nullptr},         // an old-scheme result type before a "_Z" name
      {"vtableforFoo", nullptr}, // special names, their blanks taken out
      {"typeinfoforA::Bconst", nullptr},
      {"guardvariableforA::x", nullptr},
      {"A::operator+", nullptr},
      {"A::operatorint", nullptr},
      {"A::xconst", nullptr}, // a qualifier after a blank
      {"A::x const", nullptr},
      {"unsignedint", nullptr}, // a built-in type of two words
      {"std::string", nullptr}, // a standard abbreviation
      {"std::allocator", nullptr},
      {"f::stringliteral", nullptr},
      {"A::5u", nullptr}, // a literal template argument
      {"A::true", nullptr},
      {"f(int)", nullptr},
      {"A<int>::x", nullptr},
      {"(anonymous namespace)::x", "x"},
      {"a::(anonymous namespace)::b", "b"},
      {"(anonymous namespace)", nullptr},
      {"a::(anonymous namespace)", nullptr},
      {"(anonymous namespace)::", nullptr},
      {"x(anonymous namespace)::y", nullptr},
      {"(anonymous  namespace)::y", nullptr},
      {"A:B", nullptr},
      {"A:::B", nullptr},
      {"A::", nullptr},
      {"", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const char *clue = cplus_demangled_name_clue(c.name);
    if (c.clue == nullptr) {
      EXPECT_EQ(clue, nullptr) << clue;
    } else {
      ASSERT_NE(clue, nullptr);
      EXPECT_STREQ(clue, c.clue);
    }
  }
}

TEST_F(Demangle, ShapesOfMangledNamesRuleOutOtherNames)
{
  // Whether the demangled form of a mangled name may be a looked-up name:
  // false only where the components show in the mangled name and differ,
  // or template arguments or a special name's words come in.
  const struct {
    const char *mangled;
    const char *name;
    bool may;
  } cases[] = {
      {"_ZN6google8protobuf3FooEv", "google::protobuf::Foo", true},
      {"_ZN6google8protobuf3FooEv", "google", false},
      {"_ZN6google8protobuf3FooEv", "google::protobuf", false},
      {"_ZN6google8protobuf3FooEv", "google::protobuf::Foo::x", false},
      {"_ZN6google8protobuf3FooEv", "google::protobuf::Bar", false},
      {"_ZN6google8protobuf3FooIiEEvv", "google::protobuf::Foo", false},
      {"_ZN6google8protobufL10Syntax_MAXE", "google::protobuf", false},
      {"_ZTVN6google3FooE", "google::Foo", false},
      {"_ZGVN1A1xE", "A::x", false},
      {"_ZZN6google3fooEvE1x", "google::foo", true},
      {"_ZZN6google3fooEvE1x", "google::bar", false},
      {"_ZZ3fooE1x", "foo::x", true},
      {"_ZNSt6vectorIiSaIiEE4sizeEv", "std::vector", false},
      {"_ZNSaIcE3fooEv", "std::allocator::foo", false},
      {"_ZN12_GLOBAL__N_13fooEv", "(anonymous namespace)::foo", true},
      {"_ZN12_GLOBAL__N_13fooEv", "foo", false},
      {"_ZN1AC1Ev", "A::A", true},
      {"_ZN1AC1Ev", "B::B", false},
      {"_Zfoo__3Bar", "Bar::_Zfoo", true},
      {"_Z3foov", "foo", true},
      {"_Z3foov", "fo", false},
      {"_Z3fooIiEvv", "foo", false},
      {"_ZSt3maxIiERKT_S2_S2_", "std::max", false},
      {"_ZSt4swapRiS_", "std::swap", true},
      {"_ZSt4swapRiS_", "swap", false},
      {"_ZL3foov", "foo", true},              // a shape the demangler does not read
      {"_ZN6google8protobufEv", "a b", true}, // a name without a clue
  };
  for (const auto &c : cases) {
    cplus_lookup_name pattern;
    cplus_prepare_lookup_name(c.name, &pattern);
    EXPECT_EQ(cplus_demangled_name_may_match(c.mangled, &pattern), c.may)
        << c.mangled << " as " << c.name;
  }
}

TEST_F(Demangle, ClueTextsOfMangledNames)
{
  // The source names, every end of a run of digits taken for a length
  // ("1289" is "AES_128" then "9encrypt_n"), and the texts before "__";
  // only those beginning "_Z" when asked.
  auto texts_of = [](const char *m, bool only_z) {
    std::vector<std::string> texts = clue_texts(m, only_z);
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
  };
  std::vector<std::string> all = texts_of("_ZNK5Botan7AES_1289encrypt_nEPKhPhj", false);
  for (const char *t : {"Botan", "AES_128", "encrypt_n"})
    EXPECT_NE(std::find(all.begin(), all.end(), t), all.end()) << t;
  EXPECT_EQ(texts_of("_ZNK5Botan7AES_1289encrypt_nEPKhPhj", true), std::vector<std::string>{});
  EXPECT_EQ(texts_of("_Zfoo__3Bar", true), std::vector<std::string>{"_Zfoo"});
  EXPECT_EQ(texts_of("_ZN2ns4_ZabE", true), std::vector<std::string>{"_Zab"});
  std::vector<std::string> z = texts_of("_ZN1a4_Zab__b5_Zcd1E", true);
  for (const char *t : {"_Zab", "_ZN1a4_Zab", "_Zcd1"})
    EXPECT_NE(std::find(z.begin(), z.end(), t), z.end()) << t;
}

TEST_F(Demangle, ClueAppliesToNewAbiNamesInTheStylesThatDecodeThemSo)
{
  // Blanks and vendor qualifiers anywhere, even inside a source name
  // ("3U8x"), keep a name out; a 'U' without a digit does not.
  const struct {
    const char *name;
    bool applies;
  } cases[] = {
      {"_ZN3Foo3barEv", true}, {"_Z1fv", true},       {"_Z", true},     {"_Z3fooU3barPi", false},
      {"_Z3f o", false},       {"_Z3f\to", false},    {"main", false},  {"foo__Fi", false},
      {"Z3foo", false},        {"_ZN1A3U8xE", false}, {"_ZN1AU", true}, {"_ZNU8Foo", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cplus_demangle_clue_applies(c.name, std::strlen(c.name)), c.applies) << c.name;
  // In a long name too, at any place: each of the first, middle and last
  // bytes of blocks the name is looked at in.
  const std::string long_name = "_ZN6google8protobuf8compiler20CommandLineInterface3RunEiPKPKc";
  ASSERT_TRUE(cplus_demangle_clue_applies(long_name.data(), long_name.size()));
  for (size_t at = 2; at <= long_name.size(); at++) {
    for (const char *bad : {" ", "\n", "U3"}) {
      std::string name = long_name;
      name.insert(at, bad);
      EXPECT_FALSE(cplus_demangle_clue_applies(name.data(), name.size())) << name;
    }
    // A 'U' before a letter is no qualifier, in a block with a bad byte
    // before it or not.
    std::string with_u = long_name;
    with_u.insert(at, "Ux");
    EXPECT_TRUE(cplus_demangle_clue_applies(with_u.data(), with_u.size())) << with_u;
  }
  // Only the LEN bytes count: a vendor qualifier beyond them does not.
  EXPECT_TRUE(cplus_demangle_clue_applies("_Z3fooU3bar", 6));
  // Names of every length to 80 made of the bytes that matter (blanks,
  // other control bytes, 'U', digits), cut at every length: the answer is
  // that of a plain look at each byte.
  auto plain = [](const std::string &n, size_t len) {
    for (size_t i = 0; i < len; i++) {
      unsigned char c = static_cast<unsigned char>(n[i]);
      if ((c >= '\t' && c <= '\r') || c == ' ' ||
          (c == 'U' && i + 1 < len && n[i + 1] >= '0' && n[i + 1] <= '9'))
        return false;
    }
    return true;
  };
  const char alphabet[] = {'U',  '3',  '0',  '9',    'a',    'Z',    '_', ' ',
                           '\t', '\r', '\v', '\x01', '\x7f', '\x80', '/', ':'};
  uint32_t seed = 11;
  for (int round = 0; round < 300; round++) {
    std::string name = "_Z";
    while (name.size() < 80) {
      seed = seed * 1103515245u + 12345u;
      // Mostly letters, so that a break falls anywhere in a long name.
      unsigned pick = (seed >> 16) % 64;
      name += pick < sizeof alphabet ? alphabet[pick] : static_cast<char>('b' + pick % 20);
    }
    for (size_t len = 2; len <= name.size(); len++)
      ASSERT_EQ(cplus_demangle_clue_applies(name.data(), len), plain(name, len))
          << len << " of " << name;
  }
  for (const char *style : {"none", "vel", "lucid", "arm", "hp", "edg", "java", "vosk"}) {
    cplus_demangle_set_style(cplus_demangle_name_to_style(style));
    EXPECT_FALSE(cplus_demangle_clue_applies("_Z1fv", 5)) << style;
  }
}

} // namespace
