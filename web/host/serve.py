#!/usr/bin/env python3
"""The built site served as a good static host serves it: each text file's
precompressed copy (.br, else .gz) where the browser takes it, with
Content-Encoding; the cache headers of site_rules.py; 304 to a revalidation.
./run web serves with it, and the tests and benchmarks do.

For tests and benchmarks, a host far away or slow: --delay-ms waits before
each answer; --slow PREFIX=KBPS sends the bodies of files whose path starts
with PREFIX at that rate, as a slow line would; --gzip compresses text on the
fly where it has no copy, as a typical host does."""
import argparse
import email.utils
import gzip
import http.server
import os
import sys
import time
import urllib.parse

from site_rules import ENCODINGS, TEXT_SUFFIXES, TYPES, cache_control


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    site = "."
    delay = 0.0
    slow = []  # (prefix, bytes a second)
    gzip_on_the_fly = False

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(False)

    def do_GET(self):
        self.answer(True)

    def answer(self, body):
        if self.delay:
            time.sleep(self.delay)
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        if path == "" or path.endswith("/"):
            path += "index.html"
        full = os.path.realpath(os.path.join(self.site, path))
        if not full.startswith(os.path.realpath(self.site) + os.sep) or not os.path.isfile(full):
            self.send_error(404, "File not found")
            return
        accepted = [e.split(";")[0].strip() for e in self.headers.get("Accept-Encoding", "").split(",")]
        send, encoding = full, None
        if path.endswith(TEXT_SUFFIXES):
            for name, suffix in ENCODINGS:
                if name in accepted and os.path.isfile(full + suffix):
                    send, encoding = full + suffix, name
                    break
        stat = os.stat(send)
        compressed = None
        if (not encoding and self.gzip_on_the_fly and path.endswith(TEXT_SUFFIXES)
                and "gzip" in accepted):
            with open(full, "rb") as f:
                compressed = gzip.compress(f.read(), 6, mtime=0)
            encoding = "gzip"
        size = len(compressed) if compressed is not None else stat.st_size
        tag = '"%x-%x%s"' % (int(stat.st_mtime), size, "-" + encoding if encoding else "")
        self.send_response(304 if self.headers.get("If-None-Match") == tag else 200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
        self.send_header("Cache-Control", cache_control(path))
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        if path.endswith(TEXT_SUFFIXES):
            self.send_header("Vary", "Accept-Encoding")
        if encoding:
            self.send_header("Content-Encoding", encoding)
        if self.headers.get("If-None-Match") == tag:
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_header("Content-Length", str(size))
        self.end_headers()
        if not body:
            return
        if compressed is not None:
            self.wfile.write(compressed)
            return
        rate = next((r for prefix, r in self.slow if path.startswith(prefix)), 0)
        with open(send, "rb") as f:
            while True:
                # A tenth of a second's bytes at a time on a slow line.
                chunk = f.read(max(1, rate // 10) if rate else 65536)
                if not chunk:
                    break
                try:
                    self.wfile.write(chunk)
                except (BrokenPipeError, ConnectionResetError):
                    return
                if rate:
                    time.sleep(len(chunk) / rate)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("site", help="the built site (build-web/site)")
    parser.add_argument("--port", type=int, default=8000, help="0: any free port (default 8000)")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--delay-ms", type=float, default=0, help="wait before each answer")
    parser.add_argument("--slow", action="append", default=[], metavar="PREFIX=KBPS",
                        help="send files under PREFIX at KBPS kilobits a second")
    parser.add_argument("--gzip", action="store_true",
                        help="gzip text that has no compressed copy, on the fly")
    args = parser.parse_args()
    if not os.path.isdir(args.site):
        sys.exit("serve.py: no folder %s (./run web builds the site)" % args.site)
    Handler.site = args.site
    Handler.delay = args.delay_ms / 1000
    Handler.gzip_on_the_fly = args.gzip
    try:
        Handler.slow = [(p, int(float(k) * 1000 / 8)) for p, k in (s.split("=", 1) for s in args.slow)]
    except ValueError:
        sys.exit("serve.py: --slow takes PREFIX=KBPS, as data/=640")
    server = http.server.ThreadingHTTPServer((args.bind, args.port), Handler)
    server.daemon_threads = True
    host, port = server.server_address[:2]
    # The line http.server prints, which callers read for the port.
    print("Serving HTTP on %s port %d (http://%s:%d/) ..." % (host, port, host, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
