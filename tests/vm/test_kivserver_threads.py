#!/usr/bin/env python3
"""kivserver inside the VM serving a program with three threads: a raw
protocol client that answers the server's symbol questions and checks the
thread packets, then the host's kiv of both builds (the i386 one under the
emulator and the native one) listing the threads, backtracing each, and
stopping at a breakpoint that only a non-initial thread reaches."""
import argparse
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402
from test_kivserver import Client, expedited, reg  # noqa: E402

ARGS = None
PORT = 2360

RUNNER = """#!/bin/sh
for c in raw:%d kiv-i386:%d kiv-native:%d; do
  name=${c%%:*}
  echo "@@CASE $name@@"
  /bin/kivserver :${c#*:} /bin/kivserver_threads 2>&1
  echo "@@END $name $?@@"
done
/bin/kivserver_threads hold > /tmp/hold.out &
pid=$!
await grep -q holding /tmp/hold.out
echo "@@CASE attach@@"
/bin/kivserver :%d --attach $pid 2>&1
echo "@@END attach $?@@"
wait $pid
st=$?
echo "@@CASE held-program@@"
echo "@@END held-program $st@@"
""" % (PORT, PORT + 1, PORT + 2, PORT + 3)

KIV_SCRIPT = "set remotetimeout %d\n" % vm.GUEST_WAIT + """target remote 127.0.0.1:%d
break all_started
continue
info threads
thread apply all bt
break worker_hit
continue
info threads
print n
delete
continue
"""


def symbols(path):
    """Every symbol of the program with its address, as the debugger would
    answer the server's questions."""
    out = subprocess.run(["llvm-nm", path], capture_output=True, text=True, check=True).stdout
    table = {}
    for m in re.finditer(r"^([0-9a-f]+) \S (\S+)$", out, re.M):
        table.setdefault(m.group(2), int(m.group(1), 16))
    return table


def answer_symbols(c, table, reply):
    """Answers the server's symbol questions from TABLE until its final
    reply; the names asked and that reply."""
    asked = []
    while reply.startswith("qSymbol:"):
        name = bytes.fromhex(reply[8:]).decode()
        asked.append(name)
        if name in table:
            reply = c.ask("qSymbol:%x:%s" % (table[name], reply[8:]))
        else:
            reply = c.ask("qSymbol::" + reply[8:])
    return asked, reply


def function_at(table, pc):
    """The name of the program's function that PC lies in."""
    funcs = [(a, n) for n, a in table.items() if n in ("main", "worker", "worker_hit",
                                                      "all_started", "start_thread")]
    below = [(a, n) for a, n in funcs if a <= pc]
    # The program's own functions lie together: the nearest one below is it
    # only if no other text symbol lies between.
    a, n = max(below) if below else (0, None)
    between = [x for x, y in table.items() if a < y <= pc and not x.startswith(".L")]
    return n if not between else None


def registers_of(reply):
    """The expedited registers of a stop reply, its thread left out."""
    return expedited(re.sub(r"thread:[0-9a-f]+;", "", reply))


def stop_thread(reply):
    m = re.search(r"thread:([0-9a-f]+);", reply)
    return m and int(m.group(1), 16)


class KivserverThreadsInVm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = os.path.join(ARGS.work, "kivserver_threads")
        initrd = vm.build_initrd(work, ARGS.kernel_dir, ARGS.busybox, RUNNER,
                                 files={"/bin/kivserver_threads": ARGS.fixture,
                                        "/bin/kivserver": ARGS.kivserver})
        cls.r = {}
        with vm.VM(ARGS.kernel_dir, initrd, forwards=[PORT + i for i in range(4)]) as v:
            v.wait_for_next("Listening on port %d" % PORT)
            cls.raw_session(cls.r, Client(v.host_port(PORT)))
            v.wait_for_next("Listening on port %d" % (PORT + 1))
            emulator = [a for a in ARGS.emulator.split() if a]
            cls.r["kiv-i386"] = cls.kiv_session(emulator + [ARGS.kiv], v.host_port(PORT + 1), work)
            v.wait_for_next("Listening on port %d" % (PORT + 2))
            if os.path.exists(ARGS.native_kiv):
                cls.r["kiv-native"] = cls.kiv_session([ARGS.native_kiv], v.host_port(PORT + 2),
                                                      work)
            else:
                c = Client(v.host_port(PORT + 2))
                c.sock.sendall(b"$k#6b")
                c.close()
            v.wait_for_next("Listening on port %d" % (PORT + 3))
            cls.attach_session(cls.r, Client(v.host_port(PORT + 3)))
            cls.output = v.run_to_end()
        if os.environ.get("KIVSERVER_VM_VERBOSE"):
            print(cls.output, cls.r, sep="\n")
        cls.cases = vm.sections(cls.output)

    @staticmethod
    def raw_session(r, c):
        table = symbols(ARGS.fixture)
        r["first"] = c.ask("?")
        if os.environ.get("KIVSERVER_VM_VERBOSE"):
            c.ask("d")
        # The thread library asks for its symbols; the client answers each.
        r["asked"], r["symbol_end"] = answer_symbols(c, table, c.ask("qSymbol::"))
        # Asking again: only what the client did not know is asked again.
        r["asked_again"], r["symbol_end_again"] = answer_symbols(c, table, c.ask("qSymbol::"))
        at = table["all_started"]
        orig = c.ask("m%x,1" % at)
        r["plant"] = c.ask("M%x,1:cc" % at)
        r["stop"] = c.ask("c")
        ids = [c.ask("qfThreadInfo")]
        while ids[-1] != "l" and len(ids) < 10:
            ids.append(c.ask("qsThreadInfo"))
        r["ids"] = [int(x[1:], 16) for x in ids if x.startswith("m")]
        r["alive"] = {t: c.ask("T%x" % t) for t in r["ids"]}
        r["regs"] = {}
        for t in r["ids"]:
            c.ask("Hg%x" % t)
            r["regs"][t] = c.ask("g")
        r["dead"] = c.ask("T7ffffffe")
        c.ask("M%x,1:%s" % (at, orig))
        r["table"] = table
        c.sock.sendall(b"$k#6b")
        c.close()

    @staticmethod
    def attach_session(r, c):
        """Attached to the program while its three threads run: the thread
        library lists them and the server attaches each."""
        table = symbols(ARGS.fixture)
        r["attach_stop"] = c.ask("?")
        r["attach_symbols"] = answer_symbols(c, table, c.ask("qSymbol::"))[1]
        ids = [c.ask("qfThreadInfo")]
        while ids[-1] != "l" and len(ids) < 10:
            ids.append(c.ask("qsThreadInfo"))
        r["attach_ids"] = [int(x[1:], 16) for x in ids if x.startswith("m")]
        r["attach_eips"] = []
        for t in r["attach_ids"]:
            c.ask("Hg%x" % t)
            r["attach_eips"].append(reg(c.ask("g"), 8))
        r["attach_release"] = c.ask("M%x,4:01000000" % table["hold_release"])
        r["attach_detach"] = c.ask("D")
        c.close()

    @staticmethod
    def kiv_session(argv, port, work):
        script = os.path.join(work, "threads-%d.kiv" % port)
        with open(script, "w") as f:
            if os.environ.get("KIVSERVER_VM_VERBOSE"):
                f.write("set debug remote 1\n")
            f.write(KIV_SCRIPT % port)
        p = subprocess.run(argv + ["-batch", "-nx", "-x", script, ARGS.fixture],
                           capture_output=True, text=True, timeout=3 * vm.GUEST_WAIT)
        if p.returncode != 0:
            # A script cut short leaves the server waiting for a debugger:
            # end its program so that the next case can start.
            try:
                c = Client(port)
                c.sock.settimeout(vm.GUEST_WAIT)
                c.ask("k")
            except (OSError, EOFError, AssertionError):
                pass
        return p.returncode, p.stdout, p.stderr

    def test_symbol_questions_start_thread_support(self):
        asked = self.r["asked"]
        self.assertGreater(len(asked), 3, asked)
        # Each symbol found is asked for once: later uses come from the cache.
        found = [n for n in asked if n in self.r["table"]]
        self.assertEqual(len(found), len(set(found)), asked)
        self.assertEqual(self.r["symbol_end"], "OK")
        self.assertIn("__nptl_create_event", asked)
        # Found symbols are cached; only the unknown ones are asked again.
        table = self.r["table"]
        unknown = sorted(set(n for n in asked if n not in table))
        self.assertEqual(sorted(set(self.r["asked_again"])), unknown, self.r["asked_again"])
        self.assertEqual(self.r["symbol_end_again"], "OK")

    def test_stop_reply_names_the_thread(self):
        first = self.r["first"]
        self.assertTrue(first.startswith("T05"), first)
        self.assertIsNone(stop_thread(first), first)
        stop = self.r["stop"]
        self.assertEqual(self.r["plant"], "OK")
        self.assertTrue(stop.startswith("T05"), stop)
        self.assertEqual(registers_of(stop)[8], self.r["table"]["all_started"] + 1)
        self.assertIn(stop_thread(stop), self.r["ids"])

    def test_thread_list_and_registers_per_thread(self):
        ids = self.r["ids"]
        self.assertEqual(len(ids), 3, ids)
        self.assertEqual(len(set(ids)), 3, ids)
        self.assertEqual(set(self.r["alive"].values()), {"OK"})
        self.assertEqual(self.r["dead"], "E01")
        table = self.r["table"]
        eips = {t: reg(g, 8) for t, g in self.r["regs"].items()}
        esps = {reg(g, 4) for g in self.r["regs"].values()}
        # Three stacks; the workers spin inside their function.
        self.assertEqual(len(esps), 3, self.r["regs"])
        in_worker = [t for t, pc in eips.items() if function_at(table, pc) == "worker"]
        self.assertEqual(len(in_worker), 2, {t: hex(pc) for t, pc in eips.items()})
        main_thread = stop_thread(self.r["stop"])
        self.assertNotIn(main_thread, in_worker)
        self.assertEqual(eips[main_thread], table["all_started"] + 1)
        status, text = self.cases["raw"]
        self.assertIn("Killing inferior", text)
        self.assertEqual(status, "0", text)

    def test_attach_lists_and_attaches_every_thread(self):
        self.assertTrue(self.r["attach_stop"].startswith("T"), self.r["attach_stop"])
        self.assertEqual(self.r["attach_symbols"], "OK")
        ids = self.r["attach_ids"]
        self.assertEqual(len(set(ids)), 3, ids)
        table = self.r["table"]
        # Every thread's registers are readable: two workers spinning in
        # worker, the initial thread holding in main.
        where = sorted(function_at(table, pc) or hex(pc) for pc in self.r["attach_eips"])
        self.assertEqual(where, ["main", "worker", "worker"])
        self.assertEqual(self.r["attach_release"], "OK")
        self.assertEqual(self.r["attach_detach"], "OK")
        status, text = self.cases["attach"]
        self.assertIn("Detaching from inferior", text)
        self.assertEqual(status, "0", text)
        # Detached with its threads and without the server's breakpoint, the
        # program runs to its end.
        self.assertEqual(self.cases["held-program"][0], "5")

    def check_kiv(self, key):
        rc, out, err = self.r[key]
        self.assertEqual(rc, 0, out + err)
        self.assertNotIn("Error", err)
        # kiv prints a thread's source position on a line of its own.
        text = re.sub(r"\n\s+at (\S+:\d+)", r" at \1", out)
        rows = re.findall(r"(?m)^([* ]) +(\d+) +Thread (-?\d+) +(?:0x[0-9a-f]+ in )?(\S+) ", text)
        # At all_started: three threads, the initial one current there and
        # both workers spinning in worker.
        first = rows[:3]
        self.assertEqual(len({r[2] for r in first}), 3, out)
        self.assertEqual(sorted(r[3] for r in first), ["all_started", "worker", "worker"], out)
        self.assertEqual([r[3] for r in first if r[0] == "*"], ["all_started"], out)
        workers = {r[2] for r in first if r[3] == "worker"}
        # thread apply all bt: a backtrace per thread.
        bts = re.findall(r"(?m)^Thread \d+ \(Thread (-?\d+)\):\n#0  (?:0x[0-9a-f]+ in )?(\w+) ",
                         text)
        self.assertEqual(sorted(b[1] for b in bts), ["all_started", "worker", "worker"], out)
        self.assertEqual({b[0] for b in bts if b[1] == "worker"}, workers, out)
        self.assertRegex(text, r"(?m)^#0  all_started \(\)\s+at [^\n]*\n#1  0x[0-9a-f]+ in main ")
        # The breakpoint that only worker 2 reaches reports that thread.
        self.assertRegex(text, r"(?m)^Breakpoint 2, worker_hit \(n=2\) at ")
        current = [r for r in rows[3:] if r[0] == "*"]
        self.assertEqual(len(current), 1, out)
        self.assertEqual(current[0][3], "worker_hit", out)
        self.assertIn(current[0][2], workers, out)
        self.assertIn("$1 = 2\n", out)
        # Threads end while others run; the program's end reaches kiv.
        self.assertIn("Program exited with code 05.", out)

    def test_i386_kiv_debugs_the_threads(self):
        self.check_kiv("kiv-i386")
        status, text = self.cases["kiv-i386"]
        self.assertIn("Child exited with status 5", text)
        self.assertEqual(status, "0", text)

    def test_native_kiv_debugs_the_threads(self):
        if "kiv-native" not in self.r:
            self.skipTest("no native kiv at %s: build the native tree first" % ARGS.native_kiv)
        self.check_kiv("kiv-native")
        status, text = self.cases["kiv-native"]
        self.assertIn("Child exited with status 5", text)
        self.assertEqual(status, "0", text)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--native-kiv", required=True)
    ap.add_argument("--kivserver", required=True)
    ap.add_argument("--fixture", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--work", required=True)
    ARGS, rest = ap.parse_known_args()
    ARGS.work = vm.private_work(ARGS.work, "vm_kivserver_threads")
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)
