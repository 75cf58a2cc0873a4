#!/usr/bin/env python3
"""Serves the web build (build-web/) over HTTP, as a plain static server does: nothing
compressed (the game's files come gzipped already), the right types for .wasm and the manifest,
and the service worker and the page never kept by the browser ("no-store") nor answered "not
modified" by their date, so that a new build is seen at once, a rollback to files with older
dates too (the service worker's update check asks "modified since", and a date-comparing server
would answer no). The rest gets no caching header at all: the browser then keeps files for a
while it guesses from their dates, which files named by their contents take no harm from."""
import argparse
import errno
import functools
import http.server
import socket
import ssl
import subprocess
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def fresh(self):
        return self.path.split("?")[0].endswith(("/", ".html", "sw.js"))

    def send_head(self):
        if self.fresh():
            del self.headers["If-Modified-Since"]
        return super().send_head()

    def end_headers(self):
        if self.fresh():
            self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def network_addresses():
    """This machine's IPv4 addresses other than loopback, as `hostname -I` lists them."""
    try:
        out = subprocess.run(["hostname", "-I"], capture_output=True, text=True, timeout=5).stdout
    except (OSError, subprocess.TimeoutExpired):
        return []
    return [a for a in out.split() if ":" not in a and not a.startswith("127.")]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", help="the folder to serve (build-web)")
    parser.add_argument("address", nargs="?", default="127.0.0.1:8080", help="ADDRESS:PORT (default 127.0.0.1:8080; port 0 takes a free one)")
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    parser.add_argument("--cert", help="serve HTTPS with this certificate (PEM; e.g. made by Debian's mkcert)")
    parser.add_argument("--key", help="the certificate's private key (PEM)")
    args = parser.parse_args()
    host, _, port = args.address.rpartition(":")
    if not host or not port.isdigit():
        sys.exit(f"serve: want ADDRESS:PORT, such as 127.0.0.1:8080, not '{args.address}'")
    handler = functools.partial(Handler, directory=args.root)
    try:
        server = http.server.ThreadingHTTPServer((host.strip("[]"), int(port)), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            sys.exit(f"serve: port {port} on {host} is taken by another program; give another, such as "
                     f"scripts/web --serve {host}:{int(port) + 1}")
        if e.errno in (errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT) or isinstance(e, socket.gaierror):
            sys.exit(f"serve: {host} is not an address of this machine ({e.strerror}); "
                     f"use 127.0.0.1, or 0.0.0.0 for every network")
        raise
    server.quiet = args.quiet
    scheme = "http"
    if args.cert or args.key:
        if not (args.cert and args.key):
            sys.exit("serve: HTTPS needs both --cert FILE and --key FILE")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        try:
            context.load_cert_chain(args.cert, args.key)
        except (OSError, ssl.SSLError) as e:
            sys.exit(f"serve: cannot use the certificate {args.cert} with the key {args.key}: {e}")
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    bound = server.server_address
    print(f"serving {args.root} at {scheme}://{host}:{bound[1]}/ (Ctrl+C stops)", flush=True)
    if host in ("0.0.0.0", "::", "[::]"):
        for address in network_addresses():
            print(f"  a phone on the same network opens {scheme}://{address}:{bound[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
