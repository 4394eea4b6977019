// The COFF layer of the object-file library: the records every COFF-flavour
// vector shares (the back-end record, the per-file and per-section records,
// the decoded headers, symbols, auxiliary entries, line numbers and
// relocations) and the routines of the generic layer.  The one COFF-flavour
// vector of the library is the PE image vector "efi-app-ia32" (kox/pe.h).
#ifndef KOX_COFF_H
#define KOX_COFF_H

#include "kox/libkox.h"
#include "kox/stabs.h"

struct coff_symbol_record;
struct coff_table_entry;
struct coff_line_entry;

// ---------------------------------------------------------------------------
// Decoded headers and records.

struct coff_decoded_file_header {
  uint16_t machine;
  uint16_t section_count;
  uint32_t time_stamp;
  uint32_t symbol_table_position;
  uint32_t symbol_count;
  uint16_t optional_header_size;
  uint16_t flags;
  // PE only: the MS-DOS header fields, the stub and the signature.
  uint16_t dos_header[30];
  uint32_t pe_signature_offset;
  unsigned char dos_stub[64];
  uint32_t pe_signature;
};

struct pe_data_directory {
  uint32_t virtual_address;
  uint32_t size;
};

struct pe_image_fields {
  uint32_t image_base;
  uint32_t section_alignment;
  uint32_t file_alignment;
  uint16_t major_os_version, minor_os_version;
  uint16_t major_image_version, minor_image_version;
  uint16_t major_subsystem_version, minor_subsystem_version;
  uint32_t win32_version;
  uint32_t size_of_image;
  uint32_t size_of_headers;
  uint32_t checksum;
  uint16_t subsystem;
  uint16_t dll_characteristics;
  uint32_t size_of_stack_reserve, size_of_stack_commit;
  uint32_t size_of_heap_reserve, size_of_heap_commit;
  uint32_t loader_flags;
  uint32_t number_of_rva_and_sizes;
  pe_data_directory data_directory[16];
};

struct coff_decoded_optional_header {
  uint16_t magic;
  uint16_t linker_version;
  uint32_t code_size;
  uint32_t data_size;
  uint32_t bss_size;
  uint32_t entry;
  uint32_t text_start;
  uint32_t data_start;
  pe_image_fields pe;
};

struct coff_decoded_section_header {
  char name[8];
  uint32_t physical_address; // VirtualSize in an image
  uint32_t virtual_address;
  uint32_t size;
  uint32_t contents_position;
  uint32_t relocations_position;
  uint32_t line_numbers_position;
  uint32_t reloc_count;
  uint32_t line_count;
  uint32_t flags;
};

struct coff_decoded_reloc {
  uint32_t address;
  int32_t symbol_index; // -1: none
  uint16_t type;
};

struct coff_decoded_symbol {
  union {
    char short_name[8];
    struct {
      uint32_t zeroes;
      uint32_t offset;
    } l;
  } n;
  // After normalisation the resolved name.
  const char *name;
  uint32_t value;
  int16_t section_number;
  uint16_t flags_copy;
  uint16_t type;
  uint8_t storage_class;
  uint8_t aux_count;
};

struct coff_decoded_aux {
  // File form.
  char file_name[18];
  uint32_t file_name_offset; // when file_name_zeroes is 0
  bool file_name_in_table;
  // Section-definition form.
  uint32_t scn_length;
  uint16_t scn_reloc_count;
  uint16_t scn_line_count;
  uint32_t scn_checksum;
  uint16_t scn_number;
  uint8_t scn_selection;
  // Symbol form.
  int32_t tag_index;
  coff_table_entry *tag_ref;
  uint32_t total_size; // functions
  uint16_t line_number;
  uint16_t misc_size;
  uint32_t line_pointer;
  int32_t end_index;
  coff_table_entry *end_ref;
  uint16_t dimensions[4];
  uint16_t transfer_vector_index;
};

// One entry of the normalised symbol table: a symbol or one of its
// auxiliary entries.
struct coff_table_entry {
  uint32_t output_offset;
  unsigned fix_value : 1;
  unsigned fix_tag : 1;
  unsigned fix_end : 1;
  unsigned fix_scnlen : 1;
  unsigned fix_line : 1;
  bool is_aux;
  coff_symbol_record *record; // the symbol record built from it
  coff_decoded_symbol sym;
  coff_decoded_aux aux;
};

struct coff_line_entry {
  uint32_t line_number;
  union {
    kox_vma offset;
    coff_symbol_record *sym;
  } u;
};

struct coff_symbol_record {
  kox_symbol symbol;
  coff_table_entry *native;
  coff_line_entry *lineno;
  bool done_lineno;
};

struct coff_comdat_record {
  const char *name;
  int32_t symbol_index;
};

struct pe_section_record {
  uint32_t virtual_size;
  uint32_t characteristics;
};

struct coff_section_record {
  coff_decoded_reloc *relocs;
  bool keep_relocs;
  unsigned char *contents;
  bool keep_contents;
  kox_vma cached_offset;
  uint32_t cached_index;
  const char *cached_function;
  uint32_t cached_line_base;
  // The answer the cached search gave, so that a search resumed past the
  // cached point starts from it.
  uint32_t cached_line;
  kox_vma cached_last_value;
  coff_comdat_record *comdat;
  void *stab_info;
  pe_section_record pe;
  bool has_pe;
  // The section's address as the file gives it.  Relocation addresses are
  // counted from it, and a caller may move the section (a debugger laying
  // out the sections of an object) before the relocations are read.
  kox_vma file_vma;
  bool has_file_vma;
};

struct kox_link_request;

struct coff_file_record {
  coff_symbol_record *symbols;
  int32_t *conversion_table;
  uint32_t conversion_table_size;
  file_ptr symbol_table_position;
  coff_table_entry *raw_table;
  uint32_t raw_entry_count;
  file_ptr relocation_base;
  uint32_t base_type_mask, base_type_shift, derived_type_mask, derived_type_shift;
  uint32_t symbol_entry_size, aux_entry_size, line_entry_size;
  unsigned char *external_symbols;
  bool keep_symbols;
  char *strings;
  uint32_t strings_size;
  bool keep_strings;
  bool strings_written;
  bool pe;
  void *symbol_hashes;
  kox_link_request *link_info;
  void *stab_cache;
  void *dwarf2_cache;
  uint32_t time_stamp;
  uint16_t file_flags;
  uint32_t symbol_record_count;
  // The number of sections the file's header lists; sections made from
  // the headers take the numbers up to it, even those made later.
  uint32_t header_section_count;
};

struct pe_file_record {
  coff_file_record coff;
  pe_image_fields pe;
  bool dll;
  bool has_reloc_section;
  bool (*needs_base_reloc)(const reloc_howto *);
  uint32_t characteristics;
  uint16_t target_subsystem;
  bool force_minimum_alignment;
  // Where the header block was found: the position of the PE signature.
  uint32_t signature_offset;
  uint16_t machine;
};

// ---------------------------------------------------------------------------
// The back-end record of a COFF-flavour vector.
struct kox_coff_backend {
  void (*decode_aux)(kox *, const void *, int type, int sclass, int index, int count,
                     coff_decoded_aux *);
  void (*decode_symbol)(kox *, const void *, coff_decoded_symbol *);
  void (*decode_line)(kox *, const void *, uint32_t *addr, uint16_t *line);
  unsigned (*encode_aux)(kox *, const coff_decoded_aux *, int type, int sclass, void *);
  unsigned (*encode_symbol)(kox *, const coff_decoded_symbol *, void *);
  unsigned (*encode_line)(kox *, uint32_t addr, uint16_t line, void *);
  unsigned (*encode_reloc)(kox *, const coff_decoded_reloc *, void *);
  unsigned (*encode_file_header)(kox *, const coff_decoded_file_header *, void *);
  unsigned (*encode_optional_header)(kox *, coff_decoded_optional_header *, void *);
  unsigned (*encode_section_header)(kox *, const coff_decoded_section_header *, void *);
  unsigned file_header_size;
  unsigned optional_header_size;
  unsigned section_header_size;
  unsigned symbol_entry_size;
  unsigned aux_entry_size;
  unsigned reloc_size;
  unsigned line_entry_size;
  unsigned file_name_length;
  bool long_file_names;
  bool long_section_names;
  unsigned default_section_alignment_power;
  bool force_names_into_string_table;
  unsigned debug_string_prefix_length;
  void (*decode_file_header)(kox *, const void *, coff_decoded_file_header *);
  void (*decode_optional_header)(kox *, const void *, coff_decoded_optional_header *);
  void (*decode_section_header)(kox *, const void *, coff_decoded_section_header *);
  void (*decode_reloc)(kox *, const void *, coff_decoded_reloc *);
  bool (*accept_header)(const coff_decoded_file_header *);
  bool (*arch_from_header)(kox *, const coff_decoded_file_header *);
  void *(*make_file_record)(kox *, const coff_decoded_file_header *,
                            const coff_decoded_optional_header *);
  bool (*flags_from_characteristics)(kox *, const coff_decoded_section_header *, const char *name,
                                     kox_section *, uint32_t *flags_out);
  void (*section_extra)(kox *, kox_section *, const coff_decoded_section_header *);
  bool (*load_symbols)(kox *);
  // Whether an object's sections are padded in the file (to 512 bytes and
  // to their alignment) as in PE files; plain objects keep exact sizes.
  bool pad_object_sections;
};

inline const kox_coff_backend *coff_backend(const kox *abfd)
{
  return static_cast<const kox_coff_backend *>(abfd->target_vector->backend_data);
}
inline coff_file_record *coff_data(const kox *abfd)
{
  return static_cast<coff_file_record *>(abfd->format_data);
}
inline pe_file_record *pe_data(const kox *abfd)
{
  return static_cast<pe_file_record *>(abfd->format_data);
}
inline coff_section_record *coff_section_data(const kox_section *sec)
{
  return static_cast<coff_section_record *>(sec->format_data);
}
// The section's COFF record, made when absent.
coff_section_record *coff_section_record_of(kox *abfd, kox_section *sec);

// ---------------------------------------------------------------------------
// Recognition, sections, raw symbols and strings, relocations.
const kox_target *coff_object_p(kox *abfd);
// The same from a header block already read: BLOCK holds the file-header
// block and the optional header starts at OPTHDR_POS.
const kox_target *coff_object_p_from_block(kox *abfd, const unsigned char *block,
                                           file_ptr opthdr_pos);
kox_section *coff_section_from_kox_index(kox *abfd, int index);
bool _kox_coff_get_external_symbols(kox *abfd);
const char *_kox_coff_read_string_table(kox *abfd);
bool _kox_coff_free_symbols(kox *abfd);
coff_decoded_reloc *_kox_coff_read_internal_relocs(kox *abfd, kox_section *sec, bool cache,
                                                   unsigned char *external, bool require_copy,
                                                   coff_decoded_reloc *decoded);
int coff_sizeof_headers(kox *abfd, bool relocatable);
long coff_get_reloc_upper_bound(kox *abfd, kox_section *sec);
coff_comdat_record *kox_coff_get_comdat_section(kox *abfd, kox_section *sec);
bool pe_section_flags_in(kox *abfd, const coff_decoded_section_header *hdr, const char *name,
                         kox_section *sec, uint32_t *flags_out);
uint32_t pe_section_flags_out(const kox_section *sec);
void coff_set_alignment_hook(kox *abfd, kox_section *sec, const coff_decoded_section_header *hdr);
bool coff_section_created(kox *abfd, kox_section *sec);
bool i386_coff_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t mach);
void coff_decode_section_header(kox *abfd, const void *src, coff_decoded_section_header *dst);
void coff_decode_reloc(kox *abfd, const void *src, coff_decoded_reloc *dst);
unsigned coff_encode_reloc(kox *abfd, const coff_decoded_reloc *src, void *dst);

// ---------------------------------------------------------------------------
// Symbols, line numbers, nearest line.
void _kox_pei_swap_sym_in(kox *abfd, const void *src, coff_decoded_symbol *dst);
unsigned _kox_pei_swap_sym_out(kox *abfd, const coff_decoded_symbol *src, void *dst);
void _kox_pei_swap_aux_in(kox *abfd, const void *src, int type, int sclass, int index, int count,
                          coff_decoded_aux *dst);
unsigned _kox_pei_swap_aux_out(kox *abfd, const coff_decoded_aux *src, int type, int sclass,
                               void *dst);
void _kox_pei_swap_lineno_in(kox *abfd, const void *src, uint32_t *addr, uint16_t *line);
unsigned _kox_pei_swap_lineno_out(kox *abfd, uint32_t addr, uint16_t line, void *dst);

enum coff_symbol_classification {
  COFF_SYMBOL_GLOBAL,
  COFF_SYMBOL_COMMON,
  COFF_SYMBOL_UNDEFINED,
  COFF_SYMBOL_LOCAL,
  COFF_SYMBOL_PE_SECTION
};
// How an external symbol takes part in a link (a section symbol's value is
// set to 0).
coff_symbol_classification coff_symbol_kind(kox *abfd, coff_decoded_symbol *sym);

coff_table_entry *coff_get_normalized_symtab(kox *abfd);
const char *_kox_coff_internal_syment_name(kox *abfd, const coff_decoded_symbol *sym, char *buf);
coff_symbol_record *coff_symbol_from(kox *abfd, kox_symbol *sym);
bool kox_coff_get_syment(kox *abfd, kox_symbol *sym, coff_decoded_symbol *out);
bool kox_coff_get_auxent(kox *abfd, kox_symbol *sym, int index, coff_decoded_aux *out);
bool kox_coff_set_symbol_class(kox *abfd, kox_symbol *sym, unsigned sclass);
bool coff_load_symbols(kox *abfd);
long coff_get_symtab_upper_bound(kox *abfd);
long coff_canonicalize_symtab(kox *abfd, kox_symbol **alocation);
kox_symbol *coff_make_empty_symbol(kox *abfd);
kox_symbol *coff_kox_make_debug_symbol(kox *abfd, void *, unsigned long);
void coff_print_symbol(kox *abfd, void *file, kox_symbol *symbol, int how);
bool i386_pe_is_local_label(kox *abfd, const char *name);
void *coff_get_lineno(kox *abfd, kox_symbol *symbol);
bool coff_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols, kox_vma offset,
                            const char **filename_ptr, const char **functionname_ptr,
                            unsigned *line_ptr);
// Index of a normalised entry in its table.
inline long coff_entry_index(const kox *abfd, const coff_table_entry *e)
{
  return static_cast<long>(e - coff_data(abfd)->raw_table);
}

// ---------------------------------------------------------------------------
// Relocations of the i386 PE vector.
extern const reloc_howto i386_pe_howto_table[21];
const reloc_howto *i386_pe_howto_for_code(kox *abfd, int code);
bool i386_pe_needs_base_reloc(const reloc_howto *howto);
long coff_reloc_list(kox *abfd, kox_section *section, reloc_entry **relptr, kox_symbol **symbols);
bool coff_load_relocs(kox *abfd, kox_section *sec, kox_symbol **symbols);
reloc_status coff_i386_reloc(kox *abfd, reloc_entry *reloc_entry, kox_symbol *symbol, void *data,
                             kox_section *input_section, kox *output_kox, char **error_message);

// The howto of a decoded relocation for the linker, with the addend the
// field's contents need (null for an unknown type).
struct coff_link_entry;
const reloc_howto *i386_pe_howto_for_reloc(kox *abfd, kox_section *sec,
                                           const coff_decoded_reloc *rel, coff_link_entry *h,
                                           const coff_decoded_symbol *sym, kox_vma *addendp);
bool i386_pe_relocate_section(kox *output_kox, kox_link_request *info, kox *input_kox,
                              kox_section *input_section, unsigned char *contents,
                              coff_decoded_reloc *relocs, coff_table_entry *syms);

// ---------------------------------------------------------------------------
// The COFF linker.
struct coff_link_entry {
  kox_link_symbol root;
  int32_t indx; // output index; -1 not written yet
  uint16_t type;
  uint8_t sclass;
  uint8_t numaux;
  kox *auxbfd;
  coff_decoded_aux *aux;
  uint16_t coff_link_flags; // bit 0: a PE section symbol
};
// The link table of COFF links: the generic table and the link's stabs
// merging state.
struct coff_link_table {
  kox_link_symbol_table root;
  stabs_link_info stabs;
};
kox_link_symbol_table *_kox_coff_link_hash_table_create(kox *abfd);
bool _kox_coff_link_add_symbols(kox *abfd, kox_link_request *info);
bool _kox_coff_final_link(kox *abfd, kox_link_request *info);
bool _kox_coff_generic_relocate_section(kox *output_kox, kox_link_request *info, kox *input_kox,
                                        kox_section *input_section, unsigned char *contents,
                                        coff_decoded_reloc *relocs, coff_table_entry *syms);
bool _kox_pei_final_link_postscript(kox *abfd, kox_link_request *info);

// ---------------------------------------------------------------------------
// Writing.
bool coff_lay_out_sections(kox *abfd);
bool coff_store_section_contents(kox *abfd, kox_section *section, const void *location,
                                 file_ptr offset, kox_size_type count);
bool coff_write_object(kox *abfd);

#endif
