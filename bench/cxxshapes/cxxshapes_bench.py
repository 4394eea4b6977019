"""C++ programs of several shapes: the rows of the C++ scale goals, measured
on each program of one table (PROGRAMS):

  * cxxscale: bench/cxxscale's generated program (150 and 300 units);
  * cxxshapes: shapes_gen's program of another shape (150 and 300 units);
  * protoc: protobuf's compiler with the whole of its libraries, from
    Debian's source package;
  * botan: the botan command-line tool, from Debian's source package;
  * protobuf-tests (only when named): protobuf's unit-test program.

Rows, for each program:

  * break METHOD; ptype CLASS (on the 300-unit program of the generated
    ones): kiv's CPU time against llvm-symbolizer naming the line of the
    method's address, in interleaved pairs pinned to the same cores (the
    median of the pairs' ratios and their range), and kiv's instructions
    by callgrind; the goal is at most 1.0.
  * -readnow: kiv's largest resident size against llvm-dwarfdump
    --debug-info's (medians of a few runs); the goal is at most 1.2.
  * info types, info functions NAME: on the generated programs, the CPU
    time on 300 units against that on 150 in interleaved pairs (the
    median ratio and its range) and both instruction counts; the goal is
    a growth of at most 2.3.  On the Debian programs the CPU time and
    instructions of the one program.

With --kiv-base (an older build) the base's figures are measured beside
kiv's and the answers of every row compared byte for byte (heap addresses
masked).  --json writes every figure to a file.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cxxscale"))
import cxx_gen  # noqa: E402
import debian_programs  # noqa: E402
import measure  # noqa: E402
import shapes_gen  # noqa: E402

SMALL, LARGE = 150, 300


class Program:
    def __init__(self, name, build, method, cls, mangled, functions, sizes=None, default=True):
        self.name = name
        self.default = default      # measured when no list of programs is given
        self.build = build          # units (or None) -> path of the program
        self.sizes = sizes          # (small, large) for a generated program
        self.method = method
        self.cls = cls
        self.mangled = mangled      # METHOD's symbol, or a prefix of it
        self.functions = functions  # the regular expression of info functions

    def path(self, units=None):
        return self.build(units)

    def target(self, units=None):
        """(method, class, its symbol) looked up in the program of UNITS:
        in a generated program those of its middle unit."""
        n = (units or 0) // 2
        return tuple(x.replace("{n}", str(n)) for x in (self.method, self.cls, self.mangled))


def programs(folder, jobs):
    """The table of programs; FOLDER holds them all, built on first use."""
    debian = os.path.join(folder, "debian")
    return [
        Program("cxxscale", lambda u: cxx_gen.generate(folder, u, jobs),
                "app_{n}::Widget{n}::score", "app_{n}::Widget{n}",
                "_ZNK7app_{n}9Widget{n}5scoreEv", "Widget1", (SMALL, LARGE)),
        Program("cxxshapes", lambda u: shapes_gen.generate(folder, u, jobs),
                "geo_{n}::Widget{n}::corners", "geo_{n}::Widget{n}",
                "_ZNK7geo_{n}9Widget{n}7cornersERi", "Widget1", (SMALL, LARGE)),
        Program("protoc", lambda u: debian_programs.build(debian, "protoc", jobs),
                "google::protobuf::compiler::CommandLineInterface::Run",
                "google::protobuf::compiler::CommandLineInterface",
                "_ZN6google8protobuf8compiler20CommandLineInterface3RunEiPKPKc",
                "CommandLineInterface"),
        Program("botan", lambda u: debian_programs.build(debian, "botan", jobs),
                "Botan::AES_128::encrypt_n", "Botan::AES_128",
                "_ZNK5Botan7AES_1289encrypt_nEPKhPh", "AES_1"),
        # Not measured unless named: kiv reads no debugging information of
        # this program yet (the partial scan stops at a variable whose
        # specification is a static member of a test's class).
        Program("protobuf-tests", lambda u: debian_programs.build(debian, "protobuf-tests", jobs),
                "protobuf_unittest::TestAllTypes::ByteSizeLong", "protobuf_unittest::TestAllTypes",
                "_ZNK17protobuf_unittest12TestAllTypes12ByteSizeLongEv", "TestAllTypes",
                default=False),
    ]


def units_of(dwarfdump, prog):
    out = subprocess.run([dwarfdump, "--debug-info", "--recurse-depth=0", prog], capture_output=True,
                         text=True, check=True).stdout
    return out.count(": Compile Unit:")


class Bench:
    def __init__(self, args):
        self.args = args
        self.runner = measure.Runner(args.cores)
        self.builds = [("new", args.kiv)] + ([("base", args.kiv_base)] if args.kiv_base else [])
        self.launch = {}
        for tag, kiv in self.builds:
            self.launch[tag] = measure.kiv_launcher(kiv, args.emulator)
        self.identical = True
        self.results = {}

    def kiv(self, tag, script, prog, extra=()):
        return self.launch[tag][0] + ["-batch", "-nx"] + list(extra) + \
            (["-x", script] if script else []) + [prog]

    def insns(self, cmds):
        """Instructions of each (tag, cmd), or None where kiv runs under
        the emulator."""
        todo = [c for t, c in cmds if self.launch[t][1]]
        counts = iter(measure.callgrind_all(todo, self.args.work, self.args.jobs))
        return [next(counts) if self.launch[t][1] else None for t, _ in cmds]

    def compare(self, label, script, prog, extra=()):
        if len(self.builds) < 2:
            return
        new = measure.answer(self.runner, self.kiv("new", script, prog, extra))
        base = measure.answer(self.runner, self.kiv("base", script, prog, extra))
        same = new == base
        self.identical &= same
        print("    answers of %s: %s (%d bytes)" % (label, "identical" if same else "DIFFERENT",
                                                    len(new)))

    def row_break(self, p, res):
        a = self.args
        units = p.sizes[1] if p.sizes else None
        prog = p.path(units)
        method, cls, mangled = p.target(units)
        script = measure.write_script(a.work, p.name + "-break", ["break " + method, "ptype " + cls])
        addr = measure.symbol_address(a.nm, prog, mangled)
        sym = [a.symbolizer, "--obj=" + prog, "0x" + addr]
        print("  break %s; ptype %s" % (method, cls))
        counts = self.insns([(t, self.kiv(t, script, prog)) for t, _ in self.builds])
        for (tag, _), n in zip(self.builds, counts):
            k, s = self.runner.pairs(self.kiv(tag, script, prog), sym, a.pairs)
            kc, sc = [x[0] for x in k], [x[0] for x in s]
            r = measure.ratios(kc, sc)
            med = statistics.median(r)
            res["break_" + tag] = {"kiv_cpu": measure.spread(kc), "sym_cpu": measure.spread(sc),
                                   "ratio": measure.spread(r), "instructions": n}
            print("    %-4s kiv %s s   llvm-symbolizer %s s   ratio %s (%d pairs)   %s"
                  % (tag, measure.fmt_spread(kc, 3), measure.fmt_spread(sc, 3),
                     measure.fmt_spread(r), a.pairs,
                     "%d M instructions" % (n / 1e6) if n else "instructions n/a"))
            if tag == "new":
                print("    goal: at most 1.0 of llvm-symbolizer's CPU: %s" %
                      ("met" if med <= 1.0 else "NOT MET"))
        out = measure.answer(self.runner, self.kiv("new", script, prog)).decode(errors="replace")
        print("    kiv: " + out.splitlines()[0] if out else "    kiv: (nothing)")
        print("    llvm-symbolizer: " + " ".join(subprocess.run(
            sym, capture_output=True, text=True, check=True).stdout.split()))
        self.compare("break and ptype", script, prog)

    def row_readnow(self, p, res):
        a = self.args
        prog = p.path(p.sizes[1] if p.sizes else None)
        dump = [a.dwarfdump, "--debug-info", "-o", os.devnull, prog]
        cmds = [self.kiv(t, None, prog, ["-readnow"]) for t, _ in self.builds] + [dump]
        runs = self.runner.rounds(cmds, a.rss_runs)
        peer = [x[1] for x in runs[-1]]
        print("  -readnow: largest resident size (median of %d runs)" % a.rss_runs)
        for (tag, _), r in zip(self.builds, runs):
            rss = [x[1] for x in r]
            ratio = statistics.median(rss) / statistics.median(peer)
            res["readnow_" + tag] = {"kiv_kib": measure.spread(rss), "dump_kib": measure.spread(peer),
                                     "ratio": ratio, "kiv_cpu": measure.spread([x[0] for x in r])}
            print("    %-4s kiv %.1f MiB [%.1f-%.1f]   llvm-dwarfdump %.1f MiB   ratio %.2f"
                  "   (kiv CPU %s s)" % (tag, statistics.median(rss) / 1024, min(rss) / 1024,
                                         max(rss) / 1024, statistics.median(peer) / 1024, ratio,
                                         measure.fmt_spread([x[0] for x in r], 3)))
            if tag == "new":
                print("    goal: at most 1.2 of llvm-dwarfdump's: %s" %
                      ("met" if ratio <= 1.2 else "NOT MET"))

    def row_listing(self, p, res, key, command):
        a = self.args
        script = measure.write_script(a.work, "%s-%s" % (p.name, key), [command])
        print("  %s" % command)
        if p.sizes:
            small, large = p.path(p.sizes[0]), p.path(p.sizes[1])
            cmds = []
            for t, _ in self.builds:
                cmds += [(t, self.kiv(t, script, small)), (t, self.kiv(t, script, large))]
            counts = self.insns(cmds)
            for i, (tag, _) in enumerate(self.builds):
                ns, nl = counts[2 * i], counts[2 * i + 1]
                big, little = self.runner.pairs(cmds[2 * i + 1][1], cmds[2 * i][1], a.pairs)
                bc, lc = [x[0] for x in big], [x[0] for x in little]
                r = measure.ratios(bc, lc)
                res["%s_%s" % (key, tag)] = {"small_cpu": measure.spread(lc),
                                             "large_cpu": measure.spread(bc),
                                             "growth": measure.spread(r),
                                             "small_insns": ns, "large_insns": nl}
                print("    %-4s %d units %s s   %d units %s s   growth %s (%d pairs)"
                      % (tag, p.sizes[0], measure.fmt_spread(lc, 3), p.sizes[1],
                         measure.fmt_spread(bc, 3), measure.fmt_spread(r), a.pairs))
                if ns and nl:
                    print("         instructions %d M / %d M: growth %.2f" %
                          (ns / 1e6, nl / 1e6, nl / ns))
                if tag == "new":
                    print("    goal: growth at most 2.3: %s" %
                          ("met" if statistics.median(r) <= 2.3 else "NOT MET"))
            self.compare(command + " (%d units)" % p.sizes[0], script, small)
            self.compare(command + " (%d units)" % p.sizes[1], script, large)
        else:
            prog = p.path()
            cmds = [(t, self.kiv(t, script, prog)) for t, _ in self.builds]
            counts = self.insns(cmds)
            runs = self.runner.rounds([c for _, c in cmds], a.pairs)
            for (tag, _), n, r in zip(self.builds, counts, runs):
                cpu = [x[0] for x in r]
                res["%s_%s" % (key, tag)] = {"cpu": measure.spread(cpu), "insns": n}
                print("    %-4s CPU %s s (%d runs)   %s" % (
                    tag, measure.fmt_spread(cpu, 3), a.pairs,
                    "%d M instructions" % (n / 1e6) if n else "instructions n/a"))
            if len(runs) == 2:
                r = measure.ratios([x[0] for x in runs[0]], [x[0] for x in runs[1]])
                print("    new / base CPU %s" % measure.fmt_spread(r))
            self.compare(command, script, prog)

    def run(self, p):
        a = self.args
        res = self.results.setdefault(p.name, {})
        if p.sizes:
            for u in p.sizes:
                path = p.path(u)
                res["units_%d" % u] = units_of(a.dwarfdump, path)
            desc = ", ".join("%d units (%d in its DWARF): %s" % (u, res["units_%d" % u], p.path(u))
                             for u in p.sizes)
        else:
            path = p.path()
            res["units"] = units_of(a.dwarfdump, path)
            desc = "%d units of DWARF: %s" % (res["units"], path)
        print("\n%s: %s" % (p.name, desc))
        rows = a.rows.split(",")
        if "break" in rows:
            self.row_break(p, res)
        if "readnow" in rows:
            self.row_readnow(p, res)
        if "types" in rows:
            self.row_listing(p, res, "types", "info types")
        if "functions" in rows:
            self.row_listing(p, res, "functions", "info functions " + p.functions)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--kiv-base", default="")
    parser.add_argument("--emulator", default="", help="runs an i386 kiv where the host does not")
    parser.add_argument("--symbolizer", default="llvm-symbolizer")
    parser.add_argument("--dwarfdump", default="llvm-dwarfdump")
    parser.add_argument("--nm", default="llvm-nm")
    parser.add_argument("--work", default=".")
    parser.add_argument("--programs-dir", default="",
                        help="where the programs are built and kept (default WORK/programs)")
    parser.add_argument("--programs", default="", help="names from the table, by commas"
                        " (default: all but protobuf-tests)")
    parser.add_argument("--rows", default="break,readnow,types,functions")
    parser.add_argument("--pairs", type=int, default=11, help="interleaved pairs of each CPU row")
    parser.add_argument("--rss-runs", type=int, default=3)
    parser.add_argument("--cores", default=str(max((os.cpu_count() or 1) - 1, 0)),
                        help="taskset list the measured runs are pinned to ('' for none)")
    parser.add_argument("--jobs", type=int, default=8, help="parallel builds and callgrind runs")
    parser.add_argument("--json", default="")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("bench_cxxshapes needs valgrind (its callgrind tool counts the instructions)")
    os.makedirs(args.work, exist_ok=True)
    folder = args.programs_dir or os.path.join(args.work, "programs")
    table = {p.name: p for p in programs(folder, args.jobs)}
    bench = Bench(args)
    for tag, kiv in bench.builds:
        print("kiv (%s): %s%s" % (tag, kiv, "" if bench.launch[tag][1] else
                                  " under " + args.emulator))
    print("runs pinned to cores %s; CPU figures: median [lowest-highest]" % (args.cores or "(any)"))
    names = args.programs.split(",") if args.programs else [n for n, p in table.items() if p.default]
    for name in names:
        bench.run(table[name])
    if args.json:
        with open(args.json, "w") as f:
            json.dump(bench.results, f, indent=1)
    if not bench.identical:
        sys.exit("the builds' answers differ")


if __name__ == "__main__":
    main()
