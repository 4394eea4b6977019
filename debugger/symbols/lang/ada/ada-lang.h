// The Ada language: what its modules publish to each other and to the rest
// of the debugger.  Ada entities reach the object file under encoded names
// (lower case, "__" between the parts of an expanded name, suffixes for
// homonyms, bodies and auxiliary types) and their run-time layout is
// described by naming conventions on types; the modules of this folder
// read those conventions:
//
//   ada-names      encoding, decoding, folding and matching of names
//   ada-lookup     the Ada search order over blocks and symbol tables
//   ada-overload   overload resolution and the choice menu
//   ada-arrays     arrays, fat and thin descriptors, bounds, slices
//   ada-packed     packed arrays and bit fields
//   ada-records    records, variant parts, tags
//   ada-dyntypes   dynamic-size types and their fixed instances
//   ada-scalars    fixed point, ranges, modular, enumerations, attributes
//   ada-lex        the expression scanner; ada-classify its name lookup
//   ada-exp.y      the expression grammar
//   ada-eval       the evaluator
//   ada-typeprint  the type printer; ada-valprint the value printer
//   ada-lang       the language record and its operator tables
#ifndef DEBUGGER_ADA_LANG_H
#define DEBUGGER_ADA_LANG_H

#include <cstddef>
#include <cstdint>

#include "debugger/base/utils.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/doublest.h"

struct block;
struct expression;
struct kivarch;
struct minimal_symbol;
struct objfile;
struct symtab;
struct type;
struct ui_file;
struct value;

// The opcodes of Ada expressions; they follow the framework's own.
enum ada_opcode {
  BINOP_IN_BOUNDS = 97,
  TERNOP_IN_RANGE = 98,
  OP_ATR_FIRST = 99,
  OP_ATR_LAST = 100,
  OP_ATR_LENGTH = 101,
  OP_ATR_IMAGE = 102,
  OP_ATR_MAX = 103,
  OP_ATR_MIN = 104,
  OP_ATR_MODULUS = 105,
  OP_ATR_POS = 106,
  OP_ATR_SIZE = 107,
  OP_ATR_TAG = 108,
  OP_ATR_VAL = 109,
  UNOP_QUAL = 110,
  UNOP_IN_RANGE = 111,
};

// The flag of a type built for one object (a fixed instance): it is never
// fixed again.
enum { TYPE_FLAG_FIXED_INSTANCE = 0x8000 };

// The size above which a dynamic-size object is not read.
extern int varsize_limit;

/* Names (ada-names.cc).  */

struct ada_opname_map {
  const char *encoded;
  const char *decoded;
  int op;
};
extern const ada_opname_map ada_opname_table[];

// Grows *BUF to hold at least NEEDED elements of ELSIZE bytes.
void grow_vect(char **buf, size_t *size, size_t needed, size_t elsize);
// A warning printed at most twice per parsed expression.
void ada_warning_limited(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
void ada_reset_warning_count(void);

const char *ada_encode(const char *decoded);
const char *ada_decode(const char *encoded);
char *ada_decode_symbol(const symbol_common *gsymbol);
char *ada_la_decode(const char *encoded, int options);
const char *ada_fold_name(const char *name);
int ada_match_name(const char *sym_name, const char *name, int wild);
int ada_wild_name_match(const char *pattern, int patn_len, const char *name);
int ada_name_suffix_p(const char *str);
int ada_ends_with(const char *str, const char *suffix);
int ada_suppress_symbol_printing(struct symbol *sym);
int ada_name_prefix_len(const char *name);
char *ada_main_name(void);
int ada_update_initial_language(int lang);
const char *ada_word_break_characters(void);
// Creates the store of decoded names that have no object file to live in.
void ada_init_decoded_names(void);

/* Symbol lookup (ada-lookup.cc).  */

struct ada_symbol_candidate {
  struct symbol *sym;
  const struct block *block;
  struct symtab *symtab;
};

int ada_lookup_symbol_list(const char *name, const struct block *block, domain_enum domain,
                           ada_symbol_candidate **results);
struct symbol *ada_lookup_symbol(const char *name, const struct block *block, domain_enum domain,
                                 int *is_a_field_of_this, struct symtab **symtab);
struct symbol *ada_nonlocal_symbol_lookup(const char *name, const char *linkage_name,
                                          const struct block *block, domain_enum domain,
                                          struct symtab **symtab);
struct minimal_symbol *ada_lookup_simple_minsym(const char *name);
struct symbol *lookup_symbol_in_language(const char *name, const struct block *block,
                                         domain_enum domain, int lang, int *is_a_field_of_this,
                                         struct symtab **symtab);
struct symbol *ada_plain_lookup(const char *name, const struct block *block, domain_enum domain);
struct symbol *ada_find_any_symbol(const char *name);
struct type *ada_find_any_type(const char *name);
struct symbol *ada_find_renaming_symbol(const char *name, const struct block *block);
const char *ada_type_name(struct type *type);
struct type *ada_find_parallel_type(struct type *type, const char *suffix);
struct type *ada_check_typedef(struct type *type);
int ada_prefer_type(struct type *type0, struct type *type1);
const char *ada_renaming_type(struct type *type);
int ada_is_object_renaming(struct symbol *sym);
char *ada_simple_renamed_entity(struct symbol *sym);
// The selected frame's block, or null.
const struct block *ada_selected_block(void);
int ada_is_local_class(int aclass);
int ada_is_enum_literal(struct symbol *sym);

/* Overloads and the choice menu (ada-overload.cc).  */

void ada_resolve_expression(struct expression **expp, int void_context_p);
int ada_pick_overload(ada_symbol_candidate *syms, int nsyms, struct value **args, int nargs,
                      const char *name, struct type *context_type);
int user_select_syms(ada_symbol_candidate *syms, int nsyms, int max_results);
int get_selections(int *choices, int n_choices, int max_results, int is_all_choice,
                   const char *annotation_suffix);
const char *ada_operator_text(int op);
int ada_encoded_name_before_p(const char *n0, const char *n1);
int ada_is_discrete_type(struct type *type);
int ada_is_integral_type(struct type *type);
int ada_is_numeric_type(struct type *type);
int ada_is_scalar_type(struct type *type);

/* Arrays (ada-arrays.cc).  */

struct type *ada_descriptor_base(struct type *type);
int ada_is_simple_array_type(struct type *type);
int ada_is_array_descriptor_type(struct type *type);
int ada_is_bogus_array_descriptor(struct type *type);
int ada_array_arity(struct type *type);
struct type *ada_array_element_type(struct type *type, int nindices);
struct type *ada_index_type(struct type *type, int n);
LONGEST ada_array_bound_from_type(struct type *arr_type, int n, int which, struct type **typep);
struct type *ada_coerce_to_simple_array_type(struct type *type);
struct type *ada_type_of_array(struct value *arr, int bounds);
struct type *ada_descriptor_data_type(struct type *type);
struct type *ada_descriptor_bounds_type(struct type *type);
struct type *ada_descriptor_index_type(struct type *bounds_type, int n);
int ada_descriptor_arity(struct type *bounds_type);
struct value *ada_coerce_to_simple_array_ptr(struct value *arr);
struct value *ada_simple_array_value(struct value *arr);
struct value *ada_descriptor_bounds(struct value *arr);
struct value *ada_descriptor_data(struct value *arr);
struct value *ada_descriptor_bound(struct value *bounds, int n, int which);
struct value *ada_array_bound(struct value *arr, int n, int which);
struct value *ada_array_length(struct value *arr, int n);
struct value *ada_value_subscript(struct value *arr, int arity, struct value **ind);
struct value *ada_value_ptr_subscript(struct value *arr, struct type *type, int arity,
                                      struct value **ind);
struct value *ada_slice_value(struct value *array, LONGEST low, LONGEST high);
struct value *ada_slice_from_pointer(struct value *array_ptr, struct type *type, LONGEST low,
                                     LONGEST high);
struct value *ada_empty_array_value(struct type *arr_type, LONGEST low);
void ada_convert_actuals(struct value *func, int nargs, struct value *args[], CORE_ADDR *sp);

/* Packed arrays and bit fields (ada-packed.cc).  */

int ada_is_packed_array_type(struct type *type);
struct type *ada_decode_packed_type(struct type *type);
struct value *ada_decode_packed_value(struct value *arr);
struct value *ada_packed_subscript(struct value *arr, int arity, struct value **ind);
struct value *ada_value_primitive_packed_val(struct value *obj, const unsigned char *valaddr,
                                             long offset, int bit_offset, int bit_size,
                                             struct type *type);
void ada_copy_bits(unsigned char *target, int targ_offset, const unsigned char *source,
                   int src_offset, int n);
struct value *ada_assign_value(struct value *toval, struct value *fromval);
// Whether the current architecture numbers bits from the most significant.
int ada_big_endian_bits(void);

/* Records (ada-records.cc).  */

int ada_field_name_matches_p(const char *field_name, const char *target);
int ada_get_field_index(struct type *type, const char *field_name, int maybe_missing);
int ada_is_ignored_field(struct type *type, int field_num);
int ada_is_parent_field(struct type *type, int field_num);
int ada_is_wrapper_field(struct type *type, int field_num);
int ada_is_variant_part(struct type *type, int field_num);
int ada_is_others_clause(struct type *type, int field_num);
int ada_dynamic_component_p(struct type *type, int field_num);
int ada_first_variant_part(struct type *type);
struct type *ada_parent_type(struct type *type);
const char *ada_variant_discrim_name(struct type *union_type);
struct type *ada_variant_discrim_type(struct type *union_type, struct type *outer_type);
int ada_scan_number(const char *str, int k, LONGEST *r, int *new_k);
int ada_in_variant(LONGEST val, struct type *type, int field_num);
int ada_which_variant_applies(struct type *var_type, struct type *outer_type,
                              const unsigned char *outer_valaddr);
int ada_is_tagged_type(struct type *type, int refok);
int ada_is_tag_type(struct type *type);
struct type *ada_tag_type(struct value *val);
struct value *ada_value_tag(struct value *val);
const char *ada_tag_name(struct value *tag);
struct value *ada_tag_from_contents(struct type *type, const unsigned char *valaddr,
                                    CORE_ADDR address);
struct type *ada_specific_type_of_tag(struct value *tag);
struct type *ada_field_type(struct type *type, const char *name, int refok, int noerr, int *dispp);
int ada_find_field(const char *name, struct type *type, int offset, struct type **field_type_p,
                   int *byte_offset_p, int *bit_offset_p, int *bit_size_p);
struct value *ada_search_field_value(const char *name, struct value *arg, int offset,
                                     struct type *type);
struct value *ada_value_struct_elt(struct value *arg, const char *name, const char *err);
struct value *ada_value_ind(struct value *val);
struct value *ada_deref_reference(struct value *val);

/* Dynamic-size types (ada-dyntypes.cc).  */

struct type *ada_to_fixed_type(struct type *type, const unsigned char *valaddr, CORE_ADDR address,
                               struct value *dval);
struct type *ada_template_to_fixed_record_type_1(struct type *type, const unsigned char *valaddr,
                                                 CORE_ADDR address, struct value *dval,
                                                 int keep_dynamic_fields);
struct type *ada_record_instance(struct type *type, const unsigned char *valaddr, CORE_ADDR address,
                                 struct value *dval);
struct type *ada_branch_instance(struct type *var_type, const unsigned char *valaddr,
                                 CORE_ADDR address, struct value *dval);
struct type *ada_array_instance(struct type *type, struct value *dval);
struct type *ada_fix_variant_part(struct type *type, const unsigned char *valaddr,
                                  CORE_ADDR address, struct value *dval);
struct type *ada_static_instance(struct type *type);
struct type *ada_template_static_instance(struct type *type);
struct type *ada_get_base_type(struct type *type);
int ada_is_aligner_type(struct type *type);
struct type *ada_aligned_type(struct type *type);
const unsigned char *ada_aligned_value_addr(struct type *type, const unsigned char *valaddr);
struct value *ada_strip_wrappers(struct value *val);
struct type *ada_strip_wrappers_type(struct type *type);
struct value *ada_instance_value_at(struct type *type, CORE_ADDR address, struct value *val);
struct value *ada_instance_value(struct value *val);
struct value *ada_to_static_fixed_value(struct value *val);
struct value *value_from_contents_and_address(struct type *type, const unsigned char *valaddr,
                                              CORE_ADDR address);
struct value *ada_value_with_type(struct value *val, struct type *type);
void ada_size_guard(struct type *type);
struct type *ada_empty_record_type(struct objfile *objfile);
int ada_is_fixed_instance(struct type *type);

/* Scalars and attributes (ada-scalars.cc).  */

int ada_is_fixed_point_type(struct type *type);
DOUBLEST ada_delta(struct type *type);
DOUBLEST ada_fixed_scale(struct type *type);
DOUBLEST ada_fixed_to_float(struct type *type, LONGEST x);
LONGEST ada_float_to_fixed(struct type *type, DOUBLEST x);
int ada_is_vax_floating_type(struct type *type);
int ada_vax_float_type_suffix(struct type *type);
struct value *ada_vax_float_print_function(struct type *type);
int ada_is_range_type_name(const char *name);
struct type *ada_range_type_from_name(const char *name, struct value *dval,
                                      struct objfile *objfile);
int ada_is_modular_type(struct type *type);
ULONGEST ada_modulus(struct type *type);
int ada_is_system_address_type(struct type *type);
int ada_is_character_type(struct type *type);
int ada_is_string_type(struct type *type);
const char *ada_enum_name(const char *name);
const char *ada_attribute_name(int op);
LONGEST ada_pos_value(struct value *arg);
struct value *ada_pos_attribute(struct value *arg);
struct value *ada_val_attribute(struct type *type, struct value *arg);
struct value *ada_discrete_first(struct type *type);
struct value *ada_discrete_last(struct type *type);
LONGEST ada_type_max_value(struct type *type);
LONGEST ada_type_min_value(struct type *type);
LONGEST get_int_var_value(const char *name, int *flag);
struct value *ada_variable_value(const char *name, const char *err_msg);

/* Evaluation (ada-eval.cc).  */

struct value *ada_evaluate_subexp(struct type *expect_type, struct expression *exp, int *pos,
                                  int noside);
struct value *ada_evaluate(struct type *expect_type, struct expression *exp, int *pos, int noside);
struct value *ada_evaluate_type_only(struct expression *exp, int *pos);

/* The language record (ada-lang.cc).  */

extern const struct language_defn ada_language_defn;
extern const struct op_print ada_operator_print_table[];
void ada_operator_size_forward(struct expression *exp, int pc, int *oplenp, int *argsp);
const char *ada_opcode_name(int opcode);
struct type *ada_fundamental_type(struct objfile *objfile, int typeid_);
void ada_arch_primitive_types(struct kivarch *arch, struct language_arch_info *info);
// The Ada primitive type of the current architecture named NAME, or null.
struct type *ada_primitive_type(const char *name);
void _initialize_ada_language(void);

/* The scanner, name classification and grammar (ada-lex.cc,
   ada-classify.cc, ada-exp.y).  */

// The tokens' semantic value.
struct ada_name_value {
  struct symbol *sym;
  struct minimal_symbol *msym;
  const struct block *block;
  struct token_text stoken;
};
union ada_token_value {
  struct {
    LONGEST val;
    struct type *type;
  } typed_val;
  struct {
    DOUBLEST dval;
    struct type *type;
  } typed_val_float;
  struct type *tval;
  struct token_text sval;
  ada_name_value ssym;
  const struct block *bval;
  LONGEST lval;
};

void lexer_init(FILE *inp);
int ada_lex_token(union ada_token_value *lval);
// Returns the token kind for NAME and fills LVAL; *REMAINING is the
// number of trailing components left over.
int classify_name(const char *name, const char *err_name, int depth, union ada_token_value *lval,
                  int *remaining);
const struct block *lookup_block_prefix(const char *name, const char *err_name);
extern const struct block *block_context;
// Text kept until the next parse.
char *ada_parse_save(const char *text, size_t len);
// LEN zeroed bytes kept until the next parse.
void *ada_parse_alloc(size_t len);
void ada_parse_space_reset(void);
unsigned long long strtoulst(const char *num, const char **trailer, int base);
int ada_parse(void);
[[noreturn]] void ada_error(const char *msg);
extern int ada_debug;

#endif
