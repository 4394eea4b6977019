// The a.out object format: the exec header, the three fixed sections, the
// symbol and string tables, standard relocations, and the records a
// concrete a.out vector and the a.out linker share.
#ifndef KOX_AOUTX_H
#define KOX_AOUTX_H

#include "kox/libkox.h"

// Magic numbers (low 16 bits of the info word).
enum : uint32_t { OMAGIC = 0x107, NMAGIC = 0x108, ZMAGIC = 0x10b, QMAGIC = 0xcc };

// Symbol types.
enum : unsigned {
  N_UNDF = 0x00,
  N_EXT = 0x01,
  N_ABS = 0x02,
  N_TEXT = 0x04,
  N_DATA = 0x06,
  N_BSS = 0x08,
  N_INDR = 0x0a,
  N_COMM = 0x12,
  N_SETA = 0x14,
  N_SETT = 0x16,
  N_SETD = 0x18,
  N_SETB = 0x1a,
  N_SETV = 0x1c,
  N_WARNING = 0x1e,
  N_FN = 0x1f,
  N_WEAKU = 0x0d,
  N_WEAKA = 0x0e,
  N_WEAKT = 0x0f,
  N_WEAKD = 0x10,
  N_WEAKB = 0x11,
  N_TYPE = 0x1e,
  N_STAB = 0xe0,
  N_FUN = 0x24,
  N_SLINE = 0x44,
  N_DSLINE = 0x46,
  N_BSLINE = 0x48,
  N_SO = 0x64,
  N_SOL = 0x84,
  N_BINCL = 0x82,
  N_EINCL = 0xa2,
  N_EXCL = 0xc2,
};

constexpr unsigned EXEC_BYTES_SIZE = 32;
constexpr unsigned AOUT_SYMBOL_SIZE = 12;
constexpr unsigned AOUT_RELOC_SIZE = 8;
constexpr unsigned AOUT_I386_MACHINE = 100;

struct internal_exec {
  uint32_t a_info;
  kox_size_type a_text, a_data, a_bss, a_syms;
  kox_vma a_entry;
  kox_size_type a_trsize, a_drsize;
  kox_vma a_tload, a_dload;
  unsigned char a_talign, a_dalign, a_balign, a_relaxable;
};

inline uint32_t aout_magic(const internal_exec *e)
{
  return e->a_info & 0xffff;
}
inline uint32_t aout_machtype(const internal_exec *e)
{
  return (e->a_info >> 16) & 0xff;
}

// A symbol of an a.out file: the canonical symbol and the rest of its
// table entry.
struct aout_canonical_symbol {
  kox_symbol symbol;
  int16_t desc;
  char other;
  unsigned char type;
};

struct aout_link_symbol;

enum aout_layout { aout_undecided = 0, aout_z_magic = 1, aout_o_magic = 2, aout_n_magic = 3 };

struct aout_data {
  internal_exec *hdr;
  aout_canonical_symbol *symbols;
  kox_section *textsec, *datasec, *bsssec;
  file_ptr sym_filepos, str_filepos;
  uint32_t reloc_entry_size, symbol_entry_size;
  uint32_t page_size, segment_size, zmagic_disk_block_size, exec_bytes_size;
  uint32_t vma_adjusted;
  int subformat; // 0 default, 2 compact demand-paged
  aout_layout magic;
  char *line_buf;
  unsigned char *external_syms; // raw 12-byte entries
  kox_size_type external_sym_count;
  char *external_strings; // the size word's bytes are kept in front
  kox_size_type external_string_size;
  aout_link_symbol **sym_hashes;
  uint32_t unused[4];
  internal_exec e;
};

inline aout_data *aout_data_of(const kox *abfd)
{
  return static_cast<aout_data *>(abfd->format_data);
}

// The parameters a concrete a.out vector supplies.
struct aout_variant {
  unsigned char text_map_contiguous;
  unsigned char text_includes_header;
  unsigned char entry_is_text_address;
  unsigned char exec_hdr_flags;
  kox_vma default_text_vma;
  bool (*set_sizes)(kox *);
  unsigned char exec_header_not_counted;
  bool (*add_dynamic_symbols)(kox *, kox_link_request *, unsigned char **, kox_size_type *, char **,
                              kox_size_type *);
  bool (*add_one_symbol)(kox_link_request *, kox *, const char *, uint32_t, kox_section *, kox_vma,
                         const char *, bool, bool, kox_link_symbol **);
  bool (*link_dynamic_object)(kox_link_request *, kox *);
  bool (*write_dynamic_symbol)(kox *, kox_link_request *, aout_link_symbol *);
  bool (*check_dynamic_reloc)(kox_link_request *, kox *, kox_section *, aout_link_symbol *, void *,
                              unsigned char *, bool *, kox_vma *);
  bool (*finish_dynamic_link)(kox *, kox_link_request *);
};

inline const aout_variant *aout_variant_of(const kox *abfd)
{
  return static_cast<const aout_variant *>(abfd->target_vector->backend_data);
}

// The standard relocation table.
extern const reloc_howto aout_32_std_howto_table[41];

void aout_32_swap_exec_header_in(kox *abfd, const unsigned char *bytes, internal_exec *execp);
void aout_32_swap_exec_header_out(kox *abfd, const internal_exec *execp, unsigned char *bytes);
bool aout_32_make_sections(kox *abfd);
const kox_target *aout_32_some_aout_object_p(kox *abfd, internal_exec *execp,
                                             const kox_target *(*callback)(kox *));
bool aout_32_mkobject(kox *abfd);
uint32_t aout_32_machine_type(kox_architecture arch, uint32_t machine, bool *unknown);
bool aout_32_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t machine);
bool aout_32_new_section_hook(kox *abfd, kox_section *newsect);
bool aout_32_adjust_sizes_and_vmas(kox *abfd, kox_size_type *text_size);
bool aout_32_set_section_contents(kox *abfd, kox_section *section, const void *location,
                                  file_ptr offset, kox_size_type count);
kox_symbol *aout_32_make_empty_symbol(kox *abfd);
bool aout_32_slurp_external_symbols(kox *abfd); // raw symbols and strings
bool aout_32_translate_symbol_table(kox *abfd, aout_canonical_symbol *in, const unsigned char *ext,
                                    kox_size_type count, const char *str, kox_size_type strsize,
                                    bool dynamic);
bool aout_32_slurp_symbol_table(kox *abfd);
long aout_32_get_symtab_upper_bound(kox *abfd);
long aout_32_canonicalize_symtab(kox *abfd, kox_symbol **location);
bool aout_32_write_syms(kox *abfd);
bool aout_32_swap_std_reloc_in(kox *abfd, const unsigned char *bytes, reloc_entry *cache_ptr,
                               kox_symbol **symbols, kox_size_type symcount);
void aout_32_swap_std_reloc_out(kox *abfd, const reloc_entry *g, unsigned char *bytes);
bool aout_32_slurp_reloc_table(kox *abfd, kox_section *asect, kox_symbol **symbols);
bool aout_32_squirt_out_relocs(kox *abfd, kox_section *section);
long aout_32_canonicalize_reloc(kox *abfd, kox_section *section, reloc_entry **relptr,
                                kox_symbol **symbols);
long aout_32_get_reloc_upper_bound(kox *abfd, kox_section *asect);
const reloc_howto *aout_32_reloc_type_lookup(kox *abfd, int code);
void *aout_32_get_lineno(kox *abfd, kox_symbol *symbol);
void aout_32_get_symbol_info(kox *abfd, kox_symbol *symbol, symbol_info *ret);
void aout_32_print_symbol(kox *abfd, void *afile, kox_symbol *symbol, int how);
long aout_32_read_minisymbols(kox *abfd, bool dynamic, void **minisymsp, unsigned *sizep);
kox_symbol *aout_32_minisymbol_to_symbol(kox *abfd, bool dynamic, const void *minisym,
                                         kox_symbol *sym);
bool aout_32_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols,
                               kox_vma offset, const char **filename_ptr,
                               const char **functionname_ptr, unsigned *line_ptr);
int aout_32_sizeof_headers(kox *abfd, bool execable);
bool aout_32_kox_free_cached_info(kox *abfd);

// Reads the raw symbols and strings of ABFD unless already loaded (also
// used by the linker); frees them again.
bool aout_get_external_symbols(kox *abfd);
void aout_free_external_symbols(kox *abfd);

// Section type of an a.out section (text 4, data 6, bss 8) or absolute 2.
inline unsigned aout_section_type(const kox_section *s)
{
  return s->owner != nullptr && s->target_index > 0 ? static_cast<unsigned>(s->target_index) : 2u;
}

// Whether SEC may share the text segment of a demand-paged output.
bool aout_section_in_text_segment(kox *abfd, const kox_section *sec);

// The linker (aout-link.cc).
struct aout_link_symbol {
  kox_link_symbol root;
  bool written;
  int32_t indx; // -1 not written; -2 write even when stripping
};

kox_hash_entry *aout_32_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                          const char *string);
bool aout_32_link_hash_table_init(kox_link_symbol_table *table, kox *abfd,
                                  kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                             const char *));
kox_link_symbol_table *aout_32_link_hash_table_create(kox *abfd);
bool aout_32_link_add_symbols(kox *abfd, kox_link_request *info);
bool aout_32_final_link(kox *abfd, kox_link_request *info,
                        void (*callback)(kox *, file_ptr *, file_ptr *, file_ptr *));

// Linux a.out links: sizes the shared-library fixup table once every input
// was added and before the final link (true at once for other outputs).
bool kox_i386linux_size_dynamic_sections(kox *output_kox, kox_link_request *info);

#endif
