#include "utility/old-demangle.h"
char *old_demangle(const char *, int) { return nullptr; }
bool old_demangle_type_text(const char *, int, std::string *) { return false; }
