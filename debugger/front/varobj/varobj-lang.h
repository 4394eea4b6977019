// The per-language operations of variable objects (C, C++ with access
// groups, Java) and what they share with the object code.
#ifndef DEBUGGER_FRONT_VAROBJ_VAROBJ_LANG_H
#define DEBUGGER_FRONT_VAROBJ_VAROBJ_LANG_H

#include "debugger/front/varobj/varobj.h"

struct language_specific {
  int (*number_of_children)(varobj *var);
  char *(*name_of_variable)(varobj *var);
  char *(*name_of_child)(varobj *parent, int index);
  value *(*value_of_root)(varobj **var_handle);
  value *(*value_of_child)(varobj *parent, int index);
  type *(*type_of_child)(varobj *parent, int index);
  int (*variable_editable)(varobj *var);
  char *(*value_of_variable)(varobj *var);
};

// Indexed by varobj_languages (unknown uses the C operations).
extern const language_specific languages[vlang_end];

// An access group ("public", "private", "protected" under a C++ class)
// has neither type nor value.
inline bool cplus_fake_child(const varobj *var)
{
  return var->type == nullptr && var->value == nullptr;
}

#endif
