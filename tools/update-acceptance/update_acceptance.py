#!/usr/bin/python3
"""Acceptance run of the data update, through quorvel-cli, against servers written here on plain
sockets (no HTTP library shared with the program or its tests):

  wire      what the check and the download send, byte for byte, and the connect timeouts
  failures  every way a download fails, with price.mdb compared byte for byte before and after
  kills     quorvel-cli update killed (SIGKILL) at random moments of a slow download: price.mdb
            must always be the old or the new file, whole, and load

usage: update_acceptance.py BUILD_DIR [--part wire|failures|kills|all] [--kills N] [--seed S]
Exits 0 when every check held. Everything happens on 127.0.0.1 in a temporary folder.
"""

import argparse
import hashlib
import os
import random
import resource
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

CHECK_PATH = "/vexora/GetNewVerAccessDB"
DOWNLOAD_PATH = "/price/price.mdb"

failures = 0


def report(ok, text):
    global failures
    if not ok:
        failures += 1
    print(("  ok    " if ok else "  FAIL  ") + text, flush=True)


def sha(data):
    return hashlib.sha256(data).hexdigest()[:16]


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


class Request:
    def __init__(self, raw, head, body):
        self.raw = raw
        lines = head.decode("latin-1").split("\r\n")
        self.line = lines[0]
        self.headers = [tuple(part.strip() for part in l.split(":", 1)) for l in lines[1:] if l]
        self.body = body

    def header_values(self, name):
        return [v for k, v in self.headers if k.lower() == name.lower()]


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return None
        data += piece
    head, _, rest = data.partition(b"\r\n\r\n")
    request = Request(data, head, b"")
    length = int((request.header_values("Content-Length") or ["0"])[0])
    while len(rest) < length:
        piece = conn.recv(65536)
        if not piece:
            break
        rest += piece
    request.body = rest
    request.raw = head + b"\r\n\r\n" + rest
    return request


def response(status, body, length=None, content_type="application/octet-stream"):
    reason = {200: "OK", 404: "Not Found", 500: "Internal Server Error"}[status]
    length = len(body) if length is None else length
    return (f"HTTP/1.1 {status} {reason}\r\nContent-Type: {content_type}\r\n"
            f"Content-Length: {length}\r\nConnection: close\r\n\r\n").encode() + body


class RawServer:
    """One connection at a time; handler(request, conn) answers. Keeps every request seen."""

    def __init__(self, handler, backlog=16):
        self.handler = handler
        self.requests = []
        self.accepting = True
        self.closing = False
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(backlog)
        self.port = self.sock.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self.fillers = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.closing:
            if not self.accepting or not select.select([self.sock], [], [], 0.05)[0]:
                time.sleep(0.01)
                continue
            conn, _ = self.sock.accept()
            threading.Thread(target=self.one, args=(conn,), daemon=True).start()

    def one(self, conn):
        with conn:
            try:
                request = read_request(conn)
                if request:
                    self.requests.append(request)
                    self.handler(request, conn)
            except OSError:
                pass  # the client went away (or was killed)

    def fill_backlog(self):
        """Stops accepting and fills the accept queue: the next connect is left without an answer."""
        self.accepting = False
        time.sleep(0.1)
        while True:
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", self.port))
            self.fillers.append(s)
            if not select.select([], [s], [], 0.3)[1]:
                return

    def close(self):
        self.closing = True
        self.thread.join()
        for s in self.fillers:
            s.close()
        self.sock.close()


class Cli:
    def __init__(self, build):
        self.cli = os.path.join(build, "cli", "quorvel-cli")
        self.pricedb = os.path.join(build, "tools", "pricedb", "quorvel-pricedb")

    def run(self, args, preexec=None, timeout=180):
        start = time.monotonic()
        p = subprocess.run([self.cli] + args, capture_output=True, timeout=timeout, preexec_fn=preexec)
        return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace"), \
            time.monotonic() - start


def make_databases(cli, folder, products_new):
    old = os.path.join(folder, "old.mdb")
    new = os.path.join(folder, "new.mdb")
    subprocess.run([cli.pricedb, "demo", old, "--products", "500", "--seed", "1", "--date", "2012-12-01"], check=True)
    subprocess.run([cli.pricedb, "demo", new, "--products", str(products_new), "--seed", "2",
                    "--date", "2013-05-01"], check=True)
    return read_file(old), read_file(new)


def offer(new_bytes, size_text="1.00", download=None):
    """A handler answering the check with a newer version and the download as download() says."""
    def handler(request, conn):
        if request.line.startswith("POST " + CHECK_PATH):
            conn.sendall(response(200, f"20130501&{size_text}\r\n".encode(), content_type="text/plain"))
        elif request.line.startswith("GET " + DOWNLOAD_PATH):
            if download:
                download(conn)
            else:
                conn.sendall(response(200, new_bytes))
    return handler


# --- wire ---

def part_wire(cli, work, old, new):
    print("wire: what the check and the download send")
    db = os.path.join(work, "price.mdb")
    with open(db, "wb") as f:
        f.write(old)
    server = RawServer(offer(new, "0.05"))
    code, out, err, took = cli.run(["--db", db, "--server", server.url, "update"])
    server.close()
    report(code == 0 and read_file(db) == new,
           f"update through the plain server: exit {code}, {took:.2f} s {'' if code == 0 else err.strip()}")
    check = [r for r in server.requests if r.line.startswith("POST")]
    get = [r for r in server.requests if r.line.startswith("GET")]
    report(len(check) == 1 and len(get) == 1, f"{len(check)} check and {len(get)} download request(s)")
    for name, reqs in (("check", check), ("download", get)):
        for r in reqs:
            print(f"  --- the {name} on the wire ({len(r.raw)} bytes) ---")
            for line in r.raw.decode("latin-1").split("\r\n"):
                print("  | " + line)
    if check:
        r = check[0]
        report(r.line == f"POST {CHECK_PATH} HTTP/1.1", "check: " + r.line)
        for name, value in (("Host", f"127.0.0.1:{server.port}"), ("User-Agent", "session"),
                            ("Content-Type", "application/x-www-form-urlencoded"), ("Accept", "*/*"),
                            ("Content-Length", "0")):
            report(r.header_values(name) == [value], f"check: {name}: {r.header_values(name)}")
        report(r.body == b"", "check: empty body")
        for name in ("Expect", "Cache-Control", "Pragma", "If-Modified-Since", "If-None-Match"):
            report(not r.header_values(name), f"check: no {name} header")
        report(all(v.lower() != "close" for v in r.header_values("Connection")), "check: connection kept open")
    if get:
        r = get[0]
        report(r.line == f"GET {DOWNLOAD_PATH} HTTP/1.1", "download: " + r.line)
        report(r.header_values("User-Agent") == ["Quorvel"], f"download: User-Agent: {r.header_values('User-Agent')}")
        report(r.body == b"", "download: no body")
        own = [k for k, _ in r.headers if k.lower() not in ("host", "user-agent", "accept")]
        report(not own, f"download: no headers beyond Host, User-Agent, Accept {own}")

    # Connect timeouts: a server whose accept queue is full never answers the connection.
    silent = RawServer(offer(new), backlog=0)
    silent.fill_backlog()
    code, out, err, took = cli.run(["--db", db, "--server", silent.url, "check-update"])
    silent.close()
    report(code == 1 and 4.8 <= took <= 7.0 and "服务器未正常相应" in out,
           f"check: connect timeout after {took:.2f} s (exit {code}): {err.strip().splitlines()[-1]}")

    with open(db, "wb") as f:
        f.write(old)
    answered = {}

    def fill_then_answer(request, conn):
        if request.line.startswith("POST"):
            holder.fill_backlog()
            conn.sendall(response(200, b"20990101&1.00\r\n", content_type="text/plain"))
            answered["at"] = time.monotonic()
    holder = RawServer(fill_then_answer, backlog=0)
    code, out, err, took = cli.run(["--db", db, "--server", holder.url, "update"])
    ended = time.monotonic()
    holder.close()
    waited = ended - answered.get("at", ended)
    report(code == 1 and 4.8 <= waited <= 7.0 and read_file(db) == old,
           f"download: connect timeout {waited:.2f} s after the answer (exit {code}): "
           f"{err.strip().splitlines()[-1]}")


# --- failures ---

def part_failures(cli, work, old, new):
    print("failures: price.mdb byte for byte after each failed update")
    folder = os.path.join(work, "fail")
    os.makedirs(folder, exist_ok=True)
    db = os.path.join(folder, "price.mdb")
    bak = os.path.join(folder, "price.mdb.bak")
    half = len(new) // 2
    zeroed = new[:half] + bytes(len(new) - half)

    def send(data):
        return lambda conn: conn.sendall(data)

    def cut(conn):
        conn.sendall(response(200, new, length=len(new))[: -(len(new) - half)])

    def stall(conn):
        conn.sendall(response(200, new, length=len(new))[: -(len(new) - half)])
        time.sleep(75)

    def check_only(status, body):
        def handler(request, conn):
            conn.sendall(response(status, body, content_type="text/plain"))
        return handler

    def stall_check(request, conn):
        time.sleep(40)

    def full_disk():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, resource.RLIM_INFINITY))

    def as_nobody():
        # root writes into read-only folders: the update runs as an ordinary user then
        if os.geteuid() == 0:
            os.setgid(65534)
            os.setuid(65534)

    refused = socket.socket()
    refused.bind(("127.0.0.1", 0))
    refused_url = f"http://127.0.0.1:{refused.getsockname()[1]}/"
    refused.close()

    # name, handler or url, preexec, read-only folder
    cases = [
        ("check: connection refused", refused_url, None, False),
        ("check: status 404", check_only(404, b"20990101&1.00\r\n"), None, False),
        ("check: status 500", check_only(500, b"20990101&1.00\r\n"), None, False),
        ("check: stalled server (the 30 s limit)", stall_check, None, False),
        ("download: status 404", offer(new, download=send(response(404, new))), None, False),
        ("download: status 500", offer(new, download=send(response(500, new))), None, False),
        ("download: an HTML page with status 200",
         offer(new, download=send(response(200, b"<html><body>Maintenance</body></html>",
                                           content_type="text/html"))), None, False),
        ("download: cut short", offer(new, download=cut), None, False),
        ("download: stalled half way (the 60 s limit)", offer(new, download=stall), None, False),
        ("download: larger than announced",
         offer(new, download=send(response(200, new, length=half))), None, False),
        ("download: complete, its second half zeroed", offer(new, download=send(response(200, zeroed))), None,
         False),
        ("download: a full disk (64 KiB file size limit)", offer(new), full_disk, False),
        ("download: the folder is read-only", offer(new), as_nobody, True),
    ]
    for name, how, preexec, readonly in cases:
        with open(db, "wb") as f:
            f.write(old)
        if os.path.exists(bak):
            os.remove(bak)
        server = None
        if callable(how):
            server = RawServer(how)
            url = server.url
        else:
            url = how
        if readonly:
            if os.geteuid() == 0:
                os.chown(folder, 65534, 65534)
                os.chown(db, 65534, 65534)
            os.chmod(folder, 0o500)
        before = sha(read_file(db))
        code, out, err, took = cli.run(["--db", db, "--server", url, "update"], preexec=preexec)
        os.chmod(folder, 0o700)
        if server:
            server.close()
        after = read_file(db)
        left = read_file(bak)
        fate = "none" if left is None else f"{len(left)} bytes"
        why = (err.strip().splitlines() or [out.strip()])[-1]
        report(code != 0 and after == old,
               f"{name}: exit {code} in {took:.1f} s, price.mdb {before} -> {sha(after) if after else 'GONE'}, "
               f"price.mdb.bak {fate}; {why}")


# --- kills ---

def part_kills(cli, work, old, new, kills, seed):
    print(f"kills: quorvel-cli update killed at {kills} random moments of a slow download")
    folder = os.path.join(work, "kill")
    os.makedirs(folder, exist_ok=True)
    db = os.path.join(folder, "price.mdb")
    bak = os.path.join(folder, "price.mdb.bak")
    piece = 32 * 1024

    def slow(conn):
        conn.sendall(response(200, b"", length=len(new)))
        for at in range(0, len(new), piece):
            conn.sendall(new[at:at + piece])
            time.sleep(0.02)

    server = RawServer(offer(new, f"{len(new) / 1048576:.2f}", download=slow))
    args = [cli.cli, "--db", db, "--server", server.url, "update"]

    with open(db, "wb") as f:
        f.write(old)
    start = time.monotonic()
    whole = subprocess.run(args, capture_output=True)
    total = time.monotonic() - start
    report(whole.returncode == 0 and read_file(db) == new,
           f"an update left alone: {len(new)} bytes in {total:.2f} s (exit {whole.returncode})")

    rng = random.Random(seed)
    outcomes = {"old": 0, "new": 0}
    phases = {}
    info_ok = 0
    for i in range(kills):
        with open(db, "wb") as f:
            f.write(old)
        if os.path.exists(bak):
            os.remove(bak)
        delay = rng.uniform(0.0, total * 1.2)
        p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        finished = p.poll() is not None
        p.send_signal(signal.SIGKILL)
        p.wait()
        now = read_file(db)
        left = read_file(bak)
        which = "old" if now == old else "new" if now == new else "OTHER"
        outcomes[which] = outcomes.get(which, 0) + 1
        phase = ("finished before the kill" if finished else
                 "before the transfer" if left is None and which == "old" else
                 "during the transfer" if left is not None and len(left) < len(new) else
                 "after the transfer, before the swap" if left is not None else "after the swap")
        phases[phase] = phases.get(phase, 0) + 1
        code, out, _, _ = cli.run(["--db", db, "info"])
        loads = code == 0 and f"products\t{500 if which == 'old' else 20000}\n" in out
        info_ok += loads
        if which == "OTHER" or not loads:
            report(False, f"kill {i} after {delay:.2f} s: price.mdb is {which}, info exit {code}")
    report(outcomes.get("OTHER", 0) == 0 and info_ok == kills,
           f"{kills} kills: price.mdb old {outcomes['old']}, new {outcomes['new']}, "
           f"other {outcomes.get('OTHER', 0)}; loads with quorvel-cli info: {info_ok}/{kills}")
    print("  where the kills landed: " + ", ".join(f"{k} {v}" for k, v in sorted(phases.items())))

    with open(db, "wb") as f:
        f.write(old)  # what the last kill left in price.mdb.bak stays
    code = subprocess.run(args, capture_output=True).returncode
    report(code == 0 and read_file(db) == new and not os.path.exists(bak),
           "an update after the kills completes over what they left")
    server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--part", default="all", choices=["wire", "failures", "kills", "all"])
    parser.add_argument("--kills", type=int, default=30)
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()
    cli = Cli(os.path.abspath(options.build))
    work = tempfile.mkdtemp(prefix="quorvel-acceptance-")
    os.chmod(work, 0o755)
    try:
        old, new = make_databases(cli, work, 20000)
        print(f"old price.mdb {len(old)} bytes ({sha(old)}), new {len(new)} bytes ({sha(new)})")
        if options.part in ("wire", "all"):
            part_wire(cli, work, old, new)
        if options.part in ("failures", "all"):
            part_failures(cli, work, old, new)
        if options.part in ("kills", "all"):
            part_kills(cli, work, old, new, options.kills, options.seed)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("all checks held" if failures == 0 else f"{failures} check(s) failed")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
