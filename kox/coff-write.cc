// Writing a COFF-flavour handle: laying out the file (header block,
// optional header, section headers, contents, relocations, line numbers,
// symbols, strings), storing section contents as the caller hands them
// over, and on close writing the section headers, the symbol and string
// tables, the line numbers, the relocations, the header block, the
// optional header and the image checksum.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kox/coff.h"
#include "kox/pe.h"

namespace {

kox_vma align_up(kox_vma v, uint32_t power)
{
  const kox_vma a = static_cast<kox_vma>(1) << (power > 31 ? 31 : power);
  return (v + a - 1) & ~(a - 1);
}

bool write_at(kox *abfd, file_ptr pos, const void *buf, kox_size_type size)
{
  return kox_seek(abfd, pos, SEEK_SET) == 0 && kox_bwrite(buf, size, abfd) == size;
}

bool is_long_name(const char *name, size_t limit)
{
  return strlen(name) > limit;
}

// The output table index kept in a symbol's user data while writing.
uintptr_t symbol_index(const kox_symbol *s)
{
  return reinterpret_cast<uintptr_t>(s->user_data);
}

} // namespace

bool coff_lay_out_sections(kox *abfd)
{
  coff_file_record *cf = coff_data(abfd);
  const kox_coff_backend *be = coff_backend(abfd);
  uint32_t page = 512;
  if (cf->link_info != nullptr)
    page = cf->pe ? (pe_data(abfd)->pe.file_alignment ? pe_data(abfd)->pe.file_alignment : 1) : 1;
  if (abfd->start_address != 0)
    abfd->flags |= KOX_EXECUTABLE;
  const bool exec = (abfd->flags & KOX_EXECUTABLE) != 0;
  const bool pad = exec || be->pad_object_sections;
  if (!pad)
    page = 1;
  file_ptr pos = be->file_header_size + (exec ? be->optional_header_size : 0) +
                 static_cast<file_ptr>(abfd->section_count) * be->section_header_size;

  // Sections in order of address, numbered from 1 skipping empty ones.
  std::vector<kox_section *> order;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    order.push_back(s);
  std::stable_sort(order.begin(), order.end(),
                   [](const kox_section *a, const kox_section *b) { return a->vma < b->vma; });
  abfd->sections = nullptr;
  abfd->section_last_link = &abfd->sections;
  int index = 1;
  for (kox_section *s : order) {
    s->next = nullptr;
    *abfd->section_last_link = s;
    abfd->section_last_link = &s->next;
    s->target_index = s->size != 0 ? index++ : 1;
  }

  kox_section *prev = nullptr;
  bool padded = false;
  for (kox_section *s : order) {
    coff_section_record *rec = coff_section_record_of(abfd, s);
    if (rec == nullptr)
      return false;
    if (!rec->has_pe) {
      rec->has_pe = true;
      rec->pe.virtual_size = 0;
    }
    if (rec->pe.virtual_size == 0)
      rec->pe.virtual_size = s->size;
    if ((s->flags & KOX_SEC_HAS_CONTENTS) == 0 || s->size == 0)
      continue;
    if (exec) {
      const file_ptr old = pos;
      pos = static_cast<file_ptr>(align_up(static_cast<kox_vma>(pos), s->alignment_power));
      if (prev != nullptr)
        prev->size += static_cast<kox_size_type>(pos - old);
    }
    if ((abfd->flags & KOX_DEMAND_PAGED) && (s->flags & KOX_SEC_ALLOCATED) && page > 1)
      pos += (s->vma - static_cast<kox_vma>(pos)) % page;
    s->file_offset = pos;
    s->size = (s->size + page - 1) / page * page;
    pos += s->size;
    const kox_size_type before = s->size;
    if (exec) {
      const file_ptr old = pos;
      pos = static_cast<file_ptr>(align_up(static_cast<kox_vma>(pos), s->alignment_power));
      s->size += static_cast<kox_size_type>(pos - old);
    } else if (pad) {
      const kox_size_type grown = static_cast<kox_size_type>(align_up(s->size, s->alignment_power));
      pos += grown - s->size;
      s->size = grown;
    }
    padded = s->size != before || rec->pe.virtual_size < s->size;
    if (strcmp(s->name, ".lib") == 0)
      s->vma = s->lma = 0;
    prev = s;
  }
  if (padded) {
    const unsigned char zero = 0;
    if (!write_at(abfd, pos - 1, &zero, 1))
      return false;
  }
  cf->relocation_base = (pos + 3) & ~static_cast<file_ptr>(3);
  abfd->output_started = true;
  return true;
}

bool coff_store_section_contents(kox *abfd, kox_section *section, const void *location,
                                 file_ptr offset, kox_size_type count)
{
  if (!abfd->output_started && !coff_lay_out_sections(abfd))
    return false;
  if (strcmp(section->name, ".lib") == 0) {
    // Each record begins with its length in 32-bit words.
    const auto *rec = static_cast<const unsigned char *>(location);
    const unsigned char *end = rec + count;
    while (rec + 4 <= end) {
      const uint32_t words = H_GET_32(abfd, rec);
      if (words == 0)
        break;
      ++section->lma;
      if (words > static_cast<uint32_t>(end - rec) / 4)
        break;
      rec += 4 * words;
    }
  }
  if (section->file_offset == 0 || count == 0)
    return true;
  if (offset < 0 || static_cast<uint64_t>(offset) + count > section->size) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  return write_at(abfd, section->file_offset + offset, location, count);
}

namespace {

// Symbols of a COFF file that carry their own table entries.
coff_symbol_record *native_of(kox_symbol *s)
{
  kox *owner = s->owner;
  if (owner == nullptr || owner->target_vector == nullptr ||
      owner->target_vector->flavour != kox_flavour_coff || owner->format_data == nullptr)
    return nullptr;
  auto *c = reinterpret_cast<coff_symbol_record *>(s);
  return c->native != nullptr ? c : nullptr;
}

void coff_fix_symbol_value(kox *abfd, kox_symbol *s, coff_decoded_symbol *ent)
{
  if (s->section != nullptr && kox_is_com_section(s->section)) {
    ent->section_number = 0;
    ent->value = s->value;
  } else if ((s->flags & KOX_SYM_DEBUGGING) && !(s->flags & KOX_SYM_DEBUGGING_RELOC)) {
    ent->value = s->value;
  } else if (s->section == nullptr || kox_is_und_section(s->section)) {
    ent->section_number = 0;
    ent->value = 0;
  } else {
    kox_section *os = s->section->output_section ? s->section->output_section : s->section;
    ent->section_number = static_cast<int16_t>(os->target_index);
    ent->value = s->value + s->section->output_offset;
    if (!coff_data(abfd)->pe)
      ent->value += ent->storage_class == 20 ? os->lma : os->vma;
  }
}

// Output symbols in the writing order: locals and defined functions, then
// defined globals and commons, then undefined symbols; the index of the
// first undefined one is returned.
bool coff_renumber_symbols(kox *abfd, uint32_t *first_undef)
{
  kox_symbol **syms = abfd->output_symbols;
  const uint32_t n = abfd->symbol_count;
  std::vector<kox_symbol *> order;
  order.reserve(n);
  auto undefined = [](const kox_symbol *s) {
    return s->section == nullptr || kox_is_und_section(s->section);
  };
  auto common = [](const kox_symbol *s) { return kox_is_com_section(s->section); };
  for (uint32_t i = 0; i < n; ++i) {
    kox_symbol *s = syms[i];
    if ((s->flags & KOX_SYM_NOT_AT_END) ||
        (!undefined(s) && !common(s) &&
         ((s->flags & KOX_SYM_FUNCTION) || !(s->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK)))))
      order.push_back(s);
  }
  for (uint32_t i = 0; i < n; ++i) {
    kox_symbol *s = syms[i];
    if (!(s->flags & KOX_SYM_NOT_AT_END) && !undefined(s) &&
        (common(s) ||
         (!(s->flags & KOX_SYM_FUNCTION) && (s->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK)))))
      order.push_back(s);
  }
  *first_undef = static_cast<uint32_t>(order.size());
  for (uint32_t i = 0; i < n; ++i) {
    kox_symbol *s = syms[i];
    if (!(s->flags & KOX_SYM_NOT_AT_END) && undefined(s))
      order.push_back(s);
  }
  std::copy(order.begin(), order.end(), syms);

  uint32_t next = 0;
  coff_table_entry *last_file = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    kox_symbol *s = syms[i];
    s->user_data = reinterpret_cast<void *>(static_cast<uintptr_t>(i));
    coff_symbol_record *c = native_of(s);
    if (c == nullptr) {
      ++next;
      continue;
    }
    coff_table_entry *e = c->native;
    if (e->sym.storage_class == 103) {
      if (last_file != nullptr)
        last_file->sym.value = next;
      last_file = e;
    } else {
      coff_fix_symbol_value(abfd, s, &e->sym);
    }
    for (unsigned k = 0; k <= e->sym.aux_count; ++k)
      e[k].output_offset = next++;
  }
  coff_data(abfd)->conversion_table_size = next;
  return true;
}

void coff_mangle_symbols(kox *abfd)
{
  for (uint32_t i = 0; i < abfd->symbol_count; ++i) {
    coff_symbol_record *c = native_of(abfd->output_symbols[i]);
    if (c == nullptr)
      continue;
    coff_table_entry *e = c->native;
    for (unsigned k = 1; k <= e->sym.aux_count; ++k) {
      coff_table_entry *a = &e[k];
      if (a->fix_tag) {
        a->aux.tag_index = static_cast<int32_t>(a->aux.tag_ref->output_offset);
        a->fix_tag = 0;
      }
      if (a->fix_end) {
        a->aux.end_index = static_cast<int32_t>(a->aux.end_ref->output_offset);
        a->fix_end = 0;
      }
    }
  }
}

// The string table being built: the 4-byte size field counts itself.
struct string_table {
  std::string bytes;
  uint32_t add(const char *s)
  {
    const uint32_t off = static_cast<uint32_t>(4 + bytes.size());
    bytes.append(s);
    bytes.push_back('\0');
    return off;
  }
};

bool coff_write_symbols(kox *abfd, file_ptr sympos, string_table *strings,
                        std::vector<unsigned char> *out, uint32_t *written)
{
  const kox_coff_backend *be = coff_backend(abfd);
  coff_file_record *cf = coff_data(abfd);
  unsigned char buf[18];
  for (uint32_t i = 0; i < abfd->symbol_count; ++i) {
    kox_symbol *s = abfd->output_symbols[i];
    coff_symbol_record *c = native_of(s);
    coff_decoded_symbol ent{};
    const char *name = s->name != nullptr ? s->name : "strange";
    if (c == nullptr) {
      // A symbol of another format: one entry, no auxiliaries.
      if (s->flags & KOX_SYM_DEBUGGING) {
        s->user_data = reinterpret_cast<void *>(static_cast<uintptr_t>(*written));
        continue;
      }
      if (s->section == nullptr || kox_is_und_section(s->section) ||
          kox_is_com_section(s->section)) {
        ent.section_number = 0;
        ent.value = kox_is_com_section(s->section) ? s->value : 0;
      } else {
        kox_section *os = s->section->output_section ? s->section->output_section : s->section;
        ent.section_number = static_cast<int16_t>(os->target_index);
        ent.value = s->value + s->section->output_offset + (cf->pe ? 0 : os->vma);
      }
      ent.storage_class = (s->flags & KOX_SYM_LOCAL)  ? 3
                          : (s->flags & KOX_SYM_WEAK) ? (cf->pe ? 105 : 127)
                                                      : 2;
      if (is_long_name(name, 8)) {
        ent.n.l.zeroes = 0;
        ent.n.l.offset = strings->add(name);
      } else {
        memcpy(ent.n.short_name, name, strlen(name));
      }
      be->encode_symbol(abfd, &ent, buf);
      out->insert(out->end(), buf, buf + 18);
      s->user_data = reinterpret_cast<void *>(static_cast<uintptr_t>(*written));
      ++*written;
      continue;
    }
    coff_table_entry *e = c->native;
    ent = e->sym;
    if (ent.storage_class == 103)
      s->flags |= KOX_SYM_DEBUGGING;
    if (s->section == nullptr || kox_is_und_section(s->section))
      ent.section_number = 0;
    else if (kox_is_abs_section(s->section))
      ent.section_number = (s->flags & KOX_SYM_DEBUGGING) ? -2 : -1;
    else if (!kox_is_com_section(s->section))
      ent.section_number = static_cast<int16_t>(
          (s->section->output_section ? s->section->output_section : s->section)->target_index);
    // Name: a file symbol names its file in its first auxiliary entry.
    std::vector<coff_decoded_aux> aux(ent.aux_count);
    for (unsigned k = 0; k < ent.aux_count; ++k)
      aux[k] = e[k + 1].aux;
    memset(&ent.n, 0, sizeof ent.n);
    if (ent.storage_class == 103 && ent.aux_count != 0) {
      memcpy(ent.n.short_name, ".file", 5);
      aux[0].file_name_in_table = false;
      memset(aux[0].file_name, 0, sizeof aux[0].file_name);
      memcpy(aux[0].file_name, name, std::min(strlen(name), sizeof aux[0].file_name));
    } else if (is_long_name(name, 8)) {
      ent.n.l.zeroes = 0;
      ent.n.l.offset = strings->add(name);
    } else {
      memcpy(ent.n.short_name, name, strlen(name));
    }
    be->encode_symbol(abfd, &ent, buf);
    out->insert(out->end(), buf, buf + 18);
    for (unsigned k = 0; k < ent.aux_count; ++k) {
      be->encode_aux(abfd, &aux[k], ent.type, ent.storage_class, buf);
      out->insert(out->end(), buf, buf + 18);
    }
    s->user_data = reinterpret_cast<void *>(static_cast<uintptr_t>(*written));
    *written += 1 + ent.aux_count;
  }
  if (!write_at(abfd, sympos, out->data(), static_cast<kox_size_type>(out->size())))
    return false;
  unsigned char sizebuf[4];
  H_PUT_32(abfd, static_cast<uint32_t>(strings->bytes.size() + 4), sizebuf);
  if (kox_bwrite(sizebuf, 4, abfd) != 4)
    return false;
  if (!strings->bytes.empty() &&
      kox_bwrite(strings->bytes.data(), static_cast<kox_size_type>(strings->bytes.size()), abfd) !=
          strings->bytes.size())
    return false;
  cf->strings_written = true;
  return true;
}

bool coff_write_linenumbers(kox *abfd)
{
  const kox_coff_backend *be = coff_backend(abfd);
  for (kox_section *sec = abfd->sections; sec != nullptr; sec = sec->next) {
    if (sec->line_count == 0)
      continue;
    std::vector<unsigned char> out;
    unsigned char buf[6];
    for (uint32_t i = 0; i < abfd->symbol_count; ++i) {
      kox_symbol *s = abfd->output_symbols[i];
      coff_symbol_record *c = native_of(s);
      if (c == nullptr || c->lineno == nullptr || s->section == nullptr ||
          (s->section->output_section ? s->section->output_section : s->section) != sec)
        continue;
      be->encode_line(abfd, static_cast<uint32_t>(symbol_index(s)), 0, buf);
      out.insert(out.end(), buf, buf + 6);
      for (const coff_line_entry *l = c->lineno + 1; l->line_number != 0; ++l) {
        be->encode_line(abfd, l->u.offset + sec->vma + s->section->output_offset,
                        static_cast<uint16_t>(l->line_number), buf);
        out.insert(out.end(), buf, buf + 6);
      }
    }
    if (!out.empty() &&
        !write_at(abfd, sec->line_file_offset, out.data(), static_cast<kox_size_type>(out.size())))
      return false;
  }
  return true;
}

bool coff_write_relocs(kox *abfd, uint32_t first_undef)
{
  const kox_coff_backend *be = coff_backend(abfd);
  const coff_file_record *cf = coff_data(abfd);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->reloc_count == 0 || s->output_relocations == nullptr)
      continue;
    std::vector<unsigned char> out;
    unsigned char buf[10];
    if (cf->pe && s->reloc_count >= 0xFFFF) {
      coff_decoded_reloc first{s->reloc_count + 1, 0, 0};
      be->encode_reloc(abfd, &first, buf);
      out.insert(out.end(), buf, buf + 10);
    }
    for (uint32_t i = 0; i < s->reloc_count; ++i) {
      const reloc_entry *r = s->output_relocations[i];
      coff_decoded_reloc n{};
      n.address = r->address + s->vma;
      n.type = static_cast<uint16_t>(r->howto->type);
      kox_symbol *sym = r->sym_ptr_ptr != nullptr ? *r->sym_ptr_ptr : nullptr;
      if (sym == nullptr || (kox_is_abs_section(sym->section) && (sym->flags & KOX_SYM_SECTION))) {
        n.symbol_index = -1;
      } else {
        if (sym->owner != abfd && sym->name != nullptr)
          for (uint32_t j = first_undef; j < abfd->symbol_count; ++j)
            if (strcmp(abfd->output_symbols[j]->name, sym->name) == 0) {
              sym = abfd->output_symbols[j];
              break;
            }
        n.symbol_index = static_cast<int32_t>(symbol_index(sym));
      }
      if (n.symbol_index >= 0 && static_cast<uint32_t>(n.symbol_index) >= cf->raw_entry_count) {
        _kox_error_handler(_("%B: relocation in section %s refers to symbol %ld, past the %lu "
                             "written"),
                           abfd, s->name, static_cast<long>(n.symbol_index),
                           static_cast<unsigned long>(cf->raw_entry_count));
        kox_set_error(kox_error_bad_value);
        return false;
      }
      be->encode_reloc(abfd, &n, buf);
      out.insert(out.end(), buf, buf + 10);
    }
    if (!write_at(abfd, s->reloc_file_offset, out.data(), static_cast<kox_size_type>(out.size())))
      return false;
  }
  return true;
}

// Marks the section symbol of a link-once section with its selection and
// moves it in front of the section's other symbols.
void place_comdat_symbol(kox *abfd, kox_section *sec)
{
  kox_symbol **syms = abfd->output_symbols;
  uint32_t first = abfd->symbol_count, found = abfd->symbol_count;
  for (uint32_t i = 0; i < abfd->symbol_count; ++i) {
    kox_symbol *s = syms[i];
    if (s->section == nullptr ||
        (s->section->output_section ? s->section->output_section : s->section) != sec)
      continue;
    if (first == abfd->symbol_count)
      first = i;
    coff_symbol_record *c = native_of(s);
    if (c != nullptr && strcmp(s->name, sec->name) == 0 && c->native->sym.storage_class == 3 &&
        c->native->sym.type == 0 && c->native->sym.aux_count != 0) {
      found = i;
      uint8_t sel = 2;
      switch (sec->flags & KOX_SEC_LINK_DUPLICATES) {
      case KOX_SEC_LINK_DUPLICATES_ONE_ONLY: sel = 1; break;
      case KOX_SEC_LINK_DUPLICATES_SAME_SIZE: sel = 3; break;
      case KOX_SEC_LINK_DUPLICATES_SAME_CONTENTS: sel = 4; break;
      default: break;
      }
      c->native[1].aux.scn_selection = sel;
      break;
    }
  }
  if (found < abfd->symbol_count && first < found) {
    kox_symbol *s = syms[found];
    memmove(&syms[first + 1], &syms[first], (found - first) * sizeof *syms);
    syms[first] = s;
  }
}

} // namespace

bool coff_write_object(kox *abfd)
{
  kox_set_error(kox_error_system_call);
  coff_file_record *cf = coff_data(abfd);
  pe_file_record *pe = cf->pe ? pe_data(abfd) : nullptr;
  const kox_coff_backend *be = coff_backend(abfd);

  // Line numbers of the output symbols go to their output sections.
  if (abfd->output_symbols != nullptr) {
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
      s->line_count = 0;
    for (uint32_t i = 0; i < abfd->symbol_count; ++i) {
      kox_symbol *s = abfd->output_symbols[i];
      coff_symbol_record *c = native_of(s);
      if (c == nullptr || c->lineno == nullptr || s->section == nullptr ||
          kox_is_und_section(s->section) || kox_is_abs_section(s->section) ||
          kox_is_com_section(s->section))
        continue;
      kox_section *os = s->section->output_section ? s->section->output_section : s->section;
      if (os->owner != abfd)
        continue;
      uint32_t n = 1;
      for (const coff_line_entry *l = c->lineno + 1; l->line_number != 0; ++l)
        ++n;
      os->line_count += n;
    }
  }
  if (!abfd->output_started && !coff_lay_out_sections(abfd))
    return false;

  file_ptr reloc_size = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    reloc_size += static_cast<file_ptr>(s->reloc_count) * be->reloc_size +
                  (s->reloc_count >= 0xFFFF ? be->reloc_size : 0);
  file_ptr lineno_size = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    lineno_size += static_cast<file_ptr>(s->line_count) * be->line_entry_size;
  file_ptr pos = cf->relocation_base;
  file_ptr line_pos = pos + reloc_size;
  const file_ptr sym_base = line_pos + lineno_size;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->line_count != 0) {
      s->line_file_offset = line_pos;
      s->line_write_offset = line_pos;
      line_pos += static_cast<file_ptr>(s->line_count) * be->line_entry_size;
    } else {
      s->line_file_offset = 0;
    }
    if (s->reloc_count != 0) {
      s->reloc_file_offset = pos;
      pos += static_cast<file_ptr>(s->reloc_count) * be->reloc_size +
             (s->reloc_count >= 0xFFFF ? be->reloc_size : 0);
    } else {
      s->reloc_file_offset = 0;
    }
  }

  // Section headers.
  const bool exec = (abfd->flags & KOX_EXECUTABLE) != 0;
  string_table strings;
  bool has_relocs = false, has_lines = false, has_debug = false, long_names = false;
  kox_section *text = nullptr, *data = nullptr, *bss = nullptr;
  uint16_t written_headers = 0;
  bool header_ok = true;
  std::vector<unsigned char> headers;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    coff_decoded_section_header h{};
    if (strcmp(s->name, ".reloc") == 0) {
      has_relocs = true;
      if (pe != nullptr)
        pe->has_reloc_section = true;
    }
    if (be->long_section_names && is_long_name(s->name, 8)) {
      char text[16];
      snprintf(text, sizeof text, "/%lu", static_cast<unsigned long>(strings.add(s->name)));
      memcpy(h.name, text, std::min<size_t>(strlen(text), 8));
      long_names = true;
    } else {
      memcpy(h.name, s->name, std::min<size_t>(strlen(s->name), 8));
    }
    h.virtual_address = strcmp(s->name, ".lib") == 0 ? 0 : s->vma;
    coff_section_record *rec = coff_section_data(s);
    h.physical_address = rec != nullptr && rec->has_pe ? rec->pe.virtual_size : 0;
    h.size = s->size;
    h.contents_position = (s->size == 0 || !(s->flags & (KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS)))
                              ? 0
                              : static_cast<uint32_t>(s->file_offset);
    h.relocations_position = static_cast<uint32_t>(s->reloc_file_offset);
    h.line_numbers_position = static_cast<uint32_t>(s->line_file_offset);
    h.reloc_count = s->reloc_count;
    h.line_count = s->line_count;
    h.flags = pe_section_flags_out(s);
    if (s->line_count != 0)
      has_lines = true;
    if ((s->flags & KOX_SEC_DEBUGGING) && strcmp(s->name, ".reloc") != 0)
      has_debug = true;
    if (strcmp(s->name, ".text") == 0)
      text = s;
    else if (strcmp(s->name, ".data") == 0)
      data = s;
    else if (strcmp(s->name, ".bss") == 0)
      bss = s;
    if ((s->flags & KOX_SEC_LINK_ONCE) && abfd->output_symbols != nullptr)
      place_comdat_symbol(abfd, s);
    if (s->size == 0)
      continue;
    unsigned char buf[64];
    if (be->encode_section_header(abfd, &h, buf) == 0)
      header_ok = false;
    headers.insert(headers.end(), buf, buf + be->section_header_size);
    ++written_headers;
  }
  const file_ptr scnhdr_pos = be->file_header_size + (exec ? be->optional_header_size : 0);
  if (!headers.empty() &&
      !write_at(abfd, scnhdr_pos, headers.data(), static_cast<kox_size_type>(headers.size())))
    return false;
  if (!header_ok)
    return false;

  coff_decoded_file_header fh{};
  if (kox_get_arch(abfd) != kox_arch_unknown && kox_get_arch(abfd) != kox_arch_i386) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  fh.machine = 0x14C;
  fh.section_count = written_headers;
  fh.optional_header_size = exec ? be->optional_header_size : 0;
  fh.flags = 0x0100;
  if (!has_relocs)
    fh.flags |= 0x0001;
  if (!has_lines)
    fh.flags |= 0x0004;
  if (exec)
    fh.flags |= 0x0002;
  if (!has_debug)
    fh.flags |= 0x0200;
  if (pe != nullptr && (pe->characteristics & 0x0020))
    fh.flags |= 0x0020;

  coff_decoded_optional_header oh{};
  oh.magic = 0x10B;
  if (text != nullptr) {
    oh.code_size = text->size;
    if (oh.code_size != 0)
      oh.text_start = text->vma;
  }
  if (data != nullptr) {
    oh.data_size = data->size;
    oh.data_start = data->vma;
  }
  if (bss != nullptr) {
    oh.bss_size = bss->size;
    if (data == nullptr || bss->vma < oh.data_start)
      oh.data_start = bss->vma;
  }
  oh.entry = abfd->start_address;

  // Symbols, line numbers, relocations.  A link has written its own and
  // left the count of entries it wrote.
  if (abfd->output_symbols != nullptr && abfd->symbol_count != 0) {
    uint32_t first_undef = 0;
    if (!coff_renumber_symbols(abfd, &first_undef))
      return false;
    coff_mangle_symbols(abfd);
    std::vector<unsigned char> out;
    uint32_t written = 0;
    cf->raw_entry_count = 0;
    if (!coff_write_symbols(abfd, sym_base, &strings, &out, &written))
      return false;
    cf->raw_entry_count = written;
    if (!coff_write_linenumbers(abfd) || !coff_write_relocs(abfd, first_undef))
      return false;
  } else {
    if (!coff_write_relocs(abfd, 0))
      return false;
    if (long_names && !cf->strings_written) {
      std::vector<unsigned char> none;
      uint32_t written = 0;
      const uint32_t saved = abfd->symbol_count;
      abfd->symbol_count = 0;
      const bool ok = coff_write_symbols(abfd, sym_base, &strings, &none, &written);
      abfd->symbol_count = saved;
      if (!ok)
        return false;
    }
  }
  if (cf->raw_entry_count != 0) {
    fh.symbol_table_position = static_cast<uint32_t>(sym_base);
  } else {
    fh.symbol_table_position = long_names ? static_cast<uint32_t>(sym_base) : 0;
    fh.flags |= 0x0008;
  }
  fh.symbol_count = cf->raw_entry_count;

  unsigned char block[512] = {};
  be->encode_file_header(abfd, &fh, block);
  if (!write_at(abfd, 0, block, be->file_header_size))
    return false;
  if (exec) {
    unsigned char opt[512] = {};
    be->encode_optional_header(abfd, &oh, opt);
    if (kox_bwrite(opt, be->optional_header_size, abfd) != be->optional_header_size)
      return false;
    if (cf->pe && !pe_store_checksum(abfd))
      return false;
  }
  return true;
}
