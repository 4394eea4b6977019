"""A scripted front end for the MI tests: runs kiv with an MI interpreter,
sends commands with tokens and reads the answers, checking every line with
the independent reader of mi_syntax and every answer against the protocol:

  - each input line is answered by exactly one result record carrying its
    token, followed by the prompt;
  - a "^running" answer is followed (after its prompt, on a target that
    runs in the foreground) by "*stopped" with the same token, or by the
    error that ended the execution, and then the prompt again;
  - between answers only stream records appear.

Stub starts qemu-i386 -g on a free loopback port, as the live tests do.
"""

import os
import queue
import re
import signal
import socket
import subprocess
import threading
import time

import mi_syntax


class ProtocolError(AssertionError):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_listens(port):
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = list(f)[1:]
        except OSError:
            continue
        for line in rows:
            fields = line.split()
            if fields[1].endswith(":%04X" % port) and fields[3] == "0A":
                return True
    return False


class Stub:
    """qemu-i386 -g PORT PROGRAM, stopped at its first instruction."""

    def __init__(self, qemu, program, workdir, args=()):
        self.proc = None
        self.out_path = os.path.join(workdir, "program.out")
        for _ in range(5):
            self.port = free_port()
            self.out = open(self.out_path, "wb")
            self.proc = subprocess.Popen([qemu, "-g", str(self.port), program] + list(args),
                                         stdin=subprocess.DEVNULL, stdout=self.out,
                                         stderr=subprocess.STDOUT, start_new_session=True,
                                         cwd=workdir)
            deadline = time.time() + 20
            while time.time() < deadline and self.proc.poll() is None:
                if port_listens(self.port):
                    return
                time.sleep(0.02)
            self.stop()
        raise RuntimeError("qemu-i386 did not start listening")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.proc is not None:
            self.proc.wait()
        self.out.close()

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


class Answer:
    """The records of one command: streams, the result record, and for an
    execution its stop record."""

    def __init__(self, token):
        self.token = token
        self.records = []
        self.result = None
        self.stopped = None

    @property
    def cls(self):
        return self.result.cls if self.result else None

    def get(self, name, default=None):
        return self.result.get(name, default)

    def console(self):
        return "".join(r.text for r in self.records if r.kind == "console")

    def log(self):
        return "".join(r.text for r in self.records if r.kind == "log")

    def __repr__(self):
        return "\n".join(r.line for r in self.records)


class MiSession:
    def __init__(self, kiv, emulator, args, interpreter="mi2", cwd=None, timeout=120,
                 extra_env=None):
        cmd = ([emulator] if emulator else []) + [kiv, "--interpreter=" + interpreter,
                                                   "-nx"] + list(args)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": cwd or "/tmp",
               "TERM": "dumb", "LANG": "C"}
        env.update(extra_env or {})
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd, env=env)
        self.timeout = timeout
        self.lines = queue.Queue()
        self.transcript = []
        self.next_token = 1
        self.stderr = b""
        threading.Thread(target=self._reader, daemon=True).start()
        threading.Thread(target=self._err_reader, daemon=True).start()
        # The start-up output ends with the first prompt.
        self.startup = self._read_until_prompt(None)

    def _reader(self):
        for raw in self.proc.stdout:
            self.lines.put(raw)
        self.lines.put(None)

    def _err_reader(self):
        self.stderr = self.proc.stderr.read()

    def _line(self):
        try:
            raw = self.lines.get(timeout=self.timeout)
        except queue.Empty:
            raise ProtocolError("no output for %ss; transcript:\n%s" %
                                (self.timeout, "\n".join(self.transcript[-30:])))
        if raw is None:
            return None
        if not raw.endswith(b"\n"):
            raise ProtocolError("output ended inside a line: %r" % raw)
        try:
            text = raw[:-1].decode("ascii")
        except UnicodeDecodeError:
            raise ProtocolError("a byte above 0x7f on the wire: %r" % raw)
        self.transcript.append(text if len(text) < 400 else text[:400] + "...")
        return text

    def _record(self):
        text = self._line()
        if text is None:
            return None
        try:
            return mi_syntax.parse_line(text)
        except mi_syntax.Malformed as e:
            raise ProtocolError("malformed record: %s" % e)

    def _read_until_prompt(self, answer):
        """Records up to the prompt; stream records only, unless ANSWER
        collects the one result record."""
        records = []
        while True:
            rec = self._record()
            if rec is None:
                raise ProtocolError("kiv ended before the prompt")
            if rec.kind == "prompt":
                return records
            records.append(rec)
            if answer is not None:
                answer.records.append(rec)
            if rec.kind in ("console", "target", "log"):
                continue
            if rec.kind == "status" and rec.cls == "download":
                continue
            if answer is None or rec.kind != "result":
                raise ProtocolError("unexpected record %r" % rec.line)
            if answer.result is not None:
                raise ProtocolError("a second result record %r for token %s" %
                                    (rec.line, answer.token))
            if rec.token != answer.token:
                raise ProtocolError("result %r does not carry token %s" % (rec.line, answer.token))
            answer.result = rec
            if rec.cls == "exit":
                return records

    def send_raw(self, line):
        self.transcript.append(">>> " + (line if len(line) < 400 else line[:400] + "..."))
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()

    def command(self, text, token=True):
        """Sends TEXT (with a fresh token unless TOKEN is false) and returns
        its Answer; an execution is followed to its stop."""
        tok = ""
        if token:
            tok = str(self.next_token)
            self.next_token += 1
        self.send_raw(tok + text)
        answer = Answer(tok)
        self._read_until_prompt(answer)
        if answer.result is None:
            raise ProtocolError("no result record for %r" % text)
        if answer.cls == "running":
            self._wait_stopped(answer)
        return answer

    def _wait_stopped(self, answer):
        while True:
            rec = self._record()
            if rec is None:
                raise ProtocolError("kiv ended while the program ran")
            answer.records.append(rec)
            if rec.kind in ("console", "target", "log"):
                continue
            if rec.kind == "exec" and rec.cls == "stopped" or \
                    rec.kind == "result" and rec.cls == "error":
                if rec.token != answer.token:
                    raise ProtocolError("%r does not carry token %s" % (rec.line, answer.token))
                if rec.kind == "exec":
                    answer.stopped = rec
                else:
                    answer.result = rec
                end = self._record()
                if end is None or end.kind != "prompt":
                    raise ProtocolError("no prompt after %r" % rec.line)
                return
            raise ProtocolError("unexpected record %r while the program ran" % rec.line)

    def ok(self, text):
        """TEXT's answer, which must be done (or, for an execution, stopped)."""
        answer = self.command(text)
        if answer.cls == "error":
            raise AssertionError("%s failed: %s" % (text, answer.get("msg")))
        return answer

    def error(self, text):
        """The message of TEXT's error answer."""
        answer = self.command(text)
        if answer.cls != "error":
            raise AssertionError("%s did not fail: %r" % (text, answer))
        return answer.get("msg")

    def exit(self):
        answer = self.command("-kiv-exit")
        if answer.cls != "exit":
            raise AssertionError("-kiv-exit answered %r" % answer)
        return self.finish()

    def finish(self, timeout=60):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        # Nothing but stream records may follow.
        while True:
            rec = self._record()
            if rec is None:
                break
            if rec.kind not in ("console", "target", "log"):
                raise ProtocolError("record after the end: %r" % rec.line)
        self.proc.wait(timeout)
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
