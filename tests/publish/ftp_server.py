#!/usr/bin/python3
# A loopback FTP server for the publish tests: one user with a home folder,
# port chosen by the system and printed on the first line of stdout. Logins,
# folders made and files received are appended to the event log, one line
# each ("LOGIN user", "MKD /path", "STOR /path"), so a test can see exactly
# what a publish did.
#
#   ftp_server.py ROOT USER PASSWORD LOG [--drop-after N]
#
# With --drop-after N the server closes the control connection when it is
# asked for a data connection after the Nth file of the session.
import sys
import logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, log_path = sys.argv[1:5]
drop_after = 0
if len(sys.argv) > 6 and sys.argv[5] == "--drop-after":
    drop_after = int(sys.argv[6])

logging.basicConfig(level=logging.CRITICAL)


def record(line):
    with open(log_path, "a", encoding="utf-8") as f:
        f.write(line + "\n")


class Handler(FTPHandler):
    auth_failed_timeout = 0
    received = 0

    def on_login(self, username):
        record("LOGIN " + username)

    def on_file_received(self, file):
        record("STOR /" + self.fs.fs2ftp(file).lstrip("/"))
        self.received += 1

    def _drop(self):
        if drop_after and self.received >= drop_after:
            self.close()
            return True
        return False

    def ftp_PASV(self, line):
        if not self._drop():
            return super().ftp_PASV(line)

    def ftp_EPSV(self, line):
        if not self._drop():
            return super().ftp_EPSV(line)

    def ftp_PORT(self, line):
        if not self._drop():
            return super().ftp_PORT(line)

    def ftp_EPRT(self, line):
        if not self._drop():
            return super().ftp_EPRT(line)

    def ftp_MKD(self, path):
        result = super().ftp_MKD(path)
        if result:
            record("MKD " + self.fs.fs2ftp(path))
        return result


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever(handle_exit=True)
