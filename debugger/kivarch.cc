// The architecture vector.

#include "debugger/kivarch.h"

#include <vector>

#include "debugger/utils.h"
#include "utility/floatformat.h"

// The configured default: i386, little-endian, 32-bit addresses and the
// x87 extended format in a 96-bit long double.
static kivarch default_kivarch = {"i386",
                                  32,
                                  1,
                                  16,
                                  32,
                                  32,
                                  64,
                                  32,
                                  64,
                                  96,
                                  &floatformat_ieee_single_little,
                                  &floatformat_ieee_double_little,
                                  &floatformat_i387_ext,
                                  32,
                                  32,
                                  1};

kivarch *current_kivarch = &default_kivarch;

void initialize_current_architecture(void)
{
  current_kivarch = &default_kivarch;
}

int kivarch_addr_bit(kivarch *arch)
{
  return arch->addr_bit;
}

int kivarch_byte_order(kivarch *arch)
{
  return arch->byte_order;
}
int kivarch_short_bit(kivarch *arch)
{
  return arch->short_bit;
}
int kivarch_int_bit(kivarch *arch)
{
  return arch->int_bit;
}
int kivarch_long_bit(kivarch *arch)
{
  return arch->long_bit;
}
int kivarch_long_long_bit(kivarch *arch)
{
  return arch->long_long_bit;
}
int kivarch_float_bit(kivarch *arch)
{
  return arch->float_bit;
}
int kivarch_double_bit(kivarch *arch)
{
  return arch->double_bit;
}
int kivarch_long_double_bit(kivarch *arch)
{
  return arch->long_double_bit;
}
const floatformat *kivarch_float_format(kivarch *arch)
{
  return arch->float_format;
}
const floatformat *kivarch_double_format(kivarch *arch)
{
  return arch->double_format;
}
const floatformat *kivarch_long_double_format(kivarch *arch)
{
  return arch->long_double_format;
}
int kivarch_ptr_bit(kivarch *arch)
{
  return arch->ptr_bit;
}
int kivarch_kox_vma_bit(kivarch *arch)
{
  return arch->kox_vma_bit;
}
int kivarch_char_signed(kivarch *arch)
{
  return arch->char_signed;
}

int kivarch_address_class_name_to_type_flags_p(kivarch *)
{
  return 0;
}
int kivarch_address_class_name_to_type_flags(kivarch *, const char *, int *)
{
  internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", __func__,
                 "kivarch->address_class_name_to_type_flags != NULL");
}
int kivarch_address_class_type_flags_to_name_p(kivarch *)
{
  return 0;
}
const char *kivarch_address_class_type_flags_to_name(kivarch *, int)
{
  internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", __func__,
                 "kivarch->address_class_type_flags_to_name != NULL");
}

void *kivarch_obstack_zalloc(kivarch *, long size)
{
  // Architecture records live until the debugger exits.
  return xcalloc(1, size);
}

struct kivarch_data {
  unsigned index;
  kivarch_data_post_init_ftype *init;
};

static std::vector<struct kivarch_data *> data_keys;
// The values of the one architecture record, by key index.
static std::vector<void *> data_values;

struct kivarch_data *kivarch_data_register_post_init(kivarch_data_post_init_ftype *init)
{
  struct kivarch_data *key = new struct kivarch_data;
  key->index = static_cast<unsigned>(data_keys.size());
  key->init = init;
  data_keys.push_back(key);
  return key;
}

void *kivarch_data(kivarch *arch, struct kivarch_data *data)
{
  if (data_values.size() <= data->index)
    data_values.resize(data_keys.size());
  if (data_values[data->index] == nullptr)
    data_values[data->index] = data->init(arch);
  return data_values[data->index];
}

// Only one architecture exists, so a swapped global never changes hands.
void deprecated_register_kivarch_swap(void *, unsigned long, kivarch_swap_ftype *)
{
}

void kivarch_dump(kivarch *arch, ui_file *file)
{
  fprintf_unfiltered(file, "kivarch_dump: KIV_XM_FILE = %s\n", "<not-defined>");
  fprintf_unfiltered(file, "kivarch_dump: KIV_NM_FILE = %s\n", "config/i386/nm-linux");
  fprintf_unfiltered(file, "kivarch_dump: KIV_TM_FILE = %s\n", "config/i386/tm-linux");
  // One group per field of the record, in alphabetical order of names.
  fprintf_unfiltered(file, "kivarch_dump: TARGET_ADDR_BIT # %s\n",
                     "(kivarch_addr_bit (current_kivarch))");
  fprintf_unfiltered(file, "kivarch_dump: addr_bit = %s\n", paddr_d(arch->addr_bit));
}
