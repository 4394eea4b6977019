#!/usr/bin/env python3
"""Cost of thread stops that do not stop, inside the VM: 16 threads call
bench_point 1000 times in total under a conditional breakpoint that is
never true, so every call is a stop of all threads, a condition test and a
resumption.  Prints the guest's wall-clock seconds for the program alone,
under kiv without the breakpoint, and under kiv with it.

Not a ctest test: run by hand from an i386 build, e.g.
  bench/vm/bench_threads.py --kernel-dir build-vm/kernel \\
      --busybox /bin/busybox --kiv build-i386/bin/kiv \\
      --fixture build-i386/fixtures/threads_prog --work /tmp/bench-threads
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "vm"))
import vm  # noqa: E402

SCRIPTS = {
    "plain": "run bench 16\n",
    "cond": "break bench_point if never\nrun bench 16\ninfo breakpoints\n",
}

RUNNER = """#!/bin/sh
up() { cut -d' ' -f1 /proc/uptime; }
timed() { name=$1; shift; t0=$(up); "$@" > /tmp/$name.out 2>&1; t1=$(up);
  echo "@@CASE $name@@"; cat /tmp/$name.out; echo "seconds $t0 $t1"; echo "@@END $name 0@@"; }
timed program /bin/tp bench 16
timed plain /bin/kiv -batch -nx -x /cases/plain.kiv /bin/tp
timed cond /bin/kiv -batch -nx -x /cases/cond.kiv /bin/tp
"""


def main():
    ap = argparse.ArgumentParser()
    for opt in ("--kernel-dir", "--busybox", "--kiv", "--fixture", "--work"):
        ap.add_argument(opt, required=True)
    args = ap.parse_args()
    vm.check_prerequisites(args.kernel_dir, args.busybox)
    initrd = vm.build_initrd(args.work, args.kernel_dir, args.busybox, RUNNER,
                             files={"/bin/tp": args.fixture, "/bin/kiv": args.kiv},
                             scripts=SCRIPTS, libs=["libthread_db.so.1"])
    with vm.VM(args.kernel_dir, initrd) as v:
        output = v.run_to_end(600)
    cases = vm.sections(output)
    for name in ("program", "plain", "cond"):
        if name not in cases:
            sys.exit(f"no result for {name}:\n{output[-2000:]}")
        text = cases[name][1]
        m = re.search(r"seconds ([\d.]+) ([\d.]+)", text)
        hits = re.search(r"breakpoint already hit (\d+) time", text)
        extra = f", condition tested {hits.group(1)} times" if hits else ""
        ok = "bench done" in text
        print(f"{name:8s} {float(m.group(2)) - float(m.group(1)):7.2f} s"
              f"{'' if ok else ' (did not finish)'}{extra}")
        if not ok:
            print(text[-1500:])


if __name__ == "__main__":
    main()
