"""A TCP peer that resets the connection: the debugger treats the reset as
the stub going away, as it does an end of file. The session's target is
dropped (the plain vector and the extended one, which otherwise stays for
the next run), the program then has no registers, a second connection in
the same debugger works, and quitting asks nothing."""

import json
import os
import subprocess
import sys

import remote_session
import kivtest
from kivtest import KivTestCase

CONNECT_RULES = remote_session.CONNECT_RULES


class ResetConnectionSession(KivTestCase):
    def tcp_stub(self, name, script):
        """A fake stub listening on a free loopback port for one
        connection; its "host:port" name."""
        path = self.write(name + ".json", json.dumps(script))
        stub = subprocess.Popen([sys.executable, remote_session.FAKE_STUB, "--tcp", "0",
                                 "--timeout", "60", "--script", path],
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(stub.wait)
        self.addCleanup(stub.kill)
        self.addCleanup(stub.stdout.close)
        line = next(stub.stdout).split()
        self.assertEqual(line[0], "port")
        return "127.0.0.1:%s" % line[1]

    def test_reset_drops_the_target(self):
        counter = {"match": "m", "reply": "2a000000"}
        cases = [
            # title, vector, the stub's rules, the commands that meet the
            # reset, what they print before it.
            ("reset instead of a reply", "remote",
             [dict(counter, fault="reset")], "print remote_counter\n", ""),
            ("reset instead of a reply", "extended-remote",
             [dict(counter, fault="reset")], "print remote_counter\n", ""),
            # The reply arrives, its acknowledgement meets the reset, and
            # the next request's write fails (EPIPE).
            ("reset after a reply", "remote",
             [dict(counter, fault="reset_after_reply")],
             "print remote_counter\nprint remote_counter + 1\n", "$%d = 42\n"),
            ("reset after a reply", "extended-remote",
             [dict(counter, fault="reset_after_reply")],
             "print remote_counter\nprint remote_counter + 1\n", "$%d = 42\n"),
            # A reset while the program runs.
            ("reset while stepping", "remote", [{"match": "s", "fault": "reset"}], "stepi\n", ""),
            ("reset while stepping", "extended-remote",
             [{"match": "s", "fault": "reset"}], "stepi\n", ""),
            # The asynchronous vector reads the reset from the event loop.
            ("reset while stepping", "async", [{"match": "s", "fault": "reset"}], "stepi\n", ""),
            ("reset instead of a reply", "async",
             [dict(counter, fault="reset")], "print remote_counter\n", ""),
        ]
        for title, vector, rules, commands, before in cases:
            with self.subTest(title=title, vector=vector):
                # The second stub first answers a read that the first never
                # saw, then resets as the first did.
                scripts = []
                for extra in (0, 1):
                    scripts.append({"rules": [dict(counter, times=extra)] + rules +
                                             CONNECT_RULES})
                first = self.tcp_stub("first", scripts[0])
                second = self.tcp_stub("second", scripts[1])
                # An error ends its command file, so each step that follows
                # one has a file of its own.
                files = {
                    "first": self.write("first.kiv", "set remotetimeout 30\ntarget %s %s\n%s"
                                        % (vector, first, commands)),
                    "regs": self.write("regs.kiv", "info registers\n"),
                    "second": self.write("second.kiv", "target %s %s\nprint remote_counter\n%s"
                                         % (vector, second, commands)),
                    "quit": self.write("quit.kiv", "quit\n"),
                }
                args = ["-batch", "-nx"]
                for name in ("first", "regs", "second", "regs", "quit"):
                    args += ["-x", files[name]]
                rc, out, err = self.run_kiv(args + [remote_session.FIXTURE], timeout=120)
                failing = len(commands.splitlines())
                lost = ("%s:%d: Error in sourced command file:\nRemote connection closed\n"
                        "%s:1: Error in sourced command file:\nThe program has no registers now.\n")
                self.assertEqual(err, (lost % (files["first"], failing + 2, files["regs"]) +
                                       lost % (files["second"], failing + 2, files["regs"])))
                # The second session answers as the first did.
                shown = [before % n if before else "" for n in (1, 3)]
                self.assertEqual(out, "[New Thread 42]\n%s[New Thread 42]\n$%d = 42\n%s"
                                 % (shown[0], 2 if before else 1, shown[1]))
                self.assertEqual(rc, 0)

    def test_quit_after_a_reset_asks_nothing(self):
        """At a terminal, where a question would wait for its answer: after
        each session's reset, the program is gone and quit just quits."""
        for vector in ("remote", "extended-remote"):
            with self.subTest(vector=vector):
                rules = [{"match": "m", "fault": "reset"}] + CONNECT_RULES
                stubs = [self.tcp_stub(name, {"rules": rules}) for name in ("first", "second")]
                term = kivtest.Terminal(self, ["-nx", remote_session.FIXTURE])
                term.expect("(kiv) ")
                for command in ("set height 0", "set remotetimeout 30"):
                    term.send(command)
                    term.expect("(kiv) ")
                for stub in stubs:
                    term.send("target %s %s" % (vector, stub))
                    term.expect("(kiv) ")
                    term.send("print remote_counter")
                    self.assertIn("Remote connection closed\n", term.expect("(kiv) "))
                    term.send("info registers")
                    self.assertIn("The program has no registers now.\n", term.expect("(kiv) "))
                term.send("quit")
                # Reads until a question comes or kiv's output ends.
                asked = term.pty.wait_for("(y or n)", timeout=60)
                self.assertFalse(asked, term.pty.output.decode("latin-1"))
                self.assertEqual(term.wait(), 0)


if __name__ == "__main__":
    kivtest.main()
