// Maintenance dumps of the symbol tables: full, partial and minimal
// symbols into a file, listings of objfiles, symtabs and partial symtabs,
// a consistency check between partial and full tables, and statistics.

#include "debugger/symbols/symmisc.h"

#include <regex.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cordovan/tilde.h"
#include "debugger/symbols/bcache.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/command/top.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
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

// A type as a declaration of NAME (or alone when NAME is empty): the
// type's name, or its tag with its kind, with pointer and function
// declarators around the name.
static std::string type_declaration(type *t, const std::string &name)
{
  if (t == nullptr)
    return name;
  if (TYPE_NAME(t) != nullptr)
    return std::string(TYPE_NAME(t)) + (name.empty() ? "" : " " + name);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR: return type_declaration(TYPE_TARGET_TYPE(t), "*" + name);
  case TYPE_CODE_FUNC: return type_declaration(TYPE_TARGET_TYPE(t), "(" + name + ")(void)");
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_ENUM: {
    const char *kind = TYPE_CODE(t) == TYPE_CODE_STRUCT  ? "struct"
                       : TYPE_CODE(t) == TYPE_CODE_UNION ? "union"
                                                         : "enum";
    std::string decl =
        std::string(kind) + " " + (TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "{...}");
    return decl + (name.empty() ? "" : " " + name);
  }
  default: return std::string("<type>") + (name.empty() ? "" : " " + name);
  }
}

// The name of language LANG as the dumps print it, also for languages
// whose records are not registered.
static const char *dump_language_name(int lang)
{
  const language_defn *l = language_def(lang);
  if (l != nullptr)
    return l->name;
  static const char *const names[] = {"unknown", "auto",    "c",        "c++", "objective-c",
                                      "java",    "fortran", "modula-2", "asm", "scheme",
                                      "pascal",  "ada",     "minimal"};
  if (lang >= 0 && lang < static_cast<int>(sizeof names / sizeof names[0]))
    return names[lang];
  return "unknown";
}

static void print_section_suffix(kox_section *section, ui_file *outfile)
{
  if (section != nullptr)
    fprintf_filtered(outfile, " section %s", section->name);
}

// One symbol of a block, indented DEPTH blanks.
static void dump_one_symbol(symbol *sym, int depth, ui_file *outfile)
{
  print_spaces_filtered(depth, outfile);
  if (SYMBOL_DOMAIN(sym) == DOMAIN_LABEL) {
    fprintf_filtered(outfile, "label %s at ", SYMBOL_PRINT_NAME(sym));
    print_address_numeric_on(SYMBOL_VALUE_ADDRESS(sym), outfile);
    print_section_suffix(SYMBOL_KOX_SECTION(sym), outfile);
    fprintf_filtered(outfile, "\n");
    return;
  }
  if (SYMBOL_DOMAIN(sym) == DOMAIN_STRUCT) {
    type *t = SYMBOL_TYPE(sym);
    if (t != nullptr && TYPE_TAG_NAME(t) == nullptr)
      fprintf_filtered(outfile, "%s %s = ",
                       TYPE_CODE(t) == TYPE_CODE_ENUM     ? "enum"
                       : TYPE_CODE(t) == TYPE_CODE_STRUCT ? "struct"
                                                          : "union",
                       SYMBOL_LINKAGE_NAME(sym));
    type_print(t, "", outfile, 1);
    fprintf_filtered(outfile, ";\n");
    fprintf_filtered(outfile, "\n");
    return;
  }
  if (SYMBOL_CLASS(sym) == LOC_TYPE_NAME)
    fprintf_filtered(outfile, "typedef ");
  if (SYMBOL_TYPE(sym) != nullptr) {
    type *t = SYMBOL_TYPE(sym);
    type_print(t, SYMBOL_PRINT_NAME(sym), outfile,
               TYPE_CODE(check_typedef(t)) == TYPE_CODE_ENUM ? 0 : 1);
    fprintf_filtered(outfile, "; ");
  } else
    fprintf_filtered(outfile, "%s ", SYMBOL_PRINT_NAME(sym));

  long value = SYMBOL_VALUE(sym);
  switch (SYMBOL_CLASS(sym)) {
  case LOC_CONSTANT:
    fprintf_filtered(outfile, "const %ld (0x%lx)", value, static_cast<unsigned long>(value));
    break;
  case LOC_CONST_BYTES: {
    type *t = SYMBOL_TYPE(sym) != nullptr ? check_typedef(SYMBOL_TYPE(sym)) : nullptr;
    unsigned len = t != nullptr ? TYPE_LENGTH(t) : 0;
    fprintf_filtered(outfile, "const %u hex bytes:", len);
    for (unsigned i = 0; i < len; i++)
      fprintf_filtered(outfile, " %02x", SYMBOL_VALUE_BYTES(sym)[i]);
    break;
  }
  case LOC_STATIC:
    fprintf_filtered(outfile, "static at ");
    print_address_numeric_on(SYMBOL_VALUE_ADDRESS(sym), outfile);
    print_section_suffix(SYMBOL_KOX_SECTION(sym), outfile);
    break;
  case LOC_INDIRECT_STATIC:
    fprintf_filtered(outfile, "extern global at *(");
    print_address_numeric_on(SYMBOL_VALUE_ADDRESS(sym), outfile);
    fprintf_filtered(outfile, "),");
    break;
  case LOC_IN_REGISTER: fprintf_filtered(outfile, "register %ld", value); break;
  case LOC_ARGUMENT: fprintf_filtered(outfile, "arg at offset 0x%lx", value); break;
  case LOC_REF_ARG: fprintf_filtered(outfile, "reference arg at 0x%lx", value); break;
  case LOC_REG_ARGUMENT: fprintf_filtered(outfile, "parameter register %ld", value); break;
  case LOC_REGPARM_ADDR: fprintf_filtered(outfile, "address parameter register %ld", value); break;
  case LOC_LOCAL: fprintf_filtered(outfile, "local at offset 0x%lx", value); break;
  case LOC_BASEREG:
    fprintf_filtered(outfile, "local at 0x%lx from register %d", value, SYMBOL_BASEREG(sym));
    break;
  case LOC_BASEREG_ARGUMENT:
    fprintf_filtered(outfile, "arg at 0x%lx from register %d", value, SYMBOL_BASEREG(sym));
    break;
  case LOC_TYPE_NAME: break;
  case LOC_CODE_LABEL:
    fprintf_filtered(outfile, "label at ");
    print_address_numeric_on(SYMBOL_VALUE_ADDRESS(sym), outfile);
    print_section_suffix(SYMBOL_KOX_SECTION(sym), outfile);
    break;
  case LOC_FUNCTION_BLOCK: {
    const block *b = SYMBOL_BLOCK_VALUE(sym);
    fprintf_filtered(outfile, "block object ");
    kiv_print_host_address(b, outfile);
    fprintf_filtered(outfile, ", ");
    if (b != nullptr) {
      print_address_numeric_on(BLOCK_START(b), outfile);
      fprintf_filtered(outfile, "..");
      print_address_numeric_on(BLOCK_END(b), outfile);
    }
    print_section_suffix(SYMBOL_KOX_SECTION(sym), outfile);
    break;
  }
  case LOC_FRAME_ARGUMENT: fprintf_filtered(outfile, "arg at offset 0x%lx from fp", value); break;
  case LOC_UNRESOLVED: fprintf_filtered(outfile, "unresolved"); break;
  case LOC_OPTIMIZED_AWAY: fprintf_filtered(outfile, "optimized out"); break;
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT: fprintf_filtered(outfile, "computed at runtime"); break;
  default: fprintf_filtered(outfile, "botched symbol class %x", SYMBOL_CLASS(sym)); break;
  }
  fprintf_filtered(outfile, "\n");
}

// How many superblocks lie above BL.
static int block_depth(const block *bl)
{
  int depth = 0;
  while ((bl = BLOCK_SUPERBLOCK(bl)) != nullptr)
    depth++;
  return depth;
}

static void dump_symtab(objfile *objf, symtab *st, ui_file *outfile)
{
  fprintf_filtered(outfile, "\nSymtab for file %s\n", st->filename);
  if (st->dirname != nullptr)
    fprintf_filtered(outfile, "Compilation directory is %s\n", st->dirname);
  fprintf_filtered(outfile, "Read from object file %s (", objf->name);
  kiv_print_host_address(objf, outfile);
  fprintf_filtered(outfile, ")\n");
  fprintf_filtered(outfile, "Language: %s\n", dump_language_name(st->language));

  const linetable *l = LINETABLE(st);
  if (l != nullptr) {
    fprintf_filtered(outfile, "\nLine table:\n\n");
    for (int i = 0; i < l->nitems; i++) {
      fprintf_filtered(outfile, " line %d at ", l->item[i].line);
      print_address_numeric_on(l->item[i].pc, outfile);
      fprintf_filtered(outfile, "\n");
    }
  }

  if (!st->primary) {
    fprintf_filtered(outfile, "\nBlockvector same as previous symtab\n\n");
    return;
  }
  fprintf_filtered(outfile, "\nBlockvector:\n\n");
  const blockvector *bv = BLOCKVECTOR(st);
  int len = bv != nullptr ? BLOCKVECTOR_NBLOCKS(bv) : 0;
  for (int i = 0; i < len; i++) {
    const block *b = BLOCKVECTOR_BLOCK(bv, i);
    int depth = block_depth(b) * 2;
    print_spaces_filtered(depth, outfile);
    fprintf_filtered(outfile, "block #%03d, object at ", i);
    kiv_print_host_address(b, outfile);
    if (BLOCK_SUPERBLOCK(b) != nullptr) {
      fprintf_filtered(outfile, " under ");
      kiv_print_host_address(BLOCK_SUPERBLOCK(b), outfile);
    }
    fprintf_filtered(outfile, ", %d syms/buckets in ", dict_size(BLOCK_DICT(b)));
    print_address_numeric_on(BLOCK_START(b), outfile);
    fprintf_filtered(outfile, "..");
    print_address_numeric_on(BLOCK_END(b), outfile);
    if (BLOCK_FUNCTION(b) != nullptr) {
      fprintf_filtered(outfile, ", function %s", SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(b)));
      if (SYMBOL_DEMANGLED_NAME(BLOCK_FUNCTION(b)) != nullptr)
        fprintf_filtered(outfile, ", %s", SYMBOL_DEMANGLED_NAME(BLOCK_FUNCTION(b)));
    }
    if (BLOCK_GCC_COMPILED(b))
      fprintf_filtered(outfile, ", compiled with tzo%d", BLOCK_GCC_COMPILED(b));
    fprintf_filtered(outfile, "\n");
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym)
    {
      if (catch_error([&] { dump_one_symbol(sym, depth + 1, outfile); })) {
        char *message = error_last_message();
        fprintf_filtered(outfile, "Error printing symbol:\n%s\n", message);
        xfree(message);
      }
    }
  }
  fprintf_filtered(outfile, "\n");
}

static void dump_all_symtabs(ui_file *outfile, const char *restrict_to)
{
  objfile *objf;
  symtab *st;
  ALL_SYMTABS(objf, st)
  if (restrict_to == nullptr || std::strcmp(restrict_to, st->filename) == 0)
    dump_symtab(objf, st, outfile);
}

static const char *psymbol_domain_text(int domain)
{
  switch (domain) {
  case DOMAIN_UNDEF: return "undefined domain, ";
  case DOMAIN_STRUCT: return "struct domain, ";
  case DOMAIN_LABEL: return "label domain, ";
  default: return "<invalid domain>, ";
  }
}

static const char *psymbol_class_text(int aclass)
{
  static const char *const names[] = {"undefined",
                                      "constant int",
                                      "static",
                                      "register",
                                      "pass by value",
                                      "pass by reference",
                                      "register parameter",
                                      "register address parameter",
                                      "stack parameter",
                                      "type",
                                      "label",
                                      "function",
                                      "constant bytes",
                                      "shuffled arg"};
  if (aclass >= 0 && aclass <= LOC_FRAME_ARGUMENT)
    return names[aclass];
  switch (aclass) {
  case LOC_UNRESOLVED: return "unresolved";
  case LOC_OPTIMIZED_AWAY: return "optimized out";
  case LOC_INDIRECT_STATIC: return "extern global";
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT: return "computed at runtime";
  default: return "<invalid location>";
  }
}

static void print_partial_symbols(partial_symbol **p, int count, const char *what, ui_file *outfile)
{
  fprintf_filtered(outfile, "  %s partial symbols:\n", what);
  for (int i = 0; i < count; i++, p++) {
    fprintf_filtered(outfile, "    `%s'", SYMBOL_LINKAGE_NAME(*p));
    if (SYMBOL_DEMANGLED_NAME(*p) != nullptr)
      fprintf_filtered(outfile, "  `%s'", SYMBOL_DEMANGLED_NAME(*p));
    fputs_filtered(", ", outfile);
    if (PSYMBOL_DOMAIN(*p) != DOMAIN_VAR)
      fputs_filtered(psymbol_domain_text(PSYMBOL_DOMAIN(*p)), outfile);
    fputs_filtered(psymbol_class_text(PSYMBOL_CLASS(*p)), outfile);
    fputs_filtered(", ", outfile);
    print_address_numeric_on(SYMBOL_VALUE_ADDRESS(*p), outfile);
    fprintf_filtered(outfile, "\n");
  }
}

static void dump_psymtab(objfile *objf, partial_symtab *psymtab, ui_file *outfile)
{
  fprintf_filtered(outfile, "\nPartial symtab for source file %s ", psymtab->filename);
  fprintf_filtered(outfile, "(object ");
  kiv_print_host_address(psymtab, outfile);
  fprintf_filtered(outfile, ")\n\n");
  fprintf_unfiltered(outfile, "  Read from object file %s (", objf->name);
  kiv_print_host_address(objf, outfile);
  fprintf_unfiltered(outfile, ")\n");
  if (psymtab->readin) {
    fprintf_filtered(outfile, "  Full symtab was read (at ");
    kiv_print_host_address(psymtab->symtab, outfile);
    fprintf_filtered(outfile, " by function at ");
    kiv_print_host_address(reinterpret_cast<const void *>(psymtab->read_symtab), outfile);
    fprintf_filtered(outfile, ")\n");
  }
  fprintf_filtered(outfile, "  Relocate symbols by ");
  for (int i = 0; i < objf->num_sections; ++i) {
    if (i != 0)
      fprintf_filtered(outfile, ", ");
    wrap_here("    ");
    print_address_numeric_on(psymtab->section_offsets != nullptr ? psymtab->section_offsets[i] : 0,
                             outfile);
  }
  fprintf_filtered(outfile, "\n");
  fprintf_filtered(outfile, "  Symbols cover text addresses ");
  print_address_numeric_on(psymtab->textlow, outfile);
  fprintf_filtered(outfile, "-");
  print_address_numeric_on(psymtab->texthigh, outfile);
  fprintf_filtered(outfile, "\n");
  fprintf_filtered(outfile, "  Depends on %d other partial symtabs.\n",
                   psymtab->number_of_dependencies);
  for (int i = 0; i < psymtab->number_of_dependencies; i++) {
    fprintf_filtered(outfile, "    %d ", i);
    kiv_print_host_address(psymtab->dependencies[i], outfile);
    fprintf_filtered(outfile, " %s\n", psymtab->dependencies[i]->filename);
  }
  psymtab_sort_globals(psymtab);
  if (psymtab->n_global_syms > 0 && objf->global_psymbols.list != nullptr)
    print_partial_symbols(objf->global_psymbols.list + psymtab->globals_offset,
                          psymtab->n_global_syms, "Global", outfile);
  if (psymtab->n_static_syms > 0 && objf->static_psymbols.list != nullptr)
    print_partial_symbols(objf->static_psymbols.list + psymtab->statics_offset,
                          psymtab->n_static_syms, "Static", outfile);
  fprintf_filtered(outfile, "\n");
}

static void dump_all_psymtabs(ui_file *outfile, const char *restrict_to)
{
  objfile *objf;
  partial_symtab *ps;
  ALL_PSYMTABS(objf, ps)
  if (restrict_to == nullptr || std::strcmp(restrict_to, ps->filename) == 0)
    dump_psymtab(objf, ps, outfile);
}

void maintenance_print_symbols(char *args, int)
{
  dump_to_file(args, "Arguments missing: an output file name and an optional symbol file name",
               dump_all_symtabs);
}

void maintenance_print_psymbols(char *args, int)
{
  dump_to_file(args, "print-psymbols takes an output file name and optional symbol file name",
               dump_all_psymtabs);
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
    if (objfile_psymtabs(objf) != nullptr) {
      printf_filtered("Psymtabs:\n");
      for (partial_symtab *ps = objfile_psymtabs(objf); ps != nullptr; ps = ps->next) {
        printf_filtered("%s at ", ps->filename);
        kiv_print_host_address(ps, kiv_stdout);
        printf_filtered(", ");
        if (ps->objfile != objf)
          printf_filtered("NOT ON CHAIN!  ");
        wrap_here("  ");
      }
      printf_filtered("\n\n");
    }
    if (objf->symtabs != nullptr) {
      printf_filtered("Symtabs:\n");
      for (symtab *st = objf->symtabs; st != nullptr; st = st->next) {
        printf_filtered("%s at ", st->filename);
        kiv_print_host_address(st, kiv_stdout);
        printf_filtered(", ");
        if (st->objfile != objf)
          printf_filtered("NOT ON CHAIN!  ");
        wrap_here("  ");
      }
      printf_filtered("\n\n");
    }
  }
  immediate_quit--;
}

// A compiled name filter for the listings: everything when no expression
// was given.  A bad expression is an error naming the compiler's
// complaint, never a crash.
class name_filter {
 public:
  explicit name_filter(const char *regexp)
  {
    if (regexp == nullptr || *regexp == '\0')
      return;
    int rc = regcomp(&re_, regexp, REG_NOSUB);
    if (rc != 0) {
      char message[256];
      regerror(rc, &re_, message, sizeof message);
      error("Invalid regexp: %s", message);
    }
    active_ = true;
  }
  ~name_filter()
  {
    if (active_)
      regfree(&re_);
  }
  name_filter(const name_filter &) = delete;
  name_filter &operator=(const name_filter &) = delete;

  bool matches(const char *name) const
  {
    return !active_ || (name != nullptr && regexec(&re_, name, 0, nullptr, 0) == 0);
  }

 private:
  regex_t re_{};
  bool active_ = false;
};

static const char *or_null(const char *text)
{
  return text != nullptr ? text : "(null)";
}

// The heading of OBJF's entry in the symtab listings, before its first
// listed table only.
static void print_objfile_heading_once(objfile *objf, bool *printed)
{
  if (*printed)
    return;
  printf_filtered("{ objfile %s ", objf->name);
  wrap_here("  ");
  printf_filtered("((struct objfile *) %p)\n", static_cast<void *>(objf));
  *printed = true;
}

void maintenance_info_symtabs(char *regexp, int)
{
  name_filter filter(regexp);
  immediate_quit++;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    bool printed_objfile = false;
    symtab *st;
    ALL_OBJFILE_SYMTABS(objf, st)
    {
      QUIT;
      if (!filter.matches(st->filename))
        continue;
      print_objfile_heading_once(objf, &printed_objfile);
      printf_filtered("  { symtab %s ", st->filename);
      wrap_here("    ");
      printf_filtered("((struct symtab *) %p)\n", static_cast<void *>(st));
      printf_filtered("    dirname %s\n", or_null(st->dirname));
      printf_filtered("    fullname %s\n", or_null(st->fullname));
      printf_filtered("    blockvector ((struct blockvector *) %p)%s\n",
                      static_cast<void *>(BLOCKVECTOR(st)), st->primary ? " (primary)" : "");
      printf_filtered("    debugformat %s\n", or_null(st->debugformat));
      printf_filtered("  }\n");
    }
    if (printed_objfile)
      printf_filtered("}\n");
  }
  immediate_quit--;
}

static void print_psymbol_slice(const char *what, partial_symbol **list, int offset, int count)
{
  printf_filtered("    %s ", what);
  if (count > 0 && list != nullptr)
    printf_filtered("(* (struct partial_symbol **) %p @ %d)\n", static_cast<void *>(list + offset),
                    count);
  else
    printf_filtered("(none)\n");
}

void maintenance_info_psymtabs(char *regexp, int)
{
  name_filter filter(regexp);
  immediate_quit++;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    bool printed_objfile = false;
    partial_symtab *ps;
    ALL_OBJFILE_PSYMTABS(objf, ps)
    {
      QUIT;
      if (!filter.matches(ps->filename))
        continue;
      print_objfile_heading_once(objf, &printed_objfile);
      printf_filtered("  { psymtab %s ", ps->filename);
      wrap_here("    ");
      printf_filtered("((struct partial_symtab *) %p)\n", static_cast<void *>(ps));
      printf_filtered("    readin %s\n", ps->readin ? "yes" : "no");
      printf_filtered("    fullname %s\n", or_null(ps->fullname));
      printf_filtered("    text addresses ");
      print_address_numeric_on(ps->textlow, kiv_stdout);
      printf_filtered(" -- ");
      print_address_numeric_on(ps->texthigh, kiv_stdout);
      printf_filtered("\n");
      print_psymbol_slice("globals", objf->global_psymbols.list, ps->globals_offset,
                          ps->n_global_syms);
      print_psymbol_slice("statics", objf->static_psymbols.list, ps->statics_offset,
                          ps->n_static_syms);
      printf_filtered("    dependencies ");
      if (ps->number_of_dependencies > 0) {
        printf_filtered("{\n");
        for (int i = 0; i < ps->number_of_dependencies; i++) {
          partial_symtab *dep = ps->dependencies[i];
          printf_filtered("      psymtab %s ((struct partial_symtab *) %p)\n", dep->filename,
                          static_cast<void *>(dep));
        }
        printf_filtered("    }\n");
      } else {
        printf_filtered("(none)\n");
      }
      printf_filtered("  }\n");
    }
    if (printed_objfile)
      printf_filtered("}\n");
  }
  immediate_quit--;
}

// Reports every partial symbol of the slice that BLOCK lacks.
static void check_psymbols(partial_symbol **p, int count, const block *b, const char *what,
                           const char *filename)
{
  for (int i = 0; i < count; i++, p++) {
    if (lookup_block_symbol(b, SYMBOL_LINKAGE_NAME(*p), SYMBOL_LINKAGE_NAME(*p),
                            static_cast<domain_enum>(PSYMBOL_DOMAIN(*p))) != nullptr)
      continue;
    printf_filtered("%s symbol `", what);
    puts_filtered(SYMBOL_LINKAGE_NAME(*p));
    printf_filtered("' only found in ");
    puts_filtered(filename);
    printf_filtered(" psymtab\n");
  }
}

void maintenance_check_symtabs(char *, int)
{
  objfile *objf;
  partial_symtab *ps;
  ALL_PSYMTABS(objf, ps)
  {
    QUIT;
    symtab *s = psymtab_to_symtab(ps);
    if (s == nullptr || BLOCKVECTOR(s) == nullptr)
      continue;
    const blockvector *bv = BLOCKVECTOR(s);
    const block *static_block = BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK);
    const block *global_block = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK);
    if (objf->static_psymbols.list != nullptr)
      check_psymbols(objf->static_psymbols.list + ps->statics_offset, ps->n_static_syms,
                     static_block, "Static", ps->filename);
    psymtab_sort_globals(ps);
    if (objf->global_psymbols.list != nullptr)
      check_psymbols(objf->global_psymbols.list + ps->globals_offset, ps->n_global_syms,
                     global_block, "Global", ps->filename);
    if (ps->texthigh < ps->textlow) {
      printf_filtered("Psymtab ");
      puts_filtered(ps->filename);
      printf_filtered(" covers bad range ");
      print_address_numeric_on(ps->textlow, kiv_stdout);
      printf_filtered(" - ");
      print_address_numeric_on(ps->texthigh, kiv_stdout);
      printf_filtered("\n");
      continue;
    }
    if (ps->texthigh == 0)
      continue;
    if (ps->textlow < BLOCK_START(global_block) || ps->texthigh > BLOCK_END(global_block)) {
      printf_filtered("Psymtab ");
      puts_filtered(ps->filename);
      printf_filtered(" covers ");
      print_address_numeric_on(ps->textlow, kiv_stdout);
      printf_filtered(" - ");
      print_address_numeric_on(ps->texthigh, kiv_stdout);
      printf_filtered(" but symtab covers only ");
      print_address_numeric_on(BLOCK_START(global_block), kiv_stdout);
      printf_filtered(" - ");
      print_address_numeric_on(BLOCK_END(global_block), kiv_stdout);
      printf_filtered("\n");
    }
  }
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
    int unexpanded = 0, nsymtabs = 0, with_lines = 0, with_blocks = 0;
    for (partial_symtab *ps = objfile_psymtabs(objf); ps != nullptr; ps = ps->next)
      if (!ps->readin)
        unexpanded++;
    for (symtab *st = objf->symtabs; st != nullptr; st = st->next) {
      nsymtabs++;
      if (st->linetable != nullptr)
        with_lines++;
      if (st->primary)
        with_blocks++;
    }
    printf_filtered("  Number of psym tables (not yet expanded): %d\n", unexpanded);
    printf_filtered("  Number of symbol tables: %d\n", nsymtabs);
    printf_filtered("  Number of symbol tables with line tables: %d\n", with_lines);
    printf_filtered("  Number of symbol tables with blockvectors: %d\n", with_blocks);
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
