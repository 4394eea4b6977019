// Exception-frame editing in a link: duplicate and unused CIEs, frames of
// dropped functions, the .eh_frame_hdr search table, output offsets, the
// deleted-symbol test, and frames the editor must leave alone.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kox-link/link_harness.h"
#include "tests/kox/elf_builder.h"

namespace {

using koxlink::bytes;
using koxlink::harness;
using koxlink::header;
using koxlink::header_of;
using koxlink::record;
using koxlink::records_of;

std::string fixture(const char *name)
{
  return std::string(KOXLINK_FIXTURE_DIR) + "/" + name;
}

std::string out_path()
{
  static int n = 0;
  return testing::TempDir() + "koxlink-" + std::to_string(getpid()) + "-" + std::to_string(n++) +
         ".out";
}

// The output of one link: its frames and header, read back from the file.
struct linked {
  bool changed = false;
  bytes eh, hdr;
  kox_vma eh_vma = 0, hdr_vma = 0;
  std::set<kox_vma> kept_code; // output addresses of the kept functions
};

::testing::AssertionResult link(const std::vector<std::string> &objects,
                                const std::vector<std::string> &discard, linked *r,
                                uint32_t flags = 0)
{
  harness h(out_path());
  h.discard = discard;
  for (const std::string &o : objects)
    if (!h.add_input(o))
      return ::testing::AssertionFailure() << h.error;
  if (!h.setup(flags))
    return ::testing::AssertionFailure() << h.error;
  r->changed = kox_elf_discard_info(h.out, &h.info);
  for (auto &in : h.inputs)
    for (kox_section *s = in.abfd->sections; s != nullptr; s = s->next)
      if (s->output_section == h.o_text && s->size != 0)
        r->kept_code.insert(koxlink::TEXT_VMA + s->output_offset);
  if (!h.finish())
    return ::testing::AssertionFailure() << h.error;
  if (!h.read_output(".eh_frame", &r->eh, &r->eh_vma))
    return ::testing::AssertionFailure() << "no .eh_frame in the output";
  if (!h.read_output(".eh_frame_hdr", &r->hdr, &r->hdr_vma))
    return ::testing::AssertionFailure() << "no .eh_frame_hdr in the output";
  return ::testing::AssertionSuccess();
}

// Links of compiled objects: what is dropped, what is shared, and that the
// header's table lists exactly the kept functions in address order.
TEST(EhFrameLink, CompiledObjects)
{
  const std::string a = fixture("koxlink_frames_a.o"), b = fixture("koxlink_frames_b.o"),
                    cxx = fixture("koxlink_frames_cxx.o");
  struct {
    const char *name;
    std::vector<std::string> objects, discard;
    size_t cies, fdes;
  } cases[] = {
      {"identical CIEs of two objects become one", {a, b}, {}, 1, 5},
      {"frames of dropped functions go",
       {a, b},
       {".text.frames_a_dropped", ".text.frames_b_dropped"},
       1,
       3},
      {"a CIE whose FDEs all went goes too",
       {cxx, a},
       {".text._Z18frames_cxx_guardedi", ".text._Z18frames_cxx_droppedi"},
       1,
       3},
      {"different CIEs both stay", {cxx, a}, {}, 2, 5},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    linked r;
    ASSERT_TRUE(link(c.objects, c.discard, &r));
    EXPECT_TRUE(r.changed);
    auto recs = records_of(r.eh, r.eh_vma);
    std::set<uint32_t> cie_offsets;
    std::set<kox_vma> pcs;
    for (const record &x : recs) {
      if (x.cie)
        cie_offsets.insert(x.offset);
      else
        pcs.insert(x.pc);
    }
    EXPECT_EQ(cie_offsets.size(), c.cies);
    EXPECT_EQ(pcs.size(), c.fdes);
    for (const record &x : recs) {
      if (!x.cie) {
        EXPECT_TRUE(cie_offsets.count(x.cie_offset)) << "FDE at " << x.offset;
      }
    }
    EXPECT_EQ(pcs, r.kept_code);

    header hd = header_of(r.hdr, r.hdr_vma);
    EXPECT_EQ(hd.version, 1);
    EXPECT_EQ(hd.ptr_enc, 0x1b);
    EXPECT_EQ(hd.eh_frame, r.eh_vma);
    ASSERT_EQ(hd.count_enc, 0x03);
    EXPECT_EQ(hd.table_enc, 0x3b);
    ASSERT_EQ(hd.table.size(), c.fdes);
    EXPECT_EQ(r.hdr.size(), 12 + 8 * c.fdes);
    for (size_t i = 0; i < hd.table.size(); ++i) {
      if (i > 0) {
        EXPECT_LT(hd.table[i - 1].first, hd.table[i].first);
      }
      auto fde = std::find_if(recs.begin(), recs.end(), [&](const record &x) {
        return !x.cie && r.eh_vma + x.offset == hd.table[i].second;
      });
      ASSERT_NE(fde, recs.end());
      EXPECT_EQ(fde->pc, hd.table[i].first);
    }
  }
}

// A link that keeps memory caches the relocations and local symbols it
// reads, and edits exactly as one that does not.
TEST(EhFrameLink, KeepMemoryCachesWhatItReads)
{
  kox_size_type sizes[2];
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeping memory" : "not keeping memory");
    harness h(out_path());
    h.discard = {".text.frames_a_dropped"};
    ASSERT_TRUE(h.add_input(fixture("koxlink_frames_a.o"))) << h.error;
    ASSERT_TRUE(h.setup(keep ? uint32_t{KOX_LINK_KEEP_MEMORY} : 0u)) << h.error;
    EXPECT_TRUE(kox_elf_discard_info(h.out, &h.info));
    kox_section *eh = h.eh_frame(0);
    EXPECT_EQ(elf_section_data(eh)->relocs != nullptr, keep);
    EXPECT_EQ(elf_tdata(h.inputs[0].abfd)->local_syms_cache != nullptr, keep);
    sizes[keep] = eh->size;
    ASSERT_TRUE(h.finish()) << h.error;
  }
  EXPECT_EQ(sizes[0], sizes[1]);

  // The symbol table's raw bytes held by its header (as when a damaged file
  // names it as a string table) are never taken for cached local symbols.
  harness h(out_path());
  h.discard = {".text.frames_a_dropped"};
  ASSERT_TRUE(h.add_input(fixture("koxlink_frames_a.o"))) << h.error;
  kox *in = h.inputs[0].abfd;
  ASSERT_NE(kox_elf_get_str_section(in, elf_tdata(in)->symtab_section), nullptr);
  ASSERT_TRUE(h.setup(uint32_t{KOX_LINK_KEEP_MEMORY})) << h.error;
  EXPECT_TRUE(kox_elf_discard_info(h.out, &h.info));
  EXPECT_EQ(h.eh_frame(0)->size, sizes[0]);
  ASSERT_TRUE(h.finish()) << h.error;
}

// ---------------------------------------------------------------------------
// Objects built in memory: one code section and hand-made frames.

void put32(bytes &b, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A CIE with augmentation AUG and augmentation data DATA, padded to 4.
bytes cie(const std::string &aug = "zR", bytes data = {0x1b}, unsigned char version = 1)
{
  bytes c;
  put32(c, 0);
  put32(c, 0);
  c.push_back(version);
  c.insert(c.end(), aug.begin(), aug.end());
  c.push_back(0);
  c.insert(c.end(), {1, 0x7c, 8});
  if (!aug.empty() && aug[0] == 'z')
    c.push_back(static_cast<unsigned char>(data.size()));
  c.insert(c.end(), data.begin(), data.end());
  c.insert(c.end(), {0x0c, 4, 4});
  while (c.size() % 4)
    c.push_back(0);
  elfb::put32(c, 0, static_cast<uint32_t>(c.size() - 4));
  return c;
}

// An FDE at AT whose CIE is at CIE_AT; its initial location holds ADDEND.
bytes fde(uint32_t at, uint32_t cie_at, uint32_t addend, bool z = true)
{
  bytes f;
  put32(f, 0);
  put32(f, at + 4 - cie_at);
  put32(f, addend);
  put32(f, 0x10);
  if (z)
    f.push_back(0);
  while (f.size() % 4)
    f.push_back(0);
  elfb::put32(f, 0, static_cast<uint32_t>(f.size() - 4));
  return f;
}

struct frames {
  bytes data;
  std::vector<elfb::reloc> relocs;

  uint32_t add(const bytes &b)
  {
    uint32_t at = static_cast<uint32_t>(data.size());
    data.insert(data.end(), b.begin(), b.end());
    return at;
  }
  // An FDE for code at TEXT_OFF of the code section SYM, its initial
  // location relocated PC-relative (R_386_PC32) or absolute (R_386_32).
  uint32_t add_fde(uint32_t cie_at, uint32_t text_off, uint32_t sym, uint32_t type = 2)
  {
    uint32_t at = add(fde(static_cast<uint32_t>(data.size()), cie_at, text_off));
    relocs.push_back({at + 8, sym, type});
    return at;
  }
};

// An object with code sections ".text.one" (symbol 1) and ".text.two"
// (symbol 2, and the global "two" defined there: symbol 3) and FRAMES.
bytes object_with(const frames &f)
{
  elfb::builder b;
  int one = b.add({".text.one", 1, 6, 0, 0, 0, 4, 0, bytes(0x400, 0x90)});
  int two = b.add({".text.two", 1, 6, 0, 0, 0, 4, 0, bytes(0x40, 0x90)});
  int eh = b.add({".eh_frame", 1, 2, 0, 0, 0, 4, 0, f.data});
  b.symbols.push_back({"", 0, 0, 3, static_cast<uint32_t>(one)});
  b.symbols.push_back({"", 0, 0, 3, static_cast<uint32_t>(two)});
  b.symbols.push_back({"two", 0, 0x40, 0x12, static_cast<uint32_t>(two)});
  b.add_symtab();
  if (!f.relocs.empty())
    b.add_relocs(eh, f.relocs);
  return b.build();
}

// A link of one in-memory object, stopped after discarding so that the
// editing data can be inspected, then written.
struct memory_link {
  elfb::temp_file file;
  harness h;
  bool changed = false;
  kox_section *eh = nullptr;
  kox_size_type size_before = 0;

  memory_link(const frames &f, std::vector<std::string> discard = {}, uint32_t flags = 0)
      : file(object_with(f), ".o"), h(out_path())
  {
    h.discard = std::move(discard);
    if (h.add_input(file.path()) && h.setup(flags)) {
      eh = h.eh_frame(0);
      size_before = eh->size;
      changed = kox_elf_discard_info(h.out, &h.info);
    }
  }
  kox_vma offset(kox_vma off) { return _kox_elf_eh_frame_section_offset(h.out, &h.info, eh, off); }
};

TEST(EhFrameLink, TableSortedByInitialLocation)
{
  frames f;
  uint32_t c = f.add(cie());
  for (uint32_t loc : {0x300u, 0x100u, 0x200u})
    f.add_fde(c, loc, 1);
  memory_link m(f);
  ASSERT_NE(m.eh, nullptr) << m.h.error;
  EXPECT_EQ(m.eh->size, m.size_before);
  ASSERT_TRUE(m.h.finish()) << m.h.error;
  bytes hdr;
  kox_vma hdr_vma;
  ASSERT_TRUE(m.h.read_output(".eh_frame_hdr", &hdr, &hdr_vma));
  header hd = header_of(hdr, hdr_vma);
  ASSERT_EQ(hd.table.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(hd.table[i].first, koxlink::TEXT_VMA + 0x100 * (i + 1));
}

TEST(EhFrameLink, ZeroTerminatorAloneIsLeftAlone)
{
  frames f;
  put32(f.data, 0);
  memory_link m(f);
  ASSERT_NE(m.eh, nullptr) << m.h.error;
  EXPECT_FALSE(m.changed);
  EXPECT_EQ(m.eh->info_kind, static_cast<unsigned>(sec_info_none));
  EXPECT_EQ(m.eh->size, 4u);
}

// The header section stays only when the link asks for it and some input
// has frames worth a table; a traditional link edits nothing.
TEST(EhFrameLink, HeaderOnlyWhenAskedAndUseful)
{
  frames normal;
  uint32_t c = normal.add(cie());
  normal.add_fde(c, 0x10, 1);
  normal.add_fde(c, 0x00, 2);
  frames terminator_only;
  put32(terminator_only.data, 0);
  struct {
    const char *name;
    const frames &f;
    bool ask;
    uint32_t flags;
    bool header, edited;
  } cases[] = {
      {"asked, with frames", normal, true, 0, true, true},
      {"not asked", normal, false, 0, false, true},
      {"nothing but a terminator", terminator_only, true, 0, false, false},
      {"traditional link", normal, true, KOX_LINK_TRADITIONAL_FORMAT, true, false},
  };
  for (auto &k : cases) {
    SCOPED_TRACE(k.name);
    elfb::temp_file file(object_with(k.f), ".o");
    harness h(out_path());
    h.ask_for_hdr = k.ask;
    h.discard = {".text.two"};
    ASSERT_TRUE(h.add_input(file.path()) && h.setup(k.flags)) << h.error;
    EXPECT_EQ(h.eh_info().hdr_sec != nullptr, k.header);
    EXPECT_EQ((h.hdr_in->flags & KOX_SEC_EXCLUDED) != 0, !k.header);
    bool changed = kox_elf_discard_info(h.out, &h.info);
    kox_section *eh = h.eh_frame(0);
    EXPECT_EQ(eh->info_kind == sec_info_eh_frame, k.edited);
    EXPECT_EQ(changed, k.edited);
    if (k.header && k.edited) {
      // One FDE left: the header holds the pointer, the count and one pair.
      EXPECT_EQ(h.hdr_in->size, 8u + 4 + 8);
      EXPECT_EQ(elf_tdata(h.out)->eh_frame_hdr, h.hdr_in);
    }
  }
}

// A section whose every entry goes is excluded from the output.
TEST(EhFrameLink, SectionLosingEverythingIsExcluded)
{
  frames f;
  uint32_t c = f.add(cie());
  f.add_fde(c, 0, 2);
  memory_link m(f, {".text.two"});
  ASSERT_NE(m.eh, nullptr) << m.h.error;
  EXPECT_EQ(m.eh->size, 0u);
  EXPECT_TRUE(m.eh->flags & KOX_SEC_EXCLUDED);
  EXPECT_EQ(m.offset(c), EH_FRAME_OFFSET_REMOVED);
}

// A PC-relative personality pointer keeps naming the same routine when its
// CIE moves: the unused CIE and the dropped FDE before it go.
TEST(EhFrameLink, PersonalityPointerFollowsItsCie)
{
  frames f;
  uint32_t unused = f.add(cie());
  f.add_fde(unused, 0, 1);
  // "zPR": personality PC-relative sdata4 at CIE + 18, FDE pointers the same.
  bytes with_personality = cie("zPR", {0x1b, 0, 0, 0, 0, 0x1b});
  uint32_t c = f.add(with_personality);
  f.relocs.push_back({c + 18, 3, 2}); // the global "two"
  f.add_fde(c, 0, 2);
  memory_link m(f, {".text.one"});
  ASSERT_NE(m.eh, nullptr) << m.h.error;
  EXPECT_EQ(m.eh->size, with_personality.size() + 20);
  ASSERT_TRUE(m.h.finish()) << m.h.error;
  bytes eh;
  kox_vma eh_vma;
  ASSERT_TRUE(m.h.read_output(".eh_frame", &eh, &eh_vma));
  ASSERT_GE(eh.size(), 22u);
  EXPECT_EQ(elfb::get32(eh, 4), 0u) << "the CIE comes first now";
  EXPECT_EQ(eh_vma + 18 + elfb::get32(eh, 18), koxlink::TEXT_VMA) << "the address of \"two\"";
  auto recs = records_of(eh, eh_vma);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].cie_offset, 0u);
  EXPECT_EQ(recs[1].pc, koxlink::TEXT_VMA);
}

// Frames that cannot be understood: the section stays as it was and the
// header has no table (bytes 2 and 3 omitted, 8 bytes long).
TEST(EhFrameLink, UnparsableFramesKeepTheSectionWhole)
{
  auto with = [](auto edit) {
    frames f;
    uint32_t c = f.add(cie());
    f.add_fde(c, 0x10, 1);
    edit(f);
    return f;
  };
  struct {
    const char *name;
    frames f;
  } cases[] = {
      {"FDE without a relocation at its initial location",
       with([](frames &f) { f.relocs[0].offset += 4; })},
      {"length past the end", with([](frames &f) { elfb::put32(f.data, 0, 0x1000); })},
      {"64-bit length", with([](frames &f) { elfb::put32(f.data, 0, 0xffffffff); })},
      {"CIE fields running past its length", with([](frames &f) { elfb::put32(f.data, 0, 8); })},
      {"bytes left after the last record",
       with([](frames &f) { f.data.resize(f.data.size() + 2, 0); })},
      {"version 2", with([](frames &f) { f.data[8] = 2; })},
      {"unknown augmentation letter", with([](frames &f) { f.data[10] = 'X'; })},
      {"unsupported FDE pointer width", with([](frames &f) {
         bytes c = cie("zR", {0x1d});
         std::copy(c.begin(), c.end(), f.data.begin());
       })},
      {"augmentation longer than 19 characters",
       [] {
         frames f;
         uint32_t c = f.add(cie("zRRRRRRRRRRRRRRRRRRRR", bytes(20, 0x1b)));
         f.add_fde(c, 0x10, 1);
         return f;
       }()},
      {"FDE naming a CIE that is not the last one", with([](frames &f) {
         uint32_t fde_at = f.relocs[0].offset - 8;
         elfb::put32(f.data, fde_at + 4, 8);
       })},
      {"relocation inside a CIE", with([](frames &f) {
         f.relocs.insert(f.relocs.begin(), {12, 1, 1});
       })},
      {"terminator before the end",
       [] {
         frames f;
         uint32_t c = f.add(cie());
         f.add(bytes(4, 0));
         f.add_fde(c, 0x10, 1);
         return f;
       }()},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    memory_link m(c.f);
    ASSERT_NE(m.eh, nullptr) << m.h.error;
    EXPECT_EQ(m.eh->size, m.size_before);
    EXPECT_EQ(m.eh->info_kind, static_cast<unsigned>(sec_info_none));
    EXPECT_FALSE(m.h.eh_info().table);
    ASSERT_TRUE(m.h.finish()) << m.h.error;
    bytes hdr, eh;
    kox_vma hdr_vma, eh_vma;
    ASSERT_TRUE(m.h.read_output(".eh_frame_hdr", &hdr, &hdr_vma));
    ASSERT_TRUE(m.h.read_output(".eh_frame", &eh, &eh_vma));
    EXPECT_EQ(eh.size(), c.f.data.size());
    ASSERT_EQ(hdr.size(), 8u);
    EXPECT_EQ(hdr[2], 0xff);
    EXPECT_EQ(hdr[3], 0xff);
  }
}

// Output offsets: removed bytes, moved bytes, the end of the section, and
// the pointer fields that a shared object turns PC-relative.
TEST(EhFrameLink, SectionOffsets)
{
  frames f;
  uint32_t c = f.add(cie("zR", {0x00})); // absolute FDE pointers
  uint32_t dropped = f.add_fde(c, 0, 2, 1);
  uint32_t kept = f.add_fde(c, 0x20, 1, 1);
  uint32_t end = static_cast<uint32_t>(f.data.size());
  uint32_t fde_size = kept - dropped;

  memory_link plain(f, {".text.two"});
  ASSERT_NE(plain.eh, nullptr) << plain.h.error;
  EXPECT_TRUE(plain.changed);
  EXPECT_EQ(plain.eh->size, end - fde_size);
  struct {
    kox_vma in, out;
  } cases[] = {
      {c + 4, c + 4},
      {dropped, EH_FRAME_OFFSET_REMOVED},
      {dropped + 9, EH_FRAME_OFFSET_REMOVED},
      {kept, kept - fde_size},
      {kept + 8, kept + 8 - fde_size},
      {end, end - fde_size},
  };
  for (auto &k : cases)
    EXPECT_EQ(plain.offset(k.in), k.out) << "offset " << k.in;

  memory_link shared(f, {".text.two"}, KOX_LINK_SHARED);
  ASSERT_NE(shared.eh, nullptr) << shared.h.error;
  EXPECT_EQ(shared.offset(kept + 8), EH_FRAME_OFFSET_PCREL);
  EXPECT_EQ(shared.offset(kept + 12), kept + 12 - fde_size);
  // The table stays on: the absolute pointers become PC-relative.
  EXPECT_TRUE(shared.h.eh_info().table);
  ASSERT_TRUE(shared.h.finish()) << shared.h.error;
  bytes eh, hdr;
  kox_vma eh_vma, hdr_vma;
  ASSERT_TRUE(shared.h.read_output(".eh_frame", &eh, &eh_vma));
  ASSERT_TRUE(shared.h.read_output(".eh_frame_hdr", &hdr, &hdr_vma));
  EXPECT_EQ(eh[c + 16], 0x10) << "the CIE's FDE encoding became PC-relative";
  auto recs = records_of(eh, eh_vma);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].pc, koxlink::TEXT_VMA + 0x20);
  header hd = header_of(hdr, hdr_vma);
  ASSERT_EQ(hd.table.size(), 1u);
  EXPECT_EQ(hd.table[0].first, koxlink::TEXT_VMA + 0x20);
}

// In a shared link the absolute LSDA pointers of C++ frames become
// PC-relative once the relocation code has asked for their offsets: the
// CIE's LSDA encoding gains the PC-relative bit and the pointer still
// leads to the function's exception table.
TEST(EhFrameLink, LsdaPointerOfSharedLink)
{
  harness h(out_path());
  ASSERT_TRUE(h.add_input(fixture("koxlink_frames_cxx.o"))) << h.error;
  ASSERT_TRUE(h.setup(KOX_LINK_SHARED)) << h.error;
  kox_elf_discard_info(h.out, &h.info);
  kox_section *eh = h.eh_frame(0);
  kox_section *table =
      kox_get_section_by_name(h.inputs[0].abfd, ".gcc_except_table._Z18frames_cxx_guardedi");
  ASSERT_NE(table, nullptr);
  kox_vma table_vma = koxlink::DATA_VMA + table->output_offset;
  // The first FDE follows a 0x20-byte CIE; its LSDA pointer comes after
  // the two code pointers and the one-byte augmentation size.
  const kox_vma lsda_field = 0x20 + 8 + 9;
  EXPECT_EQ(_kox_elf_eh_frame_section_offset(h.out, &h.info, eh, lsda_field),
            EH_FRAME_OFFSET_PCREL);
  EXPECT_EQ(_kox_elf_eh_frame_section_offset(h.out, &h.info, eh, 0x20 + 8 + 4), 0x20u + 8 + 4);
  ASSERT_TRUE(h.finish()) << h.error;

  bytes out;
  kox_vma eh_vma;
  ASSERT_TRUE(h.read_output(".eh_frame", &out, &eh_vma));
  ASSERT_GT(out.size(), lsda_field + 4);
  // "zPLR": personality encoding at 18, its pointer 19..22, LSDA encoding 23.
  EXPECT_EQ(out[23], 0x10);
  EXPECT_EQ(eh_vma + lsda_field + elfb::get32(out, lsda_field), table_vma);
}

// ---------------------------------------------------------------------------
// The deleted-symbol test on hand-made cookies.

TEST(RelocSymbolDeleted, Cases)
{
  frames f;
  uint32_t c = f.add(cie());
  f.add_fde(c, 0, 1);
  elfb::temp_file file(object_with(f), ".o");
  harness h(out_path());
  h.discard = {".text.two"};
  ASSERT_TRUE(h.add_input(file.path()) && h.setup()) << h.error;
  kox *ibfd = h.inputs[0].abfd;

  Elf_Internal_Rela rels[] = {
      {0x10, 0u << 8 | 1, 0}, // symbol 0
      {0x20, 1u << 8 | 1, 0}, // section symbol of the kept .text.one
      {0x30, 2u << 8 | 1, 0}, // section symbol of the dropped .text.two
      {0x40, 3u << 8 | 1, 0}, // global "two", defined in .text.two
  };
  struct {
    const char *name;
    kox_vma offset;
    bool deleted;
  } cases[] = {
      {"offset without a relocation", 0x18, false},
      {"symbol 0", 0x10, true},
      {"local symbol of a kept section", 0x20, false},
      {"local symbol of a dropped section", 0x30, true},
      {"global defined in a dropped section", 0x40, true},
      {"past the last relocation", 0x50, false},
  };
  for (auto &k : cases) {
    SCOPED_TRACE(k.name);
    elf_reloc_cookie cookie{};
    cookie.abfd = ibfd;
    cookie.rels = cookie.rel = rels;
    cookie.relend = rels + 4;
    cookie.locsyms = h.inputs[0].syms;
    cookie.locsymcount = cookie.extsymoff = elf_tdata(ibfd)->symtab_hdr.sh_info;
    cookie.sym_hashes = elf_tdata(ibfd)->sym_hashes;
    cookie.sym_hash_count = h.inputs[0].nsyms - cookie.extsymoff;
    cookie.r_sym_shift = 8;
    EXPECT_EQ(kox_elf_reloc_symbol_deleted_p(k.offset, &cookie), k.deleted);
  }
}

} // namespace
