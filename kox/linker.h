// The link request, the global symbol table of a link and the generic
// linker shared by every format.
#ifndef KOX_LINKER_H
#define KOX_LINKER_H

#include <cstdio>

#include "kox/kox.h"
#include "kox/reloc.h"

// Carries one link through its stages by way of a shared kox_link_request, which holds the
// options, the report routines, the chain of inputs and the global symbol table. Symbol-adding
// routines take an input and the request and enter names in that table; the final-link and
// link-order routines take the same request, so they work from the same state. Symbol and table
// types are built by embedding a simpler type as their first member, which lets shared code handle
// them through a pointer to that member. Pieces of output are described by lists of
// kox_link_order, whose type selects how each piece is read.
enum kox_link_hash_type {
  kox_link_hash_new,
  kox_link_hash_undefined,
  kox_link_hash_undefweak,
  kox_link_hash_defined,
  kox_link_hash_defweak,
  kox_link_hash_common,
  kox_link_hash_indirect,
  kox_link_hash_warning
};

// Kept behind a pointer so that the common arm of a symbol's union needs just a size and a
// pointer, no more than the defined arm's value and section.
struct kox_link_hash_common_entry {
  uint32_t alignment_power;
  kox_section *section;
};

struct kox_link_symbol {
  kox_hash_entry root;
  kox_link_hash_type type;
  // Lies outside the union, so changing the symbol's type and filling another arm leaves its place
  // in the undefs list intact.
  kox_link_symbol *und_next;
  // The arms share storage and type says which one is live: undef for the two undefined kinds, def
  // for the two defined kinds, i for indirect and warning, c for common. Read what you still need
  // from the old arm before writing the new one, because the write destroys it.
  union {
    struct {
      kox *abfd;
    } undef;
    struct {
      kox_vma value;
      kox_section *section;
    } def;
    struct {
      kox_link_symbol *link;
      const char *warning;
    } i;
    struct {
      kox_size_type size;
      kox_link_hash_common_entry *p;
    } c;
  } u;
};

// The generic linker's entries.
struct kox_generic_link_symbol {
  // Must stay first: a kox_link_symbol pointer from the table is converted to this type, which
  // works only while both start at the same address.
  kox_link_symbol root;
  bool written;
  kox_symbol *sym;
};

enum kox_link_hash_table_type { kox_link_generic_hash_table, kox_link_elf_hash_table };

struct kox_link_symbol_table {
  kox_hash_table table;
  const kox_target *creator;
  // Head of a list threaded through und_next. A symbol has just one such link, so it can hold only
  // one place in the list; linking it in twice would cut off or loop the chain.
  kox_link_symbol *undefs;
  kox_link_symbol *undefs_tail;
  // Tells which kind of table this is, which must be known before the table or its entries are
  // cast to a larger type.
  kox_link_hash_table_type type;
};

// Routines take the request first and return bool. Called through kox_link_report, a false result
// can come only from a routine that is present.
struct kox_link_reports {
  bool (*on_archive_member)(kox_link_request *, kox *, const char *);
  bool (*on_duplicate_definition)(kox_link_request *, const char *, kox *, kox_section *, kox_vma,
                                  kox *, kox_section *, kox_vma);
  bool (*on_duplicate_common)(kox_link_request *, const char *, kox *, kox_link_hash_type, kox_vma,
                              kox *, kox_link_hash_type, kox_vma);
  bool (*on_set_element)(kox_link_request *, kox_link_symbol *, kox_reloc_code, kox *,
                         kox_section *, kox_vma);
  bool (*on_constructor)(kox_link_request *, bool, const char *, kox *, kox_section *, kox_vma);
  bool (*on_warning)(kox_link_request *, const char *, const char *, kox *, kox_section *, kox_vma);
  bool (*on_undefined_symbol)(kox_link_request *, const char *, kox *, kox_section *, kox_vma,
                              bool);
  bool (*on_reloc_overflow)(kox_link_request *, const char *, const char *, kox_vma, kox *,
                            kox_section *, kox_vma);
  bool (*on_reloc_dangerous)(kox_link_request *, const char *, kox *, kox_section *, kox_vma);
  bool (*on_unattached_reloc)(kox_link_request *, const char *, kox *, kox_section *, kox_vma);
  bool (*on_notice)(kox_link_request *, const char *, kox *, kox_section *, kox_vma);
};

// Calls the report routine FN with ARGS.  A caller leaves a routine null
// when it has nothing to say about that event: a null routine accepts it.
template <typename Fn, typename... Args>
inline bool kox_link_report(Fn fn, Args... args)
{
  // The null test comes first, so a missing routine is never called and yields true. It covers the
  // routine alone: the caller has already read it out of the callbacks table, so that pointer must
  // be valid.
  return fn == nullptr || fn(args...);
}

enum kox_link_strip { strip_none, strip_debugger, strip_some, strip_all };
// The first enumerator is discard_sec_merge, so a zero-filled request selects that and not
// discard_none, which is 1; for strip, zero does mean strip_none.
enum kox_link_discard { discard_sec_merge, discard_none, discard_l, discard_all };

// Independent bits for the request's flags, to be combined with | and tested with &. For example,
// relocatable and shared give 1 | 8 = 9, and 9 & KOX_LINK_TASK (4) is 0.
enum : uint32_t {
  KOX_LINK_RELOCATABLE = 1u << 0,
  KOX_LINK_TASK = 1u << 2,
  KOX_LINK_SHARED = 1u << 3,
  KOX_LINK_TRADITIONAL_FORMAT = 1u << 7,
  KOX_LINK_ALLOW_MULTIPLE_DEFINITION = 1u << 9,
  KOX_LINK_KEEP_MEMORY = 1u << 11,
  KOX_LINK_NOTICE_ALL = 1u << 12,
};

struct kox_link_request {
  uint32_t flags;
  uint32_t elf_words[2];
  kox_link_strip strip;
  kox_link_discard discard;
  int common_skip_ar_symbols;
  char wrap_char;
  const kox_link_reports *callbacks;
  // May be a larger, format-specific table: the ELF section merger checks is_elf_link_table before
  // it uses elf_link_table, and returns false for another kind.
  kox_link_symbol_table *hash;
  kox_hash_table *keep_hash;
  kox_hash_table *notice_hash;
  kox_hash_table *wrap_hash;
  // Head of the inputs, chained through next_link_input and ended by null. The ELF section merger
  // walks it twice, to collect sections and then to reset those whose group could not be recorded.
  kox *input_kox;
  kox_section *create_object_symbols_section;
  int pei386_auto_import;
  // None, or an open stream to which the COFF linker writes the
  // image-relative address (32 bits, little-endian) of each place that
  // needs a base relocation.
  FILE *base_reloc_stream;
};

enum kox_link_order_type {
  kox_undefined_link_order,
  kox_indirect_link_order,
  kox_data_link_order,
  kox_section_reloc_link_order,
  kox_symbol_reloc_link_order
};

// Nothing in here tells section from name; the type of the kox_link_order that points here decides
// which union member may be read.
struct kox_link_order_reloc {
  kox_reloc_code reloc;
  union {
    kox_section *section;
    const char *name;
  } u;
  kox_vma addend;
};

struct kox_link_order {
  kox_link_order *next;
  kox_link_order_type type;
  kox_vma offset;
  kox_size_type size;
  // Both reloc kinds share the reloc arm, and kox_undefined_link_order, the zero value, has no arm
  // at all.
  union {
    struct {
      kox_section *section;
    } indirect;
    struct {
      uint32_t size;
      unsigned char *contents;
    } data;
    struct {
      kox_link_order_reloc *p;
    } reloc;
  } u;
};

// Has the shape that kox_hash_table_init expects. As merge_newfunc shows, a derived version
// allocates its own full size when entry is null, hands that storage to the base routine, then
// sets its own fields; leaving the allocation to the base would make the entry too small.
kox_hash_entry *_kox_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                       const char *string);
kox_hash_entry *_kox_generic_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                               const char *string);
bool _kox_link_hash_table_init(kox_link_symbol_table *table, kox *abfd,
                               kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                          const char *));
kox_link_symbol_table *_kox_generic_link_hash_table_create(kox *abfd);
void _kox_generic_link_hash_table_free(kox_link_symbol_table *table);
// The three bools sit side by side, so swapped arguments still compile; check their order at each
// call.
kox_link_symbol *kox_link_hash_lookup(kox_link_symbol_table *table, const char *string, bool create,
                                      bool copy, bool follow);
// Takes the request instead of a table, since wrap_hash and wrap_char live there beside the symbol
// table.
kox_link_symbol *kox_wrapped_link_hash_lookup(kox *abfd, kox_link_request *info, const char *string,
                                              bool create, bool copy, bool follow);
void kox_link_hash_traverse(kox_link_symbol_table *table, bool (*func)(kox_link_symbol *, void *),
                            void *info);
void kox_link_add_undef(kox_link_symbol_table *table, kox_link_symbol *h);
bool _kox_generic_link_add_one_symbol(kox_link_request *info, kox *abfd, const char *name,
                                      uint32_t flags, kox_section *section, kox_vma value,
                                      const char *string, bool copy, bool collect,
                                      kox_link_symbol **hashp);
bool _kox_generic_link_add_symbols(kox *abfd, kox_link_request *info);
bool _kox_generic_link_add_symbols_collect(kox *abfd, kox_link_request *info);
bool _kox_generic_link_add_archive_symbols(kox *abfd, kox_link_request *info,
                                           bool (*checkfn)(kox *, kox_link_request *, bool *));
void _kox_generic_link_just_syms(kox_section *sec, kox_link_request *info);
bool _kox_generic_final_link(kox *abfd, kox_link_request *info);
kox_link_order *kox_new_link_order(kox *abfd, kox_section *section);
bool _kox_default_link_order(kox *abfd, kox_link_request *info, kox_section *sec,
                             kox_link_order *link_order);
bool _kox_generic_reloc_link_order(kox *abfd, kox_link_request *info, kox_section *sec,
                                   kox_link_order *link_order);
unsigned _kox_count_link_order_relocs(kox_link_order *link_order);
bool _kox_generic_link_split_section(kox *abfd, kox_section *sec);
void _kox_generic_section_already_linked(kox *abfd, kox_section *sec);

// Link-once sections already linked (one table for the program).
struct kox_section_already_linked_list {
  kox_section_already_linked_list *next;
  kox_section *sec;
};
struct kox_section_already_linked_hash_entry {
  kox_hash_entry root;
  kox_section_already_linked_list *entry;
};
// These routines take no table argument because they work on one shared table. Initialise it
// before any lookup; insert needs the entry that a lookup returned.
bool kox_section_already_linked_table_init();
void kox_section_already_linked_table_free();
kox_section_already_linked_hash_entry *kox_section_already_linked_table_lookup(const char *name);
kox_section_already_linked_list *
kox_section_already_linked_table_insert(kox_section_already_linked_hash_entry *entry,
                                        kox_section *sec);
void kox_section_already_linked_table_traverse(bool (*func)(kox_section_already_linked_hash_entry *,
                                                            void *),
                                               void *info);

#endif
