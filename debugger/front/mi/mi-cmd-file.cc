// The MI file and symbol commands: the current source file, every source
// file of the program, and a source file's line table.

#include <unistd.h>

#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-getopt.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"

// The full name of a partial symbol table's source file (kept in it once
// found), or null when the file cannot be found.
static const char *psymtab_to_fullname(partial_symtab *ps)
{
  if (ps->fullname != nullptr)
    return ps->fullname;
  int fd = find_and_open_source(ps->objfile, ps->filename, ps->dirname, &ps->fullname);
  if (fd < 0)
    return nullptr;
  // Only the name was wanted; without this close each successful search would leak a descriptor.
  close(fd);
  return ps->fullname;
}

// Reports the current line, the file name as the symbol table records it and, when it can be
// resolved, the full name.
mi_cmd_result mi_cmd_file_list_exec_source_file(char *command, char **argv, int argc)
{
  if (!mi_valid_noargs(command, argc, argv))
    error("mi_cmd_file_list_exec_source_file: Usage: No args");
  // Asks for a default position first, so that the command can answer before any source has been
  // listed; the null check below covers the case where none results.
  set_default_source_symtab_and_line();
  symtab_and_line st = get_current_source_symtab_and_line();
  if (st.symtab == nullptr)
    error("mi_cmd_file_list_exec_source_file: No symtab");
  const char *fullname = symtab_to_fullname(st.symtab);
  ui_out_field_int(uiout, "line", st.line);
  ui_out_field_string(uiout, "file", st.symtab->filename);
  if (fullname != nullptr)
    ui_out_field_string(uiout, "fullname", fullname);
  return MI_RESULT_DONE;
}

// Walks the object files twice into one list: first the full symbol tables, then the partial ones.
// Names are not compared, so a file held by several tables appears once for each.
mi_cmd_result mi_cmd_file_list_exec_source_files(char *command, char **argv, int argc)
{
  if (!mi_valid_noargs(command, argc, argv))
    error("mi_cmd_file_list_exec_source_files: Usage: No args");
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "files");
  objfile *objfile;
  ALL_OBJFILES(objfile)
  {
    symtab *s;
    ALL_OBJFILE_SYMTABS(objfile, s)
    {
      // Each file's tuple must be closed before the next one opens, or the entries would nest.
      cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      ui_out_field_string(uiout, "file", s->filename);
      const char *fullname = symtab_to_fullname(s);
      if (fullname != nullptr)
        ui_out_field_string(uiout, "fullname", fullname);
      do_cleanups(tuple);
    }
  }
  ALL_OBJFILES(objfile)
  {
    partial_symtab *ps;
    ALL_OBJFILE_PSYMTAB_FILES(objfile, ps)
    {
      // A partial table that has been read in is left to the first pass over the full tables;
      // without this skip its file could be repeated.
      if (ps->readin)
        continue;
      cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      ui_out_field_string(uiout, "file", ps->filename);
      const char *fullname = psymtab_to_fullname(ps);
      if (fullname != nullptr)
        ui_out_field_string(uiout, "fullname", fullname);
      do_cleanups(tuple);
    }
  }
  do_cleanups(list);
  return MI_RESULT_DONE;
}

// Writes one file's line table as pairs of pc and line, in the table's own order and without
// merging a line that occurs at several addresses.
mi_cmd_result mi_cmd_symbol_list_lines(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_symbol_list_lines: Usage: SOURCE_FILENAME");
  symtab *s = lookup_symtab(argv[0]);
  if (s == nullptr)
    error("mi_cmd_symbol_list_lines: Unknown source file name.");
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "lines");
  // A file without a line table gives an empty list, not an error.
  if (s->linetable != nullptr)
    for (int i = 0; i < s->linetable->nitems; i++) {
      cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      ui_out_field_core_addr(uiout, "pc", s->linetable->item[i].pc);
      ui_out_field_int(uiout, "line", s->linetable->item[i].line);
      do_cleanups(tuple);
    }
  do_cleanups(list);
  return MI_RESULT_DONE;
}
