#!/usr/bin/env python3
"""Serves the web build (build-web/) over HTTP: the right types for .wasm and the manifest, and
the service worker and page always asked for afresh, so that a new build is seen at once."""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def end_headers(self):
        if self.path.split("?")[0].endswith(("/", ".html", "sw.js")):
            self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", help="the folder to serve (build-web)")
    parser.add_argument("address", nargs="?", default="127.0.0.1:8080", help="ADDRESS:PORT (default 127.0.0.1:8080; port 0 takes a free one)")
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    args = parser.parse_args()
    host, _, port = args.address.rpartition(":")
    if not host or not port.isdigit():
        sys.exit(f"serve: want ADDRESS:PORT, such as 127.0.0.1:8080, not '{args.address}'")
    server = http.server.ThreadingHTTPServer((host.strip("[]"), int(port)), functools.partial(Handler, directory=args.root))
    server.quiet = args.quiet
    bound = server.server_address
    print(f"serving {args.root} at http://{host}:{bound[1]}/ (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
