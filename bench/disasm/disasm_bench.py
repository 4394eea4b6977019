"""Times `disassemble START END' over a library's whole .text section in kiv
against `llvm-objdump -d --no-show-raw-insn' over the same address range, and
prints both times and the ratio kiv / llvm-objdump.

Each program runs several times and the best time counts, so that a busy
machine disturbs the figures as little as possible.  Output goes to
/dev/null in both cases.
"""

import argparse
import os
import re
import shutil
import subprocess
import time


def text_range(library):
    out = subprocess.run(["llvm-readelf", "-S", "-W", library], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.search(r"\]\s+\.text\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            start = int(m.group(1), 16)
            return start, start + int(m.group(2), 16)
    raise SystemExit("%s has no .text section" % library)


def best_time(cmd, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            raise SystemExit("%s failed with status %d" % (cmd, proc.returncode))
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--library", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()

    objdump = shutil.which("llvm-objdump")
    if objdump is None:
        raise SystemExit("llvm-objdump is not installed")
    start, end = text_range(args.library)
    os.makedirs(args.work, exist_ok=True)
    script = os.path.join(args.work, "disassemble-text.kiv")
    with open(script, "w") as f:
        f.write("disassemble 0x%x 0x%x\n" % (start, end))

    kiv_cmd = ([args.emulator] if args.emulator else []) + [
        args.kiv, "-batch", "-nx", "-x", script, args.library]
    peer_cmd = [objdump, "-d", "--no-show-raw-insn",
                "--start-address=0x%x" % start, "--stop-address=0x%x" % end,
                args.library]
    kiv_time = best_time(kiv_cmd, args.runs)
    peer_time = best_time(peer_cmd, args.runs)
    print(".text of %s: 0x%x..0x%x (%d bytes)" % (args.library, start, end, end - start))
    print("kiv disassemble:          %.3f s" % kiv_time)
    print("llvm-objdump -d:          %.3f s" % peer_time)
    print("ratio kiv / llvm-objdump: %.2f" % (kiv_time / peer_time))


if __name__ == "__main__":
    main()
