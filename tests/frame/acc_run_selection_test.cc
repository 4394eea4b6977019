// Selecting a frame when the target goes away under the selection: the
// read of the frame's pc loses the program (a remote connection that
// closes mourns it and drops every frame).  The selection must end in an
// error, not in a broken invariant.

#include <gtest/gtest.h>

#include "debugger/targets/frame/frame.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/target.h"
#include "tests/frame/frame_fixture.h"
#include "tests/support/test-target.h"

namespace {

using FrameSelectionTest = FrameTest;

TEST_F(FrameSelectionTest, TargetLostWhileSelectingIsAnError)
{
  set_script({{0x1010, 0x8000, 0x1000, script_frame::OUTERMOST}});
  void (*saved_fetch)(int) = test_target_ops.to_fetch_registers;
  // Every register read fails; the one made while a frame is being
  // selected drops the frames first, as a lost connection does.
  test_target_ops.to_fetch_registers = [](int) {
    if (deprecated_selected_frame != nullptr)
      flush_cached_frames();
    error("Remote connection closed");
  };
  current_target.to_fetch_registers = test_target_ops.to_fetch_registers;
  registers_changed();
  flush_cached_frames();
  ASSERT_EQ(deprecated_selected_frame, nullptr);

  EXPECT_EQ(error_of([] { get_selected_frame(); }), "No frame selected.");
  EXPECT_EQ(deprecated_selected_frame, nullptr);
  // The target without the failure selects its innermost frame again.
  test_target_ops.to_fetch_registers = saved_fetch;
  current_target.to_fetch_registers = saved_fetch;
  registers_changed();
  flush_cached_frames();
  EXPECT_EQ(get_frame_pc(get_selected_frame()), 0x1010u);
}

} // namespace
