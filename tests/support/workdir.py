"""A folder of its own for one run of a test script.

The scripts that CMake runs with a --work folder in the build tree write
files of fixed names (programs, command files, images).  Two runs of the
same test at once (two ctest runs of one build tree, or one test repeated
in two shells) would write and remove each other's files, so every run
writes into a fresh folder made inside the --work folder, and removes it
when the script ends.  KIV_KEEP_TEST_FILES=1 keeps it, to look at what a
failing run wrote; its name is then printed.
"""
import atexit
import os
import shutil
import sys
import tempfile


def private(parent, name):
    """A new empty folder NAME.XXXXXX inside PARENT (made when missing),
    removed at the script's exit."""
    os.makedirs(parent, exist_ok=True)
    path = tempfile.mkdtemp(prefix=name + ".", dir=parent)

    def remove():
        if os.environ.get("KIV_KEEP_TEST_FILES"):
            print("%s: the run's files are kept in %s" % (name, path), file=sys.stderr)
        else:
            shutil.rmtree(path, ignore_errors=True)

    atexit.register(remove)
    return path
