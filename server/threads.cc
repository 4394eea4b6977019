// Thread list and register cache of kivserver.

#include "server/threads.h"

#include <cstdlib>
#include <cstring>

#include "server/low-target.h"
#include "server/packet-io.h"

// Keeps the threads of the program in one linked list, with a register block cached for each of
// them, and converts registers between that block, raw bytes and hex text. Reads go through
// thread_register_cache, which loads the block from the_target when it is not valid. Writes change
// only the cached block, and flush_thread_registers later saves it and drops its validity. The
// register calls work on current_thread, so a thread must be selected first.
entry_list all_threads;
thread_info *current_thread = nullptr;

// The tail pointer makes this a constant-time step. The entry's next is overwritten, so an entry
// must not still be linked in another list.
void list_append(entry_list *list, list_entry *entry)
{
  entry->next = nullptr;
  if (list->tail != nullptr)
    list->tail->next = entry;
  else
    list->head = entry;
  list->tail = entry;
}

// Walks with a trailing pointer because the links run one way. Removing the sole entry leaves head
// and tail both null. An entry that is not in the list changes nothing, and the entry is not
// freed.
void list_remove(entry_list *list, list_entry *entry)
{
  list_entry *prev = nullptr;
  for (list_entry *e = list->head; e != nullptr; prev = e, e = e->next) {
    if (e != entry)
      continue;
    if (prev != nullptr)
      prev->next = e->next;
    else
      list->head = e->next;
    if (list->tail == e)
      list->tail = prev;
    e->next = nullptr;
    return;
  }
}

void list_for_each(entry_list *list, const std::function<void(list_entry *)> &action)
{
  // The action may remove the entry it is given but not the one after it, because that pointer is
  // already held.
  for (list_entry *e = list->head; e != nullptr;) {
    list_entry *next = e->next;
    action(e);
    e = next;
  }
}

list_entry *list_find(entry_list *list, const std::function<bool(list_entry *)> &pred)
{
  for (list_entry *e = list->head; e != nullptr; e = e->next)
    if (pred(e))
      return e;
  return nullptr;
}

list_entry *list_find_id(entry_list *list, int id)
{
  return list_find(list, [id](list_entry *e) { return e->id == id; });
}

void list_change_first_id(entry_list *list, int id)
{
  // Head and tail differ once there are two or more entries. On an empty list both are null, so
  // the call passes and does nothing.
  if (list->head != list->tail)
    error("tried to change thread ID after multiple threads are created");
  if (list->head != nullptr)
    list->head->id = id;
}

unsigned char *new_register_block(void)
{
  // Zeroed, so registers never loaded read as 0. Release it with free, as server_remove_thread
  // does.
  auto *block = static_cast<unsigned char *>(calloc(1, REGISTER_BLOCK_SIZE));
  if (block == nullptr)
    server_fatal("Could not allocate register cache.");
  return block;
}

thread_info *server_add_thread(int id, lwp_info *lwp)
{
  auto *t = new thread_info;
  t->id = id;
  t->lwp = lwp;
  t->regcache = new register_cache;
  t->regcache->block = new_register_block();
  list_append(&all_threads, t);
  // The first thread added becomes the current one; later ones leave the selection alone.
  if (current_thread == nullptr)
    current_thread = t;
  return t;
}

// Unlinks before deleting, since the list still reads the entry's next. Register changes not yet
// flushed are lost, and the lwp record is left to its owner.
void server_remove_thread(thread_info *thread)
{
  list_remove(&all_threads, thread);
  if (current_thread == thread)
    current_thread = static_cast<thread_info *>(all_threads.head);
  if (thread->regcache != nullptr)
    free(thread->regcache->block);
  delete thread->regcache;
  delete thread;
}

void server_clear_threads(void)
{
  list_for_each(&all_threads,
                [](list_entry *e) { server_remove_thread(static_cast<thread_info *>(e)); });
  all_threads = entry_list{};
  current_thread = nullptr;
}

thread_info *find_thread(int id)
{
  return static_cast<thread_info *>(list_find_id(&all_threads, id));
}

register_cache *thread_register_cache(thread_info *thread, int fetch)
{
  if (thread->regcache == nullptr)
    server_fatal("no register cache");
  // load_registers takes no thread argument, so the wanted thread is made current around the call.
  // Valid is set only after the load returns.
  if (fetch && !thread->regcache->valid) {
    thread_info *saved = current_thread;
    current_thread = thread;
    the_target->load_registers(-1);
    current_thread = saved;
    thread->regcache->valid = 1;
  }
  return thread->regcache;
}

void flush_thread_registers(thread_info *thread)
{
  // Saving ends validity, so the next fetch reloads from the target. A block that is not valid is
  // skipped.
  register_cache *rc = thread->regcache;
  if (rc == nullptr || !rc->valid)
    return;
  thread_info *saved = current_thread;
  current_thread = thread;
  the_target->save_registers(-1);
  current_thread = saved;
  rc->valid = 0;
}

void flush_all_registers(void)
{
  list_for_each(&all_threads,
                [](list_entry *e) { flush_thread_registers(static_cast<thread_info *>(e)); });
}

namespace {

// Names and sizes in "g" order; offsets are the running sum.
struct reg_spec {
  const char *name;
  int bits;
};
const reg_spec register_specs[NUM_REGISTERS] = {
    {"eax", 32},   {"ecx", 32},   {"edx", 32},   {"ebx", 32},    {"esp", 32},   {"ebp", 32},
    {"esi", 32},   {"edi", 32},   {"eip", 32},   {"eflags", 32}, {"cs", 32},    {"ss", 32},
    {"ds", 32},    {"es", 32},    {"fs", 32},    {"gs", 32},     {"st0", 80},   {"st1", 80},
    {"st2", 80},   {"st3", 80},   {"st4", 80},   {"st5", 80},    {"st6", 80},   {"st7", 80},
    {"fctrl", 32}, {"fstat", 32}, {"ftag", 32},  {"fiseg", 32},  {"fioff", 32}, {"foseg", 32},
    {"fooff", 32}, {"fop", 32},   {"xmm0", 128}, {"xmm1", 128},  {"xmm2", 128}, {"xmm3", 128},
    {"xmm4", 128}, {"xmm5", 128}, {"xmm6", 128}, {"xmm7", 128},  {"mxcsr", 32}, {"orig_eax", 32},
};

struct layout {
  register_desc regs[NUM_REGISTERS];
  layout()
  {
    // Registers are packed without padding: st0 starts at bit 512 (byte 64), st1 at byte 74, xmm0
    // at byte 176. The sum ends at 2496 bits, which is the 312 bytes of REGISTER_BLOCK_SIZE, so a
    // change to register_specs must keep the two equal.
    int off = 0;
    for (int i = 0; i < NUM_REGISTERS; i++) {
      regs[i] = {register_specs[i].name, off, register_specs[i].bits};
      off += register_specs[i].bits;
    }
  }
};

const register_desc *reg_table(void)
{
  // Built on the first call and kept for the whole run, so pointers into it stay good.
  static const layout l;
  return l.regs;
}

unsigned char *current_block(int fetch)
{
  if (current_thread == nullptr)
    error("No thread selected");
  return thread_register_cache(current_thread, fetch)->block;
}

void check_regno(int regno)
{
  if (regno < 0 || regno >= NUM_REGISTERS)
    error("Invalid register number %d.", regno);
}

} // namespace

void registers_to_text(char *buf)
{
  bytes_to_hex_text(current_block(1), buf, REGISTER_BLOCK_SIZE);
}

void registers_from_text(const char *text)
{
  // Fetching first keeps the real values of registers that a short packet does not reach: 8 digits
  // replace eax alone.
  unsigned char *block = current_block(1);
  int len = (int)strlen(text);
  if (len != 2 * REGISTER_BLOCK_SIZE) {
    server_warning("Wrong sized register packet (expected %d bytes, got %d)",
                   2 * REGISTER_BLOCK_SIZE, len);
    if (len > 2 * REGISTER_BLOCK_SIZE)
      len = 2 * REGISTER_BLOCK_SIZE;
  }
  // Converted into a scratch copy first, so that a bad digit leaves the
  // cache as it was.
  unsigned char scratch[REGISTER_BLOCK_SIZE];
  hex_text_to_bytes(text, scratch, len / 2);
  memcpy(block, scratch, (size_t)(len / 2));
}

const register_desc *register_by_name(const char *name)
{
  const register_desc *t = reg_table();
  for (int i = 0; i < NUM_REGISTERS; i++)
    if (strcmp(t[i].name, name) == 0)
      return &t[i];
  server_fatal("Unknown register %s requested", name);
}

int register_number(const char *name)
{
  // Both pointers lie in the same static table, so their difference is the index: "st0" gives 16.
  return (int)(register_by_name(name) - reg_table());
}

int register_byte_size(int regno)
{
  check_regno(regno);
  return reg_table()[regno].size / 8;
}

int register_byte_offset(int regno)
{
  check_regno(regno);
  return reg_table()[regno].offset / 8;
}

void store_register_value(int regno, const void *bytes)
{
  // Does not fetch, so a store made while load_registers is running cannot start another load. It
  // does not set valid either: to change one register, fetch the block first, or the flush will
  // skip it.
  memcpy(current_block(0) + register_byte_offset(regno), bytes, (size_t)register_byte_size(regno));
}

void store_register_value_by_name(const char *name, const void *bytes)
{
  store_register_value(register_number(name), bytes);
}

void fetch_register_value(int regno, void *bytes)
{
  memcpy(bytes, current_block(1) + register_byte_offset(regno), (size_t)register_byte_size(regno));
}

void fetch_register_value_by_name(const char *name, void *bytes)
{
  fetch_register_value(register_number(name), bytes);
}

void register_value_as_text(int regno, char *text)
{
  // Sixteen bytes hold the widest register, a 128-bit xmm.
  unsigned char v[16];
  fetch_register_value(regno, v);
  bytes_to_hex_text(v, text, register_byte_size(regno));
}
