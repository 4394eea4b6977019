// Section tables and memory read through them, symbol files added at given
// addresses, and separate debug files found through the debug link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/targets/exec.h"
#include "debugger/symbols/lang/language.h"
#include "tests/symtab/symtab_fixture.h"

namespace {

// Runs the symbol-file reader on prebuilt ELF fixtures and on files written to a scratch
// directory, then inspects the objfiles that result. Most checks go through the shared globals
// symfile_objfile and object_files, because what matters is which objfile is the main one and in
// what order the list holds them. TableTarget serves the two tests that work on section tables
// without an objfile. The tests that place sections themselves build a table with addresses(),
// hand it to read_fixture_with and free it straight after the read.
class SymfileTest : public SymtabTest {
 protected:
  void SetUp() override
  {
    SymtabTest::SetUp();
    ensure_elf_reader();
  }

  // PATH's symbols added at ADDRS.
  static objfile *read_fixture_with(const std::string &path, section_addr_info *addrs, int flags)
  {
    // The fourth argument is zero so that the file is added beside the main symbol file instead of
    // becoming it. The path is cast because the reader takes a non-const char pointer.
    return symbol_file_add(const_cast<char *>(path.c_str()), 0, addrs, 0, flags);
  }

  static std::string scratch_dir()
  {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place. The
    // returned pointer refers to this array, so the name has to be copied into the std::string
    // before the function ends.
    char templ[] = "/tmp/kiv-symfile-XXXXXX";
    const char *dir = mkdtemp(templ);
    // A fatal ASSERT returns without a value and would not compile in a function that returns a
    // string, hence EXPECT.
    EXPECT_NE(dir, nullptr);
    return dir != nullptr ? dir : "/tmp";
  }

  static void remove_dir(const std::string &dir)
  {
    // The quotes keep the path a single shell word, which holds for paths without a single quote
    // in them. The recursive delete also covers subdirectories a test has made, such as .debug.
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }

  // Copies the first LIMIT bytes of FROM (all of it when negative) to TO.
  static void copy_prefix(const std::string &from, const std::string &to, long limit)
  {
    std::ifstream in(from, std::ios::binary);
    // The extra parentheses around the first iterator stop this line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A source that cannot be opened also ends up here, as an empty string. The assertion leaves
    // only this helper; the calling test goes on.
    ASSERT_FALSE(bytes.empty()) << from;
    // A limit at or above the file's size changes nothing, so 3000 cuts only a file longer than
    // 3000 bytes and -1 copies it whole.
    if (limit >= 0 && static_cast<size_t>(limit) < bytes.size())
      bytes.resize(static_cast<size_t>(limit));
    // The stream is closed when the helper returns, so the copy is written out before the caller
    // has it read.
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

// A target whose memory is the section table of one object file.
struct TableTarget {
  // Value-initialised, so the members that the section table does not fill start out zero or null.
  target_struct t{};
  kox *abfd = nullptr;
  explicit TableTarget(kox *file) : abfd(file)
  {
    build_section_table(abfd, &t.to_sections, &t.to_sections_end);
  }
  // Ownership of the table, the open file and its name string ends here, so tests must not close
  // abfd themselves. The name is fetched before kox_close because abfd must not be read after it.
  ~TableTarget()
  {
    xfree(t.to_sections);
    char *name = const_cast<char *>(abfd->filename);
    kox_close(abfd);
    xfree(name);
  }
  // Gives null when no row has the name, which lets a test use it both to find a section and to
  // prove that one was left out.
  const section_table *row(const char *name) const
  {
    for (const section_table *p = t.to_sections; p < t.to_sections_end; p++)
      if (strcmp(p->the_kox_section->name, name) == 0)
        return p;
    return nullptr;
  }
};

TEST_F(SymfileTest, SectionTableHoldsAllocatedNonEmptySectionsInFileOrder)
{
  kox *abfd = open_object(fixture("symtab_nonpie"));
  ASSERT_NE(abfd, nullptr);
  TableTarget tt(abfd);
  // The expected rows are worked out from the file's own section list, so the order is checked as
  // well as the choice of sections.
  std::vector<kox_section *> expected;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if ((s->flags & KOX_SEC_ALLOCATED) && s->size != 0)
      expected.push_back(s);
  // Fatal, because the loop below indexes the table by the size of the expected list.
  ASSERT_EQ(static_cast<size_t>(tt.t.to_sections_end - tt.t.to_sections), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    const section_table &r = tt.t.to_sections[i];
    EXPECT_EQ(r.the_kox_section, expected[i]);
    EXPECT_EQ(r.addr, static_cast<CORE_ADDR>(expected[i]->vma));
    // The end address is exclusive: a section at 0x1000 of size 0x20 ends at 0x1020.
    EXPECT_EQ(r.endaddr, static_cast<CORE_ADDR>(expected[i]->vma + expected[i]->size));
    EXPECT_EQ(r.the_kox, abfd);
  }
  // Debugging sections have no place in memory.
  EXPECT_EQ(tt.row(".debug_info"), nullptr);
  EXPECT_EQ(tt.row(".symtab"), nullptr);
  EXPECT_NE(tt.row(".text"), nullptr);
}

TEST_F(SymfileTest, MemoryThroughSectionTable)
{
  kox *abfd = open_object(fixture("symtab_nonpie"));
  ASSERT_NE(abfd, nullptr);
  TableTarget tt(abfd);
  const section_table *text = tt.row(".text");
  ASSERT_NE(text, nullptr);
  // The highest end of all rows, and a gap below some row.
  CORE_ADDR top = 0;
  const section_table *after_gap = nullptr;
  for (const section_table *p = tt.t.to_sections; p < tt.t.to_sections_end; p++) {
    top = std::max(top, p->endaddr);
    // The first row has no predecessor, so it is skipped before p[-1] is read. The gap must be at
    // least 8 bytes wide because the cases below start 4 and 8 bytes under the section and have to
    // land inside it.
    if (after_gap == nullptr && p > tt.t.to_sections && p->addr >= p[-1].endaddr + 8)
      after_gap = p;
  }
  ASSERT_NE(after_gap, nullptr);

  // Reference bytes come directly from the file, not through the table under test.
  std::vector<unsigned char> text_bytes(text->endaddr - text->addr);
  ASSERT_TRUE(kox_get_section_contents(abfd, text->the_kox_section, text_bytes.data(), 0,
                                       text_bytes.size()));

  // A positive result counts the bytes read from the start of the range, a negative one gives the
  // distance to the next section, and zero means that no section was reached. Sixteen bytes asked
  // for 8 before the end of .text give 8. Starting 4 below a section gives -4, but 4 bytes
  // starting 8 below it stop short of it and give 0.
  struct {
    const char *what;
    CORE_ADDR addr;
    int len;
    int result;
  } cases[] = {
      {"inside one section", text->addr + 4, 16, 16},
      {"across a section's end", text->endaddr - 8, 16, 8},
      {"in a gap below a section", after_gap->addr - 4, 16, -4},
      {"gap wider than the transfer", after_gap->addr - 8, 4, 0},
      {"beyond every section", top + 0x100, 16, 0},
  };
  for (const auto &c : cases) {
    unsigned char buf[16] = {};
    int got = xfer_memory(c.addr, buf, c.len, 0, nullptr, &tt.t);
    EXPECT_EQ(got, c.result) << c.what;
    // Only the first two cases start in .text and have bytes to compare, and only the got bytes
    // that were transferred are compared: 16 and 8.
    if (got > 0 && c.addr >= text->addr && c.addr < text->endaddr) {
      EXPECT_EQ(memcmp(buf, text_bytes.data() + (c.addr - text->addr), got), 0) << c.what;
    }
  }
}

// Section addresses with the names owned by the table.
section_addr_info *addresses(std::vector<std::pair<const char *, CORE_ADDR>> pairs)
{
  // Entries keep the order of the pairs, which matters because an entry with a zero address
  // depends on the one before it.
  section_addr_info *a = alloc_section_addr_info(pairs.size());
  for (size_t i = 0; i < pairs.size(); i++) {
    a->other[i].name = xstrdup(pairs[i].first);
    a->other[i].addr = pairs[i].second;
    // No section has index -1; the entry is identified by its name alone.
    a->other[i].sectindex = -1;
  }
  return a;
}

// The section must exist, since the lookup result is dereferenced unchecked. The same holds for
// section_index.
CORE_ADDR section_vma(objfile *o, const char *name)
{
  return static_cast<CORE_ADDR>(kox_get_section_by_name(o->obfd, name)->vma);
}

int section_index(objfile *o, const char *name)
{
  return kox_get_section_by_name(o->obfd, name)->index;
}

TEST_F(SymfileTest, AddedFileSectionsFollowExplicitAddresses)
{
  std::string path = fixture("symtab_nonpie");
  section_addr_info *a = addresses({{".text", 0x1000}, {".data", 0x2000}, {".bss", 0}});
  objfile *o = read_fixture_with(path, a, OBJF_USERLOADED);
  free_section_addr_info(a);
  ASSERT_NE(o, nullptr);
  EXPECT_NE(symfile_objfile, o); // added, not the main symbol file
  // Only OBJF_USERLOADED was passed in, so OBJF_SYMS has to come from the reader itself.
  EXPECT_EQ(o->flags & (OBJF_USERLOADED | OBJF_SYMS), OBJF_USERLOADED | OBJF_SYMS);
  // An offset is the requested address minus the linked one. For .text linked at 0x400 it would be
  // 0xc00. For a section linked above the requested address the unsigned subtraction wraps, and
  // adding the offset back still gives 0x1000.
  CORE_ADDR text_off = 0x1000 - section_vma(o, ".text");
  CORE_ADDR data_off = 0x2000 - section_vma(o, ".data");
  EXPECT_EQ(o->section_offsets[section_index(o, ".text")], text_off);
  EXPECT_EQ(o->section_offsets[section_index(o, ".data")], data_off);
  // A zero address follows the section given before it.
  EXPECT_EQ(o->section_offsets[section_index(o, ".bss")], data_off);
  // The objfile's own section rows moved with their sections.
  bool saw_text = false;
  for (objfile_section *s = o->sections; s < o->sections_end; s++)
    if (strcmp(s->the_kox_section->name, ".text") == 0) {
      EXPECT_EQ(s->addr, 0x1000u);
      EXPECT_EQ(s->offset, text_off);
      saw_text = true;
    }
  // Without this flag the two checks in the loop would pass unnoticed if no .text row existed.
  EXPECT_TRUE(saw_text);
}

TEST_F(SymfileTest, AddedFileWarnsOfMissingSection)
{
  section_addr_info *a = addresses({{".text", 0x1000}, {".nosuch", 0x5000}});
  objfile *o = read_fixture_with(fixture("symtab_nonpie"), a, 0);
  free_section_addr_info(a);
  // An unknown section name costs a warning and not the read, so the objfile is still made.
  ASSERT_NE(o, nullptr);
  EXPECT_NE(err().find("warning: section .nosuch not found in "), std::string::npos) << err();
}

TEST_F(SymfileTest, MainSymbolFileReplacesThePreviousOne)
{
  std::string nonpie = fixture("symtab_nonpie");
  symbol_file_add_main(const_cast<char *>(nonpie.c_str()), 0);
  ASSERT_NE(symfile_objfile, nullptr);
  EXPECT_STREQ(symfile_objfile->name, nonpie.c_str());
  std::string pie = fixture("symtab_pie");
  symbol_file_add_main(const_cast<char *>(pie.c_str()), 0);
  ASSERT_NE(symfile_objfile, nullptr);
  EXPECT_STREQ(symfile_objfile->name, pie.c_str());
  // Head of the list and no successor: the first file's objfile has been taken off the list, not
  // merely replaced as the main one.
  EXPECT_EQ(object_files, symfile_objfile);
  EXPECT_EQ(object_files->next, nullptr);
}

TEST_F(SymfileTest, BadFilesAreErrorsAndLeaveNoObjfile)
{
  std::string dir = scratch_dir();
  std::string truncated = dir + "/truncated";
  // The prefix still holds the ELF header, so the file is recognised as an object and then found
  // too short. That is why its message differs from the one for the plain text file.
  copy_prefix(fixture("symtab_nonpie"), truncated, 3000);
  std::string text = dir + "/text";
  {
    // The inner scope closes the stream, so the text is in the file before the reader opens it.
    std::ofstream f(text);
    f << "not an object file\n";
  }
  struct {
    std::string name;
    std::string message;
  } cases[] = {
      {truncated, "\"" + truncated + "\": can't read symbols: File truncated."},
      {text, "\"" + text + "\": can't read symbols: File format not recognized."},
      {dir + "/missing", dir + "/missing: No such file or directory."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(error_of([&] { symbol_file_add_main(const_cast<char *>(c.name.c_str()), 0); }),
              c.message);
    // Checked after each failure, since an objfile left on the list by one case would still be
    // there for the next.
    EXPECT_EQ(object_files, nullptr) << c.name;
  }
  remove_dir(dir);
}

// The separate debug files built next to the fixtures: symtab_split links
// to symtab_split.debug; symtab_badlink's link names a file in a
// subdirectory, which is never followed.
TEST_F(SymfileTest, SeparateDebugFileFoundThroughItsLink)
{
  std::string split = fixture("symtab_split");
  symbol_file_add_main(const_cast<char *>(split.c_str()), 0);
  ASSERT_NE(symfile_objfile, nullptr);
  objfile *dbg = symfile_objfile->separate_debug_objfile;
  ASSERT_NE(dbg, nullptr);
  EXPECT_EQ(dbg->name, fixture("symtab_split.debug"));
  // The two objfiles refer to each other, the program to its debug file and the debug file back to
  // the program.
  EXPECT_EQ(dbg->separate_debug_objfile_backlink, symfile_objfile);
  // The debug objfile comes first in the list.
  EXPECT_EQ(object_files, dbg);
  EXPECT_EQ(dbg->next, symfile_objfile);
}

TEST_F(SymfileTest, SeparateDebugFileWithAnotherCrcIsNotUsed)
{
  std::string dir = scratch_dir();
  // The program is copied so that the search for its debug file starts in a directory whose
  // contents the test controls.
  std::string prog = dir + "/symtab_split";
  copy_prefix(fixture("symtab_split"), prog, -1);
  // Same name, other contents: the CRC differs.
  copy_prefix(fixture("symtab_nonpie"), dir + "/symtab_split.debug", -1);
  // A mismatch is not an error: the program loads and merely has no debug objfile.
  EXPECT_EQ(error_of([&] { symbol_file_add_main(const_cast<char *>(prog.c_str()), 0); }), "");
  ASSERT_NE(symfile_objfile, nullptr);
  EXPECT_EQ(symfile_objfile->separate_debug_objfile, nullptr);
  // The right file in the .debug subdirectory is the next candidate.
  ASSERT_EQ(mkdir((dir + "/.debug").c_str(), 0755), 0);
  // The file with the wrong CRC stays beside the program, so success here shows that the search
  // goes on after a mismatch.
  copy_prefix(fixture("symtab_split.debug"), dir + "/.debug/symtab_split.debug", -1);
  symbol_file_add_main(const_cast<char *>(prog.c_str()), 0);
  ASSERT_NE(symfile_objfile->separate_debug_objfile, nullptr);
  EXPECT_EQ(std::string(symfile_objfile->separate_debug_objfile->name),
            dir + "/.debug/symtab_split.debug");
  // The objfiles are released before the files they were read from are deleted.
  free_every_objfile();
  remove_dir(dir);
}

TEST_F(SymfileTest, DebugLinkIntoAnotherDirectoryIsRefused)
{
  // fixtures/sub/symtab_split.debug exists and has the right CRC, but a
  // link name is a base name: "sub/..." is not followed.
  std::string prog = fixture("symtab_badlink");
  symbol_file_add_main(const_cast<char *>(prog.c_str()), 0);
  ASSERT_NE(symfile_objfile, nullptr);
  EXPECT_EQ(symfile_objfile->separate_debug_objfile, nullptr);
}

TEST_F(SymfileTest, RereadFollowsChangedFilesAndKeepsVanishedOnes)
{
  std::string dir = scratch_dir();
  std::string prog = dir + "/prog";
  std::string lib = dir + "/lib.so";
  // Work is done on copies because the test changes a timestamp and deletes a file, and the
  // fixtures are shared with other tests.
  copy_prefix(fixture("symtab_nonpie"), prog, -1);
  copy_prefix(fixture("symtab_lib.so"), lib, -1);
  symbol_file_add_main(const_cast<char *>(prog.c_str()), 0);
  section_addr_info *a = addresses({{".text", 0x40001000}});
  objfile *added = read_fixture_with(lib, a, OBJF_USERLOADED);
  free_section_addr_info(a);
  ASSERT_NE(added, nullptr);
  // Saved by value, because after the re-read the objfile is looked up in the list again and the
  // old pointer is not used.
  CORE_ADDR text_offset = added->section_offsets[added->sect_index_text];
  int msymbols = added->minimal_symbol_count;

  clear();
  reread_symbols(); // nothing changed
  EXPECT_EQ(out(), "");
  EXPECT_EQ(object_files->next, added);

  // The added file changes on disk: it is read again in its place, at the
  // same offsets and with the same flags.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  // Setting an old time explicitly makes the change visible without waiting for the clock to move
  // on. Being older than the time seen at load still counts as changed.
  ASSERT_EQ(utimes(lib.c_str(), times), 0);
  clear();
  reread_symbols();
  EXPECT_EQ(out(), "`" + lib + "' has changed; re-reading symbols.\n");
  ASSERT_NE(symfile_objfile, nullptr);
  EXPECT_EQ(std::string(symfile_objfile->name), prog);
  objfile *again = symfile_objfile->next;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(again->name), lib);
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(again->section_offsets[again->sect_index_text], text_offset);
  EXPECT_EQ(again->minimal_symbol_count, msymbols);
  EXPECT_EQ(again->flags & OBJF_USERLOADED, OBJF_USERLOADED);

  // The main file disappears: its symbols stay.
  ASSERT_EQ(unlink(prog.c_str()), 0);
  objfile *main_before = symfile_objfile;
  clear();
  reread_symbols();
  // Only the program is named: the library was recorded with its new time by the previous re-read
  // and is not reported twice.
  EXPECT_EQ(out(), "`" + prog + "' has disappeared; keeping its symbols.\n");
  EXPECT_EQ(symfile_objfile, main_before);
  free_every_objfile();
  remove_dir(dir);
}

TEST_F(SymfileTest, ObjfileWithoutFileNameHasNoDebugFile)
{
  objfile *o = allocate_objfile(nullptr, 0);
  EXPECT_EQ(find_separate_debug_file(o), nullptr);
}

TEST_F(SymfileTest, LanguageFromFileNameExtension)
{
  // Run here because this registers the extensions that the lookup searches.
  _initialize_symfile();
  // Case matters, so .c is C, .C is C++ and .CC is unknown. The last dot decides, so x.tar.c is C,
  // while in dir.d/noext the dot belongs to the directory and yields no language.
  const struct {
    const char *name;
    int lang;
  } cases[] = {
      {"x.tar.c", language_c},         {"/src/a.C", language_cplus},
      {"a.CC", language_unknown},      {"a.c++", language_cplus},
      {"Main.class", language_java},   {"m.m", language_objc},
      {"f.F", language_fortran},       {"start.S", language_asm},
      {"p.pp", language_pascal},       {"lib.a", language_ada},
      {"noext", language_unknown},     {"dir.d/noext", language_unknown},
      {"trailing.", language_unknown},
  };
  for (const auto &c : cases)
    EXPECT_EQ(deduce_language_from_filename(c.name), c.lang) << c.name;
  EXPECT_EQ(deduce_language_from_filename(nullptr), language_unknown);
}

} // namespace
