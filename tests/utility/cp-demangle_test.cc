// The v3 ABI demangler: a table of symbols with their expected text, the
// symbols it must refuse, the constructor/destructor queries, Java output,
// hand-built trees, and hostile input.

#include "utility/cp-demangle.h"
#include "utility/cplus-dem.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int PA = DEMANGLE_PARAMS | DEMANGLE_ANSI;

struct Owned {
  std::unique_ptr<char, decltype(&std::free)> p;
  explicit Owned(char *s) : p(s, &std::free) {}
  bool null() const { return p == nullptr; }
  std::string str() const { return p ? std::string(p.get()) : std::string("(null)"); }
};

std::string base36(int v)
{
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  do {
    s.insert(s.begin(), digits[v % 36]);
    v /= 36;
  } while (v);
  return s;
}

struct Case {
  const char *mangled;
  const char *expected;
  int options;
};

// clang-format off
const Case cases[] = {
    // Plain, nested and qualified member functions.
    {"_Z1fv", "f()", PA},
    {"_Z1fi", "f(int)", PA},
    {"_ZN3Foo3barEv", "Foo::bar()", PA},
    {"_ZNK3Foo3barEv", "Foo::bar() const", PA},
    {"_ZNVK1A1fEv", "A::f() const volatile", PA},
    {"_ZNrVK1A1fEv", "A::f() const volatile restrict", PA},
    {"_ZN3FooC1Ev", "Foo::Foo()", PA},
    {"_ZN1AD2Ev", "A::~A()", PA},
    {"_ZN3FooD0Ev", "Foo::~Foo()", PA},
    // g++'s names of the constructors and destructors a class declares in
    // its debugging information.
    {"_ZN3geo4RectC4Eiii", "geo::Rect::Rect(int, int, int)", PA},
    {"_ZN3FooC5Ev", "Foo::Foo()", PA},
    {"_ZN3geo6SquareD4Ev", "geo::Square::~Square()", PA},
    {"_ZN3FooD5Ev", "Foo::~Foo()", PA},
    // A template function's instance, with and without its result type.
    {"_Z7biggestIiET_S0_S0_", "int biggest<int>(int, int)", PA},
    {"_Z7biggestIiET_S0_S0_", "biggest<int>(int, int)", PA | DEMANGLE_RET_DROP},
    {"_ZN2ns4pickIdEEPT_S1_", "double* ns::pick<double>(double)", PA},
    {"_ZN2ns4pickIdEEPT_S1_", "ns::pick<double>(double)", PA | DEMANGLE_RET_DROP},
    {"_ZNK3Foo3barEv", "Foo::bar() const", PA | DEMANGLE_RET_DROP},
    {"_Z1fIiEvPFT_vE", "void f<int>(int (*)())", PA},
    {"_Z1fIiEvPFT_vE", "f<int>(int (*)())", PA | DEMANGLE_RET_DROP},
    {"_Z1fiz", "f(int, ...)", PA},
    // Builtins.
    {"_Z1fahstjlmxyno", "f(signed char, unsigned char, short, unsigned short, unsigned int, long, "
                        "unsigned long, long long, unsigned long long, __int128, unsigned __int128)", PA},
    {"_Z1fbcwdefg", "f(bool, char, wchar_t, double, long double, float, __float128)", PA},
    {"_Z1fu3foo", "f(foo)", PA},
    // Qualifiers follow what they qualify; vendor qualifiers, complex.
    {"_Z1fPKc", "f(char const*)", PA},
    {"_Z1fPVKi", "f(int const volatile*)", PA},
    {"_Z1fPrKi", "f(int const restrict*)", PA},
    {"_Z1fKPKc", "f(char const* const)", PA},
    {"_Z1fU8__vectori", "f(int __vector)", PA},
    {"_Z1fCd", "f(double complex)", PA},
    {"_Z1fPGd", "f(double imaginary*)", PA},
    // Function types, arrays and pointers to members.
    {"_Z1fPFviE", "f(void (*)(int))", PA},
    {"_Z1fPFPFivEvE", "f(int (*(*)())())", PA},
    {"_Z1fA10_i", "f(int [10])", PA},
    {"_Z1fA_i", "f(int [])", PA},
    {"_Z1fPA10_i", "f(int (*) [10])", PA},
    {"_Z1fRA10_i", "f(int (&) [10])", PA},
    {"_Z1fRA2_A3_i", "f(int (&) [2][3])", PA},
    {"_Z1fM3FooFivE", "f(int (Foo::*)())", PA},
    {"_Z1fM3FooKFvvE", "f(void (Foo::*)() const)", PA},
    {"_Z1fM3FooVi", "f(int volatile Foo::*)", PA},
    {"_Z1fM3FooFPFivEvE", "f(int (* (Foo::*)())())", PA},
    // Templates, template parameters and substitutions.
    {"_Z3maxIiET_S0_S0_", "int max<int>(int, int)", PA},
    {"_ZN1N1fIiEEvT_", "void N::f<int>(int)", PA},
    {"_Z1fIiEvPFT_S0_E", "void f<int>(int (*)(int))", PA},
    {"_ZN1AIiE1BIcE1fEv", "A<int>::B<char>::f()", PA},
    {"_Z1fSt6vectorIS_IiEE", "f(std::vector<std::vector<int> >)", PA},
    {"_ZNKSt6vectorIS_IiSaIiEESaIS1_EE4sizeEv",
     "std::vector<std::vector<int, std::allocator<int> >, std::allocator<std::vector<int, "
     "std::allocator<int> > > >::size() const", PA},
    {"_Z1fIFviEEvv", "void f<void ()(int)>()", PA},
    // Standard abbreviations, short and full.
    {"_Z1fSs", "f(std::string)", PA},
    {"_Z1fSs", "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)",
     PA | DEMANGLE_VERBOSE},
    {"_ZNSsC1Ev", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()", PA},
    {"_ZNSdD0Ev", "std::basic_iostream<char, std::char_traits<char> >::~basic_iostream()", PA},
    {"_ZNSaIcEC1Ev", "std::allocator<char>::allocator()", PA},
    {"_Z1fSaIcESbIcESiSoSd", "f(std::allocator<char>, std::basic_string<char>, std::istream, "
                             "std::ostream, std::iostream)", PA},
    {"_ZNSt3foo3barEv", "std::foo::bar()", PA},
    // Operators and conversions.
    {"_ZN3FooplERKS_", "Foo::operator+(Foo const&)", PA},
    {"_ZN3FoonwEm", "Foo::operator new(unsigned long)", PA},
    {"_ZN3FooixEi", "Foo::operator[](int)", PA},
    {"_ZdlPv", "operator delete(void*)", PA},
    {"_ZltIiEbT_S0_", "bool operator< <int>(int, int)", PA},
    {"_ZN3FoocviEv", "Foo::operator int()", PA},
    {"_ZN3FoocvT_IiEEv", "Foo::operator int<int>()", PA},
    {"_ZN1AcvPFivEEv", "A::operator int (*)()()", PA},
    {"_ZN1Av13fooEv", "A::operator foo()", PA},
    // Special names.
    {"_ZTV3Foo", "vtable for Foo", PA},
    {"_ZTT3Foo", "VTT for Foo", PA},
    {"_ZTI3Foo", "typeinfo for Foo", PA},
    {"_ZTS3Foo", "typeinfo name for Foo", PA},
    {"_ZTF3Foo", "typeinfo fn for Foo", PA},
    {"_ZTJ3Foo", "java Class for Foo", PA},
    {"_ZTC3Foo0_3Bar", "construction vtable for Bar-in-Foo", PA},
    {"_ZThn8_N3Foo3barEv", "non-virtual thunk to Foo::bar()", PA},
    {"_ZTv0_n12_N3Foo3barEv", "virtual thunk to Foo::bar()", PA},
    {"_ZTch0_h4_N3Foo3barEv", "covariant return thunk to Foo::bar()", PA},
    {"_ZGVZ1fvE1x", "guard variable for f()::x", PA},
    {"_ZGR1x", "reference temporary for x", PA},
    {"_GLOBAL__I_main", "global constructors keyed to main", PA},
    {"_GLOBAL_.D_x", "global destructors keyed to x", PA},
    // Local names and the anonymous namespace.
    {"_ZZ1fvE1x_0", "f()::x", PA},
    {"_ZZ1fvEs", "f()::string literal", PA},
    {"_ZZN1A1fEvENK1B1gEv", "A::f()::B::g() const", PA},
    {"_ZN12_GLOBAL__N_13fooEv", "(anonymous namespace)::foo()", PA},
    // Literals and expressions as template arguments.
    {"_Z1fILi5EEvv", "void f<5>()", PA},
    {"_Z1fILm5EEvv", "void f<5ul>()", PA},
    {"_Z1fILxn5EEvv", "void f<-5ll>()", PA},
    {"_Z1fILb1EEvv", "void f<true>()", PA},
    {"_Z1fILb0EEvv", "void f<false>()", PA},
    {"_Z1fILf3f800000EEvv", "void f<(float)[3f800000]>()", PA},
    {"_Z1fIL1E3EEvv", "void f<(E)3>()", PA},
    {"_Z1fIXgtLi1ELi2EEEvv", "void f<((1) > (2))>()", PA},
    {"_Z1fIXplLi1ELi2EEEvv", "void f<(1) + (2)>()", PA},
    {"_Z1fIXngLi1EEEvv", "void f<-(1)>()", PA},
    {"_Z1fIXquLb1ELi1ELi2EEEvv", "void f<(true) ? (1) : (2)>()", PA},
    {"_Z1fIXstiEEvv", "void f<sizeof (int)>()", PA},
    {"_Z1fIXadL_Z1gvEEEvv", "void f<&(g())>()", PA},
    {"_Z1fIXsr1AIiE1xEEvv", "void f<A<int>::x>()", PA},
    {"_Z1fIXcviLi1EEEvv", "void f<(int)(1)>()", PA},
    // A template instance that a substitution repeats prints the same text
    // in every place, whatever surrounds it: qualifiers, declarators,
    // instances as arguments of others, template parameters inside.
    {"_Z1f1aIiES0_", "f(a<int>, a<int>)", PA},
    {"_Z1f1aIiES0_S0_S0_", "f(a<int>, a<int>, a<int>, a<int>)", PA},
    {"_Z1fSt6vectorIiEPS0_RKS0_", "f(std::vector<int>, std::vector<int>*, std::vector<int> const&)", PA},
    {"_Z1f1aIiEKS0_VS0_", "f(a<int>, a<int> const, a<int> volatile)", PA},
    {"_Z1f1aIiERKS0_S1_", "f(a<int>, a<int> const&, a<int> const)", PA},
    {"_Z1f1aIiECS0_GS0_", "f(a<int>, a<int> complex, a<int> imaginary)", PA},
    {"_Z1f1aIwEU3fooS0_", "f(a<wchar_t>, a<wchar_t> foo)", PA},
    {"_Z1f1aIiEPFS0_S0_E", "f(a<int>, a<int> (*)(a<int>))", PA},
    {"_Z1f1aIiEA5_S0_", "f(a<int>, a<int> [5])", PA},
    {"_Z1f1aIiEM1bS0_", "f(a<int>, a<int> b::*)", PA},
    {"_Z1f1aIiEM1bFS0_vE", "f(a<int>, a<int> (b::*)())", PA},
    {"_Z1f1aIKiES1_", "f(a<int const>, a<int const>)", PA},
    {"_Z1f1aIPFivEES2_", "f(a<int (*)()>, a<int (*)()>)", PA},
    {"_Z1f1aIA3_iES1_", "f(a<int [3]>, a<int [3]>)", PA},
    {"_Z1f1aILi1EES0_", "f(a<1>, a<1>)", PA},
    {"_Z1f1aIXadL_Z1gvEEES0_", "f(a<&(g())>, a<&(g())>)", PA},
    {"_Z1f1aI1bIiEES1_S2_", "f(a<b<int> >, b<int>, a<b<int> >)", PA},
    {"_Z1f1aI1bIiEES2_S1_", "f(a<b<int> >, a<b<int> >, b<int>)", PA},
    {"_Z1f1aIcES_IiES0_S1_", "f(a<char>, a<int>, a<char>, a<int>)", PA},
    {"_Z1f1aIS_IS_EES1_", "f(a<a<a> >, a<a<a> >)", PA},
    {"_Z1fN1a1bIiEES1_", "f(a::b<int>, a::b<int>)", PA},
    {"_ZN1aIiE1fES0_", "a<int>::f(a<int>)", PA},
    {"_ZN1aIiEcvS0_Ev", "a<int>::operator a<int>()", PA},
    {"_Z1fI1aIiEEvT_S1_", "void f<a<int> >(a<int>, a<int>)", PA},
    {"_Z1fI1aIiEEvS1_T_", "void f<a<int> >(a<int>, a<int>)", PA},
    {"_Z1fIiEv1aIT_ES0_", "void f<int>(a<int>, a)", PA},
    {"_Z1fIiEv1aIT_ES1_", "void f<int>(a<int>, int)", PA},
    {"_Z1f1aIiEPFS0_S0_E", "f(a<int>, a<int> ()(a<int>))", PA | DEMANGLE_JAVA},
    {"_Z1f1aIcES_IiES0_S1_", "f(a<byte>, a<int>, a<byte>, a<int>)", PA | DEMANGLE_JAVA},
    {"_Z1fN1a1bIiEES1_", "f(a.b<int>, a.b<int>)", PA | DEMANGLE_JAVA},
    // Discriminators up to the largest int.
    {"_ZZ1fvE1x_2147483647", "f()::x", PA},
    // Without parameters only the name is kept.
    {"_ZNK3Foo3barEv", "Foo::bar", DEMANGLE_ANSI},
    {"_Z1fv", "f", 0},
    {"_Z1fvE", "f", 0},
    {"_ZZN1A1fEvENK1B1gEv", "A::f()::B::g", 0},
    // Bare types.
    {"PKc", "char const*", PA | DEMANGLE_TYPES},
    {"N3Foo3BarE", "Foo::Bar", PA | DEMANGLE_TYPES},
    // Java output.
    {"_ZN4java4lang6String6lengthEv", "java.lang.String.length()", PA | DEMANGLE_JAVA},
    {"_ZN4java4lang6Object4waitExi", "java.lang.Object.wait(long, int)", PA | DEMANGLE_JAVA},
    {"_Z1fPN4java4lang6ObjectEbc", "f(java.lang.Object, boolean, byte)", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__U41_yEv", "a.xAy()", PA | DEMANGLE_JAVA},
    {"_ZN1a5x__U4Ev", "a.x__U4()", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__U100_Ev", "a.x__U100_()", PA | DEMANGLE_JAVA},
    // Escapes of control characters (an ESC or CSI would start a terminal
    // control sequence, a NUL would end the text) stay as written.
    {"_ZN1a8x__U1b_yEv", "a.x__U1b_y()", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__U9b_yEv", "a.x__U9b_y()", PA | DEMANGLE_JAVA},
    {"_ZN1a7x__U0_yEv", "a.x__U0_y()", PA | DEMANGLE_JAVA},
    {"_ZN1a7x__Ua_yEv", "a.x__Ua_y()", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__U7f_yEv", "a.x__U7f_y()", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__U1F_yEv", "a.x__U1F_y()", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__U20_yEv", "a.x y()", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__U7e_yEv", "a.x~y()", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__Ua0_yEv", "a.x\xa0y()", PA | DEMANGLE_JAVA},
    {"_ZN1a8x__Ue9_yEv", "a.x\xe9y()", PA | DEMANGLE_JAVA},
};
// clang-format on

TEST(V3Demangle, Table)
{
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mangled);
    Owned out(cplus_demangle_v3(c.mangled, c.options));
    EXPECT_EQ(out.str(), c.expected);
  }
}

TEST(V3Demangle, RefusedSymbols)
{
  const char *const refused[] = {
      "",
      "f",
      "_Z",
      "_Zv",
      "_Z1",
      "_Z5abc",                  // identifier longer than the rest
      "_Z1f1aS0_",               // S0_ is the second entry; only one exists
      "_Z1fS_",                  // no entry at all
      "_Z1fT_",                  // template parameter outside a template
      "_Z1fvE",                  // the final E is left unread
      "_ZN3Foo",                 // unterminated nested name
      "_Z1fPFiv",                // unterminated function type
      "_Z1fA10",                 // unterminated array
      "_Z1fILi5E",               // unterminated template arguments
      "_ZTX3Foo",                // unknown special name
      "_ZGX1x",                  // unknown guard
      "_Z1fSz",                  // unknown abbreviation
      "_ZN3FooC6Ev",             // no such constructor kind
      "_ZN3FooD3Ev",             // no such destructor kind
      "_Z1fM3Foo",               // truncated member pointer
      "_Z99999999999999999999a", // count overflow
      "_ZZ1fvE1x_2147483648",    // discriminator beyond an int
      "_Z1fILiEEvv",             // literal without a value
      "_Z1fqq",                  // no such operator or builtin
      "PKc",                     // a bare type without DEMANGLE_TYPES
      "_GLOBAL__X_main",
  };
  for (const char *m : refused) {
    SCOPED_TRACE(m);
    Owned out(cplus_demangle_v3(m, PA));
    EXPECT_TRUE(out.null()) << out.str();
  }
}

TEST(V3Demangle, ConstructorAndDestructorKinds)
{
  struct K {
    const char *m;
    int ctor, dtor;
  };
  const K kinds[] = {
      {"_ZN3FooC1Ev", 1, 0},    {"_ZN3FooC2Ev", 2, 0},
      {"_ZN3FooC3Ev", 3, 0},    {"_ZN3FooD0Ev", 0, 1},
      {"_ZN3FooD1Ev", 0, 2},    {"_ZN3FooD2Ev", 0, 3},
      {"_ZN3FooC4Ev", 4, 0},    {"_ZN3FooD4Ev", 0, 4},
      {"_ZNK3Foo3barEv", 0, 0}, {"_ZN1AIiEC1ERKS0_", 1, 0},
      {"_ZZ1fvEN1AD2Ev", 0, 3}, {"_ZN1A1BIiEC2Ev", 2, 0},
      {"_Z1fv", 0, 0},          {"not mangled", 0, 0},
  };
  for (const K &k : kinds) {
    SCOPED_TRACE(k.m);
    EXPECT_EQ(is_vel_v3_mangled_ctor(k.m), k.ctor);
    EXPECT_EQ(is_vel_v3_mangled_dtor(k.m), k.dtor);
  }
}

TEST(V3Demangle, JavaArrays)
{
  // JArray<JArray<int> > comes out as int[][], and a JArray inside a
  // parameter list as T[].
  Owned a(java_demangle_v3("_Z1fP6JArrayIP6JArrayIiEE"));
  EXPECT_EQ(a.str(), "f(int[][])");
  Owned b(java_demangle_v3("_ZN4java4lang6System9arraycopyEPNS0_6ObjectEiS3_ii"));
  EXPECT_EQ(b.str(),
            "java.lang.System.arraycopy(java.lang.Object, int, java.lang.Object, int, int)");
  Owned c(java_demangle_v3("_Z1fP6JArrayIPN4java4lang6StringEE"));
  EXPECT_EQ(c.str(), "f(java.lang.String[])");
  EXPECT_TRUE(Owned(java_demangle_v3("nope")).null());
  // The entry the debugger uses never turns an escape into a control
  // character.
  EXPECT_EQ(Owned(java_demangle_v3("_ZN1a8x__U1b_yEv")).str(), "a.x__U1b_y()");
  EXPECT_EQ(Owned(java_demangle_v3("_ZN1a8x__U41_yEv")).str(), "a.xAy()");
}

// Names of every length up to past 16 bytes, the pieces of the text the
// printer copies in a few moves rather than byte by byte, and symbols on
// both sides of the length up to which the parser keeps its components on
// the stack.
TEST(V3Demangle, LengthsOfNamesAndSymbols)
{
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t n = 1; n <= 40; ++n) {
    std::string id = letters.substr(0, n);
    std::string mangled = "_ZN" + std::to_string(n) + id + "1xE" + std::to_string(n) + id;
    SCOPED_TRACE(mangled);
    EXPECT_EQ(Owned(cplus_demangle_v3(mangled.c_str(), PA)).str(), id + "::x(" + id + ")");
  }
  for (size_t len = 250; len <= 262; ++len) {
    // "_Z" + the count + the name + "v".
    size_t n = len - 6;
    std::string id(n, 'q');
    id[0] = 'A';
    id[n - 1] = 'Z';
    std::string mangled = "_Z" + std::to_string(n) + id + "v";
    ASSERT_EQ(mangled.size(), len);
    SCOPED_TRACE(len);
    EXPECT_EQ(Owned(cplus_demangle_v3(mangled.c_str(), PA)).str(), id + "()");
  }
}

// Trees built by hand for the printer, as other code may do.
TEST(V3Print, HandBuiltTrees)
{
  demangle_component comps[8];
  std::memset(comps, 0, sizeof comps);
  ASSERT_TRUE(cplus_demangle_fill_name(&comps[0], "Foo", 3));
  EXPECT_FALSE(cplus_demangle_fill_name(&comps[1], "x", 0));
  EXPECT_FALSE(cplus_demangle_fill_name(nullptr, "x", 1));
  ASSERT_TRUE(cplus_demangle_fill_dtor(&comps[1], 2, &comps[0]));
  EXPECT_FALSE(cplus_demangle_fill_ctor(&comps[2], 1, nullptr));
  EXPECT_FALSE(cplus_demangle_fill_extended_operator(&comps[2], -1, &comps[0]));
  comps[2].type = DMC_QUALIFIED;
  comps[2].u.s_binary.left = &comps[0];
  comps[2].u.s_binary.right = &comps[1];

  size_t alc = 0;
  Owned ok(cplus_demangle_print(0, &comps[2], 4, &alc));
  EXPECT_EQ(ok.str(), "Foo::~Foo");
  EXPECT_GE(alc, std::strlen("Foo::~Foo") + 1); // grew from a short estimate

  // A template parameter with no enclosing template prints nothing.
  comps[3].type = DMC_TEMPLATE_PARAM;
  comps[3].u.s_number.number = 0;
  alc = 99;
  EXPECT_TRUE(Owned(cplus_demangle_print(0, &comps[3], 10, &alc)).null());
  EXPECT_EQ(alc, 0u);

  // An operand node printed on its own, and an absent operand, are errors.
  comps[4].type = DMC_BINARY_OPERANDS;
  comps[4].u.s_binary.left = &comps[0];
  comps[4].u.s_binary.right = &comps[0];
  alc = 99;
  EXPECT_TRUE(Owned(cplus_demangle_print(0, &comps[4], 10, &alc)).null());
  EXPECT_EQ(alc, 0u);
  comps[5].type = DMC_POINTER;
  comps[5].u.s_binary.left = nullptr;
  EXPECT_TRUE(Owned(cplus_demangle_print(0, &comps[5], 10, &alc)).null());
}

// A template instance whose name prints nothing takes a blank before its
// '<' after a '<' only; printed twice, after "f<" and after ", ", it must
// not copy the first text the second time, nor may an instance around it.
TEST(V3Print, RepeatedInstanceAfterDifferentText)
{
  demangle_component c[14];
  std::memset(c, 0, sizeof c);
  auto pair = [&](int i, demangle_component_type t, int left, int right) {
    c[i].type = t;
    c[i].u.s_binary.left = left >= 0 ? &c[left] : nullptr;
    c[i].u.s_binary.right = right >= 0 ? &c[right] : nullptr;
  };
  // An empty name, as only a hand-built tree has it.
  c[0].type = DMC_NAME;
  c[0].u.s_name.s = "";
  c[0].u.s_name.len = 0;
  ASSERT_TRUE(cplus_demangle_fill_name(&c[1], "int", 3));
  ASSERT_TRUE(cplus_demangle_fill_name(&c[6], "f", 1));
  ASSERT_TRUE(cplus_demangle_fill_name(&c[8], "char", 4));
  pair(2, DMC_TEMPLATE_ARG_LIST, 1, -1);
  pair(3, DMC_TEMPLATE_INST, 0, 2); // <int> with no name
  pair(5, DMC_TEMPLATE_ARG_LIST, 3, -1);
  pair(4, DMC_TEMPLATE_ARG_LIST, 3, 5);
  pair(7, DMC_TEMPLATE_INST, 6, 4); // f<c3, c3>
  pair(9, DMC_TEMPLATE_ARG_LIST, 8, -1);
  pair(10, DMC_TEMPLATE_INST, 3, 9); // c3<char>
  pair(12, DMC_TEMPLATE_ARG_LIST, 10, -1);
  pair(11, DMC_TEMPLATE_ARG_LIST, 10, 12);
  pair(13, DMC_TEMPLATE_INST, 6, 11); // f<c10, c10>
  size_t alc;
  EXPECT_EQ(Owned(cplus_demangle_print(0, &c[7], 10, &alc)).str(), "f< <int>, <int> >");
  EXPECT_EQ(Owned(cplus_demangle_print(0, &c[13], 10, &alc)).str(),
            "f< <int><char>, <int><char> >");
}

// Every proper prefix of a valid symbol, and every single-byte change, must
// give a result or null, never a crash (the sanitizer build checks reads).
TEST(V3Demangle, DamagedSymbolsNeverCrash)
{
  for (const Case &c : cases) {
    std::string s = c.mangled;
    for (size_t n = 0; n < s.size(); ++n) {
      std::string prefix = s.substr(0, n);
      std::free(cplus_demangle_v3(prefix.c_str(), c.options));
      for (char ch : {'\x01', 'S', 'T', '_', 'E', '9', '\xff'}) {
        std::string bent = s;
        bent[n] = ch;
        std::free(cplus_demangle_v3(bent.c_str(), c.options));
      }
    }
  }
  SUCCEED();
}

TEST(V3Demangle, HostileSymbolsAreBounded)
{
  // Deep nesting: refused once the recursion bound is reached.
  std::string deep = "_Z1f" + std::string(200000, 'P') + "i";
  EXPECT_TRUE(Owned(cplus_demangle_v3(deep.c_str(), PA)).null());
  std::string nested = "_Z1f";
  for (int i = 0; i < 5000; ++i)
    nested += "N1aIS_";
  EXPECT_TRUE(Owned(cplus_demangle_v3(nested.c_str(), PA)).null());

  // Each parameter is a<P, P> of the previous one, so the printed text
  // doubles with every ten bytes of symbol.  The printer stops and refuses
  // instead of building it.
  std::string doubling = "_Z1f1aIS_S_E";
  for (int j = 1; j < 80; j += 2) {
    std::string idx = base36(j - 1);
    doubling += "1aIS" + idx + "_S" + idx + "_E";
  }
  EXPECT_TRUE(Owned(cplus_demangle_v3(doubling.c_str(), PA)).null());

  // The same doubling stops at the output bound: 3407788 bytes print,
  // twice that is refused.
  std::string bounded = "_Z1f1aIS_S_E";
  for (int j = 1; j < 37; j += 2) {
    std::string idx = base36(j - 1);
    if (j == 35) {
      EXPECT_EQ(Owned(cplus_demangle_v3(bounded.c_str(), PA)).str().size(), 3407788u);
    }
    bounded += "1aIS" + idx + "_S" + idx + "_E";
  }
  EXPECT_TRUE(Owned(cplus_demangle_v3(bounded.c_str(), PA)).null());

  // In Java output a pointer prints nothing, so ten of them around each
  // argument make the step bound, not the output bound, stop a doubling:
  // 17 levels print 1703856 bytes, 18 are refused.  Each level's instance
  // is the substitution after its 22 components.
  auto java_doubling = [](int levels) {
    std::string s = "_Z1f";
    int prev = 0;
    for (int level = 1; level <= levels; ++level) {
      std::string ref = prev == 0 ? "S_" : "S" + base36(prev - 1) + "_";
      s += "1aI" + std::string(10, 'P') + ref + std::string(10, 'P') + ref + "E";
      prev = 22 * level - 1;
    }
    return s;
  };
  const int JPA = PA | DEMANGLE_JAVA;
  Owned java17(cplus_demangle_v3(java_doubling(17).c_str(), JPA));
  EXPECT_EQ(java17.str().size(), 1703856u);
  EXPECT_EQ(java17.str().substr(0, 16), "f(a<a, a>, a<a<a");
  EXPECT_TRUE(Owned(cplus_demangle_v3(java_doubling(18).c_str(), JPA)).null());

  // A repeated instance at the depth bound: a<int>, then pointers to it,
  // 2000 deep through two substitutions and K more; 42 more print, 43
  // are refused.
  auto deep_instance = [](int k) {
    return "_Z1f1aIiE" + std::string(1000, 'P') + "S0_" + std::string(1000, 'P') + "S" +
           base36(1000) + "_" + std::string(k, 'P') + "S" + base36(2000) + "_";
  };
  Owned deep42(cplus_demangle_v3(deep_instance(42).c_str(), PA));
  EXPECT_EQ(deep42.str(), "f(a<int>, a<int>" + std::string(1000, '*') + ", a<int>" +
                              std::string(2000, '*') + ", a<int>" + std::string(2042, '*') + ")");
  EXPECT_TRUE(Owned(cplus_demangle_v3(deep_instance(43).c_str(), PA)).null());

  // The parser's depth bound, reached through pointers and through
  // template arguments, each ending in a builtin type.
  std::string pointers = "_Z1f" + std::string(1022, 'P') + "i";
  EXPECT_EQ(Owned(cplus_demangle_v3(pointers.c_str(), PA)).str(),
            "f(int" + std::string(1022, '*') + ")");
  pointers.insert(4, "P");
  EXPECT_TRUE(Owned(cplus_demangle_v3(pointers.c_str(), PA)).null());
  auto nested_args = [](int n) {
    std::string s = "_Z1f";
    for (int i = 0; i < n; ++i)
      s += "1aI";
    return s + "i" + std::string(n, 'E');
  };
  std::string text = "int";
  for (int i = 0; i < 340; ++i)
    text = "a<" + text + (text.back() == '>' ? " >" : ">");
  EXPECT_EQ(Owned(cplus_demangle_v3(nested_args(340).c_str(), PA)).str(), "f(" + text + ")");
  EXPECT_TRUE(Owned(cplus_demangle_v3(nested_args(341).c_str(), PA)).null());

  // Moderate depth still works.
  std::string ok = "_Z1f" + std::string(200, 'P') + "i";
  Owned fine(cplus_demangle_v3(ok.c_str(), PA));
  EXPECT_EQ(fine.str(), "f(int" + std::string(200, '*') + ")");
}

} // namespace
