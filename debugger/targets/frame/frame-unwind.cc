// The per-architecture unwinder tables: which unwinder handles a frame.

#include "debugger/targets/frame/frame-unwind.h"

#include <cstring>

#include "debugger/base/kivarch.h"
#include "utility/objalloc.h"

namespace {

// Keeps one ordered search list per architecture and walks it to choose the unwinder that handles
// a frame. A list starts with an entry for the dummy-frame unwinder; prepended records go directly
// behind that entry and appended sniffers go to the tail. The first entry that accepts a frame
// wins, so order decides between two that would both accept it. Entries live on the architecture's
// obstack and are found through one data key, which must be registered before any list is used.
struct table_entry {
  frame_unwind_sniffer_ftype *sniffer;
  const frame_unwind *unwinder;
  table_entry *next;
};

struct frame_unwind_table {
  table_entry *list;
  // Where prepended records go: the link after the dummy-frame entry.
  table_entry **osabi_head;
};

kivarch_data_key *frame_unwind_data;

int no_dummy_frame_sniffer(const frame_unwind *, frame_info *, void **)
{
  return 0;
}

void no_dummy_frame_this_id(frame_info *, void **, frame_id *)
{
  // The search cannot get here through this record, because its sniffer turns down every frame.
  internal_error("frame-unwind", __LINE__, "no inferior-call dummy frames exist");
}

void no_dummy_frame_prev_register(frame_info *, void **, int, int *, int *, CORE_ADDR *, int *,
                                  void *)
{
  internal_error("frame-unwind", __LINE__, "no inferior-call dummy frames exist");
}

const frame_unwind no_dummy_frames = {
    DUMMY_FRAME, no_dummy_frame_this_id, no_dummy_frame_prev_register,
    nullptr,     no_dummy_frame_sniffer,
};

void *zalloc(objalloc *obstack, size_t size)
{
  void *p = objalloc_alloc(obstack, size);
  if (p == nullptr)
    internal_error("frame-unwind", __LINE__, "out of memory");
  memset(p, 0, size);
  return p;
}

void *frame_unwind_init(objalloc *obstack)
{
  frame_unwind_table *table =
      static_cast<frame_unwind_table *>(zalloc(obstack, sizeof(frame_unwind_table)));
  table->list = static_cast<table_entry *>(zalloc(obstack, sizeof(table_entry)));
  // The pointer is copied now, so replacing the global later leaves this list with the record it
  // was made with.
  table->list->unwinder = dummy_frame_unwind;
  // Holds the address of the link, not of an entry, so a prepend works the same whether or not
  // anything follows the dummy entry.
  table->osabi_head = &table->list->next;
  return table;
}

frame_unwind_table *table_of(kivarch *arch)
{
  if (frame_unwind_data == nullptr)
    internal_error("frame-unwind", __LINE__, "the unwinder tables are not initialised");
  return static_cast<frame_unwind_table *>(kivarch_data(arch, frame_unwind_data));
}

} // namespace

const frame_unwind *dummy_frame_unwind = &no_dummy_frames;

void frame_unwind_append_sniffer(kivarch *arch, frame_unwind_sniffer_ftype *sniffer)
{
  frame_unwind_table *table = table_of(arch);
  table_entry **ip = &table->list;
  while (*ip != nullptr)
    ip = &(*ip)->next;
  *ip = static_cast<table_entry *>(zalloc(arch->obstack, sizeof(table_entry)));
  (*ip)->sniffer = sniffer;
}

void frame_unwind_prepend_unwinder(kivarch *arch, const frame_unwind *unwinder)
{
  frame_unwind_table *table = table_of(arch);
  table_entry *entry = static_cast<table_entry *>(zalloc(arch->obstack, sizeof(table_entry)));
  // The sniffer field stays null from the zeroed allocation; the search skips null fields, so an
  // entry needs just one of the two.
  entry->unwinder = unwinder;
  // The insertion point never moves: prepending A and then B gives dummy, B, A.
  entry->next = *table->osabi_head;
  *table->osabi_head = entry;
}

const frame_unwind *frame_unwind_find_by_frame(frame_info *next_frame, void **this_cache)
{
  frame_unwind_table *table = table_of(current_kivarch);
  for (table_entry *entry = table->list; entry != nullptr; entry = entry->next) {
    if (entry->sniffer != nullptr) {
      const frame_unwind *desc = entry->sniffer(next_frame);
      if (desc != nullptr)
        return desc;
    }
    // A record's own sniffer may fill THIS_CACHE while it decides. A record with a null sniffer is
    // passed over here and can be chosen only when a sniffer function returns it.
    if (entry->unwinder != nullptr && entry->unwinder->sniffer != nullptr &&
        entry->unwinder->sniffer(entry->unwinder, next_frame, this_cache))
      return entry->unwinder;
  }
  // There is no fallback, so an architecture needs some entry that accepts whatever the others
  // refuse.
  internal_error("frame-unwind", __LINE__, "frame_unwind_find_by_frame failed");
}

void _initialize_frame_unwind(void)
{
  // This runs at program start and again from the module initialiser; a second key would hide the
  // lists filed under the first.
  if (frame_unwind_data == nullptr)
    frame_unwind_data = kivarch_data_register_pre_init(frame_unwind_init);
}

// Back ends install their unwinders while their first record is built,
// and every record sizes its data slots when it is allocated: the key is
// taken at program start too, so that programs which make architectures
// without running every module initialiser still have it.
static const bool frame_unwind_data_registered = (_initialize_frame_unwind(), true);
