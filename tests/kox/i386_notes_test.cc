// The i386 back end's core-note readers (Linux and FreeBSD layouts, and
// notes of neither that must be refused without harm) and the FreeBSD
// vector's OS/ABI mark on the files it writes.
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-kox.h"
#include "tests/kox/core_builder.h"
#include "tests/kox/kox2_util.h"

namespace {

using coreb::bytes;
using coreb::note;

// Register words 0x100 + i, so that a block read from the wrong place
// shows up as different bytes.
bytes freebsd_prstatus(uint32_t version, uint32_t gregsetsz, int sig, uint32_t pid,
                       size_t size = 96)
{
  // The descriptor starts out zeroed, so the words at offsets 12 and 16, which are not set below,
  // read as 0.
  bytes d(size, 0);
  // Words that would not fit are dropped, so the same builder also makes cut-off notes: with size
  // 12 just the words at 0, 4 and 8 are written, and the signal and pid are absent.
  auto put = [&](size_t at, uint32_t v) {
    if (at + 4 <= d.size())
      elfb::put32(d, at, v);
  };
  put(0, version);
  put(4, static_cast<uint32_t>(size));
  put(8, gregsetsz);
  put(20, static_cast<uint32_t>(sig));
  put(24, pid);
  // The register words fill the descriptor to its end, whatever gregsetsz claims. At the default
  // 96 bytes i runs from 0 to 16, which gives 17 words (68 bytes) holding 0x100 to 0x110; a case
  // can therefore claim 40 or 0x7fffffff bytes over the same data.
  for (size_t i = 0; 28 + 4 * i + 4 <= d.size(); ++i)
    put(28 + 4 * i, 0x100 + static_cast<uint32_t>(i));
  return d;
}

bytes freebsd_prpsinfo(uint32_t version, const std::string &fname, const std::string &args,
                       size_t size = 120)
{
  bytes d(size, 0);
  if (d.size() >= 4)
    elfb::put32(d, 0, version);
  // The name starts at 8 and the arguments at 25, so the name field is 17 bytes wide. A
  // 17-character name fills it with no NUL, and the first argument byte follows directly.
  for (size_t i = 0; i < fname.size() && 8 + i < d.size(); ++i)
    d[8 + i] = static_cast<unsigned char>(fname[i]);
  for (size_t i = 0; i < args.size() && 25 + i < d.size(); ++i)
    d[25 + i] = static_cast<unsigned char>(args[i]);
  return d;
}

// Members are initialised in the order they are declared, and each needs the one before: the file
// must exist before it is opened, and the handle before its format is checked. The destructor
// closes the handle before the temporary file member is destroyed.
struct read_core {
  bytes image;
  elfb::temp_file file;
  kox *abfd;
  bool ok;
  explicit read_core(const bytes &b)
      : image(b), file(b), abfd(kox_openr(file.path(), nullptr)),
        ok(kox_check_format(abfd, kox_core))
  {
  }
  ~read_core() { kox_close(abfd); }
  // The file position of the first note's descriptor, found from the
  // image's own program header and note header.
  file_ptr first_descriptor() const
  {
    // An ELF32 header is 52 bytes and p_offset is 4 bytes into a program header, so this expects
    // the program headers right after the file header, with the note segment first. The note
    // header takes 12 bytes and the name is padded to 4: "CORE" with its NUL is 5 bytes, padded to
    // 8, which puts the descriptor 20 bytes after the note.
    uint32_t note_off = elfb::get32(image, 52 + 4);
    uint32_t namesz = elfb::get32(image, note_off);
    return note_off + 12 + ((namesz + 3) & ~3u);
  }
};

TEST(I386CoreNotes, StatusNotes)
{
  struct {
    const char *what;
    note n;
    bool accepted;
    int signal;
    int pid;
    // Both full layouts hold 68 register bytes: 72 + 68 = 140 lies within the 144-byte Linux
    // descriptor, and 28 + 68 = 96 ends exactly at the end of the FreeBSD one.
    uint32_t reg_at, reg_size; // within the descriptor
  } cases[] = {
      {"linux 144 bytes", {"CORE", 1, coreb::prstatus(11, 101, 0x1000)}, true, 11, 101, 72, 68},
      {"freebsd version 1", {"FreeBSD", 1, freebsd_prstatus(1, 68, 6, 202)}, true, 6, 202, 28, 68},
      {"freebsd short register block",
       {"FreeBSD", 1, freebsd_prstatus(1, 40, 5, 7)},
       true,
       5,
       7,
       28,
       40},
      {"freebsd version 2", {"FreeBSD", 1, freebsd_prstatus(2, 68, 6, 202)}, false, 0, 0, 0, 0},
      {"freebsd block past the descriptor",
       {"FreeBSD", 1, freebsd_prstatus(1, 0x7fffffff, 6, 1)},
       false,
       0,
       0,
       0,
       0},
      {"freebsd descriptor too short",
       {"FreeBSD", 1, freebsd_prstatus(1, 68, 6, 1, 12)},
       false,
       0,
       0,
       0,
       0},
      {"linux wrong size", {"CORE", 1, bytes(140, 0x7)}, false, 0, 0, 0, 0},
      {"FreeBSD name without its NUL",
       {"FreeBSD", 1, freebsd_prstatus(1, 68, 6, 9), 7},
       false,
       0,
       0,
       0,
       0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    coreb::core core;
    core.notes = coreb::notes_of({c.n});
    read_core r(core.build());
    // A refused note must not spoil the core: the file is still recognised, and signal and pid
    // stay 0. Those two are compared before the branch on c.accepted so that refused cases are
    // covered as well.
    ASSERT_TRUE(r.ok) << kox_errmsg(kox_get_error());
    kox_section *reg = kox_get_section_by_name(r.abfd, ".reg");
    EXPECT_EQ(kox_core_file_failing_signal(r.abfd), c.signal);
    EXPECT_EQ(elf_tdata(r.abfd)->core_pid, c.pid);
    if (!c.accepted) {
      EXPECT_EQ(reg, nullptr);
      continue;
    }
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->size, c.reg_size);
    // The expected position comes from the image's own headers, not from anything the reader
    // reports, so a wrong offset cannot agree with itself.
    EXPECT_EQ(reg->file_offset, r.first_descriptor() + c.reg_at);
    // The registers must also be found under a name carrying the pid, ".reg/101" in the Linux
    // case.
    std::string per_thread = ".reg/" + std::to_string(c.pid);
    EXPECT_NE(kox_get_section_by_name(r.abfd, per_thread.c_str()), nullptr);
    bytes got(reg->size);
    ASSERT_TRUE(kox_get_section_contents(r.abfd, reg, got.data(), 0, reg->size));
    EXPECT_EQ(got, bytes(c.n.desc.begin() + c.reg_at, c.n.desc.begin() + c.reg_at + c.reg_size));
  }
}

// Two rules are pinned down here. A single trailing blank is dropped from the command, so "ab  "
// becomes "ab "; and a name that fills its field (16 bytes for Linux, 17 for FreeBSD) must end at
// the field's edge, as no NUL stops it.
TEST(I386CoreNotes, ProcessNotes)
{
  struct {
    const char *what;
    note n;
    const char *program; // null: the note is refused
    const char *command;
  } cases[] = {
      {"linux", {"CORE", 3, coreb::prpsinfo("prog", "./prog -x ")}, "prog", "./prog -x"},
      {"linux one trailing blank", {"CORE", 3, coreb::prpsinfo("p", "ab ")}, "p", "ab"},
      {"linux two trailing blanks", {"CORE", 3, coreb::prpsinfo("p", "ab  ")}, "p", "ab "},
      {"linux full sixteen-byte name",
       {"CORE", 3, coreb::prpsinfo("sixteen-bytes-ab", "x")},
       "sixteen-bytes-ab",
       "x"},
      {"freebsd version 1",
       {"FreeBSD", 3, freebsd_prpsinfo(1, "daemon", "daemon -f ")},
       "daemon",
       "daemon -f"},
      {"freebsd full seventeen-byte name",
       {"FreeBSD", 3, freebsd_prpsinfo(1, "seventeen-bytes-x", "a")},
       "seventeen-bytes-x",
       "a"},
      {"freebsd version 2",
       {"FreeBSD", 3, freebsd_prpsinfo(2, "daemon", "daemon")},
       nullptr,
       nullptr},
      {"freebsd descriptor too short",
       {"FreeBSD", 3, freebsd_prpsinfo(1, "d", "d", 40)},
       nullptr,
       nullptr},
      {"linux wrong size", {"CORE", 3, bytes(120, 'a')}, nullptr, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    coreb::core core;
    core.notes = coreb::notes_of({c.n});
    read_core r(core.build());
    ASSERT_TRUE(r.ok) << kox_errmsg(kox_get_error());
    const char *program = elf_tdata(r.abfd)->core_program;
    const char *command = kox_core_file_failing_command(r.abfd);
    // A refused note must leave both strings null, not empty.
    if (c.program == nullptr) {
      EXPECT_EQ(program, nullptr);
      EXPECT_EQ(command, nullptr);
      continue;
    }
    ASSERT_NE(program, nullptr);
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(program, c.program);
    EXPECT_STREQ(command, c.command);
  }
}

// The FreeBSD vector marks what it writes; the plain one leaves the byte 0.
TEST(I386Vectors, FreeBsdMarksOsAbi)
{
  struct {
    const kox_target *vec;
    unsigned osabi;
  } cases[] = {{&kox_elf32_i386_freebsd_vec, 9}, {&kox_elf32_i386_vec, 0}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.vec->name);
    std::string path = kox2::temp_path(".o");
    kox *obfd = kox_openw(path.c_str(), "elf32-i386");
    ASSERT_NE(obfd, nullptr);
    // Both rows open with the same target name and then swap the vector, before the format is set,
    // so the vector is the one thing that differs between them.
    obfd->target_vector = c.vec;
    ASSERT_TRUE(kox_set_format(obfd, kox_object));
    kox_set_arch_info(obfd, kox_scan_arch("i386"));
    kox_section *data = kox_make_section(obfd, ".data");
    data->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
    data->size = 4;
    ASSERT_TRUE(kox_set_section_contents(obfd, data, "abcd", 0, 4));
    ASSERT_TRUE(kox_close(obfd));
    std::string text = kox2::slurp(path);
    // The text is already in memory, so the file is removed before the checks below, and a failure
    // there leaves nothing behind.
    unlink(path.c_str());
    // The ELF32 header is 52 bytes, so a longer file certainly has byte 7 (EI_OSABI) and byte 18,
    // the low byte of e_machine, where 3 means i386.
    ASSERT_GT(text.size(), 52u);
    EXPECT_EQ(static_cast<unsigned char>(text[7]), c.osabi);
    // The rest of the file is an ordinary i386 object.
    EXPECT_EQ(static_cast<unsigned char>(text[18]), 3u);
  }
}

} // namespace
