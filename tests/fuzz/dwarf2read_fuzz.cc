// Fuzz target for the DWARF 2 unit reader: the unit table, unit headers,
// abbreviation tables, attribute forms, full DIE trees, the partial-DIE
// scan, attribute lookup through references, read-time location decoding
// and the cache of units loaded across unit boundaries.  Every input must
// end in a result or a clean error (a C++ exception here) without reading
// out of bounds, recursing without bound or leaking.
//
// Input: two bytes (little-endian) giving the size of .debug_abbrev, the
// abbreviations, then .debug_info.  A small fixed .debug_str serves
// DW_FORM_strp.
//
// The target is compiled from the reader's source alone.  The services it
// calls on the fuzzed paths are provided below; the rest of the debugger
// (types, the symbol-table builder, commands) is never reached from here,
// and its entry points stop the run if that ever changes.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/lang/fortran/f-lang.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-macro.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/dwarf2-consts.h"
#include "kox/kox.h"
#include "tests/dwarf/dwarf_die_walk.h"
#include "utility/xstrdup.h"

// ---- Services on the fuzzed paths.

namespace {
// Carries a reader error from error() to the nearest catch. read_unit catches it at three depths
// (one DIE, one specification lookup, one whole pass) and the entry point catches what is left, so
// a bad spot in the input costs only the innermost step around it. Other exception types pass
// through all of these handlers and end the run.
struct fuzz_error {
  std::string message;
};
// Owns each block handed out by objfile_obstack_alloc during one input. The entry point frees them
// together at its end, so a block must not be freed on its own.
std::vector<void *> pool_blocks;
} // namespace

// Does not return: control leaves by the throw, so code after a call to it in the reader does not
// run.
void error(const char *fmt, ...)
{
  // The message is cut to 511 characters plus the terminator, because vsnprintf is given the
  // buffer's size. It is copied into the exception's string before the buffer goes out of scope.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw fuzz_error{buf};
}

// A broken invariant (or memory exhausted) is a finding: stop at once.
void internal_error(const char *file, int line, const char *fmt, ...)
{
  // The format is printed as it stands, without its arguments; file and line are what locate the
  // broken invariant.
  fprintf(stderr, "internal error at %s:%d: %s\n", file, line, fmt);
  abort();
}

complaints *symfile_complaints;
// Complaints are dropped and control goes back to the reader, so input that earns a complaint is
// read on, unlike input that ends in error().
void complaint(complaints **, const char *, ...)
{
}

// Stands in for the object file's pool with one heap block per request. Separate blocks let a
// sanitizer notice an access just past any of them, which one large pool would hide.
void *objfile_obstack_alloc(objfile *, size_t len)
{
  // Memory is zero-filled, and objfile_obstack_savestring depends on that. A length of 0 becomes
  // 1, because calloc may return null for an empty request.
  void *p = calloc(1, len ? len : 1);
  pool_blocks.push_back(p);
  return p;
}
char *objfile_obstack_savestring(objfile *objf, const char *text, size_t len)
{
  // The extra byte stays zero from calloc and terminates the copy, so the text needs no NUL of its
  // own; a length of 0 yields an empty string.
  char *p = static_cast<char *>(objfile_obstack_alloc(objf, len + 1));
  memcpy(p, text, len);
  return p;
}
char *objfile_intern_string(objfile *objf, const char *text, size_t len)
{
  // Nothing is shared here: interning the same text twice gives two different pointers, so equal
  // names must be compared by content, not by address.
  return objfile_obstack_savestring(objf, text, len);
}
int kox_get_sign_extend_vma(kox *)
{
  return 0;
}
const language_defn *language_def(int)
{
  return nullptr;
}
char *xstrdup(const char *s)
{
  // The copy comes from malloc and is not entered in pool_blocks, so whoever receives it has to
  // free it.
  char *p = static_cast<char *>(malloc(strlen(s) + 1));
  strcpy(p, s);
  return p;
}
// Both streams stay null. That does no harm in fprintf_unfiltered below, which ignores its stream
// and prints nothing.
ui_file *kiv_stderr, *kiv_stdout;
void fprintf_unfiltered(ui_file *, const char *, ...)
{
}

// ---- Entry points the fuzzed paths never reach.

#define UNREACHED                                                                                  \
  {                                                                                                \
    fprintf(stderr, "unexpected call: %s\n", __func__);                                            \
    abort();                                                                                       \
  }

// These globals satisfy the reader's references at link time. Nothing in this file assigns to
// them, so they start out zero or null.
int demangle;
int info_verbose;
kivarch *current_kivarch;
pending *file_symbols, *global_symbols, *local_symbols, *param_symbols;
context_stack_entry *context_stack;
int context_stack_depth;
unsigned char processing_has_namespace_info;
const char *processing_current_prefix = "";
subfile *subfiles, *current_subfile;
macro_table *pending_macros;
unsigned char processing_tzo_compilation;
cplus_struct_type cplus_struct_default;
type *builtin_type_error;
type *builtin_type_int;
const symbol_location_funcs dwarf2_locexpr_funcs{}, dwarf2_loclist_funcs{};
void (*objfile_release_reader_state_hook)(objfile *);
int objfile_has_data_slot(const objfile *, const struct objfile_data *) UNREACHED
    // The sections here lie in memory: no file size is ever asked for.
    bool kox_range_in_file(kox *, file_ptr, uint64_t) UNREACHED

    // The partial pass of a C++ unit without namespace entries demangles its
    // function and variable names for the namespaces they imply: no name
    // demangles here, so none is recorded.
    char *cplus_demangle(const char *, int)
{
  // Null is the answer for a name that does not demangle, and there is no buffer for the caller to
  // free.
  return nullptr;
}
void cp_check_possible_namespace_symbols(const char *, objfile *)
{
}

void cp_initialize_namespace(void) UNREACHED
    void cp_finalize_namespace(block *, objalloc *) UNREACHED
    void cp_add_using_directive(const char *, unsigned int, unsigned int) UNREACHED
    void block_set_scope(block *, const char *, objalloc *) UNREACHED
    void f77_add_common_block(objfile *, const char *, const char *, symbol *const *,
                              size_t) UNREACHED

    cmd_entry *add_prefix_cmd(const char *, int, cmd_cfunc_ftype *, const char *, cmd_entry **,
                              const char *, int, cmd_entry **) UNREACHED
    void add_setshow_zinteger_cmd(const char *, int, int *, const char *, const char *,
                                  const char *, const char *, cmd_sfunc_ftype *, cmd_sfunc_ftype *,
                                  cmd_entry **, cmd_entry **) UNREACHED
    void help_list(cmd_entry *, const char *, int, ui_file *) UNREACHED
    void cmd_show_list(cmd_entry *, int, const char *) UNREACHED const
    partial_symbol *add_psymbol_to_list(const char *, int, int, int, psymbol_list *, long,
                                        CORE_ADDR, int, objfile *) UNREACHED
    void add_psymbols_to_lists(const psymbol_request *, int, objfile *) UNREACHED
    partial_symtab *allocate_psymtab(const char *, objfile *) UNREACHED
    void announce_dependency_read(const partial_symtab *) UNREACHED
    partial_symtab *start_psymtab_common(objfile *, CORE_ADDR *, const char *, CORE_ADDR,
                                         partial_symbol **, partial_symbol **) UNREACHED
    void init_psymbol_list(objfile *, int) UNREACHED
    void sort_pst_symbols(partial_symtab *) UNREACHED int free_named_symtabs(const char *) UNREACHED
    void begin_psymbol_sorts(objfile *) UNREACHED
    void sort_pst_symbols_when_needed(partial_symtab *) UNREACHED
    void end_psymbol_sorts(void) UNREACHED psymbol_sorts_state suspend_psymbol_sorts(void) UNREACHED
    void resume_psymbol_sorts(const psymbol_sorts_state &) UNREACHED
    void null_cleanup(void *) UNREACHED void read_deferred_psymbols(partial_symtab *) UNREACHED
    int readnow_symbol_files;
int max_complaints;
// The callback is accepted and forgotten, so a handler registered through this function is not
// called back from here.
void observe_demangling_style_change(void (*)(void))
{
}
bool demangle_style_decodes_plain_names(void) UNREACHED void read_all_deferred_psymbols() UNREACHED
    void read_objfile_deferred_psymbols(objfile *) UNREACHED
    void psymbol_name_leads(objfile *, int, const char *, std::vector<uint32_t> *) UNREACHED
    void psymtab_set_leads(partial_symtab *, const uint32_t *, size_t) UNREACHED
    void psymtab_set_pending_leads(partial_symtab *, const uint32_t *, size_t) UNREACHED
    bool psymbol_lead_may_wait(const char *) UNREACHED uint32_t
    psymbol_own_lead_key(const char *, size_t *, bool *) UNREACHED uint32_t
    psymtab_wait_for_lead(const char *, size_t, bool) UNREACHED
    void begin_pending_leads(objfile *) UNREACHED
    void end_pending_leads(objfile *) UNREACHED symbol_name_key
    symbol_name_key_of(const char *, int) UNREACHED
    void add_symbol_to_list(symbol *, pending **) UNREACHED
    void buildsym_init(void) UNREACHED symtab *end_symtab(CORE_ADDR, objfile *, int) UNREACHED
    void abandon_symtab(void) UNREACHED
    void finish_block(symbol *, pending **, pending_block *, CORE_ADDR, CORE_ADDR,
                      objfile *) UNREACHED context_stack_entry *push_context(int, CORE_ADDR)
UNREACHED
context_stack_entry *pop_context(void) UNREACHED void really_free_pendings(void *) UNREACHED
    void record_debugformat(const char *) UNREACHED
    void record_line(subfile *, int, CORE_ADDR) UNREACHED
    void start_subfile(const char *, const char *) UNREACHED
    void start_symtab(char *, const char *,
                      CORE_ADDR) UNREACHED symbol *fixup_symbol_section(symbol *,
                                                                        objfile *) UNREACHED
    void symbol_init_language_specific(symbol_common *, int) UNREACHED
    char *symbol_natural_name(const symbol_common *) UNREACHED
    void symbol_set_names(symbol_common *, const char *, int,
                          objfile *) UNREACHED type *alloc_type(objfile *) UNREACHED
    void allocate_cplus_struct_type(type *) UNREACHED type *check_typedef(type *)
        UNREACHED type *create_array_type(type *, type *, type *) UNREACHED type *create_range_type(
            type *, type *, int, int) UNREACHED type *create_string_type(type *, type *) UNREACHED
    type *create_set_type(type *, type *) UNREACHED type *init_type(int, int, int, const char *,
                                                                    objfile *) UNREACHED
    type *lookup_pointer_type(type *) UNREACHED type *lookup_reference_type(type *)
        UNREACHED type *make_cv_type(int, int, type *, type **) UNREACHED type *make_function_type(
            type *, type **) UNREACHED type *make_type_with_address_space(type *, int) UNREACHED
    void smash_to_member_type(type *, type *, type *) UNREACHED
    void set_method_fcontexts(type *, type *const *,
                              int) UNREACHED type *method_fcontext(type *, const method_field *,
                                                                   int) UNREACHED
    void smash_to_method_type(type *, type *, type *, field *, int, int) UNREACHED const
    char *type_name_no_tag(const type *) UNREACHED int is_cplus_marker(int) UNREACHED
    int kivarch_address_class_type_flags(kivarch *, int, int) UNREACHED
    int kivarch_address_class_type_flags_p(kivarch *) UNREACHED
    int kivarch_int_bit(kivarch *) UNREACHED
    char *language_class_name_from_physname(const language_defn *, const char *) UNREACHED
    cleanup *make_cleanup(make_cleanup_ftype *, void *) UNREACHED void do_cleanups(
        cleanup *) UNREACHED cleanup *make_cleanup_free_line_header(dwarf2_line_header *) UNREACHED
    dwarf2_line_header *dwarf2_read_line_header(unsigned int, dwarf2_line_unit *) UNREACHED
    void dwarf2_run_line_program(dwarf2_line_header *, const char *, dwarf2_line_unit *,
                                 const char *) UNREACHED
    void dwarf2_read_macros(dwarf2_line_header *, unsigned int, const char *,
                            dwarf2_macro_unit *) UNREACHED
    void fputs_filtered(const char *, ui_file *) UNREACHED
    void printf_filtered(const char *, ...) UNREACHED void kiv_flush(ui_file *) UNREACHED
    void warning(const char *, ...) UNREACHED void wrap_here(const char *) UNREACHED
    void *objfile_data(objfile *, const struct objfile_data *) UNREACHED
    void set_objfile_data(objfile *, const struct objfile_data *, void *) UNREACHED const
    struct objfile_data *register_objfile_data(void) UNREACHED
    void kox_map_over_sections(kox *, void (*)(kox *, kox_section *, void *), void *) UNREACHED
    bool kox_get_section_contents(kox *, kox_section *, void *, file_ptr,
                                  kox_size_type) UNREACHED const
    unsigned char *kox_map_section_contents(kox *, kox_section *) UNREACHED
    void kox_map_ahead(kox *, const unsigned char *, uint64_t) UNREACHED
    unsigned char *symfile_relocate_debug_section(objfile *, kox_section *,
                                                  unsigned char *) UNREACHED

    // ---- The target.

    static void read_unit(dwarf2_unit_entry *entry, objfile *objf)
{
  // Created outside the try block, so the unit is already set when the free after the handler
  // runs, whichever step inside fails.
  dwarf2_unit *unit = dwarf2_new_unit(objf);
  try {
    // The order matters: the header check fills in the unit's header, the abbreviations are read
    // next, and only then can the tree be decoded from first_die, since each DIE names its layout
    // by an abbreviation code.
    dwarf2_check_unit_header(&unit->header, dwarf2_per_objfile->info_buffer + entry->offset);
    dwarf2_read_abbrev_table(unit);
    unit->dies = dwarf2_read_die_tree(unit->header.first_die, unit);
    // Attribute lookup through specifications, references and locations.
    for_each_die(unit->dies, [unit](dwarf2_die *d) {
      // A handler for each DIE keeps the walk going. An error skips the remaining lookups of this
      // DIE only; without it, the first bad reference would leave the rest of the tree untested.
      try {
        // The results of these lookups are dropped on purpose: the work done inside the calls is
        // what is being exercised.
        dwarf2_find_attr(d, DW_AT_name, unit);
        dwarf2_die_is_declaration(d, unit);
        // Offset 0 is not followed: .debug_info begins with a unit header, so no DIE can lie
        // there.
        if (dwarf2_attribute *t = dwarf2_find_attr(d, DW_AT_type, unit))
          if (dwarf2_ref_offset(t) != 0)
            dwarf2_follow_ref(d, t, unit);
        // Attributes are sorted by form alone, not by name. The four block forms go to the
        // location decoder even if the attribute is no location, and all other forms, strings and
        // references included, go to the constant reader.
        for (unsigned i = 0; i < d->num_attrs; i++) {
          dwarf2_attribute *a = &d->attrs[i];
          if (a->form == DW_FORM_block || a->form == DW_FORM_block1 || a->form == DW_FORM_block2 ||
              a->form == DW_FORM_block4)
            dwarf2_decode_simple_location(DW_BLOCK(a), unit);
          else
            dwarf2_attr_constant(a, 0);
        }
      } catch (const fuzz_error &) {
      }
    });
  } catch (const fuzz_error &) {
  }
  // Reached after success and after a reader error alike. The partial pass then starts with a new
  // unit, so it does not lean on the header, abbreviations or tree read above.
  dwarf2_free_unit(unit);

  // The partial scan, with lookups of the DIEs its specifications name.
  unit = dwarf2_new_unit(objf);
  try {
    dwarf2_check_unit_header(&unit->header, dwarf2_per_objfile->info_buffer + entry->offset);
    dwarf2_read_abbrev_table(unit);
    // The entry serves this pass only for its offset; the unit itself is scanned with no table
    // entry attached.
    unit->entry = nullptr;
    // May be null when there is nothing to keep; the loop below then pops that one pointer and
    // finishes.
    dwarf2_partial_die *first = dwarf2_read_partial_dies(unit->header.first_die, 0, unit);
    // An explicit stack replaces recursion, so deep nesting costs heap and not call stack. With
    // siblings A and C, where A has child B and C has child D, the first round visits A and C and
    // pushes B and D; the next rounds take D, then B.
    std::vector<dwarf2_partial_die *> todo{first};
    int lookups = 0;
    // The limit is tested here only between sibling chains, so a chain once begun is walked to its
    // end.
    while (!todo.empty() && lookups < 64) {
      dwarf2_partial_die *p = todo.back();
      todo.pop_back();
      for (; p != nullptr; p = p->die_sibling) {
        if (p->die_child != nullptr)
          todo.push_back(p->die_child);
        // The counter rises for each DIE with a specification, even past the limit, but at most 64
        // are looked up. In a chain of 100 such DIEs the first 64 are looked up, the count ends at
        // 100, and the outer loop stops with the stacked children unvisited.
        if (p->has_specification && lookups++ < 64) {
          // A lookup that fails still counts towards the limit, and the walk moves on to the next
          // sibling.
          try {
            dwarf2_lookup_partial_die(p->spec_offset, unit);
          } catch (const fuzz_error &) {
          }
        }
      }
    }
  } catch (const fuzz_error &) {
  }
  // Freed only after the walk, which follows pointers to DIEs read through this unit.
  dwarf2_free_unit(unit);
  // Runs once per table entry, after both passes, so units loaded for this entry's references can
  // age while later entries are read. The entry point releases what remains.
  dwarf2_age_loaded_units();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2)
    return 0;
  // For example, bytes 05 01 give 5 + 256 = 261. Two bytes limit the abbreviations to 65535 bytes.
  size_t abbrev_size = data[0] | (data[1] << 8);
  // The subtraction cannot wrap, because sizes below 2 have already returned. Equality is allowed
  // and leaves .debug_info empty.
  if (abbrev_size > size - 2)
    return 0;
  // Each section gets its own heap copy, so reading past the abbreviations does not land unnoticed
  // in the unit data. With size 10 and a stated length of 3, the abbreviations are bytes 2 to 4
  // and .debug_info is bytes 5 to 9.
  std::vector<unsigned char> abbrev(data + 2, data + 2 + abbrev_size);
  std::vector<unsigned char> info(data + 2 + abbrev_size, data + size);
  // The strings start at offsets 1, 6 and 10, and offset 0 is an empty string. The literal's own
  // terminator makes the size 16, so the last string also ends inside the section.
  static const unsigned char str[] = "\0name\0int\0other";

  objfile objf{};
  // A local array, not a literal, so that the name is writable storage; it outlives all uses of
  // objf in this call.
  char name[] = "fuzz";
  objf.name = name;
  dwarf2_objfile_info rec{};
  rec.objfile = &objf;
  // An empty section is given as null explicitly, since data() of an empty vector may or may not
  // be null.
  rec.info_buffer = info.empty() ? nullptr : info.data();
  rec.info_size = static_cast<uint32_t>(info.size());
  rec.abbrev_buffer = abbrev.empty() ? nullptr : abbrev.data();
  rec.abbrev_size = static_cast<uint32_t>(abbrev.size());
  rec.str_buffer = str;
  rec.str_size = sizeof str;
  // The global now points at a local variable, so it has to be cleared before this function
  // returns.
  dwarf2_per_objfile = &rec;
  try {
    dwarf2_make_unit_table(&objf);
    // At most 16 units are read directly, which bounds the time spent on an input packed with tiny
    // units. read_unit handles its own reader errors, so a malformed unit does not keep the next
    // one from being read.
    for (int i = 0; i < rec.n_comp_units && i < 16; i++)
      read_unit(rec.all_comp_units[i], &objf);
  } catch (const fuzz_error &) {
  }
  // Cleanup runs on the error path too. Loaded units go first, while the reader's global is still
  // set and the pool blocks they may point into are still alive.
  dwarf2_free_loaded_units(nullptr);
  dwarf2_per_objfile = nullptr;
  for (void *p : pool_blocks)
    free(p);
  // Without this, the next input handled by the same process would free the same pointers again.
  pool_blocks.clear();
  return 0;
}
