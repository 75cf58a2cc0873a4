#!/usr/bin/env python3
"""Serves the web build (build-web/) over HTTP, as a plain static server does: nothing
compressed (the game's files come gzipped already), the right types for .wasm and the manifest,
and the service worker and the page never kept by the browser ("no-store") nor answered "not
modified" by their date, so that a new build is seen at once, a rollback to files with older
dates too (the service worker's update check asks "modified since", and a date-comparing server
would answer no). The rest gets no caching header at all: the browser then keeps files for a
while it guesses from their dates, which files named by their contents take no harm from."""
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
