// The listing's instruction limit, plain and mixed with source lines: asked
// for N instructions it shows exactly N, whether N ends inside main's first
// source line, at its end or beyond it.  The range runs past the end of the
// unit's code, over the line table's end marker.
//
// A listing remembers the symtab of each address over a span around it:
// over a program where one unit's code lies on both sides of another's,
// every address of the text gets the symtab, the partial symbol and the
// label it gets without the memo, asked in order and out of order, with the
// units read in beforehand and read in on the way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/targets/disasm.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/targets/exec.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/targets/target.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-out.h"
#include "tests/types/types_fixture.h"

namespace {

class DisasmListing : public TypesTest {
 protected:
  void SetUp() override
  {
    TypesTest::SetUp();
    init_cmd_lists();
    add_prefix_cmd(
        "info", class_info, [](char *, int) {}, "Info.", &infolist, "info ", 0, &cmdlist);
    initialize_targets();
    static bool registered = false;
    if (!registered) {
      _initialize_elfread();
      _initialize_dwarf2_read();
      _initialize_exec();
      _initialize_source();
      registered = true;
    }
    load("dwl_lines_O0", OBJF_READNOW);
  }

  void load(const char *name, int flags)
  {
    std::string path = std::string(DISASM_FIXTURE_DIR) + "/" + name;
    ASSERT_EQ(error_of([&] { exec_file_attach(path.data(), 0); }), "");
    objf_ = symbol_file_add(path.data(), 0, nullptr, 0, flags);
    clear();
  }

  void TearDown() override
  {
    unload();
    TypesTest::TearDown();
  }

  void unload()
  {
    symtab_and_line none;
    init_sal(&none);
    set_current_source_symtab_and_line(&none);
    while (object_files)
      free_objfile(object_files);
    symfile_objfile = nullptr;
    objf_ = nullptr;
  }

  static int instructions_in(const std::string &text)
  {
    int n = 0;
    for (size_t at = 0; (at = text.find("\n0x", at)) != std::string::npos; at++)
      n++;
    return n + (text.rfind("0x", 0) == 0 ? 1 : 0);
  }

  objfile *objf_ = nullptr;
};

// What the lookups give for one address, comparable across loads.
struct answers_at {
  std::string symtab;
  std::string psymbol;
  std::string label;
  bool operator==(const answers_at &) const = default;
};

static std::string describe(const answers_at &a)
{
  return "symtab '" + a.symtab + "' psymbol '" + a.psymbol + "' label '" + a.label + "'";
}

static answers_at answers_for(CORE_ADDR pc)
{
  answers_at a;
  symtab *st = find_pc_symtab(pc);
  a.symtab = st != nullptr ? st->filename : "(none)";
  partial_symtab *pst = find_pc_psymtab(pc);
  partial_symbol *ps = pst != nullptr ? find_pc_psymbol(pst, pc) : nullptr;
  a.psymbol = ps != nullptr ? SYMBOL_LINKAGE_NAME(ps) : "(none)";
  char *name, *filename;
  int offset, line, unmapped;
  if (build_address_symbolic(pc, 0, &name, &offset, &filename, &line, &unmapped) == 0) {
    a.label = std::string(name) + "+" + std::to_string(offset);
    xfree(name);
    xfree(filename);
  }
  return a;
}

class DisasmSpans : public DisasmListing {
 protected:
  void SetUp() override
  {
    DisasmListing::SetUp();
    unload();
  }

  // The addresses from _init to past the end of _fini, in order, then
  // in an order that jumps back and forth.
  std::vector<CORE_ADDR> addresses()
  {
    minimal_symbol *first = lookup_minimal_symbol("_init", nullptr, nullptr);
    minimal_symbol *last = lookup_minimal_symbol("_fini", nullptr, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(last, nullptr);
    std::vector<CORE_ADDR> pcs;
    if (first == nullptr || last == nullptr)
      return pcs;
    CORE_ADDR low = SYMBOL_VALUE_ADDRESS(first), high = SYMBOL_VALUE_ADDRESS(last) + 0x40;
    for (CORE_ADDR pc = low; pc < high; pc++)
      pcs.push_back(pc);
    for (CORE_ADDR step = 0; step < 97; step++)
      for (CORE_ADDR pc = low + step; pc < high; pc += 97)
        pcs.push_back(pc);
    return pcs;
  }

  std::vector<answers_at> ask_all(const std::vector<CORE_ADDR> &pcs, bool memo)
  {
    std::vector<answers_at> all;
    if (memo) {
      pc_symtab_memo remembered;
      for (CORE_ADDR pc : pcs)
        all.push_back(answers_for(pc));
    } else {
      for (CORE_ADDR pc : pcs)
        all.push_back(answers_for(pc));
    }
    return all;
  }
};

TEST_F(DisasmSpans, RememberedSymtabsAnswerAsTheSearchDoes)
{
  for (int flags : {0, int(OBJF_READNOW)}) {
    // With the memo first, so that the units are read in while it lives.
    load("disasm_overlap", flags);
    ASSERT_NE(objf_, nullptr);
    std::vector<CORE_ADDR> pcs = addresses();
    ASSERT_FALSE(pcs.empty());
    std::vector<answers_at> with_memo = ask_all(pcs, true);
    unload();
    load("disasm_overlap", flags);
    std::vector<answers_at> afresh = ask_all(pcs, false);
    ASSERT_EQ(with_memo.size(), afresh.size());
    int units_seen = 0;
    for (size_t i = 0; i < pcs.size(); i++) {
      ASSERT_EQ(with_memo[i], afresh[i])
          << "flags " << flags << " at " << hex_string(pcs[i]) << ": with the memo "
          << describe(with_memo[i]) << ", afresh " << describe(afresh[i]);
      units_seen |= afresh[i].symtab.find("overlap_a") != std::string::npos ? 1 : 0;
      units_seen |= afresh[i].symtab.find("overlap_b") != std::string::npos ? 2 : 0;
    }
    // Both units are met, and so are addresses of neither.
    EXPECT_EQ(units_seen, 3);
    unload();
  }
}

TEST_F(DisasmListing, LimitShowsExactlyThatManyInstructions)
{
  ASSERT_NE(objf_, nullptr);
  minimal_symbol *main_sym = lookup_minimal_symbol("main", nullptr, nullptr);
  ASSERT_NE(main_sym, nullptr);
  CORE_ADDR low = SYMBOL_VALUE_ADDRESS(main_sym);
  CORE_ADDR high = low + 0x60;
  // main's first source line holds 8 instructions and the next 4, so the
  // limits below end inside the first range, at its end and inside the
  // second.
  for (int mixed : {0, 1})
    for (int limit : {1, 3, 8, 10}) {
      clear();
      ASSERT_EQ(error_of([&] { kiv_disassembly(uiout, nullptr, 0, mixed, limit, low, high); }), "")
          << "mixed " << mixed << " limit " << limit << "\n"
          << out();
      std::string text = out();
      EXPECT_EQ(instructions_in(text), limit) << "mixed " << mixed << "\n" << text;
      if (mixed) {
        EXPECT_EQ(text.rfind("21\t{\n0x", 0), 0u) << text;
      }
    }
}

} // namespace
