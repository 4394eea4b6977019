#!/usr/bin/env python3
"""userchroot, run as root in the private test root: it must enter the
given root (only the root's /bin/sh is the recording program), take on the
sudo user's ids and groups, and start the program there with USER, LOGNAME
and LD_PRELOAD set; each case gives the words and the sudo variables and the
program's record or the failure."""
import os
import re

import qhrig

ROOT = "/srv/root"
USAGE = ("usage: sudo userchroot   /absolute-path  path/program\n"
         "  See 'man chroot'.  This is a version that can be run sudo root\n"
         "  as it restores real user ID before running the program.\n"
         "  Path to the program should be relative to first path!\n")
GROUPS = ("root:x:0:\nstaff:x:50:alice,bob\nwheel:x:10:bob\n"
          "users:x:100:carol,alice\nmalformed line\nbad:x:12x:alice\n"
          "staff2:x:50:alice\n")
PRELOAD = "/quillhaven/tools/lib/libqh.so.0"


def sudo(uid="1000", gid="1000", user="alice", **extra):
    env = {"SUDO_UID": uid, "SUDO_GID": gid, "SUDO_USER": user,
           "KEEP": "kept", "USER": "root"}
    for name, value in extra.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def started(argv, uid=1000, gid=1000, groups=(50, 100, 1000)):
    return dict(argv=argv, uid=uid, gid=gid, groups=sorted(groups))


def refused(stderr, rc=255):
    return dict(rc=rc, stderr=stderr, argv=None)


BAD_ID = "ERROR: SUDO_UID is missing or not a valid id: "
# name, words, environment, group file (None: none), expectations
CASES = [
    ("relative root: usage", ["userchroot", "srv/root", "bin/sh"], sudo(),
     GROUPS, refused(USAGE)),
    ("no program: usage", ["userchroot", ROOT], sudo(), GROUPS,
     refused(USAGE)),
    ("program starts in the root as the sudo user",
     ["userchroot", ROOT, "bin/sh", "-c", "x"], sudo(), GROUPS,
     started(["bin/sh", "-c", "x"])),
    ("absolute program path inside the root", ["userchroot", ROOT, "/bin/sh"],
     sudo(), GROUPS, started(["/bin/sh"])),
    ("hexadecimal ids", ["userchroot", ROOT, "bin/sh"],
     sudo(uid="0x3e8", gid="0x3e9"), GROUPS,
     started(["bin/sh"], gid=1001, groups=(50, 100, 1001))),
    ("octal ids", ["userchroot", ROOT, "bin/sh"], sudo(uid="01750"), GROUPS,
     started(["bin/sh"])),
    ("trailing garbage in the user id", ["userchroot", ROOT, "bin/sh"],
     sudo(uid="12ab"), GROUPS, refused(BAD_ID + "12ab\n")),
    ("empty user id", ["userchroot", ROOT, "bin/sh"], sudo(uid=""), GROUPS,
     refused(BAD_ID + "\n")),
    ("missing user id", ["userchroot", ROOT, "bin/sh"], sudo(SUDO_UID=None),
     GROUPS, refused(BAD_ID + "(unset)\n")),
    ("negative user id", ["userchroot", ROOT, "bin/sh"], sudo(uid="-5"),
     GROUPS, refused(BAD_ID + "-5\n")),
    ("the all-ones id means no change and is refused",
     ["userchroot", ROOT, "bin/sh"], sudo(uid="4294967295"), GROUPS,
     refused(BAD_ID + "4294967295\n")),
    ("out-of-range user id", ["userchroot", ROOT, "bin/sh"],
     sudo(uid="99999999999999999999"), GROUPS,
     refused(BAD_ID + "99999999999999999999\n")),
    ("bad group id", ["userchroot", ROOT, "bin/sh"], sudo(gid="x"), GROUPS,
     refused("ERROR: SUDO_GID is missing or not a valid id: x\n")),
    # The supplementary groups cannot be set without the user's name: one
    # error report, as for any failure to set them.
    ("missing sudo user", ["userchroot", ROOT, "bin/sh"],
     sudo(SUDO_USER=None), GROUPS, refused("ERROR: Invalid argument\n")),
    ("empty sudo user", ["userchroot", ROOT, "bin/sh"],
     sudo(user=""), GROUPS, refused("ERROR: Invalid argument\n")),
    ("program missing in the root", ["userchroot", ROOT, "bin/nothere"],
     sudo(), GROUPS,
     # The environment's first entry ends the message; its order is the
     # emulator's choice under qemu.
     dict(rc=255, argv=None, stderr_re=r"ERROR: No such file or directory\n"
          r"ERROR: execve\(bin/nothere, bin/nothere\.\.\., "
          r"(SUDO_UID=1000|SUDO_GID=1000|SUDO_USER=alice|KEEP=kept|"
          r"USER=alice|LOGNAME=alice|LD_PRELOAD=[^.]*\.so\.0)\.\.\.\)\n")),
    ("root that does not exist", ["userchroot", "/nope", "bin/sh"], sudo(),
     GROUPS, refused("ERROR: No such file or directory\nchdir(/nope)\n")),
    ("no group file: the primary group alone",
     ["userchroot", ROOT, "bin/sh"], sudo(), None,
     started(["bin/sh"], groups=(1000,))),
]


def prepare(rig, groups, group_mode=0o644, group_owner=0):
    rig.reset()
    rig.mkdir(ROOT)
    rig.install_recorder(ROOT + "/bin/sh")
    if groups is not None:
        rig.write(ROOT + "/etc/group", groups, mode=group_mode,
                  uid=group_owner)


def check_started(rig, words, env, want):
    r = rig.run(rig.launcher("userchroot"), words, env)
    problems = []
    qhrig.expect(problems, "status", r.rc, want.get("rc", 0))
    if "stderr" in want:
        qhrig.expect(problems, "stderr", r.stderr, want["stderr"])
    if "stderr_re" in want and not re.fullmatch(want["stderr_re"], r.stderr):
        problems.append(f"stderr {r.stderr!r} does not match")
    qhrig.expect(problems, "started vector", r.record and r.record["argv"],
                 want["argv"])
    if not r.record:
        return problems
    rec = r.record
    qhrig.expect(problems, "directory", rec["cwd"], "/")
    qhrig.expect(problems, "user ids", (rec["uid"], rec["euid"]),
                 (want["uid"], want["uid"]))
    qhrig.expect(problems, "group ids", (rec["gid"], rec["egid"]),
                 (want["gid"], want["gid"]))
    qhrig.expect(problems, "groups", sorted(rec["groups"]), want["groups"])
    expected_env = dict(env, USER=env["SUDO_USER"],
                        LOGNAME=env["SUDO_USER"], LD_PRELOAD=PRELOAD)
    qhrig.expect(problems, "environment", r.env(), expected_env)
    return problems


def check_case(rig, words, env, groups, want):
    prepare(rig, groups)
    return check_started(rig, words, env, want)


def check_untrusted_group_file(rig, mode, owner):
    """A group file that a user other than root could have written would
    let the invoking user name any group of the host: it is ignored."""
    prepare(rig, GROUPS, group_mode=mode, group_owner=owner)
    return check_started(rig, ["userchroot", ROOT, "bin/sh"], sudo(), dict(
        started(["bin/sh"], groups=(1000,)),
        stderr="WARNING: ignoring /etc/group of the new root: not a regular "
        "file writable by root alone\n"))


def check_group_fifo(rig):
    """A FIFO in the place of the group file must not hang the launcher."""
    prepare(rig, None)
    os.makedirs(rig.path(ROOT + "/etc"))
    os.mkfifo(rig.path(ROOT + "/etc/group"), 0o644)
    return check_started(rig, ["userchroot", ROOT, "bin/sh"], sudo(), dict(
        started(["bin/sh"], groups=(1000,)),
        stderr="WARNING: ignoring /etc/group of the new root: not a regular "
        "file writable by root alone\n"))


def check_no_code_from_root(rig):
    """The root's name-service configuration and modules are never loaded
    while the launcher is still root."""
    marker = os.environ.get("NSS_MARKER")
    if not marker:
        raise qhrig.Skip("NSS_MARKER names no marker module")
    prepare(rig, GROUPS)
    rig.write(ROOT + "/etc/nsswitch.conf", "group: marker\npasswd: marker\n")
    for d in ("/lib", "/lib64", "/usr/lib"):
        rig.install(ROOT + d + "/libnss_marker.so.2", marker)
    problems = check_started(rig, ["userchroot", ROOT, "bin/sh"], sudo(),
                             started(["bin/sh"]))
    if os.path.exists(rig.path(ROOT + "/nss-module-loaded")):
        problems.append("a name-service module of the root was loaded")
    return problems


def body(rig, table):
    for name, words, env, groups, want in CASES:
        table.case(name, check_case, rig, words, env, groups, want)
    table.case("group file owned by a user is ignored",
               check_untrusted_group_file, rig, 0o644, 1000)
    table.case("group-writable group file is ignored",
               check_untrusted_group_file, rig, 0o664, 0)
    table.case("FIFO as the group file", check_group_fifo, rig)
    table.case("no name-service code from the root runs as root",
               check_no_code_from_root, rig)


if __name__ == "__main__":
    qhrig.main(body)
