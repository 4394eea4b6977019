// COFF symbols: decoding the 18-byte symbol and auxiliary entries, the
// normalised table (names resolved, auxiliary indices turned into
// references), the library's symbol records and line tables built from it,
// symbol printing and the nearest-line lookup.  Indices and string offsets
// read from the table are checked before they are followed.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "kox/coff.h"
#include "kox/dwarf2.h"

namespace {

bool is_function_type(unsigned type)
{
  return (type & 0x30) == 0x20;
}
bool is_tag_class(unsigned sclass)
{
  return sclass == 10 || sclass == 12 || sclass == 15;
}

} // namespace

// ---------------------------------------------------------------------------
// Entry coders.

void _kox_pei_swap_sym_in(kox *abfd, const void *src, coff_decoded_symbol *dst)
{
  const auto *p = static_cast<const unsigned char *>(src);
  memcpy(dst->n.short_name, p, 8);
  dst->name = nullptr;
  dst->value = H_GET_32(abfd, p + 8);
  dst->section_number = static_cast<int16_t>(H_GET_16(abfd, p + 12));
  dst->type = H_GET_16(abfd, p + 14);
  dst->storage_class = p[16];
  dst->aux_count = p[17];
  if (dst->storage_class != 104)
    return;
  // A section symbol: value 0, tied to the section of its name, which is
  // made (empty) when the file has none.  The symbols can be read while
  // the sections are still being made from their headers (for a COMDAT
  // section's symbol), so a new section is numbered above every section
  // the headers list, not only the ones made so far.
  dst->value = 0;
  if (dst->section_number == 0) {
    char name[9] = {};
    if (dst->n.l.zeroes != 0)
      memcpy(name, dst->n.short_name, 8);
    const coff_file_record *cf = coff_data(abfd);
    int highest = cf != nullptr ? static_cast<int>(cf->header_section_count) : 0;
    kox_section *found = nullptr;
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
      if (found == nullptr && strcmp(s->name, name) == 0)
        found = s;
      if (s->target_index > highest)
        highest = s->target_index;
    }
    if (found == nullptr) {
      char *copy = static_cast<char *>(kox_alloc(abfd, 9));
      if (copy != nullptr) {
        memcpy(copy, name, 9);
        found = kox_make_section_anyway(abfd, copy);
      }
      if (found != nullptr) {
        found->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_DATA | KOX_SEC_HAS_CONTENTS;
        found->alignment_power = 2;
        found->target_index = highest + 1;
      }
    }
    if (found != nullptr)
      dst->section_number = static_cast<int16_t>(found->target_index);
  }
  dst->storage_class = 3;
}

unsigned _kox_pei_swap_sym_out(kox *abfd, const coff_decoded_symbol *src, void *dst)
{
  auto *p = static_cast<unsigned char *>(dst);
  memset(p, 0, 18);
  if (src->n.l.zeroes == 0) {
    H_PUT_32(abfd, 0, p);
    H_PUT_32(abfd, src->n.l.offset, p + 4);
  } else {
    memcpy(p, src->n.short_name, 8);
  }
  H_PUT_32(abfd, src->value, p + 8);
  H_PUT_16(abfd, static_cast<uint16_t>(src->section_number), p + 12);
  H_PUT_16(abfd, src->type, p + 14);
  p[16] = src->storage_class;
  p[17] = src->aux_count;
  return 18;
}

void _kox_pei_swap_aux_in(kox *abfd, const void *src, int type, int sclass, int, int,
                          coff_decoded_aux *dst)
{
  const auto *p = static_cast<const unsigned char *>(src);
  *dst = coff_decoded_aux{};
  if (sclass == 103) {
    if (H_GET_32(abfd, p) == 0) {
      dst->file_name_in_table = true;
      dst->file_name_offset = H_GET_32(abfd, p + 4);
    } else {
      memcpy(dst->file_name, p, 18);
    }
    return;
  }
  if ((sclass == 3 || sclass == 106 || sclass == 113) && type == 0) {
    dst->scn_length = H_GET_32(abfd, p);
    dst->scn_reloc_count = H_GET_16(abfd, p + 4);
    dst->scn_line_count = H_GET_16(abfd, p + 6);
    dst->scn_checksum = H_GET_32(abfd, p + 8);
    dst->scn_number = H_GET_16(abfd, p + 12);
    dst->scn_selection = p[14];
    return;
  }
  dst->tag_index = H_GET_S32(abfd, p);
  if (sclass == 100 || sclass == 101 || is_function_type(type) || is_tag_class(sclass)) {
    dst->line_pointer = H_GET_32(abfd, p + 8);
    dst->end_index = H_GET_S32(abfd, p + 12);
  } else {
    for (int i = 0; i < 4; ++i)
      dst->dimensions[i] = H_GET_16(abfd, p + 8 + 2 * i);
  }
  if (is_function_type(type)) {
    dst->total_size = H_GET_32(abfd, p + 4);
  } else {
    dst->line_number = H_GET_16(abfd, p + 4);
    dst->misc_size = H_GET_16(abfd, p + 6);
  }
  dst->transfer_vector_index = H_GET_16(abfd, p + 16);
}

unsigned _kox_pei_swap_aux_out(kox *abfd, const coff_decoded_aux *src, int type, int sclass,
                               void *dst)
{
  auto *p = static_cast<unsigned char *>(dst);
  memset(p, 0, 18);
  if (sclass == 103) {
    if (src->file_name_in_table) {
      H_PUT_32(abfd, 0, p);
      H_PUT_32(abfd, src->file_name_offset, p + 4);
    } else {
      memcpy(p, src->file_name, 18);
    }
    return 18;
  }
  if ((sclass == 3 || sclass == 106 || sclass == 113) && type == 0) {
    H_PUT_32(abfd, src->scn_length, p);
    H_PUT_16(abfd, src->scn_reloc_count, p + 4);
    H_PUT_16(abfd, src->scn_line_count, p + 6);
    H_PUT_32(abfd, src->scn_checksum, p + 8);
    H_PUT_16(abfd, src->scn_number, p + 12);
    p[14] = src->scn_selection;
    return 18;
  }
  H_PUT_32(abfd, static_cast<uint32_t>(src->tag_index), p);
  if (sclass == 100 || sclass == 101 || is_function_type(type) || is_tag_class(sclass)) {
    H_PUT_32(abfd, src->line_pointer, p + 8);
    H_PUT_32(abfd, static_cast<uint32_t>(src->end_index), p + 12);
  } else {
    for (int i = 0; i < 4; ++i)
      H_PUT_16(abfd, src->dimensions[i], p + 8 + 2 * i);
  }
  if (is_function_type(type)) {
    H_PUT_32(abfd, src->total_size, p + 4);
  } else {
    H_PUT_16(abfd, src->line_number, p + 4);
    H_PUT_16(abfd, src->misc_size, p + 6);
  }
  H_PUT_16(abfd, src->transfer_vector_index, p + 16);
  return 18;
}

void _kox_pei_swap_lineno_in(kox *abfd, const void *src, uint32_t *addr, uint16_t *line)
{
  const auto *p = static_cast<const unsigned char *>(src);
  *addr = H_GET_32(abfd, p);
  *line = H_GET_16(abfd, p + 4);
}

unsigned _kox_pei_swap_lineno_out(kox *abfd, uint32_t addr, uint16_t line, void *dst)
{
  auto *p = static_cast<unsigned char *>(dst);
  H_PUT_32(abfd, addr, p);
  H_PUT_16(abfd, line, p + 4);
  return 6;
}

// ---------------------------------------------------------------------------
// Names and the normalised table.

namespace {

// The string at OFFSET of the string table, or null (with an error) when
// the table cannot be read or the offset lies outside it.
const char *string_at(kox *abfd, uint32_t offset)
{
  if (_kox_coff_read_string_table(abfd) == nullptr)
    return nullptr;
  const coff_file_record *cf = coff_data(abfd);
  if (offset < 4 || offset >= cf->strings_size) {
    _kox_error_handler(_("%B: string table offset %lu is out of range"), abfd,
                       static_cast<unsigned long>(offset));
    kox_set_error(kox_error_bad_value);
    return nullptr;
  }
  return cf->strings + offset; // the table is NUL-terminated one byte past its end
}

} // namespace

const char *_kox_coff_internal_syment_name(kox *abfd, const coff_decoded_symbol *sym, char *buf)
{
  if (sym->n.l.zeroes != 0 || sym->n.l.offset == 0) {
    memcpy(buf, sym->n.short_name, 8);
    buf[8] = '\0';
    return buf;
  }
  return string_at(abfd, sym->n.l.offset);
}

coff_table_entry *coff_get_normalized_symtab(kox *abfd)
{
  coff_file_record *cf = coff_data(abfd);
  if (cf == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  if (cf->raw_table != nullptr)
    return cf->raw_table;
  const uint32_t count = cf->raw_entry_count;
  if (!_kox_coff_get_external_symbols(abfd))
    return nullptr;
  auto *table = static_cast<coff_table_entry *>(
      _kox_alloc_array(abfd, count + 1, sizeof(coff_table_entry), true));
  if (table == nullptr)
    return nullptr;
  const kox_coff_backend *be = coff_backend(abfd);
  const unsigned char *raw = cf->external_symbols;
  for (uint32_t i = 0; i < count; ++i) {
    coff_table_entry *sym = &table[i];
    be->decode_symbol(abfd, raw + static_cast<size_t>(i) * be->symbol_entry_size, &sym->sym);
    const unsigned naux = sym->sym.aux_count;
    if (naux > count - 1 - i) {
      _kox_error_handler(_("%B: symbol %lu has %u auxiliary entries past the end of the symbol "
                           "table"),
                         abfd, static_cast<unsigned long>(i), naux);
      kox_set_error(kox_error_bad_value);
      return nullptr;
    }
    const unsigned type = sym->sym.type;
    const unsigned sclass = sym->sym.storage_class;
    for (unsigned a = 0; a < naux; ++a) {
      coff_table_entry *aux = &table[i + 1 + a];
      aux->is_aux = true;
      be->decode_aux(abfd, raw + static_cast<size_t>(i + 1 + a) * be->aux_entry_size,
                     static_cast<int>(type), static_cast<int>(sclass), static_cast<int>(a),
                     static_cast<int>(naux), &aux->aux);
      if ((sclass == 3 && type == 0) || sclass == 103)
        continue;
      // Indices into the table become references; one that points outside
      // the table stays an index and is never followed.
      if ((is_function_type(type) || is_tag_class(sclass) || sclass == 100 || sclass == 101) &&
          aux->aux.end_index > 0 && static_cast<uint32_t>(aux->aux.end_index) < count) {
        aux->aux.end_ref = &table[aux->aux.end_index];
        aux->fix_end = 1;
      }
      if (aux->aux.tag_index > 0 && static_cast<uint32_t>(aux->aux.tag_index) < count) {
        aux->aux.tag_ref = &table[aux->aux.tag_index];
        aux->fix_tag = 1;
      }
    }
    i += naux;
  }
  cf->keep_strings = true;

  // Resolve names, symbol entries only.
  for (uint32_t i = 0; i < count; i += 1 + table[i].sym.aux_count) {
    coff_decoded_symbol *s = &table[i].sym;
    if (s->storage_class == 103 && s->aux_count != 0) {
      const coff_decoded_aux *aux = &table[i + 1].aux;
      if (aux->file_name_in_table) {
        s->name = string_at(abfd, aux->file_name_offset);
      } else {
        // A long PE file name runs over the following auxiliary entries.
        size_t limit = 18;
        if (s->aux_count > 1 && cf->pe)
          limit = 18 * static_cast<size_t>(s->aux_count);
        char *name = static_cast<char *>(kox_alloc(abfd, static_cast<kox_size_type>(limit + 1)));
        if (name == nullptr)
          return nullptr;
        const unsigned char *src = raw + static_cast<size_t>(i + 1) * be->aux_entry_size;
        size_t n = 0;
        while (n < limit && src[n] != 0)
          ++n;
        memcpy(name, src, n);
        name[n] = '\0';
        s->name = name;
      }
    } else if (s->n.l.zeroes != 0) {
      char *name = static_cast<char *>(kox_alloc(abfd, 9));
      if (name == nullptr)
        return nullptr;
      memcpy(name, s->n.short_name, 8);
      name[8] = '\0';
      s->name = name;
    } else if (s->n.l.offset == 0) {
      s->name = "";
    } else {
      s->name = string_at(abfd, s->n.l.offset);
    }
    if (s->name == nullptr)
      return nullptr;
  }
  cf->raw_table = table;
  _kox_coff_free_symbols(abfd);
  return table;
}

// ---------------------------------------------------------------------------
// Symbol records.

coff_symbol_record *coff_symbol_from(kox *, kox_symbol *sym)
{
  kox *owner = sym->owner;
  if (owner == nullptr || owner->target_vector == nullptr ||
      owner->target_vector->flavour != kox_flavour_coff || owner->format_data == nullptr)
    return nullptr;
  return reinterpret_cast<coff_symbol_record *>(sym);
}

namespace {

} // namespace

coff_symbol_classification coff_symbol_kind(kox *abfd, coff_decoded_symbol *sym)
{
  switch (sym->storage_class) {
  case 2:
  case 23:
  case 105:
  case 127:
    if (sym->section_number == 0)
      return sym->value == 0 ? COFF_SYMBOL_UNDEFINED : COFF_SYMBOL_COMMON;
    return COFF_SYMBOL_GLOBAL;
  case 3: return COFF_SYMBOL_LOCAL;
  case 104:
    sym->value = 0;
    return sym->section_number == 0 ? COFF_SYMBOL_UNDEFINED : COFF_SYMBOL_PE_SECTION;
  default:
    if (sym->section_number == 0)
      _kox_error_handler(_("warning: %B: local symbol `%s' has no section"), abfd, sym->name);
    return COFF_SYMBOL_LOCAL;
  }
}

namespace {

void coff_load_line_table(kox *abfd, kox_section *sec)
{
  if (sec->line_count == 0 || sec->line_numbers != nullptr)
    return;
  const kox_coff_backend *be = coff_backend(abfd);
  coff_file_record *cf = coff_data(abfd);
  const uint32_t n = sec->line_count;
  uint64_t size;
  if (kox_mul_overflows(n, be->line_entry_size, &size) ||
      !_kox_fits_in_file(abfd, static_cast<uint64_t>(sec->line_file_offset), size)) {
    _kox_error_handler(_("%B: warning: line number table read failed"), abfd);
    return;
  }
  auto *raw = static_cast<unsigned char *>(kox_malloc(size));
  if (raw == nullptr)
    return;
  if (!_kox_read_at(abfd, sec->line_file_offset, raw, static_cast<kox_size_type>(size))) {
    free(raw);
    _kox_error_handler(_("%B: warning: line number table read failed"), abfd);
    return;
  }
  auto *table = static_cast<coff_line_entry *>(
      _kox_alloc_array(abfd, n + 1ULL, sizeof(coff_line_entry), true));
  if (table == nullptr) {
    free(raw);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t addr;
    uint16_t line;
    be->decode_line(abfd, raw + static_cast<size_t>(i) * be->line_entry_size, &addr, &line);
    table[i].line_number = line;
    if (line != 0) {
      table[i].u.offset = addr - sec->vma;
      continue;
    }
    // A function entry: the address field is a raw symbol index, which must
    // name a symbol entry (not an auxiliary one) of the table.
    uint32_t index = addr;
    bool warned = false;
    if (index >= cf->raw_entry_count || cf->raw_table[index].is_aux ||
        cf->raw_table[index].record == nullptr) {
      _kox_error_handler(_("%B: warning: illegal symbol index %ld in line numbers"), abfd,
                         static_cast<long>(static_cast<int32_t>(addr)));
      index = 0;
      warned = true;
    }
    coff_symbol_record *sym = cf->raw_table[index].record;
    table[i].u.sym = sym;
    if (sym == nullptr)
      continue;
    if (sym->lineno != nullptr && !warned)
      _kox_error_handler(_("%B: warning: duplicate line number information for `%s'"), abfd,
                         sym->symbol.name);
    sym->lineno = &table[i];
  }
  free(raw);
  table[n].line_number = 0;
  sec->line_numbers = table;
}

} // namespace

bool coff_load_symbols(kox *abfd)
{
  coff_file_record *cf = coff_data(abfd);
  if (cf == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  if (cf->symbols != nullptr || cf->raw_entry_count == 0)
    return true;
  coff_table_entry *table = coff_get_normalized_symtab(abfd);
  if (table == nullptr)
    return false;
  const uint32_t count = cf->raw_entry_count;
  uint32_t nsyms = 0;
  for (uint32_t i = 0; i < count; i += 1 + table[i].sym.aux_count)
    ++nsyms;
  auto *records = static_cast<coff_symbol_record *>(
      _kox_alloc_array(abfd, nsyms + 1ULL, sizeof(coff_symbol_record), true));
  auto *conv = static_cast<int32_t *>(_kox_alloc_array(abfd, count + 1ULL, sizeof(int32_t), true));
  if (records == nullptr || conv == nullptr)
    return false;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; i += 1 + table[i].sym.aux_count) {
    coff_table_entry *e = &table[i];
    coff_decoded_symbol *src = &e->sym;
    coff_symbol_record *dst = &records[n];
    conv[i] = static_cast<int32_t>(n);
    e->record = dst;
    dst->native = e;
    dst->symbol.owner = abfd;
    dst->symbol.name = src->name;
    dst->symbol.section = coff_section_from_kox_index(abfd, src->section_number);
    dst->symbol.flags = 0;
    dst->symbol.value = src->value;
    const bool function = is_function_type(src->type);
    switch (src->storage_class) {
    case 2:
    case 23:
    case 104:
    case 105:
    case 127:
      switch (coff_symbol_kind(abfd, src)) {
      case COFF_SYMBOL_GLOBAL:
        dst->symbol.flags = KOX_SYM_GLOBAL;
        if (function)
          dst->symbol.flags |= KOX_SYM_FUNCTION | KOX_SYM_NOT_AT_END;
        break;
      case COFF_SYMBOL_COMMON: dst->symbol.section = &kox_com_section; break;
      case COFF_SYMBOL_UNDEFINED:
        dst->symbol.section = &kox_und_section;
        dst->symbol.value = 0;
        break;
      case COFF_SYMBOL_LOCAL:
        dst->symbol.flags = KOX_SYM_LOCAL;
        if (function)
          dst->symbol.flags |= KOX_SYM_FUNCTION | KOX_SYM_NOT_AT_END;
        break;
      case COFF_SYMBOL_PE_SECTION:
        dst->symbol.flags = KOX_SYM_GLOBAL | KOX_SYM_SECTION;
        dst->symbol.value = 0;
        break;
      }
      if (src->storage_class == 105)
        dst->symbol.flags |= KOX_SYM_WEAK;
      if (src->storage_class == 104 && src->section_number > 0)
        dst->symbol.flags = KOX_SYM_LOCAL;
      if (src->storage_class == 127)
        dst->symbol.flags |= KOX_SYM_WEAK;
      break;
    case 3:
    case 6:
      dst->symbol.flags = src->section_number == -2 ? KOX_SYM_DEBUGGING : KOX_SYM_LOCAL;
      break;
    case 1:
    case 4:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 102:
    case 103: dst->symbol.flags = KOX_SYM_DEBUGGING; break;
    case 20: dst->symbol.flags = KOX_SYM_GLOBAL; break;
    case 100:
    case 101:
    case 255:
      dst->symbol.flags = KOX_SYM_DEBUGGING;
      if (strcmp(src->name, ".bf") == 0)
        dst->symbol.flags |= KOX_SYM_DEBUGGING_RELOC;
      break;
    default:
      if (src->storage_class == 0 && src->type == 0 && src->value == 0 &&
          src->section_number == 0) {
        dst->symbol.value = 0;
        break;
      }
      _kox_error_handler(_("%B: Unrecognized storage class %d for %s symbol `%s'"), abfd,
                         src->storage_class, dst->symbol.section->name, dst->symbol.name);
      dst->symbol.flags = KOX_SYM_DEBUGGING;
      break;
    }
    ++n;
  }
  cf->symbols = records;
  cf->symbol_record_count = n;
  cf->conversion_table = conv;
  cf->conversion_table_size = count;
  abfd->symbol_count = n;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    coff_load_line_table(abfd, s);
  return true;
}

long coff_get_symtab_upper_bound(kox *abfd)
{
  if (!coff_backend(abfd)->load_symbols(abfd))
    return -1;
  return (static_cast<long>(abfd->symbol_count) + 1) * static_cast<long>(sizeof(kox_symbol *));
}

long coff_canonicalize_symtab(kox *abfd, kox_symbol **alocation)
{
  if (!coff_backend(abfd)->load_symbols(abfd))
    return -1;
  const coff_file_record *cf = coff_data(abfd);
  uint32_t n = cf->symbols != nullptr ? cf->symbol_record_count : 0;
  for (uint32_t i = 0; i < n; ++i)
    alocation[i] = &cf->symbols[i].symbol;
  alocation[n] = nullptr;
  return n;
}

kox_symbol *coff_make_empty_symbol(kox *abfd)
{
  auto *rec = static_cast<coff_symbol_record *>(kox_zalloc(abfd, sizeof(coff_symbol_record)));
  if (rec == nullptr)
    return nullptr;
  rec->symbol.owner = abfd;
  return &rec->symbol;
}

kox_symbol *coff_kox_make_debug_symbol(kox *abfd, void *, unsigned long)
{
  auto *rec = static_cast<coff_symbol_record *>(kox_zalloc(abfd, sizeof(coff_symbol_record)));
  if (rec == nullptr)
    return nullptr;
  rec->native =
      static_cast<coff_table_entry *>(_kox_alloc_array(abfd, 10, sizeof(coff_table_entry), true));
  if (rec->native == nullptr)
    return nullptr;
  rec->symbol.owner = abfd;
  rec->symbol.section = &kox_abs_section;
  rec->symbol.flags = KOX_SYM_DEBUGGING;
  return &rec->symbol;
}

bool kox_coff_get_syment(kox *abfd, kox_symbol *sym, coff_decoded_symbol *out)
{
  coff_symbol_record *c = coff_symbol_from(abfd, sym);
  if (c == nullptr || c->native == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  *out = c->native->sym;
  return true;
}

bool kox_coff_get_auxent(kox *abfd, kox_symbol *sym, int index, coff_decoded_aux *out)
{
  coff_symbol_record *c = coff_symbol_from(abfd, sym);
  if (c == nullptr || c->native == nullptr || index < 0 || index >= c->native->sym.aux_count) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  const coff_table_entry *e = c->native + 1 + index;
  *out = e->aux;
  kox *owner = c->symbol.owner;
  if (e->fix_tag)
    out->tag_index = static_cast<int32_t>(coff_entry_index(owner, e->aux.tag_ref));
  if (e->fix_end)
    out->end_index = static_cast<int32_t>(coff_entry_index(owner, e->aux.end_ref));
  out->tag_ref = out->end_ref = nullptr;
  return true;
}

bool kox_coff_set_symbol_class(kox *abfd, kox_symbol *sym, unsigned sclass)
{
  coff_symbol_record *c = coff_symbol_from(abfd, sym);
  if (c == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  if (c->native != nullptr) {
    c->native->sym.storage_class = static_cast<uint8_t>(sclass);
    return true;
  }
  auto *native = static_cast<coff_table_entry *>(kox_zalloc(abfd, sizeof(coff_table_entry)));
  if (native == nullptr)
    return false;
  native->sym.storage_class = static_cast<uint8_t>(sclass);
  native->sym.name = sym->name;
  if (kox_is_und_section(sym->section) || kox_is_com_section(sym->section)) {
    native->sym.section_number = 0;
    native->sym.value = sym->value;
  } else if (sym->section != nullptr && sym->section->output_section != nullptr) {
    kox_section *os = sym->section->output_section;
    native->sym.section_number = static_cast<int16_t>(os->target_index);
    native->sym.value = sym->value + sym->section->output_offset;
    if (coff_data(abfd) == nullptr || !coff_data(abfd)->pe)
      native->sym.value += os->vma;
    native->sym.flags_copy = static_cast<uint16_t>(sym->owner->flags);
  }
  c->native = native;
  return true;
}

bool i386_pe_is_local_label(kox *, const char *name)
{
  return name[0] == 'L' || (name[0] == '.' && name[1] == 'L');
}

void *coff_get_lineno(kox *abfd, kox_symbol *symbol)
{
  coff_symbol_record *c = coff_symbol_from(abfd, symbol);
  return c != nullptr ? c->lineno : nullptr;
}

// ---------------------------------------------------------------------------
// Printing.

void coff_print_symbol(kox *abfd, void *filep, kox_symbol *symbol, int how)
{
  auto *file = static_cast<FILE *>(filep);
  coff_symbol_record *c = coff_symbol_from(abfd, symbol);
  switch (how) {
  case 0: fprintf(file, "%s", symbol->name); break;
  case 1:
    fprintf(file, "coff %s %s", c != nullptr && c->native ? "n" : "g",
            c != nullptr && c->lineno ? "l" : " ");
    break;
  default:
    if (c != nullptr && c->native != nullptr) {
      kox *owner = symbol->owner;
      const coff_table_entry *e = c->native;
      const coff_decoded_symbol *s = &e->sym;
      fprintf(file, "[%3ld]", coff_entry_index(owner, e));
      fprintf(file, "(sec %2d)(fl 0x%02x)(ty %3x)(scl %3d) (nx %d) 0x%08lx %s", s->section_number,
              s->flags_copy, s->type, s->storage_class, s->aux_count,
              static_cast<unsigned long>(s->value), symbol->name);
      for (unsigned a = 0; a < s->aux_count; ++a) {
        const coff_table_entry *ae = e + 1 + a;
        const coff_decoded_aux *aux = &ae->aux;
        long tag = ae->fix_tag ? coff_entry_index(owner, aux->tag_ref) : aux->tag_index;
        fprintf(file, "\n");
        if (s->storage_class == 103) {
          fprintf(file, "File ");
        } else if (s->storage_class == 3 && s->type == 0) {
          fprintf(file, "AUX scnlen 0x%lx nreloc %d nlnno %d",
                  static_cast<unsigned long>(aux->scn_length), aux->scn_reloc_count,
                  aux->scn_line_count);
          if (aux->scn_checksum != 0 || aux->scn_number != 0 || aux->scn_selection != 0)
            fprintf(file, " checksum 0x%lx assoc %d comdat %d",
                    static_cast<unsigned long>(aux->scn_checksum), aux->scn_number,
                    aux->scn_selection);
        } else if ((s->storage_class == 2 || s->storage_class == 3) && is_function_type(s->type)) {
          long next = ae->fix_end ? coff_entry_index(owner, aux->end_ref) : aux->end_index;
          fprintf(file, "AUX tagndx %ld ttlsiz 0x%lx lnnos %ld next %ld", tag,
                  static_cast<unsigned long>(aux->total_size), static_cast<long>(aux->line_pointer),
                  next);
        } else {
          fprintf(file, "AUX lnno %d size 0x%x tagndx %ld", aux->line_number, aux->misc_size, tag);
          if (ae->fix_end)
            fprintf(file, " endndx %ld", coff_entry_index(owner, aux->end_ref));
        }
      }
      if (c->lineno != nullptr) {
        const coff_line_entry *l = c->lineno;
        fprintf(file, "\n%s :", l->u.sym != nullptr ? l->u.sym->symbol.name : "");
        ++l;
        kox_vma base = symbol->section != nullptr ? symbol->section->vma : 0;
        for (; l->line_number != 0; ++l)
          fprintf(file, "\n%4d : 0x%lx", l->line_number,
                  static_cast<unsigned long>(l->u.offset + base));
      }
    } else {
      kox_print_symbol_vandf(abfd, file, symbol);
      fprintf(file, " %-5s %s %s %s", symbol->section != nullptr ? symbol->section->name : "",
              c != nullptr && c->native ? "n" : "g", c != nullptr && c->lineno ? "l" : " ",
              symbol->name);
    }
  }
}

// ---------------------------------------------------------------------------
// Nearest line.

bool coff_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols, kox_vma offset,
                            const char **filename_ptr, const char **functionname_ptr,
                            unsigned *line_ptr)
{
  coff_file_record *cf = coff_data(abfd);
  if (cf == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  bool found = false;
  if (!_kox_stab_section_find_nearest_line(abfd, symbols, section, offset, &found, filename_ptr,
                                           functionname_ptr, line_ptr, &cf->stab_cache))
    return false;
  if (found)
    return true;
  if (_kox_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr, functionname_ptr,
                                    line_ptr, 0, &cf->dwarf2_cache))
    return true;

  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *line_ptr = 0;
  if (abfd->target_vector->flavour != kox_flavour_coff || cf->raw_table == nullptr)
    return false;
  coff_table_entry *table = cf->raw_table;
  const uint32_t count = cf->raw_entry_count;

  // The file: the last file entry whose first symbol of this section starts
  // at or below the address, nearest first.
  uint32_t p = 0;
  while (p < count && table[p].sym.storage_class != 103)
    p += 1 + table[p].sym.aux_count;
  if (p < count) {
    kox_vma maxdiff = ~static_cast<kox_vma>(0);
    *filename_ptr = table[p].sym.name;
    for (;;) {
      uint32_t p2 = p + 1 + table[p].sym.aux_count;
      for (; p2 < count; p2 += 1 + table[p2].sym.aux_count) {
        const coff_decoded_symbol &s = table[p2].sym;
        if (s.section_number > 0 && coff_section_from_kox_index(abfd, s.section_number) == section)
          break;
        if (s.storage_class == 103) {
          p2 = count;
          break;
        }
      }
      const kox_vma addr = offset + section->vma;
      if (p2 < count && addr >= table[p2].sym.value && addr - table[p2].sym.value <= maxdiff) {
        *filename_ptr = table[p].sym.name;
        maxdiff = addr - table[p2].sym.value;
      }
      const uint32_t next = table[p].sym.value;
      if (next <= p || next >= count || table[next].sym.storage_class != 103 || table[next].is_aux)
        break;
      p = next;
    }
  }

  coff_section_record *srec = coff_section_data(section);
  uint32_t i = 0;
  uint32_t line_base = 0;
  kox_vma last_value = 0;
  if (srec != nullptr && srec->cached_index > 0 && offset >= srec->cached_offset) {
    i = srec->cached_index;
    *functionname_ptr = srec->cached_function;
    line_base = srec->cached_line_base;
    *line_ptr = srec->cached_line;
    last_value = srec->cached_last_value;
  }
  const coff_line_entry *l = static_cast<const coff_line_entry *>(section->line_numbers);
  bool ran_off = true;
  if (l != nullptr) {
    for (; i < section->line_count; ++i) {
      if (l[i].line_number == 0) {
        const coff_symbol_record *coff = l[i].u.sym;
        if (coff == nullptr)
          continue;
        if (coff->symbol.value > offset) {
          ran_off = false;
          break;
        }
        *functionname_ptr = coff->symbol.name;
        last_value = coff->symbol.value;
        if (coff->native != nullptr) {
          const coff_table_entry *s = coff->native;
          const coff_table_entry *end = table + count;
          s = s + 1 + s->sym.aux_count;
          if (s < end && s->sym.section_number == -2)
            s = s + 1 + s->sym.aux_count;
          if (s < end && !s->is_aux && s->sym.aux_count != 0 && s + 1 < end) {
            line_base = s[1].aux.line_number;
            *line_ptr = line_base;
          }
        }
      } else {
        if (l[i].u.offset > offset) {
          ran_off = false;
          break;
        }
        *line_ptr = l[i].line_number + line_base - 1;
      }
    }
    if (ran_off && last_value != 0 && offset - last_value > 0x100) {
      *functionname_ptr = nullptr;
      *line_ptr = 0;
    }
  }
  if (srec == nullptr && section->owner == abfd)
    srec = coff_section_record_of(abfd, section);
  if (srec != nullptr) {
    srec->cached_offset = offset;
    srec->cached_index = i;
    srec->cached_function = *functionname_ptr;
    srec->cached_line_base = line_base;
    srec->cached_line = *line_ptr;
    srec->cached_last_value = last_value;
  }
  return true;
}
