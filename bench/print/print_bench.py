"""Times `print` of 1 000 000-element initialised int arrays (with
`set print elements 0`, output to /dev/null) against `od -An -td4 -v` over
the same 4 000 000 bytes, and prints both times and the ratio kiv / od.

Two arrays: `big` alternates between stretches of distinct numbers and runs
of one number repeated 10 to 40 times, so the listing mixes plain elements
with "<repeats N times>" groups; `spread` holds only distinct numbers.  Each
program runs several times and the best time counts.
"""

import argparse
import os
import struct
import subprocess
import time

COUNT = 1000000


def spread_values():
    return [(i * 2654435761) % 2147483647 - 1073741823 for i in range(COUNT)]


def values():
    out = []
    i = 0
    while len(out) < COUNT:
        if (i // 7) % 3 == 0:
            out.extend([i * 37 % 100003] * (10 + i % 31))
        else:
            out.append((i * 2654435761) % 2147483647 - 1073741823)
        i += 1
    return out[:COUNT]


def generate(work):
    prog = os.path.join(work, "print_big")
    raw = os.path.join(work, "print_big.bin")
    if os.path.exists(prog) and os.path.exists(raw):
        return prog, raw
    arrays = [("big", values()), ("spread", spread_values())]
    src = os.path.join(work, "print_big.c")
    with open(src, "w") as f:
        for name, vals in arrays:
            f.write("int %s[%d] = {\n" % (name, COUNT))
            for k in range(0, COUNT, 16):
                f.write(",".join(str(v) for v in vals[k:k + 16]) + ",\n")
            f.write("};\n")
        f.write("int main(void) { return (big[0] + spread[0]) & 1; }\n")
    subprocess.run(["gcc", "-m32", "-g", "-gdwarf-2", "-gstrict-dwarf", "-O0", "-o", prog, src],
                   check=True)
    for name, vals in arrays:
        with open(os.path.join(work, name + ".bin"), "wb") as f:
            f.write(struct.pack("<%di" % COUNT, *vals))
    with open(raw, "w") as f:
        f.write("generated\n")
    return prog, raw


def best_time(cmd, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            raise SystemExit("%s failed: %s" % (cmd, proc.stderr.decode(errors="replace")))
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    prog, _ = generate(args.work)
    print("print of %d ints (%s)" % (COUNT, prog))
    for name, what in (("big", "runs and distinct values"), ("spread", "distinct values")):
        script = os.path.join(args.work, "print_%s.kiv" % name)
        with open(script, "w") as f:
            f.write("set print elements 0\nprint %s\n" % name)
        kiv_cmd = ([args.emulator] if args.emulator else []) + [
            args.kiv, "-batch", "-nx", "-x", script, prog]
        od_cmd = ["od", "-An", "-td4", "-v", os.path.join(args.work, name + ".bin")]
        kiv_time = best_time(kiv_cmd, args.runs)
        od_time = best_time(od_cmd, args.runs)
        print("%-7s (%s): kiv %.3f s   od -An -td4 -v %.3f s   ratio %.2f"
              % (name, what, kiv_time, od_time, kiv_time / od_time))


if __name__ == "__main__":
    main()
