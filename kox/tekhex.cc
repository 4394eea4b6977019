// Tektronix extended hex reading and writing.  The whole file is read when
// it is recognised; its bytes live in sparse 8 KiB chunks from which
// section contents are served, and writing goes through the same chunks.
// Damaged records (bad checksums, short payloads, malformed numbers) are
// refused with an error rather than guessed at.
#include <cstdio>
#include <string>

#include "kox/dumpfmt.h"
#include "kox/libkox.h"
#include "kox/targets.h"
#include "utility/safe-ctype.h"

namespace {

constexpr kox_vma CHUNK_SIZE = 8192;
constexpr kox_vma CHUNK_MASK = CHUNK_SIZE - 1;

struct data_chunk {
  unsigned char data[CHUNK_SIZE];
  unsigned char present[CHUNK_SIZE];
  kox_vma vma;
  data_chunk *next;
};

struct tekhex_symbol {
  kox_symbol symbol;
  tekhex_symbol *prev;
};

struct tdata_type {
  void *head;
  int type;
  tekhex_symbol *symbols;
  data_chunk *data;
};

tdata_type *tek_tdata(kox *abfd)
{
  return static_cast<tdata_type *>(abfd->format_data);
}

unsigned char sum_block[256];

void tekhex_init()
{
  static bool inited = false;
  if (inited)
    return;
  inited = true;
  hex_init();
  int val = 0;
  for (int i = 0; i < 10; ++i)
    sum_block['0' + i] = static_cast<unsigned char>(val++);
  for (int i = 'A'; i <= 'Z'; ++i)
    sum_block[i] = static_cast<unsigned char>(val++);
  sum_block['$'] = static_cast<unsigned char>(val++);
  sum_block['%'] = static_cast<unsigned char>(val++);
  sum_block['.'] = static_cast<unsigned char>(val++);
  sum_block['_'] = static_cast<unsigned char>(val++);
  for (int i = 'a'; i <= 'z'; ++i)
    sum_block[i] = static_cast<unsigned char>(val++);
}

bool tekhex_mkobject(kox *abfd)
{
  auto *tdata = static_cast<tdata_type *>(kox_zalloc(abfd, sizeof(tdata_type)));
  if (tdata == nullptr)
    return false;
  tdata->type = 1;
  abfd->format_data = tdata;
  return true;
}

// The chunk holding WHERE, made zero-filled when missing.
data_chunk *find_chunk(kox *abfd, kox_vma where)
{
  tdata_type *tdata = tek_tdata(abfd);
  where &= ~CHUNK_MASK;
  for (data_chunk *d = tdata->data; d != nullptr; d = d->next)
    if (d->vma == where)
      return d;
  auto *d = static_cast<data_chunk *>(kox_zalloc(abfd, sizeof(data_chunk)));
  if (d == nullptr)
    return nullptr;
  d->vma = where;
  d->next = tdata->data;
  tdata->data = d;
  return d;
}

// A cursor over one record's payload.  Every read checks the end.
struct payload {
  const std::string &s;
  size_t at = 0;
  bool more() const { return at < s.size(); }
  // The length digit of a number or name ("0" stands for 16), checked
  // against what is left of the payload.
  bool length(unsigned *len)
  {
    if (at >= s.size() || !hex_p(s[at]))
      return false;
    *len = hex_value(s[at++]);
    if (*len == 0)
      *len = 16;
    return s.size() - at >= *len;
  }
  bool number(kox_vma *value)
  {
    unsigned len;
    if (!length(&len))
      return false;
    kox_vma v = 0;
    for (unsigned i = 0; i < len; ++i) {
      if (!hex_p(s[at]))
        return false;
      v = v << 4 | hex_value(s[at++]);
    }
    *value = v;
    return true;
  }
  bool name(std::string *out)
  {
    unsigned len;
    if (!length(&len))
      return false;
    *out = s.substr(at, len);
    at += len;
    return true;
  }
};

bool bad_record(kox *abfd, const char *what)
{
  _kox_error_handler(_("%B: %s in Tekhex file"), abfd, what);
  kox_set_error(kox_error_bad_value);
  return false;
}

char *pool_string(kox *abfd, const std::string &s)
{
  auto *p = static_cast<char *>(_kox_alloc_array(abfd, s.size() + 1, 1, false));
  if (p != nullptr)
    memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

bool read_data_record(kox *abfd, const std::string &body)
{
  payload p{body};
  kox_vma addr;
  if (!p.number(&addr))
    return bad_record(abfd, _("bad address"));
  if ((body.size() - p.at) % 2 != 0)
    return bad_record(abfd, _("odd number of data digits"));
  for (; p.more(); p.at += 2, ++addr) {
    if (!hex_p(body[p.at]) || !hex_p(body[p.at + 1]))
      return bad_record(abfd, _("bad data digit"));
    data_chunk *d = find_chunk(abfd, addr);
    if (d == nullptr)
      return false;
    d->data[addr & CHUNK_MASK] = static_cast<unsigned char>(_kox_dump_hex_byte(&body[p.at]));
    d->present[addr & CHUNK_MASK] = 1;
  }
  return true;
}

bool read_symbol_record(kox *abfd, const std::string &body)
{
  payload p{body};
  std::string secname;
  if (!p.name(&secname))
    return bad_record(abfd, _("bad section name"));
  kox_section *section = kox_get_section_by_name(abfd, secname.c_str());
  // Absolute symbols are written under the absolute section's own name.
  if (section == nullptr && secname == kox_abs_section.name)
    section = &kox_abs_section;
  if (section == nullptr) {
    char *n = pool_string(abfd, secname);
    if (n == nullptr)
      return false;
    section = kox_make_section(abfd, n);
    if (section == nullptr)
      return false;
  }
  while (p.more()) {
    char type = body[p.at++];
    if (type == '1') {
      if (section == &kox_abs_section)
        return bad_record(abfd, _("bad section range"));
      kox_vma low, high;
      if (!p.number(&low) || !p.number(&high))
        return bad_record(abfd, _("bad section range"));
      section->vma = low;
      section->size = high - low;
      section->flags = KOX_SEC_HAS_CONTENTS | KOX_SEC_LOADED | KOX_SEC_ALLOCATED;
    } else if ((type >= '0' && type <= '4') || (type >= '6' && type <= '8')) {
      std::string name;
      kox_vma value;
      if (!p.name(&name) || !p.number(&value))
        return bad_record(abfd, _("bad symbol"));
      auto *sym = static_cast<tekhex_symbol *>(kox_zalloc(abfd, sizeof(tekhex_symbol)));
      char *n = pool_string(abfd, name);
      if (sym == nullptr || n == nullptr)
        return false;
      sym->symbol.owner = abfd;
      sym->symbol.name = n;
      sym->symbol.section = section;
      sym->symbol.flags = type <= '4' ? KOX_SYM_GLOBAL : KOX_SYM_LOCAL;
      sym->symbol.value = value - section->vma;
      sym->prev = tek_tdata(abfd)->symbols;
      tek_tdata(abfd)->symbols = sym;
      ++abfd->symbol_count;
      abfd->flags |= KOX_HAS_SYMBOLS;
    } else {
      return bad_record(abfd, _("unknown symbol item"));
    }
  }
  return true;
}

// Reads every record of the file.  The checksum of each record is checked.
bool first_phase_all(kox *abfd)
{
  dump_char_reader r(abfd, 0);
  if (r.failed)
    return false;
  std::string hdr, body;
  for (;;) {
    int c;
    do
      c = r.get();
    while (c >= 0 && c != '%');
    if (c < 0)
      return !r.failed;
    if (!r.get_n(&hdr, 5)) {
      if (r.failed)
        return false;
      return bad_record(abfd, _("truncated record"));
    }
    if (!hex_p(hdr[0]) || !hex_p(hdr[1]))
      return true;
    unsigned len = _kox_dump_hex_byte(&hdr[0]);
    if (len < 5)
      return bad_record(abfd, _("bad record length"));
    if (!r.get_n(&body, len - 5)) {
      if (r.failed)
        return false;
      return bad_record(abfd, _("truncated record"));
    }
    unsigned sum = sum_block[static_cast<unsigned char>(hdr[0])] +
                   sum_block[static_cast<unsigned char>(hdr[1])] +
                   sum_block[static_cast<unsigned char>(hdr[2])];
    for (char ch : body)
      sum += sum_block[static_cast<unsigned char>(ch)];
    if (!hex_p(hdr[3]) || !hex_p(hdr[4]) || (sum & 0xff) != _kox_dump_hex_byte(&hdr[3])) {
      _kox_error_handler(_("%B: bad checksum in Tekhex file (expected %u)"), abfd, sum & 0xff);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    bool ok = true;
    if (hdr[2] == '6')
      ok = read_data_record(abfd, body);
    else if (hdr[2] == '3')
      ok = read_symbol_record(abfd, body);
    if (!ok)
      return false;
  }
}

const kox_target *tekhex_object_p(kox *abfd)
{
  tekhex_init();
  char b[4];
  if (kox_seek(abfd, 0, SEEK_SET) != 0 || kox_bread(b, 4, abfd) != 4)
    return nullptr;
  if (b[0] != '%' || !hex_p(b[1]) || !hex_p(b[2]) || !hex_p(b[3]))
    return nullptr;
  void *saved = abfd->format_data;
  if (!tekhex_mkobject(abfd) || !first_phase_all(abfd)) {
    abfd->format_data = saved;
    return nullptr;
  }
  return abfd->target_vector;
}

// Moves the bytes of SECTION between LOCATION and the chunks.  A transfer
// always covers the section from its first byte.
bool move_section_contents(kox *abfd, kox_section *section, void *location, file_ptr offset,
                           kox_size_type count, bool get)
{
  KOX_ASSERT("tekhex", offset == 0);
  auto *loc = static_cast<unsigned char *>(location);
  data_chunk *d = nullptr;
  kox_vma prev = 0;
  for (kox_size_type i = 0; i < count; ++i) {
    kox_vma addr = section->vma + i;
    if (d == nullptr || (addr & ~CHUNK_MASK) != prev) {
      d = find_chunk(abfd, addr);
      if (d == nullptr)
        return false;
      prev = addr & ~CHUNK_MASK;
    }
    unsigned low = addr & CHUNK_MASK;
    if (get) {
      loc[i] = d->present[low] ? d->data[low] : 0;
    } else if (loc[i] != 0) {
      d->data[low] = loc[i];
      d->present[low] = 1;
    }
  }
  return true;
}

bool tekhex_get_section_contents(kox *abfd, kox_section *section, void *location, file_ptr offset,
                                 kox_size_type count)
{
  if ((section->flags & (KOX_SEC_LOADED | KOX_SEC_ALLOCATED)) == 0) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  return move_section_contents(abfd, section, location, offset, count, true);
}

bool tekhex_set_section_contents(kox *abfd, kox_section *section, const void *location,
                                 file_ptr offset, kox_size_type count)
{
  if (!abfd->output_started) {
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
      if ((s->flags & KOX_SEC_LOADED) == 0)
        continue;
      for (uint64_t vma = s->vma & ~CHUNK_MASK; vma < uint64_t{s->vma} + s->size; vma += CHUNK_SIZE)
        if (find_chunk(abfd, addr_from_u64(vma)) == nullptr)
          return false;
    }
  }
  if ((section->flags & (KOX_SEC_LOADED | KOX_SEC_ALLOCATED)) == 0) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  return move_section_contents(abfd, section, const_cast<void *>(location), offset, count, false);
}

// Output helpers: numbers and names in the format's variable-length form.
void writevalue(std::string *out, kox_vma value)
{
  int len = 8;
  while (len > 1 && ((value >> (4 * (len - 1))) & 0xf) == 0)
    --len;
  // The number 0 is written "10".
  *out += "0123456789ABCDEF"[len & 0xf];
  for (int shift = 4 * (len - 1); shift >= 0; shift -= 4)
    *out += "0123456789ABCDEF"[(value >> shift) & 0xf];
}

void writesym(std::string *out, const char *sym)
{
  size_t len = sym ? strlen(sym) : 0;
  if (len == 0) {
    *out += "1$";
    return;
  }
  if (len >= 16) {
    *out += '0';
    len = 16;
  } else {
    *out += "0123456789ABCDEF"[len];
  }
  out->append(sym, len);
}

bool out_record(kox *abfd, char type, const std::string &body)
{
  tekhex_init();
  if (body.size() + 5 > 255) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  std::string rec = "%";
  _kox_dump_put_hex(&rec, static_cast<uint32_t>(body.size() + 5), 1);
  rec += type;
  unsigned sum = sum_block[static_cast<unsigned char>(rec[1])] +
                 sum_block[static_cast<unsigned char>(rec[2])] +
                 sum_block[static_cast<unsigned char>(type)];
  for (char ch : body)
    sum += sum_block[static_cast<unsigned char>(ch)];
  _kox_dump_put_hex(&rec, sum & 0xff, 1);
  rec += body;
  rec += '\n';
  return _kox_dump_write(abfd, rec);
}

bool tekhex_write_object_contents(kox *abfd)
{
  tekhex_init();
  tdata_type *tdata = tek_tdata(abfd);
  for (data_chunk *d = tdata->data; d != nullptr; d = d->next) {
    for (kox_vma addr = 0; addr < CHUNK_SIZE; addr += 32) {
      bool any = false;
      for (int i = 0; i < 32 && !any; ++i)
        any = d->present[addr + i] != 0;
      if (!any)
        continue;
      std::string body;
      writevalue(&body, d->vma + addr);
      for (int i = 0; i < 32; ++i)
        _kox_dump_put_hex(&body, d->data[addr + i], 1);
      if (!out_record(abfd, '6', body))
        return false;
    }
  }
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    std::string body;
    writesym(&body, s->name);
    body += '1';
    writevalue(&body, s->vma);
    writevalue(&body, s->vma + s->size);
    if (!out_record(abfd, '3', body))
      return false;
  }
  for (uint32_t i = 0; i < abfd->symbol_count && abfd->output_symbols != nullptr; ++i) {
    kox_symbol *sym = abfd->output_symbols[i];
    int section_code = kox_decode_symclass(sym);
    if (section_code == '?')
      continue;
    std::string body;
    writesym(&body, sym->section ? sym->section->name : "");
    switch (section_code) {
    case 'A': body += '2'; break;
    case 'a': body += '6'; break;
    case 'D':
    case 'B':
    case 'O': body += '4'; break;
    case 'd':
    case 'b':
    case 'o': body += '8'; break;
    case 'T': body += '3'; break;
    case 't': body += '7'; break;
    case 'C':
    case 'U': kox_set_error(kox_error_wrong_format); return false;
    default: break;
    }
    writesym(&body, sym->name);
    writevalue(&body, sym->value + (sym->section ? sym->section->vma : 0));
    if (!out_record(abfd, '3', body))
      return false;
  }
  return _kox_dump_write(abfd, "%0781010\n");
}

long tekhex_get_symtab_upper_bound(kox *abfd)
{
  return (abfd->symbol_count + 1L) * static_cast<long>(sizeof(kox_symbol *));
}

long tekhex_canonicalize_symtab(kox *abfd, kox_symbol **table)
{
  uint32_t c = abfd->symbol_count;
  table[c] = nullptr;
  // The list is newest first; the table is in file order.
  for (tekhex_symbol *p = tek_tdata(abfd)->symbols; p != nullptr && c > 0; p = p->prev)
    table[--c] = &p->symbol;
  return abfd->symbol_count;
}

kox_symbol *tekhex_make_empty_symbol(kox *abfd)
{
  auto *s = static_cast<tekhex_symbol *>(kox_zalloc(abfd, sizeof(tekhex_symbol)));
  if (s == nullptr)
    return nullptr;
  s->symbol.owner = abfd;
  return &s->symbol;
}

void tekhex_print_symbol(kox *abfd, void *afile, kox_symbol *symbol, int how)
{
  FILE *file = static_cast<FILE *>(afile);
  if (how == kox_print_symbol_name) {
    fputs(symbol->name, file);
  } else if (how == kox_print_symbol_all) {
    kox_print_symbol_vandf(abfd, file, symbol);
    fprintf(file, " %-5s %s", symbol->section ? symbol->section->name : "", symbol->name);
  }
}

kox_target make_tekhex()
{
  kox_target v{};
  v.name = "tekhex";
  v.flavour = kox_flavour_tekhex;
  v.byteorder = v.header_byteorder = KOX_ENDIAN_UNKNOWN;
  v.object_flags = 0x1bf;
  v.section_flags = 0x2e7;
  v.ar_pad_char = ' ';
  v.ar_max_namelen = 16;
  _kox_fill_byteorder(&v, KOX_ENDIAN_BIG, KOX_ENDIAN_BIG);
  _kox_fill_stub_vector(&v);
  v.check_format[kox_object] = tekhex_object_p;
  v.set_format[kox_object] = tekhex_mkobject;
  v.write_contents[kox_object] = tekhex_write_object_contents;
  v.get_section_contents = tekhex_get_section_contents;
  v.get_symtab_upper_bound = tekhex_get_symtab_upper_bound;
  v.canonicalize_symtab = tekhex_canonicalize_symtab;
  v.make_empty_symbol = tekhex_make_empty_symbol;
  v.print_symbol = tekhex_print_symbol;
  v.set_section_contents = tekhex_set_section_contents;
  return v;
}

} // namespace

const kox_target tekhex_vec = make_tekhex();
