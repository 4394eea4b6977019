// The maintenance commands, the demangle-style setting and the licence
// commands, run through the command table the way a typed line runs them.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/kiv-state.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/command/copying.h"
#include "debugger/targets/corefile.h"
#include "debugger/command/demangle.h"
#include "debugger/targets/exec.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/targets/maint.h"
#include "debugger/command/top.h"
#include "kox/kox.h"
#include "tests/kox/elf_builder.h"
#include "utility/cplus-dem.h"

using CommandsTest = KivStateTest;

namespace {

// These tests type maintenance, demangling and licence commands into a command table built afresh
// by the fixture, and compare the printed text, the raised errors and the globals the commands
// change. MaintTest registers the prefixes and then the modules' commands, and its run() and
// output_of() carry a line from lookup to execution. Two fixtures build on it: one adds a command
// with an alias to deprecate, the other opens a small generated ELF file as the executable.
// Globals saved in SetUp are put back in TearDown, so a new test that changes another global must
// restore it itself. The empty routine here merely fills the function slot of the set, show and
// info prefixes.
void unused_prefix(char *, int)
{
}

class MaintTest : public CommandsTest {
 protected:
  // The order matters: the base fixture first, then the saved globals, then the prefixes, and last
  // the initialisers that hang commands on them.
  void SetUp() override
  {
    CommandsTest::SetUp();
    // Taken before the initialisers run, so that whatever they or a test assign is undone in
    // TearDown.
    saved_language_ = current_language;
    saved_style_ = current_demangling_style;
    saved_display_time_ = display_time;
    saved_display_space_ = display_space;
    // The top-level prefixes the modules register into.
    add_prefix_cmd("set", class_vars, unused_prefix, "Set things.", &setlist, "set ", 0, &cmdlist);
    add_prefix_cmd("show", class_info, unused_prefix, "Show things.", &showlist, "show ", 0,
                   &cmdlist);
    add_prefix_cmd("info", class_info, unused_prefix, "Info.", &infolist, "info ", 0, &cmdlist);
    _initialize_copying();
    _initialize_maint_cmds();
    _initialize_demangler();
    // A test that reads out() without clearing first relies on the streams being empty here.
    clear();
  }

  void TearDown() override
  {
    // A test may have pointed this at a language record of its own, so it is put back before the
    // base fixture is torn down.
    current_language = saved_language_;
    current_demangling_style = saved_style_;
    display_time = saved_display_time_;
    display_space = saved_display_space_;
    CommandsTest::TearDown();
  }

  // Runs the command line TEXT: looked up from the top-level list, then
  // set/show or the command's own routine, as execute_command does.
  static void run(const char *text)
  {
    // The lookup needs writable text, and arg below points into this buffer, so it must live until
    // the command returns.
    std::string buf(text);
    char *p = buf.data();
    // The lookup moves p past the command words: for "maintenance time 0" it ends at "0".
    cmd_entry *c = lookup_cmd(&p, cmdlist, "", 0, 1);
    // Commands report a missing argument when they get null, so an exhausted line is passed as
    // null and not as an empty string.
    char *arg = *p != '\0' ? p : nullptr;
    if (c->type == set_cmd || c->type == show_cmd)
      do_setshow_command(arg, 0, c);
    else
      cmd_func(c, arg, 0);
  }

  // The output of the command line TEXT (the streams are emptied first).
  std::string output_of(const char *text)
  {
    clear();
    run(text);
    return out();
  }

 private:
  const language_defn *saved_language_ = nullptr;
  demangling_styles saved_style_ = auto_demangling;
  int saved_display_time_ = 0, saved_display_space_ = 0;
};

// Tests compare this listing as a whole, so a style that is added, reworded or moved must be
// changed here too.
const char STYLE_LISTING[] = "The currently understood settings are:\n\n"
                             "none       Demangling disabled\n"
                             "auto       Automatic selection based on executable\n"
                             "vel        Vel (quorlin) style demangling\n"
                             "lucid      Lucid (lcc) style demangling\n"
                             "arm        ARM style demangling\n"
                             "hp         HP (aCC) style demangling\n"
                             "edg        EDG style demangling\n"
                             "vel-v3     Vel (quorlin) V3 ABI-style demangling\n"
                             "java       Java style demangling\n"
                             "vosk       Vosk style demangling\n";

TEST_F(MaintTest, DemangleStyleStartsAutoAndFollowsTheSetting)
{
  // The style is held twice, as a name and as a code, and both have to agree after initialisation.
  EXPECT_STREQ(current_demangling_style_string, "auto");
  EXPECT_EQ(current_demangling_style, auto_demangling);

  // The codes are written as numbers, which pins the enumerators' values as well as the mapping
  // from names. "none" is -1, not 0.
  struct {
    const char *name;
    int code;
  } cases[] = {
      {"vel-v3", 0x4000}, {"none", -1}, {"java", 4}, {"vosk", 0x8000}, {"auto", 0x100},
  };
  for (const auto &c : cases) {
    std::string line = std::string("set demangle-style ") + c.name;
    EXPECT_EQ(output_of(line.c_str()), "") << c.name;
    EXPECT_EQ(current_demangling_style, c.code) << c.name;
    EXPECT_EQ(output_of("show demangle-style"),
              std::string("The current C++ demangling style is \"") + c.name + "\".\n");
  }

  // An abbreviation is completed to the keyword before the style applies.
  run("set demangle-style ar");
  EXPECT_EQ(current_demangling_style, arm_demangling);
  EXPECT_STREQ(current_demangling_style_string, "arm");
}

TEST_F(MaintTest, UnknownStyleListsTheStylesAndKeepsTheOneInForce)
{
  // Starting from a style other than the default shows that a bad name keeps the current one
  // instead of returning to auto.
  set_demangling_style("lucid");
  clear();
  // Called directly, so the name reaches the function without passing through the set command.
  set_demangling_style("bogus");
  EXPECT_EQ(out(), std::string("Unknown demangling style `bogus'.\n") + STYLE_LISTING);
  EXPECT_EQ(current_demangling_style, lucid_demangling);
  EXPECT_STREQ(current_demangling_style_string, "lucid");
  // The fallback warning goes to the error stream and is not given while a style is in force.
  EXPECT_EQ(err(), "");

  // An empty name lists the styles without calling the name unknown.
  clear();
  set_demangling_style("");
  EXPECT_EQ(out(), STYLE_LISTING);
  EXPECT_STREQ(current_demangling_style_string, "lucid");
}

TEST_F(MaintTest, NoStyleInForceFallsBackToNoneWithAWarning)
{
  // Puts the demangler in the state of having no style, the case where a bad name cannot simply
  // keep the old one.
  current_demangling_style = unknown_demangling;
  set_demangling_style("bogus");
  EXPECT_EQ(out(), std::string("Unknown demangling style `bogus'.\n") + STYLE_LISTING);
  // The name and the code both change to "none", so they still agree after the fallback.
  EXPECT_EQ(current_demangling_style, no_demangling);
  EXPECT_STREQ(current_demangling_style_string, "none");
  EXPECT_NE(err().find("`none' style demangling chosen as the default.\n"), std::string::npos)
      << err();
}

TEST(CplusMarker, DollarAndDotOnly)
{
  EXPECT_TRUE(is_cplus_marker('$'));
  EXPECT_TRUE(is_cplus_marker('.'));
  // The loop variable is an int so that a failure prints the character's code; a NUL would be
  // invisible.
  for (int c : {'\0', '_', ':', 'a', ' '})
    EXPECT_FALSE(is_cplus_marker(c)) << c;
}

// A language record with only a name and number filled in.
static language_defn plain_record(const char *name, int number)
{
  // The braces zero all other members, so the demangler pointer is null unless a caller sets it.
  language_defn lang{};
  lang.name = name;
  lang.language = number;
  lang.magic = LANG_MAGIC;
  return lang;
}

TEST_F(MaintTest, DemangleUsesTheCurrentLanguage)
{
  // Static, because current_language still points at the record when the test body ends, until
  // TearDown restores it.
  static language_defn cplus = plain_record("c++", language_cplus);
  cplus.demangler = cplus_demangle;
  static const language_defn plain_c = plain_record("c", language_c);

  current_language = &cplus;
  // In the mangled name, N...E encloses the nested name, 3foo and 3bar are names with their
  // lengths, and v means no parameters, hence "foo::bar()". In the next one K adds const and i is
  // an int parameter.
  EXPECT_EQ(output_of("maintenance demangle _ZN3foo3barEv"), "foo::bar()\n");
  // Options 3: parameters and qualifiers.
  EXPECT_EQ(output_of("maintenance demangle _ZNK3foo3bazEi"), "foo::baz(int) const\n");
  EXPECT_EQ(output_of("maintenance demangle main"), "Can't demangle \"main\"\n");
  EXPECT_EQ(output_of("mt demangle"), "\"maintenance demangle\" takes an argument to demangle.\n");

  // C has no demangler.
  current_language = &plain_c;
  // The same name that worked above is now reported as it was typed, so the result depends on the
  // language and not on the text.
  EXPECT_EQ(output_of("maintenance demangle _ZN3foo3barEv"), "Can't demangle \"_ZN3foo3barEv\"\n");
}

TEST_F(MaintTest, TimeAndSpaceTakeANumber)
{
  // Two different start values show that neither command touches its variable without an argument,
  // and would reveal the two being mixed up.
  display_time = 7;
  display_space = 8;
  // The complaint is ordinary output, not a raised error, so output_of() can read it.
  EXPECT_EQ(output_of("maintenance time"), "\"maintenance time\" takes a numeric argument.\n");
  EXPECT_EQ(output_of("maintenance space"), "\"maintenance space\" takes a numeric argument.\n");
  EXPECT_EQ(display_time, 7);
  EXPECT_EQ(display_space, 8);

  // An explicit 0 is a valid number and must not be taken for a missing argument.
  EXPECT_EQ(output_of("maintenance time 0"), "");
  EXPECT_EQ(output_of("maintenance space 12"), "");
  EXPECT_EQ(display_time, 0);
  EXPECT_EQ(display_space, 12);
}

// A command to deprecate, with an alias.
void frob_command(char *, int)
{
}

// Adds one command and one alias to the table. The alias has an entry with flags of its own, which
// lets the tests tell whether the mark landed on the alias or on its command.
class Deprecation : public MaintTest {
 protected:
  void SetUp() override
  {
    // The base SetUp comes first because it prepares the table that add_com adds to.
    MaintTest::SetUp();
    frob_ = add_com("frob", class_support, frob_command, "Frob things.");
    alias_ = add_com_alias("fr", "frob", class_support, 0);
  }

  // The warning the next use of TEXT gives.
  std::string warning_for(const char *text)
  {
    clear();
    std::string buf(text);
    char *p = buf.data();
    // Takes the address of the text pointer, like the lookup, so it also needs a writable copy.
    deprecated_cmd_warning(&p);
    return out();
  }

  cmd_entry *frob_ = nullptr;
  cmd_entry *alias_ = nullptr;
};

TEST_F(Deprecation, RoundTrip)
{
  EXPECT_EQ(output_of("maintenance deprecate frob \"newfrob\""), "");
  // The replacement text belongs to the entry, which the third flag records so that a later change
  // can free it.
  EXPECT_EQ(frob_->flags, CMD_DEPRECATED | CMD_DEPRECATED_WARN | CMD_OWNS_REPLACEMENT);
  EXPECT_STREQ(frob_->replacement, "newfrob");
  EXPECT_EQ(warning_for("frob"), "Warning: command 'frob' is deprecated.\nUse 'newfrob'.\n\n");
  EXPECT_EQ(warning_for("frob"), ""); // once only

  // A second deprecation replaces (and frees) the owned replacement; the
  // text between the first and the last double quote is taken whole.
  run("maintenance deprecate frob \"frob \"all\" things\"");
  // The inner quotes survive: just the outermost pair is removed.
  EXPECT_STREQ(frob_->replacement, "frob \"all\" things");

  EXPECT_EQ(output_of("maintenance undeprecate frob"), "");
  // The ownership flag stays set although the replacement is now null, so the flag alone does not
  // mean that there is a replacement.
  EXPECT_EQ(frob_->flags, CMD_OWNS_REPLACEMENT);
  EXPECT_EQ(frob_->replacement, nullptr);
  EXPECT_EQ(warning_for("frob"), "");
}

TEST_F(Deprecation, ReplacementNeedsBothQuotes)
{
  // The three lines have no quote, an opening one only and a closing one only. The command is
  // deprecated all the same, but without a replacement. Each run makes the warning due again,
  // which is why it can be expected on every pass.
  for (const char *line : {"maintenance deprecate frob", "maintenance deprecate frob \"half",
                           "maintenance deprecate "
                           "frob half\""}) {
    run(line);
    EXPECT_EQ(frob_->replacement, nullptr) << line;
    EXPECT_EQ(warning_for("frob"), "Warning: command 'frob' is deprecated.\nNo alternative "
                                   "known.\n\n")
        << line;
  }
}

TEST_F(Deprecation, AnAliasIsMarkedInsteadOfItsCommand)
{
  // The name is matched as typed: "fr" resolves to the alias entry, not to the command behind it.
  run("maintenance deprecate fr \"frob\"");
  EXPECT_EQ(alias_->flags, CMD_DEPRECATED | CMD_DEPRECATED_WARN | CMD_OWNS_REPLACEMENT);
  EXPECT_EQ(frob_->flags, 0);
  // Using the full name stays silent even though its alias is deprecated.
  EXPECT_EQ(warning_for("frob"), "");
  EXPECT_EQ(warning_for("fr"),
            "Warning: 'fr', an alias for the command 'frob' is deprecated.\nUse 'frob'.\n\n");
}

TEST_F(Deprecation, UnknownCommandsAndMissingArguments)
{
  // The message repeats the whole argument, including the quoted replacement.
  EXPECT_EQ(output_of("maintenance deprecate nosuch \"x\""),
            "Can't find command 'nosuch \"x\"' to deprecate.\n");
  EXPECT_EQ(output_of("maintenance undeprecate nosuch"),
            "Can't find command 'nosuch' to deprecate.\n");
  // A prefix command alone names no command.
  EXPECT_EQ(output_of("maintenance deprecate maintenance"),
            "Can't find command 'maintenance' to deprecate.\n");
  // None of the failed requests above may mark an unrelated command.
  EXPECT_EQ(frob_->flags, 0);

  EXPECT_EQ(output_of("maintenance deprecate"),
            "\"maintenance deprecate\" takes an argument, \nthe command you want to deprecate, "
            "and optionally the replacement command \nenclosed in quotes.\n");
  EXPECT_EQ(output_of("maintenance undeprecate"),
            "\"maintenance undeprecate\" takes an argument, \nthe command you want to "
            "undeprecate.\n");
}

TEST_F(MaintTest, PrefixesAloneListTheirCommands)
{
  // The shortened forms "mt" and "mt i" must give the same heading as the full names, so the
  // heading does not depend on what was typed.
  struct {
    const char *line;
    const char *first;
    const char *entry;
  } cases[] = {
      {"maintenance", "\"maintenance\" must be followed by the name of a maintenance command.\n",
       "maintenance translate-address -- Translate a section name and address to a symbol\n"},
      {"mt", "\"maintenance\" must be followed by the name of a maintenance command.\n",
       "maintenance dump-me -- Get fatal error; make debugger dump its core\n"},
      {"maintenance info",
       "\"maintenance info\" must be followed by the name of an info command.\n",
       "maintenance info sections -- List the KOX sections of the exec and core files\n"},
      {"mt i", "\"maintenance info\" must be followed by the name of an info command.\n",
       "maintenance info symtabs -- List the full symbol tables for all object files\n"},
      {"maintenance print",
       "\"maintenance print\" must be followed by the name of a print command.\n",
       "maintenance print architecture -- Print the internal architecture configuration\n"},
      {"maintenance set", "\"maintenance set\" must be followed by the name of a set command.\n",
       "maintenance set profile -- Set internal profiling\n"},
  };
  for (const auto &c : cases) {
    std::string text = output_of(c.line);
    // rfind with position 0 can match at the start of the text alone, so this checks that the
    // output begins with the heading.
    EXPECT_EQ(text.rfind(c.first, 0), 0u) << c.line << "\n" << text;
    EXPECT_NE(text.find(c.entry), std::string::npos) << c.line << "\n" << text;
  }
  // This prefix differs from the others: by itself it prints the values of its settings instead of
  // a list of commands.
  EXPECT_EQ(output_of("maintenance show"), "profile:  Internal profiling is off.\n");
}

TEST_F(MaintTest, TranslateAddressErrors)
{
  // The rows follow the stages of parsing: no argument, a section without an address, a section
  // that is not found, and a malformed number. "12x" is treated as an address, not as a section
  // name.
  struct {
    const char *line;
    const char *message;
  } cases[] = {
      {"maintenance translate-address", "requires argument (address or section + address)"},
      {"maintenance translate-address .text", "Need to specify <section-name> and <address>"},
      {"maintenance translate-address .text 0x1234", "Unknown section .text."},
      {"maintenance translate-address 12x", "Invalid number \"12x\"."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_of([&] { run(c.line); }), c.message) << c.line;

  // Addresses are printed as eight hex digits whatever the input base: decimal 4096 is 0x1000 and
  // prints as 0x00001000.
  EXPECT_EQ(output_of("maintenance translate-address 0x1234"), "no symbol at 0x00001234\n");
  EXPECT_EQ(output_of("maintenance translate-address 4096"), "no symbol at 0x00001000\n");
}

TEST_F(MaintTest, ArchitectureDumpGoesToTheTerminalOrAFile)
{
  std::string dump = output_of("maintenance print architecture");
  // The dump has to start with this line; the next check finds its line anywhere.
  EXPECT_EQ(dump.rfind("kivarch_dump: KIV_XM_FILE = <not-defined>\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("kivarch_dump: addr_bit = 32\n"), std::string::npos) << dump;

  char path[] = "/tmp/kiv-arch-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The descriptor was needed just to create a unique file. The command opens the path by itself.
  close(fd);
  EXPECT_EQ(output_of((std::string("maintenance print architecture ") + path).c_str()), "");
  FILE *f = fopen(path, "r");
  ASSERT_NE(f, nullptr);
  std::string written;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    written.append(buf, n);
  fclose(f);
  unlink(path);
  // Writing to a file must give the same text as the terminal, and nothing on the terminal, as
  // checked above.
  EXPECT_EQ(written, dump);

  // A file that cannot be opened is a raised error that carries the system's reason, unlike the
  // usage messages.
  EXPECT_EQ(error_of([] { run("maintenance print architecture /nonexistent/dir/file"); }),
            "maintenance print architecture: No such file or directory.");
}

TEST_F(MaintTest, SymbolDumpsCheckTheirArguments)
{
  // The first three rows lack an argument, and the wording for symbols differs from the other two.
  // The last has a valid argument but a directory that does not exist, so it fails on opening the
  // file.
  struct {
    const char *line;
    const char *message;
  } cases[] = {
      {"maintenance print symbols",
       "Arguments missing: an output file name and an optional symbol file name"},
      {"maintenance print psymbols",
       "print-psymbols takes an output file name and optional symbol file name"},
      {"maintenance print msymbols",
       "print-msymbols takes an output file name and optional symbol file name"},
      {"maintenance print symbols /nonexistent/dir/out",
       "/nonexistent/dir/out: No such file or directory."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_of([&] { run(c.line); }), c.message) << c.line;

  // With no object file read, a dump replaces the file by the two
  // newlines that close every minimal-symbol dump.
  char path[] = "/tmp/kiv-syms-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Three old bytes make the final size telling: 2 means the file was emptied first, while
  // appending would give 5 and overwriting in place would leave 3.
  EXPECT_EQ(write(fd, "old", 3), 3);
  close(fd);
  // The second word is the optional symbol file name; with no object files read there is nothing
  // for it to select.
  EXPECT_EQ(output_of((std::string("maintenance print msymbols ") + path + " prog").c_str()), "");
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_size, 2);
  unlink(path);
}

TEST_F(MaintTest, LicenceTexts)
{
  std::string copying = output_of("show copying");
  // The same text has to be reachable under both prefixes, so one output serves as the expected
  // value for the other.
  EXPECT_EQ(output_of("info copying"), copying);
  EXPECT_NE(copying.find("All rights reserved."), std::string::npos);
  std::string warranty = output_of("show warranty");
  EXPECT_EQ(output_of("info warranty"), warranty);
  EXPECT_NE(warranty.find("without any warranty"), std::string::npos);
  // Printing the long texts must not leave this flag set for later commands.
  EXPECT_EQ(immediate_quit, 0);
}

TEST_F(MaintTest, WatchdogSetting)
{
  run("set watchdog 30");
  EXPECT_EQ(watchdog, 30);
  EXPECT_EQ(output_of("show watchdog"), "Watchdog timer is 30.\n");
  // Zero is stored as 0 here, not turned into an unlimited value. MaintTest does not save this
  // global, so the test ends with it at 0.
  run("set watchdog 0");
  EXPECT_EQ(watchdog, 0);
}

// An i386 executable with code, data and bss for the section listing.
class SectionListing : public MaintTest {
 protected:
  // Builds the file, opens it and checks its format, leaving the handle in the global exec_kox
  // that the listing command reads. The section sizes and addresses must match the expected lines
  // further down.
  void SetUp() override
  {
    MaintTest::SetUp();
    elfb::builder b;
    b.type = 2; // ET_EXEC
    elfb::section text;
    text.name = ".text";
    text.flags = 0x6; // SHF_ALLOC | SHF_EXECINSTR
    text.addr = 0x08048100;
    // 0x20 bytes from 0x08048100 end at 0x08048120, the end address in TEXT_LINE.
    text.data.assign(0x20, 0x90);
    b.add(text);
    elfb::section data;
    data.name = ".data";
    data.flags = 0x3; // SHF_WRITE | SHF_ALLOC
    data.addr = 0x08049120;
    data.data.assign(8, 1);
    b.add(data);
    elfb::section bss;
    bss.name = ".bss";
    bss.type = 8; // SHT_NOBITS
    bss.flags = 0x3;
    // Directly after .data: 0x08049120 + 8.
    bss.addr = 0x08049128;
    bss.nobits_size = 0x40;
    b.add(bss);
    // Kept in a member so that the file exists as long as handles opened from its path; TearDown
    // closes the handle before the member is destroyed.
    file_ = std::make_unique<elfb::temp_file>(b.build());
    exec_kox = kox_openr(file_->path(), nullptr);
    ASSERT_NE(exec_kox, nullptr);
    ASSERT_TRUE(kox_check_format(exec_kox, kox_object));
  }

  void TearDown() override
  {
    // The handle may be null because a test closed it or because SetUp failed; googletest runs
    // TearDown in both cases.
    if (exec_kox != nullptr)
      kox_close(exec_kox);
    exec_kox = nullptr;
    MaintTest::TearDown();
  }

  std::string header() const
  {
    return std::string("Exec file:\n    `") + file_->path() + "', file type elf32-i386.\n";
  }

  std::unique_ptr<elfb::temp_file> file_;
};

// The last number is the file offset. 0x34 is the size of a 32-bit ELF header, so .text comes
// right after it; .data follows at 0x34 + 0x20 = 0x54, and .bss is given 0x54 + 8 = 0x5c.
const char TEXT_LINE[] =
    "    0x08048100->0x08048120 at 0x00000034: .text ALLOC LOAD READONLY CODE HAS_CONTENTS\n";
const char DATA_LINE[] = "    0x08049120->0x08049128 at 0x00000054: .data ALLOC LOAD DATA "
                         "HAS_CONTENTS\n";
// .bss occupies memory but has no bytes in the file, hence ALLOC without LOAD or HAS_CONTENTS. It
// ends at 0x08049128 + 0x40 = 0x08049168.
const char BSS_LINE[] = "    0x08049128->0x08049168 at 0x0000005c: .bss ALLOC\n";

TEST_F(SectionListing, Filters)
{
  std::string all = std::string(TEXT_LINE) + DATA_LINE + BSS_LINE;
  // A section is listed if any word equals its name or one of its flags, so ".bss CODE" gives two
  // sections. The result keeps the file's order, not that of the words. Each args text starts with
  // its own blank because it is appended to the command.
  struct {
    const char *args;
    std::string lines;
  } cases[] = {
      {"", all},
      {" CODE", TEXT_LINE},
      {" .data", DATA_LINE},
      {" .bss CODE", std::string(TEXT_LINE) + BSS_LINE},
      {" HAS_CONTENTS", std::string(TEXT_LINE) + DATA_LINE},
      {" ALLOC", all},
      {" \tDATA\t", DATA_LINE},
      // Words match whole: neither a part of a name nor of a flag.
      {" .dat", ""},
      {" CODEX", ""},
      {" xCODE", ""},
      {" ROM NEVER_LOAD", ""},
      // ALLOBJ lists the object files' sections instead; none are read.
      {" ALLOBJ", ""},
      {" ALLOBJ CODE", ""},
  };
  for (const auto &c : cases) {
    std::string line = std::string("maintenance info sections") + c.args;
    // The header is expected even when no section matches.
    EXPECT_EQ(output_of(line.c_str()), header() + c.lines) << c.args;
  }
}

TEST_F(SectionListing, CoreFileFollowsTheExecutable)
{
  // A second handle on the same file stands in for a core file, so the same section lines are
  // expected under a different heading.
  core_kox = kox_openr(file_->path(), nullptr);
  ASSERT_NE(core_kox, nullptr);
  ASSERT_TRUE(kox_check_format(core_kox, kox_object));
  std::string core_header =
      std::string("Core file:\n    `") + file_->path() + "', file type elf32-i386.\n";
  EXPECT_EQ(output_of("maintenance info sections CODE"),
            header() + TEXT_LINE + core_header + TEXT_LINE);
  // ALLOBJ is about the object files; the core file's sections are still
  // listed, by the same filter.
  EXPECT_EQ(output_of("maintenance info sections ALLOBJ .bss"), header() + core_header + BSS_LINE);

  kox_close(exec_kox);
  // Cleared after closing, so that neither the command nor TearDown uses the closed handle.
  exec_kox = nullptr;
  EXPECT_EQ(output_of("maintenance info sections .data"), core_header + DATA_LINE);
  // TearDown looks after exec_kox but not core_kox, so the test has to close and clear this one
  // itself.
  kox_close(core_kox);
  core_kox = nullptr;
}

TEST_F(SectionListing, NothingWithoutFiles)
{
  kox_close(exec_kox);
  exec_kox = nullptr;
  // With both handles null even the headings disappear, unlike a filter that matches nothing.
  EXPECT_EQ(output_of("maintenance info sections"), "");
}

} // namespace
