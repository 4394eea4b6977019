// Test driver: prints, as one JSON object, what the object-file library
// reads from a file (format, flags, sections, symbols, dynamic symbols,
// synthetic symbols, relocations and dynamic relocations).  The oracle
// tests compare this with the LLVM tools' view of the same file.
//
//   kox-dump [--target NAME] [--relocated SECTION] FILE
//
// With --relocated, the contents of SECTION with its relocations applied
// are printed in hex instead.  Exit status 1 with "error: <message>" on
// stderr when the library fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kox/elf-kox.h"

namespace {

std::string json_string(const char *s)
{
  std::string out = "\"";
  // The bytes are read as unsigned: with a signed char, 0xe9 would be negative and print as
  // ffffffe9, which does not fit the four-digit escape.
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

// Reports the library's last error, so call it before another library call can replace that. Part
// of the JSON may already have gone to stdout by then, so a caller must look at the exit status
// before parsing.
[[noreturn]] void fail(const char *what)
{
  fprintf(stderr, "error: %s: %s (code %d)\n", what, kox_errmsg(kox_get_error()),
          static_cast<int>(kox_get_error()));
  exit(1);
}

void print_sections(kox *abfd)
{
  printf("\"sections\":[");
  bool first = true;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    // The strings json_string returns are temporaries that live until the end of the whole printf
    // statement, which keeps their c_str() pointers valid. A section without the relocation flag
    // prints 0 whatever its reloc_count holds.
    printf("%s{\"name\":%s,\"size\":%u,\"vma\":%u,\"lma\":%u,\"filepos\":%lld,"
           "\"align\":%u,\"flags\":%u,\"relocs\":%u}",
           first ? "" : ",", json_string(s->name).c_str(), s->size, s->vma, s->lma,
           static_cast<long long>(s->file_offset), s->alignment_power, s->flags,
           (s->flags & KOX_SEC_HAS_RELOCS) ? s->reloc_count : 0);
    first = false;
  }
  printf("]");
}

// ELF_RECORDS: the symbols were read from an ELF symbol table, so each is
// an ELF symbol record whose size, info and version are printed too.  The
// synthetic symbols are plain symbols and have none of these.
void print_symbol_list(const char *key, kox *abfd, kox_symbol **syms, long count, bool elf_records)
{
  elf_records = elf_records && abfd->target_vector->flavour == kox_flavour_elf;
  // The leading comma relies on the sections array having been printed before any symbol list.
  printf(",\"%s\":[", key);
  for (long i = 0; i < count; ++i) {
    kox_symbol *s = syms[i];
    symbol_info info;
    kox_symbol_info(s, &info);
    const char *secname = s->section ? s->section->name : "";
    printf("%s{\"name\":%s,\"value\":%u,\"absvalue\":%u,\"section\":%s,\"flags\":%u,"
           "\"class\":\"%c\"",
           i ? "," : "", json_string(s->name).c_str(), s->value, info.value,
           json_string(secname).c_str(), s->flags, info.type);
    // The cast below is valid just for symbols this ELF handle made itself, so a symbol with
    // another owner is printed without the extra fields.
    if (elf_records && s->owner == abfd) {
      auto *e = reinterpret_cast<elf_symbol_record *>(s);
      printf(",\"size\":%u,\"info\":%u,\"version\":%u", e->internal_elf_sym.st_size,
             e->internal_elf_sym.st_info, e->version);
    }
    printf("}");
  }
  printf("]");
}

// Every entry starts with a comma because main opens the array with an empty object. Static and
// dynamic relocations can then share one array without tracking which comes first, and a reader
// has to skip element 0. A null symbol prints as an empty name, but sym_ptr_ptr and howto must be
// set.
void print_relocs(const char *key, reloc_entry **relocs, long count, const char *secname)
{
  for (long i = 0; i < count; ++i) {
    reloc_entry *r = relocs[i];
    const kox_symbol *sym = *r->sym_ptr_ptr;
    printf(",{\"kind\":\"%s\",\"section\":%s,\"offset\":%u,\"type\":%s,\"sym\":%s,"
           "\"addend\":%u}",
           key, json_string(secname).c_str(), r->address, json_string(r->howto->name).c_str(),
           json_string(sym ? sym->name : "").c_str(), r->addend);
  }
}

// The version definitions and needs read from a dynamic object.
void print_versions(kox *abfd)
{
  if (abfd->target_vector->flavour != kox_flavour_elf)
    return;
  const elf_file_record *t = elf_tdata(abfd);
  printf(",\"verdefs\":[");
  bool first = true;
  for (uint32_t i = 0; t->verdef != nullptr && i < t->cverdefs; ++i) {
    const Elf_Internal_Verdef &d = t->verdef[i];
    // Slots without an owner are unused indexes and are skipped, which is why the comma depends on
    // a flag and not on i being 0.
    if (d.vd_kox == nullptr)
      continue;
    printf("%s{\"index\":%u,\"name\":%s,\"count\":%u}", first ? "" : ",", d.vd_ndx,
           json_string(d.vd_nodename).c_str(), d.vd_cnt);
    first = false;
  }
  printf("],\"verneeds\":[");
  // One flag spans both loops, since the needs are flattened: a file needing two versions gives
  // two objects with the same "file".
  first = true;
  for (const Elf_Internal_Verneed *n = t->verref; n != nullptr; n = n->vn_nextref) {
    for (const Elf_Internal_Vernaux *a = n->vn_auxptr; a != nullptr; a = a->vna_nextptr) {
      printf("%s{\"file\":%s,\"name\":%s,\"index\":%u}", first ? "" : ",",
             json_string(n->vn_filename).c_str(), json_string(a->vna_nodename).c_str(),
             a->vna_other);
      first = false;
    }
  }
  printf("]");
}

// Takes over the handle and closes it on success; the result is the program's exit status. A
// missing section gets its own message, as fail() would print the library's last error instead.
int dump_relocated(kox *abfd, const char *secname)
{
  kox_section *sec = kox_get_section_by_name(abfd, secname);
  if (sec == nullptr) {
    fprintf(stderr, "error: no section %s\n", secname);
    return 1;
  }
  unsigned char *data = kox_simple_get_relocated_section_contents(abfd, sec, nullptr, nullptr);
  if (data == nullptr)
    fail("relocating section");
  // The length comes from kox_section_read_size, not from the size field that print_sections
  // shows.
  for (kox_size_type i = 0; i < kox_section_read_size(sec); ++i)
    printf("%02x", data[i]);
  printf("\n");
  free(data);
  return kox_close(abfd) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
  const char *target = nullptr;
  const char *relocated = nullptr;
  int i = 1;
  // Options are taken in pairs, as long as something follows the option word. For "--target T
  // FILE" argc is 4: i goes from 1 to 3 and stops on FILE. For "--target T" alone i ends at 3 with
  // argc 3, so the check below fails and the usage is printed; an unknown option followed by more
  // arguments ends there too.
  for (; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--target") == 0)
      target = argv[i + 1];
    else if (strcmp(argv[i], "--relocated") == 0)
      relocated = argv[i + 1];
    else
      break;
  }
  if (i + 1 != argc) {
    fprintf(stderr, "usage: kox-dump [--target NAME] [--relocated SECTION] FILE\n");
    return 2;
  }
  kox_set_error_program_name("kox-dump");
  kox *abfd = kox_openr(argv[i], target);
  if (abfd == nullptr)
    fail("open");
  char **matching = nullptr;
  if (!kox_check_format_matches(abfd, kox_object, &matching)) {
    // The candidate names go out ahead of the error line; the list ends with a null pointer.
    if (kox_get_error() == kox_error_file_ambiguously_recognized && matching != nullptr) {
      fprintf(stderr, "candidates:");
      for (char **m = matching; *m; ++m)
        fprintf(stderr, " %s", *m);
      fprintf(stderr, "\n");
      free(matching);
    }
    fail("format");
  }
  // This leaves before any JSON is printed, so stdout holds nothing but the hex line.
  if (relocated != nullptr)
    return dump_relocated(abfd, relocated);

  printf("{\"format\":%s,\"flags\":%u,\"start\":%u,\"arch\":%s,",
         json_string(abfd->target_vector->name).c_str(), abfd->flags, abfd->start_address,
         json_string(kox_printable_name(abfd)).c_str());
  print_sections(abfd);

  std::vector<kox_symbol *> syms;
  long symsize = kox_get_symtab_upper_bound(abfd);
  if (symsize < 0)
    fail("symbol table size");
  // The bound is in bytes, so 24 bytes with 8-byte pointers give 3 slots, plus one spare. The
  // spare also keeps data() from being null when the bound is 0. The vector must last to the end
  // of main, as the synthetic symbols and relocations below use it.
  syms.resize(static_cast<size_t>(symsize) / sizeof(kox_symbol *) + 1);
  long symcount = kox_canonicalize_symtab(abfd, syms.data());
  if (symcount < 0)
    fail("symbols");
  print_symbol_list("symbols", abfd, syms.data(), symcount, true);

  std::vector<kox_symbol *> dynsyms;
  long dynsymcount = 0;
  long dynsize = kox_get_dynamic_symtab_upper_bound(abfd);
  // A negative bound here is not fatal, unlike the one for the ordinary table: the dynamic,
  // version and synthetic keys are simply left out, and so are the dynamic relocations further
  // down.
  if (dynsize >= 0) {
    dynsyms.resize(static_cast<size_t>(dynsize) / sizeof(kox_symbol *) + 1);
    dynsymcount = kox_canonicalize_dynamic_symtab(abfd, dynsyms.data());
    if (dynsymcount < 0)
      fail("dynamic symbols");
    print_symbol_list("dynsyms", abfd, dynsyms.data(), dynsymcount, true);
    print_versions(abfd);

    kox_symbol *synth = nullptr;
    long nsynth =
        kox_get_synthetic_symtab(abfd, symcount, syms.data(), dynsymcount, dynsyms.data(), &synth);
    if (nsynth < 0)
      fail("synthetic symbols");
    std::vector<kox_symbol *> synthp;
    // The synthetic symbols arrive as one array of records, while the printer wants pointers.
    // These point into that array, so it is freed after printing.
    for (long k = 0; k < nsynth; ++k)
      synthp.push_back(&synth[k]);
    print_symbol_list("synthetic", abfd, synthp.data(), nsynth, false);
    free(synth);
  }

  printf(",\"relocs\":[{}");
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    long relsize = kox_get_reloc_upper_bound(abfd, s);
    if (relsize < 0)
      fail("relocation table size");
    std::vector<reloc_entry *> relocs(static_cast<size_t>(relsize) / sizeof(reloc_entry *) + 1);
    // Static relocations are resolved against the ordinary symbols; the dynamic ones below take
    // dynsyms instead and print an empty section name, as they are read for the whole file.
    long relcount = kox_canonicalize_reloc(abfd, s, relocs.data(), syms.data());
    if (relcount < 0)
      fail("relocations");
    print_relocs("static", relocs.data(), relcount, s->name);
  }
  if (dynsize >= 0) {
    long relsize = kox_get_dynamic_reloc_upper_bound(abfd);
    if (relsize < 0)
      fail("dynamic relocation table size");
    std::vector<reloc_entry *> relocs(static_cast<size_t>(relsize) / sizeof(reloc_entry *) + 1);
    long relcount = kox_canonicalize_dynamic_reloc(abfd, relocs.data(), dynsyms.data());
    if (relcount < 0)
      fail("dynamic relocations");
    print_relocs("dynamic", relocs.data(), relcount, "");
  }
  printf("]}\n");
  // A failed close still makes the exit status 1, though the complete JSON has been printed.
  if (!kox_close(abfd))
    fail("close");
  return 0;
}
