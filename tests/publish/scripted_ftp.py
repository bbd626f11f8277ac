#!/usr/bin/python3
# A scripted FTP peer for the client tests: it records every command line it
# gets in LOG (the PASS lines too: this is the test's own server) and answers
# each with a plain success, as a forwarding proxy that accepts any login
# would. Port chosen by the system, printed on the first line of stdout.
#
#   scripted_ftp.py LOG [--stall-store]
#
# With --stall-store a STOR opens its passive data connection and then reads
# nothing, so the upload stalls until the client gives up.
import socket
import sys
import threading

log_path = sys.argv[1]
stall = "--stall-store" in sys.argv[2:]


def record(line):
    with open(log_path, "a", encoding="utf-8") as f:
        f.write(line + "\n")


def session(conn):
    f = conn.makefile("rb")
    data_listener = None

    def send(text):
        conn.sendall((text + "\r\n").encode())

    send("220 scripted")
    for raw in f:
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        record(line)
        cmd = line.split(" ", 1)[0].upper()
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
        elif cmd == "STOR" and data_listener is not None:
            send("150 go ahead")
            data, _ = data_listener.accept()
            if stall:
                threading.Event().wait(30)
            else:
                while data.recv(65536):
                    pass
            data.close()
            send("226 done")
        elif cmd == "QUIT":
            send("221 bye")
            break
        else:
            send("200 ok")
    conn.close()


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(5)
print(server.getsockname()[1], flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=session, args=(c,), daemon=True).start()
