// The text side of the remote targets: stop replies, register blocks,
// memory packets, thread lists and descriptions, offsets, section
// checksums and the resource limits, over the i386 register layout.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/front/init.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote-settings.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/target.h"
#include "tests/remote/remote-test-support.h"
#include "tests/support/kiv-state.h"

namespace {

// Fixture for the decoder and packet-builder tests. The googletest library makes a new instance
// for each test, so the pointer is fetched anew each time, while the debugger's modules stay up
// for the whole process.
class RemoteParseTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    // Has to come before the architecture state is asked for below. From the second test on it
    // returns at once.
    remote_test_bring_up();
    KivStateTest::SetUp();
    // Fetched under error_of so that a thrown error arrives as text; the assertion then ends the
    // set-up before a test can use a null pointer.
    std::string e = error_of([&] { rs = remote_get_arch_state(); });
    ASSERT_EQ(e, "");
  }
  // Held, not freed, by the fixture. A test that changes the register layout through it puts the
  // layout back before it ends.
  remote_arch_state *rs = nullptr;
};

TEST_F(RemoteParseTest, PacketSizeFollowsTheRegisterBlock)
{
  // The expected sizes fit twice the block plus 32, but at least 399: a block of 183 gives 398 and
  // is raised to 399, 184 gives 400, and 308 gives 648. The rows at 183 and 184 pin the point
  // where the floor stops mattering.
  const struct {
    long block, rps;
  } cases[] = {{0, 399}, {64, 399}, {183, 399}, {184, 400}, {200, 432}, {308, 648}};
  for (const auto &c : cases)
    EXPECT_EQ(remote_packet_size_for_block(c.block), c.rps) << c.block;
  // The block is the register cache's layout: every register back to
  // back, the raw ones in the block.
  regcache_descr *descr = regcache_descr_of(current_kivarch);
  // Walks all the registers, not just the raw ones: those numbered from kivarch_num_regs up must
  // have an offset too, but be marked as outside the block.
  for (int i = 0; i < rs->num_regs; i++) {
    EXPECT_EQ(rs->regs[i].offset, descr->register_offsets[i]) << i;
    EXPECT_EQ(rs->regs[i].in_g_packet, i < kivarch_num_regs(current_kivarch)) << i;
  }
  EXPECT_EQ(rs->sizeof_g_packet, descr->raw_buffer_size);
  EXPECT_EQ(rs->remote_packet_size, remote_packet_size_for_block(rs->sizeof_g_packet));
  // Register 8 follows eight 4-byte registers, hence offset 32, and without a stub's description
  // its protocol number equals its own number. In the same way register 16 starts at 16 * 4 = 64.
  remote_register_entry *eip = packet_reg_from_regnum(rs, 8);
  ASSERT_NE(eip, nullptr);
  EXPECT_EQ(eip->offset, 32);
  EXPECT_EQ(eip->pnum, 8);
  EXPECT_EQ(packet_reg_from_regnum(rs, 16)->offset, 64); // st0
  // Lookups outside the table give null instead of an error: -1, one past the last register, and a
  // protocol number no register has. Callers have to check before they dereference.
  EXPECT_EQ(packet_reg_from_regnum(rs, -1), nullptr);
  EXPECT_EQ(packet_reg_from_regnum(rs, rs->num_regs), nullptr);
  EXPECT_EQ(remote_register_by_number(rs, 0x99), nullptr);
  EXPECT_EQ(remote_register_by_number(rs, 5)->regnum, 5);
}

TEST_F(RemoteParseTest, StopReplies)
{
  // All numbers in a reply are hexadecimal: "T0b" is signal 11, "W2a" is exit status 42 and
  // "thread:1234" is thread 0x1234. The last column counts the registers sent along. A name that
  // is not recognised, such as "library", is passed over without an error.
  const struct {
    const char *reply;
    target_waitkind kind;
    int value;
    int has_thread, thread;
    int watch;
    CORE_ADDR watch_address;
    int nregs;
  } cases[] = {
      {"T0505:00000000;04:00000000;08:01020304;thread:1234;", TARGET_WAITKIND_STOPPED, 5, 1, 0x1234,
       0, 0, 3},
      {"T05thread:1a;", TARGET_WAITKIND_STOPPED, 5, 1, 0x1a, 0, 0, 0},
      {"T05t:1a;", TARGET_WAITKIND_STOPPED, 5, 1, 0x1a, 0, 0, 0},
      {"T05watch:2000;", TARGET_WAITKIND_STOPPED, 5, 0, 0, 1, 0x2000, 0},
      {"T05rwatch:10;", TARGET_WAITKIND_STOPPED, 5, 0, 0, 1, 0x10, 0},
      {"T05awatch:20;", TARGET_WAITKIND_STOPPED, 5, 0, 0, 1, 0x20, 0},
      {"T0bcore:3;thread:7;", TARGET_WAITKIND_STOPPED, 11, 0, 0, 0, 0, 0}, // "core" reads as
      {"T02library:;", TARGET_WAITKIND_STOPPED, 2, 0, 0, 0, 0, 0},         // a register
      {"T05", TARGET_WAITKIND_STOPPED, 5, 0, 0, 0, 0, 0},
      {"S05", TARGET_WAITKIND_STOPPED, 5, 0, 0, 0, 0, 0},
      {"S0bp2a", TARGET_WAITKIND_STOPPED, 11, 1, 0x2a, 0, 0, 0},
      {"W00", TARGET_WAITKIND_EXITED, 0, 0, 0, 0, 0, 0},
      {"W2a", TARGET_WAITKIND_EXITED, 42, 0, 0, 0, 0, 0},
      {"X09", TARGET_WAITKIND_SIGNALLED, 9, 0, 0, 0, 0, 0},
      // Numbers past the table of target signals are the unknown signal.
      {"S96", TARGET_WAITKIND_STOPPED, 150, 0, 0, 0, 0, 0},
      {"S97", TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_UNKNOWN, 0, 0, 0, 0, 0},
      {"Tffthread:3;", TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_UNKNOWN, 1, 3, 0, 0, 0},
      {"Xff", TARGET_WAITKIND_SIGNALLED, TARGET_SIGNAL_UNKNOWN, 0, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    remote_stop_reply r;
    // The 0 selects one of the two wait forms; MalformedStopReplies shows where the other one
    // differs.
    std::string e = error_of([&] { remote_parse_stop_reply(c.reply, rs, 0, &r); });
    if (std::string(c.reply) == "T0bcore:3;thread:7;") {
      // A name that begins with hex digits is taken as a register number.
      EXPECT_EQ(e, "Malformed packet(b) (missing colon): ore:3;thread:7;\nPacket: "
                   "'T0bcore:3;thread:7;'\n");
      // This row's remaining columns are placeholders, as the reply ends in an error and leaves no
      // result to compare.
      continue;
    }
    ASSERT_EQ(e, "") << c.reply;
    EXPECT_EQ(r.status.kind, c.kind) << c.reply;
    // An exit stores its status in the integer member, the other kinds store a signal, so the kind
    // decides which member may be read.
    EXPECT_EQ(c.kind == TARGET_WAITKIND_EXITED ? r.status.value.integer : (int)r.status.value.sig,
              c.value)
        << c.reply;
    EXPECT_EQ(r.has_thread, c.has_thread) << c.reply;
    EXPECT_EQ(r.thread, c.thread) << c.reply;
    EXPECT_EQ(r.stopped_by_watchpoint, c.watch) << c.reply;
    EXPECT_EQ(r.watch_address, c.watch_address) << c.reply;
    EXPECT_EQ((int)r.registers.size(), c.nregs) << c.reply;
  }
  remote_stop_reply r;
  // Registers are kept in the order the stub sent them, 5, 4, 8, and are not sorted. Their bytes
  // stay in transmission order too: "01020304" becomes 1, 2, 3, 4.
  remote_parse_stop_reply("T0505:00000000;04:00000000;08:01020304;thread:1234;", rs, 0, &r);
  EXPECT_EQ(r.registers[0].regnum, 5);
  EXPECT_EQ(r.registers[1].regnum, 4);
  EXPECT_EQ(r.registers[2].regnum, 8);
  EXPECT_EQ(r.registers[2].bytes, (std::vector<unsigned char>{1, 2, 3, 4}));
  EXPECT_TRUE(r.warnings.empty());
}

// A stub's register description: included files read in place, numbers
// running on from a "regnum", offsets by number; malformed elements are
// errors, not guesses.
TEST_F(RemoteParseTest, RegisterDescriptions)
{
  // Static, so that the lambda below can use it without a capture. The entries cover an element
  // inside a comment, which must yield no register, both kinds of quote, a number that jumps to
  // 10, and a file that includes itself.
  static const std::map<std::string, std::string> files = {
      {"core.xml", "<feature name=\"core\">\n"
                   "  <!-- <reg name=\"hidden\" bitsize=\"32\"/> -->\n"
                   "  <reg name=\"a\" bitsize=\"32\" type=\"int\"/>\n"
                   "  <reg name='b' bitsize='16'/>\n"
                   "</feature>"},
      {"fp.xml", "<reg name=\"x\" bitsize=\"80\" regnum=\"10\"/><reg name=\"y\" bitsize=\"64\"/>"},
      {"loop.xml", "<xi:include href=\"loop.xml\"/>"},
  };
  // "wN.xml" includes "wN+1.xml" four times over, down to w8: each file
  // is well formed and the nesting stays shallow, but reading it all
  // from w1 would take 4^7 requests.
  auto include = [](const std::string &name, void *) -> std::string {
    int level;
    if (sscanf(name.c_str(), "w%d.xml", &level) == 1) {
      // The chain ends here: w8 holds a single register and includes nothing.
      if (level >= 8)
        return "<reg name=\"w\" bitsize=\"8\"/>";
      std::string text;
      for (int i = 0; i < 4; i++)
        text += "<xi:include href=\"w" + std::to_string(level + 1) + ".xml\"/>";
      return text;
    }
    auto it = files.find(name);
    // The error leaves through the parser unchanged, which the "none.xml" row further down relies
    // on.
    if (it == files.end())
      error("no file %s", name.c_str());
    return it->second;
  };
  std::vector<remote_described_register> regs;
  ASSERT_EQ(error_of([&] {
              regs = remote_parse_register_description(
                  "<target><xi:include href=\"core.xml\"/><reg name=\"c\" bitsize=\"8\"/>"
                  "<xi:include href=\"fp.xml\"/></target>",
                  include, nullptr);
            }),
            "");
  // Offsets are packed without alignment: a takes 4 bytes, b 2 and c 1, so x starts at 7, and its
  // 10 bytes put y at 17. Numbering carries on across the end of an included file, so c is 2; x
  // sets 10 itself and y continues with 11.
  const struct {
    const char *name;
    int bits;
    long number, offset;
  } expected[] = {
      {"a", 32, 0, 0}, {"b", 16, 1, 4}, {"c", 8, 2, 6}, {"x", 80, 10, 7}, {"y", 64, 11, 17}};
  ASSERT_EQ(regs.size(), std::size(expected));
  for (size_t i = 0; i < regs.size(); i++) {
    EXPECT_EQ(regs[i].name, expected[i].name) << i;
    EXPECT_EQ(regs[i].bits, expected[i].bits) << i;
    EXPECT_EQ(regs[i].number, expected[i].number) << i;
    EXPECT_EQ(regs[i].offset, expected[i].offset) << i;
  }
  // Sizes must be positive multiples of 8, and a number may be used only once, whether it was
  // given or counted up: a gets 0 by counting, so b may not claim it. loop.xml runs into the depth
  // limit. The chain from w1.xml is only eight files deep, so there the limit on the number of
  // files stops the reading.
  const struct {
    const char *xml, *error;
  } bad[] = {
      {"<reg bitsize=\"32\"/>", "Malformed register description: <reg bitsize=\"32\"/>"},
      {"<reg name=\"a\"/>", "Malformed register description: <reg name=\"a\"/>"},
      {"<reg name=\"a\" bitsize=\"12\"/>",
       "Malformed register description: <reg name=\"a\" bitsize=\"12\"/>"},
      {"<reg name=\"a\" bitsize=\"-8\"/>",
       "Malformed register description: <reg name=\"a\" bitsize=\"-8\"/>"},
      {"<reg name=\"a\" bitsize=\"32\" regnum=\"x\"/>",
       "Malformed register description: <reg name=\"a\" bitsize=\"32\" regnum=\"x\"/>"},
      {"<reg name=\"a bitsize=\"32\"/>",
       "Malformed register description: <reg name=\"a bitsize=\"32\"/>"},
      {"<reg name=\"a\" bitsize=\"32\"", "Malformed register description: unterminated element"},
      {"<reg name=\"a\" bitsize=\"32\"/><reg name=\"b\" bitsize=\"32\" regnum=\"0\"/>",
       "Register description numbers register 0 twice"},
      {"<xi:include href=\"loop.xml\"/>", "Register description includes nest too deep"},
      {"<xi:include href=\"w1.xml\"/>", "Register description includes more than 64 files"},
      {"<xi:include href=\"none.xml\"/>", "no file none.xml"},
      {"<xi:include/>", "Malformed register description: <xi:include/>"},
  };
  for (const auto &c : bad)
    EXPECT_EQ(error_of([&] { remote_parse_register_description(c.xml, include, nullptr); }),
              c.error)
        << c.xml;
}

// The debugger's registers laid out as a stub describes them: by name and
// size; those it does not describe lie past the block, without a number.
// qemu's i386 layout (segment bases and control registers after the
// segment registers) also keeps the x87 stack in physical order.
TEST_F(RemoteParseTest, RegisterLayoutFromADescription)
{
  // The order of the elements fixes both numbers and offsets. The first 25 registers of 4 bytes
  // fill 100 bytes, so st0 is number 25 at offset 100. Eight of 10 bytes lead to fctrl at 180,
  // eight of 4 to xmm0 at 212, eight of 16 to mxcsr at 340, and its 4 bytes end the block at 344.
  std::string xml;
  for (const char *name :
       {"eax",       "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",     "eip",
        "eflags",    "cs",  "ss",  "ds",  "es",  "fs",  "gs",  "fs_base", "gs_base",
        "k_gs_base", "cr0", "cr2", "cr3", "cr4", "cr8", "efer"})
    xml += std::string("<reg name=\"") + name + "\" bitsize=\"32\"/>";
  for (int i = 0; i < 8; i++)
    xml += "<reg name=\"st" + std::to_string(i) + "\" bitsize=\"80\"/>";
  for (const char *name : {"fctrl", "fstat", "ftag", "fiseg", "fioff", "foseg", "fooff", "fop"})
    xml += std::string("<reg name=\"") + name + "\" bitsize=\"32\"/>";
  for (int i = 0; i < 8; i++)
    xml += "<reg name=\"xmm" + std::to_string(i) + "\" bitsize=\"128\"/>";
  xml += "<reg name=\"mxcsr\" bitsize=\"32\"/>";
  // Only fills the parameter, as the descriptions in this test have no include elements.
  auto no_include = [](const std::string &, void *) -> std::string { return ""; };
  std::vector<remote_described_register> regs =
      remote_parse_register_description(xml, no_include, nullptr);
  ASSERT_EQ(remote_apply_register_description(rs, current_kivarch, regs), 1);
  EXPECT_EQ(rs->sizeof_g_packet, 344);
  EXPECT_EQ(rs->x87_physical_order, 1);
  EXPECT_EQ(rs->remote_packet_size, remote_packet_size_for_block(344));
  // The described registers get the stub's numbers in place of the debugger's. orig_eax is not
  // described: it is placed at 344, directly behind the block, with number -1, yet it keeps its
  // in_g_packet mark, so that mark alone does not show that the stub sends a register.
  const struct {
    const char *name;
    long offset, pnum;
  } cases[] = {{"eax", 0, 0},      {"eip", 32, 8},       {"gs", 60, 15},     {"st0", 100, 25},
               {"st7", 170, 32},   {"fctrl", 180, 33},   {"fstat", 184, 34}, {"xmm0", 212, 41},
               {"mxcsr", 340, 49}, {"orig_eax", 344, -1}};
  // The debugger's register numbers differ from the stub's, so each register is looked up by name
  // first.
  for (const auto &c : cases) {
    int regnum = -1;
    for (int i = 0; i < kivarch_num_regs(current_kivarch); i++)
      if (strcmp(kivarch_register_name(current_kivarch, i), c.name) == 0)
        regnum = i;
    ASSERT_GE(regnum, 0) << c.name;
    EXPECT_EQ(packet_reg_from_regnum(rs, regnum)->offset, c.offset) << c.name;
    EXPECT_EQ(packet_reg_from_regnum(rs, regnum)->pnum, c.pnum) << c.name;
    EXPECT_TRUE(packet_reg_from_regnum(rs, regnum)->in_g_packet) << c.name;
  }
  // Without the segment bases the x87 stack is in the protocol's order.
  std::vector<remote_described_register> plain;
  // Drops fs_base alone. The register fs stays, as it is shorter than the prefix, and so do
  // gs_base and k_gs_base; the absence of fs_base is enough to clear the x87 flag.
  for (const remote_described_register &r : regs)
    if (r.name.compare(0, 3, "fs_") != 0)
      plain.push_back(r);
  // Applied on top of the previous description without a reset in between: the flag that one had
  // set must be cleared again.
  ASSERT_EQ(remote_apply_register_description(rs, current_kivarch, plain), 1);
  EXPECT_EQ(rs->x87_physical_order, 0);
  // A description of nothing the debugger knows changes nothing.
  remote_reset_register_layout(rs, current_kivarch);
  // r0 matches no register here, so the call returns 0 and the layout stays as the reset left it,
  // with st0 back at 64.
  std::vector<remote_described_register> foreign =
      remote_parse_register_description("<reg name=\"r0\" bitsize=\"64\"/>", no_include, nullptr);
  EXPECT_EQ(remote_apply_register_description(rs, current_kivarch, foreign), 0);
  EXPECT_EQ(packet_reg_from_regnum(rs, 16)->offset, 64);
  EXPECT_EQ(rs->sizeof_g_packet, regcache_descr_of(current_kivarch)->raw_buffer_size);
  // Leaves the default layout behind, which the other tests count on for their offsets and block
  // size.
  remote_reset_register_layout(rs, current_kivarch);
}

TEST_F(RemoteParseTest, MalformedStopReplies)
{
  // The wait form changes one message: register number 0x99 is reported as 99 in form 0 and as
  // 153, in decimal, in form 1. "Invalid hex digit" gives the character's code: 103 is g, 122 is
  // z, and 0 is the end of the text, reached when digits are missing. In "0102030405" the register
  // takes four bytes, so "05;" is left where the semicolon should be.
  const struct {
    const char *reply;
    int async_form;
    const char *error;
  } cases[] = {
      {"T05thread", 0, "Malformed packet(a) (missing colon): thread\nPacket: 'T05thread'\n"},
      {"T05thread", 1, "Malformed packet(a) (missing colon): thread\nPacket: 'T05thread'\n"},
      {"T0508=1;", 0, "Malformed packet(b) (missing colon): =1;\nPacket: 'T0508=1;'\n"},
      {"T0599:01000000;", 0,
       "Remote sent bad register number 99: 99:01000000;\nPacket: 'T0599:01000000;'\n"},
      {"T0599:01000000;", 1,
       "Remote sent bad register number 153: 99:01000000;\nPacket: 'T0599:01000000;'\n"},
      {"T052a:0000000000000000;", 0,
       "Remote sent bad register number 2a: 2a:0000000000000000;\nPacket: "
       "'T052a:0000000000000000;'\n"},
      {"T0508:0102030405;", 0, "Remote register badly formatted: T0508:0102030405;\nhere: 05;"},
      {"T05thread:1a", 0, "Remote register badly formatted: T05thread:1a\nhere: "},
      {"T05name:bar", 0, "Remote register badly formatted: T05name:bar\nhere: "},
      {"T0508:0g020304;", 0, "Reply contains invalid hex digit 103"},
      {"T0", 0, "Reply contains invalid hex digit 0"},
      {"S", 0, "Reply contains invalid hex digit 0"},
      {"Wzz", 0, "Reply contains invalid hex digit 122"},
      {"X", 0, "Reply contains invalid hex digit 0"},
      {"Q05", 0, "Invalid remote reply: Q05"},
  };
  for (const auto &c : cases) {
    remote_stop_reply r;
    EXPECT_EQ(error_of([&] { remote_parse_stop_reply(c.reply, rs, c.async_form, &r); }), c.error)
        << c.reply;
  }
  // A register value shorter than the register warns and keeps the rest.
  remote_stop_reply r;
  // Two bytes arrive for a 4-byte register: the missing ones are filled with zeros, and the
  // warning is stored in the reply instead of being thrown, so the stop itself is still reported.
  remote_parse_stop_reply("T0508:0102;", rs, 0, &r);
  ASSERT_EQ(r.registers.size(), 1u);
  EXPECT_EQ(r.registers[0].bytes, (std::vector<unsigned char>{1, 2, 0, 0}));
  EXPECT_EQ(r.warnings, std::vector<std::string>{"Remote reply is too short: T0508:0102;"});
}

TEST_F(RemoteParseTest, RegisterBlocks)
{
  // 16 pairs and eight x characters: four 4-byte registers from data, the
  // fifth unavailable.
  std::string reply = "00112233445566778899aabbccddeeff" + std::string(8, 'x');
  // The 32 digits make 16 bytes and the eight x characters another 4, so 20 bytes count as parsed.
  // The result still has the full block's length.
  remote_register_block b = remote_parse_register_block(reply.c_str(), rs->sizeof_g_packet);
  EXPECT_EQ(b.parsed, 20);
  ASSERT_EQ((long)b.bytes.size(), rs->sizeof_g_packet);
  EXPECT_EQ(b.bytes[0], 0x00);
  EXPECT_EQ(b.bytes[15], 0xff);
  for (int i = 16; i < 20; i++)
    EXPECT_TRUE(b.unavailable[i]);
  // The marks cover exactly bytes 16 to 19. Byte 20 lies beyond the end of the reply and is not
  // marked, so a caller tells missing bytes by the parsed count, not by these marks.
  EXPECT_FALSE(b.unavailable[15]);
  EXPECT_FALSE(b.unavailable[20]);

  // Odd length: the complete pairs and a warning.
  b = remote_parse_register_block("0102030", rs->sizeof_g_packet);
  // Seven characters hold three pairs; the single last digit is dropped.
  EXPECT_EQ(b.parsed, 3);
  EXPECT_EQ(err(), "warning: Remote reply is of odd length: 0102030\n");

  // A longer block than ours (a stub with more registers) is cut to our
  // block; upper-case digits are read.
  std::string big(2 * (rs->sizeof_g_packet + 36), 'A');
  // The surplus of 36 bytes is cut without an error, unlike in a memory reply, where too much data
  // is one.
  b = remote_parse_register_block(big.c_str(), rs->sizeof_g_packet);
  EXPECT_EQ(b.parsed, rs->sizeof_g_packet);
  EXPECT_EQ(b.bytes.back(), 0xaa);

  EXPECT_EQ(error_of([&] { remote_parse_register_block("01zz", 8); }),
            "Reply contains invalid hex digit 122");
}

TEST_F(RemoteParseTest, VContProbeAndPackets)
{
  // A reply that starts with "vCont" is usable only if it lists c, C, s and S, in any order and
  // with others allowed beside them. Each must stand alone between semicolons: "cx" does not count
  // as c.
  const struct {
    const char *reply;
    int usable;
  } probes[] = {
      {"vCont;c;C;s;S", 1},
      {"vCont;s;S;c;C;t", 1},
      {"vCont;c;C;s", 0},
      {"vCont;cx;C;s;S", 0},
      {"vCont", 0},
      {"", 1}, // not "vCont": judged as it is
      {"OK", 1},
  };
  for (const auto &p : probes)
    EXPECT_EQ(remote_vcont_reply_usable(p.reply), p.usable) << p.reply;

  // A pid other than -1 sends the action to that thread alone, whatever the current one is. With
  // -1 and a known current thread, a step or signal goes to that thread and ";c" lets the others
  // run; with neither, a plain "vCont;c" is enough. If no thread is known, the action carries no
  // thread at all. Signals are two hex digits, so 11 is sent as 0b.
  const struct {
    int current, pid, step, sig;
    const char *packet;
  } packets[] = {
      {REMOTE_NULL_PID, -1, 0, 0, "vCont;c"},   {REMOTE_NULL_PID, -1, 1, 0, "vCont;s"},
      {REMOTE_NULL_PID, -1, 1, 5, "vCont;S05"}, {REMOTE_NULL_PID, -1, 0, 11, "vCont;C0b"},
      {0x1234, -1, 1, 5, "vCont;S05:1234;c"},   {0x1234, 0x1234, 1, 5, "vCont;S05:1234"},
      {0x1234, -1, 1, 0, "vCont;s:1234;c"},     {0x1234, -1, 0, 0, "vCont;c"},
      {0x1234, -1, 0, 2, "vCont;C02:1234;c"},   {0x1234, 0x99, 0, 0, "vCont;c:99"},
      {0x1234, 0x99, 0, 2, "vCont;C02:99"},     {0x1234, 0x99, 1, 0, "vCont;s:99"},
  };
  for (const auto &p : packets)
    EXPECT_EQ(remote_vcont_packet(p.current, p.pid, p.step, p.sig), p.packet) << p.packet;
}

TEST_F(RemoteParseTest, MemoryPacketSizes)
{
  // A limited size is capped by the remote packet size and, when it is not 0, by the actual size:
  // 648 with 688 gives 648, with 200 gives 200. A fixed size ignores both, so 1000 stays 1000
  // although the packet size is 399. Fixed sizes of zero, below zero or above 16384 become 16384,
  // and a size of 8 is raised to 16 in either mode.
  const struct {
    long size;
    int fixed;
    long rps, actual, effective;
  } cases[] = {
      {0, 0, 399, 0, 399},        {1000, 0, 399, 0, 399},  {100, 0, 399, 0, 100},
      {0, 0, 648, 688, 648},      {0, 0, 648, 200, 200},   {8, 0, 399, 0, 16},
      {0, 1, 399, 0, 16384},      {1000, 1, 399, 0, 1000}, {8, 1, 399, 0, 16},
      {100000, 1, 399, 0, 16384}, {-5, 1, 399, 0, 16384},
  };
  for (const auto &c : cases) {
    memory_packet_config config = {"memory-read-packet-size", c.size, c.fixed};
    EXPECT_EQ(remote_memory_packet_size_for(&config, c.rps, c.actual), c.effective)
        << c.size << (c.fixed ? " fixed" : " limited");
  }
}

TEST_F(RemoteParseTest, WritePackets)
{
  // Chosen for the binary escapes: #, $ and } are each sent as } followed by the byte xor 0x20, so
  // 0x23 becomes } and 0x03. The asterisk, the zero byte and the A go out as they are.
  unsigned char bytes[32] = {0x23, 0x24, 0x7d, 0x2a, 0x00, 0x41};
  // Fills the rest with a byte that needs an escape, so that each further byte takes two
  // characters.
  memset(bytes + 6, '#', sizeof bytes - 6);
  // The last term of each size sum is the room for data. With 5, two escapes take 4 and a third
  // does not fit. With 20, the first six bytes take 9 characters and five more escapes 10, making
  // 19, so 11 of 16 bytes go. The count is then written as 0b, keeping the two digits of 10.
  const struct {
    int binary;
    CORE_ADDR addr;
    int len;
    long size;
    std::string packet;
    int placed;
  } cases[] = {
      {0, 0x1234, 2, 399, "M1234,2:2324", 2},
      {1, 0x1234, 4, 399, "X1234,4:}\x03}\x04}]*", 4},
      // Room for four hex characters: two bytes go.
      {0, 0x10, 6, 7 + 2 + 1 + 4, "M10,2:2324", 2},
      // Escapes that would not fit stop early; the count keeps its width.
      {1, 0x10, 6, 7 + 2 + 1 + 5, "X10,2:}\x03}\x04", 2},
      {1, 0x10, 0x10, 7 + 2 + 2 + 20,
       std::string("X10,0b:}\x03}\x04}]*\0A", 16) + "}\x03}\x03}\x03}\x03}\x03", 11},
  };
  for (const auto &c : cases) {
    // Starts at a value no row expects, so a call that does not set it fails the comparison.
    int placed = -1;
    std::string p = remote_build_write_packet(c.binary, c.addr, bytes, c.len, c.size, &placed);
    EXPECT_EQ(p, c.packet) << c.len;
    EXPECT_EQ(placed, c.placed) << c.packet;
  }
  // A NUL byte travels as it is in a binary packet.
  int placed;
  // Starts at the zero byte. The expected text needs its explicit length of 7, as it would
  // otherwise end at that byte.
  std::string p = remote_build_write_packet(1, 0, bytes + 4, 2, 399, &placed);
  EXPECT_EQ(p, std::string("X0,2:\0A", 7));

  // Addresses are cut to remoteaddresssize bits.
  int saved = remote_address_size;
  // With 16 bits, 0x12345678 is sent as 5678.
  remote_address_size = 16;
  p = remote_build_write_packet(0, 0x12345678, bytes, 1, 399, &placed);
  EXPECT_EQ(p, "M5678,1:23");
  // The setting is global, so it must be put back for the tests that run later.
  remote_address_size = saved;
}

TEST_F(RemoteParseTest, MemoryReplies)
{
  // The result is the number of bytes stored. A short reply is no error, and an odd last digit is
  // dropped, so "01020" gives 2. An E with two digits after it is the stub's error and gives -1.
  const struct {
    const char *reply;
    int want, result;
    const char *error;
  } cases[] = {
      {"0102030405", 5, 5, ""},
      {"01020", 5, 2, ""},
      {"", 5, 0, ""},
      {"E01", 5, -1, ""},
      {"E0", 5, 1, ""}, // a byte 0xe0, not an error reply
      {"0102030405ff", 5, 0,
       "Remote reply to a memory read holds more than the 5 bytes asked for: 0102030405ff"},
      {"01zz", 5, 0, "Reply contains invalid hex digit 122"},
  };
  for (const auto &c : cases) {
    unsigned char buf[8] = {0};
    int result = 0;
    std::string e = error_of([&] { result = remote_parse_memory_reply(c.reply, buf, c.want); });
    EXPECT_EQ(e, c.error) << c.reply;
    // When the call throws, nothing is assigned to the result, so there is only the message to
    // compare.
    if (e.empty()) {
      EXPECT_EQ(result, c.result) << c.reply;
    }
  }
}

TEST_F(RemoteParseTest, ThreadPackets)
{
  // A second argument of 0 selects with "Hc", 1 with "Hg", and REMOTE_NULL_PID is sent as thread
  // 0. The alive packet pads the number to eight hex digits and puts a minus sign before them for
  // a negative one.
  EXPECT_EQ(remote_thread_select_packet(-1, 0), "Hc-1");
  EXPECT_EQ(remote_thread_select_packet(0, 0), "Hc0");
  EXPECT_EQ(remote_thread_select_packet(REMOTE_NULL_PID, 1), "Hg0");
  EXPECT_EQ(remote_thread_select_packet(0x1a2, 1), "Hg1a2");
  EXPECT_EQ(remote_thread_alive_packet(0x1a2), "T000001a2");
  EXPECT_EQ(remote_thread_alive_packet(-1), "T-00000001");

  // A reply starting with m has more to follow, while l or an empty reply ends the list. Thread 0
  // is left out, so "m0,5" yields just 5. A comma must be followed by another number.
  const struct {
    const char *reply;
    int more;
    std::vector<int> threads;
    const char *error;
  } lists[] = {
      {"m1a2,1a3", 1, {0x1a2, 0x1a3}, ""},
      {"m0,5", 1, {5}, ""},
      {"l", 0, {}, ""},
      {"", 0, {}, ""},
      {"m", 1, {}, "Malformed thread list reply from the remote target: m"},
      {"m1a2,", 1, {0x1a2}, "Malformed thread list reply from the remote target: m1a2,"},
      {"m1a2;3", 1, {0x1a2}, "Malformed thread list reply from the remote target: m1a2;3"},
  };
  for (const auto &l : lists) {
    std::vector<int> threads;
    int more = -1;
    std::string e = error_of([&] { more = remote_parse_thread_list_reply(l.reply, threads); });
    EXPECT_EQ(e, l.error) << l.reply;
    if (e.empty()) {
      EXPECT_EQ(more, l.more) << l.reply;
    }
    // Checked after errors too: threads read before the bad spot stay in the caller's vector, as
    // 0x1a2 does for "m1a2,".
    EXPECT_EQ(threads, l.threads) << l.reply;
  }

  EXPECT_EQ(remote_parse_thread_extra_info("776f726b6572"), "worker");
  // The 300 digits would make 150 bytes; the text is cut at 100.
  EXPECT_EQ(remote_parse_thread_extra_info(std::string(300, 'a').c_str()),
            std::string(100, '\xaa'));
}

TEST_F(RemoteParseTest, LegacyThreadList)
{
  remote_legacy_thread_list l;
  // "qM", count 2, done 1, the echoed reference, two references.
  std::string reply = "qM021" + std::string(16, '0') + "00000000000001a2" + "00000000000001a3";
  ASSERT_TRUE(remote_parse_legacy_thread_list(reply.c_str(), 32, 399, &l));
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.done, 1);
  EXPECT_EQ(l.threads, (std::vector<int>{0x1a2, 0x1a3}));
  // The count says three but only one reference is there.
  reply = "qM030" + std::string(16, '0') + "0000000000000007";
  // A count higher than the references present is no failure: the call succeeds with those it
  // could read.
  ASSERT_TRUE(remote_parse_legacy_thread_list(reply.c_str(), 32, 399, &l));
  EXPECT_EQ(l.threads, (std::vector<int>{7}));
  // The text ends before the done digit, so there is no list to return and the call reports false.
  EXPECT_FALSE(remote_parse_legacy_thread_list("qM02", 32, 399, &l));
}

TEST_F(RemoteParseTest, LegacyThreadDescriptions)
{
  // Builds one field: the tag in eight hex digits, the length in two, then the value. A tag of 8
  // with "worker" becomes "0000000806worker".
  auto field = [](int tag, const std::string &value) {
    char head[16];
    snprintf(head, sizeof head, "%08x%02x", tag, (int)value.size());
    return head + value;
  };
  std::string ref = "00000000000001a2";
  // The mask 1f is the sum of the tags 1, 2, 4, 8 and 16 used by the fields below.
  std::string base = "qQ0000001f" + ref;
  // Fields other than the reference and the "exists" flag are printed in the order name, state,
  // priority, and a flag of 0 gives an empty text. A repeated tag, a wrong length or a field cut
  // short discards what was read before it; an unknown tag such as 64 warns but keeps the name.
  const struct {
    std::string reply;
    std::string text;
    const char *warning;
  } cases[] = {
      {base + field(1, ref) + field(2, "1") + field(8, "worker"), " Name: worker ", ""},
      {base + field(2, "1") + field(8, "w") + field(4, "running") + field(16, "5"),
       " Name: w, State: running, Priority: 5", ""},
      {base + field(2, "0") + field(8, "worker"), "", ""},
      {base + field(2, "1") + field(8, "worker") + field(8, "again"), "",
       "warning: ERROR RMT: threadinfo tag mismatch\n"},
      {base + field(1, "1234") + field(2, "1"), "",
       "warning: ERROR RMT: length of threadid is not 16\n"},
      {base + field(2, "123456789"), "", "warning: ERROR RMT: 'exists' length too long\n"},
      {base + field(2, "1") + field(8, "w") + field(64, "zz"), " Name: w ",
       "warning: ERROR RMT: unknown thread info tag\n"},
      {"qQ00000000" + ref, "", "warning: Incomplete response to threadinfo request\n"},
      {base + field(2, "1") + "0000000820abc", "",
       "warning: Remote thread description is shorter than its fields say: "},
      {base + field(2, "1") + "000000100\xab" + "worker", "",
       "warning: Remote thread description has a bad field length: "},
  };
  for (const auto &c : cases) {
    // Empties the captured output, so that the warning compared below comes from this reply alone.
    clear();
    EXPECT_EQ(remote_parse_legacy_thread_info(c.reply.c_str(), 399), c.text) << c.reply;
    // Compares just the beginning, since two of the expected warnings are listed only up to their
    // colon.
    EXPECT_EQ(err().substr(0, strlen(c.warning)), c.warning) << c.reply;
  }
}

TEST_F(RemoteParseTest, Offsets)
{
  remote_offsets o = remote_parse_offsets("Text=1000;Data=2000;Bss=3000");
  EXPECT_EQ(o.text, 0x1000u);
  EXPECT_EQ(o.data, 0x2000u);
  EXPECT_EQ(o.bss, 0x3000u);
  // All three parts are required, in the order Text, Data, Bss, with nothing behind the last. A
  // bad digit inside a part is reported as such instead, as the check after the loop shows.
  const char *malformed[] = {"Text=1000", "Text=1000;Data=2000", "Data=1;Text=2;Bss=3",
                             "Text=1;Data=2;Bss=3;x"};
  for (const char *m : malformed)
    EXPECT_EQ(error_of([&] { remote_parse_offsets(m); }),
              std::string("Malformed response to offset query, ") + m);
  EXPECT_EQ(error_of([&] { remote_parse_offsets("Text=1g;Data=2;Bss=3"); }),
            "Reply contains invalid hex digit 103");
}

// The checksum computed bit by bit, independently of the table.
unsigned long bitwise_crc(const unsigned char *buf, size_t len, unsigned long crc)
{
  for (size_t i = 0; i < len; i++) {
    // The byte enters at the top of the 32-bit value, as this CRC takes the highest bit first.
    crc ^= (unsigned long)buf[i] << 24;
    // One shift per bit, with the polynomial mixed in when the top bit falls out. The masks keep
    // the value at 32 bits where unsigned long is wider.
    for (int b = 0; b < 8; b++)
      crc = (crc & 0x80000000UL) ? ((crc << 1) ^ 0x04c11db7UL) & 0xffffffffUL
                                 : (crc << 1) & 0xffffffffUL;
  }
  return crc;
}

TEST_F(RemoteParseTest, SectionChecksum)
{
  // The array also holds the literal's closing zero, so the length is passed as 9 to leave it out.
  const unsigned char check[] = "123456789";
  // The published check value of this CRC.
  EXPECT_EQ(remote_section_crc(check, 9, 0xffffffff), 0x0376e6e7UL);
  // Long enough to go through the table many times. The shifted term keeps the bytes from
  // repeating every 256.
  std::vector<unsigned char> data(4096);
  for (size_t i = 0; i < data.size(); i++)
    data[i] = (unsigned char)(i * 7 + (i >> 5));
  EXPECT_EQ(remote_section_crc(data.data(), data.size(), 0xffffffff),
            bitwise_crc(data.data(), data.size(), 0xffffffff));
  // With no data the start value comes back unchanged, without a final inversion.
  EXPECT_EQ(remote_section_crc(data.data(), 0, 0xffffffff), 0xffffffffUL);
}

TEST_F(RemoteParseTest, HardwareResourceLimits)
{
  // Type 2 is judged by the first limit, types 6 to 8 by the second. A limit of -1 allows any
  // count, 0 gives 0, and a count above the limit gives -1: 3 against 2 fails, 2 against 2 passes.
  // Under a positive second limit, a nonzero "other" gives -1 even for a count of 1, but with no
  // limit it does not matter.
  const struct {
    int bp_limit, wp_limit, type, count, other, result;
  } cases[] = {
      {-1, -1, 2, 100, 0, 1}, {2, -1, 2, 2, 0, 1},  {2, -1, 2, 3, 0, -1},
      {0, -1, 2, 1, 0, 0},    {-1, 0, 6, 1, 0, 0},  {-1, 4, 6, 4, 0, 1},
      {-1, 4, 7, 5, 0, -1},   {-1, 4, 8, 1, 1, -1}, {-1, -1, 8, 9, 1, 1},
  };
  for (const auto &c : cases) {
    // Both limits are globals read by the call, so each row sets the two of them and inherits
    // nothing from the row before.
    remote_hw_breakpoint_limit = c.bp_limit;
    remote_hw_watchpoint_limit = c.wp_limit;
    EXPECT_EQ(remote_target_can_use_hw_breakpoint(c.type, c.count, c.other), c.result)
        << c.bp_limit << " " << c.wp_limit << " " << c.type << " " << c.count;
  }
  // Back to no limit, so that later tests do not run under the last row's values.
  remote_hw_breakpoint_limit = remote_hw_watchpoint_limit = -1;
}

} // namespace
