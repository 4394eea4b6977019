// Test driver for the COFF/PE reader and writer: prints, as one JSON object,
// what the object-file library reads from a PE file (vector, file flags,
// PE header fields, sections, symbols with their COFF entries, relocations),
// so that the oracle test can compare it with llvm-readobj.
//
//   coff-probe FILE                       the JSON description
//   coff-probe --private FILE             the vector's private-data printout
//   coff-probe --print-symbols FILE       every symbol printed in full style
//   coff-probe --nearest SECTION OFF FILE file, function and line at OFF
//   coff-probe --relocated SECTION FILE   SECTION's contents with its
//                                         relocations applied, in hex
//   coff-probe --copy OUT FILE            writes FILE's sections, contents
//                                         and symbols to OUT through the
//                                         library's writer
//   coff-probe --link OUT IN...           links the PE-wrapped objects IN
//                                         into the EFI application OUT:
//                                         code, read-only data, data and bss
//                                         each gathered into one output
//                                         section a page apart from 0x401000,
//                                         entry _efi_main
//   coff-probe --link-r OUT IN...         the same as a relocatable link: a
//                                         PE-wrapped object, sections at 0
//   coff-probe --members FILE             for each member of the archive
//                                         FILE, one JSON line: recognised or
//                                         not, sections with their contents
//                                         in hex, symbols, relocations
//
// Exit status 1 with "error: <what>: <message>" on stderr when the library
// fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kox/archive.h"
#include "kox/coff.h"
#include "tests/kox-coff/coff_link_driver.h"

namespace {

// Runs one mode per invocation, which main picks from the first argument and the argument count.
// The link and archive modes are dispatched first and open their files themselves; for the rest
// main opens the last argument, requires a COFF object and hands the handle to a printer or to the
// copier. Those share read_symbols and append a null to its result before giving it to library
// calls that take the whole symbol table. A library failure that stops a mode ends the process
// through fail, while the link driver returns its error as text. Names pass through json_string
// before they enter the JSON.
std::string json_string(const char *s)
{
  std::string out = "\"";
  // Bytes are read as unsigned so that those from 0x80 up compare as large values; through a
  // signed char they would be negative and take the control-character branch with a wrong number.
  // A null pointer is read as an empty string and gives a pair of quotes.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s ? s : ""); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7f) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", *p);
      out += buf;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out + "\"";
}

// Reads the library's last error, so call it straight after the failing call, before another
// library call can replace that error. Leaving through exit flushes stdout, so part of a JSON
// object may already have been printed; the reader must look at the exit status.
[[noreturn]] void fail(const char *what)
{
  fprintf(stderr, "error: %s: %s\n", what, kox_errmsg(kox_get_error()));
  exit(1);
}

std::vector<kox_symbol *> read_symbols(kox *abfd)
{
  long need = kox_get_symtab_upper_bound(abfd);
  if (need < 0)
    fail("symbols");
  // The bound is in bytes, so it is divided by the pointer size, and one slot is added so that
  // data() points at real storage even for a bound of 0. With 8-byte pointers, a bound of 40 gives
  // 6 slots.
  std::vector<kox_symbol *> syms(static_cast<size_t>(need) / sizeof(kox_symbol *) + 1);
  long n = kox_canonicalize_symtab(abfd, syms.data());
  if (n < 0)
    fail("symbols");
  // Cut to the symbols actually read, so the result carries no closing null: callers can loop over
  // it by size, and must push a null themselves where a terminated table is needed.
  syms.resize(static_cast<size_t>(n));
  return syms;
}

// Reads the PE record without checking that there is one, so the file must already be known to be
// COFF, as main makes sure. The object is printed piece by piece, not built up first.
void print_json(kox *abfd)
{
  const pe_file_record *pe = pe_data(abfd);
  printf("{\"target\":%s,\"flags\":%u,\"start\":%u,\"machine\":%u,\"characteristics\":%u,"
         "\"time_stamp\":%u,\"symtab_pos\":%lld,\"raw_entries\":%u",
         json_string(abfd->target_vector->name).c_str(), abfd->flags, abfd->start_address,
         pe->machine, pe->characteristics, pe->coff.time_stamp,
         static_cast<long long>(pe->coff.symbol_table_position), pe->coff.raw_entry_count);
  const pe_image_fields &a = pe->pe;
  printf(",\"image_base\":%u,\"section_alignment\":%u,\"file_alignment\":%u,\"subsystem\":%u,"
         "\"size_of_image\":%u,\"size_of_headers\":%u,\"checksum\":%u,\"dll_characteristics\":%u,"
         "\"directories\":[",
         a.image_base, a.section_alignment, a.file_alignment, a.subsystem, a.size_of_image,
         a.size_of_headers, a.checksum, a.dll_characteristics);
  for (int i = 0; i < 16; ++i)
    printf("%s[%u,%u]", i ? "," : "", a.data_directory[i].virtual_address,
           a.data_directory[i].size);
  printf("],\"sections\":[");
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    // The COFF record, its PE part and its comdat may each be absent; the sizes then print as 0
    // and the comdat as null.
    const coff_section_record *r = coff_section_data(s);
    printf("%s{\"name\":%s,\"index\":%d,\"vma\":%u,\"size\":%u,\"filepos\":%lld,\"align\":%u,"
           "\"flags\":%u,\"relocs\":%u,\"lines\":%u,\"virtual_size\":%u,\"characteristics\":%u,"
           "\"comdat\":%s}",
           s == abfd->sections ? "" : ",", json_string(s->name).c_str(), s->target_index, s->vma,
           s->size, static_cast<long long>(s->file_offset), s->alignment_power, s->flags,
           s->reloc_count, s->line_count, r && r->has_pe ? r->pe.virtual_size : 0,
           r && r->has_pe ? r->pe.characteristics : 0,
           r && r->comdat ? json_string(r->comdat->name).c_str() : "null");
  }
  printf("]");
  std::vector<kox_symbol *> syms = read_symbols(abfd);
  printf(",\"symbols\":[");
  for (size_t i = 0; i < syms.size(); ++i) {
    kox_symbol *s = syms[i];
    // Cleared first because the result of the next call is not checked: if that call fills nothing
    // in, the fields print as 0 and the auxiliary list is empty.
    coff_decoded_symbol ent{};
    kox_coff_get_syment(abfd, s, &ent);
    printf("%s{\"name\":%s,\"value\":%u,\"section\":%s,\"flags\":%u,\"class\":%u,\"type\":%u,"
           "\"scnum\":%d,\"naux\":%u,\"index\":%ld",
           i ? "," : "", json_string(s->name).c_str(), s->value,
           json_string(s->section ? s->section->name : "").c_str(), s->flags, ent.storage_class,
           ent.type, ent.section_number, ent.aux_count,
           coff_entry_index(abfd, coff_symbol_from(abfd, s)->native));
    printf(",\"aux\":[");
    for (int a = 0; a < ent.aux_count; ++a) {
      coff_decoded_aux aux{};
      if (!kox_coff_get_auxent(abfd, s, a, &aux))
        fail("auxent");
      printf("%s{\"scnlen\":%u,\"nreloc\":%u,\"nlinno\":%u,\"checksum\":%u,\"number\":%u,"
             "\"selection\":%u,\"tag\":%d,\"end\":%d,\"total\":%u}",
             a ? "," : "", aux.scn_length, aux.scn_reloc_count, aux.scn_line_count,
             aux.scn_checksum, aux.scn_number, aux.scn_selection, aux.tag_index, aux.end_index,
             aux.total_size);
    }
    printf("]}");
  }
  printf("],\"relocations\":[");
  // One flag serves all sections, since the relocations form a single flat list and a section may
  // have none; a comma based on the inner index would go wrong at section boundaries.
  bool first = true;
  // Added after the symbol loop, which would dereference the null, and before the relocations are
  // read, because push_back may move the array whose address they are given.
  syms.push_back(nullptr);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    long need = kox_get_reloc_upper_bound(abfd, s);
    if (need < 0)
      fail("relocations");
    std::vector<reloc_entry *> rel(static_cast<size_t>(need) / sizeof(reloc_entry *) + 1);
    long n = kox_canonicalize_reloc(abfd, s, rel.data(), syms.data());
    if (n < 0)
      fail("relocations");
    for (long i = 0; i < n; ++i) {
      const reloc_entry *r = rel[static_cast<size_t>(i)];
      const kox_symbol *sym = *r->sym_ptr_ptr;
      printf("%s{\"section\":%s,\"offset\":%u,\"type\":%u,\"howto\":%s,\"sym\":%s,\"addend\":%u}",
             first ? "" : ",", json_string(s->name).c_str(), r->address, r->howto->type,
             json_string(r->howto->name).c_str(), json_string(sym ? sym->name : "").c_str(),
             r->addend);
      first = false;
    }
  }
  printf("]}\n");
}

// Takes a comma-separated list of offsets and prints one line for each. A missing section is
// reported here and not through fail, as the message names the section instead of a library error.
int nearest(kox *abfd, const char *secname, const char *off)
{
  kox_section *sec = kox_get_section_by_name(abfd, secname);
  if (sec == nullptr) {
    fprintf(stderr, "error: no section %s\n", secname);
    return 1;
  }
  std::vector<kox_symbol *> syms = read_symbols(abfd);
  syms.push_back(nullptr);
  for (const char *p = off; p != nullptr && *p;) {
    char *end;
    // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so "010" means 8.
    kox_vma o = static_cast<kox_vma>(strtoul(p, &end, 0));
    const char *file = nullptr, *func = nullptr;
    unsigned line = 0;
    bool ok = kox_find_nearest_line(abfd, sec, syms.data(), o, &file, &func, &line);
    printf("0x%x %s %s %s %u\n", o, ok ? "found" : "none", file ? file : "-", func ? func : "-",
           line);
    // For "0,0x10" the first pass stops at the comma and goes on at "0x10"; the second stops at
    // the terminator and ends the loop. Any other character after a number ends the list too, and
    // a trailing comma leaves an empty string, which the loop condition rejects.
    p = *end == ',' ? end + 1 : nullptr;
  }
  return 0;
}

int relocated(kox *abfd, const char *secname)
{
  kox_section *sec = kox_get_section_by_name(abfd, secname);
  if (sec == nullptr) {
    fprintf(stderr, "error: no section %s\n", secname);
    return 1;
  }
  std::vector<kox_symbol *> syms = read_symbols(abfd);
  syms.push_back(nullptr);
  // No output buffer is passed in; the one returned is owned here and released with free after
  // printing.
  unsigned char *data = kox_simple_get_relocated_section_contents(abfd, sec, nullptr, syms.data());
  if (data == nullptr)
    fail("relocated contents");
  for (kox_size_type i = 0; i < sec->size; ++i)
    printf("%02x", data[i]);
  printf("\n");
  free(data);
  return 0;
}

int copy(kox *ibfd, const char *out)
{
  // The copy is written in the input's own form (PE-wrapped or plain).
  kox *obfd = kox_openw(out, ibfd->target_vector->name);
  if (obfd == nullptr)
    fail("open output");
  if (!kox_set_format(obfd, kox_object))
    fail("set format");
  if (!KOX_SEND(obfd, set_arch_mach, (obfd, kox_get_arch(ibfd), kox_get_mach(ibfd))))
    fail("architecture");
  // Only these two flags are carried over from the input; its other file flags are not copied.
  obfd->flags = ibfd->flags & (KOX_EXECUTABLE | KOX_DEMAND_PAGED);
  std::vector<kox_symbol *> syms = read_symbols(ibfd);
  std::vector<std::pair<kox_section *, kox_section *>> pairs;
  for (kox_section *s = ibfd->sections; s != nullptr; s = s->next) {
    kox_section *o = kox_make_section_anyway(obfd, s->name);
    if (o == nullptr)
      fail("make section");
    o->flags = s->flags;
    o->vma = o->lma = s->vma;
    o->size = s->size;
    o->alignment_power = s->alignment_power;
    // The symbols handed to the writer below are the input's own and still refer to input
    // sections, so this link is what ties them to the sections of the copy. The offset is 0
    // because each input section has an output section to itself.
    s->output_section = o;
    s->output_offset = 0;
    if (!KOX_SEND(ibfd, copy_private_section_data, (ibfd, s, obfd, o)))
      fail("section data");
    // Sections are matched by pointer and not by name, so two sections with the same name each
    // keep their own contents.
    pairs.emplace_back(s, o);
  }
  if (!KOX_SEND(ibfd, copy_private_kox_data, (ibfd, obfd)))
    fail("private data");
  if (!kox_set_start_address(obfd, ibfd->start_address))
    fail("start");
  std::vector<kox_symbol *> osyms;
  // Debugging symbols are left out of the copy; the others keep their order.
  for (kox_symbol *s : syms)
    if ((s->flags & KOX_SYM_DEBUGGING) == 0)
      osyms.push_back(s);
  osyms.push_back(nullptr);
  // The count leaves out the closing null: three kept symbols make four entries and a count of 3.
  if (!kox_set_symtab(obfd, osyms.data(), static_cast<uint32_t>(osyms.size() - 1)))
    fail("symbols");
  for (auto &[i, o] : pairs) {
    // Sections such as bss have a size but no bytes to copy, and an empty section has nothing to
    // read.
    if ((i->flags & KOX_SEC_HAS_CONTENTS) == 0 || i->size == 0)
      continue;
    std::vector<unsigned char> buf(i->size);
    if (!kox_get_section_contents(ibfd, i, buf.data(), 0, i->size))
      fail("read contents");
    if (!kox_set_section_contents(obfd, o, buf.data(), 0, i->size))
      fail("write contents");
  }
  // The result is checked because a failure while finishing the file would otherwise pass for a
  // good copy.
  if (!kox_close(obfd))
    fail("close output");
  return 0;
}

// Opens the archive itself, as main's own path accepts only objects.
int members(const char *file)
{
  kox *ar = kox_openr(file, "efi-app-ia32");
  if (ar == nullptr || !kox_check_format(ar, kox_archive))
    fail("archive");
  for (kox *m = kox_openr_next_archived_file(ar, nullptr); m != nullptr;
       m = kox_openr_next_archived_file(ar, m)) {
    if (!kox_check_format(m, kox_object)) {
      printf("{\"recognised\":false,\"error\":%s}\n",
             json_string(kox_errmsg(kox_get_error())).c_str());
      // An unrecognised member gets its own line and does not stop the run; continue still
      // performs the loop's step, which uses this member to find the next.
      continue;
    }
    printf("{\"recognised\":true,\"sections\":[");
    for (kox_section *s = m->sections; s != nullptr; s = s->next) {
      std::vector<unsigned char> buf(s->size);
      if (!kox_get_section_contents(m, s, buf.data(), 0, s->size))
        fail("member contents");
      std::string hex;
      for (unsigned char c : buf) {
        char b[3];
        snprintf(b, sizeof b, "%02x", c);
        hex += b;
      }
      printf("%s{\"name\":%s,\"flags\":%u,\"contents\":\"%s\"}", s == m->sections ? "" : ",",
             json_string(s->name).c_str(), s->flags, hex.c_str());
    }
    printf("],\"symbols\":[");
    std::vector<kox_symbol *> syms = read_symbols(m);
    for (size_t i = 0; i < syms.size(); ++i)
      printf("%s{\"name\":%s,\"section\":%s,\"flags\":%u}", i ? "," : "",
             json_string(syms[i]->name).c_str(), json_string(syms[i]->section->name).c_str(),
             syms[i]->flags);
    printf("],\"relocations\":[");
    // As in print_json, the null goes in after the symbols are printed and before the relocations
    // use the table.
    syms.push_back(nullptr);
    bool first = true;
    for (kox_section *s = m->sections; s != nullptr; s = s->next) {
      long need = kox_get_reloc_upper_bound(m, s);
      if (need < 0)
        fail("member relocations");
      std::vector<reloc_entry *> rel(static_cast<size_t>(need) / sizeof(reloc_entry *) + 1);
      long n = kox_canonicalize_reloc(m, s, rel.data(), syms.data());
      if (n < 0)
        fail("member relocations");
      for (long i = 0; i < n; ++i) {
        printf("%s{\"section\":%s,\"offset\":%u,\"howto\":%s,\"sym\":%s}", first ? "" : ",",
               json_string(s->name).c_str(), rel[i]->address,
               json_string(rel[i]->howto->name).c_str(),
               json_string((*rel[i]->sym_ptr_ptr)->name).c_str());
        first = false;
      }
    }
    printf("]}\n");
  }
  return 0;
}

int link(const char *out, char **inputs, int n, bool relocatable,
         const char *target = "efi-app-ia32", bool base_relocs = false)
{
  coffdriver::link_result r = coffdriver::link_files(
      out, std::vector<std::string>(inputs, inputs + n), relocatable, 0, target, base_relocs);
  if (!r.ok) {
    fprintf(stderr, "error: %s\n", r.error.c_str());
    return 1;
  }
  // Undefined symbols do not fail the link: they are listed on stdout and the status stays 0. A
  // name appears once per report, so it can repeat.
  for (const std::string &u : r.undefined)
    printf("undefined %s\n", u.c_str());
  return 0;
}

} // namespace

// Returns 2 for a wrong command line and 1 for a failure while working on the files.
int main(int argc, char **argv)
{
  if (argc < 2) {
    fprintf(stderr,
            "usage: coff-probe [--private|--print-symbols|--nearest SEC OFF|"
            "--relocated SEC|--copy OUT] FILE\n"
            "       coff-probe --link|--link-base-relocs|--link-r|--link-r-plain OUT INPUT...\n");
    return 2;
  }
  kox_set_error_program_name("coff-probe");
  const char *file = argv[argc - 1];
  // This mode and the link modes must be tested before the open below, which would treat the last
  // argument as the one object to inspect.
  if (argc == 3 && strcmp(argv[1], "--members") == 0)
    return members(file);
  // Inputs start at the fourth argument: "--link OUT a.o b.o" gives argc 5, hence two inputs. At
  // least one is required.
  if (argc >= 4 && strcmp(argv[1], "--link") == 0)
    return link(argv[2], argv + 3, argc - 3, false);
  if (argc >= 4 && strcmp(argv[1], "--link-r") == 0)
    return link(argv[2], argv + 3, argc - 3, true);
  if (argc >= 4 && strcmp(argv[1], "--link-base-relocs") == 0)
    return link(argv[2], argv + 3, argc - 3, false, "efi-app-ia32", true);
  // Differs from --link-r only in the output's target, plain COFF instead of the PE-wrapped
  // default.
  if (argc >= 4 && strcmp(argv[1], "--link-r-plain") == 0)
    return link(argv[2], argv + 3, argc - 3, true, "coff-i386");
  kox *abfd = kox_openr(file, nullptr);
  if (abfd == nullptr)
    fail("open");
  if (!kox_check_format(abfd, kox_object))
    fail("format");
  // The file was opened without naming a target, so another object format may have been
  // recognised; the modes below rely on COFF data being present.
  if (abfd->target_vector->flavour != kox_flavour_coff) {
    fprintf(stderr, "error: format: not a COFF file (%s)\n", abfd->target_vector->name);
    return 1;
  }
  int rc = 0;
  // With the file as the only argument the mode is empty and matches no option, which leads to the
  // JSON branch. An unknown option, or a wrong argument count for --nearest, --relocated or
  // --copy, ends in the last branch.
  const char *mode = argc > 2 ? argv[1] : "";
  if (strcmp(mode, "--private") == 0) {
    if (!KOX_SEND(abfd, print_private_kox_data, (abfd, stdout)))
      fail("private");
  } else if (strcmp(mode, "--print-symbols") == 0) {
    for (kox_symbol *s : read_symbols(abfd)) {
      KOX_SEND(abfd, print_symbol, (abfd, stdout, s, 2));
      printf("\n");
    }
  } else if (strcmp(mode, "--nearest") == 0 && argc == 5) {
    rc = nearest(abfd, argv[2], argv[3]);
  } else if (strcmp(mode, "--relocated") == 0 && argc == 4) {
    rc = relocated(abfd, argv[2]);
  } else if (strcmp(mode, "--copy") == 0 && argc == 4) {
    rc = copy(abfd, argv[2]);
  } else if (argc == 2) {
    print_json(abfd);
  } else {
    fprintf(stderr, "coff-probe: bad arguments\n");
    return 2;
  }
  kox_close(abfd);
  return rc;
}
