# What fldigi's Hamlib rig control does through Hamlib's NET rigctl (model 2), PTT via Hamlib:
# open, read frequency and mode, a data mode, tune, PTT on and off with the PTT read back, the RIT
# offset and switch as a rig control panel sets them, close.
# Usage: fldigi_like.py HOST:PORT; prints what it read, exits non-zero at the first error.
import sys

import Hamlib

Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)
rig = Hamlib.Rig(Hamlib.RIG_MODEL_NETRIGCTL)
rig.set_conf("rig_pathname", sys.argv[1])
rig.open()


def ok(what):
    if rig.error_status != Hamlib.RIG_OK:
        sys.exit(f"{what}: Hamlib error {rig.error_status}")


ok("open")
print("freq", int(rig.get_freq()))
ok("get_freq")
mode, width = rig.get_mode()
ok("get_mode")
rig.set_mode(Hamlib.RIG_MODE_PKTLSB, -1)
ok("set_mode PKTLSB")
rig.set_freq(Hamlib.RIG_VFO_CURR, 7070000)
ok("set_freq")
rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_ON_DATA)
ok("ptt on")
print("ptt", rig.get_ptt(Hamlib.RIG_VFO_CURR))
ok("get_ptt")
rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_OFF)
ok("ptt off")
rig.set_rit(Hamlib.RIG_VFO_CURR, 120)
ok("set_rit")
rig.set_func(Hamlib.RIG_FUNC_RIT, 1)
ok("set_func RIT")
print("rit", rig.get_rit())
ok("get_rit")
mode, width = rig.get_mode()
ok("get_mode")
print("mode", Hamlib.rig_strrmode(mode), width)
rig.close()
print("closed")
