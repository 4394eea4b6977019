// Import-library members.
#include "kox/pe.h"

const kox_target *pe_ilf_object_p(kox *)
{
  kox_set_error(kox_error_wrong_format);
  return nullptr;
}
