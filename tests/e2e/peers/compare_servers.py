# Sends the same lines to the panel's rigctld server and to Hamlib's own rigctld with its dummy
# radio (rigctld -m 1), one connection each, and compares the answers line by line. A row with an
# answer of ours is a known difference: ours must be exactly that (the dummy's is shown beside it);
# every other row must be answered alike. Prints the table; exits 1 on any mismatch.
# Usage: compare_servers.py OUR_PORT DUMMY_PORT DUMMY_VFO_PORT (the last runs rigctld -o)
import socket
import sys

# Each line is followed by this one, whose answer ends that of the line. (In its -o form the dummy
# writes "get_powerstat: currVFO" as its first line.)
MARK = b"+\\get_powerstat\n"
MARK_HEAD = b"get_powerstat:"
MARK_END = b"Power Status: 1\nRPRT 0\n"

# (line, our answer where it differs from the dummy's, why)
PLAIN = [
    ("F 14074000", None, ""),
    ("M USB 2400", None, ""),
    ("V VFOB", None, ""),
    ("F 7050000", None, ""),
    ("V VFOA", None, ""),
    ("f", None, ""),
    ("m", None, ""),
    ("s", None, ""),
    ("i", "7050000\n", "with split off the VFO split would transmit on (the dummy: the one in use)"),
    ("x", "USB\n2400\n", "the radio's one mode (the dummy keeps a mode for each VFO)"),
    ("t", None, ""),
    ("T 1", None, ""),
    ("t", None, ""),
    ("T 0", None, ""),
    ("j", None, ""),
    ("J 120", None, ""),
    ("j", None, ""),
    ("z", "120\n", "RIT and XIT share the radio's one offset"),
    ("Z -30", None, ""),
    ("z", None, ""),
    ("J 0", None, ""),
    ("u RIT", None, ""),
    ("U RIT 1", None, ""),
    ("u RIT", None, ""),
    ("U RIT 0", None, ""),
    ("u XIT", None, ""),
    ("u LOCK", None, ""),
    ("u SATMODE", None, ""),
    ("U SATMODE 0", None, ""),
    ("U NB 1", "RPRT -11\n", "the radio has no noise blanker to switch"),
    ("_", "hfpanel\n", "the server's own name"),
    ("\\get_powerstat", None, ""),
    ("\\get_lock_mode", None, ""),
    ("\\get_vfo_info VFOA", None, ""),
    ("\\get_vfo_info VFOB", "7050000\nUSB\n2400\n0\n0\n", "the radio's one mode"),
    ("\\get_rig_info",
     "VFO=VFOA Freq=14074000 Mode=USB Width=2400 RX=1 TX=1\n"
     "VFO=VFOB Freq=7050000 Mode=USB Width=2400 RX=0 TX=0\n"
     "Split=0 SatMode=0\nRig=hfpanel\nApp=hfpanel\nCRC=0x9263440b\n\n",
     "VFO A and B by their names (the dummy has Main and Sub), the program's own name, no version"),
    ("V Sub", None, ""),
    ("v", "VFOB\n", "Sub is VFO B on a radio with two VFOs"),
    ("V Main", None, ""),
    ("v", "VFOA\n", "Main is VFO A on a radio with two VFOs"),
    ("S 1 VFOB", None, ""),
    ("s", None, ""),
    ("I 14075000", None, ""),
    ("i", None, ""),
    ("S 0 VFOA", None, ""),
    ("M PKTUSB -1", None, ""),
    ("m", None, ""),
    ("x", "PKTUSB\n2400\n", "the radio's one mode"),
    ("M PKTLSB 0", None, ""),
    ("m", None, ""),
    ("M USB 2400", None, ""),
    ("+f", None, ""),
    (";m", None, ""),
    ("|s", None, ""),
    (",t", None, ""),
    ("+j", None, ""),
    ("+u RIT", None, ""),
    ("+\\get_vfo_info VFOA", None, ""),
    ("f\xe9", None, ""),
    ("\xe9\xff", None, ""),
    ("\\chk_vfo", "1\n", "this server asks its clients to name the VFO (the dummy does with -o)"),
    ("q", None, ""),
]

# Against rigctld -o: every command names its VFO, as Hamlib's clients then do.
NAMED = [
    ("\\chk_vfo", None, ""),
    ("F VFOA 14074000", None, ""),
    ("M VFOA USB 2400", None, ""),
    ("F VFOB 7050000", None, ""),
    ("f VFOA", None, ""),
    ("f VFOB", None, ""),
    ("+f VFOB", None, ""),
    ("m VFOA", None, ""),
    ("s VFOA", None, ""),
    ("S VFOA 1 VFOB", None, ""),
    ("s VFOA", None, ""),
    ("I VFOA 7051000", None, ""),
    ("i VFOA", None, ""),
    ("T VFOA 1", None, ""),
    ("t VFOA", None, ""),
    ("T VFOA 0", None, ""),
    ("j VFOA", None, ""),
    ("J VFOA 120", None, ""),
    ("j VFOA", None, ""),
    ("u VFOA RIT", None, ""),
    ("U VFOA RIT 1", None, ""),
    ("u VFOA RIT", None, ""),
    ("S VFOA 0 VFOA", None, ""),
    ("q", None, ""),
]


def answer(conn, line):
    """The answer to one line: what comes before the marker's answer, or before the end."""
    data = line.encode("latin-1") + b"\n"
    conn.sendall(data + MARK)
    got = b""
    while not got.endswith(MARK_END):
        chunk = conn.recv(65536)
        if not chunk:
            return got.decode("latin-1") + "<closed>"
        got += chunk
    return got[: got.rindex(MARK_HEAD)].decode("latin-1")


def compare(rows, our_port, dummy_port, title):
    ours = socket.create_connection(("127.0.0.1", our_port), timeout=10)
    dummy = socket.create_connection(("127.0.0.1", dummy_port), timeout=10)
    bad = 0
    print(f"--- {title}")
    for line, our_expected, why in rows:
        a, b = answer(ours, line), answer(dummy, line)
        if our_expected is None:
            verdict = "same" if a == b else "MISMATCH"
        elif a == b:
            verdict = "MISMATCH (listed as a difference, but answered alike)"
        else:
            verdict = "differs: " + why if a == our_expected \
                else "MISMATCH (expected ours " + repr(our_expected) + ")"
        bad += verdict.startswith("MISMATCH")
        print(f"{line!r:24} ours {a!r:40} dummy {b!r:40} {verdict}")
    return bad


bad = compare(PLAIN, int(sys.argv[1]), int(sys.argv[2]), "rigctld -m 1")
bad += compare(NAMED, int(sys.argv[1]), int(sys.argv[3]), "rigctld -m 1 -o")
print(f"{len(PLAIN) + len(NAMED)} lines, {bad} mismatches")
sys.exit(1 if bad else 0)
