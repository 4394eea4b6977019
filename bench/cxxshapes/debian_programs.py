"""Two real C++ programs for the benchmarks, built from Debian source
packages: protoc (protobuf's compiler, linked with the whole of libprotoc
and libprotobuf) and the botan command-line tool (with the botan
library), each compiled with g++ -m32 -g -gdwarf-2 -O0 and linked
-no-pie.  protobuf's unit-test program (with googletest) can be built as
well; the benchmarks leave it out by default (see cxxshapes_bench).

The sources are fetched with apt-get source through a source list of the
benchmark's own under WORK/apt: its deb-src lines take the archives,
suites, components and keyrings of the machine's own package sources,
and its package lists and caches stay under WORK/apt as well, so that
nothing of the machine's apt setup changes.  A program already built is
kept; a source already unpacked is not fetched again.
"""

import glob
import os
import re
import shutil
import subprocess
import sys

FLAGS = "-m32 -g -gdwarf-2 -O0"


PATHS = {"protoc": os.path.join("protobuf", "protoc"),
         "protobuf-tests": os.path.join("protobuf", "protobuf-tests"),
         "botan": os.path.join("botan", "botan")}


def _system_sources():
    """(uri, suite, components, keyring) of each enabled binary package
    source of the machine, from both the one-line and the deb822 files."""
    out = []
    one_line = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for path in one_line:
        if not os.path.exists(path):
            continue
        with open(path) as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                m = re.match(r"deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)$", line)
                if not m:
                    continue
                opts = m.group(1) or ""
                key = re.search(r"signed-by=(\S+?)[\s\]]", opts)
                out.append((m.group(2), m.group(3), m.group(4).split(), key.group(1) if key else ""))
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as f:
            text = f.read()
        for stanza in re.split(r"\n\s*\n", text):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line:
                    continue
                k, v = line.split(":", 1)
                fields[k.strip().lower()] = v.strip()
            if "deb" not in fields.get("types", "").split():
                continue
            if fields.get("enabled", "yes").lower() == "no":
                continue
            for uri in fields.get("uris", "").split():
                for suite in fields.get("suites", "").split():
                    out.append((uri, suite, fields.get("components", "main").split(),
                                fields.get("signed-by", "")))
    # Only the distribution's own archives carry the source packages.
    return [s for s in out if not s[3] or "debian-archive-keyring" in s[3]]


class Apt:
    """apt-get and its options for a source list and state of our own."""

    def __init__(self, work):
        # apt reads relative paths against its own folder, and the source
        # fetch runs in another folder, so every path given to it is absolute.
        self.root = os.path.abspath(os.path.join(work, "apt"))
        self.lists = os.path.join(self.root, "lists")
        self.cache = os.path.join(self.root, "cache")
        self.parts = os.path.join(self.root, "sources.list.d")
        self.source_list = os.path.join(self.root, "sources.list")
        for d in (os.path.join(self.lists, "partial"), os.path.join(self.cache, "archives",
                                                                     "partial"), self.parts):
            os.makedirs(d, exist_ok=True)
        self.options = ["-o", "Dir::Etc::SourceList=" + self.source_list,
                        "-o", "Dir::Etc::SourceParts=" + self.parts,
                        "-o", "Dir::State::Lists=" + self.lists,
                        "-o", "Dir::Cache=" + self.cache,
                        "-o", "APT::Sandbox::User=root"]
        self.updated = False

    def update(self):
        if self.updated:
            return
        sources = _system_sources()
        if not sources:
            sys.exit("no Debian package source is configured on this machine")
        with open(self.source_list, "w") as f:
            for uri, suite, comps, key in sources:
                opt = "[signed-by=%s] " % key if key else ""
                f.write("deb-src %s%s %s %s\n" % (opt, uri, suite, " ".join(comps)))
        subprocess.run(["apt-get"] + self.options + ["-q", "update"], check=True,
                       stdout=subprocess.DEVNULL)
        self.updated = True

    def source(self, package, into):
        """Unpack PACKAGE's newest source under INTO; its folder."""
        self.update()
        os.makedirs(into, exist_ok=True)
        subprocess.run(["apt-get"] + self.options + ["-q", "source", package], cwd=into,
                       check=True, stdout=subprocess.DEVNULL)
        dirs = [d for d in glob.glob(os.path.join(into, package + "-*")) if os.path.isdir(d)]
        if len(dirs) != 1:
            sys.exit("apt-get source %s left %s" % (package, dirs))
        return dirs[0]


def _unpacked(work, apt, package):
    into = os.path.join(work, "src", package)
    dirs = [d for d in glob.glob(os.path.join(into, package + "-*")) if os.path.isdir(d)]
    if dirs and os.path.exists(os.path.join(into, ".unpacked")):
        return dirs[0]
    if os.path.isdir(into):
        shutil.rmtree(into)
    src = apt.source(package, into)
    open(os.path.join(into, ".unpacked"), "w").close()
    return src


def _nice(cmd):
    return ["nice", "-n", "10"] + cmd


def _protobuf_built(work, apt, jobs, target):
    """protobuf's build folder, TARGET built in it.  The tests come in
    with googletest from its own source package, since protobuf's source
    leaves its third_party/googletest empty."""
    src = _unpacked(work, apt, "protobuf")
    gtest = _unpacked(work, apt, "googletest")
    third = os.path.join(src, "third_party", "googletest")
    if not os.path.exists(os.path.join(third, "CMakeLists.txt")):
        if os.path.isdir(third) and not os.path.islink(third):
            shutil.rmtree(third)
        os.symlink(gtest, third)
    # The tests use C++14's constexpr std::max, and the build file fixes
    # the standard at C++11 (Debian's own build does not go through it).
    lists = os.path.join(src, "CMakeLists.txt")
    with open(lists) as f:
        text = f.read()
    if "set(CMAKE_CXX_STANDARD 11)" in text:
        with open(lists, "w") as f:
            f.write(text.replace("set(CMAKE_CXX_STANDARD 11)", "set(CMAKE_CXX_STANDARD 14)"))
    build = os.path.join(work, "protobuf", "build")
    os.makedirs(build, exist_ok=True)
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(_nice(["cmake", "-S", src, "-B", build, "-G", "Ninja",
                              "-DCMAKE_BUILD_TYPE=None",
                              "-DCMAKE_C_FLAGS=" + FLAGS, "-DCMAKE_CXX_FLAGS=" + FLAGS,
                              "-DCMAKE_EXE_LINKER_FLAGS=-m32 -no-pie",
                              "-DCMAKE_POSITION_INDEPENDENT_CODE=OFF",
                              "-Dprotobuf_BUILD_TESTS=ON", "-Dprotobuf_WITH_ZLIB=OFF",
                              "-Dprotobuf_BUILD_SHARED_LIBS=OFF"]),
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(_nice(["ninja", "-C", build, "-j%d" % jobs, target]), check=True,
                   stdout=subprocess.DEVNULL)
    return build


def _keep(built, prog):
    shutil.copyfile(built, prog + ".tmp")
    os.chmod(prog + ".tmp", 0o755)
    os.replace(prog + ".tmp", prog)
    return prog


def build_protoc(work, apt, jobs):
    """protoc, linked with the whole of libprotoc and libprotobuf (not
    only the objects its main reaches)."""
    prog = os.path.join(work, PATHS["protoc"])
    if os.path.exists(prog):
        return prog
    build = _protobuf_built(work, apt, jobs, "protoc")
    main = os.path.join(build, "CMakeFiles", "protoc.dir", "src", "google", "protobuf",
                        "compiler", "main.cc.o")
    subprocess.run(["g++", "-m32", "-no-pie", "-o", prog + ".tmp", main, "-Wl,--whole-archive",
                    os.path.join(build, "libprotoc.a"), os.path.join(build, "libprotobuf.a"),
                    "-Wl,--no-whole-archive", "-pthread"], check=True)
    os.replace(prog + ".tmp", prog)
    return prog


def build_protobuf_tests(work, apt, jobs):
    """protobuf's unit-test program: the test sources, the messages
    generated from the test .proto files, libprotobuf, libprotoc and
    googletest."""
    prog = os.path.join(work, PATHS["protobuf-tests"])
    if os.path.exists(prog):
        return prog
    build = _protobuf_built(work, apt, jobs, "tests")
    return _keep(os.path.join(build, "tests"), prog)


def build_botan(work, apt, jobs):
    prog = os.path.join(work, PATHS["botan"])
    if os.path.exists(prog):
        return prog
    src = _unpacked(work, apt, "botan")
    build = os.path.join(work, "botan", "build")
    os.makedirs(build, exist_ok=True)
    # Out of the source tree: configure.py writes its makefile, objects
    # and program where --with-build-dir says.
    subprocess.run(_nice([sys.executable, os.path.join(src, "configure.py"),
                          "--cc=gcc", "--cpu=x86_32", "--os=linux", "--cc-abi-flags=-m32",
                          "--with-debug-info", "--no-optimizations",
                          "--extra-cxxflags=-gdwarf-2 -O0", "--ldflags=-no-pie",
                          "--disable-shared-library", "--without-documentation",
                          "--build-targets=static,cli", "--with-build-dir=" + build]),
                   cwd=src, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(_nice(["make", "-f", os.path.join(build, "Makefile"), "-j%d" % jobs, "cli"]),
                   cwd=src, check=True, stdout=subprocess.DEVNULL)
    return _keep(os.path.join(build, "botan"), prog)


BUILDERS = {"protoc": build_protoc, "protobuf-tests": build_protobuf_tests,
            "botan": build_botan}


def built(work, name):
    """Whether program NAME is built under WORK."""
    return os.path.exists(os.path.join(work, PATHS[name]))


def build(work, name, jobs=8):
    # The sources' links and the build folders are named from WORK, so it
    # is made absolute (a relative link would point nowhere).
    work = os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    return BUILDERS[name](work, Apt(work), jobs)


if __name__ == "__main__":
    for n in sys.argv[2:] or sorted(BUILDERS):
        print(build(sys.argv[1], n))
