// The SVR4 link-map reader over memory laid out by the test: the dynamic
// section's DT_DEBUG entry, r_debug, the link_map chain and the names.
// Well-formed lists, and damaged ones (loops, unreadable names and
// entries, endless lists), which must end with a clear message; and the
// list update that keeps, drops and maps libraries.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/inferior.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/targets/solib/solib-svr4.h"
#include "debugger/targets/solib/solib.h"
#include "kox/kox.h"
#include "utility/xstrdup.h"
#include "tests/core/core_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

constexpr CORE_ADDR R_DEBUG = 0x50000000;
constexpr CORE_ADDR ENTRIES = 0x50001000;
constexpr CORE_ADDR NAMES = 0x50400000;
constexpr CORE_ADDR UNREADABLE = 0x5f000000;

void put32(bytes &b, size_t at, uint32_t v)
{
  if (b.size() < at + 4)
    b.resize(at + 4);
  std::memcpy(b.data() + at, &v, 4);
}

// One link_map entry as the test lays it out.  NEXT is the index of the
// next entry (-1: end of list), PREV likewise (-1: l_prev 0).  A name
// address of UNREADABLE cannot be read.
struct entry {
  uint32_t l_addr;
  std::string name;
  int next;
  int prev;
  bool unreadable_name = false;
};

CORE_ADDR entry_addr(int i)
{
  return ENTRIES + static_cast<CORE_ADDR>(i) * 0x20;
}

class Svr4Test : public I386TargetTest {
 protected:
  void SetUp() override
  {
    I386TargetTest::SetUp();
    _initialize_svr4_solib();
    _initialize_solib();
    set_solib_svr4_fetch_link_map_offsets(current_kivarch, svr4_ilp32_fetch_link_map_offsets);
    svr4_forget_debug_base();
    std::string path = std::string(SOLIB_FIXTURE_DIR) + "/solib-main";
    exec_kox = kox_openr(path.c_str(), nullptr);
    ASSERT_NE(exec_kox, nullptr) << path;
    ASSERT_TRUE(kox_check_format(exec_kox, kox_object));
    dynamic_ = kox_get_section_by_name(exec_kox, ".dynamic");
    ASSERT_NE(dynamic_, nullptr);
    push_target(&test_target_ops);
  }

  void TearDown() override
  {
    // Drops the libraries and the symbols read for them.
    no_shared_libraries(nullptr, 0);
    unpush_target(&test_target_ops);
    kox_close(exec_kox);
    exec_kox = nullptr;
    I386TargetTest::TearDown();
  }

  // The executable's dynamic section in memory, with DT_DEBUG = DEBUG
  // (none when HAVE_DEBUG is false).
  void lay_dynamic(bool have_debug, uint32_t debug)
  {
    bytes dyn(kox_section_read_size(dynamic_), 0);
    size_t at = 0;
    put32(dyn, at, 1); // DT_NEEDED, a word that is not looked at
    put32(dyn, at + 4, 0x1234);
    at += 8;
    if (have_debug) {
      put32(dyn, at, 21);
      put32(dyn, at + 4, debug);
      at += 8;
    }
    put32(dyn, at, 0); // DT_NULL
    test_target_add_memory(static_cast<CORE_ADDR>(dynamic_->vma), dyn);
  }

  // r_debug pointing at entry 0, and ENTRIES.
  void lay_list(const std::vector<entry> &entries)
  {
    lay_dynamic(true, R_DEBUG);
    bytes rd;
    put32(rd, 0, 1);
    put32(rd, 4, entries.empty() ? 0 : entry_addr(0));
    test_target_add_memory(R_DEBUG, rd);
    bytes lm(entries.size() * 0x20, 0);
    bytes names;
    for (size_t i = 0; i < entries.size(); i++) {
      const entry &e = entries[i];
      CORE_ADDR name_addr = NAMES + static_cast<CORE_ADDR>(names.size());
      if (e.unreadable_name)
        name_addr = UNREADABLE;
      else {
        names.insert(names.end(), e.name.begin(), e.name.end());
        names.push_back(0);
      }
      put32(lm, i * 0x20, e.l_addr);
      put32(lm, i * 0x20 + 4, name_addr);
      put32(lm, i * 0x20 + 12, e.next < 0 ? 0 : entry_addr(e.next));
      put32(lm, i * 0x20 + 16, e.prev < 0 ? 0 : entry_addr(e.prev));
    }
    test_target_add_memory(ENTRIES, lm);
    if (!names.empty())
      test_target_add_memory(NAMES, names);
    test_target_fail_memory(UNREADABLE, UNREADABLE + 0x1000);
  }

  // The names of the list the program's memory gives, in order.
  static std::vector<std::string> current_names()
  {
    so_list *list = svr4_so_ops.current_sos();
    std::vector<std::string> names;
    while (list != nullptr) {
      so_list *next = list->next;
      EXPECT_STREQ(list->name, list->linker_name);
      names.push_back(list->name);
      free_so(list);
      list = next;
    }
    return names;
  }

  // A chain of entries 0..N-1, each naming "libN.so", entry 0 the program.
  static std::vector<entry> chain(int n)
  {
    std::vector<entry> v;
    for (int i = 0; i < n; i++)
      v.push_back({0x1000u * i, i == 0 ? "" : "lib" + std::to_string(i) + ".so",
                   i + 1 < n ? i + 1 : -1, i - 1});
    return v;
  }

  kox_section *dynamic_ = nullptr;
};

TEST_F(Svr4Test, ListsWhatTheLinkMapHolds)
{
  const struct {
    const char *what;
    std::vector<entry> entries;
    std::vector<std::string> expected;
  } cases[] = {
      {"the program and two libraries", chain(3), {"lib1.so", "lib2.so"}},
      {"only the program", chain(1), {}},
      {"the first entry is the program even with a name",
       {{0, "/bin/prog", 1, -1}, {0x1000, "/lib/libc.so.6", -1, 0}},
       {"/lib/libc.so.6"}},
      {"entries without a name and main_$main are dropped",
       {{0, "", 1, -1},
        {0x1000, "", 2, 0},
        {0x2000, "main_$main", 3, 1},
        {0x3000, "libm.so.6", -1, 2}},
       {"libm.so.6"}},
      {"the list follows l_next, not the order in memory",
       {{0, "", 2, -1}, {0x1000, "second", -1, 2}, {0x2000, "first", 1, 0}},
       {"first", "second"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    test_target_reset();
    svr4_forget_debug_base();
    lay_list(c.entries);
    clear();
    EXPECT_EQ(current_names(), c.expected);
    EXPECT_EQ(err(), "");
  }
}

TEST_F(Svr4Test, NoDebugRecordGivesAnEmptyListQuietly)
{
  // No DT_DEBUG entry; DT_DEBUG still 0 (the linker has not run); the
  // dynamic section unreadable.
  for (int how = 0; how < 3; how++) {
    SCOPED_TRACE(how);
    test_target_reset();
    svr4_forget_debug_base();
    if (how == 0)
      lay_dynamic(false, 0);
    else if (how == 1)
      lay_dynamic(true, 0);
    clear();
    EXPECT_EQ(current_names(), std::vector<std::string>{});
    EXPECT_EQ(err(), "");
  }
}

TEST_F(Svr4Test, DamagedListsEndWithAWarning)
{
  std::vector<entry> loop = chain(4);
  loop[3].next = 1; // lib3 -> lib1
  std::vector<entry> self = chain(2);
  self[1].next = 1;
  std::vector<entry> bad_name = chain(4);
  bad_name[2].unreadable_name = true;
  const struct {
    const char *what;
    std::vector<entry> entries;
    std::vector<std::string> expected;
    const char *warning;
  } cases[] = {
      {"a loop back to an earlier entry",
       loop,
       {"lib1.so", "lib2.so", "lib3.so"},
       "warning: The shared library list loops back to the entry at 0x50001020; the rest of it "
       "is ignored.\n"},
      {"an entry that points at itself",
       self,
       {"lib1.so"},
       "warning: The shared library list loops back to the entry at 0x50001020; the rest of it "
       "is ignored.\n"},
      {"an unreadable name",
       bad_name,
       {"lib1.so", "lib3.so"},
       "warning: current_sos: Can't read pathname for load map: Input/output error\n\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    test_target_reset();
    svr4_forget_debug_base();
    lay_list(c.entries);
    clear();
    EXPECT_EQ(current_names(), c.expected);
    EXPECT_EQ(err(), c.warning);
  }
}

TEST_F(Svr4Test, EndlessListIsCut)
{
  lay_list(chain(SVR4_MAX_LINK_MAP_ENTRIES + 50));
  std::vector<std::string> names = current_names();
  // The program's own entry counts, but is not listed.
  ASSERT_EQ(names.size(), static_cast<size_t>(SVR4_MAX_LINK_MAP_ENTRIES - 1));
  EXPECT_EQ(names.back(), "lib" + std::to_string(SVR4_MAX_LINK_MAP_ENTRIES - 1) + ".so");
  EXPECT_EQ(err(), "warning: The shared library list has more than 8192 entries; the rest of it "
                   "is ignored.\n");
}

TEST_F(Svr4Test, UnreadableEntryIsAMemoryError)
{
  std::vector<entry> v = chain(3);
  lay_list(v);
  test_target_fail_memory(entry_addr(2), entry_addr(2) + 0x20);
  EXPECT_EQ(error_of([] { current_names(); }), "Cannot access memory at address 0x50001040");
}

TEST_F(Svr4Test, LongNamesAreCutTo511Characters)
{
  std::vector<entry> v = chain(2);
  v[1].name = "/" + std::string(700, 'x');
  lay_list(v);
  std::vector<std::string> names = current_names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], v[1].name.substr(0, SO_NAME_MAX_PATH_SIZE - 1));
}

TEST_F(Svr4Test, SectionsMoveByTheLoadAddress)
{
  std::vector<entry> v = chain(2);
  v[1].l_addr = 0x40000000;
  lay_list(v);
  so_list *so = svr4_so_ops.current_sos();
  ASSERT_NE(so, nullptr);
  section_table row = {0x1000, 0x1800, nullptr, nullptr};
  svr4_so_ops.relocate_section_addresses(so, &row);
  EXPECT_EQ(row.addr, 0x40001000u);
  EXPECT_EQ(row.endaddr, 0x40001800u);
  svr4_entry_view view = svr4_so_entry(so);
  EXPECT_EQ(view.l_addr, 0x40000000u);
  EXPECT_EQ(view.l_prev, entry_addr(0));
  EXPECT_EQ(view.l_next, 0u);
  free_so(so);
}

// The list update: a library still reported keeps its entry, one that is
// no longer reported goes, and a new one is appended; a library file that
// exists is mapped at its load address.
TEST_F(Svr4Test, UpdateKeepsDropsAndMapsLibraries)
{
  std::string lib = std::string(SOLIB_FIXTURE_DIR) + "/libsolib-fx.so";
  std::vector<entry> first = {{0, "", 1, -1}, {0x40000000, lib, 2, 0}, {0x1000, "gone.so", -1, 1}};
  lay_list(first);
  solib_add(nullptr, 0, nullptr, 0);
  so_list *a = master_so_list();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->next, nullptr);
  EXPECT_STREQ(a->next->name, "gone.so");
  EXPECT_NE(err().find("Error while mapping shared library sections:\ngone.so: No such file or "
                       "directory."),
            std::string::npos)
      << err();

  // The real library was mapped: its text section moved by l_addr.
  kox *k = kox_openr(lib.c_str(), nullptr);
  ASSERT_TRUE(kox_check_format(k, kox_object));
  kox_section *text = kox_get_section_by_name(k, ".text");
  ASSERT_NE(a->textsection, nullptr);
  EXPECT_EQ(a->textsection->addr, 0x40000000u + static_cast<CORE_ADDR>(text->vma));
  EXPECT_EQ(a->textsection->endaddr, 0x40000000u + static_cast<CORE_ADDR>(text->vma + text->size));
  kox_close(k);
  EXPECT_EQ(solib_address(a->textsection->addr), std::string(a->name));
  EXPECT_EQ(solib_address(0x40000000u - 1), nullptr);

  // Now gone.so is unloaded, new.so loaded twice under one name.
  test_target_reset();
  svr4_forget_debug_base();
  std::vector<entry> second = {
      {0, "", 1, -1}, {0x40000000, lib, 2, 0}, {0x2000, "new.so", 3, 1}, {0x3000, "new.so", -1, 2}};
  lay_list(second);
  clear();
  solib_add(nullptr, 0, nullptr, 0);
  std::vector<std::string> names;
  for (so_list *so = master_so_list(); so != nullptr; so = so->next)
    names.push_back(so->linker_name);
  EXPECT_EQ(names, (std::vector<std::string>{lib, "new.so", "new.so"}));
  EXPECT_EQ(master_so_list(), a) << "the kept library keeps its entry";
}

TEST_F(Svr4Test, InfoSharedlibraryAndPatterns)
{
  std::string lib = std::string(SOLIB_FIXTURE_DIR) + "/libsolib-fx.so";
  lay_list({{0, "", 1, -1}, {0x40000000, lib, 2, 0}, {0x1000, "missing.so", -1, 1}});
  clear();
  run("info sharedlibrary");
  kox *k = kox_openr(lib.c_str(), nullptr);
  ASSERT_TRUE(kox_check_format(k, kox_object));
  kox_section *text = kox_get_section_by_name(k, ".text");
  char row[128];
  std::snprintf(row, sizeof row, "0x%08x  0x%08x  No          ",
                static_cast<unsigned>(0x40000000u + text->vma),
                static_cast<unsigned>(0x40000000u + text->vma + text->size));
  kox_close(k);
  EXPECT_EQ(out(), "From        To          Syms Read   Shared Object Library\n" +
                       std::string(row) + lib +
                       "\n"
                       "                        No          missing.so\n");

  clear();
  EXPECT_EQ(error_of([] { run("sharedlibrary ["); }).rfind("Invalid regexp: ", 0), 0u);
  clear();
  solib_add("nothing-like-it", 1, nullptr, 1);
  EXPECT_EQ(out(), "No loaded shared libraries match the pattern `nothing-like-it'.\n");
}

TEST_F(Svr4Test, EmptyListSaysSo)
{
  lay_dynamic(true, 0);
  clear();
  run("info sharedlibrary");
  EXPECT_EQ(out(), "No shared libraries loaded at this time.\n");
}

} // namespace

namespace {

// The value of NAME in PATH's dynamic symbol table, per llvm-nm (0 when
// missing or the tool is not there).
CORE_ADDR nm_dynamic(const std::string &path, const std::string &name)
{
  std::string cmd = "llvm-nm -D " + path + " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return 0;
  char line[512];
  CORE_ADDR value = 0;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    unsigned long v;
    char type;
    char sym[400];
    if (std::sscanf(line, "%lx %c %399s", &v, &type, sym) == 3 &&
        std::string(sym).substr(0, name.size() + 1) == name + "@")
      value = static_cast<CORE_ADDR>(v);
  }
  pclose(p);
  return value;
}

// The shared-library event breakpoints of the table, by address.
std::vector<CORE_ADDR> event_breakpoints(void)
{
  std::vector<CORE_ADDR> v;
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (b->type == bp_shlib_events && b->loc != nullptr)
    v.push_back(b->loc->address);
  return v;
}

constexpr int PC_REGNUM = 8;
const char *const LINKER = "/lib/ld-linux.so.2";
const char *const NO_LINKER_FUNCTION =
    "warning: Unable to find dynamic linker breakpoint function.\n"
    "KIV will be unable to debug shared library initializers\n"
    "and track explicitly loaded dynamic code.\n";
const char *const NO_HANDLER = "warning: shared library handler failed to enable breakpoint\n";

class EventBreakpointTest : public Svr4Test {
 protected:
  void SetUp() override
  {
    Svr4Test::SetUp();
    debug_state_ = nm_dynamic(LINKER, "_dl_debug_state");
    if (debug_state_ == 0)
      GTEST_SKIP() << "llvm-nm finds no _dl_debug_state in " << LINKER;
    kox *ld = kox_openr(LINKER, nullptr);
    ASSERT_TRUE(ld != nullptr && kox_check_format(ld, kox_object));
    entry_ = static_cast<CORE_ADDR>(ld->start_address);
    kox_section *text = kox_get_section_by_name(ld, ".text");
    text_lo_ = static_cast<CORE_ADDR>(text->vma);
    text_hi_ = text_lo_ + static_cast<CORE_ADDR>(text->size);
    kox_close(ld);
    inferior_ptid = pid_to_ptid(4242);
  }

  void TearDown() override
  {
    remove_solib_event_breakpoints();
    xfree(solib_absolute_prefix);
    solib_absolute_prefix = xstrdup("");
    Svr4Test::TearDown();
  }

  void stop_at(CORE_ADDR pc)
  {
    test_target_set_register(PC_REGNUM, pc);
    registers_changed();
  }

  CORE_ADDR debug_state_ = 0, entry_ = 0, text_lo_ = 0, text_hi_ = 0;
};

TEST_F(EventBreakpointTest, AtTheLinkerEntryTheDisplacementComesFromThePc)
{
  constexpr CORE_ADDR base = 0x40000000;
  lay_dynamic(true, 0); // the linker has not run yet
  stop_at(base + entry_);
  solib_create_inferior_hook();
  EXPECT_EQ(err(), "");
  EXPECT_EQ(event_breakpoints(), std::vector<CORE_ADDR>{base + debug_state_});
  // The linker's code is where lazy binding happens.
  EXPECT_TRUE(in_solib_dynsym_resolve_code(base + text_lo_));
  EXPECT_TRUE(in_solib_dynsym_resolve_code(base + text_hi_ - 1));
  EXPECT_FALSE(in_solib_dynsym_resolve_code(base + text_hi_));
  EXPECT_FALSE(in_solib_dynsym_resolve_code(base + text_lo_ - 0x1000));
}

TEST_F(EventBreakpointTest, ALinkerInTheListGivesItsLoadAddress)
{
  constexpr CORE_ADDR base = 0x3ffcb000;
  lay_list({{0, "", 1, -1}, {base, LINKER, -1, 0}});
  stop_at(0x12345678); // not the linker's entry: the pc must not be used
  solib_create_inferior_hook();
  EXPECT_EQ(event_breakpoints(), std::vector<CORE_ADDR>{base + debug_state_});
  // Placing it again replaces the old one.
  solib_create_inferior_hook();
  EXPECT_EQ(event_breakpoints(), std::vector<CORE_ADDR>{base + debug_state_});
}

TEST_F(EventBreakpointTest, NoLinkerAndNoStartSymbolOnlyWarns)
{
  lay_dynamic(true, 0);
  stop_at(0x1000);
  xfree(solib_absolute_prefix);
  solib_absolute_prefix = xstrdup("/nonexistent-sysroot");
  clear();
  solib_create_inferior_hook();
  EXPECT_EQ(err(), std::string(NO_LINKER_FUNCTION) + NO_HANDLER);
  EXPECT_EQ(event_breakpoints(), std::vector<CORE_ADDR>{});
}

// A statically linked program (no .interp, no .dynamic) has no library
// events: no breakpoint and no warning.
TEST_F(EventBreakpointTest, AStaticProgramGetsNoEventBreakpoint)
{
  kox *dynamic_exec = exec_kox;
  exec_kox = kox_openr((std::string(SOLIB_FIXTURE_DIR) + "/ovly-prog").c_str(), nullptr);
  ASSERT_NE(exec_kox, nullptr);
  ASSERT_TRUE(kox_check_format(exec_kox, kox_object));
  ASSERT_EQ(kox_get_section_by_name(exec_kox, ".interp"), nullptr);
  stop_at(0x1000);
  clear();
  solib_create_inferior_hook();
  EXPECT_EQ(err(), "");
  EXPECT_EQ(event_breakpoints(), std::vector<CORE_ADDR>{});
  kox_close(exec_kox);
  exec_kox = dynamic_exec;
}

} // namespace

namespace {

// A library found under the absolute prefix by a full path of exactly
// LENGTH characters: its link-map name, with the prefix set.
class LongPathTest : public Svr4Test {
 protected:
  void TearDown() override
  {
    xfree(solib_absolute_prefix);
    solib_absolute_prefix = xstrdup("");
    if (!root_.empty())
      std::system(("rm -rf " + root_).c_str());
    Svr4Test::TearDown();
  }

  std::string place_library(size_t length)
  {
    char tmpl[] = "/tmp/kiv-solib-XXXXXX";
    root_ = mkdtemp(tmpl);
    const std::string file = "/libsolib-fx.so";
    // root + "/" + d1 + "/" + d2 + file, each directory name under 255.
    size_t fill = length - root_.size() - file.size() - 2;
    std::string d1(fill / 2, 'd'), d2(fill - fill / 2, 'e');
    std::string dir = root_ + "/" + d1 + "/" + d2;
    EXPECT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    std::string src = std::string(SOLIB_FIXTURE_DIR) + "/libsolib-fx.so";
    EXPECT_EQ(std::system(("cp " + src + " " + dir + file).c_str()), 0);
    EXPECT_EQ((dir + file).size(), length);
    xfree(solib_absolute_prefix);
    solib_absolute_prefix = xstrdup(root_.c_str());
    return "/" + d1 + "/" + d2 + file;
  }

  std::string root_;
};

TEST_F(LongPathTest, PathsUpTo511CharactersAreAccepted)
{
  for (size_t length : {SO_NAME_MAX_PATH_SIZE - 1, SO_NAME_MAX_PATH_SIZE}) {
    SCOPED_TRACE(length);
    std::string name = place_library(length);
    test_target_reset();
    svr4_forget_debug_base();
    lay_list({{0, "", 1, -1}, {0x40000000, name, -1, 0}});
    clear();
    solib_add(nullptr, 0, nullptr, 0);
    so_list *so = master_so_list();
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(std::string(so->linker_name), name);
    if (length < SO_NAME_MAX_PATH_SIZE) {
      EXPECT_EQ(std::string(so->name), root_ + name);
      EXPECT_NE(so->textsection, nullptr);
      EXPECT_EQ(err(), "");
    } else {
      EXPECT_EQ(so->textsection, nullptr);
      EXPECT_EQ(so->sections, so->sections_end);
      EXPECT_EQ(err(), "Error while mapping shared library sections:\n"
                       "Full path name length of shared library exceeds SO_NAME_MAX_PATH_SIZE "
                       "in so_list structure.\n");
    }
    no_shared_libraries(nullptr, 0);
    std::system(("rm -rf " + root_).c_str());
    root_.clear();
  }
}

TEST_F(Svr4Test, LinkMapEntryOfAnObjfile)
{
  std::string lib = std::string(SOLIB_FIXTURE_DIR) + "/libsolib-fx.so";
  lay_list({{0, "", 1, -1}, {0x40000000, lib, 2, 0}, {0x1000, "other.so", -1, 1}});
  objfile *shared = allocate_objfile(kox_openr(xstrdup(lib.c_str()), nullptr), OBJF_SHARED);
  objfile *program = allocate_objfile(nullptr, 0);
  EXPECT_EQ(svr4_fetch_objfile_link_map(shared), entry_addr(1));
  // The program's own entry is the one without a name.
  EXPECT_EQ(svr4_fetch_objfile_link_map(program), entry_addr(0));
  // A program objfile takes the nameless entry, which comes first.
  shared->flags &= ~OBJF_SHARED;
  EXPECT_EQ(svr4_fetch_objfile_link_map(shared), entry_addr(0));
  free_objfile(shared);
  free_objfile(program);
}

} // namespace
