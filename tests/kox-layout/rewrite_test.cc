// The program-header rewriter: copies of real i386 executables (compiled
// by the build) with sections kept, moved or left out, and inputs with
// repaired or overlapping program headers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "kox/elf-print.h"
#include "tests/kox-layout/copy_util.h"
#include "tests/kox-layout/layout_util.h"

namespace {

using namespace layout;
constexpr uint32_t PT_LOAD_REWRITE = 1, PT_INTERP_REWRITE = 3, PT_TLS_REWRITE = 7,
                   PT_STACK_REWRITE = 0x6474e551, PT_RELRO_REWRITE = 0x6474e552;

std::string fixture(const char *name)
{
  return std::string(LAYOUT_FIXTURE_DIR) + "/" + name;
}

std::vector<std::string> names_of(const elf_segment_request *m)
{
  std::vector<std::string> out;
  for (uint32_t i = 0; i < m->count; ++i)
    out.push_back(m->sections[i]->name);
  return out;
}

std::vector<elf_segment_request *> requests_of_type(const file_copy &c, uint32_t type)
{
  std::vector<elf_segment_request *> out;
  for (elf_segment_request *m : c.requests())
    if (m->p_type == type)
      out.push_back(m);
  return out;
}

bool contains(const std::vector<std::string> &v, const char *name)
{
  return std::find(v.begin(), v.end(), name) != v.end();
}

// Copying an executable whose sections keep their addresses reproduces its
// LOAD segments: the same physical addresses, the same included headers,
// and, once written, the same program headers.
TEST(Rewriter, UnchangedCopyKeepsLoadSegments)
{
  for (const char *name : {"layout_prog", "layout_prog_pie"}) {
    SCOPED_TRACE(name);
    temp_path out;
    file_copy c;
    captured_messages cap;
    ASSERT_TRUE(c.prepare(fixture(name), out.path, {})) << c.error;
    elf_image in = read_image(fixture(name));
    ASSERT_TRUE(in.ok);
    std::vector<Elf_Internal_Phdr> in_loads = of_type(in, PT_LOAD_REWRITE);
    std::vector<elf_segment_request *> loads = requests_of_type(c, PT_LOAD_REWRITE);
    ASSERT_EQ(loads.size(), in_loads.size());
    for (size_t i = 0; i < loads.size(); ++i) {
      EXPECT_EQ(loads[i]->p_paddr, in_loads[i].p_paddr) << i;
      EXPECT_EQ(loads[i]->includes_filehdr, in_loads[i].p_offset == 0) << i;
      EXPECT_TRUE(loads[i]->p_paddr_valid);
    }
    // Thread-local data: the TLS segment takes only it, the writable LOAD
    // segment holds it too, RELRO and STACK do not.
    std::vector<elf_segment_request *> tls = requests_of_type(c, PT_TLS_REWRITE);
    ASSERT_EQ(tls.size(), 1u);
    EXPECT_EQ(names_of(tls[0]), (std::vector<std::string>{".tdata", ".tbss"}));
    EXPECT_TRUE(contains(names_of(loads.back()), ".tbss"));
    EXPECT_TRUE(contains(names_of(loads.back()), ".bss"));
    for (elf_segment_request *m : requests_of_type(c, PT_RELRO_REWRITE))
      EXPECT_FALSE(contains(names_of(m), ".tdata"));
    for (elf_segment_request *m : requests_of_type(c, PT_STACK_REWRITE))
      EXPECT_EQ(m->count, 0u);
    EXPECT_EQ(messages, "");

    ASSERT_TRUE(c.finish()) << c.error;
    elf_image im = read_image(out.path);
    ASSERT_TRUE(im.ok);
    std::vector<Elf_Internal_Phdr> out_loads = of_type(im, PT_LOAD_REWRITE);
    ASSERT_EQ(out_loads.size(), in_loads.size());
    for (size_t i = 0; i < out_loads.size(); ++i) {
      SCOPED_TRACE(i);
      const Elf_Internal_Phdr &a = in_loads[i], &b = out_loads[i];
      EXPECT_EQ(b.p_offset, a.p_offset);
      EXPECT_EQ(b.p_vaddr, a.p_vaddr);
      EXPECT_EQ(b.p_paddr, a.p_paddr);
      EXPECT_EQ(b.p_filesz, a.p_filesz);
      EXPECT_EQ(b.p_memsz, a.p_memsz);
      EXPECT_EQ(b.p_flags, a.p_flags);
      EXPECT_EQ(b.p_align, a.p_align);
    }
  }
}

// Moving one section of a segment splits the segment: the sections that
// stay keep the old request, the moved one starts a new request at its new
// load address.
TEST(Rewriter, MovedSectionSplitsItsSegment)
{
  struct {
    const char *file, *moved;
    kox_vma delta;
    std::vector<std::string> before; // the request the moved section left
  } cases[] = {
      {"layout_tiny", ".bss", 0x10000, {".data"}},
      {"layout_prog",
       ".bss",
       0x100000,
       {".tdata", ".tbss", ".init_array", ".fini_array", ".dynamic", ".got", ".got.plt", ".data"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    elf_image in = read_image(fixture(c.file));
    ASSERT_TRUE(in.ok);
    const kox_vma old_lma = in.sections[c.moved].sh_addr;
    temp_path out;
    file_copy cp;
    copy_options opt;
    opt.moves[c.moved] = c.delta;
    captured_messages cap; // the header-only LOAD of layout_tiny warns
    ASSERT_TRUE(cp.prepare(fixture(c.file), out.path, opt)) << cp.error;
    std::vector<elf_segment_request *> loads = requests_of_type(cp, PT_LOAD_REWRITE);
    ASSERT_EQ(loads.size(), of_type(in, PT_LOAD_REWRITE).size() + 1);
    const elf_segment_request *stay = loads[loads.size() - 2], *moved = loads.back();
    EXPECT_EQ(names_of(stay), c.before);
    EXPECT_EQ(stay->p_paddr, of_type(in, PT_LOAD_REWRITE).back().p_paddr);
    EXPECT_EQ(names_of(moved), (std::vector<std::string>{c.moved}));
    EXPECT_EQ(moved->p_paddr, old_lma + c.delta);
    EXPECT_FALSE(moved->includes_filehdr || moved->includes_phdrs);

    ASSERT_TRUE(cp.finish()) << cp.error;
    elf_image im = read_image(out.path);
    ASSERT_TRUE(im.ok);
    std::vector<Elf_Internal_Phdr> out_loads = of_type(im, PT_LOAD_REWRITE);
    ASSERT_EQ(out_loads.size(), loads.size());
    const Elf_Internal_Phdr &last = out_loads.back();
    EXPECT_EQ(last.p_vaddr, old_lma + c.delta);
    EXPECT_EQ(last.p_paddr, old_lma + c.delta);
    EXPECT_EQ(last.p_filesz, 0u);
    EXPECT_EQ(last.p_memsz, in.sections[c.moved].sh_size);
    EXPECT_EQ(last.p_offset % 0x1000, last.p_vaddr % 0x1000);
  }
}

// A LOAD header none of whose sections is copied gives a warning and stays
// as a request without sections.
TEST(Rewriter, EmptyLoadSegmentWarns)
{
  temp_path out;
  file_copy c;
  copy_options opt;
  opt.drops = {".data", ".bss"};
  captured_messages cap;
  ASSERT_TRUE(c.prepare(fixture("layout_tiny"), out.path, opt)) << c.error;
  std::vector<elf_segment_request *> loads = requests_of_type(c, PT_LOAD_REWRITE);
  ASSERT_EQ(loads.size(), 3u);
  // The first LOAD maps only the headers, the last lost its sections.
  EXPECT_EQ(loads[0]->count, 0u);
  EXPECT_TRUE(loads[0]->includes_filehdr && loads[0]->includes_phdrs);
  EXPECT_EQ(names_of(loads[1]), (std::vector<std::string>{".text"}));
  EXPECT_EQ(loads[2]->count, 0u);
  EXPECT_EQ(loads[2]->p_paddr, 0x0804a000u);
  const std::string warning = "warning: Empty loadable segment detected, is this intentional ?";
  size_t count = 0;
  for (size_t at = messages.find(warning); at != std::string::npos;
       at = messages.find(warning, at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << messages;
  ASSERT_TRUE(c.finish()) << c.error;
}

// Program headers of the input are repaired before they are read: an
// INTERP header without addresses takes its section's address; of two
// overlapping LOAD headers the lower grows over the other, which goes.
TEST(Rewriter, InputHeadersRepaired)
{
  // An executable whose INTERP header lost its addresses.
  elf_image prog = read_image(fixture("layout_prog"));
  ASSERT_TRUE(prog.ok);
  temp_path patched;
  {
    bytes raw = prog.raw;
    uint32_t phoff = get32(raw, 28);
    bool found = false;
    for (uint32_t i = 0; i < prog.phnum; ++i) {
      uint64_t o = phoff + uint64_t{i} * 32;
      if (get32(raw, o) == PT_INTERP_REWRITE) {
        for (int f : {8, 12, 20}) // vaddr, paddr, memsz
          memset(&raw[o + f], 0, 4);
        found = true;
      }
    }
    ASSERT_TRUE(found);
    std::ofstream(patched.path, std::ios::binary)
        .write(reinterpret_cast<const char *>(raw.data()),
               static_cast<std::streamsize>(raw.size()));
  }
  {
    temp_path out;
    file_copy c;
    ASSERT_TRUE(c.prepare(patched.path, out.path, {})) << c.error;
    std::vector<elf_segment_request *> interp = requests_of_type(c, PT_INTERP_REWRITE);
    ASSERT_EQ(interp.size(), 1u);
    EXPECT_EQ(names_of(interp[0]), (std::vector<std::string>{".interp"}));
  }

  // Inputs with two overlapping LOAD headers, in both orders.
  const std::vector<sec_spec> secs = {
      {".a", 0x08049000, 0x08049000, 0x100, DATA, 2},
      {".b", 0x08049100, 0x08049100, 0x100, DATA, 2},
  };
  for (bool lower_first : {true, false}) {
    SCOPED_TRACE(lower_first);
    temp_path input;
    auto setup = [&](kox *abfd, std::vector<kox_section *> &made) {
      kox_section *both[] = {made[0], made[1]};
      kox_section *upper[] = {made[1]};
      if (lower_first)
        return kox_record_phdr(abfd, PT_LOAD_REWRITE, false, 0, false, 0, false, false, 2, both) &&
               kox_record_phdr(abfd, PT_LOAD_REWRITE, false, 0, false, 0, false, false, 1, upper);
      return kox_record_phdr(abfd, PT_LOAD_REWRITE, false, 0, false, 0, false, false, 1, upper) &&
             kox_record_phdr(abfd, PT_LOAD_REWRITE, false, 0, false, 0, false, false, 2, both);
    };
    {
      captured_messages cap;
      ASSERT_TRUE(write_elf(input.path, kox_object, KOX_EXECUTABLE | KOX_DEMAND_PAGED, secs, setup))
          << messages;
    }
    ASSERT_EQ(of_type(read_image(input.path), PT_LOAD_REWRITE).size(), 2u);
    temp_path out;
    file_copy c;
    ASSERT_TRUE(c.prepare(input.path, out.path, {})) << c.error;
    std::vector<elf_segment_request *> all = c.requests();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->p_type, PT_LOAD_REWRITE);
    EXPECT_EQ(names_of(all[0]), (std::vector<std::string>{".a", ".b"}));
    ASSERT_TRUE(c.finish()) << c.error;
    EXPECT_EQ(of_type(read_image(out.path), PT_LOAD_REWRITE).size(), 1u);
  }
}

// Hostile program and section headers: the copy either fails cleanly or
// makes requests that only name the output's own sections, and never
// writes a file larger than the input's layout needs.
TEST(Rewriter, HostileHeadersFailCleanly)
{
  elf_image tiny = read_image(fixture("layout_tiny"));
  ASSERT_TRUE(tiny.ok);
  const uint32_t phoff = get32(tiny.raw, 28), shoff = get32(tiny.raw, 32);
  struct {
    const char *what;
    bool section; // a section header's field, else a program header's
    uint32_t header, field, value;
  } cases[] = {
      {"huge memory size", false, 2, 20, 0xffffffff},
      {"huge file size", false, 2, 16, 0xffffffff},
      {"address wraps", false, 2, 8, 0xfffff000},
      {"physical address wraps", false, 1, 12, 0xffffff00},
      {"offset past the file", false, 1, 4, 0xfffffff0},
      {"zero-sized load at zero", false, 0, 8, 0},
      {"section claims 4 GiB", true, 2, 20, 0xfffffff0},
      {"section far above the others", true, 2, 12, 0xf0000000},
      {"uninitialised section claims 4 GiB", true, 3, 20, 0xfffffff0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    bytes raw = tiny.raw;
    uint64_t at = c.section ? shoff + uint64_t{c.header} * 40 + c.field
                            : phoff + uint64_t{c.header} * 32 + c.field;
    ASSERT_LE(at + 4, raw.size());
    for (int k = 0; k < 4; ++k)
      raw[at + k] = static_cast<unsigned char>(c.value >> (8 * k));
    temp_path input, out;
    std::ofstream(input.path, std::ios::binary)
        .write(reinterpret_cast<const char *>(raw.data()),
               static_cast<std::streamsize>(raw.size()));
    file_copy cp;
    captured_messages cap;
    if (!cp.prepare(input.path, out.path, {}))
      continue; // refused: fine
    for (elf_segment_request *m : cp.requests())
      for (uint32_t i = 0; i < m->count; ++i)
        ASSERT_EQ(m->sections[i]->owner, cp.out);
    cp.finish(); // may fail, must not crash
    struct stat st;
    if (stat(out.path.c_str(), &st) == 0) {
      EXPECT_LT(st.st_size, 1 << 20);
    }
  }
}

} // namespace
