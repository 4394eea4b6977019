// The core dump writer over a scripted target: the segments and their
// program headers, contents copied in bounded pieces (unreadable bytes as
// zeros), segments without permissions skipped, an existing file kept
// unless -f is given, and no file left behind when writing fails.

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/targets/native/gcore.h"
#include "tests/i386/i386-fixture.h"

namespace {

// Each test describes a target through the shared segments list and the notes_wanted flag, which
// callbacks installed by the fixture report to the core writer. gcore() then runs the command and
// hands back its error text, and the resulting file is read from a temporary directory made for
// that test. The callbacks are plain function pointers, so what they report has to live at
// namespace scope. TearDown empties that shared state, and a test therefore sets up its own
// segments.
struct segment {
  CORE_ADDR addr;
  unsigned long size;
  int r, w, x;
};
std::vector<segment> segments;
bool notes_wanted = false;

// Walks the list in order. A nonzero result from func ends the walk at once and becomes the
// result; 0 means every segment was reported.
int report_segments(find_memory_region_ftype *func, void *data)
{
  for (const segment &s : segments)
    if (int r = func(s.addr, s.size, s.r, s.w, s.x, data))
      return r;
  return 0;
}

class GcoreTest : public I386Test {
 protected:
  void SetUp() override
  {
    I386Test::SetUp();
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/kiv-gcore-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    push_test_target();
    // The target comes off the stack while its hooks change and goes back on afterwards, so it is
    // pushed with the hooks already in place.
    unpush_target(&test_target_ops);
    test_target_ops.to_find_memory_regions = report_segments;
    // The size counts the closing zero: nine letters plus one give 10, the p_filesz expected
    // later. The buffer is static because its address outlives the call.
    test_target_ops.to_make_corefile_notes = [](kox *, int *size) {
      static char notes[] = "NOTEBYTES";
      *size = notes_wanted ? sizeof notes : 0;
      return notes_wanted ? notes : (char *)nullptr;
    };
    push_target(&test_target_ops);
    saved_chunk_ = gcore_chunk_size;
  }
  void TearDown() override
  {
    gcore_chunk_size = saved_chunk_;
    test_target_ops.to_find_memory_regions = nullptr;
    test_target_ops.to_make_corefile_notes = nullptr;
    notes_wanted = false;
    segments.clear();
    EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    I386Test::TearDown();
  }
  // The command takes a writable char pointer, hence the copy. An empty result means that no error
  // was raised.
  std::string gcore(const std::string &args)
  {
    std::string copy = args;
    return error_of([&] { gcore_command(copy.data(), 0); });
  }
  static std::vector<unsigned char> slurp(const std::string &path)
  {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
  }
  // ls -A lists dot files too, so a leftover hidden temporary file would show up.
  std::vector<std::string> dir_entries()
  {
    std::string cmd = "ls -A '" + dir_ + "'";
    std::vector<std::string> names;
    FILE *p = popen(cmd.c_str(), "r");
    char line[512];
    while (fgets(line, sizeof line, p)) {
      std::string s = line;
      // fgets keeps the newline, which is cut off here.
      names.push_back(s.substr(0, s.size() - 1));
    }
    pclose(p);
    return names;
  }
  std::string dir_;
  unsigned saved_chunk_ = 0;
};

TEST_F(GcoreTest, SegmentsHeadersAndContents)
{
  std::vector<unsigned char> data(0x3000), text(0x1000, 0x90);
  // The bytes run 1, 8, 15 and so on, modulo 256. Neighbours differ, so contents shifted by a few
  // bytes would not compare equal.
  for (size_t i = 0; i < data.size(); i++)
    data[i] = (unsigned char)(i * 7 + 1);
  test_target_add_memory(0x0804a000, data);
  test_target_add_memory(0x40000000, text);
  test_target_add_memory(0x50000000, std::vector<unsigned char>(0x2000, 0x55));
  // Only the second page of this segment fails, so one segment holds both readable and unreadable
  // bytes.
  test_target_fail_memory(0x50001000, 0x50002000);
  segments = {{0x0804a000, 0x3000, 1, 1, 0},
              {0x40000000, 0x1000, 1, 0, 1},
              {0xffffe000, 0x1000, 0, 0, 0}, // no permissions: skipped
              {0x50000000, 0x2000, 1, 1, 0}};
  // The first segment takes 0x3000 / 0x800 = 6 pieces. The last takes 4, of which two can be read
  // and two cannot.
  gcore_chunk_size = 0x800; // several pieces per segment
  notes_wanted = true;
  std::string path = dir_ + "/core.test";
  ASSERT_EQ(gcore(path), "");
  EXPECT_EQ(out(), "Saved corefile " + path + "\n");
  // The warning names the whole section, 0x2000 = 8192 bytes from its start, although half of it
  // was readable.
  EXPECT_NE(err().find("Memory read failed for corefile section, 8192 bytes at 0x50000000"),
            std::string::npos);

  std::vector<unsigned char> core = slurp(path);
  ASSERT_GE(core.size(), sizeof(Elf32_Ehdr));
  const Elf32_Ehdr *eh = (const Elf32_Ehdr *)core.data();
  EXPECT_EQ(eh->e_type, ET_CORE);
  EXPECT_EQ(eh->e_machine, EM_386);
  // One note header plus three load headers; the segment without permissions gets none.
  ASSERT_EQ(eh->e_phnum, 4);
  const Elf32_Phdr *note = (const Elf32_Phdr *)(core.data() + eh->e_phoff);
  EXPECT_EQ(note->p_type, (Elf32_Word)PT_NOTE);
  EXPECT_EQ(note->p_flags, (Elf32_Word)PF_R);
  ASSERT_EQ(note->p_filesz, 10u);
  EXPECT_EQ(std::string((const char *)core.data() + note->p_offset), "NOTEBYTES");
  struct want {
    Elf32_Addr vaddr;
    Elf32_Word memsz;
    Elf32_Word flags;
  };
  const want wants[] = {{0x0804a000, 0x3000, PF_R | PF_W},
                        {0x40000000, 0x1000, PF_R | PF_X},
                        {0x50000000, 0x2000, PF_R | PF_W}};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    // The note header comes first in the table, so segment i has header i + 1.
    const Elf32_Phdr *ph =
        (const Elf32_Phdr *)(core.data() + eh->e_phoff + (i + 1) * eh->e_phentsize);
    EXPECT_EQ(ph->p_type, (Elf32_Word)PT_LOAD);
    EXPECT_EQ(ph->p_vaddr, wants[i].vaddr);
    EXPECT_EQ(ph->p_memsz, wants[i].memsz);
    EXPECT_EQ(ph->p_flags, wants[i].flags);
    ASSERT_EQ(ph->p_filesz, ph->p_memsz);
    // Checked before the contents are touched, since the comparisons below read p_filesz bytes
    // through a raw pointer.
    ASSERT_LE(ph->p_offset + ph->p_filesz, core.size());
    const unsigned char *bytes = core.data() + ph->p_offset;
    if (i == 0) {
      EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes));
    } else if (i == 1) {
      EXPECT_TRUE(std::equal(text.begin(), text.end(), bytes));
    } else {
      EXPECT_EQ(bytes[0], 0x55);
      // Offset 0xfff is the last readable byte and 0x1000 the first unreadable one, so the zeros
      // must begin exactly at the page border.
      EXPECT_EQ(bytes[0xfff], 0x55);
      EXPECT_EQ(bytes[0x1000], 0) << "unreadable bytes are zeros";
      EXPECT_EQ(bytes[0x1fff], 0);
    }
  }
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"core.test"}) << "no temporary file left";
}

TEST_F(GcoreTest, ExistingFileKeptUnlessForced)
{
  test_target_add_memory(0x0804a000, std::vector<unsigned char>(0x1000, 1));
  segments = {{0x0804a000, 0x1000, 1, 1, 0}};
  std::string path = dir_ + "/core.keep";
  // The temporary stream is destroyed at the end of the statement, so the text is on disk before
  // the command looks at the file.
  std::ofstream(path) << "precious";
  EXPECT_EQ(gcore(path),
            "'" + path + "' exists; use \"generate-core-file -f " + path + "\" to replace it.");
  std::vector<unsigned char> kept = slurp(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious");
  EXPECT_EQ(gcore("-f " + path), "");
  // More than the segment's 0x1000 bytes means that headers and contents have replaced the eight
  // letters.
  EXPECT_EQ(slurp(path).size() > 0x1000, true);
  EXPECT_EQ(gcore(path + " extra"), "Usage: generate-core-file [-f] [FILE]");
}

TEST_F(GcoreTest, FailureLeavesNoFile)
{
  segments = {{0x0804a000, 0x1000, 1, 1, 0}};
  // Returns failure without reporting a segment, so the writer has to give up after it has been
  // asked for an output file.
  test_target_ops.to_find_memory_regions = [](find_memory_region_ftype *, void *) { return 1; };
  unpush_target(&test_target_ops);
  push_target(&test_target_ops);
  std::string path = dir_ + "/core.fail";
  EXPECT_EQ(gcore(path), "gcore: failed to get corefile memory sections from target.");
  EXPECT_TRUE(dir_entries().empty());
  // The failing callback is still installed, yet the open error is what gets reported: the output
  // is opened before the regions are requested.
  EXPECT_EQ(gcore("/nonexistent-dir/core.x"),
            "Failed to open '/nonexistent-dir/core.x' for output.");
}

TEST_F(GcoreTest, DefaultNameAndNoProcess)
{
  test_target_add_memory(0x0804a000, std::vector<unsigned char>(0x100, 1));
  segments = {{0x0804a000, 0x100, 1, 1, 0}};
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The default name is relative to the working directory, so the test moves into its own.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // A nonfatal check, so that the next line restores the working directory even when this one
  // fails.
  EXPECT_EQ(gcore(""), "");
  EXPECT_EQ(chdir(cwd), 0);
  // The suffix is the process number of the test target, 42.
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"core.42"});

  unpush_target(&test_target_ops);
  EXPECT_EQ(gcore(dir_ + "/x"), "You can't do that without a process to debug.");
}

} // namespace
