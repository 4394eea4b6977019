// Vector slots beside the layout: symbols whose extended section index
// falls in the reserved range, the ELF link-just-symbols slot, and the
// archive kind of the S-record vectors.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "kox/archive.h"
#include "kox/elf-link.h"
#include "kox/elf-print.h"
#include "tests/kox-layout/layout_util.h"
#include "tests/support/kox-open.h"

namespace {

using namespace layout;

std::string fixture_slots(const char *name)
{
  return std::string(LAYOUT_FIXTURE_DIR) + "/" + name;
}

// An object with more than 0xff00 sections written by the assembler: every
// symbol s<N> is defined in section .t<N>, including those whose section
// number lies in 0xff00..0xffff and so is only in the extended-index table.
TEST(ExtendedSectionIndex, ReservedRangeNumbersAreRealSections)
{
  kox *abfd = koxtest::open_kox(fixture_slots("layout_many.o"));
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  long need = kox_get_symtab_upper_bound(abfd);
  ASSERT_GT(need, 0);
  std::vector<kox_symbol *> syms(static_cast<size_t>(need) / sizeof(kox_symbol *) + 1);
  long n = kox_canonicalize_symtab(abfd, syms.data());
  ASSERT_GT(n, 0);
  const std::map<const kox_section *, uint32_t> numbers = elf_numbers(abfd);
  size_t checked = 0, in_reserved_range = 0;
  for (long i = 0; i < n; ++i) {
    const kox_symbol *s = syms[static_cast<size_t>(i)];
    if (s->name[0] != 's')
      continue;
    SCOPED_TRACE(s->name);
    ASSERT_NE(s->section, nullptr);
    ASSERT_FALSE(kox_is_abs_section(s->section));
    ASSERT_FALSE(kox_is_com_section(s->section));
    ASSERT_STREQ(s->section->name, (std::string(".t") + (s->name + 1)).c_str());
    EXPECT_NE(s->flags & KOX_SYM_GLOBAL, 0u);
    auto idx = numbers.at(s->section);
    if (idx >= 0xff00 && idx <= 0xffff)
      ++in_reserved_range;
    ++checked;
  }
  EXPECT_EQ(checked, 65300u);
  EXPECT_GT(in_reserved_range, 0u);
  kox_close(abfd);
}

// A section whose symbols alone are linked moves to the absolute section at
// its own address; in an ELF link it is marked symbols-only.
TEST(LinkJustSyms, SectionGoesAbsoluteAtItsAddress)
{
  kox *abfd = koxtest::open_kox(fixture_slots("layout_tiny"));
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  kox_section *data = kox_get_section_by_name(abfd, ".data");
  ASSERT_NE(data, nullptr);
  struct {
    const char *what;
    kox_link_hash_table_type type;
    kox_section_info_kind kind;
  } cases[] = {
      {"generic link table", kox_link_generic_hash_table, sec_info_none},
      {"ELF link table", kox_link_elf_hash_table, sec_info_justsyms},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    data->output_section = nullptr;
    data->output_offset = 0;
    data->info_kind = sec_info_none;
    kox_link_symbol_table table{};
    table.type = c.type;
    kox_link_request info{};
    info.hash = &table;
    abfd->target_vector->link_just_syms(data, &info);
    EXPECT_EQ(data->output_section, &kox_abs_section);
    EXPECT_EQ(data->output_offset, data->vma);
    EXPECT_NE(data->vma, 0u);
    EXPECT_EQ(data->info_kind, static_cast<unsigned>(c.kind));
  }
  kox_close(abfd);
}

// The S-record vectors write archives with the library's archive writer;
// they do not recognise archives when reading.
TEST(SrecArchive, ArchiveOfSrecFilesIsWritten)
{
  for (const char *target : {"srec", "symbolsrec"}) {
    SCOPED_TRACE(target);
    std::string dir = temp_path("-d").path;
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::vector<std::string> names = {"one.srec", "two.srec"}, paths;
    for (size_t i = 0; i < names.size(); ++i) {
      paths.push_back(dir + "/" + names[i]);
      kox *m = kox_openw(paths.back().c_str(), target);
      ASSERT_NE(m, nullptr);
      ASSERT_TRUE(kox_set_format(m, kox_object));
      kox_section *s = kox_make_section_anyway(m, ".sec1");
      kox_set_section_flags(m, s, KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS);
      kox_set_section_size(m, s, 4 + i);
      s->vma = s->lma = static_cast<kox_vma>(0x100 * (i + 1));
      bytes data(4 + i, static_cast<unsigned char>(0xa0 + i));
      ASSERT_TRUE(kox_set_section_contents(m, s, data.data(), 0, data.size()));
      ASSERT_TRUE(kox_close(m));
    }
    std::string out = dir + "/out.a";
    kox *arch = kox_openw(out.c_str(), target);
    ASSERT_NE(arch, nullptr);
    ASSERT_TRUE(kox_set_format(arch, kox_archive)) << kox_errmsg(kox_get_error());
    kox *prev = nullptr;
    for (const std::string &p : paths) {
      kox *m = kox_openr(p.c_str(), target);
      ASSERT_NE(m, nullptr);
      if (prev == nullptr)
        kox_set_archive_head(arch, m);
      else
        prev->next_member = m;
      prev = m;
    }
    ASSERT_TRUE(kox_close(arch)) << kox_errmsg(kox_get_error());

    // "!<arch>\n", then each member: a 60-byte header that starts with its
    // name and holds its size, and its bytes.
    bytes raw = slurp(out);
    ASSERT_GE(raw.size(), 8u);
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 8), "!<arch>\n");
    size_t at = 8;
    for (size_t i = 0; i < paths.size(); ++i) {
      bytes member = slurp(paths[i]);
      ASSERT_LE(at + 60 + member.size(), raw.size());
      std::string header(raw.begin() + static_cast<long>(at),
                         raw.begin() + static_cast<long>(at) + 60);
      EXPECT_EQ(header.compare(0, names[i].size(), names[i]), 0) << header;
      EXPECT_EQ(std::stoul(header.substr(48, 10)), member.size());
      EXPECT_TRUE(
          std::equal(member.begin(), member.end(), raw.begin() + static_cast<long>(at) + 60));
      at += 60 + member.size() + (member.size() & 1);
    }
    EXPECT_EQ(at, raw.size());

    kox *back = kox_openr(out.c_str(), target);
    ASSERT_NE(back, nullptr);
    // Detection may still find the archive through another vector; the
    // S-record vector itself does not claim it.
    EXPECT_EQ(back->target_vector->check_format[kox_archive](back), nullptr);
    EXPECT_EQ(kox_get_error(), kox_error_wrong_format);
    kox_close(back);
    for (const std::string &p : paths)
      unlink(p.c_str());
    unlink(out.c_str());
    rmdir(dir.c_str());
  }
}

} // namespace
