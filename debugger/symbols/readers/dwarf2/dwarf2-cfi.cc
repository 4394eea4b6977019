// Call-frame information: reading CIEs and FDEs, the FDE index and the CFA
// program interpreter.

#include "debugger/symbols/readers/dwarf2/dwarf2-cfi.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "debugger/symbols/complaints.h"
#include "kox/dwarf2-consts.h"
#include "utility/byte-reader.h"
#include "utility/objalloc.h"

// Decodes call-frame sections into CIE and FDE records, finds the FDE that covers an address, and
// runs its CFA program up to that address to get the rules for the registers. Reading chains new
// FDEs into the table and clears its indexed mark; a lookup rebuilds the sorted indexes when the
// mark is clear, so more sections can be read between lookups. Records point into the section
// contents rather than copying them, so that buffer must outlive the table. Damage found while
// reading becomes a complaint and costs an entry or the rest of the section, whereas a damaged
// instruction met while running ends in error().
void (*cfi_problem_observer)(const char *text);

// The value rules of DWARF 3, which the shared constant table does not name.
enum : uint8_t {
  CFA_val_offset = 0x14,
  CFA_val_offset_sf = 0x15,
  CFA_val_expression = 0x16,
};

// The size of a target address in the tables: the debugger is built for
// i386 only.
constexpr unsigned CFI_ADDR_SIZE = 4;

// Reports a problem found while reading: as a complaint of the symbol
// readers (counted by its format, like every complaint) and to the
// observer.  Every caller passes a literal format.
template <typename... Args>
static void cfi_complain(const char *fmt, Args... args)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  complaint(&symfile_complaints, fmt, args...);
  if (cfi_problem_observer != nullptr) {
    // The observer gets at most 511 characters, in a buffer that is gone once it returns.
    char text[512];
    snprintf(text, sizeof text, fmt, args...);
    cfi_problem_observer(text);
  }
#pragma GCC diagnostic pop
}

// The record is value-initialised, so callers set just the fields that differ from the defaults.
// Nothing here runs a destructor for it, so T should not own memory outside the pool.
template <typename T>
static T *pool_new(objalloc *pool)
{
  void *p = objalloc_alloc(pool, sizeof(T));
  if (p == nullptr)
    nomem(sizeof(T));
  return new (p) T();
}

// ---------------------------------------------------------------------------
// Encoded pointers.

namespace {

// A reader over a whole section, so that its offsets are section offsets.
byte_reader section_reader(const cfi_section_info *s)
{
  return byte_reader(s->contents, s->size, s->big_endian ? byte_order::big : byte_order::little);
}

// Reads a value of encoding ENC at R's position (a section reader; LIMIT is
// the end of the entry).  Returns false with *WHY set when the encoding is
// unknown, the value does not fit or an indirect pointer cannot be read.
bool read_encoded(byte_reader &r, uint64_t limit, uint8_t enc, const cfi_section_info *s,
                  cfi_read_pointer_ftype *read_pointer, void *baton, CORE_ADDR *out,
                  const char **why)
{
  CORE_ADDR base = 0;
  switch (enc & 0x70) {
  case DW_EH_PE_absptr: break;
  // The base is the address of the pointer field itself, so it is taken before any byte is read.
  // For a section at 0x8048000, a field at offset 0x20 holding -16 gives 0x8048020 - 0x10 =
  // 0x8048010.
  case DW_EH_PE_pcrel: base = s->addr + static_cast<CORE_ADDR>(r.offset()); break;
  case DW_EH_PE_textrel: base = s->text_base; break;
  case DW_EH_PE_datarel: base = s->data_base; break;
  case DW_EH_PE_funcrel: break;
  case DW_EH_PE_aligned: {
    // Rounds the section offset up to the next address boundary: 5 becomes (5 + 3) / 4 * 4 = 8,
    // and 8 stays 8.
    uint64_t aligned = (r.offset() + CFI_ADDR_SIZE - 1) / CFI_ADDR_SIZE * CFI_ADDR_SIZE;
    if (aligned > limit || !r.seek(aligned)) {
      *why = "an aligned pointer runs past the end of its entry";
      return false;
    }
    break;
  }
  default: *why = "an unknown pointer-encoding base"; return false;
  }

  uint8_t format = enc & 0x0f;
  // Turns a pointer-sized format into the matching 4-byte one: 0x00 becomes 0x03 (unsigned) and
  // 0x08 becomes 0x0b (signed).
  if ((format & 0x07) == DW_EH_PE_absptr)
    format |= DW_EH_PE_udata4; // the pointer size; 0x08 makes it signed
  uint64_t value;
  unsigned width = 0;
  switch (format) {
  case DW_EH_PE_uleb128: value = r.uleb128(); break;
  case DW_EH_PE_sleb128: value = static_cast<uint64_t>(r.sleb128()); break;
  case DW_EH_PE_udata2:
  case DW_EH_PE_sdata2: width = 2; break;
  case DW_EH_PE_udata4:
  case DW_EH_PE_sdata4: width = 4; break;
  case DW_EH_PE_udata8:
  case DW_EH_PE_sdata8: width = 8; break;
  default: *why = "an unknown pointer-encoding format"; return false;
  }
  if (width != 0) {
    // R spans the whole section and would read on into the next entry, so a fixed-width value is
    // checked against LIMIT beforehand. A LEB128 value has no width known in advance and is caught
    // by the check after the read.
    if (r.offset() + width > limit) {
      *why = "a pointer runs past the end of its entry";
      return false;
    }
    value = (format & DW_EH_PE_signed) ? static_cast<uint64_t>(r.sint(width)) : r.uint(width);
  }
  if (r.failed() || r.offset() > limit) {
    *why = "a pointer runs past the end of its entry";
    return false;
  }
  // The sum is cut to the size of an address and wraps, which is how a negative displacement, held
  // as a large unsigned value, ends up below its base.
  CORE_ADDR result = base + static_cast<CORE_ADDR>(value);
  if (enc & DW_EH_PE_indirect) {
    CORE_ADDR target;
    // For an indirect encoding the result so far is the address of a slot that holds the pointer.
    // Callers that pass no read_pointer therefore can't decode one.
    if (read_pointer == nullptr || !read_pointer(baton, result, &target)) {
      *why = "an indirect pointer whose target the file does not hold";
      return false;
    }
    result = target;
  }
  *out = result;
  return true;
}

// ---------------------------------------------------------------------------
// Reading a section.

enum entry_status {
  ENTRY_OK,         // decoded (or an entry that is rightly ignored)
  ENTRY_BAD,        // damaged inside a sound length: skipped
  ENTRY_BAD_LENGTH, // the length itself is damaged: the rest is in doubt
};

// NEXT is followed for ENTRY_OK and ENTRY_BAD. After ENTRY_BAD_LENGTH the end of the entry is
// unknown, and the section reader looks for a new start by itself.
struct entry_result {
  entry_status status;
  uint64_t next; // where the next entry starts
  std::string why;
};

// The working state of one cfi_read_section call. The map also holds CIEs marked unusable, so
// their FDEs can be dropped quietly instead of causing a second decode and another complaint.
struct section_decoder {
  cfi_table *table;
  objalloc *pool;
  const cfi_section_info *info;
  cfi_read_pointer_ftype *read_pointer;
  void *baton;
  byte_reader whole;
  std::unordered_map<uint64_t, cfi_cie *> cies; // by offset
};

entry_result bad(uint64_t next, std::string why)
{
  return {ENTRY_BAD, next, std::move(why)};
}

std::string hex(uint64_t v)
{
  char buf[24];
  snprintf(buf, sizeof buf, "0x%" PRIx64, v);
  return buf;
}

// Reads the CIE body of the entry at START (R is at the version byte).
entry_result decode_cie(section_decoder &d, byte_reader &r, uint64_t start, uint64_t end)
{
  // An FDE that points forward may already have had this CIE decoded; the main walk then just
  // steps over it.
  if (d.cies.count(start) != 0)
    return {ENTRY_OK, end, {}};

  auto *cie = pool_new<cfi_cie>(d.pool);
  cie->offset = start;
  cie->section = d.info;
  cie->usable = 1;
  cie->fde_encoding = DW_EH_PE_absptr;
  cie->version = r.u8();
  if (r.failed())
    return bad(end, "truncated CIE");
  if (cie->version != 1 && cie->version != 3 && cie->version != 4)
    return bad(end, "CIE version " + std::to_string(cie->version) + " is not 1, 3 or 4");

  const char *aug = r.cstr();
  if (aug == nullptr)
    return bad(end, "the CIE's augmentation string is not terminated");
  const char *letters = aug;
  // This old augmentation puts one address-sized word ahead of the alignment factors. It has to be
  // skipped here, or every later field would be read from the wrong place.
  if (letters[0] == 'e' && letters[1] == 'h') {
    r.skip(CFI_ADDR_SIZE);
    letters += 2;
  }
  if (cie->version >= 4) {
    uint8_t addr_size = r.u8();
    uint8_t seg_size = r.u8();
    // The r.ok() test lets a CIE that ends here be reported as truncated rather than as having odd
    // sizes.
    if (r.ok() && (addr_size != CFI_ADDR_SIZE || seg_size != 0))
      return bad(end, "CIE with address size " + std::to_string(addr_size) + " and segment size " +
                          std::to_string(seg_size));
  }
  cie->code_align = r.uleb128();
  cie->data_align = r.sleb128();
  // The return-address column is a single byte in version 1 and a ULEB128 in the later versions.
  cie->ra_column = cie->version == 1 ? r.u8() : r.uleb128();
  if (r.failed())
    return bad(end, "truncated CIE");

  uint64_t aug_end = 0;
  if (letters[0] == 'z') {
    uint64_t len = r.uleb128();
    if (r.failed() || len > end - r.offset())
      return bad(end, "the CIE's augmentation data runs past its end");
    // Remembering where the augmentation data ends lets the instructions be found even when some
    // letters are not understood: a length of 1 with data at 0x1a puts the end at 0x1b.
    aug_end = r.offset() + len;
    cie->has_z = 1;
    ++letters;
  }
  for (; *letters != '\0'; ++letters) {
    char c = *letters;
    if (c == 'L') {
      // The encoding byte is read only to get past it; the matching data in each FDE is skipped by
      // its length.
      r.u8();
    } else if (c == 'R') {
      cie->fde_encoding = r.u8();
    } else if (c == 'P') {
      uint8_t enc = r.u8();
      CORE_ADDR ignored;
      const char *why = nullptr;
      // The personality routine is not needed for unwinding: only its size
      // matters, so an indirect one is not followed.
      if (enc != DW_EH_PE_omit && r.ok() &&
          !read_encoded(r, cie->has_z ? aug_end : end, enc & 0x7f, d.info, nullptr, nullptr,
                        &ignored, &why))
        return bad(end, std::string("the CIE's personality pointer: ") + why);
    } else if (c == 'S') {
      cie->signal_frame = 1;
    } else if (cie->has_z) {
      // The length says where the data of the letters ends, so a letter
      // this reader does not know costs nothing but its meaning.
      break;
    } else {
      // Without a leading 'z' the size of an unknown letter's data can't be told, so the start of
      // the instructions can't be found either. The CIE is still stored, marked unusable, which
      // limits the complaint to one per CIE.
      cie->usable = 0;
      cfi_complain("unknown augmentation \"%s\" in the CIE at offset %s of %s:%s; its FDEs are "
                   "skipped",
                   aug, hex(start).c_str(), d.info->file_name, d.info->section_name);
      d.cies[start] = cie;
      return {ENTRY_OK, end, {}};
    }
  }
  // Bytes the letters left unread are skipped by the seek; letters that consumed more than the
  // stated length make the CIE damaged.
  if (cie->has_z && (r.offset() > aug_end || !r.seek(aug_end)))
    return bad(end, "the CIE's augmentation letters need more data than it holds");
  if (r.failed() || r.offset() > end)
    return bad(end, "truncated CIE");

  cie->instructions = d.info->contents + r.offset();
  cie->end = d.info->contents + end;
  // Damaged CIEs have returned before this point and never enter the map, so an FDE that refers to
  // one is reported as having no CIE.
  d.cies[start] = cie;
  return {ENTRY_OK, end, {}};
}

entry_result decode_entry(section_decoder &d, uint64_t start, bool cie_only);

// Reads the FDE body of an entry ending at END (R is after the CIE
// pointer, whose field began at ID_POS).
entry_result decode_fde(section_decoder &d, byte_reader &r, uint64_t end, uint64_t id,
                        uint64_t id_pos)
{
  uint64_t cie_off;
  if (d.info->eh_frame) {
    // In ".eh_frame" the field is a distance back from its own position: at 0x34 with value 0x34
    // the CIE is at offset 0. In ".debug_frame" it is the CIE's section offset itself.
    if (id > id_pos)
      return bad(end, "the FDE's CIE pointer leads before the section");
    cie_off = id_pos - id;
  } else {
    cie_off = id;
  }
  if (cie_off >= d.info->size)
    return bad(end, "the FDE's CIE pointer " + hex(cie_off) + " lies outside the section");

  auto found = d.cies.find(cie_off);
  if (found == d.cies.end()) {
    // A CIE further on: read it now.  Only a CIE is read there, so a chain
    // of pointers can never lead round in a circle.
    entry_result sub = decode_entry(d, cie_off, true);
    // The lookup is repeated because decoding may have added to the map, and the earlier iterator
    // only said that nothing was there.
    found = d.cies.find(cie_off);
    if (found == d.cies.end())
      return bad(end, "no CIE at offset " + hex(cie_off) +
                          (sub.why.empty() ? std::string() : " (" + sub.why + ")"));
  }
  cfi_cie *cie = found->second;
  // Counts as a rightly ignored entry, as the complaint was made when the CIE was decoded.
  if (!cie->usable)
    return {ENTRY_OK, end, {}};

  CORE_ADDR fstart, frange;
  const char *why = nullptr;
  if (!read_encoded(r, end, cie->fde_encoding, d.info, d.read_pointer, d.baton, &fstart, &why))
    return bad(end, std::string("the FDE's initial location: ") + why);
  // The range is a length, not an address, so only the format half of the encoding applies: 0x1b,
  // a pc-relative signed 4-byte value, becomes 0x0b. Keeping the upper bits would add a base to
  // the length.
  if (!read_encoded(r, end, cie->fde_encoding & 0x0f, d.info, nullptr, nullptr, &frange, &why))
    return bad(end, std::string("the FDE's address range: ") + why);
  if (cie->has_z) {
    uint64_t len = r.uleb128();
    if (r.failed() || len > end - r.offset() || !r.skip(len))
      return bad(end, "the FDE's augmentation data runs past its end");
  }

  auto *fde = pool_new<cfi_fde>(d.pool);
  fde->cie = cie;
  fde->start = fstart;
  fde->range = frange;
  fde->instructions = d.info->contents + r.offset();
  fde->end = d.info->contents + end;
  if (d.info->eh_frame) {
    // Each FDE goes to the front of its list. build_index depends on this newest-first order for
    // FDEs that share a start.
    fde->next = d.table->eh_fdes;
    d.table->eh_fdes = fde;
    d.table->eh_count++;
  } else {
    fde->next = d.table->debug_fdes;
    d.table->debug_fdes = fde;
    d.table->debug_count++;
  }
  // Any index built earlier lacks this FDE, so the next lookup has to build a new one.
  d.table->indexed = 0;
  return {ENTRY_OK, end, {}};
}

// Decodes the entry at START; with CIE_ONLY, an FDE there is damage.
entry_result decode_entry(section_decoder &d, uint64_t start, bool cie_only)
{
  byte_reader r = d.whole;
  if (!r.seek(start))
    return {ENTRY_BAD_LENGTH, d.info->size, "the entry starts past the end of the section"};
  uint64_t length = r.u32();
  bool dwarf64 = false;
  // A length of 0xffffffff marks the 64-bit format, where the real length follows in 8 bytes and
  // the CIE field below is 8 bytes wide too.
  if (length == 0xffffffff) {
    length = r.u64();
    dwarf64 = true;
  }
  if (r.failed())
    return {ENTRY_BAD_LENGTH, d.info->size, "the entry's length is truncated"};
  if (length > r.remaining())
    return {ENTRY_BAD_LENGTH, d.info->size,
            "the entry's length " + hex(length) + " runs past the end of the section"};
  uint64_t end = r.offset() + length;
  // A zero length is a terminator. The walk steps over its length field and goes on, but as the
  // target of a CIE pointer it is damage.
  if (length == 0)
    return {cie_only ? ENTRY_BAD : ENTRY_OK, end, cie_only ? "a terminator" : ""};

  // Reads past END fail from here on.
  byte_reader er = d.whole.view(0, end);
  // The view starts at 0 rather than at the entry, so its offsets are still section offsets, which
  // pc-relative pointers and CIE distances need.
  er.seek(r.offset());
  uint64_t id_pos = er.offset();
  uint64_t id = dwarf64 ? er.u64() : er.u32();
  if (er.failed())
    return bad(end, "truncated entry");
  bool is_cie;
  // A CIE is marked by 0 in ".eh_frame" but by all ones, in the width of the entry's format, in
  // ".debug_frame".
  if (d.info->eh_frame)
    is_cie = id == 0;
  else
    is_cie = dwarf64 ? id == ~uint64_t{0} : id == 0xffffffff;

  if (is_cie)
    return decode_cie(d, er, start, end);
  if (cie_only)
    return bad(end, "an FDE where its CIE should be");
  return decode_fde(d, er, end, id, id_pos);
}

} // namespace

void cfi_read_section(cfi_table *table, objalloc *pool, const cfi_section_info *section,
                      cfi_read_pointer_ftype *read_pointer, void *baton)
{
  // Each CIE keeps a pointer to this description and programs are run from it later, so it is
  // copied into the pool instead of pointing at the caller's struct.
  auto *info = pool_new<cfi_section_info>(pool);
  *info = *section;
  section_decoder d{table, pool, info, read_pointer, baton, section_reader(info), {}};

  uint64_t pos = 0;
  while (pos < info->size) {
    entry_result res = decode_entry(d, pos, false);
    if (res.status == ENTRY_OK) {
      pos = res.next;
      continue;
    }
    if (res.status == ENTRY_BAD) {
      cfi_complain("Corrupt CFI entry at offset %s of %s:%s skipped: %s", hex(pos).c_str(),
                   info->file_name, info->section_name, res.why.c_str());
      pos = res.next;
      continue;
    }

    // The length is damaged.  Producers have been known to pad entries to
    // 4 or 8 bytes without counting the padding: try the next boundaries
    // before giving the rest of the section up.
    uint64_t start = pos;
    std::string why = res.why;
    // Each boundary is tried at most once, so the loop ends. From 0x11 it tries 0x14 and then
    // 0x18; from 0x14 only 0x18; from 0x18 nothing, and the rest is given up.
    bool tried4 = false, tried8 = false, recovered = false;
    for (;;) {
      if (start % 4 != 0 && !tried4) {
        tried4 = true;
        start = (start + 3) / 4 * 4;
      } else if (start % 8 != 0 && !tried8) {
        tried8 = true;
        start = (start + 7) / 8 * 8;
      } else {
        break;
      }
      res = decode_entry(d, start, false);
      // Only a fully decoded entry counts as recovery. One that is damaged inside a plausible
      // length sends the search on to the next boundary.
      if (res.status == ENTRY_OK) {
        recovered = true;
        break;
      }
    }
    if (recovered) {
      if (tried8)
        cfi_complain("Corrupt data in %s:%s; align 8 workaround apparently succeeded",
                     info->file_name, info->section_name);
      else
        cfi_complain("Corrupt data in %s:%s; align 4 workaround apparently succeeded",
                     info->file_name, info->section_name);
      pos = res.next;
    } else {
      cfi_complain("Corrupt data in %s:%s", info->file_name, info->section_name);
      cfi_complain("%s at offset %s", why.c_str(), hex(pos).c_str());
      pos = info->size;
    }
  }
}

// ---------------------------------------------------------------------------
// The index.

static void build_index(cfi_index *ix, objalloc *pool, cfi_fde *list, size_t count)
{
  // With a count of 0 the arrays are never looked at, so an empty list may leave them unset.
  ix->count = 0;
  if (count == 0)
    return;
  ix->fdes = static_cast<cfi_fde **>(objalloc_alloc(pool, count * sizeof(cfi_fde *)));
  ix->reach = static_cast<uint64_t *>(objalloc_alloc(pool, count * sizeof(uint64_t)));
  if (ix->fdes == nullptr || ix->reach == nullptr)
    nomem(count * (sizeof(cfi_fde *) + sizeof(uint64_t)));
  size_t n = 0;
  for (cfi_fde *f = list; f != nullptr && n < count; f = f->next)
    ix->fdes[n++] = f;
  // The list is newest first; a stable sort keeps, among FDEs with one
  // start, the one read last in front, as a walk of the list would.
  std::stable_sort(ix->fdes, ix->fdes + n,
                   [](const cfi_fde *a, const cfi_fde *b) { return a->start < b->start; });
  // reach[i] is the highest end among entries 0 to i. FDEs 0x100-0x400 and 0x200-0x210 give 0x400
  // and 0x400, which tells a search that an earlier, longer FDE may still cover an address past
  // the second one.
  uint64_t reach = 0;
  for (size_t i = 0; i < n; ++i) {
    // The sum is made in 64 bits, so an FDE ending at the top of the address space, such as
    // 0xfffff000 + 0x1000, gives 0x100000000 instead of wrapping to 0.
    reach = std::max(reach, uint64_t{ix->fdes[i]->start} + ix->fdes[i]->range);
    ix->reach[i] = reach;
  }
  ix->count = n;
}

void cfi_index_table(cfi_table *table, objalloc *pool)
{
  build_index(&table->debug_index, pool, table->debug_fdes, table->debug_count);
  build_index(&table->eh_index, pool, table->eh_fdes, table->eh_count);
  table->indexed = 1;
}

static const cfi_fde *search_index(const cfi_index &ix, CORE_ADDR addr)
{
  // The first FDE starting after ADDR.
  size_t lo = 0, hi = ix.count;
  // Throughout, entries before lo start at or below ADDR and entries from hi on start after it.
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (ix.fdes[mid]->start <= addr)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Back through those starting at or below it while one of them may still
  // reach past it.
  for (size_t i = lo; i-- > 0;) {
    // Once the highest end so far is not above ADDR, no earlier entry can cover it. With the FDEs
    // 0x100-0x400 and 0x200-0x210 and address 0x250, the second misses, but its reach of 0x400
    // keeps the walk going and the first one matches.
    if (ix.reach[i] <= addr)
      break;
    const cfi_fde *f = ix.fdes[i];
    if (addr < uint64_t{f->start} + f->range)
      return f;
  }
  return nullptr;
}

const cfi_fde *cfi_find_fde(cfi_table *table, objalloc *pool, CORE_ADDR addr)
{
  if (!table->indexed)
    cfi_index_table(table, pool);
  // FDEs from ".debug_frame" win; those from ".eh_frame" are searched only when no such FDE covers
  // the address.
  if (const cfi_fde *f = search_index(table->debug_index, addr))
    return f;
  return search_index(table->eh_index, addr);
}

// ---------------------------------------------------------------------------
// Running CFA programs.

cfi_reg_rule cfi_column_rule(const cfi_rule_set &set, uint64_t col)
{
  // The vector reaches just as far as the highest column a program has touched, so a column beyond
  // it has the default rule.
  if (col < set.regs.size())
    return set.regs[col];
  return cfi_reg_rule{};
}

namespace {

// Runs CFA programs over one frame state. The reader is replaced by each run() call, while the
// state is kept, so the CIE's and the FDE's instructions build on each other.
struct program_runner {
  const cfi_fde *fde;
  const cfi_section_info *section;
  cfi_frame_state *fs;
  byte_reader r;

  KIV_ATTR_NORETURN void fail(const char *what)
  {
    error("%s in the CFI of %s:%s (FDE for 0x%" PRIx32 ")", what, section->file_name,
          section->section_name, fde->start);
  }

  cfi_reg_rule &column(uint64_t col)
  {
    // The bound comes before the resize, so a damaged column number can't ask for a huge vector.
    if (col >= CFI_MAX_COLUMNS) {
      char what[96];
      snprintf(what, sizeof what, "Register column %" PRIu64 " beyond the last one (%d)", col,
               CFI_MAX_COLUMNS - 1);
      fail(what);
    }
    if (col >= fs->regs.regs.size())
      fs->regs.regs.resize(col + 1);
    // The reference is good only until another call grows the vector.
    return fs->regs.regs[col];
  }

  int64_t factored(uint64_t n) const
  {
    // Unsigned arithmetic: damaged factors wrap instead of overflowing.
    return static_cast<int64_t>(n * static_cast<uint64_t>(fs->data_align));
  }

  // The rule is reset before it is filled, so nothing of an earlier rule for the column, such as
  // an expression, is left behind.
  void set_offset(uint64_t col, int64_t offset, int how)
  {
    cfi_reg_rule &rule = column(col);
    rule = cfi_reg_rule{};
    rule.how = how;
    rule.loc.offset = offset;
  }

  void set_how(uint64_t col, int how)
  {
    cfi_reg_rule &rule = column(col);
    rule = cfi_reg_rule{};
    rule.how = how;
  }

  void set_exp(uint64_t col, int how)
  {
    uint64_t len = r.uleb128();
    // The expression is not copied: the rule points into the section contents.
    const unsigned char *bytes = r.bytes(len);
    if (r.failed())
      fail("Truncated expression");
    cfi_reg_rule &rule = column(col);
    rule = cfi_reg_rule{};
    rule.how = how;
    rule.loc.exp = bytes;
    rule.exp_len = len;
  }

  void restore(uint64_t col)
  {
    // Restoring means going back to the rules at the end of the CIE's program, and these exist
    // only once that program has run.
    if (!fs->have_initial)
      fail("DW_CFA_restore in a CIE's initial instructions");
    column(col) = cfi_column_rule(fs->initial, col);
  }

  void advance(uint64_t delta) { fs->pc += static_cast<CORE_ADDR>(delta * fs->code_align); }

  CORE_ADDR read_location()
  {
    // In ".eh_frame" the address has the FDEs' pointer encoding; in
    // ".debug_frame" it is a plain target address.
    uint8_t enc = section->eh_frame ? fde->cie->fde_encoding : uint8_t{DW_EH_PE_absptr};
    // A pc-relative address depends on its place in the section, but R counts from the start of
    // the program. The value is therefore read through a section-wide reader, limited to the end
    // of this program, and R is then moved on by the bytes used, alignment padding included.
    uint64_t here = static_cast<uint64_t>(r.position() - section->contents);
    byte_reader whole = section_reader(section);
    whole.seek(here);
    uint64_t limit = static_cast<uint64_t>(r.position() - section->contents) + r.remaining();
    CORE_ADDR addr;
    const char *why = nullptr;
    if (!read_encoded(whole, limit, enc, section, nullptr, nullptr, &addr, &why))
      fail("Unreadable DW_CFA_set_loc address");
    r.skip(whole.offset() - here);
    return addr;
  }

  void run(const unsigned char *start, const unsigned char *end, CORE_ADDR target)
  {
    r = byte_reader(start, static_cast<uint64_t>(end - start),
                    section->big_endian ? byte_order::big : byte_order::little);
    // Stops once an advance has passed TARGET, so rules set at exactly TARGET still apply. From
    // 0x1000 with target 0x1005, an advance of 3 goes on at 0x1003; a further 4 gives 0x1007 and
    // the rest is left unread.
    while (!r.at_end() && fs->pc <= target) {
      uint8_t insn = r.u8();
      uint8_t low = insn & DW_CFA_LOW_MASK;
      switch (insn & DW_CFA_HIGH_MASK) {
      case DW_CFA_advance_loc: advance(low); continue;
      case DW_CFA_offset: {
        uint64_t n = r.uleb128();
        if (r.failed())
          fail("Truncated DW_CFA_offset");
        // The top two bits give the operation and the low six the column: byte 0x85 with operand 1
        // and a data alignment of -4 says that column 5 is saved at CFA - 4.
        set_offset(low, factored(n), CFI_REG_SAVED_OFFSET);
        continue;
      }
      case DW_CFA_restore: restore(low); continue;
      default: break;
      }
      step(insn);
      // Catches operands cut off inside step(), where many cases leave the state alone if the
      // reader has failed.
      if (r.failed())
        fail("Truncated instruction");
    }
  }

  void step(uint8_t insn)
  {
    switch (insn) {
    case DW_CFA_nop: break;
    case DW_CFA_set_loc: fs->pc = read_location(); break;
    case DW_CFA_advance_loc1: advance(r.u8()); break;
    case DW_CFA_advance_loc2: advance(r.u16()); break;
    case DW_CFA_advance_loc4: advance(r.u32()); break;
    case DW_CFA_offset_extended: {
      uint64_t col = r.uleb128();
      // The operands are read in separate statements because the evaluation order of function
      // arguments is not fixed.
      uint64_t n = r.uleb128();
      if (r.ok())
        set_offset(col, factored(n), CFI_REG_SAVED_OFFSET);
      break;
    }
    case DW_CFA_restore_extended: {
      uint64_t col = r.uleb128();
      if (r.ok())
        restore(col);
      break;
    }
    case DW_CFA_undefined: {
      uint64_t col = r.uleb128();
      if (r.ok())
        set_how(col, CFI_REG_UNDEFINED);
      break;
    }
    case DW_CFA_same_value: {
      uint64_t col = r.uleb128();
      if (r.ok())
        set_how(col, CFI_REG_SAME_VALUE);
      break;
    }
    case DW_CFA_register: {
      uint64_t col = r.uleb128();
      uint64_t reg2 = r.uleb128();
      if (r.ok()) {
        set_how(col, CFI_REG_SAVED_REG);
        // Must follow set_how, which clears the whole rule.
        column(col).loc.reg = reg2;
      }
      break;
    }
    case DW_CFA_remember_state:
      if (fs->remembered.size() >= CFI_MAX_REMEMBERED)
        fail("DW_CFA_remember_state nested too deeply");
      // The copy takes in the CFA rule as well as the register rules, so a later restore brings
      // both back.
      fs->remembered.push_back(fs->regs);
      break;
    case DW_CFA_restore_state:
      if (fs->remembered.empty()) {
        char pc[24];
        snprintf(pc, sizeof pc, "%" PRIx32, fs->pc);
        // Unlike other damage in a program this is only a complaint: the current rules are kept
        // and the run goes on.
        cfi_complain("bad CFI data; mismatched DW_CFA_restore_state at 0x%s", pc);
      } else {
        fs->regs = std::move(fs->remembered.back());
        fs->remembered.pop_back();
      }
      break;
    case DW_CFA_def_cfa:
      fs->regs.cfa_reg = r.uleb128();
      fs->regs.cfa_offset = static_cast<int64_t>(r.uleb128());
      fs->regs.cfa_rule = CFA_RULE_REG_OFFSET;
      break;
    case DW_CFA_def_cfa_register:
      fs->regs.cfa_reg = r.uleb128();
      // The offset stays as last set. If the CFA came from an expression, this switches it back to
      // register plus offset.
      fs->regs.cfa_rule = CFA_RULE_REG_OFFSET;
      break;
    // The offset here is used as it stands; only the _sf forms multiply theirs by the data
    // alignment.
    case DW_CFA_def_cfa_offset: fs->regs.cfa_offset = static_cast<int64_t>(r.uleb128()); break;
    case DW_CFA_def_cfa_expression: {
      uint64_t len = r.uleb128();
      const unsigned char *bytes = r.bytes(len);
      if (r.ok()) {
        fs->regs.cfa_exp = bytes;
        fs->regs.cfa_exp_len = len;
        fs->regs.cfa_rule = CFA_RULE_EXP;
      }
      break;
    }
    case DW_CFA_expression: set_exp(r.uleb128(), CFI_REG_SAVED_EXP); break;
    case DW_CFA_offset_extended_sf: {
      uint64_t col = r.uleb128();
      int64_t n = r.sleb128();
      if (r.ok())
        set_offset(col, factored(static_cast<uint64_t>(n)), CFI_REG_SAVED_OFFSET);
      break;
    }
    case DW_CFA_def_cfa_sf:
      fs->regs.cfa_reg = r.uleb128();
      fs->regs.cfa_offset = factored(static_cast<uint64_t>(r.sleb128()));
      fs->regs.cfa_rule = CFA_RULE_REG_OFFSET;
      break;
    case DW_CFA_def_cfa_offset_sf:
      fs->regs.cfa_offset = factored(static_cast<uint64_t>(r.sleb128()));
      break;
    // For the val forms the register's value is CFA + offset itself, not the contents of memory at
    // that address, hence the separate rule kind.
    case CFA_val_offset: {
      uint64_t col = r.uleb128();
      uint64_t n = r.uleb128();
      if (r.ok())
        set_offset(col, factored(n), CFI_REG_SAVED_VAL_OFFSET);
      break;
    }
    case CFA_val_offset_sf: {
      uint64_t col = r.uleb128();
      int64_t n = r.sleb128();
      if (r.ok())
        set_offset(col, factored(static_cast<uint64_t>(n)), CFI_REG_SAVED_VAL_OFFSET);
      break;
    }
    case CFA_val_expression: set_exp(r.uleb128(), CFI_REG_SAVED_VAL_EXP); break;
    // The operand is consumed only to keep the reader in step; the size is not used.
    case DW_CFA_GNU_args_size: r.uleb128(); break;
    case DW_CFA_GNU_negative_offset_extended: {
      uint64_t col = r.uleb128();
      uint64_t n = r.uleb128();
      if (r.ok())
        set_offset(col, factored(uint64_t{0} - n), CFI_REG_SAVED_OFFSET);
      break;
    }
    default: {
      char what[64];
      // The operands of an unknown opcode have no known length, so the program can't be continued
      // past it.
      snprintf(what, sizeof what, "Unknown CFI encountered: opcode 0x%02x", insn);
      fail(what);
    }
    }
  }
};

} // namespace

void cfi_run_fde(const cfi_fde *fde, CORE_ADDR target, cfi_frame_state *fs)
{
  *fs = cfi_frame_state{};
  const cfi_cie *cie = fde->cie;
  // A TARGET below the FDE's start makes both runs stop at once and leaves every rule at its
  // default.
  fs->pc = fde->start;
  fs->code_align = cie->code_align;
  fs->data_align = cie->data_align;
  fs->ra_column = cie->ra_column;
  fs->signal_frame = cie->signal_frame;

  program_runner run{fde, cie->section, fs, {}};
  run.run(cie->instructions, cie->end, target);
  // The snapshot has to be taken between the two runs, since DW_CFA_restore in the FDE's
  // instructions copies from it.
  fs->initial = fs->regs;
  fs->have_initial = 1;
  run.run(fde->instructions, fde->end, target);
  // States saved but never restored have no meaning after the run, so they are dropped.
  fs->remembered.clear();
}
