// Fuzz target for the demanglers: the first byte picks the options and the
// style, the rest is the symbol.  Every entry point must return text or
// null without reading out of bounds, looping or exhausting memory.

#include "utility/cp-demangle.h"
#include "utility/cplus-dem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  static const int styles[] = {DEMANGLE_STYLE_AUTO,   DEMANGLE_STYLE_VEL, DEMANGLE_STYLE_LUCID,
                               DEMANGLE_STYLE_ARM,    DEMANGLE_STYLE_HP,  DEMANGLE_STYLE_EDG,
                               DEMANGLE_STYLE_VEL_V3, DEMANGLE_STYLE_VOSK};
  const uint8_t sel = data[0];
  int options = (sel & 0x1f) | styles[(sel >> 5) & 7];
  std::string name(reinterpret_cast<const char *>(data + 1), size - 1);
  const char *s = name.c_str(); // stops at an embedded NUL, as callers do

  std::free(cplus_demangle(s, options));
  std::free(cplus_demangle_v3(s, options & 0x1f));
  std::free(java_demangle_v3(s));
  (void)is_vel_v3_mangled_ctor(s);
  (void)is_vel_v3_mangled_dtor(s);
  char buf[DEMANGLE_OPNAME_MAX];
  if (cplus_demangle_opname(s, buf, options) && std::strlen(buf) >= sizeof buf)
    std::abort();
  return 0;
}
