"""info types prints each typedef as "typedef TYPE NAME;": the type it
stands for (show 0), then its name unless that type has the same name.
A typedef of a named enum, of a function pointer, of a structure under its
tag's own name and of a base type, in DWARF and in stabs, in C and C++."""

import os

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


REGEXP = r"^\(color\|color_t\|handler_t\|point\|number\)$"

C_DWARF = """enum color;
typedef enum color color_t;
typedef void (*)(int, char *) handler_t;
typedef int number;
typedef struct point point;
struct point;
"""

# Stabs describe no parameter types; the structure's tag is listed before
# the typedef there.
C_STABS = """enum color;
typedef enum color color_t;
typedef void (*)() handler_t;
typedef int number;
struct point;
typedef struct point point;
"""

# In C++ a tag is also a type name: the enum's and the structure's own
# typedef symbols name the very type they stand for.
CXX_DWARF = """typedef color;
color;
typedef point;
point;
typedef color color_t;
typedef void (*)(int, char *) handler_t;
typedef int number;
typedef point;
"""


class InfoTypes(KivTestCase):
    def info_types(self, prog, regexp=REGEXP):
        rc, out, err = self.batch("set width 0\ninfo types %s\n" % regexp,
                                  args=[fixture(prog)])
        self.assertEqual((rc, err), (0, ""), prog)
        head = ("All types matching regular expression \"%s\":\n\n"
                "File <<.*>>accsym_typedefs.c:\n" % regexp)
        return out, head

    def test_typedefs_print_the_type_they_stand_for(self):
        for prog, listing in [("accsym_typedefs_dwarf", C_DWARF),
                              ("accsym_typedefs_stabs", C_STABS),
                              ("accsym_typedefs_dwarf_cxx", CXX_DWARF)]:
            out, head = self.info_types(prog)
            self.assertTranscript(out, head + listing, prog)

    def test_base_types_are_named_once(self):
        for prog in ("accsym_typedefs_dwarf", "accsym_typedefs_stabs",
                     "accsym_typedefs_dwarf_cxx"):
            out, head = self.info_types(prog, "^int$")
            self.assertTranscript(out, head + "typedef int;\n", prog)


if __name__ == "__main__":
    kivtest.main()
