// Memory regions and memory breakpoints.

#include "debugger/targets/memattr.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/dcache.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/target.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"

// Keeps a linked list of address ranges with access attributes, and plants software breakpoints by
// swapping instruction bytes in target memory. The mem commands parse their arguments and then
// change the list that starts at mem_region_chain; lookup_mem_region reads the same list and
// answers with a default record for addresses no enabled region covers. Regions are told apart by
// a running number, which the enable, disable and delete commands take. The breakpoint half shares
// no state with the list: it asks the current architecture for its own routines and falls back on
// the defaults here. _initialize_mem has to run before the commands exist.
const mem_attrib default_mem_attrib = {MEM_RW, MEM_WIDTH_UNSPECIFIED, 0, 0, 0};
mem_region *mem_region_chain;

// The number the next region gets; numbers are never reused.
static int mem_number;

// One pass both searches and measures the gap. With enabled regions [0x1000, 0x2000) and [0x5000,
// 0x6000), address 0x3000 matches neither; the first raises lo to 0x2000, the second lowers hi to
// 0x5000, and the default record covers [0x2000, 0x5000). The list is in no address order, so the
// whole of it must be walked before the gap is known.
mem_region *lookup_mem_region(CORE_ADDR addr)
{
  static mem_region region;
  CORE_ADDR lo = 0;
  // 0: no upper limit, so that the last address belongs to the gap too.
  CORE_ADDR hi = 0;
  for (mem_region *m = mem_region_chain; m != nullptr; m = m->next) {
    // A disabled region counts as absent, so a gap may stretch right across it.
    if (!m->enabled_p)
      continue;
    // An upper bound of 0 has to be tested apart, since no address is below 0.
    if (addr >= m->lo && (addr < m->hi || m->hi == 0))
      return m;
    // Narrow the gap around ADDR to the nearest regions on either side.
    if (addr >= m->hi && lo < m->hi)
      lo = m->hi;
    if (addr <= m->lo && (hi == 0 || hi > m->lo))
      hi = m->lo;
  }
  region.next = nullptr;
  region.lo = lo;
  region.hi = hi;
  // Created regions start at number 1, so 0 marks this record as belonging to no list entry.
  region.number = 0;
  region.enabled_p = 1;
  region.attrib = default_mem_attrib;
  return &region;
}

// The first address past a region as a 64-bit number, so that an upper
// bound of 0 (no limit) compares above every address.
static uint64_t region_end(CORE_ADDR hi)
{
  return hi == 0 ? uint64_t{1} << 32 : uint64_t{hi};
}

// Two half-open ranges meet when each starts before the other ends. [0x1000, 0x2000) and [0x2000,
// 0x3000) only touch: 0x2000 < 0x2000 fails, so they may both exist.
bool mem_ranges_overlap(CORE_ADDR lo, CORE_ADDR hi, CORE_ADDR nlo, CORE_ADDR nhi)
{
  return uint64_t{lo} < region_end(nhi) && uint64_t{nlo} < region_end(hi);
}

mem_region *create_mem_region(CORE_ADDR lo, CORE_ADDR hi, const mem_attrib *attrib)
{
  // The test on hi keeps a range such as 0x1000 to 0 valid, as it runs to the top of the address
  // space.
  if (lo >= hi && hi != 0) {
    printf_unfiltered("invalid memory region: low >= high\n");
    return nullptr;
  }
  // Disabled regions are compared too; otherwise enabling one later could leave two enabled
  // regions claiming the same address.
  for (mem_region *n = mem_region_chain; n != nullptr; n = n->next) {
    if (mem_ranges_overlap(lo, hi, n->lo, n->hi)) {
      printf_unfiltered("overlapping memory region\n");
      return nullptr;
    }
  }
  mem_region *m = new mem_region{};
  m->lo = lo;
  m->hi = hi;
  // Counted up only after both checks have passed, so a rejected range uses up no number.
  m->number = ++mem_number;
  m->enabled_p = 1;
  // The attributes are copied, so the caller may pass a local variable, as mem_command does.
  m->attrib = *attrib;
  m->next = mem_region_chain;
  mem_region_chain = m;
  return m;
}

// Unlinks the head before deleting it, so the chain never points at freed memory. Pointers
// obtained earlier from lookup_mem_region or create_mem_region dangle afterwards.
void clear_mem_regions(void)
{
  while (mem_region_chain != nullptr) {
    mem_region *m = mem_region_chain;
    mem_region_chain = m->next;
    delete m;
  }
}

// ---------------------------------------------------------------------------
// Memory breakpoints.

// The architecture's breakpoint instruction for *ADDR (which it may
// adjust) and its length.
static const unsigned char *breakpoint_insn(CORE_ADDR *addr, int *len)
{
  *len = 0;
  // Stays null when there is no architecture or it offers no breakpoint routine, which leads to
  // the same error as an unusable answer. Callers therefore need no check of their own on the
  // pointer or the length.
  const unsigned char *bp = nullptr;
  if (current_kivarch != nullptr && current_kivarch->breakpoint_from_pc != nullptr)
    bp = kivarch_breakpoint_from_pc(current_kivarch, addr, len);
  if (bp == nullptr || *len <= 0)
    error("Software breakpoints not implemented for this target.");
  return bp;
}

// The address may be moved by breakpoint_insn before use, and the shadow bytes come from the moved
// address. contents_cache must have room for the architecture's whole breakpoint instruction, as
// its size is not passed in.
int default_memory_insert_breakpoint(CORE_ADDR addr, char *contents_cache)
{
  int len;
  const unsigned char *bp = breakpoint_insn(&addr, &len);
  // The read must come before the write, or the breakpoint itself would be saved as the original
  // contents.
  int val = target_read_memory(addr, reinterpret_cast<unsigned char *>(contents_cache), len);
  if (val == 0)
    val = target_write_memory(addr, bp, len);
  return val;
}

int default_memory_remove_breakpoint(CORE_ADDR addr, char *contents_cache)
{
  int len;
  // Called for its effect on addr and len alone: the same adjustment as at insertion makes the
  // saved bytes go back to where they came from.
  breakpoint_insn(&addr, &len);
  return target_write_memory(addr, reinterpret_cast<unsigned char *>(contents_cache), len);
}

// An architecture's own routine wins over the default. With no architecture at all the default is
// still called, and ends in the error raised by breakpoint_insn.
int memory_insert_breakpoint(CORE_ADDR addr, unsigned char *shadow)
{
  char *cache = reinterpret_cast<char *>(shadow);
  if (current_kivarch == nullptr || current_kivarch->memory_insert_breakpoint == nullptr)
    return default_memory_insert_breakpoint(addr, cache);
  return kivarch_memory_insert_breakpoint(current_kivarch, addr, cache);
}

int memory_remove_breakpoint(CORE_ADDR addr, unsigned char *shadow)
{
  char *cache = reinterpret_cast<char *>(shadow);
  if (current_kivarch == nullptr || current_kivarch->memory_remove_breakpoint == nullptr)
    return default_memory_remove_breakpoint(addr, cache);
  return kivarch_memory_remove_breakpoint(current_kivarch, addr, cache);
}

// ---------------------------------------------------------------------------
// Commands.

// The words of ARGS separated by blanks and tabs.
static std::vector<std::string> split_words(const char *args)
{
  std::vector<std::string> words;
  const char *p = args;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t')
      p++;
    const char *start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t')
      p++;
    // Trailing blanks leave p at start, so no empty word is added; a string of blanks alone gives
    // an empty vector.
    if (p > start)
      words.emplace_back(start, p - start);
  }
  return words;
}

// Evaluates both addresses, then lets each further word overwrite one attribute, so in "rw ro" the
// last one holds. Nothing joins the list until every word has been accepted, because the error
// calls leave before create_mem_region.
static void mem_command(char *args, int)
{
  if (args == nullptr)
    error_no_arg("No mem");
  std::vector<std::string> words = split_words(args);
  if (words.empty())
    error("no lo address");
  CORE_ADDR lo = parse_and_eval_address(words[0].c_str());
  if (words.size() < 2)
    error("no hi address");
  CORE_ADDR hi = parse_and_eval_address(words[1].c_str());

  mem_attrib attrib = default_mem_attrib;
  for (size_t i = 2; i < words.size(); i++) {
    const std::string &tok = words[i];
    if (tok == "rw")
      attrib.mode = MEM_RW;
    else if (tok == "ro")
      attrib.mode = MEM_RO;
    else if (tok == "wo")
      attrib.mode = MEM_WO;
    else if (tok == "8")
      attrib.width = MEM_WIDTH_8;
    else if (tok == "16") {
      // Both bounds must be multiples of the access size in bytes: 0x1002 passes for 16 but fails
      // for 32, since 0x1002 % 4 is 2. An upper bound of 0 passes each of these tests.
      if ((lo % 2 != 0) || (hi % 2 != 0))
        error("region bounds not 16 bit aligned");
      attrib.width = MEM_WIDTH_16;
    } else if (tok == "32") {
      if ((lo % 4 != 0) || (hi % 4 != 0))
        error("region bounds not 32 bit aligned");
      attrib.width = MEM_WIDTH_32;
    } else if (tok == "64") {
      if ((lo % 8 != 0) || (hi % 8 != 0))
        error("region bounds not 64 bit aligned");
      attrib.width = MEM_WIDTH_64;
    } else if (tok == "cache")
      attrib.cache = 1;
    else if (tok == "nocache")
      attrib.cache = 0;
    else
      error("unknown attribute: %s", tok.c_str());
  }
  // The result can be dropped, since a refused range has already been reported by the callee.
  create_mem_region(lo, hi, &attrib);
}

static void mem_info_command(char *, int)
{
  if (mem_region_chain == nullptr) {
    printf_filtered("There are no memory regions defined.\n");
    return;
  }
  // Addresses over 32 bits need 16 hex digits instead of 8, and the headings get eight more blanks
  // to match.
  bool wide = current_kivarch != nullptr && kivarch_addr_bit(current_kivarch) > 32;
  printf_filtered("Num ");
  printf_filtered("Enb ");
  printf_filtered("Low Addr   ");
  if (wide)
    printf_filtered("        ");
  printf_filtered("High Addr  ");
  if (wide)
    printf_filtered("        ");
  printf_filtered("Attrs ");
  printf_filtered("\n");

  int digits = wide ? 16 : 8;
  for (mem_region *m = mem_region_chain; m != nullptr; m = m->next) {
    printf_filtered("%-3d %-3c\t", m->number, m->enabled_p ? 'y' : 'n');
    printf_filtered("%s ", hex_string_custom(m->lo, digits));
    // A stored 0 means no upper limit, so the first address past the address space is printed
    // instead of a misleading zero.
    if (m->hi == 0)
      printf_filtered("%s ", wide ? "0x10000000000000000" : "0x100000000");
    else
      printf_filtered("%s ", hex_string_custom(m->hi, digits));

    switch (m->attrib.mode) {
    case MEM_RW: printf_filtered("rw "); break;
    case MEM_RO: printf_filtered("ro "); break;
    case MEM_WO: printf_filtered("wo "); break;
    }
    switch (m->attrib.width) {
    case MEM_WIDTH_8: printf_filtered("8 "); break;
    case MEM_WIDTH_16: printf_filtered("16 "); break;
    case MEM_WIDTH_32: printf_filtered("32 "); break;
    case MEM_WIDTH_64: printf_filtered("64 "); break;
    // An unspecified width prints nothing, leaving just the mode and cache words.
    default: break;
    }
    printf_filtered(m->attrib.cache ? "cache " : "nocache ");
    printf_filtered("\n");
  }
  kiv_flush(kiv_stdout);
}

enum mem_action { MEM_ENABLE, MEM_DISABLE, MEM_DELETE };

static void apply_to_region(int num, mem_action action)
{
  // link holds the address of the pointer that leads to m, be it the chain head or a next field,
  // so deletion needs no special case for the first region.
  mem_region **link = &mem_region_chain;
  for (mem_region *m = mem_region_chain; m != nullptr; link = &m->next, m = m->next) {
    if (m->number != num)
      continue;
    if (action == MEM_DELETE) {
      *link = m->next;
      delete m;
    } else
      m->enabled_p = action == MEM_ENABLE;
    // Leaving at once matters after a delete, because the loop step would read m->next from freed
    // memory. Numbers are unique, so there is no second match to look for.
    return;
  }
  printf_unfiltered("No memory region number %d.\n", num);
}

// Applies ACTION to every region number listed in ARGS.  Numbers before a
// malformed item have already been handled when it is found.
static void apply_to_numbers(const char *args, mem_action action)
{
  const char *p = args;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t')
      p++;
    if (*p == '\0')
      break;
    const char *start = p;
    while (isdigit((unsigned char)*p))
      p++;
    // Rejects an item with no leading digit, such as "x" or "-1", and one with something stuck to
    // its digits, such as "3a".
    if (p == start || (*p != '\0' && *p != ' ' && *p != '\t'))
      error("Arguments must be memory region numbers.");
    // Digits beyond an int's range name no region: they saturate.
    long long num = 0;
    // Stops once num passes INT32_MAX, so it cannot overflow the long long. For 4294967297 the
    // clamp passes on 2147483647, where a plain cast would typically wrap to 1 and hit the wrong
    // region.
    for (const char *d = start; d < p && num <= INT32_MAX; d++)
      num = num * 10 + (*d - '0');
    apply_to_region((int)std::min<long long>(num, INT32_MAX), action);
  }
}

static void mem_enable_disable(char *args, mem_action action)
{
  // Cached bytes may have been read under the old attributes. Dropping them first also covers the
  // case where apply_to_numbers changes some regions and then raises an error.
  if (target_dcache != nullptr)
    dcache_invalidate(target_dcache);
  if (args != nullptr && *args != '\0') {
    apply_to_numbers(args, action);
    return;
  }
  // Reached only without arguments: the action then applies to the whole list.
  for (mem_region *m = mem_region_chain; m != nullptr; m = m->next)
    m->enabled_p = action == MEM_ENABLE;
}

static void mem_enable_command(char *args, int)
{
  mem_enable_disable(args, MEM_ENABLE);
}

static void mem_disable_command(char *args, int)
{
  mem_enable_disable(args, MEM_DISABLE);
}

static void mem_delete_command(char *args, int)
{
  // The cache is dropped even if the user goes on to decline the question below.
  if (target_dcache != nullptr)
    dcache_invalidate(target_dcache);
  if (args != nullptr && *args != '\0')
    apply_to_numbers(args, MEM_DELETE);
  else if (query("Delete all memory regions? "))
    clear_mem_regions();
  dont_repeat();
}

void _initialize_mem(void)
{
  // Makes the default routines available through the architecture table as well as through the
  // direct fallback in memory_insert_breakpoint and memory_remove_breakpoint.
  kivarch_upper_defaults.memory_insert_breakpoint = default_memory_insert_breakpoint;
  kivarch_upper_defaults.memory_remove_breakpoint = default_memory_remove_breakpoint;

  add_com("mem", class_vars, mem_command,
          "Define attributes for memory region.\n"
          "Usage: mem <lo addr> <hi addr> [<mode> <width> <cache>], \n"
          "where <mode>  may be rw (read/write), ro (read-only) or wo (write-only), \n"
          "      <width> may be 8, 16, 32, or 64, and \n"
          "      <cache> may be cache or nocache");
  add_cmd("mem", class_vars, mem_enable_command,
          "Enable memory region.\n"
          "Arguments are the code numbers of the memory regions to enable.\n"
          "Usage: enable mem <code number>\n"
          "Do \"info mem\" to see current list of code numbers.",
          &enablelist);
  add_cmd("mem", class_vars, mem_disable_command,
          "Disable memory region.\n"
          "Arguments are the code numbers of the memory regions to disable.\n"
          "Usage: disable mem <code number>\n"
          "Do \"info mem\" to see current list of code numbers.",
          &disablelist);
  add_cmd("mem", class_vars, mem_delete_command,
          "Delete memory region.\n"
          "Arguments are the code numbers of the memory regions to delete.\n"
          "Usage: delete mem <code number>\n"
          "Do \"info mem\" to see current list of code numbers.",
          &deletelist);
  add_info("mem", mem_info_command, "Memory region attributes");
}
