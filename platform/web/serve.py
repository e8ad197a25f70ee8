#!/usr/bin/env python3
"""Serves the browser edition's files (build-web/www) on 127.0.0.1 and says where to open it.

serve.py DIR [PORT]: on PORT when given (refused when it is taken); else on 8080, or any free port
when 8080 is taken.
"""
import email.utils
import functools
import http.server
import os
import stat
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream",
                      ".webmanifest": "application/manifest+json"}

    def send_head(self):
        """Only regular files inside the folder, reached without a symbolic link, are served: a
        link (to a file or a folder, inside or out), a FIFO or a device is "not found", and so is
        a folder without index.html (there are no listings). A path holding a NUL is a bad
        request."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path, errors="surrogatepass")
        if "\0" in path:
            self.send_error(400, "A NUL in the path")
            return None
        parts = [p for p in path.split("/") if p not in ("", ".", "..")]
        at = self.directory
        try:
            for part in parts:
                at = os.path.join(at, part)
                if stat.S_ISLNK(os.lstat(at).st_mode):
                    raise FileNotFoundError(at)
            if stat.S_ISDIR(os.lstat(at).st_mode):
                if not path.endswith("/"):
                    self.send_response(301)
                    self.send_header("Location", urllib.parse.quote(path + "/", errors="surrogatepass"))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return None
                at = os.path.join(at, "index.html")
            fd = os.open(at, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
        except (OSError, ValueError):
            self.send_error(404, "File not found")
            return None
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            os.close(fd)
            self.send_error(404, "File not found")
            return None
        f = os.fdopen(fd, "rb")
        self.send_response(200)
        self.send_header("Content-type", self.guess_type(at))
        self.send_header("Content-Length", str(info.st_size))
        self.send_header("Last-Modified", email.utils.formatdate(info.st_mtime, usegmt=True))
        self.end_headers()
        return f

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
