// DWARF 1 entries: the length and tag of each entry and the attributes the
// reader keeps, read from the loaded ".debug" bytes through the checked
// reader.  A value that would run past its entry ends the attribute scan.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/dwarf1/dwarf1-internal.h"

// Turns loaded bytes into a dwarf1_entry in steps that must run in order: the header read clears
// the record and checks the length, the attribute scan fills it from the bytes after the tag, and
// the step to the next entry uses the length and sibling found. Positions count from the start of
// the loaded bytes, while references count from the start of ".debug"; they differ by dbroff. The
// bytes, byte order, sizes and the entry that complaints name are shared through one
// function-local static, built on the first call.
dwarf1_read_state &dwarf1_state()
{
  static dwarf1_read_state state;
  return state;
}

// Gives an empty string for a null entry or an absent name, so callers can copy or print the
// result without a test.
const char *dwarf1_die_name(const dwarf1_entry *die)
{
  return die != nullptr && die->at_name != nullptr ? die->at_name : "";
}

void dwarf1_set_current(const dwarf1_entry &die)
{
  dwarf1_read_state &st = dwarf1_state();
  st.cur_ref = die.ref;
  st.cur_name = die.at_name;
}

// Every complaint names the current entry: "DIE @ 0x%x \"%s\", " and the
// text.
void dwarf1_complain(const char *fmt, ...)
{
  dwarf1_read_state &st = dwarf1_state();
  va_list ap;
  va_start(ap, fmt);
  char text[512];
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  complaint(&symfile_complaints, "DIE @ 0x%x \"%s\", %s", st.cur_ref,
            st.cur_name != nullptr ? st.cur_name : "", text);
}

// Each call makes a new reader over all the loaded bytes, so callers share no read position.
static byte_reader loaded()
{
  dwarf1_read_state &st = dwarf1_state();
  return byte_reader(st.dbbase.data(), st.dbbase.size(), st.order);
}

// A bad size or position gives 0, which a caller cannot tell from a stored zero.
uint64_t dwarf1_read_number(uint64_t pos, int size)
{
  if (size != 1 && size != 2 && size != 4 && size != 8) {
    dwarf1_complain("no kox support for %d byte data object", size);
    return 0;
  }
  byte_reader r = loaded();
  if (!r.seek(pos))
    return 0;
  return r.uint(static_cast<unsigned>(size));
}

int64_t dwarf1_read_signed(uint64_t pos, int size)
{
  if (size != 1 && size != 2 && size != 4 && size != 8) {
    dwarf1_complain("no kox support for %d byte data object", size);
    return 0;
  }
  byte_reader r = loaded();
  if (!r.seek(pos))
    return 0;
  return r.sint(static_cast<unsigned>(size));
}

// The low 4 bits of an attribute code give its form: AT_name is 0x0038, so its form is 8,
// FORM_STRING. A block gives the size of its length prefix, a string 0 because it has no fixed
// size, and an unknown form -1.
int dwarf1_form_size(unsigned code)
{
  switch (code & 0xf) {
  case FORM_ADDR: return static_cast<int>(dwarf1_state().ptr_size);
  case FORM_REF: return 4;
  case FORM_BLOCK2: return 2;
  case FORM_BLOCK4: return 4;
  case FORM_DATA2: return 2;
  case FORM_DATA4: return 4;
  case FORM_DATA8: return 8;
  case FORM_STRING: return 0;
  default: dwarf1_complain("unknown attribute form (0x%x)", code & 0xf); return -1;
  }
}

bool dwarf1_entry_header(uint64_t pos, dwarf1_entry &die)
{
  dwarf1_read_state &st = dwarf1_state();
  die = dwarf1_entry{};
  die.pos = pos;
  die.ref = static_cast<uint32_t>(pos + st.dbroff);
  // Set before the length is checked, so that a complaint about the length carries this entry's
  // offset and not the previous one's.
  dwarf1_set_current(die);
  byte_reader r = loaded();
  if (!r.seek(pos))
    return false;
  uint32_t length = r.u32();
  // The length counts its own 4 bytes. A smaller one is refused because a length of 0 would keep a
  // walk at the same position forever.
  if (!r.ok() || length < 4 || length > st.dbbase.size() - pos) {
    dwarf1_complain("malformed DIE, bad length (%ld bytes)", static_cast<long>(length));
    die.length = 0;
    return false;
  }
  die.length = length;
  // The tag ends at byte 6, so an entry of 4 or 5 bytes has no room for one and counts as padding.
  die.tag = length >= 6 ? r.u16() : uint16_t{TAG_padding};
  return true;
}

// The text of a string attribute: up to its zero byte, which must lie in
// the entry.
static const char *string_value(byte_reader &r)
{
  return r.cstr();
}

// The cases match the whole code, form included: 0x00b6 is kept as a byte size, but 0x00b5 goes to
// the default and is skipped. A case that reads its value returns; a case that only notes a
// block's position breaks, so that the second switch moves R past the block.
static void keep_attribute(dwarf1_entry &die, unsigned code, byte_reader &r, uint64_t base)
{
  dwarf1_read_state &st = dwarf1_state();
  // Position of the value in the loaded bytes; for a block, that of its length prefix. In an entry
  // at 0x20 the first value lies at 0x26 + 2 = 0x28.
  uint64_t here = base + r.offset();
  switch (code) {
  case AT_sibling:
    die.has_sibling = true;
    die.at_sibling = r.u32();
    return;
  case AT_location: die.at_location = here; break;
  case AT_name: die.at_name = string_value(r); return;
  case AT_fund_type:
    die.has_fund_type = true;
    die.at_fund_type = r.u16();
    return;
  case AT_mod_fund_type: die.at_mod_fund_type = here; break;
  case AT_user_def_type:
    die.has_user_def_type = true;
    die.at_user_def_type = r.u32();
    return;
  case AT_mod_u_d_type: die.at_mod_u_d_type = here; break;
  case AT_ordering: die.at_ordering = r.u16(); return;
  case AT_subscr_data: die.at_subscr_data = here; break;
  case AT_byte_size:
    die.has_byte_size = true;
    die.at_byte_size = r.u32();
    return;
  case AT_bit_offset: die.at_bit_offset = r.u16(); return;
  case AT_bit_size: die.at_bit_size = r.u32(); return;
  case AT_short_element_list:
    die.short_element_list = true;
    die.at_element_list = here;
    break;
  case AT_element_list:
    die.short_element_list = false;
    die.at_element_list = here;
    break;
  case AT_stmt_list:
    die.has_stmt_list = true;
    die.at_stmt_list = r.u32();
    return;
  case AT_low_pc:
    die.has_at_low_pc = true;
    die.at_low_pc = static_cast<CORE_ADDR>(r.uint(st.ptr_size) + st.baseaddr);
    return;
  case AT_high_pc:
    die.at_high_pc = static_cast<CORE_ADDR>(r.uint(st.ptr_size) + st.baseaddr);
    return;
  case AT_language: die.at_language = r.u32(); return;
  case AT_comp_dir: {
    const char *dir = string_value(r);
    if (dir != nullptr) {
      // Keeps what follows the last colon, so "host:/src" becomes "/src".
      const char *colon = std::strrchr(dir, ':');
      die.at_comp_dir = colon != nullptr ? colon + 1 : dir;
    }
    return;
  }
  case AT_producer: die.at_producer = string_value(r); return;
  case AT_prototyped: die.at_prototyped = string_value(r) != nullptr; return;
  default: break;
  }
  // Skip the value by its form (blocks kept above are skipped here too).
  switch (code & 0xf) {
  case FORM_ADDR: r.skip(st.ptr_size); break;
  case FORM_REF:
  case FORM_DATA4: r.skip(4); break;
  case FORM_DATA2: r.skip(2); break;
  case FORM_DATA8: r.skip(8); break;
  case FORM_BLOCK2: r.skip(r.u16()); break;
  case FORM_BLOCK4: r.skip(r.u32()); break;
  case FORM_STRING: r.cstr(); break;
  default: break;
  }
}

void dwarf1_entry_attributes(dwarf1_entry &die)
{
  dwarf1_read_state &st = dwarf1_state();
  if (die.length < 6)
    return;
  uint64_t base = die.pos + 6;
  // The reader ends where the entry ends, so a damaged value cannot take bytes from the next
  // entry.
  byte_reader r(st.dbbase.data() + base, die.length - 6, st.order);
  while (!r.at_end()) {
    unsigned code = r.u16();
    if (!r.ok())
      break;
    // Without a known form the size of the value is unknown, and the next attribute cannot be
    // found. Those already read stay in DIE.
    if (dwarf1_form_size(code) < 0) {
      dwarf1_complain("unknown attribute length, skipped remaining attributes");
      break;
    }
    keep_attribute(die, code, r, base);
    if (!r.ok()) {
      dwarf1_complain("attribute 0x%x runs past the end of its entry", code);
      break;
    }
  }
  // Repeated because the name is known only now.
  dwarf1_set_current(die);
}

uint64_t dwarf1_next_entry(const dwarf1_entry &die, uint64_t end)
{
  dwarf1_read_state &st = dwarf1_state();
  uint64_t own_end = die.pos + die.length;
  // A sibling below dbroff is ignored, as the subtraction would wrap. With dbroff 0x400, a sibling
  // of 0x480 gives position 0x80. Requiring it to lie after the entry keeps the walk moving
  // forward.
  if (die.has_sibling && die.at_sibling >= st.dbroff) {
    uint64_t sib = die.at_sibling - st.dbroff;
    if (sib > die.pos && sib <= end)
      return sib;
  }
  return own_end;
}
