// Locations known at read time: the value of a location expression that
// needs no running program (an address, a constant, simple arithmetic),
// computed while symbols are read.

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include "debugger/symbols/complaints.h"

// ---------------------------------------------------------------------------
// Locations known at read time.

// Bounded reads that report a short block instead of raising an error:
// the decoder runs inside other readers, and an error would unwind them.
static bool simple_fixed(const unsigned char *&p, const unsigned char *end, unsigned size,
                         int is_signed, uint64_t *v)
{
  if (static_cast<size_t>(end - p) < size)
    return false;
  *v = read_fixed(p, end, size, is_signed);
  p += size;
  return true;
}

static bool simple_leb(const unsigned char *&p, const unsigned char *end, bool is_signed,
                       uint64_t *v)
{
  const unsigned char *q = p;
  while (q < end && (*q & 0x80))
    q++;
  if (q >= end)
    return false;
  unsigned n;
  *v = is_signed ? static_cast<uint64_t>(read_sleb(p, end, &n)) : read_uleb(p, end, &n);
  p += n;
  return true;
}

CORE_ADDR dwarf2_decode_simple_location(const dwarf2_block *blk, dwarf2_unit *unit)
{
  // A stack of 64 entries; entry 0 holds 0 and is the answer when nothing
  // is pushed.  Damaged expressions (too many pushes, pops of an empty
  // stack, operands past the block) end the decoding with a complaint.
  constexpr int STACK = 64;
  CORE_ADDR stack[STACK] = {0};
  int top = 0;
  const unsigned char *p = blk->data, *end = blk->data + blk->size;
  auto push = [&](uint64_t v) {
    if (top + 1 >= STACK)
      return false;
    stack[++top] = static_cast<CORE_ADDR>(v);
    return true;
  };
  unsigned addr_size = unit->header.address_size;
  while (p < end) {
    unsigned op = *p++;
    uint64_t v = 0;
    bool ok = true;
    if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
      ok = push(op - DW_OP_lit0);
    } else if (op >= DW_OP_reg0 && op <= DW_OP_reg31) {
      ok = push(op - DW_OP_reg0);
    } else {
      switch (op) {
      case DW_OP_regx:
        ok = simple_leb(p, end, false, &v) && push(v);
        if (ok && p < end)
          complaint(&symfile_complaints, "location expression too complex");
        break;
      case DW_OP_addr:
        ok = (addr_size == 2 || addr_size == 4 || addr_size == 8) &&
             simple_fixed(p, end, addr_size, unit->header.signed_addr_p, &v) && push(v);
        break;
      case DW_OP_const1u:
      case DW_OP_const1s:
      case DW_OP_const2u:
      case DW_OP_const2s:
      case DW_OP_const4u:
      case DW_OP_const4s: {
        unsigned size = op <= DW_OP_const1s ? 1 : op <= DW_OP_const2s ? 2 : 4;
        int is_signed = (op - DW_OP_const1u) & 1;
        ok = simple_fixed(p, end, size, is_signed, &v) && push(v);
        break;
      }
      case DW_OP_constu: ok = simple_leb(p, end, false, &v) && push(v); break;
      case DW_OP_consts: ok = simple_leb(p, end, true, &v) && push(v); break;
      case DW_OP_dup: ok = push(stack[top]); break;
      case DW_OP_plus:
      case DW_OP_minus:
        if (top < 2) {
          ok = false;
          break;
        }
        stack[top - 1] =
            op == DW_OP_plus ? stack[top - 1] + stack[top] : stack[top - 1] - stack[top];
        top--;
        break;
      case DW_OP_plus_uconst:
        ok = simple_leb(p, end, false, &v);
        if (ok)
          stack[top] += static_cast<CORE_ADDR>(v);
        break;
      case DW_OP_deref:
      case DW_OP_GNU_push_tls_address:
        if (p < end)
          complaint(&symfile_complaints, "location expression too complex");
        break;
      default:
        complaint(&symfile_complaints, "unsupported stack op: '%s'", dwarf2_op_name(op));
        return stack[top];
      }
    }
    if (!ok) {
      complaint(&symfile_complaints, "location expression too complex");
      return stack[top];
    }
  }
  return stack[top];
}
