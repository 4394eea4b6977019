// The object-file library: the records every part of the library shares
// (handle, section, symbol, target vector, string hash table) and the
// library's published routines.  Failures never unwind: a routine returns
// false, null or -1 and leaves the reason in the library-wide error code.
#ifndef KOX_KOX_H
#define KOX_KOX_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "utility/target-types.h" // kox_vma, kox_signed_vma

struct objalloc;
struct stat;

using kox_size_type = uint32_t;
using file_ptr = int64_t; // file positions are 64-bit
using ufile_ptr = uint64_t;

struct kox;
struct kox_section;
struct kox_symbol;
struct kox_target;
struct kox_arch_info;
struct reloc_howto;
struct reloc_entry;
struct kox_link_request;
struct kox_link_order;
struct kox_link_symbol_table;
struct kox_iovec;

#define KOX_VERSION_STRING "1.0"

// ---------------------------------------------------------------------------
// Error state and messages.
enum kox_error_type {
  kox_error_no_error,
  kox_error_system_call,
  kox_error_invalid_target,
  kox_error_wrong_format,
  kox_error_wrong_object_format,
  kox_error_invalid_operation,
  kox_error_no_memory,
  kox_error_no_symbols,
  kox_error_no_armap,
  kox_error_no_more_archived_files,
  kox_error_malformed_archive,
  kox_error_file_not_recognized,
  kox_error_file_ambiguously_recognized,
  kox_error_no_contents,
  kox_error_nonrepresentable_section,
  kox_error_no_debug_section,
  kox_error_bad_value,
  kox_error_file_truncated,
  kox_error_file_too_big,
  kox_error_invalid_error_code
};

kox_error_type kox_get_error();
void kox_set_error(kox_error_type code);
const char *kox_errmsg(kox_error_type code);
void kox_perror(const char *prefix);

using kox_error_handler_type = void (*)(const char *format, ...);
kox_error_handler_type kox_set_error_handler(kox_error_handler_type handler);
kox_error_handler_type kox_get_error_handler();
void kox_set_error_program_name(const char *name);
void kox_assert(const char *file, int line);
void warn_deprecated(const char *what, const char *file, int line, const char *fn);

// ---------------------------------------------------------------------------
// Handles.
enum kox_format { kox_unknown, kox_object, kox_archive, kox_core, kox_type_end };
enum kox_direction { no_direction, read_direction, write_direction, both_direction };

enum : uint32_t {
  KOX_HAS_RELOCS = 0x01,
  KOX_EXECUTABLE = 0x02,
  KOX_HAS_LINE_NUMBERS = 0x04,
  KOX_HAS_DEBUG_INFO = 0x08,
  KOX_HAS_SYMBOLS = 0x10,
  KOX_HAS_LOCAL_SYMBOLS = 0x20,
  KOX_DYNAMIC_OBJECT = 0x40,
  KOX_TEXT_WRITE_PROTECTED = 0x80,
  KOX_DEMAND_PAGED = 0x100,
  KOX_TRADITIONAL_OUTPUT = 0x400,
  KOX_CONTENTS_IN_MEMORY = 0x800,
};

struct kox_memory_contents {
  kox_size_type size;
  unsigned char *buffer;
};

// A string hash table; entries begin with kox_hash_entry.
struct kox_hash_entry {
  kox_hash_entry *next;
  const char *string;
  uint32_t hash_value;
};

struct kox_hash_table {
  kox_hash_entry **buckets;
  uint32_t size;
  kox_hash_entry *(*new_entry)(kox_hash_entry *, kox_hash_table *, const char *);
  objalloc *pool;
  // Entries made by lookups; the bucket array grows when they outnumber
  // the buckets twice over.
  uint32_t count;
};

struct kox {
  uint32_t id;
  const char *filename;
  const kox_target *target_vector;
  void *stream;
  const kox_iovec *io_vector;
  bool cacheable;
  bool default_target_used;
  kox *cache_prev, *cache_next;
  ufile_ptr position;
  bool opened_before;
  bool mtime_known;
  int32_t mtime;
  kox_format format;
  kox_direction direction;
  uint32_t flags;
  ufile_ptr origin;
  bool output_started;
  kox_hash_table section_table;
  kox_section *sections;
  kox_section **section_last_link;
  uint32_t section_count;
  kox_vma start_address;
  uint32_t symbol_count;
  kox_symbol **output_symbols;
  uint32_t dynamic_symbol_count;
  const kox_arch_info *architecture;
  bool symbols_not_exported;
  void *member_header;
  kox *archive;
  kox *next_member;
  kox *first_member;
  bool has_symbol_map;
  // Set while format detection settles on an archive whose members belong
  // to another vector (a weak match): the archive check then builds its
  // state instead of refusing the members.
  bool accept_foreign_members;
  kox *next_link_input;
  int32_t archive_scan_pass;
  void *format_data;
  void *user_data;
  objalloc *pool;
  // Identity of the file when the cache first opened it, so that a reopen
  // after eviction can tell the file was replaced or changed meanwhile.
  bool identity_known;
  uint64_t identity_dev, identity_ino;
  int64_t identity_size, identity_mtime_sec, identity_mtime_nsec;
  // The whole file mapped (privately) for kox_map_section_contents, and its
  // length; unmapped when the handle goes.  MAP_REFUSED: mapping was tried
  // and failed, so sections are read instead.  MAPPED_FD is a descriptor of
  // the mapped file itself, so that a change of its size in place shows
  // (kox_mapped_file_changed); MAPPED_LOST: pages of the mapping lay past
  // the end of the file when touched and were replaced by zeros.
  const unsigned char *mapped_file;
  uint64_t mapped_size;
  bool map_refused;
  int mapped_fd;
  volatile bool mapped_lost;
};

kox *kox_openr(const char *filename, const char *target);
kox *kox_openw(const char *filename, const char *target);
kox *kox_fdopenr(const char *filename, const char *target, int fd);
kox *kox_openstreamr(const char *filename, const char *target, FILE *stream);
using kox_iovec_open_fn = void *(*)(kox *, void *);
using kox_iovec_read_fn = file_ptr (*)(kox *, void *stream, void *buf, file_ptr nbytes,
                                       file_ptr offset);
using kox_iovec_close_fn = int (*)(kox *, void *stream);
kox *kox_openr_iovec(const char *filename, const char *target, kox_iovec_open_fn open,
                     void *open_arg, kox_iovec_read_fn pread, kox_iovec_close_fn close);
kox *kox_create(const char *filename, kox *templ);
bool kox_make_writable(kox *abfd);
bool kox_make_readable(kox *abfd);
bool kox_close(kox *abfd);
bool kox_close_all_done(kox *abfd);

void *kox_alloc(kox *abfd, kox_size_type size);
void *kox_zalloc(kox *abfd, kox_size_type size);
void kox_release(kox *abfd, void *block);
void *kox_malloc(size_t size);
void *kox_realloc(void *block, size_t size);
void *kox_zmalloc(size_t size);

uint32_t kox_calc_gnu_debuglink_crc32(uint32_t crc, const unsigned char *buf, size_t len);
char *kox_follow_gnu_debuglink(kox *abfd, const char *dir);
kox_section *kox_create_gnu_debuglink_section(kox *abfd, const char *filename);
bool kox_fill_in_gnu_debuglink_section(kox *abfd, kox_section *sect, const char *filename);

// ---------------------------------------------------------------------------
// Sections.
enum : uint32_t {
  KOX_SEC_NO_FLAGS = 0,
  KOX_SEC_ALLOCATED = 0x1,
  KOX_SEC_LOADED = 0x2,
  KOX_SEC_HAS_RELOCS = 0x4,
  KOX_SEC_ARCH_FLAG = 0x8,
  KOX_SEC_READ_ONLY = 0x10,
  KOX_SEC_CODE = 0x20,
  KOX_SEC_DATA = 0x40,
  KOX_SEC_ROM = 0x80,
  KOX_SEC_CONSTRUCTOR = 0x100,
  KOX_SEC_HAS_CONTENTS = 0x200,
  KOX_SEC_NEVER_LOAD = 0x400,
  KOX_SEC_COFF_SHARED_LIBRARY = 0x800,
  KOX_SEC_THREAD_LOCAL = 0x1000,
  KOX_SEC_COMMON = 0x8000,
  KOX_SEC_DEBUGGING = 0x10000,
  KOX_SEC_CONTENTS_IN_MEMORY = 0x20000,
  KOX_SEC_EXCLUDED = 0x40000,
  KOX_SEC_SORT_ENTRIES = 0x80000,
  KOX_SEC_LINK_ONCE = 0x100000,
  KOX_SEC_LINK_DUPLICATES = 0x600000,
  KOX_SEC_LINK_DUPLICATES_DISCARD = 0,
  KOX_SEC_LINK_DUPLICATES_ONE_ONLY = 0x200000,
  KOX_SEC_LINK_DUPLICATES_SAME_SIZE = 0x400000,
  KOX_SEC_LINK_DUPLICATES_SAME_CONTENTS = 0x600000,
  KOX_SEC_LINKER_CREATED = 0x800000,
  KOX_SEC_KEEP = 0x1000000,
  KOX_SEC_SMALL_DATA = 0x2000000,
  KOX_SEC_SHARED = 0x4000000,
  KOX_SEC_MERGE = 0x20000000,
  KOX_SEC_STRINGS = 0x40000000,
  KOX_SEC_GROUP = 0x80000000u,
};

enum kox_section_info_kind {
  sec_info_none,
  sec_info_stabs,
  sec_info_merge,
  sec_info_eh_frame,
  sec_info_justsyms
};

struct kox_section {
  const char *name;
  int32_t id;
  int32_t index;
  kox_section *next;
  uint32_t flags;
  unsigned vma_set_by_user : 1;
  unsigned linker_marked : 1;
  unsigned linker_has_input : 1;
  unsigned gc_marked : 1;
  unsigned in_segment : 1;
  unsigned info_kind : 3;
  unsigned uses_rela : 1;
  unsigned has_tls_relocs : 1;
  unsigned has_gp_relocs : 1;
  unsigned needs_relax_finish : 1;
  unsigned relocs_done : 1;
  kox_vma vma;
  kox_vma lma;
  kox_size_type size;
  kox_size_type raw_size;
  kox_vma output_offset;
  kox_section *output_section;
  uint32_t alignment_power;
  reloc_entry *relocations;
  reloc_entry **output_relocations;
  uint32_t reloc_count;
  file_ptr file_offset;
  file_ptr reloc_file_offset;
  file_ptr line_file_offset;
  void *user_data;
  unsigned char *contents;
  void *line_numbers;
  uint32_t line_count;
  uint32_t entry_size;
  kox_section *kept_section;
  file_ptr line_write_offset;
  int32_t target_index;
  void *format_data;
  reloc_entry *constructor_relocs;
  kox *owner;
  kox_symbol *symbol;
  kox_symbol **symbol_slot;
  kox_link_order *first_link_order, *last_link_order;
};

extern kox_section kox_com_section, kox_und_section, kox_abs_section, kox_ind_section;
extern kox_symbol *const kox_com_symbol, *const kox_und_symbol, *const kox_abs_symbol,
                                                                    *const kox_ind_symbol;
inline bool kox_is_com_section(const kox_section *s)
{
  return s && (s->flags & KOX_SEC_COMMON) != 0;
}
inline bool kox_is_und_section(const kox_section *s)
{
  return s == &kox_und_section;
}
inline bool kox_is_abs_section(const kox_section *s)
{
  return s == &kox_abs_section;
}
inline bool kox_is_ind_section(const kox_section *s)
{
  return s == &kox_ind_section;
}
// A thread-local section without contents (.tbss): a size for each
// thread's block, not memory at its address, which the sections after it
// occupy.
inline bool kox_is_tls_bss_section(const kox_section *s)
{
  return (s->flags & KOX_SEC_THREAD_LOCAL) != 0 && (s->flags & KOX_SEC_HAS_CONTENTS) == 0;
}
// Size readers use: the on-disk size when one was recorded.
inline kox_size_type kox_section_read_size(const kox_section *s)
{
  return s->raw_size ? s->raw_size : s->size;
}

bool kox_hash_table_init_n(kox_hash_table *table,
                           kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                      const char *),
                           uint32_t size);
bool kox_hash_table_init(kox_hash_table *table,
                         kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                    const char *));
void kox_hash_table_free(kox_hash_table *table);
kox_hash_entry *kox_hash_lookup(kox_hash_table *table, const char *string, bool create, bool copy);
void kox_hash_replace(kox_hash_table *table, kox_hash_entry *old, kox_hash_entry *nw);
kox_hash_entry *kox_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table, const char *string);
void *kox_hash_allocate(kox_hash_table *table, uint32_t size);
void kox_hash_traverse(kox_hash_table *table, bool (*func)(kox_hash_entry *, void *), void *info);
void kox_hash_set_default_size(uint32_t wanted);
uint32_t kox_hash_get_default_size();
uint32_t kox_hash_string(const char *string, size_t *len_out);

kox_hash_entry *kox_section_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                         const char *string);
kox_section *kox_make_section(kox *abfd, const char *name);
kox_section *kox_make_section_old_way(kox *abfd, const char *name);
kox_section *kox_make_section_anyway(kox *abfd, const char *name);
kox_section *kox_get_section_by_name(kox *abfd, const char *name);
kox_section *kox_get_section_by_name_if(kox *abfd, const char *name,
                                        bool (*pred)(kox *, kox_section *, void *), void *arg);
char *kox_get_unique_section_name(kox *abfd, const char *templat, int *count);
void kox_map_over_sections(kox *abfd, void (*fn)(kox *, kox_section *, void *), void *arg);
kox_section *kox_sections_find_if(kox *abfd, bool (*pred)(kox *, kox_section *, void *), void *arg);
void kox_section_list_clear(kox *abfd);
bool kox_set_section_flags(kox *abfd, kox_section *sec, uint32_t flags);
bool kox_set_section_size(kox *abfd, kox_section *sec, kox_size_type size);
bool kox_get_section_contents(kox *abfd, kox_section *sec, void *location, file_ptr offset,
                              kox_size_type count);
bool kox_malloc_and_get_section(kox *abfd, kox_section *sec, unsigned char **buf);
// SEC's contents where they lie in the file (the first SEC->size bytes that
// kox_get_section_contents reads), mapped privately rather than read: valid
// until ABFD is closed; changes to them never reach the file.  Null when not
// mappable (no plain file, an archive member, contents that are not the
// file's bytes or lie beyond its end); the caller then reads them.
const unsigned char *kox_map_section_contents(kox *abfd, kox_section *sec);
// Asks the system to map at once the pages of SIZE bytes at BYTES, bytes
// of ABFD's mapping (as kox_map_section_contents gives them) that the
// caller is about to read through: one request in place of a fault every
// few pages.  Nothing is done for bytes outside the mapping, and nothing
// fails: pages the system does not map now come as they are read.
void kox_map_ahead(kox *abfd, const unsigned char *bytes, uint64_t size);
// True when the file behind ABFD's mapping was changed in place (written
// over, truncated: its size is not the mapped size, or a mapped page lay
// past its end) since it was mapped: bytes not read yet are gone or are
// another file's, and what was taken from the mapping must not be used
// again.  A file replaced by a new one under the same name leaves the
// mapped one as it was: false.
bool kox_mapped_file_changed(kox *abfd);
bool kox_set_section_contents(kox *abfd, kox_section *sec, const void *location, file_ptr offset,
                              kox_size_type count);
bool kox_generic_is_group_section(kox *, const kox_section *);
bool kox_generic_discard_group(kox *, kox_section *);

// ---------------------------------------------------------------------------
// Symbols.
enum : uint32_t {
  KOX_SYM_NO_FLAGS = 0,
  KOX_SYM_LOCAL = 0x1,
  KOX_SYM_GLOBAL = 0x2,
  KOX_SYM_DEBUGGING = 0x8,
  KOX_SYM_FUNCTION = 0x10,
  KOX_SYM_WEAK = 0x80,
  KOX_SYM_SECTION = 0x100,
  KOX_SYM_OLD_COMMON = 0x200,
  KOX_SYM_NOT_AT_END = 0x400,
  KOX_SYM_CONSTRUCTOR = 0x800,
  KOX_SYM_WARNING = 0x1000,
  KOX_SYM_INDIRECT = 0x2000,
  KOX_SYM_FILE = 0x4000,
  KOX_SYM_DYNAMIC = 0x8000,
  KOX_SYM_OBJECT = 0x10000,
  KOX_SYM_DEBUGGING_RELOC = 0x20000,
  KOX_SYM_THREAD_LOCAL = 0x40000,
};

struct kox_symbol {
  kox *owner;
  const char *name;
  kox_vma value;
  uint32_t flags;
  kox_section *section;
  void *user_data;
};

struct symbol_info {
  kox_vma value;
  char type;
  const char *name;
  unsigned char stab_type;
  char stab_other;
  int16_t stab_desc;
  const char *stab_name;
};

bool kox_is_local_label(kox *abfd, const kox_symbol *sym);
bool kox_generic_is_local_label_name(kox *abfd, const char *name);
bool kox_set_symtab(kox *abfd, kox_symbol **location, uint32_t count);
void kox_print_symbol_vandf(kox *abfd, FILE *file, const kox_symbol *symbol);
int kox_decode_symclass(const kox_symbol *symbol);
bool kox_is_undefined_symclass(int symclass);
void kox_symbol_info(const kox_symbol *symbol, symbol_info *ret);

// ---------------------------------------------------------------------------
// Architecture records.
enum kox_architecture { kox_arch_unknown = 0, kox_arch_i386 = 9 };

struct kox_arch_info {
  int bits_per_word;
  int bits_per_address;
  int bits_per_byte;
  kox_architecture arch;
  uint32_t mach;
  const char *arch_name;
  const char *printable_name;
  uint32_t section_align_power;
  bool is_default;
  const kox_arch_info *(*compatible)(const kox_arch_info *, const kox_arch_info *);
  bool (*scan)(const kox_arch_info *, const char *);
  const kox_arch_info *next;
};

extern const kox_arch_info kox_default_arch_struct;
extern const kox_arch_info kox_i386_arch, kox_x86_64_arch, i8086_arch, kox_i386_arch_intel_syntax,
    kox_x86_64_arch_intel_syntax;
const kox_arch_info *kox_scan_arch(const char *string);
const char **kox_arch_list();
const kox_arch_info *kox_arch_get_compatible(const kox *a, const kox *b, bool accept_unknowns);
const kox_arch_info *kox_default_compatible(const kox_arch_info *a, const kox_arch_info *b);
bool kox_default_scan(const kox_arch_info *info, const char *string);
void kox_set_arch_info(kox *abfd, const kox_arch_info *arg);
bool kox_default_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t mach);
kox_architecture kox_get_arch(const kox *abfd);
uint32_t kox_get_mach(const kox *abfd);
unsigned kox_arch_bits_per_byte(const kox *abfd);
unsigned kox_arch_bits_per_address(const kox *abfd);
const kox_arch_info *kox_get_arch_info(const kox *abfd);
const char *kox_printable_name(const kox *abfd);
const kox_arch_info *kox_lookup_arch(kox_architecture arch, uint32_t mach);
const char *kox_printable_arch_mach(kox_architecture arch, uint32_t mach);
unsigned kox_octets_per_byte(const kox *abfd);
unsigned kox_arch_mach_octets_per_byte(kox_architecture arch, uint32_t mach);

// ---------------------------------------------------------------------------
// Target vectors.
enum kox_flavour {
  kox_flavour_unknown = 0,
  kox_flavour_aout = 1,
  kox_flavour_coff = 2,
  kox_flavour_elf = 5,
  kox_flavour_tekhex = 9,
  kox_flavour_srec = 10,
  kox_flavour_ihex = 11
};
enum kox_endian { KOX_ENDIAN_BIG, KOX_ENDIAN_LITTLE, KOX_ENDIAN_UNKNOWN };

struct kox_link_reports;
struct carsym;
struct areltdata;

struct kox_target {
  const char *name;
  kox_flavour flavour;
  kox_endian byteorder;
  kox_endian header_byteorder;
  uint32_t object_flags;
  uint32_t section_flags;
  char symbol_leading_char;
  char ar_pad_char;
  uint16_t ar_max_namelen;
  uint64_t (*getx64)(const void *);
  int64_t (*getx_signed_64)(const void *);
  void (*putx64)(uint64_t, void *);
  uint32_t (*getx32)(const void *);
  int32_t (*getx_signed_32)(const void *);
  void (*putx32)(uint32_t, void *);
  uint16_t (*getx16)(const void *);
  int16_t (*getx_signed_16)(const void *);
  void (*putx16)(uint32_t, void *);
  uint64_t (*h_getx64)(const void *);
  int64_t (*h_getx_signed_64)(const void *);
  void (*h_putx64)(uint64_t, void *);
  uint32_t (*h_getx32)(const void *);
  int32_t (*h_getx_signed_32)(const void *);
  void (*h_putx32)(uint32_t, void *);
  uint16_t (*h_getx16)(const void *);
  int16_t (*h_getx_signed_16)(const void *);
  void (*h_putx16)(uint32_t, void *);
  const kox_target *(*check_format[kox_type_end])(kox *);
  bool (*set_format[kox_type_end])(kox *);
  bool (*write_contents[kox_type_end])(kox *);
  bool (*close_and_cleanup)(kox *);
  bool (*free_cached_info)(kox *);
  bool (*new_section_hook)(kox *, kox_section *);
  bool (*get_section_contents)(kox *, kox_section *, void *, file_ptr, kox_size_type);
  bool (*get_section_contents_in_window)(kox *, kox_section *, void *, file_ptr, kox_size_type);
  bool (*copy_private_kox_data)(kox *, kox *);
  bool (*private_stub_a)(kox *);
  bool (*copy_private_section_data)(kox *, kox_section *, kox *, kox_section *);
  bool (*copy_private_symbol_data)(kox *, kox_symbol *, kox *, kox_symbol *);
  bool (*copy_private_header_data)(kox *, kox *);
  bool (*private_stub_b)(kox *);
  bool (*print_private_kox_data)(kox *, void *);
  char *(*core_file_failing_command)(kox *);
  int (*core_file_failing_signal)(kox *);
  bool (*core_file_matches_executable_p)(kox *, kox *);
  bool (*slurp_armap)(kox *);
  bool (*slurp_extended_name_table)(kox *);
  bool (*construct_extended_name_table)(kox *, char **, kox_size_type *, const char **);
  void (*truncate_arname)(kox *, const char *, char *);
  bool (*write_armap)(kox *, unsigned, void *, unsigned, int);
  void *(*read_ar_hdr)(kox *);
  kox *(*openr_next_archived_file)(kox *, kox *);
  kox *(*get_elt_at_index)(kox *, long);
  int (*stat_arch_elt)(kox *, struct stat *);
  bool (*update_armap_timestamp)(kox *);
  long (*get_symtab_upper_bound)(kox *);
  long (*canonicalize_symtab)(kox *, kox_symbol **);
  kox_symbol *(*make_empty_symbol)(kox *);
  void (*print_symbol)(kox *, void *, kox_symbol *, int);
  void (*get_symbol_info)(kox *, kox_symbol *, symbol_info *);
  bool (*is_local_label_name)(kox *, const char *);
  bool (*symbol_stub_c)(kox *);
  void *(*get_lineno)(kox *, kox_symbol *);
  bool (*find_nearest_line)(kox *, kox_section *, kox_symbol **, kox_vma, const char **,
                            const char **, unsigned *);
  kox_symbol *(*make_debug_symbol)(kox *, void *, unsigned long);
  long (*read_minisymbols)(kox *, bool, void **, unsigned *);
  kox_symbol *(*minisymbol_to_symbol)(kox *, bool, const void *, kox_symbol *);
  long (*get_reloc_upper_bound)(kox *, kox_section *);
  long (*canonicalize_reloc)(kox *, kox_section *, reloc_entry **, kox_symbol **);
  const reloc_howto *(*reloc_type_lookup)(kox *, int);
  bool (*set_arch_mach)(kox *, kox_architecture, uint32_t);
  bool (*set_section_contents)(kox *, kox_section *, const void *, file_ptr, kox_size_type);
  int (*sizeof_headers)(kox *, bool);
  unsigned char *(*get_relocated_section_contents)(kox *, kox_link_request *, kox_link_order *,
                                                   unsigned char *, bool, kox_symbol **);
  bool (*relax_section)(kox *, kox_section *, kox_link_request *, bool *);
  kox_link_symbol_table *(*link_hash_table_create)(kox *);
  void (*link_hash_table_free)(kox_link_symbol_table *);
  bool (*link_add_symbols)(kox *, kox_link_request *);
  void (*link_just_syms)(kox_section *, kox_link_request *);
  bool (*final_link)(kox *, kox_link_request *);
  bool (*link_split_section)(kox *, kox_section *);
  bool (*gc_sections)(kox *, kox_link_request *);
  bool (*merge_sections)(kox *, kox_link_request *);
  bool (*is_group_section)(kox *, const kox_section *);
  bool (*discard_group)(kox *, kox_section *);
  void (*section_already_linked)(kox *, kox_section *);
  long (*get_dynamic_symtab_upper_bound)(kox *);
  long (*canonicalize_dynamic_symtab)(kox *, kox_symbol **);
  long (*get_synthetic_symtab)(kox *, long, kox_symbol **, long, kox_symbol **, kox_symbol **);
  long (*get_dynamic_reloc_upper_bound)(kox *);
  long (*canonicalize_dynamic_reloc)(kox *, reloc_entry **, kox_symbol **);
  const kox_target *alternative_target;
  const void *backend_data;
};

extern const kox_target *const kox_target_vector[];
extern const kox_target *kox_default_vector[];
extern const kox_target *const kox_associated_vector[];
extern const kox_target kox_elf32_i386_vec, kox_elf32_i386_freebsd_vec, i386linux_vec,
    kox_efi_app_ia32_vec, kox_coff_i386_vec, kox_elf32_little_generic_vec,
    kox_elf32_big_generic_vec, srec_vec, symbolsrec_vec, tekhex_vec, binary_vec, ihex_vec,
    trad_core_vec;

const kox_target *kox_find_target(const char *target_name, kox *abfd);
bool kox_set_default_target(const char *name);
const char **kox_target_list();
const kox_target *kox_search_for_target(bool (*pred)(const kox_target *, void *), void *arg);

// Stubs for slots with nothing to do.  One instance per slot type, so that
// every slot is filled with a routine of exactly its own signature:
//   fail  - false / null / 0 with "Invalid operation" (kox_false, kox_nullvoidptr,
//           the _kox_nocore_ routines)
//   yes   - true, error untouched (kox_true)
//   zero  - 0 / nothing, error untouched (kox_0, kox_0u, kox_0l, kox_void)
//   n1    - -1 with "Invalid operation" (_kox_n1)
//   wrong - null with "File in wrong format" (_kox_dummy_target)
template <class F>
struct kox_stub;
template <class R, class... A>
struct kox_stub<R (*)(A...)> {
  static R fail(A...)
  {
    kox_set_error(kox_error_invalid_operation);
    return R();
  }
  static R yes(A...) { return R(1); }
  static R zero(A...)
  {
    if constexpr (!std::is_void_v<R>)
      return R();
  }
  static R n1(A...)
  {
    kox_set_error(kox_error_invalid_operation);
    return R(-1);
  }
  static R wrong(A...)
  {
    kox_set_error(kox_error_wrong_format);
    return R();
  }
};
template <class F>
void kox_stub_fail(F &slot)
{
  slot = &kox_stub<F>::fail;
}
template <class F>
void kox_stub_true(F &slot)
{
  slot = &kox_stub<F>::yes;
}
template <class F>
void kox_stub_zero(F &slot)
{
  slot = &kox_stub<F>::zero;
}
template <class F>
void kox_stub_n1(F &slot)
{
  slot = &kox_stub<F>::n1;
}

// Calls through a handle's vector.
#define KOX_SEND(abfd, slot, args) ((*((abfd)->target_vector->slot))args)
#define KOX_SEND_FMT(abfd, slot, args) ((*((abfd)->target_vector->slot[(abfd)->format]))args)

// ---------------------------------------------------------------------------
// File I/O, byte order, open-file cache.
struct kox_iovec {
  file_ptr (*bread)(kox *, void *, file_ptr);
  file_ptr (*bwrite)(kox *, const void *, file_ptr);
  file_ptr (*btell)(kox *);
  int (*bseek)(kox *, file_ptr, int);
  int (*bclose)(kox *);
  int (*bflush)(kox *);
  int (*bstat)(kox *, struct stat *);
};

kox_size_type kox_bread(void *ptr, kox_size_type size, kox *abfd);
kox_size_type kox_bwrite(const void *ptr, kox_size_type size, kox *abfd);
file_ptr kox_tell(kox *abfd);
int kox_seek(kox *abfd, file_ptr position, int direction);
int kox_flush(kox *abfd);
int kox_stat(kox *abfd, struct stat *statbuf);
int32_t kox_get_mtime(kox *abfd);
kox_size_type kox_get_size(kox *abfd);
// Whether SIZE bytes at OFFSET lie inside ABFD's file: a size read from a
// file's headers is checked with it before it decides how much is
// allocated.  A file whose size cannot be known holds anything; a negative
// offset lies outside any other.
bool kox_range_in_file(kox *abfd, file_ptr offset, uint64_t size);

extern kox *kox_last_cache;
extern const kox_iovec cached_file_iovec;
FILE *kox_open_file(kox *abfd);
bool kox_cache_init(kox *abfd);
bool kox_cache_close(kox *abfd);
bool kox_cache_close_all();
FILE *kox_cache_lookup_worker(kox *abfd);
unsigned kox_cache_open_count();

uint16_t kox_getb16(const void *p);
uint16_t kox_getl16(const void *p);
int16_t kox_getb_signed_16(const void *p);
int16_t kox_getl_signed_16(const void *p);
uint32_t kox_getb32(const void *p);
uint32_t kox_getl32(const void *p);
int32_t kox_getb_signed_32(const void *p);
int32_t kox_getl_signed_32(const void *p);
uint64_t kox_getb64(const void *p);
uint64_t kox_getl64(const void *p);
int64_t kox_getb_signed_64(const void *p);
int64_t kox_getl_signed_64(const void *p);
void kox_putb16(uint32_t v, void *p);
void kox_putl16(uint32_t v, void *p);
void kox_putb32(uint32_t v, void *p);
void kox_putl32(uint32_t v, void *p);
void kox_putb64(uint64_t v, void *p);
void kox_putl64(uint64_t v, void *p);
void kox_put_bits(uint64_t data, void *p, int bits, bool big_p);
uint64_t kox_get_bits(const void *p, int bits, bool big_p);
bool kox_write_bigendian_4byte_int(kox *abfd, uint32_t i);
unsigned kox_log2(uint64_t x);

#define H_GET_32(abfd, p) ((abfd)->target_vector->h_getx32(p))
#define H_GET_16(abfd, p) ((abfd)->target_vector->h_getx16(p))
#define H_GET_S32(abfd, p) ((abfd)->target_vector->h_getx_signed_32(p))
#define H_PUT_32(abfd, v, p) ((abfd)->target_vector->h_putx32((v), (p)))
#define H_PUT_16(abfd, v, p) ((abfd)->target_vector->h_putx16((v), (p)))
#define H_GET_8(abfd, p) (*(const unsigned char *)(p))
#define H_PUT_8(abfd, v, p) (*(unsigned char *)(p) = (unsigned char)(v))

// ---------------------------------------------------------------------------
// Format detection.
bool kox_check_format(kox *abfd, kox_format format);
bool kox_check_format_matches(kox *abfd, kox_format format, char ***matching);
bool kox_set_format(kox *abfd, kox_format format);
const char *kox_format_string(kox_format format);

struct kox_preserve {
  void *marker;
  void *format_data;
  uint32_t flags;
  const kox_arch_info *arch_info;
  kox_section *sections;
  kox_section **section_last;
  uint32_t section_count;
  kox_hash_table section_htab;
};
bool kox_preserve_save(kox *abfd, kox_preserve *preserve);
void kox_preserve_restore(kox *abfd, kox_preserve *preserve);
void kox_preserve_finish(kox *abfd, kox_preserve *preserve);

// ---------------------------------------------------------------------------
// Handle queries and back-end dispatch.
long kox_get_reloc_upper_bound(kox *abfd, kox_section *sect);
long kox_canonicalize_reloc(kox *abfd, kox_section *sec, reloc_entry **loc, kox_symbol **syms);
void kox_set_reloc(kox *abfd, kox_section *sec, reloc_entry **rel, uint32_t count);
bool kox_set_file_flags(kox *abfd, uint32_t flags);
int kox_get_arch_size(kox *abfd);
int kox_get_sign_extend_vma(kox *abfd);
bool kox_set_start_address(kox *abfd, kox_vma vma);
uint32_t kox_get_gp_size(kox *abfd);
void kox_set_gp_size(kox *abfd, uint32_t size);
kox_vma kox_scan_vma(const char *string, const char **end, int base);
unsigned char *kox_get_relocated_section_contents(kox *abfd, kox_link_request *info,
                                                  kox_link_order *lo, unsigned char *data,
                                                  bool relocatable, kox_symbol **symbols);
bool kox_record_phdr(kox *abfd, uint32_t type, bool flags_valid, uint32_t flags, bool at_valid,
                     kox_vma at, bool includes_filehdr, bool includes_phdrs, uint32_t count,
                     kox_section **secs);
void kox_sprintf_vma(kox *abfd, char *buf, kox_vma value);
void kox_fprintf_vma(kox *abfd, void *stream, kox_vma value);
bool kox_alt_mach_code(kox *abfd, int alternative);
char *kox_core_file_failing_command(kox *abfd);
int kox_core_file_failing_signal(kox *abfd);
bool core_file_matches_executable_p(kox *core_kox, kox *exec_kox);

// Convenience wrappers over the vector slots the debugger calls directly.
#define kox_get_symtab_upper_bound(abfd) KOX_SEND(abfd, get_symtab_upper_bound, (abfd))
#define kox_canonicalize_symtab(abfd, loc) KOX_SEND(abfd, canonicalize_symtab, (abfd, loc))
#define kox_get_dynamic_symtab_upper_bound(abfd)                                                   \
  KOX_SEND(abfd, get_dynamic_symtab_upper_bound, (abfd))
#define kox_canonicalize_dynamic_symtab(abfd, loc)                                                 \
  KOX_SEND(abfd, canonicalize_dynamic_symtab, (abfd, loc))
#define kox_get_dynamic_reloc_upper_bound(abfd)                                                    \
  KOX_SEND(abfd, get_dynamic_reloc_upper_bound, (abfd))
#define kox_canonicalize_dynamic_reloc(abfd, loc, syms)                                            \
  KOX_SEND(abfd, canonicalize_dynamic_reloc, (abfd, loc, syms))
#define kox_get_synthetic_symtab(abfd, c, s, dc, ds, r)                                            \
  KOX_SEND(abfd, get_synthetic_symtab, (abfd, c, s, dc, ds, r))
#define kox_make_empty_symbol(abfd) KOX_SEND(abfd, make_empty_symbol, (abfd))
#define kox_find_nearest_line(abfd, sec, syms, off, file, func, line)                              \
  KOX_SEND(abfd, find_nearest_line, (abfd, sec, syms, off, file, func, line))

// Relocated contents of one section of a relocatable object.
unsigned char *kox_simple_get_relocated_section_contents(kox *abfd, kox_section *sec,
                                                         unsigned char *outbuf,
                                                         kox_symbol **symbol_table);

#endif
