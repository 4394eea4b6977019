#!/usr/bin/env python3
"""test, run as a shell script runs it: each case gives the words and the
exit status and exact message; file operators run against a small tree of
files made for the purpose, and -t against a pseudo-terminal."""
import os
import pty
import socket
import subprocess
import sys
import tempfile

PROG = sys.argv[1]
EMU = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
P = PROG
INT = "integer expression expected\n"

failures = []


def run(words, cwd, stdin=None):
    cmd = ([EMU] if EMU else []) + [PROG] + words
    p = subprocess.run(cmd, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env={"LC_ALL": "C"}, timeout=30)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


# words, status, message (after the program name and ": ").
EXPRESSIONS = [
    ([], 1, None), ([""], 1, None), (["x"], 0, None), (["-n"], 0, None),
    (["!", "x"], 1, None), (["!", ""], 0, None), (["!", "!", "x"], 0, None),
    (["!"], 0, None),
    (["-n", ""], 1, None), (["-z", ""], 0, None), (["-z", "a"], 1, None),
    (["a", "=", "a"], 0, None), (["a", "!=", "a"], 1, None), (["a", "=", "b"], 1, None),
    (["1", "-eq", "01"], 0, None), ([" 5 ", "-gt", "4"], 0, None),
    (["-3", "-lt", "+2"], 0, None), (["3", "-le", "3"], 0, None),
    (["3", "-ge", "4"], 1, None), (["3", "-ne", "4"], 0, None),
    (["9223372036854775807", "-gt", "-9223372036854775808"], 0, None),
    (["-9223372036854775808", "-lt", "0"], 0, None),
    (["0009223372036854775807", "-eq", "9223372036854775807"], 0, None),
    # Past the 64-bit range is an error, never a wrapped value.
    (["9223372036854775808", "-lt", "0"], 2, "before -lt: integer out of range\n"),
    (["0", "-gt", "-9223372036854775809"], 2, "after -gt: integer out of range\n"),
    (["18446744073709551616", "-eq", "0"], 2, "before -eq: integer out of range\n"),
    (["99999999999999999999x", "-eq", "0"], 2, "before -eq: " + INT),
    (["-t", "99999999999999999999"], 2, "after -t: integer out of range\n"),
    (["a", "-eq", "1"], 2, "before -eq: " + INT),
    (["1", "-lt", "x"], 2, "after -lt: " + INT),
    (["1", "-eq", ""], 2, "after -eq: " + INT),
    (["- 1", "-eq", "1"], 2, "before -eq: " + INT),
    (["-l", "abc", "-eq", "3"], 0, None), (["3", "-eq", "-l", "abc"], 0, None),
    (["-l", "ab", "-gt", "-l", "a"], 0, None),
    (["-l", "abc", "=", "3"], 0, None),
    (["a", "=", "a", "-o", "b", "=", "c"], 0, None),
    (["a", "=", "b", "-a", "x"], 1, None), (["x", "-a", ""], 1, None),
    (["", "-o", "x"], 0, None),
    (["(", "a", "=", "b", ")"], 1, None), (["(", "x", ")"], 0, None),
    (["(", "", ")"], 1, None), (["(", "!", "x", ")"], 1, None),
    (["(", "a", "=", "b"], 2, "')' expected\n"),
    (["(", "a"], 2, "argument expected\n"),
    (["(", "a", "=", "a", ")", "-a", "(", "b", ")"], 0, None),
    (["(", "x", "y", ")", "-a", "z"], 2, "argument expected\n"),
    (["(", "a", "=", "b", "c", ")"], 2, "')' expected, found c\n"),
    (["a", "b", "c", "d", "e"], 2, "too many arguments\n"),
    (["a", "b"], 2, "argument expected\n"),
    (["-q", "x"], 2, "-q: unary operator expected\n"),
    (["a", "b", "c"], 2, "b: binary operator expected\n"),
    (["x", "-a"], 2, "argument expected\n"),
    (["!", "!", "!"], 0, None),
    (["-e", "/nonexistent", "-o", "-d", "/"], 0, None),
    (["a", "-xx", "b", "-a", "c"], 2, "too many arguments\n"),
    (["-l", "ab", "-nt", "x"], 2, "-nt does not accept -l\n"),
    (["f1", "-ot", "-l", "ab"], 2, "-ot does not accept -l\n"),
    (["-t", "12345678901"], 1, None), (["-t", "x"], 2, "after -t: " + INT),
    (["-t"], 0, None), (["-f", "-e", "x", "-o", "x"], 2, "too many arguments\n"),
]

# words, status: file operators over the tree made in make_tree.
FILES = [
    (["-e", "f1"], 0), (["-a", "f1"], 0), (["-e", "missing"], 1),
    (["-f", "f1"], 0), (["-f", "dir"], 1), (["-d", "dir"], 0), (["-d", "f1"], 1),
    (["-s", "f1"], 0), (["-s", "empty"], 1), (["-p", "fifo"], 0), (["-p", "f1"], 1),
    (["-S", "sock"], 0), (["-c", "/dev/null"], 0), (["-b", "/dev/null"], 1),
    (["-h", "link"], 0), (["-L", "link"], 0), (["-L", "f1"], 1), (["-L", ""], 1),
    (["-e", "dangling"], 1), (["-h", "dangling"], 0),
    (["-u", "setuid"], 0), (["-u", "f1"], 1), (["-g", "setgid"], 0),
    (["-k", "sticky"], 0), (["-k", "dir"], 1),
    (["-O", "f1"], 0), (["-O", "other"], 1), (["-G", "f1"], 0), (["-G", "other"], 1),
    (["-r", "f1"], 0), (["-w", "f1"], 0), (["-x", "f1"], 1), (["-x", "exe"], 0),
    (["-x", "missing"], 1),
    (["f2", "-nt", "f1"], 0), (["f1", "-nt", "f2"], 1), (["f1", "-nt", "missing"], 0),
    (["missing", "-ot", "f1"], 0), (["f1", "-ot", "f2"], 0),
    (["missing", "-nt", "missing2"], 1), (["missing", "-ot", "missing2"], 1),
    (["f1", "-ef", "hard"], 0), (["f1", "-ef", "f2"], 1), (["f1", "-ef", "missing"], 1),
    (["link", "-ef", "f1"], 0),
    (["!", "-e", "missing", "-a", "-f", "f1"], 0),
]


def make_tree(root):
    def path(n):
        return os.path.join(root, n)

    for name, text in (("f1", "one"), ("f2", "two"), ("empty", ""), ("exe", "#!"),
                       ("setuid", ""), ("setgid", ""), ("other", "")):
        with open(path(name), "w") as f:
            f.write(text)
    os.utime(path("f1"), (1_000_000_000, 1_000_000_000))
    os.utime(path("f2"), (1_000_000_100, 1_000_000_100))
    os.chmod(path("f1"), 0o644)
    os.chmod(path("exe"), 0o755)
    os.chmod(path("setuid"), 0o4644)
    os.chmod(path("setgid"), 0o2644)
    os.chown(path("other"), 12345, 54321)
    os.mkdir(path("dir"))
    os.mkdir(path("sticky"))
    os.chmod(path("sticky"), 0o1777)
    os.mkfifo(path("fifo"))
    os.symlink("f1", path("link"))
    os.symlink("nowhere", path("dangling"))
    os.link(path("f1"), path("hard"))
    s = socket.socket(socket.AF_UNIX)
    s.bind(path("sock"))
    s.close()


def check(words, rc, want_rc, err, want_msg):
    want_err = "" if want_msg is None else f"{P}: {want_msg}"
    if rc != want_rc or err != want_err:
        failures.append(f"{words}: status {rc} (want {want_rc}), stderr {err!r} "
                        f"(want {want_err!r})")


def terminal_cases(root):
    """-t asks whether a descriptor is a terminal: true on a pty, false on
    a plain file and on a closed descriptor."""
    master, slave = pty.openpty()
    try:
        rc, _, err = run(["-t", "0"], root, stdin=slave)
        check(["-t", "0 (pty)"], rc, 0, err, None)
        rc, _, err = run(["-t", " 0 "], root, stdin=slave)
        check(["-t", "' 0 ' (pty)"], rc, 0, err, None)
    finally:
        os.close(slave)
        os.close(master)
    with open(os.path.join(root, "f1")) as f:
        rc, _, err = run(["-t", "0"], root, stdin=f)
        check(["-t", "0 (file)"], rc, 1, err, None)
    rc, _, err = run(["-t", "7"], root, stdin=subprocess.DEVNULL)
    check(["-t", "7 (closed)"], rc, 1, err, None)


def effective_ids_case(root):
    """-r/-w/-x judge by the effective ids: a set-user-ID copy of the
    program owned by another user sees that user's rights."""
    if EMU:
        print("SKIP set-user-ID case: qemu-user runs the program with the "
              "caller's ids, so a set-user-ID copy cannot be exercised")
        return
    with open(PROG, "rb") as src:
        image = src.read()
    if b"__asan_init" in image:
        print("SKIP set-user-ID case: a sanitizer build's run time cannot "
              "start as a set-user-ID program")
        return
    copy = os.path.join(root, "test-suid")
    with open(copy, "wb") as dst:
        dst.write(image)
    os.chown(copy, 12345, 54321)
    os.chmod(copy, 0o4755)
    secret = os.path.join(root, "secret")
    with open(secret, "w") as f:
        f.write("")
    os.chmod(secret, 0o600)  # root may read it; user 12345 may not
    os.chmod(root, 0o755)

    def as_nobody():
        os.setgid(65534)
        os.setuid(65534)

    for target, want in ((secret, 1), (os.path.join(root, "f1"), 0)):
        p = subprocess.run([copy, "-r", target], preexec_fn=as_nobody,
                           stderr=subprocess.PIPE)
        if p.returncode != want:
            failures.append(f"set-user-ID -r {target}: {p.returncode}, want {want}, "
                            f"stderr {p.stderr.decode()!r}")


def main():
    with tempfile.TemporaryDirectory(prefix="test-test-") as root:
        make_tree(root)
        for words, want_rc, msg in EXPRESSIONS:
            rc, out, err = run(words, root)
            check(words, rc, want_rc, err, msg)
            if out:
                failures.append(f"{words}: wrote {out!r}")
        for words, want_rc in FILES:
            rc, out, err = run(words, root)
            check(words, rc, want_rc, err, None)
        terminal_cases(root)
        effective_ids_case(root)
    for f in failures:
        print("FAIL", f)
    print(f"{len(EXPRESSIONS) + len(FILES)} expressions, {len(failures)} failures")
    sys.exit(1 if failures else 0)


main()
