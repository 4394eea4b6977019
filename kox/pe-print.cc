// Printing what the PE headers of an image say and the generic section and
// symbol listings do not show: the file-header characteristics, the
// optional-header fields, the data directories, and the import, export,
// function and base-relocation tables read from section contents.  Every
// address and offset taken from those tables is checked against the
// contents that were read before it is followed.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "kox/pe.h"

namespace {

// Turns the PE record of an open file, and the contents of the sections that hold its tables, into
// a text listing on a FILE. The entry point at the end prints the header fields straight from the
// record, then calls four table printers in turn. A printer finds its section by data directory or
// by name, reads it whole into a section_bytes buffer and decodes from that copy. Import and
// export tables hold image-relative addresses, so their printers first subtract the image-relative
// address of the buffer's start to get an offset. The printers pass nothing to one another, so
// their order only sets the order of the output.
const char *const dir_names[16] = {
    "Export Directory [.edata (or where ever we found it)]",
    "Import Directory [parts of .idata]",
    "Resource Directory [.rsrc]",
    "Exception Directory [.pdata]",
    "Security Directory",
    "Base Relocation Directory [.reloc]",
    "Debug Directory",
    "Description Directory",
    "Special Directory",
    "Thread Storage Directory [.tls]",
    "Load Configuration Directory",
    "Bound Import Directory",
    "Import Address Table Directory",
    "Delay Import Directory",
    "Reserved",
    "Reserved",
};

// Indexed by the top four bits of a fixup entry. With sixteen slots, no four-bit type can index
// past the end, which is why the unassigned types have names too.
const char *const base_reloc_names[16] = {"ABSOLUTE",  "HIGH",           "LOW",     "HIGHLOW",
                                          "HIGHADJ",   "MIPS_JMPADDR",   "SECTION", "REL32",
                                          "RESERVED1", "MIPS_JMPADDR16", "DIR64",   "HIGH3ADJ",
                                          "UNKNOWN",   "UNKNOWN",        "UNKNOWN", "UNKNOWN"};

// The contents of one section, read once, with bounds-checked accessors.
struct section_bytes {
  // Holds exactly the section's size in bytes after a successful read. The accessors test against
  // this vector's size and not against the section, so a buffer filled by hand, as the export
  // printer does, works as well.
  std::vector<unsigned char> data;
  bool ok = false;

  // Must succeed before offsets into the section mean anything; on failure the error is already
  // set and the caller only has to return or move on. An empty section counts as read: nothing is
  // fetched, and the accessors then reject any offset.
  bool read(kox *abfd, kox_section *sec)
  {
    // A size the file cannot hold must not size the buffer; a section
    // without contents holds no tables.
    if ((sec->flags & KOX_SEC_HAS_CONTENTS) == 0 || !_kox_section_size_plausible(abfd, sec)) {
      kox_set_error(kox_error_file_truncated);
      return ok = false;
    }
    data.assign(sec->size, 0);
    ok = sec->size == 0 || kox_get_section_contents(abfd, sec, data.data(), 0, sec->size);
    return ok;
  }
  bool has(uint64_t off, uint64_t len) const
  {
    // Written as a subtraction because off + len could wrap for a huge offset taken from the file.
    // With 100 bytes read, off 98 and len 4 pass the first test, but 4 exceeds the 2 bytes left,
    // so the answer is false. The first test keeps the subtraction from going below zero.
    return off <= data.size() && len <= data.size() - off;
  }
  // Reads little-endian whatever the host is. Outside the contents the result is 0, which the
  // table loops mostly treat as an end marker or an empty slot, so a cut-off table ends quietly.
  uint32_t u32(uint64_t off) const { return has(off, 4) ? kox_getl32(&data[off]) : 0; }
  uint16_t u16(uint64_t off) const { return has(off, 2) ? kox_getl16(&data[off]) : 0; }
  // The NUL-terminated string at OFF, or a marker when it runs out of the
  // contents read.
  const char *str(uint64_t off) const
  {
    // The offset test must come first: it keeps &data[off] in range and the length given to memchr
    // above zero. Finding the NUL here is what lets callers pass the result straight to %s.
    if (off >= data.size() || memchr(&data[off], 0, data.size() - off) == nullptr)
      return "<invalid>";
    return reinterpret_cast<const char *>(&data[off]);
  }
};

// Takes an absolute address, so image-relative values need image_base added first. Comparing addr
// - vma with the size avoids computing vma + size, which could wrap at the top of the address
// range. A section of size zero contains no address, and the first match in list order wins.
kox_section *section_containing(kox *abfd, kox_vma addr)
{
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (addr >= s->vma && addr - s->vma < s->size)
      return s;
  return nullptr;
}

// Finds the descriptor table, then prints a row for a descriptor, its DLL name and the imported
// members. Returns false only when the section that holds the table cannot be read; an absent
// table, or one outside the sections, gives true.
bool pe_print_imports(kox *abfd, FILE *file)
{
  const pe_image_fields &a = pe_data(abfd)->pe;
  kox_section *section;
  kox_vma addr;
  // With an empty directory slot the table is looked for by section name and taken to start at the
  // section's first byte. Otherwise the slot decides, and the table may begin in the middle of any
  // section.
  if (a.data_directory[1].virtual_address == 0 && a.data_directory[1].size == 0) {
    section = kox_get_section_by_name(abfd, ".idata");
    if (section == nullptr || section->size == 0)
      return true;
    addr = section->vma;
  } else {
    addr = a.data_directory[1].virtual_address + a.image_base;
    section = section_containing(abfd, addr);
    if (section == nullptr) {
      fprintf(file, _("\nThere is an import table, but the section containing it could not be "
                      "found\n"));
      return true;
    }
  }
  fprintf(file, _("\nThere is an import table in %s at 0x%lx\n"), section->name,
          static_cast<unsigned long>(addr));
  fprintf(file, _("\nThe Import Tables (interpreted %s section contents)\n"), section->name);
  fprintf(file, _(" vma:            Hint    Time      Forward  DLL       First\n"
                  "                 Table   Stamp     Chain    Name      Thunk\n"));
  section_bytes c;
  if (!c.read(abfd, section))
    return false;
  // The section's image-relative address. Subtracting it from an address in the table gives an
  // offset into c: with the section at 0x403000 and image base 0x400000, delta is 0x3000, and a
  // DLL name at 0x3050 is at offset 0x50. An address below the section wraps to a large offset,
  // which the accessors reject.
  const kox_vma delta = section->vma - a.image_base;
  const kox_vma start = addr - section->vma;
  // Cannot go below zero: addr is either the section's start or was found inside the section.
  const kox_vma length = section->size - start;
  // A descriptor is five 32-bit words, 20 bytes. The condition leaves out a partial descriptor at
  // the end of the section.
  for (kox_vma i = 0; i + 20 <= length; i += 20) {
    const kox_vma d = start + i;
    const uint32_t hint_addr = c.u32(d), time_stamp = c.u32(d + 4), forward = c.u32(d + 8),
                   dll_name = c.u32(d + 12), first_thunk = c.u32(d + 16);
    fprintf(file, " %08lx\t", static_cast<unsigned long>(i + delta + start));
    fprintf(file, "%08lx %08lx %08lx %08lx %08lx\n", static_cast<unsigned long>(hint_addr),
            static_cast<unsigned long>(time_stamp), static_cast<unsigned long>(forward),
            static_cast<unsigned long>(dll_name), static_cast<unsigned long>(first_thunk));
    // An entry with neither table ends the list. The test follows the printing, so the terminator
    // shows up as a row of its own.
    if (hint_addr == 0 && first_thunk == 0)
      break;
    fprintf(file, _("\n\tDLL Name: %s\n"), c.str(static_cast<kox_vma>(dll_name - delta)));
    // Without a hint table there are no member names to walk, so only the DLL name is shown and
    // the next descriptor follows.
    if (hint_addr == 0) {
      fprintf(file, "\n");
      continue;
    }
    fprintf(file, _("\tvma:  Hint/Ord Member-Name Bound-To\n"));
    // The bound addresses, from the first-thunk table, possibly in another
    // section.
    const section_bytes *thunks = &c;
    // Right only while the first-thunk table shares the section held in c; it is recomputed below
    // when the table turns out to be elsewhere.
    kox_vma thunk_base = static_cast<kox_vma>(first_thunk - delta);
    // Lives for one descriptor, as long as the thunks pointer that may refer to it.
    section_bytes other;
    if (first_thunk != hint_addr && first_thunk != 0) {
      kox_section *ts = section_containing(abfd, first_thunk + a.image_base);
      if (ts == nullptr) {
        fprintf(file, _("\nThere is a first thunk, but the section containing it could not be "
                        "found\n"));
        continue;
      }
      // A second read is needed only for a different section. The base then has to be relative to
      // that section: first_thunk 0x5010 in a section at image-relative 0x5000 gives 0x10.
      if (ts != section) {
        // An unreadable thunk section costs this descriptor its member list but does not stop the
        // walk over the remaining DLLs.
        if (!other.read(abfd, ts))
          continue;
        thunks = &other;
        thunk_base = first_thunk - (ts->vma - a.image_base);
      }
    }
    const kox_vma hint_base = static_cast<kox_vma>(hint_addr - delta);
    // The list normally ends at a zero entry. The has() test stops a list without one at the end
    // of the contents, and also a hint address that lies outside this section.
    for (kox_vma j = 0; j < length && c.has(hint_base + j, 4); j += 4) {
      const uint32_t member = c.u32(hint_base + j);
      if (member == 0)
        break;
      // The top bit marks an import by ordinal, which has no name: 0x80000010 prints ordinal 16.
      // Otherwise the entry is the image-relative address of a 16-bit hint with the member name
      // right after it, hence the + 2.
      if (member & 0x80000000u) {
        fprintf(file, "\t%04lx\t %4lu  <none>", static_cast<unsigned long>(member),
                static_cast<unsigned long>(member & 0x7fffffff));
      } else {
        const kox_vma at = static_cast<kox_vma>(member - delta);
        fprintf(file, "\t%04lx\t %4d  %s", static_cast<unsigned long>(member), c.u16(at),
                c.str(at + 2));
      }
      // A zero time stamp means the DLL is not bound, so its first-thunk entries hold no real
      // addresses worth printing. The other two conditions repeat those under which the thunk
      // table was looked up above.
      if (time_stamp != 0 && first_thunk != 0 && first_thunk != hint_addr)
        fprintf(file, "\t%04lx", static_cast<unsigned long>(thunks->u32(thunk_base + j)));
      fprintf(file, "\n");
    }
    fprintf(file, "\n");
  }
  return true;
}

// Prints the export header, then the address table, then the names. It locates the table as
// pe_print_imports does, but with directory slot 0 and .edata.
bool pe_print_exports(kox *abfd, FILE *file)
{
  const pe_image_fields &a = pe_data(abfd)->pe;
  kox_section *section;
  kox_vma addr;
  if (a.data_directory[0].virtual_address == 0 && a.data_directory[0].size == 0) {
    section = kox_get_section_by_name(abfd, ".edata");
    if (section == nullptr || section->size == 0)
      return true;
    addr = section->vma;
  } else {
    addr = a.data_directory[0].virtual_address + a.image_base;
    section = section_containing(abfd, addr);
    if (section == nullptr) {
      fprintf(file, _("\nThere is an export table, but the section containing it could not be "
                      "found\n"));
      return true;
    }
  }
  fprintf(file, _("\nThere is an export table in %s at 0x%lx\n"), section->name,
          static_cast<unsigned long>(addr));
  section_bytes all;
  if (!all.read(abfd, section))
    return false;
  const kox_vma start = addr - section->vma;
  section_bytes c;
  // Drops the bytes before the table, so that offset 0 in c is the export header. The read above
  // must have succeeded: only then does the buffer hold the whole section and start lie within it.
  c.data.assign(all.data.begin() + start, all.data.end());
  const kox_vma length = static_cast<kox_vma>(c.data.size());
  // The table's image-relative address, playing the part that delta plays for imports. With the
  // section at 0x405000, the table 0x100 bytes in and image base 0x400000, adjust is 0x5100, and a
  // name at 0x5140 is at offset 0x40 of c.
  const kox_vma adjust = section->vma - a.image_base + start;
  // The header takes 40 bytes. In a shorter table the fields past the end read as 0, so the counts
  // become 0 and the loops below do not run.
  const uint32_t flags = c.u32(0), stamp = c.u32(4);
  const uint16_t major = c.u16(8), minor = c.u16(10);
  const uint32_t name = c.u32(12), base = c.u32(16), nfuncs = c.u32(20), nnames = c.u32(24),
                 eat = c.u32(28), npt = c.u32(32), ot = c.u32(36);
  fprintf(file, _("\nThe Export Tables (interpreted %s section contents)\n\n"), section->name);
  fprintf(file, _("Export Flags \t\t\t%lx\n"), static_cast<unsigned long>(flags));
  fprintf(file, _("Time/Date stamp \t\t%lx\n"), static_cast<unsigned long>(stamp));
  fprintf(file, _("Major/Minor \t\t\t%d/%d\n"), major, minor);
  fprintf(file, _("Name \t\t\t\t"));
  fprintf(file, "%08lx", static_cast<unsigned long>(name));
  fprintf(file, " %s\n", c.str(static_cast<kox_vma>(name - adjust)));
  fprintf(file, _("Ordinal Base \t\t\t%ld\n"), static_cast<long>(base));
  fprintf(file, _("Number in:\n"));
  fprintf(file, _("\tExport Address Table \t\t%08lx\n"), static_cast<unsigned long>(nfuncs));
  fprintf(file, _("\t[Name Pointer/Ordinal] Table\t%08lx\n"), static_cast<unsigned long>(nnames));
  fprintf(file, _("Table Addresses\n"));
  fprintf(file, _("\tExport Address Table \t\t"));
  fprintf(file, "%08lx\n", static_cast<unsigned long>(eat));
  fprintf(file, _("\tName Pointer Table \t\t"));
  fprintf(file, "%08lx\n", static_cast<unsigned long>(npt));
  fprintf(file, _("\tOrdinal Table \t\t\t"));
  fprintf(file, "%08lx\n", static_cast<unsigned long>(ot));
  fprintf(file, _("\nExport Address Table -- Ordinal Base %ld\n"), static_cast<long>(base));
  const kox_vma eat_off = static_cast<kox_vma>(eat - adjust);
  // The count comes from the file and may be far too large, so has() is what really ends the loop.
  // Multiplying by 4ULL keeps the product from wrapping in 32 bits for large i.
  for (uint32_t i = 0; i < nfuncs && c.has(eat_off + 4ULL * i, 4); ++i) {
    const uint32_t element = c.u32(eat_off + 4ULL * i);
    // A zero slot is an ordinal in the range that exports nothing. It is skipped, but i still
    // counts it, so later ordinals stay right.
    if (element == 0)
      continue;
    // A forwarder entry points back into the export data, at a string that names the real target.
    // An address below the table wraps in the subtraction and becomes larger than length, so it is
    // printed as a plain export.
    if (static_cast<kox_vma>(element - adjust) <= length)
      fprintf(file, "\t[%4ld] +base[%4ld] %04lx %s -- %s\n", static_cast<long>(i),
              static_cast<long>(i + base), static_cast<unsigned long>(element), "Forwarder RVA",
              c.str(static_cast<kox_vma>(element - adjust)));
    else
      fprintf(file, "\t[%4ld] +base[%4ld] %04lx %s\n", static_cast<long>(i),
              static_cast<long>(i + base), static_cast<unsigned long>(element), "Export RVA");
  }
  fprintf(file, _("\n[Ordinal/Name Pointer] Table\n"));
  const kox_vma npt_off = static_cast<kox_vma>(npt - adjust);
  const kox_vma ot_off = static_cast<kox_vma>(ot - adjust);
  // Two parallel tables: entry i of the 4-byte name pointers belongs to entry i of the 2-byte
  // ordinals, so both must be readable.
  for (uint32_t i = 0; i < nnames && c.has(npt_off + 4ULL * i, 4) && c.has(ot_off + 2ULL * i, 2);
       ++i) {
    const uint32_t name_ptr = c.u32(npt_off + 4ULL * i);
    // The ordinal is printed as stored, without the base: it is the index into the address table.
    // A stored 3 matches row [3] above, which with base 1 is ordinal 4.
    fprintf(file, "\t[%4ld] %s\n", static_cast<long>(c.u16(ot_off + 2ULL * i)),
            c.str(static_cast<kox_vma>(name_ptr - adjust)));
  }
  return true;
}

// Entries are 20 bytes, five 32-bit words. Without a PE section record there is no virtual size to
// bound the table, and nothing is printed.
bool pe_print_function_table(kox *abfd, FILE *file)
{
  kox_section *section = kox_get_section_by_name(abfd, ".pdata");
  if (section == nullptr || section->format_data == nullptr || !coff_section_data(section)->has_pe)
    return true;
  // The virtual size, not the size in the file, since the latter may include padding up to the
  // file alignment.
  const uint32_t stop = coff_section_data(section)->pe.virtual_size;
  // Only a warning: the whole entries are still printed. A size of 50 gives the entries at 0 and
  // 20, and the last 10 bytes are ignored.
  if (stop % 20 != 0)
    fprintf(file, _("Warning, .pdata section size (%ld) is not a multiple of %d\n"),
            static_cast<long>(stop), 20);
  fprintf(file, _("\nThe Function Table (interpreted .pdata section contents)\n"));
  fprintf(file, _(" vma:\t\tBegin    End      EH       EH       PrologEnd  Exception\n"
                  "     \t\tAddress  Address  Handler  Data     Address    Mask\n"));
  if (section->size == 0)
    return true;
  section_bytes c;
  if (!c.read(abfd, section))
    return false;
  for (uint32_t i = 0; i + 20 <= stop && c.has(i, 20); i += 20) {
    const uint32_t begin = c.u32(i), end = c.u32(i + 4), eh = c.u32(i + 8), ehd = c.u32(i + 12),
                   prolog = c.u32(i + 16);
    // An all-zero entry is taken as padding and ends the table.
    if (begin == 0 && end == 0 && eh == 0 && ehd == 0 && prolog == 0)
      break;
    // The low bits of the two addresses carry flags: bit 0 of the handler becomes bit 2 of the
    // mask, and the low two bits of the prolog end stay in place. Handler 0x401001 with prolog end
    // 0x401012 gives mask 6, and the addresses print as 00401000 and 00401010.
    const unsigned mask = ((eh & 1u) << 2) | (prolog & 3u);
    fprintf(file, " %08lx\t", static_cast<unsigned long>(i + section->vma));
    fprintf(file, "%08lx %08lx %08lx %08lx %08lx   %x\n", static_cast<unsigned long>(begin),
            static_cast<unsigned long>(end), static_cast<unsigned long>(eh & ~3u),
            static_cast<unsigned long>(ehd), static_cast<unsigned long>(prolog & ~3u), mask);
  }
  return true;
}

// Walks the blocks in .reloc, each an 8-byte header of page address and block size followed by
// 16-bit fixups. A section without contents is dropped before the heading, so it is not reported
// as a failed read.
bool pe_print_base_relocs(kox *abfd, FILE *file)
{
  kox_section *section = kox_get_section_by_name(abfd, ".reloc");
  if (section == nullptr || section->size == 0 || (section->flags & KOX_SEC_HAS_CONTENTS) == 0)
    return true;
  fprintf(file, _("\n\nPE File Base Relocations (interpreted .reloc section contents)\n"));
  section_bytes c;
  if (!c.read(abfd, section))
    return false;
  // There is no fixed step here; i moves by the size the block itself states. It is 64 bits wide,
  // so adding a 32-bit size cannot wrap it back to an earlier block.
  for (uint64_t i = 0; i + 8 <= section->size;) {
    const uint32_t page = c.u32(i), size = c.u32(i + 4);
    if (size == 0)
      break;
    // The size includes the header, so 12 means two fixups. A size below 8 would wrap in the
    // subtraction and is counted as none.
    const uint32_t count = size >= 8 ? (size - 8) / 2 : 0;
    fprintf(file, _("\nVirtual Address: %08lx Chunk size %ld (0x%lx) Number of fixups %ld\n"),
            static_cast<unsigned long>(page), static_cast<long>(size),
            static_cast<unsigned long>(size), static_cast<long>(count));
    for (uint32_t j = 0; j < count && c.has(i + 8 + 2ULL * j, 2); ++j) {
      const uint16_t e = c.u16(i + 8 + 2ULL * j);
      // Four bits of type over twelve bits of offset in the page: 0x3014 on page 0x1000 is HIGHLOW
      // at 0x1014.
      const unsigned type = e >> 12, off = e & 0xFFF;
      fprintf(file, _("\treloc %4d offset %4x [%4lx] %s"), j, off,
              static_cast<unsigned long>(page + off), base_reloc_names[type]);
      // HIGHADJ takes two slots, the second holding a parameter and not a fixup. Stepping j over
      // it keeps it from being decoded as an entry of its own, so the printed numbering skips one.
      if (type == 4 && j + 1 < count) {
        ++j;
        fprintf(file, " (%4x)", c.u16(i + 8 + 2ULL * j));
      }
      fprintf(file, "\n");
    }
    // A block smaller than its header cannot be walked past safely.
    if (size < 8)
      break;
    i += size;
  }
  return true;
}

} // namespace

// Installed as the print hook of the "efi-app-ia32" vector, which is why the FILE arrives as a
// void pointer. A file without a PE record is an error; after that check the result is true.
bool _kox_pe_print_private_kox_data_common(kox *abfd, void *vfile)
{
  auto *file = static_cast<FILE *>(vfile);
  const pe_file_record *pe = pe_data(abfd);
  if (pe == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  const pe_image_fields &a = pe->pe;
  static const struct {
    uint32_t bit;
    const char *text;
  } chars[] = {{0x0001, "relocations stripped"},
               {0x0002, "executable"},
               {0x0004, "line numbers stripped"},
               {0x0008, "symbols stripped"},
               {0x0020, "large address aware"},
               {0x0080, "little endian"},
               {0x0100, "32 bit words"},
               {0x0200, "debugging information removed"},
               {0x1000, "system file"},
               {0x2000, "DLL"},
               {0x8000, "big endian"}};
  fprintf(file, _("\nCharacteristics 0x%x\n"), pe->characteristics);
  // Bits without a row in the table are visible only in the hexadecimal value printed above.
  for (const auto &c : chars)
    if (pe->characteristics & c.bit)
      fprintf(file, "\t%s\n", _(c.text));
  const time_t t = pe->coff.time_stamp;
  char tbuf[64];
  struct tm tmv;
  // asctime_r ends its text with a newline, so this format has none while the fallback adds its
  // own. The time is shown in the local time zone, so the listing can differ between machines.
  if (localtime_r(&t, &tmv) != nullptr && asctime_r(&tmv, tbuf) != nullptr)
    fprintf(file, "\nTime/Date\t\t%s", tbuf);
  else
    fprintf(file, "\nTime/Date\t\t%ld\n", static_cast<long>(t));
  fprintf(file, "\nImageBase\t\t");
  fprintf(file, "%08lx", static_cast<unsigned long>(a.image_base));
  fprintf(file, "\nSectionAlignment\t");
  fprintf(file, "%08lx", static_cast<unsigned long>(a.section_alignment));
  fprintf(file, "\nFileAlignment\t\t");
  fprintf(file, "%08lx", static_cast<unsigned long>(a.file_alignment));
  fprintf(file, "\nMajorOSystemVersion\t%d\n", a.major_os_version);
  fprintf(file, "MinorOSystemVersion\t%d\n", a.minor_os_version);
  fprintf(file, "MajorImageVersion\t%d\n", a.major_image_version);
  fprintf(file, "MinorImageVersion\t%d\n", a.minor_image_version);
  fprintf(file, "MajorSubsystemVersion\t%d\n", a.major_subsystem_version);
  fprintf(file, "MinorSubsystemVersion\t%d\n", a.minor_subsystem_version);
  fprintf(file, "Win32Version\t\t%08lx\n", static_cast<unsigned long>(a.win32_version));
  fprintf(file, "SizeOfImage\t\t%08lx\n", static_cast<unsigned long>(a.size_of_image));
  fprintf(file, "SizeOfHeaders\t\t%08lx\n", static_cast<unsigned long>(a.size_of_headers));
  fprintf(file, "CheckSum\t\t%08lx\n", static_cast<unsigned long>(a.checksum));
  static const char *const subsystems[13] = {"unspecified",
                                             "NT native",
                                             "Windows GUI",
                                             "Windows CUI",
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             "POSIX CUI",
                                             nullptr,
                                             "Wince CUI",
                                             "EFI application",
                                             "EFI boot service driver",
                                             "EFI runtime driver"};
  fprintf(file, "Subsystem\t\t%08x", a.subsystem);
  // The bound must be tested before indexing. Values that are out of range or have no name show
  // only the number.
  if (a.subsystem < 13 && subsystems[a.subsystem] != nullptr)
    fprintf(file, "\t(%s)", subsystems[a.subsystem]);
  fprintf(file, "\nDllCharacteristics\t%08x\n", a.dll_characteristics);
  fprintf(file, "SizeOfStackReserve\t");
  fprintf(file, "%08lx", static_cast<unsigned long>(a.size_of_stack_reserve));
  fprintf(file, "\nSizeOfStackCommit\t");
  fprintf(file, "%08lx", static_cast<unsigned long>(a.size_of_stack_commit));
  fprintf(file, "\nSizeOfHeapReserve\t");
  fprintf(file, "%08lx", static_cast<unsigned long>(a.size_of_heap_reserve));
  fprintf(file, "\nSizeOfHeapCommit\t");
  fprintf(file, "%08lx", static_cast<unsigned long>(a.size_of_heap_commit));
  fprintf(file, "\nLoaderFlags\t\t%08lx\n", static_cast<unsigned long>(a.loader_flags));
  fprintf(file, "NumberOfRvaAndSizes\t%08lx\n",
          static_cast<unsigned long>(a.number_of_rva_and_sizes));
  fprintf(file, "\nThe Data Directory\n");
  // Prints all sixteen slots, whatever the NumberOfRvaAndSizes value above says.
  for (int i = 0; i < 16; ++i) {
    fprintf(file, "Entry %1x ", i);
    fprintf(file, "%08lx", static_cast<unsigned long>(a.data_directory[i].virtual_address));
    fprintf(file, " %08lx ", static_cast<unsigned long>(a.data_directory[i].size));
    fprintf(file, "%s\n", _(dir_names[i]));
  }
  // The results are dropped on purpose of continuing: a table that cannot be read leaves a gap in
  // the listing but does not keep the later ones from being printed.
  pe_print_imports(abfd, file);
  pe_print_exports(abfd, file);
  pe_print_function_table(abfd, file);
  pe_print_base_relocs(abfd, file);
  return true;
}
