// C++ names and scopes: splitting demangled names into their components
// without a full parser, taking method names apart, overload candidates,
// and the C++ scope rules of symbol lookup (namespaces and using
// directives).
#ifndef DEBUGGER_CP_SUPPORT_H
#define DEBUGGER_CP_SUPPORT_H

struct block;
struct cmd_entry;
struct objalloc;
struct objfile;
struct symbol;
struct symtab;
struct type;

// A using directive: the names of namespace INNER are visible in the
// namespace OUTER ("" for the global namespace).
struct using_direct {
  char *inner;
  char *outer;
  using_direct *next;
};

// The length of NAME's first component: NAME continues at that index with
// "::" or ends there.  A malformed name is a complaint and counts as one
// component.
unsigned int cp_find_first_component(const char *name);
// The same scan; with PERMISSIVE set a closing ">" or ")" also ends the
// component.
unsigned int cp_component_scan(const char *name, int permissive);
// The length of everything before NAME's last component (0 for one).
unsigned int cp_entire_prefix_len(const char *name);
// A heap copy of the last component of FULL_NAME without its parameter
// list; null for null or a name without ")".
char *cp_func_name(const char *full_name);
// A heap copy of NAME up to its parameter list, blanks before it dropped;
// null when NAME has no ")" or its parentheses do not balance.
char *cp_strip_params(const char *name);
// The class and the method part of a mangled method name, as heap text;
// null when the name does not demangle or has one component.
char *cp_class_name_from_physname(const char *physname);
char *method_name_from_physname(const char *physname);

// The function symbols overloading FUNC_NAME in namespace THE_NAMESPACE:
// a null-terminated heap array owned by the caller.
symbol **make_symbol_overload_list(const char *func_name, const char *the_namespace);

// The class type named NAME by run-time type information seen from
// BLOCK, or null after a warning.
type *cp_lookup_rtti_type(const char *name, const block *block);

// Reader state and hooks used while a compilation unit's blocks are built.
extern unsigned char processing_has_namespace_info;
extern const char *processing_current_prefix;
void cp_initialize_namespace(void);
void cp_finalize_namespace(block *static_block, objalloc *pool);
void cp_add_using_directive(const char *name, unsigned int outer_length, unsigned int inner_length);
void cp_scan_for_anonymous_namespaces(const symbol *sym);
void cp_set_block_scope(const symbol *sym, block *blk, objalloc *pool);
int cp_is_anonymous(const char *namespace_name);

// C++'s nonlocal lookup: NAME from BLOCK's namespace scope outwards.
symbol *cp_lookup_symbol_nonlocal(const char *name, const char *linkage_name, const block *block,
                                  int domain, symtab **symtab);
// NAME in namespace THE_NAMESPACE, applying BLOCK's using directives.
symbol *cp_lookup_symbol_namespace(const char *the_namespace, const char *name,
                                   const char *linkage_name, const block *block, int domain,
                                   symtab **symtab);
type *cp_lookup_nested_type(type *parent_type, const char *nested_name, const block *block);
type *cp_lookup_transparent_type(const char *name);
void cp_check_possible_namespace_symbols(const char *name, objfile *objf);

// The selected frame's block for lookups made without one; installed by
// the frame code, null before.
extern const block *(*cp_selected_block_hook)(void);

// The "maintenance cplus" sub-command list.
cmd_entry **cp_maint_cplus_list(void);

void _initialize_cp_support(void);
void _initialize_cp_namespace(void);

#endif
