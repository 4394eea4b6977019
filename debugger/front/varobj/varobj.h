// Variable objects: named, persistent views of expressions in a frame for
// front ends.  An object has a type, a value, a display format and
// children made on demand (members, elements, the target of a pointer;
// for C++ classes grouped by access), and after each stop an update tells
// which objects changed.
#ifndef DEBUGGER_FRONT_VAROBJ_VAROBJ_H
#define DEBUGGER_FRONT_VAROBJ_VAROBJ_H

#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"

struct block;
struct expression;
struct type;
struct value;

enum varobj_display_formats {
  FORMAT_NATURAL,
  FORMAT_BINARY,
  FORMAT_DECIMAL,
  FORMAT_HEXADECIMAL,
  FORMAT_OCTAL,
};
extern const char *const varobj_format_string[];

// Where a root object is evaluated.
enum varobj_type {
  USE_SPECIFIED_FRAME, // the frame with the given base address
  USE_CURRENT_FRAME,   // the frame selected when it is made
  USE_SELECTED_FRAME,  // whichever frame is selected at each update
};

enum varobj_languages { vlang_unknown = 0, vlang_c, vlang_cplus, vlang_java, vlang_end };
extern const char *const varobj_language_string[];

enum { VAROBJ_ATTR_EDITABLE = 1 };

struct varobj;
struct language_specific;

struct varobj_child {
  varobj *child;
  varobj_child *next;
};

struct varobj_root {
  expression *exp;
  const block *valid_block; // the innermost block the expression needs, or null
  frame_id frame;
  int use_selected_frame;
  const language_specific *lang;
  varobj *rootvar;
  varobj_root *next;
};

struct varobj {
  char *name;          // the expression (root) or the name relative to the parent
  char *obj_name;      // null for a temporary object never installed
  int index;           // -1 for a root
  struct type *type;   // null for a C++ access group
  struct value *value; // owned, off the value chain; null when unknown
  int error;
  int num_children; // -1 until known
  varobj *parent;
  varobj_child *children; // newest first
  varobj_root *root;
  int format;
  int updated; // assigned since the last update
};

// The "set debug varobj" level.
extern int varobjdebug;

varobj *varobj_create(const char *objname, const char *expression, CORE_ADDR frame,
                      varobj_type type);
// "var1", "var2", ... (a new string).
char *varobj_gen_name(void);
// The object called OBJNAME; an error when there is none.
varobj *varobj_get_handle(const char *objname);
// The object called OBJNAME, or null.
varobj *varobj_lookup(const char *objname);
const char *varobj_get_objname(varobj *var);
int varobj_get_display_format(varobj *var);
char *varobj_get_expression(varobj *var);
int varobj_set_display_format(varobj *var, int format);
int varobj_get_num_children(varobj *var);
// A new null-terminated array of VAR's children in *CHILDLIST; returns
// their number (-1 without CHILDLIST).
int varobj_list_children(varobj *var, varobj ***childlist);
// The type's name (a new string), or null for an access group.
char *varobj_get_type(varobj *var);
int varobj_get_language(varobj *var);
int varobj_get_attributes(varobj *var);
// The value as text (a new string), or null.
char *varobj_get_value(varobj *var);
int varobj_set_value(varobj *var, const char *expression);
// A new null-terminated array of the roots, newest first; their number.
int varobj_list(varobj ***rootlist);
// Deletes VAR's descendants and, unless ONLY_CHILDREN_P, VAR; returns the
// number of named objects deleted, whose names (reverse deletion order)
// go to a new null-terminated array in *DELLIST when it is given.
int varobj_delete(varobj *var, char ***dellist, int only_children_p);
// Updates the root *VARP: the number of changed objects (a new
// null-terminated array in *CHANGELIST), -1 when the object is not a root
// or not in scope, -2 when its type changed (*VARP is then the new
// object of the same name).
int varobj_update(varobj **varp, varobj ***changelist);

void _initialize_varobj(void);

#endif
