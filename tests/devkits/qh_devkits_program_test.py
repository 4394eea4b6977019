#!/usr/bin/env python3
"""qh_devkits against real devkit directories: the test re-runs itself in a
private mount namespace, builds a test root on a tmpfs (the host's system
directories bound read-only, "/quillhaven/devkits" made per case) and runs
the program chrooted there, so nothing outside the test changes."""
import os
import shutil
import subprocess
import sys
import tempfile

PROG = sys.argv[1]
EMU = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
INSIDE = len(sys.argv) > 3 and sys.argv[3] == "--inside"
SKIP = 77
IN_ROOT = "/prog/qh_devkits"
USAGE = (f"Usage: {IN_ROOT} deps   [devkit names]\n"
         f"       {IN_ROOT} expand <devkit names>\n")

# Devkits in the order the directory must list them: name -> depends text
# (None: no depends file; "DIR": depends is a directory; "FILE": the devkit
# itself is a plain file).
CHAIN = [("a", "b\n"), ("b", "c\n"), ("c", None)]
COLON = [("a", "b:c\n"), ("b", None), ("c", None)]
ODD = [(".hidden", "a\n"), ("filekit", "FILE"), ("k", "DIR"), ("m", "none\n")]

# name, devkits (None: no devkit directory at all), words, status, stdout, stderr
CASES = [
    ("chain is reordered", CHAIN, ["deps"], 0, "a: b\nc:\nb: c\n", ""),
    ("chain expands in devkit order", CHAIN, ["expand", "a"], 0, "a\nc\nb\n", ""),
    ("expand of a leaf", CHAIN, ["expand", "c"], 0, "c\n", ""),
    ("colon and newline separate names", COLON, ["deps", "a"], 0, "a: b c\n", ""),
    ("unknown devkit", CHAIN, ["deps", "x"], 1, "", "No such devkit(s): x\n"),
    ("unknown mode", CHAIN, ["list"], 1, "",
     "qh_devkits: unknown output mode: list\n"),
    ("unknown devkit reported before the mode", CHAIN, ["list", "x"], 1, "",
     "No such devkit(s): x\n"),
    ("no arguments", CHAIN, [], 1, "", USAGE),
    ("hidden entries, plain files and unreadable depends", ODD, ["deps"], 0,
     "filekit:\nk:\nm: none\n", ""),
    ("a hidden entry is no devkit", ODD, ["deps", ".hidden"], 1, "",
     "No such devkit(s): .hidden\n"),
    ("none is never printed when it is no devkit", ODD, ["expand", "m"], 0, "m\n", ""),
    ("no devkit directory", None, ["deps"], 0, "", ""),
    ("no devkit directory, a name", None, ["expand", "a"], 1, "",
     "No such devkit(s): a\n"),
]


def mount(*args):
    subprocess.run(["mount", *args], check=True)


def build_root(root):
    mount("-t", "tmpfs", "qh-devkits-root", root)
    for d in ("usr", "lib", "lib32", "lib64", "libx32", "bin", "sbin", "etc"):
        host = "/" + d
        here = os.path.join(root, d)
        if os.path.islink(host):
            os.symlink(os.readlink(host), here)
        elif os.path.isdir(host):
            os.mkdir(here)
            mount("--bind", host, here)
            mount("-o", "remount,bind,ro", here)
    # The process file system, for run-time libraries that read it.
    os.mkdir(os.path.join(root, "proc"))
    mount("--bind", "/proc", os.path.join(root, "proc"))
    os.makedirs(os.path.join(root, "prog"))
    shutil.copy(PROG, os.path.join(root, "prog", "qh_devkits"))


def make_devkits(root, kits, make):
    base = os.path.join(root, "quillhaven")
    shutil.rmtree(base, ignore_errors=True)
    if kits is None:
        return
    kitdir = os.path.join(base, "devkits")
    os.makedirs(kitdir)
    for name, depends in make(kits):
        path = os.path.join(kitdir, name)
        if depends == "FILE":
            open(path, "w").close()
            continue
        os.mkdir(path)
        if depends == "DIR":
            os.mkdir(os.path.join(path, "depends"))
        elif depends is not None:
            with open(os.path.join(path, "depends"), "w") as f:
                f.write(depends)


def creation_order(root):
    """How to create entries so the directory lists them in a given order:
    the file system lists either in creation order or in reverse."""
    probe = os.path.join(root, "probe")
    os.mkdir(probe)
    for n in ("x1", "x2", "x3"):
        os.mkdir(os.path.join(probe, n))
    listed = os.listdir(probe)
    shutil.rmtree(probe)
    if listed == ["x1", "x2", "x3"]:
        return lambda kits: kits
    if listed == ["x3", "x2", "x1"]:
        return lambda kits: list(reversed(kits))
    return None


def inside():
    root = tempfile.mkdtemp(prefix="qh-devkits-")
    try:
        build_root(root)
        make = creation_order(root)
        if make is None:
            print("SKIP: the test file system lists entries in no usable order")
            return SKIP
        failures = []
        for name, kits, words, rc, out, err in CASES:
            make_devkits(root, kits, make)
            listed = os.listdir(os.path.join(root, "quillhaven", "devkits")) if kits else []
            if kits and listed != [k for k, _ in kits]:
                failures.append(f"{name}: directory lists {listed}")
                continue
            cmd = ([EMU] if EMU else []) + [IN_ROOT] + words
            p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"},
                               preexec_fn=lambda: (os.chroot(root), os.chdir("/")),
                               timeout=60)
            got = (p.returncode, p.stdout.decode(), p.stderr.decode())
            if got != (rc, out, err):
                failures.append(f"{name}: got {got}, want {(rc, out, err)}")
        for f in failures:
            print("FAIL", f)
        print(f"{len(CASES) - len(failures)} of {len(CASES)} cases pass")
        return 1 if failures else 0
    finally:
        subprocess.run(["umount", "-R", root])
        os.rmdir(root)


def main():
    if INSIDE:
        sys.exit(inside())
    p = subprocess.run(["unshare", "--mount", "--propagation", "private",
                        sys.executable, __file__, PROG, EMU or "", "--inside"])
    sys.exit(p.returncode)


main()
