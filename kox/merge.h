// Mergeable sections: input sections of equal-sized constants or of
// NUL-terminated strings keep one copy of every distinct entry across all
// compatible inputs, strings share the tails of longer strings, and every
// input offset maps to the place of its entry in the output.
#ifndef KOX_MERGE_H
#define KOX_MERGE_H

#include <cstdint>

#include "kox/kox.h"

struct kox_link_request;
struct merge_section;

// Registers one KOX_SEC_MERGE section of a (non-dynamic) input file in the
// group list *PSINFO; *PSECINFO receives the section's record, or none when
// the section is left to the ordinary link.
bool _kox_add_merge_section(kox *abfd, void **psinfo, kox_section *sec, void **psecinfo);

// Merges every group of the list; REMOVE_HOOK (may be null) is told about
// sections found excluded.
bool _kox_merge_sections(kox *abfd, kox_link_request *info, void *xsinfo,
                         void (*remove_hook)(kox *, kox_section *));

// Writes the entries a section kept at its place in the output.
bool _kox_write_merged_section(kox *output_kox, kox_section *sec, void *psecinfo);

// Output offset of the entry holding OFFSET of *PSEC; *PSEC becomes the
// section whose output holds that entry.
kox_vma _kox_merged_section_offset(kox *output_kox, kox_section **psec, void *psecinfo,
                                   kox_vma offset);

// Frees the hash tables of a group list once the link is done with it.
void _kox_merge_free_groups(void *xsinfo);

// The merge set-up of ELF links: every mergeable input section is handed
// to the merger and the merger is run.
bool _kox_elf_merge_sections(kox *abfd, kox_link_request *info);

#endif
