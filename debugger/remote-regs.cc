// Remote register packets: the per-architecture record that fixes the
// "g" block layout and the remote packet size, the register map, and the
// decoding of a "g" reply.

#include <cstring>

#include "debugger/arch-utils.h"
#include "debugger/kivarch.h"
#include "debugger/regcache.h"
#include "debugger/remote-packet.h"
#include "debugger/remote.h"
#include "debugger/remote-settings.h"

long remote_g_reply_bytes;

static kivarch_data_key *remote_arch_data;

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
  regcache_descr *descr = regcache_descr_of(arch);
  auto *rs =
      static_cast<remote_arch_state *>(kivarch_obstack_zalloc(arch, sizeof(remote_arch_state)));
  int nraw = kivarch_num_regs(arch);
  int total = nraw + kivarch_num_pseudo_regs(arch);
  rs->num_regs = total;
  rs->regs = static_cast<remote_register_entry *>(
      kivarch_obstack_zalloc(arch, sizeof(remote_register_entry) * (total > 0 ? total : 1)));
  long sum = 0;
  for (int regnum = 0; regnum < total; regnum++) {
    remote_register_entry *r = &rs->regs[regnum];
    r->regnum = regnum;
    r->pnum = regnum;
    r->in_g_packet = regnum < nraw;
    r->offset = descr->register_offsets[regnum];
    sum += descr->sizeof_register[regnum];
  }
  rs->sizeof_g_packet = descr->raw_buffer_size > 0 ? descr->raw_buffer_size : sum;
  rs->actual_register_packet_size = 0;
  rs->remote_packet_size = remote_packet_size_for_block(rs->sizeof_g_packet);
  return rs;
}

static void *remote_arch_state_builder(kivarch *arch)
{
  return remote_arch_state_for(arch);
}

remote_arch_state *remote_get_arch_state(void)
{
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
