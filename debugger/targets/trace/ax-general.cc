// Agent expressions: the bytecode buffer, the emitters, the listing and
// the static analysis.
#include "debugger/targets/trace/ax.h"

#include <cstring>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valprint.h"
#include "utility/xmalloc.h"

// The opcode table.  The codes and names are what a remote agent decodes,
// so they are part of the wire format.
const aop_map_entry aop_map[] = {
    {0, "", 0, 0, 0, 0},
    {aop_float, "float", 0, 0, 0, 0},
    {aop_add, "add", 0, 0, 2, 1},
    {aop_sub, "sub", 0, 0, 2, 1},
    {aop_mul, "mul", 0, 0, 2, 1},
    {aop_div_signed, "div_signed", 0, 0, 2, 1},
    {aop_div_unsigned, "div_unsigned", 0, 0, 2, 1},
    {aop_rem_signed, "rem_signed", 0, 0, 2, 1},
    {aop_rem_unsigned, "rem_unsigned", 0, 0, 2, 1},
    {aop_lsh, "lsh", 0, 0, 2, 1},
    {aop_rsh_signed, "rsh_signed", 0, 0, 2, 1},
    {aop_rsh_unsigned, "rsh_unsigned", 0, 0, 2, 1},
    {aop_trace, "trace", 0, 0, 2, 0},
    {aop_trace_quick, "trace_quick", 1, 0, 1, 1},
    {aop_log_not, "log_not", 0, 0, 1, 1},
    {aop_bit_and, "bit_and", 0, 0, 2, 1},
    {aop_bit_or, "bit_or", 0, 0, 2, 1},
    {aop_bit_xor, "bit_xor", 0, 0, 2, 1},
    {aop_bit_not, "bit_not", 0, 0, 1, 1},
    {aop_equal, "equal", 0, 0, 2, 1},
    {aop_less_signed, "less_signed", 0, 0, 2, 1},
    {aop_less_unsigned, "less_unsigned", 0, 0, 2, 1},
    {aop_ext, "ext", 1, 0, 1, 1},
    {aop_ref8, "ref8", 0, 8, 1, 1},
    {aop_ref16, "ref16", 0, 16, 1, 1},
    {aop_ref32, "ref32", 0, 32, 1, 1},
    {aop_ref64, "ref64", 0, 64, 1, 1},
    {aop_ref_float, "ref_float", 0, 0, 1, 1},
    {aop_ref_double, "ref_double", 0, 0, 1, 1},
    {aop_ref_long_double, "ref_long_double", 0, 0, 1, 1},
    {aop_l_to_d, "l_to_d", 0, 0, 1, 1},
    {aop_d_to_l, "d_to_l", 0, 0, 1, 1},
    {aop_if_goto, "if_goto", 2, 0, 1, 0},
    {aop_goto, "goto", 2, 0, 0, 0},
    {aop_const8, "const8", 1, 8, 0, 1},
    {aop_const16, "const16", 2, 16, 0, 1},
    {aop_const32, "const32", 4, 32, 0, 1},
    {aop_const64, "const64", 8, 64, 0, 1},
    {aop_reg, "reg", 2, 0, 0, 1},
    {aop_end, "end", 0, 0, 0, 0},
    {aop_dup, "dup", 0, 0, 1, 2},
    {aop_pop, "pop", 0, 0, 1, 0},
    {aop_zero_ext, "zero_ext", 1, 0, 1, 1},
    {aop_swap, "swap", 0, 0, 2, 2},
    {0, "", 0, 0, 0, 0},
    {0, "", 0, 0, 0, 0},
    {0, "", 0, 0, 0, 0},
    {0, "", 0, 0, 0, 0},
    {aop_trace16, "trace16", 2, 0, 1, 1},
};

namespace {

// The row of OP, or null for an invalid opcode.
const aop_map_entry *op_row(int op)
{
  // The table is indexed by opcode, so gaps in the codes need filler rows; the empty name of a
  // filler row is what marks its code as invalid here.
  if (op < 0 || op >= aop_last || aop_map[op].name[0] == '\0')
    return nullptr;
  return &aop_map[op];
}

// Adapts free_agent_expr to the void pointer callback that make_cleanup takes.
void free_agent_expr_cleanup(void *x)
{
  free_agent_expr(static_cast<agent_expr *>(x));
}

} // namespace

// Capacity starts at one byte, not zero, because ax_reserve grows the buffer by doubling. The
// caller owns the result and releases it with free_agent_expr, directly or through a cleanup.
agent_expr *new_agent_expr(CORE_ADDR scope)
{
  agent_expr *x = static_cast<agent_expr *>(xmalloc(sizeof *x));
  x->len = 0;
  x->size = 1;
  x->buf = static_cast<unsigned char *>(xmalloc(x->size));
  x->scope = scope;
  return x;
}

void free_agent_expr(agent_expr *x)
{
  if (x == nullptr)
    return;
  xfree(x->buf);
  xfree(x);
}

// Running the returned cleanup frees X; discarding it leaves X with whoever holds the pointer.
// Translators rely on that to free a half-built buffer when error() unwinds.
cleanup *make_cleanup_free_agent_expr(agent_expr *x)
{
  return make_cleanup(free_agent_expr_cleanup, x);
}

// Guarantees room for N more bytes but leaves len alone; the emitter writes and then advances len.
// The buffer may move, so positions in the code must be kept as offsets, not pointers.
void ax_reserve(agent_expr *x, int n)
{
  if (x->len + n > x->size) {
    x->size *= 2;
    // Doubling may still be too little for a small buffer: size 1, len 0 and n 3 gives 2, so the
    // size becomes 0 + 3 + 10 = 13.
    if (x->size < x->len + n)
      x->size = x->len + n + 10;
    x->buf = static_cast<unsigned char *>(xrealloc(x->buf, x->size));
  }
}

void ax_put_big_endian(agent_expr *x, LONGEST val, int n)
{
  ax_reserve(x, n);
  ULONGEST v = static_cast<ULONGEST>(val);
  // Fills from the last byte back, taking the low byte each time: 0x1234 with n 2 stores 0x34 at
  // len + 1, then 0x12 at len.
  for (int i = n - 1; i >= 0; i--) {
    x->buf[x->len + i] = static_cast<unsigned char>(v & 0xff);
    v >>= 8;
  }
  x->len += n;
}

// Reads N bytes at offset O, most significant first, without sign extension: the single byte 0xff
// reads as 255. Only an eight-byte operand can come back negative. A read past len is an error.
LONGEST read_const(const agent_expr *x, int o, int n)
{
  if (n <= 0)
    return 0;
  if (o < 0 || o + n > x->len)
    error("KIV bug: ax-general (read_const): incomplete constant");
  ULONGEST accum = 0;
  for (int i = 0; i < n; i++)
    accum = (accum << 8) | x->buf[o + i];
  return static_cast<LONGEST>(accum);
}

void ax_simple(agent_expr *x, int op)
{
  ax_reserve(x, 1);
  x->buf[x->len++] = static_cast<unsigned char>(op);
}

// The bit count travels as a one-byte operand, hence the limit of 255; a larger count would be cut
// to its low byte.
void generic_ext(agent_expr *x, int op, int n)
{
  if (n < 0 || n > 255)
    error("KIV bug: ax-general (generic_ext): bit count out of range");
  ax_reserve(x, 2);
  x->buf[x->len++] = static_cast<unsigned char>(op);
  x->buf[x->len++] = static_cast<unsigned char>(n);
}

void ax_ext(agent_expr *x, int n)
{
  generic_ext(x, aop_ext, n);
}

void ax_zero_ext(agent_expr *x, int n)
{
  generic_ext(x, aop_zero_ext, n);
}

void ax_trace_quick(agent_expr *x, int n)
{
  // The size operand is one byte, so 256 would be stored as 0; it is refused instead.
  if (n < 0 || n > 255)
    error("KIV bug: ax-general (ax_trace_quick): size out of range for trace_quick");
  ax_reserve(x, 2);
  x->buf[x->len++] = aop_trace_quick;
  x->buf[x->len++] = static_cast<unsigned char>(n);
}

// Emits a jump with a placeholder target and returns the offset of its two operand bytes, for
// ax_label to fill in once the target is known. With len 10 the opcode goes to 10 and the result
// is 11.
int ax_goto(agent_expr *x, int op)
{
  ax_reserve(x, 3);
  x->buf[x->len + 0] = static_cast<unsigned char>(op);
  x->buf[x->len + 1] = 0xff;
  x->buf[x->len + 2] = 0xff;
  x->len += 3;
  return x->len - 2;
}

void ax_label(agent_expr *x, int patch, int target)
{
  // 0xffff is refused because ax_goto uses it as the placeholder. Whether the target lies inside
  // the code and starts an instruction is left to ax_reqs.
  if (target < 0 || target >= 0xffff)
    error("KIV bug: ax-general (ax_label): label target out of range");
  if (patch < 0 || patch + 2 > x->len)
    error("KIV bug: ax-general (ax_label): label target out of range");
  x->buf[patch] = static_cast<unsigned char>((target >> 8) & 0xff);
  x->buf[patch + 1] = static_cast<unsigned char>(target & 0xff);
}

// Picks the shortest constant opcode that holds L. 200 fits const8 with no extension, 300 needs
// const16, and -200 becomes const16 followed by ext 16.
void ax_const_l(agent_expr *x, LONGEST l)
{
  static const int ops[] = {aop_const8, aop_const16, aop_const32};
  int size = 64;
  int op = aop_const64;
  for (int i = 0; i < 3; i++) {
    int width = 8 << i;
    // A non-negative constant may use the whole unsigned range; a
    // negative one must fit the signed range and is extended back.
    LONGEST lo = -(static_cast<LONGEST>(1) << (width - 1));
    LONGEST hi = static_cast<LONGEST>(1) << width;
    if (lo <= l && l < hi) {
      size = width;
      op = ops[i];
      break;
    }
  }
  ax_simple(x, op);
  ax_put_big_endian(x, l, size / 8);
  // The constant opcodes push their operand zero-extended, so a negative value sent in fewer than
  // 64 bits needs its sign restored: -1 is const8 255, then ext 8.
  if (size < 64 && l < 0)
    ax_ext(x, size);
}

void ax_const_d(agent_expr *, double)
{
  error("KIV bug: ax-general (ax_const_d): floating point not supported yet");
}

void ax_reg(agent_expr *x, int reg)
{
  // The register number is a two-byte operand, high byte first.
  if (reg < 0 || reg > 0xffff)
    error("KIV bug: ax-general (ax_reg): register number out of range");
  ax_reserve(x, 3);
  x->buf[x->len + 0] = aop_reg;
  x->buf[x->len + 1] = static_cast<unsigned char>((reg >> 8) & 0xff);
  x->buf[x->len + 2] = static_cast<unsigned char>(reg & 0xff);
  x->len += 3;
}

void ax_print(ui_file *f, const agent_expr *x)
{
  for (int i = 0; i < x->len;) {
    int op = x->buf[i];
    const aop_map_entry *row = op_row(op);
    if (row == nullptr) {
      fprintf_filtered(f, "%3d  <bad opcode %02x>\n", i, op);
      // The length of an unknown instruction can't be known, so the listing moves on one byte and
      // tries again there.
      i++;
      continue;
    }
    if (i + 1 + row->op_size > x->len) {
      fprintf_filtered(f, "%3d  <incomplete opcode %s>\n", i, row->name);
      break;
    }
    fprintf_filtered(f, "%3d  %s", i, row->name);
    if (row->op_size > 0) {
      fputs_filtered(" ", f);
      print_longest(f, 'd', 0, read_const(x, i + 1, row->op_size));
    }
    fprintf_filtered(f, "\n");
    i += 1 + row->op_size;
  }
}

// Scans the code once in address order, simulating only the stack height. On a flaw it returns at
// once, with reg_mask still null and the heights covering only the part scanned.
void ax_reqs(const agent_expr *ax, ax_requirements *reqs)
{
  const int len = ax->len;
  std::vector<char> targets(len > 0 ? len : 1, 0);
  std::vector<char> boundary(len > 0 ? len : 1, 0);
  std::vector<int> heights(len > 0 ? len : 1, 0);
  std::vector<unsigned char> mask(1, 0);
  int height = 0;

  reqs->flaw = agent_flaw_none;
  reqs->final_height = 0;
  reqs->max_height = 0;
  reqs->min_height = 0;
  reqs->max_data_size = 0;
  reqs->reg_mask_len = 0;
  reqs->reg_mask = nullptr;

  auto fail = [&](int flaw) { reqs->flaw = flaw; };

  int i = 0;
  while (i < len) {
    const aop_map_entry *op = op_row(ax->buf[i]);
    if (op == nullptr)
      return fail(agent_flaw_bad_instruction);
    if (i + 1 + op->op_size > len)
      return fail(agent_flaw_incomplete_instruction);
    // Falling into an instruction that an earlier jump targets must give the height that the jump
    // recorded.
    if (targets[i] && heights[i] != height)
      return fail(agent_flaw_height_mismatch);
    boundary[i] = 1;
    heights[i] = height;

    // Operands come off before results go on, so min_height shows how far below its starting point
    // the code reaches: an add as first instruction gives -2, then a height of -1.
    height -= op->consumed;
    if (height < reqs->min_height)
      reqs->min_height = height;
    height += op->produced;
    if (height > reqs->max_height)
      reqs->max_height = height;
    if (op->data_size > reqs->max_data_size)
      reqs->max_data_size = op->data_size;

    if (op->op == aop_goto || op->op == aop_if_goto) {
      int target = static_cast<int>(read_const(ax, i + 1, 2));
      if (target < 0 || target >= len)
        return fail(agent_flaw_bad_jump);
      if (targets[target]) {
        if (heights[target] != height)
          return fail(agent_flaw_height_mismatch);
      } else {
        targets[target] = 1;
        // The height is taken after the jump's own effect, so an if_goto has already popped its
        // condition.
        heights[target] = height;
      }
    }

    // After an unconditional jump, the next instruction is reached only
    // by a jump to it.
    if (op->op == aop_goto && i + 3 < len) {
      // Only jumps met earlier in the scan count here, because they alone have recorded a height
      // to resume with.
      if (!targets[i + 3])
        return fail(agent_flaw_hole);
      height = heights[i + 3];
    }

    if (op->op == aop_reg) {
      int reg = static_cast<int>(read_const(ax, i + 1, 2));
      // One bit per register, low bit first: register 10 sets bit 2 of byte 1, and the mask grows
      // to two bytes.
      size_t byte = static_cast<size_t>(reg / 8);
      if (byte >= mask.size())
        mask.resize(byte + 1, 0);
      mask[byte] |= static_cast<unsigned char>(1 << (reg % 8));
    }
    i += 1 + op->op_size;
  }

  // Forward jumps can be checked only once all the code has been decoded; this catches a target
  // inside another instruction's operand.
  for (i = 0; i < len; i++)
    if (targets[i] && !boundary[i])
      return fail(agent_flaw_bad_jump);

  reqs->final_height = height;
  reqs->reg_mask_len = static_cast<int>(mask.size());
  // The mask is allocated with xmalloc and belongs to the caller. It has at least one byte even
  // when no register is used.
  reqs->reg_mask = static_cast<unsigned char *>(xmalloc(mask.size()));
  memcpy(reqs->reg_mask, mask.data(), mask.size());
}
