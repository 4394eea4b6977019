// The .eh_frame_hdr search table from generated exception frames: FDEs out
// of order come out sorted, and frames that cannot be understood give a
// header without a table rather than a wrong one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-eh-frame.h"
#include "tests/kox2/kox2_util.h"

namespace {

using kox2::bytes;

void add32(bytes &b, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

constexpr kox_vma EH_VMA = 0x2000, HDR_VMA = 0x3000;

// A CIE "zR" with FDE encoding ENC (default PC-relative sdata4).
bytes cie(unsigned char enc = 0x1b)
{
  bytes c;
  add32(c, 0);  // length, patched
  add32(c, 0);  // CIE id
  c.push_back(1);
  c.insert(c.end(), {'z', 'R', 0});
  c.insert(c.end(), {1, 0x7c, 8, 1, enc});
  while ((c.size() - 4) % 4)
    c.push_back(0);
  uint32_t len = static_cast<uint32_t>(c.size() - 4);
  for (int i = 0; i < 4; ++i)
    c[i] = static_cast<unsigned char>(len >> (8 * i));
  return c;
}

// An FDE at section offset AT for code at LOC, its CIE at CIE_AT.
bytes fde(uint32_t at, uint32_t cie_at, kox_vma loc)
{
  bytes f;
  add32(f, 16);
  add32(f, at + 4 - cie_at);
  add32(f, loc - (EH_VMA + at + 8));
  add32(f, 0x10);
  f.insert(f.end(), {0, 0, 0, 0});
  return f;
}

std::vector<unsigned char> build(const bytes &frames, bool *table)
{
  elfb::builder b;
  b.type = 2;
  b.add({".eh_frame", 1, 2, EH_VMA, 0, 0, 4, 0, frames});
  b.add({".eh_frame_hdr", 1, 2, HDR_VMA, 0, 0, 4, 0, bytes(8, 0)});
  elfb::temp_file f(b.build());
  kox *abfd = kox_openr(f.path(), nullptr);
  EXPECT_TRUE(kox_check_format(abfd, kox_object));
  std::vector<unsigned char> out;
  EXPECT_TRUE(_kox_elf_build_eh_frame_hdr(abfd, kox_get_section_by_name(abfd, ".eh_frame"),
                                          HDR_VMA, &out));
  kox_close(abfd);
  *table = out.size() >= 4 && out[2] == 0x03 && out[3] == 0x3b;
  return out;
}

TEST(EhFrameHdr, TableSortedByInitialLocation)
{
  bytes frames = cie();
  uint32_t cie_at = 0;
  for (kox_vma loc : {0x300u, 0x100u, 0x200u}) {
    bytes f = fde(static_cast<uint32_t>(frames.size()), cie_at, loc);
    frames.insert(frames.end(), f.begin(), f.end());
  }
  add32(frames, 0);
  bool table;
  auto out = build(frames, &table);
  ASSERT_TRUE(table);
  ASSERT_EQ(out.size(), 12u + 3 * 8);
  EXPECT_EQ(elfb::get32(out, 4), EH_VMA - (HDR_VMA + 4));
  EXPECT_EQ(elfb::get32(out, 8), 3u);
  std::vector<uint32_t> locs;
  for (int i = 0; i < 3; ++i)
    locs.push_back(elfb::get32(out, 12 + 8 * i) + HDR_VMA);
  EXPECT_EQ(locs, (std::vector<uint32_t>{0x100, 0x200, 0x300}));
}

TEST(EhFrameHdr, DamagedFramesGiveNoTable)
{
  bytes good = cie();
  bytes f = fde(static_cast<uint32_t>(good.size()), 0, 0x100);
  struct {
    const char *name;
    bytes frames;
  } cases[] = {
      {"FDE before any CIE", fde(0, 0, 0x100)},
      {"length past the section", [&] { bytes b = good; b[0] = 0xf0; return b; }()},
      {"unsupported pointer width", [&] {
         bytes b = cie(0x1d);
         bytes g = fde(static_cast<uint32_t>(b.size()), 0, 0x100);
         b.insert(b.end(), g.begin(), g.end());
         return b;
       }()},
      {"FDE pointing past its CIE", [&] {
         bytes b = good;
         bytes g = fde(static_cast<uint32_t>(b.size()), 0, 0x100);
         g[4] = 0xff;
         g[5] = 0xff;
         b.insert(b.end(), g.begin(), g.end());
         return b;
       }()},
      {"cut in the middle of a record", [&] {
         bytes b = good;
         b.insert(b.end(), f.begin(), f.begin() + 6);
         return b;
       }()},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    bool table = true;
    auto out = build(c.frames, &table);
    EXPECT_FALSE(table);
    EXPECT_EQ(out.size(), 8u);
  }
}

}  // namespace
