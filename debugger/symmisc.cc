// Maintenance dumps of the symbol tables.  No object file is read yet, so
// every walk below finds nothing to print; what the commands check of
// their arguments, and the output file they create, is already theirs.

#include "debugger/symmisc.h"

#include <cstdlib>

#include "cordovan/tilde.h"
#include "debugger/top.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"
#include "utility/argv.h"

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

// Runs a dump into the file named by ARGS; the walk over the object
// files, when there are some, stops at once on an interrupt.
static void dump_to_file(char *args, const char *usage)
{
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  open_dump_file(args, usage);
  immediate_quit++;
  // The object-file list is empty: nothing to dump.
  immediate_quit--;
  do_cleanups(old_chain);
}

void maintenance_print_symbols(char *args, int)
{
  dump_to_file(args, "Arguments missing: an output file name and an optional symbol file name");
}

void maintenance_print_psymbols(char *args, int)
{
  dump_to_file(args, "print-psymbols takes an output file name and optional symbol file name");
}

void maintenance_print_msymbols(char *args, int)
{
  dump_to_file(args, "print-msymbols takes an output file name and optional symbol file name");
}

void maintenance_print_objfiles(char *, int)
{
  dont_repeat();
  // Lists every object file: there are none.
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
  // One block of statistics per object file: there are none.
}

void print_symbol_bcache_statistics(void)
{
  // One block per object file's byte cache: there are none.
}
