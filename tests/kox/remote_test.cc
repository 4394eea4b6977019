// ELF images rebuilt from target memory: a real executable "mapped" at its
// link addresses and at another base, read through a routine that serves
// those bytes; failing reads, foreign headers and segment sizes no image
// could have.
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-kox.h"
#include "kox/elf-remote.h"
#include "tests/kox/kox2_util.h"
#include "tests/support/kox-open.h"

namespace {

using kox2::bytes;

// The target's memory: bytes by address, and a count of reads that may
// succeed before the routine fails.
std::map<kox_vma, unsigned char> memory;
int reads_left = 1000;

int read_memory(kox_vma addr, unsigned char *buf, int len)
{
  if (reads_left-- <= 0)
    return EIO;
  for (int i = 0; i < len; ++i) {
    auto it = memory.find(addr + i);
    if (it == memory.end())
      return EFAULT;
    buf[i] = it->second;
  }
  return 0;
}

std::string fixture_path(const char *name)
{
  return std::string(KOX_FIXTURE_DIR) + "/" + name;
}

// The LOAD program headers of FILE.
std::vector<Elf_Internal_Phdr> load_segments(const std::string &file)
{
  std::vector<Elf_Internal_Phdr> loads;
  kox *abfd = koxtest::open_kox(file);
  EXPECT_NE(abfd, nullptr) << koxtest::open_error();
  if (abfd == nullptr)
    return loads;
  std::vector<Elf_Internal_Phdr> ph(static_cast<size_t>(kox_get_elf_phdr_upper_bound(abfd)) /
                                    sizeof(Elf_Internal_Phdr));
  int n = kox_get_elf_phdrs(abfd, ph.data());
  for (int i = 0; i < n; ++i)
    if (ph[i].p_type == 1)
      loads.push_back(ph[i]);
  kox_close(abfd);
  return loads;
}

// Maps the LOAD segments of FILE page by page at BASE plus their addresses.
void map_file(const std::string &file, kox_vma base)
{
  memory.clear();
  std::string text = kox2::slurp(file);
  for (const Elf_Internal_Phdr &p : load_segments(file)) {
    uint32_t start = p.p_offset & ~0xfffu;
    uint32_t end = (p.p_offset + p.p_filesz + 0xfff) & ~0xfffu;
    for (uint32_t off = start; off < end; ++off)
      memory[base + (p.p_vaddr & ~0xfffu) + (off - start)] =
          off < text.size() ? static_cast<unsigned char>(text[off]) : 0;
  }
}

std::vector<std::string> section_names(kox *abfd)
{
  std::vector<std::string> names;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (s->flags & KOX_SEC_ALLOCATED)
      names.push_back(s->name);
  return names;
}

TEST(RemoteImage, RebuiltFromItsSegments)
{
  std::string file = fixture_path("kox2_lines_dw2");
  kox *templ = koxtest::open_kox(file);
  ASSERT_NE(templ, nullptr) << koxtest::open_error();
  std::vector<std::string> want = section_names(templ);
  for (kox_vma base : {0x0u, 0x10000u, 0x40000000u}) {
    SCOPED_TRACE(base);
    map_file(file, base);
    reads_left = 1000;
    kox_vma loadbase = 1;
    kox *img = kox_elf_kox_from_remote_memory(templ, base, &loadbase, read_memory);
    ASSERT_NE(img, nullptr) << kox_errmsg(kox_get_error());
    EXPECT_EQ(loadbase, base);
    EXPECT_STREQ(img->filename, "<in-memory>");
    ASSERT_TRUE(kox_check_format(img, kox_object));
    // The section headers lie past the last segment of this file: they are
    // cut away, and the image has only its segments.
    if (img->section_count != 0) {
      EXPECT_EQ(section_names(img), want);
    }
    EXPECT_GT(elf_tdata(img)->ehdr.e_phnum, 0u);
    kox_close(img);
  }
  kox_close(templ);
}

// Maps the bytes of FILE after its last LOAD segment's page-rounded end
// too, where the same mapping would hold them (as the kernel maps the
// whole of its system-call page), up to END.
void map_tail(const std::string &file, kox_vma base, uint32_t end)
{
  std::string text = kox2::slurp(file);
  std::vector<Elf_Internal_Phdr> loads = load_segments(file);
  ASSERT_FALSE(loads.empty());
  const Elf_Internal_Phdr &last = loads.back();
  uint32_t from = (last.p_offset + last.p_filesz + 0xfff) & ~0xfffu;
  for (uint32_t off = from; off < end && off < text.size(); ++off)
    memory[base + last.p_vaddr + (off - last.p_offset)] = static_cast<unsigned char>(text[off]);
}

TEST(RemoteImage, SectionHeadersPastTheSegmentsAreReadWhereMapped)
{
  std::string file = fixture_path("kox2_lines_dw2");
  kox *templ = koxtest::open_kox(file);
  ASSERT_NE(templ, nullptr) << koxtest::open_error();
  std::vector<std::string> want = section_names(templ);
  const Elf_Internal_Ehdr &eh = elf_tdata(templ)->ehdr;
  uint32_t shdr_end = eh.e_shoff + eh.e_shnum * eh.e_shentsize;
  long want_symbols = kox_get_symtab_upper_bound(templ);
  ASSERT_GT(want_symbols, 0);

  // Mapped: the image has its sections and symbols.
  map_file(file, 0);
  map_tail(file, 0, shdr_end);
  reads_left = 1000;
  kox *img = kox_elf_kox_from_remote_memory(templ, 0, nullptr, read_memory);
  ASSERT_NE(img, nullptr) << kox_errmsg(kox_get_error());
  ASSERT_TRUE(kox_check_format(img, kox_object));
  EXPECT_EQ(section_names(img), want);
  EXPECT_EQ(kox_get_symtab_upper_bound(img), want_symbols);
  kox_close(img);

  // Not mapped (or not all of it): the headers are cut away as before, and
  // the image has only its segments.
  for (uint32_t end : {0u, shdr_end - 1}) {
    SCOPED_TRACE(end);
    map_file(file, 0);
    map_tail(file, 0, end);
    reads_left = 1000;
    img = kox_elf_kox_from_remote_memory(templ, 0, nullptr, read_memory);
    ASSERT_NE(img, nullptr) << kox_errmsg(kox_get_error());
    ASSERT_TRUE(kox_check_format(img, kox_object));
    EXPECT_EQ(img->section_count, 0u);
    EXPECT_EQ(elf_tdata(img)->ehdr.e_shnum, 0u);
    kox_close(img);
  }
  kox_close(templ);
}

TEST(RemoteImage, FailuresAreErrors)
{
  std::string file = fixture_path("kox2_lines_dw2");
  kox *templ = koxtest::open_kox(file);
  ASSERT_NE(templ, nullptr) << koxtest::open_error();
  map_file(file, 0x10000);

  reads_left = 1;
  errno = 0;
  EXPECT_EQ(kox_elf_kox_from_remote_memory(templ, 0x10000, nullptr, read_memory), nullptr);
  EXPECT_EQ(kox_get_error(), kox_error_system_call);
  EXPECT_EQ(errno, EIO);

  struct {
    const char *name;
    size_t at;
    uint32_t value;
    int width;
    kox_error_type error;
  } cases[] = {
      {"64-bit class", 4, 2, 1, kox_error_wrong_format},
      {"program header entry size 56", 42, 56, 2, kox_error_wrong_format},
      {"no program headers", 44, 0, 2, kox_error_wrong_format},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    map_file(file, 0x10000);
    for (int i = 0; i < c.width; ++i)
      memory[0x10000 + c.at + i] = static_cast<unsigned char>(c.value >> (8 * i));
    reads_left = 1000;
    EXPECT_EQ(kox_elf_kox_from_remote_memory(templ, 0x10000, nullptr, read_memory), nullptr);
    EXPECT_EQ(kox_get_error(), c.error);
  }

  // A last LOAD segment claiming a gigabyte is refused before anything of
  // that size is allocated.
  map_file(file, 0x10000);
  uint32_t phoff = 0;
  for (int i = 0; i < 4; ++i)
    phoff |= static_cast<uint32_t>(memory[0x10000 + 28 + i]) << (8 * i);
  uint32_t phnum = memory[0x10000 + 44] | memory[0x10000 + 45] << 8;
  kox_vma last = 0;
  for (uint32_t ph = 0; ph < phnum; ++ph)
    if (memory[0x10000 + phoff + ph * 32] == 1)
      last = 0x10000 + phoff + ph * 32;
  ASSERT_NE(last, 0u);
  for (int i = 0; i < 4; ++i)
    memory[last + 16 + i] = static_cast<unsigned char>(0x40000000u >> (8 * i));
  reads_left = 1000;
  EXPECT_EQ(kox_elf_kox_from_remote_memory(templ, 0x10000, nullptr, read_memory), nullptr);
  EXPECT_EQ(kox_get_error(), kox_error_file_too_big);
  kox_close(templ);
}

} // namespace
