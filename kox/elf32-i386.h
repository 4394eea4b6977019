// The i386 ELF back end's relocation side.
#ifndef KOX_ELF32_I386_H
#define KOX_ELF32_I386_H

#include "kox/elf-kox.h"

const reloc_howto *elf_i386_howto_table();
int elf_i386_row_of_type(unsigned type);
void elf_i386_set_howto(kox *abfd, reloc_entry *cache_ptr, const Elf_Internal_Rela *dst);
const reloc_howto *elf_i386_lookup_howto_by_code(kox *abfd, int code);
bool elf_i386_local_label_p(kox *abfd, const char *name);
bool elf_i386_section_header_hook(kox *abfd, Elf_Internal_Shdr *hdr, kox_section *sec);
int elf_i386_dynamic_reloc_class(const Elf_Internal_Rela *rela);
kox_vma elf_i386_plt_entry_address(kox_vma i, const kox_section *plt, const byte_reader *contents,
                                   const reloc_entry *rel);
bool elf_i386_new_object_data(kox *abfd);
// Core-file notes (NOTE is an Elf_Internal_Note): false when the note is
// not one of the i386 layouts, so that the generic reader may try it.
bool elf_i386_core_status_note(kox *abfd, void *note);
bool elf_i386_core_process_note(kox *abfd, void *note);
// Header hook of the FreeBSD vector: marks every written file's OS/ABI.
void elf_i386_freebsd_mark_osabi(kox *abfd, kox_link_request *info);

// Section garbage collection: the section a relocation keeps, and the
// release of the GOT and PLT uses of a removed section's relocations.
struct elf_link_symbol;
kox_section *elf_i386_gc_mark_target(kox_section *sec, kox_link_request *info,
                                     const Elf_Internal_Rela *rel, elf_link_symbol *h,
                                     const Elf_Internal_Sym *sym);
bool elf_i386_gc_release_relocs(kox *abfd, kox_link_request *info, kox_section *sec,
                                const Elf_Internal_Rela *relocs);

// Rewrites the initial-exec access at REL (movl or addl from the GOT
// slot) into a local-exec one; false, with a message and the bytes left
// alone, when the instruction is not one of the known forms.
bool elf_i386_tls_ie_to_le(kox *input, kox_section *sec, unsigned char *contents,
                           const Elf_Internal_Rela &rel, const char *name);

// Rewrites the general-dynamic (or, with LOCAL_DYNAMIC, local-dynamic)
// access at REL, whose call to __tls_get_addr carries relocation NEXT,
// into a local-exec one: the variable's address (the block's) from the
// thread pointer, TPOFF below it.  False, with a message and the bytes left
// alone, when the instructions are not one of the known forms.
bool elf_i386_tls_dynamic_to_le(kox *input, kox_section *sec, unsigned char *contents,
                                const Elf_Internal_Rela &rel, const Elf_Internal_Rela *next,
                                bool local_dynamic, kox_vma tpoff, const char *name);

// Rewrites the general-dynamic access at REL (call relocation NEXT) into
// an initial-exec one that subtracts the GOT word at GOT_OFFSET from
// .got.plt from the thread pointer.  False, with a message and the bytes
// left alone, when the instructions are not one of the known forms.
bool elf_i386_tls_gd_to_ie(kox *input, kox_section *sec, unsigned char *contents,
                           const Elf_Internal_Rela &rel, const Elf_Internal_Rela *next,
                           kox_vma got_offset, const char *name);

// Makes .got and .got.plt in the link's dynamic-section owner (ABFD when
// there is none yet) and defines _GLOBAL_OFFSET_TABLE_ at .got.plt.
bool elf_i386_create_got_sections(kox *abfd, kox_link_request *info);

// Relocates CONTENTS of input section SEC of INPUT for a final link: the
// RELOCS (REL, addends in place) against LOCALS (the file's NLOCALS local
// symbols) and the link's global entries.  Calls go through the PLT, GOT32
// relocations through the GOT slots of global symbols; what this link cannot
// resolve is refused with a message.
bool elf_i386_relocate_section(kox *output_kox, kox_link_request *info, kox *input,
                               kox_section *sec, unsigned char *contents,
                               const Elf_Internal_Rela *relocs, const Elf_Internal_Sym *locals,
                               size_t nlocals);

#endif
