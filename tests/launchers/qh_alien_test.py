#!/usr/bin/env python3
"""qh_alien, run in the private test root with the recording program as the
host loader: each case gives the launcher's words and environment and the
vector the loader must get, or the failure."""
import qhrig

LOADER = "/quillhaven/host_shared/lib/ld.so"
HEAD = [LOADER, "--library-path", "/quillhaven/host_shared/lib/"]
LIBS = ["-L/usr/local/lib", "-L/lib", "-L/usr/lib"]
LD = ["qh_alien", "/usr/bin/ld", "-o", "out", "a.o"]

# name, words, environment, expectations (see qhrig.check_run)
CASES = [
    ("linker gets the library path and the library options", LD,
     {"LD_LIBRARY_PATH": "/x"},
     dict(argv=HEAD + ["/usr/bin/ld", "-rpath-link", "/x", "-o", "out",
                       "a.o"] + LIBS, exe=LOADER)),
    ("both linker path variables, LD_LIBRARY_PATH first", LD,
     {"LD_RUN_PATH": "/r", "LD_LIBRARY_PATH": "/x"},
     dict(argv=HEAD + ["/usr/bin/ld", "-rpath-link", "/x", "-rpath-link",
                       "/r", "-o", "out", "a.o"] + LIBS)),
    ("an empty linker path is still passed", LD, {"LD_RUN_PATH": ""},
     dict(argv=HEAD + ["/usr/bin/ld", "-rpath-link", "", "-o", "out",
                       "a.o"] + LIBS)),
    ("an -rpath-link argument suppresses the paths",
     LD + ["-rpath-link=/y"], {"LD_LIBRARY_PATH": "/x"},
     dict(argv=HEAD + ["/usr/bin/ld", "-o", "out", "a.o", "-rpath-link=/y"]
          + LIBS)),
    ("an -rpath argument suppresses the paths",
     ["qh_alien", "/usr/bin/ld", "-rpath", "/r"], {"LD_RUN_PATH": "/x"},
     dict(argv=HEAD + ["/usr/bin/ld", "-rpath", "/r"] + LIBS)),
    ("a name ending in ld is a linker", ["qh_alien", "/usr/bin/i386-linux-ld"],
     {}, dict(argv=HEAD + ["/usr/bin/i386-linux-ld"] + LIBS)),
    ("a bare ld is a linker", ["qh_alien", "ld"], {},
     dict(argv=HEAD + ["ld"] + LIBS)),
    ("ldd is not a linker", ["qh_alien", "/usr/bin/ldd", "x"],
     {"LD_LIBRARY_PATH": "/x"}, dict(argv=HEAD + ["/usr/bin/ldd", "x"])),
    ("a one-character name is not a linker", ["qh_alien", "/bin/d"], {},
     dict(argv=HEAD + ["/bin/d"])),
    ("a directory-only path is not a linker", ["qh_alien", "/usr/ld/"], {},
     dict(argv=HEAD + ["/usr/ld/"])),
    ("other programs get their arguments alone",
     ["qh_alien", "/usr/bin/cc", "-c", "x.c"], {"LD_LIBRARY_PATH": "/x"},
     dict(argv=HEAD + ["/usr/bin/cc", "-c", "x.c"])),
    ("the library-path variable replaces the default",
     ["qh_alien", "/usr/bin/cc"], {"QHALIEN_LIBRARY_PATH": "/my/lib"},
     dict(argv=[LOADER, "--library-path", "/my/lib", "/usr/bin/cc"])),
    ("an empty library-path variable is passed unchanged",
     ["qh_alien", "/usr/bin/cc"], {"QHALIEN_LIBRARY_PATH": ""},
     dict(argv=[LOADER, "--library-path", "", "/usr/bin/cc"])),
    ("no program: usage, nothing started", ["qh_alien"], {},
     dict(rc=245, argv=None, stderr="Usage: qh_alien PROGRAM [ARG ...]\n")),
    ("empty argument vector: usage", [], {},
     dict(rc=245, argv=None, stderr="Usage: qh_alien PROGRAM [ARG ...]\n")),
]


def check_case(rig, words, env, want):
    rig.reset()
    rig.install_recorder(LOADER)
    return qhrig.check_run(rig, rig.launcher("qh_alien"), words, env, want)


def check_no_loader(rig):
    """A loader that cannot be executed: the message names the program."""
    rig.reset()
    return qhrig.check_run(
        rig, rig.launcher("qh_alien"), ["qh_alien", "/usr/bin/cc", "-c"], {},
        dict(rc=245, argv=None, stderr="qh_alien (running /usr/bin/cc): "
             "No such file or directory\n"))


def check_loader_not_executable(rig):
    rig.reset()
    rig.write(LOADER, "not a program", mode=0o644)
    return qhrig.check_run(
        rig, rig.launcher("qh_alien"), ["qh_alien", "/usr/bin/ld"], {},
        dict(rc=245, argv=None, stderr="qh_alien (running /usr/bin/ld): "
             "Permission denied\n"))


def body(rig, table):
    for name, words, env, want in CASES:
        table.case(name, check_case, rig, words, env, want)
    table.case("missing loader", check_no_loader, rig)
    table.case("loader that is not executable", check_loader_not_executable,
               rig)


if __name__ == "__main__":
    qhrig.main(body)
