"""End-to-end: the C++ ABI settings and the maintenance cplus commands.
"auto" stands for vel-v2 until a program with new-ABI mangled symbols is
read, then for vel-v3; an ABI chosen by name stays chosen.  The first
components printed are compared with a table worked out by hand from the
component rules.
"""

import os
import sys

import kivtest

FIXTURES = None

ABI_LIST = """\
The available C++ ABIs are:
  auto          Automatically selected; currently "%s"
  vel-v2        Quorlin Version 2 ABI
  vel-v3        Quorlin Version 3 ABI
  hpaCC         HP aCC ABI
"""


class CpAbiSettings(kivtest.KivTestCase):
    def fixture(self, name):
        return os.path.join(FIXTURES, name)

    def test_auto_follows_the_program(self):
        rc, out, err = self.batch("show cp-abi\nset cp-abi\nfile %s\nshow cp-abi\nset cp-abi\n"
                                  % self.fixture("cpn_prog"))
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out,
                         'The currently selected C++ ABI is "auto" (currently "vel-v2").\n'
                         + ABI_LIST % "vel-v2"
                         + 'The currently selected C++ ABI is "auto" (currently "vel-v3").\n'
                         + ABI_LIST % "vel-v3")

    def test_a_chosen_abi_stays_chosen(self):
        rc, out, err = self.batch("set cp-abi vel-v2\nfile %s\nshow cp-abi\n"
                                  "set cp-abi hpaCC\nshow cp-abi\nset cp-abi auto\nshow cp-abi\n"
                                  % self.fixture("cpn_prog"))
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, """\
The currently selected C++ ABI is "vel-v2" (Vel Quorlin Version 2 ABI).
The currently selected C++ ABI is "hpaCC" (HP aCC ABI).
The currently selected C++ ABI is "auto" (currently "vel-v3").
""")

    def test_unknown_abi(self):
        rc, out, err = self.batch("set cp-abi nonesuch\n")
        self.assertEqual(rc, 1)
        self.assertEqual(out, "")
        self.assertTrue(err.endswith('Could not find "nonesuch" in ABI list\n'), err)

    def test_help(self):
        rc, out, err = self.batch("help set cp-abi\nhelp show cp-abi\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, """\
Set the ABI used for inspecting C++ objects.
"set cp-abi" with no arguments will list the available ABIs.
Show the ABI used for inspecting C++ objects.
""")


class MaintenanceCplus(kivtest.KivTestCase):
    def test_prefix_alone(self):
        for word in ("maintenance cplus", "maint cp"):
            with self.subTest(word=word):
                rc, out, err = self.batch(word + "\n")
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(out, """\
"maintenance cplus" must be followed by the name of a command.
List of maintenance cplus subcommands:

maintenance cplus first_component -- Print the first class/namespace component of NAME
maintenance cplus namespace -- Print the list of possible C++ namespaces

Type "help maintenance cplus" followed by maintenance cplus subcommand name 
for full documentation.
Command name abbreviations are allowed if unambiguous.
""")

    def test_first_components(self):
        cases = [
            ("outer::inner::Node::get() const", "outer"),
            ("Box<outer::inner::Node>::get() const", "Box<outer::inner::Node>"),
            ("A::operator<<(int)", "A"),
            ("operator()(int)", "operator()(int)"),
            ("(anonymous namespace)::hidden_fn(int)", "(anonymous namespace)"),
            ("f(A::B, C<D::E>)::x", "f(A::B, C<D::E>)"),
            ("A>::B", "A>::B"),
        ]
        text = "".join("maint cplus first_component %s\n" % name for name, _ in cases)
        rc, out, err = self.batch(text)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "".join(first + "\n" for _, first in cases))

    def test_first_component_needs_a_name(self):
        rc, out, err = self.batch("maint cplus first_component\n")
        self.assertEqual((rc, out), (1, ""))
        self.assertTrue(err.endswith("Argument required (a C++ name).\n"), err)

    def test_namespace_list(self):
        # The DWARF reader knows the program's namespaces itself, so it
        # adds no possible namespaces.
        rc, out, err = self.batch("maint cplus namespace\n",
                                  args=[os.path.join(FIXTURES, "cpn_prog")])
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "Possible namespaces:\n")


if __name__ == "__main__":
    args = sys.argv[1:]
    i = args.index("--fixtures")
    FIXTURES = args[i + 1]
    del args[i:i + 2]
    sys.argv = [sys.argv[0]] + args
    kivtest.main()
