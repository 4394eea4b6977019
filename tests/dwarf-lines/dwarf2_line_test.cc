// DWARF 2 line programs: the rows of gcc -m32 -gdwarf-2 fixtures against
// llvm-dwarfdump's listing of the same programs (line_oracle.py), the
// state machine's edge cases on hand-made programs, and damaged headers
// and programs.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "kox/dwarf2-consts.h"
#include "tests/types/types_fixture.h"
#include "tests/support/kox-open.h"

namespace {

using bytes = std::vector<unsigned char>;

struct row {
  std::string file; // "dir/name", or the name alone
  int line;
  CORE_ADDR pc;
  bool operator==(const row &o) const { return file == o.file && line == o.line && pc == o.pc; }
};

// Lets gtest print rows in a failure message. The stream is put back to decimal because std::hex
// would otherwise stick and change the line numbers printed after it.
std::ostream &operator<<(std::ostream &os, const row &r)
{
  return os << r.file << ":" << r.line << "@0x" << std::hex << r.pc << std::dec;
}

// Collects rows the way the symbol-table builder would: into the subfile
// started last.
struct row_sink {
  // Set when a subfile starts and copied into each row recorded afterwards, so a row reported
  // before its subfile would carry the previous name.
  std::string current;
  std::vector<row> rows;
  // Names in the order reported, repeats kept, so a file named twice makes a comparison fail.
  std::vector<std::string> includes;
};

// Joins DIRNAME and NAME unless the name is absolute or there is no directory: "/inc" and "b.h"
// give "/inc/b.h", a null directory gives "b.h".
void sink_start_subfile(void *sink, const char *name, const char *dirname)
{
  auto *s = static_cast<row_sink *>(sink);
  s->current = dirname && name[0] != '/' ? std::string(dirname) + "/" + name : name;
}

void sink_record_line(void *sink, int line, CORE_ADDR pc)
{
  auto *s = static_cast<row_sink *>(sink);
  s->rows.push_back({s->current, line, pc});
}

void sink_include(void *sink, const char *name)
{
  static_cast<row_sink *>(sink)->includes.push_back(name);
}

// Sets up a unit whose callbacks write into SINK. It only borrows SECTION and SINK, so both must
// outlive the header read and the program run. The members not named here start as zero, so the
// unit has no functions unless the caller adds them.
dwarf2_line_unit make_unit(const bytes &section, row_sink *sink)
{
  dwarf2_line_unit cu{};
  // An empty section becomes a null buffer, which stands for a file without .debug_line; data() of
  // an empty vector need not be null.
  cu.line_buffer = section.empty() ? nullptr : section.data();
  cu.line_size = section.size();
  // Matches the four address bytes that set_address writes.
  cu.addr_size = 4;
  cu.objfile_name = "test";
  cu.sink = sink;
  cu.start_subfile = sink_start_subfile;
  cu.record_line = sink_record_line;
  cu.include_file = sink_include;
  return cu;
}

// The i386 architecture is selected: the builder strips address bits
// through it.
class DwarfLines : public TypesTest {
 protected:
  // Looks a complaint up by its format string, not by the finished message, so a test has to spell
  // the format exactly. The tests compare counts before and after, since earlier tests may have
  // added to them.
  int complaints(const char *fmt) { return complaint_count(&symfile_complaints, fmt); }
};

// ---- The fixtures against the oracle.

bytes section_of(const std::string &path, const char *name)
{
  // Returns the contents of one section as a copy, which stays valid after the file is closed. A
  // missing section gives no bytes and no failure, while a file that cannot be opened fails the
  // test.
  kox *abfd = koxtest::open_kox(path);
  EXPECT_NE(abfd, nullptr) << koxtest::open_error();
  if (!abfd)
    return {};
  kox_section *sec = kox_get_section_by_name(abfd, name);
  bytes b;
  if (sec) {
    b.resize(kox_section_read_size(sec));
    EXPECT_TRUE(kox_get_section_contents(abfd, sec, b.data(), 0, b.size()));
  }
  kox_close(abfd);
  return b;
}

// What the oracle lists for one line program. Directory and file numbers are the 1-based ones of
// the line table, hence maps and not vectors.
struct oracle_unit {
  // Where the program starts in .debug_line; the test hands it to dwarf2_read_line_header.
  unsigned offset;
  std::map<int, std::string> dirs;
  // File number to directory number and name.
  std::map<int, std::pair<int, std::string>> files;
  std::vector<row> rows;
  std::vector<bool> ends;
};

// Parses one record a line, led by its kind. The "unit" record has to come first because the
// others add to the last unit, and the directories and files have to come before the rows that use
// them.
std::vector<oracle_unit> read_oracle(const std::string &path)
{
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<oracle_unit> units;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream is(line);
    std::string kind;
    is >> kind;
    if (kind == "unit") {
      units.emplace_back();
      is >> units.back().offset;
    } else if (kind == "dir") {
      int n;
      std::string name;
      is >> n >> std::ws;
      // Takes the rest of the line, so a name may contain blanks; std::ws has already dropped the
      // blank in front of it.
      std::getline(is, name);
      units.back().dirs[n] = name;
    } else if (kind == "file") {
      int n, dir;
      std::string name;
      is >> n >> dir >> std::ws;
      std::getline(is, name);
      units.back().files[n] = {dir, name};
    } else if (kind == "row") {
      unsigned long long addr;
      int l, file, end;
      is >> addr >> l >> file >> end;
      oracle_unit &u = units.back();
      const auto &fe = u.files[file];
      // Directory number 0 leaves the name as it is; other numbers put their directory in front.
      std::string full = fe.first ? u.dirs[fe.first] + "/" + fe.second : fe.second;
      u.rows.push_back({full, end ? 0 : l, static_cast<CORE_ADDR>(addr)});
      u.ends.push_back(end);
    }
  }
  return units;
}

// Runs each program found in the fixtures and expects the same tables and rows as the oracle, in
// the same order. The complaint count is taken up front, since sound programs must not add to it.
TEST_F(DwarfLines, FixtureRowsMatchTheOracle)
{
  int mangled = complaints("mangled .debug_line section");
  for (const char *fixture : {"dwl_lines_O0", "dwl_lines_O2", "dwl_macros"}) {
    SCOPED_TRACE(fixture);
    std::string path = std::string(DWL_FIXTURE_DIR) + "/" + fixture;
    bytes section = section_of(path, ".debug_line");
    std::vector<oracle_unit> units = read_oracle(path + ".lines");
    ASSERT_FALSE(units.empty());
    for (const oracle_unit &u : units) {
      SCOPED_TRACE(u.offset);
      row_sink sink;
      dwarf2_line_unit cu = make_unit(section, &sink);
      dwarf2_line_header *lh = dwarf2_read_line_header(u.offset, &cu);
      ASSERT_NE(lh, nullptr);
      ASSERT_EQ(lh->num_include_dirs, u.dirs.size());
      // The oracle counts directories from 1, the header's array from 0, hence n - 1; the files
      // below do the same.
      for (const auto &[n, name] : u.dirs)
        EXPECT_EQ(lh->include_dirs[n - 1], name);
      ASSERT_EQ(lh->num_file_names, u.files.size());
      for (const auto &[n, fe] : u.files) {
        EXPECT_EQ(lh->file_names[n - 1].name, fe.second);
        EXPECT_EQ(lh->file_names[n - 1].dir_index, static_cast<unsigned>(fe.first));
      }
      // A null last argument asks for rows. A file name there asks for the names of the included
      // files, as the next test does.
      dwarf2_run_line_program(lh, "/comp", &cu, nullptr);
      EXPECT_EQ(sink.rows, u.rows);
      dwarf2_free_line_header(lh);
    }
  }
  EXPECT_EQ(complaints("mangled .debug_line section"), mangled);
}

TEST_F(DwarfLines, IncludeModeNamesTheUsedFilesButTheUnitsOwn)
{
  std::string path = std::string(DWL_FIXTURE_DIR) + "/dwl_lines_O0";
  bytes section = section_of(path, ".debug_line");
  row_sink sink;
  dwarf2_line_unit cu = make_unit(section, &sink);
  dwarf2_line_header *lh = dwarf2_read_line_header(0, &cu);
  ASSERT_NE(lh, nullptr);
  // The last argument is the unit's own source file, which must not be listed among its includes.
  dwarf2_run_line_program(lh, nullptr, &cu, "dwl_prog.c");
  EXPECT_TRUE(sink.rows.empty());
  EXPECT_EQ(sink.includes, std::vector<std::string>{"dwl_shared.h"});
  dwarf2_free_line_header(lh);
}

// ---- Hand-made programs.

// A version 2 line-number unit: header fields, the directory and file
// tables and the program.  The initial length is filled in.
struct line_unit_builder {
  // With these defaults special opcodes begin at 13, and one of them adds (opcode - 13) / 14 to
  // the address and -5 + (opcode - 13) % 14 to the line.
  unsigned char min_inst = 1, line_range = 14, opcode_base = 13;
  signed char line_base = -5;
  std::vector<std::string> dirs;
  // File name and directory number; 0 means the compilation directory.
  std::vector<std::pair<std::string, int>> files;
  bytes program;

  // Builds the unit from the inside out, because both length fields count only the bytes that
  // follow them: REST has to be finished before header_length is known, and H before the total.
  bytes build() const
  {
    bytes h;
    h.push_back(2), h.push_back(0); // version
    bytes rest;
    rest.push_back(min_inst);
    rest.push_back(1);
    // Stored as a two's complement byte: -5 becomes 0xfb.
    rest.push_back(static_cast<unsigned char>(line_base));
    rest.push_back(line_range);
    rest.push_back(opcode_base);
    // Operand counts of the standard opcodes 1 to 12.
    const unsigned char std_lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    // The table holds opcode_base - 1 entries, so base 10 writes nine and base 5 writes four. A
    // base above 13 gets zeros for the extra opcodes.
    for (int i = 1; i < opcode_base; i++)
      rest.push_back(i <= 12 ? std_lengths[i - 1] : 0);
    for (const std::string &d : dirs)
      rest.insert(rest.end(), d.c_str(), d.c_str() + d.size() + 1);
    // An empty name ends the directory table; the zero byte after the files does the same for
    // them.
    rest.push_back(0);
    for (const auto &[name, dir] : files) {
      rest.insert(rest.end(), name.c_str(), name.c_str() + name.size() + 1);
      // Directory, time and length are variable-length numbers written as one byte each, so a
      // directory number has to stay below 0x80.
      rest.push_back(static_cast<unsigned char>(dir)), rest.push_back(0), rest.push_back(0);
    }
    rest.push_back(0);
    uint32_t header_length = rest.size();
    // Least significant byte first, as for the total below.
    for (int i = 0; i < 4; i++)
      h.push_back((header_length >> (8 * i)) & 0xff);
    h.insert(h.end(), rest.begin(), rest.end());
    h.insert(h.end(), program.begin(), program.end());
    bytes unit;
    uint32_t total = h.size();
    for (int i = 0; i < 4; i++)
      unit.push_back((total >> (8 * i)) & 0xff);
    unit.insert(unit.end(), h.begin(), h.end());
    return unit;
  }
};

// The extended opcode that sets the address: a zero, the length 5 for the opcode and four address
// bytes, then the address with its low byte first. 0x1000 ends in 00 10 00 00.
bytes set_address(CORE_ADDR a)
{
  return {0,
          5,
          DW_LNE_set_address,
          static_cast<unsigned char>(a),
          static_cast<unsigned char>(a >> 8),
          static_cast<unsigned char>(a >> 16),
          static_cast<unsigned char>(a >> 24)};
}
// Length 1: the opcode alone, without operands.
const bytes end_sequence = {0, 1, DW_LNE_end_sequence};

// Joins pieces of a program, so that the cases can mix these helpers with literal opcode bytes.
bytes cat(std::initializer_list<bytes> parts)
{
  bytes all;
  for (const bytes &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Builds the unit, runs its program in row mode and returns the rows. FNS is taken by value, so
// the functions the run works on are this call's own and live until it ends. A header that is
// refused fails the test and gives no rows.
std::vector<row> run_rows(const line_unit_builder &b, const char *comp_dir = "/cu",
                          std::vector<dwarf2_line_function> fns = {})
{
  bytes section = b.build();
  row_sink sink;
  dwarf2_line_unit cu = make_unit(section, &sink);
  cu.functions = fns.data();
  cu.num_functions = fns.size();
  dwarf2_line_header *lh = dwarf2_read_line_header(0, &cu);
  EXPECT_NE(lh, nullptr);
  if (lh) {
    dwarf2_run_line_program(lh, comp_dir, &cu, nullptr);
    dwarf2_free_line_header(lh);
  }
  return sink.rows;
}

TEST_F(DwarfLines, StateMachineEdgeCases)
{
  line_unit_builder b;
  b.dirs = {"/inc"};
  // File 1 is a.c in the compilation directory, file 2 is b.h in /inc. A file that a program
  // defines becomes number 3.
  b.files = {{"a.c", 0}, {"b.h", 1}};

  struct program_case {
    const char *what;
    bytes program;
    std::vector<row> rows;
  };
  const std::vector<program_case> cases = {
      {"const_add_pc advances by 17",
       cat({set_address(0x1000), {DW_LNS_const_add_pc, DW_LNS_copy}, end_sequence}),
       {{"/cu/a.c", 1, 0x1011}, {"/cu/a.c", 0, 0x1011}}},
      {"special opcode: address and line",
       // adj = 0x4b - 13 = 62: address += 62 / 14 = 4, line += -5 + 62 % 14 = 1
       cat({set_address(0x1000), {0x4b}, end_sequence}),
       {{"/cu/a.c", 2, 0x1004}, {"/cu/a.c", 0, 0x1004}}},
      {"a second sequence starts again at file 1, line 1",
       cat({set_address(0x1000),
            {DW_LNS_set_file, 2, DW_LNS_advance_line, 9, DW_LNS_copy},
            end_sequence,
            set_address(0x2000),
            {DW_LNS_copy},
            end_sequence}),
       {{"/inc/b.h", 10, 0x1000},
        {"/inc/b.h", 0, 0x1000},
        {"/cu/a.c", 1, 0x2000},
        {"/cu/a.c", 0, 0x2000}}},
      {"define_file adds a file set_file selects",
       cat({set_address(0x1000),
            {0, 8, DW_LNE_define_file, 'n', '.', 'c', 0, 1, 0, 0},
            {DW_LNS_set_file, 3, DW_LNS_copy},
            end_sequence}),
       {{"/inc/n.c", 1, 0x1000}, {"/inc/n.c", 0, 0x1000}}},
      {"advance_pc, advance_line down and fixed_advance_pc",
       cat({set_address(0x1000),
            {DW_LNS_advance_pc, 0x80, 0x01, DW_LNS_advance_line, 0x7e, DW_LNS_copy,
             DW_LNS_fixed_advance_pc, 0x00, 0x01, DW_LNS_copy},
            end_sequence}),
       {{"/cu/a.c", static_cast<int>(0xffffffffu), 0x1080},
        {"/cu/a.c", static_cast<int>(0xffffffffu), 0x1180},
        {"/cu/a.c", 0, 0x1180}}},
      {"column, stmt, block and the opcodes past DWARF 2 are skipped",
       cat({set_address(0x1000),
            {DW_LNS_set_column, 0x85, 0x01, DW_LNS_negate_stmt, DW_LNS_set_basic_block, 10, 11, 12,
             0x83, 0x01, DW_LNS_copy},
            end_sequence}),
       {{"/cu/a.c", 1, 0x1000}, {"/cu/a.c", 0, 0x1000}}},
      {"a file index past the table drops its rows",
       cat({set_address(0x1000),
            {DW_LNS_copy, DW_LNS_set_file, 9, DW_LNS_copy, DW_LNS_set_file, 1, DW_LNS_copy},
            end_sequence}),
       {{"/cu/a.c", 1, 0x1000}, {"/cu/a.c", 1, 0x1000}, {"/cu/a.c", 0, 0x1000}}},
      {"a directory index past the table leaves the name alone",
       cat({set_address(0x1000),
            {0, 8, DW_LNE_define_file, 'd', '.', 'c', 0, 7, 0, 0},
            {DW_LNS_set_file, 3, DW_LNS_copy},
            end_sequence}),
       {{"d.c", 1, 0x1000}, {"d.c", 0, 0x1000}}},
      {"file 0 names no entry",
       cat({set_address(0x1000), {DW_LNS_set_file, 0, DW_LNS_copy}, end_sequence}),
       {}},
  };
  // These must match the formats used for the complaints, since the counts are kept by format.
  const char *bad_file = "file index %llu out of range in .debug_line section (%u files)";
  const char *bad_dir = "directory index %u out of range in .debug_line section";
  int before = complaints(bad_file), dir_before = complaints(bad_dir);
  for (const program_case &c : cases) {
    SCOPED_TRACE(c.what);
    b.program = c.program;
    EXPECT_EQ(run_rows(b), c.rows);
  }
  // One for selecting file 9 and one for selecting file 0. The end of sequence in file 0 adds
  // none, so the complaint goes with the selection and not with the rows.
  EXPECT_EQ(complaints(bad_file) - before, 2);
  // From the file defined in directory 7, when the table has one directory.
  EXPECT_EQ(complaints(bad_dir) - dir_before, 1);
}

// Include mode names the files that have rows, whichever operation makes
// the rows and however often the program comes back to a file; a file
// selected without rows, or selected by an index past the table, is none.
TEST_F(DwarfLines, IncludeModeNamesEveryFileWithRows)
{
  line_unit_builder b;
  b.dirs = {"/inc"};
  // Three files, so one defined by a program is number 4.
  b.files = {{"a.c", 0}, {"b.h", 1}, {"c.h", 1}};
  struct include_case {
    const char *what;
    bytes program;
    std::vector<std::string> includes;
  };
  // The expected lists leave out a.c, the unit's own file. In the second case b.h is selected but
  // left before any row, so only c.h remains; in the third, b.h has two rows and is named once.
  // The end of a sequence counts as a row, which is enough to name b.h in the last case.
  const std::vector<include_case> cases = {
      {"special opcodes in the unit's file only",
       cat({set_address(0x1000), {0x4b, 0x4b}, end_sequence}),
       {}},
      {"a file selected twice, its rows by special opcodes after the second",
       cat({set_address(0x1000),
            {0x4b, DW_LNS_set_file, 2, DW_LNS_set_file, 1, 0x4b, DW_LNS_set_file, 3, 0x4b, 0x4b},
            end_sequence}),
       {"c.h"}},
      {"rows by copy alone, back and forth",
       cat({set_address(0x1000),
            {DW_LNS_copy, DW_LNS_set_file, 2, DW_LNS_copy, DW_LNS_copy, DW_LNS_set_file, 1,
             DW_LNS_copy, DW_LNS_set_file, 3, DW_LNS_copy},
            end_sequence}),
       {"b.h", "c.h"}},
      {"a file index past the table, then a file of the table",
       cat({set_address(0x1000),
            {DW_LNS_set_file, 9, 0x4b, DW_LNS_set_file, 2, 0x4b},
            end_sequence}),
       {"b.h"}},
      {"the second sequence starts again in the unit's file",
       cat({set_address(0x1000),
            {DW_LNS_set_file, 2, 0x4b},
            end_sequence,
            set_address(0x2000),
            {0x4b, DW_LNS_set_file, 3, DW_LNS_copy},
            end_sequence}),
       {"b.h", "c.h"}},
      {"a file defined by the program, its rows by a special opcode",
       cat({set_address(0x1000),
            {0, 8, DW_LNE_define_file, 'n', '.', 'h', 0, 1, 0, 0, DW_LNS_set_file, 4, 0x4b},
            end_sequence}),
       {"n.h"}},
      {"an end of sequence is a row of the file it is in",
       cat({set_address(0x1000), {DW_LNS_set_file, 2}, end_sequence}),
       {"b.h"}},
  };
  for (const include_case &c : cases) {
    SCOPED_TRACE(c.what);
    b.program = c.program;
    bytes section = b.build();
    row_sink sink;
    dwarf2_line_unit cu = make_unit(section, &sink);
    dwarf2_line_header *lh = dwarf2_read_line_header(0, &cu);
    ASSERT_NE(lh, nullptr);
    // The compilation directory is null and the unit's file is given by name alone, as it stands
    // in the file table.
    dwarf2_run_line_program(lh, nullptr, &cu, "a.c");
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(sink.includes, c.includes);
    dwarf2_free_line_header(lh);
  }
}

// Include mode steps over the operations that only move the registers
// (one-byte operands, operands of several bytes, operations without
// operands) and still stops with a complaint where the program is cut
// off: after a row, inside an operand, before its end of sequence; which
// codes are rows follows each program's opcode base.
TEST_F(DwarfLines, IncludeModeStepsOverOperandsAndStopsWhereCut)
{
  line_unit_builder b;
  b.dirs = {"/inc"};
  b.files = {{"a.c", 0}, {"b.h", 1}, {"c.h", 1}};
  struct step_case {
    const char *what;
    bytes program;
    std::vector<std::string> includes;
    // "mangled" complaints expected from the program.
    int mangled;
  };
  // In the first case c.h gets its rows before b.h, yet b.h is expected first: the names come out
  // in the order of the file table. The operand bytes there would be opcodes if the steps were
  // miscounted, such as the 2 and 0 after fixed_advance_pc. A program that is cut off still names
  // the files that had rows before the cut.
  const std::vector<step_case> cases = {
      {"operands of one byte and of several, operations without operands",
       cat({set_address(0x1000),
            {DW_LNS_set_column,
             3,
             DW_LNS_advance_pc,
             0x80,
             0x01,
             DW_LNS_advance_line,
             0x7f,
             DW_LNS_advance_line,
             0xff,
             0x7f,
             DW_LNS_negate_stmt,
             DW_LNS_set_basic_block,
             DW_LNS_const_add_pc,
             DW_LNS_fixed_advance_pc,
             2,
             0,
             DW_LNS_set_file,
             3,
             0x4b,
             DW_LNS_set_column,
             0x81,
             0x01,
             DW_LNS_set_file,
             2,
             DW_LNS_copy},
            end_sequence}),
       {"b.h", "c.h"},
       0},
      {"rows, then the program ends without its end of sequence",
       cat({set_address(0x1000), {DW_LNS_set_file, 2, 0x4b, 0x4b, DW_LNS_set_column, 2}}),
       {"b.h"},
       1},
      {"the program ends inside a column's operand",
       cat({set_address(0x1000), {DW_LNS_set_file, 3, 0x4b, DW_LNS_set_column}}),
       {"c.h"},
       1},
      {"the program ends inside an operand of several bytes",
       cat({set_address(0x1000), {DW_LNS_set_file, 2, DW_LNS_copy, DW_LNS_advance_pc, 0x80}}),
       {"b.h"},
       1},
  };
  const char *mangled = "mangled .debug_line section";
  for (const step_case &c : cases) {
    SCOPED_TRACE(c.what);
    b.program = c.program;
    bytes section = b.build();
    row_sink sink;
    dwarf2_line_unit cu = make_unit(section, &sink);
    dwarf2_line_header *lh = dwarf2_read_line_header(0, &cu);
    ASSERT_NE(lh, nullptr);
    // Taken after the header is read, so that only complaints from the program are counted.
    int before = complaints(mangled);
    dwarf2_run_line_program(lh, nullptr, &cu, "a.c");
    EXPECT_EQ(complaints(mangled) - before, c.mangled);
    EXPECT_EQ(sink.includes, c.includes);
    dwarf2_free_line_header(lh);
  }

  // The same bytes under different opcode bases, one after another: 0x0a
  // is a special opcode below base 11 and 0x05 below base 6; else they are
  // operations of no row (0x05 with its operand).
  struct base_case {
    unsigned char opcode_base;
    std::vector<std::string> includes;
  };
  // With base 13 neither byte makes a row, and the program ends in a.c, so nothing is named. With
  // base 10 the 0x0a is a row in b.h. With base 5 the 0x05 is a row in c.h as well, and the 0x01
  // after it is a copy instead of an operand. Going back to 13 and 10 shows that nothing worked
  // out for an earlier base is still in use.
  const std::vector<base_case> bases = {
      {13, {}}, {10, {"b.h"}}, {5, {"b.h", "c.h"}}, {13, {}}, {10, {"b.h"}}};
  b.program = cat({set_address(0x1000),
                   {DW_LNS_set_file, 2, 0x0a, DW_LNS_set_file, 3, 0x05, 0x01, DW_LNS_set_file, 1},
                   end_sequence});
  for (const base_case &c : bases) {
    SCOPED_TRACE("opcode base " + std::to_string(c.opcode_base));
    b.opcode_base = c.opcode_base;
    bytes section = b.build();
    row_sink sink;
    dwarf2_line_unit cu = make_unit(section, &sink);
    dwarf2_line_header *lh = dwarf2_read_line_header(0, &cu);
    ASSERT_NE(lh, nullptr);
    int before = complaints(mangled);
    dwarf2_run_line_program(lh, nullptr, &cu, "a.c");
    // The program is well formed under all three bases, so no complaint may appear.
    EXPECT_EQ(complaints(mangled), before);
    EXPECT_EQ(sink.includes, c.includes);
    dwarf2_free_line_header(lh);
  }
}

// A special opcode's advances follow the header of the unit being read:
// each unit below differs from the one before in one field of the header,
// and the last has the layout of the first again.  Each program sets line
// 10 and runs special opcode 0x4b.
TEST_F(DwarfLines, SpecialOpcodesFollowEachUnitsHeader)
{
  struct layout_case {
    const char *what;
    unsigned char min_inst, line_range, opcode_base;
    signed char line_base;
    // Line and address expected after the special opcode.
    int line;
    CORE_ADDR address;
  };
  // In the fourth case the 6 steps are instructions of 4 bytes, so the address moves by 24, or
  // 0x18. In the fifth the line moves by -3 + 65 % 10 = 2, from 10 to 12.
  const std::vector<layout_case> cases = {
      {"range 14, base 13", 1, 14, 13, -5, 11, 0x1004}, // adj 62: +4, line +1
      {"range 10", 1, 10, 13, -5, 7, 0x1006},           // adj 62: +6, line -3
      {"opcode base 10", 1, 10, 10, -5, 10, 0x1006},    // adj 65: +6, line +0
      {"4-byte instructions", 4, 10, 10, -5, 10, 0x1018},
      {"line base -3", 4, 10, 10, -3, 12, 0x1018},
      {"the first layout again", 1, 14, 13, -5, 11, 0x1004},
  };
  for (const layout_case &c : cases) {
    SCOPED_TRACE(c.what);
    line_unit_builder b;
    b.files = {{"a.c", 0}};
    b.min_inst = c.min_inst;
    b.line_range = c.line_range;
    b.opcode_base = c.opcode_base;
    b.line_base = c.line_base;
    b.program = cat({set_address(0x1000), {DW_LNS_advance_line, 9, 0x4b}, end_sequence});
    EXPECT_EQ(run_rows(b),
              (std::vector<row>{{"/cu/a.c", c.line, c.address}, {"/cu/a.c", 0, c.address}}));
  }
}

// The row at 0x1004 is the first inside f, so it is recorded at f's start, 0x1000. The address
// register itself is not moved: the special opcode adds 4 to 0x1004, and the second row of f stays
// at 0x1008.
TEST_F(DwarfLines, FirstRowOfAFunctionMovesToItsStartOnce)
{
  line_unit_builder b;
  b.files = {{"a.c", 0}};
  b.program = cat({set_address(0x1004), {DW_LNS_copy, 0x4b}, end_sequence});
  // The end address is exclusive: f covers 0x1000 to 0x100f. No row falls in g, so it causes
  // neither a moved row nor a complaint.
  std::vector<dwarf2_line_function> fns = {{"f", 0x1000, 0x1010, 0}, {"g", 0x1010, 0x1020, 0}};
  const char *misplaced = "misplaced first line number at 0x%lx for '%s'";
  int before = complaints(misplaced);
  // Without a compilation directory the file name stands alone.
  EXPECT_EQ(run_rows(b, nullptr, fns),
            (std::vector<row>{{"a.c", 1, 0x1000}, {"a.c", 2, 0x1008}, {"a.c", 0, 0x1008}}));
  EXPECT_EQ(complaints(misplaced) - before, 1);
}

// A row finds its function whatever order the unit lists its functions in;
// with overlapping ranges the first function in the unit's order (from the
// one the last row was in) that holds the row is the row's function.
TEST_F(DwarfLines, FirstRowAdjustmentFindsFunctionsInAnyOrder)
{
  line_unit_builder b;
  b.files = {{"a.c", 0}};
  // Rows at 0x1004, 0x1014 and 0x1024.
  b.program = cat(
      {set_address(0x1004),
       {DW_LNS_copy, DW_LNS_advance_pc, 0x10, DW_LNS_copy, DW_LNS_advance_pc, 0x10, DW_LNS_copy},
       end_sequence});
  struct order_case {
    const char *what;
    std::vector<dwarf2_line_function> fns;
    std::vector<row> rows;
  };
  // In the gap case the first row is in f, the last function listed, so the search for 0x1014 has
  // to wrap round to the front to find g. The end of sequence at 0x1024 is not moved, because h
  // has had its first row by then.
  const std::vector<order_case> cases = {
      {"descending addresses",
       {{"h", 0x1020, 0x1030, 0}, {"g", 0x1010, 0x1020, 0}, {"f", 0x1000, 0x1010, 0}},
       {{"a.c", 1, 0x1000}, {"a.c", 1, 0x1010}, {"a.c", 1, 0x1020}, {"a.c", 0, 0x1024}}},
      {"no order, a gap",
       {{"g", 0x1010, 0x1018, 0}, {"h", 0x1020, 0x1030, 0}, {"f", 0x1000, 0x1008, 0}},
       {{"a.c", 1, 0x1000}, {"a.c", 1, 0x1010}, {"a.c", 1, 0x1020}, {"a.c", 0, 0x1024}}},
      {"overlapping ranges: the unit's order decides",
       // 0x1004 is in outer only; 0x1014 then finds outer again, whose first
       // row was seen, and stays.
       {{"inner", 0x1010, 0x1018, 0}, {"outer", 0x1000, 0x1030, 0}},
       {{"a.c", 1, 0x1000}, {"a.c", 1, 0x1014}, {"a.c", 1, 0x1024}, {"a.c", 0, 0x1024}}},
  };
  for (const order_case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_rows(b, nullptr, c.fns), c.rows);
  }
}

// A header that cannot be used gives null and one complaint. A damaged program keeps the rows made
// before the damage.
TEST_F(DwarfLines, DamagedHeadersAndProgramsAreComplaints)
{
  row_sink sink;
  bytes none;
  dwarf2_line_unit cu = make_unit(none, &sink);
  int missing = complaints("missing .debug_line section");
  EXPECT_EQ(dwarf2_read_line_header(0, &cu), nullptr);
  EXPECT_EQ(complaints("missing .debug_line section") - missing, 1);

  line_unit_builder b;
  b.files = {{"a.c", 0}};
  b.program = cat({set_address(0x1000), {DW_LNS_copy}, end_sequence});
  bytes good = b.build();

  struct header_case {
    const char *what;
    bytes section;
    unsigned offset;
    const char *complaint;
  };
  // The first byte is the low byte of the total length. The unit has 43 bytes after that field;
  // claiming 44 reaches one byte past the section.
  bytes long_total = good;
  long_total[0] += 1;
  bytes zero_range = good;
  // The index steps over the total length, the version, the header length and three one-byte
  // fields to line_range, which the special opcodes divide by.
  zero_range[4 + 2 + 4 + 3] = 0;
  // The twelve opcode lengths start at byte 15, so 24 bytes keep nine of them. The total is set to
  // 20 to agree with the cut, which leaves the tables as the only thing that does not fit.
  bytes cut_tables(good.begin(), good.begin() + 24);
  cut_tables[0] = 20; // a unit that ends inside the opcode lengths
  bytes unterminated = good;
  // Keeps the fixed fields, the twelve opcode lengths and three bytes more: the zero that ends the
  // empty directory table and the first two characters of "a.c". The total is adjusted below, so
  // the unit still fits the section.
  unterminated.resize(4 + 2 + 4 + 5 + 12 + 3);
  unterminated[0] = unterminated.size() - 4;
  // At four bytes before the end there is room for the length field but for nothing after it, so
  // that offset is refused as well.
  const std::vector<header_case> cases = {
      {"offset past the section", good, static_cast<unsigned>(good.size()),
       "statement list doesn't fit in .debug_line section"},
      {"offset in the last four bytes", good, static_cast<unsigned>(good.size() - 4),
       "statement list doesn't fit in .debug_line section"},
      {"length past the section", long_total, 0,
       "statement list doesn't fit in .debug_line section"},
      {"zero line_range", zero_range, 0,
       "line number info header doesn't fit in `.debug_line' section"},
      {"unit ends in the opcode lengths", cut_tables, 0,
       "line number info header doesn't fit in `.debug_line' section"},
  };
  for (const header_case &c : cases) {
    SCOPED_TRACE(c.what);
    int before = complaints(c.complaint);
    dwarf2_line_unit u = make_unit(c.section, &sink);
    EXPECT_EQ(dwarf2_read_line_header(c.offset, &u), nullptr);
    EXPECT_EQ(complaints(c.complaint) - before, 1);
  }

  // A directory table without its terminator: the header is kept, with no
  // program.
  {
    const char *fmt = "line number info header doesn't fit in `.debug_line' section";
    int before = complaints(fmt);
    dwarf2_line_unit u = make_unit(unterminated, &sink);
    dwarf2_line_header *lh = dwarf2_read_line_header(0, &u);
    ASSERT_NE(lh, nullptr);
    // Equal bounds make the program empty, so running this header would execute nothing.
    EXPECT_EQ(lh->statement_program_start, lh->statement_program_end);
    EXPECT_EQ(complaints(fmt) - before, 1);
    dwarf2_free_line_header(lh);
  }

  struct program_case {
    const char *what;
    bytes program;
    size_t rows;
    int mangled = 1; // "mangled" complaints the program gives
  };
  // A zero extended length leaves no room for an opcode, and the operand 0x80 announces a further
  // byte that is not there. The discriminator is opcode 4 with one operand byte; it is stepped
  // over by its length, and the program goes on to its second row and its end without a complaint.
  const std::vector<program_case> programs = {
      {"no end_sequence", cat({set_address(0x1000), {DW_LNS_copy}}), 1},
      // An extended operation this reader does not know, vendor or
      // standard, is a complaint and ends the unit's program: the rows
      // before it are kept, none after it.
      {"vendor extended opcode", cat({set_address(0x1000), {DW_LNS_copy, 0, 1, 0x80, DW_LNS_copy}}),
       1},
      {"unknown extended opcode with an operand",
       cat({set_address(0x1000), {DW_LNS_copy, 0, 3, 0x05, 9, 9, DW_LNS_copy}}), 1},
      // Discriminators, which compilers write into version 2 tables too.
      {"set_discriminator",
       cat({set_address(0x1000), {0, 2, 4, 7, DW_LNS_copy, 0, 1, DW_LNE_end_sequence}}), 2, 0},
      {"extended length past the end", cat({set_address(0x1000), {0, 9, DW_LNE_end_sequence}}), 0},
      {"truncated set_address", {0, 5, DW_LNE_set_address, 1, 2}, 0},
      {"truncated operand", cat({set_address(0x1000), {DW_LNS_advance_pc, 0x80}}), 0},
      {"zero extended length", {0, 0}, 0},
  };
  for (const program_case &c : programs) {
    SCOPED_TRACE(c.what);
    int before = complaints("mangled .debug_line section");
    b.program = c.program;
    EXPECT_EQ(run_rows(b).size(), c.rows);
    EXPECT_EQ(complaints("mangled .debug_line section") - before, c.mangled);
  }
}

} // namespace

namespace {

// The rows of SF's line vector.
std::vector<std::pair<int, CORE_ADDR>> items_of(const subfile *sf)
{
  std::vector<std::pair<int, CORE_ADDR>> items;
  // A subfile that got no rows may have no line vector; it gives an empty list.
  if (sf->line_vector)
    for (int i = 0; i < sf->line_vector->nitems; i++)
      items.emplace_back(sf->line_vector->item[i].line, sf->line_vector->item[i].pc);
  return items;
}

// Runs a program with the callbacks left null, so the rows go into the symbol-table builder's own
// subfiles instead of a test sink.
TEST_F(DwarfLines, RecordModeFillsTheBuildersSubfiles)
{
  line_unit_builder b;
  b.dirs = {"/inc"};
  b.files = {{"main.c", 0}, {"h.h", 1}};
  b.program = cat({set_address(0x1000),
                   {DW_LNS_copy, DW_LNS_set_file, 2, 0x4b, DW_LNS_set_file, 1, 0x4b},
                   end_sequence});
  bytes section = b.build();

  // The builder has to be initialised and a symtab started before the program runs, since the rows
  // are added to the unit that is open.
  buildsym_init();
  char unit_name[] = "/src/main.c";
  start_symtab(unit_name, "/src", 0x1000);
  dwarf2_line_unit cu{};
  cu.line_buffer = section.data();
  cu.line_size = section.size();
  cu.addr_size = 4;
  dwarf2_line_header *lh = dwarf2_read_line_header(0, &cu);
  ASSERT_NE(lh, nullptr);
  dwarf2_run_line_program(lh, "/src", &cu, nullptr);
  // Freed before the subfiles are looked at, so their names must not depend on the header's
  // memory.
  dwarf2_free_line_header(lh);

  // The unit's own file joins its directory and finds the unit's subfile;
  // the header gets one of its own.
  std::map<std::string, std::vector<std::pair<int, CORE_ADDR>>> by_name;
  int count = 0;
  // Counted apart from the map, because two subfiles of the same name would fall together in it. A
  // second main.c would give 3 here.
  for (subfile *sf = subfiles; sf; sf = sf->next, count++)
    by_name[sf->name] = items_of(sf);
  EXPECT_EQ(count, 2);
  using items = std::vector<std::pair<int, CORE_ADDR>>;
  EXPECT_EQ(by_name["/src/main.c"], (items{{1, 0x1000}, {3, 0x1008}, {0, 0x1008}}));
  EXPECT_EQ(by_name["h.h"], (items{{2, 0x1004}}));

  // The symtab is not finished here, so the test frees the subfiles by hand. The next pointer is
  // read before its owner is freed.
  while (subfiles) {
    subfile *next = subfiles->next;
    xfree(subfiles->name);
    xfree(subfiles->dirname);
    xfree(subfiles->line_vector);
    xfree(subfiles->debugformat);
    xfree(subfiles);
    subfiles = next;
  }
  // It may still point at one of the subfiles just freed, and the builder's state is shared with
  // later tests.
  current_subfile = nullptr;
}

} // namespace
