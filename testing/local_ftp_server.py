#!/usr/bin/python3
"""A real FTP server (pyftpdlib) on 127.0.0.1 for the firmware download tests.

Usage: local_ftp_server.py ROOT USER PASSWORD [LISTING]
Serves ROOT to USER/PASSWORD on a free port and prints that port on the first line of its
standard output. When LISTING (a file) is given, every LIST answer is that file's bytes as they
stand, so a test can hand the client listing lines no real file system would produce. The
server stops when its standard input closes.
"""
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password = sys.argv[1:4]
    listing = None
    if len(sys.argv) > 4:
        with open(sys.argv[4], "rb") as f:
            listing = f.read()

    class ListingFS(AbstractedFS):
        def format_list(self, basedir, listing_, ignore_err=True):
            if listing is None:
                yield from super().format_list(basedir, listing_, ignore_err)
            else:
                yield listing

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = ListingFS
    handler.banner = "test server"
    handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)

    def stop_when_stdin_closes():
        sys.stdin.read()
        server.close_all()

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    try:
        server.serve_forever(timeout=0.2, handle_exit=False)
    except Exception:
        pass


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.ERROR)
    main()
