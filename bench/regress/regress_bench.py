"""Regressions against an earlier commit: the load, lookup, listing and
-readnow rows of the benchmarks, run with this tree's kiv and with kiv
built from an earlier commit beside the tree.

The earlier commit (--commit, default 9482d57) is taken out of the
repository with git archive into WORK/base-COMMIT/src and only its kiv
target is built there (natively, or with --i386 as the i386 build); a
built base is kept.  Then every row runs with both builds:

  * bench/dwarf's C program of 2,000 units: load; break on its last
    function; info line and break (bench/locate); info functions and
    info types, with regular expressions that match (f_1999_, s19) and
    with ones that match nothing (fn_1999_, rec19); -readnow;
  * bench/loading's program of 200,000 functions: load;
  * bench/locate's stand-in of the sqlite3 shell: info line and break on
    its largest function, and its listing (bench/disasm_function);
  * bench/cxxscale's and bench/cxxshapes' programs of 150 and 300 units,
    and the Debian programs of bench/cxxshapes (where built, or with
    --fetch-debian): load; break on a method and ptype of its class;
    info types; info functions NAME; -readnow; and break on the
    method's line by its file's name and the line (found with
    llvm-symbolizer), which reads no unit's symbols but the file's.

The answers of both builds must be byte-identical (heap addresses
masked).  CPU time (user + system) comes from --runs rounds, the two
builds taking turns pinned to the same cores (--slow-runs rounds for a
row that takes more than --slow-above seconds): the median of the rounds'
ratios and their range; the largest resident size is the median of each
run's.  Instructions by callgrind for the rows whose runs are short
(--callgrind-below seconds).  A row above 1.1 times the earlier build's
CPU or largest resident size is flagged.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
for sub in ("..", "../cxxshapes", "../cxxscale", "../dwarf", "../loading", "../locate"):
    sys.path.insert(0, os.path.normpath(os.path.join(HERE, sub)))
import cxxshapes_bench  # noqa: E402
import debian_programs  # noqa: E402
import dwarf_bench  # noqa: E402
import load_bench  # noqa: E402
import locate_bench  # noqa: E402
import measure  # noqa: E402

LIMIT = 1.1


def build_base(repo, commit, work, i386, jobs):
    """kiv of COMMIT, built under WORK; its path."""
    sha = subprocess.run(["git", "-C", repo, "rev-parse", "--short=7", commit + "^{commit}"],
                         capture_output=True, text=True, check=True).stdout.strip()
    root = os.path.join(work, "base-%s%s" % (sha, "-i386" if i386 else ""))
    kiv = os.path.join(root, "build", "bin", "kiv")
    if os.path.exists(kiv):
        return kiv, sha
    src = os.path.join(root, "src")
    if not os.path.exists(os.path.join(src, "CMakeLists.txt")):
        if os.path.exists(src):
            shutil.rmtree(src)
        os.makedirs(src)
        archive = subprocess.Popen(["git", "-C", repo, "archive", sha], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", src], stdin=archive.stdout, check=True)
        if archive.wait() != 0:
            sys.exit("git archive %s failed" % sha)
    build = os.path.join(root, "build")
    subprocess.run(["nice", "-n", "10", "cmake", "-S", src, "-B", build, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DKIV_I386=%s" % ("ON" if i386 else "OFF")],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["nice", "-n", "10", "ninja", "-C", build, "-j%d" % jobs, "kiv"], check=True,
                   stdout=subprocess.DEVNULL)
    return kiv, sha


def method_line(prog, mangled):
    """"FILE:LINE" of the symbol MANGLED of PROG (the file's base name),
    from llvm-nm and llvm-symbolizer; None where they do not tell."""
    nm = subprocess.run(["llvm-nm", "--defined-only", prog], capture_output=True, text=True)
    addr = next((f[0] for f in (l.split() for l in nm.stdout.splitlines())
                 if len(f) == 3 and f[2].startswith(mangled)), None)
    if addr is None:
        return None
    sym = subprocess.run(["llvm-symbolizer", "--obj=" + prog, "0x" + addr],
                         capture_output=True, text=True).stdout.splitlines()
    if len(sym) < 2 or sym[1].count(":") < 2:
        return None
    path, line = sym[1].rsplit(":", 2)[:2]
    return "%s:%s" % (os.path.basename(path), line) if line.isdigit() and line != "0" else None


def rows(args, folder):
    """(name, program, commands or None, extra kiv options) of every row."""
    out = []
    c_dir = os.path.join(folder, "c2000")
    os.makedirs(c_dir, exist_ok=True)
    c = dwarf_bench.generate(c_dir)
    last = "f_%d_%d" % (dwarf_bench.UNITS - 1, dwarf_bench.FUNCTIONS - 1)
    out += [("C 2000 units: load", c, None, ()),
            ("C 2000 units: break " + last, c, ["break " + last], ()),
            ("C 2000 units: info line + break", c, ["info line " + last, "break " + last], ()),
            ("C 2000 units: info functions f_1999_", c, ["info functions f_1999_"], ()),
            ("C 2000 units: info types s19", c, ["info types s19"], ()),
            ("C 2000 units: info functions fn_1999_", c, ["info functions fn_1999_"], ()),
            ("C 2000 units: info types rec19", c, ["info types rec19"], ()),
            ("C 2000 units: -readnow", c, None, ("-readnow",))]
    load_dir = os.path.join(folder, "loading")
    os.makedirs(load_dir, exist_ok=True)
    out.append(("200,000 functions: load", load_bench.generate(load_dir), None, ()))
    stand_dir = os.path.join(folder, "sqlite-stand-in")
    os.makedirs(stand_dir, exist_ok=True)
    stand = locate_bench.build_stand_in(stand_dir)
    out += [("sqlite stand-in: info line + break", stand,
             ["info line sqlite3VdbeExec", "break sqlite3VdbeExec"], ()),
            ("sqlite stand-in: disassemble", stand, ["disassemble sqlite3VdbeExec"], ())]
    debian = os.path.join(folder, "debian")
    for p in cxxshapes_bench.programs(folder, args.jobs):
        if not p.default:
            continue
        if p.sizes:
            sizes = p.sizes
        else:
            built = debian_programs.built(debian, p.name)
            if not (args.fetch_debian or built):
                print("(%s not built: its rows are left out; --fetch-debian builds it)" % p.name)
                continue
            sizes = (None,)
        for u in sizes:
            prog = p.path(u)
            method, cls, mangled = p.target(u)
            tag = p.name + (" %d" % u if u else "")
            out += [(tag + ": load", prog, None, ()),
                    (tag + ": break + ptype", prog, ["break " + method, "ptype " + cls], ())]
            at = method_line(prog, mangled)
            if at is not None:
                out.append((tag + ": break FILE:LINE", prog, ["break " + at], ()))
            out += [
                    (tag + ": info types", prog, ["info types"], ()),
                    (tag + ": info functions " + p.functions, prog,
                     ["info functions " + p.functions], ()),
                    (tag + ": -readnow", prog, None, ("-readnow",))]
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True, help="this tree's kiv")
    parser.add_argument("--repo", required=True, help="the source tree (a git work tree)")
    parser.add_argument("--commit", default="9482d57")
    parser.add_argument("--i386", action="store_true", help="build the earlier kiv for i386")
    parser.add_argument("--kiv-base", default="", help="an earlier kiv already built")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--work", default=".")
    parser.add_argument("--programs-dir", default="")
    parser.add_argument("--fetch-debian", action="store_true")
    parser.add_argument("--only", default="", help="rows whose names hold one of these, by commas")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--slow-above", type=float, default=10.0,
                        help="a row whose earlier build takes more CPU seconds than this...")
    parser.add_argument("--slow-runs", type=int, default=3, help="...runs this many rounds")
    parser.add_argument("--callgrind-below", type=float, default=1.5)
    parser.add_argument("--cores", default=str(max((os.cpu_count() or 1) - 1, 0)))
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--json", default="")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    folder = args.programs_dir or os.path.join(args.work, "programs")
    if args.kiv_base:
        base_kiv, sha = args.kiv_base, "given"
    else:
        base_kiv, sha = build_base(args.repo, args.commit, args.work, args.i386, args.jobs)
    launch = {"base": measure.kiv_launcher(base_kiv, args.emulator),
              "new": measure.kiv_launcher(args.kiv, args.emulator)}
    runner = measure.Runner(args.cores)
    print("base: %s (%s)%s\nnew:  %s%s" % (
        base_kiv, sha, "" if launch["base"][1] else " under " + args.emulator,
        args.kiv, "" if launch["new"][1] else " under " + args.emulator))
    print("runs pinned to cores %s; %d rounds, the builds taking turns" %
          (args.cores or "(any)", args.runs))

    # The scripts of this run, apart from those of any other run in WORK.
    scripts = tempfile.mkdtemp(prefix="scripts-", dir=args.work)
    table = rows(args, folder)
    if args.only:
        keys = args.only.split(",")
        table = [r for r in table if any(k in r[0] for k in keys)]
    results, identical = [], True
    for i, (name, prog, lines, extra) in enumerate(table):
        script = measure.write_script(scripts, "row%d" % i, lines) if lines else None

        def cmd(tag):
            return launch[tag][0] + ["-batch", "-nx"] + list(extra) + \
                (["-x", script] if script else []) + [prog]
        answers = {"base": measure.answer(runner, cmd("base"))}
        first_cpu = runner.last_cpu
        answers["new"] = measure.answer(runner, cmd("new"))
        slow = max(first_cpu, runner.last_cpu) > args.slow_above
        same = answers["base"] == answers["new"]
        if not same:
            # Kept for a look, and asked once more: an answer that changes
            # from run to run is told apart from one that differs.
            for t in ("base", "new"):
                with open(os.path.join(args.work, "answers%d-%s.txt" % (i, t)), "wb") as f:
                    f.write(answers[t])
            again = {t: measure.answer(runner, cmd(t)) for t in ("base", "new")}
            print("  %s: answers differ (%s); %s" % (
                name, os.path.join(args.work, "answers%d-*.txt" % i),
                "they differ again" if again["base"] != again["new"] else
                "the second runs agree, and each build's %s" % (
                    "own answers agree" if again["base"] == answers["base"] and
                    again["new"] == answers["new"] else "answers changed between runs")))
        identical &= same
        base, new = runner.rounds([cmd("base"), cmd("new")],
                                  min(args.runs, args.slow_runs) if slow else args.runs)
        cpu_r = measure.ratios([x[0] for x in new], [x[0] for x in base])
        row = {"row": name, "same": same, "cmd": {t: cmd(t) for t in ("base", "new")},
               "base_cpu": statistics.median([x[0] for x in base]),
               "new_cpu": statistics.median([x[0] for x in new]),
               "cpu_ratios": cpu_r, "cpu_ratio": measure.spread(cpu_r),
               "base_rss": statistics.median([x[1] for x in base]),
               "new_rss": statistics.median([x[1] for x in new])}
        row["rss_ratio"] = row["new_rss"] / row["base_rss"]
        results.append(row)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(results, f, indent=1)
        print("  %-46s %s  CPU %.3f -> %.3f s (%s)  RSS %.1f -> %.1f MiB" % (
            name, "same" if same else "DIFF", row["base_cpu"], row["new_cpu"],
            measure.fmt_spread(cpu_r), row["base_rss"] / 1024, row["new_rss"] / 1024),
            flush=True)

    cheap = [r for r in results if r["base_cpu"] <= args.callgrind_below and
             launch["base"][1] and launch["new"][1]]
    counts = measure.callgrind_all([r["cmd"][t] for r in cheap for t in ("base", "new")],
                                   args.work, args.jobs, fail_ok=True)
    for k, r in enumerate(cheap):
        if counts[2 * k] is not None and counts[2 * k + 1] is not None:
            r["base_insns"], r["new_insns"] = counts[2 * k], counts[2 * k + 1]

    print("\nagainst %s: CPU = median of %d rounds' new/base ratios [range]; RSS = median of"
          " the runs' largest resident size; instructions by callgrind (M)" % (sha, args.runs))
    head = "%-46s %8s %8s %-17s %8s %8s %5s %9s %9s %5s  %s" % (
        "row", "base s", "new s", "CPU ratio", "base MiB", "new MiB", "ratio", "base Mi",
        "new Mi", "ratio", "answers")
    print(head)
    print("-" * len(head))
    flagged = []
    for r in results:
        flag = r["cpu_ratio"][0] > LIMIT or r["rss_ratio"] > LIMIT
        if flag:
            flagged.append(r["row"])
        if "base_insns" in r:
            ins = "%9.1f %9.1f %5.2f" % (r["base_insns"] / 1e6, r["new_insns"] / 1e6,
                                         r["new_insns"] / r["base_insns"])
        else:
            ins = "%9s %9s %5s" % ("-", "-", "-")
        print("%-46s %8.3f %8.3f %-17s %8.1f %8.1f %5.2f %s  %s%s" % (
            r["row"], r["base_cpu"], r["new_cpu"], measure.fmt_spread(r["cpu_ratios"]),
            r["base_rss"] / 1024, r["new_rss"] / 1024, r["rss_ratio"], ins,
            "same" if r["same"] else "DIFFERENT", "  <-- above %.1f" % LIMIT if flag else ""))
    print("\n%d rows, %d above %.1f times the earlier build's CPU or resident size; answers %s" %
          (len(results), len(flagged), LIMIT, "identical" if identical else "DIFFER"))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    if not identical:
        sys.exit("the builds' answers differ")


if __name__ == "__main__":
    main()
