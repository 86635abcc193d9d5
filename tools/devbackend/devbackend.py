#!/usr/bin/env python3
"""Development backend: answers the application's five requests on loopback, over HTTP and
HTTPS, with a small demo account, and misbehaves on request the way real servers do.

    python3 tools/devbackend/devbackend.py            # http://127.0.0.1:8080, https on 8443

Sign in as demo@orvane.test / demo123 (four routers); with the same password,
um.roteador@orvane.test has one router and sem.roteador@orvane.test none. Faults are chosen three ways:
  --fault SPEC            for every request (e.g. --fault status=500)
  --fault-next SPEC       for the next request only (e.g. --fault-next status=401)
  a path prefix           /_fault/SPEC/... (e.g. APIURL=http://127.0.0.1:8080/_fault/slow=200)
SPEC is a comma-separated list of:
  status=N                answer with status N (the usual body)
  body=NAME               malformed | wrongtype | null | deep (100,000 levels) | object |
                          empty | html | leak / leak-open (a wg_config holding a marker, with
                          a quoted port / never closed) | badip (an access configuration
                          whose industrial_ip is not an IPv4 address)
  huge=BYTES              a body of that many bytes (valid JSON as far as it goes)
  slow=MS                 the body in 16-byte pieces, one every MS milliseconds
  stall=head|body         never answer / send half the body, then hold the connection
  delay=MS                wait MS milliseconds before the head of the answer
  version=V               latest.json announces version V (instead of --latest-version)
  size=BYTES              the installer has that many bytes (3,500,000 otherwise)
  cut=BYTES               the body breaks off after that many bytes: the connection closes
  redirect=http|https|host|port|loop
                          302 to the same path over http, https, another host name, the
                          same scheme and host on another port (--alt-ports), or to itself
  code=N                  the status of that redirect instead of 302 (301, 303, 307, 308)
  path=PATH               (with --fault-next or /_dev/fault-next) the faults wait for the
                          next request to that path, e.g. path=/devices
  tag=NAME                GET /_dev/closed?tag=NAME waits (5 s at most) until that
                          connection is closed and answers "closed" or "open"
Other test aids: /_dev/echo answers with the raw request it received; POST /_dev/fault-next
with a SPEC as body sets the next request's faults; a request in proxy form (absolute URL)
or a CONNECT is served as if this were the proxy and the server; --untrusted-port serves
https behind a self-signed certificate; --alt-ports serves http and https once more on two
other ports; --slow-handshake-port serves https whose TLS handshake starts only after
--slow-handshake-ms, and closes each connection after one answer, so every request there
pays that wait. It listens on 127.0.0.1 only.
"""
import argparse
import hashlib
import http.server
import json
import os
import secrets
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

DEMO_ROUTERS = [
    {"id": "rt-001", "name": "Fábrica Norte", "online": True, "last_status": {"wan_active": "ethernet"}},
    {"id": "rt-002", "name": "Estação de Bombeamento", "online": True, "last_status": {"wan_active": "modem"}},
    {"id": "rt-003", "name": "Galpão & Expedição", "online": False, "last_status": {"wan_active": "wifi"}},
    {"id": "rt-004", "name": "Laboratório", "online": False, "last_status": None},
]
INSTALLER_SIZE = 3_500_000
# The routers of the accounts beside the demo account (--user, all four), by e-mail address.
OTHER_ACCOUNTS = {
    "um.roteador@orvane.test": [DEMO_ROUTERS[1]],
    "sem.roteador@orvane.test": [],
}
LOOPBACK = ("127.0.0.1", "::1", "localhost")


class State:
    def __init__(self, args):
        self.args = args
        self.tokens = {}  # token -> the account's routers
        self.lock = threading.Lock()
        self.next_fault = args.fault_next or ""
        self.closed = {}  # tag -> threading.Event
        self.http_port = 0
        self.https_port = 0
        self.untrusted_port = 0
        self.alt_http_port = 0
        self.alt_https_port = 0
        self.slow_handshake_port = 0
        self.tls = None

    def take_next_fault(self, path):
        """The faults for the next request; one naming a path= waits for a request there."""
        with self.lock:
            wanted = parse_faults(self.next_fault).get("path")
            if wanted and wanted != path:
                return ""
            fault, self.next_fault = self.next_fault, ""
            return fault

    def closed_event(self, tag):
        with self.lock:
            return self.closed.setdefault(tag, threading.Event())


def parse_faults(spec):
    faults = {}
    for item in filter(None, spec.split(",")):
        name, _, value = item.partition("=")
        faults[name] = value
    return faults


def wg_config(machine, device):
    key = hashlib.sha256(f"{machine}/{device}".encode()).hexdigest()[:43] + "="
    return (
        "[Interface]\n"
        f"PrivateKey = {key}\n"
        "Address = 10.77.0.2/32\n\n"
        "[Peer]\n"
        "PublicKey = cm91dGVyLXB1YmxpYy1rZXktZGVtby0wMDAwMDAwMDA=\n"
        "AllowedIPs = 10.77.0.1/32, 192.168.50.0/24\n"
        "Endpoint = 127.0.0.1:51820\n"
        "PersistentKeepalive = 25\n"
    )


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "devbackend"
    sys_version = ""

    def log_message(self, fmt, *args):
        if self.server.state.args.verbose:
            sys.stderr.write("devbackend: " + (fmt % args) + "\n")

    def setup(self):
        super().setup()
        self.tags = []
        if isinstance(self.connection, ssl.SSLSocket):
            if self.server.handshake_delay:
                time.sleep(self.server.handshake_delay)
            self.connection.settimeout(30)
            self.connection.do_handshake()
            self.connection.settimeout(None)

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        for tag in self.tags:
            self.server.state.closed_event(tag).set()

    # ---- request entry points ----
    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_CONNECT(self):
        # Act as the proxy and the server at once: the tunnel ends here, in TLS.
        state = self.server.state
        if state.tls is None:
            self.send_plain(502, "no TLS")
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        tls = state.tls.wrap_socket(self.connection, server_side=True)
        self.connection = tls
        self.rfile = tls.makefile("rb")
        self.wfile = tls.makefile("wb")
        self.via_connect = self.path
        self.close_connection = False

    # ---- helpers ----
    def send_response(self, code, message=None):
        super().send_response(code, message)
        if self.server.one_answer_per_connection:
            self.send_header("Connection", "close")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_plain(self, status, text, ctype="text/plain; charset=utf-8"):
        self.send_bytes(status, text.encode() if isinstance(text, str) else text, ctype, {})

    def send_bytes(self, status, body, ctype, faults, extra_headers=None):
        if "status" in faults:
            status = int(faults["status"])
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        for name, value in (extra_headers or {}).items():
            self.send_header(name, value)
        if "huge" in faults:
            self.send_huge(int(faults["huge"]))
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if faults.get("stall") == "body":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.hold()
            return
        if "cut" in faults:
            self.wfile.write(body[: int(faults["cut"])])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "slow" in faults:
            pause = int(faults["slow"]) / 1000.0
            for i in range(0, len(body), 16):
                self.wfile.write(body[i:i + 16])
                self.wfile.flush()
                time.sleep(pause)
            return
        self.wfile.write(body)

    def send_huge(self, size):
        unit = b'{"id":"r","name":"n"},'
        count = max(0, (size - 4) // len(unit))
        total = 1 + count * len(unit) + 3
        self.send_header("Content-Length", str(total))
        self.end_headers()
        chunk = unit * (65536 // len(unit))
        per_chunk = len(chunk) // len(unit)
        try:
            self.wfile.write(b"[")
            left = count
            while left > 0:
                n = min(left, per_chunk)
                self.wfile.write(chunk if n == per_chunk else unit * n)
                left -= n
            self.wfile.write(b"{}]")
            self.wfile.flush()
        except OSError:
            self.close_connection = True

    def hold(self):
        """Keeps the connection open, silently, until the client gives up (2 minutes at most)."""
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            return
        end = time.monotonic() + 120
        sock = self.connection
        while time.monotonic() < end:
            try:
                readable, _, _ = select.select([sock], [], [], 0.5)
                if readable and not sock.recv(1):
                    return
            except (OSError, ValueError, ssl.SSLError):
                return

    # ---- routing ----
    def dispatch(self):
        state = self.server.state
        raw_target = self.path
        body = self.read_body()
        target = raw_target
        if "://" in target.split("?", 1)[0]:  # proxy form: GET http://host/path
            target = "/" + target.split("://", 1)[1].partition("/")[2]
        parsed = urllib.parse.urlsplit(target)
        path = parsed.path
        spec = ",".join(filter(None, [state.args.fault or "", state.take_next_fault(path)]))
        if path.startswith("/_fault/"):
            prefix, _, rest = path[len("/_fault/"):].partition("/")
            spec = ",".join(filter(None, [spec, urllib.parse.unquote(prefix)]))
            path = "/" + rest
        faults = parse_faults(spec)
        if "tag" in faults:
            self.tags.append(faults["tag"])
        if faults.get("stall") == "head":
            self.hold()
            return
        if "delay" in faults:
            time.sleep(int(faults["delay"]) / 1000.0)
        if "redirect" in faults:
            self.redirect(faults["redirect"], int(faults.get("code") or 302), raw_target, path,
                          parsed.query)
            return
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        routes = {
            ("POST", "/auth/login"): self.login,
            ("GET", "/devices"): self.devices,
            ("GET", "/vpn/wg-config"): self.wg_config,
            ("GET", "/downloads/latest.json"): self.latest,
            ("GET", "/downloads/OrvaneConnect-Setup.exe"): self.installer,
            ("GET", "/_dev/echo"): self.echo,
            ("POST", "/_dev/echo"): self.echo,
            ("GET", "/_dev/closed"): self.closed,
            ("POST", "/_dev/fault-next"): self.set_next_fault,
        }
        handler = routes.get((self.command, path))
        if handler is None:
            self.send_json(404, {"detail": "Not Found"}, faults)
            return
        handler(faults=faults, query=query, body=body, raw_target=raw_target)

    def redirect(self, kind, code, raw_target, path, query):
        host = self.headers.get("Host", "127.0.0.1").rsplit(":", 1)[0]
        state = self.server.state
        secure = isinstance(self.connection, ssl.SSLSocket)
        target = path + ("?" + query if query else "")
        if kind == "http":
            location = f"http://{host}:{state.http_port}{target}"
        elif kind == "https":
            location = f"https://{host}:{state.https_port}{target}"
        elif kind == "host":
            other = "localhost" if host != "localhost" else "127.0.0.1"
            port = state.https_port if secure else state.http_port
            location = f"{'https' if secure else 'http'}://{other}:{port}{target}"
        elif kind == "port":
            port = state.alt_https_port if secure else state.alt_http_port
            location = f"{'https' if secure else 'http'}://{host}:{port}{target}"
        else:  # loop
            location = raw_target if raw_target.startswith("/") else urllib.parse.urlsplit(raw_target).path
        self.send_response(code)
        self.send_header("Location", location)
        self.send_header("Content-Length", "7")
        self.end_headers()
        self.wfile.write(b"moved\r\n")

    def send_json(self, status, value, faults):
        name = faults.get("body")
        canned = {
            "malformed": b'[{"id":"rt-001","name":"F',
            "null": b"null",
            "deep": b"[" * 100000 + b"]" * 100000,
            "object": b'{"detail":"Forbidden"}',
            "empty": b"",
            "html": b"<html><body>502 Bad Gateway</body></html>",
        }
        if name == "wrongtype":
            body = json.dumps(self.wrong_type(value)).encode()
        elif name == "leak":
            body = b'{"wg_config":"[Interface]\\nPrivateKey = LEAKED-PRIVATE-KEY-MARKER=\\n","pi_wg_port":"51820"}'
        elif name == "leak-open":
            body = b'{"error":"x","wg_config":"[Interface]\\nPrivateKey = LEAKED-PRIVATE-KEY-MARKER='
        elif name in canned:
            body = canned[name]
        else:
            body = json.dumps(value, ensure_ascii=False).encode()
        self.send_bytes(status, body, "application/json", faults)

    @staticmethod
    def wrong_type(value):
        if isinstance(value, list):
            return [dict(value[0], id=101)] + value[1:] if value else [{"id": 1}]
        if isinstance(value, dict) and "wg_config" in value:
            return dict(value, pi_wg_port=str(value["pi_wg_port"]))
        if isinstance(value, dict) and "version" in value:
            return dict(value, version=230)
        if isinstance(value, dict) and "access_token" in value:
            return dict(value, access_token=12345)
        return value

    def account_routers(self):
        """The signed-in account's routers, or None without a valid token."""
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer "):
            return None
        with self.server.state.lock:
            return self.server.state.tokens.get(auth[len("Bearer "):])

    # ---- the five requests ----
    def login(self, faults, body, **_):
        form = urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
        user = form.get("username", [""])[0]
        password = form.get("password", [""])[0]
        args = self.server.state.args
        if (user != args.user and user not in OTHER_ACCOUNTS) or password != args.password:
            self.send_json(401, {"detail": "Incorrect username or password"}, faults)
            return
        token = "dev-" + secrets.token_hex(16)
        with self.server.state.lock:
            self.server.state.tokens[token] = OTHER_ACCOUNTS.get(user, DEMO_ROUTERS)
        self.send_json(200, {"access_token": token, "token_type": "bearer"}, faults)

    def devices(self, faults, **_):
        routers = self.account_routers()
        if routers is None:
            self.send_json(401, {"detail": "Not authenticated"}, faults)
            return
        self.send_json(200, routers, faults)

    def wg_config(self, faults, query, **_):
        routers = self.account_routers()
        if routers is None:
            self.send_json(401, {"detail": "Not authenticated"}, faults)
            return
        machine = query.get("machine", [""])[0]
        device = query.get("device_id", ["rt-001"])[0]
        if not machine:
            self.send_json(400, {"detail": "machine obrigatório"}, faults)
            return
        if device not in {r["id"] for r in routers}:
            self.send_json(404, {"detail": "dispositivo não encontrado"}, faults)
            return
        industrial = "192.168.50.200 & calc" if faults.get("body") == "badip" else "192.168.50.200"
        self.send_json(200, {
            "wg_config": wg_config(machine, device),
            "pc_wg_ip": "10.77.0.2",
            "pi_local_subnet": "192.168.50.0/24",
            "pi_public_key": "cm91dGVyLXB1YmxpYy1rZXktZGVtby0wMDAwMDAwMDA=",
            "pi_wg_ip": "10.77.0.1",
            "pi_lan_ips": ["192.168.50.1/24", "10.0.0.1/8"],
            "pi_wg_port": 51820,
            "industrial_ip": industrial,
            "industrial_prefixlen": 24,
            "machine": machine,
            "device_id": device,
        }, faults)

    def latest(self, faults, **_):
        state = self.server.state
        host = self.headers.get("Host", "127.0.0.1").rsplit(":", 1)[0]
        url = f"https://{host}:{state.https_port}/downloads/OrvaneConnect-Setup.exe"
        version = faults.get("version", state.args.latest_version)
        self.send_json(200, {"version": version, "url": url, "notes": "Correções"}, faults)

    def installer(self, faults, **_):
        size = int(faults.get("size", INSTALLER_SIZE))
        body = (b"MZ" + bytes(range(256)) * (size // 256 + 1))[:size]
        self.send_bytes(200, body, "application/octet-stream", faults)

    # ---- test aids ----
    def echo(self, faults, body, **_):
        head = self.requestline + "\r\n" + "".join(f"{k}: {v}\r\n" for k, v in self.headers.items())
        via = getattr(self, "via_connect", "")
        if via:
            head = "CONNECT " + via + "\r\n" + head
        self.send_bytes(200, head.encode("latin-1", "replace") + b"\r\n" + body,
                        "text/plain; charset=utf-8", faults)

    def closed(self, query, **_):
        tag = query.get("tag", [""])[0]
        done = self.server.state.closed_event(tag).wait(5)
        self.send_plain(200, "closed" if done else "open")

    def set_next_fault(self, body, **_):
        with self.server.state.lock:
            self.server.state.next_fault = body.decode()
        self.send_plain(200, "ok")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, state, port, tls, handshake_delay=0.0):
        self.state = state
        self.tls = tls
        self.handshake_delay = handshake_delay
        self.one_answer_per_connection = handshake_delay > 0
        super().__init__(("127.0.0.1", port), Handler)

    def handle_error(self, request, client_address):
        if self.state.args.verbose:
            super().handle_error(request, client_address)

    def get_request(self):
        sock, addr = super().get_request()
        if self.tls is not None:
            # The handshake runs on the connection's own thread, so a silent client can't
            # hold up the others.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr


def make_certificates(directory):
    """A test certificate authority and a server certificate for the loopback names."""
    os.makedirs(directory, exist_ok=True)
    ca_key, ca_pem = os.path.join(directory, "ca.key"), os.path.join(directory, "ca.pem")
    key, csr, pem = (os.path.join(directory, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(directory, "server.ext")
    with open(ext, "w") as f:
        # 127.0.0.1 also as a DNS name: Wine's WinHTTP matches only DNS names.
        f.write("subjectAltName=DNS:localhost,DNS:backend.test,DNS:127.0.0.1,IP:127.0.0.1,IP:::1\n"
                "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n")
    run = lambda *a: subprocess.run(a, check=True, capture_output=True)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_pem,
        "-days", "2", "-subj", "/CN=Orvane Connect Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/CN=localhost")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
        "-out", pem, "-days", "2", "-extfile", ext)
    # A certificate for the same names that no authority vouches for.
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
        "-keyout", os.path.join(directory, "untrusted.key"),
        "-out", os.path.join(directory, "untrusted.pem"), "-days", "2", "-subj", "/CN=localhost",
        "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1")
    return ca_pem, pem, key


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--http-port", type=int, default=8080, help="0 picks a free port")
    p.add_argument("--https-port", type=int, default=8443, help="0 picks a free port; -1 turns https off")
    p.add_argument("--cert", help="server certificate (PEM); made with a test CA when absent")
    p.add_argument("--key", help="server key (PEM)")
    p.add_argument("--cert-dir", help="where to make the test CA and certificate")
    p.add_argument("--make-certs", metavar="DIR", help="only make the test CA and certificate in DIR")
    p.add_argument("--untrusted-port", type=int, default=-1,
                   help="also serve https behind a self-signed certificate (tests); 0 picks a port")
    p.add_argument("--alt-ports", action="store_true",
                   help="also serve http and https on one more free port each (tests)")
    p.add_argument("--slow-handshake-port", type=int, default=-1,
                   help="also serve https whose handshake waits --slow-handshake-ms; 0 picks a port")
    p.add_argument("--slow-handshake-ms", type=int, default=1500)
    p.add_argument("--user", default="demo@orvane.test")
    p.add_argument("--password", default="demo123")
    p.add_argument("--latest-version", default="2.3.0")
    p.add_argument("--fault", help="faults for every request")
    p.add_argument("--fault-next", help="faults for the next request only")
    p.add_argument("--port-file", help="write {\"http\":..,\"https\":..,\"pid\":..} here once listening")
    p.add_argument("--daemon", action="store_true", help="return once listening; serve in the background")
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()

    if args.make_certs:
        print(make_certificates(args.make_certs)[0])
        return
    state = State(args)
    servers = [Server(state, args.http_port, None)]
    state.http_port = servers[0].server_address[1]
    if args.alt_ports:
        servers.append(Server(state, 0, None))
        state.alt_http_port = servers[-1].server_address[1]
    ca = None
    if args.https_port >= 0:
        cert, key = args.cert, args.key
        if not cert:
            ca, cert, key = make_certificates(args.cert_dir or tempfile.mkdtemp(prefix="devbackend-"))
        state.tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        state.tls.load_cert_chain(cert, key)
        state.tls.set_alpn_protocols(["http/1.1"])
        servers.append(Server(state, args.https_port, state.tls))
        state.https_port = servers[-1].server_address[1]
        if args.alt_ports:
            servers.append(Server(state, 0, state.tls))
            state.alt_https_port = servers[-1].server_address[1]
        if args.slow_handshake_port >= 0:
            servers.append(Server(state, args.slow_handshake_port, state.tls,
                                  args.slow_handshake_ms / 1000.0))
            state.slow_handshake_port = servers[-1].server_address[1]
        if args.untrusted_port >= 0 and ca:
            untrusted = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            cert_dir = os.path.dirname(ca)
            untrusted.load_cert_chain(os.path.join(cert_dir, "untrusted.pem"),
                                      os.path.join(cert_dir, "untrusted.key"))
            servers.append(Server(state, args.untrusted_port, untrusted))
            state.untrusted_port = servers[-1].server_address[1]

    ready = None
    if args.daemon:
        # The parent returns only once the child is listening and has written the port file.
        read_end, ready = os.pipe()
        if os.fork() > 0:
            os.close(ready)
            os.read(read_end, 1)
            os._exit(0)
        os.close(read_end)
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
    if args.port_file:
        info = {"http": state.http_port, "https": state.https_port,
                "untrusted": state.untrusted_port, "http_alt": state.alt_http_port,
                "https_alt": state.alt_https_port,
                "slow_handshake": state.slow_handshake_port,
                "slow_handshake_ms": args.slow_handshake_ms, "pid": os.getpid(), "ca": ca}
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump(info, f)
        os.replace(tmp, args.port_file)
    if ready is not None:
        os.write(ready, b"1")
        os.close(ready)
    print(f"devbackend: http://127.0.0.1:{state.http_port}"
          + (f"  https://127.0.0.1:{state.https_port}" if state.tls else "")
          + (f"  (CA: {ca})" if ca else ""), flush=True)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
