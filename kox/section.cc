// Sections: the standard pseudo-sections, creation and lookup by name
// through the handle's section table, and reading and writing contents.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kox/libkox.h"

// A section-table entry: the hash head followed by the section itself.
struct section_hash_entry {
  kox_hash_entry root;
  kox_section section;
};

static int section_id = 0x10;

static kox_symbol global_syms[4] = {
    {nullptr, "*COM*", 0, KOX_SYM_SECTION, &kox_com_section, nullptr},
    {nullptr, "*UND*", 0, KOX_SYM_SECTION, &kox_und_section, nullptr},
    {nullptr, "*ABS*", 0, KOX_SYM_SECTION, &kox_abs_section, nullptr},
    {nullptr, "*IND*", 0, KOX_SYM_SECTION, &kox_ind_section, nullptr},
};
kox_symbol *const kox_com_symbol = &global_syms[0];
kox_symbol *const kox_und_symbol = &global_syms[1];
kox_symbol *const kox_abs_symbol = &global_syms[2];
kox_symbol *const kox_ind_symbol = &global_syms[3];

static kox_section make_standard(const char *name, int id, uint32_t flags, kox_section *self,
                                 kox_symbol *const *slot)
{
  kox_section s{};
  s.name = name;
  s.id = id;
  s.flags = flags;
  s.gc_marked = 1;
  s.output_section = self;
  s.symbol = *slot;
  s.symbol_slot = const_cast<kox_symbol **>(slot);
  return s;
}

kox_section kox_com_section =
    make_standard("*COM*", 0, KOX_SEC_COMMON, &kox_com_section, &kox_com_symbol);
kox_section kox_und_section = make_standard("*UND*", 1, 0, &kox_und_section, &kox_und_symbol);
kox_section kox_abs_section = make_standard("*ABS*", 2, 0, &kox_abs_section, &kox_abs_symbol);
kox_section kox_ind_section = make_standard("*IND*", 3, 0, &kox_ind_section, &kox_ind_symbol);

kox_hash_entry *kox_section_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                         const char *string)
{
  if (entry == nullptr) {
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(section_hash_entry)));
    if (entry == nullptr)
      return nullptr;
  }
  entry = kox_hash_newfunc(entry, table, string);
  if (entry != nullptr)
    memset(&reinterpret_cast<section_hash_entry *>(entry)->section, 0, sizeof(kox_section));
  return entry;
}

static section_hash_entry *section_hash_lookup(kox_hash_table *table, const char *name, bool create,
                                               bool copy)
{
  return reinterpret_cast<section_hash_entry *>(kox_hash_lookup(table, name, create, copy));
}

// Completes a section whose table entry was just made.
static kox_section *kox_section_init(kox *abfd, kox_section *newsect)
{
  newsect->id = section_id;
  newsect->index = static_cast<int32_t>(abfd->section_count);
  newsect->owner = abfd;
  newsect->symbol = kox_make_empty_symbol(abfd);
  if (newsect->symbol == nullptr)
    return nullptr;
  newsect->symbol->name = newsect->name;
  newsect->symbol->value = 0;
  newsect->symbol->section = newsect;
  newsect->symbol->flags = KOX_SYM_SECTION;
  newsect->symbol_slot = &newsect->symbol;
  if (!KOX_SEND(abfd, new_section_hook, (abfd, newsect)))
    return nullptr;
  ++section_id;
  ++abfd->section_count;
  *abfd->section_last_link = newsect;
  abfd->section_last_link = &newsect->next;
  return newsect;
}

static bool is_standard_name(const char *name)
{
  return strcmp(name, "*ABS*") == 0 || strcmp(name, "*COM*") == 0 || strcmp(name, "*UND*") == 0 ||
         strcmp(name, "*IND*") == 0;
}

kox_section *kox_make_section_anyway(kox *abfd, const char *name)
{
  if (abfd->output_started) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, true, false);
  if (sh == nullptr)
    return nullptr;
  kox_section *newsect = &sh->section;
  if (newsect->name != nullptr) {
    // A section of that name exists: give this one an entry of its own,
    // chained directly after the existing one.
    section_hash_entry *nw = reinterpret_cast<section_hash_entry *>(
        abfd->section_table.new_entry(nullptr, &abfd->section_table, name));
    if (nw == nullptr)
      return nullptr;
    nw->root = sh->root;
    sh->root.next = &nw->root;
    newsect = &nw->section;
  }
  newsect->name = name;
  return kox_section_init(abfd, newsect);
}

kox_section *kox_make_section_old_way(kox *abfd, const char *name)
{
  if (strcmp(name, "*ABS*") == 0)
    return &kox_abs_section;
  if (strcmp(name, "*COM*") == 0)
    return &kox_com_section;
  if (strcmp(name, "*UND*") == 0)
    return &kox_und_section;
  if (strcmp(name, "*IND*") == 0)
    return &kox_ind_section;
  if (kox_section *existing = kox_get_section_by_name(abfd, name))
    return existing;
  return kox_make_section(abfd, name);
}

kox_section *kox_make_section(kox *abfd, const char *name)
{
  if (abfd->output_started) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  if (is_standard_name(name))
    return nullptr;
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, true, false);
  if (sh == nullptr)
    return nullptr;
  kox_section *newsect = &sh->section;
  if (newsect->name != nullptr)
    return nullptr;
  newsect->name = name;
  return kox_section_init(abfd, newsect);
}

kox_section *kox_get_section_by_name(kox *abfd, const char *name)
{
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, false, false);
  return sh ? &sh->section : nullptr;
}

kox_section *kox_get_section_by_name_if(kox *abfd, const char *name,
                                        bool (*pred)(kox *, kox_section *, void *), void *arg)
{
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, false, false);
  if (sh == nullptr)
    return nullptr;
  uint32_t hash = sh->root.hash_value;
  do {
    if (pred(abfd, &sh->section, arg))
      return &sh->section;
    sh = reinterpret_cast<section_hash_entry *>(sh->root.next);
  } while (sh != nullptr && sh->root.hash_value == hash && strcmp(sh->root.string, name) == 0);
  return nullptr;
}

char *kox_get_unique_section_name(kox *abfd, const char *templat, int *count)
{
  int num = count ? *count : 1;
  std::string candidate;
  do {
    if (num > 999999)
      _kox_abort("section", __LINE__, "kox_get_unique_section_name");
    candidate = std::string(templat) + "." + std::to_string(num++);
  } while (section_hash_lookup(&abfd->section_table, candidate.c_str(), false, false));
  if (count)
    *count = num;
  char *sname = static_cast<char *>(kox_malloc(candidate.size() + 1));
  if (sname != nullptr)
    memcpy(sname, candidate.c_str(), candidate.size() + 1);
  return sname;
}

void kox_map_over_sections(kox *abfd, void (*fn)(kox *, kox_section *, void *), void *arg)
{
  uint32_t i = 0;
  for (kox_section *sect = abfd->sections; sect != nullptr; sect = sect->next, ++i)
    fn(abfd, sect, arg);
  if (i != abfd->section_count)
    _kox_abort("section", __LINE__, "kox_map_over_sections");
}

kox_section *kox_sections_find_if(kox *abfd, bool (*pred)(kox *, kox_section *, void *), void *arg)
{
  for (kox_section *sect = abfd->sections; sect != nullptr; sect = sect->next)
    if (pred(abfd, sect, arg))
      return sect;
  return nullptr;
}

void kox_section_list_clear(kox *abfd)
{
  abfd->sections = nullptr;
  abfd->section_last_link = &abfd->sections;
  abfd->section_count = 0;
  memset(abfd->section_table.buckets, 0,
         abfd->section_table.size * sizeof(*abfd->section_table.buckets));
}

bool kox_set_section_flags(kox *, kox_section *sec, uint32_t flags)
{
  sec->flags = flags;
  return true;
}

bool kox_set_section_size(kox *abfd, kox_section *sec, kox_size_type size)
{
  if (abfd->output_started) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  sec->size = size;
  return true;
}

// The range check shared by reading and writing.
static bool range_ok(file_ptr offset, kox_size_type count, kox_size_type limit)
{
  uint32_t off = static_cast<uint32_t>(offset);
  return off <= limit && count <= limit && uint64_t{off} + count <= limit &&
         static_cast<uint64_t>(offset) <= limit;
}

bool kox_get_section_contents(kox *abfd, kox_section *section, void *location, file_ptr offset,
                              kox_size_type count)
{
  if (section->flags & KOX_SEC_CONSTRUCTOR) {
    memset(location, 0, count);
    return true;
  }
  kox_size_type sz = kox_section_read_size(section);
  if (!range_ok(offset, count, sz)) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  if (count == 0)
    return true;
  if ((section->flags & KOX_SEC_HAS_CONTENTS) == 0) {
    memset(location, 0, count);
    return true;
  }
  if ((section->flags & KOX_SEC_CONTENTS_IN_MEMORY) != 0 && section->contents != nullptr) {
    memcpy(location, section->contents + offset, count);
    return true;
  }
  return KOX_SEND(abfd, get_section_contents, (abfd, section, location, offset, count));
}

// Mapped files and the guard against their shrinking.  A file written over
// in place (truncated, then rewritten) loses the pages past its new end,
// and touching one raises SIGBUS.  The handler below gives the rest of such
// a mapping zero-filled pages instead and marks its handle, so that the
// reader goes on (the bounds-checked reader sees zeros) and the handle's
// owner learns through kox_mapped_file_changed that the file must be read
// afresh.  Faults outside every mapping go to the previous disposition.
namespace {

struct live_mapping {
  std::atomic<uintptr_t> start;
  size_t size;
  kox *abfd;
};

// Slots are filled and emptied outside the handler only; a handle that
// finds none free reads its sections instead of mapping them.
live_mapping live_mappings[64];
struct sigaction previous_bus_action;
bool bus_guard_installed;

void on_bus_error(int sig, siginfo_t *info, void *context)
{
  uintptr_t addr = reinterpret_cast<uintptr_t>(info->si_addr);
  for (live_mapping &m : live_mappings) {
    uintptr_t start = m.start.load(std::memory_order_acquire);
    if (start == 0 || addr - start >= m.size)
      continue;
    uintptr_t page = addr & ~(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
    void *p = mmap(reinterpret_cast<void *>(page), start + m.size - page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p != MAP_FAILED) {
      m.abfd->mapped_lost = true;
      return;
    }
    break;
  }
  if ((previous_bus_action.sa_flags & SA_SIGINFO) != 0 &&
      previous_bus_action.sa_sigaction != nullptr) {
    previous_bus_action.sa_sigaction(sig, info, context);
    return;
  }
  // Returning re-runs the access, which now meets the previous disposition.
  sigaction(SIGBUS, &previous_bus_action, nullptr);
}

live_mapping *free_mapping_slot()
{
  if (!bus_guard_installed) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGBUS, &sa, &previous_bus_action) != 0)
      return nullptr;
    bus_guard_installed = true;
  }
  for (live_mapping &m : live_mappings)
    if (m.start.load(std::memory_order_relaxed) == 0)
      return &m;
  return nullptr;
}

} // namespace

// Maps the whole of ABFD's file once; false when that cannot be done.
static bool map_whole_file(kox *abfd)
{
  if (abfd->mapped_file != nullptr)
    return true;
  if (abfd->map_refused)
    return false;
  abfd->map_refused = true;
  FILE *f = kox_cache_lookup_worker(abfd);
  if (f == nullptr)
    return false;
  struct stat st;
  int fd = fileno(f);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > SIZE_MAX)
    return false;
  live_mapping *slot = free_mapping_slot();
  if (slot == nullptr)
    return false;
  // The cache may close the stream; the mapping keeps a descriptor of its
  // own to see the file it maps, even after the name names another.
  int own_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own_fd < 0)
    return false;
  // Private and writable, as a buffer read from the file would be: a
  // caller that patches the bytes in place changes its own copy of the
  // page, never the file.
  void *p =
      mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) {
    close(own_fd);
    return false;
  }
  abfd->mapped_file = static_cast<const unsigned char *>(p);
  abfd->mapped_size = static_cast<uint64_t>(st.st_size);
  abfd->mapped_fd = own_fd;
  abfd->mapped_lost = false;
  abfd->map_refused = false;
  slot->size = static_cast<size_t>(st.st_size);
  slot->abfd = abfd;
  slot->start.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
  return true;
}

void _kox_unmap_file(kox *abfd)
{
  if (abfd->mapped_file == nullptr)
    return;
  uintptr_t start = reinterpret_cast<uintptr_t>(abfd->mapped_file);
  for (live_mapping &m : live_mappings)
    if (m.start.load(std::memory_order_relaxed) == start)
      m.start.store(0, std::memory_order_release);
  munmap(const_cast<unsigned char *>(abfd->mapped_file), static_cast<size_t>(abfd->mapped_size));
  close(abfd->mapped_fd);
  abfd->mapped_file = nullptr;
  abfd->mapped_size = 0;
}

bool kox_mapped_file_changed(kox *abfd)
{
  if (abfd == nullptr || abfd->mapped_file == nullptr)
    return false;
  if (abfd->mapped_lost)
    return true;
  struct stat st;
  if (fstat(abfd->mapped_fd, &st) != 0)
    return true;
  // A file rewritten in place passes through being truncated, and ends at
  // another size unless it is the same program; bytes patched in place
  // (kiv's own writes into the executable) keep the size and the mapping.
  return static_cast<uint64_t>(st.st_size) != abfd->mapped_size;
}

const unsigned char *_kox_map_file_range(kox *abfd, uint64_t offset, uint64_t size)
{
  // Only the plain reader takes bytes straight from the file; contents
  // made up or kept in memory, and members of archives, are read.
  if (abfd->direction != read_direction || (abfd->flags & KOX_CONTENTS_IN_MEMORY) != 0 ||
      abfd->io_vector != &cached_file_iovec || abfd->archive != nullptr || size == 0)
    return nullptr;
  if (!map_whole_file(abfd))
    return nullptr;
  if (offset > abfd->mapped_size || size > abfd->mapped_size - offset)
    return nullptr;
  return abfd->mapped_file + offset;
}

const unsigned char *kox_map_section_contents(kox *abfd, kox_section *sec)
{
  // A section's bytes are the file's only where the format reads them
  // plainly, and the section's contents are neither made up nor kept.
  if (abfd->target_vector == nullptr ||
      abfd->target_vector->get_section_contents != _kox_generic_get_section_contents)
    return nullptr;
  const uint32_t odd = KOX_SEC_CONSTRUCTOR | KOX_SEC_CONTENTS_IN_MEMORY;
  if ((sec->flags & KOX_SEC_HAS_CONTENTS) == 0 || (sec->flags & odd) != 0 || sec->size == 0 ||
      sec->size > kox_section_read_size(sec) || sec->file_offset < 0)
    return nullptr;
  return _kox_map_file_range(abfd, static_cast<uint64_t>(sec->file_offset), sec->size);
}

void kox_map_ahead(kox *abfd, const unsigned char *bytes, uint64_t size)
{
#ifdef MADV_POPULATE_READ
  if (abfd == nullptr || abfd->mapped_file == nullptr || bytes < abfd->mapped_file ||
      static_cast<uint64_t>(bytes - abfd->mapped_file) > abfd->mapped_size ||
      size > abfd->mapped_size - static_cast<uint64_t>(bytes - abfd->mapped_file) || size == 0)
    return;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t from = reinterpret_cast<uintptr_t>(bytes) & ~(page - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(bytes) + static_cast<uintptr_t>(size);
  // A kernel without the request (before Linux 5.14) refuses it; a page
  // past the end of a file cut short fails it without a signal.
  madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_READ);
#else
  (void)abfd;
  (void)bytes;
  (void)size;
#endif
}

bool _kox_section_size_plausible(kox *abfd, const kox_section *sec)
{
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY)
    return true;
  kox_size_type filesize = kox_get_size(abfd);
  if (filesize == 0)
    return true;
  kox_size_type sz = sec->raw_size > sec->size ? sec->raw_size : sec->size;
  if ((sec->flags & KOX_SEC_HAS_CONTENTS) == 0 || (sec->flags & KOX_SEC_CONTENTS_IN_MEMORY))
    return sz <= filesize || (sec->flags & KOX_SEC_DEBUGGING) == 0;
  return sec->file_offset >= 0 &&
         _kox_fits_in_file(abfd, static_cast<uint64_t>(sec->file_offset), sz);
}

bool kox_malloc_and_get_section(kox *abfd, kox_section *sec, unsigned char **buf)
{
  kox_size_type sz = kox_section_read_size(sec);
  *buf = nullptr;
  if (sz == 0)
    return true;
  if (!_kox_section_size_plausible(abfd, sec)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  kox_size_type alloc = sec->raw_size > sec->size ? sec->raw_size : sec->size;
  auto *p = static_cast<unsigned char *>(kox_malloc(alloc));
  if (p == nullptr)
    return false;
  *buf = p;
  return kox_get_section_contents(abfd, sec, p, 0, sz);
}

bool kox_set_section_contents(kox *abfd, kox_section *section, const void *location,
                              file_ptr offset, kox_size_type count)
{
  if ((section->flags & KOX_SEC_HAS_CONTENTS) == 0) {
    kox_set_error(kox_error_no_contents);
    return false;
  }
  if (!range_ok(offset, count, section->size)) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  switch (abfd->direction) {
  case read_direction:
  case no_direction: kox_set_error(kox_error_invalid_operation); return false;
  case write_direction: break;
  case both_direction: abfd->output_started = true; break;
  }
  if (section->contents != nullptr && location != section->contents + offset)
    memcpy(section->contents + offset, location, count);
  if (KOX_SEND(abfd, set_section_contents, (abfd, section, location, offset, count))) {
    abfd->output_started = true;
    return true;
  }
  return false;
}

bool _kox_generic_get_section_contents(kox *abfd, kox_section *section, void *location,
                                       file_ptr offset, kox_size_type count)
{
  if (count == 0)
    return true;
  kox_size_type sz = kox_section_read_size(section);
  if (offset < 0 || static_cast<uint64_t>(offset) + count > sz) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  return _kox_read_at(abfd, section->file_offset + offset, location, count);
}

bool _kox_generic_set_section_contents(kox *abfd, kox_section *section, const void *location,
                                       file_ptr offset, kox_size_type count)
{
  if (count == 0)
    return true;
  if (kox_seek(abfd, section->file_offset + offset, SEEK_SET) != 0 ||
      kox_bwrite(location, count, abfd) != count)
    return false;
  return true;
}

bool _kox_generic_get_section_contents_in_window(kox *, kox_section *, void *, file_ptr,
                                                 kox_size_type)
{
  _kox_abort("section", __LINE__, "_kox_generic_get_section_contents_in_window");
}

bool kox_generic_is_group_section(kox *, const kox_section *)
{
  return false;
}
bool kox_generic_discard_group(kox *, kox_section *)
{
  return true;
}

void _kox_strip_section_from_output(kox_link_request *info, kox_section *s)
{
  s->flags |= KOX_SEC_EXCLUDED;
  kox_section *os = s->output_section;
  if (os == nullptr || os->owner == nullptr)
    return;
  for (kox *abfd = info->input_kox; abfd != nullptr; abfd = abfd->next_link_input)
    for (kox_section *is = abfd->sections; is != nullptr; is = is->next)
      if (is->output_section == os && (is->flags & KOX_SEC_EXCLUDED) == 0)
        return;
  os->flags |= KOX_SEC_EXCLUDED;
}
