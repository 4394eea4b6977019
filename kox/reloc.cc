// The relocation engine: applies one relocation to section contents by its
// description, checks the field for overflow, and re-expresses relocations
// for relocatable output.  All arithmetic is 32-bit and wraps.
#include <cstdlib>
#include <cstring>

#include "kox/libkox.h"

namespace {

const reloc_howto howto_table_32 = {
    0,       0,       2,     32,         false,      0,   complain_overflow_bitfield,
    nullptr, "VRT32", false, 0xffffffff, 0xffffffff, true};

kox_vma field_mask(unsigned bitsize)
{
  if (bitsize == 0)
    return 0;
  return ((((kox_vma{1} << (bitsize - 1)) - 1) << 1) | 1);
}

kox_vma addr_mask(kox *abfd, unsigned bitsize)
{
  unsigned addrsize = kox_arch_bits_per_address(abfd);
  kox_vma a = addrsize >= 32 ? 0xffffffffu : ((kox_vma{1} << addrsize) - 1);
  return a | field_mask(bitsize);
}

kox_size_type section_limit(kox *abfd, const kox_section *sec)
{
  return kox_section_read_size(sec) / kox_octets_per_byte(abfd);
}

// Re-expresses a partial-in-place relocation for relocatable output: COFF
// formats (other than the Intel ones) keep the addend in the contents, the
// others move the computed value into the entry.  Returns the value left to
// add to the contents.
kox_vma keep_addend_for_output(kox *abfd, reloc_entry *reloc_entry, kox_vma relocation)
{
  if (abfd->target_vector->flavour == kox_flavour_coff &&
      strcmp(abfd->target_vector->name, "coff-Intel-little") != 0 &&
      strcmp(abfd->target_vector->name, "coff-Intel-big") != 0) {
    relocation -= reloc_entry->addend;
    reloc_entry->addend = 0;
  } else {
    reloc_entry->addend = relocation;
  }
  return relocation;
}

kox_vma apply(const reloc_howto *howto, kox_vma x, kox_vma relocation, bool negate)
{
  kox_vma sum = negate ? (x & howto->src_mask) - relocation : (x & howto->src_mask) + relocation;
  return (x & ~howto->dst_mask) | (sum & howto->dst_mask);
}

// Patches the field at DATA of the size the howto names.  Returns false for
// a size code the engine does not handle.
bool patch_field(kox *abfd, const reloc_howto *howto, unsigned char *data, kox_vma relocation,
                 bool allow_minus_one, bool allow_eight)
{
  const kox_target *tv = abfd->target_vector;
  switch (howto->size) {
  case 0: *data = static_cast<unsigned char>(apply(howto, *data, relocation, false)); return true;
  case 1: tv->putx16(apply(howto, tv->getx16(data), relocation, false), data); return true;
  case -1:
    if (!allow_minus_one)
      return false;
    tv->putx16(apply(howto, tv->getx16(data), relocation, true), data);
    return true;
  case 2: tv->putx32(apply(howto, tv->getx32(data), relocation, false), data); return true;
  case -2: tv->putx32(apply(howto, tv->getx32(data), relocation, true), data); return true;
  case 3: return true;
  case 4:
    if (!allow_eight)
      return false;
    tv->putx64(apply(howto, addr_from_u64(tv->getx64(data)), relocation, false), data);
    return true;
  default: return false;
  }
}

} // namespace

unsigned kox_get_reloc_size(const reloc_howto *howto)
{
  switch (howto->size) {
  case 0: return 1;
  case 1: return 2;
  case 2: return 4;
  case 3: return 0;
  case 4: return 8;
  case 8: return 16;
  case -2: return 4;
  default: _kox_abort("reloc", __LINE__, "kox_get_reloc_size");
  }
}

reloc_status kox_check_overflow(complain_overflow how, unsigned bitsize, unsigned rightshift,
                                unsigned addrsize, kox_vma relocation)
{
  kox_vma fieldmask = field_mask(bitsize);
  kox_vma addrmask = (addrsize >= 32 ? 0xffffffffu : ((kox_vma{1} << addrsize) - 1)) | fieldmask;
  kox_vma a = relocation;
  switch (how) {
  case complain_overflow_dont: return kox_reloc_ok;
  case complain_overflow_signed: {
    a = (a & addrmask) >> rightshift;
    kox_vma signmask = ~(fieldmask >> 1);
    if ((a & signmask) != 0 && (a & signmask) != (signmask & (addrmask >> rightshift)))
      return kox_reloc_overflow;
    return kox_reloc_ok;
  }
  case complain_overflow_unsigned:
    a = (a & addrmask) >> rightshift;
    return (a & ~fieldmask) != 0 ? kox_reloc_overflow : kox_reloc_ok;
  case complain_overflow_bitfield: {
    a >>= rightshift;
    kox_vma signmask = ~fieldmask;
    kox_vma h = a & signmask;
    if (h != 0 && h != ((0xffffffffu >> rightshift) & signmask))
      return kox_reloc_overflow;
    return kox_reloc_ok;
  }
  }
  _kox_abort("reloc", __LINE__, "kox_check_overflow");
}

reloc_status kox_perform_relocation(kox *abfd, reloc_entry *reloc_entry, void *data,
                                    kox_section *input_section, kox *output_kox,
                                    char **error_message)
{
  kox_size_type octets = reloc_entry->address * kox_octets_per_byte(abfd);
  kox_symbol *symbol = *reloc_entry->sym_ptr_ptr;
  const reloc_howto *howto = reloc_entry->howto;
  if (kox_is_abs_section(symbol->section) && output_kox != nullptr) {
    reloc_entry->address += input_section->output_offset;
    return kox_reloc_ok;
  }
  reloc_status flag = kox_reloc_ok;
  if (kox_is_und_section(symbol->section) && (symbol->flags & KOX_SYM_WEAK) == 0 &&
      output_kox == nullptr)
    flag = kox_reloc_undefined;
  if (howto->special_function != nullptr) {
    reloc_status cont = howto->special_function(abfd, reloc_entry, symbol, data, input_section,
                                                output_kox, error_message);
    if (cont != kox_reloc_continue)
      return cont;
  }
  // The whole field must lie inside the section, not just its first byte.
  kox_size_type limit = section_limit(abfd, input_section);
  unsigned fieldsize = howto->size == -1 ? 2 : kox_get_reloc_size(howto);
  if (reloc_entry->address > limit ||
      uint64_t{octets} + fieldsize > kox_section_read_size(input_section))
    return kox_reloc_outofrange;

  kox_vma relocation = kox_is_com_section(symbol->section) ? 0 : symbol->value;
  kox_section *reloc_target_output_section = symbol->section->output_section;
  kox_vma output_base;
  if ((output_kox != nullptr && !howto->partial_inplace) || reloc_target_output_section == nullptr)
    output_base = 0;
  else
    output_base = reloc_target_output_section->vma;
  relocation += output_base + symbol->section->output_offset;
  relocation += reloc_entry->addend;

  if (howto->pc_relative) {
    relocation -= input_section->output_section
                      ? input_section->output_section->vma + input_section->output_offset
                      : input_section->output_offset;
    if (howto->pcrel_offset)
      relocation -= reloc_entry->address;
  }

  if (output_kox != nullptr) {
    if (!howto->partial_inplace) {
      reloc_entry->addend = relocation;
      reloc_entry->address += input_section->output_offset;
      return flag;
    }
    reloc_entry->address += input_section->output_offset;
    relocation = keep_addend_for_output(abfd, reloc_entry, relocation);
  } else {
    reloc_entry->addend = 0;
  }

  if (howto->complain_on_overflow != complain_overflow_dont && flag == kox_reloc_ok)
    flag = kox_check_overflow(howto->complain_on_overflow, howto->bitsize, howto->rightshift,
                              kox_arch_bits_per_address(abfd), relocation);
  relocation = (relocation >> howto->rightshift) << howto->bitpos;
  if (!patch_field(abfd, howto, static_cast<unsigned char *>(data) + octets, relocation, true,
                   false))
    return kox_reloc_other;
  return flag;
}

reloc_status kox_install_relocation(kox *abfd, reloc_entry *reloc_entry, void *data_start,
                                    kox_vma data_start_offset, kox_section *input_section,
                                    char **error_message)
{
  kox_symbol *symbol = *reloc_entry->sym_ptr_ptr;
  const reloc_howto *howto = reloc_entry->howto;
  unsigned char *data = static_cast<unsigned char *>(data_start) - data_start_offset;
  reloc_status flag = kox_reloc_ok;
  if (howto->special_function != nullptr) {
    reloc_status cont = howto->special_function(abfd, reloc_entry, symbol, data, input_section,
                                                abfd, error_message);
    if (cont != kox_reloc_continue)
      return cont;
  }
  if (reloc_entry->address > section_limit(abfd, input_section))
    return kox_reloc_outofrange;
  kox_vma relocation = kox_is_com_section(symbol->section) ? 0 : symbol->value;
  kox_vma output_base = howto->partial_inplace && symbol->section->output_section
                            ? symbol->section->output_section->vma
                            : 0;
  relocation += output_base + symbol->section->output_offset + reloc_entry->addend;
  if (howto->pc_relative) {
    relocation -= (input_section->output_section ? input_section->output_section->vma : 0) +
                  input_section->output_offset;
    if (howto->pcrel_offset && howto->partial_inplace)
      relocation -= reloc_entry->address;
  }
  if (!howto->partial_inplace) {
    reloc_entry->addend = relocation;
    reloc_entry->address += input_section->output_offset;
    return flag;
  }
  reloc_entry->address += input_section->output_offset;
  relocation = keep_addend_for_output(abfd, reloc_entry, relocation);
  if (howto->complain_on_overflow != complain_overflow_dont)
    flag = kox_check_overflow(howto->complain_on_overflow, howto->bitsize, howto->rightshift,
                              kox_arch_bits_per_address(abfd), relocation);
  relocation = (relocation >> howto->rightshift) << howto->bitpos;
  kox_size_type octets = reloc_entry->address * kox_octets_per_byte(abfd);
  if (!patch_field(abfd, howto, data + octets, relocation, false, true))
    return kox_reloc_other;
  return flag;
}

reloc_status _kox_final_link_relocate(const reloc_howto *howto, kox *input_kox,
                                      kox_section *input_section, unsigned char *contents,
                                      kox_vma address, kox_vma value, kox_vma addend)
{
  kox_size_type sz = kox_section_read_size(input_section);
  unsigned fieldsize = howto->size == 3 ? 0 : kox_get_reloc_size(howto);
  if (address > section_limit(input_kox, input_section) || uint64_t{address} + fieldsize > sz)
    return kox_reloc_outofrange;
  kox_vma relocation = value + addend;
  if (howto->pc_relative) {
    relocation -= (input_section->output_section ? input_section->output_section->vma : 0) +
                  input_section->output_offset;
    if (howto->pcrel_offset)
      relocation -= address;
  }
  return _kox_relocate_contents(howto, input_kox, relocation, contents + address);
}

reloc_status _kox_relocate_contents(const reloc_howto *howto, kox *input_kox, kox_vma relocation,
                                    unsigned char *location)
{
  const kox_target *tv = input_kox->target_vector;
  if (howto->size < 0)
    relocation = -relocation;
  unsigned size = kox_get_reloc_size(howto);
  kox_vma x;
  switch (size) {
  case 1: x = *location; break;
  case 2: x = tv->getx16(location); break;
  case 4: x = tv->getx32(location); break;
  default: _kox_abort("reloc", __LINE__, "_kox_relocate_contents");
  }
  bool overflow = false;
  if (howto->complain_on_overflow != complain_overflow_dont) {
    kox_vma fieldmask = field_mask(howto->bitsize);
    kox_vma addrmask = addr_mask(input_kox, howto->bitsize);
    unsigned rightshift = howto->rightshift, bitpos = howto->bitpos;
    kox_vma b = x & howto->src_mask;
    kox_vma ss = ((~howto->src_mask) >> 1) & howto->src_mask;
    kox_vma a, sum, signmask;
    switch (howto->complain_on_overflow) {
    case complain_overflow_signed:
      a = (relocation & addrmask) >> rightshift;
      signmask = ~(fieldmask >> 1);
      if ((a & signmask) != 0 && (a & signmask) != ((addrmask >> rightshift) & signmask))
        overflow = true;
      b = (b ^ ss) - ss;
      b = (b & addrmask) >> bitpos;
      sum = a + b;
      if (((~(a ^ b)) & (a ^ sum)) & signmask & ((fieldmask >> 1) + 1))
        overflow = true;
      break;
    case complain_overflow_unsigned:
      a = (relocation & addrmask) >> rightshift;
      b = (b & addrmask) >> bitpos;
      sum = (a + b) & addrmask;
      if ((a | b | sum) & ~fieldmask)
        overflow = true;
      break;
    case complain_overflow_bitfield:
      a = relocation >> rightshift;
      signmask = ~fieldmask;
      if ((a & signmask) != 0 && (a & signmask) != ((0xffffffffu >> rightshift) & signmask))
        overflow = true;
      b = (b ^ ss) - ss;
      b >>= bitpos;
      sum = a + b;
      if (((~(a ^ b)) & (a ^ sum)) & (fieldmask + 1) & addrmask)
        overflow = true;
      break;
    default: _kox_abort("reloc", __LINE__, "_kox_relocate_contents");
    }
  }
  relocation = (relocation >> howto->rightshift) << howto->bitpos;
  x = (x & ~howto->dst_mask) | (((x & howto->src_mask) + relocation) & howto->dst_mask);
  switch (size) {
  case 1: *location = static_cast<unsigned char>(x); break;
  case 2: tv->putx16(x, location); break;
  case 4: tv->putx32(x, location); break;
  }
  return overflow ? kox_reloc_overflow : kox_reloc_ok;
}

const reloc_howto *kox_reloc_type_lookup(kox *abfd, kox_reloc_code code)
{
  return KOX_SEND(abfd, reloc_type_lookup, (abfd, code));
}

const reloc_howto *kox_default_reloc_type_lookup(kox *abfd, kox_reloc_code code)
{
  if (code == KOX_RELOC_CTOR) {
    switch (kox_arch_bits_per_address(abfd)) {
    case 32: return &howto_table_32;
    case 64: kox_assert("reloc", __LINE__); return &howto_table_32;
    default: kox_assert("reloc", __LINE__); return nullptr;
    }
  }
  kox_assert("reloc", __LINE__);
  return nullptr;
}

const char *kox_get_reloc_code_name(kox_reloc_code code)
{
  if (code < 0 || code > KOX_RELOC_UNUSED)
    return nullptr;
  return kox_reloc_code_name_at(code);
}

bool kox_generic_relax_section(kox *, kox_section *, kox_link_request *, bool *again)
{
  *again = false;
  return true;
}

bool kox_generic_gc_sections(kox *, kox_link_request *)
{
  return true;
}
bool kox_generic_merge_sections(kox *, kox_link_request *)
{
  return true;
}

unsigned char *kox_generic_get_relocated_section_contents(kox *abfd, kox_link_request *link_info,
                                                          kox_link_order *link_order,
                                                          unsigned char *data, bool relocatable,
                                                          kox_symbol **symbols)
{
  kox_section *input_section = link_order->u.indirect.section;
  kox *input_kox = input_section->owner;
  long reloc_size = kox_get_reloc_upper_bound(input_kox, input_section);
  if (reloc_size < 0)
    return nullptr;
  auto **reloc_vector = static_cast<reloc_entry **>(kox_malloc(static_cast<size_t>(reloc_size)));
  if (reloc_vector == nullptr && reloc_size != 0)
    return nullptr;
  struct vector_guard {
    reloc_entry **v;
    ~vector_guard() { free(v); }
  } guard{reloc_vector};

  if (!kox_get_section_contents(input_kox, input_section, data, 0,
                                kox_section_read_size(input_section)))
    return nullptr;
  long reloc_count = kox_canonicalize_reloc(input_kox, input_section, reloc_vector, symbols);
  if (reloc_count < 0)
    return nullptr;
  for (long i = 0; i < reloc_count; ++i) {
    reloc_entry *parent = reloc_vector[i];
    char *error_message = nullptr;
    reloc_status r = kox_perform_relocation(input_kox, parent, data, input_section,
                                            relocatable ? abfd : nullptr, &error_message);
    if (relocatable) {
      kox_section *os = input_section->output_section;
      os->output_relocations[os->reloc_count++] = parent;
    }
    const kox_link_reports *cb = link_info->callbacks;
    switch (r) {
    case kox_reloc_ok: break;
    case kox_reloc_undefined:
      if (!kox_link_report(cb->on_undefined_symbol, link_info, (*parent->sym_ptr_ptr)->name,
                           input_kox, input_section, parent->address, true))
        return nullptr;
      break;
    case kox_reloc_dangerous:
      if (error_message == nullptr)
        kox_assert("reloc", __LINE__);
      if (!kox_link_report(cb->on_reloc_dangerous, link_info, error_message ? error_message : "",
                           input_kox, input_section, parent->address))
        return nullptr;
      break;
    case kox_reloc_overflow:
      if (!kox_link_report(cb->on_reloc_overflow, link_info, (*parent->sym_ptr_ptr)->name,
                           parent->howto->name, parent->addend, input_kox, input_section,
                           parent->address))
        return nullptr;
      break;
    default:
      // A relocation the engine cannot apply (its field lies outside the
      // section, or its size is not handled) leaves the contents unusable.
      (*_kox_error_handler)(_("%B: cannot apply relocation %s at offset 0x%lx in section %A"),
                            input_kox, parent->howto->name,
                            static_cast<unsigned long>(parent->address), input_section);
      kox_set_error(kox_error_bad_value);
      return nullptr;
    }
  }
  return data;
}
