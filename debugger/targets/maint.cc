// Commands for the people who maintain KIV.  Most are thin: they check
// their argument and call the module whose internals they show (symbol
// tables, types, the architecture); what is theirs alone is listed here:
// the section listing, address translation, deprecation, internal
// problems on request, the timing and space switches and profiling.

#include "debugger/targets/maint.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/gmon.h>
#include <unistd.h>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/exec.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/symmisc.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/command/top.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "kox/kox.h"
#include "utility/cplus-dem.h"

// Implements the "maintenance" commands and hooks them into the command tree. The _initialize
// functions register the handlers; afterwards the command interpreter calls them with the rest of
// the typed line, which may be null. Most handlers check that argument and pass it on, while the
// section listing, address translation, deprecation and profiling do their work here. The set and
// show lists are shared with the DWARF 2 reader, which adds its own settings to them. Profiling
// alone keeps state between commands, in a few static variables next to its code.
cmd_entry *maintenance_set_cmdlist;
cmd_entry *maintenance_show_cmdlist;

int watchdog;

/* ---------------------------------------------------------------- */
/* The prefixes.                                                    */

static void maintenance_command(char *, int)
{
  printf_unfiltered("\"maintenance\" must be followed by the name of a maintenance command.\n");
  help_list(maintenancelist, "maintenance ", -1, kiv_stdout);
}

static void maintenance_info_command(char *, int)
{
  printf_unfiltered("\"maintenance info\" must be followed by the name of an info command.\n");
  help_list(maintenanceinfolist, "maintenance info ", -1, kiv_stdout);
}

static void maintenance_print_command(char *, int)
{
  printf_unfiltered("\"maintenance print\" must be followed by the name of a print command.\n");
  help_list(maintenanceprintlist, "maintenance print ", -1, kiv_stdout);
}

static void maintenance_set_cmd(char *, int)
{
  printf_unfiltered("\"maintenance set\" must be followed by the name of a set command.\n");
  help_list(maintenance_set_cmdlist, "maintenance set ", -1, kiv_stdout);
}

// Unlike the other prefixes, a bare "maintenance show" does not print help: it passes the whole
// show list to cmd_show_list.
static void maintenance_show_cmd(char *, int from_tty)
{
  cmd_show_list(maintenance_show_cmdlist, from_tty, "");
}

/* ---------------------------------------------------------------- */
/* Internal problems and core dumps on request.                     */

static void maintenance_dump_me(char *, int)
{
  if (query("Should KIV dump core? ")) {
    // The default action of SIGQUIT ends the process with a core dump. Restoring it first matters
    // because an installed handler would otherwise take the signal and KIV would go on running.
    signal(SIGQUIT, SIG_DFL);
    kill(getpid(), SIGQUIT);
  }
}

static void maintenance_internal_error(char *args, int)
{
  // The user's text goes in as an argument of "%s", never as the format itself, so a '%' in it is
  // printed as typed. The report carries the file and line of this call.
  internal_error(__FILE__, __LINE__, "%s", args == nullptr ? "" : args);
}

static void maintenance_internal_warning(char *args, int)
{
  internal_warning(__FILE__, __LINE__, "%s", args == nullptr ? "" : args);
}

/* ---------------------------------------------------------------- */
/* Demangling, timing and space.                                    */

static void maintenance_demangle(char *args, int)
{
  if (args == nullptr || *args == '\0') {
    printf_unfiltered("\"maintenance demangle\" takes an argument to demangle.\n");
    return;
  }
  // The result is a heap string that belongs to this function, which frees it after printing; null
  // means the name could not be demangled under the current language.
  char *demangled = language_demangle(current_language, args, DEMANGLE_PARAMS | DEMANGLE_ANSI);
  if (demangled != nullptr) {
    printf_unfiltered("%s\n", demangled);
    free(demangled);
  } else {
    printf_unfiltered("Can't demangle \"%s\"\n", args);
  }
}

static void maintenance_time_display(char *args, int)
{
  // Without an argument the setting stays as it was. strtol gives 0 for text that does not start
  // with a number, so "abc" switches the display off just as "0" does, while "5x" counts as 5.
  if (args == nullptr)
    printf_unfiltered("\"maintenance time\" takes a numeric argument.\n");
  else
    display_time = (int)strtol(args, nullptr, 10);
}

static void maintenance_space_display(char *args, int)
{
  // The argument is read by the same rules as that of "maintenance time"; only the variable
  // differs.
  if (args == nullptr)
    printf_unfiltered("\"maintenance space\" takes a numeric argument.\n");
  else
    display_space = (int)strtol(args, nullptr, 10);
}

/* ---------------------------------------------------------------- */
/* maintenance info sections.                                       */

// True when WORD occurs in TEXT as a whole word: after the start, a blank
// or a tab, and before the end, a blank or a tab.
static bool match_word(const char *text, const char *word)
{
  size_t len = strlen(word);
  // strstr finds an empty word at every position, so without this test the search could step past
  // the end of TEXT.
  if (len == 0)
    return false;
  // A hit inside a longer word does not end the search. For the word "LOAD" in "NEVER_LOAD LOAD"
  // the first hit, at index 6, follows '_' and is passed over; the search resumes at index 7 and
  // accepts the hit at index 11, which follows a blank and ends the text.
  for (const char *p = strstr(text, word); p != nullptr; p = strstr(p + 1, word)) {
    bool starts = p == text || p[-1] == ' ' || p[-1] == '\t';
    char after = p[len];
    if (starts && (after == '\0' || after == ' ' || after == '\t'))
      return true;
  }
  return false;
}

// The section flags the listing names, in the order it prints them.
static const struct {
  uint32_t flag;
  const char *word;
} section_flag_words[] = {
    {KOX_SEC_ALLOCATED, "ALLOC"},
    {KOX_SEC_LOADED, "LOAD"},
    {KOX_SEC_HAS_RELOCS, "RELOC"},
    {KOX_SEC_READ_ONLY, "READONLY"},
    {KOX_SEC_CODE, "CODE"},
    {KOX_SEC_DATA, "DATA"},
    {KOX_SEC_ROM, "ROM"},
    {KOX_SEC_CONSTRUCTOR, "CONSTRUCTOR"},
    {KOX_SEC_HAS_CONTENTS, "HAS_CONTENTS"},
    {KOX_SEC_NEVER_LOAD, "NEVER_LOAD"},
    {KOX_SEC_COFF_SHARED_LIBRARY, "COFF_SHARED_LIBRARY"},
    {KOX_SEC_COMMON, "IS_COMMON"},
};

static bool match_section_flags(const char *text, uint32_t flags)
{
  // One match is enough: the filter "CODE DATA" selects a section that has either flag. A word
  // counts only if the section has that flag set, so naming a flag never excludes a section.
  for (const auto &f : section_flag_words)
    if ((flags & f.flag) && match_word(text, f.word))
      return true;
  return false;
}

// True when FILTER (null or empty: everything) names SECT or one of its
// flags.
static bool section_selected(const kox_section *sect, const char *filter)
{
  // The order matters: match_word hands FILTER to strstr, which must not get a null pointer, so
  // the null and empty cases are settled first. Names and flag words are compared with case, so
  // "code" does not select by the CODE flag.
  return filter == nullptr || *filter == '\0' || match_word(filter, sect->name) ||
         match_section_flags(filter, sect->flags);
}

// One line of the listing: SECT placed at [ADDR, ENDADDR).
static void print_section_line(const kox_section *sect, CORE_ADDR addr, CORE_ADDR endaddr)
{
  // ENDADDR is the first address after the section: one at 0x1000 with 0x200 bytes is shown as
  // running from 0x1000 to 0x1200. The flag words follow on the same line in table order, whatever
  // order the filter had.
  printf_filtered("    0x%s", paddr(addr));
  printf_filtered("->0x%s", paddr(endaddr));
  printf_filtered(" at %s", hex_string_custom((LONGEST)sect->file_offset, 8));
  printf_filtered(": %s", sect->name);
  for (const auto &f : section_flag_words)
    if (sect->flags & f.flag)
      printf_filtered(" %s", f.word);
  printf_filtered("\n");
}

// Lists SECT when FILTER (null or empty: everything) names it or one of
// its flags.
static void print_section_info(kox *, kox_section *sect, void *filter_arg)
{
  const char *filter = static_cast<const char *>(filter_arg);
  if (!section_selected(sect, filter))
    return;
  CORE_ADDR addr = sect->vma;
  print_section_line(sect, addr, addr + (CORE_ADDR)sect->size);
}

static void print_file_header(const char *what, kox *abfd)
{
  printf_filtered("%s file:\n", what);
  printf_filtered("    `%s', ", abfd->filename);
  wrap_here("        ");
  printf_filtered("file type %s.\n", abfd->target_vector->name);
}

// Lists the sections of every object file the debugger has read, with the
// addresses each was loaded at, as FILTER selects.
static void print_object_files_sections(const char *filter)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    // An object file need not have an open file behind it; its own name is then printed instead.
    printf_filtered("  Object file: %s\n",
                    objf->obfd != nullptr ? objf->obfd->filename : objf->name);
    objfile_section *osect;
    ALL_OBJFILE_OSECTIONS(objf, osect)
    {
      // With many shared libraries the listing can be long, so the user may interrupt it between
      // sections.
      QUIT;
      // The null test has to come first because section_selected reads the name and flags of the
      // section. The addresses come from the objfile_section and not from the section's vma, so
      // they may differ from those in the plain exec listing.
      if (osect->the_kox_section != nullptr && section_selected(osect->the_kox_section, filter))
        print_section_line(osect->the_kox_section, osect->addr, osect->endaddr);
    }
  }
}

static void maintenance_info_sections(char *arg, int)
{
  if (exec_kox != nullptr) {
    print_file_header("Exec", exec_kox);
    // "ALLOBJ" replaces the listing of the exec file with one of all object files. Alone it
    // becomes a null filter, which selects everything; with other words, as in "ALLOBJ .text", the
    // whole argument stays the filter and ".text" does the selecting.
    if (arg != nullptr && *arg != '\0' && match_word(arg, "ALLOBJ"))
      print_object_files_sections(strcmp(arg, "ALLOBJ") == 0 ? nullptr : arg);
    else
      kox_map_over_sections(exec_kox, print_section_info, arg);
  }
  if (core_kox != nullptr) {
    print_file_header("Core", core_kox);
    kox_map_over_sections(core_kox, print_section_info, arg);
  }
}

/* ---------------------------------------------------------------- */
/* Statistics, architecture, address translation.                   */

void maintenance_print_statistics(char *, int)
{
  print_objfile_statistics();
  print_symbol_bcache_statistics();
}

static void maintenance_print_architecture(char *args, int)
{
  // print_to_file_or_stdout deals with the optional file name. The lambda captures nothing and
  // reads current_kivarch when it is called, so the dump shows the architecture in force at that
  // time.
  print_to_file_or_stdout(args, "maintenance print architecture",
                          [](ui_file *file) { kivarch_dump(current_kivarch, file); });
}

// The section named NAME in the first object file that has one, or null.
static kox_section *find_object_file_section(const char *name)
{
  objfile *objf;
  // The search follows the order of the object-file list, so when several files have a section of
  // this name, such as ".text", the earliest one wins. Files with nothing open behind them are
  // skipped, as there is nothing to look the name up in.
  ALL_OBJFILES(objf)
  {
    if (objf->obfd == nullptr)
      continue;
    kox_section *sect = kox_get_section_by_name(objf->obfd, name);
    if (sect != nullptr)
      return sect;
  }
  return nullptr;
}

static void maintenance_translate_address(char *arg, int)
{
  if (arg == nullptr || *arg == '\0')
    error("requires argument (address or section + address)");

  kox_section *sect = nullptr;
  // A leading digit decides how the argument is read. "0x1010" is an address as a whole, while
  // ".text 0x1010" is a section and an address. An expression that starts with a letter or '$'
  // therefore needs a section name in front; "main" alone ends in the error below.
  char *p = arg;
  if (!isdigit((unsigned char)*p)) {
    // The first word names a section.
    while (*p != '\0' && !isspace((unsigned char)*p))
      p++;
    if (*p == '\0')
      error("Need to specify <section-name> and <address>");
    *p++ = '\0';
    while (isspace((unsigned char)*p))
      p++;
    sect = find_object_file_section(arg);
    if (sect == nullptr)
      error("Unknown section %s.", arg);
  }

  // Only the part after the section name is evaluated. The blank behind the name was overwritten
  // with a terminator, so for ".text 0x1010" arg is now ".text" and p points at "0x1010". The
  // argument buffer must be writable for this.
  CORE_ADDR address = parse_and_eval_address(p);
  // With a section given, the lookup is confined to it, which tells apart sections whose addresses
  // overlap.
  minimal_symbol *msymbol = sect != nullptr ? lookup_minimal_symbol_by_pc_section(address, sect)
                                            : lookup_minimal_symbol_by_pc(address);
  if (msymbol != nullptr) {
    // The "demangle" setting chooses between the readable name and the one the linker sees. The
    // number after '+' is the distance from the symbol's start: address 0x1010 and a symbol at
    // 0x1000 give an offset of 0x10.
    const char *name = demangle ? SYMBOL_NATURAL_NAME(msymbol) : SYMBOL_LINKAGE_NAME(msymbol);
    printf_filtered("%s+%s\n", name, paddr_u(address - SYMBOL_VALUE_ADDRESS(msymbol)));
  } else {
    if (sect != nullptr)
      printf_filtered("no symbol at %s:0x%s\n", sect->name, paddr(address));
    else
      printf_filtered("no symbol at 0x%s\n", paddr(address));
  }
}

/* ---------------------------------------------------------------- */
/* Deprecation.                                                     */

// Marks (DEPRECATE) or unmarks the command named by TEXT; a deprecating
// TEXT may end with the replacement in double quotes.
static void maintenance_do_deprecate(char *text, int deprecate)
{
  cmd_entry *alias = nullptr;
  cmd_entry *prefix_cmd = nullptr;
  cmd_entry *cmd = nullptr;
  // The whole text is passed, a quoted replacement included. On failure the function returns
  // before any flag or string is touched, so a mistyped name changes nothing.
  if (!lookup_cmd_composition(text, &alias, &prefix_cmd, &cmd)) {
    printf_filtered("Can't find command '%s' to deprecate.\n", text);
    return;
  }

  char *replacement = nullptr;
  if (deprecate) {
    // The replacement runs from the first quote to the last one, so quotes in between become part
    // of it. In 'info frame "bt full"' the quotes are at 11 and 19, which gives 19 - 11 - 1 = 7
    // characters, "bt full". A single quote leaves the replacement null, and an empty pair gives
    // an empty string.
    const char *start = strchr(text, '"');
    const char *end = start != nullptr ? strrchr(start + 1, '"') : nullptr;
    if (end != nullptr)
      replacement = savestring(start + 1, (size_t)(end - start - 1));
  }

  // When the text named an alias, only the alias is marked; the command behind it and its other
  // aliases keep their state.
  cmd_entry *target = alias != nullptr ? alias : cmd;
  // Only a replacement stored by an earlier call of this function may be freed. One set elsewhere,
  // which could be a string literal, lacks the flag and is left alone.
  if (target->flags & CMD_OWNS_REPLACEMENT)
    xfree(const_cast<char *>(target->replacement));
  if (deprecate)
    target->flags |= CMD_DEPRECATED | CMD_DEPRECATED_WARN;
  else
    target->flags &= ~(CMD_DEPRECATED | CMD_DEPRECATED_WARN);
  // The flag and the pointer change together: from here on the stored string belongs to the
  // command and the next call frees it. Undeprecating stores null, which drops the old replacement
  // as well.
  target->flags |= CMD_OWNS_REPLACEMENT;
  target->replacement = replacement;
}

static void maintenance_deprecate(char *args, int)
{
  if (args == nullptr || *args == '\0') {
    printf_unfiltered("\"maintenance deprecate\" takes an argument, \n"
                      "the command you want to deprecate, and optionally the replacement command \n"
                      "enclosed in quotes.\n");
    return;
  }
  // The 1 asks for marking and makes the quoted replacement count; undeprecating passes 0, and
  // quotes in its text are then not looked at.
  maintenance_do_deprecate(args, 1);
}

static void maintenance_undeprecate(char *args, int)
{
  if (args == nullptr || *args == '\0') {
    printf_unfiltered("\"maintenance undeprecate\" takes an argument, \n"
                      "the command you want to undeprecate.\n");
    return;
  }
  maintenance_do_deprecate(args, 0);
}

/* ---------------------------------------------------------------- */
/* Profiling.                                                       */

// The program text runs from main to the end of the text segment.  The
// reference to main is weak so that the module links into libraries (the
// layer probes, the unit tests) as well as into the programs.
extern "C" char kiv_main_text[] __asm__("main") __attribute__((weak));
// Supplied by the linker at the end of the program text. Only its address has a meaning; there is
// no array to read.
extern "C" char _etext[];

// The set command writes this variable before its hook runs, while profiling_state changes only in
// the hook. Comparing the two tells the hook whether anything has to be done.
static int maintenance_profile_p; // the setting
static int profiling_state;       // whether profiling runs
static bool profiling_exit_handler_registered;

static void write_profile_at_exit(void)
{
  // Runs at every normal exit once profiling has been started. The test skips the case where the
  // user has already switched profiling off, since the data was written then.
  if (profiling_state)
    _mcleanup();
}

static void maintenance_set_profile_cmd(char *, int, cmd_entry *)
{
  // Setting the value it already has must do nothing: a second "on" would call monstartup again
  // and discard the counts gathered so far, and an "off" without a start would call _mcleanup with
  // no profile running.
  if (maintenance_profile_p == profiling_state)
    return;
  // The weak symbol has a null address when the program contains no main. The setting is put back
  // to 0 before error(), which does not return, so that "show" agrees with profiling_state.
  if (maintenance_profile_p && kiv_main_text == nullptr) {
    maintenance_profile_p = 0;
    error("Profiling is not available in this program.");
  }
  profiling_state = maintenance_profile_p;
  if (profiling_state) {
    // An atexit handler cannot be withdrawn, so it is registered at the first start only;
    // switching profiling off and on again reuses it.
    if (!profiling_exit_handler_registered) {
      profiling_exit_handler_registered = true;
      atexit(write_profile_at_exit);
    }
    // The two addresses bound the code that is counted; anything outside them, such as shared
    // libraries, is left out of the profile.
    monstartup((unsigned long)kiv_main_text, (unsigned long)_etext);
  } else {
    // _mcleanup stops the counting and writes the profile file, so switching profiling off is
    // enough to get the data without leaving KIV.
    _mcleanup();
  }
}

/* ---------------------------------------------------------------- */
/* Registration.                                                    */

static void add_prefixes(void)
{
  // Each prefix gets the address of the list that holds its sub-commands and the list it hangs in
  // itself. "maintenance" goes into the top-level cmdlist, the others into maintenancelist. The
  // handler given here runs when the prefix is typed without a sub-command.
  add_prefix_cmd("maintenance", class_maintenance, maintenance_command,
                 "Commands for use by KIV maintainers.\n"
                 "Includes commands to dump specific internal KIV structures in\n"
                 "a human readable form, to cause KIV to deliberately dump core,\n"
                 "to test internal functions such as the C++/ObjC demangler, etc.",
                 &maintenancelist, "maintenance ", 0, &cmdlist);
  add_com_alias("mt", "maintenance", class_maintenance, 1);

  add_prefix_cmd("info", class_maintenance, maintenance_info_command,
                 "Commands for showing internal info about the program being debugged.",
                 &maintenanceinfolist, "maintenance info ", 0, &maintenancelist);
  // An alias refers to its command by name, so "info" has to be in the same list before "i" is
  // added.
  add_alias_cmd("i", "info", class_maintenance, 1, &maintenancelist);

  add_prefix_cmd("print", class_maintenance, maintenance_print_command,
                 "Maintenance command for printing KIV internal state.", &maintenanceprintlist,
                 "maintenance print ", 0, &maintenancelist);

  add_prefix_cmd("set", class_maintenance, maintenance_set_cmd,
                 "Set KIV internal variables used by the KIV maintainer.\n"
                 "Configure variables internal to KIV that aid in KIV's maintenance",
                 &maintenance_set_cmdlist, "maintenance set ", 0, &maintenancelist);
  add_prefix_cmd("show", class_maintenance, maintenance_show_cmd,
                 "Show KIV internal variables used by the KIV maintainer.\n"
                 "Configure variables internal to KIV that aid in KIV's maintenance",
                 &maintenance_show_cmdlist, "maintenance show ", 0, &maintenancelist);
}

static void add_maintenance_commands(void)
{
  // The last argument of each call decides where a command is typed: maintenanceinfolist puts it
  // under "maintenance info", maintenanceprintlist under "maintenance print" and maintenancelist
  // directly under "maintenance". The help's first line stands alone as a summary, with the
  // details after the newline.
  add_cmd("sections", class_maintenance, maintenance_info_sections,
          "List the KOX sections of the exec and core files. \n"
          "Arguments may be any combination of:\n"
          "\t[one or more section names]\n"
          "\tALLOC LOAD RELOC READONLY CODE DATA ROM CONSTRUCTOR\n"
          "\tHAS_CONTENTS NEVER_LOAD COFF_SHARED_LIBRARY IS_COMMON\n"
          "Sections matching any argument will be listed (no argument\n"
          "implies all sections).  In addition, the special argument\n"
          "\tALLOBJ\n"
          "lists all sections from all object files, including shared libraries.",
          &maintenanceinfolist);

  add_cmd("dump-me", class_maintenance, maintenance_dump_me,
          "Get fatal error; make debugger dump its core.\n"
          "KIV sets its handling of SIGQUIT back to SIG_DFL and then sends\n"
          "itself a SIGQUIT signal.",
          &maintenancelist);
  add_cmd("internal-error", class_maintenance, maintenance_internal_error,
          "Give KIV an internal error.\n"
          "Cause KIV to behave as if an internal error was detected.",
          &maintenancelist);
  add_cmd("internal-warning", class_maintenance, maintenance_internal_warning,
          "Give KIV an internal warning.\n"
          "Cause KIV to behave as if an internal warning was reported.",
          &maintenancelist);
  add_cmd("demangle", class_maintenance, maintenance_demangle,
          "Demangle a C++/ObjC mangled name.\n"
          "Call internal KIV demangler routine to demangle a C++ link name\n"
          "and prints the result.",
          &maintenancelist);
  add_cmd("time", class_maintenance, maintenance_time_display,
          "Set the display of time usage.\n"
          "If nonzero, will cause the execution time for each command to be\n"
          "displayed, following the command's output.",
          &maintenancelist);
  add_cmd("space", class_maintenance, maintenance_space_display,
          "Set the display of space usage.\n"
          "If nonzero, will cause the execution space for each command to be\n"
          "displayed, following the command's output.",
          &maintenancelist);

  add_cmd("type", class_maintenance, maintenance_print_type,
          "Print a type chain for a given symbol.", &maintenanceprintlist);
  add_cmd("symbols", class_maintenance, maintenance_print_symbols,
          "Print dump of current symbol definitions.\n"
          "Entries in the full symbol table are dumped to file OUTFILE.\n"
          "If a SOURCE file is specified, dump only that file's symbols.",
          &maintenanceprintlist);
  add_cmd("msymbols", class_maintenance, maintenance_print_msymbols,
          "Print dump of current minimal symbol definitions.\n"
          "Entries in the minimal symbol table are dumped to file OUTFILE.\n"
          "If a SOURCE file is specified, dump only that file's minimal symbols.",
          &maintenanceprintlist);
  add_cmd("psymbols", class_maintenance, maintenance_print_psymbols,
          "Print dump of current partial symbol definitions.\n"
          "Entries in the partial symbol table are dumped to file OUTFILE.\n"
          "If a SOURCE file is specified, dump only that file's partial symbols.",
          &maintenanceprintlist);
  add_cmd("objfiles", class_maintenance, maintenance_print_objfiles,
          "Print dump of current object file definitions.", &maintenanceprintlist);
  // "symtabs" and "psymtabs" belong to the info list and print summaries of the tables, whereas
  // "symbols" and "psymbols" in the print list dump the entries.
  add_cmd("symtabs", class_maintenance, maintenance_info_symtabs,
          "List the full symbol tables for all object files.\n"
          "This does not include information about individual symbols, blocks, or\n"
          "linetables --- just the symbol table structures themselves.\n"
          "With an argument REGEXP, list the symbol tables whose names that match that.",
          &maintenanceinfolist);
  add_cmd("psymtabs", class_maintenance, maintenance_info_psymtabs,
          "List the partial symbol tables for all object files.\n"
          "This does not include information about individual partial symbols,\n"
          "just the symbol table structures themselves.",
          &maintenanceinfolist);
  add_cmd("statistics", class_maintenance, maintenance_print_statistics,
          "Print statistics about internal kiv state.", &maintenanceprintlist);
  add_cmd("architecture", class_maintenance, maintenance_print_architecture,
          "Print the internal architecture configuration.Takes an optional file parameter.",
          &maintenanceprintlist);
  add_cmd("check-symtabs", class_maintenance, maintenance_check_symtabs,
          "Check consistency of psymtabs and symtabs.", &maintenancelist);
  add_cmd("translate-address", class_maintenance, maintenance_translate_address,
          "Translate a section name and address to a symbol.", &maintenancelist);

  add_cmd("deprecate", class_maintenance, maintenance_deprecate,
          "Deprecate a command, to check the command deprecation mechanism.\n"
          "This command is not meant for ordinary use.\n"
          "Usage: maintenance deprecate 'commandname' \"replacement\"\n"
          "The replacement, in double quotes, may be left out.",
          &maintenancelist);
  add_cmd("undeprecate", class_maintenance, maintenance_undeprecate,
          "Undeprecate a command, to check the command deprecation mechanism.\n"
          "This command is not meant for ordinary use.\n"
          "Usage: maintenance undeprecate 'commandname'",
          &maintenancelist);
}

void _initialize_maint_cmds(void)
{
  add_prefixes();
  add_maintenance_commands();

  // The set command is added to the ordinary setlist, so it is typed "set watchdog" without
  // "maintenance", though its class is class_maintenance. The returned entry is kept because the
  // show command is derived from it.
  cmd_entry *c = add_set_cmd("watchdog", class_maintenance, var_zinteger, &watchdog,
                             "Set watchdog timer.\n"
                             "When non-zero, this timeout is used instead of waiting forever for "
                             "a target\nto finish a low-level step or continue operation.  If the "
                             "specified amount\nof time passes without a response from the "
                             "target, an error occurs.",
                             &setlist);
  deprecated_add_show_from_set(c, &showlist);

  // The hook runs after the new value has been stored in maintenance_profile_p, which is why
  // maintenance_set_profile_cmd compares and, if need be, resets that variable.
  add_setshow_boolean_cmd(
      "profile", class_maintenance, &maintenance_profile_p, "Set internal profiling.",
      "Show internal profiling.", "When enabled KIV is profiled.", "Internal profiling is %s.",
      maintenance_set_profile_cmd, nullptr, &maintenance_set_cmdlist, &maintenance_show_cmdlist);
}

// The DWARF 2 reader's settings hang under "maintenance set/show dwarf2";
// the reader sits below this module and cannot reach those lists itself.
void _initialize_maint_dwarf2(void)
{
  // The addresses of the list heads are passed, not their values, so entries the reader adds show
  // up in the same lists the prefixes here use.
  dwarf2_add_maintenance_settings(&maintenance_set_cmdlist, &maintenance_show_cmdlist);
}
