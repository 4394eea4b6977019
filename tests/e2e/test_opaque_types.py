"""A struct that one unit only declares takes its definition from the unit
that has it, the same answer each time it is asked."""

import os

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


class OpaqueTypes(KivTestCase):
    def test_declaration_completed_from_another_unit(self):
        rc, out, err = self.batch(
            "ptype handle\nwhatis *handle\nprint sizeof(*handle)\n"
            # Asked twice: the answer does not depend on what was read in
            # between.
            "print sizeof(struct hidden)\nprint sizeof(*handle)\n",
            [fixture("opaque_prog")])
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, (
            "type = struct hidden {\n    int x;\n    char tag[4];\n} *\n"
            "type = struct hidden\n$1 = 8\n$2 = 8\n$3 = 8\n"))


if __name__ == "__main__":
    kivtest.main()
