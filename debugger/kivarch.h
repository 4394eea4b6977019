// The architecture vector.
#ifndef DEBUGGER_KIVARCH_H
#define DEBUGGER_KIVARCH_H

struct ui_file;
struct floatformat;

struct kivarch {
  const char *name;
  int addr_bit;   // bits in a target address
  int byte_order; // 0 big-endian, 1 little-endian
  int short_bit, int_bit, long_bit, long_long_bit;
  int float_bit, double_bit, long_double_bit;
  const floatformat *float_format, *double_format, *long_double_format;
  int ptr_bit, kox_vma_bit;
  int char_signed;
};

extern kivarch *current_kivarch;

int kivarch_addr_bit(kivarch *arch);
int kivarch_byte_order(kivarch *arch);
int kivarch_short_bit(kivarch *arch);
int kivarch_int_bit(kivarch *arch);
int kivarch_long_bit(kivarch *arch);
int kivarch_long_long_bit(kivarch *arch);
int kivarch_float_bit(kivarch *arch);
int kivarch_double_bit(kivarch *arch);
int kivarch_long_double_bit(kivarch *arch);
const floatformat *kivarch_float_format(kivarch *arch);
const floatformat *kivarch_double_format(kivarch *arch);
const floatformat *kivarch_long_double_format(kivarch *arch);
int kivarch_ptr_bit(kivarch *arch);
int kivarch_kox_vma_bit(kivarch *arch);
int kivarch_char_signed(kivarch *arch);

// Address classes: the i386 has none.
int kivarch_address_class_name_to_type_flags_p(kivarch *arch);
int kivarch_address_class_name_to_type_flags(kivarch *arch, const char *name, int *type_flags_ptr);
int kivarch_address_class_type_flags_to_name_p(kivarch *arch);
const char *kivarch_address_class_type_flags_to_name(kivarch *arch, int type_flags);

// Zero-filled storage that lives as long as ARCH.
void *kivarch_obstack_zalloc(kivarch *arch, long size);

// Per-architecture data: a key whose value is built from the record on
// first use and kept for the record's life.
struct kivarch_data;
typedef void *(kivarch_data_post_init_ftype)(kivarch *arch);
struct kivarch_data *kivarch_data_register_post_init(kivarch_data_post_init_ftype *init);
void *kivarch_data(kivarch *arch, struct kivarch_data *data);

// A global that follows the current architecture; INIT recomputes it (or a
// group of them, for an entry without an address) for a new architecture.
typedef void(kivarch_swap_ftype)(void);
void deprecated_register_kivarch_swap(void *data, unsigned long size, kivarch_swap_ftype *init);

// Prints every field of ARCH on FILE, one "kivarch_dump: " line each,
// after the names of the build's configuration headers.
void kivarch_dump(kivarch *arch, ui_file *file);

// Selects the initial architecture from the configured default.
void initialize_current_architecture(void);

#endif
