// Maintenance dumps of the symbol tables.  The full and partial symbol
// tables are not built yet, so their dumps find nothing to print; the
// object files, their minimal symbols and their statistics are shown.

#include "debugger/symmisc.h"

#include <cstdlib>
#include <cstring>

#include "cordovan/tilde.h"
#include "debugger/bcache.h"
#include "debugger/minsyms.h"
#include "debugger/objfiles.h"
#include "debugger/symtab.h"
#include "debugger/top.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"
#include "kox/kox.h"
#include "utility/argv.h"
#include "utility/xstrdup.h"

// Opens the output file of a symbol dump: the first word of ARGS
// (tilde-expanded), or the terminal when ARGS holds no word.  No ARGS at
// all is the error USAGE.  The file is closed by the cleanups the caller
// runs.
static ui_file *open_dump_file(char *args, const char *usage)
{
  dont_repeat();
  if (args == nullptr)
    error("%s", usage);
  char **argv = buildargv(args);
  if (argv == nullptr)
    nomem(0);
  make_cleanup_freeargv(argv);

  char *filename = tilde_expand(argv[0] != nullptr ? argv[0] : "/dev/tty");
  make_cleanup(xfree, filename);
  ui_file *outfile = kiv_fopen(filename, "w");
  if (outfile == nullptr)
    perror_with_name(filename);
  make_cleanup_ui_file_delete(outfile);
  return outfile;
}

// The optional second word of ARGS (the file whose symbols to dump), as
// a fresh string, or null.
static char *dump_restriction(char *args)
{
  char **argv = buildargv(args);
  if (argv == nullptr)
    return nullptr;
  char *second = argv[0] != nullptr && argv[1] != nullptr ? xstrdup(argv[1]) : nullptr;
  freeargv(argv);
  return second;
}

// Runs DUMP over the object files into the file named by ARGS, for the
// file named by its second word (all when there is none); the walk stops
// at once on an interrupt.
static void dump_to_file(char *args, const char *usage,
                         void (*dump)(ui_file *outfile, const char *restrict_to))
{
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  ui_file *outfile = open_dump_file(args, usage);
  char *restrict_to = dump_restriction(args);
  make_cleanup(xfree, restrict_to);
  // An error unwinding from the walk resets immediate_quit itself.
  immediate_quit++;
  if (dump != nullptr)
    dump(outfile, restrict_to);
  immediate_quit--;
  do_cleanups(old_chain);
}

// Prints ADDR as the address printer does: hexadecimal, masked to the
// target's address width.
static void print_address_numeric_on(CORE_ADDR addr, ui_file *stream)
{
  fprintf_filtered(stream, "0x%s", paddr_nz(addr));
}

static char msymbol_kind_letter(int kind)
{
  switch (kind) {
  case MSYM_UNKNOWN: return 'u';
  case MSYM_TEXT: return 'T';
  case MSYM_DATA: return 'D';
  case MSYM_BSS: return 'B';
  case MSYM_ABS: return 'A';
  case MSYM_SOLIB_TRAMPOLINE: return 'S';
  case MSYM_FILE_TEXT: return 't';
  case MSYM_FILE_DATA: return 'd';
  case MSYM_FILE_BSS: return 'b';
  default: return '?';
  }
}

static void dump_msymbols(objfile *objf, ui_file *outfile)
{
  fprintf_filtered(outfile, "\nObject file %s:\n\n", objf->name);
  if (objf->minimal_symbol_count == 0) {
    fprintf_filtered(outfile, "No minimal symbols found.\n");
    return;
  }
  int index = 0;
  minimal_symbol *msymbol;
  ALL_OBJFILE_MSYMBOLS(objf, msymbol)
  {
    fprintf_filtered(outfile, "[%2d] %c ", index, msymbol_kind_letter(msymbol->type));
    print_address_numeric_on(SYMBOL_VALUE_ADDRESS(msymbol), outfile);
    fprintf_filtered(outfile, " %s", SYMBOL_LINKAGE_NAME(msymbol));
    if (SYMBOL_KOX_SECTION(msymbol) != nullptr)
      fprintf_filtered(outfile, " section %s", SYMBOL_KOX_SECTION(msymbol)->name);
    if (SYMBOL_DEMANGLED_NAME(msymbol) != nullptr)
      fprintf_filtered(outfile, "  %s", SYMBOL_DEMANGLED_NAME(msymbol));
    if (msymbol->filename != nullptr)
      fprintf_filtered(outfile, "  %s", msymbol->filename);
    fputs_filtered("\n", outfile);
    index++;
  }
  if (objf->minimal_symbol_count != index)
    warning("internal error:  minimal symbol count %d != %d", objf->minimal_symbol_count, index);
  fprintf_filtered(outfile, "\n");
}

static void dump_all_msymbols(ui_file *outfile, const char *restrict_to)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  if (restrict_to == nullptr || std::strcmp(restrict_to, objf->name) == 0)
    dump_msymbols(objf, outfile);
  fprintf_filtered(outfile, "\n\n");
}

void maintenance_print_symbols(char *args, int)
{
  // The full symbol tables are not built yet: nothing to dump.
  dump_to_file(args, "Arguments missing: an output file name and an optional symbol file name",
               nullptr);
}

void maintenance_print_psymbols(char *args, int)
{
  // The partial symbol tables are not built yet: nothing to dump.
  dump_to_file(args, "print-psymbols takes an output file name and optional symbol file name",
               nullptr);
}

void maintenance_print_msymbols(char *args, int)
{
  dump_to_file(args, "print-msymbols takes an output file name and optional symbol file name",
               dump_all_msymbols);
}

void maintenance_print_objfiles(char *, int)
{
  dont_repeat();
  immediate_quit++;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    printf_filtered("\nObject file %s:  ", objf->name);
    printf_filtered("Objfile at ");
    kiv_print_host_address(objf, kiv_stdout);
    printf_filtered(", kox at ");
    kiv_print_host_address(objf->obfd, kiv_stdout);
    printf_filtered(", %d minsyms\n\n", objf->minimal_symbol_count);
    // The partial and full symbol tables are listed here once readers
    // build them.
  }
  immediate_quit--;
}

void maintenance_info_symtabs(char *, int)
{
  // Lists the symbol tables of the object files whose names match: with
  // no object file there is no symbol table, and nothing is printed.
}

void maintenance_info_psymtabs(char *, int)
{
  // As maintenance_info_symtabs, for the partial symbol tables.
}

void maintenance_check_symtabs(char *, int)
{
  // Compares every partial symbol table with its full one: there are none.
}

void print_objfile_statistics(void)
{
  immediate_quit++;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    const objstats &st = objf->stats;
    printf_filtered("Statistics for '%s':\n", objf->name);
    if (st.n_stabs > 0)
      printf_filtered("  Number of \"stab\" symbols read: %d\n", st.n_stabs);
    if (st.n_minsyms > 0)
      printf_filtered("  Number of \"minimal\" symbols read: %d\n", st.n_minsyms);
    if (st.n_psyms > 0)
      printf_filtered("  Number of \"partial\" symbols read: %d\n", st.n_psyms);
    if (st.n_syms > 0)
      printf_filtered("  Number of \"full\" symbols read: %d\n", st.n_syms);
    if (st.n_types > 0)
      printf_filtered("  Number of \"types\" defined: %d\n", st.n_types);
    // No reader makes partial or full symbol tables yet.
    printf_filtered("  Number of psym tables (not yet expanded): %d\n", 0);
    printf_filtered("  Number of symbol tables: %d\n", 0);
    printf_filtered("  Number of symbol tables with line tables: %d\n", 0);
    printf_filtered("  Number of symbol tables with blockvectors: %d\n", 0);
    if (st.sz_strtab > 0)
      printf_filtered("  Space used by a.out string tables: %d\n", st.sz_strtab);
    printf_filtered("  Total memory used for objfile obstack: %d\n",
                    static_cast<int>(objf->obstack_bytes));
    printf_filtered("  Total memory used for psymbol cache: %d\n",
                    bcache_memory_used(objf->psymbol_cache));
    printf_filtered("  Total memory used for macro cache: %d\n",
                    bcache_memory_used(objf->macro_cache));
  }
  immediate_quit--;
}

void print_symbol_bcache_statistics(void)
{
  immediate_quit++;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    printf_filtered("Byte cache statistics for '%s':\n", objf->name);
    print_bcache_statistics(objf->psymbol_cache, "partial symbol cache");
  }
  immediate_quit--;
}

FILE *std_in;
FILE *std_out;
FILE *std_err;

void free_symtab(symtab *s)
{
  if (s->free_func != nullptr)
    s->free_func(s);
}

void _initialize_symmisc(void)
{
  std_in = stdin;
  std_out = stdout;
  std_err = stderr;
}
