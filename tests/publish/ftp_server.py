#!/usr/bin/python3
# A loopback FTP server for the publish tests: one user with a home folder,
# port chosen by the system and printed on the first line of stdout. Logins,
# folders made and files received are appended to the event log, one line
# each ("LOGIN user", "MKD /path", "STOR /path"), so a test can see exactly
# what a publish did.
#
#   ftp_server.py ROOT USER PASSWORD LOG [--drop-after N] [--slow] [--commands]
#
# With --drop-after N the server closes the control connection when it is
# asked for a data connection after the Nth file received; it does so once,
# later sessions are served in full. With --slow it reads uploads at
# 64 KB a second. With --commands every command's name (not its argument)
# is logged too ("CMD EPSV"), to count the round trips a client makes.
# With --tls the server offers FTP with TLS (AUTH TLS) with the certificate
# given; with --tls-required as well it turns away a login in the clear, as
# many hosts do. --port binds that port instead of one the system chooses
# (a server started again in the same place).
import sys
import logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, log_path = sys.argv[1:5]
options = sys.argv[5:]
drop_after = int(options[options.index("--drop-after") + 1]) if "--drop-after" in options else 0
slow = "--slow" in options
commands = "--commands" in options
tls = options[options.index("--tls") + 1:options.index("--tls") + 3] if "--tls" in options else None
tls_required = "--tls-required" in options
port = int(options[options.index("--port") + 1]) if "--port" in options else 0
received = 0

logging.basicConfig(level=logging.CRITICAL)


def record(line):
    with open(log_path, "a", encoding="utf-8") as f:
        f.write(line + "\n")


class Handler(TLS_FTPHandler if tls else FTPHandler):
    auth_failed_timeout = 0
    if tls:
        certfile = tls[0]
        keyfile = tls[1]
        tls_control_required = tls_required
        tls_data_required = tls_required

    def pre_process_command(self, line, cmd, arg):
        if commands:
            record("CMD " + cmd)
        return super().pre_process_command(line, cmd, arg)

    def on_login(self, username):
        record("LOGIN " + username)

    def on_file_received(self, file):
        record("STOR /" + self.fs.fs2ftp(file).lstrip("/"))
        global received
        received += 1

    def _drop(self):
        global drop_after
        if drop_after and received >= drop_after:
            drop_after = 0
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

    def ftp_DELE(self, path):
        result = super().ftp_DELE(path)
        if result:
            record("DELE " + self.fs.fs2ftp(path))
        return result

    def ftp_RMD(self, path):
        super().ftp_RMD(path)
        if not self.fs.lexists(path):
            record("RMD " + self.fs.fs2ftp(path))


class EarlyTlsDTPHandler(TLS_DTPHandler):
    # libcurl shakes hands on a data connection as soon as it is made, before
    # the command that uses it has arrived; pyftpdlib would take a data
    # connection readable that early for one the client left, and close it.
    def readable(self):
        if self._ssl_accepting or self._ssl_want_read:
            return True
        if not self.receive and not self._initialized:
            return False
        return self.receive


if tls:
    Handler.dtp_handler = EarlyTlsDTPHandler

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = authorizer
if slow:
    class Slow(ThrottledDTPHandler):
        read_limit = 64 * 1024
    Handler.dtp_handler = Slow
server = FTPServer(("127.0.0.1", port), Handler)
print(server.address[1], flush=True)
server.serve_forever(handle_exit=True)
