#!/usr/bin/python3
# A scripted FTP peer for the client tests: it records every command line it
# gets in LOG (the PASS lines too: this is the test's own server) and answers
# each with a plain success, as a forwarding proxy that accepts any login
# would, unless told to misbehave. Port chosen by the system, printed on the
# first line of stdout.
#
#   scripted_ftp.py LOG [--stall-store] [--hold-226] [--greeting REPLY] [--reply PREFIX=REPLY]...
#                       [--endless-listing]
#
# With --stall-store a STOR opens its passive data connection and then reads
# nothing, so the upload stalls until the client gives up. With --hold-226 a
# STOR takes every byte and then never sends the reply that ends it.
#
# --greeting gives the first reply; --reply answers every command line that
# starts with PREFIX (case ignored; the first match wins) instead of the
# usual reply. A REPLY is a reply line ("530 No.") or one of:
#   @close            close the connection without a reply
#   @partial          half a reply line, then close
#   @endless-line:N   "N " and then bytes without a line end, for ever
#   @endless-lines:N  "N-" continuation lines, for ever
# With --endless-listing a LIST or NLST sends listing lines for ever.
#
# Whatever goes on for ever stops at 256 MB or when the client closes; the
# bytes it got out are logged as "SENT <what> <bytes>".
import socket
import sys
import threading

log_path = sys.argv[1]
options = sys.argv[2:]
stall = "--stall-store" in options
hold = "--hold-226" in options
endless_listing = "--endless-listing" in options
greeting = "220 scripted"
replies = []
i = 0
while i < len(options):
    if options[i] == "--greeting":
        greeting = options[i + 1]
        i += 1
    elif options[i] == "--reply":
        prefix, reply = options[i + 1].split("=", 1)
        replies.append((prefix.upper(), reply))
        i += 1
    i += 1

CAP = 256 << 20


def record(line):
    with open(log_path, "a", encoding="utf-8") as f:
        f.write(line + "\n")


def pour(sock, what, chunk):
    """Sends the chunk again and again; logs what got out."""
    sent = 0
    try:
        while sent < CAP:
            sock.sendall(chunk)
            sent += len(chunk)
    except OSError:
        pass
    record("SENT %s %d" % (what, sent))


def answer(conn, reply, what):
    """Sends the scripted reply; False when the session is over."""
    if reply == "@close":
        return False
    if reply == "@partial":
        conn.sendall(b"250-half a rep")
        return False
    if reply.startswith("@endless-line:"):
        conn.sendall(reply.split(":", 1)[1].encode() + b" ")
        pour(conn, what, b"x" * 65536)
        return False
    if reply.startswith("@endless-lines:"):
        line = reply.split(":", 1)[1].encode() + b"-" + b"y" * 70 + b"\r\n"
        pour(conn, what, line * 900)
        return False
    conn.sendall((reply + "\r\n").encode())
    return True


def session(conn):
    f = conn.makefile("rb")
    data_listener = None

    def send(text):
        conn.sendall((text + "\r\n").encode())

    def data_connection():
        data, _ = data_listener.accept()
        return data

    try:
        if not answer(conn, greeting, "greeting"):
            conn.close()
            return
        for raw in f:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            record(line)
            cmd = line.split(" ", 1)[0].upper()
            scripted = next((reply for prefix, reply in replies if line.upper().startswith(prefix)), None)
            if scripted is not None:
                if not answer(conn, scripted, cmd):
                    break
                continue
            if cmd == "USER":
                send("331 password please")
            elif cmd == "PASS":
                send("230 logged in")
            elif cmd == "PWD":
                send('257 "/"')
            elif cmd == "CWD":
                send("250 ok")
            elif cmd == "MKD":
                send('257 "made"')
            elif cmd == "EPSV":
                data_listener = socket.socket()
                data_listener.bind(("127.0.0.1", 0))
                data_listener.listen(1)
                send("229 Entering Extended Passive Mode (|||%d|)" % data_listener.getsockname()[1])
            elif cmd == "PASV":
                data_listener = socket.socket()
                data_listener.bind(("127.0.0.1", 0))
                data_listener.listen(1)
                p = data_listener.getsockname()[1]
                send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (p // 256, p % 256))
            elif cmd in ("LIST", "NLST") and data_listener is not None:
                send("150 here it comes")
                data = data_connection()
                if endless_listing:
                    pour(data, "listing", b"-rw-r--r-- 1 web web 1 Jan 01 00:00 file.html\r\n" * 1000)
                data.close()
                send("226 done")
            elif cmd == "STOR" and data_listener is not None:
                send("150 go ahead")
                data = data_connection()
                if stall:
                    threading.Event().wait(30)
                else:
                    while data.recv(65536):
                        pass
                data.close()
                if hold:
                    threading.Event().wait(120)
                send("226 done")
            elif cmd == "QUIT":
                send("221 bye")
                break
            else:
                send("200 ok")
    except OSError:
        pass
    conn.close()


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(5)
print(server.getsockname()[1], flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=session, args=(c,), daemon=True).start()
