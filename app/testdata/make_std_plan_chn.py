#!/usr/bin/env python3
# Writes std_plan_new.chn: a channel-plan document holding a new-format standard plan (type 29),
# as the program saves one: the document texts, the plan type, the plan, the plan's path and the
# memory tree that holds it ("Channel Plans" with the plan), then the document's model and texts.
# The plan carries the model code 40 in its count word, no property record, limits 47-862 MHz,
# and three entries: name, carrier and centre in Hz, bandwidth 8 with audio-1 index 1, digital.
import struct


def cstring(text):
    return bytes([len(text)]) + text.encode()


def plan(stored_path=""):
    entries = [("E21", 471250000, 474000000), ("E22", 479250000, 482000000), ("E23", 487250000, 490000000)]
    out = struct.pack("<I", 2) + cstring("UHF")
    out += struct.pack("<HH", (40 + 1) << 10 | len(entries), 4 | 0x100)
    out += cstring(stored_path) + struct.pack("<I", 1 if stored_path else 0)
    out += bytes([1, 2, 1]) + struct.pack("<I", 0) + struct.pack("<ff", 862.0, 47.0)
    for name, carrier, centre in entries:
        out += name.encode() + b"\0" + bytes([0]) + struct.pack("<II", carrier, centre) + bytes([0x18, 1])
    return out


def document():
    out = bytes(5) + struct.pack("<I", 0) + bytes([29])
    out += plan()
    out += cstring("\\Channel Plans\\UHF")
    # The tree: the root (kind 1, no name, one child), the folder, the plan; class records by name.
    out += struct.pack("<I", 1) + cstring("") + struct.pack("<H", 1)
    out += b"\xff\xff" + struct.pack("<HH", 2, 10) + b"CDirectory"
    out += struct.pack("<I", 1) + cstring("Channel Plans") + struct.pack("<H", 1)
    out += b"\xff\xff" + struct.pack("<HH", 4, 20) + b"CChannel_ter_std_new"
    out += plan()
    # Model code, instrument name, serial number, second name, the text list and two texts, as
    # the program writes them for a document made without an instrument.
    out += bytes(16)
    return out


if __name__ == "__main__":
    import os
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "std_plan_new.chn"), "wb") as f:
        f.write(document())
