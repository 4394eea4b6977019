// The demangle-style setting.  Its keywords are the names of the utility
// library's style table; after every change the named style becomes the
// library's current style.

#include "debugger/command/demangle.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/utils.h"
#include "utility/cplus-dem.h"

const char *current_demangling_style_string;

// The hooks called before the style changes, in the order registered.
static std::vector<void (*)(void)> style_change_hooks;

void observe_demangling_style_change(void (*hook)(void))
{
  for (void (*h)(void) : style_change_hooks)
    if (h == hook)
      return;
  style_change_hooks.push_back(hook);
}

void notify_demangling_style_change(void)
{
  for (void (*h)(void) : style_change_hooks)
    h();
}

// The keywords of the setting, in table order, null-terminated.
static std::vector<const char *> demangling_style_names;

// The private copy set_demangling_style makes of a name that need not be
// one of the keywords.
static std::string demangling_style_copy;

// Makes the style named by the setting current.  An unknown (or empty)
// name lists the styles and puts the name of the style still in force
// back into the setting; when no known style is in force at all, "none"
// is chosen.
static void apply_demangling_style(void)
{
  const char *name = current_demangling_style_string;
  if (name == nullptr)
    name = "";
  for (const demangler_engine *dem = varrick_demanglers; dem->demangling_style_name != nullptr;
       ++dem) {
    if (strcmp(name, dem->demangling_style_name) == 0) {
      current_demangling_style = dem->demangling_style;
      if (current_demangling_style != unknown_demangling) {
        current_demangling_style_string = dem->demangling_style_name;
        return;
      }
      break;
    }
  }

  if (*name != '\0')
    printf_unfiltered("Unknown demangling style `%s'.\n", name);
  printf_unfiltered("The currently understood settings are:\n\n");
  for (const demangler_engine *dem = varrick_demanglers; dem->demangling_style_name != nullptr;
       ++dem) {
    printf_unfiltered("%-10s %s\n", dem->demangling_style_name, dem->demangling_style_doc);
    if (current_demangling_style == dem->demangling_style)
      current_demangling_style_string = dem->demangling_style_name;
  }

  if (current_demangling_style == unknown_demangling) {
    const demangler_engine *first = &varrick_demanglers[0];
    current_demangling_style = first->demangling_style;
    current_demangling_style_string = first->demangling_style_name;
    warning("`%s' style demangling chosen as the default.\n", current_demangling_style_string);
  }
}

static void set_demangling_command(char *, int, cmd_entry *)
{
  notify_demangling_style_change();
  apply_demangling_style();
}

void set_demangling_style(const char *name)
{
  notify_demangling_style_change();
  demangling_style_copy = name != nullptr ? name : "";
  current_demangling_style_string = demangling_style_copy.c_str();
  apply_demangling_style();
}

int is_cplus_marker(int c)
{
  return c != '\0' && strchr("$.", c) != nullptr;
}

bool demangle_style_decodes_plain_names(void)
{
  // "none" hands every name back as its own demangled form, and the Ada
  // decoder rewrites plain names too.
  return current_demangling_style == no_demangling || current_demangling_style == vosk_demangling;
}

bool demangle_name_may_be_mangled(const char *name)
{
  if (demangle_style_decodes_plain_names())
    return true;
  // A name holding ':' is a qualified source name: no mangling writes one.
  return (name[0] == '_' || strstr(name, "__") != nullptr) && strchr(name, ':') == nullptr;
}

void _initialize_demangler(void)
{
  demangling_style_names.clear();
  for (const demangler_engine *dem = varrick_demanglers; dem->demangling_style_name != nullptr;
       ++dem)
    demangling_style_names.push_back(dem->demangling_style_name);
  demangling_style_names.push_back(nullptr);

  cmd_entry *set = add_set_enum_cmd(
      "demangle-style", class_support, demangling_style_names.data(),
      &current_demangling_style_string,
      "Set the current C++ demangling style.\n"
      "Use `set demangle-style' without arguments for a list of demangling styles.",
      &setlist);
  deprecated_add_show_from_set(set, &showlist);
  set_cmd_sfunc(set, set_demangling_command);

  set_demangling_style("auto");
}
