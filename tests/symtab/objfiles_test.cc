// Object-file records: allocation, the list and its moves, per-objfile
// data, purging, separate debug objfiles, the section table, relocation,
// and that everything an objfile owns goes with it.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "tests/symtab/symtab_fixture.h"

namespace {

using ObjfilesTest = SymtabTest;

// Exercises the life of objfile records on the one global list, object_files, and checks the
// results mainly through the pointers and counters left behind. Allocation appends to that list,
// so tests compare its order with list_order, which walks it with ALL_OBJFILES. Some tests use
// bare objfiles made with a null file, while others read a compiled fixture to get real sections,
// minimal symbols and an entry point. Freeing is checked from the outside: by what stays on the
// list, by globals such as symfile_objfile and the listing position, and by heap use.
std::vector<objfile *> list_order()
{
  std::vector<objfile *> v;
  objfile *o;
  ALL_OBJFILES(o)
  v.push_back(o);
  return v;
}

TEST_F(ObjfilesTest, AnonymousObjfileIsEmptyButComplete)
{
  objfile *o = allocate_objfile(nullptr, OBJF_USERLOADED);
  EXPECT_STREQ(o->name, "<<anonymous objfile>>");
  // An empty table is a range whose two ends are equal, so a walk from sections to sections_end
  // does nothing.
  EXPECT_EQ(o->sections, o->sections_end);
  // Even with no symbols there is an array holding one terminating entry with a null name, which a
  // scan can stop at without first testing for a null array. The count of 0 leaves the terminator
  // out.
  ASSERT_NE(o->msymbols, nullptr);
  EXPECT_EQ(o->msymbols[0].ginfo.name, nullptr);
  EXPECT_EQ(o->msymbols[0].type, MSYM_UNKNOWN);
  EXPECT_EQ(o->minimal_symbol_count, 0);
  // Section indexes use -1 for "not known", because 0 is a valid index.
  EXPECT_EQ(o->sect_index_text, -1);
  EXPECT_EQ(o->sect_index_data, -1);
  EXPECT_EQ(o->sect_index_bss, -1);
  EXPECT_EQ(o->sect_index_rodata, -1);
  EXPECT_EQ(o->flags, OBJF_USERLOADED);
  EXPECT_NE(o->data, nullptr);
  EXPECT_NE(o->psymbol_cache, nullptr);
  EXPECT_NE(o->macro_cache, nullptr);
  EXPECT_EQ(object_files, o);
  EXPECT_EQ(have_minimal_symbols(), 0);
  EXPECT_EQ(have_partial_symbols(), 0);
  EXPECT_EQ(have_full_symbols(), 0);
}

TEST_F(ObjfilesTest, ListKeepsLoadOrderAndMoves)
{
  objfile *a = allocate_objfile(nullptr, 0);
  objfile *b = allocate_objfile(nullptr, 0);
  objfile *c = allocate_objfile(nullptr, 0);
  EXPECT_EQ(list_order(), (std::vector<objfile *>{a, b, c}));

  // Moving C before A turns a, b, c into c, a, b; bringing B to the front then gives b, c, a.
  put_objfile_before(c, a);
  EXPECT_EQ(list_order(), (std::vector<objfile *>{c, a, b}));
  objfile_to_front(b);
  EXPECT_EQ(list_order(), (std::vector<objfile *>{b, c, a}));

  unlink_objfile(c);
  EXPECT_EQ(list_order(), (std::vector<objfile *>{b, a}));
  objfile_to_front(c); // not on the list: nothing happens
  EXPECT_EQ(list_order(), (std::vector<objfile *>{b, a}));
  EXPECT_NE(internal_error_of([&] {
              unlink_objfile(c);
            }).find("unlink_objfile: objfile already unlinked"),
            std::string::npos);
  // The failure comes after A has been unlinked but before it is linked in again, so the list
  // holds B alone at this point.
  EXPECT_NE(internal_error_of([&] {
              put_objfile_before(a, c);
            }).find("put_objfile_before: before objfile not in list"),
            std::string::npos);
  // A is off the list now; put C and A back so that freeing finds them.
  c->next = object_files;
  // Each push goes in front of the current head: first c, b and then a, c, b, which makes the
  // three entries counted below.
  object_files = c;
  a->next = object_files;
  object_files = a;
  EXPECT_EQ(list_order().size(), 3u);
}

TEST_F(ObjfilesTest, DataSlotsExistForKeysRegisteredBeforeAllocation)
{
  // The number of slots in an objfile is fixed when it is allocated. EARLY is registered before O
  // and LATE after it, so only EARLY has a slot in O.
  const struct objfile_data *early = register_objfile_data();
  objfile *o = allocate_objfile(nullptr, 0);
  const struct objfile_data *late = register_objfile_data();

  EXPECT_EQ(objfile_data(o, early), nullptr);
  int value = 0;
  set_objfile_data(o, early, &value);
  EXPECT_EQ(objfile_data(o, early), &value);
  // Clearing empties the slot but does not remove it: the lookup that follows returns null instead
  // of failing the index check.
  clear_objfile_data(o);
  EXPECT_EQ(objfile_data(o, early), nullptr);

  EXPECT_NE(
      internal_error_of([&] { objfile_data(o, late); }).find("data->index < objfile->num_data"),
      std::string::npos);
  EXPECT_NE(internal_error_of([&] { set_objfile_data(o, late, &value); }).find("num_data"),
            std::string::npos);
  // An objfile made after the key has its slot.
  objfile *p = allocate_objfile(nullptr, 0);
  set_objfile_data(p, late, &value);
  EXPECT_EQ(objfile_data(p, late), &value);
}

TEST_F(ObjfilesTest, PurgeFreesOnlySharedLibrariesTheUserDidNotLoad)
{
  objfile *program = allocate_objfile(nullptr, 0);
  allocate_objfile(nullptr, OBJF_SHARED);
  // Both flags are set here, and OBJF_USERLOADED wins over OBJF_SHARED. The two libraries with
  // OBJF_SHARED alone are the ones purged.
  objfile *user_lib = allocate_objfile(nullptr, OBJF_SHARED | OBJF_USERLOADED);
  allocate_objfile(nullptr, OBJF_SHARED);
  objfile_purge_solibs();
  EXPECT_EQ(list_order(), (std::vector<objfile *>{program, user_lib}));
}

TEST_F(ObjfilesTest, SeparateDebugObjfileLivesWithItsOwner)
{
  objfile *main_file = allocate_objfile(nullptr, 0);
  objfile *debug = allocate_objfile(nullptr, 0);
  // The pair is linked in both directions, since freeing either one has to find the other.
  main_file->separate_debug_objfile = debug;
  debug->separate_debug_objfile_backlink = main_file;
  // The debug objfile now precedes its owner on the list, and freeing the owner must take away
  // both entries.
  put_objfile_before(debug, main_file);
  free_objfile(main_file);
  EXPECT_EQ(object_files, nullptr);

  main_file = allocate_objfile(nullptr, 0);
  debug = allocate_objfile(nullptr, 0);
  main_file->separate_debug_objfile = debug;
  debug->separate_debug_objfile_backlink = main_file;
  // In this direction only the debug objfile goes. The owner stays on the list and its pointer is
  // reset, so it does not refer to freed memory.
  free_objfile(debug);
  EXPECT_EQ(main_file->separate_debug_objfile, nullptr);
  EXPECT_EQ(list_order(), (std::vector<objfile *>{main_file}));
}

// The listing position on a symbol table of OBJF (line 5 of "unit.c").
symtab *list_in(objfile *objf)
{
  symtab *s = allocate_symtab("unit.c", objf);
  symtab_and_line sal;
  init_sal(&sal);
  sal.symtab = s;
  sal.line = 5;
  set_current_source_symtab_and_line(&sal);
  return s;
}

TEST_F(ObjfilesTest, FreeAllObjfilesEmptiesTheListAndResetsTheSymbolUsers)
{
  allocate_objfile(nullptr, 0);
  // The main symbol file is a global pointer into the list, so emptying the list must also reset
  // it.
  symfile_objfile = allocate_objfile(nullptr, 0);
  list_in(symfile_objfile);
  free_all_objfiles();
  EXPECT_EQ(object_files, nullptr);
  EXPECT_EQ(symfile_objfile, nullptr);
  EXPECT_EQ(get_current_source_symtab_and_line().symtab, nullptr);
}

TEST_F(ObjfilesTest, FreeingAnObjfileDropsTheListingPositionOnlyWhenItIsThere)
{
  objfile *lib = allocate_objfile(nullptr, 0);
  objfile *main_file = allocate_objfile(nullptr, 0);
  symtab *s = list_in(main_file);
  // The listing position belongs to a symtab of MAIN_FILE, so freeing another objfile must leave
  // both its symtab and its line alone.
  free_objfile(lib);
  EXPECT_EQ(get_current_source_symtab_and_line().symtab, s);
  EXPECT_EQ(get_current_source_symtab_and_line().line, 5);
  free_objfile(main_file);
  EXPECT_EQ(get_current_source_symtab_and_line().symtab, nullptr);
}

// Heap bytes in use, as the C library counts them.
size_t heap_in_use()
{
  struct mallinfo2 mi = mallinfo2();
  // Blocks the allocator maps directly are counted in hblkhd and not in uordblks; without the sum,
  // large chunks would escape the measurement.
  return mi.uordblks + mi.hblkhd;
}

TEST_F(ObjfilesTest, EverythingAnObjfileOwnsIsFreedWithIt)
{
  // Warm up: the first objfile registers lazily created state (hash
  // tables of the library, stream buffers) that stays.
  free_objfile(read_fixture("symtab_nonpie"));
  size_t before = heap_in_use();
  for (int round = 0; round < 10; round++) {
    objfile *o = read_fixture("symtab_nonpie");
    ASSERT_NE(o, nullptr);
    ASSERT_GT(o->minimal_symbol_count, 0);
    // Fill the pool and both caches well past their first chunks.
    for (int i = 0; i < 2000; i++) {
      // The number makes each text distinct within a round, so the caches must store 2000 entries
      // instead of sharing one.
      std::string s = "cached text " + std::to_string(i);
      bcache(s.data(), static_cast<int>(s.size()), o->psymbol_cache);
      bcache(s.data(), static_cast<int>(s.size()), o->macro_cache);
      // 2000 requests of 100 bytes take 200000 bytes from the objfile's pool.
      objfile_obstack_alloc(o, 100);
    }
    free_objfile(o);
  }
  // The sizes are unsigned, so the check counts a shrunken heap as 0 instead of letting the
  // difference wrap. The limit of 65536 bytes covers all ten rounds: a steady leak of 6554 bytes a
  // round would already exceed it.
  size_t after = heap_in_use();
  // Ten rounds each held well over half a megabyte; what may remain is
  // noise of the allocator, far below one round.
  EXPECT_LT(after > before ? after - before : 0, 64u * 1024) << before << " -> " << after;
}

TEST_F(ObjfilesTest, SectionTableHoldsTheAllocatedSectionsOfTheFile)
{
  objfile *o = read_fixture("symtab_nonpie");
  ASSERT_NE(o, nullptr);
  size_t expected = 0;
  // The expected count is taken from the file's own section list: sections that are not loaded
  // into memory, or are empty, get no table entry.
  for (kox_section *s = o->obfd->sections; s != nullptr; s = s->next)
    if ((s->flags & KOX_SEC_ALLOCATED) && s->size != 0)
      expected++;
  ASSERT_EQ(static_cast<size_t>(o->sections_end - o->sections), expected);
  objfile_section *text = nullptr;
  objfile_section *s;
  ALL_OBJFILE_OSECTIONS(o, s)
  {
    EXPECT_EQ(s->endaddr - s->addr, s->the_kox_section->size);
    EXPECT_EQ(s->objfile, o);
    if (std::string(s->the_kox_section->name) == ".text")
      text = s;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(find_pc_section(text->addr), text);
  // A section covers addr up to but not including endaddr. The address endaddr itself may belong
  // to a following section, so the next check only rules out TEXT and does not ask for null.
  EXPECT_EQ(find_pc_section(text->endaddr - 1), text);
  EXPECT_NE(find_pc_section(text->endaddr), text);
  EXPECT_EQ(find_pc_sect_section(text->addr, text->the_kox_section), text);
  EXPECT_EQ(find_pc_section(0x10), nullptr);
  EXPECT_EQ(find_pc_section(0xfffffff0u), nullptr);

  kox_section *plt = kox_get_section_by_name(o->obfd, ".plt");
  ASSERT_NE(plt, nullptr);
  EXPECT_TRUE(in_plt_section(plt->vma, nullptr));
  EXPECT_FALSE(in_plt_section(text->addr, nullptr));

  // The main sections are known by name.
  EXPECT_EQ(o->sect_index_text, text->the_kox_section->index);
  EXPECT_NE(o->sect_index_data, -1);
  EXPECT_NE(o->sect_index_bss, -1);
  EXPECT_NE(o->sect_index_rodata, -1);
  EXPECT_EQ(o->flags & OBJF_REORDERED, OBJF_REORDERED);
}

TEST_F(ObjfilesTest, EntryPointOfExecutablesOnly)
{
  objfile *prog = read_fixture("symtab_nonpie");
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(prog->ei_entry_point, prog->obfd->start_address);
  // The address is taken from symfile_objfile, so reading a program is not enough: it stays 0
  // until that pointer is set.
  EXPECT_EQ(entry_point_address(), 0u); // no main symbol file yet
  symfile_objfile = prog;
  EXPECT_EQ(entry_point_address(), prog->obfd->start_address);
  EXPECT_NE(entry_point_address(), 0u);

  objfile *lib = read_fixture("symtab_lib.so");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->ei_entry_point, INVALID_ENTRY_POINT);
}

TEST_F(ObjfilesTest, RelocationMovesSymbolsSectionsAndEntryPoint)
{
  // The hook is a plain function pointer, so its lambda cannot capture and the counter must be
  // static. It is set to 0 separately because a static keeps its value if the test runs again in
  // the same process.
  static int resets;
  resets = 0;
  void (*saved)(void) = objfile_breakpoint_re_set_hook;
  objfile_breakpoint_re_set_hook = [] { resets++; };

  objfile *o = read_fixture("symtab_pie");
  ASSERT_NE(o, nullptr);
  minimal_symbol *main_sym = lookup_minimal_symbol("main", nullptr, o);
  ASSERT_NE(main_sym, nullptr);
  CORE_ADDR main_addr = SYMBOL_VALUE_ADDRESS(main_sym);
  // A position-independent executable starts at the file's entry point,
  // though the library does not count it as an executable.
  EXPECT_EQ(o->obfd->flags & KOX_EXECUTABLE, 0u);
  EXPECT_EQ(o->ei_entry_point, o->obfd->start_address);
  CORE_ADDR entry = o->ei_entry_point;
  CORE_ADDR first_section = o->sections[0].addr;

  // The offsets in force change nothing.
  std::vector<CORE_ADDR> same(o->section_offsets, o->section_offsets + o->num_sections);
  objfile_relocate(o, same.data());
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol("main", nullptr, o)), main_addr);

  const CORE_ADDR load = 0x56555000;
  // Each section gets the same new offset. The file was read at offset 0, so every address checked
  // below grows by exactly 0x56555000.
  std::vector<CORE_ADDR> moved(o->num_sections, load);
  objfile_relocate(o, moved.data());
  objfile_breakpoint_re_set_hook = saved;
  EXPECT_EQ(resets, 1);
  main_sym = lookup_minimal_symbol("main", nullptr, o);
  ASSERT_NE(main_sym, nullptr);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(main_sym), main_addr + load);
  EXPECT_EQ(o->ei_entry_point, entry + load);
  EXPECT_EQ(o->sections[0].addr, first_section + load);
  EXPECT_EQ(o->section_offsets[o->sect_index_text], load);
  // One byte past the start tests a lookup inside the function, not just at its first address. The
  // old address now lies below all the symbols and finds none.
  EXPECT_EQ(lookup_minimal_symbol_by_pc(main_addr + load + 1), main_sym);
  EXPECT_EQ(lookup_minimal_symbol_by_pc(main_addr + 1), nullptr);
  // The array stays sorted by address.
  for (int i = 1; i < o->minimal_symbol_count; i++)
    EXPECT_LE(SYMBOL_VALUE_ADDRESS(&o->msymbols[i - 1]), SYMBOL_VALUE_ADDRESS(&o->msymbols[i]));
}

} // namespace
