// Intel hex reading and writing.  Addresses beyond 16 bits are reached
// through extended segment (type 2) and extended linear (type 4) records;
// every run of address-contiguous data records becomes one section.
#include <cstdio>
#include <string>
#include <vector>

#include "kox/dumpfmt.h"
#include "kox/libkox.h"
#include "kox/targets.h"
#include "utility/safe-ctype.h"

namespace {

constexpr kox_size_type CHUNK = 16;

struct ihex_data_struct {
  dump_data_list data;
};

bool ihex_mkobject(kox *abfd)
{
  auto *tdata = static_cast<ihex_data_struct *>(kox_zalloc(abfd, sizeof(ihex_data_struct)));
  if (tdata == nullptr)
    return false;
  abfd->format_data = tdata;
  return true;
}

bool ihex_bad_byte(kox *abfd, unsigned lineno, int c)
{
  _kox_error_handler(_("%B:%d: unexpected character `%s' in Intel Hex file"), abfd, lineno,
                     _kox_dump_char_text(c).c_str());
  kox_set_error(kox_error_bad_value);
  return false;
}

bool ihex_fail(kox *abfd, const char *msg, unsigned lineno)
{
  _kox_error_handler(msg, abfd, lineno);
  kox_set_error(kox_error_bad_value);
  return false;
}

// Reads the eight header characters and the data and checksum digits of
// the record whose ":" was just read; checks every digit.
bool read_record(kox *abfd, dump_char_reader &r, unsigned lineno, unsigned *len, unsigned *addr,
                 unsigned *type, std::vector<unsigned char> *data, unsigned *chksum)
{
  std::string hdr;
  if (!r.get_n(&hdr, 8))
    return false;
  for (char ch : hdr)
    if (!hex_p(ch))
      return ihex_bad_byte(abfd, lineno, static_cast<unsigned char>(ch));
  *len = _kox_dump_hex_byte(&hdr[0]);
  *addr = _kox_dump_hex_byte(&hdr[2]) << 8 | _kox_dump_hex_byte(&hdr[4]);
  *type = _kox_dump_hex_byte(&hdr[6]);
  std::string body;
  if (!r.get_n(&body, 2 * *len + 2))
    return false;
  for (char ch : body)
    if (!hex_p(ch))
      return ihex_bad_byte(abfd, lineno, static_cast<unsigned char>(ch));
  data->clear();
  for (unsigned i = 0; i < *len; ++i)
    data->push_back(static_cast<unsigned char>(_kox_dump_hex_byte(&body[2 * i])));
  *chksum = _kox_dump_hex_byte(&body[2 * *len]);
  return true;
}

kox_section *new_section(kox *abfd, kox_vma where, kox_size_type size, file_ptr pos)
{
  char name[32];
  snprintf(name, sizeof name, ".sec%u", abfd->section_count + 1);
  size_t n = strlen(name) + 1;
  auto *copy = static_cast<char *>(_kox_alloc_array(abfd, n, 1, false));
  if (copy == nullptr)
    return nullptr;
  memcpy(copy, name, n);
  kox_section *sec = kox_make_section_old_way(abfd, copy);
  if (sec == nullptr)
    return nullptr;
  sec->flags = KOX_SEC_HAS_CONTENTS | KOX_SEC_LOADED | KOX_SEC_ALLOCATED;
  sec->vma = sec->lma = where;
  sec->size = size;
  sec->file_offset = pos;
  return sec;
}

bool ihex_scan(kox *abfd)
{
  dump_char_reader r(abfd, 0);
  if (r.failed)
    return false;
  unsigned lineno = 1;
  kox_vma segbase = 0, extbase = 0;
  abfd->start_address = 0;
  kox_section *sec = nullptr;
  std::vector<unsigned char> data;
  for (;;) {
    int c = r.get();
    if (c < 0)
      break;
    if (c == '\r')
      continue;
    if (c == '\n') {
      ++lineno;
      continue;
    }
    if (c != ':')
      return ihex_bad_byte(abfd, lineno, c);
    file_ptr pos = r.pos - 1;
    unsigned len = 0, addr = 0, type = 0, chksum = 0;
    if (!read_record(abfd, r, lineno, &len, &addr, &type, &data, &chksum))
      return false;
    unsigned sum = len + (addr >> 8) + (addr & 0xff) + type;
    for (unsigned char b : data)
      sum += b;
    if (((-sum) & 0xff) != chksum) {
      _kox_error_handler(_("%B:%u: bad checksum in Intel Hex file (expected %u, found %u)"), abfd,
                         lineno, (-sum) & 0xff, chksum);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    switch (type) {
    case 0: {
      kox_vma where = extbase + segbase + addr;
      if (sec != nullptr && sec->vma + sec->size == where) {
        sec->size += len;
      } else if (len != 0) {
        sec = new_section(abfd, where, len, pos);
        if (sec == nullptr)
          return false;
      }
      break;
    }
    case 1:
      if (abfd->start_address == 0)
        abfd->start_address = addr;
      return true;
    case 2:
      if (len != 2)
        return ihex_fail(abfd, _("%B:%u: bad extended address record length in Intel Hex file"),
                         lineno);
      segbase = (data[0] << 8 | data[1]) << 4;
      sec = nullptr;
      break;
    case 3:
      if (len != 4)
        return ihex_fail(abfd, _("%B:%u: bad extended start address length in Intel Hex file"),
                         lineno);
      abfd->start_address += ((data[0] << 8 | data[1]) << 4) + (data[2] << 8 | data[3]);
      sec = nullptr;
      break;
    case 4:
      if (len != 2)
        return ihex_fail(
            abfd, _("%B:%u: bad extended linear address record length in Intel Hex file"), lineno);
      extbase = static_cast<kox_vma>(data[0] << 8 | data[1]) << 16;
      sec = nullptr;
      break;
    case 5:
      if (len == 2)
        abfd->start_address += static_cast<kox_vma>(data[0] << 8 | data[1]) << 16;
      else if (len == 4)
        abfd->start_address =
            static_cast<kox_vma>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
      else
        return ihex_fail(
            abfd, _("%B:%u: bad extended linear start address length in Intel Hex file"), lineno);
      sec = nullptr;
      break;
    default:
      _kox_error_handler(_("%B:%u: unrecognized ihex type %u in Intel Hex file"), abfd, lineno,
                         type);
      kox_set_error(kox_error_bad_value);
      return false;
    }
  }
  return !r.failed;
}

const kox_target *ihex_object_p(kox *abfd)
{
  hex_init();
  char b[9];
  if (kox_seek(abfd, 0, SEEK_SET) != 0 || kox_bread(b, 9, abfd) != 9) {
    if (kox_get_error() == kox_error_file_truncated || kox_get_error() == kox_error_no_error)
      kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  bool ok = b[0] == ':';
  for (int i = 1; ok && i < 9; ++i)
    ok = hex_p(b[i]);
  if (!ok || _kox_dump_hex_byte(&b[7]) > 5) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  void *saved = abfd->format_data;
  if (!ihex_mkobject(abfd) || !ihex_scan(abfd)) {
    if (abfd->format_data != saved)
      kox_release(abfd, abfd->format_data);
    abfd->format_data = saved;
    return nullptr;
  }
  return abfd->target_vector;
}

bool ihex_read_section(kox *abfd, kox_section *section, unsigned char *contents)
{
  dump_char_reader r(abfd, section->file_offset);
  if (r.failed)
    return false;
  kox_size_type got = 0;
  std::string hdr, body;
  while (got < section->size) {
    int c = r.get();
    if (c < 0)
      break;
    if (c == '\r' || c == '\n')
      continue;
    KOX_ASSERT("ihex", c == ':');
    if (!r.get_n(&hdr, 8))
      break;
    bool digits = true;
    for (char ch : hdr)
      digits = digits && hex_p(ch);
    if (!digits || _kox_dump_hex_byte(&hdr[6]) != 0) {
      _kox_error_handler(_("%B: internal error in ihex_read_section"), abfd);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    unsigned len = _kox_dump_hex_byte(&hdr[0]);
    if (len > section->size - got) {
      _kox_error_handler(_("%B: bad section length in ihex_read_section"), abfd);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    if (!r.get_n(&body, 2 * len))
      break;
    for (unsigned i = 0; i < len; ++i) {
      if (!hex_p(body[2 * i]) || !hex_p(body[2 * i + 1])) {
        _kox_error_handler(_("%B: internal error in ihex_read_section"), abfd);
        kox_set_error(kox_error_bad_value);
        return false;
      }
      contents[got++] = static_cast<unsigned char>(_kox_dump_hex_byte(&body[2 * i]));
    }
    if (got >= section->size)
      return true;
    if (!r.get_n(&body, 2))
      break;
  }
  if (got == section->size)
    return true;
  if (r.failed)
    return false;
  _kox_error_handler(_("%B: bad section length in ihex_read_section"), abfd);
  kox_set_error(kox_error_bad_value);
  return false;
}

bool ihex_get_section_contents(kox *abfd, kox_section *section, void *location, file_ptr offset,
                               kox_size_type count)
{
  return _kox_dump_cached_contents(abfd, section, location, offset, count, ihex_read_section);
}

bool ihex_set_section_contents(kox *abfd, kox_section *section, const void *location,
                               file_ptr offset, kox_size_type count)
{
  if (count == 0 || (section->flags & (KOX_SEC_ALLOCATED | KOX_SEC_LOADED)) !=
                        (KOX_SEC_ALLOCATED | KOX_SEC_LOADED))
    return true;
  auto *tdata = static_cast<ihex_data_struct *>(abfd->format_data);
  return _kox_dump_record_bytes(abfd, &tdata->data, addr_from_s64(section->lma + offset), location,
                                count);
}

bool ihex_write_record(kox *abfd, unsigned count, unsigned addr, unsigned type,
                       const unsigned char *data)
{
  std::string rec = ":";
  _kox_dump_put_hex(&rec, count, 1);
  _kox_dump_put_hex(&rec, addr, 2);
  _kox_dump_put_hex(&rec, type, 1);
  unsigned sum = count + (addr >> 8) + (addr & 0xff) + type;
  for (unsigned i = 0; i < count; ++i) {
    _kox_dump_put_hex(&rec, data[i], 1);
    sum += data[i];
  }
  _kox_dump_put_hex(&rec, (-sum) & 0xff, 1);
  rec += "\r\n";
  return _kox_dump_write(abfd, rec);
}

bool ihex_write_object_contents(kox *abfd)
{
  auto *tdata = static_cast<ihex_data_struct *>(abfd->format_data);
  kox_vma segbase = 0, extbase = 0;
  for (dump_data_entry *e = tdata->data.head; e != nullptr; e = e->next) {
    kox_vma where = e->where;
    const unsigned char *p = e->data;
    kox_size_type count = e->size;
    while (count > 0) {
      kox_size_type now = count > CHUNK ? CHUNK : count;
      if (where > segbase + extbase + 0xffff) {
        unsigned char addr[2];
        if (where > 0xfffff) {
          if (segbase != 0) {
            addr[0] = addr[1] = 0;
            if (!ihex_write_record(abfd, 2, 0, 2, addr))
              return false;
            segbase = 0;
          }
          extbase = where & 0xffff0000;
          addr[0] = static_cast<unsigned char>(extbase >> 24);
          addr[1] = static_cast<unsigned char>(extbase >> 16);
          if (!ihex_write_record(abfd, 2, 0, 4, addr))
            return false;
        } else {
          KOX_ASSERT("ihex", extbase == 0);
          segbase = where & 0xf0000;
          addr[0] = static_cast<unsigned char>((where & 0xf0000) >> 12);
          addr[1] = 0;
          if (!ihex_write_record(abfd, 2, 0, 2, addr))
            return false;
        }
      }
      kox_vma rec_addr = where - (extbase + segbase);
      if (rec_addr + now > 0x10000)
        now = 0x10000 - rec_addr;
      if (!ihex_write_record(abfd, now, rec_addr, 0, p))
        return false;
      where += now;
      p += now;
      count -= now;
    }
  }
  if (abfd->start_address != 0) {
    kox_vma start = abfd->start_address;
    unsigned char b[4];
    if (start <= 0xfffff) {
      b[0] = static_cast<unsigned char>((start & 0xf0000) >> 12);
      b[1] = 0;
      b[2] = static_cast<unsigned char>((start & 0xffff) >> 8);
      b[3] = static_cast<unsigned char>(start & 0xff);
      if (!ihex_write_record(abfd, 4, 0, 3, b))
        return false;
    } else {
      kox_putb32(start, b);
      if (!ihex_write_record(abfd, 4, 0, 5, b))
        return false;
    }
  }
  return ihex_write_record(abfd, 0, 0, 1, nullptr);
}

bool ihex_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t mach)
{
  if (arch == kox_arch_unknown) {
    abfd->architecture = &kox_default_arch_struct;
    return true;
  }
  return kox_default_set_arch_mach(abfd, arch, mach);
}

kox_target make_ihex()
{
  kox_target v{};
  v.name = "ihex";
  v.flavour = kox_flavour_ihex;
  v.byteorder = v.header_byteorder = KOX_ENDIAN_UNKNOWN;
  v.object_flags = 0;
  v.section_flags = 0x203;
  v.ar_pad_char = ' ';
  v.ar_max_namelen = 16;
  _kox_fill_byteorder(&v, KOX_ENDIAN_BIG, KOX_ENDIAN_BIG);
  _kox_fill_stub_vector(&v);
  v.check_format[kox_object] = ihex_object_p;
  v.set_format[kox_object] = ihex_mkobject;
  v.write_contents[kox_object] = ihex_write_object_contents;
  v.get_section_contents = ihex_get_section_contents;
  v.set_arch_mach = ihex_set_arch_mach;
  v.set_section_contents = ihex_set_section_contents;
  kox_stub_zero(v.get_symtab_upper_bound);
  kox_stub_zero(v.canonicalize_symtab);
  kox_stub_zero(v.print_symbol);
  kox_stub_zero(v.get_symbol_info);
  kox_stub_fail(v.is_local_label_name);
  kox_stub_n1(v.read_minisymbols);
  kox_stub_fail(v.minisymbol_to_symbol);
  kox_stub_zero(v.get_reloc_upper_bound);
  kox_stub_zero(v.canonicalize_reloc);
  return v;
}

} // namespace

const kox_target ihex_vec = make_ihex();
