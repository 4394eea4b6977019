// Location specifications decoded over the fixture: one table of texts
// with the positions llvm-nm and llvm-addr2line give for them, the
// relative line numbers, the text left for the caller, the canonical
// texts, the errors, and the overload menu answered on standard input.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "debugger/symbols/linespec.h"
#include "debugger/command/top.h"
#include "debugger/symbols/values/values.h"
#include "tests/cpnames/cpn_fixture.h"
#include "utility/xmalloc.h"

namespace {

// Checks that decode_line_1 turns location texts into the expected positions, leftover text,
// canonical texts and errors. The fixture loads a program through CpnTest, then reads a listing of
// address, file, line and name, which at() serves as the answer to compare with. The tests feed
// their texts through decode(), which hides the C-style buffers and frees the canonical array,
// while the sals array stays with the caller. The menu and history tests also change debugger-wide
// state, the input stream and the value history, and restore or clear it themselves.
struct oracle_line {
  unsigned long addr;
  std::string file;
  int line;
};

// Expected addresses come from lines_ and not from nm(), because CpnTest fills nm_ from
// cpn_prog.nm whatever program() returns.
class LinespecTest : public CpnTest {
 protected:
  // CpnTest::SetUp picks the file to load through this virtual, so the override takes effect
  // before the listing below is read.
  const char *program() override { return "cpn_strict"; }

  void SetUp() override
  {
    // Must come first: it loads the symbols that lookup_symtab searches at the end of this method.
    CpnTest::SetUp();
    std::ifstream in(fixture("cpn_strict.lines"));
    ASSERT_TRUE(in.good());
    std::string line;
    // Every line needs all four fields. Nothing is skipped here, so an empty line would make
    // std::stoul throw.
    while (std::getline(in, line)) {
      // "ADDRESS FILE LINE NAME"
      size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
      // NAME is everything after the third space, so names that contain spaces, such as
      // "Square::area() const", stay whole. FILE must not contain any. If a name is listed twice,
      // the later line wins.
      lines_[line.substr(c + 1)] = {std::stoul(line.substr(0, a), nullptr, 16),
                                    line.substr(a + 1, b - a - 1),
                                    std::stoi(line.substr(b + 1, c - b - 1))};
    }
    file_ = lookup_symtab("cpn_prog.cc");
    ASSERT_NE(file_, nullptr);
  }

  // An unknown name fails the test but still yields a zeroed entry, so the caller can go on
  // comparing. That entry is static because the method returns a reference.
  const oracle_line &at(const std::string &name)
  {
    auto it = lines_.find(name);
    EXPECT_NE(it, lines_.end()) << name;
    static oracle_line none{0, "", 0};
    return it == lines_.end() ? none : it->second;
  }

  // Decodes TEXT; the error message, or "" with RESULT, REST and CANON set.
  std::string decode(const std::string &text, int funfirstline, int default_line, sal_list *result,
                     std::string *rest, std::vector<std::string> *canon)
  {
    // The decoder takes a char ** and advances it, so it gets a private, NUL-terminated copy. What
    // p points at afterwards is the unread text: "main , 30" leaves ", 30".
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char *p = buf.data();
    char **canonical = nullptr;
    *result = {nullptr, 0};
    // failure_of empties the memory streams first, so out() later holds just what this decode
    // printed. If the decoder raises, the assignment never happens and RESULT keeps the null, 0
    // set above.
    std::string failure = failure_of([&] {
      *result = decode_line_1(&p, funfirstline, file_, default_line, &canonical, nullptr);
    });
    *rest = p;
    canon->clear();
    // The pointer stays null unless the decoder supplies an array, which then has one entry for
    // each position. A null entry is stored as "" so that canon[i] keeps matching sals[i].
    if (canonical != nullptr) {
      for (int i = 0; i < result->nelts; i++) {
        canon->push_back(canonical[i] ? canonical[i] : "");
        xfree(canonical[i]);
      }
      // The strings and the array are separate allocations, so the array goes last, once its
      // entries have been read and freed.
      xfree(canonical);
    }
    return failure;
  }

  std::map<std::string, oracle_line> lines_;
  symtab *file_ = nullptr;
};

TEST_F(LinespecTest, GrammarTable)
{
  const std::string anon_fn = "(anonymous namespace)::hidden_fn(int)";
  struct row {
    const char *text;
    // Set only in the "int_box" row, which expects the complaint that the symbol is not a
    // function.
    int funfirstline;
    const char *function; // the oracle's function, or null
    int line;             // else the line expected (pc 0)
    const char *rest;
    const char *canonical; // suffix after "FILE:", or "" for none
    const char *error;     // a prefix of the error, or null
  } rows[] = {
      // Functions, plain, scoped, class methods, quoted, with a file.
      {"main", 0, "main", 0, "", "", nullptr},
      {"outer::use_depth", 0, "outer::use_depth()", 0, "", "", nullptr},
      {"outer::inner::twice", 0, "outer::inner::twice(int)", 0, "", "", nullptr},
      {"Square::area", 0, "Square::area() const", 0, "", "", nullptr},
      {"A::fa", 0, "A::fa()", 0, "", "", nullptr},
      {"'main'", 0, "main", 0, "", "", nullptr},
      {"cpn_prog.cc:main", 0, "main", 0, "", "", nullptr},
      {"main if sum > 1", 0, "main", 0, "if sum > 1", "", nullptr},
      {"main , 30", 0, "main", 0, ", 30", "", nullptr},
      // Line numbers, relative to default line 10 without a file.
      {"120", 0, nullptr, 120, "", "120", nullptr},
      {"+3", 0, nullptr, 13, "", "13", nullptr},
      {"-3", 0, nullptr, 7, "", "7", nullptr},
      {"+", 0, nullptr, 15, "", "15", nullptr},
      {"-", 0, nullptr, -5, "", "-5", nullptr},
      {"cpn_prog.cc:40", 0, nullptr, 40, "", "", nullptr},
      {"cpn_prog.cc:+3", 0, nullptr, 3, "", "", nullptr},
      {"cpn_prog.cc:-3", 0, nullptr, 1, "", "", nullptr},
      {"44 if x", 0, nullptr, 44, "if x", "44", nullptr},
      // Errors.
      {"nonesuch", 0, nullptr, 0, "", "", "Function \"nonesuch\" not defined."},
      {"nosuch.cc:3", 0, nullptr, 0, "", "", "No source file named nosuch.cc."},
      {"'main", 0, nullptr, 0, "", "", "Unmatched single quote."},
      {"int_box", 1, nullptr, 0, "", "", "\"int_box\" is not a function"},
      {"Square::nonesuch", 0, nullptr, 0, "", "",
       "the class Square does not have any method named nonesuch\n"
       "Hint: try 'Square::nonesuch<TAB> or 'Square::nonesuch<ESC-?>\n"
       "(Note leading single quote.)"},
      {"A::~A", 0, nullptr, 0, "", "", "the class `A' does not have destructor defined\n"},
      {"outer::nonesuch", 0, nullptr, 0, "", "",
       "Can't find member of namespace, class, struct, or union named \"outer::nonesuch\"\n"
       "Hint: try 'outer::nonesuch<TAB> or 'outer::nonesuch<ESC-?>"},
      {"Box<int::get", 0, nullptr, 0, "", "", "malformed template specification in command"},
  };
  for (const row &r : rows) {
    sal_list result;
    std::string rest;
    std::vector<std::string> canon;
    std::string failure = decode(r.text, r.funfirstline, 10, &result, &rest, &canon);
    if (r.error != nullptr) {
      // The 8 is the length of the "raised: " that failure_of puts in front. Only a prefix is
      // compared because failure_of also appends the error stream's text.
      EXPECT_EQ(failure.substr(0, 8 + strlen(r.error)), std::string("raised: ") + r.error)
          << r.text;
      xfree(result.sals);
      continue;
    }
    ASSERT_EQ(failure, "") << r.text;
    // An ASSERT, since sals[0] is read next and must exist.
    ASSERT_EQ(result.nelts, 1) << r.text;
    const symtab_and_line &sal = result.sals[0];
    if (r.function != nullptr) {
      const oracle_line &o = at(r.function);
      EXPECT_EQ(sal.pc, o.addr) << r.text;
      EXPECT_EQ(sal.line, o.line) << r.text;
      ASSERT_NE(sal.symtab, nullptr) << r.text;
      // Looks for the symtab's name inside the listing's, so the listing may carry a longer path
      // to the same file.
      EXPECT_NE(o.file.find(sal.symtab->filename), std::string::npos) << r.text;
    } else {
      EXPECT_EQ(sal.line, r.line) << r.text;
      // A line-only text is not resolved to an address at this stage, so pc stays 0.
      EXPECT_EQ(sal.pc, 0u) << r.text;
      EXPECT_EQ(sal.symtab, file_) << r.text;
    }
    EXPECT_EQ(rest, r.rest) << r.text;
    // Relative numbers become absolute in the canonical text: "+3" is expected as the file name
    // followed by ":13", which no longer depends on the default line.
    std::string expected_canon =
        *r.canonical ? std::string(file_->filename) + ":" + r.canonical : std::string();
    // No canonical array and an empty first entry count as the same result.
    EXPECT_EQ(canon.empty() ? std::string() : canon[0], expected_canon) << r.text;
    xfree(result.sals);
  }
  (void)anon_fn;
}

// "*" and an address gives that very pc, in the line holding it.
TEST_F(LinespecTest, Addresses)
{
  const oracle_line &fn = at("outer::use_depth()");
  // The nonzero offsets check that the pc is kept as given and not moved back to the start of the
  // function or line.
  for (unsigned long offset : {0ul, 3ul, 7ul}) {
    // The longest text is "*0x", 16 hex digits and the NUL, 20 bytes in all, so 32 is enough.
    char text[32];
    snprintf(text, sizeof text, "*0x%lx", fn.addr + offset);
    sal_list result;
    std::string rest;
    std::vector<std::string> canon;
    ASSERT_EQ(decode(text, 0, 10, &result, &rest, &canon), "") << text;
    ASSERT_EQ(result.nelts, 1);
    EXPECT_EQ(result.sals[0].pc, fn.addr + offset) << text;
    // The listing is keyed by function name and has no entry for these inner addresses, so the
    // debugger's own line lookup gives the expected line. The check against fn.line ties it back
    // to the listing.
    symtab_and_line expected = find_pc_line(fn.addr + offset, 0);
    EXPECT_EQ(result.sals[0].line, expected.line) << text;
    EXPECT_GE(result.sals[0].line, fn.line) << text;
    xfree(result.sals);
  }
}

// The overload menu over Square's three scale methods, answered on
// standard input.
TEST_F(LinespecTest, OverloadMenu)
{
  // Choice 0 cancels, 1 takes all three methods, and 2 to 4 take one each. So "2 4" gives two
  // positions and "3 3" gives one plus a notice. An unknown number such as 7 is reported without
  // raising and leaves no positions, whereas "2 x" raises even though its first choice is valid.
  struct {
    const char *answer;
    int count;
    const char *printed; // after the menu lines
    const char *error;
  } cases[] = {
      {"3 3\n", 1, "duplicate request for 3 ignored.\n", nullptr},
      {"7\n", 0, "No choice number 7.\n", nullptr},
      {"2 4\n", 2, "", nullptr},
      {"1\n", 3, "", nullptr},
      {"0\n", 0, "", "canceled"},
      {"2 x\n", 0, "", "Arguments must be choice numbers."},
      {"\n", 0, "", "Argument required (one or more choice numbers)."},
  };
  const unsigned long scales[] = {at("Square::scale(int)").addr, at("Square::scale(double)").addr,
                                  at("Square::scale(int, int)").addr};
  // instream is global to the debugger. It is put back straight after each decode, before any
  // check that could leave the test, so it never refers to a closed stream.
  FILE *saved = instream;
  for (const auto &c : cases) {
    // The stream is opened for reading only, so the literal behind the const_cast is not written
    // to.
    FILE *in = fmemopen(const_cast<char *>(c.answer), strlen(c.answer), "r");
    ASSERT_NE(in, nullptr);
    instream = in;
    clear();
    sal_list result;
    std::string rest;
    std::vector<std::string> canon;
    std::string failure = decode("Square::scale", 0, 10, &result, &rest, &canon);
    instream = saved;
    fclose(in);
    std::string printed = out();
    // The 21 characters are the two fixed entries with their newlines (11 + 8) and the "[2" that
    // opens the first method's entry.
    EXPECT_EQ(printed.substr(0, 21), "[0] cancel\n[1] all\n[2") << c.answer;
    for (int i = 2; i <= 4; i++)
      EXPECT_NE(printed.find("[" + std::to_string(i) + "] Square::scale("), std::string::npos)
          << printed;
    if (c.error != nullptr) {
      EXPECT_EQ(failure.substr(0, 8 + strlen(c.error)), std::string("raised: ") + c.error)
          << c.answer;
      continue;
    }
    ASSERT_EQ(failure, "") << c.answer;
    EXPECT_EQ(result.nelts, c.count) << c.answer;
    // Compares the tail of the output, as the notice follows the menu. The size test comes first
    // because a shorter output would make the subtraction wrap and compare() throw.
    EXPECT_TRUE(printed.size() >= strlen(c.printed) &&
                printed.compare(printed.size() - strlen(c.printed), std::string::npos, c.printed) ==
                    0)
        << printed;
    for (int i = 0; i < result.nelts; i++) {
      unsigned long pc = result.sals[i].pc;
      // Any of the three addresses will do, so the test does not depend on the order in which the
      // menu lists the overloads.
      EXPECT_TRUE(pc == scales[0] || pc == scales[1] || pc == scales[2]) << std::hex << pc;
      // Each chosen position names its method's linkage name.
      ASSERT_EQ(canon.size(), static_cast<size_t>(result.nelts));
      EXPECT_NE(canon[i].find("scale"), std::string::npos) << canon[i];
    }
    xfree(result.sals);
  }
}

} // namespace

namespace {

// "$N", "$$N", "$" and "$$" name value-history entries, "$NAME" a
// convenience variable; their values must be integers.
TEST_F(LinespecTest, HistoryAndConvenienceValues)
{
  // Entries are numbered from the start of the history, so it must be empty for "$1" to be 31 and
  // "$2" to be 42. "$$1" counts back one from the latest entry, which is 31 again.
  clear_value_history();
  record_latest_value(value_from_longest(builtin_type_int, 31));
  record_latest_value(value_from_longest(builtin_type_int, 42));
  set_internalvar(lookup_internalvar("where"), value_from_longest(builtin_type_int, 57));
  set_internalvar(lookup_internalvar("ptr"),
                  value_from_pointer(lookup_pointer_type(builtin_type_int), 0x1000));
  struct {
    const char *text;
    int line;
    // Of the accepted texts, only the convenience variable is expected to produce a canonical
    // text.
    bool canonical;
    const char *error;
  } cases[] = {
      {"$", 42, false, nullptr},
      {"$$", 42, false, nullptr},
      {"$1", 31, false, nullptr},
      {"$2", 42, false, nullptr},
      {"$$1", 31, false, nullptr},
      {"$where", 57, true, nullptr},
      {"$ptr", 0, false, "Convenience variables used in line specs must have integer values."},
  };
  for (const auto &c : cases) {
    sal_list result;
    std::string rest;
    std::vector<std::string> canon;
    std::string failure = decode(c.text, 0, 10, &result, &rest, &canon);
    if (c.error != nullptr) {
      EXPECT_EQ(failure.substr(0, 8 + strlen(c.error)), std::string("raised: ") + c.error)
          << c.text;
      continue;
    }
    ASSERT_EQ(failure, "") << c.text;
    ASSERT_EQ(result.nelts, 1) << c.text;
    EXPECT_EQ(result.sals[0].line, c.line) << c.text;
    EXPECT_EQ(result.sals[0].symtab, file_) << c.text;
    EXPECT_EQ(!canon.empty() && !canon[0].empty(), c.canonical) << c.text;
    xfree(result.sals);
  }

  // A pointer in the history is refused.
  record_latest_value(value_from_pointer(lookup_pointer_type(builtin_type_int), 0x2000));
  sal_list result;
  std::string rest;
  std::vector<std::string> canon;
  // "$" now names the pointer just recorded. The 68 characters are "raised: " (8), the message
  // (59) and the space failure_of adds before the error stream's text.
  EXPECT_EQ(decode("$", 0, 10, &result, &rest, &canon).substr(0, 68),
            "raised: History values used in line specs must have integer values. ");
  // The history outlives the test object, so it is emptied for whichever test runs next.
  clear_value_history();
}

} // namespace
