// Relocated contents of one section of a relocatable object, as if the
// section were linked in place: the debugger reads the debugging sections
// of ".o" files through this.
#include <cstdlib>
#include <vector>

#include "kox/libkox.h"

namespace {

bool report_ok_warning(kox_link_request *, const char *, const char *, kox *, kox_section *,
                       kox_vma)
{
  return true;
}
bool report_ok_undefined(kox_link_request *, const char *, kox *, kox_section *, kox_vma, bool)
{
  return true;
}
bool report_ok_overflow(kox_link_request *, const char *, const char *, kox_vma, kox *,
                        kox_section *, kox_vma)
{
  return true;
}
bool report_ok_dangerous(kox_link_request *, const char *, kox *, kox_section *, kox_vma)
{
  return true;
}

const kox_link_reports simple_reports = {nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         report_ok_warning,
                                         report_ok_undefined,
                                         report_ok_overflow,
                                         report_ok_dangerous,
                                         report_ok_dangerous,
                                         nullptr};

struct saved_output {
  kox_vma offset;
  kox_section *section;
};

} // namespace

unsigned char *kox_simple_get_relocated_section_contents(kox *abfd, kox_section *sec,
                                                         unsigned char *outbuf,
                                                         kox_symbol **symbol_table)
{
  if (!_kox_section_size_plausible(abfd, sec)) {
    kox_set_error(kox_error_file_truncated);
    return nullptr;
  }
  if ((sec->flags & KOX_SEC_HAS_RELOCS) == 0) {
    unsigned char *data = outbuf;
    if (data == nullptr)
      data = static_cast<unsigned char *>(
          kox_malloc(sec->raw_size > sec->size ? sec->raw_size : sec->size));
    if (data != nullptr)
      kox_get_section_contents(abfd, sec, data, 0, kox_section_read_size(sec));
    return data;
  }

  kox_link_request link_info{};
  link_info.input_kox = abfd;
  link_info.hash = _kox_generic_link_hash_table_create(abfd);
  if (link_info.hash == nullptr)
    return nullptr;
  link_info.callbacks = &simple_reports;

  kox_link_order link_order{};
  link_order.next = nullptr;
  link_order.type = kox_indirect_link_order;
  link_order.offset = 0;
  link_order.size = sec->size;
  link_order.u.indirect.section = sec;

  unsigned char *data = nullptr;
  if (outbuf == nullptr) {
    // The relocation engine reads the whole on-disk size into the buffer.
    data = static_cast<unsigned char *>(
        kox_malloc(sec->raw_size > sec->size ? sec->raw_size : sec->size));
    if (data == nullptr) {
      _kox_generic_link_hash_table_free(link_info.hash);
      return nullptr;
    }
    outbuf = data;
  }

  // Every debugging section, and every section not mapped anywhere, is
  // mapped onto itself so that an output address is its own address.
  std::vector<saved_output> saved(abfd->section_count);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->index < 0 || static_cast<uint32_t>(s->index) >= saved.size())
      continue;
    saved[s->index] = {s->output_offset, s->output_section};
    if ((s->flags & KOX_SEC_DEBUGGING) || s->output_section == nullptr) {
      s->output_offset = 0;
      s->output_section = s;
    }
  }

  bool ok = true;
  if (symbol_table == nullptr) {
    ok = _kox_generic_link_add_symbols(abfd, &link_info);
    if (ok) {
      long storage_needed = kox_get_symtab_upper_bound(abfd);
      ok = storage_needed >= 0;
      if (ok) {
        // Kept by the caller's handle: symbols read here stay valid for as
        // long as the handle lives.
        symbol_table = static_cast<kox_symbol **>(_kox_alloc_array(abfd, storage_needed, 1, false));
        ok = symbol_table != nullptr && kox_canonicalize_symtab(abfd, symbol_table) >= 0;
      }
    }
  }

  unsigned char *contents = nullptr;
  if (ok)
    contents = kox_get_relocated_section_contents(abfd, &link_info, &link_order, outbuf, false,
                                                  symbol_table);
  if (contents == nullptr)
    free(data);

  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->index < 0 || static_cast<uint32_t>(s->index) >= saved.size())
      continue;
    s->output_offset = saved[s->index].offset;
    s->output_section = saved[s->index].section;
  }
  _kox_generic_link_hash_table_free(link_info.hash);
  return contents;
}
