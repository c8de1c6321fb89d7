#!/usr/bin/env python3
"""Writes the golden logger files and the rows they decode to, worked out here from the record
layout and the cell rules with struct (single precision through '<f') and printf formats, apart
from the program's code. Run from this folder: python3 logger_golden.py"""
import math
import struct

HEADER = 48
RECORD = 63


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def record(code, channel=b'', freq=0, sym=None, band=0, layer=None, lnb=0, lo=0, name=b'', level=0, ratio=0,
           aber=0, bber=0, mode=0, acn=None, b36=0, const=0, rate=0, na_a=0, na_b=0, na_c=0, na_d=0, verdict=0):
    r = bytearray(RECORD)
    r[0] = code
    r[1:1 + len(channel)] = channel
    struct.pack_into('<I', r, 5, freq)
    if sym is not None:
        struct.pack_into('<H', r, 9, sym)
    else:
        r[9] = band
    if layer is not None:  # byte 10 is the symbol rate's high byte for the other kinds
        r[10] = layer
    r[11] = lnb
    struct.pack_into('<H', r, 13, lo)
    r[15:15 + len(name)] = name
    struct.pack_into('<hh', r, 27, level, ratio)
    struct.pack_into('<HH', r, 31, aber, bber)
    if acn is not None:  # analog TV: a 16-bit C/N over bytes 35 and 36
        struct.pack_into('<h', r, 35, acn)
    else:
        r[35] = mode
        r[36] = b36
    r[41] = const
    r[42] = rate
    r[46], r[48], r[50], r[52], r[54] = na_a, na_b, na_c, na_d, verdict
    return bytes(r)


# ---- What the rows show ------------------------------------------------------------------------

KINDS = {0: 0, 2: 0, 3: 0, 4: 0, 1: 5, 34: 6, 36: 8, 37: 11}
for c in range(5, 17): KINDS[c] = 1
for c in (17, 18): KINDS[c] = 7
for c in list(range(19, 25)) + [35]: KINDS[c] = 2
for c in range(25, 31): KINDS[c] = 3
for c in (31, 32, 33): KINDS[c] = 4
NAMES = ['AN.TV.', 'QAM', 'COFDM', 'AN.SAT', 'QPSK', 'RADIO', 'DAB', '8VSB', 'DTMB', 'DOCSIS', 'DISABLE', 'ISDBT']

G1 = {59, 62, 63, 64, 67, 70, 71, 72, 73, 75, 78, 79, 105} | set(range(83, 103))
G2 = {103, 104}
G3 = {59, 67, 70, 79, 83, 86, 87, 88, 93, 94, 95, 96}
G4 = G3 | {97, 98}
G5 = {59, 83, 93}
G6 = {62, 63, 64, 71, 72, 73, 75, 78, 84, 85, 89, 90, 91, 92} | set(range(97, 106))

S1A = ['2/3', '3/4', '5/6', '7/8', '1/2', '6/7']
S1B = ['1/2', '2/3', '3/4', '5/6', '6/7', '7/8']
S2A = {j: t for j, t in zip(range(6, 38), [
    'DUMMY PL', 'QPSK 1/4', 'QPSK 1/3', 'QPSK 2/5', 'QPSK 1/2', 'QPSK 3/5', 'QPSK 2/3', 'QPSK 3/4', 'QPSK 4/5',
    'QPSK 5/6', 'QPSK 8/9', 'QPSK9/10', '8PSK 3/5', '8PSK 2/3', '8PSK 3/4', '8PSK 5/6', '8PSK 8/9', '8PSK9/10',
    '16APSK 3/5', '16APSK 2/3', '16APSK 3/4', '16APSK 5/6', '16APSK 8/9', '16APSK 9/10', '32APSK 3/5',
    '32APSK 2/3', '32APSK 3/4', '32APSK 5/6', '32APSK 8/9', '32APSK 9/10', 'reserved', 'reserved'])}
S2B = {j: t for j, t in zip(range(5, 36), [
    'QPSK 1/4', 'QPSK 1/3', 'QPSK 2/5', 'QPSK 1/2', 'QPSK 3/5', 'QPSK 2/3', 'QPSK 3/4', 'QPSK 4/5', 'QPSK 5/6',
    'QPSK 8/9', 'QPSK 9/10', '8PSK 3/5', '8PSK 2/3', '8PSK 3/4', '8PSK 5/6', '8PSK 8/9', '8PSK 9/10',
    '16APSK 3/5', '16APSK 2/3', '16APSK 3/4', '16APSK 5/6', '16APSK 8/9', '16APSK 9/10', '32APSK 3/5',
    '32APSK 2/3', '32APSK 3/4', '32APSK 5/6', '32APSK 8/9', '32APSK 9/10', 'reserved', 'reserved'])}
S2C = {j: t for j, t in enumerate([
    '2/3', '3/4', '5/6', '6/7', '7/8', '1/2', 'QPSK 1/4', 'QPSK 1/3', 'QPSK 2/5', 'QPSK 1/2', 'QPSK 3/5',
    'QPSK 2/3', 'QPSK 3/4', 'QPSK 4/5', 'QPSK 5/6', 'QPSK 8/9', 'QPSK 9/10', '8PSK 3/5', '8PSK 2/3', '8PSK 3/4',
    '8PSK 5/6', '8PSK 8/9', '8PSK 9/10', '16APSK 2/3', '16APSK 3/4', '16APSK 4/5', '16APSK 5/6', '16APSK 8/9',
    '16APSK 9/10', '32APSK 3/4', '32APSK 4/5', '32APSK 5/6', '32APSK 8/9', '32APSK 9/10', 'reserved',
    'reserved'])}
QAM_NAME = {5: 'QAM16 ', 12: 'QAM16 ', 6: 'QAM32 ', 13: 'QAM32 ', 7: 'QAM64 ', 10: 'QAM64 ', 14: 'QAM64 ',
            8: 'QAM128', 15: 'QAM128', 9: 'QAM256', 11: 'QAM256', 16: 'QAM256'}
QAM_REQUIRED = {5: 154, 12: 154, 6: 185, 13: 185, 7: 240, 14: 240, 8: 260, 15: 260, 9: 280, 16: 280, 10: 240,
                11: 280, 17: 155, 18: 240}
COFDM_REQUIRED = [[63, 82, 90, 98, 104], [115, 134, 147, 155, 167], [161, 190, 207, 222, 235]]
DTMB_REQUIRED = [[31, 41, 53], [93, 101, 129], [153, 161, 192]]
T2_REQUIRED = [[13, 23, 32, 40, 47, 55], [63, 73, 82, 90, 97, 105], [115, 125, 134, 147, 151, 155],
               [161, 175, 190, 207, 217, 225]]
OFFSET = [(-55, -36), (-64, -55), (-75, -64), (-83, -75), (-36, 0), (17, -83), (6, 0), (-3, 17), (-16, 6),
          (-29, -3), (-36, -16), (-46, -29), (-52, -36), (-57, -46), (-68, -52), (-73, -57), (-64, -68),
          (-74, -73), (-85, -64), (-100, -74), (-114, -85), (-123, -100), (-69, -114), (-83, -123), (-90, -69),
          (-97, -83), (-112, -90), (-116, -97), (-83, -112), (-90, -116), (-97, -83), (-112, -90), (-116, -97),
          (0, -112), (0, -116)]

MASKS = {'RADIO': 0x82F, 'DAB': 0x82F, 'AN.TV': 0x8392F, 'AN.TV.': 0x8392F, 'QAM': 0x9F8EF, 'COFDM': 0xBF9EF,
         'COFDM T2': 0xBF9EF, 'DTMB': 0xBF9EF, 'AN.S S1': 0xE3B, 'AN.SAT': 0xE3B, 'QPSK S1': 0xBDEFB,
         'QPSK S2': 0xBDEFB, '8PSK S2': 0xBDEFB, 'ISDBT': 0xBFFEF}


def pick(table, i):
    return table[i] if 0 <= i < len(table) else '----'


def pad(t, w):
    return t + ' ' * (w - len(t)) if len(t) < w else t


def s16(v):
    return (v + 0x8000) % 0x10000 - 0x8000


def text_of(raw):
    raw = raw.split(b'\0')[0]
    return raw.decode('latin-1')


def fields(r):
    return dict(code=r[0], channel=text_of(r[1:4]), freq=struct.unpack_from('<I', r, 5)[0],
                sym=struct.unpack_from('<H', r, 9)[0], band=r[9], layer=r[10], lnb=r[11],
                lo=struct.unpack_from('<H', r, 13)[0], name=text_of(r[15:23]),
                level=struct.unpack_from('<h', r, 27)[0], M=struct.unpack_from('<h', r, 29)[0],
                aber=struct.unpack_from('<H', r, 31)[0], bber=struct.unpack_from('<H', r, 33)[0], j=r[35],
                acn=struct.unpack_from('<h', r, 35)[0], b36=r[36], const=r[41], rate=r[42], A=r[46], B=r[48],
                C=r[50], D=r[52], verdict=r[54])


def ceiling(f, model):
    if model in G4: return 42
    return {8: 38, 15: 38, 9: 40, 11: 40, 16: 40}.get(f['code'], 36)


def ratio_text(f, kind, cell):
    P = f['aber'] if cell == 14 else f['bber']
    if (f['B'] if cell == 14 else f['C']): return '----'
    m = e = 0
    if P != 0xFFFF:
        value = (P >> 8) / 10 ** (P & 0xFF)
        mant, exp = ('%.1E' % value).split('E')
        m, e = int(mant[0]), abs(int(exp))
        if cell == 15 and P >= 0x8000: m, e = 1, 2
    if kind in (1, 7):
        if e == 0 or e > 9: return ' <10-9'
    elif cell == 14:
        if e == 0 or e > 8: return '<1x10-7' if kind == 4 and f['code'] == 33 else ' <10-8'
    elif e == 0 or e > 6:
        return ' <10-6'
    return '%dx10-%d' % (m, e)


def margin(value, code, r, c):
    kind = KINDS.get(code)
    if kind in (1, 7): req = QAM_REQUIRED[code]
    elif code == 24: req = COFDM_REQUIRED[c][r] if c < 3 and r < 5 else None
    elif code == 37:
        c = c - 1 if c >= 1 else c
        req = COFDM_REQUIRED[c][r] if c < 3 and r < 5 else None
    elif code == 36:
        row = 0 if c <= 2 else 1 if c == 3 else 2
        col = r - 1 if r >= 1 else 0
        req = DTMB_REQUIRED[row][col] if col < 3 else None
    else: req = None
    return None if req is None else s16(value - req)


def noise_margin(f, kind, model):
    if f['C']: return '----'
    M, c, r = f['M'], f['const'] & 15, f['rate'] & 15
    above = M == 2000
    if kind == 4:
        types = 1 if (model in G3 and f['code'] == 33) or (model not in G3 and model in G6) else 0
        corrected = s16(M + (OFFSET[f['j']][types] if f['j'] < len(OFFSET) else 0))
        return '%2.1f dB' % (corrected / 10)
    if kind in (1, 7):
        if above: M = ceiling(f, model) * 10
        n = margin(M, f['code'], r, c)
    elif kind == 2:
        if above: M = 420 if model in G5 else 360
        if f['code'] == 35:
            cc, rr = f['const'] >> 4, f['rate'] >> 4
            n = s16(M - T2_REQUIRED[cc][rr]) if cc < 4 and rr < 6 else None
        else:
            n = margin(M, 24, r, c)
    elif kind == 8:
        if above and c <= 4: M = 300
        elif above and c == 5: M = 360
        n = margin(M, 36, r, c)
    else:
        if above: M = 300 if c <= 1 else 360
        n = margin(M, 37, r, c)
    if n is None: return '----'
    return '>%2d dB' % int(n / 10) if above else '%2.1f dB' % (n / 10)


def sat_rate(f, model):
    code, j = f['code'], f['j']
    if code != 33:
        j = min(j, 5)
        if code == 32 and model not in (103, 104) and j == 3: j = 5
    if model in G1:
        if code == 33: return S2A.get(j, '----') if j >= 6 else ''
        return (S1A if model in G3 else S1B)[j]
    if model in G2: return S2C.get(j, '----')
    if code == 33: return S2B.get(j, '----') if j >= 5 else ''
    return S1A[j]


def cn_text(f, kind, model):
    M, c = f['M'], f['const'] & 15
    if kind == 0:
        C = f['acn']
        return 'TOO LOW' if C == -2000 else '>%2.1fdB' % 51.5 if C == 2000 else '%2.1fdB' % (C / 10), 0
    if kind in (1, 7):
        if M == 0: return '----', 5
        T = ceiling(f, model)
        return ('>%ddB' % T if M / 10 >= T else '%2.1fdB' % (M / 10)), 5
    if kind == 2:
        if M == 0: return '----', 5
        if model in G5 and M / 10 >= 42: return '>%ddB' % 42, 5
        if model not in G5 and M / 10 >= 36: return '>%ddB' % 36, 5
        return '%2.1fdB' % (M / 10), 5
    if kind == 4:
        if f['A']: return '----', 10
        if M >= 250: return '>%ddB' % 25, 10
        d = int(M / 10)
        pct = max(-2 ** 31, min(2 ** 31 - 1, math.trunc(100 / 10 ** (d / 20))))
        return '%2.1fdB %d%%' % (M / 10, pct), 10
    if kind == 8:
        if M == 0: return '----', 5
        if c <= 4 and M / 10 >= 30: return '>%ddB' % 30, 5
        if c == 5 and M / 10 >= 36: return '>%ddB' % 36, 5
        return '%2.1fdB' % (M / 10), 5
    if kind == 11:
        if M == 0: return '----', 5
        if M / 10 < 36: return '%2.1fdB' % (M / 10), 5
        return '>%ddB' % (30 if c <= 1 else 36), 5
    return '', 0


def level_text(f):
    L = f['level']
    return pad('TOO LOW' if L == -2000 else 'TOO HIGH' if L == 2000 else '%3.1fdBuV' % (L / 10), 9)


def cell(f, k, kind, model, row):
    code, D = f['code'], f['D']
    if k == 0: return pad('%3d' % row, 3)
    if k == 5: return pad(f['name'], 8)
    if k in (11, 21): return level_text(f)
    if kind is None:
        return '----     ' if k == 1 else ''
    if k == 1:
        name = NAMES[kind]
        if code == 33:
            if not f['C']:
                j = f['j']
                if model in G1: name = S2A.get(j, '----') if j >= 6 else name
                elif model in G2: name = S2C.get(j, '----')
                elif j >= 5: name = S2B.get(j, '----')
                if name == '----': return pad(name, 9)
            name = name[:4] + ' S2' if len(name) >= 4 else name
        elif code in (31, 32): name = name[:4] + ' S1'
        elif code == 35: name = name[:5] + ' T2'
        return pad(name, 9)
    if k == 2: return pad(f['channel'] if kind in (0, 1, 2, 5, 6, 7, 8, 11) else '', 3)
    if k == 3:
        lo, fr = f32(f32(f['lo']) * f32(10000.0)), f32(f['freq'])
        if kind in (3, 4):
            s = f32(lo - fr) if 5000 <= f['lo'] <= 6000 else f32(fr + lo)
            return pad('%5.1f' % f32(s / f32(10000.0)), 7)
        if kind in (9, 10): return pad('', 7)
        return pad('%3.2f' % f32(f32(fr + lo) / f32(10000.0)), 7)
    if k == 4: return pad('%5u' % f['lo'] if kind in (3, 4) else '', 5)
    if k == 6:
        if kind == 1: return pad(QAM_NAME.get(code, 'QAM64 '), 7)
        if kind == 2:
            c = f['const'] >> 4 if code == 35 else f['const'] & 15
            return pad('----' if D else pick(['QPSK', '16QAM', '64QAM', '256QAM'], c), 7)
        if kind == 4: return pad('DSS' if code == 32 else 'DVB', 7)
        if kind == 7: return pad('8VSB', 7)
        if kind == 8:
            c = f['const'] & 15
            t = '----' if D or c > 5 else ['UNDEF', '4QAM_NR', '4QAM', '16QAM', '32QAM', '64QAM'][c] + (
                ' S' if f['const'] & 0x80 else ' M')
            return pad(t, 9)
        if kind == 11: return pad('----' if D else pick(['DQPSK', 'QPSK', '16QAM', '64QAM'], f['const'] & 15), 7)
        return ''
    if k == 7:
        if kind in (1, 4, 7): return pad('%1.3f MS/s' % (f['sym'] / 1000), 11)
        if kind in (2, 8, 11): return pad(['6 MHz', '7 MHz', '8 MHz'][min(f['band'], 2)], 6)
        return pad('', 11)
    if k == 8:
        if kind == 0:
            if code == 2: return pad('', 5)
            if f['band'] > 3: return pad('----', 5)
            return pad(('%1.3f AM' if code == 4 else '%1.3f FM') % ([4500, 5500, 6000, 6500][f['band']] / 1000), 5)
        if kind == 2:
            if D: return pad('----', 5)
            i = f['j'] if code == 35 else (f['const'] >> 4) & 3
            if i > 5: return pad('----', 5)
            sysname = 'DVB-T2' if code == 35 else 'DVB-H' if f['const'] & 0x80 else 'DVB-T'
            return pad(['2K  ', '8K  ', '4K  ', '1K  ', '16K ', '32K '][i] + sysname, 5)
        if kind == 8:
            return pad('----' if D else {1: 'B:52 M:240', 2: 'B:52 M:720'}.get(f['b36'] & 15, 'UNDEF'), 10)
        if kind == 11:
            mode = {1: 2, 2: 3}.get(f['const'] >> 4, 1)
            table = {1: ['0', '4', '8', '16', '32'], 2: ['0', '2', '4', '8', '16'], 3: ['0', '1', '2', '4', '8']}
            return pad('----' if D else pick(table[mode], f['j']), 5)
        return ''
    if k == 9:
        if kind in (3, 4): return pad(pick(['OFF', 'V L', 'V H', 'H L', 'H H'], f['lnb'] >> 5), 3)
        if kind == 11: return pad('----' if D else '%d' % (f['b36'] & 15), 8)
        return ''
    if k == 10:
        if kind in (3, 4): return pad(pick(['NONE', 'a', 'b', 'c', 'd'], f['lnb'] & 31), 4)
        if kind == 11: return pad(pick(['A', 'B', 'C'], f['layer']), 6)
        return ''
    if k in (12, 22):
        t, w = cn_text(f, kind, model)
        return pad(t, w)
    if k == 13:
        g = f['b36'] >> 4
        if kind == 0:
            M = f['M']
            return pad('TOO LOW' if M == -2000 else 'TOO HIGH' if M == 2000 else '%3.1fdB' % (M / 10), 9)
        if kind == 2: return pad('----' if D else pick(['1/32', '1/16', '1/8 ', '1/4 ', '1/128', '19/128', '19/256'], g), 9)
        if kind == 8: return pad('----' if D else pick(['UNDEF', '420 1/9', '595', '945 1/4'], g), 9)
        if kind == 11:
            if D or g > 3: return pad('----', 9)
            return pad('%d   %s' % ({1: 2, 2: 3}.get(f['const'] >> 4, 1), ['1/4 ', '1/8 ', '1/16', '1/32'][g]), 9)
        return pad('', 9)
    if k in (14, 15, 16):
        if kind not in (1, 2, 4, 7, 8, 11): return pad('', 6)
        return pad(noise_margin(f, kind, model) if k == 16 else ratio_text(f, kind, k), 6)
    if k == 17:
        r, h = f['rate'] & 15, f['rate'] >> 4
        if kind == 2:
            if D: return pad('----', 7)
            if code == 35: return pad(pick(['1/2', '3/5', '2/3', '3/4', '4/5', '5/6'], h), 7)
            rates = ['1/2', '2/3', '3/4', '5/6', '7/8']
            return pad('----' if r > 4 or h > 4 else rates[r] + ' ' + rates[h], 7)
        if kind == 4: return pad('----' if f['C'] else sat_rate(f, model), 3)
        if kind == 8: return pad('----' if D else pick(['UNDEF', '0.4', '0.6', '0.8'], r), 3)
        if kind == 11: return pad('----' if D else pick(['1/2', '2/3', '3/4', '5/6', '7/8'], r), 7)
        return ''
    if k == 18: return ''
    if k == 19:
        if kind in (0, 3, 4): return pad('----' if f['A'] else pick(['FAIL', 'MARG', 'PASS', '----'], f['verdict']), 4)
        if kind in (1, 2, 7, 8, 11):
            return pad('----' if f['C'] else pick(['FAIL', 'MARG', 'PASS', '----'], f['verdict']), 4)
        return pad('', 4)
    if k == 20:
        if kind in (2, 8): return pad('----' if D else pick(['NO', 'a=1', 'a=2', 'a=4'], f['b36'] & 15), 3)
        return pad('', 3)
    return ''


def printable(ch):
    o = ord(ch)
    return 0x20 <= o < 0x7F or (o >= 0x80 and o not in (0x81, 0x8D, 0x8F, 0x90, 0x9D))


def row_line(number, a, b, model, koj):
    kind = KINDS.get(a['code'])
    cell1 = cell(a, 1, kind, model, number)[:12].strip(' \t\r\n\v\f')
    if koj: mask = 0x20080D if cell1 in ('RADIO', 'DAB', 'AN.TV', 'AN.TV.') else 0x60180D
    else: mask = MASKS.get(cell1, 0xFFFFF)
    cells = []
    for k in range(23 if koj else 21):
        if mask >> k & 1:
            t = cell(b if k >= 21 else a, k, kind, model, number)[:12]
            cells.append(''.join(ch for ch in t if printable(ch)))
        else:
            cells.append('')
    return '%3d %08X|%s|' % (number, mask, '|'.join(cells))


def dump(path, file_bytes, count, model, koj=False):
    lines = []
    for i in range(1, count + 1):
        a = fields(file_bytes[HEADER + RECORD * (i - 1):][:RECORD])
        b = fields(file_bytes[HEADER + 48 + RECORD * (count + i - 1):][:RECORD]) if koj else a
        lines.append(row_line(i, a, b, model, koj))
    if koj:
        at = HEADER + 48 + 2 * RECORD * count
        t = struct.unpack_from('<HHH', file_bytes, at)
        lines.append('trailer %d %d %d %d' % (t[0], t[1], t[2], t[0] + t[1]))
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


RECORDS = [
    record(0, b'E21', 4712500, band=1, name=b'AB\x01\x81CDEF', level=652, ratio=150, acn=480, verdict=2),
    record(4, b'R1', 492500, band=3, name=b'SECAM', level=-2000, ratio=-2000, acn=2000, na_a=1),
    record(1, b'', 985000, name=b'FM ONE', level=2000),
    record(9, b'S21', 3060000, sym=6900, name=b'CABLE', level=603, ratio=400, aber=0x0205, bber=0xFFFF, rate=0,
           verdict=2),
    record(7, b'S22', 3140000, sym=6875, name=b'CABLE 2', level=580, ratio=2000, aber=0x0C0C, bber=0x0306,
           verdict=1),
    record(20, b'E40', 6260000, band=2, name=b'MUX 1', level=551, ratio=2000, aber=0x0C0C, bber=0x8001,
           b36=0x30, const=0x12, rate=0x01, verdict=2),
    record(35, b'E45', 6660000, band=2, name=b'T2 MUX', level=512, ratio=200, aber=0xFFFF, bber=0x0204, mode=1,
           b36=0x52, const=0x20, rate=0x20, verdict=2),
    record(25, b'', 12000000, lnb=0x41, lo=9750, name=b'AN SAT', level=700, verdict=1),
    record(31, b'', 11000000, sym=27500, lnb=0xC3, lo=5150, name=b'C BAND', level=640, ratio=100, mode=7,
           aber=0x0306, bber=0x0205, verdict=2),
    record(32, b'', 10500000, sym=20000, lnb=0x21, lo=9750, name=b'DSS', level=620, ratio=-2000, mode=3,
           aber=0xFFFF, bber=0xFFFF, verdict=0),
    record(33, b'', 11700000, sym=27500, lnb=0x64, lo=10600, name=b'S2 HD', level=660, ratio=2000, mode=13,
           aber=0xFFFF, bber=0x0107, verdict=2),
    record(34, b'12C', 2253520, name=b'DAB 12C', level=-2000),
    record(17, b'A14', 4730000, sym=10762, name=b'ATSC', level=450, ratio=250, aber=0x0307, bber=0, verdict=2),
    record(36, b'C21', 4740000, band=2, name=b'DTMB', level=500, ratio=310, b36=0x21, const=0x83, rate=0x02,
           aber=0x0105, bber=0x0A07, verdict=2),
    record(37, b'T14', 4730000, band=0, layer=1, name=b'ONE SEG', level=480, ratio=250, mode=3, b36=0x2D,
           const=0x13, rate=0x02, aber=0x0406, bber=0xFFFF, verdict=7),
    record(40, b'X1', 1000000, name=b'UNKNOWN', level=555, ratio=100),
]

KOJ_A = [
    record(34, b'5A', 1749280, name=b'DAB 5A', level=455),
    record(9, b'S21', 3060000, sym=6900, name=b'CABLE', level=603, ratio=385),
    record(20, b'E40', 6260000, band=2, name=b'MUX 1', level=551, ratio=2000),
]
KOJ_B = [
    record(34, b'5A', 1749280, name=b'DAB 5A', level=-2000),
    record(9, b'S21', 3060000, sym=6900, name=b'CABLE', level=598, ratio=0),
    record(20, b'E40', 6260000, band=2, name=b'MUX 1', level=2000, ratio=359),
]


def header(marker):
    return bytes([marker]) + bytes(HEADER - 1)


def main():
    logger = header(3) + b''.join(RECORDS)
    open('logger_kinds.bin', 'wb').write(logger)
    for model in (55, 59, 63):
        dump('logger_kinds_rows_%d.txt' % model, logger, len(RECORDS), model)
    koj = header(24) + b''.join(KOJ_A) + bytes(48) + b''.join(KOJ_B) + struct.pack('<HHH', 10, 20, 30)
    open('koj_logger.bin', 'wb').write(koj)
    dump('koj_logger_rows_59.txt', koj, len(KOJ_A), 59, koj=True)


main()
