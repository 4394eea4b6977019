// The output tests' fixture (memory streams, internal errors that unwind)
// with the type system brought up once: the command lists its settings
// go into, the builtin types, the float-format pairs and the error type.
#ifndef TESTS_TYPES_TYPES_FIXTURE_H
#define TESTS_TYPES_TYPES_FIXTURE_H

#include <cstring>
#include <functional>
#include <string>

#include "debugger/cli/cli-cmds.h"
#include "debugger/doublest.h"
#include "debugger/kivtypes.h"
#include "debugger/objfiles.h"
#include "tests/support/kiv-state.h"

class TypesTest : public KivStateTest {
 protected:
  static void SetUpTestSuite()
  {
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    _initialize_kivtypes();
    _initialize_doublest();
    if (builtin_type_error == nullptr)
      builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
  }

  // The message of the error F raises, or "" when it returns.
  static std::string error_of(const std::function<void()> &f)
  {
    try {
      f();
    } catch (const kiv_exception &e) {
      return e.message;
    }
    return "";
  }

  // The text of the internal error F raises, or "" when it raises none.
  std::string internal_error_of(const std::function<void()> &f)
  {
    clear();
    try {
      f();
    } catch (const kiv_exception &) {
    }
    std::string text = err();
    size_t at = text.find("internal-error: ");
    if (at == std::string::npos)
      return "";
    at += strlen("internal-error: ");
    return text.substr(at, text.find('\n', at) - at);
  }
};

// An object file that is freed at the end of the scope.
struct scoped_objfile {
  objfile *objf = allocate_objfile(nullptr, 0);
  ~scoped_objfile() { free_objfile(objf); }
  objfile *get() { return objf; }
};

#endif
