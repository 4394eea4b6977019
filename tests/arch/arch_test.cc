// The architecture vector and its registry, selection by name, byte order,
// OS ABI and object file, OS ABI sniffing of compiled and patched ELF
// files, the generic methods and the i386 back end.

#include <array>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/command/arch-utils.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/targets/inferior.h"
#include "debugger/base/kivarch.h"
#include "debugger/command/osabi.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "tests/support/kiv-state.h"
#include "utility/floatformat.h"

using CommandsTest = KivStateTest;

namespace {

// Exercises the registry, selection and OS ABI code on a registry that is brought up once per
// process and shared by all the tests. The fixture gives each test the command lists back, a log
// stream of its own and, at the end, the architecture that was selected before. Tests describe
// what they want as a request, let the finder return a record and compare its fields, or capture
// log text and error messages as strings. Registrations cannot be withdrawn, so a test that adds
// some guards against repeating them or runs in a child process.
std::string fixture(const char *name)
{
  return std::string(ARCH_FIXTURE_DIR) + "/" + name;
}

// Gives the set and show prefixes an action; the tests run them with a subcommand, never alone.
void unused_prefix(char *, int)
{
}

// The start-up the debugger runs: the modules' registrations, then the
// initial selection.  Done once; the registry lives for the process.
std::array<cmd_entry *, 5> arch_command_lists;

// The order matters: the lists must exist before the prefixes, the prefixes before the modules
// that hang their settings under them, and the registrations before the initial selection, which
// chooses among them.
void bring_up_architectures()
{
  // A second pass would register the i386 back end twice, which RegistrationMistakes shows to be
  // an error.
  static bool done = false;
  if (done)
    return;
  done = true;
  init_cmd_lists();
  // The top-level prefixes the settings go under.
  add_prefix_cmd("set", class_vars, unused_prefix, "Set things.", &setlist, "set ", 0, &cmdlist);
  add_prefix_cmd("show", class_info, unused_prefix, "Show things.", &showlist, "show ", 0,
                 &cmdlist);
  _initialize_kivarch();
  _initialize_kivarch_utils();
  _initialize_i386_tdep();
  _initialize_i386_linux_tdep();
  _initialize_kiv_osabi();
  initialize_current_architecture();
  // Taken last, when the modules have added their commands. The positions are the ones
  // reinstall_architecture_commands reads back.
  arch_command_lists = {cmdlist, setlist, showlist, setdebuglist, showdebuglist};
}

// Each test starts from empty command lists; it gets back the ones the
// architecture modules filled once, at the first set-up.
void reinstall_architecture_commands()
{
  cmdlist = arch_command_lists[0];
  setlist = arch_command_lists[1];
  showlist = arch_command_lists[2];
  setdebuglist = arch_command_lists[3];
  showdebuglist = arch_command_lists[4];
}

// Lets a unique_ptr close the object file on every way out of a test, including the early return
// of a failed ASSERT.
struct KoxCloser {
  void operator()(kox *abfd) const { kox_close(abfd); }
};
using kox_ptr = std::unique_ptr<kox, KoxCloser>;

// Returns null when the file cannot be opened or is not an object file. In the second case the
// handle is closed by hand, as no kox_ptr owns it yet. The format check also has to come before a
// caller looks at sections.
kox_ptr open_object(const std::string &path)
{
  kox *abfd = kox_openr(path.c_str(), nullptr);
  if (abfd == nullptr)
    return nullptr;
  if (!kox_check_format(abfd, kox_object)) {
    kox_close(abfd);
    return nullptr;
  }
  return kox_ptr(abfd);
}

// A copy of FROM with the bytes at the given offsets replaced.
std::string patched_copy(const std::string &from, const char *suffix,
                         const std::vector<std::pair<size_t, std::string>> &patches)
{
  // Binary mode keeps the bytes as they are, with no newline translation.
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // As many bytes are replaced as the patch has, so the file keeps its size and later offsets stay
  // valid. An offset past the end throws std::out_of_range.
  for (const auto &p : patches)
    bytes.replace(p.first, p.second.size(), p.second);
  // The suffix tells the copies apart; a second copy with the same suffix overwrites the first.
  std::string to = testing::TempDir() + "arch_prog" + suffix;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(to, std::ios::binary) << bytes;
  return to;
}

class ArchTest : public CommandsTest {
 protected:
  // The architectures come first because their start-up resets the command lists and takes the
  // snapshot. The base set-up then empties the lists, so the snapshot has to go back in after it.
  void SetUp() override
  {
    bring_up_architectures();
    CommandsTest::SetUp();
    reinstall_architecture_commands();
    saved_log_ = kiv_stdlog;
    log_ = mem_fileopen();
    kiv_stdlog = log_;
    // Remembered so that a test may select any record and still leave this one current.
    saved_arch_ = current_kivarch;
  }

  // Tracing is turned off first, so that the reselection writes no trace. The log stream is
  // deleted last of the three, after kiv_stdlog has stopped pointing to it.
  void TearDown() override
  {
    kivarch_debug = 0;
    if (current_kivarch != saved_arch_)
      deprecated_current_kivarch_select_hack(saved_arch_);
    kiv_stdlog = saved_log_;
    ui_file_delete(log_);
    CommandsTest::TearDown();
  }

  std::string log() { return contents(log_); }

  // The message of the error or internal error F raises, with what it
  // printed.
  std::string problem_of(const std::function<void()> &f)
  {
    // Drops earlier output, so that the text added below comes from F alone. Joining the message
    // and the output lets a caller search one string, whichever way the problem was reported.
    clear();
    std::string message = error_of(f);
    message += err();
    return message;
  }

  // Whatever is left open is for the finder to decide: a null INFO, KIVARCH_UNKNOWN_ENDIAN, or an
  // OSABI of -1. An OSABI of 0 is different: it is the real answer "none".
  static kivarch_info request(const kox_arch_info *info, int byte_order, int osabi = -1)
  {
    kivarch_info r;
    kivarch_info_init(&r);
    r.kox_arch_info = info;
    r.byte_order = byte_order;
    r.osabi = osabi;
    return r;
  }

  ui_file *log_ = nullptr;
  ui_file *saved_log_ = nullptr;
  kivarch *saved_arch_ = nullptr;
};

// A record of its own with only the methods verification insists on.
CORE_ADDR stay(CORE_ADDR pc)
{
  return pc;
}
const unsigned char *one_byte(CORE_ADDR *, int *len)
{
  // Static, because the caller keeps using the pointer after the call returns.
  static const unsigned char b[] = {0};
  *len = 1;
  return b;
}
int no_insn(CORE_ADDR, disassemble_info *)
{
  return 0;
}

// Supplies the pieces that verify_kivarch reports as missing from a bare record: the architecture,
// the byte order, a register count and four methods. The record is never entered in the registry,
// so the caller owns it and must release it with kivarch_free.
kivarch *minimal_record(int byte_order)
{
  kivarch_info info;
  kivarch_info_init(&info);
  info.kox_arch_info = &kox_i386_arch;
  info.byte_order = byte_order;
  info.osabi = 0;
  kivarch *arch = kivarch_alloc(&info, nullptr);
  set_kivarch_num_regs(arch, 3);
  set_kivarch_skip_prologue(arch, stay);
  set_kivarch_inner_than(arch, core_addr_lessthan);
  set_kivarch_breakpoint_from_pc(arch, one_byte);
  set_kivarch_print_insn(arch, no_insn);
  return arch;
}

// ---------------------------------------------------------------------------
// The vector.

TEST_F(ArchTest, VerificationCompletesAMinimalRecord)
{
  for (int order : {KIVARCH_BIG_ENDIAN, KIVARCH_LITTLE_ENDIAN}) {
    kivarch *arch = minimal_record(order);
    // The default is computed at allocation, not at verification.
    set_kivarch_long_bit(arch, 64);
    verify_kivarch(arch);
    bool big = order == KIVARCH_BIG_ENDIAN;
    // The formats follow the byte order and are filled in by verification when the back end named
    // none.
    EXPECT_EQ(arch->float_format,
              big ? &floatformat_ieee_single_big : &floatformat_ieee_single_little);
    EXPECT_EQ(arch->double_format,
              big ? &floatformat_ieee_double_big : &floatformat_ieee_double_little);
    // With no format of its own, long double falls back on the one for double.
    EXPECT_EQ(arch->long_double_format, arch->double_format);
    EXPECT_EQ(kivarch_addr_bit(arch), kivarch_ptr_bit(arch));
    EXPECT_EQ(kivarch_addr_bit(arch), 32);
    EXPECT_EQ(kivarch_char_signed(arch), 1);
    // Still 64 although long was widened just before, so this default does not follow the later
    // setting.
    EXPECT_EQ(kivarch_long_long_bit(arch), 64);
    EXPECT_EQ(kivarch_kox_vma_bit(arch), 32);
    // The predicate tells whether a back end supplied the method, so it stays 0 even where a
    // generic default can be called.
    EXPECT_EQ(kivarch_deprecated_register_byte_p(arch), 0) << "the generic default is installed";
    EXPECT_EQ(kivarch_return_value_p(arch), 0);
    EXPECT_EQ(kivarch_read_pc_p(arch), 0);
    // Verifying does not mark the record as initialised; if it did, kivarch_free would refuse it.
    kivarch_free(arch);
  }
}

TEST_F(ArchTest, VerificationNamesEveryMissingPieceInOrder)
{
  kivarch_info info;
  kivarch_info_init(&info);
  kivarch *arch = kivarch_alloc(&info, nullptr);
  // Verification gathers the missing pieces into one message instead of stopping at the first, so
  // one comparison covers both the set and its order.
  std::string message = problem_of([&] { verify_kivarch(arch); });
  EXPECT_NE(
      message.find("verify_kivarch: the following are invalid ...\n\tbyte-order\n\tkox_arch_info"
                   "\n\tnum_regs\n\tskip_prologue\n\tinner_than\n\tbreakpoint_from_pc"
                   "\n\tprint_insn"),
      std::string::npos)
      << message;
  kivarch_free(arch);
}

TEST_F(ArchTest, GettersInsistOnTheirSlots)
{
  // Each call must fail. The lambdas delay it until problem_of can catch the error.
  struct {
    const char *what;
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {"null record", [] { kivarch_short_bit(nullptr); },
       "kivarch_short_bit: Assertion `kivarch != NULL' failed."},
      {"unset routine on i386", [] { kivarch_read_pc(current_kivarch, null_ptid); },
       "kivarch_read_pc: Assertion `kivarch->read_pc != NULL' failed."},
      {"num_regs unset",
       [] {
         kivarch_info info;
         kivarch_info_init(&info);
         info.kox_arch_info = &kox_i386_arch;
         // Allocated inside the call, so it has to be released on the way out. The exception is
         // rethrown because problem_of still needs to see the message.
         kivarch *a = kivarch_alloc(&info, nullptr);
         try {
           kivarch_num_regs(a);
         } catch (...) {
           kivarch_free(a);
           throw;
         }
       },
       "kivarch_num_regs: Assertion `kivarch->num_regs != -1' failed."},
      {"free an initialised record", [] { kivarch_free(current_kivarch); },
       "kivarch_free: Assertion `!arch->initialized_p' failed."},
  };
  // The text is searched for rather than compared whole, as the full message holds more than the
  // assertion.
  for (const auto &c : cases) {
    std::string message = problem_of(c.call);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

TEST_F(ArchTest, GetterTracingNeedsLevelTwo)
{
  // At level 1 the getters stay silent, which leaves that level readable for the selection trace.
  kivarch_debug = 1;
  kivarch_short_bit(current_kivarch);
  EXPECT_EQ(log(), "");
  kivarch_debug = 2;
  kivarch_short_bit(current_kivarch);
  kivarch_register_name(current_kivarch, 0);
  // Three lines for two calls: the i386 register_name method asks for the record's tdep data
  // itself, and that getter is traced too.
  EXPECT_EQ(log(), "kivarch_short_bit called\nkivarch_register_name called\nkivarch_tdep called\n");
}

// The value lines of a dump, by field name.
std::vector<std::string> dump_lines(kivarch *arch)
{
  ui_file *f = mem_fileopen();
  kivarch_dump(arch, f);
  std::string text = KivStateTest::contents(f);
  ui_file_delete(f);
  std::vector<std::string> lines;
  size_t pos = 0;
  // Every line, the last one included, has to end in a newline, since the next one is taken to
  // start at NL + 1.
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

TEST_F(ArchTest, DumpListsEveryFieldInOrder)
{
  std::vector<std::string> lines = dump_lines(current_kivarch);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "kivarch_dump: KIV_XM_FILE = <not-defined>");
  EXPECT_EQ(lines[1], "kivarch_dump: KIV_NM_FILE = config/i386/nm-linux");
  EXPECT_EQ(lines[2], "kivarch_dump: KIV_TM_FILE = config/i386/tm-linux");

  // Value lines: "kivarch_dump: NAME = VALUE" where NAME is a field.
  std::vector<std::string> names;
  // The first three lines name configuration files and are checked above, so the fields start at
  // index 3.
  for (size_t i = 3; i < lines.size(); i++) {
    const std::string &l = lines[i];
    ASSERT_EQ(l.rfind("kivarch_dump: ", 0), 0u) << l;
    // 14 is the length of the prefix "kivarch_dump: ".
    std::string rest = l.substr(14);
    // Leaves out the macro lines, which contain " # ", and the lines on predicates and functions,
    // whose names start with kivarch_. "num_regs = 42" passes and yields num_regs.
    if (rest.find(" # ") != std::string::npos || rest.rfind("kivarch_", 0) == 0)
      continue;
    names.push_back(rest.substr(0, rest.find(" = ")));
  }
  EXPECT_EQ(names.size(), 108u) << "105 methods, kox_arch_info, byte_order and osabi";
  std::vector<std::string> expected = names;
  // Alphabetical, but the object-file library's two fields follow
  // believe_pcc_promotion.
  std::sort(expected.begin(), expected.end());
  // The two exceptions are taken out of the sorted list and put back behind their neighbour.
  expected.erase(std::find(expected.begin(), expected.end(), "kox_arch_info"));
  expected.erase(std::find(expected.begin(), expected.end(), "kox_vma_bit"));
  // Looked up after the two erasures, because erasing shifts the elements and invalidates
  // iterators. The + 1 is needed because insert places its elements before the position given.
  auto after = std::find(expected.begin(), expected.end(), "believe_pcc_promotion") + 1;
  expected.insert(after, {"kox_arch_info", "kox_vma_bit"});
  EXPECT_EQ(names, expected);

  // Compares whole lines, so a change in spacing or number format counts as a difference.
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("kivarch_dump: TARGET_READ_PC_P() # (kivarch_read_pc_p (current_kivarch))"));
  EXPECT_TRUE(has("kivarch_dump: kivarch_read_pc_p() = 0"));
  EXPECT_TRUE(has("kivarch_dump: ADDR_BITS_REMOVE(addr) # (kivarch_addr_bits_remove "
                  "(current_kivarch, addr))"));
  EXPECT_TRUE(has("kivarch_dump: TARGET_SHORT_BIT # (kivarch_short_bit (current_kivarch))"));
  EXPECT_TRUE(has("kivarch_dump: SKIP_TRAMPOLINE_CODE(pc) # find_solib_trampoline_target (pc)"));
  EXPECT_TRUE(
      has("kivarch_dump: IN_SOLIB_CALL_TRAMPOLINE(pc, name) # in_plt_section((pc), (name))"));
  EXPECT_TRUE(has("kivarch_dump: decr_pc_after_break = 0x1"));
  EXPECT_TRUE(has("kivarch_dump: frame_args_skip = 0x8"));
  EXPECT_TRUE(has("kivarch_dump: long_double_format = floatformat_i387_ext"));
  EXPECT_TRUE(has("kivarch_dump: num_regs = 42"));
  // 5 is the index of GNU/Linux in the OS ABI table, as OsAbiNames shows.
  EXPECT_TRUE(has("kivarch_dump: osabi = 5"));
  EXPECT_TRUE(has("kivarch_dump: name_of_malloc = malloc"));
  EXPECT_TRUE(has("kivarch_dump: read_pc = <0x0>"));

  // The static record in use before any selection: it has had no verification, so its
  // floating-point formats are still null.
  std::vector<std::string> startup = dump_lines(&startup_kivarch);
  auto in_startup = [&](const std::string &line) {
    return std::find(startup.begin(), startup.end(), line) != startup.end();
  };
  EXPECT_TRUE(in_startup("kivarch_dump: float_format = (null)"));
  EXPECT_TRUE(in_startup("kivarch_dump: double_format = (null)"));
  EXPECT_TRUE(in_startup("kivarch_dump: long_double_format = (null)"));
  EXPECT_TRUE(in_startup("kivarch_dump: kox_arch_info = unknown"));
  EXPECT_TRUE(in_startup("kivarch_dump: long_double_bit = 96"));
}

// ---------------------------------------------------------------------------
// Registry and selection.

TEST_F(ArchTest, StartUpSelectsI386LittleEndianGnuLinux)
{
  EXPECT_STREQ(kivarch_kox_arch_info(current_kivarch)->printable_name, "i386");
  EXPECT_EQ(kivarch_byte_order(current_kivarch), KIVARCH_LITTLE_ENDIAN);
  EXPECT_EQ(kivarch_osabi(current_kivarch), KIV_OSABI_LINUX);
  // The list ends with a null pointer. The array is the caller's to free, and its names are copied
  // into strings first.
  const char **names = kivarch_printable_names();
  std::vector<std::string> got;
  for (const char **n = names; *n != nullptr; n++)
    got.push_back(*n);
  xfree(names);
  EXPECT_EQ(got, (std::vector<std::string>{"i386", "i386:x86-64", "i8086", "i386:intel",
                                           "i386:x86-64:intel"}));
}

// Each row leaves some choices open and states what the finder fills in: the current record
// supplies a missing architecture or byte order, and the OS ABI comes from the lookup even if the
// request names one.
TEST_F(ArchTest, SelectionTable)
{
  kivarch_info base = request(&kox_i386_arch, KIVARCH_LITTLE_ENDIAN);
  struct {
    const char *what;
    kivarch_info info;
    const char *arch;
    int byte_order;
    int osabi;
  } cases[] = {
      {"nothing given: the current record's", request(nullptr, KIVARCH_UNKNOWN_ENDIAN), "i386",
       KIVARCH_LITTLE_ENDIAN, KIV_OSABI_LINUX},
      {"by name", request(kox_scan_arch("i8086"), KIVARCH_UNKNOWN_ENDIAN), "i8086",
       KIVARCH_LITTLE_ENDIAN, KIV_OSABI_LINUX},
      {"by byte order", request(nullptr, KIVARCH_BIG_ENDIAN), "i386", KIVARCH_BIG_ENDIAN,
       KIV_OSABI_LINUX},
      {"an OS ABI in the request is replaced by the looked-up one", request(nullptr, 2, 1), "i386",
       KIVARCH_LITTLE_ENDIAN, KIV_OSABI_LINUX},
      {"fully given", base, "i386", KIVARCH_LITTLE_ENDIAN, KIV_OSABI_LINUX},
  };
  for (const auto &c : cases) {
    kivarch *arch = kivarch_find_by_info(c.info);
    // Stops at a null record, which the checks below would dereference.
    ASSERT_NE(arch, nullptr) << c.what;
    EXPECT_EQ(current_kivarch, saved_arch_) << c.what << ": finding does not select";
    EXPECT_STREQ(arch->kox_arch_info->printable_name, c.arch) << c.what;
    EXPECT_EQ(arch->byte_order, c.byte_order) << c.what;
    EXPECT_EQ(arch->osabi, c.osabi) << c.what;
  }
}

TEST_F(ArchTest, RecordsAreReusedByArchitectureByteOrderAndOsAbi)
{
  kivarch_info a = request(&kox_i386_arch, KIVARCH_LITTLE_ENDIAN);
  kivarch_info b = a;
  // Just the address is used, to make the two requests differ.
  int dummy;
  b.tdep_info = &dummy;
  kox_ptr prog = open_object(fixture("arch_prog"));
  ASSERT_NE(prog, nullptr);
  b.akox = prog.get();
  // The requests differ in their tdep data and object file, yet lead to one record: neither takes
  // part in the match.
  EXPECT_EQ(kivarch_find_by_info(a), kivarch_find_by_info(b));
  EXPECT_EQ(kivarch_find_by_info(a), saved_arch_);

  // Reusing an older record moves it to the front of the known list.
  kivarch *big = kivarch_find_by_info(request(&kox_i386_arch, KIVARCH_BIG_ENDIAN));
  // KNOWN points to the head of the list, not to its first entry, so a later reordering can be
  // seen through it.
  kivarch_list **known = kivarch_registration_arches(kivarch_find_registration(kox_arch_i386));
  EXPECT_EQ((*known)->kivarch, big);
  kivarch_find_by_info(a);
  EXPECT_EQ((*known)->kivarch, saved_arch_);
  // An empty list is valid input and simply holds no match.
  EXPECT_EQ(kivarch_list_lookup_by_info(nullptr, &a), nullptr);
}

TEST_F(ArchTest, SelectionFromTheCompiledProgram)
{
  kox_ptr prog = open_object(fixture("arch_prog"));
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(kivarch_from_kox(prog.get()), saved_arch_);

  // The file reuses the current record, and the change is still announced.
  kivarch_debug = 1;
  set_kivarch_from_file(prog.get());
  EXPECT_EQ(current_kivarch, saved_arch_);
  // The text stops at 0x because the address differs from run to run.
  EXPECT_NE(log().find("find_arch_by_info: Previous architecture 0x"), std::string::npos) << log();
  EXPECT_NE(log().find("find_arch_by_info: info.kox_arch_info i386\n"), std::string::npos);
  EXPECT_NE(log().find("find_arch_by_info: info.byte_order 1 (little)\n"), std::string::npos);
}

// The user's settings against what a file says.
TEST_F(ArchTest, SettingsBeatTheFile)
{
  kox_ptr prog = open_object(fixture("arch_prog"));
  ASSERT_NE(prog, nullptr);
  // execute_command takes a writable buffer, so each command is copied into a string first.
  auto run = [](const char *command) {
    std::string text = command;
    execute_command(text.data(), 0);
  };
  struct {
    const char *settings; // commands run first, separated by ';'
    const char *arch;
    int byte_order;
    int osabi;
  } cases[] = {
      {"", "i386", KIVARCH_LITTLE_ENDIAN, KIV_OSABI_LINUX},
      {"set architecture i8086", "i8086", KIVARCH_LITTLE_ENDIAN, KIV_OSABI_LINUX},
      {"set architecture i8086;set architecture auto", "i386", KIVARCH_LITTLE_ENDIAN,
       KIV_OSABI_LINUX},
      {"set endian big", "i386", KIVARCH_BIG_ENDIAN, KIV_OSABI_LINUX},
      {"set endian big;set endian auto", "i386", KIVARCH_LITTLE_ENDIAN, KIV_OSABI_LINUX},
      {"set osabi SVR4", "i386", KIVARCH_LITTLE_ENDIAN, KIV_OSABI_SVR4},
      {"set osabi none", "i386", KIVARCH_LITTLE_ENDIAN, KIV_OSABI_UNKNOWN},
      {"set osabi SVR4;set osabi auto", "i386", KIVARCH_LITTLE_ENDIAN, KIV_OSABI_LINUX},
  };
  for (const auto &c : cases) {
    std::string settings = c.settings;
    // Splits the row at its semicolons. In "set endian big;set endian auto" the first command ends
    // at 14 and the next starts at 15. At the last command END is the length, so POS passes it and
    // the loop ends; an empty row runs nothing.
    for (size_t pos = 0; pos < settings.size();) {
      size_t end = settings.find(';', pos);
      if (end == std::string::npos)
        end = settings.size();
      run(settings.substr(pos, end - pos).c_str());
      pos = end + 1;
    }
    // Looked up while the settings are in force, with the same file for each row.
    kivarch *arch = kivarch_from_kox(prog.get());
    ASSERT_NE(arch, nullptr) << c.settings;
    EXPECT_STREQ(arch->kox_arch_info->printable_name, c.arch) << c.settings;
    EXPECT_EQ(arch->byte_order, c.byte_order) << c.settings;
    EXPECT_EQ(arch->osabi, c.osabi) << c.settings;
    // The settings are global, so each row has to withdraw its own before the next one starts.
    run("set architecture auto");
    run("set endian auto");
    run("set osabi auto");
    // A request without an architecture takes the current record's, and a row may have left i8086
    // current. Naming i386 makes it current again; the following auto then gives up that choice as
    // a user setting.
    run("set architecture i386");
    run("set architecture auto");
  }
  // Shows that the withdrawal was complete: no byte order and no architecture is still forced.
  EXPECT_EQ(selected_byte_order(), KIVARCH_UNKNOWN_ENDIAN);
  EXPECT_EQ(selected_architecture_name(), nullptr);
}

TEST_F(ArchTest, UpdateSelectsAndReportsUnchanged)
{
  kivarch_debug = 1;
  // Returns 1 although nothing changes: the result tells that a record was found, not that the
  // selection moved.
  ASSERT_EQ(kivarch_update_p(request(nullptr, KIVARCH_LITTLE_ENDIAN)), 1);
  EXPECT_NE(log().find("kivarch_update_p: Architecture 0x"), std::string::npos);
  EXPECT_NE(log().find(") unchanged\n"), std::string::npos);
  // Another byte order means another record, so this time the selection moves. The tear-down
  // selects the old one again.
  ASSERT_EQ(kivarch_update_p(request(nullptr, KIVARCH_BIG_ENDIAN)), 1);
  EXPECT_EQ(kivarch_byte_order(current_kivarch), KIVARCH_BIG_ENDIAN);
  EXPECT_NE(current_kivarch, saved_arch_);
}

int swapped_value;
int swapped_inits;
// Reads the current record, so it shows which one was selected when it ran. The byte order counts
// tens and the OS ABI units: little-endian GNU/Linux gives 100 + 1 * 10 + 5 = 115, big-endian 105.
void init_swapped_value()
{
  swapped_inits++;
  swapped_value = 100 + kivarch_byte_order(current_kivarch) * 10 + kivarch_osabi(current_kivarch);
}

// The swaps, the data keys and the records made here last as long as the
// process: the test runs in a child, so that a repeated run starts again
// without them and no other test meets them.
TEST_F(ArchTest, SwappedGlobalsAndDataFollowTheRecord)
{
  run_in_child([this] {
    // This registration names storage to swap but no initialiser; the next one is the reverse, an
    // initialiser without storage.
    deprecated_register_kivarch_swap(&swapped_value, sizeof swapped_value, nullptr);
    deprecated_register_kivarch_swap(nullptr, 0, init_swapped_value);
    // The first key is filled before initialisation and is handed an allocator; the second waits
    // until its data is first asked for and is handed the record.
    kivarch_data_key *pre = kivarch_data_register_pre_init([](objalloc *) -> void * {
      // Static, as the record keeps the pointer long after this call.
      static int v = 7;
      return &v;
    });
    // Static rather than captured: a lambda without captures converts to the plain function
    // pointer that the registration takes.
    static int post_calls = 0;
    kivarch_data_key *post = kivarch_data_register_post_init([](kivarch *) -> void * {
      post_calls++;
      static int v = 9;
      return &v;
    });

    // Records made before the registrations have no slot for the keys.
    EXPECT_NE(
        problem_of([&] { kivarch_data(saved_arch_, pre); }).find("data->index < kivarch->nr_data"),
        std::string::npos);
    EXPECT_NE(problem_of([&] { kivarch_data(&startup_kivarch, post); }).find("nr_data"),
              std::string::npos);

    // Two new records (an OS ABI no other test asks for), each with its own copy.
    ASSERT_EQ(kivarch_update_p(
                  request(&kox_i386_arch_intel_syntax, KIVARCH_LITTLE_ENDIAN, KIV_OSABI_HURD)),
              1);
    kivarch *one = current_kivarch;
    EXPECT_EQ(swapped_value, 115);
    ASSERT_EQ(
        kivarch_update_p(request(&kox_i386_arch_intel_syntax, KIVARCH_BIG_ENDIAN, KIV_OSABI_HURD)),
        1);
    kivarch *two = current_kivarch;
    EXPECT_EQ(swapped_value, 105);
    // Written while TWO is current, so it belongs to TWO. Selecting ONE has to put 42 aside and
    // bring back 115.
    swapped_value = 42;
    // Noted after both records were initialised, to tell whether reselecting them runs the routine
    // again.
    int inits = swapped_inits;
    deprecated_current_kivarch_select_hack(one);
    EXPECT_EQ(swapped_value, 115);
    deprecated_current_kivarch_select_hack(two);
    EXPECT_EQ(swapped_value, 42) << "a record keeps the value it had when it was left";
    EXPECT_EQ(swapped_inits, inits) << "reselection does not rerun the init routines";

    EXPECT_EQ(*static_cast<int *>(kivarch_data(one, pre)), 7);
    EXPECT_EQ(*static_cast<int *>(kivarch_data(one, post)), 9);
    // A second request for the same data must return the stored pointer without another call.
    kivarch_data(one, post);
    EXPECT_EQ(post_calls, 1) << "computed once and kept";
    EXPECT_NE(problem_of([&] {
                // The slot was filled by the requests above, so setting it again is refused.
                // Without them it would still be null and the assertion would not fire.
                deprecated_set_kivarch_data(one, post, &inits);
              }).find("kivarch->data[data->index] == NULL"),
              std::string::npos);
  });
}

// ---------------------------------------------------------------------------
// OS ABI detection.

TEST_F(ArchTest, OsAbiNames)
{
  EXPECT_STREQ(kivarch_osabi_name(0), "none");
  EXPECT_STREQ(kivarch_osabi_name(5), "GNU/Linux");
  EXPECT_STREQ(kivarch_osabi_name(23), "Cygwin");
  // 24 is one past the last name and -1 lies before the first; both get a fixed text instead of an
  // index outside the table.
  EXPECT_STREQ(kivarch_osabi_name(24), "<invalid>");
  EXPECT_STREQ(kivarch_osabi_name(-1), "<invalid>");
  // Without a file there is nothing to sniff, and the configured default answers.
  EXPECT_EQ(kivarch_lookup_osabi(nullptr), KIV_OSABI_LINUX);
}

// Compares the sniffer's own verdict with the final lookup. They differ where the sniffer finds no
// mark: it reports unknown, and the lookup replaces that with the GNU/Linux default.
TEST_F(ArchTest, ElfSniffing)
{
  const std::string prog = fixture("arch_prog");
  // Byte 7 of the identification is the OS/ABI, bytes 8-15 the padding.
  struct {
    const char *what;
    // The patches are written when the table is built. The FreeBSD padding is given with an
    // explicit length of 8, so that its closing zero byte is kept and bytes 8 to 15 are all
    // replaced.
    std::string path;
    int sniffed; // what the ELF sniffer says
    int looked_up;
  } cases[] = {
      {"GNU/Linux program: its ABI-tag note", prog, KIV_OSABI_LINUX, KIV_OSABI_LINUX},
      {"OS/ABI byte FreeBSD", patched_copy(prog, "-fbsd", {{7, std::string(1, '\x09')}}),
       KIV_OSABI_FREEBSD_ELF, KIV_OSABI_FREEBSD_ELF},
      {"OS/ABI byte Linux", patched_copy(prog, "-linux", {{7, std::string(1, '\x03')}}),
       KIV_OSABI_LINUX, KIV_OSABI_LINUX},
      {"OS/ABI byte NetBSD", patched_copy(prog, "-nbsd", {{7, std::string(1, '\x02')}}),
       KIV_OSABI_NETBSD_ELF, KIV_OSABI_NETBSD_ELF},
      {"HP-UX byte, then the GNU note wins",
       patched_copy(prog, "-hpux", {{7, std::string(1, '\x01')}}), KIV_OSABI_LINUX,
       KIV_OSABI_LINUX},
      {"unknown OS/ABI byte", patched_copy(prog, "-other", {{7, std::string(1, '\x61')}}),
       KIV_OSABI_UNKNOWN, KIV_OSABI_LINUX},
      {"unmarked object file", fixture("arch_prog.o"), KIV_OSABI_UNKNOWN, KIV_OSABI_LINUX},
      {"FreeBSD in the padding of an unmarked object",
       patched_copy(fixture("arch_prog.o"), "-fbsd.o", {{8, std::string("FreeBSD\0", 8)}}),
       KIV_OSABI_FREEBSD_ELF, KIV_OSABI_FREEBSD_ELF},
  };
  for (const auto &c : cases) {
    kox_ptr abfd = open_object(c.path);
    ASSERT_NE(abfd, nullptr) << c.what;
    EXPECT_EQ(elf_header_osabi_sniffer(abfd.get()), c.sniffed) << c.what;
    EXPECT_EQ(kivarch_lookup_osabi(abfd.get()), c.looked_up) << c.what;
    kivarch *arch = kivarch_from_kox(abfd.get());
    ASSERT_NE(arch, nullptr) << c.what;
    // The record chosen for the file must carry the looked-up OS ABI, not the raw verdict of the
    // sniffer.
    EXPECT_EQ(arch->osabi, c.looked_up) << c.what;
  }
}

TEST_F(ArchTest, AbiTagNotes)
{
  kox_ptr abfd = open_object(fixture("arch_prog"));
  ASSERT_NE(abfd, nullptr);
  kox_section *tag = nullptr;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (strcmp(s->name, ".note.ABI-tag") == 0)
      tag = s;
  ASSERT_NE(tag, nullptr);
  // The whole note: a 12-byte header of three words, the name "GNU" with its zero in 4 bytes, and
  // a 16-byte descriptor, 32 in all.
  char note[32];
  ASSERT_TRUE(kox_get_section_contents(abfd.get(), tag, note, 0, sizeof note));
  // Name, descriptor size and type must all agree. The next two calls spoil the size, then the
  // name as well.
  EXPECT_EQ(check_note(abfd.get(), tag, note, "GNU", 16, 1), 1);
  EXPECT_EQ(check_note(abfd.get(), tag, note, "GNU", 4, 1), 0);
  EXPECT_EQ(check_note(abfd.get(), tag, note, "FreeBSD", 4, 1), 0);

  // A note shorter than the section holds is not taken.
  kox_size_type saved = tag->size;
  // Four bytes less than the note needs.
  tag->size = 28;
  int osabi = 0;
  // The routine writes OSABI when it finds a match and otherwise leaves it alone, so it has to be
  // zero beforehand for the check to mean anything.
  generic_elf_osabi_sniff_abi_tag_sections(abfd.get(), tag, &osabi);
  EXPECT_EQ(osabi, 0);
  tag->size = saved;
  generic_elf_osabi_sniff_abi_tag_sections(abfd.get(), tag, &osabi);
  EXPECT_EQ(osabi, KIV_OSABI_LINUX);

  // The section name decides which note is looked for.
  const char *name = tag->name;
  // The contents are still the GNU note, so a search for a NetBSD note finds nothing. Under the
  // second name the section's name is enough, whatever it holds.
  tag->name = ".note.netbsd.ident";
  osabi = 0;
  generic_elf_osabi_sniff_abi_tag_sections(abfd.get(), tag, &osabi);
  EXPECT_EQ(osabi, 0);
  tag->name = ".note.netbsdcore.procinfo";
  generic_elf_osabi_sniff_abi_tag_sections(abfd.get(), tag, &osabi);
  EXPECT_EQ(osabi, KIV_OSABI_NETBSD_ELF);
  // The name belongs to the open file's own section, so it is put back before the file is closed.
  tag->name = name;
}

// What the two test sniffers reply. At 0 they express no opinion, so they can stay registered
// without changing the result of other lookups.
int generic_answer, specific_answer;
int generic_test_sniffer(kox *)
{
  return generic_answer;
}
int specific_test_sniffer(kox *)
{
  return specific_answer;
}

TEST_F(ArchTest, SnifferPrecedenceAndConflicts)
{
  // Sniffers stay registered for the life of the process. When the test is repeated, a second
  // registration would make the generic one answer twice and conflict with itself.
  static bool registered = false;
  if (!registered) {
    registered = true;
    // Architecture 0 registers a sniffer for any architecture, the next call one for i386 alone.
    kivarch_register_osabi_sniffer(0, kox_flavour_elf, generic_test_sniffer);
    kivarch_register_osabi_sniffer(kox_arch_i386, kox_flavour_elf, specific_test_sniffer);
  }
  kox_ptr prog = open_object(fixture("arch_prog")); // the ELF sniffer says GNU/Linux
  ASSERT_NE(prog, nullptr);
  // A specific answer outranks generic ones, two answers of equal rank are an error, and an answer
  // past the end of the OS ABI table is refused by number.
  struct {
    const char *what;
    int generic, specific;
    int osabi;           // the answer, or -1 for an internal error
    const char *message; // part of the internal error
  } cases[] = {
      {"only the ELF sniffer answers", 0, 0, KIV_OSABI_LINUX, nullptr},
      {"a specific sniffer beats the generic ones", 0, KIV_OSABI_FREEBSD_ELF, KIV_OSABI_FREEBSD_ELF,
       nullptr},
      {"a specific match ignores a later generic one", KIV_OSABI_SOLARIS, KIV_OSABI_NETBSD_ELF,
       KIV_OSABI_NETBSD_ELF, nullptr},
      {"two generic matches conflict", KIV_OSABI_SOLARIS, 0, -1,
       "kivarch_lookup_osabi: multiple non-specific OS ABI match for architecture i386 flavour 5: "
       // The newest sniffer is asked first.
       "first match \"Solaris\", second match \"GNU/Linux\""},
      {"a result outside the table", 0, 30, -1,
       "kivarch_lookup_osabi: invalid OS ABI (30) from sniffer for architecture i386 flavour 5"},
  };
  for (const auto &c : cases) {
    generic_answer = c.generic;
    specific_answer = c.specific;
    // Stays -1 when the lookup raises an error instead of returning.
    int got = -1;
    std::string message = problem_of([&] { got = kivarch_lookup_osabi(prog.get()); });
    if (c.osabi >= 0)
      EXPECT_EQ(got, c.osabi) << c.what << ": " << message;
    else
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
  // Makes both sniffers silent again for the tests that follow.
  generic_answer = specific_answer = 0;
}

void no_init(kivarch_info, kivarch *)
{
}
kivarch *no_arch(kivarch_info, kivarch_list *)
{
  return nullptr;
}

// Covers both errors and mere warnings; problem_of returns the text of either, so one kind of
// check serves all rows.
TEST_F(ArchTest, RegistrationMistakes)
{
  struct {
    const char *what;
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {"second i386 back end", [] { register_kivarch_init(kox_arch_i386, no_arch); },
       "kivarch: Duplicate registraration of architecture (i386)"},
      {"unknown architecture", [] { register_kivarch_init(3, no_arch); },
       "kivarch: Attempt to register unknown architecture (3)"},
      {"handler for OS ABI none", [] { kivarch_register_osabi(kox_arch_i386, 0, 0, no_init); },
       "kivarch_register_osabi: An attempt to register a handler for OS ABI \"none\" for "
       "architecture i386 was made.  The handler will not be registered"},
      {"second GNU/Linux handler",
       [] { kivarch_register_osabi(kox_arch_i386, 0, KIV_OSABI_LINUX, no_init); },
       "kivarch_register_osabi: A handler for OS ABI \"GNU/Linux\" has already been registered "
       "for architecture i386"},
  };
  for (const auto &c : cases)
    EXPECT_NE(problem_of(c.call).find(c.message), std::string::npos) << c.what;
}

TEST_F(ArchTest, MissingHandlerWarnsAndKeepsDefaults)
{
  kivarch_info info = request(&kox_i386_arch, KIVARCH_LITTLE_ENDIAN, KIV_OSABI_SOLARIS);
  kivarch *arch = kivarch_alloc(&info, nullptr);
  // Called directly on a record outside the registry, since the finder would replace the requested
  // OS ABI. A missing handler brings a warning and no error, so the record can still be used.
  kivarch_init_osabi(info, arch);
  EXPECT_NE(err().find("A handler for the OS ABI \"Solaris\" is not built into this configuration"
                       "\nof KIV.  Attempting to continue with the default i386 settings."),
            std::string::npos)
      << err();
  kivarch_free(arch);
}

// ---------------------------------------------------------------------------
// Generic methods.

int fake_code, fake_length = 4;
int fake_type_code(type *)
{
  return fake_code;
}
int fake_type_length(type *)
{
  return fake_length;
}
type *fake_register_type(kivarch *, int regnum)
{
  // A marker that is never dereferenced, because the replaced hooks ignore it. The + 1 keeps
  // register 0 from yielding a null pointer.
  return reinterpret_cast<type *>(static_cast<uintptr_t>(regnum + 1));
}
int yes_struct_convention(int, type *)
{
  return 1;
}
const char *names_with_gap(int regnum)
{
  // The empty name marks register 1 as absent, which the simulator mapping has to notice.
  return regnum == 1 ? "" : "r";
}

TEST_F(ArchTest, GenericMethods)
{
  EXPECT_EQ(core_addr_lessthan(1, 2), 1);
  // Addresses compare as unsigned: as a signed 32-bit number 0xffffffff would be -1 and count as
  // less than 2.
  EXPECT_EQ(core_addr_lessthan(0xffffffff, 2), 0);
  EXPECT_EQ(core_addr_greaterthan(0xffffffff, 2), 1);
  EXPECT_EQ(legacy_pc_in_sigtramp(0, "_sigtramp"), 1);
  EXPECT_EQ(legacy_pc_in_sigtramp(0, "_sigtramp2"), 0);
  EXPECT_EQ(legacy_pc_in_sigtramp(0, nullptr), 0);
  EXPECT_EQ(always_use_struct_convention(0, nullptr), 1);
  EXPECT_EQ(no_op_reg_to_regnum(17), 17);
  CORE_ADDR addr;
  int len;
  // The generic translation hands back the address and the length unchanged.
  generic_remote_translate_xfer_address(current_kivarch, nullptr, 0x1234, 9, &addr, &len);
  EXPECT_EQ(addr, 0x1234u);
  EXPECT_EQ(len, 9);

  kivarch *arch = minimal_record(KIVARCH_LITTLE_ENDIAN);
  set_kivarch_register_name(arch, names_with_gap);
  set_kivarch_register_type(arch, fake_register_type);
  set_kivarch_sp_regnum(arch, 2);
  set_kivarch_deprecated_use_struct_convention(arch, yes_struct_convention);
  kivarch *saved = current_kivarch;
  // The routines below look at the current record, so the minimal one is put in its place by plain
  // assignment, without the swapping that a real selection does. Just EXPECT checks follow, so the
  // lines that restore it are reached.
  current_kivarch = arch;
  struct arch_type_ops saved_ops = arch_type_ops;
  arch_type_ops.code = fake_type_code;
  arch_type_ops.length = fake_type_length;

  EXPECT_EQ(legacy_register_sim_regno(0), 0);
  EXPECT_EQ(legacy_register_sim_regno(1), -2) << "an empty name";
  int regnum = -1;
  LONGEST offset = -1;
  // With no better knowledge the frame is described by the stack pointer, register 2 here, at
  // offset 0.
  legacy_virtual_frame_pointer(0, &regnum, &offset);
  EXPECT_EQ(regnum, 2);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(generic_register_byte(0), 0);
  // Two registers of fake_length 4 come before register 2, which gives 2 * 4 = 8.
  EXPECT_EQ(generic_register_byte(2), 8);
  // The record has three registers, 0 to 2, so 3 is the first number out of range.
  std::string message = problem_of([] { generic_register_byte(3); });
  EXPECT_NE(message.find("regnum >= 0 && regnum < NUM_REGS + NUM_PSEUDO_REGS"), std::string::npos);
  fake_code = 2; // an array under the struct convention
  EXPECT_EQ(legacy_return_value(arch, nullptr, nullptr, nullptr, nullptr),
            RETURN_VALUE_STRUCT_CONVENTION);
  fake_code = 8;
  EXPECT_EQ(legacy_return_value(arch, nullptr, nullptr, nullptr, nullptr),
            RETURN_VALUE_REGISTER_CONVENTION);

  arch_type_ops = saved_ops;
  // Has to come before the record is freed, or current_kivarch would point to released memory.
  current_kivarch = saved;
  kivarch_free(arch);
}

// ---------------------------------------------------------------------------
// The i386 back end.

TEST_F(ArchTest, I386GnuLinuxRegisters)
{
  kivarch *arch = current_kivarch;
  EXPECT_EQ(kivarch_num_regs(arch), 42);
  EXPECT_EQ(kivarch_num_pseudo_regs(arch), 8);
  EXPECT_EQ(kivarch_sp_regnum(arch), 4);
  EXPECT_EQ(kivarch_pc_regnum(arch), 8);
  EXPECT_EQ(kivarch_ps_regnum(arch), 9);
  EXPECT_EQ(kivarch_fp0_regnum(arch), 16);
  EXPECT_EQ(kivarch_long_double_bit(arch), 96);
  EXPECT_EQ(kivarch_long_bit(arch), 32);
  EXPECT_EQ(kivarch_ptr_bit(arch), 32);
  EXPECT_EQ(kivarch_int_bit(arch), 32);
  EXPECT_EQ(kivarch_decr_pc_after_break(arch), 1u);
  // The raw registers end at 41 and the eight pseudo registers take 42 to 49. The last row, 50, is
  // one past them and has no name.
  struct {
    int regnum;
    const char *name;
  } names[] = {{0, "eax"},  {4, "esp"},  {8, "eip"},   {9, "eflags"}, {15, "gs"},
               {16, "st0"}, {31, "fop"}, {32, "xmm0"}, {40, "mxcsr"}, {41, "orig_eax"},
               {42, "mm0"}, {49, "mm7"}, {50, nullptr}};
  for (const auto &n : names) {
    const char *got = kivarch_register_name(arch, n.regnum);
    if (n.name == nullptr)
      EXPECT_EQ(got, nullptr) << n.regnum;
    else
      EXPECT_STREQ(got, n.name) << n.regnum;
  }
  int len = 0;
  // Passed by address, because the method is allowed to move the breakpoint.
  CORE_ADDR pc = 0x8048000;
  const unsigned char *bp = kivarch_breakpoint_from_pc(arch, &pc, &len);
  EXPECT_EQ(len, 1);
  // The one-byte int3 instruction. The processor stops behind it, which is why the program counter
  // is set back by 1 after a break.
  EXPECT_EQ(bp[0], 0xcc);
  // The i386 stack grows downwards, so the lower address is the inner one.
  EXPECT_EQ(kivarch_inner_than(arch, 1, 2), 1);
}

TEST_F(ArchTest, I386RegisterMaps)
{
  kivarch *arch = current_kivarch;
  // Numbers without a counterpart map to 42 + 8 = 50, one past the last register, so a caller can
  // recognise them by range.
  int none = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  struct {
    int from, stabs, dwarf;
  } maps[] = {
      {0, 0, 0},      {4, 5, 4},        {5, 4, 5},        {8, none, 8},     {10, none, none},
      {11, none, 16}, {12, 16, 17},     {19, 23, none},   {20, none, none}, {21, 32, 32},
      {29, 42, 42},   {37, none, none}, {-1, none, none},
  };
  // The GNU/Linux OS ABI maps stabs like DWARF; the plain map is the back
  // end's own.
  for (const auto &m : maps) {
    // The two numberings differ in places: stabs swaps 4 and 5, and it starts the floating-point
    // registers at 12 where DWARF starts them at 11.
    EXPECT_EQ(i386_map_stabs_regnum(m.from), m.stabs) << m.from;
    EXPECT_EQ(i386_map_dwarf_regnum(m.from), m.dwarf) << m.from;
    EXPECT_EQ(kivarch_stab_reg_to_regnum(arch, m.from), m.dwarf) << m.from;
  }
  // Byte offsets into the kernel's register set with its 4-byte slots: slot 12 is at 48 and slot
  // 11 at 44.
  EXPECT_EQ(i386_linux_gregset_reg_offset[I386_EIP_REGNUM], 48);
  EXPECT_EQ(i386_linux_gregset_reg_offset[I386_LINUX_ORIG_EAX_REGNUM], 44);
}

} // namespace
