"""maintenance print type as a user types it: the dump of builtin types
named on the command line, and the error for what needs the expression
parser."""

import kivtest
from kivtest import KivTestCase

ADDR = "<<0x[0-9a-f]+>>"

INT_DUMP = """\
type node {a}
name 'int' ({a})
tagname '<NULL>' (0x0)
code 0x7 (TYPE_CODE_INT)
length 4
upper_bound_type 0x0 (BOUND_SIMPLE)
lower_bound_type 0x0 (BOUND_SIMPLE)
objfile 0x0
target_type 0x0
pointer_type 0x0
reference_type 0x0
type_chain {a}
instance_flags 0x0
flags 0x0
nfields 0 0x0
vptr_basetype 0x0
vptr_fieldno -1
type_specific 0x0
""".format(a=ADDR)

LONG_DOUBLE_TAIL = """\
code 0x8 (TYPE_CODE_FLT)
length 12
"""


class MaintPrintType(KivTestCase):
    def test_builtin_int(self):
        rc, out, err = self.batch("maintenance print type int\n")
        self.assertEqual(rc, 0, err)
        self.assertTranscript(out, INT_DUMP)
        self.assertEqual(err, "")

    def test_float_types_show_their_format(self):
        rc, out, err = self.batch("mt print type long double\n"
                                  "mt print type unsigned char\n")
        self.assertEqual(rc, 0, err)
        self.assertIn(LONG_DOUBLE_TAIL, out)
        self.assertIn("floatformat floatformat_i387_ext\n", out)
        self.assertIn("name 'unsigned char' (", out)
        self.assertIn("flags 0x1 TYPE_FLAG_UNSIGNED\n", out)

    def test_expressions_dump_their_type(self):
        rc, out, err = self.batch("maintenance print type 1 + 2\n"
                                  "maintenance print type (char) 1\n"
                                  "maintenance print type 1 +\n")
        self.assertTrue(
            err.endswith("A syntax error in expression, near `'.\n"), err)
        self.assertIn("code 0x7 (TYPE_CODE_INT)\nlength 4\n", out)
        self.assertIn("name 'char' (", out)

    def test_settings_of_the_type_system(self):
        rc, out, err = self.batch("show opaque-type-resolution\n"
                                  "set opaque-type-resolution off\n"
                                  "show opaque-type-resolution\n"
                                  "set debug overload 2\n"
                                  "show debug overload\n")
        self.assertEqual(rc, 0, err)
        self.assertEqual(
            out,
            "Resolution of opaque struct/class/union types (if set before "
            "loading symbols) is on.\n"
            "Resolution of opaque struct/class/union types (if set before "
            "loading symbols) is off.\n"
            "Debugging of C++ overloading is 2.\n")


if __name__ == "__main__":
    kivtest.main()
