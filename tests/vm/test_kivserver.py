#!/usr/bin/env python3
"""kivserver inside the VM serving an i386 program to clients on the host
through a forwarded port: a raw protocol client (registers, memory, the
auxiliary vector, a single step, a breakpoint written as memory, malformed
requests, a disconnect in the middle of a packet) and then the host's kiv
with `target remote`; then the served sessions of tests/kivserver (memory
writes read back around them, break/finish/step, two threads at one
breakpoint, the thread list after a thread took a joined one's place, a
detach from three threads at one breakpoint, a second connection and
extended-remote runs of one program in one kiv).  The server is the one of
the build: the i386 one, or the x86-64 one, which the guest's amd64 kernel
runs as well."""
import argparse
import os
import re
import socket
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "kivserver"))
import vm  # noqa: E402
import served_cases as served  # noqa: E402

ARGS = None
PORT = 2345

RUNNER = """#!/bin/sh
echo "@@CASE server@@"
/bin/kivserver :%d /bin/vm_fixture hello 2>&1
echo "@@END server $?@@"
echo "@@CASE loop@@"
/bin/kivserver :%d /bin/kivserver_loop 2>&1
echo "@@END loop $?@@"
/bin/kivserver_loop &
pid=$!
echo "@@CASE attach@@"
/bin/kivserver :%d --attach $pid 2>&1
echo "@@END attach $?@@"
wait $pid
st=$?
echo "@@CASE kiv-run@@"
/bin/kivserver :%d /bin/kivserver_loop 2>&1
echo "@@END kiv-run $?@@"
echo "@@CASE extended@@"
/bin/kivserver :%d /bin/vm_fixture 2>&1
echo "@@END extended $?@@"
for c in memory-raw:%d memory-kiv:%d both-after:%d both-before:%d both-shared:%d; do
  name=${c%%%%:*}
  prog=/bin/kivserver_memory
  case $name in both-shared) prog=/bin/kivserver_both_shared;; both-*) prog=/bin/kivserver_both;; esac
  echo "@@CASE $name@@"
  /bin/kivserver :${c#*:} $prog 2>&1
  echo "@@END $name $?@@"
done
# A server left waiting for a program that will not end is stopped well
# before the host gives up on the guest, so that its case fails alone.
for c in lwps-list:%d lwps-detach:%d; do
  name=${c%%%%:*}
  echo "@@CASE $name@@"
  timeout 300 /bin/kivserver :${c#*:} /bin/kivserver_lwps ${name#lwps-} 2>&1
  echo "@@END $name $?@@"
done
# The same program debugged again in one kiv: a second connection after a
# kill (two servers at once), and runs again on an extended connection.
echo "@@CASE again@@"
timeout 300 /bin/kivserver :%d /bin/kivserver_again 2>&1 &
timeout 300 /bin/kivserver :%d /bin/kivserver_again 2>&1
st2=$?
wait $!
echo "@@END again $? $st2@@"
echo "@@CASE again-extended@@"
timeout 300 /bin/kivserver :%d /bin/kivserver_again 2>&1
echo "@@END again-extended $?@@"
echo "@@CASE attached-program@@"
echo "@@END attached-program $st@@"
echo "@@CASE unstartable@@"
timeout 600 /bin/kivserver :%d /bin/missing 2>&1
echo "@@END unstartable $?@@"
echo "@@CASE foreign@@"
timeout 600 /bin/kivserver :%d /bin/acc_srv_prog64 2>&1
echo "@@END foreign $?@@"
""" % (PORT, PORT + 1, PORT + 2, PORT + 3, PORT + 4, PORT + 6, PORT + 7, PORT + 8, PORT + 9,
       PORT + 10, PORT + 11, PORT + 12, PORT + 13, PORT + 14, PORT + 15, PORT + 5, PORT + 5)
# Guest ports with a forward to the host (PORT + 5 is for the servers that
# must never listen).
FORWARDS = [PORT + i for i in (0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)]
# The guest is emulated and shares the host's cores with other tests: a
# reply may take much longer than kiv's default two seconds.
KIV_CONNECT = "set remotetimeout %d\n" % vm.GUEST_WAIT
# How long a debugger run on the host may take for its whole session.
KIV_RUN = 3 * vm.GUEST_WAIT




class Client:
    """The debugger's side of the protocol, over one TCP connection."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=vm.GUEST_WAIT)
        self.buf = b""

    def _byte(self):
        while not self.buf:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("server closed the connection")
            self.buf += chunk
        c, self.buf = self.buf[:1], self.buf[1:]
        return c

    def ask(self, payload, then=b""):
        """Sends PAYLOAD as a packet, with the bytes THEN in the same write,
        and returns the reply after the acknowledgement."""
        data = payload.encode()
        frame = b"$" + data + b"#" + b"%02x" % (sum(data) & 0xff)
        self.sock.sendall(frame + then)
        ack = self._byte()
        if ack != b"+":
            raise AssertionError(f"no ack for {payload!r}: {ack!r}")
        return self.reply(payload)

    def reply(self, what):
        """Reads one packet and acknowledges it."""
        while self._byte() != b"$":
            pass
        body = b""
        while True:
            c = self._byte()
            if c == b"#":
                break
            body += c
        csum = self._byte() + self._byte()
        if int(csum, 16) != sum(body) & 0xff:
            raise AssertionError(f"bad checksum in reply to {what!r}")
        self.sock.sendall(b"+")
        return body.decode()

    def close(self):
        self.sock.close()


def expedited(reply):
    return {int(k, 16): int.from_bytes(bytes.fromhex(v), "little")
            for k, v in re.findall(r"([0-9a-f]{2}):([0-9a-f]+);", reply)}


def reg(g, n):
    return int.from_bytes(bytes.fromhex(g[8 * n:8 * n + 8]), "little")


def auxv_entry(client):
    data = b""
    while True:
        r = client.ask("qPart:auxv:read::%x,100" % len(data))
        if r == "OK":
            break
        data += bytes.fromhex(r)
    for i in range(0, len(data) - 7, 8):
        tag = int.from_bytes(data[i:i + 4], "little")
        if tag == 9:  # AT_ENTRY
            return int.from_bytes(data[i + 4:i + 8], "little")
    raise AssertionError("no AT_ENTRY in the auxiliary vector")


def file_symbol(path, name, kinds="T"):
    out = subprocess.run(["llvm-nm", path], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^([0-9a-f]+) [%s] %s$" % (kinds, name), out, re.M).group(1), 16)


def file_entry(path):
    out = subprocess.run(["llvm-readelf", "-h", path], capture_output=True, text=True,
                         check=True).stdout
    return int(re.search(r"Entry point address:\s+0x([0-9a-f]+)", out).group(1), 16)


class KivserverInVm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = os.path.join(ARGS.work, "kivserver")
        # The header of an x86-64 program: the guest kernel cannot run it.
        os.makedirs(work, exist_ok=True)
        prog64 = os.path.join(work, "acc_srv_prog64")
        with open(prog64, "wb") as f:
            f.write(b"\x7fELF\x02\x01\x01" + bytes(9) + b"\x02\x00\x3e\x00" + bytes(44))
        os.chmod(prog64, 0o755)
        initrd = vm.build_initrd(work, ARGS.kernel_dir, ARGS.busybox, RUNNER,
                                 files={"/bin/acc_srv_prog64": prog64,
                                        "/bin/vm_fixture": ARGS.fixture,
                                        "/bin/kivserver_loop": ARGS.loop,
                                        "/bin/kivserver_memory": ARGS.memory,
                                        "/bin/kivserver_both": ARGS.both,
                                        "/bin/kivserver_both_shared": ARGS.both_shared,
                                        "/bin/kivserver_lwps": ARGS.lwps,
                                        "/bin/kivserver_again": ARGS.again,
                                        "/bin/kivserver": ARGS.kivserver})
        cls.r = {}
        # Two processors, so that two threads can meet at one breakpoint.
        with vm.VM(ARGS.kernel_dir, initrd, forwards=FORWARDS, extra_args=["-smp", "2"]) as v:
            # The server of the first case listens again after each lost
            # connection: each session waits for its own turn of the
            # message, so that no client connects while the guest is still
            # closing the previous connection (the forwarded port would
            # take the connection and drop it, and a debugger would give up).
            listening = "Listening on port %d" % PORT
            v.wait_for_next(listening)
            port = v.host_port(PORT)
            cls.first_session(cls.r, Client(port))
            v.wait_for_next(listening)
            cls.second_session(cls.r, Client(port))
            v.wait_for_next(listening)
            cls.kiv_session(cls.r, port, work)
            v.wait_for_next("Listening on port %d" % (PORT + 1))
            cls.loop_session(cls.r, Client(v.host_port(PORT + 1)))
            v.wait_for_next("Listening on port %d" % (PORT + 2))
            cls.attach_session(cls.r, Client(v.host_port(PORT + 2)))
            v.wait_for_next("Listening on port %d" % (PORT + 3))
            cls.kiv_run_session(cls.r, v.host_port(PORT + 3), work)
            v.wait_for_next("Listening on port %d" % (PORT + 4))
            cls.extended_session(cls.r, Client(v.host_port(PORT + 4)))
            v.wait_for_next("Listening on port %d" % (PORT + 6))
            cls.r["memory"] = served.memory_session(Client(v.host_port(PORT + 6)), ARGS.memory,
                                                    "/bin/kivserver_memory")
            for n, (name, prog, script) in enumerate(
                    [("memory", ARGS.memory, served.KIV_MEMORY),
                     ("both-after", ARGS.both, served.KIV_BOTH_AFTER),
                     ("both-before", ARGS.both, served.KIV_BOTH_BEFORE),
                     # The guest's C library is the host's i386 one, in /lib there.
                     ("both-shared", ARGS.both_shared,
                      "set solib-search-path /lib32\n" + served.KIV_BOTH_BEFORE)]):
                port = PORT + 7 + n
                v.wait_for_next("Listening on port %d" % port)
                cls.r["kiv-" + name] = cls.kiv_script(v.host_port(port), work, name, prog,
                                                      script)
            for n, (name, script) in enumerate([("lwps-list", served.KIV_LWPS_LIST),
                                                ("lwps-detach", served.KIV_LWPS_DETACH)]):
                port = PORT + 11 + n
                v.wait_for_next("Listening on port %d" % port)
                cls.r["kiv-" + name] = cls.kiv_script(v.host_port(port), work, name, ARGS.lwps,
                                                      script)
            # The guest's C library is the host's i386 one, in /lib there.
            prefix = KIV_CONNECT + "set solib-search-path /lib32\n"
            v.wait_for_next("Listening on port %d" % (PORT + 13))
            v.wait_for_next("Listening on port %d" % (PORT + 14))
            cls.r["again"] = cls.kiv_files(
                work, "again", ARGS.again,
                [prefix, served.AGAIN_FIRST % v.host_port(PORT + 13), "kill\n",
                 served.AGAIN_SECOND % v.host_port(PORT + 14)])
            v.wait_for_next("Listening on port %d" % (PORT + 15))
            cls.r["again-extended"] = cls.kiv_files(
                work, "again-extended", ARGS.again,
                [prefix, served.AGAIN_EXTENDED[0] % v.host_port(PORT + 15)] +
                served.AGAIN_EXTENDED[1:])
            cls.output = v.run_to_end()
        if os.environ.get("KIVSERVER_VM_VERBOSE"):
            print(cls.output, cls.r, sep="\n")
        cls.cases = vm.sections(cls.output)

    @staticmethod
    def first_session(r, c):
        r["stop"] = c.ask("?")
        r["g"] = c.ask("g")
        r["threads"] = (c.ask("qfThreadInfo"), c.ask("qsThreadInfo"))
        r["entry"] = auxv_entry(c)
        pc = expedited(r["stop"])[8]
        r["mem"] = c.ask("m%x,4" % pc)
        r["bad"] = {p: c.ask(p) for p in ["m", "mzz,4", "m%x" % pc, "M%x,2:aa" % pc, "C0",
                                          "c1234", "Hgxyz", "T", "m%x,12345" % pc]}
        r["vcont_bad"] = c.ask("vCont;x")
        r["unmapped"] = c.ask("m10,4")
        r["step"] = c.ask("s")
        # Disconnect in the middle of a packet.
        c.sock.sendall(b"$m80")
        c.close()

    @staticmethod
    def second_session(r, c):
        r["stop2"] = c.ask("?")
        base = r["entry"] - file_entry(ARGS.fixture)
        main = base + file_symbol(ARGS.fixture, "main")
        r["main"] = main
        orig = c.ask("m%x,1" % main)
        r["plant"] = c.ask("M%x,1:cc" % main)
        r["cont"] = c.ask("c")
        g = c.ask("g")
        r["eip_at_break"] = reg(g, 8)
        r["restore"] = c.ask("M%x,1:%s" % (main, orig))
        r["orig_byte"] = orig
        # eip back onto the breakpoint's instruction.
        g2 = g[:64] + main.to_bytes(4, "little").hex() + g[72:]
        r["setpc"] = c.ask("G" + g2)
        r["after_g"] = reg(c.ask("g"), 8)
        c.close()

    @staticmethod
    def loop_session(r, c):
        base = auxv_entry(c) - file_entry(ARGS.loop)
        c.sock.sendall(b"$c#63")
        if c._byte() != b"+":
            raise AssertionError("no ack for c")
        # The interrupt byte, sent once the server has the packet: it comes
        # while the server resumes the program or while it waits for it,
        # and either way stops the program.
        c.sock.sendall(b"\x03")
        r["interrupt"] = c.reply("c")
        flag = base + file_symbol(ARGS.loop, "release_flag", "Bb")
        r["release"] = c.ask("M%x,4:01000000" % flag)
        r["exit"] = c.ask("c")
        c.close()

    @staticmethod
    def attach_session(r, c):
        r["attach_stop"] = c.ask("?")
        r["attach_extended"] = c.ask("!")
        base = auxv_entry(c) - file_entry(ARGS.loop)
        flag = base + file_symbol(ARGS.loop, "release_flag", "Bb")
        r["attach_release"] = c.ask("M%x,4:01000000" % flag)
        r["detach"] = c.ask("D")
        c.close()

    @staticmethod
    def kiv_run_session(r, port, work):
        script = os.path.join(work, "run.kiv")
        with open(script, "w") as f:
            f.write(KIV_CONNECT + "target remote 127.0.0.1:%d\nstepi\nstepi\n"
                    "info registers eip\nprint release_flag = 1\ncontinue\n" % port)
        argv = [a for a in ARGS.emulator.split() if a] + [ARGS.kiv, "-batch", "-nx", "-x", script,
                                                         ARGS.loop]
        p = subprocess.run(argv, capture_output=True, text=True, timeout=KIV_RUN)
        r["kiv_run"] = (p.returncode, p.stdout, p.stderr)

    @staticmethod
    def extended_session(r, c):
        r["ext_first"] = c.ask("!")
        r["ext_exit"] = c.ask("c")
        # The server started the program again: a new first stop.
        r["ext_again"] = c.ask("?")
        r["ext_regs"] = c.ask("g")
        c.close()

    @staticmethod
    def kiv_script(port, work, name, program, script):
        path = os.path.join(work, name + ".kiv")
        with open(path, "w") as f:
            f.write(KIV_CONNECT + "target remote 127.0.0.1:%d\n" % port + script)
        argv = [a for a in ARGS.emulator.split() if a] + [ARGS.kiv, "-batch", "-nx", "-x", path,
                                                         program]
        try:
            p = subprocess.run(argv, capture_output=True, text=True, timeout=KIV_RUN)
        except subprocess.TimeoutExpired as e:
            return -1, (e.stdout or b"").decode(errors="replace"), "kiv timed out"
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

    @staticmethod
    def kiv_files(work, name, program, scripts):
        """kiv on PROGRAM with each of SCRIPTS its own command file (an error
        ends only its file): status, output and errors."""
        argv = [a for a in ARGS.emulator.split() if a] + [ARGS.kiv, "-batch", "-nx"]
        for k, text in enumerate(scripts):
            path = os.path.join(work, "%s%d.kiv" % (name, k))
            with open(path, "w") as f:
                f.write(text)
            argv += ["-x", path]
        try:
            p = subprocess.run(argv + [program], capture_output=True, text=True,
                               timeout=KIV_RUN, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired as e:
            return -1, (e.stdout or b"").decode(errors="replace"), "kiv timed out"
        return p.returncode, p.stdout, p.stderr

    @staticmethod
    def kiv_session(r, port, work):
        script = os.path.join(work, "remote.kiv")
        with open(script, "w") as f:
            f.write(KIV_CONNECT +
                    "target remote 127.0.0.1:%d\ninfo registers eip\nx/1xb $pc\nkill\n" % port)
        argv = [a for a in ARGS.emulator.split() if a] + [ARGS.kiv, "-batch", "-nx", "-x", script,
                                                         ARGS.fixture]
        p = subprocess.run(argv, capture_output=True, text=True, timeout=KIV_RUN)
        r["kiv"] = (p.returncode, p.stdout, p.stderr)

    def test_first_stop_and_registers(self):
        stop = self.r["stop"]
        self.assertTrue(stop.startswith("T05"), stop)
        exp = expedited(stop)
        self.assertEqual(sorted(exp), [4, 5, 8])
        g = self.r["g"]
        self.assertEqual(len(g), 624)
        self.assertEqual(reg(g, 8), exp[8])
        self.assertEqual(reg(g, 4), exp[4])
        self.assertEqual(reg(g, 10), 0x23)  # cs of an i386 process
        first, rest = self.r["threads"]
        self.assertRegex(first, r"^m[0-9a-f]+$")
        self.assertEqual(rest, "l")

    def test_memory_and_malformed_requests(self):
        self.assertRegex(self.r["mem"], r"^[0-9a-f]{8}$")
        for p, reply in self.r["bad"].items():
            self.assertEqual(reply, "E01", p)
        self.assertEqual(self.r["vcont_bad"], "")
        self.assertEqual(self.r["unmapped"], "E01")

    def test_single_step_moves_the_pc(self):
        step = self.r["step"]
        self.assertTrue(step.startswith("T05"), step)
        self.assertNotEqual(expedited(step)[8], expedited(self.r["stop"])[8])

    def test_reconnect_after_disconnect_mid_packet(self):
        self.assertIn("Remote side has terminated connection", self.output)
        self.assertEqual(expedited(self.r["stop2"])[8], expedited(self.r["step"])[8])

    def test_breakpoint_written_as_memory(self):
        self.assertEqual(self.r["plant"], "OK")
        self.assertTrue(self.r["cont"].startswith("T05"), self.r["cont"])
        self.assertEqual(self.r["eip_at_break"], self.r["main"] + 1)
        self.assertEqual(self.r["restore"], "OK")
        self.assertNotEqual(self.r["orig_byte"], "cc")
        self.assertEqual(self.r["setpc"], "OK")
        self.assertEqual(self.r["after_g"], self.r["main"])

    def test_kiv_target_remote(self):
        rc, out, err = self.r["kiv"]
        self.assertEqual(rc, 0, out + err)
        m = re.search(r"^eip\s+0x([0-9a-f]+)", out, re.M)
        self.assertIsNotNone(m, out + err)
        self.assertEqual(int(m.group(1), 16), self.r["main"])
        byte = re.search(r":\s+0x([0-9a-f]{2})\s*$", out, re.M)
        self.assertIsNotNone(byte, out)
        self.assertEqual(byte.group(1), self.r["orig_byte"])

    def test_interrupt_stops_a_running_program(self):
        self.assertTrue(self.r["interrupt"].startswith("T02"), self.r["interrupt"])
        self.assertEqual(self.r["release"], "OK")

    def test_exit_status_reaches_the_debugger(self):
        self.assertEqual(self.r["exit"], "W07")
        status, text = self.cases["loop"]
        self.assertIn("Child exited with status 7", text)
        self.assertIn("KIVserver exiting", text)
        self.assertEqual(status, "0", text)

    def test_attach_and_detach(self):
        # Attaching stops the program with SIGSTOP (17 in the protocol).
        self.assertTrue(self.r["attach_stop"].startswith("T11"), self.r["attach_stop"])
        # No extended mode for an attached program.
        self.assertEqual(self.r["attach_extended"], "")
        self.assertEqual(self.r["attach_release"], "OK")
        self.assertEqual(self.r["detach"], "OK")
        status, text = self.cases["attach"]
        self.assertIn("Attached; pid = ", text)
        self.assertIn("Detaching from inferior", text)
        self.assertEqual(status, "0", text)
        # Released and detached, the program runs to its end.
        self.assertEqual(self.cases["attached-program"][0], "7")

    def test_kiv_steps_and_continues_to_the_end(self):
        rc, out, err = self.r["kiv_run"]
        # The guest's libraries (and its vDSO) have no files at the guest's
        # paths on the host: kiv says so for each, and goes on.
        err = re.sub(r"Error while mapping shared library sections:\n[^\n]*: "
                     r"No such file or directory\.\n", "", err)
        # The loop program is built with gcc's default DWARF 5, which kiv
        # does not read and says so once.
        err = re.sub(r"^\nwarning: [^\n]*kivserver_loop: 1 of 1 compilation units skipped: "
                     r"DWARF version 5 is not read, only version 2 \(compile with -gdwarf-2\)\.\n",
                     "", err)
        self.assertEqual((rc, err), (0, ""), out)
        pcs = [int(a, 16) for a in re.findall(r"^0x([0-9a-f]+) in ", out, re.M)]
        self.assertEqual(len(pcs), 2, out)
        self.assertGreater(pcs[1], pcs[0])
        self.assertRegex(out, r"(?m)^eip\s+0x%x\s" % pcs[1])
        self.assertIn("$1 = 1\n", out)
        self.assertIn("Program exited with code 07.", out)
        status, text = self.cases["kiv-run"]
        self.assertIn("Child exited with status 7", text)
        self.assertEqual(status, "0", text)

    def test_extended_mode_restarts_the_program(self):
        self.assertTrue(self.r["ext_first"].startswith("T05"), self.r["ext_first"])
        self.assertEqual(self.r["ext_exit"], "W2a")
        self.assertTrue(self.r["ext_again"].startswith("T05"), self.r["ext_again"])
        self.assertEqual(reg(self.r["ext_regs"], 8), expedited(self.r["ext_again"])[8])
        status, text = self.cases["extended"]
        self.assertEqual(text.count("created; pid = "), 2, text)
        self.assertIn("Child exited with status 42", text)
        self.assertIn("KIVserver restarting", text)
        # A lost connection in extended mode ends the server.
        self.assertNotIn("will reopen", text)
        self.assertEqual(status, "0", text)

    def test_unservable_programs_end_the_server(self):
        # A program whose exec fails, and one for another architecture,
        # end the server with an error instead of a server listening for
        # a debugger with nothing to serve.
        cases = [("unstartable", "Cannot start /bin/missing: it ended before its first stop"),
                 ("foreign", "Cannot serve /bin/acc_srv_prog64: it is a 64-bit program for "
                             "x86-64; kivserver serves only i386 programs")]
        for name, message in cases:
            status, text = self.cases[name]
            self.assertIn(message, text)
            self.assertIn("Exiting", text)
            self.assertNotIn("Listening on port", text)
            self.assertEqual(status, "1", text)

    def test_memory_writes_change_only_the_bytes_asked_for(self):
        served.check_memory(self, self.r["memory"])

    def test_kiv_break_finish_step(self):
        rc, out, err = self.r["kiv-memory"]
        self.assertEqual(rc, 0, out + err)
        served.check_kiv_lines(self, out, served.KIV_MEMORY_EXPECT)
        self.assertIn("Child exited with status 102", self.cases["memory-kiv"][1])

    def test_two_threads_pass_a_deleted_breakpoint(self):
        rc, out, err = self.r["kiv-both-after"]
        self.assertEqual(rc, 0, out + err)
        served.check_both_after(self, out)
        self.assertIn("Child exited with status 3", self.cases["both-after"][1])

    def test_breakpoint_set_before_the_threads_start(self):
        rc, out, err = self.r["kiv-both-before"]
        self.assertEqual(rc, 0, out + err)
        served.check_both_before(self, out)
        self.assertIn("Child exited with status 3", self.cases["both-before"][1])

    def test_breakpoint_before_the_threads_start_with_the_shared_c_library(self):
        rc, out, err = self.r["kiv-both-shared"]
        self.assertEqual(rc, 0, out + err)
        served.check_both_before(self, out)
        self.assertNotIn("Cannot", self.cases["both-shared"][1])
        self.assertIn("Child exited with status 3", self.cases["both-shared"][1])

    def test_every_thread_listed_after_one_took_a_joined_ones_place(self):
        rc, out, err = self.r["kiv-lwps-list"]
        self.assertEqual(rc, 0, out + err)
        served.check_lwps_list(self, out)
        status, text = self.cases["lwps-list"]
        self.assertNotIn("Cannot", text)
        self.assertEqual(status, "0", text)

    def test_detach_lets_every_thread_go(self):
        rc, out, err = self.r["kiv-lwps-detach"]
        self.assertEqual(rc, 0, out + err)
        status, text = self.cases["lwps-detach"]
        served.check_lwps_detach(self, out, text)
        self.assertEqual(status, "0", text)

    def test_second_connection_after_a_kill(self):
        rc, out, err = self.r["again"]
        status, text = self.cases["again"]
        report = out + err + text
        served.check_again_second(self, True, "kill", rc, out, err, report)
        self.assertEqual(status, "0 0", report)
        self.assertIn("counter 5", text, report)

    def test_extended_remote_runs_the_program_again(self):
        rc, out, err = self.r["again-extended"]
        status, text = self.cases["again-extended"]
        report = out + err + text
        served.check_again_extended(self, True, rc, out, err, report)
        self.assertEqual(status, "0", report)

    def test_server_ends_with_the_program(self):
        status, text = self.cases["server"]
        self.assertIn("Process /bin/vm_fixture created; pid = ", text)
        self.assertIn("Killing inferior", text)
        self.assertEqual(status, "0", text)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--kivserver", required=True)
    ap.add_argument("--fixture", required=True)
    ap.add_argument("--loop", required=True)
    ap.add_argument("--memory", required=True)
    ap.add_argument("--both", required=True)
    ap.add_argument("--both-shared", required=True)
    ap.add_argument("--lwps", required=True)
    ap.add_argument("--again", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--work", required=True)
    ARGS, rest = ap.parse_known_args()
    ARGS.work = vm.private_work(ARGS.work, "vm_kivserver")
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)
