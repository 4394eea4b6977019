// The C++ ABI registry, its "auto" entry, the front functions that ask the
// current ABI, and the set/show cp-abi commands.

#include "debugger/symbols/lang/cplus/cp-abi.h"

#include <cstdlib>
#include <cstring>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

namespace {

// Keeps the registry of C++ ABI records and answers questions about names and object layout
// through current_cp_abi, a copy of the selected record. ABI modules add themselves with
// register_cp_abi, switch_to_cp_abi makes the copy, and the front functions call through its
// pointers. "auto" is a record of its own that set_cp_abi_as_auto_default fills from another one,
// which must be registered by then. Because the selection is a copy, a changed record takes effect
// only when it is switched to again.
constexpr int CP_ABI_MAX = 8;

// "auto": the operations of the ABI it stands for, under its own name.
cp_abi_ops auto_cp_abi = {"auto",  nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr};

// The registry, in registration order; "auto" is always the first entry
// whatever the order the ABI modules start in.
cp_abi_ops *cp_abis[CP_ABI_MAX] = {&auto_cp_abi};
// Starts at 1 because "auto" already occupies slot 0 before any module registers.
int num_cp_abis = 1;

// The long name and doc of "auto", made for the ABI it stands for.
char *auto_longname;
// Both strings are heap-allocated and owned here; they are replaced together whenever the default
// changes.
char *auto_doc;

// error does not return, so the front functions can call the pointer right after their test.
[[noreturn]] void missing(const char *what)
{
  error("ABI doesn't define required function %s", what);
}

} // namespace

// Until a default is set, the copied operations are null: the name tests and baseclass_offset
// raise an error, the other two return null.
cp_abi_ops current_cp_abi = auto_cp_abi;

int register_cp_abi(cp_abi_ops *abi)
{
  // "auto" is in the registry from the start; adding it again would list it twice and use up a
  // slot.
  if (abi == &auto_cp_abi)
    return 1;
  if (num_cp_abis == CP_ABI_MAX)
    internal_error(__FILE__, __LINE__, "Too many C++ ABIs, please increase CP_ABI_MAX in cp-abi.c");
  // Stores the pointer, not a copy, so the record must live as long as the registry.
  cp_abis[num_cp_abis++] = abi;
  return 1;
}

int switch_to_cp_abi(const char *short_name)
{
  for (int i = 0; i < num_cp_abis; i++)
    if (strcmp(cp_abis[i]->shortname, short_name) == 0) {
      // Copies the whole record; the previous selection is untouched when no name matches.
      current_cp_abi = *cp_abis[i];
      return 1;
    }
  return 0;
}

int cp_abi_is_registered(const char *short_name)
{
  for (int i = 0; i < num_cp_abis; i++)
    if (strcmp(cp_abis[i]->shortname, short_name) == 0)
      return 1;
  return 0;
}

void set_cp_abi_as_auto_default(const char *short_name)
{
  cp_abi_ops *abi = nullptr;
  for (int i = 0; i < num_cp_abis; i++)
    if (strcmp(cp_abis[i]->shortname, short_name) == 0) {
      abi = cp_abis[i];
      break;
    }
  if (abi == nullptr)
    internal_error(__FILE__, __LINE__, "Cannot find C++ ABI \"%s\" to set it as auto default.",
                   short_name);
  free(auto_longname);
  free(auto_doc);
  // The assignment overwrites every field, so the names of "auto" have to be put back afterwards.
  // With "vel-v3" as default, the short name stays "auto" and the long name becomes: currently
  // "vel-v3".
  auto_cp_abi = *abi;
  auto_cp_abi.shortname = "auto";
  auto_longname = xstrprintf("currently \"%s\"", abi->shortname);
  auto_doc = xstrprintf("Automatically selected; currently \"%s\"", abi->shortname);
  auto_cp_abi.longname = auto_longname;
  auto_cp_abi.doc = auto_doc;
  // The current copy follows while "auto" is selected.
  if (strcmp(current_cp_abi.shortname, "auto") == 0)
    switch_to_cp_abi("auto");
}

int is_constructor_name(const char *name)
{
  if (!current_cp_abi.is_constructor_name)
    missing("is_constructor_name");
  return current_cp_abi.is_constructor_name(name);
}

int is_destructor_name(const char *name)
{
  if (!current_cp_abi.is_destructor_name)
    missing("is_destructor_name");
  return current_cp_abi.is_destructor_name(name);
}

int is_vtable_name(const char *name)
{
  if (!current_cp_abi.is_vtable_name)
    missing("is_vtable_name");
  return current_cp_abi.is_vtable_name(name);
}

int is_operator_name(const char *name)
{
  if (!current_cp_abi.is_operator_name)
    missing("is_operator_name");
  return current_cp_abi.is_operator_name(name);
}

int baseclass_offset(type *t, int index, const unsigned char *valaddr, unsigned int address)
{
  if (!current_cp_abi.baseclass_offset)
    missing("baseclass_offset");
  return current_cp_abi.baseclass_offset(t, index, valaddr, address);
}

value *value_virtual_fn_field(value **arg1p, method_field *f, int j, type *t, int offset)
{
  // A missing operation counts as an answer here, not as an error: the caller gets null and must
  // be ready for it.
  if (!current_cp_abi.virtual_fn_field)
    return nullptr;
  return current_cp_abi.virtual_fn_field(arg1p, f, j, t, offset);
}

type *value_rtti_type(value *v, int *full, int *top, int *using_enc)
{
  // As in value_virtual_fn_field, null comes back without an error; full, top and using_enc are
  // then not written.
  if (!current_cp_abi.rtti_type)
    return nullptr;
  return current_cp_abi.rtti_type(v, full, top, using_enc);
}

static void list_cp_abis(int from_tty)
{
  (void)from_tty;
  ui_out_text(uiout, "The available C++ ABIs are:\n");
  // The tuple stays open until do_cleanups, so the fields of all ABIs land in it.
  struct cleanup *chain = make_cleanup_ui_out_tuple_begin_end(uiout, "cp-abi-list");
  for (int i = 0; i < num_cp_abis; i++) {
    ui_out_text(uiout, "  ");
    ui_out_field_string(uiout, "cp-abi", cp_abis[i]->shortname);
    int len = static_cast<int>(strlen(cp_abis[i]->shortname));
    // Pads the short name to 14 columns so that the docs line up: "auto" has 4 characters and gets
    // 10 spaces.
    if (len < 14)
      ui_out_spaces(uiout, 14 - len);
    ui_out_field_string(uiout, "doc", cp_abis[i]->doc ? cp_abis[i]->doc : "");
    ui_out_text(uiout, "\n");
  }
  do_cleanups(chain);
}

static void set_cp_abi_cmd(char *args, int from_tty)
{
  if (args == nullptr || *args == '\0') {
    list_cp_abis(from_tty);
    return;
  }
  // The whole argument text must equal a short name; on failure the current ABI stays selected.
  if (!switch_to_cp_abi(args))
    error("Could not find \"%s\" in ABI list", args);
}

static void show_cp_abi_cmd(char *, int)
{
  ui_out_text(uiout, "The currently selected C++ ABI is \"");
  ui_out_field_string(uiout, "cp-abi", current_cp_abi.shortname);
  ui_out_text(uiout, "\" (");
  ui_out_field_string(uiout, "longname", current_cp_abi.longname ? current_cp_abi.longname : "");
  ui_out_text(uiout, ").\n");
}

void _initialize_cp_abi(void)
{
  register_cp_abi(&auto_cp_abi);
  // Refreshes the copy from the "auto" record, picking up a default that was set before this ran.
  switch_to_cp_abi("auto");
  add_cmd("cp-abi", class_obscure, set_cp_abi_cmd,
          "Set the ABI used for inspecting C++ objects.\n\"set cp-abi\" with no arguments will "
          "list the available ABIs.",
          &setlist);
  add_cmd("cp-abi", class_obscure, show_cp_abi_cmd, "Show the ABI used for inspecting C++ objects.",
          &showlist);
}
