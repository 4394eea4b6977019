"""Source files of a program compiled with DWARF 2: info source, the
forward and reverse searches checked against the source file itself, the
source path with directory, and a source file that cannot be found.
"""

import os
import re
import shutil
import subprocess

import kivtest
from kivtest import KivTestCase

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


def source_lines(name):
    with open(os.path.join(ROOT, "tests", "fixtures", name)) as f:
        return f.read().split("\n")[:-1]


def first_match(lines, pattern, start, step):
    """The 1-based number of the first line from START (1-based) in
    direction STEP that matches PATTERN, or None."""
    n = start
    while 1 <= n <= len(lines):
        if re.search(pattern, lines[n - 1]):
            return n
        n += step
    return None


class Source(KivTestCase):
    def session(self, lines, args=()):
        rc, out, err = self.run_kiv(["-q", "-nx"] + list(args),
                                    stdin="set prompt\nset width 0\n" + lines)
        self.assertEqual(rc, 0, err)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def test_info_source_and_searches(self):
        prog = fixture("dwarf_types")
        lines = source_lines("dwarf_types.c")
        out, err = self.session(
            "info source\nforward-search main\ninfo source\n"
            "search return\nreverse-search include\nreverse-search include\n"
            "forward-search no such text\n", [prog])
        self.assertEqual(err, "")
        main = first_match(lines, "main", 1, 1)
        ret = first_match(lines, "return", main + 1, 1)
        include = first_match(lines, "include", ret - 1, -1)
        expected = (
            "No current source file.\n"
            "%d\t%s\n"
            "Current source file is <<\\S*>>dwarf_types.c\n"
            "Compilation directory is <<\\S+>>\n"
            "Located in %s\n"
            "Contains %d lines.\n"
            "Source language is c.\n"
            "Compiled with DWARF 2 debugging format.\n"
            "Does not include preprocessor macro info.\n"
            "%d\t%s\n"
            "%d\t%s\n"
            # Nothing above the first include line, and no such text
            # below it (a search that finds nothing is no error).
            "Expression not found\n"
            "Expression not found\n") % (
                main, lines[main - 1],
                os.path.join(ROOT, "tests", "fixtures", "dwarf_types.c"),
                len(lines), ret, lines[ret - 1], include, lines[include - 1])
        self.assertTranscript(out, expected)

    def test_source_path_and_missing_file(self):
        # A program compiled here from a relative name; its source then
        # moves away, and is found again through a directory added to the
        # source path (by its base name).
        os.mkdir(os.path.join(self.work, "src"))
        self.write("src/hello.c", "int main(void)\n{\n  return 0;\n}\n")
        proc = subprocess.run(["gcc", "-m32", "-gdwarf-2", "-gstrict-dwarf",
                               "-O0", "-o", "hello", "src/hello.c"],
                              cwd=self.work, capture_output=True, text=True)
        if proc.returncode != 0:
            self.skipTest("no 32-bit compiler: " + proc.stderr)
        moved = os.path.join(self.work, "moved")
        os.rename(os.path.join(self.work, "src"), moved)
        out, err = self.session(
            "forward-search return\ndirectory %s\nforward-search return\n"
            "info source\n" % moved, ["hello"])
        self.assertEqual(err, "src/hello.c: No such file or directory.\n")
        self.assertTranscript(out, (
            "Source directories searched: %s:$cdir:$cwd\n"
            "3\t  return 0;\n"
            "Current source file is src/hello.c\n"
            "Compilation directory is %s\n"
            "Located in %s/hello.c\n"
            "Contains 4 lines.\n"
            "Source language is c.\n"
            "Compiled with DWARF 2 debugging format.\n"
            "Does not include preprocessor macro info.\n")
            % (moved, self.work, moved))

    def test_directory_edits_the_source_path(self):
        for d in ("a", "b", "c"):
            os.mkdir(os.path.join(self.work, d))
        self.write("plain", "")
        w = self.work
        cases = [
            # (command, path afterwards, standard error)
            ("directory %s/a:%s/b" % (w, w), "{w}/a:{w}/b:$cdir:$cwd", ""),
            ("directory c", "{w}/c:{w}/a:{w}/b:$cdir:$cwd", ""),
            # An element already there moves to the front.
            ("directory %s/b" % w, "{w}/b:{w}/c:{w}/a:$cdir:$cwd", ""),
            # Given twice in one command it is added once.
            ("directory a a", "{w}/a:{w}/b:{w}/c:$cdir:$cwd", ""),
            ("directory %s/a/." % w, "{w}/a:{w}/b:{w}/c:$cdir:$cwd", ""),
            # Missing directories and plain files are added with a warning.
            ("directory missing", "{w}/missing:{w}/a:{w}/b:{w}/c:$cdir:$cwd",
             "Warning: {w}/missing: No such file or directory.\n"),
            ("directory plain\t$x",
             "{w}/plain:$x:{w}/missing:{w}/a:{w}/b:{w}/c:$cdir:$cwd",
             "warning: {w}/plain is not a directory.\n"),
            # Without an argument the default comes back.
            ("directory", "$cdir:$cwd", ""),
        ]
        script = "".join(c[0] + "\n" for c in cases)
        out, err = self.session(script)
        self.assertEqual(out, "".join(
            "Source directories searched: %s\n" % c[1].format(w=w)
            for c in cases))
        self.assertEqual(err, "".join(c[2].format(w=w) for c in cases))


class DiscardedSymbols(KivTestCase):
    """"file" without an argument discards the symbols; nothing that
    pointed into them may be used afterwards: not the listing position
    (nor the macro scope found from it), not a display's expression, not
    the default breakpoint position of the frame last shown."""

    NO_SYMBOLS = 'No symbol table is loaded.  Use the "file" command.\n'

    def discarded(self, before, after, args):
        """Runs BEFORE, then "file", then AFTER; the output of each (what
        came before the first prompt is dropped) and the errors."""
        rc, out, err = self.run_kiv(
            ["-q", "-nx"] + list(args),
            stdin="set prompt\nset width 0\n" + before + "echo ==\\n\nfile\necho ==\\n\n" + after)
        self.assertEqual(rc, 0, err)
        self.assertIn("(kiv) ", out)
        first, discard, rest = out.split("(kiv) ", 1)[1].split("==\n")
        self.assertEqual(discard, "No executable file now.\nNo symbol file now.\n")
        return first, rest, err

    def test_listing_position_macro_scope_and_displays(self):
        prog = fixture("discard_prog")
        first, rest, err = self.discarded(
            "list helper\ndisplay gstatic\nmacro expand SCALE\n",
            "print gstatic\nlist\ninfo source\nmacro expand SCALE\n"
            "display\ninfo display\n", [prog])
        self.assertIn("10\tstatic int helper(int *p)\n", first)
        self.assertTrue(first.endswith("expands to: 3\n"), first)
        self.assertEqual(rest, (
            "No current source file.\n"
            "KIV has no preprocessor macro information for that code.\n"
            "There are no auto-display expressions now.\n"))
        self.assertEqual(err, self.NO_SYMBOLS * 2)

    def test_default_breakpoint_position_of_a_core_frame(self):
        qemu = shutil.which("qemu-i386")
        if qemu is None:
            self.skipTest("no qemu-i386 to make a core file")
        prog = fixture("discard_prog")
        subprocess.run(["sh", "-c", 'ulimit -c unlimited; exec "$0" "$1"', qemu, prog],
                       cwd=self.work, capture_output=True, timeout=120)
        cores = [f for f in os.listdir(self.work) if f.endswith(".core")]
        if len(cores) != 1:
            self.skipTest("qemu-i386 wrote no core file")
        first, rest, err = self.discarded(
            "list\n", "break\nlist\ninfo source\n", [prog, cores[0]])
        # The frame at the crash gave the positions.
        self.assertIn("12\t  return *p * SCALE + gstatic;\n", first)
        self.assertEqual(rest, "No current source file.\n")
        self.assertEqual(err, "No default breakpoint address now.\n" + self.NO_SYMBOLS)


if __name__ == "__main__":
    kivtest.main()
