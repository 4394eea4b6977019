// The ELF linker's global symbol table: one elf_link_symbol per global
// name, and the link-wide state that the ELF link operations share (needed
// libraries, search paths, merge, stabs and exception-frame editing data).
#ifndef KOX_ELF_LINK_H
#define KOX_ELF_LINK_H

#include "kox/elf-eh-frame.h"
#include "kox/linker.h"

struct elf_backend_record;
struct elf_strtab_hash;
struct elf_version_node;
struct elf_local_dynsym_entry;
struct elf_vtable_record;

// Flag bits of elf_link_symbol::flags, bit 0 first.
enum : uint16_t {
  ELF_LINK_REF_REGULAR = 1u << 0,
  ELF_LINK_DEF_REGULAR = 1u << 1,
  ELF_LINK_REF_DYNAMIC = 1u << 2,
  ELF_LINK_DEF_DYNAMIC = 1u << 3,
  ELF_LINK_REF_REGULAR_NONWEAK = 1u << 4,
  ELF_LINK_DYNAMIC_ADJUSTED = 1u << 5,
  ELF_LINK_NEEDS_COPY = 1u << 6,
  ELF_LINK_NEEDS_PLT = 1u << 7,
  ELF_LINK_NON_ELF = 1u << 8,
  ELF_LINK_HIDDEN = 1u << 9,
  ELF_LINK_FORCED_LOCAL = 1u << 10,
  ELF_LINK_MARK = 1u << 11,
  ELF_LINK_NON_GOT_REF = 1u << 12,
  ELF_LINK_DYNAMIC_DEF = 1u << 13,
  ELF_LINK_DYNAMIC_WEAK = 1u << 14,
  ELF_LINK_POINTER_EQUALITY_NEEDED = 1u << 15,
};

// A GOT or PLT field: a use count while symbols are added, an offset once
// the sections are sized.
union elf_link_ref {
  int32_t refcount;
  int32_t offset;
};

struct elf_link_symbol {
  kox_link_symbol root;
  int32_t indx;    // output symbol table; -1 none, -2 used by a relocation
  int32_t dynindx; // -1 none
  elf_link_ref got;
  elf_link_ref plt;
  uint32_t size;
  unsigned char type;
  unsigned char other; // low two bits: visibility
  uint16_t flags;
  // What the GOT entry holds: 0 an address, ELF_GOT_TLS_GD a module and
  // offset pair for a general-dynamic thread-local access, ELF_GOT_TLS_IE
  // the variable's offset below the thread pointer, ELF_GOT_TLS_IE_NEG its
  // address less the thread pointer.
  unsigned char got_kind;
  // In a shared object being linked: the pc-relative references to this
  // symbol from loaded sections, which need dynamic relocations only if
  // the symbol stays preemptible (the version nodes decide that later),
  // and whether one of them lies in read-only contents.
  bool pc_relocs_read_only;
  uint32_t pc_relocs;
  uint32_t dynstr_index;
  union {
    elf_link_symbol *weakdef; // while symbols are added
    uint32_t elf_hash_value;  // once the bucket count is chosen
  } u;
  union {
    void *verdef;              // a shared object's version definition
    elf_version_node *vertree; // a regular symbol's version node
  } verinfo;
  elf_vtable_record *vtable;
};

enum : unsigned char {
  ELF_GOT_TLS_GD = 2,
  ELF_GOT_TLS_IE_NEG = 5, // the offset above the thread pointer, negated
  ELF_GOT_TLS_IE = 6,
  ELF_GOT_TLS_IE_BOTH = 7, // both forms met: not given an entry
};

// A needed library or a search path of a link.
struct elf_link_name_list {
  elf_link_name_list *next;
  kox *by;
  const char *name;
};

// Link-wide exception-frame editing state.
struct eh_frame_link_state {
  cie_record last_cie;          // the last kept CIE ...
  kox_section *last_cie_sec;    // ... and its section; none: forgotten
  kox_section *hdr_sec;         // ".eh_frame_hdr", none when not wanted
  eh_frame_entry *last_cie_inf; // entry of the last kept CIE, across sections
  uint32_t fde_count;
  uint32_t array_count;
  struct eh_frame_array_ent {
    kox_vma initial_loc;
    kox_vma fde;
  } * array;
  bool table;            // build the search table
  bool offsets_adjusted; // entry offsets are output-relative
};

struct elf_link_symbol_table {
  kox_link_symbol_table root;
  bool dynamic_sections_created;
  kox *dynobj;
  int32_t init_refcount; // GOT/PLT fields start here (0 when counted)
  int32_t init_offset;   // -1
  uint32_t dynsymcount;  // starts at 1: index 0 is the null symbol
  elf_strtab_hash *dynstr;
  uint32_t bucketcount;
  elf_link_name_list *needed;
  elf_link_symbol *hgot;
  void *merge_info;
  void *stab_info;
  eh_frame_link_state eh_info;
  elf_local_dynsym_entry *dynlocal;
  elf_link_name_list *runpath;
  kox_section *tls_sec;
  kox_size_type tls_size;
  struct elf_loaded_file {
    elf_loaded_file *next;
    kox *abfd;
  } * loaded;
  // The program interpreter an executable asks for; none: the default.
  const char *interpreter;
  // The name a shared object being linked gives itself (DT_SONAME); none:
  // no such entry.
  const char *soname;
  // A dynamic relocation of a shared object lands in read-only code.
  bool text_relocs;
  // The GOT pair of this object's thread-local block for local-dynamic
  // accesses: a use count while relocations are scanned, then an offset in
  // .got (-1: none).
  int32_t tls_ldm_got;
  // The versions a shared object being linked defines; none: no
  // .gnu.version_d.
  elf_version_node *versions;
};

// The program interpreter written into executables unless the link names
// another one.
constexpr const char *ELF_DEFAULT_INTERPRETER = "/usr/lib/libc.so.1";

// Switches of the link request that belong to the ELF linker.
enum : uint32_t {
  KOX_LINK_EMIT_RELOCS = 1u << 1,              // keep the inputs' relocations in a final output
  KOX_LINK_ALLOW_UNDEFINED_VERSION = 1u << 10, // global patterns need not match
  KOX_LINK_EH_FRAME_HDR = 1u << 16,
};

inline elf_link_symbol_table *elf_link_table(kox_link_request *info)
{
  return reinterpret_cast<elf_link_symbol_table *>(info->hash);
}

inline bool is_elf_link_table(const kox_link_request *info)
{
  return info->hash != nullptr && info->hash->type == kox_link_elf_hash_table;
}

// The entry an indirect or warning entry stands for (a bounded number of
// links followed, so that a loop in a damaged table cannot hang).
inline elf_link_symbol *elf_link_follow(elf_link_symbol *h)
{
  for (int guard = 0;
       h != nullptr && guard < 1000 &&
       (h->root.type == kox_link_hash_indirect || h->root.type == kox_link_hash_warning);
       ++guard)
    h = reinterpret_cast<elf_link_symbol *>(h->root.u.i.link);
  return h;
}

// Entry routine of ELF link tables: the generic entry plus the ELF fields
// (indices -1, GOT/PLT at the table's initial value, non-ELF flag set).
kox_hash_entry *_kox_elf_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                           const char *string);
bool _kox_elf_link_hash_table_init(elf_link_symbol_table *table, kox *abfd,
                                   kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                              const char *));
kox_link_symbol_table *_kox_elf_link_hash_table_create(kox *abfd);
void _kox_elf_link_hash_copy_indirect(const elf_backend_record *bed, elf_link_symbol *dir,
                                      elf_link_symbol *ind);
void _kox_elf_link_hash_hide_symbol(kox_link_request *info, elf_link_symbol *h, bool force_local);

// The internal relocations of input section O of ABFD: the cached ones
// when the section has them, none when it has no relocations, else read
// (both relocation sections when it has two) into the given buffers or
// fresh ones: from ABFD's storage and cached when KEEP_MEMORY, else from
// the heap for the caller to free.  None with the error set on failure.
Elf_Internal_Rela *_kox_elf_link_read_relocs(kox *abfd, kox_section *o, void *external_relocs,
                                             Elf_Internal_Rela *internal_relocs, bool keep_memory);

// ---------------------------------------------------------------------------
// Adding the symbols of ELF inputs to an ELF link.

// The add-symbols operation of the ELF vectors: objects and shared objects
// enter their global symbols, archives give the members the link needs.
bool kox_elf_link_add_symbols(kox *abfd, kox_link_request *info);

// Merges the symbol NAME (SYM, from ABFD) with the link's entry of that
// name: see the rules in the implementation.
bool _kox_elf_merge_symbol(kox *abfd, kox_link_request *info, const char *name,
                           const Elf_Internal_Sym *sym, kox_section **psec, kox_vma *pvalue,
                           elf_link_symbol **sym_hash, bool *skip, bool *override,
                           bool *type_change_ok, bool *size_change_ok);

// The archive-lookup of the ELF vectors: the entry of NAME, of its default
// version or of its bare name; null when none; ELF_ARCHIVE_LOOKUP_FAILED
// when memory runs out.
elf_link_symbol *_kox_elf_archive_symbol_lookup(kox *abfd, kox_link_request *info,
                                                const char *name);
extern elf_link_symbol *const ELF_ARCHIVE_LOOKUP_FAILED;

// Whether H binds dynamically in this link, and whether references to H
// resolve within the output.
bool _kox_elf_dynamic_symbol_p(elf_link_symbol *h, kox_link_request *info, bool ignore_protected);
bool _kox_elf_symbol_refs_local_p(elf_link_symbol *h, kox_link_request *info, bool local_call);

// The final link of the ELF vectors: relocates and writes the included
// input sections into their output sections and gives the output its
// symbol table, and fills the dynamic sections when the link has them.
// Executables, shared objects and relocatable objects (whose relocations
// are kept, against the output's section symbols and written symbols).
bool kox_elf_final_link(kox *abfd, kox_link_request *info);

// The kept copy that stands for SEC, a section dropped as a repeated
// link-once section or group member, in references from section FROM:
// for a member, the member of the kept group with the same name; none
// when there is no copy of the same size that the link includes, and none
// for references from frame and exception tables (whose records for the
// dropped copy must stay dead rather than repeat the kept copy's).
kox_section *_kox_elf_kept_section(kox_section *sec, const kox_section *from);

// Creates the dynamic sections of a link in DYNOBJ (or in the owner of the
// GOT when position-independent code made one first): .interp
// (executables), .hash, .dynsym, .dynstr, .gnu.version, .gnu.version_r,
// .dynamic, and the i386 .plt, .got.plt, .rel.plt, .rel.got, .rel.dyn,
// .rel.bss and .dynbss.  Once per link.
bool kox_elf_link_create_dynamic_sections(kox *dynobj, kox_link_request *info);

// Names the program interpreter of the executable being linked.
void kox_elf_link_set_interpreter(kox_link_request *info, const char *path);

// Names the shared object being linked (its DT_SONAME).
void kox_elf_link_set_soname(kox_link_request *info, const char *name);

// The versions an output defines, as a version script gives them: each
// node names a version, the patterns (shell wildcards) of the symbols it
// exports and of those it keeps local, and the versions it depends on.
struct elf_version_pattern {
  elf_version_pattern *next;
  const char *pattern;
  bool symver; // set by the link: NAME@VERSION or NAME@@VERSION is defined
  bool script; // set by the link: some symbol took this node through it
};
struct elf_version_dep {
  elf_version_dep *next;
  elf_version_node *node;
};
struct elf_version_node {
  elf_version_node *next;
  const char *name;             // none or empty: the anonymous node
  unsigned vernum;              // 1, 2, ... in list order (set by the link)
  elf_version_pattern *globals; // symbols given this version
  elf_version_dep *deps;
  uint32_t name_indx;          // .dynstr offset of the name (set by the link)
  bool used;                   // some symbol has this version
  elf_version_pattern *locals; // symbols kept out of the dynamic symbols
};

// Hands the link the version nodes of the output (the list stays the
// caller's; the link may append nodes to it for versions that objects of
// an executable name).  Each symbol defined by the link's objects takes
// the first node whose global pattern matches its name; failing that, a
// node whose local pattern matches (one other than "*" first) makes it
// local to the output.  A symbol named NAME@@VERSION or NAME@VERSION (a
// .symver definition) takes the node VERSION; the default form also
// answers to the plain NAME.  Each named node becomes a version definition
// with an absolute symbol of its name; .gnu.version_d lists the base
// version (the soname, else the output's file name) first.
void kox_elf_link_set_versions(kox_link_request *info, elf_version_node *versions);

// Sizes the dynamic sections once every input was added: PLT entries for
// the functions that shared objects define, the dynamic symbols with their
// strings and hash table, and the .dynamic entries.  True at once when the
// link has no dynamic sections.
bool kox_elf_link_size_dynamic_sections(kox *output_kox, kox_link_request *info);

// Gives H a dynamic symbol index (and its name a .dynstr entry) unless it
// has one.
bool kox_elf_link_record_dynamic_symbol(kox_link_request *info, elf_link_symbol *h);

#endif
