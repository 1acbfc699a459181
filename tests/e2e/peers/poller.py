# A second client polling the VFO in use as a logger does ("f" and "v" without a VFO), until the
# file STOP exists; every answer goes to LOG, one line a poll: frequency and VFO.
# Usage: poller.py PORT STOP LOG
import os
import socket
import sys
import time

port, stop, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]
s = socket.create_connection(("127.0.0.1", port))
f = s.makefile("rw")
with open(log, "w") as out:
    while not os.path.exists(stop):
        f.write("f\nv\n")
        f.flush()
        out.write(f.readline().strip() + " " + f.readline().strip() + "\n")
        out.flush()
        time.sleep(0.005)
f.write("q\n")
f.flush()
