// Removing what an ELF link does not need before sizes are fixed: the
// frames and stabs of code in discarded sections, and the test the editors
// ask whether a relocation's symbol went with such a section.
#ifndef KOX_ELF_GC_H
#define KOX_ELF_GC_H

#include "kox/elf-link.h"

// The relocations of one input section and what is needed to resolve
// their symbols, handed to the section editors together with
// kox_elf_reloc_symbol_deleted_p.
struct elf_reloc_cookie {
  Elf_Internal_Rela *rels, *rel, *relend; // sorted by offset
  Elf_Internal_Sym *locsyms;
  kox *abfd;
  size_t locsymcount;
  size_t extsymoff;             // index of the first global symbol
  elf_link_symbol **sym_hashes; // the file's global entries, or none
  size_t sym_hash_count;
  int r_sym_shift; // 8 for ELF32
  bool bad_symtab; // locals not first: relocations unordered
};

// True when the relocation at OFFSET (moving forward through the cookie)
// refers to symbol 0 or to a symbol defined in a discarded section.
bool kox_elf_reloc_symbol_deleted_p(kox_vma offset, void *cookie);

// Whether SEC was dropped from the link: its output is the absolute
// section though it is not absolute itself, and it carries no merge or
// symbols-only data.
bool kox_elf_section_discarded_p(const kox_section *sec);

// Edits the ".stab" and ".eh_frame" sections of every input for code that
// was discarded, then sizes ".eh_frame_hdr".  True when anything changed.
bool kox_elf_discard_info(kox *output_kox, kox_link_request *info);

// ---------------------------------------------------------------------------
// Section garbage collection and link-once sections.

// What a C++ virtual table's relocations say: the bytes covered by the
// used-entry flags, one flag per entry of the file alignment (with a done
// flag at index -1), and the parent table.
struct elf_vtable_record {
  kox_size_type size;
  bool *used;              // points one past the done flag
  elf_link_symbol *parent; // ELF_VTABLE_NO_PARENT: none
};
extern elf_link_symbol *const ELF_VTABLE_NO_PARENT;

// The gc-sections operation of the ELF vectors: marks what the kept
// sections reach through relocations and excludes everything else.
bool kox_elf_gc_sections(kox *abfd, kox_link_request *info);

// Marks SEC and, through MARK_HOOK, what its relocations keep.
bool _kox_elf_gc_mark(kox_link_request *info, kox_section *sec,
                      kox_section *(*mark_hook)(kox_section *, kox_link_request *,
                                                const Elf_Internal_Rela *, elf_link_symbol *,
                                                const Elf_Internal_Sym *));

bool kox_elf_gc_record_vtinherit(kox *abfd, kox_section *sec, elf_link_symbol *h, kox_vma offset);
bool kox_elf_gc_record_vtentry(kox *abfd, kox_section *sec, elf_link_symbol *h, kox_vma addend);

// Drops SEC of ABFD when an earlier input supplied the same link-once or
// COMDAT section.
void _kox_elf_section_already_linked(kox *abfd, kox_section *sec);

#endif
