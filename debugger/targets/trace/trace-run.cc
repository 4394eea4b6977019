// Trace runs: collection lists, action encoding and the trace control
// packets.
#include "debugger/targets/trace/trace-run.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/top.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/target.h"
#include "debugger/targets/trace/ax-kiv.h"
#include "debugger/targets/trace/ax.h"
#include "debugger/targets/trace/trace-frame.h"
#include "debugger/targets/trace/tracepoint.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"

// Turns the action lists of tracepoints into packets for the remote agent and runs the commands
// that start, stop and query a trace. tstart_command walks the tracepoint chain; for each one the
// actions are parsed into the two shared collection lists, whose ranges are sorted and merged and
// then printed as strings for the definition packets. The lists are cleared at the start of an
// encoding, so they hold one tracepoint's orders at a time. Requests made through trace_exchange
// raise on an empty or error reply, so its callers need to check just for the answer they expect.
collect_list tracepoint_list;
collect_list stepping_list;
// Changed after the target has answered: set by tstart, cleared by tstop, and overwritten by
// tstatus with what the target reports. A command that fails leaves it as it was.
int trace_running_p = 0;
void (*deprecated_trace_start_stop_hook)(int start, int from_tty) = nullptr;

namespace {

// Requests and replies of the trace packets.
enum { TRACE_PACKET_BUFFER_SIZE = 2048 };

const char *skip_white(const char *p)
{
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

void free_expression_cleanup(void *x)
{
  free_expression(static_cast<expression *>(x));
}

// Checks bytecode an action produced before it is sent.
void check_agent_expr(agent_expr *aexpr, ax_requirements *reqs)
{
  // reqs->reg_mask is heap memory. On failure it is freed here, because error() does not return;
  // on success the caller must free it.
  ax_reqs(aexpr, reqs);
  if (reqs->flaw != agent_flaw_none) {
    xfree(reqs->reg_mask);
    error("malformed expression");
  }
  if (reqs->min_height < 0) {
    xfree(reqs->reg_mask);
    error("kiv: Internal error: expression has min height < 0");
  }
  // An expression may need at most 20 stack entries; one that needs 21 is refused before anything
  // is sent.
  if (reqs->max_height > 20) {
    xfree(reqs->reg_mask);
    error("expression too complicated, try simplifying");
  }
}

// Adds AEXPR (which the list then owns) and every register it reads.
void add_checked_expression(collect_list *list, agent_expr *aexpr)
{
  // The cleanup owns AEXPR only while the check may raise. It is discarded just before the list
  // takes over, since keeping both would free the expression twice.
  cleanup *old = make_cleanup_free_agent_expr(aexpr);
  ax_requirements reqs;
  check_agent_expr(aexpr, &reqs);
  discard_cleanups(old);
  collection_add_expression(list, aexpr);
  for (int i = 0; i < reqs.reg_mask_len; i++)
    for (int bit = 0; bit < 8; bit++)
      if (reqs.reg_mask[i] & (1 << bit)) {
        // collection_add_register raises for a register number the list cannot hold, and the mask
        // has no cleanup, so it is freed before the exception goes on. The expression already
        // belongs to the list and is released with it.
        try {
          collection_add_register(list, static_cast<unsigned>(i * 8 + bit));
        } catch (...) {
          xfree(reqs.reg_mask);
          throw;
        }
      }
  xfree(reqs.reg_mask);
}

} // namespace

// The list holds raw owning pointers, so pass lists by pointer: a copy would free the same
// expressions again.
collect_list::~collect_list()
{
  for (agent_expr *x : aexprs)
    free_agent_expr(x);
}

// ---------------------------------------------------------------------
// Replies.

int remote_target_in_use(void)
{
  // The name must match exactly; a target whose short name merely begins with "remote" does not
  // count.
  return current_target.to_shortname != nullptr &&
         strcmp(current_target.to_shortname, "remote") == 0;
}

// Expects REPLY to start with 'E' and picks the message from the digits after it. "E10" is a
// general packet error, "E1a" names field 10 (the rest is read as hex), "E203" gives API error
// 0x03, and "E01" falls through to the plain code '01'.
void raise_trace_error_reply(const char *reply)
{
  const char *text = reply + 1;
  if (text[0] == '1') {
    if (text[1] == '0')
      error("tracepoint: error in outgoing packet.");
    error("tracepoint: error in outgoing packet at field #%ld.", strtol(text + 1, nullptr, 16));
  }
  if (text[0] == '2')
    error("trace API error 0x%s.", text + 1);
  error("Target returns error code '%s'.", text);
}

char *read_trace_reply(char *buf, long sizeof_buf)
{
  // Leaves the loop by returning a real reply or by raising. QUIT and the hook run before each
  // read, so the user can interrupt and a front end stays responsive while the target sends
  // console output.
  for (;;) {
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
    getpkt(buf, sizeof_buf, 0);
    if (buf[0] == '\0')
      error("Target does not support this command.");
    if (buf[0] == 'E')
      raise_trace_error_reply(buf);
    // "OK" also begins with 'O', so the second character decides between console text and an
    // answer.
    if (buf[0] == 'O' && buf[1] != 'K') {
      remote_console_output(buf + 1);
      continue;
    }
    return buf;
  }
}

// The reply is copied out of the local buffer into the string, so it stays valid after the return.
std::string trace_exchange(const std::string &packet)
{
  std::vector<char> buf(TRACE_PACKET_BUFFER_SIZE);
  putpkt(packet.c_str());
  return read_trace_reply(buf.data(), static_cast<long>(buf.size()));
}

// ---------------------------------------------------------------------
// Collection lists.

void collection_add_register(collect_list *list, unsigned regno)
{
  if (info_verbose)
    printf_filtered("collect register %d\n", regno);
  // regs_mask has 8 bytes, so register numbers 0 to 63 fit; 64 would write past its end.
  if (regno >= 8 * sizeof list->regs_mask)
    error("Internal: register number %d too large for tracepoint", regno);
  list->regs_mask[regno / 8] |= static_cast<unsigned char>(1 << (regno % 8));
}

// Stores the half-open range [base, base+len). For a register-relative range the base register is
// collected too, because the offsets alone do not tell which memory was recorded.
void collection_add_memrange(collect_list *list, int type, LONGEST base, unsigned long len)
{
  if (info_verbose)
    printf_filtered("(%d,%08lx,%ld)\n", type, static_cast<unsigned long>(base & 0xffffffff),
                    static_cast<long>(len));
  list->ranges.push_back({type, base, base + static_cast<LONGEST>(len)});
  if (type != -1)
    collection_add_register(list, static_cast<unsigned>(type));
}

void collection_add_expression(collect_list *list, agent_expr *aexpr)
{
  list->aexprs.push_back(aexpr);
}

// The expressions are freed before the vector is emptied, as the vector holds just their pointers.
// The list can be filled again afterwards.
void collection_clear(collect_list *list)
{
  for (agent_expr *x : list->aexprs)
    free_agent_expr(x);
  list->aexprs.clear();
  list->ranges.clear();
  memset(list->regs_mask, 0, sizeof list->regs_mask);
}

// Chooses by storage class between a register, a memory range and bytecode. SYMBOL_VALUE changes
// meaning with the class: a constant, a register number or an offset. Classes that cannot be
// collected print a message and return without raising, so the remaining items are still encoded.
void collection_add_symbol(collect_list *list, symbol *sym, CORE_ADDR scope, long frame_regno,
                           long frame_offset)
{
  unsigned long len = TYPE_LENGTH(check_typedef(SYMBOL_TYPE(sym)));
  const char *name = SYMBOL_PRINT_NAME(sym);
  switch (SYMBOL_CLASS(sym)) {
  case LOC_CONSTANT:
    printf_filtered("constant %s (value %ld) will not be collected.\n", name,
                    static_cast<long>(SYMBOL_VALUE(sym)));
    break;
  case LOC_STATIC: {
    CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(sym);
    if (info_verbose)
      printf_filtered("LOC_STATIC %s: collect %ld bytes at %08lx.\n", name, static_cast<long>(len),
                      static_cast<unsigned long>(addr));
    collection_add_memrange(list, -1, addr, len);
    break;
  }
  case LOC_IN_REGISTER:
  case LOC_REG_ARGUMENT: {
    unsigned reg = static_cast<unsigned>(SYMBOL_VALUE(sym));
    if (info_verbose)
      printf_filtered("LOC_REG[parm] %s: ", name);
    collection_add_register(list, reg);
    type *t = check_typedef(SYMBOL_TYPE(sym));
    int reg_size = TYPE_LENGTH(check_typedef(kivarch_register_type(current_kivarch, reg)));
    // A floating value wider than its register continues in the next one: an 8-byte double in a
    // 4-byte register 2 collects registers 2 and 3.
    if (TYPE_CODE(t) == TYPE_CODE_FLT && len > static_cast<unsigned long>(reg_size))
      collection_add_register(list, reg + 1);
    break;
  }
  case LOC_ARGUMENT:
  case LOC_LOCAL:
  case LOC_FRAME_ARGUMENT: {
    // The symbol's offset is relative to the virtual frame, which itself lies FRAME_OFFSET from
    // the frame register. With a frame offset of 8 and a symbol value of -4, the range starts at
    // offset 4 from that register.
    LONGEST offset = frame_offset + SYMBOL_VALUE(sym);
    if (info_verbose) {
      printf_filtered("LOC_LOCAL %s: Collect %ld bytes at offset ", name, static_cast<long>(len));
      printf_filtered("%08lx", static_cast<unsigned long>(offset & 0xffffffff));
      printf_filtered(" from frame ptr reg %ld\n", frame_regno);
    }
    collection_add_memrange(list, static_cast<int>(frame_regno), offset, len);
    break;
  }
  // The register holds the address of the argument, not its value, so the range starts at offset 0
  // from it.
  case LOC_REGPARM_ADDR: {
    int reg = static_cast<int>(SYMBOL_VALUE(sym));
    if (info_verbose) {
      printf_filtered("LOC_REGPARM_ADDR %s: Collect %ld bytes at offset ", name,
                      static_cast<long>(len));
      printf_filtered("%08lx", 0ul);
      printf_filtered(" from reg %d\n", reg);
    }
    collection_add_memrange(list, reg, 0, len);
    break;
  }
  // Here the symbol names its own base register, so the frame register and frame offset play no
  // part.
  case LOC_BASEREG:
  case LOC_BASEREG_ARGUMENT: {
    int reg = SYMBOL_BASEREG(sym);
    LONGEST offset = SYMBOL_VALUE(sym);
    if (info_verbose) {
      printf_filtered("LOC_BASEREG %s: collect %ld bytes at offset ", name, static_cast<long>(len));
      printf_filtered("%08lx", static_cast<unsigned long>(offset & 0xffffffff));
      printf_filtered(" from basereg %d\n", reg);
    }
    collection_add_memrange(list, reg, offset, len);
    break;
  }
  case LOC_REF_ARG:
    printf_filtered("Sorry, don't know how to do LOC_REF_ARG yet.\n");
    printf_filtered("       (will not collect %s)\n", name);
    break;
  case LOC_UNRESOLVED: printf_filtered("Don't know LOC_UNRESOLVED %s\n", name); break;
  case LOC_OPTIMIZED_AWAY:
    printf_filtered("%s has been optimized out of existence.\n", name);
    break;
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT:
    // A variable whose place is a DWARF location: the bytecode of its
    // location records it, as tracing its name in an expression would.
    add_checked_expression(list, gen_trace_for_var(scope, sym));
    break;
  default:
    printf_filtered("%s: don't know symbol class %d\n", name, static_cast<int>(SYMBOL_CLASS(sym)));
    break;
  }
}

// KIND is 'A' for arguments or 'L' for locals. The walk goes from the innermost block at PC
// outwards and stops after the first block that belongs to a function, so locals of enclosing
// blocks are included but file-level symbols are not.
void collection_add_block_symbols(collect_list *list, CORE_ADDR pc, long frame_regno,
                                  long frame_offset, int kind)
{
  int count = 0;
  for (block *b = block_for_pc(pc); b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym)
    {
      switch (SYMBOL_CLASS(sym)) {
      case LOC_ARGUMENT:
      case LOC_REF_ARG:
      case LOC_REG_ARGUMENT:
      case LOC_REGPARM_ADDR:
      case LOC_FRAME_ARGUMENT:
      case LOC_BASEREG_ARGUMENT:
      case LOC_COMPUTED_ARGUMENT:
        if (kind == 'A') {
          collection_add_symbol(list, sym, pc, frame_regno, frame_offset);
          count++;
        }
        break;
      case LOC_LOCAL:
      case LOC_STATIC:
      case LOC_IN_REGISTER:
      case LOC_BASEREG:
      case LOC_COMPUTED_LOCATION:
        if (kind == 'L') {
          collection_add_symbol(list, sym, pc, frame_regno, frame_offset);
          count++;
        }
        break;
      // Unknown classes are handled under 'L' alone, so collecting both arguments and locals warns
      // about such a symbol once.
      default:
        if (kind == 'L') {
          warning("don't know how to trace local symbol %s", SYMBOL_PRINT_NAME(sym));
          collection_add_symbol(list, sym, pc, frame_regno, frame_offset);
          count++;
        }
        break;
      }
    }
    if (BLOCK_FUNCTION(b) != nullptr)
      break;
  }
  // The count covers symbols that matched KIND, including those collection_add_symbol merely
  // printed a message about. A PC with no block also ends here, with a warning and not an error.
  if (count == 0)
    warning("No %s found in scope.", kind == 'L' ? "locals" : "args");
}

int memrange_order(const collect_range *a, const collect_range *b)
{
  // Type is the first key, so ranges with the same base end up next to each other, absolute ones
  // (-1) ahead of register-relative ones. The merge relies on this.
  if (a->type != b->type)
    return a->type < b->type ? -1 : 1;
  // Absolute ranges carry 32-bit addresses (the stack lies above
  // 0x80000000); relative ones carry signed offsets.
  LONGEST sa = a->start, sb = b->start;
  if (a->type == -1) {
    sa = static_cast<LONGEST>(static_cast<uint32_t>(sa));
    sb = static_cast<LONGEST>(static_cast<uint32_t>(sb));
  }
  // Compared, not subtracted: the difference of two LONGEST values may not fit the int result.
  if (sa != sb)
    return sa < sb ? -1 : 1;
  return 0;
}

void memrange_sort_and_merge(collect_list *list)
{
  std::vector<collect_range> &r = list->ranges;
  // Absolute starts are cut to 32 bits and the end is rebuilt from the length. A sign-extended
  // 0xffffffff80001000 becomes 0x80001000; without this, two forms of one address would never
  // merge below. Relative offsets keep their sign.
  for (collect_range &c : r)
    if (c.type == -1) {
      LONGEST len = c.end - c.start;
      c.start = static_cast<LONGEST>(static_cast<uint32_t>(c.start));
      c.end = c.start + len;
    }
  std::stable_sort(r.begin(), r.end(), [](const collect_range &a, const collect_range &b) {
    return memrange_order(&a, &b) < 0;
  });
  // Merges in place: the first KEPT entries are finished and r[kept - 1] is the one that may still
  // grow. KEPT never passes I, so no unread entry is overwritten.
  size_t kept = 0;
  for (size_t i = 0; i < r.size(); i++) {
    // Ranges up to 16 bytes apart are joined, collecting the gap as well. [0x100,0x110) and
    // [0x120,0x130) become [0x100,0x130), while a second start of 0x121 stays separate.
    if (kept > 0 && r[kept - 1].type == r[i].type && r[i].start <= r[kept - 1].end + 16) {
      // A range that lies inside the previous one must not shorten it.
      if (r[i].end > r[kept - 1].end)
        r[kept - 1].end = r[i].end;
    } else
      r[kept++] = r[i];
  }
  r.resize(kept);
}

// Gives the register string first, then memory ranges and expressions packed together into as few
// strings as the in-order filling allows. An empty list gives no strings. The ranges are printed
// as they stand, so sort and merge them beforehand.
std::vector<std::string> collection_to_packets(collect_list *list)
{
  std::vector<std::string> strings;
  // Finds the highest non-zero mask byte so that leading zero bytes are left out; -1 means no
  // registers and no "R" string.
  int top = -1;
  for (int i = static_cast<int>(sizeof list->regs_mask) - 1; i >= 0; i--)
    if (list->regs_mask[i] != 0) {
      top = i;
      break;
    }
  if (info_verbose) {
    printf_filtered("\nCollecting registers (mask): 0x");
    for (int i = static_cast<int>(sizeof list->regs_mask) - 1; i >= 0; i--)
      printf_filtered("%02X", list->regs_mask[i]);
    printf_filtered("\n");
  }
  if (top >= 0) {
    std::string s = "R";
    char hex[3];
    // Bytes go out highest first. Registers 0 and 10 set byte 0 to 01 and byte 1 to 04, which
    // gives "R0401".
    for (int i = top; i >= 0; i--) {
      snprintf(hex, sizeof hex, "%02X", list->regs_mask[i]);
      s += hex;
    }
    strings.push_back(s);
  }
  if (info_verbose && !list->ranges.empty())
    printf_filtered("Collecting memranges: \n");

  std::string current;
  for (const collect_range &r : list->ranges) {
    QUIT;
    unsigned long length = static_cast<unsigned long>(r.end - r.start);
    if (info_verbose)
      printf_filtered("(%d, %08lx, %ld)\n", r.type,
                      static_cast<unsigned long>(r.start & 0xffffffff), static_cast<long>(length));
    // 27 is the longest item with a 32-bit length: "M", three fields of 8 digits and two commas.
    // The string is closed before an item that might not fit, so no item is split.
    if (!current.empty() && current.size() + 27 > MAX_AGENT_EXPR_LEN) {
      strings.push_back(current);
      current.clear();
    }
    char item[64];
    // Type -1 prints as FFFFFFFF, so 0x20 bytes at absolute 0x1000 become "MFFFFFFFF,00001000,20".
    // A relative start of -8 prints as fffffff8.
    snprintf(item, sizeof item, "M%X,%08lx,%lX", static_cast<unsigned>(r.type),
             static_cast<unsigned long>(r.start & 0xffffffff), length);
    current += item;
  }
  for (agent_expr *x : list->aexprs) {
    QUIT;
    // The 10 is the head "X", 8 digits and a comma; each bytecode byte then takes two digits.
    // Expressions may follow ranges in the same string. One that is over the limit by itself still
    // goes out whole, in a string it starts.
    if (!current.empty() &&
        current.size() + 10 + 2 * static_cast<size_t>(x->len) > MAX_AGENT_EXPR_LEN) {
      strings.push_back(current);
      current.clear();
    }
    char head[16];
    // The length counts bytes, not digits: the two bytes 0a ff give "X00000002,0aff".
    snprintf(head, sizeof head, "X%08X,", static_cast<unsigned>(x->len));
    current += head;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < x->len; i++) {
      current += digits[x->buf[i] >> 4];
      current += digits[x->buf[i] & 0xf];
    }
  }
  if (!current.empty())
    strings.push_back(current);
  return strings;
}

// ---------------------------------------------------------------------
// Encoding the actions.

namespace {

// Encodes one item of a collect action into COLLECT. *PP moves past the item only on success; when
// parsing or encoding raises, it is left alone.
void encode_collect_item(const char **pp, tracepoint *t, collect_list *collect, int frame_reg,
                         LONGEST frame_offset)
{
  const char *p = *pp;
  // Just four characters are compared, ignoring case, so "$regs" and "$REG" both match. The three
  // group names must be tested before the expression parser sees them.
  if (strncasecmp("$reg", p, 4) == 0) {
    for (int i = 0; i < kivarch_num_regs(current_kivarch); i++)
      collection_add_register(collect, static_cast<unsigned>(i));
    *pp = trace_item_end(p);
    return;
  }
  if (strncasecmp("$arg", p, 4) == 0) {
    collection_add_block_symbols(collect, t->address, frame_reg, frame_offset, 'A');
    *pp = trace_item_end(p);
    return;
  }
  if (strncasecmp("$loc", p, 4) == 0) {
    collection_add_block_symbols(collect, t->address, frame_reg, frame_offset, 'L');
    *pp = trace_item_end(p);
    return;
  }
  // Names are looked up in the block at the tracepoint's address, not where the user is stopped.
  // The final 1 makes the parser stop at a top-level comma, which leaves the next item to the
  // caller.
  expression *exp = parse_exp_1(&p, block_for_pc(t->address), 1);
  cleanup *old = make_cleanup(free_expression_cleanup, exp);
  // Looks at the outermost operator only: a bare register is collected directly, while a register
  // inside a larger expression takes the bytecode path.
  switch (exp->elts[0].opcode) {
  case OP_REGISTER:
    if (info_verbose)
      printf_filtered("OP_REGISTER: ");
    {
      int reg = agent_register_number(static_cast<int>(exp->elts[1].longconst));
      if (reg < 0)
        error("Unsupported operator in expression.");
      collection_add_register(collect, static_cast<unsigned>(reg));
    }
    break;
  // The address is computed now, while encoding, so the agent gets a fixed absolute range and
  // evaluates nothing at the hit.
  case UNOP_MEMVAL: {
    value *v = evaluate_expression(exp);
    type *t2 = check_typedef(exp->elts[1].type);
    collection_add_memrange(collect, -1, VALUE_ADDRESS(v) + VALUE_OFFSET(v), TYPE_LENGTH(t2));
    break;
  }
  case OP_VAR_VALUE:
    collection_add_symbol(collect, exp->elts[2].symbol, t->address, frame_reg, frame_offset);
    break;
  default: add_checked_expression(collect, gen_trace_for_expr(t->address, exp)); break;
  }
  do_cleanups(old);
  *pp = p;
}

} // namespace

// Fills the two shared lists from T's action lines and returns them as strings. The previous
// tracepoint's contents are dropped first; an error part way leaves the lists partly filled, which
// the next call clears.
void encode_tracepoint_actions(tracepoint *t, std::vector<std::string> *tdp_actions,
                               std::vector<std::string> *stepping_actions)
{
  collection_clear(&tracepoint_list);
  collection_clear(&stepping_list);
  tdp_actions->clear();
  stepping_actions->clear();

  // The frame register and offset are those at the tracepoint's address; they serve all the
  // frame-relative symbols of its actions.
  int frame_reg = 0;
  LONGEST frame_offset = 0;
  kivarch_virtual_frame_pointer(current_kivarch, t->address, &frame_reg, &frame_offset);

  collect_list *collect = &tracepoint_list;
  for (const std::string &line : t->actions) {
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
    // P is moved along the line by the command lookup, so it works on a copy and T's stored
    // actions stay unchanged for the next run.
    std::string copy = line;
    char *p = const_cast<char *>(skip_white(&copy[0]));
    if (*p == '#')
      continue;
    // Keeps the start of the line for the error message, as lookup_cmd advances P to the
    // arguments.
    char *word = p;
    cmd_entry *c = lookup_cmd(&p, cmdlist, "", -1, 1);
    if (c == nullptr)
      error("Bad action list item: %s", word);
    int kind = trace_action_command_kind(c);
    if (kind == TRACE_ACTION_COLLECT) {
      const char *q = p;
      // Handles a comma-separated list: each pass skips the comma left by the one before, encodes
      // one item and goes on while another comma follows.
      do {
        QUIT;
        if (*q == ',')
          q++;
        q = skip_white(q);
        encode_collect_item(&q, t, collect, frame_reg, frame_offset);
        q = skip_white(q);
      } while (*q == ',');
    } else if (kind == TRACE_ACTION_STEPPING)
      collect = &stepping_list;
    else if (kind == TRACE_ACTION_END) {
      // The first end after a stepping action returns to the hit list; an end outside stepping
      // finishes the actions, and later lines are ignored.
      if (collect == &stepping_list)
        collect = &tracepoint_list;
      else
        break;
    }
  }
  // Must follow the last action, since ranges from different lines can overlap, and come before
  // the strings are made.
  memrange_sort_and_merge(&tracepoint_list);
  memrange_sort_and_merge(&stepping_list);
  *tdp_actions = collection_to_packets(&tracepoint_list);
  *stepping_actions = collection_to_packets(&stepping_list);
}

std::vector<std::string> tracepoint_definition_packets(tracepoint *t)
{
  std::vector<std::string> hit, stepping;
  if (!t->actions.empty())
    encode_tracepoint_actions(t, &hit, &stepping);
  std::vector<std::string> packets;
  char buf[128];
  // Tracepoint 2 at 0x8000, enabled, with zero step and pass counts, gives
  // "QTDP:2:00008000:E:0:0".
  snprintf(buf, sizeof buf, "QTDP:%x:%08lx:%c:%lx:%x", t->number,
           static_cast<unsigned long>(t->address), t->enabled ? 'E' : 'D',
           static_cast<unsigned long>(t->step_count), static_cast<unsigned>(t->pass_count));
  std::string first = buf;
  // A trailing "-" says that another packet for this tracepoint follows, so the last one must go
  // without it. With no actions the first packet is also the last.
  if (!hit.empty() || !stepping.empty())
    first += "-";
  packets.push_back(first);
  snprintf(buf, sizeof buf, "QTDP:-%x:%08lx:", t->number, static_cast<unsigned long>(t->address));
  for (size_t i = 0; i < hit.size(); i++) {
    std::string p = buf + hit[i];
    if (i + 1 < hit.size() || !stepping.empty())
      p += "-";
    packets.push_back(p);
  }
  for (size_t i = 0; i < stepping.size(); i++) {
    // "S" marks where the stepping strings begin and is put on the first of them alone. With one
    // hit string and two stepping strings, four packets result and the first three end in "-".
    std::string p = std::string(buf) + (i == 0 ? "S" : "") + stepping[i];
    if (i + 1 < stepping.size())
      p += "-";
    packets.push_back(p);
  }
  return packets;
}

// ---------------------------------------------------------------------
// The commands.

namespace {

void require_remote(void)
{
  if (!remote_target_in_use())
    error("Trace can only be run on remote targets.");
}

void send_readonly_ranges(void)
{
  if (exec_kox == nullptr)
    return;
  std::string packet = "QTro";
  bool any = false;
  for (kox_section *s = exec_kox->sections; s != nullptr; s = s->next) {
    // A section must be both loaded and read-only; writable data can change during the run and is
    // left out.
    if ((s->flags & KOX_SEC_LOADED) == 0 || (s->flags & KOX_SEC_READ_ONLY) == 0)
      continue;
    char range[32];
    snprintf(range, sizeof range, ":%08lx,%08lx", static_cast<unsigned long>(s->vma),
             static_cast<unsigned long>(s->vma + s->size));
    packet += range;
    any = true;
  }
  // With no range to report, nothing is sent.
  if (!any)
    return;
  std::vector<char> buf(TRACE_PACKET_BUFFER_SIZE);
  putpkt(packet.c_str());
  // The reply must be read, or the next request would take it for its own. Its content is ignored,
  // so a target that does not know this packet can still start the run.
  getpkt(buf.data(), static_cast<long>(buf.size()), 0);
}

} // namespace

// The order matters: initialise the target, define the tracepoints, report read-only ranges, then
// start. The local frame selection and the running flag change after the target accepts the start,
// so a failure before that leaves them untouched.
void tstart_command(char *, int from_tty)
{
  // Keeps an empty input line from starting the run a second time.
  dont_repeat();
  require_remote();
  if (trace_exchange("QTinit") != "OK")
    error("Target does not support this command.");
  for (tracepoint *t = tracepoint_chain; t != nullptr; t = t->next) {
    std::vector<std::string> packets = tracepoint_definition_packets(t);
    for (size_t i = 0; i < packets.size(); i++) {
      // A refusal of the first packet is reported as missing tracepoint support; a later one means
      // that the actions were rejected.
      if (trace_exchange(packets[i]) != "OK")
        error(i == 0 ? "Target does not support tracepoints."
                     : "Error on target while setting tracepoints.");
    }
  }
  send_readonly_ranges();
  std::string reply = trace_exchange("QTStart");
  if (reply != "OK")
    error("Bogus reply from target: %s", reply.c_str());
  reset_traceframe_state();
  trace_running_p = 1;
  if (deprecated_trace_start_stop_hook != nullptr)
    deprecated_trace_start_stop_hook(1, from_tty);
}

void tstop_command(char *, int from_tty)
{
  require_remote();
  std::string reply = trace_exchange("QTStop");
  if (reply != "OK")
    error("Bogus reply from target: %s", reply.c_str());
  // Cleared before the hook is called, so the hook already sees the run as stopped.
  trace_running_p = 0;
  if (deprecated_trace_start_stop_hook != nullptr)
    deprecated_trace_start_stop_hook(0, from_tty);
}

void tstatus_command(char *, int)
{
  require_remote();
  std::string reply = trace_exchange("qTStatus");
  // "T0" and "T1" are accepted, with or without further text after them. The length test comes
  // first because both characters are read.
  if (reply.size() >= 2 && reply[0] == 'T' && (reply[1] == '0' || reply[1] == '1'))
    trace_running_p = reply[1] == '1';
  else
    error("Bogus reply from target: %s", reply.c_str());
}

void _initialize_trace_run(void)
{
  collection_clear(&tracepoint_list);
  collection_clear(&stepping_list);
  // Sets aside room without adding entries; the lists stay empty and can grow past 128 ranges.
  tracepoint_list.ranges.reserve(128);
  stepping_list.ranges.reserve(128);
  add_com("tstart", class_trace, tstart_command, "Start trace data collection.");
  add_com("tstop", class_trace, tstop_command, "Stop trace data collection.");
  add_com("tstatus", class_trace, tstatus_command,
          "Display the status of the current trace data collection.");
}
