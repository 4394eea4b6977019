// S-record reading and writing.  Reading makes one section of every run of
// address-contiguous data records on consecutive lines; writing turns the
// recorded bytes into S1/S2/S3 records of one type for the whole file.
#include "kox/srec.h"

#include <cstdio>
#include <string>
#include <vector>

#include "kox/archive.h"
#include "kox/dumpfmt.h"
#include "kox/libkox.h"
#include "kox/targets.h"
#include "utility/safe-ctype.h"

int S3Forced = 0;
int Chunk = 16;

namespace {

struct srec_symbol {
  srec_symbol *next;
  const char *name;
  kox_vma val;
};

struct srec_data_struct {
  dump_data_list data;
  int type;
  srec_symbol *symbols, *symtail;
  kox_symbol *csymbols;
};

srec_data_struct *srec_tdata(kox *abfd)
{
  return static_cast<srec_data_struct *>(abfd->format_data);
}

bool srec_mkobject(kox *abfd)
{
  auto *tdata = static_cast<srec_data_struct *>(kox_zalloc(abfd, sizeof(srec_data_struct)));
  if (tdata == nullptr)
    return false;
  tdata->type = 1;
  abfd->format_data = tdata;
  return true;
}

bool bad_char(kox *abfd, unsigned lineno, int c)
{
  _kox_error_handler(_("%B:%d: Unexpected character `%s' in S-record file\n"), abfd, lineno,
                     _kox_dump_char_text(c).c_str());
  kox_set_error(kox_error_bad_value);
  return false;
}

// Skips to the end of a "$" line; an end of file first is a truncation.
bool skip_line(dump_char_reader &r)
{
  for (;;) {
    int c = r.get();
    if (c < 0) {
      if (!r.failed)
        kox_set_error(kox_error_file_truncated);
      return false;
    }
    if (c == '\n')
      return true;
  }
}

// Reads the symbol definitions of one line that began with a blank.
bool read_symbol_line(kox *abfd, dump_char_reader &r, unsigned lineno, int *lastc)
{
  srec_data_struct *tdata = srec_tdata(abfd);
  int c = ' ';
  for (;;) {
    while (c == ' ' || c == '\t')
      c = r.get();
    if (c < 0) {
      if (!r.failed)
        kox_set_error(kox_error_file_truncated);
      return false;
    }
    if (c == '\n' || c == '\r')
      break;
    std::string name;
    while (c >= 0 && !ISSPACE(c)) {
      name += static_cast<char>(c);
      c = r.get();
    }
    if (c < 0) {
      if (!r.failed)
        kox_set_error(kox_error_file_truncated);
      return false;
    }
    while (c == ' ' || c == '\t')
      c = r.get();
    if (c == '$')
      c = r.get();
    kox_vma value = 0;
    while (c >= 0 && hex_p(c)) {
      value = value << 4 | hex_value(c);
      c = r.get();
    }
    auto *sym = static_cast<srec_symbol *>(kox_alloc(abfd, sizeof(srec_symbol)));
    auto *copy = static_cast<char *>(_kox_alloc_array(abfd, name.size() + 1, 1, false));
    if (sym == nullptr || copy == nullptr)
      return false;
    memcpy(copy, name.c_str(), name.size() + 1);
    sym->next = nullptr;
    sym->name = copy;
    sym->val = value;
    if (tdata->symtail == nullptr)
      tdata->symbols = sym;
    else
      tdata->symtail->next = sym;
    tdata->symtail = sym;
    ++abfd->symbol_count;
    if (c == ' ' || c == '\t')
      continue;
    if (c == '\n' || c == '\r')
      break;
    if (c < 0) {
      if (!r.failed)
        kox_set_error(kox_error_file_truncated);
      return false;
    }
    return bad_char(abfd, lineno, c);
  }
  *lastc = c;
  return true;
}

// The address width in bytes of a record type, 0 for the types that carry
// no address of interest.
int address_bytes(int type)
{
  switch (type) {
  case '0':
  case '1':
  case '5':
  case '9': return 2;
  case '2':
  case '8': return 3;
  case '3':
  case '7': return 4;
  default: return 0;
  }
}

// Reads the body of the record whose "S" was just read: the type, the
// count and 2 x count digits, decoded into BYTES (count byte first).
bool read_record(kox *abfd, dump_char_reader &r, unsigned lineno, int *type,
                 std::vector<unsigned char> *bytes)
{
  std::string hdr;
  if (!r.get_n(&hdr, 3))
    return false;
  for (int i = 1; i < 3; ++i)
    if (!hex_p(hdr[i]))
      return bad_char(abfd, lineno, static_cast<unsigned char>(hdr[i]));
  *type = static_cast<unsigned char>(hdr[0]);
  unsigned count = _kox_dump_hex_byte(&hdr[1]);
  std::string body;
  if (!r.get_n(&body, 2 * count))
    return false;
  bytes->assign(1, static_cast<unsigned char>(count));
  for (unsigned i = 0; i < count; ++i) {
    if (!hex_p(body[2 * i]))
      return bad_char(abfd, lineno, static_cast<unsigned char>(body[2 * i]));
    if (!hex_p(body[2 * i + 1]))
      return bad_char(abfd, lineno, static_cast<unsigned char>(body[2 * i + 1]));
    bytes->push_back(static_cast<unsigned char>(_kox_dump_hex_byte(&body[2 * i])));
  }
  return true;
}

// A record whose checksum does not match its bytes is refused: a damaged
// dump must not load silently.
bool checksum_ok(kox *abfd, unsigned lineno, const std::vector<unsigned char> &bytes)
{
  if (bytes.size() < 2) {
    _kox_error_handler(_("%B:%d: S-record too short\n"), abfd, lineno);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    sum += bytes[i];
  unsigned want = 0xff - (sum & 0xff);
  if (want != bytes.back()) {
    _kox_error_handler(_("%B:%d: bad checksum in S-record file (expected %u, found %u)\n"), abfd,
                       lineno, want, static_cast<unsigned>(bytes.back()));
    kox_set_error(kox_error_bad_value);
    return false;
  }
  return true;
}

kox_vma get_address(const std::vector<unsigned char> &bytes, int n)
{
  kox_vma a = 0;
  for (int i = 0; i < n; ++i)
    a = a << 8 | bytes[1 + i];
  return a;
}

bool srec_scan(kox *abfd)
{
  dump_char_reader r(abfd, 0);
  if (r.failed)
    return false;
  unsigned lineno = 1;
  kox_section *sec = nullptr;
  std::vector<unsigned char> bytes;
  for (;;) {
    int c = r.get();
    if (c < 0)
      break;
    if (c != 'S' && c != '\r' && c != '\n')
      sec = nullptr;
    if (c == '\n') {
      ++lineno;
    } else if (c == '\r') {
    } else if (c == '$') {
      if (!skip_line(r))
        return false;
      ++lineno;
    } else if (c == ' ') {
      int last = 0;
      if (!read_symbol_line(abfd, r, lineno, &last))
        return false;
      if (last == '\n')
        ++lineno;
    } else if (c == 'S') {
      file_ptr pos = r.pos - 1;
      int type;
      if (!read_record(abfd, r, lineno, &type, &bytes))
        return false;
      int nb = address_bytes(type);
      if (nb != 0 && !checksum_ok(abfd, lineno, bytes))
        return false;
      if (nb != 0 && bytes.size() < static_cast<size_t>(nb) + 2) {
        _kox_error_handler(_("%B:%d: S-record too short\n"), abfd, lineno);
        kox_set_error(kox_error_bad_value);
        return false;
      }
      switch (type) {
      case '0':
      case '5': sec = nullptr; break;
      case '1':
      case '2':
      case '3': {
        kox_vma address = get_address(bytes, nb);
        kox_size_type n = static_cast<kox_size_type>(bytes.size() - nb - 2);
        if (sec != nullptr && sec->vma + sec->size == address) {
          sec->size += n;
        } else {
          char name[32];
          snprintf(name, sizeof name, ".sec%u", abfd->section_count + 1);
          size_t len = strlen(name) + 1;
          auto *copy = static_cast<char *>(_kox_alloc_array(abfd, len, 1, false));
          if (copy == nullptr)
            return false;
          memcpy(copy, name, len);
          sec = kox_make_section_old_way(abfd, copy);
          if (sec == nullptr)
            return false;
          sec->flags = KOX_SEC_HAS_CONTENTS | KOX_SEC_LOADED | KOX_SEC_ALLOCATED;
          sec->vma = sec->lma = address;
          sec->size = n;
          sec->file_offset = pos;
        }
        break;
      }
      case '7':
      case '8':
      case '9': abfd->start_address = get_address(bytes, nb); return true;
      default: break;
      }
    } else {
      return bad_char(abfd, lineno, c);
    }
  }
  return !r.failed;
}

const kox_target *srec_object_p_common(kox *abfd, bool symbols_first)
{
  hex_init();
  char b[4];
  if (kox_seek(abfd, 0, SEEK_SET) != 0 || kox_bread(b, 4, abfd) != 4) {
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  bool ok = symbols_first ? (b[0] == '$' && b[1] == '$')
                          : (b[0] == 'S' && hex_p(b[1]) && hex_p(b[2]) && hex_p(b[3]));
  if (!ok) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  void *saved = abfd->format_data;
  if (!srec_mkobject(abfd) || !srec_scan(abfd)) {
    if (abfd->format_data != saved)
      kox_release(abfd, abfd->format_data);
    abfd->format_data = saved;
    return nullptr;
  }
  if (abfd->symbol_count > 0)
    abfd->flags |= KOX_HAS_SYMBOLS;
  return abfd->target_vector;
}

const kox_target *srec_object_p(kox *abfd)
{
  return srec_object_p_common(abfd, false);
}
const kox_target *symbolsrec_object_p(kox *abfd)
{
  return srec_object_p_common(abfd, true);
}

// Reads the records of SECTION from its first "S" into CONTENTS.
bool srec_read_section(kox *abfd, kox_section *section, unsigned char *contents)
{
  dump_char_reader r(abfd, section->file_offset);
  if (r.failed)
    return false;
  kox_size_type sofar = 0;
  std::vector<unsigned char> bytes;
  for (;;) {
    int c = r.get();
    if (c < 0)
      break;
    if (c == '\r' || c == '\n')
      continue;
    if (c != 'S')
      break;
    int type;
    if (!read_record(abfd, r, 0, &type, &bytes))
      return false;
    int nb = address_bytes(type);
    if (type < '1' || type > '3' || bytes.size() < static_cast<size_t>(nb) + 2)
      break;
    kox_vma address = get_address(bytes, nb);
    if (address != section->vma + sofar)
      break;
    kox_size_type n = static_cast<kox_size_type>(bytes.size() - nb - 2);
    if (n > section->size - sofar) {
      kox_set_error(kox_error_bad_value);
      return false;
    }
    memcpy(contents + sofar, bytes.data() + 1 + nb, n);
    sofar += n;
  }
  if (r.failed)
    return false;
  // The file changed under us or the records were damaged between scans.
  if (sofar != section->size) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  return true;
}

bool srec_get_section_contents(kox *abfd, kox_section *section, void *location, file_ptr offset,
                               kox_size_type count)
{
  return _kox_dump_cached_contents(abfd, section, location, offset, count, srec_read_section);
}

bool srec_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t mach)
{
  if (arch == kox_arch_unknown) {
    abfd->architecture = &kox_default_arch_struct;
    return true;
  }
  return kox_default_set_arch_mach(abfd, arch, mach);
}

bool srec_set_section_contents(kox *abfd, kox_section *section, const void *location,
                               file_ptr offset, kox_size_type count)
{
  srec_data_struct *tdata = srec_tdata(abfd);
  if (count == 0 || (section->flags & (KOX_SEC_ALLOCATED | KOX_SEC_LOADED)) !=
                        (KOX_SEC_ALLOCATED | KOX_SEC_LOADED))
    return true;
  uint64_t last = static_cast<uint64_t>(section->lma) + offset + count - 1;
  if (S3Forced)
    tdata->type = 3;
  else if (last <= 0xffff)
    ;
  else if (last <= 0xffffff && tdata->type <= 2)
    tdata->type = 2;
  else
    tdata->type = 3;
  return _kox_dump_record_bytes(abfd, &tdata->data, addr_from_s64(section->lma + offset), location,
                                count);
}

// One record: "S", the type digit, the count, the address in the width of
// the type, the data and the checksum.
bool write_record(kox *abfd, int type, kox_vma address, const unsigned char *data, kox_size_type n)
{
  static const int widths[] = {2, 2, 3, 4, 0, 2, 0, 4, 3, 2};
  int nb = widths[type];
  std::string rec = "S";
  rec += static_cast<char>('0' + type);
  unsigned count = nb + n + 1;
  _kox_dump_put_hex(&rec, count, 1);
  unsigned sum = count;
  _kox_dump_put_hex(&rec, address, nb);
  for (int i = 0; i < nb; ++i)
    sum += (address >> (8 * i)) & 0xff;
  for (kox_size_type i = 0; i < n; ++i) {
    _kox_dump_put_hex(&rec, data[i], 1);
    sum += data[i];
  }
  _kox_dump_put_hex(&rec, 0xff - (sum & 0xff), 1);
  rec += "\r\n";
  return _kox_dump_write(abfd, rec);
}

bool srec_write_symbols(kox *abfd)
{
  if (abfd->symbol_count == 0 || abfd->output_symbols == nullptr)
    return true;
  std::string text = std::string("$$ ") + (abfd->filename ? abfd->filename : "") + "\r\n";
  for (uint32_t i = 0; i < abfd->symbol_count; ++i) {
    kox_symbol *s = abfd->output_symbols[i];
    if (kox_is_local_label(abfd, s) || (s->flags & KOX_SYM_DEBUGGING) != 0)
      continue;
    kox_vma value = s->value;
    if (s->section != nullptr) {
      kox_section *os = s->section->output_section;
      value += s->section->output_offset + (os ? os->lma : 0);
    }
    char buf[16];
    snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(value));
    const char *p = buf;
    while (p[0] == '0' && p[1] != 0)
      ++p;
    text += std::string("  ") + s->name + " $" + p + "\r\n";
  }
  text += "$$ \r\n";
  return _kox_dump_write(abfd, text);
}

bool internal_srec_write_object_contents(kox *abfd, bool symbols)
{
  srec_data_struct *tdata = srec_tdata(abfd);
  if (symbols && !srec_write_symbols(abfd))
    return false;
  const char *name = abfd->filename ? abfd->filename : "";
  size_t hlen = strlen(name) < 40 ? strlen(name) : 40;
  if (!write_record(abfd, 0, 0, reinterpret_cast<const unsigned char *>(name),
                    static_cast<kox_size_type>(hlen)))
    return false;
  unsigned octets = kox_octets_per_byte(abfd);
  for (dump_data_entry *e = tdata->data.head; e != nullptr; e = e->next) {
    if (Chunk == 0)
      Chunk = 1;
    else if (Chunk > 253 - tdata->type)
      Chunk = 253 - tdata->type;
    kox_size_type done = 0;
    while (done < e->size) {
      kox_size_type n = e->size - done;
      if (n > static_cast<kox_size_type>(Chunk))
        n = static_cast<kox_size_type>(Chunk);
      if (!write_record(abfd, tdata->type, (e->where + done) / (octets ? octets : 1),
                        e->data + done, n))
        return false;
      done += n;
    }
  }
  return write_record(abfd, 10 - tdata->type, abfd->start_address, nullptr, 0);
}

bool srec_write_object_contents(kox *abfd)
{
  return internal_srec_write_object_contents(abfd, false);
}
bool symbolsrec_write_object_contents(kox *abfd)
{
  return internal_srec_write_object_contents(abfd, true);
}

long srec_get_symtab_upper_bound(kox *abfd)
{
  return (abfd->symbol_count + 1L) * static_cast<long>(sizeof(kox_symbol *));
}

long srec_canonicalize_symtab(kox *abfd, kox_symbol **alocation)
{
  srec_data_struct *tdata = srec_tdata(abfd);
  uint32_t count = abfd->symbol_count;
  if (count > 0 && tdata->csymbols == nullptr) {
    auto *csymbols =
        static_cast<kox_symbol *>(_kox_alloc_array(abfd, count, sizeof(kox_symbol), true));
    if (csymbols == nullptr)
      return -1;
    kox_symbol *c = csymbols;
    for (srec_symbol *s = tdata->symbols; s != nullptr && c < csymbols + count; s = s->next, ++c) {
      c->owner = abfd;
      c->name = s->name;
      c->value = s->val;
      c->flags = KOX_SYM_GLOBAL;
      c->section = &kox_abs_section;
    }
    tdata->csymbols = csymbols;
  }
  for (uint32_t i = 0; i < count; ++i)
    alocation[i] = tdata->csymbols + i;
  alocation[count] = nullptr;
  return count;
}

void srec_print_symbol(kox *abfd, void *afile, kox_symbol *symbol, int how)
{
  FILE *file = static_cast<FILE *>(afile);
  if (how == kox_print_symbol_name) {
    fputs(symbol->name, file);
    return;
  }
  kox_print_symbol_vandf(abfd, file, symbol);
  fprintf(file, " %-5s %s", symbol->section ? symbol->section->name : "", symbol->name);
}

// S-record files are not recognised inside archives, but an archive of them
// can be written: the archive kind takes the library's generic archive
// writer with the BSD symbol map and name table.
void fill_archive_slots(kox_target *v)
{
  v->set_format[kox_archive] = _kox_generic_mkarchive;
  v->write_contents[kox_archive] = _kox_write_archive_contents;
  v->slurp_armap = kox_slurp_armap;
  v->slurp_extended_name_table = _kox_slurp_extended_name_table;
  v->construct_extended_name_table = _kox_archive_bsd_construct_extended_name_table;
  v->truncate_arname = kox_bsd_truncate_arname;
  v->write_armap = bsd_write_armap;
  v->read_ar_hdr = _kox_generic_read_ar_hdr;
  v->openr_next_archived_file = kox_generic_openr_next_archived_file;
  v->get_elt_at_index = _kox_generic_get_elt_at_index;
  v->stat_arch_elt = kox_generic_stat_arch_elt;
  v->update_armap_timestamp = _kox_archive_bsd_update_armap_timestamp;
}

kox_target make_srec(const char *name, bool symbols)
{
  kox_target v{};
  v.name = name;
  v.flavour = kox_flavour_srec;
  v.byteorder = v.header_byteorder = KOX_ENDIAN_UNKNOWN;
  v.object_flags = 0x1bf;
  v.section_flags = 0x2e7;
  v.ar_pad_char = ' ';
  v.ar_max_namelen = 16;
  _kox_fill_byteorder(&v, KOX_ENDIAN_BIG, KOX_ENDIAN_BIG);
  _kox_fill_stub_vector(&v);
  v.check_format[kox_object] = symbols ? symbolsrec_object_p : srec_object_p;
  v.set_format[kox_object] = srec_mkobject;
  v.write_contents[kox_object] =
      symbols ? symbolsrec_write_object_contents : srec_write_object_contents;
  v.get_section_contents = srec_get_section_contents;
  v.get_symtab_upper_bound = srec_get_symtab_upper_bound;
  v.canonicalize_symtab = srec_canonicalize_symtab;
  v.print_symbol = srec_print_symbol;
  v.set_arch_mach = srec_set_arch_mach;
  v.set_section_contents = srec_set_section_contents;
  kox_stub_zero(v.get_reloc_upper_bound);
  kox_stub_zero(v.canonicalize_reloc);
  fill_archive_slots(&v);
  return v;
}

} // namespace

const kox_target srec_vec = make_srec("srec", false);
const kox_target symbolsrec_vec = make_srec("symbolsrec", true);
