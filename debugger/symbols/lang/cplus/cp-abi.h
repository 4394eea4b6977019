// The C++ ABI: how objects are laid out and functions named by the C++
// compiler that built the program.  Every such question goes through the
// current ABI's record.  The registry holds "auto" (standing for the ABI
// the loaded programs suggest) and the ABIs vel-v2, vel-v3 and hpaCC; the
// user picks one with "set cp-abi".
#ifndef DEBUGGER_CP_ABI_H
#define DEBUGGER_CP_ABI_H

struct type;
struct value;
struct method_field;

struct cp_abi_ops {
  const char *shortname;
  const char *longname;
  const char *doc;
  // Nonzero (the kind) for a constructor or destructor linkage name.
  int (*is_constructor_name)(const char *name);
  int (*is_destructor_name)(const char *name);
  int (*is_vtable_name)(const char *name);
  int (*is_operator_name)(const char *name);
  value *(*virtual_fn_field)(value **arg1p, method_field *f, int j, type *t, int offset);
  type *(*rtti_type)(value *v, int *full, int *top, int *using_enc);
  // The byte offset of base INDEX in the object at VALADDR (target
  // address ADDRESS), -1 when it cannot be found.
  int (*baseclass_offset)(type *t, int index, const unsigned char *valaddr, unsigned int address);
};

// A copy of the selected ABI's record.
extern cp_abi_ops current_cp_abi;

// Appends ABI to the registry (at most eight records, "auto" included);
// 1.
int register_cp_abi(cp_abi_ops *abi);
// 1 when an ABI named SHORT_NAME is registered.
int cp_abi_is_registered(const char *short_name);
// Makes "auto" stand for the ABI named SHORT_NAME.
void set_cp_abi_as_auto_default(const char *short_name);
// 1 when an ABI of that short name exists (it is then current), else 0.
int switch_to_cp_abi(const char *short_name);

int is_constructor_name(const char *name);
int is_destructor_name(const char *name);
int is_vtable_name(const char *name);
int is_operator_name(const char *name);
int baseclass_offset(type *t, int index, const unsigned char *valaddr, unsigned int address);
// Null when the ABI cannot tell.
value *value_virtual_fn_field(value **arg1p, method_field *f, int j, type *t, int offset);
type *value_rtti_type(value *v, int *full, int *top, int *using_enc);

void _initialize_cp_abi(void);
void _initialize_vel_v2_abi(void);
void _initialize_vel_v3_abi(void);
void _initialize_hpacc_abi(void);

// The vel-v2 base-class offset, shared with hpaCC.
int vel_v2_baseclass_offset(type *t, int index, const unsigned char *valaddr, unsigned int address);

#endif
