// The overlay translators and the map/unmap commands over the sections of
// a program with two overlays (.ov1 and .ov2, both run at 0x8100000,
// loaded at 0x8200000 and 0x820000b, 0xb and 0xa bytes long).

#include <gtest/gtest.h>

#include <string>

#include "debugger/symbols/objfiles.h"
#include "debugger/command/observer.h"
#include "debugger/symbols/overlay.h"
#include "kox/kox.h"
#include "utility/xstrdup.h"
#include "tests/core/core_fixture.h"

namespace {

constexpr CORE_ADDR RUN = 0x8100000;
constexpr CORE_ADDR LOAD1 = 0x8200000;
constexpr CORE_ADDR LOAD2 = 0x820000b;

class OverlayTest : public I386TargetTest {
 protected:
  void SetUp() override
  {
    I386TargetTest::SetUp();
    add_overlay_commands();
    std::string path = std::string(SOLIB_FIXTURE_DIR) + "/ovly-prog";
    kox *abfd = kox_openr(xstrdup(path.c_str()), nullptr);
    ASSERT_NE(abfd, nullptr) << path;
    ASSERT_TRUE(kox_check_format(abfd, kox_object));
    objf_ = allocate_objfile(abfd, 0);
    ov1_ = kox_get_section_by_name(abfd, ".ov1");
    ov2_ = kox_get_section_by_name(abfd, ".ov2");
    text_ = kox_get_section_by_name(abfd, ".text");
    ASSERT_TRUE(ov1_ != nullptr && ov2_ != nullptr && text_ != nullptr);
    ASSERT_EQ(ov1_->vma, RUN);
    ASSERT_EQ(ov1_->lma, LOAD1);
    ASSERT_EQ(ov2_->lma, LOAD2);
    saved_update_ = target_overlay_update;
    overlay_debugging = ovly_off;
    overlay_cache_invalid = 0;
  }

  void TearDown() override
  {
    overlay_debugging = ovly_off;
    target_overlay_update = saved_update_;
    if (objf_ != nullptr)
      free_objfile(objf_);
    I386TargetTest::TearDown();
  }

  objfile_section *row(kox_section *s)
  {
    objfile_section *o;
    ALL_OBJFILE_OSECTIONS(objf_, o)
    if (o->the_kox_section == s)
      return o;
    return nullptr;
  }

  objfile *objf_ = nullptr;
  kox_section *ov1_ = nullptr, *ov2_ = nullptr, *text_ = nullptr;
  void (*saved_update_)(objfile_section *) = nullptr;
};

TEST_F(OverlayTest, OffLeavesEveryAddressAlone)
{
  row(ov1_)->ovly_mapped = 1;
  for (kox_section *s : {ov1_, ov2_, text_}) {
    EXPECT_FALSE(section_is_overlay(s));
    EXPECT_FALSE(section_is_mapped(s));
    for (CORE_ADDR a : {RUN, RUN + 4, LOAD1 + 4, LOAD2}) {
      EXPECT_EQ(overlay_unmapped_address(a, s), a);
      EXPECT_EQ(overlay_mapped_address(a, s), a);
      EXPECT_EQ(symbol_overlayed_address(a, s), a);
    }
  }
  EXPECT_EQ(find_pc_overlay(RUN + 4), nullptr);
  EXPECT_EQ(find_pc_mapped_section(RUN + 4), nullptr);
  EXPECT_FALSE(section_is_overlay(nullptr));
}

TEST_F(OverlayTest, TranslatorsInManualMode)
{
  overlay_debugging = ovly_on;
  const struct {
    const char *what;
    CORE_ADDR addr;
    kox_section **sect;
    CORE_ADDR unmapped; // overlay_unmapped_address
    CORE_ADDR mapped;   // overlay_mapped_address
    bool in_run, in_load;
  } cases[] = {
      {"start of the run range", RUN, &ov1_, LOAD1, RUN, true, false},
      {"inside the run range", RUN + 4, &ov1_, LOAD1 + 4, RUN + 4, true, false},
      {"last byte of .ov1's run range", RUN + 0xa, &ov1_, LOAD1 + 0xa, RUN + 0xa, true, false},
      {"one past .ov1's run range", RUN + 0xb, &ov1_, RUN + 0xb, RUN + 0xb, false, false},
      {".ov2 is a byte shorter", RUN + 0xa, &ov2_, RUN + 0xa, RUN + 0xa, false, false},
      {"inside .ov1's load range", LOAD1 + 4, &ov1_, LOAD1 + 4, RUN + 4, false, true},
      {".ov2's load range follows .ov1's", LOAD2 + 2, &ov2_, LOAD2 + 2, RUN + 2, false, true},
      {"that address is outside .ov1", LOAD2 + 2, &ov1_, LOAD2 + 2, LOAD2 + 2, false, false},
      {"below the ranges", RUN - 1, &ov1_, RUN - 1, RUN - 1, false, false},
      {".text is no overlay", text_->vma, &text_, static_cast<CORE_ADDR>(text_->vma),
       static_cast<CORE_ADDR>(text_->vma), false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(overlay_unmapped_address(c.addr, *c.sect), c.unmapped);
    EXPECT_EQ(overlay_mapped_address(c.addr, *c.sect), c.mapped);
    EXPECT_EQ(pc_in_mapped_range(c.addr, *c.sect), c.in_run);
    EXPECT_EQ(pc_in_unmapped_range(c.addr, *c.sect), c.in_load);
  }
  EXPECT_TRUE(section_is_overlay(ov1_));
  EXPECT_FALSE(section_is_overlay(text_));
}

TEST_F(OverlayTest, LoadAddressZeroIsNoOverlay)
{
  overlay_debugging = ovly_on;
  kox_vma lma = ov1_->lma;
  ov1_->lma = 0;
  EXPECT_FALSE(section_is_overlay(ov1_));
  EXPECT_EQ(overlay_unmapped_address(RUN + 1, ov1_), RUN + 1);
  ov1_->lma = lma;
}

TEST_F(OverlayTest, MappingDecidesWhichOverlayHoldsThePc)
{
  overlay_debugging = ovly_on;
  // Neither mapped: the last candidate; a symbol's address is its load
  // address.
  EXPECT_EQ(find_pc_overlay(RUN + 4), ov2_);
  EXPECT_EQ(find_pc_mapped_section(RUN + 4), nullptr);
  EXPECT_EQ(symbol_overlayed_address(RUN + 4, ov1_), LOAD1 + 4);
  EXPECT_EQ(find_pc_overlay(LOAD1 + 1), ov1_);

  run("overlay map-overlay .ov1");
  EXPECT_EQ(row(ov1_)->ovly_mapped, 1);
  EXPECT_TRUE(section_is_mapped(ov1_));
  EXPECT_EQ(find_pc_overlay(RUN + 4), ov1_);
  EXPECT_EQ(find_pc_mapped_section(RUN + 4), ov1_);
  EXPECT_EQ(symbol_overlayed_address(RUN + 4, ov1_), RUN + 4);
  EXPECT_EQ(symbol_overlayed_address(RUN + 4, ov2_), LOAD2 + 4);

  // Mapping .ov2 unmaps .ov1, whose run range overlaps it; the byte only
  // .ov1 covers still belongs to .ov1, now unmapped.
  run("overlay map-overlay .ov2");
  EXPECT_EQ(row(ov1_)->ovly_mapped, 0);
  EXPECT_EQ(row(ov2_)->ovly_mapped, 1);
  EXPECT_EQ(find_pc_overlay(RUN + 4), ov2_);
  EXPECT_EQ(find_pc_overlay(RUN + 0xa), ov1_);
  EXPECT_EQ(find_pc_mapped_section(RUN + 0xa), nullptr);
}

TEST_F(OverlayTest, MapUnmapsOverlappingRowsOfUnknownState)
{
  overlay_debugging = ovly_on;
  row(ov1_)->ovly_mapped = -1;
  info_verbose = 1;
  clear();
  run("overlay map-overlay .ov2");
  info_verbose = 0;
  EXPECT_EQ(row(ov1_)->ovly_mapped, 0);
  EXPECT_EQ(out(), "Note: section .ov1 unmapped by overlap\n");
}

TEST_F(OverlayTest, BadMapAndUnmapRequestsChangeNothing)
{
  const struct {
    int mode;
    const char *command;
    const char *error;
  } cases[] = {
      {ovly_off, "overlay map-overlay .ov1",
       "Overlay debugging not enabled.  Use either the 'overlay auto' or\nthe 'overlay manual' "
       "command."},
      {ovly_off, "overlay unmap-overlay .ov1",
       "Overlay debugging not enabled.  Use either the 'overlay auto' or\nthe 'overlay manual' "
       "command."},
      {ovly_on, "overlay map-overlay", "Argument required: name of an overlay section"},
      {ovly_on, "overlay unmap-overlay", "Argument required: name of an overlay section"},
      {ovly_on, "overlay map-overlay .nosuch", "No overlay section called .nosuch"},
      {ovly_on, "overlay map-overlay .text", "No overlay section called .text"},
      {ovly_on, "overlay unmap-overlay .ov1", "Section .ov1 is not mapped"},
      {ovly_on, "overlay unmap-overlay .nosuch", "No overlay section called .nosuch"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    overlay_debugging = c.mode;
    row(ov2_)->ovly_mapped = 1;
    EXPECT_EQ(error_of([&] { run(c.command); }), c.error);
    EXPECT_EQ(row(ov1_)->ovly_mapped, 0);
    EXPECT_EQ(row(ov2_)->ovly_mapped, 1);
  }
}

TEST_F(OverlayTest, UnmapClearsANonOverlaySectionMarkedMapped)
{
  overlay_debugging = ovly_on;
  row(text_)->ovly_mapped = 1;
  run("overlay unmap-overlay .text");
  EXPECT_EQ(row(text_)->ovly_mapped, 0);
}

// In automatic mode a stale cache forgets every overlay row's state, and
// each row is then refreshed from the program when it is first asked
// about.
TEST_F(OverlayTest, AutomaticModeRefreshesRowsLazily)
{
  static std::vector<objfile_section *> asked;
  static objfile_section *mapped_row;
  asked.clear();
  mapped_row = row(ov2_);
  target_overlay_update = [](objfile_section *o) {
    asked.push_back(o);
    o->ovly_mapped = o == mapped_row ? 1 : 0;
  };
  overlay_debugging = ovly_auto;
  row(ov1_)->ovly_mapped = 1;
  overlay_cache_invalid = 1;
  EXPECT_EQ(find_pc_overlay(RUN + 4), ov2_);
  EXPECT_EQ(overlay_cache_invalid, 0);
  EXPECT_EQ(asked, (std::vector<objfile_section *>{row(ov1_), row(ov2_)}));
  // Known states are not asked for again.
  EXPECT_EQ(find_pc_overlay(RUN + 4), ov2_);
  EXPECT_EQ(asked.size(), 2u);
  // Once the program has stopped again, they are.
  mapped_row = row(ov1_);
  observer_notify_normal_stop(nullptr);
  // .ov1 comes first and is mapped now: .ov2 need not be asked.
  EXPECT_EQ(find_pc_overlay(RUN + 4), ov1_);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2], row(ov1_));
}

TEST_F(OverlayTest, ListShowsMappedSections)
{
  run("overlay list-overlays");
  EXPECT_EQ(out(), "No sections are mapped.\n");
  overlay_debugging = ovly_on;
  run("overlay map-overlay .ov2");
  clear();
  run("overlay list-overlays");
  EXPECT_EQ(out(), "Section .ov2, loaded at 0x820000b - 0x8200015, mapped at 0x8100000 - "
                   "0x810000a\n");
}

} // namespace
