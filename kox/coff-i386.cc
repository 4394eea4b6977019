// Relocations of i386 PE files: the howto rows indexed by the COFF
// relocation type, the special routine the rows share, the lookup from
// generic relocation codes, and the library's relocation entries built from
// a section's relocation records.  In PE objects the field holds the addend
// alone, pc-relative fields are relative to the end of the field, and the
// image-base-relative type stores addresses less ImageBase.
#include <cstdlib>
#include <cstring>

#include "kox/coff.h"

#define EMPTY(t)                                                                                   \
  {                                                                                                \
    t, 0, 0, 0, false, 0, complain_overflow_dont, nullptr, nullptr, false, 0, 0, false             \
  }
#define ROW(t, name, size, bits, pcrel, ovf, mask, pcoff)                                          \
  {                                                                                                \
    t, 0, size, bits, pcrel, 0, ovf, coff_i386_reloc, name, true, mask, mask, pcoff                \
  }

const reloc_howto i386_pe_howto_table[21] = {
    EMPTY(0),
    EMPTY(1),
    EMPTY(2),
    EMPTY(3),
    EMPTY(4),
    EMPTY(5),
    ROW(6, "dir32", 2, 32, false, complain_overflow_bitfield, 0xffffffff, true),
    ROW(7, "rva32", 2, 32, false, complain_overflow_bitfield, 0xffffffff, false),
    EMPTY(8),
    EMPTY(9),
    EMPTY(10),
    ROW(11, "secrel32", 2, 32, false, complain_overflow_bitfield, 0xffffffff, true),
    EMPTY(12),
    EMPTY(13),
    EMPTY(14),
    ROW(15, "8", 0, 8, false, complain_overflow_bitfield, 0xff, true),
    ROW(16, "16", 1, 16, false, complain_overflow_bitfield, 0xffff, true),
    ROW(17, "32", 2, 32, false, complain_overflow_bitfield, 0xffffffff, true),
    ROW(18, "DISP8", 0, 8, true, complain_overflow_signed, 0xff, true),
    ROW(19, "DISP16", 1, 16, true, complain_overflow_signed, 0xffff, true),
    ROW(20, "DISP32", 2, 32, true, complain_overflow_signed, 0xffffffff, true),
};

#undef EMPTY
#undef ROW

const reloc_howto *i386_pe_howto_for_code(kox *, int code)
{
  switch (code) {
  case KOX_RELOC_32: return &i386_pe_howto_table[6];
  case KOX_RELOC_RVA: return &i386_pe_howto_table[7];
  case KOX_RELOC_32_SECREL: return &i386_pe_howto_table[11];
  case KOX_RELOC_8: return &i386_pe_howto_table[15];
  case KOX_RELOC_16: return &i386_pe_howto_table[16];
  case KOX_RELOC_8_PCREL: return &i386_pe_howto_table[18];
  case KOX_RELOC_16_PCREL: return &i386_pe_howto_table[19];
  case KOX_RELOC_32_PCREL: return &i386_pe_howto_table[20];
  default: kox_assert("coff-i386", __LINE__); return nullptr;
  }
}

// Only a full 32-bit address moves with the image base: pc-relative,
// image-relative (rva32) and section-relative (secrel32) values stay, and
// a narrower absolute field cannot take a 32-bit fixup.
bool i386_pe_needs_base_reloc(const reloc_howto *howto)
{
  return !howto->pc_relative && howto->bitsize == 32 && howto->type != 7 && howto->type != 11;
}

reloc_status coff_i386_reloc(kox *abfd, reloc_entry *entry, kox_symbol *, void *data,
                             kox_section *input_section, kox *output_kox, char **)
{
  const reloc_howto *howto = entry->howto;
  // The field holds the addend alone.  For relocatable output the entry's
  // addend goes into the field.  Otherwise the engine is about to add the
  // symbol's value and the entry's addend (which cancels that value for a
  // symbol of this file), so the addend is taken out of the field first;
  // a pc-relative field also loses its size, as the processor counts from
  // the end of the field.
  kox_vma diff;
  if (output_kox != nullptr)
    diff = entry->addend;
  else if (howto->pc_relative && howto->pcrel_offset)
    diff = static_cast<kox_vma>(-(1 << howto->size)) - entry->addend;
  else
    diff = -entry->addend;
  if (howto->type == 7 && output_kox != nullptr &&
      output_kox->target_vector->flavour == kox_flavour_coff && pe_data(output_kox) != nullptr)
    diff -= pe_data(output_kox)->pe.image_base;
  if (diff == 0)
    return kox_reloc_continue;
  const unsigned width = 1u << howto->size;
  if (howto->size < 0 || howto->size > 2)
    _kox_abort("coff-i386", __LINE__, "coff_i386_reloc");
  // The engine checks the field's range only after this routine; a field
  // outside the section must not be touched here.
  if (uint64_t{entry->address} + width > kox_section_read_size(input_section))
    return kox_reloc_outofrange;
  unsigned char *addr = static_cast<unsigned char *>(data) + entry->address;
  const bool big = abfd->target_vector->byteorder == KOX_ENDIAN_BIG;
  kox_vma x = static_cast<kox_vma>(kox_get_bits(addr, static_cast<int>(width * 8), big));
  x = (x & ~howto->dst_mask) | (((x & howto->src_mask) + diff) & howto->dst_mask);
  kox_put_bits(x, addr, static_cast<int>(width * 8), big);
  return kox_reloc_continue;
}

bool coff_load_relocs(kox *abfd, kox_section *asect, kox_symbol **symbols)
{
  if (asect->relocations != nullptr || asect->reloc_count == 0 ||
      (asect->flags & KOX_SEC_CONSTRUCTOR))
    return true;
  if (!coff_backend(abfd)->load_symbols(abfd))
    return false;
  coff_decoded_reloc *native =
      _kox_coff_read_internal_relocs(abfd, asect, false, nullptr, false, nullptr);
  if (native == nullptr)
    return false;
  auto *entries = static_cast<reloc_entry *>(
      _kox_alloc_array(abfd, asect->reloc_count, sizeof(reloc_entry), true));
  if (entries == nullptr) {
    free(native);
    return false;
  }
  const coff_file_record *cf = coff_data(abfd);
  // The entries give their places as addresses in the section as the file
  // placed it; the addends follow the section's current address.
  const coff_section_record *srec = coff_section_data(asect);
  const kox_vma file_vma = srec != nullptr && srec->has_file_vma ? srec->file_vma : asect->vma;
  for (uint32_t i = 0; i < asect->reloc_count; ++i) {
    const coff_decoded_reloc &dst = native[i];
    reloc_entry *cache = &entries[i];
    if (dst.type >= 21) {
      _kox_error_handler(_("%B: illegal relocation type %d at address 0x%lx"), abfd, dst.type,
                         static_cast<unsigned long>(dst.address));
      kox_set_error(kox_error_bad_value);
      free(native);
      return false;
    }
    kox_symbol *ptr = nullptr;
    cache->sym_ptr_ptr = kox_abs_section.symbol_slot;
    if (dst.symbol_index != -1) {
      if (dst.symbol_index < -1 ||
          static_cast<uint32_t>(dst.symbol_index) >= cf->conversion_table_size ||
          cf->raw_table == nullptr || cf->raw_table[dst.symbol_index].is_aux ||
          symbols == nullptr) {
        _kox_error_handler(_("%B: warning: illegal symbol index %ld in relocs"), abfd,
                           static_cast<long>(dst.symbol_index));
      } else {
        cache->sym_ptr_ptr = symbols + cf->conversion_table[dst.symbol_index];
        ptr = *cache->sym_ptr_ptr;
      }
    }
    const reloc_howto *howto = &i386_pe_howto_table[dst.type];
    kox_vma addend = 0;
    if (ptr != nullptr) {
      coff_symbol_record *coffsym = nullptr;
      if (ptr->owner != abfd)
        coffsym = cf->symbols + (cache->sym_ptr_ptr - symbols);
      else
        coffsym = coff_symbol_from(abfd, ptr);
      if (coffsym != nullptr && coffsym->native != nullptr &&
          coffsym->native->sym.section_number == 0)
        addend = -coffsym->native->sym.value;
      else if (ptr->owner == abfd && ptr->section != nullptr)
        addend = -(ptr->section->vma + ptr->value);
      if (howto->pc_relative)
        addend += asect->vma;
    }
    cache->addend = addend;
    cache->address = dst.address - file_vma;
    cache->howto = howto;
  }
  free(native);
  asect->relocations = entries;
  return true;
}

long coff_reloc_list(kox *abfd, kox_section *section, reloc_entry **relptr, kox_symbol **symbols)
{
  if (section->flags & KOX_SEC_CONSTRUCTOR) {
    // The linker chained the constructor relocations on the section.
    long count = 0;
    if (section->constructor_relocs != nullptr)
      for (; count < static_cast<long>(section->reloc_count); ++count)
        relptr[count] = &section->constructor_relocs[count];
    relptr[count] = nullptr;
    return count;
  }
  if (!coff_load_relocs(abfd, section, symbols))
    return -1;
  uint32_t count = 0;
  for (; count < section->reloc_count; ++count)
    relptr[count] = &section->relocations[count];
  relptr[count] = nullptr;
  return count;
}

const reloc_howto *i386_pe_howto_for_reloc(kox *, kox_section *sec, const coff_decoded_reloc *rel,
                                           coff_link_entry *h, const coff_decoded_symbol *sym,
                                           kox_vma *addendp)
{
  if (rel->type >= 21) {
    kox_set_error(kox_error_bad_value);
    return nullptr;
  }
  const reloc_howto *howto = &i386_pe_howto_table[rel->type];
  // The field holds the addend; the generic relocator's own addend is
  // replaced.
  *addendp = 0;
  if (howto->pc_relative)
    *addendp = sec->vma;
  if (sym != nullptr && sym->section_number == 0 && sym->value != 0)
    KOX_ASSERT("coff-i386", h != nullptr);
  if (howto->pc_relative) {
    *addendp -= 4;
    if (sym != nullptr && sym->section_number != 0)
      *addendp -= sym->value;
  }
  kox *obfd = sec->output_section != nullptr ? sec->output_section->owner : nullptr;
  if (rel->type == 7 && obfd != nullptr && obfd->target_vector->flavour == kox_flavour_coff &&
      pe_data(obfd) != nullptr)
    *addendp -= pe_data(obfd)->pe.image_base;
  if (rel->type == 11) {
    kox_section *s = nullptr;
    if (h != nullptr &&
        (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak))
      s = h->root.u.def.section->output_section;
    else if (sym != nullptr && sym->section_number > 0) {
      int n = 1;
      for (kox_section *i = sec->owner->sections; i != nullptr; i = i->next, ++n)
        if (n == sym->section_number) {
          s = i->output_section;
          break;
        }
    }
    if (s != nullptr)
      *addendp -= s->vma;
  }
  return howto;
}

bool i386_pe_relocate_section(kox *output_kox, kox_link_request *info, kox *input_kox,
                              kox_section *input_section, unsigned char *contents,
                              coff_decoded_reloc *relocs, coff_table_entry *syms)
{
  if (info->flags & KOX_LINK_RELOCATABLE)
    return true;
  return _kox_coff_generic_relocate_section(output_kox, info, input_kox, input_section, contents,
                                            relocs, syms);
}
