// Test driver for the oracle comparisons: prints what the object-file
// library reads from a file in a plain line format the comparison scripts
// parse.
//
//   kox-probe sections [--target T] FILE       core facts and sections
//   kox-probe contents [--target T] FILE SEC   hex of one section
//   kox-probe lines FILE ADDR...               file, function, line per address
//   kox-probe armap FILE                       map entries and members
//   kox-probe convert IN INTARGET OUT OUTTARGET  copies loaded sections
//   kox-probe mkar OUT MEMBER...               writes an archive with a map
//   kox-probe private FILE                     program headers, dynamic section, versions
//   kox-probe needed FILE                      libraries a dynamic object needs
//   kox-probe ehhdr OUT OBJECT...              the .eh_frame_hdr of a link of the objects' frames
//   kox-probe copyexec IN OUT                  copies IN's loaded sections into a new
//                                               executable laid out by the library
//   kox-probe rewritecore IN OUT               writes IN's threads and memory as a
//                                               new core through the note writers
//   kox-probe mkmany OUT COUNT VECTOR          writes a relocatable file of COUNT
//                                               sections ".s<i>", each holding a global
//                                               "sym<i>", through the vector "i386" or
//                                               "freebsd"
//
// Exit status 1 with "error: <message>" on stderr when the library fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kox/archive.h"
#include "kox/elf-print.h"
#include "kox/elfcore.h"
#include "kox/kox.h"
#include "tests/kox-link/link_harness.h"

namespace {

// Leaves through exit(1), so callers need no path for going on after a failure. The attribute is
// what lets open_any end on a call to this without returning a value. The text after the second
// colon is the library's current error at the time of the call, so call it before anything that
// could change that error.
[[noreturn]] void fail(const char *what)
{
  fprintf(stderr, "error: %s: %s\n", what, kox_errmsg(kox_get_error()));
  exit(1);
}

// Never returns null: a file that can't be opened, or that is no archive, object or core, ends the
// program. The command using it must therefore be ready for any of the three formats.
kox *open_any(const char *file, const char *target)
{
  // The word "default" stands for no target at all, so a script can fill a target position, such
  // as INTARGET of convert, without naming one. Output targets don't pass through here.
  if (target != nullptr && strcmp(target, "default") == 0)
    target = nullptr;
  kox *abfd = kox_openr(file, target);
  if (abfd == nullptr)
    fail("open");
  // The checks run in this order and stop at the first that succeeds, which leaves abfd set to
  // that format.
  if (kox_check_format(abfd, kox_archive) || kox_check_format(abfd, kox_object) ||
      kox_check_format(abfd, kox_core))
    return abfd;
  fail("format");
}

int cmd_sections(const char *file, const char *target)
{
  kox *abfd = open_any(file, target);
  printf("target %s\nformat %s\nstart %#x\n", abfd->target_vector->name,
         kox_format_string(abfd->format), abfd->start_address);
  // The signal and command lines appear for cores alone. A core without a recorded command still
  // gets its line, with nothing after the word, so the line count stays fixed for the parser.
  if (abfd->format == kox_core) {
    const char *cmd = kox_core_file_failing_command(abfd);
    printf("signal %d\ncommand %s\n", kox_core_file_failing_signal(abfd), cmd ? cmd : "");
  }
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    printf("section %s size=%#x vma=%#x filepos=%#llx flags=%#x\n", s->name, s->size, s->vma,
           static_cast<long long>(s->file_offset), s->flags);
  // Archives and cores get no symbol lines. For the rest, an upper bound of zero or below is not
  // an error here: the listing just ends after the sections.
  if (abfd->format != kox_core && abfd->format != kox_archive) {
    long n = kox_get_symtab_upper_bound(abfd);
    if (n > 0) {
      // The bound counts bytes, not symbols, hence the division. With 8-byte pointers a bound of
      // 24 gives 3 slots, and the extra one keeps the vector from ever being empty.
      std::vector<kox_symbol *> syms(static_cast<size_t>(n) / sizeof(kox_symbol *) + 1);
      // A negative count from a failed read makes the loop below run zero times.
      long c = kox_canonicalize_symtab(abfd, syms.data());
      for (long i = 0; i < c; ++i) {
        kox_symbol *s = syms[static_cast<size_t>(i)];
        printf("symbol %s value=%#x section=%s\n", s->name, s->value,
               s->section ? s->section->name : "");
      }
    }
  }
  kox_close(abfd);
  return 0;
}

int cmd_contents(const char *file, const char *target, const char *secname)
{
  kox *abfd = open_any(file, target);
  kox_section *s = kox_get_section_by_name(abfd, secname);
  if (s == nullptr)
    fail("no such section");
  std::vector<unsigned char> buf(s->size);
  if (!kox_get_section_contents(abfd, s, buf.data(), 0, s->size))
    fail("contents");
  // Two digits per byte with no separators, so a section of 4 bytes prints 8 characters and an
  // empty one prints a bare newline.
  for (unsigned char c : buf)
    printf("%02x", c);
  printf("\n");
  kox_close(abfd);
  return 0;
}

// Prints exactly one line per address, in the order given, even when nothing is found, so a script
// can pair its output with its arguments.
int cmd_lines(const char *file, int n, char **addrs)
{
  kox *abfd = open_any(file, nullptr);
  long storage = kox_get_symtab_upper_bound(abfd);
  // A file without symbols still gets one slot, so that syms.data() is a usable pointer for the
  // line lookup below. That slot is null because the vector clears its elements.
  std::vector<kox_symbol *> syms(
      storage > 0 ? static_cast<size_t>(storage) / sizeof(kox_symbol *) + 1 : 1);
  if (storage > 0 && kox_canonicalize_symtab(abfd, syms.data()) < 0)
    fail("symbols");
  for (int i = 0; i < n; ++i) {
    // Base 0 lets the prefix choose the radix: 0x10 is 16, 010 is 8 and 10 is 10.
    kox_vma addr = static_cast<kox_vma>(strtoul(addrs[i], nullptr, 0));
    kox_section *sec = nullptr;
    // The end of a section is exclusive: with vma 0x1000 and size 0x20, 0x101f matches and 0x1020
    // does not. The loop has no break, so if sections overlap the last one in the list wins.
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
      if ((s->flags & KOX_SEC_ALLOCATED) && addr >= s->vma && addr < s->vma + s->size)
        sec = s;
    const char *fname = nullptr, *func = nullptr;
    unsigned line = 0;
    // The lookup wants an offset within the section, not an address, hence the subtraction. The
    // section is tested first, since without one there is nothing to subtract from.
    if (sec != nullptr &&
        kox_find_nearest_line(abfd, sec, syms.data(), addr - sec->vma, &fname, &func, &line))
      printf("%#x %s %s %u\n", addr, fname ? fname : "??", func ? func : "??", line);
    else
      printf("%#x ?? ?? 0\n", addr);
  }
  kox_close(abfd);
  return 0;
}

int cmd_armap(const char *file)
{
  // Opens the file directly instead of through open_any, because an object or a core has to be
  // refused here.
  kox *abfd = kox_openr(file, nullptr);
  if (abfd == nullptr || !kox_check_format(abfd, kox_archive))
    fail("archive");
  if (abfd->has_symbol_map) {
    map_symbol *e;
    // The walk starts from -1 and each call gets the index returned before it; a negative index
    // ends it. A member that defines several symbols is printed once for each of them.
    for (long i = kox_get_next_mapent(abfd, -1, &e); i >= 0; i = kox_get_next_mapent(abfd, i, &e)) {
      kox *m = _kox_get_elt_at_filepos(abfd, e->file_offset);
      printf("map %s %s\n", e->name, m ? m->filename : "??");
    }
  }
  for (kox *m = kox_openr_next_archived_file(abfd, nullptr); m != nullptr;
       m = kox_openr_next_archived_file(abfd, m))
    printf("member %s %u\n", m->filename, kox_member_header(m)->data_size);
  // A null member ends the loop both at the end of the archive and on a damaged one. Only the
  // error code tells the two apart, so it must be read before another library call can replace it.
  if (kox_get_error() != kox_error_no_more_archived_files)
    fail("members");
  kox_close(abfd);
  return 0;
}

int cmd_convert(const char *in, const char *intarget, const char *out, const char *outtarget)
{
  kox *ibfd = open_any(in, intarget);
  kox *obfd = kox_openw(out, outtarget);
  if (obfd == nullptr || !kox_set_format(obfd, kox_object))
    fail("output");
  // Copying takes two passes. All output sections get their flags, addresses and sizes first, so
  // the writer has the complete list before the first bytes arrive in the second pass.
  std::vector<std::pair<kox_section *, kox_section *>> pairs;
  for (kox_section *s = ibfd->sections; s != nullptr; s = s->next) {
    // Both flags are required: a section such as .bss, which occupies memory but has no bytes in
    // the file, is left out.
    if ((s->flags & KOX_SEC_LOADED) == 0 || (s->flags & KOX_SEC_HAS_CONTENTS) == 0)
      continue;
    kox_section *o = kox_make_section(obfd, s->name);
    if (o == nullptr)
      fail("section");
    // The flags are set afresh and not copied, so read-only and code markings don't carry over to
    // the output.
    o->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
    o->vma = s->vma;
    // A load address of zero is taken as not given and replaced by the vma: lma 0 with vma 0x8000
    // becomes 0x8000.
    o->lma = s->lma ? s->lma : s->vma;
    o->size = s->size;
    pairs.push_back({s, o});
  }
  kox_set_start_address(obfd, ibfd->start_address);
  for (auto &[s, o] : pairs) {
    std::vector<unsigned char> buf(s->size);
    if (!kox_get_section_contents(ibfd, s, buf.data(), 0, s->size) ||
        !kox_set_section_contents(obfd, o, buf.data(), 0, s->size))
      fail("copy");
  }
  // Closing an output writes what is still pending, so its result counts as part of the
  // conversion. The input was only read, and its close is not checked.
  if (!kox_close(obfd))
    fail("close");
  kox_close(ibfd);
  return 0;
}

// Chains the members in argument order: the first becomes the archive's head and each later one
// hangs on the next_member of the one before. With no members the head is never set. The members
// are still open when the archive is closed.
int cmd_mkar(const char *out, int n, char **members)
{
  kox *arch = kox_openw(out, "elf32-i386");
  if (arch == nullptr || !kox_set_format(arch, kox_archive))
    fail("output");
  arch->has_symbol_map = true;
  kox *prev = nullptr;
  for (int i = 0; i < n; ++i) {
    kox *m = kox_openr(members[i], nullptr);
    if (m == nullptr)
      fail("member");
    if (prev == nullptr)
      kox_set_archive_head(arch, m);
    else
      prev->next_member = m;
    prev = m;
  }
  if (!kox_close(arch))
    fail("close");
  return 0;
}

// Reads a whole section or ends the program, so callers use the result unchecked. An empty section
// gives an empty vector without asking the library for anything.
std::vector<unsigned char> section_bytes(kox *abfd, kox_section *s)
{
  std::vector<unsigned char> buf(s->size);
  if (s->size && !kox_get_section_contents(abfd, s, buf.data(), 0, s->size))
    fail("contents");
  return buf;
}

// Works in a fixed order: the notes are gathered in memory, then the note section and the load
// sections are made and given their segments, and contents are written last. The size of the note
// section is known only once the last note has been added.
int cmd_rewritecore(const char *in, const char *out)
{
  kox *core = kox_openr(in, nullptr);
  if (core == nullptr || !kox_check_format(core, kox_core))
    fail("core");
  kox *obfd = kox_openw(out, "elf32-i386");
  if (obfd == nullptr || !kox_set_format(obfd, kox_core))
    fail("output");
  kox_set_arch_info(obfd, kox_get_arch_info(core));
  char *notes = nullptr;
  int size = 0;
  const char *cmd = kox_core_file_failing_command(core);
  std::string prog = cmd ? cmd : "";
  // Reduces the command line to the bare program name. "/bin/ls /tmp" becomes "/bin/ls" and then
  // "ls"; cutting at the last slash first would give "tmp". Without a space or a slash the text
  // passes through whole, since npos keeps everything and npos + 1 wraps to 0.
  prog = prog.substr(0, prog.find(' '));
  prog = prog.substr(prog.rfind('/') + 1);
  // Each note writer takes the buffer and its size so far and returns the buffer to use from then
  // on, so notes must be reassigned at every call. The last value is the one freed below.
  notes = elfcore_write_prpsinfo(obfd, notes, &size, prog.c_str(), cmd ? cmd : "");
  int sig = kox_core_file_failing_signal(core);
  for (kox_section *s = core->sections; s != nullptr; s = s->next) {
    // The slash matters: a plain ".reg" section does not match, so only sections that carry a
    // thread number give a status note. The number follows the five-character prefix, so
    // ".reg/1234" yields 1234.
    if (strncmp(s->name, ".reg/", 5) != 0)
      continue;
    long pid = strtol(s->name + 5, nullptr, 10);
    auto regs = section_bytes(core, s);
    // The status writer gets a bare pointer with no length, so the size has to be checked before
    // the call.
    if (regs.size() != 68)
      fail("register size");
    notes = elfcore_write_prstatus(obfd, notes, &size, pid, sig, regs.data());
  }
  // This and the two blocks below copy a note only if the input has the section. They run once
  // each, not once per thread.
  if (kox_section *s = kox_get_section_by_name(core, ".reg2")) {
    auto b = section_bytes(core, s);
    notes = elfcore_write_prfpreg(obfd, notes, &size, b.data(), static_cast<int>(b.size()));
  }
  if (kox_section *s = kox_get_section_by_name(core, ".reg-xfp")) {
    auto b = section_bytes(core, s);
    notes = elfcore_write_prxfpreg(obfd, notes, &size, b.data(), static_cast<int>(b.size()));
  }
  if (kox_section *s = kox_get_section_by_name(core, ".auxv")) {
    auto b = section_bytes(core, s);
    notes = elfcore_write_note(obfd, notes, &size, "CORE", 6, b.data(), static_cast<int>(b.size()));
  }
  if (notes == nullptr)
    fail("notes");
  kox_section *note_sec = kox_make_section_anyway(obfd, "note0");
  note_sec->flags = KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY;
  note_sec->size = static_cast<kox_size_type>(size);
  if (!kox_record_phdr(obfd, 4, false, 0, false, 0, false, false, 1, &note_sec))
    fail("note segment");
  std::vector<std::pair<kox_section *, kox_section *>> loads;
  for (kox_section *s = core->sections; s != nullptr; s = s->next) {
    if (strncmp(s->name, "load", 4) != 0)
      continue;
    kox_section *o = kox_make_section_anyway(obfd, "load");
    o->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | (s->flags & (KOX_SEC_READ_ONLY | KOX_SEC_CODE));
    // An empty section keeps its segment and address but claims no contents, and the writing loop
    // below skips it for the same reason.
    if (s->size != 0)
      o->flags |= KOX_SEC_HAS_CONTENTS;
    o->vma = o->lma = s->vma;
    o->size = s->size;
    // A power of two: 12 asks for an alignment of 4096 bytes.
    o->alignment_power = 12;
    if (!kox_record_phdr(obfd, 1, false, 0, false, 0, false, false, 1, &o))
      fail("load segment");
    loads.push_back({s, o});
  }
  if (!kox_set_section_contents(obfd, note_sec, notes, 0, note_sec->size))
    fail("write notes");
  free(notes);
  for (auto &[s, o] : loads) {
    if (o->size == 0)
      continue;
    auto b = section_bytes(core, s);
    if (!kox_set_section_contents(obfd, o, b.data(), 0, o->size))
      fail("write load");
  }
  if (!kox_close(obfd))
    fail("close");
  kox_close(core);
  return 0;
}

} // namespace

// Section i is four bytes long and holds the number i in the host's byte order. Its symbol lies i
// % 4 bytes into it, so "sym5" has the value 1 in ".s5". A count of zero makes a file with
// neither.
int cmd_mkmany(const char *out, const char *count_text, const char *vector)
{
  long count = strtol(count_text, nullptr, 10);
  if (count < 0)
    fail("count");
  kox *obfd = kox_openw(out, "elf32-i386");
  if (obfd == nullptr)
    fail("open");
  // The vector is exchanged before the format is set, so that the format's set-up already runs
  // with the chosen one. Any word other than "freebsd" keeps the vector kox_openw picked.
  if (strcmp(vector, "freebsd") == 0)
    obfd->target_vector = &kox_elf32_i386_freebsd_vec;
  if (!kox_set_format(obfd, kox_object))
    fail("format");
  kox_set_arch_info(obfd, kox_scan_arch("i386"));
  std::vector<kox_section *> secs;
  std::vector<std::string> names;
  // Two names are added per section, and symbols keep pointers into these strings. The reservation
  // stops the vector from growing, which would move short strings and leave those pointers
  // dangling.
  names.reserve(static_cast<size_t>(count) * 2);
  std::vector<kox_symbol *> syms;
  for (long i = 0; i < count; ++i) {
    names.push_back(".s" + std::to_string(i));
    kox_section *s = kox_make_section(obfd, names.back().c_str());
    if (s == nullptr)
      fail("section");
    s->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
    s->size = 4;
    secs.push_back(s);
    names.push_back("sym" + std::to_string(i));
    kox_symbol *sym = kox_make_empty_symbol(obfd);
    sym->name = names.back().c_str();
    sym->value = static_cast<kox_vma>(i % 4);
    sym->flags = KOX_SYM_GLOBAL;
    sym->section = s;
    syms.push_back(sym);
  }
  // The table ends with a null that the count leaves out: three symbols make four entries, and 3
  // is passed.
  syms.push_back(nullptr);
  if (!kox_set_symtab(obfd, syms.data(), static_cast<uint32_t>(syms.size() - 1)))
    fail("symbols");
  for (long i = 0; i < count; ++i) {
    uint32_t word = static_cast<uint32_t>(i);
    if (!kox_set_section_contents(obfd, secs[static_cast<size_t>(i)], &word, 0, 4))
      fail("contents");
  }
  if (!kox_close(obfd))
    fail("close");
  return 0;
}

int main(int argc, char **argv)
{
  // Status 2 means wrong usage, as does the return at the end for an unknown command or too few
  // arguments. Failures of the library give 1.
  if (argc < 3)
    return 2;
  std::string cmd = argv[1];
  const char *target = nullptr;
  int i = 2;
  // The option is recognised only directly after the command. From here on i is the index of the
  // first real argument, whether or not a target was given.
  if (i + 1 < argc && strcmp(argv[i], "--target") == 0) {
    target = argv[i + 1];
    i += 2;
  }
  if (cmd == "mkmany" && i + 2 < argc)
    return cmd_mkmany(argv[i], argv[i + 1], argv[i + 2]);
  if (cmd == "sections")
    return cmd_sections(argv[i], target);
  if (cmd == "contents" && i + 1 < argc)
    return cmd_contents(argv[i], target, argv[i + 1]);
  // The count is what remains after the file: "lines f 0x10 0x20" has argc 5 and i 2, which gives
  // 2 addresses starting at argv[3].
  if (cmd == "lines")
    return cmd_lines(argv[i], argc - i - 1, argv + i + 1);
  if (cmd == "armap")
    return cmd_armap(argv[i]);
  if (cmd == "convert" && i + 3 < argc)
    return cmd_convert(argv[i], argv[i + 1], argv[i + 2], argv[i + 3]);
  if (cmd == "private") {
    kox *abfd = open_any(argv[i], target);
    if (!KOX_SEND(abfd, print_private_kox_data, (abfd, stdout)))
      fail("private data");
    kox_close(abfd);
    return 0;
  }
  if (cmd == "needed") {
    kox *abfd = open_any(argv[i], target);
    kox_link_needed_list *list;
    if (!kox_elf_get_kox_needed_list(abfd, &list))
      fail("needed");
    for (; list != nullptr; list = list->next)
      printf("needed %s\n", list->name);
    kox_close(abfd);
    return 0;
  }
  if (cmd == "ehhdr" && i + 1 < argc) {
    // The objects' frames linked through the frame editor into OUT, which
    // is left for the caller to read.
    koxlink::harness h(argv[i]);
    h.keep_output = true;
    for (int k = i + 1; k < argc; ++k)
      if (!h.add_input(argv[k]))
        fail("input");
    // The steps depend on this order: inputs are added before set-up, frames are discarded before
    // the link is finished, and only a finished output can be read back.
    if (!h.setup())
      fail("link set-up");
    kox_elf_discard_info(h.out, &h.info);
    if (!h.finish())
      fail("eh_frame_hdr");
    koxlink::bytes hdr;
    kox_vma hdr_vma;
    if (!h.read_output(".eh_frame_hdr", &hdr, &hdr_vma))
      fail("no .eh_frame_hdr");
    printf("built ");
    for (unsigned char c : hdr)
      printf("%02x", c);
    printf("\nhdr_vma %#x\n", hdr_vma);
    return 0;
  }
  if (cmd == "copyexec" && i + 1 < argc) {
    kox *ibfd = open_any(argv[i], target);
    kox *obfd = kox_openw(argv[i + 1], "elf32-i386");
    if (obfd == nullptr || !kox_set_format(obfd, kox_object))
      fail("output");
    kox_set_arch_info(obfd, kox_get_arch_info(ibfd));
    obfd->flags |= ibfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT | KOX_DEMAND_PAGED);
    // An input that is neither executable nor dynamic counts as relocatable, which decides below
    // whether unallocated sections are kept.
    const bool relocatable = (ibfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) == 0;
    kox_set_start_address(obfd, ibfd->start_address);
    std::vector<std::pair<kox_section *, kox_section *>> pairs;
    for (kox_section *s = ibfd->sections; s != nullptr; s = s->next) {
      // Allocated sections are always copied, even without contents. An unallocated one with
      // contents, such as .comment, is copied from a relocatable file and dropped from an
      // executable.
      if ((s->flags & KOX_SEC_ALLOCATED) == 0 &&
          !(relocatable && (s->flags & KOX_SEC_HAS_CONTENTS)))
        continue;
      kox_section *o = kox_make_section_anyway(obfd, s->name);
      // The relocation flag is cleared here and set again further down, once relocations have
      // really been attached to the output section.
      o->flags = s->flags & ~KOX_SEC_HAS_RELOCS;
      o->vma = s->vma;
      o->lma = s->lma;
      o->size = s->size;
      o->alignment_power = s->alignment_power;
      KOX_SEND(ibfd, copy_private_section_data, (ibfd, s, obfd, o));
      // This link doubles as a mark: the symbol and relocation steps below take a null
      // output_section to mean that the section was dropped.
      s->output_section = o;
      pairs.push_back({s, o});
    }
    if (!KOX_SEND(ibfd, copy_private_header_data, (ibfd, obfd)))
      fail("program headers");
    // The symbols follow their sections.
    long need = kox_get_symtab_upper_bound(ibfd);
    std::vector<kox_symbol *> isyms(need > 0 ? static_cast<size_t>(need) / sizeof(kox_symbol *) + 1
                                             : 1);
    long nsyms = need > 0 ? kox_canonicalize_symtab(ibfd, isyms.data()) : 0;
    std::vector<kox_symbol *> osyms;
    for (long k = 0; k < nsyms; ++k) {
      kox_symbol *is = isyms[static_cast<size_t>(k)];
      kox_section *sec = is->section;
      // Only sections that belong to the input are mapped. Those with another owner, such as the
      // library's shared undefined section, go into the output symbol unchanged.
      if (sec != nullptr && sec->owner == ibfd) {
        if (sec->output_section == nullptr)
          continue;
        sec = sec->output_section;
      }
      kox_symbol *os = kox_make_empty_symbol(obfd);
      os->name = is->name;
      os->value = is->value;
      os->flags = is->flags;
      os->section = sec;
      KOX_SEND(ibfd, copy_private_symbol_data, (ibfd, is, obfd, os));
      osyms.push_back(os);
    }
    osyms.push_back(nullptr);
    if (osyms.size() > 1)
      kox_set_symtab(obfd, osyms.data(), static_cast<uint32_t>(osyms.size() - 1));
    // Relocations of a relocatable input follow, their symbols mapped to
    // the output's.
    std::vector<kox_symbol **> in_to_out(static_cast<size_t>(nsyms > 0 ? nsyms : 0));
    {
      size_t o = 0;
      for (long k = 0; k < nsyms; ++k) {
        kox_symbol *is = isyms[static_cast<size_t>(k)];
        kox_section *sec = is->section;
        // Must be the same test as in the copying loop above, or o drifts out of step. If the
        // second of three symbols was dropped, the entries are &osyms[0], null and &osyms[1].
        if (sec != nullptr && sec->owner == ibfd && sec->output_section == nullptr)
          continue;
        in_to_out[static_cast<size_t>(k)] = &osyms[o++];
      }
    }
    for (auto &[s, o] : pairs) {
      long rsize = kox_get_reloc_upper_bound(ibfd, s);
      if (rsize <= 0 || (s->flags & KOX_SEC_HAS_RELOCS) == 0)
        continue;
      auto **rels = static_cast<reloc_entry **>(malloc(static_cast<size_t>(rsize)));
      long nrel = kox_canonicalize_reloc(ibfd, s, rels, isyms.data());
      if (nrel < 0)
        fail("relocations");
      auto **out_rels =
          static_cast<reloc_entry **>(calloc(static_cast<size_t>(nrel) + 1, sizeof(reloc_entry *)));
      for (long k = 0; k < nrel; ++k) {
        // Each entry is copied by value before its symbol pointer is changed, so the input's own
        // relocation stays as it was.
        auto *r = static_cast<reloc_entry *>(malloc(sizeof(reloc_entry)));
        *r = *rels[k];
        kox_symbol *target_sym = *rels[k]->sym_ptr_ptr;
        r->sym_ptr_ptr = nullptr;
        // Symbols are matched by pointer, not by name, so two local symbols of the same name are
        // not confused. The scan covers the whole table for each relocation, which is slow for
        // large inputs.
        for (long j = 0; j < nsyms; ++j)
          if (isyms[static_cast<size_t>(j)] == target_sym && in_to_out[static_cast<size_t>(j)])
            r->sym_ptr_ptr = in_to_out[static_cast<size_t>(j)];
        // A symbol that isn't in the table, such as a section's own symbol, is replaced by the
        // symbol of the matching output section.
        if (r->sym_ptr_ptr == nullptr && target_sym->section != nullptr &&
            target_sym->section->output_section != nullptr)
          r->sym_ptr_ptr = &target_sym->section->output_section->symbol;
        if (r->sym_ptr_ptr == nullptr)
          r->sym_ptr_ptr = &target_sym; // absolute or undefined without an entry
        out_rels[k] = r;
      }
      kox_set_reloc(obfd, o, out_rels, static_cast<uint32_t>(nrel));
      o->flags |= KOX_SEC_HAS_RELOCS;
      free(rels);
    }
    // Contents come last, when sections, symbols and relocations have all been handed to the
    // output.
    for (auto &[s, o] : pairs)
      if (s->flags & KOX_SEC_HAS_CONTENTS) {
        auto b = section_bytes(ibfd, s);
        if (!kox_set_section_contents(obfd, o, b.data(), 0, o->size))
          fail("copy");
      }
    if (!kox_close(obfd))
      fail("close");
    kox_close(ibfd);
    return 0;
  }
  if (cmd == "rewritecore" && i + 1 < argc)
    return cmd_rewritecore(argv[i], argv[i + 1]);
  if (cmd == "mkar")
    return cmd_mkar(argv[i], argc - i - 1, argv + i + 1);
  return 2;
}
