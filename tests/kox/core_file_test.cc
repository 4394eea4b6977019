// Core files: ELF cores and their per-thread pseudo-sections, the note
// writers read back through the reader, matching a core with its
// executable, traditional cores, and damaged notes and headers.
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elfcore.h"
#include "tests/kox/core_builder.h"
#include "tests/kox/kox2_util.h"
#include "tests/support/kox-open.h"

namespace {

using coreb::bytes;
using coreb::note;

struct opened {
  elfb::temp_file file;
  kox *abfd;
  bool ok;
  explicit opened(const bytes &b, const char *suffix = "")
      : file(b, suffix), abfd(kox_openr(file.path(), nullptr)), ok(kox_check_format(abfd, kox_core))
  {
  }
  ~opened() { kox_close(abfd); }
  kox_section *sec(const char *name) { return kox_get_section_by_name(abfd, name); }
  bytes contents(const char *name)
  {
    kox_section *s = sec(name);
    if (s == nullptr)
      return {};
    bytes b(s->size);
    if (!kox_get_section_contents(abfd, s, b.data(), 0, s->size))
      return {};
    return b;
  }
};

bytes regs_of(const bytes &prstatus)
{
  return bytes(prstatus.begin() + 72, prstatus.begin() + 140);
}

TEST(ElfCore, ThreadsBecomeRegisterSections)
{
  bytes t1 = coreb::prstatus(11, 101, 0x1000), t2 = coreb::prstatus(6, 102, 0x2000);
  bytes fp(108, 0x5a), xfp(512, 0x33), auxv(48, 0x11);
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, t1},
                             {"CORE", 2, fp},
                             {"LINUX", 0x46e62b7f, xfp},
                             {"CORE", 3, coreb::prpsinfo("prog", "./prog -x ")},
                             {"CORE", 6, auxv},
                             {"CORE", 1, t2}});
  c.loads = {{0x8048000, bytes(64, 0x90)}};
  opened o(c.build());
  ASSERT_TRUE(o.ok) << kox_errmsg(kox_get_error());
  EXPECT_EQ(o.contents(".reg/101"), regs_of(t1));
  EXPECT_EQ(o.contents(".reg/102"), regs_of(t2));
  EXPECT_EQ(o.contents(".reg"), regs_of(t1));
  EXPECT_EQ(o.contents(".reg2"), fp);
  EXPECT_EQ(o.contents(".reg-xfp"), xfp);
  EXPECT_EQ(o.contents(".auxv"), auxv);
  EXPECT_EQ(kox_core_file_failing_signal(o.abfd), 11);
  EXPECT_STREQ(kox_core_file_failing_command(o.abfd), "./prog -x");
  kox_section *load = o.sec("load1");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->vma, 0x8048000u);
}

TEST(ElfCore, NoteNameRules)
{
  struct {
    const char *name;
    note n;
    const char *section;
    bool present;
  } cases[] = {
      {"LINUX counted without its NUL", {"LINUX", 0x46e62b7f, bytes(16, 1), 5}, ".reg-xfp", false},
      {"LINUX with its NUL", {"LINUX", 0x46e62b7f, bytes(16, 1)}, ".reg-xfp", true},
      {"prstatus of the wrong size", {"CORE", 1, bytes(100, 0)}, ".reg", false},
      {"netbsd thread", {"NetBSD-CORE@7", 33, bytes(20, 2)}, ".reg/458752", true},
      {"name longer than fifteen characters",
       {"CORE-NOTE-WITH-A-LONG-NAME", 2, bytes(8, 3)},
       ".reg2",
       true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    coreb::core core;
    core.notes = coreb::notes_of({c.n});
    opened o(core.build());
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.sec(c.section) != nullptr, c.present);
  }
}

// Other systems' notes: QNX status notes name the thread whose registers
// follow; NetBSD process notes carry the signal, pid and command.
TEST(ElfCore, OtherSystemsNotes)
{
  bytes status(16, 0);
  elfb::put32(status, 0, 900); // pid
  elfb::put32(status, 4, 3);   // thread
  elfb::put16(status, 14, 11); // reason: the signal
  bytes procinfo(160, 0);
  elfb::put32(procinfo, 8, 6);
  elfb::put32(procinfo, 80, 4321);
  memcpy(procinfo.data() + 124, "netbsdprog", 10);
  coreb::core c;
  c.notes = coreb::notes_of({{"QNX", 8, status}, {"QNX", 9, bytes(40, 7)}});
  opened q(c.build());
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.contents(".reg/3"), bytes(40, 7));
  EXPECT_EQ(q.contents(".reg"), bytes(40, 7));
  EXPECT_NE(q.sec(".qnx_core_status/3"), nullptr);
  EXPECT_EQ(kox_core_file_failing_signal(q.abfd), 11);

  coreb::core n;
  n.notes = coreb::notes_of({{"NetBSD-CORE", 1, procinfo}});
  opened b(n.build());
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(kox_core_file_failing_signal(b.abfd), 6);
  EXPECT_STREQ(kox_core_file_failing_command(b.abfd), "netbsdprog");
  EXPECT_NE(b.sec(".note.netbsdcore.procinfo/4321"), nullptr);
}

TEST(ElfCore, WrittenNotesReadBack)
{
  std::string path = kox2::temp_path(".x"); // the handle keeps this name
  kox *out = kox_openw(path.c_str(), "elf32-i386");
  ASSERT_TRUE(kox_set_format(out, kox_core));
  bytes gregs(68), fp(108, 7), xfp(512, 9);
  for (size_t i = 0; i < gregs.size(); ++i)
    gregs[i] = static_cast<unsigned char>(i);
  char *buf = nullptr;
  int size = 0;
  buf =
      elfcore_write_prpsinfo(out, buf, &size, "a_program_name_longer", "./a_program_name_longer 1");
  buf = elfcore_write_prstatus(out, buf, &size, 4242, 5, gregs.data());
  int before = size;
  buf = elfcore_write_prfpreg(out, buf, &size, fp.data(), static_cast<int>(fp.size()));
  // "CORE" is 5 bytes with its NUL and padded by 3.
  EXPECT_EQ(size - before, 12 + 8 + 108);
  before = size;
  buf = elfcore_write_prxfpreg(out, buf, &size, xfp.data(), static_cast<int>(xfp.size()));
  EXPECT_EQ(size - before, 12 + 8 + 512);
  before = size;
  buf = elfcore_write_note(out, buf, &size, nullptr, 99, nullptr, 0);
  EXPECT_EQ(size - before, 12);
  ASSERT_NE(buf, nullptr);
  unlink(out->filename);
  kox_close(out);

  coreb::core c;
  c.notes.assign(buf, buf + size);
  free(buf);
  opened o(c.build());
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.contents(".reg/4242"), gregs);
  EXPECT_EQ(o.contents(".reg2"), fp);
  EXPECT_EQ(o.contents(".reg-xfp"), xfp);
  EXPECT_EQ(kox_core_file_failing_signal(o.abfd), 5);
  EXPECT_STREQ(elf_tdata(o.abfd)->core_program, "a_program_name_l");
}

// The recorded program name holds at most 15 characters and a NUL, as the
// kernel writes it: a longer executable name must still match its core.
TEST(ElfCore, MatchesItsExecutable)
{
  struct {
    const char *recorded;
    const char *exec_name;
    bool match;
  } cases[] = {
      {"prog", "prog", true},
      {"prog", "prog2", false},
      {"kox2_crash_thre", "kox2_crash_threads", true},
      {"kox2_crash_thre", "kox2_crash_other", false},
  };
  bytes exe_bytes;
  {
    elfb::builder b;
    b.type = 2;
    b.add({".text", 1, 6, 0x8048000, 0, 0, 16, 0, bytes(16, 0x90)});
    exe_bytes = b.build();
  }
  for (auto &c : cases) {
    SCOPED_TRACE(c.exec_name);
    coreb::core core;
    core.notes = coreb::notes_of({{"CORE", 3, coreb::prpsinfo(c.recorded, "x")}});
    opened o(core.build());
    ASSERT_TRUE(o.ok);
    std::string dir = kox2::temp_path("-e");
    mkdir(dir.c_str(), 0700);
    std::string exe = dir + "/" + c.exec_name;
    FILE *f = fopen(exe.c_str(), "wb");
    fwrite(exe_bytes.data(), 1, exe_bytes.size(), f);
    fclose(f);
    kox *e = koxtest::open_kox(exe);
    ASSERT_NE(e, nullptr) << koxtest::open_error();
    EXPECT_EQ(core_file_matches_executable_p(o.abfd, e), c.match);
    kox_close(e);
    unlink(exe.c_str());
    rmdir(dir.c_str());
  }
}

// Damaged cores: notes that run past their segment end the walk, and
// sizes the file cannot hold are errors, not allocations.
TEST(ElfCore, DamagedCores)
{
  bytes good = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 7, 0)}});
  struct {
    const char *name;
    coreb::core c;
    bool recognised;
    bool has_reg;
  } cases[] = {
      {"descriptor past the segment",
       {coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 7, 0), -1, 0x7fffffff}}), {}},
       true,
       false},
      {"name past the segment",
       {coreb::notes_of({{"CORE", 2, bytes(4, 0), 0x40000000}}), {}},
       true,
       false},
      {"good note then a cut one",
       {[&] {
          bytes b = good;
          bytes cut = coreb::note_bytes({"CORE", 2, bytes(64, 1)});
          b.insert(b.end(), cut.begin(), cut.begin() + 30);
          return b;
        }(),
        {}},
       true,
       true},
      {"segment bigger than the file", {good, {}, 32, 0x7ffffff0}, false, false},
      {"program headers past the file", {good, {}, 32, -1, 60000}, false, false},
      {"program header entry size 40", {good, {}, 40}, false, false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    opened o(c.c.build());
    ASSERT_EQ(o.ok, c.recognised) << kox_errmsg(kox_get_error());
    if (o.ok) {
      EXPECT_EQ(o.sec(".reg") != nullptr, c.has_reg);
    }
  }
}

bytes trad_core(uint32_t dpages, uint32_t spages, size_t file_size, uint32_t u_ar0,
                const char *comm)
{
  bytes b(file_size, 0);
  elfb::put32(b, 46 * 4, dpages);
  elfb::put32(b, 47 * 4, spages);
  elfb::put32(b, 48 * 4, 0x8048000);
  elfb::put32(b, 45 * 4, 1);
  elfb::put32(b, 49 * 4, 0xbfff0000);
  elfb::put32(b, 52 * 4, u_ar0);
  for (size_t i = 0; comm[i] && i < 32; ++i)
    b[55 * 4 + i] = static_cast<unsigned char>(comm[i]);
  return b;
}

TEST(TradCore, SizeRulesAndSections)
{
  struct {
    size_t size;
    bool ok;
  } sizes[] = {{300, false}, {16383, false}, {16384, true}, {20480, true}, {20481, false}};
  for (auto &c : sizes) {
    SCOPED_TRACE(c.size);
    bytes b = c.size < 4096 ? bytes(c.size, 0) : trad_core(2, 1, c.size, 0x10000, "crashed");
    elfb::temp_file f(b);
    kox *abfd = kox_openr(f.path(), "trad-core");
    EXPECT_EQ(kox_check_format(abfd, kox_core), c.ok);
    if (c.ok) {
      kox_section *reg = kox_get_section_by_name(abfd, ".reg");
      ASSERT_NE(reg, nullptr);
      EXPECT_EQ(reg->vma, 0xffff0000u);
      kox_section *data = kox_get_section_by_name(abfd, ".data");
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->vma, 0x8049000u);
      EXPECT_EQ(data->size, 8192u);
      EXPECT_EQ(kox_get_section_by_name(abfd, ".stack")->file_offset, 4096 + 8192);
      EXPECT_STREQ(kox_core_file_failing_command(abfd), "crashed");
    }
    kox_close(abfd);
  }
  elfb::temp_file f(trad_core(0, 0, 4096, 0, ""));
  kox *abfd = koxtest::open_kox(f.path(), kox_core, "trad-core");
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  EXPECT_EQ(kox_core_file_failing_command(abfd), nullptr);
  kox_close(abfd);
}

} // namespace

namespace {

// A core written the way the core-dump command writes one: notes in
// "note0", memory in "load" sections, segments recorded by the caller.
TEST(ElfOutput, CoreWithRecordedSegments)
{
  std::string path = kox2::temp_path(".core");
  kox *obfd = kox_openw(path.c_str(), "elf32-i386");
  ASSERT_TRUE(kox_set_format(obfd, kox_core));
  kox_set_arch_info(obfd, kox_scan_arch("i386"));
  bytes gregs(68, 0x42);
  char *notes = nullptr;
  int size = 0;
  notes = elfcore_write_prstatus(obfd, notes, &size, 321, 6, gregs.data());
  kox_section *note = kox_make_section_anyway(obfd, "note0");
  note->flags = KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY;
  note->size = static_cast<kox_size_type>(size);
  ASSERT_TRUE(kox_record_phdr(obfd, 4, false, 0, false, 0, false, false, 1, &note));
  struct {
    kox_vma vma;
    size_t size;
  } mem[] = {{0x8048000, 0x1800}, {0x804a123, 0x10}, {0xbffff000, 0x1000}};
  std::vector<kox_section *> loads;
  for (auto &m : mem) {
    kox_section *s = kox_make_section_anyway(obfd, "load");
    s->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
    s->vma = s->lma = m.vma;
    s->size = static_cast<kox_size_type>(m.size);
    ASSERT_TRUE(kox_record_phdr(obfd, 1, false, 0, false, 0, false, false, 1, &s));
    loads.push_back(s);
  }
  ASSERT_TRUE(kox_set_section_contents(obfd, note, notes, 0, note->size));
  free(notes);
  for (size_t i = 0; i < loads.size(); ++i) {
    bytes fill(mem[i].size, static_cast<unsigned char>(0x10 + i));
    ASSERT_TRUE(kox_set_section_contents(obfd, loads[i], fill.data(), 0, loads[i]->size));
  }
  ASSERT_TRUE(kox_close(obfd));

  std::string text = kox2::slurp(path);
  opened o(bytes(text.begin(), text.end()));
  unlink(path.c_str());
  ASSERT_TRUE(o.ok) << kox_errmsg(kox_get_error());
  EXPECT_EQ(o.contents(".reg/321"), gregs);
  Elf_Internal_Phdr *ph = elf_tdata(o.abfd)->phdr;
  ASSERT_EQ(elf_tdata(o.abfd)->ehdr.e_phnum, 4u);
  // The notes start right after the program headers, unaligned and taking
  // no memory; every LOAD sits at an offset congruent to its address.
  EXPECT_EQ(ph[0].p_type, 4u);
  EXPECT_EQ(ph[0].p_offset, 52u + 4 * 32);
  EXPECT_EQ(ph[0].p_align, 1u);
  EXPECT_EQ(ph[0].p_memsz, 0u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(ph[i].p_type, 1u);
    EXPECT_EQ(ph[i].p_offset % 0x1000, ph[i].p_vaddr % 0x1000);
    EXPECT_EQ(ph[i].p_filesz, mem[i - 1].size);
    bytes want(mem[i - 1].size, static_cast<unsigned char>(0x10 + i - 1));
    EXPECT_EQ(bytes(text.begin() + ph[i].p_offset, text.begin() + ph[i].p_offset + ph[i].p_filesz),
              want);
  }
}

// An object with symbols: locals before globals, section symbols added,
// values relative to their sections, read back through the library.
TEST(ElfOutput, SymbolTableWritten)
{
  std::string path = kox2::temp_path(".o");
  kox *obfd = kox_openw(path.c_str(), "elf32-i386");
  ASSERT_TRUE(kox_set_format(obfd, kox_object));
  kox_set_arch_info(obfd, kox_scan_arch("i386"));
  kox_section *text = kox_make_section(obfd, ".text");
  text->flags =
      KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS | KOX_SEC_CODE | KOX_SEC_READ_ONLY;
  text->size = 8;
  struct {
    const char *name;
    kox_vma value;
    uint32_t flags;
    kox_section *section;
  } defs[] = {
      {"global_fn", 4, KOX_SYM_GLOBAL | KOX_SYM_FUNCTION, text},
      {"local_label", 2, KOX_SYM_LOCAL, text},
      {"weak_one", 6, KOX_SYM_WEAK, text},
      {"external", 0, 0, &kox_und_section},
      {"absolute", 0x1234, KOX_SYM_GLOBAL, &kox_abs_section},
  };
  std::vector<kox_symbol *> syms;
  for (auto &d : defs) {
    kox_symbol *sym = kox_make_empty_symbol(obfd);
    sym->name = d.name;
    sym->value = d.value;
    sym->flags = d.flags;
    sym->section = d.section;
    syms.push_back(sym);
  }
  syms.push_back(nullptr);
  ASSERT_TRUE(kox_set_symtab(obfd, syms.data(), static_cast<uint32_t>(syms.size() - 1)));
  ASSERT_TRUE(kox_set_section_contents(obfd, text, "\x90\x90\x90\x90\xc3\x90\x90\xc3", 0, 8));
  ASSERT_TRUE(kox_close(obfd));

  std::string data = kox2::slurp(path);
  elfb::temp_file f(bytes(data.begin(), data.end()));
  unlink(path.c_str());
  kox *abfd = koxtest::open_kox(f.path());
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  std::vector<kox_symbol *> back(
      static_cast<size_t>(kox_get_symtab_upper_bound(abfd)) / sizeof(kox_symbol *) + 1);
  long n = kox_canonicalize_symtab(abfd, back.data());
  std::vector<std::string> got;
  for (long i = 0; i < n; ++i) {
    kox_symbol *s = back[static_cast<size_t>(i)];
    char line[128];
    snprintf(line, sizeof line, "%s %c %#x", (s->flags & KOX_SYM_SECTION) ? "[section]" : s->name,
             kox_decode_symclass(s), s->value);
    got.push_back(line);
  }
  // The local, the section symbol added for .text, then the globals.
  std::vector<std::string> want = {"local_label t 0x2", "[section] t 0", "global_fn T 0x4",
                                   "weak_one W 0x6",    "external U 0",  "absolute A 0x1234"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(elf_tdata(abfd)->symtab_hdr.sh_info, 3u);
  kox_close(abfd);
}

} // namespace

#include "kox/elf-print.h"

namespace {

// The program-header rewriter on a core: overlapping LOAD headers become
// one request, a LOAD none of whose sections is copied stays as an empty
// request with a warning, and the note segment keeps its notes.
TEST(ElfCopy, ProgramHeadersRewritten)
{
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 5, 0)}});
  c.loads = {{0x1000, bytes(0x200, 1)}, {0x1100, bytes(0x200, 2)}, {0x8000, {}}};
  opened in(c.build());
  ASSERT_TRUE(in.ok);
  std::string path = kox2::temp_path(".core");
  kox *out = kox_openw(path.c_str(), "elf32-i386");
  ASSERT_TRUE(kox_set_format(out, kox_core));
  for (kox_section *s = in.abfd->sections; s != nullptr; s = s->next) {
    if (s->vma == 0x8000)
      continue; // left out of the copy
    kox_section *o = kox_make_section_anyway(out, s->name);
    o->flags = s->flags;
    o->vma = s->vma;
    o->lma = s->lma;
    o->size = s->size;
    s->output_section = o;
  }
  kox2::captured_messages cap;
  ASSERT_TRUE(_kox_elf_copy_private_header_data(in.abfd, out));
  std::vector<std::pair<uint32_t, uint32_t>> got; // type, section count
  for (elf_segment_request *m = elf_tdata(out)->segment_requests; m != nullptr; m = m->next)
    got.push_back({m->p_type, m->count});
  // "note0" and the ".reg/5" and ".reg" notes inside it; both overlapping
  // loads; nothing.
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 3}, {1, 2}, {1, 0}}));
  EXPECT_NE(kox2::messages.find("Empty loadable segment"), std::string::npos) << kox2::messages;
  kox_close_all_done(out);
  unlink(path.c_str());
}

} // namespace
