#!/usr/bin/env python3
"""qh_tool_wrapper, ldwrap and tallyman_select, run in the private test root
with the recording program in the place of the loader, the linkers and the
tallyman tools: each case gives the words the selector is started with, its
environment and the programs present, and the program and vector it must
start, or its failure."""
import qhrig

LOADER = "/quillhaven/host_shared/lib/ld.so"
HEAD = [LOADER, "--library-path", "/quillhaven/host_shared/lib/"]
TM = "/quillhaven/tools/autotools/tallyman-%s/bin/%s"
LONG_DIR = "/deep/" + "/".join(["d" * 250] * 5)

# Each case: name, program (launcher name), where the launcher is installed
# (None: the launchers' directory), words, environment, programs present
# (the recording program is installed at each), expectations.
CASES = [
    ("tool wrapper runs the tool through the loader", "qh_tool_wrapper", None,
     ["/usr/bin/m4", "-P", "x"], {}, [LOADER],
     dict(argv=HEAD + ["/quillhaven/tools/alien_bin/m4", "-P", "x"],
          exe=LOADER)),
    ("tool wrapper ignores trailing slashes of its name", "qh_tool_wrapper",
     None, ["m4/"], {}, [LOADER],
     dict(argv=HEAD + ["/quillhaven/tools/alien_bin/m4"])),
    ("tool wrapper takes the tool directory from the environment",
     "qh_tool_wrapper", None, ["bison", "-y"],
     {"QHVN_ALIEN_TOOL_DIR": "/tools"}, [LOADER],
     dict(argv=HEAD + ["/tools/bison", "-y"])),
    ("tool wrapper uses an empty tool directory unchanged", "qh_tool_wrapper",
     None, ["bison"], {"QHVN_ALIEN_TOOL_DIR": ""}, [LOADER],
     dict(argv=HEAD + ["/bison"])),
    ("tool wrapper without a loader", "qh_tool_wrapper", None,
     ["/usr/bin/m4"], {}, [],
     dict(rc=1, stderr="qh_tool_wrapper (/quillhaven/tools/alien_bin/m4): "
          "No such file or directory\n")),
    ("tool wrapper without a name", "qh_tool_wrapper", None, [], {}, [LOADER],
     dict(rc=1, stderr="qh_tool_wrapper (no invocation name): Invalid "
          "argument\n")),
    ("ldwrap runs ld_orig beside itself with its own vector", "ldwrap",
     "/tools/bin/ld", ["ld", "-o", "x", "a.o"], {},
     ["/tools/bin/ld_orig", "/tools/bin/ld_fake_native"],
     dict(argv=["ld", "-o", "x", "a.o"], exe="/tools/bin/ld_orig")),
    ("ldwrap with the fake-native variable, even empty", "ldwrap",
     "/tools/bin/ld", ["/tools/bin/ld", "-r"], {"QHVN_LD_FAKE_NATIVE": ""},
     ["/tools/bin/ld_orig", "/tools/bin/ld_fake_native"],
     dict(argv=["/tools/bin/ld", "-r"], exe="/tools/bin/ld_fake_native")),
    ("ldwrap looks beside its executable, not its name", "ldwrap",
     "/tools/bin/ld", ["/usr/bin/ld"], {}, ["/tools/bin/ld_orig"],
     dict(argv=["/usr/bin/ld"], exe="/tools/bin/ld_orig")),
    ("ldwrap without the real linker", "ldwrap", "/tools/bin/ld", ["ld"], {},
     [], dict(rc=1, stderr="Error executing program '/tools/bin/ld_orig': "
              "No such file or directory\n")),
    ("ldwrap in a directory too long to name", "ldwrap", LONG_DIR + "/ld",
     ["ld"], {}, [LONG_DIR + "/ld_orig"],
     dict(rc=1, stderr="ldwrap: the path of /proc/self/exe is longer than "
          "1023 characters\n")),
    ("tallyman version from the name", "tallyman_select", None,
     ["tool-1.7", "a", "b"], {}, [TM % ("1.7", "tool-1.7")],
     dict(argv=[TM % ("1.7", "tool-1.7"), "a", "b"],
          exe=TM % ("1.7", "tool-1.7"))),
    ("tallyman default version", "tallyman_select", None, ["tool-1.10"], {},
     [TM % ("1.8", "tool-1.10")], dict(argv=[TM % ("1.8", "tool-1.10")])),
    ("tallyman default version from the environment", "tallyman_select",
     None, ["/usr/bin/tool-1.10"], {"QHVN_DEFAULT_TALLYMAN": "1.9"},
     [TM % ("1.9", "tool-1.10")], dict(argv=[TM % ("1.9", "tool-1.10")])),
    ("tallyman version text runs to the end of the name", "tallyman_select",
     None, ["tool-1.8-p2/", "x"], {}, [TM % ("1.8-p2", "tool-1.8-p2")],
     dict(argv=[TM % ("1.8-p2", "tool-1.8-p2"), "x"])),
    ("tallyman searches 1.4 first", "tallyman_select", None,
     ["tool-1.9-1.4"], {}, [TM % ("1.4", "tool-1.9-1.4")],
     dict(argv=[TM % ("1.4", "tool-1.9-1.4")])),
    ("tallyman tool that cannot be run", "tallyman_select", None,
     ["tool-1.7"], {}, [],
     dict(rc=1, stderr="tallyman_select (" + TM % ("1.7", "tool-1.7")
          + "): No such file or directory\n")),
    ("tallyman path too long is never cut", "tallyman_select", None,
     ["tool"], {"QHVN_DEFAULT_TALLYMAN": "v" * 5000}, [],
     dict(rc=1, stderr="tallyman_select (tool): program path too long\n")),
]


def check_case(rig, program, install_as, words, env, present, want):
    rig.reset()
    for p in present:
        rig.install_recorder(p)
    path = rig.launcher(program)
    if install_as:
        path = install_as
        rig.install(path, rig.path(rig.launcher(program)))
    return qhrig.check_run(rig, path, words, env, want)


def body(rig, table):
    for name, *args in CASES:
        table.case(name, check_case, rig, *args)


if __name__ == "__main__":
    qhrig.main(body)
