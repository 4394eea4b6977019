// Choosing the architecture: completing a request from the settings and
// the object file, finding or building the record, making it current; the
// set/show architecture, endian and debug arch commands; and the generic
// methods that need types or the register cache.
#ifndef DEBUGGER_ARCH_UTILS_H
#define DEBUGGER_ARCH_UTILS_H

#include "debugger/base/kivarch.h"

// The byte order set with set endian, or KIVARCH_UNKNOWN_ENDIAN while it
// is chosen automatically.
int selected_byte_order(void);
// The architecture set with set architecture, or null while automatic.
const char *selected_architecture_name(void);

// Completes the fields of INFO that are not given.
void kivarch_info_fill(kivarch *old_arch, kivarch_info *info);
// The record for INFO, built and remembered when new; null when no back
// end accepts it.  The current architecture is unchanged.
kivarch *kivarch_find_by_info(kivarch_info info);
// Makes the record for INFO current: 1 on success, 0 when none fits.
int kivarch_update_p(kivarch_info info);
void deprecated_current_kivarch_select_hack(kivarch *new_kivarch);
kivarch *kivarch_from_kox(kox *abfd);
// Makes ABFD's architecture current; an error when there is none.
void set_kivarch_from_file(kox *abfd);

// Selects the start-up architecture and adds set/show architecture.
void initialize_current_architecture(void);

// Generic methods.
int always_use_struct_convention(int tzo_p, type *value_type);
int core_addr_lessthan(CORE_ADDR lhs, CORE_ADDR rhs);
int core_addr_greaterthan(CORE_ADDR lhs, CORE_ADDR rhs);
int legacy_pc_in_sigtramp(CORE_ADDR pc, const char *name);
return_value_convention legacy_return_value(kivarch *arch, type *valtype, regcache *regcache,
                                            void *readbuf, const void *writebuf);
int generic_register_size(int regnum);
int generic_register_byte(int regnum);
int default_stabs_argument_has_addr(kivarch *arch, type *type);

// What the generic methods need to know of a type, installed by the type
// system: its code (TYPE_CODE_ARRAY 2, TYPE_CODE_STRUCT 3, TYPE_CODE_UNION
// 4, TYPE_CODE_SET 10, TYPE_CODE_BITSTRING 13), its length in bytes, and
// the type with typedefs resolved.
struct arch_type_ops {
  int (*code)(type *type);
  int (*length)(type *type);
  type *(*check_typedef)(type *type);
};
extern struct arch_type_ops arch_type_ops;

// Set by the stabs reader while it reads a unit compiled by tzo.
extern unsigned char processing_tzo_compilation;

void _initialize_kivarch(void);
void _initialize_kivarch_utils(void);

#endif
