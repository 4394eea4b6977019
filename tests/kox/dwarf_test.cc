// Line lookup from DWARF 1, DWARF 2 and stabs in files made by a small generator:
// the answers for addresses inside and between rows and functions, and
// damaged entries, sibling chains and line programs that must end in "not
// found" or an error, never a hang or a read past the section.
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/kox/kox2_util.h"

namespace {

using kox2::bytes;

void add32(bytes &b, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void add16(bytes &b, uint32_t v)
{
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void addstr(bytes &b, const std::string &s)
{
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

struct answer {
  bool found;
  std::string file, func;
  unsigned line;
};

// Opens FILE and asks for the line of ADDR in ".text".
answer lookup(const bytes &file, kox_vma addr)
{
  elfb::temp_file f(file);
  kox *abfd = kox_openr(f.path(), nullptr);
  answer a{};
  if (!kox_check_format(abfd, kox_object)) {
    kox_close(abfd);
    return a;
  }
  kox_section *text = kox_get_section_by_name(abfd, ".text");
  const char *fn = nullptr, *func = nullptr;
  a.found = kox_find_nearest_line(abfd, text, nullptr, addr - text->vma, &fn, &func, &a.line);
  a.file = fn ? fn : "";
  a.func = func ? func : "";
  // A second question goes through what the first one read.
  answer again{};
  again.found =
      kox_find_nearest_line(abfd, text, nullptr, addr - text->vma, &fn, &func, &again.line);
  EXPECT_EQ(again.found, a.found);
  EXPECT_EQ(again.line, a.line);
  kox_close(abfd);
  return a;
}

elfb::builder exec_with_text()
{
  elfb::builder b;
  b.type = 2;
  b.add({".text", 1, 6, 0x1000, 0, 0, 16, 0, bytes(0x40, 0x90)});
  return b;
}

// ---------------------------------------------------------------------------
// DWARF 1.

struct die1 {
  unsigned tag;
  std::string name;
  uint32_t low, high;
  bool stmt;
  int sibling; // index of the sibling entry; -1 none; -2 this entry itself
};

// ".debug" from ENTRIES (siblings by index) and ".line" with ROWS for the
// one unit.
bytes dwarf1_file(const std::vector<die1> &entries,
                  const std::vector<std::pair<uint32_t, uint32_t>> &rows)
{
  std::vector<bytes> parts;
  for (const die1 &d : entries) {
    bytes e;
    add32(e, 0);
    add16(e, d.tag);
    add16(e, 0x38);
    addstr(e, d.name);
    add16(e, 0x111);
    add32(e, d.low);
    add16(e, 0x121);
    add32(e, d.high);
    if (d.stmt) {
      add16(e, 0x106);
      add32(e, 0);
    }
    if (d.sibling != -1) {
      add16(e, 0x12);
      add32(e, 0); // patched below
    }
    elfb::put32(e, 0, static_cast<uint32_t>(e.size()));
    parts.push_back(e);
  }
  std::vector<uint32_t> offsets;
  uint32_t at = 0;
  for (auto &p : parts) {
    offsets.push_back(at);
    at += static_cast<uint32_t>(p.size());
  }
  bytes debug;
  for (size_t i = 0; i < parts.size(); ++i) {
    int s = entries[i].sibling;
    if (s != -1) {
      uint32_t target = s == -2 ? offsets[i] : s < static_cast<int>(parts.size()) ? offsets[s] : at;
      elfb::put32(parts[i], parts[i].size() - 4, target);
    }
    debug.insert(debug.end(), parts[i].begin(), parts[i].end());
  }
  add32(debug, 4); // padding entry
  bytes line;
  add32(line, static_cast<uint32_t>(8 + 10 * rows.size()));
  add32(line, 0x1000);
  for (auto &r : rows) {
    add32(line, r.first);
    add16(line, 0xffff);
    add32(line, r.second);
  }
  elfb::builder b = exec_with_text();
  b.add({".debug", 1, 0, 0, 0, 0, 1, 0, debug});
  b.add({".line", 1, 0, 0, 0, 0, 1, 0, line});
  return b.build();
}

TEST(Dwarf1, FileFunctionAndLine)
{
  std::vector<die1> entries = {
      {0x11, "unit.c", 0x1000, 0x1040, true, 3},
      {6, "first", 0x1000, 0x1010, false, 2},
      {6, "second", 0x1010, 0x1030, false, 3},
  };
  bytes file = dwarf1_file(entries, {{10, 0}, {11, 4}, {20, 0x10}, {21, 0x18}});
  struct {
    kox_vma addr;
    answer want;
  } cases[] = {
      {0x1000, {true, "unit.c", "first", 10}},
      {0x1006, {true, "unit.c", "first", 11}},
      {0x1012, {true, "unit.c", "second", 20}},
      // Past the last line entry: the function without a line.
      {0x1020, {true, "", "second", 0}},
      {0x1035, {false, "", "", 0}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.addr);
    answer a = lookup(file, c.addr);
    EXPECT_EQ(a.found, c.want.found);
    // Without an answer the file name is left as the lookup chain's
    // default; it only matters with one.
    if (a.found) {
      EXPECT_EQ(a.file, c.want.file);
    }
    EXPECT_EQ(a.func, c.want.func);
    EXPECT_EQ(a.line, c.want.line);
  }
}

TEST(Dwarf1, BrokenChainsEndTheSearch)
{
  // The first unit is away from the address, so the walk must pass it.
  const die1 first = {0x11, "z.c", 0x5000, 0x5040, true, 1};
  struct {
    const char *name;
    std::vector<die1> entries;
    unsigned line;
    const char *func;
  } cases[] = {
      {"unit is its own sibling",
       {first, {0x11, "a.c", 0x2000, 0x2040, true, -2}, {0x11, "b.c", 0x1000, 0x1040, true, -1}},
       0,
       ""},
      {"sibling points back",
       {first,
        {0x11, "x.c", 0x6000, 0x6040, true, 2},
        {0x11, "a.c", 0x2000, 0x2040, true, 1},
        {0x11, "b.c", 0x1000, 0x1040, true, -1}},
       0,
       ""},
      // A looping function chain ends the function scan; the line stands.
      {"function sibling loops",
       {{0x11, "u.c", 0x1000, 0x1040, true, 3},
        {6, "f", 0x1000, 0x1040, false, 2},
        {6, "g", 0x2000, 0x2040, false, 1}},
       1,
       "f"},
      {"unit without a line table", {{0x11, "u.c", 0x1000, 0x1040, false, -1}}, 0, ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    answer a = lookup(dwarf1_file(c.entries, {{1, 0}, {2, 0x20}}), 0x1004);
    EXPECT_EQ(a.line, c.line);
    EXPECT_EQ(a.func, c.func);
  }
}

// ---------------------------------------------------------------------------
// DWARF 2.

// Abbreviations: 1 compile unit (name, stmt_list, low, high) with
// children; 2 subprogram (name, low, high); 3 compile unit as 1 with a
// compilation directory.
bytes dwarf2_abbrev()
{
  return {1,    0x11, 1,    0x03, 0x08, 0x10, 0x06, 0x11, 0x01, 0x12, 0x01, 0,    0, 2,
          0x2e, 0,    0x03, 0x08, 0x11, 0x01, 0x12, 0x01, 0,    0,    3,    0x11, 1, 0x03,
          0x08, 0x10, 0x06, 0x11, 0x01, 0x12, 0x01, 0x1b, 0x08, 0,    0,    0};
}

bytes dwarf2_unit(unsigned version, uint32_t low, uint32_t high, const char *comp_dir = nullptr)
{
  bytes u;
  add32(u, 0);
  add16(u, version);
  add32(u, 0);
  u.push_back(4);
  u.push_back(comp_dir ? 3 : 1);
  addstr(u, "u2.c");
  add32(u, 0);
  add32(u, low);
  add32(u, high);
  if (comp_dir != nullptr)
    addstr(u, comp_dir);
  u.push_back(2);
  addstr(u, "func");
  add32(u, low);
  add32(u, high);
  u.push_back(0);
  elfb::put32(u, 0, static_cast<uint32_t>(u.size() - 4));
  return u;
}

// A line program: rows at 0x1000 (line 1) and 0x1004 (line 3), ended at
// 0x1008.  PROGRAM_EXTRA goes between the two rows.  The one file "u2.c"
// lies in directory FILE_DIR of DIRS (0: the compilation directory).
bytes dwarf2_line(const bytes &program_extra, const std::vector<std::string> &dirs = {},
                  unsigned char file_dir = 0)
{
  bytes hdr = {1, 1, static_cast<unsigned char>(-5), 14, 10, 0, 1, 1, 1, 1, 0, 0, 0, 1};
  for (const std::string &d : dirs)
    addstr(hdr, d);
  hdr.push_back(0); // end of the directories
  addstr(hdr, "u2.c");
  hdr.insert(hdr.end(), {file_dir, 0, 0});
  hdr.push_back(0);
  bytes prog = {0, 5, 2};
  add32(prog, 0x1000);
  prog.push_back(1);
  prog.insert(prog.end(), {2, 4, 3, 2});
  prog.insert(prog.end(), program_extra.begin(), program_extra.end());
  prog.push_back(1);
  prog.insert(prog.end(), {2, 4, 0, 1, 1});
  bytes l;
  add32(l, 0);
  add16(l, 2);
  add32(l, static_cast<uint32_t>(hdr.size()));
  l.insert(l.end(), hdr.begin(), hdr.end());
  l.insert(l.end(), prog.begin(), prog.end());
  elfb::put32(l, 0, static_cast<uint32_t>(l.size() - 4));
  return l;
}

bytes dwarf2_file(const bytes &info, const bytes &line)
{
  elfb::builder b = exec_with_text();
  b.add({".debug_info", 1, 0, 0, 0, 0, 1, 0, info});
  b.add({".debug_abbrev", 1, 0, 0, 0, 0, 1, 0, dwarf2_abbrev()});
  b.add({".debug_line", 1, 0, 0, 0, 0, 1, 0, line});
  return b.build();
}

TEST(Dwarf2, RowsFunctionsAndDamagedUnits)
{
  bytes v2 = dwarf2_unit(2, 0x1000, 0x1008);
  bytes v3_then_v2 = dwarf2_unit(3, 0x1000, 0x1008);
  v3_then_v2.insert(v3_then_v2.end(), v2.begin(), v2.end());
  bytes too_long = v2;
  elfb::put32(too_long, 0, 0x7fffffff);
  bytes bad_abbrev = v2;
  bad_abbrev[11] = 9; // the unit's entry names an abbreviation that is missing
  struct {
    const char *name;
    bytes info;
    bytes line_extra;
    kox_vma addr;
    answer want;
    const char *message;
  } cases[] = {
      {"row start", v2, {}, 0x1000, {true, "u2.c", "func", 1}, nullptr},
      {"between rows", v2, {}, 0x1005, {true, "u2.c", "func", 3}, nullptr},
      {"version 3 unit skipped",
       v3_then_v2,
       {},
       0x1005,
       {true, "u2.c", "func", 3},
       "found dwarf version '3'"},
      {"bad file number", v2, {4, 9}, 0x1005, {true, "<unknown>", "func", 3}, "bad file number"},
      {"unit length past the section", too_long, {}, 0x1005, {false, "", "", 0}, "mangled"},
      {"missing abbreviation", bad_abbrev, {}, 0x1005, {false, "", "", 0}, "Could not find abbrev"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    kox2::captured_messages cap;
    answer a = lookup(dwarf2_file(c.info, dwarf2_line(c.line_extra)), c.addr);
    EXPECT_EQ(a.found, c.want.found);
    if (a.found) {
      EXPECT_EQ(a.file, c.want.file);
    }
    EXPECT_EQ(a.func, c.want.func);
    EXPECT_EQ(a.line, c.want.line);
    if (c.message != nullptr) {
      EXPECT_NE(kox2::messages.find(c.message), std::string::npos) << kox2::messages;
    }
  }
}

// File names are joined with their include directory, and a relative
// directory with the unit's compilation directory as well.
TEST(Dwarf2, FileNamesJoinTheirDirectories)
{
  struct {
    const char *comp_dir;
    std::vector<std::string> dirs;
    unsigned char file_dir;
    const char *file;
  } cases[] = {
      {"/src", {"inc"}, 1, "/src/inc/u2.c"},
      {"/src", {"/usr/inc", "sub/dir"}, 2, "/src/sub/dir/u2.c"},
      {"/src", {"/usr/inc"}, 1, "/usr/inc/u2.c"},
      {"/src", {"inc"}, 0, "/src/u2.c"},
      {nullptr, {"inc"}, 1, "inc/u2.c"},
      {nullptr, {}, 0, "u2.c"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.file);
    answer a = lookup(dwarf2_file(dwarf2_unit(2, 0x1000, 0x1008, c.comp_dir),
                                  dwarf2_line({}, c.dirs, c.file_dir)),
                      0x1005);
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.file, c.file);
    EXPECT_EQ(a.line, 3u);
  }
}

TEST(Dwarf2, DamagedLinePrograms)
{
  bytes v2 = dwarf2_unit(2, 0x1000, 0x1008);
  struct {
    const char *name;
    bytes line;
  } cases[] = {
      {"length past the section",
       [] {
         bytes l = dwarf2_line({});
         elfb::put32(l, 0, 0x100000);
         return l;
       }()},
      {"cut in the header",
       [] {
         bytes l = dwarf2_line({});
         l.resize(12);
         return l;
       }()},
      {"line range zero",
       [] {
         bytes l = dwarf2_line({});
         l[13] = 0;
         return l;
       }()},
      {"unknown extended opcode", dwarf2_line({0, 1, 0x77})},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    kox2::captured_messages cap;
    answer a = lookup(dwarf2_file(v2, c.line), 0x1005);
    EXPECT_EQ(a.line, 0u);
    EXPECT_NE(kox2::messages.find("Dwarf Error"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Stabs.

struct stab {
  std::string str;
  unsigned char type;
  uint16_t desc;
  uint32_t value;
};

// ".stab" and ".stabstr" for STABS, after the unit's header entry.
bytes stabs_file(const std::vector<stab> &stabs)
{
  bytes strs(1, 0), tab;
  auto entry = [&](uint32_t strx, unsigned char type, uint16_t desc, uint32_t value) {
    add32(tab, strx);
    tab.push_back(type);
    tab.push_back(0);
    add16(tab, desc);
    add32(tab, value);
  };
  entry(0, 0, static_cast<uint16_t>(stabs.size()), 0); // header; value patched below
  for (const stab &s : stabs) {
    uint32_t strx = 0;
    if (!s.str.empty()) {
      strx = static_cast<uint32_t>(strs.size());
      addstr(strs, s.str);
    }
    entry(strx, s.type, s.desc, s.value);
  }
  elfb::put32(tab, 8, static_cast<uint32_t>(strs.size()));
  elfb::builder b = exec_with_text();
  b.add({".stab", 1, 0, 0, 0, 0, 4, 12, tab});
  b.add({".stabstr", 3, 0, 0, 0, 0, 1, 0, strs});
  return b.build();
}

// "main" lies ahead of "compute" in the code but follows it in the stabs
// (an optimised build moves it to a section of its own); each function's
// lines are those after its own stab.
TEST(Stabs, FunctionsPlacedOutOfSourceOrder)
{
  constexpr unsigned char SO = 0x64, FUN = 0x24, SLINE = 0x44;
  bytes file = stabs_file({{"t.c", SO, 0, 0x1000},
                           {"compute:F1", FUN, 0, 0x1020},
                           {"", SLINE, 16, 0},
                           {"", SLINE, 17, 8},
                           {"", FUN, 0, 0x10},
                           {"main:F1", FUN, 0, 0x1000},
                           {"", SLINE, 7, 0},
                           {"", SLINE, 8, 6},
                           {"", FUN, 0, 0x20},
                           {"", SO, 0, 0x1040}});
  struct {
    kox_vma addr;
    const char *func;
    unsigned line;
  } cases[] = {{0x1000, "main", 7}, {0x1004, "main", 7},     {0x1008, "main", 8},
               {0x101f, "main", 8}, {0x1020, "compute", 16}, {0x1029, "compute", 17}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.addr);
    answer a = lookup(file, c.addr);
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.file, "t.c");
    EXPECT_EQ(a.func, c.func);
    EXPECT_EQ(a.line, c.line);
  }
}

// A ".stab" header claiming far more than the file holds is refused before
// anything of that size is allocated.
TEST(Stabs, SectionSizeBeyondTheFile)
{
  constexpr unsigned char SO = 0x64, FUN = 0x24, SLINE = 0x44;
  bytes file = stabs_file({{"t.c", SO, 0, 0x1000}, {"f:F1", FUN, 0, 0x1000}, {"", SLINE, 3, 0}});
  ASSERT_EQ(lookup(file, 0x1000).line, 3u);
  elfb::put32(file, elfb::shdr_at(file, 2) + elfb::SH_SIZE, 0x80000004);
  // The address space is limited to what the test uses now and 1 GiB more,
  // so a buffer of the claimed size fails as "Memory exhausted" instead
  // of passing unseen.  (The sanitizers reserve address space of their own
  // and would not run under the limit.)
#if !defined(__SANITIZE_ADDRESS__)
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  unsigned long pages = 0;
  if (FILE *statm = fopen("/proc/self/statm", "r")) {
    if (fscanf(statm, "%lu", &pages) != 1)
      pages = 0;
    fclose(statm);
  }
  rlimit limited = saved;
  uint64_t want = uint64_t{pages} * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (1u << 30);
  if (pages != 0 && (saved.rlim_max == RLIM_INFINITY || want < saved.rlim_max))
    limited.rlim_cur = static_cast<rlim_t>(want);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
#endif
  kox_set_error(kox_error_no_error);
  answer a = lookup(file, 0x1000);
  kox_error_type error = kox_get_error();
#if !defined(__SANITIZE_ADDRESS__)
  setrlimit(RLIMIT_AS, &saved);
#endif
  EXPECT_FALSE(a.found);
  EXPECT_EQ(error, kox_error_file_truncated) << kox_errmsg(error);
}

} // namespace
