"""A remote program that does its file I/O through the debugger: a stub
issues every F request (good and bad) while the debugger waits for the
program, over a pipe and over TCP; the host files in a temporary
directory and the stub's record of the replies and of the target memory
the debugger wrote are checked."""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402

STUB = os.path.join(HERE, "fileio_stub.py")


def name(addr, text):
    data = text.encode() + b"\0"
    return {"%x" % addr: data.hex()}, "%x/%x" % (addr, len(data))


class FileIOSession(KivTestCase):
    def script(self, requests, memory, exit_code=0):
        path = self.write("stub.json", json.dumps(
            {"requests": requests, "memory": memory, "exit": exit_code}))
        self.record = os.path.join(self.work, "record.jsonl")
        return path

    def results(self):
        with open(self.record) as f:
            lines = [json.loads(line) for line in f]
        replies = [(r["request"], r["reply"]) for r in lines if "request" in r]
        memory = [r["memory"] for r in lines if "memory" in r][0]
        return replies, memory

    def written(self, memory, addr, length):
        return bytes(int(memory["%x" % (addr + i)], 16) for i in range(length))

    def session(self, requests, memory, settings="", tcp=False):
        script = self.script(requests, memory)
        if tcp:
            stub = subprocess.Popen([sys.executable, STUB, "--script", script, "--record",
                                     self.record, "--tcp", "0"], stdout=subprocess.PIPE,
                                    text=True, start_new_session=True)
            self.addCleanup(lambda: stub.poll() is None and stub.kill())
            port = int(next(stub.stdout).split()[1])
            target = "target remote 127.0.0.1:%d\n" % port
        else:
            target = "target remote | %s %s --script %s --record %s --stdio\n" % (
                sys.executable, STUB, script, self.record)
        rc, out, err = self.batch("set remotetimeout 30\n" + settings + target + "continue\n")
        if tcp:
            stub.wait(30)
        else:
            time.sleep(0.2)
            for _ in range(100):
                if os.path.exists(self.record):
                    break
                time.sleep(0.1)
        return rc, out, err

    def files_requests(self):
        d = self.work
        memory = {}
        names = {}
        for addr, leaf in ((0x1000, "data.txt"), (0x1100, "moved.txt"), (0x1200, "missing"),
                           (0x1300, ""), (0x1400, "dir")):
            m, names[leaf] = name(addr, os.path.join(d, leaf) if leaf else d)
            memory.update(m)
        os.mkdir(os.path.join(d, "dir"))
        m, dev = name(0x1500, "/dev/null")
        memory.update(m)
        memory["2000"] = b"hello from the target\n".hex()
        requests = [
            ("Fopen,%s,202,1a4" % names["data.txt"], "F3"),
            ("Fwrite,3,2000,16", "F16"),
            ("Fwrite,1,2000,16", "F16"),
            ("Flseek,3,6,0", "F6"),
            ("Fread,3,3000,20", "F10"),
            ("Ffstat,3,4000", "F0"),
            ("Fstat,%s,4100" % names["data.txt"], "F0"),
            ("Fstat,%s,4100" % names["missing"], "F-1,2"),
            ("Fgettimeofday,5000,0", "F0"),
            ("Fgettimeofday,5000,1", "F-1,16"),
            ("Fisatty,1", "F1"),
            ("Fisatty,3", "F0"),
            ("Fclose,3", "F0"),
            ("Fclose,3", "F-1,9"),
            ("Fread,3,3000,4", "F-1,9"),
            ("Fread,1,3000,4", "F-1,9"),
            ("Flseek,1,0,0", "F-1,1d"),
            ("Frename,%s,%s" % (names["data.txt"], names["moved.txt"]), "F0"),
            ("Fopen,%s,0,0" % names["missing"], "F-1,2"),
            ("Fopen,%s,2,0" % names["dir"], "F-1,15"),
            ("Fopen,%s,0,0" % dev, "F-1,13"),
            ("Funlink,%s" % dev, "F-1,13"),
            ("Fsystem,%s" % names["missing"], "F-1,1"),
            ("Fopen,1000/ffffffff,0,0", "F-1,5"),
            ("Fopen,1000/fffff,0,0", "F-1,5b"),
            ("Fopen,9000/10,0,0", "F-1,5"),
            ("Fopen,zz/10,0,0", "F-1,5"),
            ("Fread,12345,3000,4", "F-1,9"),
            ("Fwrite,1,2000", "F-1,5"),
            ("Fnosuch,1", "F-1,58"),
            ("Funlink,%s" % names["moved.txt"], "F0"),
        ]
        return requests, memory

    def check(self, requests, replies, memory):
        self.assertEqual(replies, requests)
        # The data read back, the stat and time records in target memory.
        self.assertEqual(self.written(memory, 0x3000, 16), b"from the target\n")
        rec = self.written(memory, 0x4000, 64)
        self.assertEqual(rec, self.written(memory, 0x4100, 64)[:52] + rec[52:])
        self.assertEqual(int.from_bytes(rec[8:12], "big"), 0o100644)
        self.assertEqual(int.from_bytes(rec[28:36], "big"), 22)
        secs = int.from_bytes(self.written(memory, 0x5000, 4), "big")
        self.assertLess(abs(secs - time.time()), 60)
        self.assertFalse(os.path.exists(os.path.join(self.work, "data.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.work, "moved.txt")))

    def test_requests_over_a_pipe(self):
        requests, memory = self.files_requests()
        rc, out, err = self.session([r for r, _ in requests], memory)
        replies, written = self.results()
        self.check(requests, replies, written)
        # The program's console output goes to the target stream, which is
        # the debugger's standard error.
        self.assertEqual((out, err), ("\nProgram exited normally.\n", "hello from the target\n"))
        self.assertEqual(rc, 0)

    def test_requests_over_tcp(self):
        requests, memory = self.files_requests()
        rc, out, err = self.session([r for r, _ in requests], memory, tcp=True)
        replies, written = self.results()
        self.check(requests, replies, written)
        self.assertEqual(rc, 0)

    def test_host_commands_only_when_allowed(self):
        flag = os.path.join(self.work, "ran")
        m, cmd = name(0x1000, "touch %s; exit 7" % flag)
        m2, killed = name(0x1800, "kill -9 $$")
        m.update(m2)
        requests = ["Fsystem,%s" % cmd, "Fsystem,%s" % killed]
        rc, out, err = self.session(requests, m, settings="show remote system-call-allowed\n")
        replies, _ = self.results()
        self.assertEqual([r for _, r in replies], ["F-1,1", "F-1,1"])
        self.assertFalse(os.path.exists(flag))
        self.assertIn("Calling host system(3) call from target is not allowed\n", out)

        rc, out, err = self.session(requests, m, settings=(
            "set remote system-call-allowed 1\nshow remote system-call-allowed\n"))
        replies, _ = self.results()
        self.assertEqual([r for _, r in replies], ["F7", "F-1,4"])
        self.assertTrue(os.path.exists(flag))
        self.assertIn("Calling host system(3) call from target is allowed\n", out)

        # Bad arguments of the setting (each ends its command file).
        for command, message in (
                ("set remote system-call-allowed yes",
                 "Illegal argument for \"set remote system-call-allowed\" command\n"),
                ("set remote system-call-allowed",
                 "Illegal argument for \"set remote system-call-allowed\" command\n"),
                ("show remote system-call-allowed x",
                 "Garbage after \"show remote system-call-allowed\" command: `x'\n")):
            rc, out, err = self.batch(command + "\n")
            self.assertTrue(err.endswith(message), err)
            self.assertEqual(rc, 1)

if __name__ == "__main__":
    kivtest.main()
