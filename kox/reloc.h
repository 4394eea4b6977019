// Relocation descriptions and the engine that applies them.
#ifndef KOX_RELOC_H
#define KOX_RELOC_H

#include "kox/kox.h"
#include "kox/reloc-codes.h"

using kox_reloc_code = int;

enum reloc_status {
  kox_reloc_ok,
  kox_reloc_overflow,
  kox_reloc_outofrange,
  kox_reloc_continue,
  kox_reloc_notsupported,
  kox_reloc_other,
  kox_reloc_undefined,
  kox_reloc_dangerous
};

enum complain_overflow {
  complain_overflow_dont,
  complain_overflow_bitfield,
  complain_overflow_signed,
  complain_overflow_unsigned
};

using reloc_special_fn = reloc_status (*)(kox *abfd, reloc_entry *reloc, kox_symbol *symbol,
                                          void *data, kox_section *input_section, kox *output_kox,
                                          char **error_message);

// One row of a format's relocation table.
struct reloc_howto {
  uint32_t type;
  uint32_t rightshift;
  int size;
  uint32_t bitsize;
  bool pc_relative;
  uint32_t bitpos;
  complain_overflow complain_on_overflow;
  reloc_special_fn special_function;
  const char *name;
  bool partial_inplace;
  kox_vma src_mask;
  kox_vma dst_mask;
  bool pcrel_offset;
};

// A canonical relocation.
struct reloc_entry {
  kox_symbol **sym_ptr_ptr;
  kox_size_type address;
  kox_vma addend;
  const reloc_howto *howto;
};

unsigned kox_get_reloc_size(const reloc_howto *howto);
reloc_status kox_check_overflow(complain_overflow how, unsigned bitsize, unsigned rightshift,
                                unsigned addrsize, kox_vma relocation);
reloc_status kox_perform_relocation(kox *abfd, reloc_entry *reloc, void *data,
                                    kox_section *input_section, kox *output_kox,
                                    char **error_message);
reloc_status kox_install_relocation(kox *abfd, reloc_entry *reloc, void *data_start,
                                    kox_vma data_start_offset, kox_section *input_section,
                                    char **error_message);
reloc_status _kox_final_link_relocate(const reloc_howto *howto, kox *input_kox,
                                      kox_section *input_section, unsigned char *contents,
                                      kox_vma address, kox_vma value, kox_vma addend);
reloc_status _kox_relocate_contents(const reloc_howto *howto, kox *input_kox, kox_vma relocation,
                                    unsigned char *location);
const reloc_howto *kox_reloc_type_lookup(kox *abfd, kox_reloc_code code);
const reloc_howto *kox_default_reloc_type_lookup(kox *abfd, kox_reloc_code code);
const char *kox_get_reloc_code_name(kox_reloc_code code);
bool kox_generic_relax_section(kox *abfd, kox_section *section, kox_link_request *info,
                               bool *again);
bool kox_generic_gc_sections(kox *abfd, kox_link_request *info);
bool kox_generic_merge_sections(kox *abfd, kox_link_request *info);
unsigned char *kox_generic_get_relocated_section_contents(kox *abfd, kox_link_request *info,
                                                          kox_link_order *link_order,
                                                          unsigned char *data, bool relocatable,
                                                          kox_symbol **symbols);

#endif
