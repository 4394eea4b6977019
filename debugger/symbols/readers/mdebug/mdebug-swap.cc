// The 32-bit external layout of the ECOFF symbolic tables: conversion of
// each external record into its internal form, and the loading of a
// header and its tables with every table checked to lie inside the bytes
// loaded.  Offsets in the header are counted from the start of those bytes
// (the start of the ".mdebug" section for tables kept in an ELF file).

#include <cstdio>
#include <cstring>
#include <string>

#include "debugger/symbols/readers/mdebug/mdebug-format.h"
#include "kox/kox.h"
#include "utility/byte-reader.h"

namespace {

// Sizes of the external records in bytes; each must equal what its reader consumes. A procedure
// descriptor, for example, is nine words, two halfwords and three words: 36 + 4 + 12 = 52.
constexpr unsigned HDR_SIZE = 96, DNR_SIZE = 8, PDR_SIZE = 52, SYM_SIZE = 12, OPT_SIZE = 12,
                   FDR_SIZE = 72, RFD_SIZE = 4, EXT_SIZE = 16;
// Also tells the byte orders apart: a header read in the wrong order yields 0x0970 and is refused.
constexpr uint16_t SYM_MAGIC = 0x7009;

// Holds the text of the latest failure, shared by all the loading functions. Success does not
// clear it, so it means something only after a call has returned false.
std::string last_error;

byte_order order_of(bool big)
{
  return big ? byte_order::big : byte_order::little;
}

// The array lists the fields in the order they have in the file, which is what assigns each word
// to its field; it must not be rearranged to match the structure. Two halfwords and 23 words make
// up the 96 bytes.
void hdr_in(bool big, const void *ext, HDRR *h)
{
  byte_reader r(ext, HDR_SIZE, order_of(big));
  h->magic = r.u16();
  h->vstamp = r.u16();
  int32_t *fields[] = {
      &h->ilineMax,    &h->cbLine,  &h->cbLineOffset, &h->idnMax,    &h->cbDnOffset,    &h->ipdMax,
      &h->cbPdOffset,  &h->isymMax, &h->cbSymOffset,  &h->ioptMax,   &h->cbOptOffset,   &h->iauxMax,
      &h->cbAuxOffset, &h->issMax,  &h->cbSsOffset,   &h->issExtMax, &h->cbSsExtOffset, &h->ifdMax,
      &h->cbFdOffset,  &h->crfd,    &h->cbRfdOffset,  &h->iextMax,   &h->cbExtOffset};
  for (int32_t *f : fields)
    *f = r.s32();
}

// The reader moves forward with every call, so the order of these statements is the record's
// layout.
void fdr_in(bool big, const void *ext, FDR *f)
{
  byte_reader r(ext, FDR_SIZE, order_of(big));
  f->adr = r.u32();
  f->rss = r.s32();
  f->issBase = r.s32();
  f->cbSs = r.s32();
  f->isymBase = r.s32();
  f->csym = r.s32();
  f->ilineBase = r.s32();
  f->cline = r.s32();
  f->ioptBase = r.s32();
  f->copt = r.s32();
  f->ipdFirst = r.u16();
  f->cpd = r.u16();
  f->iauxBase = r.s32();
  f->caux = r.s32();
  f->rfdBase = r.s32();
  f->crfd = r.s32();
  uint32_t bits = r.u32();
  // Bit fields are packed from the top of the word in big-endian files and from the bottom in
  // little-endian ones, so swapping bytes is not enough. A lang of 3 is 0x18000000 in the first
  // and 0x00000003 in the second.
  if (big) {
    f->lang = bits >> 27;
    f->fMerge = (bits >> 26) & 1;
    f->fReadin = (bits >> 25) & 1;
    f->fBigendian = (bits >> 24) & 1;
    f->glevel = (bits >> 22) & 3;
  } else {
    f->lang = bits & 0x1f;
    f->fMerge = (bits >> 5) & 1;
    f->fReadin = (bits >> 6) & 1;
    f->fBigendian = (bits >> 7) & 1;
    f->glevel = (bits >> 8) & 3;
  }
  f->cbLineOffset = r.s32();
  f->cbLine = r.s32();
}

// The line fields are read as signed because -1 in iline, lnLow or lnHigh marks a procedure
// without lines, which mdebug_read_lines tests for. The two registers are halfwords in the middle
// of the record.
void pdr_in(bool big, const void *ext, PDR *p)
{
  byte_reader r(ext, PDR_SIZE, order_of(big));
  p->adr = r.u32();
  p->isym = r.s32();
  p->iline = r.s32();
  p->regmask = r.s32();
  p->regoffset = r.s32();
  p->iopt = r.s32();
  p->fregmask = r.s32();
  p->fregoffset = r.s32();
  p->frameoffset = r.s32();
  p->framereg = r.s16();
  p->pcreg = r.s16();
  p->lnLow = r.s32();
  p->lnHigh = r.s32();
  p->cbLineOffset = r.s32();
}

void sym_in(bool big, const void *ext, SYMR *s)
{
  byte_reader r(ext, SYM_SIZE, order_of(big));
  s->iss = r.s32();
  // Read unsigned, so that an address of 0x80000000 or above is not sign-extended.
  s->value = r.u32();
  uint32_t bits = r.u32();
  // The word holds st in 6 bits, sc in 5, one bit that is skipped, and index in 20. With st 6, sc
  // 1 and index 5 it is 0x18200005 in big-endian form and 0x00005046 in little-endian form.
  if (big) {
    s->st = bits >> 26;
    s->sc = (bits >> 21) & 0x1f;
    s->index = bits & 0xfffff;
  } else {
    s->st = bits & 0x3f;
    s->sc = (bits >> 6) & 0x1f;
    s->index = bits >> 12;
  }
}

// The embedded symbol starts at byte 4, behind the two halfwords, and is decoded by sym_in with
// the same byte order.
void ext_in(bool big, const void *ext, EXTR *e)
{
  byte_reader r(ext, EXT_SIZE, order_of(big));
  e->flags = r.u16();
  e->ifd = r.s16();
  sym_in(big, static_cast<const unsigned char *>(ext) + 4, &e->asym);
}

void rfd_in(bool big, const void *ext, int32_t *rfd)
{
  *rfd = byte_reader(ext, RFD_SIZE, order_of(big)).s32();
}

// The byte order is an argument here, not part of the swap table's choice, because auxiliary
// entries follow the fBigendian flag of their own file descriptor and may differ from the
// surrounding tables.
void tir_in(int bigend, const void *ext, TIR *t)
{
  uint32_t w = byte_reader(ext, 4, order_of(bigend != 0)).u32();
  unsigned q[6];
  if (bigend) {
    t->fBitfield = w >> 31;
    t->continued = (w >> 30) & 1;
    t->bt = (w >> 24) & 0x3f;
    for (int i = 0; i < 6; i++)
      q[i] = (w >> (20 - 4 * i)) & 0xf;
  } else {
    t->fBitfield = w & 1;
    t->continued = (w >> 1) & 1;
    t->bt = (w >> 2) & 0x3f;
    for (int i = 0; i < 6; i++)
      q[i] = (w >> (8 + 4 * i)) & 0xf;
  }
  t->tq0 = q[0];
  t->tq1 = q[1];
  t->tq2 = q[2];
  t->tq3 = q[3];
  t->tq4 = q[4];
  t->tq5 = q[5];
}

void rndx_in(int bigend, const void *ext, RNDXR *r)
{
  uint32_t w = byte_reader(ext, 4, order_of(bigend != 0)).u32();
  // Twelve bits of file index and twenty of symbol index. The big-endian word 0x00300007 and the
  // little-endian word 0x00007003 both give rfd 3 and index 7.
  if (bigend) {
    r->rfd = w >> 20;
    r->index = w & 0xfffff;
  } else {
    r->rfd = w & 0xfff;
    r->index = w >> 12;
  }
}

// The swap tables hold plain function pointers with no byte-order argument, so the order is fixed
// by the template parameter. The kox pointer is part of the signature and goes unused, which is
// why callers may pass null.
template <bool Big>
void hdr_in_t(kox *, const void *e, HDRR *h)
{
  hdr_in(Big, e, h);
}
template <bool Big>
void fdr_in_t(kox *, const void *e, FDR *f)
{
  fdr_in(Big, e, f);
}
template <bool Big>
void pdr_in_t(kox *, const void *e, PDR *p)
{
  pdr_in(Big, e, p);
}
template <bool Big>
void sym_in_t(kox *, const void *e, SYMR *s)
{
  sym_in(Big, e, s);
}
template <bool Big>
void ext_in_t(kox *, const void *e, EXTR *x)
{
  ext_in(Big, e, x);
}
template <bool Big>
void rfd_in_t(kox *, const void *e, int32_t *r)
{
  rfd_in(Big, e, r);
}

// FMT must take exactly two long arguments. Longer messages are cut to fit the buffer.
void set_error(const char *fmt, long a, long b)
{
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  last_error = buf;
}

// Checks that COUNT records of SIZE bytes at OFFSET lie inside the
// SIZE_ALL bytes loaded; sets *OUT to them.
bool place_table(const unsigned char *data, uint64_t size_all, const char *what, int32_t count,
                 int32_t offset, unsigned size, const unsigned char **out)
{
  *out = nullptr;
  if (count < 0) {
    last_error = std::string("negative count of ") + what;
    return false;
  }
  // An empty table is accepted whatever its offset says, and *out stays null; users must check the
  // count or the pointer before reading.
  if (count == 0)
    return true;
  // Widened before multiplying, so the largest count times the largest record size cannot
  // overflow.
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  // The offset is compared first, so that the subtraction cannot wrap. With 1000 bytes and an
  // offset of 960, 40 remain: three 12-byte records (36) fit and four (48) do not.
  if (offset < 0 || static_cast<uint64_t>(offset) > size_all || bytes > size_all - offset) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "%s (%ld entries at offset %ld) lie outside the %llu bytes "
                  "of the tables",
                  what, static_cast<long>(count), static_cast<long>(offset),
                  static_cast<unsigned long long>(size_all));
    last_error = buf;
    return false;
  }
  *out = data + offset;
  return true;
}

// Reads the whole section into storage from info->alloc, then has the tables placed in it. The
// buffer belongs to that allocator: it is not released here, not even on failure, and on success
// the tables in info point into it.
bool read_section(const ecoff_debug_swap *swap, kox *abfd, kox_section *sec, ecoff_debug_info *info)
{
  if (sec == nullptr) {
    last_error = "the file has no ECOFF symbolic header";
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  uint64_t size = sec->size;
  if (size < HDR_SIZE) {
    set_error("the symbolic header is cut short (%ld of %ld bytes)", static_cast<long>(size),
              HDR_SIZE);
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  if (info->alloc == nullptr) {
    last_error = "no storage for the tables";
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  // The size is the section header's: a section that runs past the end of
  // the file cannot be read, and must not decide how much is allocated.
  if ((abfd->flags & KOX_CONTENTS_IN_MEMORY) == 0 &&
      !kox_range_in_file(abfd, sec->file_offset, size)) {
    last_error = "the section cannot be read";
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  auto *buf = static_cast<unsigned char *>(info->alloc(info->alloc_cookie, size));
  if (!kox_get_section_contents(abfd, sec, buf, 0, size)) {
    last_error = "the section cannot be read";
    return false;
  }
  // The parser sets only the message in last_error, so the library's error code is supplied here.
  if (!ecoff_debug_info_from_bytes(swap, buf, size, info)) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  return true;
}

bool read_little(kox *abfd, kox_section *sec, ecoff_debug_info *info)
{
  return read_section(&ecoff_swap_little, abfd, sec, info);
}
bool read_big(kox *abfd, kox_section *sec, ecoff_debug_info *info)
{
  return read_section(&ecoff_swap_big, abfd, sec, info);
}

} // namespace

// Initialised by position, so the order must match the structure's members. The final entry leads
// back to this same table through read_section.
const ecoff_debug_swap ecoff_swap_little = {
    HDR_SIZE,        DNR_SIZE,        PDR_SIZE,        SYM_SIZE,        OPT_SIZE,
    FDR_SIZE,        RFD_SIZE,        EXT_SIZE,        false,           hdr_in_t<false>,
    fdr_in_t<false>, pdr_in_t<false>, sym_in_t<false>, ext_in_t<false>, rfd_in_t<false>,
    tir_in,          rndx_in,         read_little,
};

const ecoff_debug_swap ecoff_swap_big = {
    HDR_SIZE,       DNR_SIZE,       PDR_SIZE,       SYM_SIZE,       OPT_SIZE,       FDR_SIZE,
    RFD_SIZE,       EXT_SIZE,       true,           hdr_in_t<true>, fdr_in_t<true>, pdr_in_t<true>,
    sym_in_t<true>, ext_in_t<true>, rfd_in_t<true>, tir_in,         rndx_in,        read_big,
};

// The pointer refers to last_error's own storage; copy the text if it must outlast another failing
// call.
const char *ecoff_debug_error(void)
{
  return last_error.c_str();
}

// Nothing is copied: info keeps pointers into DATA, which must live as long as info is used. A
// failure can leave info partly filled, so its contents count only when the result is true.
bool ecoff_debug_info_from_bytes(const ecoff_debug_swap *swap, const unsigned char *data,
                                 uint64_t size, ecoff_debug_info *info)
{
  if (size < swap->external_hdr_size) {
    set_error("the symbolic header is cut short (%ld of %ld bytes)", static_cast<long>(size),
              swap->external_hdr_size);
    return false;
  }
  HDRR &h = info->symbolic_header;
  swap->swap_hdr_in(nullptr, data, &h);
  if (h.magic != SYM_MAGIC) {
    set_error("bad magic number 0x%lx in the symbolic header (0x%lx expected)", h.magic, SYM_MAGIC);
    return false;
  }
  info->data = data;
  info->size = size;
  info->big_endian = swap->big_endian;
  // Receives tables that are checked but not kept, and the string spaces before their conversion
  // to char pointers.
  const unsigned char *p;
  if (!place_table(data, size, "line numbers", h.cbLine, h.cbLineOffset, 1, &info->line) ||
      !place_table(data, size, "dense numbers", h.idnMax, h.cbDnOffset, swap->external_dnr_size,
                   &p) ||
      !place_table(data, size, "procedure descriptors", h.ipdMax, h.cbPdOffset,
                   swap->external_pdr_size, &info->external_pdr) ||
      !place_table(data, size, "local symbols", h.isymMax, h.cbSymOffset, swap->external_sym_size,
                   &info->external_sym) ||
      !place_table(data, size, "optimisation entries", h.ioptMax, h.cbOptOffset,
                   swap->external_opt_size, &p) ||
      !place_table(data, size, "auxiliary entries", h.iauxMax, h.cbAuxOffset, 4,
                   &info->external_aux) ||
      !place_table(data, size, "local strings", h.issMax, h.cbSsOffset, 1, &p))
    return false;
  // Must come before the next place_table call, which overwrites p. The local strings are the last
  // table of the chain above, so p still refers to them.
  info->ss = reinterpret_cast<const char *>(p);
  if (!place_table(data, size, "external strings", h.issExtMax, h.cbSsExtOffset, 1, &p))
    return false;
  info->ssext = reinterpret_cast<const char *>(p);
  if (!place_table(data, size, "file descriptors", h.ifdMax, h.cbFdOffset, swap->external_fdr_size,
                   &info->external_fdr) ||
      !place_table(data, size, "relative file indexes", h.crfd, h.cbRfdOffset,
                   swap->external_rfd_size, &info->external_rfd) ||
      !place_table(data, size, "external symbols", h.iextMax, h.cbExtOffset,
                   swap->external_ext_size, &info->external_ext))
    return false;
  // A file's strings are read up to their NUL: the string spaces must end
  // in one, so that no name runs past its table.
  if (h.issMax > 0 && info->ss[h.issMax - 1] != '\0') {
    last_error = "the local string space does not end in a NUL";
    return false;
  }
  // The count is tested first because an empty string space has a null pointer and no last byte.
  if (h.issExtMax > 0 && info->ssext[h.issExtMax - 1] != '\0') {
    last_error = "the external string space does not end in a NUL";
    return false;
  }
  // Only the external descriptors have been placed; no converted array exists at this point.
  info->fdr = nullptr;
  return true;
}

// An index outside the table gives 0, which a caller cannot tell from a stored 0. The range test
// also covers an empty table, whose pointer is null. BIGEND is the order of the file that owns the
// entry, not that of the header.
uint32_t ecoff_aux_number(const ecoff_debug_info *info, int64_t i, int bigend)
{
  if (i < 0 || i >= info->symbolic_header.iauxMax)
    return 0;
  return byte_reader(info->external_aux + 4 * i, 4, order_of(bigend != 0)).u32();
}
