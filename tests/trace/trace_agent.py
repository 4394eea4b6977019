"""A tracing agent for the debugger's tests (stdlib only).

TracingProxy stands between the debugger and qemu-i386's stub, which
cannot trace: it passes every packet through, and answers the trace
packets itself.  When the debugger resumes the program while a trace run
is active, the proxy runs the experiment: it plants breakpoints at the
tracepoints, and at each hit collects what the QTDP actions ask for --
registers, memory ranges (absolute or relative to a register), and the
memory that agent expressions read, which the BytecodeMachine below
evaluates against the program's real registers and memory -- then single
steps as "while-stepping" asks and goes on, until the program stops for
another reason, which is passed on to the debugger.  While a trace frame
is selected, register and memory reads are answered from that frame
only: a byte the frame did not collect is an error (read-only sections
named by QTro are read live, as they cannot have changed).

Every packet received from the debugger is recorded in `received`.
"""

import socket
import struct
import threading


def checksum(data):
    return sum(data) & 0xFF


def frame(payload):
    return b"$" + payload + b"#%02x" % checksum(payload)


class Link:
    """One end of a remote-protocol connection with acknowledgements."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def _byte(self):
        while not self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError
            self.buf += data
        b, self.buf = self.buf[:1], self.buf[1:]
        return b

    def read_packet(self):
        """The next packet's payload (acknowledged), or b"\\x03" for an
        interrupt byte."""
        while True:
            b = self._byte()
            if b == b"\x03":
                return b"\x03"
            if b == b"$":
                break
        data = b""
        while True:
            b = self._byte()
            if b == b"#":
                break
            data += b
        self._byte()
        self._byte()
        self.sock.sendall(b"+")
        return decode_rle(data)

    def send_packet(self, payload):
        self.sock.sendall(frame(payload))
        while True:
            b = self._byte()
            if b == b"+":
                return
            if b == b"-":
                self.sock.sendall(frame(payload))

    def exchange(self, payload):
        self.send_packet(payload)
        return self.read_packet()


def decode_rle(data):
    out = b""
    i = 0
    while i < len(data):
        c = data[i:i + 1]
        if c == b"*" and out:
            n = data[i + 1] - 29
            out += out[-1:] * n
            i += 2
            continue
        out += c
        i += 1
    return out


MASK64 = (1 << 64) - 1


def signed64(v):
    v &= MASK64
    return v - (1 << 64) if v >> 63 else v


def sign_extend(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if bits and v >> (bits - 1) else v


class AgentError(Exception):
    pass


class BytecodeMachine:
    """Evaluates agent bytecode.  READ_MEMORY(addr, length) -> bytes and
    READ_REGISTER(number) -> int are the program's state.  The result:
    the memory the expression traced, as a list of (address, length), and
    the value it discarded last (what a pop removed) or None."""

    def __init__(self, read_memory, read_register):
        self.read_memory = read_memory
        self.read_register = read_register

    def run(self, code, limit=10000):
        stack = []
        traced = []
        discarded = None
        pc = 0
        steps = 0

        def pop():
            if not stack:
                raise AgentError("stack underflow at %d" % pc)
            return stack.pop()

        def operand(n):
            if pc + 1 + n > len(code):
                raise AgentError("incomplete instruction at %d" % pc)
            return int.from_bytes(code[pc + 1:pc + 1 + n], "big")

        while True:
            steps += 1
            if steps > limit or pc >= len(code):
                raise AgentError("ran off the end")
            op = code[pc]
            size = 1
            if op in (0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0f, 0x10,
                      0x11, 0x13, 0x14, 0x15):
                b, a = pop(), pop()
                if op == 0x02:
                    r = a + b
                elif op == 0x03:
                    r = a - b
                elif op == 0x04:
                    r = a * b
                elif op in (0x05, 0x07):
                    if b == 0:
                        raise AgentError("division by zero")
                    q = abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1)
                    r = q if op == 0x05 else a - q * b
                elif op in (0x06, 0x08):
                    ua, ub = a & MASK64, b & MASK64
                    if ub == 0:
                        raise AgentError("division by zero")
                    r = ua // ub if op == 0x06 else ua % ub
                elif op == 0x09:
                    r = a << (b & 63)
                elif op == 0x0a:
                    r = a >> (b & 63)
                elif op == 0x0b:
                    r = (a & MASK64) >> (b & 63)
                elif op == 0x0f:
                    r = a & b
                elif op == 0x10:
                    r = a | b
                elif op == 0x11:
                    r = a ^ b
                elif op == 0x13:
                    r = int(a == b)
                elif op == 0x14:
                    r = int(a < b)
                else:
                    r = int((a & MASK64) < (b & MASK64))
                stack.append(signed64(r))
            elif op == 0x0c:  # trace
                length, addr = pop(), pop()
                traced.append((addr & 0xFFFFFFFF, length))
            elif op == 0x0d:  # trace_quick
                size = 2
                addr = pop()
                traced.append((addr & 0xFFFFFFFF, operand(1)))
                stack.append(addr)
            elif op == 0x0e:
                stack.append(int(pop() == 0))
            elif op == 0x12:
                stack.append(signed64(~pop()))
            elif op in (0x16, 0x2a):  # ext, zero_ext
                size = 2
                bits = operand(1)
                v = pop()
                if bits < 64:
                    v = sign_extend(v, bits) if op == 0x16 else v & ((1 << bits) - 1)
                stack.append(signed64(v))
            elif op in (0x17, 0x18, 0x19, 0x1a):  # ref8..ref64
                n = 1 << (op - 0x17)
                addr = pop() & 0xFFFFFFFF
                data = self.read_memory(addr, n)
                if data is None or len(data) != n:
                    raise AgentError("cannot read %d bytes at 0x%x" % (n, addr))
                stack.append(signed64(int.from_bytes(data, "little")))
            elif op == 0x20:  # if_goto
                target = operand(2)
                if pop() != 0:
                    pc = target
                    continue
                size = 3
            elif op == 0x21:
                pc = operand(2)
                continue
            elif op in (0x22, 0x23, 0x24, 0x25):
                n = 1 << (op - 0x22)
                size = 1 + n
                stack.append(signed64(operand(n)))
            elif op == 0x26:
                size = 3
                stack.append(signed64(self.read_register(operand(2))))
            elif op == 0x27:
                return traced, discarded
            elif op == 0x28:
                v = pop()
                stack += [v, v]
            elif op == 0x29:
                discarded = pop()
            elif op == 0x2b:
                b, a = pop(), pop()
                stack += [b, a]
            else:
                raise AgentError("bad opcode 0x%02x at %d" % (op, pc))
            pc += size


def parse_listing(text):
    """Bytecode from the lines "maint agent" prints ("  0  const8 5")."""
    names = {
        "add": (0x02, 0), "sub": (0x03, 0), "mul": (0x04, 0), "div_signed": (0x05, 0),
        "div_unsigned": (0x06, 0), "rem_signed": (0x07, 0), "rem_unsigned": (0x08, 0),
        "lsh": (0x09, 0), "rsh_signed": (0x0a, 0), "rsh_unsigned": (0x0b, 0),
        "trace": (0x0c, 0), "trace_quick": (0x0d, 1), "log_not": (0x0e, 0),
        "bit_and": (0x0f, 0), "bit_or": (0x10, 0), "bit_xor": (0x11, 0), "bit_not": (0x12, 0),
        "equal": (0x13, 0), "less_signed": (0x14, 0), "less_unsigned": (0x15, 0),
        "ext": (0x16, 1), "ref8": (0x17, 0), "ref16": (0x18, 0), "ref32": (0x19, 0),
        "ref64": (0x1a, 0), "if_goto": (0x20, 2), "goto": (0x21, 2), "const8": (0x22, 1),
        "const16": (0x23, 2), "const32": (0x24, 4), "const64": (0x25, 8), "reg": (0x26, 2),
        "end": (0x27, 0), "dup": (0x28, 0), "pop": (0x29, 0), "zero_ext": (0x2a, 1),
        "swap": (0x2b, 0),
    }
    code = b""
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 2 or not fields[0].isdigit():
            continue
        if int(fields[0]) != len(code):
            raise AgentError("listing offset %s where %d was due" % (fields[0], len(code)))
        op, n = names[fields[1]]
        code += bytes([op])
        if n:
            code += (int(fields[2]) & ((1 << (8 * n)) - 1)).to_bytes(n, "big")
    return code


# The i386 registers of qemu's "g" block: 16 of 4 bytes, then the x87
# data registers (10 bytes each) and the rest, which frames keep whole.
GPR_COUNT = 16
PC_REGNUM = 8


class TraceFrame:
    def __init__(self, number, tpnum, regs_hex, mask, memory):
        self.number = number
        self.tpnum = tpnum
        self.regs_hex = regs_hex  # the whole "g" reply at the hit
        self.mask = mask          # the registers collected
        self.memory = memory      # address -> byte

    def pc(self):
        return int.from_bytes(bytes.fromhex(self.regs_hex[PC_REGNUM * 8:PC_REGNUM * 8 + 8]),
                              "little")

    def g_reply(self):
        out = ""
        for r in range(GPR_COUNT):
            part = self.regs_hex[r * 8:r * 8 + 8]
            out += part if r in self.mask or r == PC_REGNUM else "xx" * 4
        rest = self.regs_hex[GPR_COUNT * 8:]
        out += rest if any(r >= GPR_COUNT for r in self.mask) else "xx" * (len(rest) // 2)
        return out


class Tracepoint:
    def __init__(self, number, addr, enabled, step, passcount):
        self.number = number
        self.addr = addr
        self.enabled = enabled
        self.step = step
        self.passcount = passcount
        self.hit_actions = []
        self.step_actions = []
        self.hits = 0


class TracingProxy:
    def __init__(self, qemu_port):
        self.qemu = Link(socket.create_connection(("127.0.0.1", qemu_port)))
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.received = []
        self.tracepoints = {}
        self.frames = []
        self.readonly = []
        self.running = False
        self.current = -1
        self.errors = []
        # The answer to a request for no frame (QTFrame:ffffffff): "OK",
        # or "F-1" as agents that report no frame found answer it.
        self.no_frame_reply = "OK"
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    # -- the program's state through qemu.
    def read_memory(self, addr, length):
        reply = self.qemu.exchange(b"m%x,%x" % (addr, length))
        if reply.startswith(b"E") or len(reply) != 2 * length:
            return None
        return bytes.fromhex(reply.decode())

    def registers_hex(self):
        return self.qemu.exchange(b"g").decode()

    def register(self, regs_hex, number):
        if number >= GPR_COUNT:
            raise AgentError("register %d not kept" % number)
        return int.from_bytes(bytes.fromhex(regs_hex[number * 8:number * 8 + 8]), "little")

    # -- collecting.
    def collect(self, tp, actions, regs_hex):
        mask = set()
        memory = {}

        def keep(addr, length):
            data = self.read_memory(addr, length)
            if data is None:
                self.errors.append("cannot collect %d bytes at 0x%x" % (length, addr))
                return
            for i, b in enumerate(data):
                memory[addr + i] = b

        for action in actions:
            i = 0
            while i < len(action):
                kind = action[i]
                if kind == "R":
                    j = i + 1
                    while j < len(action) and action[j] in "0123456789ABCDEFabcdef":
                        j += 1
                    bits = int(action[i + 1:j], 16)
                    mask |= {r for r in range(64) if bits >> r & 1}
                    i = j
                elif kind == "M":
                    j = i + 1
                    while j < len(action) and action[j] not in "MX":
                        j += 1
                    typ, start, length = action[i + 1:j].split(",")
                    typ, start, length = int(typ, 16), int(start, 16), int(length, 16)
                    if typ != 0xFFFFFFFF:
                        start = (self.register(regs_hex, typ) + sign_extend(start, 32)) & 0xFFFFFFFF
                        mask.add(typ)
                    keep(start, length)
                    i = j
                elif kind == "X":
                    length = int(action[i + 1:i + 9], 16)
                    code = bytes.fromhex(action[i + 10:i + 10 + 2 * length])
                    machine = BytecodeMachine(self.read_memory,
                                              lambda r: self.register(regs_hex, r))
                    try:
                        traced, _ = machine.run(code)
                    except AgentError as e:
                        self.errors.append(str(e))
                        traced = []
                    for addr, n in traced:
                        keep(addr, n)
                    i += 10 + 2 * length
                else:
                    self.errors.append("unknown action %r" % action[i:])
                    break
        self.frames.append(TraceFrame(len(self.frames), tp.number, regs_hex, mask, memory))

    def run_experiment(self, resume):
        """Runs the program for a "c" of the debugger while tracing;
        returns the stop reply to pass on."""
        while True:
            live = [tp for tp in self.tracepoints.values()
                    if tp.enabled and (tp.passcount == 0 or tp.hits < tp.passcount)]
            if not self.running or not live:
                return self.qemu.exchange(resume)
            for tp in live:
                self.qemu.exchange(b"Z0,%x,1" % tp.addr)
            reply = self.qemu.exchange(b"c")
            for tp in live:
                self.qemu.exchange(b"z0,%x,1" % tp.addr)
            regs = self.registers_hex()
            pc = self.register(regs, PC_REGNUM)
            hit = [tp for tp in live if tp.addr == pc]
            if not reply.startswith((b"T05", b"S05")) or not hit:
                return reply
            tp = hit[0]
            tp.hits += 1
            self.collect(tp, tp.hit_actions, regs)
            steps = max(tp.step, 1)
            for k in range(steps):
                step_reply = self.qemu.exchange(b"s")
                if not step_reply.startswith((b"T05", b"S05")):
                    return step_reply
                if k < tp.step:
                    self.collect(tp, tp.step_actions, self.registers_hex())
            if tp.passcount and tp.hits >= tp.passcount:
                self.running = False

    # -- trace packets.
    def trace_packet(self, p):
        if p == "QTinit":
            self.tracepoints = {}
            self.frames = []
            return "OK"
        if p.startswith("QTDP:-"):
            num, addr, action = p[6:].split(":", 2)
            tp = self.tracepoints[int(num, 16)]
            if action.endswith("-"):
                action = action[:-1]
            if action.startswith("S"):
                self.stepping_now = True
                action = action[1:]
            (tp.step_actions if getattr(self, "stepping_now", False) else tp.hit_actions).append(
                action)
            return "OK"
        if p.startswith("QTDP:"):
            self.stepping_now = False
            fields = p[5:].rstrip("-").split(":")
            num, addr, ena, step, passcount = fields
            self.tracepoints[int(num, 16)] = Tracepoint(int(num, 16), int(addr, 16), ena == "E",
                                                        int(step, 16), int(passcount, 16))
            return "OK"
        if p.startswith("QTro"):
            self.readonly = [tuple(int(x, 16) for x in r.split(","))
                             for r in p[5:].split(":") if r]
            return "OK"
        if p == "QTStart":
            self.running = True
            self.frames = []
            for tp in self.tracepoints.values():
                tp.hits = 0
            return "OK"
        if p == "QTStop":
            self.running = False
            return "OK"
        if p == "qTStatus":
            return "T1" if self.running else "T0"
        if p.startswith("QTFrame:"):
            return self.find_frame(p[8:])
        return None

    def find_frame(self, what):
        def select(pred):
            for f in self.frames[self.current + 1:]:
                if pred(f):
                    self.current = f.number
                    return "F%xT%x" % (f.number, f.tpnum)
            return "F-1"

        if what.startswith("pc:"):
            pc = int(what[3:], 16)
            return select(lambda f: f.pc() == pc)
        if what.startswith("tdp:"):
            num = int(what[4:], 16)
            return select(lambda f: f.tpnum == num)
        if what.startswith("range:"):
            lo, hi = (int(x, 16) for x in what[6:].split(":"))
            return select(lambda f: lo <= f.pc() <= hi)
        if what.startswith("outside:"):
            lo, hi = (int(x, 16) for x in what[8:].split(":"))
            return select(lambda f: not lo <= f.pc() <= hi)
        n = int(what, 16)
        if n == 0xFFFFFFFF:
            self.current = -1
            return self.no_frame_reply
        if n < len(self.frames):
            self.current = n
            return "F%xT%x" % (n, self.frames[n].tpnum)
        return "F-1"

    def from_frame(self, p):
        """The answer to a register or memory packet while a frame is
        selected, or None to pass the packet on."""
        f = self.frames[self.current]
        if p == "g":
            return f.g_reply()
        if p.startswith("p"):
            r = int(p[1:], 16)
            if r < GPR_COUNT and (r in f.mask or r == PC_REGNUM):
                return f.regs_hex[r * 8:r * 8 + 8]
            return "E01"
        if p.startswith("m"):
            addr, length = (int(x, 16) for x in p[1:].split(","))
            if all(addr + i in f.memory for i in range(length)):
                return bytes(f.memory[addr + i] for i in range(length)).hex()
            if any(lo <= addr and addr + length <= hi for lo, hi in self.readonly):
                return None
            return "E01"
        if p[:1] in ("G", "P", "M", "X", "c", "s", "C", "S") or p.startswith("vCont;"):
            return "E01"
        return None

    def _serve(self):
        conn, _ = self.listener.accept()
        self.debugger = Link(conn)
        try:
            while True:
                raw = self.debugger.read_packet()
                if raw == b"\x03":
                    self.qemu.sock.sendall(b"\x03")
                    continue
                p = raw.decode("latin-1")
                self.received.append(p)
                reply = self.trace_packet(p)
                if reply is None and self.current >= 0:
                    reply = self.from_frame(p)
                if reply is None and p in ("k", "D"):
                    reply = "OK"  # the program stays for the test to examine
                    if p == "k":
                        continue
                if reply is None and self.running and (p == "c" or p.startswith("vCont;c")):
                    self.debugger.send_packet(self.run_experiment(raw))
                    continue
                if reply is None:
                    self.debugger.send_packet(self.qemu.exchange(raw))
                else:
                    self.debugger.send_packet(reply.encode("latin-1"))
        except (EOFError, OSError):
            pass
