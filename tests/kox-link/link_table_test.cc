// The ELF link table (entries, indirect copies, hiding, the needed and
// run-path lists) and reading an input section's relocations.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "kox/elf-link.h"
#include "kox/elf-print.h"
#include "tests/kox/elf_builder.h"

namespace {

// Exercises the ELF link table and the relocation reader through real handles: a temporary i386
// output file backs the table tests, and objects built in memory, then opened from a temporary
// file, feed the reader. table_fixture and opened take their handles on construction and give them
// up on destruction, so a test never inherits another's table or section. The message log is the
// shared state: capture appends to it while installed as the error handler, so it has to be
// cleared before the call whose report is checked.
std::string messages;
// Keeps the format string alone and drops the arguments, so a check can match the fixed text of a
// message but not the values put into it.
void capture(const char *fmt, ...)
{
  messages += fmt;
  messages += "\n";
}

// An i386 output handle and an ELF link table made for it.
struct table_fixture {
  // The process id keeps test processes that run at the same time from writing the same file.
  std::string path = testing::TempDir() + "koxlink-table-" + std::to_string(getpid());
  kox *out = kox_openw(path.c_str(), "elf32-i386");
  kox_link_symbol_table *hash = nullptr;
  kox_link_request info{};

  table_fixture()
  {
    // hash stays null if opening or setting the format fails; the tests assert on it before using
    // the table.
    if (out != nullptr && kox_set_format(out, kox_object))
      hash = _kox_elf_link_hash_table_create(out);
    info.hash = hash;
  }
  ~table_fixture()
  {
    // The table goes while the handle it was made for is still open, and the file is removed last,
    // once closing has finished with it.
    if (hash != nullptr)
      _kox_generic_link_hash_table_free(hash);
    if (out != nullptr)
      kox_close(out);
    remove(path.c_str());
  }
  elf_link_symbol *entry(const char *name)
  {
    // A missing name gets a new entry, and asking again gives the same one. The cast holds because
    // the table came from the ELF create routine and an ELF entry begins with the generic one.
    return reinterpret_cast<elf_link_symbol *>(kox_link_hash_lookup(hash, name, true, true, false));
  }
};

TEST(ElfLinkTable, NewTableAndEntries)
{
  table_fixture t;
  ASSERT_NE(t.hash, nullptr);
  EXPECT_TRUE(is_elf_link_table(&t.info));
  elf_link_symbol_table *table = elf_link_table(&t.info);
  // i386 counts GOT and PLT uses, so the fields start at 0.
  EXPECT_EQ(table->init_refcount, 0);
  EXPECT_EQ(table->init_offset, -1);
  // Starts at 1 because ELF reserves index 0 of a dynamic symbol table for the null symbol.
  EXPECT_EQ(table->dynsymcount, 1u);
  EXPECT_EQ(table->root.creator, t.out->target_vector);

  elf_link_symbol *h = t.entry("foo");
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->root.root.string, "foo");
  EXPECT_EQ(h->root.type, kox_link_hash_new);
  EXPECT_EQ(h->indx, -1);
  EXPECT_EQ(h->dynindx, -1);
  EXPECT_EQ(h->got.refcount, 0);
  EXPECT_EQ(h->plt.refcount, 0);
  EXPECT_EQ(h->flags, ELF_LINK_NON_ELF);
  EXPECT_EQ(h->vtable, nullptr);
  EXPECT_EQ(t.entry("foo"), h);
}

TEST(ElfLinkTable, CopyIndirect)
{
  table_fixture t;
  ASSERT_NE(t.hash, nullptr);
  const elf_backend_record *bed = get_elf_backend_data(t.out);
  // Values move rather than being duplicated: in the first row the count 3 and index 5 go to the
  // direct entry, and the indirect one is left with 0 and -1.
  struct {
    const char *name;
    bool indirect;
    int32_t dir_got, ind_got;
    int32_t dir_dynindx, ind_dynindx;
    int32_t want_dir_got, want_ind_got, want_dir_dynindx, want_ind_dynindx;
  } cases[] = {
      {"unused direct entry takes the counts and the dynamic index", true, 0, 3, -1, 5, 3, 0, 5,
       -1},
      {"used direct entry keeps its own", true, 2, 0, 4, -1, 2, 0, 4, -1},
      {"an entry that is not indirect only gives flags", false, 0, 3, -1, 5, 0, 3, -1, 5},
  };
  int n = 0;
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    elf_link_symbol *dir = t.entry(("dir" + std::to_string(n)).c_str());
    // The number advances here, after both names have used it, so the rows get dir0/ind0,
    // dir1/ind1 and so on, with fresh entries in the one table.
    elf_link_symbol *ind = t.entry(("ind" + std::to_string(n++)).c_str());
    ind->root.type = c.indirect ? kox_link_hash_indirect : kox_link_hash_defined;
    dir->got.refcount = c.dir_got;
    ind->got.refcount = c.ind_got;
    dir->dynindx = c.dir_dynindx;
    ind->dynindx = c.ind_dynindx;
    ind->dynstr_index = 77;
    // Two flags that must reach the direct entry and one, the regular definition, that must not.
    ind->flags |= ELF_LINK_REF_DYNAMIC | ELF_LINK_NEEDS_PLT | ELF_LINK_DEF_REGULAR;
    _kox_elf_link_hash_copy_indirect(bed, dir, ind);
    EXPECT_EQ(dir->got.refcount, c.want_dir_got);
    EXPECT_EQ(ind->got.refcount, c.want_ind_got);
    EXPECT_EQ(dir->dynindx, c.want_dir_dynindx);
    EXPECT_EQ(ind->dynindx, c.want_ind_dynindx);
    EXPECT_TRUE(dir->flags & ELF_LINK_REF_DYNAMIC);
    EXPECT_TRUE(dir->flags & ELF_LINK_NEEDS_PLT);
    EXPECT_FALSE(dir->flags & ELF_LINK_DEF_REGULAR) << "definitions are not copied";
  }
}

TEST(ElfLinkTable, HideSymbol)
{
  table_fixture t;
  ASSERT_NE(t.hash, nullptr);
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced local" : "not forced");
    elf_link_symbol *h = t.entry(force ? "forced" : "kept");
    h->plt.refcount = 4;
    h->flags |= ELF_LINK_NEEDS_PLT;
    h->dynindx = 9;
    _kox_elf_link_hash_hide_symbol(&t.info, h, force);
    EXPECT_EQ(h->plt.offset, -1);
    EXPECT_FALSE(h->flags & ELF_LINK_NEEDS_PLT);
    // Compared with force both ways, so an entry that is merely hidden must not be marked local.
    // It also keeps its dynamic index 9, while the forced one drops to -1.
    EXPECT_EQ((h->flags & ELF_LINK_FORCED_LOCAL) != 0, force);
    EXPECT_EQ(h->dynindx, force ? -1 : 9);
  }
}

TEST(ElfLinkTable, NeededAndRunpathLists)
{
  table_fixture t;
  ASSERT_NE(t.hash, nullptr);
  // The nodes live on the stack and b comes first because a links to it. The lookups must hand
  // back these same list heads, hence the pointer comparisons.
  elf_link_name_list b{nullptr, t.out, "libb.so"}, a{&b, t.out, "liba.so"};
  elf_link_name_list path{nullptr, t.out, "/opt/lib"};
  elf_link_table(&t.info)->needed = &a;
  elf_link_table(&t.info)->runpath = &path;
  EXPECT_EQ(kox_elf_get_needed_list(t.out, &t.info), &a);
  EXPECT_EQ(kox_elf_get_runpath_list(t.out, &t.info), &path);

  // A generic table has neither list.
  kox_link_request generic{};
  generic.hash = _kox_generic_link_hash_table_create(t.out);
  ASSERT_NE(generic.hash, nullptr);
  EXPECT_EQ(kox_elf_get_needed_list(t.out, &generic), nullptr);
  EXPECT_EQ(kox_elf_get_runpath_list(t.out, &generic), nullptr);
  // Freed by hand, since the fixture frees just the table it made itself.
  _kox_generic_link_hash_table_free(generic.hash);
}

// ---------------------------------------------------------------------------
// Relocations of an input section.

// An object with ".data" (16 bytes), two local symbols and the
// relocations RELS against ".data"; ENTSIZE overrides the entry size.
std::vector<unsigned char> object_with_relocs(const std::vector<elfb::reloc> &rels,
                                              uint32_t entsize = 8)
{
  elfb::builder b;
  int data = b.add({".data", 1, 3, 0, 0, 0, 4, 0, std::vector<unsigned char>(16, 0)});
  // Index 0 is ELF's null symbol, so these two are symbols 1 and 2, the numbers used by the
  // relocations in the tests.
  b.symbols.push_back({"", 0, 0, 3, static_cast<uint32_t>(data)});
  b.symbols.push_back({"local", 4, 0, 1, static_cast<uint32_t>(data)});
  b.add_symtab();
  int rel = b.add_relocs(data, rels);
  // Section indices count the null section 0, which the vector does not hold, hence the minus one.
  b.sections[rel - 1].entsize = entsize;
  return b.build();
}

struct opened {
  // Declared before abfd so that the path exists when the handle is opened, and destroyed after
  // the destructor has closed that handle.
  elfb::temp_file file;
  kox *abfd;
  kox_section *data;
  explicit opened(const std::vector<unsigned char> &bytes)
      : file(bytes, ".o"), abfd(kox_openr(file.path(), "elf32-i386"))
  {
    // Null if opening, recognising the format or finding the section fails, so one assertion on
    // data covers all three.
    data = abfd != nullptr && kox_check_format(abfd, kox_object)
               ? kox_get_section_by_name(abfd, ".data")
               : nullptr;
  }
  ~opened()
  {
    if (abfd != nullptr)
      kox_close(abfd);
  }
};

TEST(ReadRelocs, ReadsAndCaches)
{
  opened o(object_with_relocs({{4, 1, 1}, {8, 2, 2}, {12, 0, 8}}));
  ASSERT_NE(o.data, nullptr);
  Elf_Internal_Rela *r = _kox_elf_link_read_relocs(o.abfd, o.data, nullptr, nullptr, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].r_offset, 4u);
  // A 32-bit r_info holds the symbol above the low eight bits and the type in them: symbol 1, type
  // 1 gives 0x101.
  EXPECT_EQ(r[0].r_info, 1u << 8 | 1);
  EXPECT_EQ(r[1].r_info, 2u << 8 | 2);
  EXPECT_EQ(r[2].r_offset, 12u);
  // The eight-byte entry form has no addend field, so the reader supplies 0.
  EXPECT_EQ(r[2].r_addend, 0);
  EXPECT_EQ(elf_section_data(o.data)->relocs, nullptr) << "not kept unless asked";
  // Without buffers or a request to keep, the array belongs to the caller.
  free(r);

  // Into the caller's buffers.
  Elf_Internal_Rela internal[3];
  // Three entries of 8 bytes.
  unsigned char external[24];
  EXPECT_EQ(_kox_elf_link_read_relocs(o.abfd, o.data, external, internal, false), internal);
  EXPECT_EQ(internal[1].r_offset, 8u);

  Elf_Internal_Rela *kept = _kox_elf_link_read_relocs(o.abfd, o.data, nullptr, nullptr, true);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(elf_section_data(o.data)->relocs, kept);
  // Once kept, the array is returned even to a call that does not ask for keeping, so the uncached
  // reads above have to come first.
  EXPECT_EQ(_kox_elf_link_read_relocs(o.abfd, o.data, nullptr, nullptr, false), kept);
}

TEST(ReadRelocs, NoRelocationsGiveNone)
{
  opened o(object_with_relocs({}));
  ASSERT_NE(o.data, nullptr);
  // Null here means an empty table, yet a refused table gives null as well; the pointer alone does
  // not tell them apart.
  EXPECT_EQ(_kox_elf_link_read_relocs(o.abfd, o.data, nullptr, nullptr, false), nullptr);
}

TEST(ReadRelocs, BadTablesAreRefused)
{
  // In the first row symbol 1 is good and 9 is past the end, so the reader fails after accepting
  // an entry. In the second, 10 is neither 8 nor 12, the two entry sizes of 32-bit ELF.
  struct {
    const char *name;
    std::vector<elfb::reloc> rels;
    uint32_t entsize;
    kox_error_type error;
    const char *message;
  } cases[] = {
      {"symbol index past the symbol table",
       {{4, 1, 1}, {8, 9, 1}},
       8,
       kox_error_bad_value,
       "bad reloc symbol index"},
      {"entry size of neither form", {{4, 1, 1}, {8, 1, 1}}, 10, kox_error_wrong_format, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    opened o(object_with_relocs(c.rels, c.entsize));
    ASSERT_NE(o.data, nullptr);
    messages.clear();
    kox_error_handler_type old = kox_set_error_handler(capture);
    // Reset with the messages so that an earlier row's failure cannot satisfy this one.
    kox_set_error(kox_error_no_error);
    // Asks for keeping, so the check below shows that a refused table is not cached.
    Elf_Internal_Rela *r = _kox_elf_link_read_relocs(o.abfd, o.data, nullptr, nullptr, true);
    kox_set_error_handler(old);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(kox_get_error(), c.error);
    EXPECT_EQ(elf_section_data(o.data)->relocs, nullptr);
    if (c.message != nullptr) {
      EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
  }
}

} // namespace
