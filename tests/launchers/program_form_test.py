#!/usr/bin/env python3
"""The delivered form of the launchers: ferrywell is a static executable
(it serves as an interpreter inside roots without shared libraries); every
other launcher needs the C library alone."""
import os
import subprocess
import sys

DYNAMIC = ("qh_alien", "userchroot", "qh_tool_wrapper", "ldwrap",
           "tallyman_select")


def readelf(*args):
    return subprocess.run(["llvm-readelf", *args], check=True,
                          capture_output=True, text=True).stdout


def needed(path):
    return sorted(line[line.index("[") + 1:line.rindex("]")]
                  for line in readelf("-d", path).splitlines()
                  if "(NEEDED)" in line)


def has_interpreter(path):
    return any(line.split()[:1] == ["INTERP"]
               for line in readelf("-l", "--wide", path).splitlines())


def main():
    bindir = sys.argv[1]
    checks = []
    fw = os.path.join(bindir, "ferrywell")
    checks.append(("ferrywell has no interpreter", has_interpreter(fw),
                   False))
    checks.append(("ferrywell needs no library", needed(fw), []))
    for name in DYNAMIC:
        path = os.path.join(bindir, name)
        libc = [n for n in needed(path) if n.startswith("libc.so")]
        checks.append((f"{name} needs the C library alone", needed(path),
                       libc if len(libc) == 1 else ["libc.so.*"]))
    failed = 0
    for what, got, want in checks:
        ok = got == want
        failed += not ok
        print(("ok   " if ok else "FAIL ") + what
              + ("" if ok else f": got {got!r}, want {want!r}"))
    print(f"{len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
