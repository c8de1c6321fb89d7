#!/usr/bin/env python3
# Writes the logger fixtures of the logger import tests. ".chn2": model-46 loggers (header of
# 144 bytes from offset 16 with the row count at header byte 21 and the name at header bytes
# 22-37, 50-byte entries from offset 160) in the logger XML form, the content encoded with the
# standard base64 encoder. ".bin": model-39 loggers as the meter stores them (category 3, the
# number, the length of what follows the 16-byte item header at bytes 2-3, little-endian; header
# of 116 bytes from offset 16, laid out as above; entries from offset 132).
import base64
import struct


def entry(kind, channel, freq_mhz, level):
    e = bytearray(50)
    e[0] = kind
    e[1:1 + len(channel)] = channel.encode()
    struct.pack_into('<H', e, 12, freq_mhz)
    struct.pack_into('<h', e, 22, level)
    return bytes(e)


def logger(number, name, entries, entries_at=160):
    image = bytearray(entries_at)
    image[0] = 3
    image[1] = number
    header = 16
    image[header + 21] = len(entries)
    image[header + 22:header + 22 + len(name)] = name.encode()
    return bytes(image) + b''.join(entries)


def bin_logger(number, name, entries):
    image = bytearray(logger(number, name, entries, entries_at=132))
    struct.pack_into('<H', image, 2, len(image) - 16)
    return bytes(image)


def chn2(number, name, entries, serial, hw, sw, client, comment, unit, rows=None):
    content = bytearray(logger(number, name, entries))
    if rows is not None:
        content[16 + 21] = rows
    encoded = base64.b64encode(content).decode()
    lines = [encoded[i:i + 76] for i in range(0, len(encoded), 76)]
    return (
        '<?xml version="1.0"?>\n'
        '<logfile>\n'
        '\t<header>\n'
        '\t\t<instrument>KELVO1</instrument>\n'
        f'\t\t<serialNumber>{serial}</serialNumber>\n'
        f'\t\t<HWVersion>{hw}</HWVersion>\n'
        f'\t\t<SWVersion>{sw}</SWVersion>\n'
        f'\t\t<clientName>{client}</clientName>\n'
        f'\t\t<comment>{comment}</comment>\n'
        f'\t\t<unit>{unit}</unit>\n'
        '\t\t<minQAMPower>45.5</minQAMPower>\n'
        '\t\t<minQAMNmarg>3.2</minQAMNmarg>\n'
        '\t\t<maxQAMAber>0.0001</maxQAMAber>\n'
        '\t\t<minAnLevel>60</minAnLevel>\n'
        '\t\t<minAnCN>43</minAnCN>\n'
        '\t</header>\n'
        '\t<content>\n'
        f'\t\t<datFile type="3" number="{number}" name="{name}" size="{len(content)}">\n'
        '\t\t\t<binaryContent>\n' + '\n'.join(lines) + '\n\t\t\t</binaryContent>\n'
        '\t\t</datFile>\n'
        '\t</content>\n'
        '</logfile>\n')


with open('kelvo1_logger_a.chn2', 'w', newline='\n') as f:
    f.write(chn2(2, 'CABINET A', [entry(1, 'C21', 474, 452), entry(1, 'C22', 482, 610)],
                 123456, '1.5', '2.13', 'Rossi Impianti', 'Riser 1', 'dBm'))
with open('kelvo1_logger_b.chn2', 'w', newline='\n') as f:
    f.write(chn2(5, 'STAIRS', [entry(1, 'C40', 626, 380)],
                 654321, '2.0', '3.07', 'Bianchi', 'Roof', 'dBm'))
# The header announces three rows; the logger holds one.
with open('kelvo1_logger_short.chn2', 'w', newline='\n') as f:
    f.write(chn2(7, 'SHORT', [entry(1, 'C21', 474, 452)],
                 111, '1.0', '1.00', 'Verdi', 'Cellar', 'dBuV', rows=3))
with open('kelvo5_cabinet.bin', 'wb') as f:
    f.write(bin_logger(0, 'CABINET A', [entry(1, 'C21', 474, 452), entry(1, 'C22', 482, 610)]))
with open('kelvo5_stairs.bin', 'wb') as f:
    f.write(bin_logger(4, 'STAIRS', [entry(1, 'C40', 626, 380)]))
