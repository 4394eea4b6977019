// The architecture vector: one record per distinct architecture through
// which every target-dependent fact reaches the rest of the debugger, with
// a getter, a setter and (for optional methods) a predicate per method;
// the registry of back ends, the per-architecture data slots and the
// swapped globals.  Choosing the record from a file or the settings is in
// arch-utils, which sits above the command language.
#ifndef DEBUGGER_KIVARCH_H
#define DEBUGGER_KIVARCH_H

#include "debugger/base/utils.h"

// Incomplete types are enough for this header. The method tables mention them through pointers,
// ptid_t through a reference, and frame_id as a by-value return type, which a declaration may name
// before the type is complete. Code that calls such a method or looks inside one of these types
// must include the defining header itself.
struct ui_file;
struct kox;
struct kox_arch_info;
struct kox_symbol;
struct floatformat;
struct objalloc;
struct type;
struct value;
struct regcache;
struct frame_info;
struct frame_id;
struct reggroup;
struct regset;
struct target_struct;
struct disassemble_info;
struct minimal_symbol;
struct ptid_t;
struct kivarch;
struct kivarch_info;
struct kivarch_list;

// Byte orders as the records hold them.
enum { KIVARCH_BIG_ENDIAN = 0, KIVARCH_LITTLE_ENDIAN = 1, KIVARCH_UNKNOWN_ENDIAN = 2 };

// Where an inferior call's dummy code is placed.
enum { ON_STACK = 1, AT_ENTRY_POINT = 4, AT_SYMBOL = 5 };

// How a function's return value travels.
enum return_value_convention {
  // The register case is zero, so a plain truth test on the result of kivarch_return_value
  // separates it from the two other conventions. Keep that in mind before renumbering.
  RETURN_VALUE_REGISTER_CONVENTION = 0,
  RETURN_VALUE_STRUCT_CONVENTION = 1,
  RETURN_VALUE_ABI_RETURNS_ADDRESS = 2
};

// Strips one pair of parentheses. The tables carry each parameter list as a single parenthesised
// argument, because its commas would otherwise split it: KV_UNPAREN (int a, int b) becomes int a,
// int b.
#define KV_UNPAREN(...) __VA_ARGS__
// Splices a parenthesised list in after an earlier parameter, adding the comma only when the list
// is not empty. "kivarch *arch KV_P (int regnr)" gives "kivarch *arch, int regnr", while for
// read_sp, whose list is (), it gives just "kivarch *arch". A fixed comma would leave a syntax
// error in the second case. __VA_OPT__ needs C++20 or a compiler that offers it as an extension.
#define KV_P(...) __VA_OPT__(, ) __VA_ARGS__
// KV_IF_0 and KV_IF_1 are reached by pasting the predicate column onto KV_IF_, so that column must
// be a literal 0 or 1. An expression or a named constant would paste into a macro that does not
// exist. KV_IF_0 swallows its argument and KV_IF_1 passes it through.
#define KV_IF_0(...)
#define KV_IF_1(...) __VA_ARGS__

// The value methods in slot order: (type, name, legacy name or null, how
// the dump prints the value: DEC, HEX, FMT or STR, condition text the
// getter insists on or null).
#define KIVARCH_VALUES_1(V)                                                                        \
  V(int, short_bit, "TARGET_SHORT_BIT", DEC, nullptr)                                              \
  V(int, int_bit, "TARGET_INT_BIT", DEC, nullptr)                                                  \
  V(int, long_bit, "TARGET_LONG_BIT", DEC, nullptr)                                                \
  V(int, long_long_bit, "TARGET_LONG_LONG_BIT", DEC, nullptr)                                      \
  V(int, float_bit, "TARGET_FLOAT_BIT", DEC, nullptr)                                              \
  V(const floatformat *, float_format, "TARGET_FLOAT_FORMAT", FMT, nullptr)                        \
  V(int, double_bit, "TARGET_DOUBLE_BIT", DEC, nullptr)                                            \
  V(const floatformat *, double_format, "TARGET_DOUBLE_FORMAT", FMT, nullptr)                      \
  V(int, long_double_bit, "TARGET_LONG_DOUBLE_BIT", DEC, nullptr)                                  \
  V(const floatformat *, long_double_format, "TARGET_LONG_DOUBLE_FORMAT", FMT, nullptr)            \
  V(int, ptr_bit, "TARGET_PTR_BIT", DEC, nullptr)                                                  \
  V(int, addr_bit, "TARGET_ADDR_BIT", DEC, "kivarch->addr_bit != 0")                               \
  V(int, kox_vma_bit, "TARGET_KOX_VMA_BIT", DEC, nullptr)                                          \
  V(int, char_signed, "TARGET_CHAR_SIGNED", DEC, "kivarch->char_signed != -1")

// The routine methods: (name, return type, (parameters), (arguments),
// has a predicate, legacy form or null, what the legacy form stands for
// when it is a fixed routine rather than the getter, or null).  R routines
// are called without the record, RA routines get it first.
#define KIVARCH_ROUTINES_1(R, RA, V)                                                               \
  R(read_pc, CORE_ADDR, (const ptid_t &ptid), (ptid), 1, "TARGET_READ_PC(ptid)", nullptr)          \
  R(write_pc, void, (CORE_ADDR val, const ptid_t &ptid), (val, ptid), 0,                           \
    "TARGET_WRITE_PC(val, ptid)", nullptr)                                                         \
  R(read_sp, CORE_ADDR, (), (), 1, "TARGET_READ_SP()", nullptr)                                    \
  R(virtual_frame_pointer, void, (CORE_ADDR pc, int *frame_regnum, LONGEST *frame_offset),         \
    (pc, frame_regnum, frame_offset), 0,                                                           \
    "TARGET_VIRTUAL_FRAME_POINTER(pc, frame_regnum, frame_offset)", nullptr)                       \
  RA(pseudo_register_read, void, (regcache * regcache, int cookednum, void *buf),                  \
     (regcache, cookednum, buf), 1)                                                                \
  RA(pseudo_register_write, void, (regcache * regcache, int cookednum, const void *buf),           \
     (regcache, cookednum, buf), 1)                                                                \
  V(int, num_regs, "NUM_REGS", DEC, "kivarch->num_regs != -1")                                     \
  V(int, num_pseudo_regs, "NUM_PSEUDO_REGS", DEC, nullptr)                                         \
  V(int, sp_regnum, "SP_REGNUM", DEC, nullptr)                                                     \
  V(int, pc_regnum, "PC_REGNUM", DEC, nullptr)                                                     \
  V(int, ps_regnum, "PS_REGNUM", DEC, nullptr)                                                     \
  V(int, fp0_regnum, "FP0_REGNUM", DEC, nullptr)                                                   \
  R(stab_reg_to_regnum, int, (int stab_regnr), (stab_regnr), 0, "STAB_REG_TO_REGNUM(stab_regnr)",  \
    nullptr)                                                                                       \
  R(ecoff_reg_to_regnum, int, (int ecoff_regnr), (ecoff_regnr), 0,                                 \
    "ECOFF_REG_TO_REGNUM(ecoff_regnr)", nullptr)                                                   \
  R(dwarf_reg_to_regnum, int, (int dwarf_regnr), (dwarf_regnr), 0,                                 \
    "DWARF_REG_TO_REGNUM(dwarf_regnr)", nullptr)                                                   \
  R(sdb_reg_to_regnum, int, (int sdb_regnr), (sdb_regnr), 0, "SDB_REG_TO_REGNUM(sdb_regnr)",       \
    nullptr)                                                                                       \
  R(dwarf2_reg_to_regnum, int, (int dwarf2_regnr), (dwarf2_regnr), 0,                              \
    "DWARF2_REG_TO_REGNUM(dwarf2_regnr)", nullptr)                                                 \
  R(register_name, const char *, (int regnr), (regnr), 0, "REGISTER_NAME(regnr)", nullptr)         \
  RA(register_type, type *, (int reg_nr), (reg_nr), 1)                                             \
  R(deprecated_register_byte, int, (int reg_nr), (reg_nr), 1, "DEPRECATED_REGISTER_BYTE(reg_nr)",  \
    nullptr)

// The tables are cut in two so that the hand-written unwind_dummy_id field can sit between them.
// Row order is field order in the record, so moving a row moves its field. An R row has seven
// columns, an RA row five and a V row five; a row with the wrong number does not expand. Two
// naming limits apply to parameter lists: none may use the name arch, which the getter already
// has, and a parameter named like its type, as in "type *type", hides that type for the rest of
// the list.
#define KIVARCH_ROUTINES_2(R, RA, V)                                                               \
  V(int, deprecated_fp_regnum, "DEPRECATED_FP_REGNUM", DEC, nullptr)                               \
  RA(push_dummy_call, CORE_ADDR,                                                                   \
     (value * function, regcache * regcache, CORE_ADDR bp_addr, int nargs, value **args,           \
      CORE_ADDR sp, int struct_return, CORE_ADDR struct_addr),                                     \
     (function, regcache, bp_addr, nargs, args, sp, struct_return, struct_addr), 1)                \
  R(deprecated_push_arguments, CORE_ADDR,                                                          \
    (int nargs, value **args, CORE_ADDR sp, int struct_return, CORE_ADDR struct_addr),             \
    (nargs, args, sp, struct_return, struct_addr), 1,                                              \
    "DEPRECATED_PUSH_ARGUMENTS(nargs, args, sp, struct_return, struct_addr)", nullptr)             \
  V(int, deprecated_register_size, "DEPRECATED_REGISTER_SIZE", DEC, nullptr)                       \
  V(int, call_dummy_location, "CALL_DUMMY_LOCATION", DEC, nullptr)                                 \
  RA(push_dummy_code, CORE_ADDR,                                                                   \
     (CORE_ADDR sp, CORE_ADDR funaddr, int tzo_p, value **args, int nargs, type *value_type,       \
      CORE_ADDR *real_pc, CORE_ADDR *bp_addr),                                                     \
     (sp, funaddr, tzo_p, args, nargs, value_type, real_pc, bp_addr), 1)                           \
  RA(print_registers_info, void, (ui_file * file, frame_info * frame, int regnum, int all),        \
     (file, frame, regnum, all), 0)                                                                \
  RA(print_float_info, void, (ui_file * file, frame_info * frame, const char *args),               \
     (file, frame, args), 1)                                                                       \
  RA(print_vector_info, void, (ui_file * file, frame_info * frame, const char *args),              \
     (file, frame, args), 1)                                                                       \
  R(register_sim_regno, int, (int reg_nr), (reg_nr), 0, "REGISTER_SIM_REGNO(reg_nr)", nullptr)     \
  R(register_bytes_ok, int, (long nr_bytes), (nr_bytes), 1, "REGISTER_BYTES_OK(nr_bytes)",         \
    nullptr)                                                                                       \
  R(cannot_fetch_register, int, (int regnum), (regnum), 0, "CANNOT_FETCH_REGISTER(regnum)",        \
    "cannot_fetch_register (regnum)")                                                              \
  R(cannot_store_register, int, (int regnum), (regnum), 0, "CANNOT_STORE_REGISTER(regnum)",        \
    "cannot_store_register (regnum)")                                                              \
  R(get_longjmp_target, int, (CORE_ADDR * pc), (pc), 1, "GET_LONGJMP_TARGET(pc)", nullptr)         \
  V(int, believe_pcc_promotion, "BELIEVE_PCC_PROMOTION", DEC, nullptr)                             \
  R(convert_register_p, int, (int regnum, type *type), (regnum, type), 0,                          \
    "CONVERT_REGISTER_P(regnum, type)", nullptr)                                                   \
  R(register_to_value, void, (frame_info * frame, int regnum, type *type, void *buf),              \
    (frame, regnum, type, buf), 0, "REGISTER_TO_VALUE(frame, regnum, type, buf)", nullptr)         \
  R(value_to_register, void, (frame_info * frame, int regnum, type *type, const void *buf),        \
    (frame, regnum, type, buf), 0, "VALUE_TO_REGISTER(frame, regnum, type, buf)", nullptr)         \
  R(pointer_to_address, CORE_ADDR, (type * type, const void *buf), (type, buf), 0,                 \
    "POINTER_TO_ADDRESS(type, buf)", nullptr)                                                      \
  R(address_to_pointer, void, (type * type, void *buf, CORE_ADDR addr), (type, buf, addr), 0,      \
    "ADDRESS_TO_POINTER(type, buf, addr)", nullptr)                                                \
  R(integer_to_address, CORE_ADDR, (type * type, const void *buf), (type, buf), 1,                 \
    "INTEGER_TO_ADDRESS(type, buf)", nullptr)                                                      \
  R(deprecated_store_struct_return, void, (CORE_ADDR addr, CORE_ADDR sp), (addr, sp), 1,           \
    "DEPRECATED_STORE_STRUCT_RETURN(addr, sp)", nullptr)                                           \
  RA(return_value, return_value_convention,                                                        \
     (type * valtype, regcache * regcache, void *readbuf, const void *writebuf),                   \
     (valtype, regcache, readbuf, writebuf), 1)                                                    \
  R(extract_return_value, void, (type * type, regcache * regcache, void *valbuf),                  \
    (type, regcache, valbuf), 0, "EXTRACT_RETURN_VALUE(type, regcache, valbuf)", nullptr)          \
  R(store_return_value, void, (type * type, regcache * regcache, const void *valbuf),              \
    (type, regcache, valbuf), 0, "STORE_RETURN_VALUE(type, regcache, valbuf)", nullptr)            \
  R(deprecated_extract_return_value, void, (type * type, char *regbuf, char *valbuf),              \
    (type, regbuf, valbuf), 0, "DEPRECATED_EXTRACT_RETURN_VALUE(type, regbuf, valbuf)", nullptr)   \
  R(deprecated_store_return_value, void, (type * type, char *valbuf), (type, valbuf), 0,           \
    "DEPRECATED_STORE_RETURN_VALUE(type, valbuf)", nullptr)                                        \
  R(deprecated_use_struct_convention, int, (int tzo_p, type *value_type), (tzo_p, value_type), 0,  \
    "DEPRECATED_USE_STRUCT_CONVENTION(tzo_p, value_type)", nullptr)                                \
  R(deprecated_extract_struct_value_address, CORE_ADDR, (regcache * regcache), (regcache), 1,      \
    "DEPRECATED_EXTRACT_STRUCT_VALUE_ADDRESS(regcache)", nullptr)                                  \
  R(skip_prologue, CORE_ADDR, (CORE_ADDR ip), (ip), 0, "SKIP_PROLOGUE(ip)", nullptr)               \
  R(inner_than, int, (CORE_ADDR lhs, CORE_ADDR rhs), (lhs, rhs), 0, "INNER_THAN(lhs, rhs)",        \
    nullptr)                                                                                       \
  R(breakpoint_from_pc, const unsigned char *, (CORE_ADDR * pcptr, int *lenptr), (pcptr, lenptr),  \
    0, "BREAKPOINT_FROM_PC(pcptr, lenptr)", nullptr)                                               \
  RA(adjust_breakpoint_address, CORE_ADDR, (CORE_ADDR bpaddr), (bpaddr), 1)                        \
  R(memory_insert_breakpoint, int, (CORE_ADDR addr, char *contents_cache), (addr, contents_cache), \
    0, "MEMORY_INSERT_BREAKPOINT(addr, contents_cache)", nullptr)                                  \
  R(memory_remove_breakpoint, int, (CORE_ADDR addr, char *contents_cache), (addr, contents_cache), \
    0, "MEMORY_REMOVE_BREAKPOINT(addr, contents_cache)", nullptr)                                  \
  V(CORE_ADDR, decr_pc_after_break, "DECR_PC_AFTER_BREAK", HEX, nullptr)                           \
  V(CORE_ADDR, deprecated_function_start_offset, "DEPRECATED_FUNCTION_START_OFFSET", HEX, nullptr) \
  RA(remote_translate_xfer_address, void,                                                          \
     (regcache * regcache, CORE_ADDR kiv_addr, int kiv_len, CORE_ADDR *rem_addr, int *rem_len),    \
     (regcache, kiv_addr, kiv_len, rem_addr, rem_len), 0)                                          \
  V(CORE_ADDR, frame_args_skip, "FRAME_ARGS_SKIP", HEX, nullptr)                                   \
  RA(unwind_pc, CORE_ADDR, (frame_info * next_frame), (next_frame), 1)                             \
  RA(unwind_sp, CORE_ADDR, (frame_info * next_frame), (next_frame), 1)                             \
  R(deprecated_saved_pc_after_call, CORE_ADDR, (frame_info * frame), (frame), 1,                   \
    "DEPRECATED_SAVED_PC_AFTER_CALL(frame)", nullptr)                                              \
  R(frame_num_args, int, (frame_info * frame), (frame), 1, "FRAME_NUM_ARGS(frame)", nullptr)       \
  R(deprecated_stack_align, CORE_ADDR, (CORE_ADDR sp), (sp), 1, "DEPRECATED_STACK_ALIGN(sp)",      \
    nullptr)                                                                                       \
  RA(frame_align, CORE_ADDR, (CORE_ADDR address), (address), 1)                                    \
  R(deprecated_reg_struct_has_addr, int, (int tzo_p, type *type), (tzo_p, type), 1,                \
    "DEPRECATED_REG_STRUCT_HAS_ADDR(tzo_p, type)", nullptr)                                        \
  RA(stabs_argument_has_addr, int, (type * type), (type), 0)                                       \
  V(int, frame_red_zone_size, "FRAME_RED_ZONE_SIZE", DEC, nullptr)                                 \
  RA(convert_from_func_ptr_addr, CORE_ADDR, (CORE_ADDR addr, target_struct * targ), (addr, targ),  \
     0)                                                                                            \
  R(addr_bits_remove, CORE_ADDR, (CORE_ADDR addr), (addr), 0, "ADDR_BITS_REMOVE(addr)", nullptr)   \
  R(smash_text_address, CORE_ADDR, (CORE_ADDR addr), (addr), 0, "SMASH_TEXT_ADDRESS(addr)",        \
    nullptr)                                                                                       \
  R(software_single_step, void, (int sig, int insert_breakpoints_p), (sig, insert_breakpoints_p),  \
    1, "SOFTWARE_SINGLE_STEP(sig, insert_breakpoints_p)", nullptr)                                 \
  R(print_insn, int, (CORE_ADDR vma, disassemble_info * info), (vma, info), 0,                     \
    "TARGET_PRINT_INSN(vma, info)", nullptr)                                                       \
  R(skip_trampoline_code, CORE_ADDR, (CORE_ADDR pc), (pc), 0, "SKIP_TRAMPOLINE_CODE(pc)",          \
    "find_solib_trampoline_target (pc)")                                                           \
  RA(skip_solib_resolver, CORE_ADDR, (CORE_ADDR pc), (pc), 0)                                      \
  R(in_solib_call_trampoline, int, (CORE_ADDR pc, char *name), (pc, name), 0,                      \
    "IN_SOLIB_CALL_TRAMPOLINE(pc, name)", "in_plt_section((pc), (name))")                          \
  R(in_solib_return_trampoline, int, (CORE_ADDR pc, char *name), (pc, name), 0,                    \
    "IN_SOLIB_RETURN_TRAMPOLINE(pc, name)", nullptr)                                               \
  RA(in_function_epilogue_p, int, (CORE_ADDR addr), (addr), 0)                                     \
  RA(construct_inferior_arguments, char *, (int argc, char **argv), (argc, argv), 0)               \
  R(elf_make_msymbol_special, void, (kox_symbol * sym, minimal_symbol * msym), (sym, msym), 0,     \
    "ELF_MAKE_MSYMBOL_SPECIAL(sym, msym)", nullptr)                                                \
  R(coff_make_msymbol_special, void, (int val, minimal_symbol *msym), (val, msym), 0,              \
    "COFF_MAKE_MSYMBOL_SPECIAL(val, msym)", nullptr)                                               \
  V(const char *, name_of_malloc, "NAME_OF_MALLOC", STR, nullptr)                                  \
  V(int, cannot_step_breakpoint, "CANNOT_STEP_BREAKPOINT", DEC, nullptr)                           \
  V(int, have_nonsteppable_watchpoint, "HAVE_NONSTEPPABLE_WATCHPOINT", DEC, nullptr)               \
  R(address_class_type_flags, int, (int byte_size, int dwarf2_addr_class),                         \
    (byte_size, dwarf2_addr_class), 1, "ADDRESS_CLASS_TYPE_FLAGS(byte_size, dwarf2_addr_class)",   \
    nullptr)                                                                                       \
  RA(address_class_type_flags_to_name, const char *, (int type_flags), (type_flags), 1)            \
  RA(address_class_name_to_type_flags, int, (const char *name, int *type_flags_ptr),               \
     (name, type_flags_ptr), 1)                                                                    \
  RA(register_reggroup_p, int, (int regnum, reggroup *group), (regnum, group), 0)                  \
  R(fetch_pointer_argument, CORE_ADDR, (frame_info * frame, int argi, type *type),                 \
    (frame, argi, type), 1, "FETCH_POINTER_ARGUMENT(frame, argi, type)", nullptr)                  \
  RA(regset_from_core_section, const regset *, (const char *sect_name, size_t sect_size),          \
     (sect_name, sect_size), 1)

// unwind_dummy_id sits between deprecated_register_byte and
// deprecated_fp_regnum; it returns a frame_id by value, so its getter is
// declared apart (below).
using kivarch_unwind_dummy_id_ftype = frame_id(kivarch *, frame_info *);

// A value method gets a getter and a setter but no predicate. For int_bit this yields "int
// kivarch_int_bit(kivarch *arch);" and "void set_kivarch_int_bit(kivarch *arch, int int_bit);".
// The legacy, print and must columns are ignored here, but they have to be accepted because the
// same rows also serve other expansions.
#define KV_DECLARE_V(T, name, legacy, print, must)                                                 \
  T kivarch_##name(kivarch *arch);                                                                 \
  void set_kivarch_##name(kivarch *arch, T name);
// The typedef leaves the record out although the getter takes it. For read_pc the stored routine
// is CORE_ADDR (const ptid_t &), while callers write kivarch_read_pc(arch, ptid). A back end
// routine that needs the record therefore has to belong to an RA row. The typedef names a function
// type, not a pointer, hence the star in the setter. The predicate's semicolon lies inside the
// KV_IF argument, so a row with 0 leaves nothing behind.
#define KV_DECLARE_R(name, ret, params, args, pred, legacy, fixed)                                 \
  typedef ret kivarch_##name##_ftype(KV_UNPAREN params);                                           \
  ret kivarch_##name(kivarch *arch KV_P params);                                                   \
  void set_kivarch_##name(kivarch *arch, kivarch_##name##_ftype *name);                            \
  KV_IF_##pred(int kivarch_##name##_p(kivarch *arch);)
// Differs from KV_DECLARE_R only in the typedef, which puts the record first. For register_type
// the stored routine is "type *(kivarch *, int reg_nr)", the same shape as the getter. Turning an
// R row into an RA row thus changes the type each back end must supply but leaves callers of the
// getter alone.
#define KV_DECLARE_RA(name, ret, params, args, pred)                                               \
  typedef ret kivarch_##name##_ftype(kivarch *KV_P params);                                        \
  ret kivarch_##name(kivarch *arch KV_P params);                                                   \
  void set_kivarch_##name(kivarch *arch, kivarch_##name##_ftype *name);                            \
  KV_IF_##pred(int kivarch_##name##_p(kivarch *arch);)

// These three expansions must stay above the record and above kivarch_upper_default_methods, since
// both use the _ftype names created here. No semicolon follows the calls because the macros bring
// their own.
KIVARCH_VALUES_1(KV_DECLARE_V)
KIVARCH_ROUTINES_1(KV_DECLARE_R, KV_DECLARE_RA, KV_DECLARE_V)
KIVARCH_ROUTINES_2(KV_DECLARE_R, KV_DECLARE_RA, KV_DECLARE_V)

// The unwind_dummy_id getter is defined by the frame code, which knows
// frame_id; it checks the slot with kivarch_unwind_dummy_id_method.
frame_id kivarch_unwind_dummy_id(kivarch *arch, frame_info *next_frame);
// Hands back the routine itself and does not call it, so the call, which needs a complete frame_id
// for its result, can be made in the frame code.
kivarch_unwind_dummy_id_ftype *kivarch_unwind_dummy_id_method(kivarch *arch);
// Spelled out by hand, like the field and the predicate, because unwind_dummy_id has no row in the
// tables. Code that walks the tables passes it by, so anything done for each method needs a
// separate step for this one.
void set_kivarch_unwind_dummy_id(kivarch *arch, kivarch_unwind_dummy_id_ftype *fn);
int kivarch_unwind_dummy_id_p(kivarch *arch);

// A back end's printer for its private data. It is handed over in kivarch_register and has its
// place in the record as tdep_dump; it gets the whole record, so it can reach both the tdep and
// the common fields.
typedef void kivarch_dump_tdep_ftype(kivarch *arch, ui_file *file);

// The record.  Only the registry and the back ends look inside.
struct kivarch_swap;
// A plain aggregate with no constructor and no default member values: a field holds only what the
// code creating the record puts there. A new method therefore needs a sensible starting value
// wherever records are made, as well as its table row.
struct kivarch {
  int initialized_p;
  // Memory taken from an objalloc goes away when the objalloc is freed, so pieces obtained from it
  // need no release of their own and must not be used after that.
  objalloc *obstack;
  // The member has the same name as its type. The struct keyword keeps the declaration valid, and
  // inside this class the bare name means the member.
  const struct kox_arch_info *kox_arch_info;
  // One of the KIVARCH_..._ENDIAN values. Zero is big endian, so a cleared field is not the same
  // as an unknown order.
  int byte_order;
  int osabi;
  // The type is left incomplete here, so common code can carry the pointer but not look through
  // it. Since a function is also called kivarch_tdep, the type must be written with the struct
  // keyword wherever that function is visible.
  struct kivarch_tdep *tdep;
  kivarch_dump_tdep_ftype *tdep_dump;
  // The length and base of the table of per-architecture data pointers. The entries are untyped;
  // what each one points to is known only to the module that registered the matching key.
  unsigned nr_data;
  void **data;
  // Held through a pointer to an incomplete type, so the layout of the saved copies can change
  // without recompiling the users of this header.
  kivarch_swap *swap;

// The field has exactly the type the setter takes. For pointer values such as name_of_malloc or
// float_format the field can hold only the pointer, so what it points to must outlive the record.
#define KV_FIELD_V(T, name, legacy, print, must) T name;
// The R and RA forms expand to the same text, because the difference between them is already in
// the typedef: read_pc becomes "kivarch_read_pc_ftype *read_pc;". Code that calls through the
// field must still know which kind it is, to decide whether to pass the record.
#define KV_FIELD_R(name, ret, params, args, pred, legacy, fixed) kivarch_##name##_ftype *name;
#define KV_FIELD_RA(name, ret, params, args, pred) kivarch_##name##_ftype *name;
  // The next four lines lay out the method fields in table order, with unwind_dummy_id falling
  // between deprecated_register_byte and deprecated_fp_regnum. The field macros are dropped
  // straight afterwards, as they make sense only inside this class.
  KIVARCH_VALUES_1(KV_FIELD_V)
  KIVARCH_ROUTINES_1(KV_FIELD_R, KV_FIELD_RA, KV_FIELD_V)
  kivarch_unwind_dummy_id_ftype *unwind_dummy_id;
  KIVARCH_ROUTINES_2(KV_FIELD_R, KV_FIELD_RA, KV_FIELD_V)
#undef KV_FIELD_V
#undef KV_FIELD_R
#undef KV_FIELD_RA
};

// A selection request, passed by value.
struct kivarch_info {
  const struct kox_arch_info *kox_arch_info; // null: not given
  int byte_order;                            // KIVARCH_UNKNOWN_ENDIAN: not given
  kox *akox;                                 // the object file the request is for, or null
  void *tdep_info;                           // for the back end; never filled in
  int osabi;                                 // -1: not given
};

// One known record of an architecture, most recently used first.
struct kivarch_list {
  // The struct keyword is needed because the member hides the type name within this class.
  struct kivarch *kivarch;
  // Following next leads to less recently used records, so a search that stops at its first match
  // finds the one used last.
  kivarch_list *next;
};

// The request arrives by value, so a back end may fill in or alter its fields without the caller
// seeing it. ARCHES gives the records already known, which lets the routine hand back an existing
// one that fits before it allocates another with kivarch_alloc.
typedef kivarch *kivarch_init_ftype(kivarch_info info, kivarch_list *arches);

// The current record; null only inside a selection.
extern kivarch *current_kivarch;
// The record that is current before the first selection.
extern kivarch startup_kivarch;
// The "set debug arch" level: 1 traces registration and selection, 2 also
// every getter call.
extern int kivarch_debug;

// Header getters.
struct kivarch_tdep *kivarch_tdep(kivarch *arch);
// Like the two getters below it, this reads a header field, which has no setter among those the
// tables generate. These values come from the request given to kivarch_alloc, so a different byte
// order or OS ABI calls for a different record.
const kox_arch_info *kivarch_kox_arch_info(kivarch *arch);
int kivarch_byte_order(kivarch *arch);
int kivarch_osabi(kivarch *arch);

// Allocation and checking (the back ends and the registry).
kivarch *kivarch_alloc(const kivarch_info *info, struct kivarch_tdep *tdep);
void kivarch_free(kivarch *arch);
// The storage comes from the record's obstack and is zero-filled. It lives as long as the record
// and must not be passed to free; SIZE is in bytes.
void *kivarch_obstack_zalloc(kivarch *arch, long size);
// Meant for a record whose methods have been set. It returns nothing, so a caller cannot test the
// outcome and carry on with another choice.
void verify_kivarch(kivarch *arch);

// Prints every field of ARCH on FILE, one "kivarch_dump: " line each,
// after the names of the build's configuration headers.
void kivarch_dump(kivarch *arch, ui_file *file);

// Back ends.
void kivarch_register(int architecture, kivarch_init_ftype *init, kivarch_dump_tdep_ftype *dump);
// The shorter form for a back end with no private data to print. One that wants its tdep shown in
// a dump has to use kivarch_register, which takes the extra routine.
void register_kivarch_init(int architecture, kivarch_init_ftype *init);
// Returns the list node, not the record, so the search can be resumed. A back end that also tells
// records apart by its tdep can compare the node's record and, if it differs, call again with the
// node's next as ARCHES.
kivarch_list *kivarch_list_lookup_by_info(kivarch_list *arches, const kivarch_info *info);
// A null-terminated, newly allocated array of every registered machine's
// printable name.
const char **kivarch_printable_names(void);

// The registration of an architecture number, for the selection code.
struct kivarch_registration;
// The registration stays opaque, and the three accessors below are the way for the selection code
// to use it.
kivarch_registration *kivarch_find_registration(int architecture);
kivarch_init_ftype *kivarch_registration_init(kivarch_registration *reg);
// Returns the address of the list head, not the head itself, because selection has to write it:
// putting a new or reused record in front is what keeps the list ordered by latest use.
kivarch_list **kivarch_registration_arches(kivarch_registration *reg);
kivarch_dump_tdep_ftype *kivarch_registration_dump(kivarch_registration *reg);

// A zero-filled struct is not an empty request. Byte order 0 asks for big endian, while "not
// given" is KIVARCH_UNKNOWN_ENDIAN, which is 2, and an absent osabi is -1, not 0. Start each
// request here and then set the fields that are known.
void kivarch_info_init(kivarch_info *info);

// Swapped globals: each architecture keeps its own copy of these.
void deprecated_register_kivarch_swap(void *data, unsigned long size, void (*init)(void));
// Gives ARCH (the current record) its buffers and runs the init routines.
void init_swapped_globals(void);
// Half of a pair with the function below. The globals have a single live copy, so the values of
// the outgoing record must be saved before those of another are loaded, or they would be
// overwritten. The returned record lets the caller swap the same one back in if no new one is
// chosen.
kivarch *current_kivarch_swap_out_hack(void);
void current_kivarch_swap_in_hack(kivarch *arch);

// Per-architecture data.
struct kivarch_data_key;
// Receives only the obstack, so it cannot ask about the architecture; it suits data that back ends
// fill in while they build the record.
typedef void *kivarch_data_pre_init_ftype(objalloc *obstack);
// Receives the record and may call its getters, so it depends on the methods having been set. Use
// this form when the data is derived from the architecture.
typedef void *kivarch_data_post_init_ftype(kivarch *arch);
// The returned key is the only handle to the slot, so the registering module has to keep it,
// usually in a static variable, and pass it to kivarch_data later.
kivarch_data_key *kivarch_data_register_pre_init(kivarch_data_pre_init_ftype *init);
kivarch_data_key *kivarch_data_register_post_init(kivarch_data_post_init_ftype *init);
// The result is untyped, and the caller casts it to whatever the init routine for KEY produced.
// Nothing in the signature catches a mismatch, so wrap the call in a typed helper next to the
// registration.
void *kivarch_data(kivarch *arch, kivarch_data_key *key);
// VALUE must have the type that readers of KEY cast to.
void deprecated_set_kivarch_data(kivarch *arch, kivarch_data_key *key, void *value);

// Generic methods that the allocator installs (the rest are in arch-utils).
CORE_ADDR generic_skip_trampoline_code(CORE_ADDR pc);
// Takes the record because skip_solib_resolver is an RA row, whereas skip_trampoline_code above is
// an R row and does without. Each generic method must match its _ftype exactly to be installed.
CORE_ADDR generic_skip_solib_resolver(kivarch *arch, CORE_ADDR pc);
// NAME is a plain char pointer because the table row says so; adding const here alone would stop
// the routine from fitting its slot.
int generic_in_solib_call_trampoline(CORE_ADDR pc, char *name);
int generic_in_solib_return_trampoline(CORE_ADDR pc, char *name);
// Whether ARCH knows return trampolines of shared libraries at all.
int kivarch_has_solib_return_trampolines(kivarch *arch);
int generic_in_function_epilogue_p(kivarch *arch, CORE_ADDR pc);
// The translated range comes back only through REM_ADDR and REM_LEN, so both must point to valid
// storage.
void generic_remote_translate_xfer_address(kivarch *arch, regcache *regcache, CORE_ADDR addr,
                                           int len, CORE_ADDR *rem_addr, int *rem_len);
// The shape fits addr_bits_remove and smash_text_address alike, so one routine can serve both
// slots.
CORE_ADDR core_addr_identity(CORE_ADDR addr);
// The same idea as core_addr_identity in a different shape: convert_from_func_ptr_addr is an RA
// method that also takes a target, so the simpler routine cannot be installed there.
CORE_ADDR convert_from_func_ptr_addr_identity(kivarch *arch, CORE_ADDR addr, target_struct *targ);
// Its int (int) shape suits the stab, ecoff, dwarf, sdb and dwarf2 register-mapping slots, which
// differ only in the debug format whose numbers they take.
int no_op_reg_to_regnum(int reg);
void default_elf_make_msymbol_special(kox_symbol *sym, minimal_symbol *msym);
void default_coff_make_msymbol_special(int val, minimal_symbol *msym);
// Fits both cannot_fetch_register and cannot_store_register, which share one signature.
int cannot_register_not(int regnum);
int generic_convert_register_p(int regnum, type *type);
// float_format and double_format are value methods, so unlike the other defaults these two cannot
// be installed as routines. They have to be called and their result stored in the record, which
// means that whatever they read from ARCH must be set beforehand.
const floatformat *default_float_format(kivarch *arch);
const floatformat *default_double_format(kivarch *arch);
void legacy_virtual_frame_pointer(CORE_ADDR pc, int *frame_regnum, LONGEST *frame_offset);
// Has the shape of register_sim_regno, mapping one register number to another.
int legacy_register_sim_regno(int regnum);

// The defaults owned by modules above this one (the register cache, the
// inferior-call and register commands, memory breakpoints, register
// groups, values): each installs its routine here from its initialiser,
// and records allocated afterwards get it.
struct kivarch_upper_default_methods {
  // The field types come from the method tables, so a change to a row's parameters makes the
  // installing module fail to compile instead of being called with the wrong arguments. The
  // pointers also let this layer use those routines without including the headers of the modules
  // above it.
  kivarch_write_pc_ftype *write_pc;
  // This and return_value are the two entries here whose methods also have a predicate. Before
  // changing either default, check what kivarch_deprecated_register_byte_p and
  // kivarch_return_value_p report for a record that still holds it.
  kivarch_deprecated_register_byte_ftype *deprecated_register_byte;
  kivarch_print_registers_info_ftype *print_registers_info;
  // The two pointer conversions are inverses of each other, so they should be replaced together:
  // an address written by one must be read back unchanged by the other.
  kivarch_pointer_to_address_ftype *pointer_to_address;
  kivarch_address_to_pointer_ftype *address_to_pointer;
  kivarch_return_value_ftype *return_value;
  kivarch_extract_return_value_ftype *extract_return_value;
  kivarch_store_return_value_ftype *store_return_value;
  kivarch_deprecated_use_struct_convention_ftype *deprecated_use_struct_convention;
  // Insertion and removal share CONTENTS_CACHE, which carries the original memory bytes from one
  // to the other. The two routines must agree on its layout and length, so install them as a pair.
  kivarch_memory_insert_breakpoint_ftype *memory_insert_breakpoint;
  kivarch_memory_remove_breakpoint_ftype *memory_remove_breakpoint;
  kivarch_stabs_argument_has_addr_ftype *stabs_argument_has_addr;
  kivarch_construct_inferior_arguments_ftype *construct_inferior_arguments;
  kivarch_register_reggroup_p_ftype *register_reggroup_p;
};
extern kivarch_upper_default_methods kivarch_upper_defaults;

#endif
