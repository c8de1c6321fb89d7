#!/usr/bin/env python3
# Writes the golden plan images of plan_writes_test.cpp from the file layouts, with struct.
# The entries are the tests' own patterns (OldEntry, NewEntry, ProgrammeEntry there).
import struct

def hexfile(name, data):
    with open(name, "w") as f:
        for i in range(0, len(data), 16):
            f.write(" ".join("%02X" % b for b in data[i:i + 16]) + "\n")

def label(i):
    return bytes([0x41 + i % 26, 0x30 + i % 10, 0x61 + i % 7])

def old_entry(i):
    return label(i) + b"\0" + bytes([(i * 3) & 0x7F, (i * 7) & 0xFF]) + b"\xEE" * 10

def new_entry(i):
    return (bytes([0x80 | (i % 5)]) + label(i) + b"\xEE" * 4 + struct.pack("<II", 474000000 + 8000000 * i, 1000 + i)
            + bytes([8, i % 4]) + b"\xEE\xEE")

def programme_entry(k):
    name = ("N%02d" % k).encode() + b"\0xyz\0"
    return (bytes([k % 30]) + b"\xEE" * 3 + b"P" + bytes([0x30 + k % 10, 0x61 + k % 26]) + b"\xEE" + b"\xEE" * 4
            + struct.pack("<I", 10714000 + k) + struct.pack("<H", 0x1234 + k) + b"\xEE\xEE"
            + bytes([(k * 37) & 0xFF, k & 0x0F]) + struct.pack("<H", 9750 + k) + name[:8] + b"\xEE" * 4
            + struct.pack("<I", 0xA0B0C0D0 + k))

def channel_block(name, count):
    n = name.encode()[:10]
    return n + b"\0" * (11 - len(n)) + bytes([0x11, 0x12, 0x13, 0x14, 0x15, 0x16, count, 0x21, 0x22, 0x23, 0x24])

def image_name(name):
    n = name.encode()
    if len(n) <= 7:
        return n + b"\0" + b" " * (7 - len(n))
    return n[:8]

def channel_header(file, length, name, block):
    return (bytes([1, file]) + struct.pack("<H", length) + image_name(name) + bytes([1, 0, 0, 0x37])
            + block[0:17] + block[17:22] + b"\0\0")

def old_body(slots, entries):
    return b"".join(e[0:3] for e in entries[:slots]) + b"".join(e[4:6] for e in entries[:slots])

def new_body(slots, entries, count):
    body = b"".join(e[1:4] for e in entries[:slots]) + bytes(e[0] for e in entries[:slots])
    for e in entries[:count]:
        body += bytes([e[11], e[10], e[9], e[8], e[15], e[14], e[13], e[12], e[16], e[17]])
    return body

def lnb(b):
    if b >> 5 == 5:
        return 0x20 | (b & 0x1F)
    if b >> 5 == 6:
        return 0x60 | (b & 0x1F)
    return b

def programme_record_a(e):
    name = e[24:32].split(b"\0")[0]
    name = name + b"\0" * (8 - len(name))
    return (e[0:1] + b"\0\0\0" + e[4:7] + b"\0" + e[12:16] + e[16:18] + bytes([lnb(e[20]), e[21]]) + e[22:24]
            + name + e[36:40] + b"\0\0")

def list_block(name, count):
    n = name.encode()[:17]
    return n + b"\0" * (18 - len(n)) + bytes([count, 0x31, 0x32, 0x33, 0x34])

def list_image_a(file, name, count, read_only):
    block = list_block(name, count)
    header = (bytes([2, file]) + struct.pack("<H", 32 * count + 24) + block[0:8] + bytes([read_only, 0, 0, 0x37])
              + block[0:17] + block[18:23] + b"\0\0")
    return header + b"".join(programme_record_a(programme_entry(k)) for k in range(count))

old = [old_entry(i) for i in range(200)]
new = [new_entry(i) for i in range(200)]

image = channel_header(3, 1024, "TV", channel_block("TV", 5)) + old_body(200, old)
assert len(image) == 1040
hexfile("ch_plan_b_tv.hex", image)

image = channel_header(2, 10 * 17 + 824, "HALLO", channel_block("HALLO", 17)) + new_body(200, new, 17)
assert len(image) == 1010
hexfile("ch_plan_new_b_17.hex", image)

image = list_image_a(5, "SATELLITES", 200, 1)
assert len(image) == 6440
hexfile("mem_plan_b_200.hex", image)

image = list_image_a(0, "EMPTY", 0, 0)
assert len(image) == 40
hexfile("mem_plan_b_0.hex", image)
