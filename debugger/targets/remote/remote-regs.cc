// Remote register packets: the per-architecture record that fixes the
// "g" block layout and the remote packet size, the register map, and the
// decoding of a "g" reply.

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "debugger/command/arch-utils.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/remote/remote-settings.h"

// Works out where each register sits in the stub's "g" block and turns a hex reply into bytes.
// Each architecture has one remote_arch_state, built by remote_arch_state_builder under the key
// that _initialize_remote_regs registers, so that registration must come before
// remote_get_arch_state. The record starts with the register cache's own layout; a stub's XML
// description, parsed into numbered registers with offsets, can then replace the raw registers'
// numbers and offsets. The lookups by debugger number and by stub number read the same table, so
// they follow whichever layout was applied last.
long remote_g_reply_bytes;

static kivarch_data_key *remote_arch_data;

// The two branches meet at the threshold: a 183-byte block gets 399 and a 184-byte block 2 * 184 +
// 32 = 400, so the result never shrinks as the block grows.
long remote_packet_size_for_block(long block)
{
  // A "g" reply carries two characters per byte; the packet buffers must
  // hold it with room for the framing.
  return block > 183 ? 2 * block + 32 : 399;
}

remote_arch_state *remote_arch_state_for(kivarch *arch)
{
  // The layout is the register cache's: every raw and pseudo register
  // back to back, the raw ones first; the block is the whole buffer.
  auto *rs =
      static_cast<remote_arch_state *>(kivarch_obstack_zalloc(arch, sizeof(remote_arch_state)));
  int nraw = kivarch_num_regs(arch);
  int total = nraw + kivarch_num_pseudo_regs(arch);
  // num_regs and regs must be set before remote_reset_register_layout runs, because it loops up to
  // num_regs and writes through regs. Both allocations sit on the architecture's obstack and are
  // not freed singly.
  rs->num_regs = total;
  rs->regs = static_cast<remote_register_entry *>(
      kivarch_obstack_zalloc(arch, sizeof(remote_register_entry) * (total > 0 ? total : 1)));
  remote_reset_register_layout(rs, arch);
  return rs;
}

// The debugger's register of ARCH named NAME, or -1.
static int regnum_by_name(kivarch *arch, const char *name)
{
  int n = kivarch_num_regs(arch);
  for (int regnum = 0; regnum < n; regnum++) {
    const char *r = kivarch_register_name(arch, regnum);
    if (r != nullptr && strcmp(r, name) == 0)
      return regnum;
  }
  return -1;
}

static void find_x87_registers(remote_arch_state *rs, kivarch *arch)
{
  // Either field becomes -1 on an architecture without a raw register of that name, so users must
  // test it before indexing with it.
  rs->st0_regnum = regnum_by_name(arch, "st0");
  rs->fstat_regnum = regnum_by_name(arch, "fstat");
}

// Overwrites every field that remote_apply_register_description changes, so it also brings back
// the default layout after a description. The loop takes in the pseudo registers but marks them as
// outside the packet.
void remote_reset_register_layout(remote_arch_state *rs, kivarch *arch)
{
  regcache_descr *descr = regcache_descr_of(arch);
  int nraw = kivarch_num_regs(arch);
  long sum = 0;
  for (int regnum = 0; regnum < rs->num_regs; regnum++) {
    remote_register_entry *r = &rs->regs[regnum];
    r->regnum = regnum;
    r->pnum = regnum;
    r->in_g_packet = regnum < nraw;
    r->offset = descr->register_offsets[regnum];
    sum += descr->sizeof_register[regnum];
  }
  rs->sizeof_g_packet = descr->raw_buffer_size > 0 ? descr->raw_buffer_size : sum;
  rs->x87_physical_order = 0;
  find_x87_registers(rs, arch);
  rs->actual_register_packet_size = 0;
  rs->remote_packet_size = remote_packet_size_for_block(rs->sizeof_g_packet);
}

// The attributes of the element text ELEMENT ("<tag a=\"1\" b='2'/>");
// anything that is not a well-formed attribute list is an error.
static std::vector<std::pair<std::string, std::string>> xml_attributes(const std::string &element)
{
  std::vector<std::pair<std::string, std::string>> attrs;
  size_t i = element.find_first_of(" />", 1);
  for (;;) {
    while (i < element.size() && element[i] == ' ')
      i++;
    if (i >= element.size() || element[i] == '/' || element[i] == '>')
      return attrs;
    size_t eq = element.find('=', i);
    if (eq == std::string::npos || eq + 1 >= element.size() ||
        (element[eq + 1] != '"' && element[eq + 1] != '\''))
      error("Malformed register description: %s", element.c_str());
    std::string name = element.substr(i, eq - i);
    if (name.empty() || name.find_first_of(" \"'") != std::string::npos)
      error("Malformed register description: %s", element.c_str());
    // The value ends at the same quote character that opened it, so b='x"y' keeps its inner double
    // quote.
    size_t end = element.find(element[eq + 1], eq + 2);
    if (end == std::string::npos)
      error("Malformed register description: %s", element.c_str());
    attrs.emplace_back(name, element.substr(eq + 2, end - eq - 2));
    i = end + 1;
    if (i < element.size() && element[i] != ' ' && element[i] != '/' && element[i] != '>')
      error("Malformed register description: %s", element.c_str());
  }
}

static bool xml_attribute(const std::string &element, const char *name, std::string *value)
{
  for (const auto &a : xml_attributes(element))
    if (a.first == name) {
      *value = a.second;
      return true;
    }
  return false;
}

// A description spreads over a few files; a stub whose files include
// each other many times over (each level multiplying the requests) is
// refused instead of being read for ever.
enum { MAX_DESCRIPTION_FILES = 64 };

// Recurses into included files in place. files and number are shared by pointer across the
// recursion, so the file limit covers the whole description and numbering runs on from an included
// file into the text after it; depth is passed by value and counts only the current chain.
static void parse_register_description(const std::string &xml,
                                       std::string (*include)(const std::string &, void *),
                                       void *data, int depth, int *files, long *number,
                                       std::vector<remote_described_register> *out)
{
  if (depth > 8)
    error("Register description includes nest too deep");
  size_t at = 0;
  for (;;) {
    size_t open = xml.find('<', at);
    if (open == std::string::npos)
      return;
    if (xml.compare(open, 4, "<!--") == 0) {
      size_t close = xml.find("-->", open + 4);
      if (close == std::string::npos)
        return;
      at = close + 3;
      continue;
    }
    size_t close = xml.find('>', open);
    if (close == std::string::npos)
      error("Malformed register description: unterminated element");
    std::string element = xml.substr(open, close - open + 1);
    // With line breaks and tabs turned to spaces, the prefix test for "<reg " also accepts a tag
    // whose attributes start on the next line.
    for (char &c : element)
      if (c == '\n' || c == '\t' || c == '\r')
        c = ' ';
    at = close + 1;
    std::string value;
    if (element.compare(0, 11, "<xi:include") == 0) {
      if (!xml_attribute(element, "href", &value))
        error("Malformed register description: %s", element.c_str());
      // The outermost text is not counted: 64 includes pass and the 65th raises the error.
      if (++*files > MAX_DESCRIPTION_FILES)
        error("Register description includes more than %d files", MAX_DESCRIPTION_FILES);
      parse_register_description(include(value, data), include, data, depth + 1, files, number,
                                 out);
    } else if (element.compare(0, 5, "<reg ") == 0) {
      remote_described_register r;
      if (!xml_attribute(element, "name", &r.name) || r.name.empty() ||
          !xml_attribute(element, "bitsize", &value))
        error("Malformed register description: %s", element.c_str());
      char *end;
      long bits = strtol(value.c_str(), &end, 10);
      if (*end != '\0' || bits <= 0 || bits % 8 != 0 || bits > 4096)
        error("Malformed register description: %s", element.c_str());
      r.bits = static_cast<int>(bits);
      if (xml_attribute(element, "regnum", &value)) {
        long n = strtol(value.c_str(), &end, 10);
        if (*end != '\0' || n < 0 || n > 100000)
          error("Malformed register description: %s", element.c_str());
        *number = n;
      }
      // An explicit regnum moves the counter: after regnum="10", a following register without one
      // gets 11.
      r.number = (*number)++;
      out->push_back(r);
    }
  }
}

std::vector<remote_described_register> remote_parse_register_description(
    const std::string &xml, std::string (*include)(const std::string &name, void *data), void *data)
{
  std::vector<remote_described_register> regs;
  long number = 0;
  int files = 0;
  parse_register_description(xml, include, data, 0, &files, &number, &regs);
  // The block holds the registers by number, back to back.
  std::vector<remote_described_register *> by_number;
  // The pointers refer into regs, so regs must not grow or be reordered from here on. Sorting
  // pointers lets the offsets follow the numbers while the returned vector keeps document order.
  for (remote_described_register &r : regs)
    by_number.push_back(&r);
  std::stable_sort(by_number.begin(), by_number.end(),
                   [](const remote_described_register *a, const remote_described_register *b) {
                     return a->number < b->number;
                   });
  long offset = 0;
  for (size_t i = 0; i < by_number.size(); i++) {
    // Equal numbers are neighbours after the sort, so comparing with the previous entry finds any
    // duplicate. Offsets are running byte sums: sizes of 32, 64 and 32 bits give offsets 0, 4 and
    // 12.
    if (i > 0 && by_number[i]->number == by_number[i - 1]->number)
      error("Register description numbers register %ld twice", by_number[i]->number);
    by_number[i]->offset = offset;
    offset += by_number[i]->bits / 8;
  }
  return regs;
}

int remote_apply_register_description(remote_arch_state *rs, kivarch *arch,
                                      const std::vector<remote_described_register> &described)
{
  int nraw = kivarch_num_regs(arch);
  long block = 0;
  for (const remote_described_register &d : described)
    if (d.offset + d.bits / 8 > block)
      block = d.offset + d.bits / 8;
  int matched = 0;
  // The changes go to a copy, so a description that matches nothing returns 0 with rs still
  // holding its former layout. The pseudo registers' entries are copied back as they were.
  std::vector<remote_register_entry> entries(rs->regs, rs->regs + rs->num_regs);
  for (int regnum = 0; regnum < nraw; regnum++) {
    const char *name = kivarch_register_name(arch, regnum);
    remote_register_entry *r = &entries[regnum];
    // Not described: past the end of the block (read as unavailable) and
    // without a number (never written on its own).
    r->in_g_packet = 1;
    r->offset = block;
    r->pnum = -1;
    if (name == nullptr || *name == '\0')
      continue;
    for (const remote_described_register &d : described) {
      // Both name and width must agree; a 64-bit description does not serve a 4-byte register,
      // which then stays marked as not described.
      if (d.name == name && d.bits / 8 == register_size(arch, regnum)) {
        r->offset = d.offset;
        r->pnum = d.number;
        matched++;
        break;
      }
    }
  }
  if (matched == 0)
    return 0;
  std::copy(entries.begin(), entries.end(), rs->regs);
  rs->sizeof_g_packet = block;
  rs->actual_register_packet_size = 0;
  rs->remote_packet_size = remote_packet_size_for_block(block);
  // A stub that describes the segment base registers among the general
  // ones (qemu's i386 layout) keeps the x87 stack in physical order.
  rs->x87_physical_order = 0;
  for (const remote_described_register &d : described)
    if (d.name == "fs_base")
      rs->x87_physical_order = 1;
  find_x87_registers(rs, arch);
  return 1;
}

static void *remote_arch_state_builder(kivarch *arch)
{
  return remote_arch_state_for(arch);
}

remote_arch_state *remote_get_arch_state(void)
{
  // The record belongs to current_kivarch, so a pointer kept across a change of architecture would
  // describe the former one.
  kiv_assert(remote_arch_data != nullptr);
  return static_cast<remote_arch_state *>(kivarch_data(current_kivarch, remote_arch_data));
}

void _initialize_remote_regs(void)
{
  if (remote_arch_data == nullptr)
    remote_arch_data = kivarch_data_register_post_init(remote_arch_state_builder);
}

remote_register_entry *packet_reg_from_regnum(remote_arch_state *rs, long regnum)
{
  if (regnum < 0 || regnum >= rs->num_regs)
    return nullptr;
  remote_register_entry *r = &rs->regs[regnum];
  kiv_assert(r->regnum == regnum);
  return r;
}

// Searches in order because stub numbers need not equal table positions once a description is
// applied; the first match wins. parse_expedited relies on nullptr to reject an unknown number.
remote_register_entry *remote_register_by_number(remote_arch_state *rs, LONGEST pnum)
{
  for (int i = 0; i < rs->num_regs; i++)
    if (rs->regs[i].pnum == pnum)
      return &rs->regs[i];
  return nullptr;
}

int remote_register_size(int regnum)
{
  return register_size(current_kivarch, regnum);
}

remote_register_block remote_parse_register_block(const char *reply, long block_size)
{
  remote_register_block b;
  b.bytes.assign(block_size, 0);
  b.unavailable.assign(block_size, 0);
  const char *p = reply;
  long i = 0;
  // A short reply leaves the remaining bytes zero and not marked unavailable, so parsed is what
  // tells them from received ones; text beyond block_size is ignored. With block_size 4, "12xx3"
  // gives 0x12, one unavailable byte, then the odd-length warning, and parsed is 2.
  for (; i < block_size && p[0] != '\0'; i++) {
    if (p[1] == '\0') {
      warning("Remote reply is of odd length: %s", reply);
      break;
    }
    if (p[0] == 'x' && p[1] == 'x')
      b.unavailable[i] = 1;
    else
      b.bytes[i] = static_cast<unsigned char>(hex_digit_value(p[0]) * 16 + hex_digit_value(p[1]));
    p += 2;
  }
  b.parsed = i;
  return b;
}
