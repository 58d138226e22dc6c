#!/usr/bin/python3
"""Acceptance run of quorvel-update-server under a crowd of dealers, on 127.0.0.1 only:

  checks     CHECKS data-version checks from CONNECTIONS concurrent connections, each check on a
             connection of its own as Quorvel makes it (--keep-alive: several on one), every
             answer compared with the expected reply; requests per second and latencies
  downloads  DOWNLOADS concurrent downloads of a price database of SIZE MB, every byte compared,
             from quorvel-update-server and from nginx serving the same file, in turns
             (--rounds of each); the throughput of both, and their ratio against the goal
  memory     the server's peak resident memory (VmHWM) over the whole run

usage: crowd_acceptance.py BUILD_DIR [--checks 1000] [--connections 200] [--downloads 20]
                           [--size-mb 24] [--rounds 3] [--keep-alive] [--tls] [--limit-s 600]
                           [--install-nginx]
Run by hand, not in CI. Without nginx (Debian's nginx-light) the comparison is skipped and said
so; --install-nginx installs it first (as root; the package's service is not started).
Exits 0 when there was no error and the throughput reached --goal (0.5) times nginx's.
"""

import argparse
import os
import shutil
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CHECK_PATH = "/vexora/GetNewVerAccessDB"
DOWNLOAD_PATH = "/price/price.mdb"

failures = 0
deadline = 0.0


def report(ok, text):
    global failures
    if not ok:
        failures += 1
    print(("  ok    " if ok else "  FAIL  ") + text, flush=True)


def remaining():
    left = deadline - time.monotonic()
    if left <= 0:
        raise TimeoutError("the run's time limit has passed")
    return left


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, limit=20.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


class Endpoint:
    """Where requests go: a port, plain or TLS (the test CA is trusted, nothing else)."""

    def __init__(self, port, tls_context=None):
        self.port = port
        self.tls = tls_context

    def connect(self, timeout):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.tls:
            sock = self.tls.wrap_socket(sock, server_hostname="127.0.0.1")
        return sock


def read_response(sock, buffer=None):
    """Status, headers (lower-case names) and body of one response with a Content-Length."""
    data = b""
    while b"\r\n\r\n" not in data:
        piece = sock.recv(65536)
        if not piece:
            raise ConnectionError("closed before the headers ended")
        data += piece
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "-1"))
    if length < 0:
        raise ConnectionError("no Content-Length")
    if buffer is None or len(buffer) < length:
        buffer = bytearray(length)
    view = memoryview(buffer)
    view[: len(rest)] = rest
    got = len(rest)
    while got < length:
        n = sock.recv_into(view[got:length], min(length - got, 1 << 20))
        if n == 0:
            raise ConnectionError("closed after %d of %d bytes" % (got, length))
        got += n
    return status, headers, view[:length]


def check_request(keep_alive):
    return ("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: session\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nAccept: */*\r\nContent-Length: 0\r\n"
            "%s\r\n" % (CHECK_PATH, "" if keep_alive else "Connection: close\r\n")).encode()


def one_check(endpoint):
    sock = endpoint.connect(min(30.0, remaining()))
    try:
        sock.sendall(check_request(False))
        status, _, body = read_response(sock)
        return status, bytes(body)
    finally:
        sock.close()


# ---------------------------------------------------------------------------------------------
# checks


def run_checks(endpoint, expected, total, connections, keep_alive):
    latencies = []
    errors = []
    lock = threading.Lock()
    counter = iter(range(total))
    start_gate = threading.Barrier(connections)

    def take():
        with lock:
            return next(counter, None)

    def worker():
        sock = None
        try:
            start_gate.wait(timeout=30)
        except threading.BrokenBarrierError:
            pass
        while take() is not None:
            began = time.perf_counter()
            try:
                if keep_alive:
                    if sock is None:
                        sock = endpoint.connect(min(30.0, remaining()))
                    sock.sendall(check_request(True))
                    status, headers, body = read_response(sock)
                    if headers.get("connection", "").lower() == "close":
                        sock.close()
                        sock = None
                else:
                    status, body = one_check(endpoint)
                elapsed = time.perf_counter() - began
                with lock:
                    if status != 200 or bytes(body) != expected:
                        errors.append("status %d, body %r" % (status, bytes(body)[:60]))
                    latencies.append(elapsed)
            except (OSError, ValueError, TimeoutError) as error:
                with lock:
                    errors.append(repr(error))
                if sock is not None:
                    sock.close()
                    sock = None
        if sock is not None:
            sock.close()

    threads = [threading.Thread(target=worker, daemon=True) for _ in range(connections)]
    began = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=max(1.0, remaining()))
    wall = time.perf_counter() - began
    return latencies, errors, wall


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, int(round(fraction * len(ordered) + 0.5)) - 1))
    return ordered[index]


# ---------------------------------------------------------------------------------------------
# downloads


def run_downloads(endpoint, expected, count):
    """count downloads at once; returns (bytes per second over the phase, errors)."""
    errors = []
    buffers = [bytearray(len(expected)) for _ in range(count)]
    results = [None] * count
    gate = threading.Barrier(count)
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Quorvel\r\nConnection: close\r\n\r\n"
               % DOWNLOAD_PATH).encode()

    def worker(i):
        try:
            gate.wait(timeout=30)
            sock = endpoint.connect(min(60.0, remaining()))
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
            try:
                sock.sendall(request)
                results[i] = read_response(sock, buffers[i])
            finally:
                sock.close()
        except (OSError, ValueError, TimeoutError, threading.BrokenBarrierError) as error:
            errors.append(repr(error))

    threads = [threading.Thread(target=worker, args=(i,), daemon=True) for i in range(count)]
    began = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=max(1.0, remaining()))
    wall = time.perf_counter() - began
    # Compared after the clock stopped: the comparison is not the server's time.
    for result in results:
        if result is None:
            continue
        status, _, body = result
        if status != 200 or body != expected:
            errors.append("status %d, %d bytes, %s" % (status, len(body), "same bytes" if body == expected
                                                       else "other bytes"))
    received = sum(len(r[2]) for r in results if r is not None)
    return received / wall, errors


def run_curl_downloads(endpoint, url, size, count, cafile):
    """count downloads at once by curl, whose C is fast enough not to be what is measured."""
    command = ["curl", "-s", "-o", "/dev/null", "-w", "%{http_code} %{size_download}", "--max-time",
               str(int(min(120, remaining())))]
    if cafile:
        command += ["--cacert", cafile]
    began = time.perf_counter()
    processes = [subprocess.Popen(command + [url], stdout=subprocess.PIPE) for _ in range(count)]
    outputs = [p.communicate()[0].decode() for p in processes]
    wall = time.perf_counter() - began
    errors = [o for o in outputs if o != "200 %d" % size]
    return count * size / wall, errors


# ---------------------------------------------------------------------------------------------
# the servers


def peak_memory_kib(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("VmHWM", "VmRSS"):
                values[name] = int(value.split()[0])
    return values


def make_certificates(folder):
    """A CA and a certificate for 127.0.0.1 it signs, made with the openssl command line."""
    def openssl(*args):
        subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ca, ca_key = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca.key")
    cert, key = os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")
    csr, ext = os.path.join(folder, "server.csr"), os.path.join(folder, "server.ext")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca, "-days", "1", "-subj", "/CN=crowd-ca")
    openssl("req", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
            "-days", "1", "-extfile", ext)
    return ca, cert, key


def find_nginx(install):
    found = shutil.which("nginx") or (os.path.exists("/usr/sbin/nginx") and "/usr/sbin/nginx")
    if found or not install:
        return found
    if os.geteuid() != 0:
        print("  --install-nginx needs root", flush=True)
        return None
    # Debian starts a package's service on installation unless policy-rc.d says no; this run
    # starts its own nginx on a free port instead.
    policy = "/usr/sbin/policy-rc.d"
    made_policy = not os.path.exists(policy)
    if made_policy:
        with open(policy, "w") as f:
            f.write("#!/bin/sh\nexit 101\n")
        os.chmod(policy, 0o755)
    try:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "nginx-light"], env=env,
                       check=False, stdout=subprocess.DEVNULL)
    finally:
        if made_policy:
            os.remove(policy)
    return shutil.which("nginx") or (os.path.exists("/usr/sbin/nginx") and "/usr/sbin/nginx")


def start_nginx(nginx, folder, root, port, tls_files):
    prefix = os.path.join(folder, "nginx")
    os.makedirs(os.path.join(prefix, "tmp"), exist_ok=True)
    tmp = os.path.join(prefix, "tmp")
    listen = "listen 127.0.0.1:%d%s;" % (port, " ssl" if tls_files else "")
    tls = ""
    if tls_files:
        tls = "ssl_certificate %s; ssl_certificate_key %s;" % (tls_files[1], tls_files[2])
    config = """
%s
worker_processes 2;
pid %s/nginx.pid;
error_log %s/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path %s/body; proxy_temp_path %s/proxy; fastcgi_temp_path %s/fastcgi;
  uwsgi_temp_path %s/uwsgi; scgi_temp_path %s/scgi;
  types { application/octet-stream mdb; }
  server {
    %s
    %s
    location /price/ { alias %s/; }
  }
}
""" % ("user root;" if os.geteuid() == 0 else "", prefix, prefix, tmp, tmp, tmp, tmp, tmp, listen, tls, root)
    path = os.path.join(prefix, "nginx.conf")
    with open(path, "w") as f:
        f.write(config)
    process = subprocess.Popen([nginx, "-p", prefix, "-c", path, "-g", "daemon off;"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for_port(port):
        process.kill()
        return None
    return process


def stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def make_database(build, folder, size_mb):
    pricedb = os.path.join(build, "tools/pricedb/quorvel-pricedb")
    probe = os.path.join(folder, "probe.mdb")
    subprocess.run([pricedb, "demo", probe, "--products", "20000"], check=True, stdout=subprocess.DEVNULL)
    per_product = os.path.getsize(probe) / 20000
    os.remove(probe)
    products = int(size_mb * 1024 * 1024 / per_product) + 1000
    root = os.path.join(folder, "root")
    os.makedirs(root)
    path = os.path.join(root, "price.mdb")
    subprocess.run([pricedb, "demo", path, "--products", str(products), "--date", "2027-01-15"], check=True,
                   stdout=subprocess.DEVNULL)
    return root, path


def main():
    global deadline
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--checks", type=int, default=1000)
    parser.add_argument("--connections", type=int, default=200)
    parser.add_argument("--downloads", type=int, default=20)
    parser.add_argument("--size-mb", type=float, default=24)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--keep-alive", action="store_true")
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--goal", type=float, default=0.5)
    parser.add_argument("--limit-s", type=float, default=600)
    parser.add_argument("--install-nginx", action="store_true")
    args = parser.parse_args()
    for name in ("checks", "connections", "downloads", "rounds"):
        if not 1 <= getattr(args, name) <= 10000:
            parser.error("--%s takes a number from 1 to 10000" % name)
    deadline = time.monotonic() + args.limit_s
    build = os.path.abspath(args.build)
    server_program = os.path.join(build, "tools/update-server/quorvel-update-server")

    folder = tempfile.mkdtemp(prefix="quorvel-crowd-")
    server = nginx_process = None
    try:
        root, path = make_database(build, folder, args.size_mb)
        with open(path, "rb") as f:
            database = f.read()
        print("price database: %.1f MB (%d bytes)" % (len(database) / 1048576, len(database)), flush=True)

        tls_files = make_certificates(folder) if args.tls else None
        tls_context = None
        command = [server_program, "--root", root, "--port", "0"]
        if tls_files:
            tls_context = ssl.create_default_context(cafile=tls_files[0])
            command += ["--cert", tls_files[1], "--key", tls_files[2]]
        server = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        port = int(server.stdout.readline())
        ours = Endpoint(port, tls_context)
        at_start = peak_memory_kib(server.pid)
        print("quorvel-update-server: pid %d, port %d, %s, resident %.1f MB at start" % (
            server.pid, port, "https" if tls_files else "http", at_start["VmRSS"] / 1024), flush=True)

        # The first check reads the database; the crowd meets a server that has done so.
        began = time.perf_counter()
        status, expected = one_check(ours)
        print("first check (reads the database): %.0f ms, reply %r" % (
            (time.perf_counter() - began) * 1000, expected), flush=True)
        report(status == 200 and b"&" in expected, "the server answers the check")

        print("checks: %d from %d concurrent connections%s" % (
            args.checks, args.connections, ", kept alive" if args.keep_alive else ", one per check"), flush=True)
        latencies, errors, wall = run_checks(ours, expected, args.checks, args.connections, args.keep_alive)
        print("  %.0f requests/s; latency p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (
            len(latencies) / wall, percentile(latencies, 0.5) * 1000, percentile(latencies, 0.99) * 1000,
            max(latencies, default=float("nan")) * 1000), flush=True)
        report(not errors and len(latencies) == args.checks,
               "%d checks answered rightly, %d errors%s" % (len(latencies) - len(errors), len(errors),
                                                           (": " + errors[0]) if errors else ""))

        nginx = find_nginx(args.install_nginx)
        nginx_endpoint = None
        if nginx:
            nginx_port = free_port()
            nginx_process = start_nginx(nginx, folder, root, nginx_port, tls_files)
            if nginx_process:
                nginx_endpoint = Endpoint(nginx_port, tls_context)
            else:
                report(False, "nginx did not start (see %s/nginx/error.log)" % folder)
        else:
            print("  nginx not found: apt-get install nginx-light (or --install-nginx) to compare; "
                  "comparison skipped", flush=True)

        before_downloads = peak_memory_kib(server.pid)["VmHWM"]
        print("downloads: %d at once, %d rounds each%s" % (
            args.downloads, args.rounds, ", quorvel-update-server and nginx in turns" if nginx_endpoint else ""),
            flush=True)
        servers = [("quorvel-update-server", ours)]
        if nginx_endpoint:
            servers.append(("nginx", nginx_endpoint))
        # First every byte of every download compared, then the clock with curl (a Python
        # client would measure itself).
        for name, endpoint in servers:
            rate, errors = run_downloads(endpoint, database, args.downloads)
            report(not errors, "%s: %d downloads at once, every byte right (%.0f MB/s into Python)%s" % (
                name, args.downloads, rate / 1048576, (": " + errors[0]) if errors else ""))
        curl = shutil.which("curl")
        rates = {"quorvel-update-server": [], "nginx": []}
        for _ in range(args.rounds):
            for name, endpoint in servers:
                url = "%s://127.0.0.1:%d%s" % ("https" if tls_files else "http", endpoint.port, DOWNLOAD_PATH)
                if curl:
                    rate, errors = run_curl_downloads(endpoint, url, len(database), args.downloads,
                                                      tls_files[0] if tls_files else None)
                else:
                    rate, errors = run_downloads(endpoint, database, args.downloads)
                rates[name].append(rate)
                report(not errors, "%s: %d downloads at once by %s, %.0f MB/s%s" % (
                    name, args.downloads, "curl" if curl else "Python", rate / 1048576,
                    (": " + errors[0]) if errors else ""))
        ours_rate = statistics.median(rates["quorvel-update-server"])
        print("  quorvel-update-server: median %.0f MB/s" % (ours_rate / 1048576), flush=True)
        if rates["nginx"]:
            nginx_rate = statistics.median(rates["nginx"])
            ratio = ours_rate / nginx_rate
            print("  nginx:                 median %.0f MB/s" % (nginx_rate / 1048576), flush=True)
            report(ratio >= args.goal, "throughput %.2f x nginx (goal %.2f x)" % (ratio, args.goal))

        peak = peak_memory_kib(server.pid)["VmHWM"]
        print("quorvel-update-server peak memory (VmHWM): %.1f MB over the run, %.1f MB before the "
              "downloads; the database is %.1f MB" % (peak / 1024, before_downloads / 1024,
                                                        len(database) / 1048576), flush=True)
        # A copy of the file per download would add it to the peak once for every download at once.
        report((peak - before_downloads) * 1024 < len(database),
               "the file is streamed: the downloads added %.1f MB to the peak" % ((peak - before_downloads) / 1024))
    except (TimeoutError, subprocess.CalledProcessError, OSError, ValueError) as error:
        report(False, "the run stopped: %r" % error)
    finally:
        stop(nginx_process)
        if server:
            stop(server)
        shutil.rmtree(folder, ignore_errors=True)
    print("all checks held" if failures == 0 else "%d checks failed" % failures, flush=True)
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
