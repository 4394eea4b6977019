#!/usr/bin/env python3
"""install, run as a user runs it: each case gives files, words and
environment, and the status, exact messages, and the files, modes, owners,
times, backups and strip calls it must leave.  A recording stand-in replaces
strip.  The out-of-space case runs in a private mount namespace."""
import os
import signal
import stat
import subprocess
import sys
import tempfile

PROG = sys.argv[1]
EMU = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
INSIDE_NAMESPACE = len(sys.argv) > 3 and sys.argv[3] == "--inside"
P = PROG  # the invocation name every message starts with
TRY = f"Try `{P} --help' for more information.\n"

STRIP = """#!/bin/sh
printf '%s\\n' "$0" "$@" > "$STRIP_RECORD"
# Stripping rewrites the file, which moves its times.
for last; do :; done
echo stripped >> "$last"
exit "${STRIP_STATUS:-0}"
"""

failures = []


def run(args, cwd, env=None, stdout=subprocess.PIPE, preexec=None):
    cmd = ([EMU] if EMU else []) + [PROG] + args
    full_env = {"PATH": os.path.join(cwd, ".bin") + ":/usr/bin:/bin",
                "LC_ALL": "C", "STRIP_RECORD": os.path.join(cwd, ".strip")}
    full_env.update(env or {})
    full_env = {k: v for k, v in full_env.items() if v is not None}
    p = subprocess.run(cmd, cwd=cwd, env=full_env, stdout=stdout,
                       stderr=subprocess.PIPE, preexec_fn=preexec, timeout=60)
    return p.returncode, (p.stdout or b"").decode(), p.stderr.decode()


def make_tree(root, files):
    """files: name -> text (file), None (directory), ("link", target),
    ("mtime", text, seconds) for a file with a set modification time."""
    for name, spec in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if spec is None:
            os.makedirs(path, exist_ok=True)
        elif isinstance(spec, tuple) and spec[0] == "link":
            os.symlink(spec[1], path)
        elif isinstance(spec, tuple) and spec[0] == "mtime":
            with open(path, "w") as f:
                f.write(spec[1])
            os.utime(path, ns=(spec[2], spec[2]))
        else:
            with open(path, "w") as f:
                f.write(spec)


def check_file(root, name, want, problems):
    """want: dict of mode, uid, gid, text, type ('dir', 'file', 'link'),
    mtime_ns, mtime_ns_not, absent."""
    path = os.path.join(root, name)
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        if not want.get("absent"):
            problems.append(f"{name}: missing")
        return
    if want.get("absent"):
        problems.append(f"{name}: should not exist")
        return
    kinds = {"dir": stat.S_ISDIR, "file": stat.S_ISREG, "link": stat.S_ISLNK}
    kind = want.get("type", "file")
    if not kinds[kind](st.st_mode):
        problems.append(f"{name}: not a {kind}")
    for key, value in (("mode", stat.S_IMODE(st.st_mode)), ("uid", st.st_uid),
                       ("gid", st.st_gid), ("mtime_ns", st.st_mtime_ns)):
        if key in want and want[key] != value:
            shown = oct(value) if key == "mode" else value
            problems.append(f"{name}: {key} {shown}, want "
                            f"{oct(want[key]) if key == 'mode' else want[key]}")
    if "mtime_ns_not" in want and st.st_mtime_ns == want["mtime_ns_not"]:
        problems.append(f"{name}: kept the time {st.st_mtime_ns}")
    if "text" in want:
        with open(path) as f:
            text = f.read()
        if text != want["text"]:
            problems.append(f"{name}: text {text!r}, want {want['text']!r}")


MTIME = 1_000_000_000_123_456_000  # a time with microseconds
NO_DIR = ("installing multiple files, but last argument, `c' "
          "is not a directory\n")
LONG = "n" * 252  # a ".~1~" suffix would pass the 255-byte name limit
FULL = "f" * 255  # at the limit: not even "~" fits
METHODS = ("Valid arguments are:\n  - `none', `off'\n  - `simple', `never'\n"
           "  - `existing', `nil'\n  - `numbered', `t'\n")

# name, files, words, environment, expectations: rc, stderr, stdout (exact
# texts), files (name -> check_file wants), strip (the stand-in's vector).
CASES = [
    ("plain copy is 0755 and owned by the caller", {"a": "A"}, ["a", "b"], {},
     dict(rc=0, stderr="", files={"b": dict(mode=0o755, uid=0, gid=0, text="A")})),
    ("octal mode", {"a": "A"}, ["-m", "644", "a", "b"], {},
     dict(rc=0, files={"b": dict(mode=0o644)})),
    ("symbolic mode applies to 0", {"a": "A"}, ["-m", "u+x", "a", "b"], {},
     dict(rc=0, files={"b": dict(mode=0o100)})),
    ("set-id bits survive the change of owner", {"a": "A"},
     ["-m", "6755", "-o", "12345", "-g", "54321", "a", "b"], {},
     dict(rc=0, files={"b": dict(mode=0o6755, uid=12345, gid=54321)})),
    ("long options", {"a": "A"}, ["--mode=600", "--owner=0x10", "--group=010",
                                  "a", "b"], {},
     dict(rc=0, files={"b": dict(mode=0o600, uid=16, gid=8)})),
    ("into an existing directory", {"a": "A", "dir": None}, ["a", "dir/"], {},
     dict(rc=0, files={"dir/a": dict(text="A", mode=0o755)})),
    ("several files into a directory", {"a": "A", "s/b": "B", "out": None},
     ["-c", "a", "s/b", "out"], {},
     dict(rc=0, files={"out/a": dict(text="A"), "out/b": dict(text="B")})),
    ("the same name twice into a directory: the second would overwrite the first",
     {"a": "A", "s/a": "S", "out": None}, ["a", "s/a", "out"], {},
     dict(rc=1, stderr=f"{P}: will not overwrite just-created `out/a' with `s/a'\n",
          files={"out/a": dict(text="A")})),
    ("several files, last not a directory", {"a": "A", "b": "B", "c": "C"},
     ["a", "b", "c"], {},
     dict(rc=1, stderr=f"{P}: {NO_DIR}{TRY}", files={"c": dict(text="C")})),
    ("a directory source fails but the others are installed",
     {"a": "A", "d": None, "out": None}, ["d", "a", "out"], {},
     dict(rc=1, stderr=f"{P}: `d' is a directory\n",
          files={"out/a": dict(text="A"), "out/d": dict(absent=True)})),
    ("directories with parents", {}, ["-d", "x/y/z", "w"], {},
     dict(rc=0, files={n: dict(type="dir", mode=0o755)
                       for n in ("x", "x/y", "x/y/z", "w")})),
    # X is search permission for directories, nothing for files.
    ("directories with a conditional execute bit", {"e": None},
     ["-d", "-m", "a+rX", "n/m", "e"], {},
     dict(rc=0, files={n: dict(type="dir", mode=0o555) for n in ("n", "n/m", "e")})),
    ("a file with a conditional execute bit", {"a": "A"}, ["-m", "a+rX,u+w", "a", "b"], {},
     dict(rc=0, files={"b": dict(mode=0o644)})),
    ("existing directory gets mode and owner", {"e": None},
     ["-d", "-m", "700", "-o", "12345", "-g", "54321", "e"], {},
     dict(rc=0, files={"e": dict(type="dir", mode=0o700, uid=12345, gid=54321)})),
    ("directory mode with a file in the way", {"f": ""}, ["-d", "f/sub", "ok"], {},
     dict(rc=1, stderr=f"{P}: `f' exists but is not a directory\n",
          files={"ok": dict(type="dir")})),
    ("verbose directories", {}, ["-v", "-d", "p/q"], {},
     dict(rc=0, stderr=f"{P}: creating directory `p'\n"
          f"{P}: creating directory `p/q'\n")),
    ("leading directories", {"a": "A"}, ["-D", "-o", "12345", "a", "x/y/b"], {},
     dict(rc=0, files={"x": dict(type="dir", mode=0o755, uid=12345),
                       "x/y": dict(type="dir", mode=0o755, uid=12345),
                       "x/y/b": dict(text="A", uid=12345)})),
    ("strip with a directory", {}, ["-s", "-d", "x"], {},
     dict(rc=1, stderr=f"{P}: the strip option may not be used when "
          "installing a directory\n", files={"x": dict(absent=True)})),
    ("simple backup", {"a": "new", "b": "old"}, ["-b", "a", "b"], {},
     dict(rc=0, files={"b": dict(text="new"), "b~": dict(text="old")})),
    ("backup suffix option", {"a": "new", "b": "old"},
     ["-b", "--suffix=.old", "a", "b"], {},
     dict(rc=0, files={"b.old": dict(text="old"), "b~": dict(absent=True)})),
    ("backup suffix from the environment, -S wins over it", {"a": "n", "b": "o"},
     ["-S", ".s", "a", "b"], {"SIMPLE_BACKUP_SUFFIX": ".env"},
     dict(rc=0, files={"b.s": dict(text="o"), "b.env": dict(absent=True)})),
    ("backup suffix from the environment", {"a": "n", "b": "o"},
     ["-b", "a", "b"], {"SIMPLE_BACKUP_SUFFIX": ".env"},
     dict(rc=0, files={"b.env": dict(text="o")})),
    ("numbered backups from VERSION_CONTROL",
     {"a": "new", "b": "old", "b.~1~": "older"}, ["-b", "a", "b"],
     {"VERSION_CONTROL": "numbered"},
     dict(rc=0, files={"b.~2~": dict(text="old"), "b.~1~": dict(text="older")})),
    ("existing method without numbered backups is simple",
     {"a": "new", "b": "old"}, ["--backup=existing", "a", "b"], {},
     dict(rc=0, files={"b~": dict(text="old")})),
    # A name with no room left for a backup suffix: a numbered backup (or a
    # name cut short to fit) could replace an earlier backup or another
    # file, so nothing is installed.
    ("numbered backup without room for the number", {"a": "new", LONG: "old", LONG + "~": "older"},
     ["--backup=numbered", "a", LONG], {},
     dict(rc=1, stderr=f"{P}: cannot backup `{LONG}': File name too long\n",
          files={LONG: dict(text="old"), LONG + "~": dict(text="older")})),
    ("simple backup of a name at the length limit",
     {"a": "new", FULL: "old", FULL[:-1] + "~": "another file"}, ["-b", "a", FULL], {},
     dict(rc=1, stderr=f"{P}: cannot backup `{FULL}': File name too long\n",
          files={FULL: dict(text="old"), FULL[:-1] + "~": dict(text="another file")})),
    ("a suffix without room falls back to the simple '~'", {"a": "new", LONG: "old"},
     ["-b", "-S", ".orig", "a", LONG], {},
     dict(rc=0, files={LONG: dict(text="new"), LONG + "~": dict(text="old")})),
    ("backup method none makes none", {"a": "new", "b": "old"},
     ["--backup=none", "a", "b"], {},
     dict(rc=0, files={"b": dict(text="new"), "b~": dict(absent=True)})),
    ("obsolete -V warns and acts as --backup", {"a": "new", "b": "old"},
     ["-V", "t", "a", "b"], {},
     dict(rc=0, stderr=f"{P}: warning: --version-control (-V) is obsolete;  "
          "support for it\nwill be removed in some future release.  "
          "Use --backup=t instead.\n", files={"b.~1~": dict(text="old")})),
    ("ambiguous backup method", {"a": "A"}, ["--backup=n", "a", "b"], {},
     dict(rc=1, stderr=f"{P}: ambiguous argument `n' for `backup type'\n"
          f"{METHODS}{TRY}")),
    ("invalid VERSION_CONTROL", {"a": "A"}, ["-b", "a", "b"],
     {"VERSION_CONTROL": "bogus"},
     dict(rc=1, stderr=f"{P}: invalid argument `bogus' for `$VERSION_CONTROL'\n"
          f"{METHODS}{TRY}")),
    ("numeric owner", {"a": "A"}, ["-o", "12345", "a", "b"], {},
     dict(rc=0, files={"b": dict(uid=12345)})),
    ("owner by name", {"a": "A"}, ["-o", "root", "-g", "root", "a", "b"], {},
     dict(rc=0, files={"b": dict(uid=0, gid=0)})),
    ("unknown user", {"a": "A"}, ["-o", "nosuchuser", "a", "b"], {},
     dict(rc=1, stderr=f"{P}: invalid user `nosuchuser'\n",
          files={"b": dict(absent=True)})),
    ("negative user", {"a": "A"}, ["-o", "-5", "a", "b"], {},
     dict(rc=1, stderr=f"{P}: invalid user `-5'\n")),
    ("unknown group", {"a": "A"}, ["-g", "nosuchgroup", "a", "b"], {},
     dict(rc=1, stderr=f"{P}: invalid group `nosuchgroup'\n")),
    ("invalid mode", {"a": "A"}, ["-m", "99", "a", "b"], {},
     dict(rc=1, stderr=f"{P}: invalid mode `99'\n", files={"b": dict(absent=True)})),
    ("one operand", {"a": "A"}, ["a"], {},
     dict(rc=1, stderr=f"{P}: too few arguments\n{TRY}")),
    ("no operand", {}, [], {},
     dict(rc=1, stderr=f"{P}: too few arguments\n{TRY}")),
    ("same file", {"a": "A"}, ["a", "./a"], {},
     dict(rc=1, stderr=f"{P}: `a' and `./a' are the same file\n",
          files={"a": dict(text="A")})),
    ("missing source", {}, ["nothere", "b"], {},
     dict(rc=1, stderr=f"{P}: cannot stat `nothere': No such file or directory\n")),
    ("odd names are quoted", {"it's\n": "A"}, ["it's\n", "dir"], {},
     dict(rc=0, files={"dir": dict(text="A")})),
    ("verbose copy with backup", {"a": "A", "b": "B"}, ["-v", "-b", "a", "b"], {},
     dict(rc=0, stdout="`a' -> `b' (backup: `b~')\n")),
    ("strip runs the stand-in with its two options", {"a": "A"},
     ["-s", "a", "b"], {},
     dict(rc=0, strip=["strip", "--remove-section=.comment",
                       "--remove-section=.note", "b"],
          files={"b": dict(text="Astripped\n", mode=0o755)})),
    ("strip never sees a name as an option", {"a": "A"},
     ["-s", "--", "a", "-b"], {},
     dict(rc=0, strip=["strip", "--remove-section=.comment",
                       "--remove-section=.note", "./-b"])),
    ("strip failing is fatal", {"a": "A"}, ["-s", "a", "b"],
     {"STRIP_STATUS": "3"}, dict(rc=1, stderr=f"{P}: strip failed\n")),
    ("strip missing is fatal", {"a": "A"}, ["-s", "a", "b"],
     {"PATH": "/nonexistent"},
     dict(rc=1, stderr=f"{P}: cannot run strip: No such file or directory\n"
          f"{P}: strip failed\n")),
    ("times are kept, even after strip", {"a": ("mtime", "A", MTIME)},
     ["-p", "-s", "a", "b"], {},
     dict(rc=0, files={"b": dict(mtime_ns=MTIME)})),
    ("without -p the copy has a new time", {"a": ("mtime", "A", MTIME)},
     ["a", "b"], {}, dict(rc=0, files={"b": dict(mtime_ns_not=MTIME)})),
    ("over a dangling symbolic link: the link is replaced, not followed",
     {"a": "A", "l": ("link", "planted")}, ["a", "l"], {},
     dict(rc=0, files={"l": dict(text="A", mode=0o755),
                       "planted": dict(absent=True)})),
    ("over a symbolic link with a backup", {"a": "A", "t": "T", "l": ("link", "t")},
     ["-b", "a", "l"], {},
     dict(rc=0, files={"l": dict(text="A"), "l~": dict(type="link"),
                       "t": dict(text="T")})),
]


def run_case(name, files, words, env, want):
    with tempfile.TemporaryDirectory(prefix="install-test-") as root:
        os.makedirs(os.path.join(root, ".bin"))
        strip = os.path.join(root, ".bin", "strip")
        with open(strip, "w") as f:
            f.write(STRIP)
        os.chmod(strip, 0o755)
        make_tree(root, files)
        rc, out, err = run(words, root, env)
        problems = []
        if rc != want["rc"]:
            problems.append(f"status {rc}, want {want['rc']}")
        for key, got in (("stderr", err), ("stdout", out)):
            if key in want and got != want[key]:
                problems.append(f"{key} {got!r}\n   want {want[key]!r}")
        for fname, fwant in want.get("files", {}).items():
            check_file(root, fname, fwant, problems)
        if "strip" in want:
            record = os.path.join(root, ".strip")
            got = open(record).read().split("\n")[:-1] if os.path.exists(record) else None
            if got is None or [os.path.basename(got[0])] + got[1:] != want["strip"]:
                problems.append(f"strip vector {got}, want {want['strip']}")
        if problems:
            failures.append(f"{name}:\n  " + "\n  ".join(problems))


def closed_pipe_case():
    """Output to a pipe nobody reads fails at exit with the write error."""
    r, w = os.pipe()
    os.close(r)
    with tempfile.TemporaryDirectory() as root:
        cmd = ([EMU] if EMU else []) + [PROG, "--help"]
        p = subprocess.run(cmd, cwd=root, stdout=w, stderr=subprocess.PIPE,
                           env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"},
                           preexec_fn=lambda: signal.signal(signal.SIGPIPE,
                                                            signal.SIG_IGN))
    os.close(w)
    err = p.stderr.decode()
    want = f"{P}: write error: Broken pipe\n"
    if p.returncode != 1 or err != want:
        failures.append(f"closed pipe: status {p.returncode}, stderr {err!r}")


def help_and_version_case():
    with tempfile.TemporaryDirectory() as root:
        rc, out, err = run(["--help"], root)
        if rc != 0 or not out.startswith(
                f"Usage: {P} [OPTION]... SOURCE DEST           (1st format)\n"
                f"  or:  {P} [OPTION]... SOURCE... DIRECTORY   (2nd format)\n"
                f"  or:  {P} -d [OPTION]... DIRECTORY...       (3rd format)\n"):
            failures.append(f"--help: {rc} {out[:200]!r}")
        for value in ("none, off", "numbered, t", "existing, nil", "simple, never",
                      "VERSION_CONTROL"):
            if value not in out:
                failures.append(f"--help lacks {value!r}")
        rc, out, err = run(["--version"], root)
        if rc != 0 or not out.startswith("install (marrowkit) "):
            failures.append(f"--version: {rc} {out!r}")
        rc, out, err = run(["--bogus", "a", "b"], root)
        if rc != 1 or not err.endswith(TRY) or out:
            failures.append(f"unknown option: {rc} {err!r}")


def out_of_space_case():
    """A copy that runs out of space puts the backed-up destination back.
    Runs in a private mount namespace on a tiny file system."""
    with tempfile.TemporaryDirectory(prefix="install-full-") as root:
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tiny", root],
                       check=True)
        try:
            with open(os.path.join(root, "big"), "wb") as f:
                f.write(os.urandom(40 * 1024))
            with open(os.path.join(root, "dest"), "w") as f:
                f.write("precious")
            rc, out, err = run(["-b", "-v", "big", "dest"], root)
            problems = []
            if rc != 1:
                problems.append(f"status {rc}")
            want_err = f"{P}: writing `dest': No space left on device\n"
            if err != want_err:
                problems.append(f"stderr {err!r}, want {want_err!r}")
            if out != "`big' -> `dest' (backup: `dest~')\n`dest~' -> `dest' (unbackup)\n":
                problems.append(f"stdout {out!r}")
            check_file(root, "dest", dict(text="precious"), problems)
            check_file(root, "dest~", dict(absent=True), problems)
            if problems:
                failures.append("out of space:\n  " + "\n  ".join(problems))
        finally:
            subprocess.run(["umount", root])


def main():
    if INSIDE_NAMESPACE:
        out_of_space_case()
    else:
        for case in CASES:
            run_case(*case)
        closed_pipe_case()
        help_and_version_case()
        # The namespace keeps the small file system private to this test.
        cmd = ["unshare", "--mount", "--propagation", "private", sys.executable,
               __file__, PROG, EMU or "", "--inside"]
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if p.returncode != 0:
            failures.append("namespace cases:\n" + p.stdout.decode())
    for f in failures:
        print("FAIL", f)
    if not INSIDE_NAMESPACE:
        print(f"{len(CASES) + 4 - len(failures)} of {len(CASES) + 4} cases pass")
    sys.exit(1 if failures else 0)


main()
