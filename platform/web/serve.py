#!/usr/bin/env python3
"""Serves the browser edition's files (build-web/www) on 127.0.0.1 and says where to open it.

serve.py DIR [PORT]: on PORT when given (refused when it is taken); else on 8080, or any free port
when 8080 is taken.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream",
                      ".webmanifest": "application/manifest+json"}

    def end_headers(self):
        # A rebuilt page is taken at the next reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: serve.py DIR [PORT]")
    handler = functools.partial(Handler, directory=sys.argv[1])
    if len(sys.argv) == 3:
        if not sys.argv[2].isdigit() or not 1 <= int(sys.argv[2]) <= 65535:
            sys.exit(f"serve.py: the port must be a number from 1 to 65535, not {sys.argv[2]}")
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), handler)
        except OSError as e:
            sys.exit(f"serve.py: cannot serve on port {sys.argv[2]}: {e.strerror}")
    else:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 8080), handler)
        except OSError:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(f"run: the editor is at http://127.0.0.1:{server.server_address[1]}/ (open it in a browser; "
          "Ctrl+C stops the server)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
