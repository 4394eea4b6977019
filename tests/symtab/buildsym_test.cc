// The symbol-table builder: units with and without content, line items,
// subfile languages, block bounds and nesting, parameters of functions
// without a prototype, reordered objfiles, the context and subfile stacks
// and the pending lists.

#include <string>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/types/kivtypes.h"
#include "tests/symtab/symbuild_fixture.h"

namespace {

// Plays the part of a symbol reader: a test opens a unit with start_symtab, feeds it lines,
// symbols and scopes, and closes it with end_symtab, which hangs the finished symtabs on objf_. In
// between, the builder works in globals such as current_subfile, local_symbols and context_stack,
// so the order of calls matters: push a scope, add its symbols, pop it, finish its block, put the
// outer locals back. Bad input shows up as a counted complaint, a stack misused as an internal
// error. The set-up zeroes the complaint counts because they are global and would carry over from
// an earlier test.
class BuildsymTest : public SymbuildTest {
 protected:
  void SetUp() override
  {
    SymbuildTest::SetUp();
    clear_complaints(&symfile_complaints, 0, 0);
  }

  // How often complaints with the text FMT were raised since the set-up.
  static int complaints_of(const char *fmt) { return complaint_count(&symfile_complaints, fmt); }

  static std::vector<symtab *> symtabs_of(objfile *objf)
  {
    std::vector<symtab *> v;
    for (symtab *s = objf->symtabs; s != nullptr; s = s->next)
      v.push_back(s);
    return v;
  }
};

// Naming files is not content: with no line item, symbol or block recorded, end_symtab returns
// null and links nothing to the objfile. It still has to drop the unit's state, so that the next
// start_symtab begins clean.
TEST_F(BuildsymTest, AUnitWithNothingMakesNoSymtab)
{
  start_symtab(const_cast<char *>("empty.c"), "/src", 0x1000);
  start_subfile("empty.h", "/src");
  EXPECT_EQ(end_symtab(0x1000, objf_, 0), nullptr);
  EXPECT_EQ(objf_->symtabs, nullptr);
  EXPECT_EQ(subfiles, nullptr);
  EXPECT_EQ(last_source_file, nullptr);
}

TEST_F(BuildsymTest, LineItemsAloneGiveEmptyBlocksAndOneSymtabPerSubfile)
{
  start_symtab(const_cast<char *>("main.c"), "/src", 0x1000);
  record_line(current_subfile, 3, 0x1000);
  start_subfile("inc.h", "/src");
  record_line(current_subfile, 7, 0x1008);
  start_subfile("quiet.h", "/src"); // no line items
  start_subfile("main.c", "/src");  // the same subfile again
  record_line(current_subfile, 4, 0x1010);
  symtab *primary = end_symtab(0x1020, objf_, 0);
  ASSERT_NE(primary, nullptr);

  std::vector<symtab *> all = symtabs_of(objf_);
  ASSERT_EQ(all.size(), 3u);
  // The primary symtab is the file start_symtab named; the unit's symtabs
  // lie together, the primary one first.
  EXPECT_EQ(all[0], primary);
  EXPECT_STREQ(primary->filename, "main.c");
  EXPECT_STREQ(primary->dirname, "/src");
  EXPECT_EQ(primary->primary, 1);
  EXPECT_EQ(primary->language, language_c);
  EXPECT_STREQ(all[1]->filename, "inc.h");
  EXPECT_STREQ(all[2]->filename, "quiet.h");
  EXPECT_EQ(all[1]->primary, 0);
  // A file without line items still gets a symtab when the unit as a whole has content, but its
  // linetable stays null, so users of the table have to check for that.
  EXPECT_EQ(all[2]->linetable, nullptr);
  for (symtab *s : all)
    EXPECT_EQ(BLOCKVECTOR(s), BLOCKVECTOR(primary));

  blockvector *bv = BLOCKVECTOR(primary);
  // The two are the global and the static block, present even when the unit has no function. Both
  // span the start given to start_symtab and the end given to end_symtab.
  ASSERT_EQ(BLOCKVECTOR_NBLOCKS(bv), 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_TRUE(dict_empty(BLOCK_DICT(BLOCKVECTOR_BLOCK(bv, i))));
    EXPECT_EQ(BLOCK_START(BLOCKVECTOR_BLOCK(bv, i)), 0x1000u);
    EXPECT_EQ(BLOCK_END(BLOCKVECTOR_BLOCK(bv, i)), 0x1020u);
  }
  using L = std::vector<std::pair<int, CORE_ADDR>>;
  EXPECT_EQ(lines_of(primary->linetable), (L{{3, 0x1000}, {4, 0x1010}}));
  EXPECT_EQ(lines_of(all[1]->linetable), (L{{7, 0x1008}}));
}

TEST_F(BuildsymTest, LineNumbersAreThirtyTwoBitsAndTheDummyLineIsDropped)
{
  start_symtab(const_cast<char *>("big.c"), "/src", 0x1000);
  record_lines({{65534, 0x1000},
                {65535, 0x1004},
                {65536, 0x1008},
                {70000, 0x100c},
                {1000000, 0x1010},
                {0, 0x1014}});
  symtab *st = end_symtab(0x1020, objf_, 0);
  ASSERT_NE(st, nullptr);
  using L = std::vector<std::pair<int, CORE_ADDR>>;
  EXPECT_EQ(lines_of(st->linetable),
            (L{{65534, 0x1000}, {65536, 0x1008}, {70000, 0x100c}, {1000000, 0x1010}, {0, 0x1014}}));
  // A symbol's declaration line keeps all 32 bits too.
  symbol *sym = make_symbol("v", DOMAIN_VAR, LOC_STATIC);
  SYMBOL_LINE(sym) = 70000;
  EXPECT_EQ(SYMBOL_LINE(sym), 70000u);
}

TEST_F(BuildsymTest, ALineItemWithoutASourceFileIsAComplaint)
{
  // No unit is open here: the null subfile alone decides, and the item ends as a complaint instead
  // of a write through the null pointer.
  record_line(nullptr, 12, 0x1000);
  EXPECT_EQ(complaints_of("line %d at 0x%s outside any source file"), 1);
}

TEST_F(BuildsymTest, LineVectorsGrowWithoutLosingItems)
{
  start_symtab(const_cast<char *>("long.c"), "/src", 0x1000);
  for (int i = 0; i < 2500; i++)
    record_line(current_subfile, i + 1, 0x1000 + 4 * i);
  EXPECT_GE(current_subfile->line_vector_length, 2501);
  symtab *st = end_symtab(0x1000 + 4 * 2500, objf_, 0);
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(st->linetable->nitems, 2500);
  for (int i = 0; i < 2500; i++) {
    ASSERT_EQ(st->linetable->item[i].line, i + 1);
    ASSERT_EQ(st->linetable->item[i].pc, 0x1000u + 4 * i);
  }
}

// The last extension counts, so a.tar.c is C, and case counts, so .C is C++ while .CC is unknown.
// C++ or Fortran in the unit overrides C whichever file comes first, and a header takes the
// language of the files around it: in a.c, b.h, c.cc the last file turns the two before it into
// C++. If no file has a known extension, the language stays unknown.
TEST_F(BuildsymTest, SubfileLanguagesFollowTheirNeighbours)
{
  struct {
    std::vector<const char *> files; // in start order, the first to start_symtab
    std::vector<int> languages;      // of each file's symtab, in the same order
  } cases[] = {
      {{"a.c"}, {language_c}},
      {{"a.c", "b.cc"}, {language_cplus, language_cplus}},
      {{"a.c", "b.h", "c.cc"}, {language_cplus, language_cplus, language_cplus}},
      {{"a.f", "b.c"}, {language_fortran, language_fortran}},
      {{"a.cc", "b.c"}, {language_cplus, language_cplus}},
      {{"a.c", "b.h"}, {language_c, language_c}},
      {{"x", "y"}, {language_unknown, language_unknown}},
      {{"a.s", "b.h"}, {language_asm, language_asm}},
      {{"a.tar.c"}, {language_c}},
      {{"a.CC"}, {language_unknown}},
      {{"a.C"}, {language_cplus}},
  };
  for (const auto &c : cases) {
    start_symtab(const_cast<char *>(c.files[0]), nullptr, 0x1000);
    record_line(current_subfile, 1, 0x1000);
    for (size_t i = 1; i < c.files.size(); i++) {
      start_subfile(c.files[i], nullptr);
      record_line(current_subfile, 1, 0x1000 + i);
    }
    ASSERT_NE(end_symtab(0x2000, objf_, 0), nullptr);
    for (size_t i = 0; i < c.files.size(); i++) {
      symtab *found = nullptr;
      for (symtab *s = objf_->symtabs; s != nullptr; s = s->next)
        if (std::string(s->filename) == c.files[i]) {
          found = s;
          break;
        }
      ASSERT_NE(found, nullptr) << c.files[i];
      EXPECT_EQ(found->language, c.languages[i]) << c.files[0] << " ... " << c.files[i];
    }
    // The lookup above goes by file name alone and names such as a.c recur in several cases, so
    // each case gets a fresh objfile. The new one must go into objf_, which would otherwise point
    // at freed memory.
    free_objfile(objf_);
    objf_ = allocate_objfile(nullptr, 0);
  }
}

TEST_F(BuildsymTest, DebugFormatAndPatchedSubfileNames)
{
  start_symtab(const_cast<char *>("/build/"), nullptr, 0x1000);
  // Some readers deliver the directory first, as if it were the file name. The patch moves it to
  // dirname, installs the real name and works out the language anew from its extension, since
  // "/build/" had none to offer. A dirname that is already set marks the subfile as done.
  patch_subfile_names(current_subfile, const_cast<char *>("prog.cc"));
  EXPECT_STREQ(current_subfile->dirname, "/build/");
  EXPECT_STREQ(current_subfile->name, "prog.cc");
  EXPECT_EQ(current_subfile->language, language_cplus);
  // A subfile that already has a directory is left alone.
  patch_subfile_names(current_subfile, const_cast<char *>("other.c"));
  EXPECT_STREQ(current_subfile->name, "prog.cc");
  record_debugformat("DWARF 2");
  record_line(current_subfile, 1, 0x1000);
  symtab *st = end_symtab(0x1010, objf_, 0);
  ASSERT_NE(st, nullptr);
  EXPECT_STREQ(st->debugformat, "DWARF 2");
  EXPECT_STREQ(st->filename, "prog.cc");
  EXPECT_STREQ(st->dirname, "/build/");

  // This unit records no debug format, so it must report "unknown" and not the "DWARF 2" of the
  // unit before it.
  start_symtab(const_cast<char *>("plain.c"), nullptr, 0x2000);
  record_line(current_subfile, 1, 0x2000);
  st = end_symtab(0x2010, objf_, 0);
  EXPECT_STREQ(st->debugformat, "unknown");
}

TEST_F(BuildsymTest, BadBlockBoundsArePatchedWithAComplaint)
{
  // There are two texts for each kind of fault: the _fn one is used when a function symbol is at
  // hand to name, the other prints bare addresses. The counts below therefore also tell which
  // branch of finish_block was taken.
  const char *backwards_fn = "block end address less than block start address in %s (patched it)";
  const char *backwards = "block end address 0x%s less than block start address 0x%s (patched it)";
  const char *outside_fn = "inner block not inside outer block in %s";
  const char *outside = "inner block (0x%s-0x%s) not inside outer block (0x%s-0x%s)";

  start_symtab(const_cast<char *>("bad.c"), nullptr, 0x1000);
  // A lexical block sticking out on both sides of its function.
  symbol *fn = make_symbol("f", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x1100);
  add_symbol_to_list(fn, &global_symbols);
  context_stack_entry *outer = push_context(0, 0x1100);
  outer->name = fn;
  context_stack_entry *inner = push_context(1, 0x10f0);
  // The scope is popped before its block is finished, because the popped entry carries what
  // finish_block needs: the start address and old_blocks, the mark of the blocks that were pending
  // when the scope opened. Blocks finished since that mark become its children.
  inner = pop_context();
  finish_block(nullptr, &local_symbols, inner->old_blocks, inner->start_addr, 0x1300, objf_);
  // The enclosing scope's symbols were set aside by push_context; without this line the outer
  // block would be built from the wrong list.
  local_symbols = inner->locals;
  // The entry is taken from the pop again because the stack can grow and move during later pushes,
  // which would leave the pointer from the first push stale.
  outer = pop_context();
  finish_block(outer->name, &local_symbols, outer->old_blocks, outer->start_addr, 0x1200, objf_);
  local_symbols = outer->locals;
  EXPECT_EQ(complaints_of(outside_fn), 1);

  // A function and a lexical block that end before they start.
  add_function("g", 0x1500, 0x1400, {});
  EXPECT_EQ(complaints_of(backwards_fn), 1);
  // No name is set on this scope, so the backwards end 0x15f0 is reported by address and patched
  // to 0x1600.
  context_stack_entry *lex = push_context(0, 0x1600);
  lex = pop_context();
  finish_block(nullptr, &local_symbols, lex->old_blocks, lex->start_addr, 0x15f0, objf_);
  local_symbols = lex->locals;
  EXPECT_EQ(complaints_of(backwards), 1);

  symtab *st = end_symtab(0x1800, objf_, 0);
  ASSERT_NE(st, nullptr);
  blockvector *bv = BLOCKVECTOR(st);
  // The six are global, static, f, the lexical block inside f, g and the nameless block at 0x1600.
  // After clipping, f and its inner block both start at 0x1100, and the enclosing one still has to
  // come first.
  ASSERT_EQ(BLOCKVECTOR_NBLOCKS(bv), 6);
  const block *f = BLOCKVECTOR_BLOCK(bv, 2);
  const block *clipped = BLOCKVECTOR_BLOCK(bv, 3);
  EXPECT_EQ(BLOCK_FUNCTION(f), fn);
  // The inner block was given as 0x10f0 to 0x1300 and is cut on both sides to the bounds of f,
  // 0x1100 to 0x1200, which raises a single complaint.
  EXPECT_EQ(BLOCK_START(clipped), 0x1100u);
  EXPECT_EQ(BLOCK_END(clipped), 0x1200u);
  EXPECT_EQ(BLOCK_SUPERBLOCK(clipped), f);
  const block *g = BLOCKVECTOR_BLOCK(bv, 4);
  EXPECT_EQ(BLOCK_START(g), 0x1500u);
  EXPECT_EQ(BLOCK_END(g), 0x1500u);
  EXPECT_EQ(BLOCK_END(BLOCKVECTOR_BLOCK(bv, 5)), 0x1600u);
  // The static block adopted every outermost block without a complaint.
  EXPECT_EQ(complaints_of(outside), 0);
}

TEST_F(BuildsymTest, BlocksOutOfOrderAreReportedOrSortedWhenReordered)
{
  const char *out_of_order = "block at %s out of order";
  for (bool reordered : {false, true}) {
    // The reordered flag is given when an objfile is allocated, so the one from the set-up is
    // replaced in each round.
    free_objfile(objf_);
    objf_ = allocate_objfile(nullptr, reordered ? OBJF_REORDERED : 0);
    clear_complaints(&symfile_complaints, 0, 0);
    start_symtab(const_cast<char *>("order.c"), nullptr, 0x1000);
    // The later function is deliberately read first. Without the flag the builder trusts the
    // reader's order and merely complains; with it, blocks and line items are sorted by address.
    add_function("late", 0x1200, 0x1300, {});
    add_function("early", 0x1000, 0x1100, {});
    record_lines({{20, 0x1200}, {10, 0x1000}, {21, 0x1210}, {11, 0x1010}});
    symtab *st = end_symtab(0x2000, objf_, 0);
    ASSERT_NE(st, nullptr);
    blockvector *bv = BLOCKVECTOR(st);
    // Index 2 is the first block after the global and the static one, so its function tells which
    // of the two was placed first.
    const char *second = SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(BLOCKVECTOR_BLOCK(bv, 2)));
    using L = std::vector<std::pair<int, CORE_ADDR>>;
    if (reordered) {
      EXPECT_STREQ(second, "early");
      EXPECT_EQ(complaints_of(out_of_order), 0);
      EXPECT_EQ(lines_of(st->linetable),
                (L{{10, 0x1000}, {11, 0x1010}, {20, 0x1200}, {21, 0x1210}}));
    } else {
      EXPECT_STREQ(second, "late");
      EXPECT_EQ(complaints_of(out_of_order), 1);
      EXPECT_EQ(lines_of(st->linetable),
                (L{{20, 0x1200}, {10, 0x1000}, {21, 0x1210}, {11, 0x1010}}));
    }
  }
}

TEST_F(BuildsymTest, UnprototypedFunctionsGetTheirArgumentsAsParameters)
{
  type *int_type = init_type(TYPE_CODE_INT, 4, 0, "int", objf_);
  type *char_type = init_type(TYPE_CODE_INT, 1, 0, "char", objf_);
  type *ftype = init_type(TYPE_CODE_FUNC, 1, 0, nullptr, objf_);
  start_symtab(const_cast<char *>("knr.c"), nullptr, 0x1000);
  symbol *a = make_symbol("a", DOMAIN_VAR, LOC_ARGUMENT, 8);
  SYMBOL_TYPE(a) = int_type;
  // The local sits between the two arguments to show that parameters are picked by storage class
  // and not by position.
  symbol *local = make_symbol("tmp", DOMAIN_VAR, LOC_LOCAL, 4);
  SYMBOL_TYPE(local) = int_type;
  symbol *b = make_symbol("b", DOMAIN_VAR, LOC_REGPARM_ADDR, 12);
  SYMBOL_TYPE(b) = char_type;
  symbol *fn = make_symbol("knr", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x1000);
  SYMBOL_TYPE(fn) = ftype;
  add_symbol_to_list(fn, &global_symbols);
  context_stack_entry *ctx = push_context(0, 0x1000);
  ctx->name = fn;
  for (symbol *s : {a, local, b})
    add_symbol_to_list(s, &local_symbols);
  ctx = pop_context();
  // Finishing a function's block also completes a function type that has no parameters yet: it
  // walks the local symbols and turns a and b into fields 0 and 1, passing over tmp. This is why
  // the type can be checked before end_symtab.
  finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, 0x1100, objf_);
  local_symbols = ctx->locals;

  ASSERT_EQ(TYPE_NFIELDS(ftype), 2);
  EXPECT_EQ(TYPE_FIELD_TYPE(ftype, 0), int_type);
  EXPECT_EQ(TYPE_FIELD_TYPE(ftype, 1), char_type);
  EXPECT_EQ(TYPE_FIELD_ARTIFICIAL(ftype, 0), 0u);
  // The function's block keeps declaration order (a linear dictionary).
  EXPECT_EQ(dict_kind(BLOCK_DICT(SYMBOL_BLOCK_VALUE(fn))), DICT_LINEAR);
  EXPECT_EQ(BLOCK_FUNCTION(SYMBOL_BLOCK_VALUE(fn)), fn);
  ASSERT_NE(end_symtab(0x1100, objf_, 0), nullptr);
}

TEST_F(BuildsymTest, ContextStackGrowsAndAnUnclosedScopeIsClosedWithAComplaint)
{
  type *ftype = init_type(TYPE_CODE_FUNC, 1, 0, nullptr, objf_);
  symbol *fn = make_symbol("deep", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0);
  SYMBOL_TYPE(fn) = ftype;
  start_symtab(const_cast<char *>("deep.c"), nullptr, 0x1000);
  add_symbol_to_list(fn, &global_symbols);
  for (int depth = 0; depth < 25; depth++)
    push_context(depth, 0x1000 + depth);
  // The name is set through the global array and not through a pointer kept from the first push,
  // since the array may have moved while it grew to 25 entries.
  context_stack[0].name = fn;
  EXPECT_EQ(context_stack_depth, 25);
  EXPECT_GE(context_stack_size, 25);
  EXPECT_EQ(context_stack[24].depth, 24);
  // Entry 3 was written early, so its start address 0x1000 + 3 shows that growing the stack keeps
  // the old contents.
  EXPECT_EQ(context_stack[3].start_addr, 0x1003u);
  symtab *st = end_symtab(0x1100, objf_, 0);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(complaints_of("Context stack not empty in end_symtab"), 1);
  EXPECT_EQ(context_stack_depth, 0);
  // The outermost open scope became a block, the block of the function
  // that opened it; the scopes inside it were folded into it.
  EXPECT_EQ(BLOCKVECTOR_NBLOCKS(BLOCKVECTOR(st)), 3);
  const block *b = SYMBOL_BLOCK_VALUE(fn);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(BLOCK_FUNCTION(b), fn);
  EXPECT_EQ(BLOCK_START(b), 0x1000u);
  // The end comes from the call to end_symtab, as the scope was never closed with an end of its
  // own.
  EXPECT_EQ(BLOCK_END(b), 0x1100u);

  // Popping an empty stack is reader logic gone wrong: an internal error
  // that leaves the debugger running.
  EXPECT_NE(internal_error_of([] { pop_context(); }).find("context_stack_depth > 0"),
            std::string::npos);
}

TEST_F(BuildsymTest, SubfileStack)
{
  start_symtab(const_cast<char *>("outer.c"), nullptr, 0x1000);
  // A push saves the name of the current subfile and a pop hands back the latest one saved, so
  // inner.h comes out before outer.c. A reader uses this to return to the including file after a
  // header.
  push_subfile();
  start_subfile("inner.h", nullptr);
  push_subfile();
  EXPECT_STREQ(pop_subfile(), "inner.h");
  EXPECT_STREQ(pop_subfile(), "outer.c");
  EXPECT_NE(internal_error_of([] { pop_subfile(); }).find("failed internal consistency check"),
            std::string::npos);
  // Closing the unit leaves no current subfile, so the push that follows has no name to save.
  end_symtab(0x1000, objf_, 0);
  EXPECT_NE(internal_error_of([] { push_subfile(); }).find("failed internal consistency check"),
            std::string::npos);
}

TEST_F(BuildsymTest, PendingLists)
{
  pending *list = nullptr;
  // A name that starts with '#' is not stored, and since no link is allocated for it the list
  // stays null.
  add_symbol_to_list(make_symbol("#marker", DOMAIN_VAR, LOC_STATIC), &list);
  EXPECT_EQ(list, nullptr);
  std::vector<symbol *> syms;
  for (int i = 0; i < 150; i++) {
    std::string name = "s" + std::to_string(i);
    syms.push_back(make_symbol(name.c_str(), DOMAIN_VAR, LOC_STATIC, i));
    add_symbol_to_list(syms.back(), &list);
  }
  // Newest link first, each link filled in order.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->nsyms, 50);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->nsyms, 100);
  EXPECT_EQ(list->next->symbol[0], syms[0]);

  // The length argument bounds the name, which need not end there: "s149xyz" with 4 means s149.
  // The match is still exact, so "s4" with 2 must not stop at s42.
  EXPECT_EQ(find_symbol_in_list(list, "s42", 3), syms[42]);
  EXPECT_EQ(find_symbol_in_list(list, "s149xyz", 4), syms[149]);
  EXPECT_EQ(find_symbol_in_list(list, "s4", 2), syms[4]);
  EXPECT_EQ(find_symbol_in_list(list, "s1500", 5), nullptr);

  pending *target = nullptr;
  add_symbol_to_list(make_symbol("first", DOMAIN_VAR, LOC_STATIC), &target);
  merge_symbol_lists(&list, &target);
  int total = 0;
  for (pending *p = target; p != nullptr; p = p->next)
    total += p->nsyms;
  // The target keeps its own symbol and gains the 150 from the other list.
  EXPECT_EQ(total, 151);
  EXPECT_NE(find_symbol_in_list(target, "s0", 2), nullptr);
  add_free_pendings(target);

  for (const char *name : {"", "a", "main", "a_rather_longer_name"}) {
    // The result must fall between 0 and 126 whatever the length of the name.
    int h = hashname(name);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 127);
  }
}

} // namespace
