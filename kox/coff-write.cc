// Writing COFF/PE files.
#include "kox/coff.h"

bool coff_lay_out_sections(kox *) { kox_set_error(kox_error_invalid_operation); return false; }
bool coff_store_section_contents(kox *, kox_section *, const void *, file_ptr, kox_size_type) { kox_set_error(kox_error_invalid_operation); return false; }
bool coff_write_object(kox *) { kox_set_error(kox_error_invalid_operation); return false; }
