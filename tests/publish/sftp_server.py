#!/usr/bin/python3
# A loopback SFTP server for the publish tests: one user whose files are the
# root folder (the server is chrooted there, so the user's home is "/"), a
# host key the test made, port chosen by the system (or given) and printed
# on the first line of stdout. Logins, folders made and removed, and files
# received and removed are appended to the event log, one line each
# ("LOGIN user", "MKD /path", "STOR /path", "DELE /path", "RMD /path").
#
#   sftp_server.py ROOT USER PASSWORD LOG HOSTKEY [--authorized-keys FILE] [--port N]
#
# The password logs the user in; so does a key listed in the authorized
# keys file, when one is given.
import asyncio
import os
import sys
import warnings

warnings.filterwarnings("ignore")
import asyncssh  # noqa: E402

root, user, password, log_path, host_key = sys.argv[1:6]
options = sys.argv[6:]
authorized = options[options.index("--authorized-keys") + 1] if "--authorized-keys" in options else None
port = int(options[options.index("--port") + 1]) if "--port" in options else 0


def record(line):
    with open(log_path, "a", encoding="utf-8") as f:
        f.write(line + "\n")


def shown(path):
    text = path.decode("utf-8", "replace")
    return "/" + os.path.normpath(text).lstrip("/") if text not in ("", ".") else "/"


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        self.username = username
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, given):
        return username == user and given == password

    def auth_completed(self):
        record("LOGIN " + self.username)


class Files(asyncssh.SFTPServer):
    def __init__(self, chan):
        super().__init__(chan, chroot=root.encode())
        self.writing = {}

    def open(self, path, pflags, attrs):
        f = super().open(path, pflags, attrs)
        if pflags & asyncssh.FXF_WRITE:
            self.writing[id(f)] = path
        return f

    def close(self, file_obj):
        super().close(file_obj)
        path = self.writing.pop(id(file_obj), None)
        if path is not None:
            record("STOR " + shown(path))

    def mkdir(self, path, attrs):
        super().mkdir(path, attrs)
        record("MKD " + shown(path))

    def rmdir(self, path):
        super().rmdir(path)
        record("RMD " + shown(path))

    def remove(self, path):
        super().remove(path)
        record("DELE " + shown(path))


async def main():
    keys = {}
    if authorized:
        keys["authorized_client_keys"] = authorized
    # Started again on its port (a new host key), the server binds while
    # the connections of the one before may still wait out their close.
    acceptor = await asyncssh.create_server(
        Server, "127.0.0.1", port, server_host_keys=[host_key], sftp_factory=Files, allow_scp=False,
        reuse_address=True, **keys)
    print(acceptor.sockets[0].getsockname()[1], flush=True)
    await asyncio.Future()


asyncio.run(main())
