// The DWARF expression machine.

#include "debugger/symbols/readers/dwarf2/dwarf2expr.h"

#include <cstdlib>
#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "kox/dwarf2-consts.h"

namespace {

constexpr unsigned DW_OP_GNU_push_tls_address = 0xe0;

// Whole bytes in an address of the current architecture, so 32 bits give 4. It is worked out on
// each call and so follows current_kivarch if that changes.
int addr_size(void)
{
  return kivarch_addr_bit(current_kivarch) / 8;
}

bool big_endian(void)
{
  return kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
}

// The LEN bytes at BUF as an unsigned number in the target's byte order.
ULONGEST extract_unsigned(const unsigned char *buf, int len)
{
  // Starting from the most significant byte, each step shifts the total up by 8 bits and adds the
  // next byte. Little-endian bytes 34 12 are walked from the end, giving 0x12 and then 0x1234.
  ULONGEST v = 0;
  if (big_endian())
    for (int i = 0; i < len; i++)
      v = (v << 8) | buf[i];
  else
    for (int i = len - 1; i >= 0; i--)
      v = (v << 8) | buf[i];
  return v;
}

// Checks that the LEN operand bytes of OP fit before END.
void need_operand(const unsigned char *op_ptr, const unsigned char *end, size_t len, const char *op)
{
  // The pointer order is tested first, because a negative difference cast to size_t would become
  // huge and pass the length test.
  if (op_ptr > end || static_cast<size_t>(end - op_ptr) < len)
    error("%s: Corrupted DWARF expression.", op);
}

// Names used in the error texts of fixed_operand and branch. An opcode not listed here gets the
// general wording.
const char *fixed_op_name(unsigned op)
{
  switch (op) {
  case DW_OP_const1u: return "DW_OP_const1u";
  case DW_OP_const1s: return "DW_OP_const1s";
  case DW_OP_const2u: return "DW_OP_const2u";
  case DW_OP_const2s: return "DW_OP_const2s";
  case DW_OP_const4u: return "DW_OP_const4u";
  case DW_OP_const4s: return "DW_OP_const4s";
  case DW_OP_const8u: return "DW_OP_const8u";
  case DW_OP_const8s: return "DW_OP_const8s";
  case DW_OP_pick: return "DW_OP_pick";
  case DW_OP_deref_size: return "DW_OP_deref_size";
  case DW_OP_skip: return "DW_OP_skip";
  case DW_OP_bra: return "DW_OP_bra";
  default: return "dwarf expression";
  }
}

// A fixed-size operand of LEN bytes, zero- or sign-extended.
ULONGEST fixed_operand(const unsigned char **op_ptr, const unsigned char *end, int len,
                       bool is_signed, unsigned op)
{
  need_operand(*op_ptr, end, len, fixed_op_name(op));
  ULONGEST v = extract_unsigned(*op_ptr, len);
  *op_ptr += len;
  // Flipping the sign bit and then subtracting it copies it into the higher bits. For the one-byte
  // operand 0xfe, sign is 0x80, the flip gives 0x7e, and 0x7e - 0x80 is -2. An operand of 8 bytes
  // already fills the result.
  if (is_signed && len < 8) {
    ULONGEST sign = ULONGEST(1) << (len * 8 - 1);
    v = (v ^ sign) - sign;
  }
  return v;
}

// The signed 32-bit view of a stack value.
int32_t as_signed(CORE_ADDR v)
{
  return static_cast<int32_t>(v);
}

// T is the value that was on top of the stack and S the one beneath it, so order matters: pushing
// 10 and then 3 before DW_OP_minus gives 7. Comparisons yield 1 or 0, which DW_OP_bra can test.
CORE_ADDR binop(unsigned op, CORE_ADDR s, CORE_ADDR t)
{
  switch (op) {
  case DW_OP_and: return s & t;
  case DW_OP_div:
    if (t == 0)
      error("Division by zero");
    return s / t;
  case DW_OP_minus: return s - t;
  case DW_OP_mod:
    if (t == 0)
      error("Division by zero");
    return s % t;
  case DW_OP_mul: return s * t;
  case DW_OP_or: return s | t;
  case DW_OP_plus: return s + t;
  // Counts of 32 or more are answered with 0 directly, since C++ leaves a shift by the operand's
  // width or more undefined.
  case DW_OP_shl: return t >= 32 ? 0 : s << t;
  case DW_OP_shr: return t >= 32 ? 0 : s >> t;
  case DW_OP_shra:
    // The sign bit is copied in; a shift by the width or more leaves only
    // copies of it.
    return static_cast<CORE_ADDR>(as_signed(s) >> (t >= 32 ? 31 : t));
  case DW_OP_xor: return s ^ t;
  case DW_OP_eq: return s == t;
  case DW_OP_ge: return s >= t;
  case DW_OP_gt: return s > t;
  case DW_OP_le: return s <= t;
  case DW_OP_lt: return s < t;
  case DW_OP_ne: return s != t;
  default: internal_error(__FILE__, __LINE__, "Can't be reached.");
  }
}

// Appends one piece, growing the array by a single entry. The array may move, so pointers into
// ctx->pieces do not survive this call.
void add_piece(dwarf_expr_context *ctx, int in_reg, CORE_ADDR value, ULONGEST size)
{
  ctx->pieces = static_cast<dwarf_expr_piece *>(
      xrealloc(ctx->pieces, (ctx->num_pieces + 1) * sizeof(dwarf_expr_piece)));
  dwarf_expr_piece &p = ctx->pieces[ctx->num_pieces++];
  p.in_reg = in_reg;
  p.value = value;
  p.size = size;
}

// Makes room for NEED more values, with 10 spare so that not each push reallocates. With 10 of 10
// slots used and one needed, the new size is 21.
void grow_stack(dwarf_expr_context *ctx, int need)
{
  if (ctx->stack_len + need > ctx->stack_allocated) {
    int newlen = ctx->stack_len + need + 10;
    ctx->stack = static_cast<CORE_ADDR *>(xrealloc(ctx->stack, newlen * sizeof(CORE_ADDR)));
    ctx->stack_allocated = newlen;
  }
}

// A branch from OP_PTR by OFFSET bytes; it must land inside [START, END].
const unsigned char *branch(const unsigned char *start, const unsigned char *op_ptr,
                            const unsigned char *end, LONGEST offset, unsigned op)
{
  // The offset counts from the byte after the branch operand. A three-byte branch at the start
  // with offset -3 gives target 0, the branch itself. A target equal to the length is allowed and
  // ends the loop in execute.
  LONGEST target = (op_ptr - start) + offset;
  if (target < 0 || target > end - start)
    error("%s: branch to offset %lld lies outside the expression.", fixed_op_name(op),
          static_cast<long long>(target));
  return start + target;
}

// Runs the operations in [START, END) on the context's stack. An operation that yields a value
// leaves it in result and reaches the push at the bottom of the loop; one that has already done
// its work on the stack or on op_ptr uses continue to skip that push. DW_OP_fbreg calls this
// function again on the same context.
void execute(dwarf_expr_context *ctx, const unsigned char *start, const unsigned char *end)
{
  const unsigned char *op_ptr = start;
  ctx->in_reg = 0;

  while (op_ptr < end) {
    // Backward branches can loop forever, so operations are counted. Nested frame-base runs draw
    // on the same count, because only dwarf_expr_eval resets it.
    if (++ctx->steps > DWARF_EXPR_MAX_STEPS)
      error("DWARF expression still running after %d operations.", DWARF_EXPR_MAX_STEPS);
    unsigned op = *op_ptr++;
    CORE_ADDR result;
    ULONGEST uoffset;
    LONGEST offset;

    if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
      result = op - DW_OP_lit0;
    } else if ((op >= DW_OP_reg0 && op <= DW_OP_reg31) || op == DW_OP_regx) {
      if (op == DW_OP_regx) {
        op_ptr = read_uleb128(op_ptr, end, &uoffset);
        result = static_cast<CORE_ADDR>(uoffset);
      } else {
        result = op - DW_OP_reg0;
      }
      // The value pushed here is a register number, not an address, and in_reg is what tells them
      // apart. Any later arithmetic would treat the number as data, so only the end or DW_OP_piece
      // may follow.
      if (op_ptr != end && *op_ptr != DW_OP_piece)
        error("DWARF-2 expression error: DW_OP_reg operations must be used either alone or in "
              "conjuction with DW_OP_piece.");
      ctx->in_reg = 1;
    } else if (op >= DW_OP_breg0 && op <= DW_OP_breg31) {
      op_ptr = read_sleb128(op_ptr, end, &offset);
      if (!ctx->read_reg)
        error("No registers to read for DW_OP_breg%u.", op - DW_OP_breg0);
      result = ctx->read_reg(ctx->baton, op - DW_OP_breg0) + static_cast<CORE_ADDR>(offset);
    } else {
      switch (op) {
      case DW_OP_addr: {
        int bytes_read;
        result = dwarf2_read_address(op_ptr, end, &bytes_read);
        op_ptr += bytes_read;
        break;
      }
      case DW_OP_const1u:
      case DW_OP_const1s:
      case DW_OP_const2u:
      case DW_OP_const2s:
      case DW_OP_const4u:
      case DW_OP_const4s:
      case DW_OP_const8u:
      case DW_OP_const8s: {
        // The opcodes run in unsigned and signed pairs of doubling size. DW_OP_const4s is 5 past
        // DW_OP_const1u: 5 / 2 is 2, so the length is 1 << 2 = 4, and the odd remainder marks it
        // signed.
        int len = 1 << ((op - DW_OP_const1u) / 2);
        bool is_signed = (op - DW_OP_const1u) % 2 == 1;
        result = static_cast<CORE_ADDR>(fixed_operand(&op_ptr, end, len, is_signed, op));
        break;
      }
      case DW_OP_constu:
        op_ptr = read_uleb128(op_ptr, end, &uoffset);
        result = static_cast<CORE_ADDR>(uoffset);
        break;
      case DW_OP_consts:
        op_ptr = read_sleb128(op_ptr, end, &offset);
        result = static_cast<CORE_ADDR>(offset);
        break;
      case DW_OP_dup: result = dwarf_expr_fetch(ctx, 0); break;
      case DW_OP_drop: dwarf_expr_pop(ctx); continue;
      case DW_OP_over: result = dwarf_expr_fetch(ctx, 1); break;
      case DW_OP_pick:
        result = dwarf_expr_fetch(ctx, static_cast<int>(fixed_operand(&op_ptr, end, 1, false, op)));
        break;
      case DW_OP_rot: {
        // The slots below are indexed directly, without the checks in dwarf_expr_fetch, so the
        // depth must be tested first.
        if (ctx->stack_len < 3)
          error("Not enough elements for DW_OP_rot. Need 3, have %d\n", ctx->stack_len);
        CORE_ADDR *s = ctx->stack + ctx->stack_len;
        // The top value moves to third place and the two below it move up: 1 2 3, with 3 on top,
        // becomes 3 1 2.
        CORE_ADDR t = s[-1];
        s[-1] = s[-2];
        s[-2] = s[-3];
        s[-3] = t;
        continue;
      }
      case DW_OP_deref:
      case DW_OP_deref_size: {
        int size = addr_size();
        if (op == DW_OP_deref_size) {
          size = static_cast<int>(fixed_operand(&op_ptr, end, 1, false, op));
          // For addresses of up to 8 bytes this limit also keeps the read within buf.
          if (size > addr_size())
            error("DW_OP_deref_size: size %d is larger than an address (%d).", size, addr_size());
        }
        CORE_ADDR addr = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        if (!ctx->read_mem)
          error("No memory to read for DW_OP_deref.");
        unsigned char buf[8] = {};
        ctx->read_mem(ctx->baton, buf, addr, size);
        result = static_cast<CORE_ADDR>(extract_unsigned(buf, size));
        break;
      }
      case DW_OP_abs:
      case DW_OP_neg:
      case DW_OP_not:
      case DW_OP_plus_uconst:
        result = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        if (op == DW_OP_abs)
          result = as_signed(result) < 0 ? 0u - result : result;
        else if (op == DW_OP_neg)
          result = 0u - result;
        else if (op == DW_OP_not)
          result = ~result;
        else {
          op_ptr = read_uleb128(op_ptr, end, &uoffset);
          result += static_cast<CORE_ADDR>(uoffset);
        }
        break;
      case DW_OP_and:
      case DW_OP_div:
      case DW_OP_minus:
      case DW_OP_mod:
      case DW_OP_mul:
      case DW_OP_or:
      case DW_OP_plus:
      case DW_OP_shl:
      case DW_OP_shr:
      case DW_OP_shra:
      case DW_OP_xor:
      case DW_OP_eq:
      case DW_OP_ge:
      case DW_OP_gt:
      case DW_OP_le:
      case DW_OP_lt:
      case DW_OP_ne: {
        // The top of the stack is the right-hand operand, so it has to come off first.
        CORE_ADDR t = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        CORE_ADDR s = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        result = binop(op, s, t);
        break;
      }
      case DW_OP_skip:
        offset = static_cast<LONGEST>(fixed_operand(&op_ptr, end, 2, true, op));
        op_ptr = branch(start, op_ptr, end, offset, op);
        continue;
      case DW_OP_bra:
        offset = static_cast<LONGEST>(fixed_operand(&op_ptr, end, 2, true, op));
        // The operand has been consumed by now, so a zero condition simply carries on with the
        // next operation. The condition is popped whether or not the branch is taken.
        if (dwarf_expr_fetch(ctx, 0) != 0)
          op_ptr = branch(start, op_ptr, end, offset, op);
        dwarf_expr_pop(ctx);
        continue;
      case DW_OP_bregx: {
        op_ptr = read_uleb128(op_ptr, end, &uoffset);
        op_ptr = read_sleb128(op_ptr, end, &offset);
        if (!ctx->read_reg)
          error("No registers to read for DW_OP_bregx.");
        result =
            ctx->read_reg(ctx->baton, static_cast<int>(uoffset)) + static_cast<CORE_ADDR>(offset);
        break;
      }
      case DW_OP_fbreg: {
        op_ptr = read_sleb128(op_ptr, end, &offset);
        if (!ctx->get_frame_base)
          error("No frame base for DW_OP_fbreg.");
        // A frame-base expression may itself use DW_OP_fbreg, so the depth is bounded to stop
        // endless recursion.
        if (ctx->fbreg_depth >= DWARF_EXPR_MAX_FBREG_DEPTH)
          error("DW_OP_fbreg: frame-base expressions nested more than %d deep.",
                DWARF_EXPR_MAX_FBREG_DEPTH);
        const unsigned char *base = nullptr;
        size_t base_len = 0;
        ctx->get_frame_base(ctx->baton, &base, &base_len);
        // Remembers the depth so that whatever the frame-base expression leaves on the shared
        // stack can be dropped afterwards.
        int before = ctx->stack_len;
        ctx->fbreg_depth++;
        try {
          execute(ctx, base, base + base_len);
        } catch (...) {
          // The depth is restored on a throw too; otherwise each failed evaluation would use up a
          // level for later ones on this context.
          ctx->fbreg_depth--;
          throw;
        }
        ctx->fbreg_depth--;
        result = dwarf_expr_fetch(ctx, 0);
        // The frame base ended as a register, so result holds its number and the base address is
        // that register's content.
        if (ctx->in_reg) {
          if (!ctx->read_reg)
            error("No registers to read for DW_OP_fbreg.");
          result = ctx->read_reg(ctx->baton, static_cast<int>(result));
        }
        result += static_cast<CORE_ADDR>(offset);
        // Done only after the result has been fetched. Clearing in_reg makes the outer result
        // count as an address, even when the base came from a register.
        ctx->stack_len = before;
        ctx->in_reg = 0;
        break;
      }
      case DW_OP_piece: {
        op_ptr = read_uleb128(op_ptr, end, &uoffset);
        CORE_ADDR value = dwarf_expr_fetch(ctx, 0);
        // The piece records whether its value is a register number or not. The flag is then
        // cleared so that it does not carry over to the next piece.
        add_piece(ctx, ctx->in_reg, value, uoffset);
        dwarf_expr_pop(ctx);
        ctx->in_reg = 0;
        continue;
      }
      case DW_OP_nop: continue;
      case DW_OP_GNU_push_tls_address: {
        CORE_ADDR off = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        if (!ctx->get_tls_address)
          error("Cannot find thread-local variables on this target");
        result = ctx->get_tls_address(ctx->baton, off);
        break;
      }
      default: error("Unhandled dwarf expression opcode 0x%x", op);
      }
    }
    dwarf_expr_push(ctx, result);
  }
}

// Adapts free_dwarf_expr_context to the void pointer argument that make_cleanup passes.
void free_context_cleanup(void *arg)
{
  free_dwarf_expr_context(static_cast<dwarf_expr_context *>(arg));
}

} // namespace

// The zeroed context starts with no callbacks, no pieces and an empty stack. Callers fill in the
// callbacks their expressions need, as execute reports an error on reaching an operation whose
// callback is null. Release it with free_dwarf_expr_context.
dwarf_expr_context *new_dwarf_expr_context(void)
{
  dwarf_expr_context *ctx = static_cast<dwarf_expr_context *>(xcalloc(1, sizeof *ctx));
  ctx->stack_allocated = 10;
  ctx->stack = static_cast<CORE_ADDR *>(xmalloc(ctx->stack_allocated * sizeof(CORE_ADDR)));
  return ctx;
}

// Frees the stack and the pieces along with the context, so results must be copied out beforehand.
void free_dwarf_expr_context(dwarf_expr_context *ctx)
{
  xfree(ctx->stack);
  xfree(ctx->pieces);
  xfree(ctx);
}

cleanup *make_cleanup_free_dwarf_expr_context(dwarf_expr_context *ctx)
{
  return make_cleanup(free_context_cleanup, ctx);
}

// May move the stack, so pointers into ctx->stack must not be kept across a push.
void dwarf_expr_push(dwarf_expr_context *ctx, CORE_ADDR value)
{
  grow_stack(ctx, 1);
  ctx->stack[ctx->stack_len++] = value;
}

void dwarf_expr_pop(dwarf_expr_context *ctx)
{
  if (ctx->stack_len <= 0)
    error("dwarf expression stack underflow");
  ctx->stack_len--;
}

// Reads without popping. N counts down from the top, which is 0: with 3 values, N = 1 reads index
// 1 and N = 3 is an error.
CORE_ADDR dwarf_expr_fetch(dwarf_expr_context *ctx, int n)
{
  if (n < 0 || ctx->stack_len <= n)
    error("Asked for position %d of stack, stack only has %d elements on it\n", n, ctx->stack_len);
  return ctx->stack[ctx->stack_len - (1 + n)];
}

// Only the step count and, through execute, in_reg start afresh. Values already on the stack and
// pieces already collected stay, so a caller can push starting values first.
void dwarf_expr_eval(dwarf_expr_context *ctx, const unsigned char *addr, size_t len)
{
  ctx->steps = 0;
  execute(ctx, addr, addr + len);
}

// Each byte carries 7 bits, lowest group first, and its top bit says that another byte follows.
// The bytes 0x80 0x02 give 2 << 7 = 256. Returns the position after the number.
const unsigned char *read_uleb128(const unsigned char *buf, const unsigned char *end, ULONGEST *r)
{
  unsigned shift = 0;
  ULONGEST result = 0;
  while (true) {
    if (buf >= end)
      error("read_uleb128: Corrupted DWARF expression.");
    unsigned char byte = *buf++;
    // Groups from bit 64 upwards are dropped, but their bytes are still consumed, so the caller
    // resumes at the right place.
    if (shift < 64)
      result |= static_cast<ULONGEST>(byte & 0x7f) << shift;
    shift += 7;
    if ((byte & 0x80) == 0)
      break;
  }
  *r = result;
  return buf;
}

const unsigned char *read_sleb128(const unsigned char *buf, const unsigned char *end, LONGEST *r)
{
  unsigned shift = 0;
  ULONGEST result = 0;
  unsigned char byte;
  while (true) {
    if (buf >= end)
      error("read_sleb128: Corrupted DWARF expression.");
    byte = *buf++;
    if (shift < 64)
      result |= static_cast<ULONGEST>(byte & 0x7f) << shift;
    shift += 7;
    if ((byte & 0x80) == 0)
      break;
  }
  // Bit 0x40 of the last byte is the sign, and it is copied into all bits above those read. The
  // single byte 0x7e leaves shift at 7, and filling from bit 7 up gives -2. Once shift reaches 64
  // there is nothing left to fill.
  if (shift < 64 && (byte & 0x40))
    result |= ~ULONGEST(0) << shift;
  *r = static_cast<LONGEST>(result);
  return buf;
}

// Reads an address of the target's width and byte order, and reports that width so the caller can
// step past it.
CORE_ADDR dwarf2_read_address(const unsigned char *buf, const unsigned char *end, int *bytes_read)
{
  int size = addr_size();
  if (buf > end || end - buf < size)
    error("dwarf2_read_address: Corrupted DWARF expression.");
  *bytes_read = size;
  return static_cast<CORE_ADDR>(extract_unsigned(buf, size > 8 ? 8 : size));
}

// The unsigned integer type as wide as a target address. Widths other than 2, 4 or 8 bytes raise
// an internal error.
type *dwarf_expr_unsigned_address_type(void)
{
  switch (addr_size()) {
  case 2: return builtin_type_uint16;
  case 4: return builtin_type_uint32;
  case 8: return builtin_type_uint64;
  default: internal_error(__FILE__, __LINE__, "Unsupported address size.\n");
  }
}

// Signed counterpart of dwarf_expr_unsigned_address_type; the two must accept the same widths.
type *dwarf_expr_signed_address_type(void)
{
  switch (addr_size()) {
  case 2: return builtin_type_int16;
  case 4: return builtin_type_int32;
  case 8: return builtin_type_int64;
  default: internal_error(__FILE__, __LINE__, "Unsupported address size.\n");
  }
}
