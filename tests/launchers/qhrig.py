"""A private test root for the launchers.

The paths the launchers use ("/quillhaven/...", "/targets/...", the host
loader, the method programs) do not exist on the test machine.  The rig
moves the test process into a mount namespace of its own, builds a root on a
tmpfs there with the system directories bound read-only, and runs each
launcher chrooted into that root.  The root's tmpfs is mounted over an
existing directory the tests do not need (such as /media), so it is seen only
inside the namespace: nothing outside changes, and nothing is left behind
even when the test process is killed.

One recording program stands in for every program a launcher starts: it
prints a JSON record of its argument vector, working directory, ids,
groups and environment, which `run` returns parsed.
"""
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

SKIP = 77
CLONE_NEWNS = 0x00020000
SYSTEM_DIRS = ("usr", "bin", "sbin", "lib", "lib32", "lib64", "libx32",
               "etc")
KERNEL_DIRS = ("proc", "dev")
LAUNCHER_DIR = "/qh/bin"
# Directories whose view inside the namespace the root's tmpfs may cover.
ROOT_MOUNTPOINTS = ("/media", "/srv", "/mnt", "/opt")


class Skip(Exception):
    pass


class Result:
    def __init__(self, rc, out, err):
        self.rc = rc
        self.stdout = out
        self.stderr = err
        self.records = [json.loads(line) for line in out.splitlines()
                        if line.startswith("{")]

    @property
    def record(self):
        return self.records[0] if self.records else None

    def env(self):
        """The recorded environment as a dict."""
        if not self.record:
            return None
        return dict(e.split("=", 1) for e in self.record["env"] if "=" in e)

    def __repr__(self):
        return (f"rc={self.rc} stdout={self.stdout!r} "
                f"stderr={self.stderr!r}")


def _mount(*args):
    subprocess.run(["mount", *args], check=True, capture_output=True)


class Rig:
    def __init__(self, bindir, recorder, emulator="", extra_paths=()):
        if os.geteuid() != 0:
            raise Skip("needs root for a private mount namespace")
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.unshare(CLONE_NEWNS) != 0:
            raise Skip("unshare(CLONE_NEWNS) failed: "
                       + os.strerror(ctypes.get_errno()))
        _mount("--make-rprivate", "/")
        self.emulator = emulator
        self.recorder = recorder
        self.root = self._mountpoint(bindir, recorder, os.getcwd(),
                                     *extra_paths)
        self._bound = set(SYSTEM_DIRS + KERNEL_DIRS + ("qh",))
        try:
            _mount("-t", "tmpfs", "-o", "mode=755", "qhrig", self.root)
            for d in SYSTEM_DIRS:
                self._bind_system(d)
            for d in KERNEL_DIRS:
                os.mkdir(self.path("/" + d))
                _mount("--rbind", "/" + d, self.path("/" + d))
            os.makedirs(self.path(LAUNCHER_DIR))
            _mount("--bind", "-o", "ro", bindir, self.path(LAUNCHER_DIR))
            self.reset()
        except Exception:
            self.close()
            raise

    @staticmethod
    def _mountpoint(*needed):
        """A directory to mount the root on that covers none of the NEEDED
        paths; a new temporary directory when every candidate would."""
        needed = [os.path.realpath(p) for p in needed if p]
        for d in ROOT_MOUNTPOINTS:
            if os.path.isdir(d) and not os.path.islink(d) and not any(
                    p == d or p.startswith(d + "/") for p in needed):
                return d
        return tempfile.mkdtemp(prefix="qhrig.")

    def _bind_system(self, d):
        host = "/" + d
        if os.path.islink(host):
            os.symlink(os.readlink(host), self.path(host))
        elif os.path.isdir(host):
            os.mkdir(self.path(host))
            _mount("--rbind", host, self.path(host))
            _mount("-o", "remount,bind,ro", self.path(host))

    def close(self):
        subprocess.run(["umount", "-R", "-l", self.root], capture_output=True)
        if self.root not in ROOT_MOUNTPOINTS:
            os.rmdir(self.root)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, p):
        """The host path of the root's path P."""
        return os.path.join(self.root, p.lstrip("/"))

    def reset(self):
        """Empties everything the tests write: a fresh /tmp, /home, ..."""
        for name in os.listdir(self.root):
            if name not in self._bound:
                p = os.path.join(self.root, name)
                if os.path.islink(p) or not os.path.isdir(p):
                    os.unlink(p)
                else:
                    shutil.rmtree(p)
        os.mkdir(self.path("/tmp"))
        os.chmod(self.path("/tmp"), 0o1777)

    def write(self, p, text="", mode=0o644, uid=0, gid=0):
        host = self.path(p)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        with open(host, "w") as f:
            f.write(text)
        os.chmod(host, mode)
        os.chown(host, uid, gid)
        return host

    def mkdir(self, p, mode=0o755):
        os.makedirs(self.path(p), exist_ok=True)
        os.chmod(self.path(p), mode)

    def install(self, p, src, mode=0o755):
        host = self.path(p)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        shutil.copyfile(src, host)
        os.chmod(host, mode)
        return host

    def install_recorder(self, p):
        return self.install(p, self.recorder)

    def launcher(self, name):
        return f"{LAUNCHER_DIR}/{name}"

    def command(self, program, argv):
        """The command line that starts PROGRAM (a path in the root) with
        the argument vector ARGV, under the emulator when there is one."""
        if self.emulator:
            return [self.emulator, "-0", argv[0], program, *argv[1:]]
        return list(argv)

    def start(self, program, argv, env=None, cwd="/"):
        """Starts PROGRAM (a path in the root, which is also where the
        executable is looked up, after the chroot) in the rig; returns the
        Popen."""
        if not argv:
            # An empty argument vector: the recorder executes the program
            # with none at all.
            if self.emulator:
                raise Skip("the emulator always passes a program name")
            env = dict(env or {}, REC_EXEC_NOARGS=program)
            program, argv = "/qh/rec-noargs", ["rec-noargs"]
            self.install_recorder(program)

        def enter_root():
            os.chroot(self.root)
            os.chdir(cwd)

        return subprocess.Popen(
            self.command(program, argv),
            executable=self.emulator or program,
            env=env if env is not None else {}, preexec_fn=enter_root,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, errors="replace",
            start_new_session=True)

    def run(self, program, argv, env=None, cwd="/", timeout=20):
        proc = self.start(program, argv, env, cwd)
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            kill_group(proc)
            out, err = proc.communicate()
            err += "\n[killed after timeout]"
        return Result(proc.returncode, out, err)


def kill_group(proc):
    """Ends a started program with everything it started (each runs in a
    session of its own), so that no child left behind holds its pipes."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Table:
    """Runs a table of cases and reports them one line each, ending with
    the closing line "N passed, N failed, N skipped"."""

    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def case(self, name, check, *args):
        try:
            problems = check(*args) or []
        except Skip as s:
            self.skipped += 1
            print(f"SKIP {name}: {s}")
            return
        except Exception as e:  # a broken case must not hide the others
            problems = [f"{type(e).__name__}: {e}"]
        if problems:
            self.failed += 1
            print(f"FAIL {name}")
            for p in problems:
                print(f"    {p}")
        else:
            self.passed += 1
            print(f"ok   {name}")

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed, "
              f"{self.skipped} skipped")
        return 1 if self.failed else 0


def expect(problems, what, got, want):
    if got != want:
        problems.append(f"{what}: got {got!r}, want {want!r}")


def main(body):
    """Runs BODY(rig, table) with the arguments every launcher test gets:
    the launchers' directory, the recorder and the emulator (may be
    empty)."""
    bindir, recorder = sys.argv[1], sys.argv[2]
    emulator = sys.argv[3] if len(sys.argv) > 3 else ""
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    try:
        rig = Rig(bindir, recorder, emulator,
                  extra_paths=[os.environ.get("NSS_MARKER", "")])
    except Skip as s:
        print(f"skipped: {s}")
        sys.exit(SKIP)
    with rig:
        table = Table()
        body(rig, table)
    sys.exit(table.finish())


def check_run(rig, program, argv, env, want, cwd="/"):
    """Runs PROGRAM with ARGV and ENV and compares what WANT names: rc,
    stderr, argv (the vector the started program got; None when nothing may
    have started), cwd, and the environment, which a launcher must pass on
    unchanged unless WANT gives "env" (variables to find, None for absent).
    "exe" names the program that must have been started.  Returns the
    problems found."""
    r = rig.run(program, argv, env, cwd=cwd)
    problems = []
    expect(problems, "status", r.rc, want.get("rc", 0))
    if "stderr" in want:
        expect(problems, "stderr", r.stderr, want["stderr"])
    expect(problems, "started vector", r.record and r.record["argv"],
           want.get("argv"))
    if r.record is None:
        return problems
    if "exe" in want:
        expect(problems, "started program", r.record["exe"], want["exe"])
    if "cwd" in want:
        expect(problems, "started directory", r.record["cwd"], want["cwd"])
    if "env" in want:
        for name, value in want["env"].items():
            expect(problems, f"env {name!r}", r.env().get(name), value)
    else:
        expect(problems, "environment", r.env(), env)
    return problems
