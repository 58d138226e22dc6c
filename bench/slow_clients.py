#!/usr/bin/python3
"""Version-check latency of the update server while slow clients hold connections, beside nginx
serving a static file in the same run.

    bench/slow_clients.py BUILD_DIR [--slow 200] [--seconds 30] [--server PATH]

Makes a price list with quorvel-pricedb, starts quorvel-update-server on it and nginx (Debian's
/usr/sbin/nginx, with a configuration of its own in a scratch folder) on 127.0.0.1. Then, for
each server in turn, SLOW clients send a request header one byte every 2 s, reconnecting when
hung up on, while one client asks every 0.25 s: the update server its version check (POST), nginx
a small static file (GET). Prints the median, 95th percentile and largest latency of those asks
and how many got no answer within 10 s. --server measures another build of the server (an
older one, say) in its place. Talks only to 127.0.0.1.
"""
import argparse
import http.client
import os
import selectors
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HEADER = b"POST /vexora/GetNewVerAccessDB HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\nContent-Length: 0\r\n\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def dribble(port, count, stop):
    """count connections that send HEADER one byte every 2 s; a closed one is opened again."""
    sel = selectors.DefaultSelector()
    conns = {}

    def open_one():
        s = socket.create_connection(("127.0.0.1", port))
        s.setblocking(False)
        conns[s] = 0
        sel.register(s, selectors.EVENT_READ)

    for _ in range(count):
        open_one()
    next_byte = time.monotonic()
    reopened = 0
    while not stop.is_set():
        timeout = max(0.0, next_byte - time.monotonic())
        for key, _ in sel.select(timeout):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except OSError:
                data = b""
            if not data:
                sel.unregister(s)
                s.close()
                del conns[s]
                open_one()
                reopened += 1
        if time.monotonic() >= next_byte:
            for s in list(conns):
                i = conns[s]
                if i < len(HEADER):
                    try:
                        s.send(HEADER[i:i + 1])
                        conns[s] = i + 1
                    except OSError:
                        pass
            next_byte += 2.0
    for s in conns:
        s.close()
    return reopened


def measure(port, method, path, seconds):
    times, failed = [], 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        start = time.monotonic()
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            c.request(method, path, body=b"" if method == "POST" else None)
            r = c.getresponse()
            r.read()
            c.close()
            if r.status != 200:
                failed += 1
            else:
                times.append(time.monotonic() - start)
        except OSError:
            failed += 1
        time.sleep(0.25)
    return times, failed


def run(name, port, method, path, slow, seconds):
    stop = threading.Event()
    result = {}
    t = threading.Thread(target=lambda: result.update(reopened=dribble(port, slow, stop)))
    t.start()
    time.sleep(3)  # the slow clients are connected and sending
    times, failed = measure(port, method, path, seconds)
    stop.set()
    t.join()
    times.sort()
    nan = float("nan")
    median = statistics.median(times) if times else nan
    p95 = times[int(0.95 * (len(times) - 1))] if times else nan
    largest = times[-1] if times else nan
    print(f"{name:28} asks {len(times) + failed:4}  median {median * 1000:8.2f} ms  "
          f"p95 {p95 * 1000:8.2f} ms  max {largest * 1000:8.2f} ms  unanswered {failed}  "
          f"slow clients reconnected {result.get('reopened', 0)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--slow", type=int, default=200)
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--server")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="quorvel-slow-")
    procs = []
    try:
        root = os.path.join(work, "offer")
        os.mkdir(root)
        subprocess.run([os.path.join(build, "tools/pricedb/quorvel-pricedb"), "demo", os.path.join(root, "price.mdb")],
                       check=True, stdout=subprocess.DEVNULL)
        program = args.server or os.path.join(build, "tools/update-server/quorvel-update-server")
        server = subprocess.Popen([program, "--root", root,
                                   "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        procs.append(server)
        ours = int(server.stdout.readline())

        www = os.path.join(work, "www")
        os.mkdir(www)
        with open(os.path.join(www, "version.txt"), "w") as f:
            f.write("20261201&0.39\r\n")
        theirs = free_port()
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off; master_process off; pid {work}/nginx.pid; error_log {work}/error.log;
events {{ worker_connections 4096; }}
http {{ access_log off; client_body_temp_path {work}/body; proxy_temp_path {work}/proxy;
  fastcgi_temp_path {work}/fastcgi; uwsgi_temp_path {work}/uwsgi; scgi_temp_path {work}/scgi;
  server {{ listen 127.0.0.1:{theirs}; root {www}; }} }}
""")
        nginx = subprocess.Popen(["/usr/sbin/nginx", "-c", conf, "-p", work], stderr=subprocess.DEVNULL)
        procs.append(nginx)
        time.sleep(1)
        print(f"{args.slow} slow clients (one header byte every 2 s), asks every 0.25 s for {args.seconds:.0f} s")
        run("quorvel-update-server POST", ours, "POST", "/vexora/GetNewVerAccessDB", args.slow, args.seconds)
        run("nginx GET static file", theirs, "GET", "/version.txt", args.slow, args.seconds)
        run("quorvel-update-server, idle", ours, "POST", "/vexora/GetNewVerAccessDB", 0, 5)
        run("nginx, idle", theirs, "GET", "/version.txt", 0, 5)
    finally:
        for p in procs:
            p.terminate()
            p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
