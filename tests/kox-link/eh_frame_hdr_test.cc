// The .eh_frame_hdr search table of linked frames, from a compiled PIE
// object with a COMDAT thunk: the object linked twice, as two inputs that
// both bring the thunk, keeps one CIE and drops the second copy's thunk
// frame; the table lists every kept function once, in address order.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kox-link/link_harness.h"

namespace {

std::string fixture_eh_frame_hdr(const char *name)
{
  return std::string(KOXLINK_FIXTURE_DIR) + "/" + name;
}

TEST(EhFrameHdr, ObjectLinkedTwiceWithItsComdatThunkOnce)
{
  const std::string obj = fixture_eh_frame_hdr("kox2_lines.o");
  const char *thunk = ".text.__x86.get_pc_thunk.bx";
  koxlink::harness h(testing::TempDir() + "kox2-ehframe-" + std::to_string(getpid()));
  ASSERT_TRUE(h.add_input(obj) && h.add_input(obj)) << h.error;
  h.discard_in.push_back({1, thunk});
  ASSERT_TRUE(h.setup()) << h.error;
  EXPECT_TRUE(kox_elf_discard_info(h.out, &h.info));
  std::set<kox_vma> kept;
  for (auto &in : h.inputs)
    for (kox_section *s = in.abfd->sections; s != nullptr; s = s->next)
      if (s->output_section == h.o_text && s->size != 0)
        kept.insert(koxlink::TEXT_VMA + s->output_offset);
  ASSERT_TRUE(h.finish()) << h.error;

  koxlink::bytes eh, hdr;
  kox_vma eh_vma, hdr_vma;
  ASSERT_TRUE(h.read_output(".eh_frame", &eh, &eh_vma));
  ASSERT_TRUE(h.read_output(".eh_frame_hdr", &hdr, &hdr_vma));
  std::vector<koxlink::record> recs = koxlink::records_of(eh, eh_vma);
  size_t cies = 0;
  std::multiset<kox_vma> fde_pcs;
  for (const auto &r : recs) {
    if (r.cie)
      ++cies;
    else
      fde_pcs.insert(r.pc);
  }
  EXPECT_EQ(cies, 1u);
  // .text of each copy holds two functions; the thunk is kept once.
  EXPECT_EQ(fde_pcs.size(), 5u);
  for (kox_vma start : kept)
    EXPECT_TRUE(fde_pcs.count(start)) << std::hex << start;

  koxlink::header hd = koxlink::header_of(hdr, hdr_vma);
  ASSERT_EQ(hd.table.size(), fde_pcs.size());
  std::multiset<kox_vma> table_pcs;
  for (size_t i = 0; i < hd.table.size(); ++i) {
    table_pcs.insert(hd.table[i].first);
    if (i > 0) {
      EXPECT_LT(hd.table[i - 1].first, hd.table[i].first);
    }
  }
  EXPECT_EQ(table_pcs, fde_pcs);
}

} // namespace
