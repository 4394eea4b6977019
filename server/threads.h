// kivserver's generic list, its thread records with their register caches,
// the current thread and the i386 register layout.

#ifndef SERVER_THREADS_H
#define SERVER_THREADS_H

#include <functional>

// A list entry begins with these two fields; records that live in a list
// derive from it.
struct list_entry {
  int id = 0;
  list_entry *next = nullptr;
};

struct entry_list {
  list_entry *head = nullptr;
  list_entry *tail = nullptr;
};

void list_append(entry_list *list, list_entry *entry);
void list_remove(entry_list *list, list_entry *entry);
// The next entry is taken before ACTION runs, so ACTION may free its entry.
void list_for_each(entry_list *list, const std::function<void(list_entry *)> &action);
list_entry *list_find(entry_list *list, const std::function<bool(list_entry *)> &pred);
list_entry *list_find_id(entry_list *list, int id);
void list_change_first_id(entry_list *list, int id);

constexpr int REGISTER_BLOCK_SIZE = 312;
constexpr int NUM_REGISTERS = 42;

struct register_cache {
  int valid = 0;
  unsigned char *block = nullptr;
};

struct lwp_info; // the low target's record of a kernel thread

struct thread_info : list_entry {
  lwp_info *lwp = nullptr;
  register_cache *regcache = nullptr;
};

extern entry_list all_threads;
extern thread_info *current_thread;

thread_info *server_add_thread(int id, lwp_info *lwp);
void server_remove_thread(thread_info *thread);
void server_clear_threads(void);
thread_info *find_thread(int id);

register_cache *thread_register_cache(thread_info *thread, int fetch);
void flush_thread_registers(thread_info *thread);
void flush_all_registers(void);
unsigned char *new_register_block(void);

// "g" and "G": text of 2 * REGISTER_BLOCK_SIZE hex digits.
void registers_to_text(char *buf);
void registers_from_text(const char *text);

struct register_desc {
  const char *name;
  int offset; // bits
  int size;   // bits
};

int register_number(const char *name);
const register_desc *register_by_name(const char *name);
int register_byte_size(int regno);
int register_byte_offset(int regno);
void store_register_value(int regno, const void *bytes);
void store_register_value_by_name(const char *name, const void *bytes);
void fetch_register_value(int regno, void *bytes);
void fetch_register_value_by_name(const char *name, void *bytes);
void register_value_as_text(int regno, char *text);

#endif
