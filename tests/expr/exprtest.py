"""Helpers of the expression tests: run kiv on a list of command lines
read from its standard input (an error does not end the session there) and
return what each line printed."""

import os
import re
import subprocess

import kivtest

NO_SYMBOLS = 'No symbol table is loaded.  Use the "file" command.'


def answers(case, lines, args=(), timeout=600):
    """The output of each of LINES (stdout and stderr in order), without
    the value history's "$N = ".  CASE is the running KivTestCase."""
    cmd = kivtest.EMULATOR + [kivtest.KIV, "-nx", "-q"] + list(args)
    proc = subprocess.run(cmd, input="".join(l + "\n" for l in lines).encode(
                              "latin-1"),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          cwd=case.work, env=case.env(), timeout=timeout)
    stdout = proc.stdout.decode("latin-1")
    parts = stdout.split("(kiv) ")[1:]
    case.assertEqual(len(parts), len(lines) + 1, stdout[-2000:])
    return [re.sub(r"^\$\d+ = ", "", p.rstrip("\n")) for p in parts[:-1]]


def fixture(name):
    return os.path.join(os.environ["KIV_FIXTURE_DIR"], name)
