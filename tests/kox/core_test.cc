// The library core: error messages and the message handler, target-vector
// lookup, architecture records, the string hash table, sections, symbol
// classes and the two kinds of string tables for writing.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-kox.h"
#include "kox/elf-strtab.h"
#include "kox/kox.h"
#include "tests/kox/elf_builder.h"

namespace {

// ---------------------------------------------------------------------------
// Errors and messages.

TEST(Errors, MessagesByCode)
{
  EXPECT_STREQ(kox_errmsg(kox_error_file_truncated), "File truncated");
  EXPECT_STREQ(kox_errmsg(kox_error_no_armap), "Archive has no index; run ranlib to add one");
  // A number outside the known codes gets a fixed text instead of a null pointer, so the result
  // can be printed as it is.
  EXPECT_STREQ(kox_errmsg(static_cast<kox_error_type>(25)), "#<Invalid error code>");
  // The system-call code has no text of its own. Its message comes from errno at the time of the
  // call, so errno must be set just before it.
  errno = ENOENT;
  EXPECT_STREQ(kox_errmsg(kox_error_system_call), strerror(ENOENT));
}

TEST(Errors, PerrorWithAndWithoutPrefix)
{
  // The call takes the code from the library's stored error, not from an argument. Printing does
  // not clear it, so both calls below report the same one.
  kox_set_error(kox_error_bad_value);
  testing::internal::CaptureStderr();
  kox_perror("");
  kox_perror("ctx");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad value\nctx: Bad value\n");
}

// The default handler names handles and sections; text it inserts is
// printed literally, even when it contains '%'.
TEST(Errors, DefaultHandlerInsertsHandleAndSectionNames)
{
  kox *archive = _kox_new_kox();
  kox *member = _kox_new_kox();
  archive->filename = "lib.a";
  member->filename = "m.o";
  // The link to the archive is what makes %B print "lib.a(m.o)" instead of the bare member name.
  member->archive = archive;
  kox_section sec{};
  // The name holds a "%s" on purpose. If the handler pasted it into the format and then formatted
  // the result, that "%s" would consume an argument meant for the rest of the message.
  sec.name = "odd%sname";
  testing::internal::CaptureStderr();
  _kox_default_error_handler("%B: bad %A at %d (%s)", member, &sec, 12, "why");
  // The argument is an unsigned long to match %lu. The "%%" must come out as a single percent
  // sign, while the "KOX: " prefix and the newline are added by the handler.
  _kox_default_error_handler("plain %lu%%", 7ul);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "KOX: lib.a(m.o): bad odd%sname at 12 (why)\nKOX: plain 7%\n");
  // The link is cleared first, so the member holds no pointer to the archive while the two handles
  // are deleted one after the other.
  member->archive = nullptr;
  _kox_delete_kox(member);
  _kox_delete_kox(archive);
}

// ---------------------------------------------------------------------------
// Target vectors.

struct target_case {
  const char *name;
  const char *vector; // null: not found
};

TEST(Targets, LookupByNameAndTriplet)
{
  const target_case cases[] = {
      {"elf32-i386", "elf32-i386"},
      {"elf32-big", "elf32-big"},
      {"srec", "srec"},
      {"i686-pc-linux-gnu", "elf32-i386"},
      {"i386-pc-linux-gnuaout", "a.out-i386-linux"},
      {"i486-pc-sysv4", "elf32-i386"}, // takes the vector of a later pattern
      {"i586-unknown-netbsdelf2", "elf32-i386"},
      {"pdp11", nullptr},
      {"i886-pc-linux-gnu", nullptr},
  };
  for (const target_case &c : cases) {
    // A fresh handle for each name keeps the vector and the default_target_used flag of one case
    // from showing up in the next.
    kox *abfd = _kox_new_kox();
    // With the error cleared, the invalid_target code checked below must come from this lookup and
    // not from an earlier case.
    kox_set_error(kox_error_no_error);
    const kox_target *t = kox_find_target(c.name, abfd);
    if (c.vector == nullptr) {
      EXPECT_EQ(t, nullptr) << c.name;
      EXPECT_EQ(kox_get_error(), kox_error_invalid_target) << c.name;
    } else {
      ASSERT_NE(t, nullptr) << c.name;
      EXPECT_STREQ(t->name, c.vector) << c.name;
      // A target asked for by name does not count as the default, even when it is elf32-i386, the
      // vector that the default lookup also gives.
      EXPECT_FALSE(abfd->default_target_used) << c.name;
    }
    _kox_delete_kox(abfd);
  }
}

TEST(Targets, DefaultFromNothingOrVeltarget)
{
  kox *abfd = _kox_new_kox();
  // A value inherited from the environment would replace the built-in default, so the variable is
  // removed before the first lookup.
  unsetenv("VELTARGET");
  EXPECT_EQ(kox_find_target(nullptr, abfd), &kox_elf32_i386_vec);
  EXPECT_TRUE(abfd->default_target_used);
  EXPECT_EQ(kox_find_target("default", abfd), &kox_elf32_i386_vec);
  EXPECT_TRUE(abfd->default_target_used);
  setenv("VELTARGET", "elf32-little", 1);
  EXPECT_EQ(kox_find_target(nullptr, abfd), &kox_elf32_little_generic_vec);
  // A name taken from the variable counts as a choice. The flag was true on this same handle after
  // the lookup before, so the call must actively clear it.
  EXPECT_FALSE(abfd->default_target_used);
  // The environment belongs to the whole process. If the variable stayed set, later tests that
  // open files with a null target would get the little-endian generic vector.
  unsetenv("VELTARGET");
  _kox_delete_kox(abfd);
}

TEST(Targets, ListHoldsEveryVectorInOrder)
{
  // The list ends with a null pointer and belongs to the caller. One free releases the array,
  // while the strings in it are not freed here.
  const char **list = kox_target_list();
  std::vector<std::string> names;
  for (const char **p = list; *p; ++p)
    names.push_back(*p);
  free(list);
  EXPECT_EQ(names,
            (std::vector<std::string>{"elf32-i386", "a.out-i386-linux", "efi-app-ia32", "coff-i386",
                                      "elf32-little", "elf32-big", "srec", "symbolsrec", "tekhex",
                                      "binary", "ihex", "trad-core"}));
}

// ---------------------------------------------------------------------------
// Architectures.

TEST(Architectures, ScanLookupAndCompatibility)
{
  // The texts cover a plain name, a name with its machine after a colon, upper case letters, a
  // missing colon and an unknown architecture, which gives null.
  struct {
    const char *text;
    const kox_arch_info *want;
  } scans[] = {{"i386", &kox_i386_arch},
               {"i386:x86-64", &kox_x86_64_arch},
               {"I386:INTEL", &kox_i386_arch_intel_syntax},
               {"i386intel", &kox_i386_arch_intel_syntax},
               {"m68k", nullptr}};
  for (auto &c : scans)
    EXPECT_EQ(kox_scan_arch(c.text), c.want) << c.text;
  // Machine 0 selects the default record of the architecture. A machine number without a record,
  // such as 7, gives null from the lookup but the text "UNKNOWN!" from the printing function.
  EXPECT_EQ(kox_lookup_arch(kox_arch_i386, 0), &kox_i386_arch);
  EXPECT_EQ(kox_lookup_arch(kox_arch_i386, 65), &kox_x86_64_arch_intel_syntax);
  EXPECT_EQ(kox_lookup_arch(kox_arch_i386, 7), nullptr);
  EXPECT_STREQ(kox_printable_arch_mach(kox_arch_i386, 7), "UNKNOWN!");
  // Two records either give the one that can serve both or null. Plain i386 and x86-64 do not mix,
  // while plain i386 and its Intel-syntax record give the latter.
  EXPECT_EQ(kox_default_compatible(&kox_i386_arch, &kox_x86_64_arch), nullptr);
  EXPECT_EQ(kox_default_compatible(&kox_i386_arch, &kox_i386_arch_intel_syntax),
            &kox_i386_arch_intel_syntax);

  kox *abfd = _kox_new_kox();
  EXPECT_FALSE(kox_default_set_arch_mach(abfd, kox_arch_i386, 7));
  EXPECT_EQ(kox_get_error(), kox_error_bad_value);
  // After a failed set the handle still has a record, the default one, so code that reads the
  // architecture needs no null check.
  EXPECT_EQ(kox_get_arch_info(abfd), &kox_default_arch_struct);
  _kox_delete_kox(abfd);
}

// ---------------------------------------------------------------------------
// Hash tables and sections.

TEST(HashTable, DefaultSizeChoices)
{
  // The choice is the smallest table size that is not below the wanted one: 1021 fits exactly,
  // 1022 moves up to 4051 and 5000 to 8599. Requests above the largest size, such as 100000, are
  // cut down to 16699.
  const uint32_t wanted[] = {1, 1021, 1022, 5000, 8599, 8600, 100000};
  const uint32_t chosen[] = {1021, 1021, 4051, 8599, 8599, 16699, 16699};
  for (size_t i = 0; i < sizeof wanted / sizeof wanted[0]; ++i) {
    kox_hash_set_default_size(wanted[i]);
    EXPECT_EQ(kox_hash_get_default_size(), chosen[i]) << wanted[i];
  }
  // The default size is shared by the whole library, so it is put back to 4051. Otherwise the
  // tables of later tests would be created with the last size chosen above.
  kox_hash_set_default_size(4051);
}

// A handle for section tests: an output handle of the i386 vector.
kox *new_output_handle()
{
  // The state is set by hand, without a file behind it. Tests release the handle with
  // kox_close_all_done, because kox_close would first try to write an object.
  kox *abfd = _kox_new_kox();
  kox_find_target("elf32-i386", abfd);
  abfd->direction = write_direction;
  abfd->format = kox_object;
  // The ELF record is zeroed and must be in place before sections are made, since the handle
  // already claims to be an object of the ELF vector.
  abfd->format_data = kox_zalloc(abfd, sizeof(elf_file_record));
  return abfd;
}

TEST(Sections, DuplicatesStandardNamesAndUniqueNames)
{
  kox *abfd = new_output_handle();
  kox_section *a = kox_make_section_anyway(abfd, ".text");
  // This call accepts a name that is already taken and makes a second section, while
  // kox_make_section answers null for the same name. Lookup by name gives the section made first.
  kox_section *b = kox_make_section_anyway(abfd, ".text");
  ASSERT_TRUE(a && b && a != b);
  EXPECT_EQ(kox_make_section(abfd, ".text"), nullptr);
  EXPECT_EQ(kox_get_section_by_name(abfd, ".text"), a);
  std::vector<kox_section *> seen;
  // The predicate stops the search by returning true. It returns false here, so the search passes
  // over both duplicates in the order they were made and ends with null.
  EXPECT_EQ(kox_get_section_by_name_if(
                abfd, ".text",
                [](kox *, kox_section *s, void *v) {
                  static_cast<std::vector<kox_section *> *>(v)->push_back(s);
                  return false;
                },
                &seen),
            nullptr);
  EXPECT_EQ(seen, (std::vector<kox_section *>{a, b}));

  // The standard names are reserved. The plain call refuses them, while the old way hands out the
  // shared global section, and for an ordinary name it returns the existing section.
  EXPECT_EQ(kox_make_section(abfd, "*ABS*"), nullptr);
  EXPECT_EQ(kox_make_section_old_way(abfd, "*ABS*"), &kox_abs_section);
  EXPECT_EQ(kox_make_section_old_way(abfd, ".text"), a);

  ASSERT_NE(kox_make_section(abfd, ".text.1"), nullptr);
  // The suffix counts up until the name is unused: ".text.1" was just taken, so the result is
  // ".text.2". The string is allocated for the caller, who frees it.
  char *name = kox_get_unique_section_name(abfd, ".text", nullptr);
  EXPECT_STREQ(name, ".text.2");
  free(name);
  // The three are the two ".text" sections and ".text.1". Refused calls, the shared standard
  // section and the generated name add nothing to the count.
  EXPECT_EQ(abfd->section_count, 3u);
  EXPECT_EQ(b->index, 1);
  kox_close_all_done(abfd);
}

TEST(Sections, ContentsRangesAndDirections)
{
  kox *abfd = new_output_handle();
  kox_section *bss = kox_make_section(abfd, ".bss");
  bss->size = 16;
  unsigned char buf[16];
  // The buffer starts with nonzero bytes, so the zero found below must have been written by the
  // read.
  memset(buf, 0xaa, sizeof buf);
  EXPECT_TRUE(kox_get_section_contents(abfd, bss, buf, 0, 16));
  EXPECT_EQ(buf[15], 0); // no contents: zeros
  // An offset past the end is refused even for zero bytes, because 17 is greater than the size of
  // 16. The next call starts inside the section, but 8 + 9 = 17 crosses its end.
  EXPECT_FALSE(kox_get_section_contents(abfd, bss, buf, 17, 0));
  EXPECT_EQ(kox_get_error(), kox_error_bad_value);
  EXPECT_FALSE(kox_get_section_contents(abfd, bss, buf, 8, 9));
  EXPECT_EQ(kox_get_error(), kox_error_bad_value);

  kox_section *empty = kox_make_section(abfd, ".empty");
  // The pointer starts as a non-null dummy, so a null afterwards proves that the call stored it.
  // An empty section counts as success without a buffer, and the caller must expect null.
  unsigned char *p = reinterpret_cast<unsigned char *>(1);
  EXPECT_TRUE(kox_malloc_and_get_section(abfd, empty, &p));
  EXPECT_EQ(p, nullptr);

  EXPECT_FALSE(kox_set_section_contents(abfd, bss, buf, 0, 4));
  EXPECT_EQ(kox_get_error(), kox_error_no_contents);
  // With the flag set, the write gets past the contents check, and the next failure must come from
  // the direction of the handle.
  bss->flags |= KOX_SEC_HAS_CONTENTS;
  abfd->direction = read_direction;
  EXPECT_FALSE(kox_set_section_contents(abfd, bss, buf, 0, 4));
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  abfd->direction = write_direction;
  kox_close_all_done(abfd);
}

// New sections of an ELF output get their ELF type and flags from the
// special-section table, by name rule.
TEST(Sections, SpecialSectionNames)
{
  struct {
    const char *name;
    // The numbers are ELF section types and flags, and 0 means that no rule matched. ".data.rel"
    // matches as ".data" followed by a dot, but ".databar" does not. ".debug" matches only as a
    // whole name, so ".debug_str" gets nothing. For ".tbss", 0x403 is write, allocate and
    // thread-local.
    uint32_t type, flags;
  } cases[] = {
      {".data.rel", 1, 3},      {".databar", 0, 0},  {".rel.text", 9, 0},
      {".stab.indexstr", 3, 0}, {".tbss", 8, 0x403}, {".note.GNU-stack", 1, 0},
      {".note.ABI-tag", 7, 0},  {".debug", 1, 0},    {".debug_str", 0, 0},
  };
  kox *abfd = new_output_handle();
  for (auto &c : cases) {
    kox_section *s = kox_make_section(abfd, c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(elf_section_data(s)->this_hdr.sh_type, c.type) << c.name;
    EXPECT_EQ(elf_section_data(s)->this_hdr.sh_flags, c.flags) << c.name;
  }
  kox_close_all_done(abfd);
}

// ---------------------------------------------------------------------------
// Symbol classes.

TEST(Symbols, ClassesFromSectionsAndFlags)
{
  kox *abfd = new_output_handle();
  kox_section *rodata = kox_make_section(abfd, ".rodata");
  kox_section *unlikely = kox_make_section(abfd, ".text.unlikely");
  kox_section *custom = kox_make_section(abfd, "mydata");
  // The two custom names say nothing about their kind, so their letters must come from the flags:
  // data gives D, and space that is allocated without contents gives b.
  custom->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_DATA | KOX_SEC_HAS_CONTENTS;
  kox_section *custom_bss = kox_make_section(abfd, "mybss");
  custom_bss->flags = KOX_SEC_ALLOCATED;
  struct {
    kox_section *sec;
    uint32_t flags;
    // Upper case stands for global and lower case for local. Weak symbols differ: the case tells
    // defined (V) from undefined (v), and being weak wins over the section's letter. A symbol in
    // an ordinary section that is neither global, local nor weak gives '?'.
    char want;
  } cases[] = {
      {&kox_und_section, KOX_SYM_WEAK | KOX_SYM_OBJECT, 'v'},
      {&kox_und_section, KOX_SYM_WEAK, 'w'},
      {&kox_und_section, 0, 'U'},
      {&kox_com_section, KOX_SYM_GLOBAL, 'C'},
      {&kox_abs_section, KOX_SYM_GLOBAL, 'A'},
      {rodata, KOX_SYM_GLOBAL, 'R'},
      {unlikely, KOX_SYM_LOCAL, 't'},
      {custom, KOX_SYM_GLOBAL, 'D'},
      {custom_bss, KOX_SYM_LOCAL, 'b'},
      {custom, KOX_SYM_WEAK | KOX_SYM_OBJECT, 'V'},
      {custom, 0, '?'},
  };
  for (auto &c : cases) {
    kox_symbol sym{abfd, "s", 4, c.flags, c.sec, nullptr};
    EXPECT_EQ(kox_decode_symclass(&sym), c.want) << c.sec->name << " " << c.flags;
  }
  // An undefined symbol has no address, so the 0x1234 stored in it must not reach the printed
  // information, which shows 0.
  kox_symbol undef{abfd, "u", 0x1234, 0, &kox_und_section, nullptr};
  symbol_info info;
  kox_symbol_info(&undef, &info);
  EXPECT_EQ(info.value, 0u);
  kox_close_all_done(abfd);
}

// ---------------------------------------------------------------------------
// String tables.

TEST(StringTables, OffsetsSharingAndCopies)
{
  kox_strtab_hash *tab = _kox_stringtab_init();
  // The third argument asks for sharing of equal strings and the fourth for a private copy.
  // Offsets count the final NUL, so "abc" takes 0 to 3, "de" starts at 4 and the size becomes 7.
  EXPECT_EQ(_kox_stringtab_add(tab, "abc", true, false), 0u);
  EXPECT_EQ(_kox_stringtab_add(tab, "de", true, false), 4u);
  EXPECT_EQ(_kox_stringtab_size(tab), 7u);
  EXPECT_EQ(_kox_stringtab_add(tab, "abc", true, false), 0u);
  EXPECT_EQ(_kox_stringtab_size(tab), 7u);
  char buf[] = "abc";
  // Without sharing the string is appended again, although "abc" is already at 0. It was copied,
  // so the change to the buffer on the next line must not show in the emitted bytes.
  EXPECT_EQ(_kox_stringtab_add(tab, buf, false, true), 7u);
  buf[0] = 'X';
  EXPECT_EQ(_kox_stringtab_size(tab), 11u);

  kox *abfd = _kox_new_kox();
  kox_find_target("elf32-i386", abfd);
  ASSERT_TRUE(kox_make_writable(abfd));
  ASSERT_TRUE(_kox_stringtab_emit(abfd, tab));
  // The cast holds because kox_make_writable has turned the handle into one that writes to memory,
  // with this structure as its stream.
  auto *mem = static_cast<kox_memory_contents *>(abfd->stream);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(mem->buffer), mem->size),
            std::string("abc\0de\0abc\0", 11));
  _kox_stringtab_free(tab);

  kox_strtab_hash *x = _kox_xcoff_stringtab_init();
  // This kind puts a two-byte length before each string and returns the offset of the text. "ab"
  // is at 2 and ends with its NUL at 4, the next length takes 5 and 6, and "cd" is at 7.
  EXPECT_EQ(_kox_stringtab_add(x, "ab", true, false), 2u);
  EXPECT_EQ(_kox_stringtab_add(x, "cd", true, false), 7u);
  EXPECT_EQ(_kox_stringtab_size(x), 10u);
  _kox_stringtab_free(x);
  abfd->format = kox_unknown;
  kox_close_all_done(abfd);
}

TEST(StringTables, ElfSuffixMerging)
{
  elf_strtab_hash *tab = _kox_elf_strtab_init();
  // The value returned by an add is an index, not an offset. Offsets can be asked for only after
  // finalizing, when it is known which strings are kept and which share a tail.
  kox_size_type text = _kox_elf_strtab_add(tab, ".text", false);
  kox_size_type rel = _kox_elf_strtab_add(tab, ".rel.text", false);
  kox_size_type twice = _kox_elf_strtab_add(tab, ".data", false);
  EXPECT_EQ(_kox_elf_strtab_add(tab, ".data", false), twice);
  kox_size_type dropped = _kox_elf_strtab_add(tab, ".unused", false);
  // The string had a single reference. With none left, it takes no room in the finished table.
  _kox_elf_strtab_delref(tab, dropped);
  _kox_elf_strtab_finalize(tab);
  // The leading NUL, ".rel.text" with its NUL and ".data" with its NUL make 1 + 10 + 6 = 17.
  // ".text" is stored as the tail of ".rel.text", at 1 + 4 = 5.
  EXPECT_EQ(_kox_elf_strtab_size(tab), 17u); // "\0.rel.text\0.data\0"
  EXPECT_EQ(_kox_elf_strtab_offset(tab, rel), 1u);
  EXPECT_EQ(_kox_elf_strtab_offset(tab, text), 5u);
  EXPECT_EQ(_kox_elf_strtab_offset(tab, twice), 11u);
  // The string was added twice, and its offset is asked for twice, once for each reference, with
  // the same answer.
  EXPECT_EQ(_kox_elf_strtab_offset(tab, twice), 11u);

  kox *abfd = _kox_new_kox();
  kox_find_target("elf32-i386", abfd);
  ASSERT_TRUE(kox_make_writable(abfd));
  ASSERT_TRUE(_kox_elf_strtab_emit(abfd, tab));
  auto *mem = static_cast<kox_memory_contents *>(abfd->stream);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(mem->buffer), mem->size),
            std::string("\0.rel.text\0.data\0", 17));
  _kox_elf_strtab_free(tab);
  kox_close_all_done(abfd);

  elf_strtab_hash *empty = _kox_elf_strtab_init();
  _kox_elf_strtab_finalize(empty);
  // A table without strings still holds the leading NUL, which serves as the empty name at offset
  // 0.
  EXPECT_EQ(_kox_elf_strtab_size(empty), 1u);
  _kox_elf_strtab_free(empty);
}

TEST(Formats, KindNames)
{
  EXPECT_STREQ(kox_format_string(kox_unknown), "unknown");
  EXPECT_STREQ(kox_format_string(kox_core), "core");
  EXPECT_STREQ(kox_format_string(static_cast<kox_format>(4)), "invalid");
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Handle queries answer by the handle's state and flavour.

TEST(HandleQueries, StateAndFlavourChecks)
{
  kox *srec = _kox_new_kox();
  kox_find_target("srec", srec);
  kox *elf = _kox_new_kox();
  kox_find_target("elf32-i386", elf);

  // The answer has three values: 1 and 0 are real answers, and -1 means that the format cannot
  // tell. An i386 ELF handle gives 0, so callers must not treat zero as failure.
  EXPECT_EQ(kox_get_sign_extend_vma(srec), -1);
  EXPECT_EQ(kox_get_error(), kox_error_wrong_format);
  EXPECT_EQ(kox_get_sign_extend_vma(elf), 0);
  EXPECT_EQ(kox_get_arch_size(elf), 32);
  EXPECT_EQ(kox_get_arch_size(srec), -1);
  EXPECT_TRUE(kox_record_phdr(srec, 1, false, 0, false, 0, false, false, 0, nullptr));

  testing::internal::CaptureStdout();
  kox_fprintf_vma(srec, stdout, 0x1234);
  // The text may still be in stdio's buffer and must be written out before the capture is read.
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "00001234");

  // Relocations belong to objects, so marking the handle as an archive is enough to have the query
  // refused.
  srec->format = kox_archive;
  EXPECT_EQ(kox_get_reloc_upper_bound(srec, nullptr), -1);
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  // An object is not a core file. The two core queries refuse it with different codes: wrong
  // format when matching, invalid operation when asking for the failing command.
  elf->format = kox_object;
  EXPECT_FALSE(core_file_matches_executable_p(elf, elf));
  EXPECT_EQ(kox_get_error(), kox_error_wrong_format);
  EXPECT_EQ(kox_core_file_failing_command(elf), nullptr);
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);

  // File flags: refused on a read handle; a flag the format cannot hold
  // fails but stays stored.
  elf->direction = read_direction;
  EXPECT_FALSE(kox_set_file_flags(elf, KOX_HAS_SYMBOLS));
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  elf->direction = write_direction;
  EXPECT_TRUE(kox_set_file_flags(elf, KOX_HAS_SYMBOLS | KOX_EXECUTABLE));
  EXPECT_FALSE(kox_set_file_flags(elf, KOX_TRADITIONAL_OUTPUT));
  // Flags are replaced, not added: the two set by the call before are gone.
  EXPECT_EQ(elf->flags, KOX_TRADITIONAL_OUTPUT);
  _kox_delete_kox(srec);
  _kox_delete_kox(elf);
}

// ---------------------------------------------------------------------------
// Opening through caller routines, and closing an unformatted writable
// in-memory handle.

struct caller_stream {
  std::string bytes;
  // Counts the calls of the close routine, which must run exactly once for the opened handle.
  int closes = 0;
};

TEST(Opening, CallerSuppliedReadRoutines)
{
  // The literal is split after \x7f because the E that follows is a hex digit and would become
  // part of the escape. The length is 1 + 14 = 15.
  caller_stream cs{std::string("\x7f"
                               "ELF-not-really",
                               15)};
  // Whatever the open routine returns is passed to the read and close routines as their stream.
  // Here it hands on the caller's argument, so both work on cs, which must outlive the handle.
  kox *abfd = kox_openr_iovec(
      "caller", "binary", [](kox *, void *arg) { return arg; }, &cs,
      [](kox *, void *stream, void *buf, file_ptr n, file_ptr off) -> file_ptr {
        auto *s = static_cast<caller_stream *>(stream);
        // This check comes before the subtraction below, which would otherwise give a negative
        // count for an offset past the end.
        if (off >= static_cast<file_ptr>(s->bytes.size()))
          return 0;
        file_ptr got = std::min<file_ptr>(n, static_cast<file_ptr>(s->bytes.size()) - off);
        memcpy(buf, s->bytes.data() + off, static_cast<size_t>(got));
        return got;
      },
      [](kox *, void *stream) {
        static_cast<caller_stream *>(stream)->closes++;
        return 0;
      });
  ASSERT_NE(abfd, nullptr);
  char buf[8];
  EXPECT_EQ(kox_bread(buf, 4, abfd), 4u);
  EXPECT_EQ(std::string(buf, 4), "\x7f"
                                 "ELF");
  // Four bytes are read and four skipped, so the position is 8 and 15 - 8 = 7 bytes are left for
  // the next read.
  EXPECT_EQ(kox_seek(abfd, 4, SEEK_CUR), 0);
  EXPECT_EQ(kox_bread(buf, 8, abfd), 7u); // short at the end, not an error
  EXPECT_EQ(kox_tell(abfd), 15);
  EXPECT_EQ(kox_get_size(abfd), 0u); // caller streams have no status
  EXPECT_TRUE(kox_close(abfd));
  EXPECT_EQ(cs.closes, 1);

  // A null stream from the open routine means failure, and no handle is made. The read and close
  // routines can be null here because nothing was opened.
  EXPECT_EQ(kox_openr_iovec(
                "none", nullptr, [](kox *, void *) -> void * { return nullptr; }, nullptr, nullptr,
                nullptr),
            nullptr);
}

// A failed kox_close does not release the handle, so its owner must still do so.
// kox_close_all_done skips the write step and therefore succeeds.
TEST(Opening, UnformattedWritableHandleFailsToClose)
{
  kox *abfd = _kox_new_kox();
  kox_find_target("elf32-i386", abfd);
  ASSERT_TRUE(kox_make_writable(abfd));
  EXPECT_FALSE(kox_make_writable(abfd)); // only from no direction
  EXPECT_FALSE(kox_close(abfd));         // the write step has no format
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  EXPECT_TRUE(kox_close_all_done(abfd)); // the handle was left intact
}

} // namespace
