// Segment layout of written ELF executables and core files: the segments
// the library makes when the caller records none, the program-header slots
// a linker recorded, segments without file space, core notes, and the
// errors of bad requests.  Files are read back with the tests' own header
// reader.
#include <gtest/gtest.h>

#include "kox/elf-output.h"
#include "tests/kox-layout/layout_util.h"

namespace {

using namespace layout;
constexpr uint32_t PT_LOAD = 1, PT_DYNAMIC = 2, PT_INTERP = 3, PT_NOTE = 4, PT_PHDR = 6, PT_TLS = 7,
                   PT_EH_FRAME = 0x6474e550, PT_STACK = 0x6474e551, PT_RELRO = 0x6474e552;
constexpr uint32_t R = 4, W = 2, X = 1;
constexpr uint32_t EXEC = KOX_EXECUTABLE | KOX_DEMAND_PAGED;
constexpr uint32_t TLS_DATA = DATA | KOX_SEC_THREAD_LOCAL, TLS_BSS = BSS | KOX_SEC_THREAD_LOCAL;

kox_section *named(const std::vector<kox_section *> &secs, const char *name)
{
  for (kox_section *s : secs)
    if (strcmp(s->name, name) == 0)
      return s;
  return nullptr;
}

uint32_t offset_of(elf_image &im, const char *name)
{
  return static_cast<uint32_t>(im.sections[name].sh_offset);
}

struct want_phdr {
  uint32_t type;
  uint32_t offset; // or NONE to skip the comparison
  kox_vma vaddr;
  uint32_t filesz, memsz, flags, align;
};
constexpr uint32_t NONE = 0xffffffffu;

void expect_phdrs(const elf_image &im, const std::vector<want_phdr> &want)
{
  ASSERT_EQ(im.phdrs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Elf_Internal_Phdr &p = im.phdrs[i];
    const want_phdr &w = want[i];
    SCOPED_TRACE("program header " + std::to_string(i));
    EXPECT_EQ(p.p_type, w.type);
    if (w.offset != NONE) {
      EXPECT_EQ(p.p_offset, w.offset);
    }
    EXPECT_EQ(p.p_vaddr, w.vaddr);
    EXPECT_EQ(p.p_filesz, w.filesz);
    EXPECT_EQ(p.p_memsz, w.memsz);
    EXPECT_EQ(p.p_flags, w.flags);
    EXPECT_EQ(p.p_align, w.align);
  }
}

// A dynamically linked executable's sections: the mapping makes PHDR and
// INTERP, two LOAD segments split where the addresses leave a page,
// DYNAMIC, NOTE, TLS, EH_FRAME, and STACK and RELRO from the file record.
TEST(SegmentMapping, ExecutableGetsEverySegmentKind)
{
  const std::vector<sec_spec> secs = {
      {".interp", 0x08048200, 0x08048200, 0x13, RODATA, 0},
      {".note.ABI-tag", 0x08048214, 0x08048214, 0x20, RODATA, 2},
      {".text", 0x08048240, 0x08048240, 0x100, CODE, 4},
      {".eh_frame_hdr", 0x08048340, 0x08048340, 0x14, RODATA, 2},
      {".tdata", 0x08049f00, 0x08049f00, 0x10, TLS_DATA, 2},
      {".tbss", 0x08049f10, 0x08049f10, 0x20, TLS_BSS, 2},
      {".dynamic", 0x08049f10, 0x08049f10, 0x80, DATA, 2},
      {".data", 0x0804a000, 0x0804a000, 0x40, DATA, 2},
      {".bss", 0x0804a040, 0x0804a040, 0x100, BSS, 5},
  };
  temp_path out;
  int estimate = 0;
  auto setup = [&](kox *abfd, std::vector<kox_section *> &made) {
    elf_file_record *t = elf_tdata(abfd);
    t->eh_frame_hdr = named(made, ".eh_frame_hdr");
    t->stack_flags = R | W;
    t->relro_start = 0x08049f00;
    t->relro_end = 0x08049f90;
    estimate = _kox_elf_sizeof_headers(abfd, false);
    return true;
  };
  captured_messages cap;
  ASSERT_TRUE(write_elf(out.path, kox_object, EXEC, secs, setup)) << messages;
  // Ten segments: PHDR, INTERP, two LOAD, DYNAMIC, one NOTE, TLS, EH_FRAME,
  // STACK and RELRO.
  EXPECT_EQ(estimate, 52 + 10 * 32);
  elf_image im = read_image(out.path);
  ASSERT_TRUE(im.ok);
  const uint32_t headers = 52 + 10 * 32;
  const uint32_t interp = offset_of(im, ".interp");
  const uint32_t tdata = offset_of(im, ".tdata");
  // The first LOAD maps the headers: its sections keep their offsets
  // within the page.
  EXPECT_EQ(interp, 0x200u);
  EXPECT_EQ(tdata % 0x1000, 0xf00u);
  expect_phdrs(im, {
                       {PT_PHDR, 52, 0x08048000 + 52, headers - 52, headers - 52, R | X, 4},
                       {PT_INTERP, interp, 0x08048200, 0x13, 0x13, R, 1},
                       {PT_LOAD, 0, 0x08048000, 0x354, 0x354, R | X, 0x1000},
                       // .tbss takes no room in the LOAD segment; .data follows a gap of
                       // 0x70 bytes; .bss only adds memory.
                       {PT_LOAD, tdata, 0x08049f00, 0x140, 0x240, R | W, 0x1000},
                       {PT_DYNAMIC, offset_of(im, ".dynamic"), 0x08049f10, 0x80, 0x80, R | W, 4},
                       {PT_NOTE, offset_of(im, ".note.ABI-tag"), 0x08048214, 0x20, 0x20, R, 4},
                       {PT_TLS, tdata, 0x08049f00, 0x10, 0x30, R, 4},
                       {PT_EH_FRAME, offset_of(im, ".eh_frame_hdr"), 0x08048340, 0x14, 0x14, R, 4},
                       {PT_STACK, 0, 0, 0, 0, R | W, 4},
                       {PT_RELRO, tdata, 0x08049f00, 0x90, 0x90, R, 1},
                   });
  EXPECT_EQ(messages, "");
}

// The table size a linker recorded sets the number of slots: too few for
// the segments is an error; more leaves all-zero headers after them and
// the sections further up the file.
TEST(ProgramHeaderSlots, RecordedSizeIsHonoured)
{
  struct {
    uint32_t slots;
    bool ok;
  } cases[] = {{3, false}, {4, true}, {7, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.slots);
    const std::vector<sec_spec> secs = {
        {".text", 0x08048400, 0x08048400, 0x20, CODE, 2},
        {".dynamic", 0x08049000, 0x08049000, 0x40, DATA, 2},
        {".note.a", 0x08048420, 0x08048420, 0x10, RODATA, 2},
    };
    temp_path out;
    auto setup = [&](kox *abfd, std::vector<kox_section *> &made) {
      elf_tdata(abfd)->program_header_size = c.slots * 32;
      // LOAD, LOAD, DYNAMIC, NOTE.
      kox_section *text[] = {made[0], made[2]};
      return kox_record_phdr(abfd, PT_LOAD, false, 0, false, 0, true, true, 2, text) &&
             kox_record_phdr(abfd, PT_LOAD, false, 0, false, 0, false, false, 1, &made[1]) &&
             kox_record_phdr(abfd, PT_DYNAMIC, false, 0, false, 0, false, false, 1, &made[1]) &&
             kox_record_phdr(abfd, PT_NOTE, false, 0, false, 0, false, false, 1, &made[2]);
    };
    captured_messages cap;
    bool written = write_elf(out.path, kox_object, EXEC, secs, setup);
    ASSERT_EQ(written, c.ok) << messages;
    if (!c.ok) {
      EXPECT_NE(messages.find("Not enough room for program headers (allocated 3, need 4)"),
                std::string::npos)
          << messages;
      EXPECT_EQ(kox_get_error(), kox_error_bad_value);
      continue;
    }
    elf_image im = read_image(out.path);
    ASSERT_TRUE(im.ok);
    ASSERT_EQ(im.phnum, 4u);
    // The first LOAD maps the file header and every slot.
    EXPECT_EQ(im.phdrs[0].p_vaddr, 0x08048000u);
    EXPECT_EQ(im.sections[".text"].sh_offset, 0x400u);
    EXPECT_GE(im.sections[".text"].sh_offset, 52 + c.slots * 32);
    for (uint32_t at = 52 + 4 * 32; at < 52 + c.slots * 32; ++at)
      ASSERT_EQ(im.raw[at], 0) << "spare slot byte at " << at;
    EXPECT_NE(im.raw[52 + 3 * 32], 0); // the NOTE header itself
  }
}

// A LOAD segment that holds only uninitialised data takes no file space:
// its file offset keeps the address's place in the page and may point into
// the previous segment's data.
TEST(SegmentLayout, BssOnlyLoadTakesNoFileSpace)
{
  const std::vector<sec_spec> secs = {
      {".data", 0x0804a000, 0x0804a000, 0x10, DATA, 2},
      {".bss", 0x0804c100, 0x0804c100, 0x100, BSS, 2},
  };
  temp_path out;
  auto setup = [&](kox *abfd, std::vector<kox_section *> &made) {
    return kox_record_phdr(abfd, PT_LOAD, false, 0, false, 0, false, false, 1, &made[0]) &&
           kox_record_phdr(abfd, PT_LOAD, false, 0, false, 0, false, false, 1, &made[1]);
  };
  ASSERT_TRUE(write_elf(out.path, kox_object, EXEC, secs, setup));
  elf_image im = read_image(out.path);
  ASSERT_TRUE(im.ok);
  ASSERT_EQ(im.phnum, 2u);
  const Elf_Internal_Phdr &data = im.phdrs[0], &bss = im.phdrs[1];
  EXPECT_EQ(data.p_offset, 0x1000u);
  EXPECT_EQ(data.p_filesz, 0x10u);
  EXPECT_EQ(bss.p_filesz, 0u);
  EXPECT_EQ(bss.p_memsz, 0x100u);
  EXPECT_EQ(bss.p_offset % 0x1000, 0x100u);
  EXPECT_LT(bss.p_offset, data.p_offset + data.p_filesz);
  // Nothing was spent on the page gap: the file ends right after .data's
  // page offset plus the tables that follow.
  EXPECT_LT(im.sections[".shstrtab"].sh_offset, 0x1100u);
}

// Sections of a segment are sorted by load address, the empty before the
// others at one address, loadable before the rest, the rest by number.
TEST(SegmentLayout, SectionsSortWithinASegment)
{
  temp_path out;
  kox *abfd = kox_openw(out.c_str(), "elf32-i386");
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_set_format(abfd, kox_object));
  abfd->flags |= EXEC;
  const sec_spec specs[] = {
      {".bss2", 0x0804a000, 0x0804a000, 8, BSS, 0},
      {".full", 0x0804a000, 0x0804a000, 4, DATA, 0},
      {".bss", 0x0804a000, 0x0804a000, 8, BSS, 0},
      {".empty", 0x0804a000, 0x0804a000, 0, DATA, 0},
      {".first", 0x08049ff0, 0x08049ff0, 0x10, DATA, 0},
  };
  std::vector<kox_section *> made;
  for (const sec_spec &s : specs) {
    kox_section *sec = kox_make_section_anyway(abfd, s.name);
    kox_set_section_flags(abfd, sec, s.flags);
    kox_set_section_size(abfd, sec, s.size);
    sec->vma = sec->lma = s.vma;
    made.push_back(sec);
  }
  ASSERT_TRUE(kox_record_phdr(abfd, PT_LOAD, false, 0, false, 0, false, false,
                              static_cast<uint32_t>(made.size()), made.data()));
  ASSERT_TRUE(_kox_elf_compute_section_file_positions(abfd, nullptr));
  elf_segment_request *m = elf_tdata(abfd)->segment_requests;
  std::vector<std::string> order;
  for (uint32_t i = 0; i < m->count; ++i)
    order.push_back(m->sections[i]->name);
  EXPECT_EQ(order, (std::vector<std::string>{".first", ".empty", ".full", ".bss2", ".bss"}));
  kox_close_all_done(abfd);
}

// A core file: the note segment follows the program headers with alignment
// 1 and no memory; each LOAD segment's offset is congruent to its address
// modulo the page, and every section's bytes are where its header says.
TEST(SegmentLayout, CoreFileNotesAndLoads)
{
  const std::vector<sec_spec> secs = {
      {"note0", 0, 0, 0x54, KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY, 0},
      {"load", 0x08048000, 0, 0x123, DATA, 0},
      {"load", 0x0804a010, 0, 0x40, DATA, 0},
      {"load", 0xbffff000, 0, 0x1000, DATA, 0},
  };
  temp_path out;
  auto setup = [&](kox *abfd, std::vector<kox_section *> &made) {
    bool ok = kox_record_phdr(abfd, PT_NOTE, false, 0, true, 0, false, false, 1, &made[0]);
    for (size_t i = 1; i < made.size(); ++i)
      ok = ok && kox_record_phdr(abfd, PT_LOAD, true, R | W, true, 0, false, false, 1, &made[i]);
    return ok;
  };
  ASSERT_TRUE(write_elf(out.path, kox_core, 0, secs, setup));
  elf_image im = read_image(out.path);
  ASSERT_TRUE(im.ok);
  ASSERT_EQ(im.phnum, 4u);
  const Elf_Internal_Phdr &note = im.phdrs[0];
  EXPECT_EQ(note.p_type, PT_NOTE);
  EXPECT_EQ(note.p_offset, 52u + 4 * 32);
  EXPECT_EQ(note.p_align, 1u);
  EXPECT_EQ(note.p_memsz, 0u);
  EXPECT_EQ(note.p_filesz, 0x54u);
  for (size_t i = 1; i < 4; ++i) {
    const Elf_Internal_Phdr &p = im.phdrs[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(p.p_type, PT_LOAD);
    EXPECT_EQ(p.p_vaddr, secs[i].vma);
    EXPECT_EQ(p.p_offset % 0x1000, p.p_vaddr % 0x1000);
    EXPECT_GE(p.p_offset, note.p_offset + note.p_filesz);
    ASSERT_LE(uint64_t{p.p_offset} + p.p_filesz, im.raw.size());
    EXPECT_EQ(p.p_filesz, secs[i].size);
    for (uint32_t k = 0; k < p.p_filesz; ++k)
      ASSERT_EQ(im.raw[p.p_offset + k], i + 1) << "byte " << k;
  }
  for (uint32_t k = 0; k < note.p_filesz; ++k)
    ASSERT_EQ(im.raw[note.p_offset + k], 1);
}

// Requests that cannot be laid out fail with the library's message; an
// overlapping section is reported and the file still written.
TEST(SegmentLayout, BadRequests)
{
  struct {
    const char *what;
    std::vector<sec_spec> secs;
    uint32_t type;
    std::vector<int> members;
    bool ok;
    const char *message;
  } cases[] = {
      {"dynamic not first",
       {{".data", 0x0804a000, 0x0804a000, 0x10, DATA, 2},
        {".dynamic", 0x0804a010, 0x0804a010, 0x40, DATA, 2}},
       PT_DYNAMIC,
       {0, 1},
       false,
       "The first section in the PT_DYNAMIC segment is not the .dynamic section"},
      {"overlapping load address",
       {{".a", 0x0804a000, 0x0804a000, 0x20, DATA, 2},
        {".b", 0x0804a010, 0x0804a010, 0x20, DATA, 2}},
       PT_LOAD,
       {0, 1},
       true,
       "section .b lma 0x804a010 overlaps previous sections"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    temp_path out;
    auto setup = [&](kox *abfd, std::vector<kox_section *> &made) {
      std::vector<kox_section *> members;
      for (int i : c.members)
        members.push_back(made[static_cast<size_t>(i)]);
      if (c.type != PT_LOAD && !kox_record_phdr(abfd, PT_LOAD, false, 0, false, 0, false, false,
                                                static_cast<uint32_t>(made.size()), made.data()))
        return false;
      return kox_record_phdr(abfd, c.type, false, 0, false, 0, false, false,
                             static_cast<uint32_t>(members.size()), members.data());
    };
    captured_messages cap;
    EXPECT_EQ(write_elf(out.path, kox_object, EXEC, c.secs, setup), c.ok) << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
  }
}

// An allocated section that no recorded segment holds is reported and put
// where it could still be mapped: at an offset congruent to its address
// modulo the page, after everything before it, even below the offset.
TEST(SegmentLayout, AllocatedSectionOutsideSegments)
{
  const std::vector<sec_spec> secs = {
      {".data", 0x0804a000, 0x0804a000, 0x2000, DATA, 2},
      {".extra", 0x00000123, 0x00000123, 0x10, DATA, 0},
  };
  temp_path out;
  auto setup = [&](kox *abfd, std::vector<kox_section *> &made) {
    return kox_record_phdr(abfd, PT_LOAD, false, 0, false, 0, false, false, 1, &made[0]);
  };
  captured_messages cap;
  ASSERT_TRUE(write_elf(out.path, kox_object, EXEC, secs, setup));
  EXPECT_NE(messages.find("warning: allocated section `.extra' not in segment"), std::string::npos)
      << messages;
  elf_image im = read_image(out.path);
  ASSERT_TRUE(im.ok);
  const uint32_t data = offset_of(im, ".data"), extra = offset_of(im, ".extra");
  EXPECT_EQ(extra % 0x1000, 0x123u);
  EXPECT_GE(extra, data + 0x2000);
  EXPECT_LT(extra, data + 0x2000 + 0x1000);
  for (uint32_t k = 0; k < 0x10; ++k)
    ASSERT_EQ(im.raw[extra + k], 2) << k;
}

// A RELRO range that no LOAD segment covers leaves its slot all zero; the
// DYNAMIC request maker makes a one-section request.
TEST(SegmentLayout, RelroWithoutCoveringLoadIsEmptySlot)
{
  const std::vector<sec_spec> secs = {{".data", 0x0804a000, 0x0804a000, 0x10, DATA, 2}};
  temp_path out;
  auto setup = [&](kox *abfd, std::vector<kox_section *> &made) {
    elf_segment_request *dyn = _kox_elf_make_dynamic_segment(abfd, made[0]);
    if (dyn == nullptr || dyn->p_type != PT_DYNAMIC || dyn->count != 1 ||
        dyn->sections[0] != made[0])
      return false;
    elf_tdata(abfd)->relro_start = 0x0804c000;
    elf_tdata(abfd)->relro_end = 0x0804c100;
    return true;
  };
  ASSERT_TRUE(write_elf(out.path, kox_object, EXEC, secs, setup));
  elf_image im = read_image(out.path);
  ASSERT_TRUE(im.ok);
  ASSERT_EQ(im.phnum, 2u);
  EXPECT_EQ(im.phdrs[0].p_type, PT_LOAD);
  for (int k = 0; k < 32; ++k)
    EXPECT_EQ(im.raw[52 + 32 + k], 0) << k;
}

} // namespace

namespace {

// The back end's hooks: extra program headers count in the estimate, and
// the segment-map hook sees the requests before layout and can stop it.
int extra_headers = 0;
int hook_calls = 0;
uint32_t requests_seen = 0;
bool hook_answer = true;

int two_extra_headers(kox *)
{
  return extra_headers;
}

bool look_at_segments(kox *abfd)
{
  ++hook_calls;
  requests_seen = 0;
  for (elf_segment_request *m = elf_tdata(abfd)->segment_requests; m != nullptr; m = m->next)
    ++requests_seen;
  return hook_answer;
}

TEST(ProgramHeaderSlots, BackEndHooks)
{
  const std::vector<sec_spec> secs = {
      {".text", 0x08048400, 0x08048400, 0x20, CODE, 2},
      {".data", 0x08049420, 0x08049420, 0x10, DATA, 2},
  };
  for (bool hooked : {false, true}) {
    for (bool answer : {true, false}) {
      SCOPED_TRACE(std::string(hooked ? "hooked" : "plain") +
                   (answer ? ", accepting" : ", refusing"));
      elf_backend_record bed;
      kox_target vec;
      extra_headers = 2;
      hook_calls = 0;
      hook_answer = answer;
      int header_size = 0;
      temp_path out;
      auto setup = [&](kox *abfd, std::vector<kox_section *> &) {
        bed = *get_elf_backend_data(abfd);
        if (hooked) {
          bed.elf_backend_additional_program_headers = two_extra_headers;
          bed.elf_backend_modify_segment_map = look_at_segments;
        }
        vec = *abfd->target_vector;
        vec.backend_data = &bed;
        abfd->target_vector = &vec;
        header_size = _kox_elf_sizeof_headers(abfd, false);
        return true;
      };
      bool written = write_elf(out.path, kox_object, EXEC, secs, setup);
      // The estimate's two LOAD segments, plus the back end's two.
      EXPECT_EQ(header_size, 52 + 32 * (hooked ? 2 + 2 : 2));
      EXPECT_EQ(hook_calls, hooked ? 1 : 0);
      if (hooked) {
        EXPECT_EQ(requests_seen, 2u);
      }
      EXPECT_EQ(written, !hooked || answer);
      if (!hooked)
        break;
    }
  }
}

} // namespace
