// Variable objects: creation, naming and the registry, children, values
// and formats, assignment, deletion and the update after a stop.  What a
// child is and how values are read depend on the language of the root's
// expression (varobj-lang.cc).

#include "debugger/front/varobj/varobj.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/front/varobj/varobj-lang.h"
#include "debugger/front/varobj/wrapper.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/frame/frame.h"
#include "utility/xstrdup.h"

const char *const varobj_format_string[] = {"natural", "binary", "decimal", "hexadecimal", "octal"};
const char *const varobj_language_string[] = {"unknown", "C", "C++", "Java"};

int varobjdebug;

// The registry: objects by name in 227 buckets, and the list of roots.
enum { VAROBJ_TABLE_SIZE = 227 };
struct vlist {
  varobj *var;
  vlist *next;
};
static vlist **varobj_table;
static varobj_root *rootlist;
static int rootcount;
// The counter of generated names.
static int varobj_name_counter;

static unsigned varobj_hash(const char *name)
{
  uint32_t h = 0;
  int i = 0;
  for (const char *p = name; *p != '\0'; p++) {
    ++i;
    h = (h + (uint32_t)(i * (int32_t)(signed char)*p)) % VAROBJ_TABLE_SIZE;
  }
  return h;
}

varobj *varobj_lookup(const char *objname)
{
  for (vlist *cv = varobj_table[varobj_hash(objname)]; cv != nullptr; cv = cv->next)
    if (strcmp(cv->var->obj_name, objname) == 0)
      return cv->var;
  return nullptr;
}

// Enters VAR in the registry (and, for a root, the root list).
static void install_variable(varobj *var)
{
  if (varobj_lookup(var->obj_name) != nullptr)
    error("Duplicate variable object name");
  unsigned index = varobj_hash(var->obj_name);
  varobj_table[index] = new vlist{var, varobj_table[index]};
  if (var->root->rootvar == var) {
    var->root->next = rootlist;
    rootlist = var->root;
    rootcount++;
  }
}

static void uninstall_variable(varobj *var)
{
  if (varobjdebug)
    fprintf_unfiltered(kiv_stdlog, "Deleting %s\n", var->obj_name);
  vlist **link = &varobj_table[varobj_hash(var->obj_name)];
  while (*link != nullptr && strcmp((*link)->var->obj_name, var->obj_name) != 0)
    link = &(*link)->next;
  if (*link == nullptr) {
    warning("Assertion failed: Could not find variable object \"%s\" to delete", var->obj_name);
    return;
  }
  vlist *gone = *link;
  *link = gone->next;
  delete gone;

  if (var->root->rootvar == var) {
    varobj_root **r = &rootlist;
    while (*r != nullptr && *r != var->root)
      r = &(*r)->next;
    if (*r == nullptr) {
      warning("Assertion failed: Could not find varobj \"%s\" in root list", var->obj_name);
      return;
    }
    *r = var->root->next;
    rootcount--;
  }
}

static varobj *new_variable(void)
{
  varobj *var = new varobj();
  var->index = -1;
  var->num_children = -1;
  var->format = FORMAT_NATURAL;
  return var;
}

static varobj *new_root_variable(void)
{
  varobj *var = new_variable();
  var->root = new varobj_root();
  var->root->frame = null_frame_id;
  var->root->rootvar = var;
  return var;
}

static void free_variable(varobj *var)
{
  if (var->root != nullptr && var->root->rootvar == var) {
    xfree(var->root->exp);
    delete var->root;
  }
  if (var->value != nullptr)
    value_free(var->value);
  xfree(var->name);
  xfree(var->obj_name);
  delete var;
}

// Frees a root that never got installed, when its creation fails.
struct root_guard {
  varobj *var;
  ~root_guard()
  {
    if (var != nullptr)
      free_variable(var);
  }
};

// The frame on the chain whose base address is FRAME_ADDR, or null.
static frame_info *find_frame_addr_in_frame_chain(CORE_ADDR frame_addr)
{
  if (frame_addr == 0)
    return nullptr;
  frame_info *found = nullptr;
  catch_error_quietly_unless_lost([&] {
    for (frame_info *frame = get_current_frame(); frame != nullptr; frame = get_prev_frame(frame))
      if (get_frame_base_address(frame) == frame_addr) {
        found = frame;
        return;
      }
  });
  return found;
}

static varobj_languages variable_language(varobj *var)
{
  switch (var->root->exp->language_defn->language) {
  case language_cplus: return vlang_cplus;
  case language_java: return vlang_java;
  default: return vlang_c;
  }
}

// Selects back, however the caller ends, the frame selected when made
// (null: none).  Evaluating may call a function in the program, which
// flushes the frame cache and every frame_info with it: the frame is then
// found again by its id, and when it is gone the selection is left as
// the call left it.
struct frame_restorer {
  frame_info *frame = nullptr;
  bool active = false;
  frame_id id = null_frame_id;
  unsigned long generation = 0;

  frame_restorer(frame_info *selected, bool restore) : frame(selected), active(restore)
  {
    if (active && frame != nullptr) {
      id = get_frame_id(frame);
      generation = frame_cache_generation();
    }
  }
  frame_restorer(const frame_restorer &) = delete;
  frame_restorer &operator=(const frame_restorer &) = delete;
  ~frame_restorer()
  {
    if (!active)
      return;
    // Nothing is raised from a destructor: a connection lost while the
    // frame is selected again leaves the program gone, as the next
    // command that needs it says.
    if (frame == nullptr || frame_cache_generation() == generation) {
      catch_error_quietly([&] { select_frame(frame); });
      return;
    }
    catch_error_quietly([&] {
      frame_info *fi = frame_id_p(id) ? frame_find_by_id(id) : nullptr;
      if (fi != nullptr)
        select_frame(fi);
    });
  }
};

varobj *varobj_create(const char *objname, const char *expression, CORE_ADDR frame,
                      varobj_type type)
{
  root_guard guard{new_root_variable()};
  varobj *var = guard.var;
  if (expression == nullptr)
    return nullptr;

  frame_info *fi;
  if (type == USE_SPECIFIED_FRAME)
    fi = find_frame_addr_in_frame_chain(frame);
  else
    fi = deprecated_safe_get_selected_frame();
  if (type == USE_SELECTED_FRAME)
    var->root->use_selected_frame = 1;

  const block *blk = nullptr;
  if (fi != nullptr)
    catch_error_quietly_unless_lost([&] { blk = get_frame_block(fi, nullptr); });

  const char *p = expression;
  innermost_block = nullptr;
  if (!kiv_parse_exp_1(&p, blk, 0, &var->root->exp))
    return nullptr;
  if (var->root->exp->elts[0].opcode == OP_TYPE) {
    fprintf_unfiltered(kiv_stderr, "Attempt to use a type name as an expression.");
    return nullptr;
  }

  var->format = FORMAT_NATURAL;
  var->root->valid_block = innermost_block;
  var->name = xstrdup(expression);

  {
    frame_restorer restore(deprecated_selected_frame, fi != nullptr);
    if (fi != nullptr) {
      var->root->frame = get_frame_id(fi);
      select_frame(fi);
    }
    if (kiv_evaluate_expression(var->root->exp, &var->value)) {
      release_value(var->value);
      if (VALUE_LAZY(var->value) && !kiv_value_fetch_lazy(var->value))
        var->error = 1;
    } else {
      // The value cannot be had now; its type still can, and an update
      // may find the value later.
      var->value = nullptr;
      var->error = 1;
      value *typed = nullptr;
      if (!catch_error_quietly([&] { typed = evaluate_type(var->root->exp); }) || typed == nullptr)
        return nullptr;
      release_value(typed);
      var->value = typed;
    }
    var->type = VALUE_TYPE(var->value);
    var->root->lang = &languages[variable_language(var)];
  }

  if (objname != nullptr) {
    var->obj_name = xstrdup(objname);
    install_variable(var);
  }
  guard.var = nullptr;
  return var;
}

char *varobj_gen_name(void)
{
  return xstrprintf("var%d", ++varobj_name_counter);
}

varobj *varobj_get_handle(const char *objname)
{
  varobj *var = varobj_lookup(objname);
  if (var == nullptr)
    error("Variable object not found");
  return var;
}

const char *varobj_get_objname(varobj *var)
{
  return var->obj_name;
}

int varobj_get_display_format(varobj *var)
{
  return var->format;
}

char *varobj_get_expression(varobj *var)
{
  return var->root->lang->name_of_variable(var);
}

int varobj_set_display_format(varobj *var, int format)
{
  if (format < FORMAT_NATURAL || format > FORMAT_OCTAL)
    format = FORMAT_NATURAL;
  var->format = format;
  return var->format;
}

int varobj_get_num_children(varobj *var)
{
  if (var->num_children == -1)
    var->num_children = var->root->lang->number_of_children(var);
  return var->num_children;
}

// The child of PARENT called NAME, made before, or null.
static varobj *child_exists(varobj *parent, const char *name)
{
  if (parent->obj_name == nullptr) {
    for (varobj_child *vc = parent->children; vc != nullptr; vc = vc->next)
      if (strcmp(vc->child->name, name) == 0)
        return vc->child;
    return nullptr;
  }
  // A child's object name is its parent's, a dot and its own name.
  std::string objname = std::string(parent->obj_name) + "." + name;
  varobj *child = varobj_lookup(objname.c_str());
  return child != nullptr && child->parent == parent ? child : nullptr;
}

static value *value_of_child(varobj *parent, int index)
{
  value *val = parent->root->lang->value_of_child(parent, index);
  if (val != nullptr && VALUE_LAZY(val) && !kiv_value_fetch_lazy(val)) {
    value_free(val);
    val = nullptr;
  }
  return val;
}

static varobj *create_child(varobj *parent, int index, char *name)
{
  varobj *child = new_variable();
  child->name = name;
  child->index = index;
  child->value = value_of_child(parent, index);
  child->error = parent->error;
  child->parent = parent;
  child->root = parent->root;
  child->obj_name = xstrprintf("%s.%s", parent->obj_name, name);
  try {
    install_variable(child);
  } catch (...) {
    free_variable(child);
    throw;
  }
  parent->children = new varobj_child{child, parent->children};
  if (child->value != nullptr)
    child->type = VALUE_TYPE(child->value);
  else
    child->type = parent->root->lang->type_of_child(parent, index);
  return child;
}

int varobj_list_children(varobj *var, varobj ***childlist)
{
  if (childlist == nullptr)
    return -1;
  *childlist = nullptr;
  int n = varobj_get_num_children(var);
  int count = n > 0 ? n : 0;
  *childlist = (varobj **)xcalloc((size_t)count + 1, sizeof(varobj *));
  for (int i = 0; i < count; i++) {
    char *name = var->root->lang->name_of_child(var, i);
    varobj *child = child_exists(var, name);
    if (child != nullptr)
      xfree(name);
    else
      child = create_child(var, i, name);
    (*childlist)[i] = child;
  }
  return n;
}

char *varobj_get_type(varobj *var)
{
  if (cplus_fake_child(var) || var->type == nullptr)
    return nullptr;
  ui_file *stb = mem_fileopen();
  cleanup *old_chain = make_cleanup_ui_file_delete(stb);
  type_print(var->type, "", stb, -1);
  char *text = ui_file_xstrdup(stb, nullptr);
  do_cleanups(old_chain);
  return text;
}

int varobj_get_language(varobj *var)
{
  return (int)(var->root->lang - languages);
}

int varobj_get_attributes(varobj *var)
{
  int attributes = 0;
  if (var->root->lang->variable_editable(var))
    attributes |= VAROBJ_ATTR_EDITABLE;
  return attributes;
}

char *varobj_get_value(varobj *var)
{
  return var->root->lang->value_of_variable(var);
}

// Whether two values are the same for the update: *ERROR2 tells whether
// the new value VAL2 could not be read.
static int my_value_equal(value *val1, value *val2, int *error2)
{
  *error2 = 0;
  if (val1 == nullptr && val2 == nullptr)
    return 1;
  if (val1 == nullptr || val2 == nullptr)
    return 0;
  int r;
  int err1 = !kiv_value_equal(val1, val1, &r);
  int err2 = !kiv_value_equal(val2, val2, &r);
  if (err1 != err2) {
    *error2 = err2;
    return 0;
  }
  if (err1)
    return 1;
  // A comparison that fails counts as equal: nothing to report.
  if (!kiv_value_equal(val1, val2, &r))
    return 1;
  return r;
}

int varobj_set_value(varobj *var, const char *text)
{
  if (var->value == nullptr || !var->root->lang->variable_editable(var) || var->error)
    return 0;
  struct radix_guard {
    unsigned int saved = input_radix;
    radix_guard() { input_radix = 10; }
    ~radix_guard() { input_radix = saved; }
  } radix;

  const char *s = text;
  expression *exp = nullptr;
  if (!kiv_parse_exp_1(&s, nullptr, 0, &exp))
    return 0;
  cleanup *old_chain = make_cleanup(free_current_contents, &exp);
  value *val;
  if (!kiv_evaluate_expression(exp, &val)) {
    do_cleanups(old_chain);
    return 0;
  }
  int error2;
  if (!my_value_equal(var->value, val, &error2))
    var->updated = 1;
  value *assigned;
  if (!kiv_value_assign(var->value, val, &assigned)) {
    do_cleanups(old_chain);
    return 0;
  }
  release_value(assigned);
  value_free(var->value);
  var->value = assigned;
  do_cleanups(old_chain);
  return 1;
}

int varobj_list(varobj ***varlist)
{
  *varlist = (varobj **)xcalloc((size_t)rootcount + 1, sizeof(varobj *));
  int mycount = rootcount;
  varobj **cv = *varlist;
  for (varobj_root *r = rootlist; r != nullptr && mycount > 0; r = r->next, mycount--)
    *cv++ = r->rootvar;
  if (mycount != 0 || (cv - *varlist) != rootcount)
    warning("varobj_list: assertion failed - wrong tally of root vars (%d:%d)", rootcount, mycount);
  return rootcount;
}

static void remove_child_from_parent(varobj *parent, varobj *child)
{
  for (varobj_child **link = &parent->children; *link != nullptr; link = &(*link)->next)
    if ((*link)->child == child) {
      varobj_child *gone = *link;
      *link = gone->next;
      delete gone;
      return;
    }
}

// Deletes VAR's subtree depth-first, children (newest first) before their
// parent, noting each named object deleted.
static void delete_variable_1(std::vector<std::string> &names, varobj *var, int only_children_p,
                              int remove_from_parent_p)
{
  varobj_child *vc = var->children;
  var->children = nullptr;
  while (vc != nullptr) {
    varobj_child *next = vc->next;
    vc->child->parent = nullptr;
    delete_variable_1(names, vc->child, 0, 0);
    delete vc;
    vc = next;
  }
  if (only_children_p)
    return;
  if (var->obj_name != nullptr)
    names.push_back(var->obj_name);
  if (remove_from_parent_p && var->parent != nullptr)
    remove_child_from_parent(var->parent, var);
  if (var->obj_name != nullptr)
    uninstall_variable(var);
  free_variable(var);
}

int varobj_delete(varobj *var, char ***dellist, int only_children_p)
{
  std::vector<std::string> names;
  delete_variable_1(names, var, only_children_p, 1);
  int delcount = (int)names.size();
  if (dellist != nullptr) {
    *dellist = (char **)xcalloc((size_t)delcount + 1, sizeof(char *));
    int mycount = delcount;
    char **cp = *dellist;
    for (auto it = names.rbegin(); it != names.rend() && mycount > 0; ++it, --mycount)
      *cp++ = xstrdup(it->c_str());
    if (mycount != 0)
      warning("varobj_delete: assertion failed - mycount(=%d) <> 0", mycount);
  }
  return delcount;
}

// Whether an update reports changes of VAR: not for access groups,
// arrays, structures and unions, whose children report theirs.
static bool type_changeable(varobj *var)
{
  if (cplus_fake_child(var))
    return false;
  if (var->type == nullptr)
    return true;
  switch (TYPE_CODE(check_typedef(var->type))) {
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: return false;
  default: return true;
  }
}

// The new value of the root *VAR_HANDLE; a floating root whose type
// changed in the now selected frame is replaced by a new object of the
// same name (*TYPE_CHANGED set).  Null when the root is out of scope.
static value *value_of_root(varobj **var_handle, int *type_changed)
{
  varobj *var = *var_handle;
  *type_changed = 0;
  if (var->root->rootvar != var)
    return nullptr;
  if (var->root->use_selected_frame) {
    varobj *tmp_var = varobj_create(nullptr, var->name, 0, USE_SELECTED_FRAME);
    if (tmp_var == nullptr)
      return nullptr;
    char *old_type = varobj_get_type(var);
    char *new_type = varobj_get_type(tmp_var);
    bool same = old_type != nullptr && new_type != nullptr && strcmp(old_type, new_type) == 0;
    xfree(old_type);
    xfree(new_type);
    if (same) {
      // The root goes on with the expression as parsed in the selected
      // frame: its symbols, block and frame are those of that frame, not
      // of the frame the object was made in (which may have returned, or
      // hold another variable of the same name).
      std::swap(var->root->exp, tmp_var->root->exp);
      std::swap(var->root->valid_block, tmp_var->root->valid_block);
      std::swap(var->root->frame, tmp_var->root->frame);
      varobj_delete(tmp_var, nullptr, 0);
    } else {
      tmp_var->obj_name = xstrdup(var->obj_name);
      tmp_var->format = var->format;
      varobj_delete(var, nullptr, 0);
      install_variable(tmp_var);
      *var_handle = tmp_var;
      *type_changed = 1;
    }
  }
  return (*var_handle)->root->lang->value_of_root(var_handle);
}

int varobj_update(varobj **varp, varobj ***changelist)
{
  if (changelist == nullptr)
    return -1;
  varobj *var = *varp;
  if (var->root->rootvar != var)
    return -1;

  frame_info *old_selected = deprecated_safe_get_selected_frame();
  frame_id old_fid = old_selected != nullptr ? get_frame_id(old_selected) : null_frame_id;
  struct reselect {
    frame_id fid;
    ~reselect()
    {
      if (!frame_id_p(fid))
        return;
      catch_error_quietly([&] {
        frame_info *fi = frame_find_by_id(fid);
        if (fi != nullptr)
          select_frame(fi);
      });
    }
  } restore{old_fid};

  int type_changed;
  value *new_val = value_of_root(varp, &type_changed);
  var = *varp;
  if (new_val == nullptr) {
    var->error = 1;
    return -1;
  }

  std::vector<varobj *> changed;
  int error2 = var->error;
  if (type_changed)
    changed.push_back(var);
  else if (type_changeable(var) &&
           (var->updated || !my_value_equal(var->value, new_val, &error2))) {
    changed.push_back(var);
    var->updated = 0;
    var->error = error2;
  }
  if (var->value != nullptr)
    value_free(var->value);
  var->value = new_val;

  // Every descendant ever made, oldest child first.
  std::vector<varobj *> stack;
  auto push_children = [&stack](varobj *v) {
    for (varobj_child *vc = v->children; vc != nullptr; vc = vc->next)
      stack.push_back(vc->child);
  };
  push_children(var);
  while (!stack.empty()) {
    varobj *v = stack.back();
    stack.pop_back();
    push_children(v);
    value *nv = value_of_child(v->parent, v->index);
    int child_error = 0;
    if (type_changeable(v) && (v->updated || !my_value_equal(v->value, nv, &child_error))) {
      changed.push_back(v);
      v->updated = 0;
    }
    v->error = child_error || (nv == nullptr && !cplus_fake_child(v));
    if (v->value != nullptr)
      value_free(v->value);
    v->value = nv;
  }

  *changelist = (varobj **)xcalloc(changed.size() + 1, sizeof(varobj *));
  for (size_t i = 0; i < changed.size(); i++)
    (*changelist)[i] = changed[i];
  return type_changed ? -2 : (int)changed.size();
}

void _initialize_varobj(void)
{
  varobj_table = (vlist **)xcalloc(VAROBJ_TABLE_SIZE, sizeof(vlist *));
  cmd_entry *c = add_set_cmd("debugvarobj", class_maintenance, var_zinteger, &varobjdebug,
                             "Set varobj debugging.\n"
                             "When non-zero, varobj debugging is enabled.",
                             &setlist);
  deprecated_add_show_from_set(c, &showlist);
}
