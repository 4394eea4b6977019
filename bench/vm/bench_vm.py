#!/usr/bin/env python3
"""Native stepping speed inside the test VM.

- stepi: kiv's "stepi 10000" on a spinning program, timed as the
  difference between a session with it and one with "stepi 1" (also the
  user and system time of kiv and its program), against a minimal ptrace
  single-stepper (vm_stepper) taking as many steps.  The goal: kiv at
  least half the stepper's rate.  The breakpoint at main stays, so each
  step reads the registers; the same steps once more with it deleted,
  when nothing but a step can end one.
- next: kiv's "next" over the one-line loop of live-loop (1000 rounds,
  single-stepped inside the line), timed as the difference between a
  session with it and one without.
Each figure is the best of REPEAT runs.  The VM is qemu in software
emulation, so absolute rates are low; the ratio is what counts."""
import argparse
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "vm"))
import vm  # noqa: E402

STEPS = 10000
REPEAT = 3

SCRIPTS = {
    "stepi_many": f"break main\nrun loop\nstepi {STEPS}\nkill\n",
    "stepi_one": "break main\nrun loop\nstepi 1\nkill\n",
    "stepi_free_many": f"break main\nrun loop\ndelete\nstepi {STEPS}\nkill\n",
    "stepi_free_one": "break main\nrun loop\ndelete\nstepi 1\nkill\n",
    "next_loop": "break 14\nrun\nnext\nkill\n",
    "no_next": "break 14\nrun\nkill\n",
}


def runner():
    lines = ["#!/bin/sh"]
    for i in range(REPEAT):
        lines.append(f'echo "@@CASE stepper{i}@@"; /bin/vm_stepper step {STEPS} /bin/native_events loop;'
                     f' echo "@@END stepper{i} $?@@"')
        for name in SCRIPTS:
            prog = "/bin/live-loop-static" if "next" in name else "/bin/native_events"
            lines.append(f'echo "@@CASE {name}{i}@@"; /bin/vm_stepper time /bin/kiv -batch -nx '
                         f'-x /cases/{name}.kiv {prog} < /dev/null; echo "@@END {name}{i} $?@@"')
    return "\n".join(lines) + "\n"


def best(cases, name, what="ms"):
    """The least of the runs' WHAT (ms: elapsed; user, sys: CPU time)."""
    values = []
    for i in range(REPEAT):
        status, text = cases.get(f"{name}{i}", ("missing", ""))
        m = re.search(rf"\b{what} ([0-9.]+)", text)
        if not m:
            raise SystemExit(f"{name}{i}: no timing ({status}):\n{text}")
        values.append(float(m.group(1)))
    return min(values)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--fixture-dir", required=True)
    ap.add_argument("--stepper", required=True)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    vm.check_prerequisites(args.kernel_dir, args.busybox)
    work = args.work or tempfile.mkdtemp(prefix="kiv-bench-vm-")
    files = {"/bin/kiv": args.kiv, "/bin/vm_stepper": args.stepper,
             "/bin/native_events": os.path.join(args.fixture_dir, "native_events"),
             "/bin/live-loop-static": os.path.join(args.fixture_dir, "live-loop-static")}
    initrd = vm.build_initrd(os.path.join(work, "bench_vm"), args.kernel_dir, args.busybox,
                             runner(), files=files, scripts=SCRIPTS)
    with vm.VM(args.kernel_dir, initrd) as v:
        output = v.run_to_end(600)
    cases = vm.sections(output)
    stepper = best(cases, "stepper")
    kiv_stepi = best(cases, "stepi_many") - best(cases, "stepi_one")
    next_ms = best(cases, "next_loop") - best(cases, "no_next")
    stepper_rate = STEPS / (stepper / 1000)
    kiv_rate = (STEPS - 1) / (kiv_stepi / 1000)
    print(f"minimal stepper: {STEPS} steps in {stepper:.0f} ms, {stepper_rate:.0f} steps/s")
    print(f"kiv stepi {STEPS}: {kiv_stepi:.0f} ms, {kiv_rate:.0f} steps/s, "
          f"{kiv_rate / stepper_rate:.2f} of the stepper's rate (goal 0.5)")
    print(f"  CPU time of kiv and the program it ran: user "
          f"{best(cases, 'stepi_many', 'user') - best(cases, 'stepi_one', 'user'):.0f} ms, system "
          f"{best(cases, 'stepi_many', 'sys') - best(cases, 'stepi_one', 'sys'):.0f} ms")
    free_ms = best(cases, "stepi_free_many") - best(cases, "stepi_free_one")
    free_rate = (STEPS - 1) / (free_ms / 1000)
    print(f"kiv stepi {STEPS} with no breakpoint left: {free_ms:.0f} ms, {free_rate:.0f} steps/s, "
          f"{free_rate / stepper_rate:.2f} of the stepper's rate")
    print(f"kiv next over the 1000-round one-line loop: {next_ms:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
