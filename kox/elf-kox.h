// The ELF back end's records: the internal forms of the ELF32 file records,
// the per-handle and per-section private data, the ELF symbol, the constant
// back-end record of an ELF vector and the size record of ELF32.
#ifndef KOX_ELF_KOX_H
#define KOX_ELF_KOX_H

#include <memory>
#include <vector>

#include "kox/elf-consts.h"
#include "kox/libkox.h"

struct Elf_Internal_Ehdr {
  unsigned char e_ident[elfc::EI_NIDENT];
  kox_vma e_entry;
  uint32_t e_phoff;
  uint32_t e_shoff;
  uint32_t e_version;
  uint32_t e_flags;
  uint16_t e_type;
  uint16_t e_machine;
  uint32_t e_ehsize;
  uint32_t e_phentsize;
  uint32_t e_phnum;
  uint32_t e_shentsize;
  uint32_t e_shnum;
  uint32_t e_shstrndx;
};

struct Elf_Internal_Shdr {
  uint32_t sh_name;
  uint32_t sh_type;
  uint32_t sh_flags;
  kox_vma sh_addr;
  uint32_t sh_size;
  uint32_t sh_entsize;
  uint32_t sh_link;
  uint32_t sh_info;
  file_ptr sh_offset;
  uint32_t sh_addralign;
  kox_section *kox_section_ptr;
  unsigned char *contents;
  // A group section's list once read: its flag word and the headers of its
  // members (an entry out of range names header 0).  Kept apart from
  // `contents`, which other readers fill with the section's raw bytes.
  uint32_t group_flags = 0;
  uint32_t group_member_count = 0;
  Elf_Internal_Shdr **group_members = nullptr;
};

struct Elf_Internal_Phdr {
  uint32_t p_type;
  uint32_t p_flags;
  uint32_t p_offset;
  kox_vma p_vaddr;
  kox_vma p_paddr;
  uint32_t p_filesz;
  uint32_t p_memsz;
  uint32_t p_align;
};

struct Elf_Internal_Sym {
  kox_vma st_value;
  uint32_t st_size;
  uint32_t st_name;
  unsigned char st_info;
  unsigned char st_other;
  uint32_t st_shndx;
  // The index came from the extended-index table, so it is a real section
  // number even in the range the 16-bit field reserves for markers.
  bool st_shndx_extended = false;
};

// Whether a symbol read from a file is defined in a real section (not
// undefined, absolute, common or another reserved marker).
inline bool kox_elf_sym_in_section(const Elf_Internal_Sym *isym)
{
  return isym->st_shndx != 0 &&
         (isym->st_shndx_extended || isym->st_shndx < 0xff00 || isym->st_shndx > 0xffff);
}

struct Elf_Internal_Rela {
  kox_vma r_offset;
  uint32_t r_info;
  int32_t r_addend;
};

struct Elf_Internal_Dyn {
  uint32_t d_tag;
  uint32_t d_val;
};

// Symbol-version records, internal forms.
struct Elf_Internal_Verdaux {
  uint32_t vda_name;
  uint32_t vda_next;
  const char *vda_nodename;
  Elf_Internal_Verdaux *vda_nextptr;
};
struct Elf_Internal_Verdef {
  uint16_t vd_version, vd_flags, vd_ndx, vd_cnt;
  uint32_t vd_hash, vd_aux, vd_next;
  kox *vd_kox;
  const char *vd_nodename;
  Elf_Internal_Verdef *vd_nextdef;
  Elf_Internal_Verdaux *vd_auxptr;
};
struct Elf_Internal_Vernaux {
  uint32_t vna_hash;
  uint16_t vna_flags, vna_other;
  uint32_t vna_name, vna_next;
  const char *vna_nodename;
  Elf_Internal_Vernaux *vna_nextptr;
};
struct Elf_Internal_Verneed {
  uint16_t vn_version, vn_cnt;
  uint32_t vn_file, vn_aux, vn_next;
  kox *vn_kox;
  const char *vn_filename;
  Elf_Internal_Vernaux *vn_auxptr;
  Elf_Internal_Verneed *vn_nextref;
};

struct elf_backend_record;
class byte_reader;

// The constant size record of ELF32.
struct _kox_elf_size_info {
  unsigned char sizeof_ehdr, sizeof_phdr, sizeof_shdr, sizeof_rel, sizeof_rela, sizeof_sym,
      sizeof_dyn, sizeof_note, sizeof_hash_entry;
  unsigned char int_rels_per_ext_rel;
  unsigned char arch_size, log_file_align;
  unsigned char elfclass, ev_current;
  int (*write_out_phdrs)(kox *, const Elf_Internal_Phdr *, unsigned);
  bool (*write_shdrs_and_ehdr)(kox *);
  void (*write_relocs)(kox *, kox_section *, void *);
  bool (*swap_symbol_in)(kox *, const void *, const void *, Elf_Internal_Sym *);
  bool (*swap_symbol_out)(kox *, const Elf_Internal_Sym *, void *, void *);
  bool (*slurp_reloc_table)(kox *, kox_section *, kox_symbol **, bool);
  long (*slurp_symbol_table)(kox *, kox_symbol **, bool);
  void (*swap_dyn_in)(kox *, const void *, Elf_Internal_Dyn *);
  void (*swap_dyn_out)(kox *, const Elf_Internal_Dyn *, void *);
  void (*swap_reloc_in)(kox *, const unsigned char *, Elf_Internal_Rela *);
  void (*swap_reloc_out)(kox *, const Elf_Internal_Rela *, unsigned char *);
  void (*swap_reloca_in)(kox *, const unsigned char *, Elf_Internal_Rela *);
  void (*swap_reloca_out)(kox *, const Elf_Internal_Rela *, unsigned char *);
};
extern const _kox_elf_size_info _kox_elf32_size_info;

// A row of a special-section table.
struct kox_elf_special_section {
  const char *prefix;
  int prefix_length;
  int suffix_length;
  uint32_t type;
  uint32_t attr;
};

struct elf_link_symbol;

// The constant back-end record of an ELF vector.  Only the members that the
// reading side consults are filled by the vectors built so far; the linker
// members are left empty for the linker to fill in.
struct elf_backend_record {
  kox_architecture arch;
  int elf_machine_code;
  kox_vma maxpagesize;
  uint32_t dynamic_sec_flags;
  void (*elf_info_to_howto)(kox *, reloc_entry *, const Elf_Internal_Rela *);
  void (*elf_info_to_howto_rel)(kox *, reloc_entry *, const Elf_Internal_Rela *);
  bool (*elf_backend_object_p)(kox *);
  void (*elf_backend_symbol_processing)(kox *, kox_symbol *);
  bool (*elf_backend_symbol_table_processing)(kox *, kox_symbol *, unsigned);
  bool (*elf_backend_section_from_shdr)(kox *, Elf_Internal_Shdr *, const char *);
  bool (*elf_backend_section_flags)(uint32_t *, const Elf_Internal_Shdr *);
  bool (*elf_backend_section_from_phdr)(kox *, Elf_Internal_Phdr *, int);
  bool (*elf_backend_fake_sections)(kox *, Elf_Internal_Shdr *, kox_section *);
  void (*elf_backend_sprintf_vma)(kox *, char *, kox_vma);
  void (*elf_backend_fprintf_vma)(kox *, void *, kox_vma);
  int (*elf_backend_reloc_type_class)(const Elf_Internal_Rela *);
  bool (*elf_backend_grok_prstatus)(kox *, void *);
  bool (*elf_backend_grok_psinfo)(kox *, void *);
  // Runs once the file header of an output file is prepared, before any
  // section is laid out; may adjust the header (e.g. the OS/ABI byte).
  void (*elf_backend_post_process_headers)(kox *, kox_link_request *);
  // Program headers the back end adds beyond the generic ones (-1: cannot
  // tell), and a last look at the segment requests before they are laid
  // out (false fails the write).
  int (*elf_backend_additional_program_headers)(kox *);
  bool (*elf_backend_modify_segment_map)(kox *);
  // Address of the PLT entry of relocation I of the PLT relocation
  // section, or all ones when it has none; CONTENTS views the PLT's bytes
  // (null when they could not be read).
  kox_vma (*plt_sym_val)(kox_vma i, const kox_section *plt, const byte_reader *contents,
                         const reloc_entry *rel);
  const char *relplt_name;
  int elf_machine_alt1;
  int elf_machine_alt2;
  const _kox_elf_size_info *s;
  const kox_elf_special_section *special_sections;
  kox_vma got_header_size;
  // Exception-frame editing in shared links: whether absolute FDE and LSDA
  // pointers of SEC may be turned into PC-relative ones, and how the
  // .eh_frame_hdr pointer to .eh_frame is encoded.  Null means the generic
  // answers (_kox_elf_can_make_relative, _kox_elf_encode_eh_address).
  bool (*elf_backend_can_make_relative_eh_frame)(kox *, kox_link_request *, kox_section *);
  bool (*elf_backend_can_make_lsda_relative_eh_frame)(kox *, kox_link_request *, kox_section *);
  unsigned char (*elf_backend_encode_eh_address)(kox *, kox_link_request *, kox_section *, kox_vma,
                                                 kox_section *, kox_vma, kox_vma *);
  // True when the linker counts GOT and PLT uses per symbol (the fields
  // then start at 0, else at -1).
  bool can_refcount;
  // Section garbage collection: whether the back end supports it, the
  // section a relocation keeps (symbol entry or local symbol), and the
  // release of a removed section's relocations.
  bool can_gc_sections;
  kox_section *(*gc_mark_hook)(kox_section *, kox_link_request *, const Elf_Internal_Rela *,
                               elf_link_symbol *, const Elf_Internal_Sym *);
  bool (*gc_sweep_hook)(kox *, kox_link_request *, kox_section *, const Elf_Internal_Rela *);
  // The back end's dynamic sections: made with the generic ones, sized
  // once symbols are added, and filled after the inputs were relocated.
  bool (*create_dynamic_sections)(kox *, kox_link_request *);
  bool (*size_dynamic_sections)(kox *, kox_link_request *);
  bool (*finish_dynamic_sections)(kox *, kox_link_request *);
  // Scans the relocations of a regular input section while its file's
  // symbols are added, counting the GOT and PLT uses they will need.
  bool (*check_relocs)(kox *, kox_link_request *, kox_section *, const Elf_Internal_Rela *);
  // Relocates one input section's contents in a final link (output, link,
  // input file, section, contents, relocations, local symbols and count).
  bool (*elf_backend_relocate_section)(kox *, kox_link_request *, kox *, kox_section *,
                                       unsigned char *, const Elf_Internal_Rela *,
                                       const Elf_Internal_Sym *, size_t);
  bool may_use_rel_p;
  bool may_use_rela_p;
  bool default_use_rela_p;
  bool sign_extend_vma;
};

// A request for a program header (ELF output).
struct elf_segment_request {
  elf_segment_request *next;
  uint32_t p_type;
  uint32_t p_flags;
  kox_vma p_paddr;
  bool p_flags_valid, p_paddr_valid, includes_filehdr, includes_phdrs;
  uint32_t count;
  kox_section *sections[1];
};

struct elf_strtab_hash;
struct elf_link_symbol;

// The per-handle private data of the ELF flavour.
struct elf_file_record {
  Elf_Internal_Ehdr ehdr;
  Elf_Internal_Shdr **elf_sect_ptr;
  Elf_Internal_Phdr *phdr;
  void *segment_map;
  elf_strtab_hash *strtab_ptr;
  uint32_t num_locals, num_globals;
  uint32_t num_elf_sections;
  kox_symbol **section_syms;
  Elf_Internal_Shdr symtab_hdr, shstrtab_hdr, strtab_hdr, dynsymtab_hdr, dynstrtab_hdr,
      dynversym_hdr, dynverref_hdr, dynverdef_hdr, symtab_shndx_hdr;
  uint32_t symtab_section, shstrtab_section, strtab_section, dynsymtab_section,
      symtab_shndx_section, dynversym_section, dynverdef_section, dynverref_section;
  file_ptr next_file_pos;
  kox_vma gp;
  uint32_t gp_size;
  int core_signal, core_pid, core_lwpid;
  char *core_program, *core_command;
  const char *dt_name;
  int dyn_lib_class;
  kox_size_type program_header_size;
  void *dwarf1_find_line_info, *dwarf2_find_line_info, *line_info;
  kox_section *eh_frame_hdr;
  Elf_Internal_Shdr **group_sect_ptr;
  int num_group; // 0 not yet counted, -1 none
  uint32_t cverdefs;
  Elf_Internal_Verdef *verdef;
  uint32_t cverrefs;
  Elf_Internal_Verneed *verref;
  uint32_t stack_flags;
  kox_vma relro_start, relro_end;
  bool flags_init;
  elf_segment_request *segment_requests;
  // The linker's entries of this input's global symbols, one per symbol
  // after the locals, in symbol-table order (filled when its symbols are
  // added to an ELF link).
  elf_link_symbol **sym_hashes;
  // Per local symbol, its general-dynamic GOT pair in a shared object
  // being linked: a use count while relocations are scanned, then an
  // offset in .got (-1: none).  Null when no local needs one.
  int32_t *local_tls_got;
  // The local symbols of the symbol table in internal form, kept for a link
  // that keeps memory (never the header's own contents, which other readers
  // fill with the section's raw bytes).
  Elf_Internal_Sym *local_syms_cache;
  // One mark per section header while it is being turned into a section,
  // so that headers whose links form a loop are refused instead of
  // recursing for ever.
  unsigned char *sections_being_created;
};

// The per-section private data of the ELF flavour.
struct elf_section_record {
  Elf_Internal_Shdr this_hdr;
  Elf_Internal_Shdr rel_hdr;
  Elf_Internal_Shdr *rel_hdr2;
  uint32_t rel_count, rel_count2;
  int this_idx, rel_idx, rel_idx2;
  Elf_Internal_Rela *relocs;
  const char *group_name;
  kox_section *next_in_group;
  kox_section *group_section;
  void *sec_info;
};

// An ELF symbol as the library hands it out.
struct elf_symbol_record {
  kox_symbol symbol;
  Elf_Internal_Sym internal_elf_sym;
  void *tc_data;
  uint16_t version;
};

inline elf_file_record *elf_tdata(const kox *abfd)
{
  return static_cast<elf_file_record *>(abfd->format_data);
}
inline elf_section_record *elf_section_data(const kox_section *sec)
{
  return static_cast<elf_section_record *>(sec->format_data);
}
inline const elf_backend_record *get_elf_backend_data(const kox *abfd)
{
  return static_cast<const elf_backend_record *>(abfd->target_vector->backend_data);
}

// Undoes a failed recognition: the handle's sections, private data and
// pool allocations go back to what they were.
struct kox_elf_recognition {
  kox *abfd;
  kox_preserve preserve{};
  bool saved = false;

  const kox_target *reject()
  {
    kox_set_error(kox_error_wrong_format);
    return fail();
  }
  const kox_target *fail()
  {
    if (saved)
      kox_preserve_restore(abfd, &preserve);
    saved = false;
    return nullptr;
  }
  // Saves the handle's state, gives it fresh ELF private data for its
  // format and converts the 52-byte header into it; false (error set, state
  // restored by fail) when any step fails.
  bool begin(const unsigned char *x_ehdr);
};

// Recognition and conversion (elfcode).
const kox_target *kox_elf32_object_p(kox *abfd);
// The identification bytes at the start of every ELF header.  The check
// wants the magic, ELFCLASS32 and the data encoding of ORDER, and the
// current version when CHECK_VERSION (core files are accepted without);
// the fill writes them, every other byte of the identification zero.
bool _kox_elf_ident_matches(const unsigned char *ident, kox_endian order, bool check_version);
void _kox_elf_fill_ident(unsigned char *ident, unsigned elfclass, kox_endian order,
                         unsigned version);
// Whether a header's machine is the back end's own, and whether some
// specific ELF vector of the table claims it.
bool _kox_elf_machine_matches(const elf_backend_record *ebd, unsigned machine);
bool _kox_elf_machine_claimed(unsigned machine);
bool kox_elf_mkobject(kox *abfd);
bool kox_elf_mkcorefile(kox *abfd);
void elf_swap_ehdr_in(kox *abfd, const unsigned char *src, Elf_Internal_Ehdr *dst);
void elf_swap_ehdr_out(kox *abfd, const Elf_Internal_Ehdr *src, unsigned char *dst);
void elf_swap_shdr_in(kox *abfd, const unsigned char *src, Elf_Internal_Shdr *dst);
void elf_swap_shdr_out(kox *abfd, const Elf_Internal_Shdr *src, unsigned char *dst);
bool kox_elf32_swap_symbol_in(kox *abfd, const void *psrc, const void *pshn, Elf_Internal_Sym *dst);
bool kox_elf32_swap_symbol_out(kox *abfd, const Elf_Internal_Sym *src, void *cdst, void *shndx);
void kox_elf32_swap_phdr_in(kox *abfd, const unsigned char *src, Elf_Internal_Phdr *dst);
void kox_elf32_swap_phdr_out(kox *abfd, const Elf_Internal_Phdr *src, unsigned char *dst);
void kox_elf32_swap_reloc_in(kox *abfd, const unsigned char *s, Elf_Internal_Rela *dst);
void kox_elf32_swap_reloc_out(kox *abfd, const Elf_Internal_Rela *src, unsigned char *d);
void kox_elf32_swap_reloca_in(kox *abfd, const unsigned char *s, Elf_Internal_Rela *dst);
void kox_elf32_swap_reloca_out(kox *abfd, const Elf_Internal_Rela *src, unsigned char *d);
void kox_elf32_swap_dyn_in(kox *abfd, const void *p, Elf_Internal_Dyn *dst);
void kox_elf32_swap_dyn_out(kox *abfd, const Elf_Internal_Dyn *src, void *p);
bool kox_elf32_write_shdrs_and_ehdr(kox *abfd);
int kox_elf32_write_out_phdrs(kox *abfd, const Elf_Internal_Phdr *phdr, unsigned count);
long kox_get_elf_phdr_upper_bound(kox *abfd);
int kox_get_elf_phdrs(kox *abfd, void *phdrs);
bool _kox_elf_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t mach);
bool _kox_elf_close_and_cleanup(kox *abfd);
long kox_elf32_slurp_symbol_table(kox *abfd, kox_symbol **symptrs, bool dynamic);
bool kox_elf32_slurp_reloc_table(kox *abfd, kox_section *asect, kox_symbol **symbols, bool dynamic);
void kox_elf32_write_relocs(kox *abfd, kox_section *sec, void *data);

// Sections, groups, strings (elf).
bool _kox_elf_new_section_hook(kox *abfd, kox_section *sec);
const kox_elf_special_section *_kox_elf_get_sec_type_attr(kox *abfd, const char *name);
bool kox_section_from_shdr(kox *abfd, uint32_t shindex);
bool _kox_elf_make_section_from_shdr(kox *abfd, Elf_Internal_Shdr *hdr, const char *name);
bool kox_section_from_phdr(kox *abfd, Elf_Internal_Phdr *hdr, int index);
bool _kox_elf_make_section_from_phdr(kox *abfd, Elf_Internal_Phdr *hdr, int index,
                                     const char *type_name);
kox_section *kox_section_from_elf_index(kox *abfd, uint32_t index);
Elf_Internal_Shdr *kox_elf_find_section(kox *abfd, const char *name);
unsigned char *kox_elf_get_str_section(kox *abfd, uint32_t shindex);
const char *kox_elf_string_from_elf_section(kox *abfd, uint32_t shindex, uint32_t strindex);
// The contents of string section SHINDEX, read once, and in *SIZE their
// size; null when they cannot be read.  For a caller that looks up many
// strings: an offset below the size names a terminated string there; any
// other offset goes through kox_elf_string_from_elf_section, which reports
// it.
const char *kox_elf_string_section_view(kox *abfd, uint32_t shindex, uint64_t *size);
bool _kox_elf_setup_group_pointers(kox *abfd);
bool kox_elf_is_group_section(kox *abfd, const kox_section *sec);
bool kox_elf_discard_group(kox *abfd, kox_section *sec);
bool kox_elf_match_symbols_in_sections(kox_section *sec1, kox_section *sec2);
struct sym_sec_cache {
  kox *abfd;
  unsigned long indx[32];
  kox_section *sec[32];
};
kox_section *kox_section_from_r_symndx(kox *abfd, sym_sec_cache *cache, kox_section *sec,
                                       unsigned long r_symndx);

// Symbols and versions (elf).
Elf_Internal_Sym *kox_elf_get_elf_syms(kox *ibfd, Elf_Internal_Shdr *symtab_hdr, size_t symcount,
                                       size_t symoffset, Elf_Internal_Sym *intsym_buf,
                                       void *extsym_buf, void *extshndx_buf);
// The file records of SYMCOUNT symbols from number SYMOFFSET of table
// SYMTAB_HDR, read at once and checked against the table and the file: 16
// bytes a symbol at RECORDS and, when the static table has an
// extended-index table, 4 bytes a symbol at INDEXES (else null).  The
// records go to EXTSYM_BUF and a single index to EXTSHNDX_BUF when they are
// given, else to buffers the record owns.
struct elf_raw_symbols {
  const unsigned char *records = nullptr;
  const unsigned char *indexes = nullptr;
  std::unique_ptr<unsigned char[]> records_owned;
  std::vector<unsigned char> indexes_owned;
};
bool kox_elf_read_raw_symbols(kox *ibfd, Elf_Internal_Shdr *symtab_hdr, size_t symcount,
                              size_t symoffset, void *extsym_buf, void *extshndx_buf,
                              elf_raw_symbols *out);
// Reports symbol SYMINDEX, whose section index is in the extended-index
// table, in a file without one.
void kox_elf_report_missing_index_table(kox *abfd, size_t symindex);
const char *kox_elf_local_sym_name(kox *abfd, const Elf_Internal_Sym *isym);
long _kox_elf_get_symtab_upper_bound(kox *abfd);
long _kox_elf_get_dynamic_symtab_upper_bound(kox *abfd);
long _kox_elf_canonicalize_symtab(kox *abfd, kox_symbol **alocation);
long _kox_elf_canonicalize_dynamic_symtab(kox *abfd, kox_symbol **alocation);
kox_symbol *_kox_elf_make_empty_symbol(kox *abfd);
void _kox_elf_get_symbol_info(kox *abfd, kox_symbol *symbol, symbol_info *ret);
bool _kox_elf_is_local_label_name(kox *abfd, const char *name);
void *_kox_elf_get_lineno(kox *abfd, kox_symbol *symbol);
bool _kox_elf_slurp_version_tables(kox *abfd);
unsigned long kox_elf_hash(const char *namearg);
bool _kox_elf_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols,
                                kox_vma offset, const char **filename_ptr,
                                const char **functionname_ptr, unsigned *line_ptr);
long _kox_elf_get_synthetic_symtab(kox *abfd, long symcount, kox_symbol **syms, long dynsymcount,
                                   kox_symbol **dynsyms, kox_symbol **ret);

// Relocations (elfcode).
long _kox_elf_get_reloc_upper_bound(kox *abfd, kox_section *asect);
long _kox_elf_canonicalize_reloc(kox *abfd, kox_section *section, reloc_entry **relptr,
                                 kox_symbol **symbols);
long _kox_elf_get_dynamic_reloc_upper_bound(kox *abfd);
long _kox_elf_canonicalize_dynamic_reloc(kox *abfd, reloc_entry **storage, kox_symbol **syms);
bool _kox_elf_validate_reloc(kox *abfd, reloc_entry *areloc);
reloc_status kox_elf_generic_reloc(kox *abfd, reloc_entry *reloc_entry, kox_symbol *symbol,
                                   void *data, kox_section *input_section, kox *output_kox,
                                   char **error_message);
void _kox_elf_no_info_to_howto(kox *abfd, reloc_entry *cache_ptr, const Elf_Internal_Rela *dst);
reloc_status _kox_elf_rel_vtable_reloc_fn(kox *abfd, reloc_entry *re, kox_symbol *symbol,
                                          void *data, kox_section *is, kox *obfd, char **errmsg);
int _kox_elf_reloc_type_class(const Elf_Internal_Rela *rela);

// Vector template (elf32-target).
void _kox_elf32_fill_vector(kox_target *vec, const char *name, kox_endian order,
                            const elf_backend_record *backend);
void _kox_elf_sprintf_vma(kox *abfd, char *buf, kox_vma value);
void _kox_elf_fprintf_vma(kox *abfd, void *stream, kox_vma value);

#endif
