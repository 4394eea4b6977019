// Tracepoints and what a trace run sends: action lines checked as they
// are read, collection lists sorted, merged and cut into action strings,
// the QTDP packets of a tracepoint, the trace error replies and the frame
// replies.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/trace/ax.h"
#include "debugger/targets/trace/trace-frame.h"
#include "debugger/targets/trace/trace-run.h"
#include "debugger/targets/trace/tracepoint.h"
#include "tests/trace/trace-test-support.h"

namespace {

class TraceEncode : public ::testing::Test {
 protected:
  void SetUp() override
  {
    trace_test_bring_up();
    collection_clear(&list);
    // What the last tracepoint encoded by an earlier test collects at its
    // steps stays in the module's list.
    collection_clear(&stepping_list);
  }
  void TearDown() override { collection_clear(&list); }

  // A tracepoint at ADDR, outside the debugger's table.
  tracepoint make(int number, CORE_ADDR addr, std::vector<std::string> actions)
  {
    tracepoint t;
    t.number = number;
    t.address = addr;
    t.actions = std::move(actions);
    return t;
  }

  collect_list list;
};

TEST_F(TraceEncode, RangesMergeAcrossGapsOfUpToSixteenBytes)
{
  struct {
    LONGEST second;
    size_t kept;
  } cases[] = {{0x1008, 1}, {0x1014, 1}, {0x1015, 2}};
  for (const auto &c : cases) {
    collection_clear(&list);
    collection_add_memrange(&list, -1, c.second, 4);
    collection_add_memrange(&list, -1, 0x1000, 4);
    memrange_sort_and_merge(&list);
    ASSERT_EQ(list.ranges.size(), c.kept) << c.second;
    EXPECT_EQ(list.ranges[0].start, 0x1000);
    if (c.kept == 1) {
      EXPECT_EQ(list.ranges[0].end, c.second + 4);
    }
  }
}

TEST_F(TraceEncode, RangesOfDifferentKindsNeverMerge)
{
  // A stack address above 0x80000000 sorts after a low one; frame offsets
  // of a base register are signed; the register is collected with them.
  collection_add_memrange(&list, -1, 0xbffff000, 4);
  collection_add_memrange(&list, -1, 0x08049000, 4);
  collection_add_memrange(&list, 5, -8, 4);
  collection_add_memrange(&list, 5, -20, 4);
  collection_add_memrange(&list, 4, -8, 4);
  memrange_sort_and_merge(&list);
  ASSERT_EQ(list.ranges.size(), 4u);
  EXPECT_EQ(list.ranges[0].type, -1);
  EXPECT_EQ(list.ranges[0].start, 0x08049000);
  EXPECT_EQ(list.ranges[1].start, 0xbffff000);
  EXPECT_EQ(list.ranges[2].type, 4);
  EXPECT_EQ(list.ranges[3].type, 5);
  EXPECT_EQ(list.ranges[3].start, -20);
  EXPECT_EQ(list.ranges[3].end, -4);
  EXPECT_EQ(list.regs_mask[0], 0x30);
  std::vector<std::string> s = collection_to_packets(&list);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0], "R30");
  EXPECT_EQ(s[1], "MFFFFFFFF,08049000,4MFFFFFFFF,bffff000,4M4,fffffff8,4M5,ffffffec,10");
}

TEST_F(TraceEncode, ActionStringsAreCutAtTheBound)
{
  // Each range item is 27 characters: six fill a string, the seventh
  // begins the next.
  for (int i = 0; i < 7; i++)
    collection_add_memrange(&list, -1, 0x10000000 + i * 0x20000000LL, 0x10000000);
  std::vector<std::string> s = collection_to_packets(&list);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].size(), 162u);
  EXPECT_EQ(s[0].substr(0, 27), "MFFFFFFFF,10000000,10000000");
  EXPECT_EQ(s[1].size(), 27u);
  EXPECT_EQ(collection_to_packets(&stepping_list), std::vector<std::string>{});

  // An expression follows the ranges in the same string while it fits.
  collection_clear(&list);
  collection_add_memrange(&list, -1, 0x1000, 4);
  agent_expr *x = new_agent_expr(0);
  ax_const_l(x, 5);
  ax_simple(x, aop_end);
  collection_add_expression(&list, x);
  s = collection_to_packets(&list);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], "MFFFFFFFF,00001000,4X00000003,220527");
  EXPECT_EQ(capture([&] { collection_add_register(&list, 64); }).error,
            "Internal: register number 64 too large for tracepoint");
}

TEST_F(TraceEncode, DefinitionPacketsOfATracepoint)
{
  tracepoint bare = make(1, 0x08048400, {});
  EXPECT_EQ(tracepoint_definition_packets(&bare),
            std::vector<std::string>{"QTDP:1:08048400:E:0:0"});

  // All raw registers of the architecture, the highest mask byte first.
  int nregs = kivarch_num_regs(current_kivarch);
  std::string mask;
  for (int byte = (nregs - 1) / 8; byte >= 0; byte--) {
    int bits = std::min(8, nregs - byte * 8);
    char hex[3];
    snprintf(hex, sizeof hex, "%02X", (1 << bits) - 1);
    mask += hex;
  }
  tracepoint regs = make(1, 0x08048400, {"collect $regs", "end"});
  EXPECT_EQ(tracepoint_definition_packets(&regs),
            (std::vector<std::string>{"QTDP:1:08048400:E:0:0-", "QTDP:-1:08048400:R" + mask}));

  tracepoint stepping =
      make(0x1a, 0x08048400,
           {"collect $pc", "while-stepping 3", "collect $sp, {int} 0x1000", "end", "end"});
  stepping.step_count = 3;
  stepping.pass_count = 0x10;
  stepping.enabled = 0;
  EXPECT_EQ(tracepoint_definition_packets(&stepping),
            (std::vector<std::string>{"QTDP:1a:08048400:D:3:10-", "QTDP:-1a:08048400:R0100-",
                                      "QTDP:-1a:08048400:SR10-",
                                      "QTDP:-1a:08048400:MFFFFFFFF,00001000,4"}));
}

TEST_F(TraceEncode, TraceErrorRepliesRaiseTheirMessages)
{
  struct {
    const char *reply, *message;
  } cases[] = {
      {"E22", "trace API error 0x2."},
      {"E13", "tracepoint: error in outgoing packet at field #3."},
      {"E10", "tracepoint: error in outgoing packet."},
      {"E1", "tracepoint: error in outgoing packet at field #0."},
      {"E05", "Target returns error code '05'."},
      {"E", "Target returns error code ''."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(capture([&] { raise_trace_error_reply(c.reply); }).error, c.message) << c.reply;
}

TEST_F(TraceEncode, FrameRepliesAreReadFieldByField)
{
  traceframe_reply r = parse_traceframe_reply("F3T2");
  EXPECT_EQ(r.frame, 3);
  EXPECT_EQ(r.tracepoint, 2);
  r = parse_traceframe_reply("F3");
  EXPECT_EQ(r.tracepoint, -1);
  r = parse_traceframe_reply("F-1");
  EXPECT_EQ(r.frame, -1);
  r = parse_traceframe_reply("Fffffffff");
  EXPECT_EQ(r.frame, -1);
  r = parse_traceframe_reply("OK");
  EXPECT_EQ(r.frame, -1);
  for (const char *bad : {"F", "Fxyz", "F3Q", "OKx", "O", "F123456789", "T"})
    EXPECT_NE(capture([&] { parse_traceframe_reply(bad); }).error.find("Bogus reply from target"),
              std::string::npos)
        << bad;
}

// Frame and tracepoint numbers are -1 or fit a non-negative int; one the
// agent sends beyond that is a bogus reply, not a number that wraps.
TEST_F(TraceEncode, FrameReplyNumbersAreRangeChecked)
{
  traceframe_reply r = parse_traceframe_reply("F7fffffffT7fffffff");
  EXPECT_EQ(r.frame, 2147483647);
  EXPECT_EQ(r.tracepoint, 2147483647);
  r = parse_traceframe_reply("F-1T-1");
  EXPECT_EQ(r.frame, -1);
  EXPECT_EQ(r.tracepoint, -1);
  for (const char *bad :
       {"F80000000T1", "Ffffffffe", "F-2", "F-80000000", "F1T80000000", "F1T-2", "F1Tfffffffe"})
    EXPECT_EQ(capture([&] { parse_traceframe_reply(bad); }).error,
              std::string("Bogus reply from target: ") + bad)
        << bad;
}

TEST_F(TraceEncode, ActionLinesAreClassified)
{
  tracepoint t = make(1, 0, {});
  struct {
    const char *line;
    int kind;
    const char *warning;
  } cases[] = {
      {"collect $regs", ACTION_GENERIC, ""},
      {"collect $regs, $locals,$args", ACTION_GENERIC, ""},
      {"collect 1+2", ACTION_GENERIC, ""},
      {"  # a comment", ACTION_GENERIC, ""},
      {"   ", ACTION_BAD, ""},
      {"end", ACTION_END, ""},
      {"while-stepping 0", ACTION_BAD, "'while-stepping 0': bad step-count; command ignored."},
      {"while-stepping", ACTION_BAD, "'while-stepping': bad step-count; command ignored."},
      {"ws 0x10", ACTION_STEPPING, ""},
      {"frobnicate", ACTION_BAD, "'frobnicate' is not an action that I know, or is ambiguous."},
      {"print 1", ACTION_BAD, "'print 1' is not a supported tracepoint action."},
  };
  for (const auto &c : cases) {
    std::string text = c.line;
    char *p = &text[0];
    int kind = -5;
    captured out = capture([&] { kind = validate_actionline(&p, &t); });
    EXPECT_EQ(kind, c.kind) << c.line;
    if (*c.warning != '\0') {
      EXPECT_NE(out.out.find(c.warning), std::string::npos) << c.line << ": " << out.out;
    }
  }
  EXPECT_EQ(t.step_count, 16);
  EXPECT_EQ(validate_actionline(nullptr, &t), ACTION_END);
  // A comparison is no agent expression.
  std::string text = "collect 1 == 2";
  char *p = &text[0];
  EXPECT_EQ(capture([&] { validate_actionline(&p, &t); }).error,
            "Unsupported operator in expression.");
}

} // namespace
