// The per-architecture frame-base tables.

#include "debugger/targets/frame/frame-base.h"

#include <cstring>

#include "debugger/base/kivarch.h"
#include "utility/objalloc.h"

namespace {

CORE_ADDR default_frame_base_address(frame_info *next_frame, void **)
{
  // The frame whose inner neighbour is NEXT_FRAME, that is the frame
  // itself.
  return get_frame_base(get_prev_frame(next_frame));
}

struct base_entry {
  frame_base_sniffer_ftype *sniffer;
  base_entry *next;
};

struct frame_base_table {
  base_entry *head;
  base_entry **tail;
  const frame_base *default_base;
};

kivarch_data_key *frame_base_data;

void *frame_base_init(objalloc *obstack)
{
  frame_base_table *table =
      static_cast<frame_base_table *>(objalloc_alloc(obstack, sizeof(frame_base_table)));
  if (table == nullptr)
    internal_error("frame-base", __LINE__, "out of memory");
  table->head = nullptr;
  table->tail = &table->head;
  table->default_base = &default_frame_base;
  return table;
}

frame_base_table *table_of(kivarch *arch)
{
  if (frame_base_data == nullptr)
    internal_error("frame-base", __LINE__, "the frame-base tables are not initialised");
  return static_cast<frame_base_table *>(kivarch_data(arch, frame_base_data));
}

} // namespace

const frame_base default_frame_base = {
    nullptr,
    default_frame_base_address,
    default_frame_base_address,
    default_frame_base_address,
};

void frame_base_append_sniffer(kivarch *arch, frame_base_sniffer_ftype *sniffer)
{
  frame_base_table *table = table_of(arch);
  base_entry *entry = static_cast<base_entry *>(objalloc_alloc(arch->obstack, sizeof(base_entry)));
  if (entry == nullptr)
    internal_error("frame-base", __LINE__, "out of memory");
  entry->sniffer = sniffer;
  entry->next = nullptr;
  *table->tail = entry;
  table->tail = &entry->next;
}

void frame_base_set_default(kivarch *arch, const frame_base *def)
{
  table_of(arch)->default_base = def;
}

const frame_base *frame_base_find_by_frame(frame_info *next_frame)
{
  frame_base_table *table = table_of(current_kivarch);
  for (base_entry *entry = table->head; entry != nullptr; entry = entry->next) {
    const frame_base *desc = entry->sniffer(next_frame);
    if (desc != nullptr)
      return desc;
  }
  return table->default_base;
}

void _initialize_frame_base(void)
{
  if (frame_base_data == nullptr)
    frame_base_data = kivarch_data_register_pre_init(frame_base_init);
}

// Back ends install their unwinders while their first record is built,
// and every record sizes its data slots when it is allocated: the key is
// taken at program start too, so that programs which make architectures
// without running every module initialiser still have it.
static const bool frame_base_data_registered = (_initialize_frame_base(), true);
