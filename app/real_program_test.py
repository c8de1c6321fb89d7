#!/usr/bin/env python3
"""The real kavlo as a user meets it: started under a real X server (Xvfb) and driven by real
input events (xdotool), with nothing attached.

Scenario "menus, dialogs and Exit": every top-level menu opens on a click and on its Alt key and
stays open for a second; Help > About opens, shows the program's icon and closes; Ctrl+N (Connect Instrument) ends in the
Instrument Type dialog, whose model list covers none of its buttons, drops its list below itself
and takes Return and Escape for the list alone while the list is open; File > Exit ends the
process with status 0.
Scenario "a channel plan from the command line": a small custom list named on the command line
opens in its own window with one row per entry; a right click on a row shows the channel-plan
context menu, Escape closes it, and File > Exit ends the process with status 0.
Scenario "a new-format standard plan edited, saved and reopened": a plan of 20-byte entries named
on the command line at a fresh start (no instrument, model 0): Modify on row 1 (name and carrier
typed) and Add (name, carrier, centre) close without a message, File > Save writes the edited
entries, and the saved file opened in a fresh run shows four rows and the modified entry.
Scenario "a custom list edited without its meter, saved and reopened": the custom list above
(saved without a model and without limits) opened while the remembered model's meter is not
connected: Modify and Add take that model's limits (474 and 482 MHz accepted), File > Save writes
them, and the file opened again lists four programmes.
Scenario "a channel plan exported as text and previewed": File > Export opens the save dialog on
the Excel filter; the Text filter picked and a name typed, the plan is written as TAB-separated
CR LF text that Python's csv reads; File > Print Preview opens Qt's preview, Escape closes it.
Scenario "printing without its library": the program started with an empty file, then with
another library, in place of Qt's printing library first on its library path starts as ever;
File > Print Preview, Print and Print Setup each say that a library this command needs cannot be
loaded and the loader's reason (the file too short; a function of the program's undefined), once,
and the plan stays shown.
Scenario "writes onto a pipe and through links": the text export onto a FIFO says so once and
leaves the FIFO; onto a link to a file elsewhere it asks, writes the target and keeps the link;
the settings file, a link to a kept file, is written through at File > Exit with the user's key.
Scenario "a plan saved into and opened from a documents folder named Документы": the program
started with XDG_DOCUMENTS_DIR naming a folder Документы; File > Save As with Ж.chn typed writes
the plan there, titles the window with it, and File > Exit leaves it in the recent-file list as
the system spells it; in a fresh run File > Open starts in that folder and opens Ж.chn again.
Scenario "Get Screen from a simulated meter": a KELVO2 (model 11) simulated on a pseudo-terminal
(kavlo_sim_meter) is connected with Ctrl+N as a user does, through the Instrument Type and port
settings dialogs; the program runs in a mount namespace of its own where a stand-in for
/sys/class/tty lists the pseudo-terminal as a serial port (skipped, with the reason, where the
system allows no unprivileged namespace). Ctrl+G then shows the meter's screen in a maximised
link window; File > Exit asks about the unsaved capture and No ends the process.
Scenarios "Read Mem cut short" and "Write Mem cut in its erase pass": the KELVO2 behind a relay
peer that drops the line at the read of a plan, or at the write's erase of a place the memory plan
does not list: one message tells the lost line with what it means (the plan memory not opened; the
meter may hold only part of it), never success; no memory window stays after the cut read.
Scenarios "Read Mem from a KELVO2 gone silent", "DownLoad cut after its erase" and "Write Mem of a
length-framed meter with empty plan folders": a read the meter stopped answering opens nothing and
leaves Write Mem greyed; a DownLoad cut after its erase says the plan may be gone; empty folders
are written back with success alone. Scenarios "Write Mem after both plans were deleted" and
"Close of a plan window saved as a file": the meter then holds no plan; Close asks the memory
plan's question, and Write Mem takes the change to the meter. Scenario "Write File cut after its
erase": one message, the lost line and the plan's download aborted, perhaps in part.
Scenario "memory plans": File > Read Mem from Instrument on the simulated KELVO2 (its memory holds
two plans) shows the memory window, tree and list, and File > Save Mem As writes it; in a fresh run
File > Open Mem opens that file, a click in the tree selects the plans' folder and lists its plans,
Instrument > Export to Database is greyed, a double click opens the first in its own window,
File > Close brings the memory window back maximised, and File > Exit ends the program without a question
(what was only opened changed nothing).
Scenario "several files deleted from a simulated meter": the KELVO2's two plans selected in the
file manager (whose list draws the folders' pictures) and deleted by clicks through the delete
choice and the last question; the meter then holds neither.
Scenario "what the memory and plan windows show": the memory window's texts and pictures whole, a
plan's rows highlighted out to the window's edge with grid lines, group boxes around their
controls (properties bar, dialog 220), one message for a frequency out of range.
Scenario "a spectrum exported": the spectrum named on the command line goes out through File >
Export and the real save dialog as TAB-separated CR LF text and as a workbook that openpyxl reads.
Scenario "a refused symbol rate is not saved": in the small custom list's Modify Program dialog,
QAM chosen, 9 MS/s typed and a click into Freq: the message, then 1 in the field; OK and Ctrl+S
store 1000 kS/s, and the file reopened shows 1.
Scenario "Write Mem with a plan window open": Read Mem from the KELVO2, a plan opened and its
second entry changed to 498 MHz without saving; Write Mem asks about that window first, Yes,
and the meter then holds the changed entry.
Scenario "spectrum charts": spectra whose samples run beyond the level range fill their windows
and keep their traces inside the plot; a memory plan's spectrum opens from its list in a spectrum
window that draws it; a ".spt" file without a spectrum says so and opens no window.
Scenario "the Window menu": the document windows carry the program's icon, the Window menu lists
them, Cascade keeps them large, choosing one in the menu brings it to the front.
Scenario "an instrument-link file": a ".ovn" file named on the command line opens in its window.
Scenario "a damaged file on the command line": a zero-filled ".mem" named on the command line is
named in one message, then the main window opens as without a file; File > Exit ends with status 0.
Scenario "the program installed under a prefix of its own": cmake --install --prefix into a temporary
folder; the installed program names that prefix's data and lists the satellites of its Sat_data.
Scenario "a meter unplugged while the program is idle": the KELVO2's folders listed in the file
manager, then its simulated meter ends and nothing is clicked: one message says the connection is
lost, then the status bar says DISCONNECT and the file manager is empty and greyed.
Scenario "the file manager on a ZK4J without a user-data file": its folders and its spectrum are
listed with no message, and nothing on the simulated meter is erased.
Scenario "a ZK4J answering after the program stopped waiting": the simulated ZK4J answers the home
key of its identification only while the program says it does not answer; the file manager's
reading after it takes none of those bytes: its folders and spectrum are listed, nothing erased.
Scenario "a ZK9K's TV table written": a TV analog channel changed in dialog 162 and the plan
written with PC -> Instrument; both TV tables read back from the simulated ZK9K hold what they
should, and on a meter that undoes the write the program says "Verification Fail!".
Scenario "Write Mem into a ZK9K": on the ZK9K's TV and SAT analog plans, a frequency out of range
and Return bring one message each (dialogs 162 and 181); the four tables are written back; on a
meter whose TV table writes disturb each other, the program says the write failed and the
meter's TV analog table is indeed not what was written.
Scenario "a GXE2 whose tables hold the byte 0x11": the simulated GXE2 connects; Read Mem answers
that it does not support the operation, and nothing is written into the meter.
Scenario "more than nine windows": with ten plan windows the Window menu lists nine and "More
Windows...", whose "Select Window" brings the chosen one to the front.
Scenario "a meter's standard plans: properties, and a custom list edited without the meter": the
cable meter's standard plan shows its properties (dialog 160) with the tab framing the form; the
memory plan saved, then opened in a fresh run without the meter beside the small custom list,
whose Add offers that memory plan's standard plans and channels; the label chosen is saved.
Scenario "Import from Database": first with a satellite data file of random bytes after its first
line, named in one message with the line that is damaged, and dialog 264 listing nothing; then
Instrument > Import from Database, a satellite transponder list
chosen in the file dialog under its CSV filter and its workbook (written by openpyxl, a manual plan
with a row of an unknown mode and one of an unknown supply) in the second one; the position that
the satellite data (the user's own Sat_data) lacks is skipped with Yes; dialog 264 lists the
workbook's plans and the satellites, the model is chosen by typing in its list, a TV plan, the
manual plan and a satellite are ticked by clicks on their check boxes, DiSEqC "b" picked after the
manual plan's tick and "a" after the satellite's; "Export to Mem File" runs to the save dialog, the
memory file is written and one message counts the workbook's rows left out or read with a default
and the satellites' names cut to the meter's 8 characters;
csv_database.txt and db_log.txt hold the kept and left-out lines and rows, the memory file's bytes
hold each programme's supply and DiSEqC input, and in a fresh run File > Open Mem shows the manual
plan and the satellite in their folder.
Scenario "the logger reports from the Instrument menu": the simulated model 37 holding two logger
groups; I.C.T. Reports (by the mouse) and ZEL Reports (by the keys) each choose the group in
dialog 258 and walk their dialogs to the XML files (xmllint) and the workbook (openpyxl);
Ctrl+Alt+S shows dialog 266 filled from the meter's counters.
Scenario "Upgrade Firmware into a simulated ZK4J in boot mode": Instrument > Upgrade Firmware offers
the firmware file types; Escape, and Close in dialog 199, program nothing; a ZK9 file chosen for a
ZK4J and a ZK4J file without its installed kernel are each refused with one message; with the
kernel installed the upgrade runs (the progress window pictured from the X server's screen file
while the program works) to the success message, and the simulated meter holds the kernel and
exactly the package's pages, its external-flash pages, and its NID board the package's NID
firmware, sent as valid Intel HEX records.
Scenario "Upgrade Firmware of a length-framed meter": model 37 (kavlo_sim_meter 37 upgrade, found by
its USB-serial bridge) upgraded from a package built here: the program connects by itself, restarts
the meter into its boot loader and programs it to the model's success text; the meter then holds
exactly the package's main image and language block, and runs the new firmware.
Scenario "a length-framed meter pulled out during its upgrade": the same meter ends (its terminal
going as a pulled cable's) when the second main record arrives: the program says the main flash
failed within the records' time-outs (after at most one notice of the lost connection), reports no
success, keeps no descriptor of the port and spins no core; record 0 never reached the meter.
Scenario "Upgrade Firmware into a simulated GXE2 in boot mode": a GXE2 file without the installed
gze2.kernel is refused with one message naming it; with the kernel the upgrade asks whether the
meter is in boot mode, programs it at 57600 baud, reminds of leaving boot mode and ends with the
success text; the simulated meter holds the kernel and exactly the package's pages.
Scenario "Upgrade Firmware into a simulated ZK9 in boot mode": with the ZK9's kernel and six routines
installed as placeholders, a ZK9 file runs through the boot-mode question and the reminder to the
success message; the simulated ZK9 holds the kernel, loader and routines and the package's pages.
Scenario "Upgrade Firmware into a simulated KELVO2 in boot mode": kavlo_sim_meter 11 boot is the
KELVO2's flash kernel; with its kernel (gze2.kernel, a placeholder of 2124 bytes) installed, a
"KELVO2/3" file with one data digit changed under its old line checksum is refused with "Error in
File Upgrade" alone, and one holding no data record with the refusal saying there is nothing to
program, each before the port is opened; the good file, in ~/Téléchargements, then runs through
the question whether the meter is in boot mode, the reminder to leave boot mode and reset it, to
the success line, and the simulated meter holds the kernel, sent once, and exactly the package's
pages.
Scenario "Upgrade Firmware of a serial-branch meter": kavlo_sim_meter 51 upgrade is model 51, found
by its USB-serial bridge. A package of the model saved as bjvreu_100.mot (an image whose last packet
is partial, a language file, two data records whose texts hold é € & < and a tab; its header read as
one whatever the name) runs through the meter's restart into its
boot loader and the start 'G' to the success text; the meter then holds the package's image, its
language stream and both data records.
Scenario "a serial-branch meter whose start goes unanswered": the same behind a relay peer that
drops the meter's answer to 'G': the program says once that the instrument does not respond and
nothing after it, gives the port back, spins no core and exits with File > Exit. The same again
from a link window's Upgrade Firmware (a ".ovn" file open), which asks dialog 199 first.
Scenario "Upgrade Firmware of a cable meter and its modem": kavlo_sim_meter 39 upgrade is the
KELVO5, found by its USB-serial bridge, with its cable modem behind the meter's console. A package
of the model (an image whose last packet is partial, two language records, a modem image newer
than the modem's) runs through the modem's console and XMODEM transfer, the modem's 20 s of
synchronisation and the meter's restart to the success text; the modem then holds its image
padded to 128-byte blocks, the meter the package's image and languages, and neither console key
shows in the program's output, a message or the meter's report.
Scenario "a cable meter whose modem never finds its downstream": kavlo_sim_meter 39 nodownstream;
the program tells the modem's failure once, gives the console back, leaves the meter as it was
and reports no success.
Scenario "a cut cable-meter package": kavlo_sim_meter 39 upgrade with a package whose modem image
ends before the length its header declares: the program refuses it with one message, and neither
the meter nor its modem receives anything of the upgrade.
Scenario "a KELVO6 package with external-flash data refused": kavlo_sim_meter 25 on the port;
a "KELVO6" file whose records give the external flash data, which nothing of the KELVO6's upgrade
writes, is refused with one message naming the record's line; the meter hears nothing.
Scenarios "upgrades whose closing exchange fails": a relay peer (a process of this file, started
with --relay) sits between the program and the simulated meter in boot mode, copying bytes both
ways, and from the meter's answer to a chosen exchange on turns its ACKs into NAKs, drops its
bytes or closes its terminal as a pulled cable goes. A KELVO2 and a GXE2 whose write pass's 'X' is
refused say "Micro Flash Upgrading Failure!" once; a KELVO2 whose answer to page 0's write frame
the relay doubles and whose page 0x020 it spoils by one bit on the way says "Micro Flash Verify
Failure!" once (the doubled answer answers no later frame), an XZV7 whose page 0, verified last, is refused
"Micro Flash Verify Failure!" once, each followed by the model's reminder to leave boot mode; a
ZK4J whose external pass's 'X' goes unanswered says "External Flash Verify Failure!" once, and one
whose line goes at the NID board's chip erase says only that the connection is lost. None reports
success; each leaves the port closed, spins no core and exits with File > Exit.
Scenario "an ICT report pair whose old form cannot be replaced": beside an old rep.xml, a folder
named rep.pdf and then a read-only rep.pdf: Next, "rep", the save dialog's question whether to
replace rep.xml answered Yes by its key; one message names the form, the reason and that nothing
was saved; rep.xml keeps its old bytes and dialog 241 its step; with a writable old pair both
files are replaced (xmllint, qpdf).
Scenario "ZEL notes kept through a cancelled and a failed save": notes typed with é € & < and Ж;
Cancel in the save dialog, then a name in a folder mounted read-only (one message naming the path
and the reason) each keep the ZEL dialog and the notes; saved elsewhere, openpyxl reads the notes.
Scenario "a TV plan typed in a spreadsheet program": CCIR written by LibreOffice (carriers and
widths stored as numbers) imported for a ZV32Y: the closing message counts the two rows left out,
db_log.txt names their cells, and CCIR's window shows every carrier and width as typed. File >
Export writes the window as a workbook whose sheet openpyxl reads as CCIR, and Import from
Database of that workbook lists the TV plan CCIR with no message.
Scenario "a 210-channel plan and a quoted list written to a simulated meter": LibreOffice's
long_plans workbook (210 channels, 230 programmes) and its quoted transponder list (commas and
quotes inside fields) imported for a ZV38: the closing message counts the 10 channels and 31
programmes beyond the meter's places, db_log.txt names each; the memory file, written into the
simulated ZV38, is found there entry for entry as the workbook and the list give it.
Scenario "Save As after a rename": Read Mem from the KELVO2, PLAN A opened and ROOF 7 typed as its
name on its properties bar: File > Save As proposes "ROOF 7 Plans Instrument Files .chn".
Scenario "a scale factor of 2": with QT_SCALE_FACTOR=2 the first main window (a small custom list
named on the command line) covers the screen and
File > Exit keeps that in the settings; a window the settings say was left smaller opens so.
Scenario "start-up options": --help and --version answer without a display (and fail where the
answer cannot be written); without a display, or with one that cannot be opened, the program says
so and fails.

The program is watched through its test probe (KAVLO_TEST_PROBE): it answers with the geometry
of its windows, menus and controls, so nothing here compares pixels. Every wait is for an event,
with a long hang guard; no sleep decides a result. Pictures go to $KAVLO_TEST_OUTPUT.

Usage: real_program_test.py PATH/TO/kavlo [PATH/TO/kavlo_sim_meter] [--share K/N]
With --share K/N only the K-th of N shares of the scenarios runs (K from 0), so that CTest can run
them in N processes side by side; the shares are dealt by the scenarios' measured times, so that
they take about as long each.
KAVLO_SCENARIO=TEXT runs only the scenarios whose titles hold TEXT (and not the start-up options).
"""

import ast
import atexit
import base64
import contextlib
import ctypes
import functools
import json
import random
import os
import re
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import zlib

GUARD = 60.0          # seconds before a wait counts as hung
OPEN_FOR_MS = 1000    # how long an opened menu must stay open
POLL = 0.05           # pause between two looks at the program (never a pass/fail criterion)
WORK_CAP = 10 * GUARD  # how long the program may stay busy while its meter still takes bytes
FILE_DIALOG_SETTLE = 15.0  # a file dialog still open this long after Return did not get the key
MAIN_TITLE = "K.A.V.L.O."


def search_windows(display, *args):
    """The X ids that `xdotool search ARGS` finds. A search that meets a window being destroyed (a
    dialog just closed) ends on the X server's BadWindow error with nothing printed, as if
    nothing matched: it is run again."""
    deadline = time.monotonic() + GUARD
    while True:
        done = subprocess.run(["xdotool", "search", *args], env=dict(os.environ, DISPLAY=display),
                              capture_output=True, text=True, timeout=GUARD)
        if "X Error of failed request" not in done.stderr:
            return done.stdout.split()
        if time.monotonic() > deadline:
            raise Failure("xdotool search %s: %s" % (" ".join(args), done.stderr.strip()))


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


class Xvfb:
    """A private X server on the first free display number."""
    start_ahead = False  # whether more runs follow, each on a server of its own
    ahead = None  # the server started for the next run while this one runs

    @classmethod
    def fresh(cls):
        """A server that no program has used yet, ready: the one started ahead while the last run
        went on (so that its start costs the next run nothing), or a new one; starts the next one
        ahead."""
        server, cls.ahead = cls.ahead or cls(), None
        try:
            server.ready()
        except Failure:
            server.stop()
            raise
        if cls.start_ahead:
            cls.ahead = cls()
        return server

    @classmethod
    def stop_ahead(cls):
        if cls.ahead:
            cls.ahead.stop()
            cls.ahead = None

    def __init__(self):
        if not shutil.which("Xvfb") or not shutil.which("xdotool"):
            raise Failure("Xvfb and xdotool are needed (scripts/deps installs them)")
        self.told, write_end = os.pipe()
        # The screen also lies in a file (XWD), readable while the program is too busy to answer
        # its probe.
        self.fbdir = tempfile.mkdtemp(prefix="kavlo-xvfb-")
        # No key auto-repeat: on a busy machine a key held between xdotool's press and release
        # would otherwise repeat and type a character twice. No GLX: the program draws without
        # OpenGL, and the server would load Mesa's renderer at each start, half of its start-up.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             "-ardelay", "60000", "-arinterval", "60000", "-extension", "GLX", "-fbdir", self.fbdir],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.display = None

    def ready(self):
        """Waits until the server takes clients and tells its display."""
        number = b""
        deadline = time.monotonic() + GUARD
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure("Xvfb did not start")
            chunk = os.read(self.told, 16)
            if not chunk:
                raise Failure("Xvfb did not tell its display")
            number += chunk
        os.close(self.told)
        self.told = None
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=GUARD)
        if self.told is not None:
            os.close(self.told)
            self.told = None
        shutil.rmtree(self.fbdir, ignore_errors=True)


atexit.register(Xvfb.stop_ahead)


def png_bytes(width, height, rows):
    """A PNG file of 8-bit RGB rows (bytes of 3 x width each)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def framebuffer_png(xwd_path, png_path):
    """The X server's screen file (XWD, 32 bits a pixel) written as a PNG picture."""
    with open(xwd_path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
    bits, stride, ncolors = fields[11], fields[12], fields[19]
    if bits != 32:
        raise Failure("the screen file has %d bits a pixel" % bits)
    at = header_size + 12 * ncolors
    rows = []
    for y in range(height):
        line = data[at + y * stride:at + y * stride + 4 * width]
        if byte_order == 0:  # least significant byte first: blue, green, red, pad
            b, g, r = line[0::4], line[1::4], line[2::4]
        else:
            r, g, b = line[1::4], line[2::4], line[3::4]
        row = bytearray(3 * width)
        row[0::3], row[1::3], row[2::3] = r, g, b
        rows.append(bytes(row))
    with open(png_path, "wb") as f:
        f.write(png_bytes(width, height, rows))


def add_bytes(a, b):
    """The bytes a + b, each sum modulo 256 (PNG's Up filter), on whole rows at once: the low seven
    bits of each byte are added without carrying into the next, the top bit is their XOR."""
    low, high = int.from_bytes(b"\x7f" * len(a), "little"), int.from_bytes(b"\x80" * len(a), "little")
    x, y = int.from_bytes(a, "little"), int.from_bytes(b, "little")
    return bytearray((((x & low) + (y & low)) ^ ((x ^ y) & high)).to_bytes(len(a), "little"))


class Picture:
    """The pixels of a screen shot as the X server showed them (the PNG the probe writes: 8-bit
    RGB or RGBA, not interlaced), read here so that a check sees what a user saw. The rows are
    unfiltered when a check first looks at them: most pictures are only kept."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise Failure("%s is no PNG picture" % path)
        at, idat = 8, b""
        while at < len(data):
            length, kind = struct.unpack(">I4s", data[at:at + 8])
            body = data[at + 8:at + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
                if depth != 8 or colour not in (2, 6) or interlace:
                    raise Failure("%s: a PNG of depth %d, colour type %d" % (path, depth, colour))
                self.step = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                idat += body
            at += 12 + length
        self.raw = zlib.decompress(idat)
        self._rows = None

    @property
    def rows(self):
        if self._rows is None:
            self._rows = self.unfiltered()
        return self._rows

    def unfiltered(self):
        raw, step = self.raw, self.step
        stride = self.width * step
        rows = []
        previous = bytearray(stride)
        for y in range(self.height):
            kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            if kind == 1:
                for i in range(step, stride):
                    line[i] = (line[i] + line[i - step]) & 0xFF
            elif kind == 2:
                line = add_bytes(line, previous)
            elif kind == 3:
                for i in range(stride):
                    line[i] = (line[i] + ((line[i - step] if i >= step else 0) + previous[i]) // 2) & 0xFF
            elif kind == 4:
                for i in range(stride):
                    a = line[i - step] if i >= step else 0
                    b, c = previous[i], previous[i - step] if i >= step else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            rows.append(line)
            previous = line
        return rows

    def pixel(self, x, y):
        at = x * self.step
        return tuple(self.rows[y][at:at + 3])

    def colours(self, rect):
        """The colours within rect (x, y, w, h), each once."""
        x, y, w, h = rect
        rows, step = self.rows, self.step
        return {tuple(rows[j][i * step:i * step + 3]) for j in range(max(0, y), min(self.height, y + h))
                for i in range(max(0, x), min(self.width, x + w))}


def coloured(rgb):
    """A colour a picture has and grey text or lines have not."""
    return max(rgb) - min(rgb) > 60


def process_end(process):
    """A file descriptor that reads as ready once the process has ended (a pidfd), or None where
    the system has none."""
    try:
        return os.pidfd_open(process.pid)
    except (AttributeError, OSError):
        return None


def wait_for_end(process, timeout):
    """The process's exit status once it has ended, at most timeout seconds later (else
    subprocess.TimeoutExpired): woken by its end (a pidfd) rather than by subprocess's own
    timed wait, which looks at the process at pauses of up to 50 ms."""
    pidfd = process_end(process)
    if pidfd is None:
        return process.wait(timeout=timeout)
    try:
        if not select.select([pidfd], [], [], timeout)[0]:
            raise subprocess.TimeoutExpired(process.args, timeout)
    finally:
        os.close(pidfd)
    return process.wait()


class FolderWatch:
    """Wakes its waiter when a file appears in a folder (inotify), so that an answer is taken as
    it comes rather than at the next of a series of looks; looks every POLL where there is no
    inotify."""
    IN_MOVED_TO, IN_CREATE, IN_NONBLOCK, IN_CLOEXEC = 0x80, 0x100, os.O_NONBLOCK, os.O_CLOEXEC

    def __init__(self, folder):
        self.fd = None
        try:
            import ctypes
            libc = ctypes.CDLL(None, use_errno=True)
            fd = libc.inotify_init1(self.IN_NONBLOCK | self.IN_CLOEXEC)
        except (OSError, AttributeError):
            return
        if fd < 0:
            return
        if libc.inotify_add_watch(fd, os.fsencode(folder), self.IN_MOVED_TO | self.IN_CREATE) < 0:
            os.close(fd)
            return
        self.fd = fd

    def wait(self, others, timeout):
        """Until a file appeared since the last wait, one of the others (file descriptors, None
        for none) reads as ready, or timeout seconds passed."""
        if self.fd is None:
            time.sleep(min(max(timeout, 0), POLL))
            return
        select.select([self.fd] + [fd for fd in others if fd is not None], [], [], max(timeout, 0))
        try:
            while os.read(self.fd, 4096):
                pass
        except BlockingIOError:
            pass

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


# A frame of a sanitizer's report that names no function: "#3 0x7f.. (/lib/x.so+0x27249) ...".
UNNAMED_FRAME = re.compile(r"^(\s*#\d+ 0x[0-9a-f]+)\s+\(([^()]+)\+(0x[0-9a-f]+)\)(.*)$")


def symbolized(output):
    """The program's output with the frames of a sanitizer's report named by function, file and
    line (and their inlined calls), as the sanitizer itself would name them: the program runs
    without (Program says why). Unchanged when there is no such frame or no llvm-symbolizer."""
    lines = output.split("\n")
    frames = [(i, m) for i, m in ((i, UNNAMED_FRAME.match(line)) for i, line in enumerate(lines)) if m]
    symbolizer = os.environ.get("ASAN_SYMBOLIZER_PATH") or shutil.which("llvm-symbolizer")
    if not frames or not symbolizer:
        return output
    try:
        named = subprocess.run([symbolizer, "--inlines", "--demangle"], capture_output=True, text=True, timeout=GUARD,
                               input="".join('"%s" %s\n' % (m.group(2), m.group(3)) for _, m in frames))
    except (OSError, subprocess.TimeoutExpired):
        return output
    answers = named.stdout.split("\n\n")
    if named.returncode != 0 or len(answers) < len(frames):
        return output
    for (i, m), answer in zip(frames, answers):
        pairs = answer.strip("\n").split("\n")
        calls = ["%s in %s%s" % (m.group(1), function, "" if place.startswith("??") else " " + place)
                 for function, place in zip(pairs[0::2], pairs[1::2]) if function != "??"]
        if calls:
            calls[-1] += " (%s+%s)%s" % (m.group(2), m.group(3), m.group(4))
            lines[i] = "\n".join(calls)
    return "\n".join(lines)


class Program:
    """kavlo under the X server, with its own home, settings and test probe."""

    def __init__(self, binary, display, work, args=(), prefix=(), profile=None, documents=None, environment=None):
        self.work = work
        self.display = display
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.probe = os.path.join(work, "probe")
        os.mkfifo(self.probe)
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_DOCUMENTS_DIR", "SESSION_MANAGER")}
        env.update(DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=runtime, KAVLO_TEST_PROBE=self.probe)
        if documents:
            env.update(XDG_DOCUMENTS_DIR=documents)
        env.update(environment or {})
        if profile:
            os.makedirs(os.path.join(home, ".config", "KAVLO"))
            with open(os.path.join(home, ".config", "KAVLO", "KAVLO Applications.ini"), "w") as f:
                f.write(profile)
        # A sanitizer names the frames of a report here, once there is one (symbolized): in the
        # program, llvm-symbolizer would start at each exit only to match the suppressed library
        # leaks by their allocations' first frame, which takes as long as the exit itself.
        env.update(ASAN_OPTIONS=":".join(filter(None, (env.get("ASAN_OPTIONS"), "symbolize=0"))))
        # Requests wait in the FIFO until the program reads them (it reads and writes it as well).
        self.requests_fd = os.open(self.probe, os.O_RDWR | os.O_NONBLOCK | os.O_CLOEXEC)
        self.answers = FolderWatch(work)
        self.stderr = open(os.path.join(work, "kavlo.stderr"), "w+")
        self.process = subprocess.Popen(list(prefix) + [binary] + list(args), env=env, cwd=home, stdout=self.stderr,
                                        stderr=self.stderr)
        self.ended = process_end(self.process)
        self.requests = 0
        self.answer_guard = GUARD  # how long an answer may take: longer while the program works
        # While the program works: a count that grows as it gets on (its meter's received bytes),
        # or None. An answer is then waited for until guard has passed since the count last grew.
        self.progress = None
        self.meter_progress = None  # the count of the meter beside the program, when there is one
        self.progressed_at = time.monotonic()

    def alive(self):
        return self.process.poll() is None

    def ask(self, verb, suffix, guard=GUARD):
        """Sends a probe request and waits for its answer file (guard: how long the program may
        be busy before it answers)."""
        self.requests += 1
        answer = os.path.join(self.work, "answer%d%s" % (self.requests, suffix))
        try:
            os.write(self.requests_fd, ("%s %s\n" % (verb, answer)).encode())
        except BlockingIOError:
            raise Failure("the program has not read its test probe's last requests: it hangs")
        guard = max(guard, self.answer_guard)
        asked = time.monotonic()
        deadline = asked + guard
        count = self.progress() if self.progress else None
        while not os.path.exists(answer):
            if not self.alive():
                raise Failure("the program ended (status %s) before answering %s" % (self.process.poll(), verb))
            now = time.monotonic()
            if self.progress:
                # Busy on a loaded machine is not hung: the meter still takes its bytes.
                seen, count = count, self.progress()
                if count is not None and count != seen:
                    self.progressed_at = now
                    deadline = max(deadline, min(now + guard, asked + WORK_CAP))
            if now > deadline:
                raise Failure("the program did not answer '%s' within %d s%s: it hangs" % (
                    verb, guard, " of its meter's last byte" if self.progress else ""))
            # Woken by the answer's file or the program's end; the meter's count is looked at
            # every POLL.
            self.answers.wait([self.ended], min(deadline - now, POLL) if self.progress else deadline - now)
        return answer

    def dump(self, guard=GUARD):
        with open(self.ask("dump", ".json", guard)) as f:
            return json.load(f)

    def shot(self, name):
        """Saves the screen as name; answers its Picture."""
        out = os.environ.get("KAVLO_TEST_OUTPUT") or os.getcwd()
        os.makedirs(out, exist_ok=True)
        path = os.path.join(out, name)
        shutil.copyfile(self.ask("shot", ".png"), path)
        log("  picture: " + path)
        return Picture(path)

    def screen_shot(self, name):
        """Saves the screen as name from the X server's screen file, without asking the program
        (which may be busy); answers its Picture."""
        out = os.environ.get("KAVLO_TEST_OUTPUT") or os.getcwd()
        os.makedirs(out, exist_ok=True)
        path = os.path.join(out, name)
        framebuffer_png(self.framebuffer, path)
        log("  picture: " + path)
        return Picture(path)

    def visible_windows(self, title):
        """The X windows of the program's with this title that are shown now (asked of the X
        server, not of the program)."""
        return search_windows(self.display, "--onlyvisible", "--name", "^%s$" % title)

    def wait(self, what, found, guard=GUARD):
        """Looks at the program until found(dump) answers something true; answers it."""
        deadline = time.monotonic() + guard
        while True:
            state = self.dump(guard)
            result = found(state)
            if result:
                return result
            # An answer that waited for the program's work gives the event as long again from
            # the work's last sign.
            deadline = max(deadline, self.progressed_at + guard)
            if time.monotonic() > deadline:
                raise Failure("%s did not happen within %d s" % (what, guard))
            time.sleep(POLL)

    def xdo(self, *args):
        command = ["xdotool"] + list(args)
        process = subprocess.Popen(command, env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.DEVNULL)
        try:
            status = wait_for_end(process, GUARD)
        except subprocess.TimeoutExpired as error:
            process.kill()
            process.wait()
            raise Failure("xdotool %s: %s" % (" ".join(args), error))
        if status != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), subprocess.CalledProcessError(status, command)))

    def click(self, rect):
        x, y, w, h = rect
        # The server takes the move and the press in order; no --sync, which waits its own time out
        # when the pointer is already there.
        self.xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")

    def key(self, keys):
        self.xdo("key", "--clearmodifiers", keys)

    def focus_main(self):
        """Gives the main window the keyboard, as a window manager would after a click on it (Xvfb
        runs none: a closed dialog leaves the focus nowhere)."""
        self.xdo("windowfocus", self.main_window_id())
        self.wait("the main window becoming active", lambda s: (main_window(s) or {}).get("active"))

    def main_window_id(self):
        """The main window's X id, asked of the X server."""
        # With a document open the title names it after the program's name.
        found = search_windows(self.display, "--name", "^" + MAIN_TITLE.replace(".", "\\.") + "( |$)")
        if not found:
            raise Failure("the main window is not on the X server")
        return found[0]

    def stop(self):
        if self.alive():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(timeout=GUARD)
        for fd in (self.requests_fd, self.ended):
            if fd is not None:
                os.close(fd)
        self.answers.close()
        self.stderr.seek(0)
        return symbolized(self.stderr.read())


# ---- what the probe tells ----
def main_window(state):
    # With a document open the title names it after the program's name.
    return next((w for w in state["windows"] if w["title"] == MAIN_TITLE or w["title"].startswith(MAIN_TITLE + " ")),
                None)


def open_menu(state, title):
    return next((m for m in state["menus"] if m["title"] == title), None)


def dialog(state, title):
    return next((d for d in state["dialogs"] if d["title"] == title), None)


def control(dlg, control_id):
    found = next((c for c in dlg["controls"] if c["id"] == control_id), None)
    if not found:
        raise Failure("dialog %r has no control %d" % (dlg["title"], control_id))
    return found


def intersects(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def inside(inner, outer):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def menu_item(menu, text):
    item = next((i for i in menu["items"] if i["text"] == text), None)
    if not item:
        raise Failure("menu %r has no item %r" % (menu["title"], text))
    return item


# ---- the scenarios' steps ----
def close_menus(program):
    # Escape closes the open menu, a second one leaves the menu bar.
    program.key("Escape")
    program.wait("the menu closing", lambda s: not s["menus"])
    program.key("Escape")


def menu_stays_open(program, title, how, picture=None):
    """The menu titled title was just asked to open: it opens and stays open for a second."""
    menu = program.wait("menu %s opening on %s" % (title, how), lambda s: open_menu(s, title))
    serial = menu["serial"]

    def aged(state):
        now = open_menu(state, title)
        if not now or now["serial"] != serial:
            raise Failure("menu %s (opened by %s) closed or was rebuilt after %d ms"
                          % (title, how, menu_age[0]))
        menu_age[0] = now["age_ms"]
        return now if now["age_ms"] >= OPEN_FOR_MS else None

    menu_age = [0]
    menu = program.wait("menu %s staying open for %d ms" % (title, OPEN_FOR_MS), aged)
    log("  %-12s opened by %-6s and open for %d ms" % (title, how, menu["age_ms"]))
    if picture:
        program.shot(picture)
    return menu


def step_menus(program, state):
    entries = state["menubar"]
    titles = [e["text"] for e in entries]
    if titles[:1] != ["&File"] or "&Help" not in titles:
        raise Failure("unexpected menu bar %r" % titles)
    problems = []

    def try_menu(title, how, picture=None):
        try:
            menu_stays_open(program, title, how, picture)
        except Failure as failure:
            log("  " + str(failure))
            problems.append(str(failure))
        close_menus(program)

    for entry in entries:
        program.click(entry["rect"])
        try_menu(entry["text"], "click", "real_program_menu.png" if entry["text"] == "&File" else None)
    program.focus_main()
    for entry in entries:
        letter = entry["text"][entry["text"].index("&") + 1].lower()
        program.key("alt+" + letter)
        try_menu(entry["text"], "Alt+" + letter.upper())
    if problems:
        raise Failure("%d of %d menus did not stay open" % (len(problems), 2 * len(entries)))


def step_about(program, state, binary):
    """Help > About opens, names the version that --version prints, and closes."""
    help_entry = next(e for e in state["menubar"] if e["text"] == "&Help")
    program.click(help_entry["rect"])
    menu = program.wait("the Help menu opening", lambda s: open_menu(s, "&Help"))
    program.click(menu_item(menu, "&About...")["rect"])
    about = program.wait("the About dialog", lambda s: dialog(s, "About KAVLO"))
    picture = program.shot("real_program_about.png")
    # The picture box shows the program's icon: the meter's green trace and yellow level bar.
    icon = control(about, 1192)["rect"]
    if not any(coloured(c) for c in picture.colours(icon)):
        program.click(control(about, 1)["rect"])
        raise Failure("About's picture box %s shows no picture" % (icon,))
    shown = control(about, 1190)["text"]
    printed = subprocess.run([binary, "--version"], capture_output=True, text=True, timeout=GUARD).stdout.strip()
    program.click(control(about, 1)["rect"])
    program.wait("the About dialog closing", lambda s: not s["dialogs"])
    if not shown.startswith("Ver: ") or printed != "KAVLO " + shown[len("Ver: "):]:
        raise Failure("About shows %r, --version prints %r" % (shown, printed))
    log("  Help > About shows %r, --version prints %r; closed" % (shown, printed))


def step_import_from_web_disabled(program, state):
    """File > Import From Web is shown greyed, and clicking it opens nothing."""
    file_entry = next(e for e in state["menubar"] if e["text"] == "&File")
    program.click(file_entry["rect"])
    menu = program.wait("the File menu opening", lambda s: open_menu(s, "&File"))
    item = menu_item(menu, "Import From Web")
    program.shot("real_program_import_from_web.png")
    if item["enabled"]:
        raise Failure("Import From Web is enabled: %r" % item)
    program.click(item["rect"])
    close_menus(program)
    if program.dump()["dialogs"]:
        raise Failure("a click on the greyed Import From Web opened %r" % program.dump()["dialogs"])
    log("  File > Import From Web is greyed and a click on it opens nothing")


def step_instrument_type(program):
    program.focus_main()
    program.key("ctrl+n")
    dlg = program.wait("the Instrument Type dialog (179) after Ctrl+N", lambda s: dialog(s, "Instrument Type"))
    program.shot("real_program_dialog179.png")
    combo, ok, cancel = control(dlg, 1077), control(dlg, 1004), control(dlg, 2)
    log("  dialog %s, list %s, OK %s, Cancel %s" % (dlg["rect"], combo["rect"], ok["rect"], cancel["rect"]))
    problems = []
    for name, button in (("OK", ok), ("Cancel", cancel)):
        if intersects(combo["rect"], button["rect"]):
            problems.append("the model list %s covers the %s button %s" % (combo["rect"], name, button["rect"]))
    for name, c in (("model list", combo), ("OK button", ok), ("Cancel button", cancel)):
        if not inside(c["rect"], dlg["rect"]):
            problems.append("the %s %s is cut off by the dialog %s" % (name, c["rect"], dlg["rect"]))
    if combo["count"] != 104:
        problems.append("the list has %d models, not 104" % combo["count"])
    if problems:
        program.key("Escape")
        raise Failure("; ".join(problems))

    def dropped(state):
        d = dialog(state, "Instrument Type")
        return d and control(d, 1077)["list"]

    def list_closed(what):
        def check(state):
            d = dialog(state, "Instrument Type")
            if not d:
                raise Failure("%s in the open list also closed the dialog" % what)
            c = control(d, 1077)
            return c if not c["list"] else None
        return check

    before = combo["current"]
    program.click(combo["rect"])
    rect = program.wait("the model list dropping down", dropped)
    x, y, w, h = combo["rect"]
    if not (y <= rect[1] <= y + h + 4 or y - 4 <= rect[1] + rect[3] <= y + h):
        raise Failure("the list %s opens detached from its box %s" % (rect, combo["rect"]))
    log("  list dropped at %s" % rect)
    program.key("Down")
    program.key("Return")
    after = program.wait("Return closing the list", list_closed("Return"))
    if after["current"] != before + 1:
        raise Failure("Down and Return in the list chose line %d, not %d" % (after["current"], before + 1))
    program.click(combo["rect"])
    program.wait("the model list dropping down again", dropped)
    program.key("Escape")
    program.wait("Escape closing the list", list_closed("Escape"))
    program.key("Escape")
    program.wait("Escape cancelling the dialog", lambda s: not dialog(s, "Instrument Type"))
    log("  Return and Escape in the open list acted on the list only; Escape then cancelled")


def step_exit(program, state):
    file_entry = next(e for e in state["menubar"] if e["text"] == "&File")
    program.click(file_entry["rect"])
    menu = program.wait("the File menu opening", lambda s: open_menu(s, "&File"))
    start = time.monotonic()
    program.click(menu_item(menu, "E&xit")["rect"])
    wait_for_exit(program, "File > Exit")
    log("  File > Exit ended the process in %.2f s with status 0" % (time.monotonic() - start))


def wait_for_exit(program, what):
    """The program ends, with status 0."""
    try:
        status = wait_for_end(program.process, GUARD)
    except subprocess.TimeoutExpired:
        raise Failure("%s: the process is still running %d s later" % (what, GUARD))
    if status != 0:
        raise Failure("%s: the process ended with status %d" % (what, status))


def run_scenario(binary, failures, steps, args=(), files=(), prefix="", command_prefix=(), profile=None,
                 documents=None, documents_files=(), before_main=None, environment=None):
    """Starts the program under its own X server (files copied into its work folder first and
    named by args; command_prefix before the program, profile as its settings file, documents a
    folder of the work folder made to be its XDG documents folder, documents_files (source, name)
    pairs copied into it), runs before_main(program) when given (what the program shows before
    its main window), waits for
    its main window (environment: more of the program's environment) and runs steps(program, state):
    each step's failure is noted, and the next
    step runs while the program lives. Answers what the program wrote on its output."""
    xvfb = Xvfb.fresh()
    work = tempfile.mkdtemp(prefix="kavlo-real-")
    try:
        for source in files:
            shutil.copyfile(source, os.path.join(work, os.path.basename(source)))
        if documents:
            os.makedirs(os.path.join(work, documents))
            for source, name in documents_files:
                shutil.copyfile(source, os.path.join(work, documents, name))
        program = Program(binary, xvfb.display, work, [os.path.join(work, a) for a in args], command_prefix, profile,
                          os.path.join(work, documents) if documents else None, environment)
    except BaseException:
        # The server is no orphan when a file is missing.
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)
        raise
    program.framebuffer = os.path.join(xvfb.fbdir, "Xvfb_screen0")
    try:
        if before_main:
            try:
                before_main(program)
            except Failure as failure:
                failures.append("%sbefore the main window: %s" % (prefix, failure))
        state = program.wait("the main window with its menu bar", lambda s: main_window(s) and s["menubar"] and s)
        log("main window %r %s on %s" % (main_window(state)["title"], main_window(state)["rect"], xvfb.display))
        for name, step in steps(program, state):
            log("step: " + name)
            began = time.monotonic()
            try:
                step()
                log("  (%.1f s)" % (time.monotonic() - began))
            except Failure as failure:
                failures.append("%s%s: %s" % (prefix, name, failure))
                log("  FAILED: %s" % failure)
                if not program.alive():
                    break
                try:
                    tag = prefix.split(",")[0].strip().replace(" ", "_")
                    program.shot("real_program_failure_%s%s.png" % (tag + "_" if tag else "", name.split()[0].lower()))
                    for _ in range(3):
                        program.key("Escape")
                except Failure:
                    pass
    finally:
        output = program.stop()
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)
    if output.strip():
        log("program output:\n" + output)
    return output


def scenario_menus_dialogs_exit(binary, failures):
    run_scenario(binary, failures, lambda program, state: (
        ("menus", lambda: step_menus(program, state)),
        ("Help > About", lambda: step_about(program, state, binary)),
        ("File > Import From Web", lambda: step_import_from_web_disabled(program, state)),
        ("dialog 179", lambda: step_instrument_type(program)),
        ("File > Exit", lambda: step_exit(program, state))))


SCREEN = (1280, 1024)  # the X server's screen, in device pixels (Xvfb above)
SCALE = 2              # the scale factor of the high-resolution scenario


def settings_file(program):
    return os.path.join(program.work, "home", ".config", "KAVLO", "KAVLO Applications.ini")


def step_window_covers_the_screen(program):
    """At a scale factor of 2 the first main window covers the screen, counted in logical pixels;
    the channel plan named on the command line shows in it."""
    program.wait("the channel plan's rows", plan_list(CHANNEL_PLAN_ROWS))
    rect = main_window(program.dump())["rect"]
    program.shot("real_program_scale2_first.png")
    wide, high = SCREEN[0] // SCALE, SCREEN[1] // SCALE
    if rect[2] < wide - 2 or rect[3] < high - 2:
        raise Failure("the main window is %s (logical pixels) on a screen of %d x %d" % (rect, wide, high))
    log("  main window %s: the screen's %d x %d logical pixels (%d x %d device pixels)"
        % (rect, wide, high, rect[2] * SCALE, rect[3] * SCALE))


def step_exit_keeps_placement(program, expected):
    """File > Exit by its keys; the settings then hold the window's placement."""
    step_exit_by_keys(program)
    with open(settings_file(program), encoding="utf-8") as f:
        settings = f.read()
    if expected not in settings.splitlines():
        raise Failure("after File > Exit the settings hold %r, without %r" % (settings, expected))
    log("  File > Exit kept %r in the settings" % expected)


def step_exit_by_keys(program):
    """File > Exit by Alt+F and X (the clicks of the other steps count logical pixels as the X
    server's)."""
    program.focus_main()
    program.key("alt+f")
    program.wait("the File menu opening", lambda s: open_menu(s, "&File"))
    program.key("x")
    wait_for_exit(program, "File > Exit")


def step_window_as_left(program, rect):
    shown = main_window(program.dump())["rect"]
    program.shot("real_program_scale2_as_left.png")
    if shown != list(rect):
        raise Failure("the main window opens at %s, not %s as it was left" % (shown, rect))
    log("  opened at %s (logical pixels), as it was left" % (shown,))


def scenario_scale_factor_two(binary, failures):
    """Scenario "a scale factor of 2": the first window covers the screen and File > Exit keeps
    that in the settings; a window the user left smaller opens at that size."""
    environment = {"QT_SCALE_FACTOR": str(SCALE)}
    wide, high = SCREEN[0] // SCALE, SCREEN[1] // SCALE
    run_scenario(binary, failures, lambda program, state: (
        ("the first window", lambda: step_window_covers_the_screen(program)),
        ("File > Exit", lambda: step_exit_keeps_placement(program, "Placement=0 0 %d %d 1" % (wide, high)))),
        args=(CHANNEL_PLAN_NAME,), files=(CHANNEL_PLAN,), prefix="scale 2, ", environment=environment)
    left = (40, 30, 500, 350)
    run_scenario(binary, failures, lambda program, state: (
        ("the window as it was left", lambda: step_window_as_left(program, left)),
        ("File > Exit", lambda: step_exit_keeps_placement(program, "Placement=%d %d %d %d 0" % left))),
        prefix="scale 2 again, ", environment=environment,
        profile="[Main Window]\nPlacement=%d %d %d %d 0\n" % left)


CHANNEL_PLAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", "custom_list.chn")
CHANNEL_PLAN_NAME = os.path.basename(CHANNEL_PLAN)
CHANNEL_PLAN_ROWS = 3
# The model remembered from an earlier connection in the offline scenario.
OFFLINE_MODEL = 34
# Settings that remember it: a custom list that names no model is then edited within that
# model's limits, without the question a fresh start asks.
OFFLINE_PROFILE = "[Instrument Settings]\nInstrument=%d\n" % OFFLINE_MODEL


def context_menu(state):
    return next((m for m in state["menus"] if any(i["text"] == "Cu&t" for i in m["items"])), None)


def step_channel_plan_context_menu(program):
    view = program.wait("the channel plan's list with its %d rows" % CHANNEL_PLAN_ROWS,
                        lambda s: next((v for v in s["views"] if v["rows"] == CHANNEL_PLAN_ROWS), None))
    log("  list %s with %d rows" % (view["rect"], view["rows"]))
    program.shot("real_program_channel_plan.png")
    x, y, w, h = view["rect"]
    # The first row lies at the top of the list's viewport.
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "3")
    menu = program.wait("the context menu after a right click", context_menu)
    texts = [i["text"] for i in menu["items"] if not i["separator"]]
    if texts != ["Cu&t", "&Copy", "&Paste", "&Add", "&Delete", "&Modify"]:
        raise Failure("unexpected context menu %r" % texts)
    paste = menu_item(menu, "&Paste")
    if paste["enabled"] or not menu_item(menu, "&Delete")["enabled"]:
        raise Failure("with an empty channel clipboard Paste must be grayed and Delete not: %r" % menu["items"])
    log("  context menu %s: %s" % (menu["rect"], ", ".join(texts)))
    program.shot("real_program_channel_plan_menu.png")
    program.key("Escape")
    program.wait("Escape closing the context menu", lambda s: not s["menus"])
    state = program.dump()
    if not any(v["rows"] == CHANNEL_PLAN_ROWS for v in state["views"]):
        raise Failure("the list changed or went away after Escape: %r" % state["views"])
    log("  Escape closed the menu; the list still shows %d rows" % CHANNEL_PLAN_ROWS)


def step_modify_program(program):
    """Modify from the list's context menu opens the programme's dialog; Escape leaves the list as it was."""
    view = program.wait("the channel plan's list", lambda s: next((v for v in s["views"] if v["rows"]), None))
    x, y, w, h = view["rect"]
    # The right button leaves the selection as it is: the row is chosen with the left one first.
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
    program.xdo("click", "3")
    program.wait("the context menu after a right click", context_menu)
    program.key("m")
    dlg = program.wait("the Modify Program dialog (183) from the context menu's Modify",
                       lambda s: dialog(s, "Modify Program"))
    program.shot("real_program_dialog183.png")
    problems = []
    for name, control_id in (("OK button", 1004), ("Cancel button", 2)):
        c = control(dlg, control_id)
        if not inside(c["rect"], dlg["rect"]):
            problems.append("the %s %s is cut off by the dialog %s" % (name, c["rect"], dlg["rect"]))
    program.key("Escape")
    program.wait("Escape cancelling the dialog", lambda s: not dialog(s, "Modify Program"))
    if problems:
        raise Failure("; ".join(problems))
    state = program.dump()
    if not any(v["rows"] == CHANNEL_PLAN_ROWS for v in state["views"]):
        raise Failure("the list changed after a cancelled Modify: %r" % state["views"])
    log("  Modify opened dialog 183 at %s; Escape cancelled it, the list kept its %d rows"
        % (dlg["rect"], CHANNEL_PLAN_ROWS))


def step_properties_bar(program):
    """The list's properties form stands docked at the right of its list and shows the record."""
    def shown(state):
        view = next((v for v in state["views"] if v["rows"] == CHANNEL_PLAN_ROWS), None)
        return (view, state["bars"][0]) if view and state["bars"] else None
    view, bar = program.wait("the properties bar beside the channel plan's list", shown)
    program.shot("real_program_properties_bar.png")
    problems = []
    if len(program.dump()["bars"]) != 1:
        problems.append("more than one properties bar is shown")
    if intersects(view["rect"], bar["rect"]) or bar["rect"][0] < view["rect"][0] + view["rect"][2] // 2:
        problems.append("the bar %s does not stand at the right of the list %s" % (bar["rect"], view["rect"]))
    values = {c["id"]: c for c in bar["controls"]}
    for control_id, text in ((30000, "MY LIST"), (1042, str(CHANNEL_PLAN_ROWS))):
        c = values.get(control_id)
        if not c or c["text"] != text or not c["visible"]:
            problems.append("control %d shows %r, not %r" % (control_id, c and c["text"], text))
        elif not inside(c["rect"], bar["rect"]):
            problems.append("control %d %s is cut off by the bar %s" % (control_id, c["rect"], bar["rect"]))
    if problems:
        raise Failure("; ".join(problems))
    log("  bar %s right of the list %s: name %r, %s programmes"
        % (bar["rect"], view["rect"], values[30000]["text"], values[1042]["text"]))


def scenario_channel_plan(binary, failures):
    run_scenario(binary, failures, lambda program, state: (
        ("properties bar", lambda: step_properties_bar(program)),
        ("context menu", lambda: step_channel_plan_context_menu(program)),
        ("Modify Program", lambda: step_modify_program(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))),
        args=[os.path.basename(CHANNEL_PLAN)], files=[CHANNEL_PLAN], prefix="channel plan, ", profile=OFFLINE_PROFILE)


# The "Modify Program" form of the custom lists.
MP_FREQUENCY, MP_PARAMETER, MP_MODE, MP_OK = 1016, 1017, 1047, 1004
QAM_POSITION = 1  # in the reference form's Mode list


def open_modify_program(program, row=0):
    """Modify from the list's context menu on the row given: answers the dialog."""
    view = program.wait("the channel plan's list", lambda s: next((v for v in s["views"] if v["rows"]), None))
    x, y, w, h = view["rect"]
    row_height = (view["items"][1]["rect"][1] - view["items"][0]["rect"][1]) if len(view["items"]) > 1 else 16
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6 + row * row_height), "click", "1")
    program.xdo("click", "3")
    program.wait("the context menu after a right click", context_menu)
    program.key("m")
    return program.wait("the Modify Program dialog", lambda s: dialog(s, "Modify Program"))


def type_into_field(program, title, control_id, text):
    """A click into the dialog's edit, its text selected and replaced by typing. For a character
    the keyboard map lacks xdotool maps a key for the moment, and on a busy machine the program may
    read that key after the map has changed again: such a text is read back from the field and
    typed again, more slowly, until the field holds it."""
    delay = 20
    for _ in range(3):
        program.click(control(dialog(program.dump(), title), control_id)["rect"])
        program.key("ctrl+a")
        program.xdo("type", "--delay", str(delay), text)
        if text.isascii():
            return
        # A field the probe reads through the program's own text shows "?" for what it lacks.
        shown_as = (text, text.encode("cp1252", errors="replace").decode("cp1252"))
        try:
            program.wait("the field holding %r" % text,
                         lambda s: dialog(s, title) and control(dialog(s, title), control_id)["text"] in shown_as,
                         guard=10)
            return
        except Failure:
            delay = 250
    raise Failure("the field %d of %r does not hold the typed %r: %r"
                  % (control_id, title, text, field_text(program, title, control_id)))


def field_text(program, title, control_id):
    return control(dialog(program.dump(), title), control_id)["text"]


def custom_programme_at(data, name):
    """The stored programme named so, in the first copy the file holds: 23 bytes, the standard
    code, the channel label, the frequency, the LO, the parameter word (bytes 11-12), the option
    byte and the name (from byte 14)."""
    at = data.find(name.encode() + b"\0")
    if at < 14:
        raise Failure("no programme %r in the saved file" % name)
    return data[at - 14:at + 9]


def step_refused_symbol_rate(program, path):
    """QAM chosen for the first programme, 9 MS/s typed, a click into Freq: the message, then the
    minimum in the field; OK and Ctrl+S store the minimum, never the refused 9."""
    title = "Modify Program"
    open_modify_program(program)
    choose_in_combo(program, title, MP_MODE, QAM_POSITION)
    type_into_field(program, title, MP_FREQUENCY, "474")
    type_into_field(program, title, MP_PARAMETER, "9")
    # Leaving the field for Freq with a click: the field Freq lost to the message box hears of it.
    program.click(control(dialog(program.dump(), title), MP_FREQUENCY)["rect"])
    answer_message(program, "the symbol-rate message", "The Symbol Rate value must be between", "OK",
                   "real_program_symbol_rate_refused.png")
    program.wait("the minimum in the symbol-rate field",
                 lambda s: dialog(s, title) and control(dialog(s, title), MP_PARAMETER)["text"] == "1")
    program.shot("real_program_symbol_rate_minimum.png")
    program.click(control(dialog(program.dump(), title), MP_OK)["rect"])
    program.wait("the dialog closing on OK", lambda s: no_message(s, "after OK") and not dialog(s, title) and s)
    with open(path, "rb") as f:
        before = f.read()
    program.focus_main()
    program.key("ctrl+s")
    deadline = time.monotonic() + GUARD
    while True:
        with open(path, "rb") as f:
            data = f.read()
        if data != before:
            break
        if time.monotonic() > deadline:
            raise Failure("Ctrl+S did not write %s" % path)
        time.sleep(POLL)
    program.wait("the program settling after the save", lambda s: not s["dialogs"] and s)
    record = custom_programme_at(data, "ONE")
    rate = struct.unpack_from("<H", record, 11)[0]
    if rate != 1000:
        raise Failure("the saved programme holds %d kS/s, not the minimum 1000 (record %s)" % (rate, record.hex(" ")))
    log("  saved: programme ONE in QAM at %d kS/s" % rate)


def step_reopened_symbol_rate(program):
    """The saved plan opened afresh shows the minimum for its first programme."""
    title = "Modify Program"
    open_modify_program(program)
    shown = field_text(program, title, MP_PARAMETER)
    program.shot("real_program_symbol_rate_reopened.png")
    program.key("Escape")
    program.wait("Escape cancelling the dialog", lambda s: not dialog(s, title))
    if shown != "1":
        raise Failure("the reopened programme shows a symbol rate of %r, not 1" % shown)
    log("  reopened: the symbol rate shows %r" % shown)


def scenario_refused_symbol_rate(binary, failures):
    """Scenario "a refused symbol rate is not saved": see step_refused_symbol_rate; the file then
    reopened in a fresh run."""
    work = tempfile.mkdtemp(prefix="kavlo-rate-")
    try:
        path = os.path.join(work, "rate_list.chn")
        shutil.copyfile(CHANNEL_PLAN, path)
        run_scenario(binary, failures, lambda program, state: (
            ("symbol rate refused", lambda: step_refused_symbol_rate(program, path)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=[path], prefix="symbol rate, ", profile=OFFLINE_PROFILE)
        run_scenario(binary, failures, lambda program, state: (
            ("reopened", lambda: step_reopened_symbol_rate(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=[path], prefix="symbol rate reopened, ", profile=OFFLINE_PROFILE)
    finally:
        shutil.rmtree(work, ignore_errors=True)


STD_PLAN_NEW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", "std_plan_new.chn")


def plan_list(rows):
    """The list of that many rows on the screen (a window behind a maximised one lies off it)."""
    return lambda s: next((v for v in s["views"] if v["rows"] == rows and min(v["rect"][:2]) >= 0), None)


def open_row_command(program, rows, key, title):
    """Selects the first row of the plan's list, opens the context menu and takes its command by
    its mnemonic key; answers the dialog it opened."""
    view = program.wait("the plan's list with %d rows" % rows, plan_list(rows))
    x, y, w, h = view["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
    program.xdo("click", "3")
    program.wait("the context menu after a right click", context_menu)
    program.key(key)
    return program.wait("the %s dialog" % title, lambda s: dialog(s, title))


def type_fields(program, title, fields):
    """Clicks each field of the dialog, selects its text and types the new one."""
    for control_id, text in fields:
        program.click(control(dialog(program.dump(), title), control_id)["rect"])
        program.key("ctrl+a")
        program.xdo("type", "--delay", "20", text)
        program.wait("%r in field %d" % (text, control_id),
                     lambda s: control(dialog(s, title), control_id)["text"] == text and s)


def ok_without_message(program, title, ok_id, picture):
    program.shot(picture)
    program.click(control(dialog(program.dump(), title), ok_id)["rect"])
    program.wait("the %s dialog closing without a message" % title,
                 lambda s: not dialog(no_message(s, "after OK in %s" % title), title) and s)


def save_document(program, path):
    """File > Save over the file the document came from; answers the bytes written."""
    before = os.stat(path).st_mtime_ns
    program.focus_main()
    choose_menu_item(program, "&File", "&Save\tCtrl+S")
    deadline = time.monotonic() + GUARD
    while os.stat(path).st_mtime_ns == before:
        if time.monotonic() > deadline:
            raise Failure("File > Save did not write %s" % path)
        time.sleep(POLL)
    program.wait("the program settling after Save", lambda s: not no_message(s, "after Save")["dialogs"] and s)
    with open(path, "rb") as f:
        return f.read()


def std_new_entry(name, carrier_hz, centre_hz, byte16=0x18, kind=1):
    """An entry of a new-format standard plan as the file stores it (15 bytes)."""
    return name.encode().ljust(4, b"\0") + b"\0" + struct.pack("<II", carrier_hz, centre_hz) + bytes([byte16, kind])


def edit_save_reopen(binary, failures, source, prefix, edit_steps, check_reopened, check_saved, profile=None):
    """Opens source from the command line, runs edit_steps(program), saves it with File > Save
    (check_saved(bytes) judges the file) and exits; then opens the saved file in a fresh run and
    runs check_reopened(program)."""
    work = tempfile.mkdtemp(prefix="kavlo-reopen-")
    saved = os.path.join(work, "saved.chn")

    def step_save(program):
        path = os.path.join(program.work, os.path.basename(source))
        data = save_document(program, path)
        check_saved(data)
        shutil.copyfile(path, saved)

    try:
        run_scenario(binary, failures, lambda program, state: tuple(edit_steps(program)) + (
            ("Save", lambda: step_save(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=[os.path.basename(source)], files=[source], prefix=prefix + ", ", profile=profile)
        if os.path.exists(saved):
            run_scenario(binary, failures, lambda program, state: (
                ("reopened", lambda: check_reopened(program)),
                ("File > Exit", lambda: step_exit(program, program.dump()))),
                args=["saved.chn"], files=[saved], prefix=prefix + " reopened, ", profile=profile)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def reopened_with_rows(rows, picture):
    """A check of a reopened plan: its list shows that many rows."""
    def check(program):
        view = program.wait("the reopened list with %d rows" % rows, plan_list(rows))
        program.shot(picture)
        log("  opened again: %d rows %r" % (view["rows"], texts(view)))
    return check


def scenario_custom_list_without_model(binary, failures):
    """The custom list of a file made without an instrument, opened at a fresh start (no meter, no
    remembered model): Add asks for the model with the Instrument Type dialog, and the model chosen
    gives the Add Program dialog its limits (474.25 MHz taken without a message); the next Add asks
    no more."""
    title_add = "Add Program"

    def step_add(program):
        view = program.wait("the plan's list", plan_list(CHANNEL_PLAN_ROWS))
        x, y, w, h = view["rect"]
        program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
        program.xdo("click", "3")
        program.wait("the context menu after a right click", context_menu)
        program.key("a")
        program.wait("the Instrument Type dialog", lambda s: dialog(no_message(s, "after Add"), "Instrument Type"))
        choose_in_combo(program, "Instrument Type", 1077, OFFLINE_MODEL - 1)
        program.shot("real_program_add_asks_model.png")
        program.click(control(dialog(program.dump(), "Instrument Type"), 1004)["rect"])
        program.wait("the Add Program dialog", lambda s: dialog(no_message(s, "after the model"), title_add))
        type_fields(program, title_add, ((1016, "474.25"),))
        ok_without_message(program, title_add, 1004, "real_program_add_with_model.png")
        program.wait("the list with %d rows after Add" % (CHANNEL_PLAN_ROWS + 1), plan_list(CHANNEL_PLAN_ROWS + 1))
        log("  Add asked for the model; 474.25 MHz taken")

    def step_add_again(program):
        view = program.wait("the plan's list", plan_list(CHANNEL_PLAN_ROWS + 1))
        x, y, w, h = view["rect"]
        program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
        program.xdo("click", "3")
        program.wait("the context menu after a right click", context_menu)
        program.key("a")
        state = program.wait("a dialog after the second Add", lambda s: s["dialogs"] and s)
        if dialog(state, "Instrument Type") or not dialog(state, title_add):
            raise Failure("the second Add showed %r" % [d["title"] for d in state["dialogs"]])
        program.key("Escape")
        program.wait("the dialog closing", lambda s: not s["dialogs"] and s)
        log("  the second Add went straight to its dialog")

    run_scenario(binary, failures, lambda program, state: (
        ("Add", lambda: step_add(program)),
        ("Add again", lambda: step_add_again(program)),
        ("File > Exit", lambda: step_exit_answering_no(program, "a changed list"))),
        args=[os.path.basename(CHANNEL_PLAN)], files=[CHANNEL_PLAN], prefix="custom list without model, ")


def scenario_std_plan_new_edit(binary, failures):
    """A new-format standard plan opened at a fresh start (no instrument, model 0): Modify and Add
    in dialog 237 reach the saved file, and the file opened again shows them."""
    title_modify, title_add = "Modify Channel", "Add Channel"
    # Sorted by carrier: M21 (475.5, its centre unchanged), E22, E23, E24 (495.25 / 498).
    expected = (std_new_entry("M21", 475500000, 474000000) + std_new_entry("E22", 479250000, 482000000)
                + std_new_entry("E23", 487250000, 490000000) + std_new_entry("E24", 495250000, 498000000))

    def step_modify(program):
        open_row_command(program, 3, "m", title_modify)
        type_fields(program, title_modify, ((1034, "M21"), (1035, "475.5")))
        ok_without_message(program, title_modify, 3, "real_program_std_new_modify.png")
        log("  Modify: row 1 became M21 at 475.5 MHz")

    def step_add(program):
        open_row_command(program, 3, "a", title_add)
        type_fields(program, title_add, ((1034, "E24"), (1035, "495.25"), (1038, "498")))
        ok_without_message(program, title_add, 3, "real_program_std_new_add.png")
        program.wait("the list with 4 rows after Add", plan_list(4))
        log("  Add: E24 at 495.25 MHz, centre 498")

    def check_saved(data):
        if expected not in data:
            raise Failure("the saved file does not hold the four edited entries: %s" % data.hex(" "))
        log("  File > Save wrote %d bytes holding the edited entries" % len(data))

    def check_reopened(program):
        program.wait("the reopened plan's list with 4 rows", plan_list(4))
        dlg = open_row_command(program, 4, "m", title_modify)
        shown = (control(dlg, 1034)["text"], control(dlg, 1035)["text"], control(dlg, 1038)["text"])
        program.shot("real_program_std_new_reopened.png")
        program.click(control(dlg, 2)["rect"])
        program.wait("the dialog closing", lambda s: not dialog(s, title_modify) and s)
        if shown[0] != "M21" or float(shown[1]) != 475.5 or float(shown[2]) != 474.0:
            raise Failure("opened again, row 1 shows %r" % (shown,))
        log("  opened again: 4 rows, row 1 %r" % (shown,))

    edit_save_reopen(binary, failures, STD_PLAN_NEW, "new-format plan",
                     lambda program: (("Modify", lambda: step_modify(program)), ("Add", lambda: step_add(program))),
                     check_reopened, check_saved)


def scenario_custom_list_offline(binary, failures):
    """The custom list of a file made without an instrument (no model, no limits), opened while
    the remembered model's meter is not connected: Modify and Add take that model's limits, and
    the saved file opened again holds the edits."""
    title_modify, title_add = "Modify Program", "Add Program"
    profile = OFFLINE_PROFILE

    def step_modify(program):
        open_row_command(program, CHANNEL_PLAN_ROWS, "m", title_modify)
        type_fields(program, title_modify, ((1016, "474"),))
        ok_without_message(program, title_modify, 1004, "real_program_custom_offline_modify.png")
        log("  Modify: programme 1 at 474 MHz")

    def step_add(program):
        open_row_command(program, CHANNEL_PLAN_ROWS, "a", title_add)
        type_fields(program, title_add, ((1016, "482"), (1040, "ADDED")))
        ok_without_message(program, title_add, 1004, "real_program_custom_offline_add.png")
        program.wait("the list with %d rows after Add" % (CHANNEL_PLAN_ROWS + 1), plan_list(CHANNEL_PLAN_ROWS + 1))
        log("  Add: ADDED at 482 MHz")

    def check_saved(data):
        # Frequencies in 1/10000 MHz, little-endian, after the code and the channel label.
        for mhz, name in ((474, b"ONE"), (482, b"ADDED")):
            if b"\x00" + struct.pack("<I", mhz * 10000) not in data or name not in data:
                raise Failure("the saved file lacks %s at %d MHz: %s" % (name, mhz, data.hex(" ")))
        log("  File > Save wrote %d bytes with ONE at 474 MHz and ADDED at 482 MHz" % len(data))

    edit_save_reopen(binary, failures, CHANNEL_PLAN, "custom list offline",
                     lambda program: (("Modify", lambda: step_modify(program)), ("Add", lambda: step_add(program))),
                     reopened_with_rows(CHANNEL_PLAN_ROWS + 1, "real_program_custom_offline_reopened.png"), check_saved,
                     profile=profile)


def file_dialog(state):
    """The program's save dialog: Qt's file dialog, known by its file-type list."""
    return next((d for d in state["dialogs"] if any("Text Files (*.txt)" in c["items"] for c in d["combos"])), None)


def choose_menu_item(program, title, text):
    entry = next(e for e in program.dump()["menubar"] if e["text"] == title)
    program.click(entry["rect"])
    menu = program.wait("the %s menu opening" % title, lambda s: open_menu(s, title))
    program.click(menu_item(menu, text)["rect"])


def menu_item_enabled(program, title, text):
    """Whether the menu's item is enabled; the menu is closed again."""
    entry = next(e for e in program.dump()["menubar"] if e["text"] == title)
    program.click(entry["rect"])
    menu = program.wait("the %s menu opening" % title, lambda s: open_menu(s, title))
    # An item the menu does not hold cannot be chosen either.
    enabled = any(i["text"] == text and i["enabled"] for i in menu["items"])
    close_menus(program)
    return enabled


def file_dialog_offering(file_type):
    """Qt's file dialog known by (a part of) one of its file types."""
    return lambda state: next((d for d in state["dialogs"]
                               if any(file_type in item for c in d["combos"] for item in c["items"])), None)


def replace_question(state):
    """The question Qt's save dialog asks before it names a file that exists."""
    box = message_box(state)
    return box if box and "already exists" in box["text"] and "replace" in box["text"] else None


def answer_yes_by_key(program, box):
    """Alt+Y into the message box once it has the keyboard (Xvfb runs no window manager: the box
    is given the focus when the program has not given it)."""
    def active(state):
        return any(w["class"] == "QMessageBox" and w["active"] for w in state["windows"])
    if not active(program.dump()):
        for window in search_windows(program.display, "--onlyvisible", "--name", "^%s$" % re.escape(box["title"])):
            program.xdo("windowfocus", window)
            if active(program.dump()):
                break
    program.wait("the message box %r taking the keyboard" % box["text"], active)
    program.key("alt+y")
    program.wait("the message %r closing" % box["text"],
                 lambda s: not any(d.get("text") == box["text"] for d in s["dialogs"]) and s)
    log("  message %r answered Yes by Alt+Y" % box["text"])


def type_into_file_dialog(program, found, path, delay=20, replace=False):
    """Types path into the shown file dialog's name field and presses Return; waits for it to close
    (delay: milliseconds between keys, longer for characters the keyboard map lacks, which xdotool
    maps in one by one). With replace, the dialog's question whether to replace a file that exists
    is answered Yes by its key, and its text is answered; without, that question is a failure.
    The dialog may still be settling when it is first seen, and the field's completer may pop up
    over it: the keys go in only once the name field has the focus, and Return only once the field
    shows the whole name."""
    program.wait("the file dialog", found)
    # A caller may know the dialog by the name it proposes, which the typing replaces: from then on
    # it is also the dialog whose name field shows the path typed.
    typed = lambda s: next((d for d in s["dialogs"] if any(f["visible"] and f["text"] == path
                                                            for f in d["fields"])), None)
    shown = lambda s: found(s) or typed(s)

    def name_field(state):
        return next((f for f in (shown(state) or {}).get("fields", []) if f["visible"] and f["enabled"]), None)

    def shows_path(state):
        return any(f["visible"] and f["text"] == path for f in (shown(state) or {}).get("fields", []))

    def focused(state):
        field = name_field(state)
        if field and not field["focus"]:
            program.click(field["rect"])
        return field and field["focus"]

    def type_name():
        if not shown(program.wait("the file dialog's name field taking the focus",
                                  lambda s: (not shown(s) or focused(s)) and s)):
            return
        def typed_or_spoilt(state):
            # A key the X server's map lacks is mapped in for it; on a loaded machine it can be
            # lost, and the field then holds something that is no beginning of the path.
            field = name_field(state)
            return (shows_path(state) or (field and not path.startswith(field["text"]))) and state

        for _ in range(5):
            program.key("ctrl+a")
            program.xdo("type", "--delay", str(delay), path)
            # (The field may show no focus while the completer's popup is up.)
            if shows_path(program.wait("the name typed into the file dialog", typed_or_spoilt)):
                return
            log("  the name field took %r: typed again" % (name_field(program.dump()) or {}).get("text"))
        raise Failure("the file dialog's name field never took %r" % path)
    type_name()
    # The name field's completer lists the folder once it has read it, possibly after the typing:
    # its popup would take the Return. Escape closes only the popup; Return goes in with none shown.
    # A Return the popup took anyway (it opened as the key went in) leaves the dialog open with
    # the popup gone: it is pressed again, never while the dialog is closing.
    deadline = time.monotonic() + GUARD
    asked = None
    while True:
        state = program.wait("the file dialog or its completer", lambda s: s)
        if not shown(state):
            return asked
        question = replace_question(state)
        if question:
            if not replace:
                raise Failure("the file dialog asks %r" % question["text"])
            asked = question["text"]
            answer_yes_by_key(program, question)
            continue
        if time.monotonic() > deadline:
            raise Failure("the file dialog did not close on Return (popup %r, name field %r)"
                          % (state.get("popup"), (name_field(state) or {}).get("text")))
        if state.get("popup"):
            program.key("Escape")
            program.wait("the completer's popup closing", lambda s: not s.get("popup") and s)
            continue
        # On a busy machine the dialog has been seen to put another name into the field (a file
        # it selected in its list while the field was without focus): the path goes in again.
        if not shows_path(state):
            type_name()
            continue
        program.key("Return")
        try:
            program.wait("the file dialog closing, a popup taking the key or a question",
                         lambda s: (not shown(s) or s.get("popup") or replace_question(s)) and s,
                         guard=FILE_DIALOG_SETTLE)
        except Failure:
            pass  # still open with no popup: the Return was taken by one that came and went


def wait_for_written(program, path):
    """The file is there and the program shows no dialog (its progress window closed)."""
    deadline = time.monotonic() + GUARD
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise Failure("no %s (dialogs: %r)" % (path, [d["title"] for d in program.dump()["dialogs"]]))
        time.sleep(POLL)
    program.wait("the program settling after writing %s" % os.path.basename(path), lambda s: not s["dialogs"] and s)
    with open(path, "rb") as f:
        return f.read()


def choose_file_type(program, found, file_type):
    """Picks file_type in the shown file dialog's type list, with the mouse and the keys."""
    dlg = program.wait("the file dialog", found)
    types = next(c for c in dlg["combos"] if file_type in c["items"])
    wanted = types["items"].index(file_type)
    if types["current"] == wanted:
        return
    program.click(types["rect"])
    program.wait("the file-type list dropping down", lambda s: (found(s) or {}) and next(
        (c for c in found(s)["combos"] if c["rect"] == types["rect"] and c["list"]), None))
    program.key("Down" if wanted > types["current"] else "Up")
    for _ in range(abs(wanted - types["current"]) - 1):
        program.key("Down" if wanted > types["current"] else "Up")
    program.key("Return")
    program.wait("%s chosen" % file_type, lambda s: (found(s) or {}) and next(
        (c for c in found(s)["combos"] if c["rect"] == types["rect"] and c["current"] == wanted and not c["list"]),
        None))


def step_export_text(program, folder):
    """File > Export, the Text filter picked in the save dialog and a name typed: the plan goes out
    as TAB-separated CR LF text that Python's csv reads row by row."""
    view = program.wait("the channel plan's list", lambda s: next((v for v in s["views"] if v["rows"]), None))
    x, y, w, h = view["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
    choose_menu_item(program, "&File", "&Export")
    dlg = program.wait("the save dialog of File > Export", file_dialog)
    types = next(c for c in dlg["combos"] if "Text Files (*.txt)" in c["items"])
    log("  save dialog %r, file types %r, chosen %r" % (dlg["title"], types["items"], types["text"]))
    if types["items"][0] != "Excel Files (*.xlsx)" or types["current"] != 0:
        raise Failure("the dialog should open on the Excel filter first: %r" % types)
    choose_file_type(program, file_dialog, "Text Files (*.txt)")
    target = os.path.join(folder, "exported_plan")
    type_into_file_dialog(program, file_dialog, target)
    written = target + ".txt"
    data = wait_for_written(program, written)
    if b"\n" in data.replace(b"\r\n", b""):
        raise Failure("a line of the export does not end in CR LF")
    lines = data.split(b"\r\n")
    if lines[-1] != b"":
        raise Failure("the export does not end with CR LF")
    rows = [line for line in lines[:-1] if line.endswith(b"\t")]
    if len(rows) < CHANNEL_PLAN_ROWS + 1:
        raise Failure("expected a title line and %d rows ending in TAB, got %r" % (CHANNEL_PLAN_ROWS, lines))
    import csv
    import io
    grid = list(csv.reader(io.StringIO(data.decode("cp1252"), newline=""), dialect="excel-tab"))
    widths = {len(row) for row in grid[-CHANNEL_PLAN_ROWS - 1:]}
    if len(widths) != 1:
        raise Failure("the title line and the rows have different cell counts: %r" % grid)
    log("  %s: %d bytes, %d lines; title line %r" % (os.path.basename(written), len(data), len(lines) - 1,
                                                     grid[-CHANNEL_PLAN_ROWS - 1]))


def step_print_preview(program):
    """File > Print Preview opens Qt's print preview over the plan; Escape closes it and the plan stays."""
    choose_menu_item(program, "&File", "Print Pre&view")
    preview = program.wait("the print preview window",
                           lambda s: next((w for w in s["windows"] if w["class"] == "QPrintPreviewDialog"), None))
    log("  print preview %r at %s" % (preview["title"], preview["rect"]))
    program.shot("real_program_print_preview.png")
    program.key("Escape")
    program.wait("the print preview closing",
                 lambda s: not any(w["class"] == "QPrintPreviewDialog" for w in s["windows"]) and s)
    state = program.dump()
    if not any(v["rows"] == CHANNEL_PLAN_ROWS for v in state["views"]):
        raise Failure("the list changed or went away after the preview: %r" % state["views"])
    log("  Escape closed the preview; the list still shows %d rows" % CHANNEL_PLAN_ROWS)


def scenario_plan_export_and_preview(binary, failures):
    folder = tempfile.mkdtemp(prefix="kavlo-export-")
    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Export as text", lambda: step_export_text(program, folder)),
            ("Print Preview", lambda: step_print_preview(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=[os.path.basename(CHANNEL_PLAN)], files=[CHANNEL_PLAN], prefix="plan export, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def step_printing_unloadable(program, item, library, reason):
    """File > item says once that the printing library cannot be loaded, naming the file and the
    loader's reason; OK closes it, nothing else opens and the plan stays."""
    choose_menu_item(program, "&File", item)
    expected = "KAVLO cannot load a library that this command needs:\n%s: %s" % (library, reason)
    answer_message(program, "the printing library's failure", expected, "OK",
                   picture="real_program_no_printing.png")
    state = program.dump()
    printing = ("QPrintPreviewDialog", "QPrintDialog", "QPageSetupDialog")
    if state["dialogs"] or any(w["class"] in printing for w in state["windows"]):
        raise Failure("after the message: %r %r" % (state["dialogs"], [w["class"] for w in state["windows"]]))
    if not any(v["rows"] == CHANNEL_PLAN_ROWS for v in state["views"]):
        raise Failure("the plan's list changed or went away: %r" % state["views"])
    log("  %s said the library cannot be loaded; the plan stays" % item.replace("&", "").split("\t")[0])


def loaded_library_file(soname):
    """The file of a system library, as the loader finds it for this process."""
    ctypes.CDLL(soname)
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path) == soname or os.path.basename(path).startswith(soname + "."):
                return os.path.realpath(path)
    raise Failure("%s is loaded from no file" % soname)


def scenario_printing_without_its_library(binary, failures):
    # What stands in the library's place, and the loader's reason for each.
    kinds = (("an empty file", None, "file too short"),
             ("another library", "libz.so.1", "undefined symbol: _ZN8QPrinterC1ENS_11PrinterModeE"))
    for kind, source, reason in kinds:
        folder = tempfile.mkdtemp(prefix="kavlo-no-printing-")
        library = os.path.join(folder, "libQt6PrintSupport.so.6")
        if source:
            shutil.copyfile(loaded_library_file(source), library)
        else:
            open(library, "wb").close()
        try:
            run_scenario(binary, failures, lambda program, state: tuple(
                ("File > %s with %s for the printing library" % (item.replace("&", "").split("\t")[0], kind),
                 lambda item=item: step_printing_unloadable(program, item, library, reason))
                for item in ("Print Pre&view", "&Print...\tCtrl+P", "P&rint Setup...")) + (
                ("File > Exit", lambda: step_exit(program, program.dump())),),
                args=[os.path.basename(CHANNEL_PLAN)], files=[CHANNEL_PLAN],
                prefix="printing with %s for its library, " % kind, environment={"LD_LIBRARY_PATH": folder})
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def export_plan_as_text(program, target):
    """A row of the plan clicked, File > Export, the Text type and target typed (Return)."""
    view = program.wait("the channel plan's list", lambda s: next((v for v in s["views"] if v["rows"]), None))
    x, y, w, h = view["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
    choose_menu_item(program, "&File", "&Export")
    choose_file_type(program, file_dialog, "Text Files (*.txt)")
    type_into_file_dialog(program, file_dialog, target)


def step_export_onto_a_pipe(program, folder):
    """The text export named onto a FIFO: one message names the file; the FIFO stays, nothing else
    appears in the folder, the program goes on."""
    pipe = os.path.join(folder, "pipe.txt")
    os.mkfifo(pipe)
    before = sorted(os.listdir(folder))
    export_plan_as_text(program, os.path.join(folder, "pipe"))
    box = program.wait("the export's failure", message_box)
    expected = "Error during file export function!\n"
    if not box["text"].startswith(expected) or pipe not in box["text"]:
        raise Failure("the message says %r, not %r and the file's name" % (box["text"], expected))
    answer_message(program, "the export's failure", expected, "OK", picture="real_program_export_pipe.png")
    if message_boxes(program.dump()):
        raise Failure("a second message after the failure: %r" % message_boxes(program.dump()))
    if not stat.S_ISFIFO(os.lstat(pipe).st_mode) or sorted(os.listdir(folder)) != before:
        raise Failure("the folder holds %r after the failed export" % os.listdir(folder))
    log("  one message %r; the FIFO is still a FIFO" % box["text"])


def step_export_through_a_link(program, folder):
    """The text export named onto a link to a file in another folder: the replace question, Yes;
    the link is still a link and its target holds the plan as Python's csv reads it."""
    real = os.path.join(folder, "real")
    os.mkdir(real)
    target = os.path.join(real, "book.txt")
    with open(target, "wb") as f:
        f.write(b"old\r\n")
    link = os.path.join(folder, "linked.txt")
    os.symlink(target, link)
    export_plan_as_text(program, os.path.join(folder, "linked"))
    asked = "The selected file already exist. Do you want to overwrite it?"
    answer_message(program, "the question before the linked file is replaced", asked, "Yes")
    data = wait_for_written_change(program, target, b"old\r\n")
    if not os.path.islink(link) or os.readlink(link) != target:
        raise Failure("linked.txt is no longer the link to %s" % target)
    import csv
    import io
    grid = list(csv.reader(io.StringIO(data.decode("cp1252"), newline=""), dialect="excel-tab"))
    if len(grid) < CHANNEL_PLAN_ROWS + 1 or sorted(os.listdir(real)) != ["book.txt"]:
        raise Failure("the link's target holds %d rows; its folder %r" % (len(grid), os.listdir(real)))
    log("  asked %r; the link stays a link; its target holds %d lines" % (asked, len(grid)))


def wait_for_written_change(program, path, old):
    """The file's bytes are no longer old and the program shows no dialog."""
    deadline = time.monotonic() + GUARD
    while True:
        with open(path, "rb") as f:
            data = f.read()
        if data != old:
            break
        if time.monotonic() > deadline:
            raise Failure("%s still holds its old bytes" % path)
        time.sleep(POLL)
    program.wait("the program settling after writing %s" % os.path.basename(path), lambda s: not s["dialogs"] and s)
    with open(path, "rb") as f:
        return f.read()


def step_settings_through_a_link(program, kept):
    """The settings file made a link to a file kept in another folder (as dotfiles are kept), with
    a key of the user's own in it; File > Exit writes the settings: the link stays a link, the kept
    file holds the program's settings and the user's key."""
    settings = os.path.join(program.work, "home", ".config", "KAVLO", "KAVLO Applications.ini")
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    os.makedirs(os.path.dirname(kept), exist_ok=True)
    mine = "[Mine]\r\nKept=yes\r\n"
    if os.path.exists(settings):
        with open(settings, "rb") as f:
            mine = f.read().decode("cp1252") + "\r\n" + mine
        os.remove(settings)
    with open(kept, "w", newline="") as f:
        f.write(mine)
    os.symlink(kept, settings)
    before = os.stat(kept).st_mtime_ns, mine
    step_exit(program, program.dump())
    with open(kept, "rb") as f:
        after = f.read().decode("cp1252")
    if not os.path.islink(settings) or os.readlink(settings) != kept:
        raise Failure("the settings file is no longer the link to %s" % kept)
    if "Kept=yes" not in after or after == before[1]:
        raise Failure("the kept settings file holds %r" % after)
    log("  the settings link stays a link; the kept file holds the user's key and %d more bytes"
        % (len(after) - len(before[1])))


def scenario_writes_through_links_and_pipes(binary, failures):
    """Scenario "writes onto a pipe and through links": a channel plan exported as text onto a
    FIFO (one message naming it), then onto a link to a file in another folder (asked, the target
    written, the link kept); the settings file a link to a kept file: File > Exit writes through it."""
    folder = tempfile.mkdtemp(prefix="kavlo-links-")
    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Export onto a FIFO", lambda: step_export_onto_a_pipe(program, folder)),
            ("Export through a link", lambda: step_export_through_a_link(program, folder)),
            ("File > Exit through a settings link", lambda: step_settings_through_a_link(
                program, os.path.join(folder, "dotfiles", "kavlo.ini")))),
            args=[os.path.basename(CHANNEL_PLAN)], files=[CHANNEL_PLAN], prefix="links and pipes, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


DOCUMENTS_NAMED = "Документы"  # the XDG documents folder named in the user's language
PLAN_NAMED = "Ж.chn"


def scenario_documents_folder_named_in_russian(binary, failures):
    """A documents folder named Документы: a plan saved there as Ж.chn with File > Save As (the
    name typed), the window titled with it and the recent-file list holding it as the system
    spells it; in a fresh run File > Open starts in that folder and opens Ж.chn again."""
    kept = tempfile.mkdtemp(prefix="kavlo-documents-")
    saved = os.path.join(kept, "saved.chn")
    found = file_dialog_offering("(*.chn)")

    def title_naming(name):
        return lambda s: next((w for w in s["windows"] if name in w["title"]), None)

    def step_save_as(program):
        target = os.path.join(program.work, DOCUMENTS_NAMED, PLAN_NAMED)
        choose_menu_item(program, "&File", "Save &As...")
        # The dialog starts in the plan's folder, which holds the documents folder.
        type_into_file_dialog(program, found, os.path.join(DOCUMENTS_NAMED, PLAN_NAMED), delay=250)
        data = wait_for_written(program, target)
        window = program.wait("a window titled with %s" % PLAN_NAMED, title_naming(PLAN_NAMED))
        program.shot("real_program_documents_named_saved.png")
        with open(os.path.join(program.work, CHANNEL_PLAN_NAME), "rb") as f:
            if len(data) < len(f.read()) // 2:
                raise Failure("%s holds only %d bytes" % (target, len(data)))
        shutil.copyfile(target, saved)
        log("  %s: %d bytes; window %r" % (target, len(data), window["title"]))

    def step_exit_remembering(program):
        step_exit(program, program.dump())
        ini = os.path.join(program.work, "home", ".config", "KAVLO", "KAVLO Applications.ini")
        with open(ini, encoding="utf-8") as f:
            text = f.read()
        wanted = "File1=" + os.path.join(program.work, DOCUMENTS_NAMED, PLAN_NAMED)
        if wanted not in text:
            raise Failure("the recent-file list does not hold %r: %r" % (wanted, text))
        log("  the profile's recent-file list holds %r" % wanted)

    def step_open_again(program):
        choose_menu_item(program, "&File", "&Open...\tCtrl+O")
        type_into_file_dialog(program, found, PLAN_NAMED, delay=250)
        program.wait("the reopened plan's list with %d rows" % CHANNEL_PLAN_ROWS, plan_list(CHANNEL_PLAN_ROWS))
        window = program.wait("a window titled with %s" % PLAN_NAMED, title_naming(PLAN_NAMED))
        program.shot("real_program_documents_named_reopened.png")
        log("  File > Open, %s typed in the folder it starts in: %d rows, window %r"
            % (PLAN_NAMED, CHANNEL_PLAN_ROWS, window["title"]))

    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Save As " + PLAN_NAMED, lambda: step_save_as(program)),
            ("File > Exit", lambda: step_exit_remembering(program))),
            args=[CHANNEL_PLAN_NAME], files=[CHANNEL_PLAN], prefix="documents folder named, ",
            documents=DOCUMENTS_NAMED)
        if os.path.exists(saved):
            run_scenario(binary, failures, lambda program, state: (
                ("File > Open " + PLAN_NAMED, lambda: step_open_again(program)),
                ("File > Exit", lambda: step_exit(program, program.dump()))),
                prefix="documents folder named, reopened, ", documents=DOCUMENTS_NAMED,
                documents_files=[(saved, PLAN_NAMED)])
    finally:
        shutil.rmtree(kept, ignore_errors=True)


SIM_MODEL = 11            # a KELVO2 on the serial line: Get Screen sends its 2048-byte screen
# The USB-serial bridge (idVendor, idProduct) the program finds each model kavlo_sim_meter
# serves by, as the program's own table of bridges gives it; a model missing here is found on a
# plain serial port. scripts/try-meter takes its bridges from here too.
BRIDGES = {
    37: ("1221", "2016"),
    39: ("0483", "9904"),
    46: ("0483", "9910"),
    48: ("0483", "9914"),
    51: ("0483", "9916"),
}
SIM_PORT_FOLDER = "pts!"  # the kernel's way of writing /dev/pts/N as a tty class entry


def private_sysfs_prefix(tty_class):
    """The command that runs the program in a mount namespace of its own (as an unprivileged
    user) where tty_class stands in for /sys/class/tty: the program lists its serial ports from
    there, and a pseudo-terminal is never listed on the real one. None, with the reason, when the
    system allows no such namespace."""
    unshare = shutil.which("unshare")
    if not unshare:
        return None, "unshare (util-linux) is missing"
    refusal = namespace_refusal(unshare)
    if refusal:
        return None, refusal
    return [unshare, "-rm", "sh", "-c", 'mount --bind "$0" /sys/class/tty && exec "$@"', tty_class], None


@functools.lru_cache(maxsize=None)
def namespace_refusal(unshare):
    """Why the system allows no unprivileged mount namespace in which a folder stands in for
    /sys/class/tty, or None: asked at the first meter, as the answer holds for the whole run."""
    folder = tempfile.mkdtemp(prefix="kavlo-tty-")
    try:
        probe = subprocess.run([unshare, "-rm", "sh", "-c", 'mount --bind "$0" /sys/class/tty', folder],
                               capture_output=True, text=True, timeout=GUARD)
    finally:
        os.rmdir(folder)
    if probe.returncode != 0:
        return "no unprivileged mount namespace here: " + (probe.stderr.strip() or "status %d" % probe.returncode)
    return None


class MeterRun:
    """A simulated meter beside the program: its port, the command prefix and settings profile
    that run the program where the stand-in for /sys/class/tty lists that port, a scratch folder;
    once the meter ended, report: what it said it holds, its lines by first word."""
    port = command_prefix = profile = folder = process = relay = None
    report = report_text = None

    def received(self):
        """How many bytes the meter has read so far (the kernel's count of its reads), None where
        the system keeps none."""
        try:
            with open("/proc/%d/io" % self.process.pid) as f:
                return next((int(line.split()[1]) for line in f if line.startswith("rchar:")), None)
        except (OSError, ValueError):
            return None


class RelayRun:
    """A relay peer between the program and a simulated meter: its process and port; once it
    ended, report_text: its report."""
    port = process = report_text = None


# The relay peer's faults: the meter's ACKs turned into NAKs, its bytes dropped, the line closed,
# one answer of the meter sent twice; "none" copies faithfully (a measurement's line).
RELAY_FAULTS = ("nak", "silence", "dropped", "duplicate", "late", "none")
RELAY_PACED = "paced"  # the relay's option that gives the meter's bytes their wire time
ACK, NAK = 0x06, 0x15


def relay_unit(prefix, length=None):
    """A unit of the program's bytes the relay looks for, as its command line takes it: the bytes
    it begins with and its length (None: any)."""
    return "%s/%s" % (prefix.hex(), length if length is not None else "*")


def relay_flip(prefix, offset):
    """A flip the relay peer makes on the program's bytes, as its command line takes it: bit 0 of
    the byte at offset of the first unit that begins with prefix."""
    return "flip:%s/%d" % (prefix.hex(), offset)


def relay_line_follows(program_side, meter_side):
    """The meter's side of the relay takes the rate and byte framing the program set on its side,
    as the two ends of one cable run at one rate: the meter then times what comes at the rate it
    was sent at."""
    if program_side is None or meter_side is None:
        return
    wanted, held = termios.tcgetattr(program_side), termios.tcgetattr(meter_side)
    framing = termios.CSIZE | termios.PARENB | termios.CSTOPB
    changed = list(held)
    changed[2] = (held[2] & ~framing) | (wanted[2] & framing)
    changed[4], changed[5] = wanted[4], wanted[5]
    if changed != held:
        termios.tcsetattr(meter_side, termios.TCSANOW, changed)


BAUDS = {getattr(termios, "B%d" % rate): rate for rate in (
    50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)}


def line_setting(fd):
    """The rate and the bits a byte takes on the wire (start, data, parity, stops) that the
    terminal fd is set to."""
    attributes = termios.tcgetattr(fd)
    data = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[attributes[2] & termios.CSIZE]
    bits = 1 + data + (1 if attributes[2] & termios.PARENB else 0) + (2 if attributes[2] & termios.CSTOPB else 1)
    return BAUDS.get(attributes[4], 0), bits


def relay_main(args):
    """The relay peer, a process between the program and a simulated meter:
    real_program_test.py --relay METER_PORT FAULT UNIT... [flip:PREFIX/OFFSET] [paced]
    It opens a pseudo-terminal of its own, writes its device path as one line, and copies bytes
    both ways between it and the meter's terminal (both raw, no pause; the meter's at the rate the
    program set on its own) until its input closes.
    The program's bytes between two of the meter's answers form a unit; the units given
    (relay_unit) are looked for one after the other, and from the meter's answer to the last one on
    the fault applies: its ACKs become NAKs ("nak"), its bytes are dropped ("silence"), the relay
    closes its terminal as a pulled cable goes ("dropped"), or that one answer goes to the program
    twice ("duplicate"), or once more MS milliseconds after it ("late:MS"). A flip (relay_flip) changes one bit of the program's bytes on their way to
    the meter, as a noisy line does. At the end it writes on its error output "relay written N"
    (the bytes the program wrote), "relay unit N HEX" (the last unit looked for, ending at the
    program's byte N, after which the fault began), "relay fault FAULT", "relay changed N" (the
    meter's bytes turned, dropped or doubled) and "relay flipped N" (the program's byte N, from 1).
    It also counts what came: "relay read N" (the meter's bytes) and "relay line BAUD BITS
    TO_METER TO_PROGRAM" for each setting of the program's side the bytes met (its rate and the
    bits a byte takes on the wire).
    With "paced" (a measurement's line, with the fault "none" and no units) the meter's bytes reach
    the program only after their wire time at the program's setting, one after the other; the
    program's go on at once, and the meter answers no sooner than they could have come
    (kavlo_sim_meter holds its answers so). It then also writes "relay late MS": how much later
    than on an ideal line (the meter answering as a write's last byte is in, the relay taking no
    time) the first answer to each write of the program reached it, summed: the meter's and the
    relay's own share, but for the relay's wake-up on the program's bytes, which counts against
    the program; and "relay pause AT MS" for each pause over 50 ms before a write of the program,
    since its last write or the last answer (AT: ms from its first byte)."""
    meter_port, fault, wanted, flip, paced = args[0], args[1], [], None, False
    fault, _, late_ms = fault.partition(":")
    if fault not in RELAY_FAULTS or (fault == "late") != bool(late_ms):
        raise SystemExit("relay: no fault %r" % fault)
    for spec in args[2:]:
        if spec == RELAY_PACED:
            paced = True
            continue
        if spec.startswith("flip:"):
            prefix, _, offset = spec[len("flip:"):].partition("/")
            flip = (bytes.fromhex(prefix), int(offset))
            continue
        prefix, _, length = spec.partition("/")
        wanted.append((bytes.fromhex(prefix), None if length == "*" else int(length)))
    program, keeper = os.openpty()
    # The keeper holds the terminal open while the program has closed its port: the relay's end
    # then never reads a hang-up that no cable caused.
    tty.setraw(keeper)
    meter = os.open(meter_port, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(meter)
    os.set_blocking(program, False)
    os.set_blocking(meter, False)
    print(os.ttyname(keeper), flush=True)
    control = sys.stdin.fileno()
    to_meter, to_program = bytearray(), bytearray()
    unit, found, written, changed = bytearray(), 0, 0, 0
    fault_from, last_unit, flipped, duplicated = None, None, None, False
    copy_due, copy = None, b""  # the late copy of an answer and when it goes
    crossed, read = {}, 0  # {(baud, bits): [to the meter, to the program]}, the meter's bytes
    # The paced line: the meter's bytes waiting for their time, [(due, bytes, due on an ideal line
    # or None)]; when each direction's wire is free (the meter's also on the ideal line); the
    # meter's and the relay's share so far; whether an answer is awaited; the program's pauses.
    timed, in_free, out_free, ideal_free, late, awaited = [], 0.0, 0.0, 0.0, 0.0, False
    first_at, last_at, pauses = None, None, []
    while True:
        now = time.monotonic()
        if copy_due is not None and now >= copy_due and program is not None:
            to_program += copy
            copy_due = None
        while timed and now >= timed[0][0]:
            _, data, ideal = timed.pop(0)
            if program is not None:
                to_program += data
            if ideal is not None:
                late += now - ideal
            last_at = now
        readers = [control] + [fd for fd in (program, meter) if fd is not None]
        writers = [fd for fd, pending in ((meter, to_meter), (program, to_program)) if fd is not None and pending]
        dues = [due for due in (copy_due, timed[0][0] if timed else None) if due is not None]
        wait = max(0.0, min(dues) - time.monotonic()) if dues else None
        readable, writable, _ = select.select(readers, writers, [], wait)
        if control in readable and not os.read(control, 256):
            break
        if program in readable:
            data = bytearray(os.read(program, 4096))
            at_read = time.monotonic()
            baud, bits = line_setting(keeper)
            crossed.setdefault((baud, bits), [0, 0])[0] += len(data)
            if paced and baud:
                first_at = at_read if first_at is None else first_at
                if last_at is not None and at_read - last_at > 0.05:
                    pauses.append((1000 * (last_at - first_at), 1000 * (at_read - last_at)))
                last_at = at_read
                in_free = max(at_read, in_free) + len(data) * bits / baud
                awaited = True
            at = len(unit)
            unit += data
            if flip and flipped is None and unit.startswith(flip[0]) and at <= flip[1] < len(unit):
                data[flip[1] - at] ^= 0x01
                flipped = written + flip[1] - at + 1
            written += len(data)
            to_meter += data
            relay_line_follows(keeper if program is not None else None, meter)
        if meter in readable:
            try:
                data = os.read(meter, 4096)
            except OSError:
                data = b""
            if not data:
                # The meter ended: nothing more comes from it.
                os.close(meter)
                meter = None
                to_meter.clear()
                data = b""
            if data:
                read += len(data)
                baud, bits = line_setting(keeper) if program is not None else (0, 10)
                crossed.setdefault((baud, bits), [0, 0])[1] += len(data)
            if data and unit and fault_from is None and found < len(wanted):
                prefix, length = wanted[found]
                if unit.startswith(prefix) and (length is None or len(unit) == length):
                    found += 1
                    if found == len(wanted):
                        fault_from, last_unit = written, bytes(unit)
                unit = bytearray()
            if data and fault_from is not None and fault in ("duplicate", "late"):
                if not duplicated:
                    changed += len(data)
                    if fault == "late":
                        copy_due, copy = time.monotonic() + int(late_ms) / 1000, bytes(data)
                    else:
                        data = data + data
                    duplicated = True
            elif data and fault_from is not None:
                if fault == "nak":
                    changed += data.count(ACK)
                    data = data.replace(bytes([ACK]), bytes([NAK]))
                else:
                    changed += len(data)
                    data = b""
                if fault == "dropped" and program is not None:
                    os.close(program)
                    os.close(keeper)
                    program = None
                    to_program.clear()
            if data and paced and baud:
                # On the wire after what the meter sent before, each byte its time at the
                # program's setting; the first answer to a write measured against the ideal line.
                wire = len(data) * bits / baud
                out_free = max(time.monotonic(), out_free) + wire
                ideal = None
                if awaited:
                    ideal = ideal_free = max(in_free, ideal_free) + wire
                    awaited = False
                timed.append((out_free, bytes(data), ideal))
            elif program is not None:
                to_program += data
        for fd, pending in ((meter, to_meter), (program, to_program)):
            if fd is not None and fd in writable:
                del pending[:os.write(fd, pending)]
    sys.stderr.write("relay written %d\nrelay read %d\n" % (written, read))
    for (baud, bits), (to_meter_count, to_program_count) in sorted(crossed.items()):
        sys.stderr.write("relay line %d %d %d %d\n" % (baud, bits, to_meter_count, to_program_count))
    if paced:
        sys.stderr.write("relay late %.1f\n" % (1000 * late))
        for at, pause in pauses:
            sys.stderr.write("relay pause %.0f %.1f\n" % (at, pause))
    if fault_from is not None:
        sys.stderr.write("relay unit %d %s\nrelay fault %s\nrelay changed %d\n" % (fault_from, last_unit.hex(), fault,
                                                                                     changed))
    if flipped is not None:
        sys.stderr.write("relay flipped %d\n" % flipped)
    return 0


@contextlib.contextmanager
def relay_peer(meter_port, fault, units):
    """A relay peer (relay_main) on the meter's terminal with the fault after the units: yields its
    RelayRun."""
    relay = RelayRun()
    relay.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--relay", meter_port, fault]
                                     + list(units), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
    try:
        relay.port = relay.process.stdout.readline().decode().strip()
        if not relay.port.startswith("/dev/pts/"):
            raise Failure("the relay peer did not start: %r" % relay.port)
        yield relay
    finally:
        try:
            _, err = relay.process.communicate(timeout=GUARD)
        except subprocess.TimeoutExpired:
            relay.process.kill()
            _, err = relay.process.communicate()
        relay.report_text = err.decode(errors="replace")


@contextlib.contextmanager
def simulated_meter(simulator, *options, model=SIM_MODEL, bridge=None, relay=None):
    """kavlo_sim_meter of the model (started with the options given) on its pseudo-terminal and
    what runs the program beside it: yields a MeterRun, or None, with the reason logged, where
    there is no simulator or no private mount namespace. bridge: the (idVendor, idProduct) texts
    of a USB-serial bridge the terminal then belongs to, for the models the program finds by it.
    relay: (fault, units) of a relay peer (relay_main) put between, whose port the program then
    finds; its report lines join the meter's."""
    if not simulator:
        log("  skipped: no simulated meter given")
        yield None
        return
    run = MeterRun()
    run.folder = tempfile.mkdtemp(prefix="kavlo-sysfs-")
    meter = subprocess.Popen([simulator, str(model)] + list(options), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.process = meter
    relays = contextlib.ExitStack()
    try:
        run.port = meter.stdout.readline().decode().strip()
        if not run.port.startswith("/dev/pts/"):
            raise Failure("the simulated meter did not start: %r" % run.port)
        if relay:
            run.relay = relays.enter_context(relay_peer(run.port, *relay))
            run.port = run.relay.port
        tty_class = os.path.join(run.folder, "tty")
        entry = os.path.join(tty_class, SIM_PORT_FOLDER + run.port.rsplit("/", 1)[1])
        os.makedirs(entry)
        # The device lies inside the stand-in, so that the program finds it below /sys as a real
        # one (the link is resolved where the stand-in is mounted).
        usb = os.path.join(tty_class, "usb1")
        os.makedirs(os.path.join(usb, "1-1:1.0"))
        for name, text in zip(("idVendor", "idProduct"), bridge or ()):
            with open(os.path.join(usb, name), "w") as f:
                f.write(text + "\n")
        os.symlink("/sys/class/tty/usb1/1-1:1.0", os.path.join(entry, "device"))
        run.command_prefix, reason = private_sysfs_prefix(tty_class)
        if not run.command_prefix:
            log("  skipped: %s" % reason)
            yield None
            return
        run.profile = "[Instrument Settings]\nInstrument=%d\n[Port Settings]\nPort=0\n" % model
        yield run
    finally:
        relays.close()
        # communicate closes the meter's input: the meter reports and ends.
        try:
            _, err = meter.communicate(timeout=GUARD)
        except subprocess.TimeoutExpired:
            meter.kill()
            _, err = meter.communicate()
        run.report = {}
        run.report_text = err.decode(errors="replace") + (run.relay.report_text if run.relay else "")
        for line in run.report_text.splitlines():
            word, _, rest = line.partition(" ")
            run.report.setdefault(word, []).append(rest)
        shutil.rmtree(run.folder, ignore_errors=True)


def on_simulated_meter(binary, failures, simulator, name, model, steps, options=(), bridge=None, relay=None):
    """Runs the program's steps(program, meter) beside the simulated meter (relay: a relay peer
    between them, as simulated_meter takes it); answers what the meter reported at its end, or
    None when the scenario was skipped."""
    with simulated_meter(simulator, *options, model=model, bridge=bridge, relay=relay) as meter:
        if not meter:
            return None
        def meter_steps(program, state):
            program.meter_progress = meter.received
            return steps(program, meter)
        run_scenario(binary, failures, meter_steps, prefix=name + ", ", command_prefix=meter.command_prefix,
                     profile=meter.profile)
    return meter.report


def meter_commands(report):
    """The meter's report of frames per command: {command byte: count}."""
    return {int(c, 16): int(n) for c, n in (line.split() for line in report.get("command", []))}


def check_zk4j_keeps_its_files(report, failures, title, kept):
    """The simulated ZK4J found nothing wrong and still holds its channel plan, memory plan and
    spectrum."""
    items = meter_items(report)
    problems = ["the meter found: " + e for e in report.get("error", [])]
    if sorted(items) != [(1, 0), (2, 1), (8, 4)]:
        problems.append("the meter holds %r" % sorted(items))
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    else:
        log(kept)


def report_by_address(report, word):
    """The meter's report lines "WORD ADDR HEX" (pages, tables, memory lines): {address: bytes}."""
    held = {}
    for line in report.get(word, []):
        address, _, data = line.partition(" ")
        held[int(address, 16)] = bytes.fromhex(data)
    return held


def meter_items(report):
    """The items the meter holds at the end: {(category, number): bytes}."""
    items = {}
    for line in report.get("item", []):
        key, _, data = line.partition(" ")
        category, number = key.split(".")
        items[(int(category), int(number))] = bytes.fromhex(data)
    return items


def step_connect_simulated_meter(program, port, port_dialog=True):
    """Ctrl+N with the profile's model: the Instrument Type dialog, then the port settings dialog
    listing the simulated meter's port; Return in both connects and identifies the meter. A
    model found by its USB-serial bridge (port_dialog False) is connected without the second."""
    program.focus_main()
    program.key("ctrl+n")
    program.wait("the Instrument Type dialog after Ctrl+N", lambda s: dialog(s, "Instrument Type"))
    program.key("Return")
    if port_dialog:
        program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
        program.shot("real_program_port_settings.png")
        program.key("Return")

    def settled(state):
        boxes = [w for w in state["windows"] if w["class"] == "QMessageBox"]
        if boxes:
            raise Failure("a message after connecting to %s: %r" % (port, boxes))
        # The dialogs and then the progress window of the identification close.
        return not state["dialogs"] and state
    program.wait("the connection to the simulated meter", settled)
    log("  connected to the simulated meter on %s" % port)


def step_get_screen_from_meter(program):
    """Ctrl+G: a new link window titled after the meter shows its screen, maximised (the main
    window's title then names it)."""
    program.focus_main()
    program.key("ctrl+g")
    title = "[Get Screen from Intrument "

    def shown(state):
        boxes = [w for w in state["windows"] if w["class"] == "QMessageBox"]
        if boxes:
            raise Failure("a message after Get Screen: %r" % boxes)
        found = main_window(state)
        return found if found and title in found["title"] and not state["dialogs"] else None
    found = program.wait("the maximised link window of Get Screen", shown)
    program.shot("real_program_get_screen.png")
    log("  main window %r" % found["title"])



def scenario_get_screen_unanswered(binary, simulator, failures):
    """Scenario "Get Screen from a meter that sends no screen": kavlo_sim_meter 39 upgrade (the
    KELVO5, found by its USB-serial bridge) answers its identification but never a screen. Ctrl+N,
    Ctrl+G: one message, "Instrument not responding"; OK, and no window titled "Get Screen from
    Intrument" stays (nor any window at all)."""
    def step_get_screen(program):
        program.focus_main()
        program.key("ctrl+g")
        answer_message(program, "the message of a screen that did not come", "Instrument not responding", "OK",
                       picture="real_program_get_screen_unanswered.png")
        state = program.dump()
        program.shot("real_program_get_screen_unanswered_after.png")
        if message_box(state):
            raise Failure("a second message: %r" % message_box(state)["text"])
        title = main_window(state)["title"]
        windows = [w["title"] for w in state["windows"] if "Get Screen from Intrument" in w.get("title", "")]
        if "Get Screen from Intrument" in title or windows:
            raise Failure("a Get Screen window stays: main window %r, windows %r" % (title, windows))
        log("  no window after the message; main window %r" % title)

    on_simulated_meter(binary, failures, simulator, "get screen unanswered", K5_MODEL, lambda program, meter: (
        ("connect", lambda: step_connect_bridge_meter(program)),
        ("Get Screen", lambda: step_get_screen(program))), options=("upgrade",), bridge=K5_BRIDGE)

def bitmap_dialog(state):
    """The link window's save dialog: Qt's file dialog offering the BMP file type."""
    return next((d for d in state["dialogs"] if any("Bmp Files (*.bmp)" in c["items"] for c in d["combos"])), None)


def step_save_capture_as_bmp(program, folder):
    """File > Save As on the capture: the BMP save dialog; a typed name gets ".bmp" and the file
    holds the 41078-byte export image of the monochrome screen."""
    choose_menu_item(program, "&File", "Save &As...")
    target = os.path.join(folder, "screen")
    type_into_file_dialog(program, bitmap_dialog, target)
    written = target + ".bmp"
    data = wait_for_written(program, written)
    if len(data) != 41078 or data[:2] != b"BM":
        raise Failure("the saved capture is %d bytes starting %r" % (len(data), data[:2]))
    log("  %s: %d bytes" % (os.path.basename(written), len(data)))


def step_link_print_preview(program):
    """File > Print Preview of the capture: Qt's preview shows the printed page; Escape closes it."""
    choose_menu_item(program, "&File", "Print Pre&view")
    preview = program.wait("the print preview window",
                           lambda s: next((w for w in s["windows"] if w["class"] == "QPrintPreviewDialog"), None))
    program.shot("real_program_link_print_preview.png")
    program.key("Escape")
    program.wait("the print preview closing",
                 lambda s: not any(w["class"] == "QPrintPreviewDialog" for w in s["windows"]) and s)
    log("  print preview %r shown and closed" % preview["title"])


def step_exit_without_saving(program, what="capture"):
    """File > Exit asks about the unsaved document; No ends the process with status 0."""
    choose_menu_item(program, "&File", "E&xit")
    question = program.wait("the question about the unsaved " + what,
                            lambda s: next((d for d in s["dialogs"] if any(b["text"] == "&No" for b in d["buttons"])),
                                           None))
    program.click(next(b for b in question["buttons"] if b["text"] == "&No")["rect"])
    wait_for_exit(program, "File > Exit, No")
    log("  No to saving the %s; the process ended with status 0" % what)


def step_link_undo(program):
    """The link window's Edit menu starts with Undo (Ctrl+Z), enabled while a page is shown;
    choosing it takes the captured page away."""
    entry = next(e for e in program.dump()["menubar"] if e["text"] == "&Edit")
    program.click(entry["rect"])
    menu = program.wait("the Edit menu opening", lambda s: open_menu(s, "&Edit"))
    program.shot("real_program_link_edit_menu.png")
    first = next((i for i in menu["items"] if i["text"]), None)
    if not first or first["text"] != "&Undo\tCtrl+Z" or not first.get("enabled"):
        program.key("Escape")
        raise Failure("the link window's Edit menu starts with %r" % first)
    program.click(first["rect"])
    program.wait("the menu closing", lambda s: not s["menus"] and s)
    log("  Edit > %r chosen" % first["text"])


def scenario_get_screen_from_simulated_meter(binary, simulator, failures):
    with simulated_meter(simulator) as meter:
        if not meter:
            return
        port, command_prefix, profile, folder = meter.port, meter.command_prefix, meter.profile, meter.folder
        run_scenario(binary, failures, lambda program, state: (
            ("connect", lambda: step_connect_simulated_meter(program, port)),
            ("Get Screen", lambda: step_get_screen_from_meter(program)),
            ("Edit > Undo", lambda: step_link_undo(program)),
            ("File > Exit", lambda: step_exit_without_saving(program))),
            prefix="simulated meter, ", command_prefix=command_prefix, profile=profile)
        # The capture saved as a ".bmp" file and shown in the print preview; saved, it closes unasked.
        run_scenario(binary, failures, lambda program, state: (
            ("connect", lambda: step_connect_simulated_meter(program, port)),
            ("Get Screen", lambda: step_get_screen_from_meter(program)),
            ("Save As", lambda: step_save_capture_as_bmp(program, folder)),
            ("Print Preview", lambda: step_link_print_preview(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            prefix="simulated meter, save and preview, ", command_prefix=command_prefix, profile=profile)


def message_box(state):
    return next((d for d in state["dialogs"] if "text" in d), None)


def answer_message(program, what, expected, button, picture=None, guard=GUARD):
    """Waits for a message box; its text must contain expected; clicks the button so labelled
    (guard: how long the program may be busy after the click before the box is gone)."""
    box = program.wait(what, message_box)
    if expected not in box["text"]:
        raise Failure("%s: the message says %r" % (what, box["text"]))
    if picture:
        program.shot(picture)
    found = next((b for b in box["buttons"] if b["text"].replace("&", "") == button), None)
    if not found:
        raise Failure("%s: no %s button in %r" % (what, button, box["buttons"]))
    program.click(found["rect"])
    program.wait("the message %r closing" % box["text"], lambda s: not any(
        d.get("text") == box["text"] for d in s["dialogs"]) and s, guard=guard)
    log("  message %r answered %s" % (box["text"], button))


# ---- the "Instrument file" bar (the file manager) ----
FM_LIST, FM_FIND_IN, FM_REFRESH = 1001, 1098, 1103


def file_manager_form(state):
    bar = next((b for b in state["bars"] if any(c["id"] == FM_REFRESH and c["visible"] for c in b["controls"])),
               None)
    return {c["id"]: c for c in bar["controls"]} if bar else None


def file_manager_list(state):
    """The form's file list and its rows: the view whose viewport lies inside control 1001."""
    controls = file_manager_form(state)
    if not controls:
        return None
    return next((v for v in state["views"] if inside(v["rect"], controls[FM_LIST]["rect"])), None)


def step_show_file_bar(program):
    program.focus_main()
    program.key("ctrl+r")
    controls = program.wait("the Instrument file bar after Ctrl+R", file_manager_form)
    program.wait("the file list in the bar", file_manager_list)
    log("  bar shown: Refresh %s, Find in %s" % (controls[FM_REFRESH]["rect"], controls[FM_FIND_IN]["rect"]))


def step_refresh_files(program, folders, places, picture="real_program_file_manager.png"):
    """A click on Refresh lists the meter's folders, and Find in its root and folders."""
    controls = file_manager_form(program.dump())
    if not controls[FM_REFRESH]["enabled"]:
        raise Failure("Refresh is disabled while the meter is connected")
    program.click(controls[FM_REFRESH]["rect"])

    def listed(state):
        c, view = file_manager_form(state), file_manager_list(state)
        return view if c and view and view["rows"] == folders and c[FM_FIND_IN].get("count") == places else None
    view = program.wait("Refresh listing the meter's %d folders and Find in its %d places" % (folders, places), listed)
    if picture:
        program.shot(picture)
    log("  the list shows %d folders at %s" % (view["rows"], view["rect"]))


def step_find_in(program, index, files):
    """Find in opened with the mouse, the place at index picked with the keyboard: its files are listed."""
    combo = file_manager_form(program.dump())[FM_FIND_IN]
    program.click(combo["rect"])
    program.wait("the Find in list dropping down",
                 lambda s: (file_manager_form(s) or {}).get(FM_FIND_IN, {}).get("list"))
    for _ in range(index - combo["current"]):
        program.key("Down")
    program.key("Return")

    def listed(state):
        c, view = file_manager_form(state), file_manager_list(state)
        return view if c and view and c[FM_FIND_IN]["current"] == index and view["rows"] == files else None
    view = program.wait("the %d files listed after choosing place %d in Find in" % (files, index), listed)
    log("  Find in on place %d: %d files listed" % (index, view["rows"]))


def step_open_file(program, rows, picture="real_program_file_manager_open.png"):
    """A double-click on the first file of the list opens it in a window of its own."""
    view = file_manager_list(program.dump())
    x, y, w, h = view["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "--repeat", "2", "--delay", "80", "1")

    def opened(state):
        box = message_box(state)
        if box:
            raise Failure("a message after the double-click: %r" % box["text"])
        return next((v for v in state["views"] if v["rows"] == rows and v != file_manager_list(state)), None)
    window = program.wait("the first file (%d rows) open in its window" % rows, opened)
    if picture:
        program.shot(picture)
    log("  opened: a list of %d rows at %s; main window %r" % (window["rows"], window["rect"],
                                                             main_window(program.dump())["title"]))


def steps_to_first_plan(program, meter, pictures=True):
    """Connect, the "Instrument file" bar, Refresh, Find in on Plans and the first plan opened,
    on a KELVO2 holding two plans."""
    return (
        ("connect", lambda: step_connect_simulated_meter(program, meter.port)),
        ("Instrument file bar", lambda: step_show_file_bar(program)),
        ("Refresh", lambda: step_refresh_files(program, folders=5, places=6,
                                               picture="real_program_file_manager.png" if pictures else None)),
        ("Find in", lambda: step_find_in(program, index=2, files=2)),
        ("open a file", lambda: step_open_file(program, rows=3,
                                               picture="real_program_file_manager_open.png" if pictures else None)))


def scenario_file_manager_on_simulated_meter(binary, simulator, failures):
    """Scenario "the file manager on a simulated meter": a KELVO2 (model 11) holding two channel
    plans ("kavlo_sim_meter 11 files") is connected with Ctrl+N as in the Get Screen scenario;
    Ctrl+R shows the "Instrument file" bar; a click on its Refresh button lists the meter's
    folders; "Find in" picked with the mouse and the keyboard lists the two plans; a double-click
    on the first opens it in a window of its own; File > Exit ends the process with status 0."""
    on_simulated_meter(binary, failures, simulator, "file manager", SIM_MODEL, lambda program, meter: (
        steps_to_first_plan(program, meter) + (("File > Exit", lambda: step_exit(program, program.dump())),)),
        options=("files",))


FM_DELETE = 1173
DELETE_CHOICES = {6: "Yes", 7: "No", 8: "Yes to All", 9: "No to All"}


def step_file_pictures(program):
    """The file list draws a folder's picture beside each of the meter's folders."""
    view = file_manager_list(program.dump())
    picture = program.shot("real_program_file_manager_pictures.png")
    bare = []
    for item in view["items"]:
        x, y, _, h = item["rect"]
        if not item.get("picture") or not any(coloured(c) and c[0] > 150 and c[2] < 140
                                           for c in picture.colours((x, y, 24, h))):
            bare.append(item["text"])
    if bare:
        raise Failure("no folder picture beside %r" % bare)
    log("  %d folders drawn with their pictures" % len(view["items"]))


def step_select_all_files(program, files):
    """A click on the first file and a Shift+click on the last select every file listed."""
    view = file_manager_list(program.dump())
    first, last = view["items"][0]["rect"], view["items"][files - 1]["rect"]
    program.xdo("mousemove", str(first[0] + 20), str(first[1] + first[3] // 2), "click", "1")
    program.xdo("mousemove", str(last[0] + 20), str(last[1] + last[3] // 2), "keydown", "shift", "click", "1",
                "keyup", "shift")
    program.wait("all %d files selected" % files,
                 lambda s: (lambda v: v and sum(1 for i in v["items"] if i["selected"]) == files and v)(
                     file_manager_list(s)))


def step_delete_files_by_clicks(program, files):
    """Delete asks with the "Popup Message" dialog, all four of its buttons usable; a click on Yes
    erases the first file, and Yes in the question about the last erases that one: the list ends
    empty."""
    program.click(file_manager_form(program.dump())[FM_DELETE]["rect"])
    opened = program.wait("the delete choice dialog", lambda s: dialog(s, "Popup Message") and s)
    # The program brings the buttons of its bars up to date while it waits: look after an update.
    state = program.wait("an update of the controls since the dialog opened",
                         lambda s: s["idle_updates"] > opened["idle_updates"] + 1 and s)
    choice = dialog(state, "Popup Message")
    program.shot("real_program_file_manager_delete_choice.png")
    greyed = [text for number, text in DELETE_CHOICES.items() if not control(choice, number)["enabled"]]
    if greyed:
        raise Failure("the delete choice offers greyed buttons: %s" % ", ".join(greyed))
    program.click(control(choice, 6)["rect"])
    answer_message(program, "the question about the last file", "?", "Yes")

    def emptied(state):
        view, box = file_manager_list(state), message_box(state)
        if box:
            raise Failure("a message after the delete: %r" % box["text"])
        return view if view and view["rows"] == 0 and not state["dialogs"] else None
    program.wait("the list emptied of the %d deleted files" % files, emptied)
    program.shot("real_program_file_manager_deleted.png")


def scenario_file_manager_delete(binary, simulator, failures):
    """Scenario "several files deleted from a simulated meter": the two plans of the KELVO2 listed
    as in the file-manager scenario, both selected with the mouse and deleted by clicks through
    the delete choice and the last question; the meter then holds neither."""
    report = on_simulated_meter(binary, failures, simulator, "delete files", SIM_MODEL, lambda program, meter: (
        ("connect", lambda: step_connect_simulated_meter(program, meter.port)),
        ("Instrument file bar", lambda: step_show_file_bar(program)),
        ("Refresh", lambda: step_refresh_files(program, folders=5, places=6, picture=None)),
        ("pictures", lambda: step_file_pictures(program)),
        ("Find in", lambda: step_find_in(program, index=2, files=2)),
        ("select both plans", lambda: step_select_all_files(program, 2)),
        ("Delete", lambda: step_delete_files_by_clicks(program, 2)),
        ("File > Exit", lambda: step_exit(program, program.dump()))), options=("files",))
    if report is None:
        return
    items = meter_items(report)
    problems = ["the meter found: " + e for e in report.get("error", [])]
    left = [key for key in ((1, 2), (1, 5)) if key in items]
    if left:
        problems.append("the meter still holds plans %s" % left)
    if problems:
        failures.append("delete files: " + "; ".join(problems))
    else:
        log("  the meter holds neither plan: items %s" % sorted(items))


FM_OPEN, FM_DELETE, FM_TO_PC = 1096, 1173, 1174
LF_MODEL = 37
LF_BRIDGE = BRIDGES[37]


def step_show_file_bar_with_message(program, expected, folders, places, picture):
    """Ctrl+R shows the "Instrument file" bar, which reads the meter at once: one message
    containing expected, answered OK, then the folders listed."""
    program.focus_main()
    program.key("ctrl+r")
    answer_message(program, "the message while the bar reads the meter", expected, "OK", picture)

    def listed(state):
        if message_box(state):
            raise Failure("a second message while the bar reads the meter: %r" % message_box(state)["text"])
        c, view = file_manager_form(state), file_manager_list(state)
        return view if c and view and view["rows"] == folders and c[FM_FIND_IN].get("count") == places else None
    program.wait("the bar listing the meter's %d folders and Find in its %d places" % (folders, places), listed)
    log("  the list shows %d folders after the one message" % folders)


def scenario_lengthframed_file_manager(binary, simulator, failures):
    """Scenario "the file manager on a length-framed meter that holds its user data": model 37
    ("kavlo_sim_meter 37", found by its USB-serial bridge) holds its user data as file 0 of the
    spectra's kind, a spectrum, a spectrum cut short and a threshold file. Ctrl+R shows the bar,
    which reads the meter: the short spectrum is reported once and every folder is still listed; Find in on the spectra lists the one good
    spectrum (the user data is no spectrum), on the thresholds two files; nothing on the meter is
    erased."""
    def step_spectra(program):
        step_find_in(program, index=5, files=1)
        names = [r["text"] for r in file_manager_list(program.dump())["items"]]
        if names != ["SPEC3"]:
            raise Failure("the spectra listed: %r" % names)
        program.shot("real_program_lf_file_manager_spectra.png")

    report = on_simulated_meter(binary, failures, simulator, "length-framed file manager", LF_MODEL,
                                lambda program, meter: (
        ("connect", lambda: step_connect_bridge_meter(program)),
        ("Instrument file bar", lambda: step_show_file_bar_with_message(
            program, "Error during upload", folders=6, places=7, picture="real_program_lf_short_spectrum_message.png")),
        ("Find in: the spectra", lambda: step_spectra(program)),
        ("Find in: the thresholds", lambda: step_find_in(program, index=6, files=2)),
        ("File > Exit", lambda: step_exit(program, program.dump()))), bridge=LF_BRIDGE)
    if report is None:
        return
    items = meter_items(report)
    if (9, 0) not in items or (9, 5) not in items:
        failures.append("length-framed file manager: the meter lost files: %r" % sorted(items))
    else:
        log("  the meter still holds its user data and every spectrum: %r" % sorted(items))


def scenario_lengthframed_logger_window(binary, simulator, failures):
    """Scenario "a length-framed meter's logger opened from the file bar": model 37 with its
    loggers ("kavlo_sim_meter 37 loggers", hardware revision 150); Ctrl+R shows the bar (the
    short spectrum said once), Find in on the loggers lists the two groups, a double-click on
    "Zone 1/A" its four loggers, one on ROOF opens ROOF's window with its two measurements (a
    DVB-T multiplex and a satellite transponder), no message; File > Exit."""
    def step_open_roof(program):
        step_find_in(program, index=4, files=2)
        double_click_row(program, file_manager_list(program.dump()), "Zone 1/A")
        program.wait("the group's four loggers listed", lambda s: (file_manager_list(no_message(s, "entering Zone 1/A"))
                                                                   or {"rows": 0})["rows"] == 4 and s)
        double_click_row(program, file_manager_list(program.dump()), "ROOF")
        view = program.wait("ROOF's window with its two measurements",
                            lambda s: plan_list(2)(no_message(s, "opening ROOF")))
        program.shot("real_program_lf_logger_window.png")
        log("  ROOF's window shows %r" % [i["text"] for i in view["items"]])

    on_simulated_meter(binary, failures, simulator, "length-framed logger window", LF_MODEL,
                       lambda program, meter: (
        ("connect", lambda: step_connect_bridge_meter(program)),
        ("Instrument file bar", lambda: step_show_file_bar_with_message(
            program, "Error during upload", folders=6, places=7, picture="real_program_lf_logger_bar.png")),
        ("ROOF opened", lambda: step_open_roof(program)),
        ("File > Exit", lambda: step_exit_answering_no(program, "a logger window"))), options=("loggers",),
                       bridge=LF_BRIDGE)


# ---- the logger reports of the Instrument menu ----
GROUP_TITLE, ICT_TITLE, ZEL_TITLE = "Loggers Group Selection", "I.C.T. Reports", "ZEL Reports"
GROUP_LIST, GROUP_LABEL, GROUP_OK = 1294, 1295, 1004
ICT_INPUT, ICT_OUTPUT, ICT_BEST, ICT_WORST = 1096, 1106, 1107, 1108
ICT_BRANCH_NUMBER, ICT_COUNT, ICT_NEXT, ICT_STEP_TITLE, ICT_OBSERVATION = 1129, 1228, 1229, 1231, 1232
ZEL_LAUNCH, ZEL_FLAT1, ZEL_OFF_AIR_VIEW, ZEL_NEXT, ZEL_SAT_BANNER = 1106, 1107, 1244, 1229, 1283
ZEL_NOTE_EDITS = (1229, 1240, 1241, 1242, 1243, 1244, 1245, 1246, 1247, 1248, 1249, 1250)
STATISTICS_TITLE = "Instrument Time Statistics"
REPORT_ITEMS = {"&I.C.T. Reports (only Spain)": True, "&ZEL Reports (only U.K.)": True, "DRAVIMO Report": False}


def step_report_items(program):
    """The report items follow the file manager in the Instrument menu: ICT and ZEL enabled for the
    connected model 37, DRAVIMO greyed, and a click on it opens nothing."""
    entry = next(e for e in program.dump()["menubar"] if e["text"] == "&Instrument")
    program.click(entry["rect"])
    menu = program.wait("the Instrument menu opening", lambda s: open_menu(s, "&Instrument"))
    texts = [i["text"] for i in menu["items"]]
    at = texts.index("&Instrument File Manager\tCtrl+R")
    if texts[at + 1:at + 4] != list(REPORT_ITEMS):
        raise Failure("the items after the file manager: %r" % texts[at + 1:at + 4])
    for text, enabled in REPORT_ITEMS.items():
        if menu_item(menu, text)["enabled"] != enabled:
            raise Failure("%r is %s" % (text, "greyed" if enabled else "enabled"))
    program.shot("real_program_report_items.png")
    program.click(menu_item(menu, "DRAVIMO Report")["rect"])
    close_menus(program)
    if program.dump()["dialogs"]:
        raise Failure("a click on the greyed DRAVIMO Report opened %r" % program.dump()["dialogs"])
    log("  ICT and ZEL enabled, DRAVIMO greyed and a click on it opens nothing")


def step_choose_logger_group(program, picture=None):
    """Dialog 258 lists the meter's two groups by their cleaned names; the list drops down on a
    click, the keys go to the second group and back, and OK takes the first: "Zone 1/A"."""
    dlg = program.wait("the logger group choice", lambda s: dialog(no_message(s, "before the group choice"),
                                                                      GROUP_TITLE))
    listed, label = control(dlg, GROUP_LIST), control(dlg, GROUP_LABEL)
    if listed["count"] != 2 or listed["text"] != "Zone1A" or label["text"] != "Loggers Group":
        raise Failure("the group choice shows %r over %r" % (label["text"], listed))
    if picture:
        program.shot(picture)
    choose_in_combo(program, GROUP_TITLE, GROUP_LIST, 1)
    if control(dialog(program.dump(), GROUP_TITLE), GROUP_LIST)["text"] != "SPARE":
        raise Failure("the second group is not SPARE")
    choose_in_combo(program, GROUP_TITLE, GROUP_LIST, 0)
    program.click(control(dialog(program.dump(), GROUP_TITLE), GROUP_OK)["rect"])
    program.wait("the group choice closing", lambda s: not dialog(s, GROUP_TITLE) and s)
    log("  group Zone1A chosen among %d" % listed["count"])


def xml_check(path, query):
    seen = subprocess.run(["xmllint", "--xpath", query, path], capture_output=True, text=True, timeout=GUARD)
    return seen.stdout.strip() if seen.returncode == 0 else "xmllint: " + seen.stderr.strip()


def check_ict_xml(path, root, counts):
    """The saved report: well-formed for xmllint, CR LF line ends, the root and the counts asked."""
    with open(path, "rb") as f:
        data = f.read()
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True, timeout=GUARD)
    if lint.returncode != 0:
        raise Failure("xmllint refuses %s: %s" % (os.path.basename(path), lint.stderr[-300:]))
    if data.count(b"\n") == 0 or data.count(b"\r\n") != data.count(b"\n"):
        raise Failure("%s does not end its lines with CR LF" % os.path.basename(path))
    found = {"root": xml_check(path, "name(/*)")}
    found.update({query: xml_check(path, query) for query in counts})
    wanted = dict(counts, root=root)
    if found != wanted:
        raise Failure("%s holds %r, not %r" % (os.path.basename(path), found, wanted))
    log("  %s: %d bytes, CR LF, %r" % (os.path.basename(path), len(data), found))
    return data


def check_pdf(path):
    """The PDF form beside a saved XML file: qpdf finds its structure sound."""
    if not os.path.exists(path):
        raise Failure("no %s beside the XML file" % os.path.basename(path))
    checked = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True, timeout=GUARD)
    if checked.returncode != 0:
        raise Failure("qpdf --check %s: %s" % (os.path.basename(path), checked.stdout[-300:]))
    log("  %s: %d bytes, qpdf finds no error" % (os.path.basename(path), os.path.getsize(path)))


def open_ict_terrestrial(program, pictures=True):
    """Instrument > I.C.T. Reports by the mouse; the group chosen; dialog 241 shows the group's four
    loggers and at once the test points of its first choices (one antenna, one branch); ROOF on the
    headend input, HEADOUT on the output, FLAT1A and FLAT9C on the branch."""
    choose_menu_item(program, "&Instrument", "&I.C.T. Reports (only Spain)")
    step_choose_logger_group(program, "real_program_dialog_258.png" if pictures else None)
    dlg = program.wait("the ICT report dialog", lambda s: dialog(no_message(s, "before dialog 241"), ICT_TITLE))
    if control(dlg, ICT_COUNT)["text"] != "4" or control(dlg, ICT_STEP_TITLE)["text"] != "First Step: TERRESTRIAL":
        raise Failure("dialog 241 opens with %r loggers, %r" % (control(dlg, ICT_COUNT)["text"],
                                                               control(dlg, ICT_STEP_TITLE)["text"]))
    hidden = [c for c in (ICT_INPUT, ICT_OUTPUT, ICT_BEST, ICT_WORST, ICT_BRANCH_NUMBER)
              if not control(dlg, c)["visible"]]
    if hidden:
        raise Failure("dialog 241 opens with the test points %r hidden" % hidden)
    if pictures:
        program.shot("real_program_ict_opened.png")
    log("  dialog 241 shows the headend input, output and branch test points at once")
    for combo, index in ((ICT_INPUT, 0), (ICT_OUTPUT, 1), (ICT_BEST, 2), (ICT_WORST, 3), (ICT_BRANCH_NUMBER, 2)):
        choose_in_combo(program, ICT_TITLE, combo, index)
        no_message(program.dump(), "after choosing entry %d of %d" % (index, combo))
    chosen = {c["id"]: c["text"] for c in dialog(program.dump(), ICT_TITLE)["controls"]
              if c["id"] in (ICT_INPUT, ICT_OUTPUT, ICT_BEST, ICT_WORST)}
    if chosen != {ICT_INPUT: "ROOF", ICT_OUTPUT: "HEADOUT", ICT_BEST: "FLAT1A", ICT_WORST: "FLAT9C"}:
        raise Failure("the test points show %r" % chosen)


def step_ict_report(program, folder):
    """The ICT report's test points chosen (open_ict_terrestrial) and an observation typed; Next
    saves "building" (".xml" added) with its PDF form and says so. The satellite step follows with
    empty observations and Next saves "building-sat.xml" with its form; the dialog closes."""
    open_ict_terrestrial(program)
    type_into_field(program, ICT_TITLE, ICT_OBSERVATION, "Antena & mastil ]]> revisados")
    program.shot("real_program_ict_terrestrial.png")
    program.click(control(dialog(program.dump(), ICT_TITLE), ICT_NEXT)["rect"])
    type_into_file_dialog(program, file_dialog_offering("Xml Files (*.xml)"), os.path.join(folder, "building"))
    answer_message(program, "the terrestrial report's message", "xml and pdf files generated correctly!", "OK")
    dlg = program.wait("the satellite step", lambda s: next(
        (d for d in [dialog(no_message(s, "after the terrestrial save"), ICT_TITLE)]
         if d and control(d, ICT_STEP_TITLE)["text"] == "Second Step: SATELLITE"), None))
    if control(dlg, ICT_OBSERVATION)["text"]:
        raise Failure("the satellite step starts with the observation %r" % control(dlg, ICT_OBSERVATION)["text"])
    program.shot("real_program_ict_satellite.png")
    check_ict_xml(os.path.join(folder, "building.xml"), "CAPTACION_Y_DISTRIBUCION_TERRENAL",
                  # One branch: one RAMAL under the multiplex's levels, one under its BER.
                  {"count(//SENALRFD)": "1", "count(//SENALAD)": "1", "count(//RAMAL)": "2",
                   "normalize-space(//SENALRFD/CANAL)": "E40",
                   "normalize-space(//SENALRFD/FC_SALIDA)": "95.0",
                   "normalize-space(//SENALESRF/OBSERVACIONES)": "Antena & mastil ]]> revisados"})
    program.click(control(dlg, ICT_NEXT)["rect"])
    type_into_file_dialog(program, file_dialog_offering("Xml Files (*.xml)"),
                                  os.path.join(folder, "building-sat.xml"))
    answer_message(program, "the satellite report's message", "xml and pdf files generated correctly!", "OK")
    program.wait("dialog 241 closing after the satellite save",
                 lambda s: not dialog(no_message(s, "after the satellite save"), ICT_TITLE) and s)
    check_ict_xml(os.path.join(folder, "building-sat.xml"), "CAPTACION_Y_DISTRIBUCION_SATELITE",
                  {"count(//SENALAM)": "1", "count(//SENALBER_S)": "1", "count(//RAMAL)": "2"})
    for name in ("building.pdf", "building-sat.pdf"):
        check_pdf(os.path.join(folder, name))
    reports = ("building.xml", "building-sat.xml", "building.pdf", "building-sat.pdf")
    leftovers = sorted(n for n in os.listdir(folder) if n not in reports)
    if leftovers:
        raise Failure("files left beside the reports: %r" % leftovers)


# A note as a technician types it: a letter of Windows-1252, markup and a letter outside it (xdotool
# cannot type every sign: the unit tests hold "£" and "€").
ZEL_TYPED_NOTE = "Transmitter \u00e9 & <\u0416>"
ZEL_BOOK_CHECK = """
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Report']
print(ascii([ws[cell].value for cell in ('A3', 'P29', 'K9', 'K10', 'K13', 'K17', 'R17')]))
"""


def zel_to_notes(program, pictures=True):
    """Instrument > ZEL Reports by the keys (Alt+I, Z); the group chosen; dialog 251: HEADOUT on
    Launch, FLAT1A on flat 1, the Off Air viewer (dialog 253) shown and closed with Escape; Next,
    then Next in the satellite step: the notes (dialog 252) open."""
    program.focus_main()
    program.key("alt+i")
    program.wait("the Instrument menu opening on Alt+I", lambda s: open_menu(s, "&Instrument"))
    program.key("z")
    step_choose_logger_group(program)
    program.wait("the ZEL report dialog", lambda s: dialog(no_message(s, "before dialog 251"), ZEL_TITLE))
    choose_in_combo(program, ZEL_TITLE, ZEL_LAUNCH, 1)
    choose_in_combo(program, ZEL_TITLE, ZEL_FLAT1, 2)
    if pictures:
        program.shot("real_program_dialog_251.png")
    program.click(control(dialog(program.dump(), ZEL_TITLE), ZEL_OFF_AIR_VIEW)["rect"])
    viewer = program.wait("the viewer of ROOF (dialog 253)", lambda s: dialog(s, "ROOF"))
    if pictures:
        program.shot("real_program_dialog_253.png")
    log("  viewer %r at %s" % (viewer["title"], viewer["rect"]))
    program.key("Escape")
    program.wait("the viewer closing", lambda s: not dialog(s, "ROOF") and s)
    program.click(control(dialog(program.dump(), ZEL_TITLE), ZEL_NEXT)["rect"])
    dlg = program.wait("the satellite step of dialog 251", lambda s: next(
        (d for d in [dialog(no_message(s, "after Next"), ZEL_TITLE)] if d and control(d, ZEL_SAT_BANNER)["visible"]),
        None))
    program.click(control(dlg, ZEL_NEXT)["rect"])
    program.wait("the notes (dialog 252)", lambda s: dialog(no_message(s, "before the notes"), "ZEL Report Notes"))


def step_zel_report(program, folder):
    """The ZEL report walked to its notes (zel_to_notes); the notes typed, one with "é", "&" and
    "Ж", OK; the workbook saved as "zel" (".xlsx" added) and the message of success answered;
    openpyxl reads the notes as typed, the multiplex with its Off Air, Launch and flat levels, and
    the flat's satellite level."""
    zel_to_notes(program)
    type_into_field(program, "ZEL Report Notes", ZEL_NOTE_EDITS[0], ZEL_TYPED_NOTE)
    type_into_field(program, "ZEL Report Notes", ZEL_NOTE_EDITS[-1], "15-12-2026")
    program.shot("real_program_dialog_252.png")
    ok = next(b for b in dialog(program.dump(), "ZEL Report Notes")["buttons"] if b["text"].replace("&", "") == "OK")
    program.click(ok["rect"])
    type_into_file_dialog(program, file_dialog_offering("Excel Files (*.xlsx)"), os.path.join(folder, "zel"))
    answer_message(program, "the ZEL report's message", "Zel Report created with success", "OK")
    program.wait("dialog 251 closing", lambda s: not dialog(s, ZEL_TITLE) and s)
    path = os.path.join(folder, "zel.xlsx")
    if not os.path.exists(path):
        raise Failure("no zel.xlsx in %r" % os.listdir(folder))
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    seen = subprocess.run([python, "-c", ZEL_BOOK_CHECK, path], capture_output=True, text=True, timeout=GUARD)
    if "No module named 'openpyxl'" in seen.stderr:
        raise Failure("openpyxl is missing: the workbook cannot be read back")
    wanted = [ZEL_TYPED_NOTE, "15-12-2026", "E40", 72.4, 95.0, 66.0, 61.0]
    if seen.returncode != 0 or ast.literal_eval(seen.stdout.strip() or "None") != wanted:
        raise Failure("openpyxl reads zel.xlsx as %r %r, not %s" % (seen.stdout, seen.stderr[-300:], wanted))
    log("  zel.xlsx: notes A3 and P29, the multiplex's channel K9, its levels (Off Air, Launch, flat 1) and the flat's"
        " satellite level read back: %s" % seen.stdout.strip())


def step_instrument_statistics(program):
    """Ctrl+Alt+S opens dialog 266 filled from the meter's counters; OK closes it."""
    program.focus_main()
    program.key("ctrl+alt+s")
    dlg = program.wait("the statistics dialog", lambda s: dialog(no_message(s, "after Ctrl+Alt+S"), STATISTICS_TITLE))
    shown = {c["id"]: c["text"] for c in dlg["controls"] if c["id"] in (1483, 1102, 1093, 1498)}
    if shown != {1483: "01.02.05", 1102: "00.00.00", 1093: "100.00.00", 1498: "1234"}:
        raise Failure("dialog 266 shows %r" % shown)
    program.shot("real_program_dialog_266.png")
    program.click(control(dlg, 1)["rect"])
    program.wait("the statistics dialog closing", lambda s: not dialog(s, STATISTICS_TITLE) and s)
    log("  dialog 266 shows %r" % shown)


def scenario_logger_reports(binary, simulator, failures):
    """Scenario "the logger reports from the Instrument menu": model 37 ("kavlo_sim_meter 37
    loggers", found by its USB-serial bridge) holds two logger groups. The report items stand
    after the file manager (DRAVIMO greyed); the ICT report walks both steps to two XML files that
    xmllint reads, each with its PDF form; the ZEL report walks its steps, the viewer and the notes to a workbook that
    openpyxl reads; Ctrl+Alt+S shows the meter's usage statistics; the meter keeps its loggers."""
    folder = tempfile.mkdtemp(prefix="kavlo-reports-")
    try:
        report = on_simulated_meter(binary, failures, simulator, "logger reports", LF_MODEL,
                                    lambda program, meter: (
            ("connect", lambda: step_connect_bridge_meter(program)),
            ("the report items", lambda: step_report_items(program)),
            ("I.C.T. Reports", lambda: step_ict_report(program, folder)),
            ("ZEL Reports", lambda: step_zel_report(program, folder)),
            ("Ctrl+Alt+S", lambda: step_instrument_statistics(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))), options=("loggers",), bridge=LF_BRIDGE)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if report is None:
        return
    items = meter_items(report)
    kept = [(3, 0), (3, 1), (4, 1), (4, 2), (4, 3)]
    if any(key not in items for key in kept):
        failures.append("logger reports: the meter lost loggers: %r" % sorted(items))
    else:
        log("  the meter still holds its loggers: %r" % kept)


ZK4J_MODEL = 6


def step_zk4j_spectra(program, picture=None):
    """Find in on the simulated ZK4J's spectra lists its spectrum, with no message."""
    step_find_in(program, index=5, files=1)
    names = [r["text"] for r in file_manager_list(no_message(program.dump(), "listing the spectra"))["items"]]
    if names != ["SPEC"]:
        raise Failure("the spectra listed: %r" % names)
    if picture:
        program.shot(picture)


def scenario_zk4j_without_user_data(binary, simulator, failures):
    """Scenario "the file manager on a ZK4J without a user-data file": the simulated ZK4J (model
    6, on the port settings dialog's port) holds a channel plan, a memory plan and a spectrum but
    no user-data file. Ctrl+R and Refresh list its five folders with no message (a missing
    user-data file is no failure), Find in on the spectra lists the spectrum, File > Exit; the
    meter still holds its three files."""
    def step_refresh(program):
        step_refresh_files(program, folders=5, places=6, picture="real_program_zk4j_file_manager.png")
        no_message(program.dump(), "after Refresh")

    report = on_simulated_meter(binary, failures, simulator, "ZK4J without user data", ZK4J_MODEL,
                                lambda program, meter: (
        ("connect", lambda: step_connect_simulated_meter(program, meter.port)),
        ("Instrument file bar", lambda: step_show_file_bar(program)),
        ("Refresh", lambda: step_refresh(program)),
        ("Find in: the spectra", lambda: step_zk4j_spectra(program, "real_program_zk4j_spectra.png")),
        ("File > Exit", lambda: step_exit(program, program.dump()))))
    if report is None:
        return
    check_zk4j_keeps_its_files(report, failures, "ZK4J without user data",
                               "  the meter still holds its channel plan, memory plan and spectrum")

# ---- Upgrade Firmware ----
FIRMWARE_TYPES = ["Firmware Files (*.vrn)", "Motorola Files (*.a37)", "Motorola Files (*.mot)", "All Files (*.*)"]
UPGRADE_TITLE = "Upgrade Firmware"
ZK4J_KERNEL_LENGTH = 1606
ZK4J_PAGE = 128


def s1_record(address, data):
    """A Motorola S1 record and its checksum byte: the complement of the sum of its count, address
    and data bytes."""
    body = bytes([len(data) + 3, address >> 8 & 0xFF, address & 0xFF]) + data
    check = 0xFF - (sum(body) & 0xFF)
    return "S1" + body.hex().upper() + "%02X" % check, check


def zk4j_image():
    """The processor pages the test package holds: 0x000, 0x080 and 0x180; 0x100 stays erased."""
    return {0x000: bytes((i * 7 + 1) & 0xFF for i in range(ZK4J_PAGE)),
            0x080: bytes(i ^ 0x5A for i in range(ZK4J_PAGE)),
            0x180: bytes(range(ZK4J_PAGE))}


def s2_record(address, data):
    """A Motorola S2 record (24-bit address) and its checksum byte, as s1_record."""
    body = bytes([len(data) + 4, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF]) + data
    check = 0xFF - (sum(body) & 0xFF)
    return "S2" + body.hex().upper() + "%02X" % check, check


def zk4j_external():
    """The external-flash pages of the test package, by map address: 0x260000 and 0x260100;
    0x260080 between them stays erased."""
    return {0x260000: bytes((i * 3 + 0x11) & 0xFF for i in range(ZK4J_PAGE)),
            0x260100: bytes((0xF0 - i) & 0xFF for i in range(ZK4J_PAGE))}


def intel_hex_record(address, kind, data):
    """An Intel HEX record: count, address, type and data, then the two's complement of their sum."""
    body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, kind]) + data
    return ":" + (body + bytes([-sum(body) & 0xFF])).hex().upper()


def zk4j_nid():
    """The NID board's firmware of the test package: 16 bytes at 0x0000 and at 0x0010, 16 at
    0x0040 (0x0020 to 0x003F stay erased), as Intel HEX data records and the end record."""
    data = {0x0000: bytes(range(0x20, 0x30)), 0x0010: bytes(range(0x30, 0x40)), 0x0040: bytes(range(0x80, 0x90))}
    return data, [intel_hex_record(a, 0, d) for a, d in sorted(data.items())] + [":00000001FF"]


def vrn_package(tag, pages, external=None, nid=None):
    """A ".vrn" file: the 40-byte header (no external flash: "none", else its start; the checksum
    is the complement of the sum of the records' checksum bytes), then 32-byte S1 records (S2 for
    the external pages) and the end record; then, with nid = (version, lines), the NID board's
    firmware: "NID " and its version, and its Intel HEX lines."""
    lines, total = [], 0
    for address, data in sorted(list(pages.items()) + list((external or {}).items())):
        for at in range(0, len(data), 32):
            record = s1_record if address + at < 0x10000 else s2_record
            line, check = record(address + at, data[at:at + 32])
            lines.append(line)
            total += check
    flash = "0x260000" if external else "  none  "
    header = "%-8s\r\nSECOND  \r\n2.07\r\n%s\r\n%02X\r\n" % (tag, flash, 0xFF - (total & 0xFF))
    assert len(header) == 40
    lines.append("S9030000FC")
    if nid:
        lines += ["NID " + nid[0]] + nid[1]
    return (header + "\r\n".join(lines) + "\r\n").encode()


def upgrade_dialog(state):
    """Dialog 199: titled Upgrade Firmware, with the model list 1089."""
    return next((d for d in state["dialogs"] if d["title"] == UPGRADE_TITLE
                 and any(c["id"] == 1089 for c in d["controls"])), None)


def read_profile(program):
    path = os.path.join(program.work, "home", ".config", "KAVLO", "KAVLO Applications.ini")
    with open(path, encoding="latin-1") as f:
        return f.read()


def step_choose_firmware(program, path, picture=None):
    """Instrument > Upgrade Firmware: the file dialog offers the firmware types; path typed."""
    choose_menu_item(program, "&Instrument", "&Upgrade Firmware\tCtrl+U")
    found = file_dialog_offering(FIRMWARE_TYPES[0])
    dlg = program.wait("the firmware file dialog", found)
    types = next(c for c in dlg["combos"] if FIRMWARE_TYPES[0] in c["items"])
    # Qt writes the last pattern "*" for the "*.*" given.
    if types["items"][:3] != FIRMWARE_TYPES[:3] or types["items"][3] not in (FIRMWARE_TYPES[3], "All Files (*)"):
        raise Failure("the file types offered: %r" % types["items"])
    if picture:
        program.shot(picture)
    if path is None:
        program.key("Escape")
        program.wait("the file dialog closing", lambda s: not found(s) and s)
        return
    # Characters the keyboard map lacks are mapped in one by one: they need the longer pause.
    type_into_file_dialog(program, found, path, delay=20 if path.isascii() else 250)


def step_dialog_199(program, port, shown_model, file_name, picture=None, button="Upgrade", ports_enabled=True):
    """Dialog 199 preselects shown_model with the port list on the meter's port, enabled unless
    ports_enabled is False (a model found by its bridge); then the button is clicked. Answers the
    dialog's width."""
    dlg = program.wait("dialog 199", upgrade_dialog)
    target, ports, name = control(dlg, 1089), control(dlg, 1090), control(dlg, 1091)
    if target["text"] != shown_model or target["count"] != 104:
        raise Failure("the model list shows %r of %d entries" % (target["text"], target["count"]))
    if ports["enabled"] != ports_enabled or not ports["text"].startswith(port):
        raise Failure("the port list: %r" % ports)
    # Wide enough for a device path such as /dev/ttyUSB10 and the list's arrow.
    if ports["rect"][2] < 120:
        raise Failure("the port list is %d px wide" % ports["rect"][2])
    if name["text"] != file_name:
        raise Failure("the file shown: %r" % name["text"])
    if picture:
        program.shot(picture)
    found = next(b for b in dlg["buttons"] if b["text"].replace("&", "") == button)
    program.click(found["rect"])
    return dlg["rect"][2]


def picture_upgrade_progress(program, width_199=None, picture_name="kavlo_dialog_185.png", windows=1):
    """Waits for the upgrade progress window (dialog 185; narrower than dialog 199 when that
    dialog came first) and pictures it from the X server's screen file, since the program answers
    nothing while it works, once its global bar (the lowest fifth of the window) has moved.
    windows: how many such windows come one after the other (a package's extraction may show one
    before the programming's): the last one pictured is kept, and the wait ends early when the
    programming's window closes."""
    deadline = time.monotonic() + GUARD

    def progress_windows():
        """The progress windows shown: {X window: its rectangle (x, y, w, h) on the screen}."""
        shown = {}
        for window in program.visible_windows(UPGRADE_TITLE):
            geometry = dict(line.split("=") for line in subprocess.run(
                ["xdotool", "getwindowgeometry", "--shell", window], env=dict(os.environ, DISPLAY=program.display),
                capture_output=True, text=True, timeout=GUARD).stdout.split())
            rect = [int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")]
            if rect[2] != width_199:
                shown[window] = rect
        return shown
    pictured, seen = set(), False
    while True:
        shown = progress_windows()
        seen = seen or bool(shown)
        for window, (x, y, w, h) in shown.items():
            if window in pictured:
                continue
            picture = program.screen_shot(picture_name)
            if any(coloured(c) for c in picture.colours((x + w // 20, y + h * 4 // 5, w * 9 // 10, h // 10))):
                pictured.add(window)
        if len(pictured) >= windows or (pictured and not shown):
            return
        if not seen and time.monotonic() > deadline:
            raise Failure("the upgrade progress window did not show within %d s" % GUARD)
        if time.monotonic() > deadline + 4 * GUARD:
            raise Failure("the global bar of the progress window did not move")
        time.sleep(POLL)


@contextlib.contextmanager
def program_at_work(program, guard=5 * GUARD):
    """While the program programs a meter it answers no look: each look may wait up to guard,
    counted from the meter's last received byte where there is a meter (up to WORK_CAP)."""
    program.answer_guard = guard
    program.progress = program.meter_progress
    try:
        yield
    finally:
        program.answer_guard = GUARD
        program.progress = None


def step_upgrade_to_success(program, width_199=None, success=None, pictures=("kavlo_dialog_185.png",
                                                                           "real_program_upgrade_success.png"),
                            windows=1):
    """The upgrade runs: "Synchronizing meter", then the progress window pictured while it
    programs (picture_upgrade_progress, with windows); then the success message, whose text
    success(text) answers a problem with, or None; OK closes it and nothing follows. pictures:
    the names of the progress window's and the message's pictures."""
    picture_upgrade_progress(program, width_199, pictures[0], windows)
    # The program answers again once the programming has ended.
    with program_at_work(program):
        program.wait("the end of the programming", lambda s: True, guard=5 * GUARD)
    box = program.wait("the success message", message_box)
    problem = success(box["text"]) if success else None
    if problem:
        raise Failure("the message after the upgrade: %r: %s" % (box["text"], problem))
    program.shot(pictures[1])
    answer_message(program, "the success message", "PROGRAMMING SUCCESFULL", "OK")
    no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the upgrade")


def step_boot_mode_upgrade(program, reminder, pictures):
    """After dialog 199: the question whether the meter is in boot mode answered OK; the program
    programs the meter and answers again only when it has ended; then the reminder to leave boot
    mode (its whole text: reminder) and the success message. pictures: of the question, the
    reminder and the success message."""
    with program_at_work(program):
        answer_message(program, "the boot-mode question", "Verify if you are in boot mode", "OK",
                       picture=pictures[0], guard=5 * GUARD)
        box = program.wait("the end of the programming", message_box, guard=5 * GUARD)
    if box["text"] != reminder:
        raise Failure("the first message after the programming: %r" % box["text"])
    answer_message(program, "the reminder to leave boot mode", reminder, "OK", picture=pictures[1])
    box = program.wait("the success message", message_box)
    if box["text"] != "** PROGRAMMING SUCCESFULL **":
        raise Failure("the message after the upgrade: %r" % box["text"])
    answer_message(program, "the success message", "PROGRAMMING SUCCESFULL", "OK", picture=pictures[2])
    no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the upgrade")


def zk4j_success(text):
    if not text.startswith("Default Settings after FW Upgrade:") or not text.endswith("** PROGRAMMING SUCCESFULL **"):
        return "not model 6's success text"
    if "Ofdm measure" in text:
        return "model 6's success text names the OFDM measure"
    return None


def boot_meter_problems(report, kernel):
    """What a meter in boot mode reported wrong at its end: errors it found, pages that failed
    their verification, a kernel other than the one installed."""
    problems = ["the meter found: " + e for e in report.get("error", [])]
    problems += ["page %s failed its verification" % m for m in report.get("mismatch", [])]
    if [bytes.fromhex(k) for k in report.get("kernel", [])] != [kernel]:
        problems.append("the kernel the meter was given: %r" % [k[:40] for k in report.get("kernel", [])])
    return problems


def upgrade_on_boot_meter(binary, failures, simulator, title, model, steps, kernel, image, held, relay=None):
    """Runs the steps beside the model's simulated meter in boot mode (relay: a relay peer between,
    as simulated_meter takes it); then notes as failures what the meter reported wrong at its end:
    errors it found, pages that failed their verification, a kernel other than the one installed,
    flash pages other than the package's. held: logged when all is right. Answers the report."""
    report = on_simulated_meter(binary, failures, simulator, title, model, steps, options=("boot",), relay=relay)
    if report is None:
        return None
    problems = boot_meter_problems(report, kernel)
    flash = report_by_address(report, "page")
    if flash != image:
        problems.append("the meter's flash pages %s differ from the package's %s" % (
            sorted("%X" % a for a in flash), sorted("%X" % a for a in image)))
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    else:
        log(held)
    return report


ZK9_MODEL = 5
ZK9_PAGE = 32
ZK9_MICRO_FLASH = 0x20000  # what the programming routine takes: erased pages follow a short image
ZK9_KERNEL_LENGTH = 362
ZK9_ROUTINES = (("zk9_micro_loader.routine", 1526), ("zk9_micro_erase.routine", 518),
                ("zk9_micro_program.routine", 718), ("zk9_flash_read.routine", 142),
                ("zk9_external_erase.routine", 940), ("zk9_external_program.routine", 622))


def zk9_image():
    """The micro flash pages of the ZK9 package: 0x00, 0x40 and 0xE0; the pages between and after
    them, to the end of the micro flash (0x20000 bytes), are erased."""
    return {0x00: bytes((i * 5 + 3) & 0xFF for i in range(ZK9_PAGE)),
            0x40: bytes(i ^ 0xA5 for i in range(ZK9_PAGE)),
            0xE0: bytes(range(32, 32 + ZK9_PAGE))}


def scenario_upgrade_zk9(binary, simulator, failures):
    """Scenario "Upgrade Firmware into a simulated ZK9 in boot mode": kavlo_sim_meter 5 boot is the
    ZK9 in boot mode on the port settings' port, with the kernel and the six routines installed as
    placeholders. Upgrade Firmware with a ZK9 file asks to verify the boot mode (OK), programs and
    verifies the micro flash while the program is busy, reminds to leave boot mode and ends with the
    success message. The meter then holds the kernel, the loader and the routines installed, and in
    its micro flash the package's pages with erased ones between and after them, to its end."""
    image = zk9_image()
    kernel = bytes((i * 11 + 7) & 0xFF for i in range(ZK9_KERNEL_LENGTH))
    routines = {name: bytes((i * 3 + k) & 0xFF for i in range(length)) for k, (name, length) in enumerate(ZK9_ROUTINES)}

    def steps(program, meter):
        package = os.path.join(program.work, "zk9_112.vrn")
        with open(package, "wb") as f:
            f.write(vrn_package("ZK9", image))
        kernels = os.path.join(program.work, "home", ".local", "share", "kavlo", "kernels")

        def upgrade():
            os.makedirs(kernels)
            for name, data in [("zk9.kernel", kernel)] + list(routines.items()):
                with open(os.path.join(kernels, name), "wb") as f:
                    f.write(data)
            step_choose_firmware(program, package)
            step_dialog_199(program, meter.port, "ZK9", "zk9_112.vrn")
            step_boot_mode_upgrade(program, "Remember to exit from boot mode",
                                   ("real_program_upgrade_zk9_boot_mode.png", None,
                                    "real_program_upgrade_zk9_success.png"))

        return (("Upgrade Firmware", upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    report = on_simulated_meter(binary, failures, simulator, "Upgrade Firmware (ZK9)", ZK9_MODEL, steps,
                                options=("boot",))
    if report is None:
        return
    problems = boot_meter_problems(report, kernel)
    if [bytes.fromhex(k) for k in report.get("loader", [])] != [routines["zk9_micro_loader.routine"]]:
        problems.append("the micro loader the meter was given differs")
    given = [line.split(" ", 1) for line in report.get("routine", [])]
    expected = [("micro", routines[name]) for name in ("zk9_micro_erase.routine", "zk9_micro_program.routine",
                                                       "zk9_flash_read.routine")]
    if [(side, bytes.fromhex(data)) for side, data in given] != expected:
        problems.append("the routines the meter was given: %r" % [(side, data[:20]) for side, data in given])
    flash = report_by_address(report, "page")
    pages = {address: image.get(address, b"\xff" * ZK9_PAGE) for address in range(0, ZK9_MICRO_FLASH, ZK9_PAGE)}
    if flash != pages:
        problems.append("the meter's micro flash %r differs from the package's pages %r" % (
            {"%X" % a: d.hex()[:16] for a, d in flash.items()}, {"%X" % a: d.hex()[:16] for a, d in pages.items()}))
    if problems:
        failures.append("Upgrade Firmware (ZK9): " + "; ".join(problems))
    else:
        log("  the meter holds the kernel, loader and routines installed, the package's pages and erased pages"
            " to the end of its micro flash")


def scenario_upgrade_firmware(binary, simulator, failures):
    """Scenario "Upgrade Firmware into a simulated ZK4J in boot mode": kavlo_sim_meter 6 boot is the
    ZK4J's flash kernel loader on the port settings' port. Instrument > Upgrade Firmware offers the
    firmware types; Escape there and Close in dialog 199 change nothing but the last file. A ZK9
    file chosen for a ZK4J is refused with one message; a ZK4J file without the installed kernel
    is refused with one message naming zk4j.kernel; with the kernel installed the upgrade runs to
    the success message. The meter then holds the kernel and exactly the package's pages, its
    external flash the package's external pages (the erased one between them not written), and
    its NID board (1.9, older than the package's 1.10) the package's NID firmware."""
    image = zk4j_image()
    external = zk4j_external()
    nid_data, nid_lines = zk4j_nid()
    kernel = bytes((i * 13 + 5) & 0xFF for i in range(ZK4J_KERNEL_LENGTH))

    def steps(program, meter):
        zk4j = os.path.join(program.work, "zk4j_207.vrn")
        zk9 = os.path.join(program.work, "zk9_112.vrn")
        with open(zk4j, "wb") as f:
            f.write(vrn_package("ZK4J", image, external, ("1.10", nid_lines)))
        with open(zk9, "wb") as f:
            f.write(vrn_package("ZK9", image))
        kernels = os.path.join(program.work, "home", ".local", "share", "kavlo", "kernels")

        def cancelled():
            step_choose_firmware(program, None, picture="real_program_upgrade_file_dialog.png")
            step_choose_firmware(program, zk4j)
            step_dialog_199(program, meter.port, "ZK4J", "zk4j_207.vrn", button="Close")
            no_message(program.wait("dialog 199 closing", lambda s: not s["dialogs"] and s), "after Close")
            profile = read_profile(program)
            if "[Device Settings]" in profile or "Port=0" not in profile or "LastFile=" + zk4j not in profile:
                raise Failure("the profile after Close: %r" % profile)

        def wrong_model():
            step_choose_firmware(program, zk9)
            # The model of the instrument current (the profile's ZK4J) is preselected.
            step_dialog_199(program, meter.port, "ZK4J", "zk9_112.vrn")
            answer_message(program, "the refusal of a ZK9 file", "Cannot download ZK9 firmware on ZK4J instrument!",
                           "OK", picture="real_program_upgrade_wrong_model.png")
            no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the refusal")

        def missing_kernel():
            step_choose_firmware(program, zk4j)
            step_dialog_199(program, meter.port, "ZK4J", "zk4j_207.vrn", picture="kavlo_dialog_199.png")
            box = program.wait("the missing kernel's message", message_box)
            if "zk4j.kernel" not in box["text"] or kernels not in box["text"]:
                raise Failure("the message about the kernel: %r" % box["text"])
            answer_message(program, "the missing kernel's message", "zk4j.kernel", "OK",
                           picture="real_program_upgrade_missing_kernel.png")
            no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the refusal")

        def upgrade():
            os.makedirs(kernels)
            with open(os.path.join(kernels, "zk4j.kernel"), "wb") as f:
                f.write(kernel)
            step_choose_firmware(program, zk4j)
            width = step_dialog_199(program, meter.port, "ZK4J", "zk4j_207.vrn")
            step_upgrade_to_success(program, width, zk4j_success)

        return (("Escape and Close", cancelled),
                ("a ZK9 file for a ZK4J", wrong_model),
                ("no kernel installed", missing_kernel),
                ("Upgrade Firmware", upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    report = on_simulated_meter(binary, failures, simulator, "Upgrade Firmware", ZK4J_MODEL, steps,
                                options=("boot",))
    if report is None:
        return
    problems = boot_meter_problems(report, kernel)
    for key, what, expected in (("page", "the meter's flash pages", image),
                                ("external", "the meter's external flash", external),
                                ("nid", "the NID board's memory", nid_data)):
        held = report_by_address(report, key)
        if held != expected:
            problems.append("%s %s differ from the package's %s" % (
                what, sorted("%X" % a for a in held), sorted("%X" % a for a in expected)))
    records = [t for t in report.get("nidtext", []) if t.startswith(":")]
    expected = [":0100000307F5", ":050000040000FBFF01FC"] + nid_lines + [":03000003060000F4"]
    if records != expected:
        problems.append("the NID board was sent %r, not %r" % (records, expected))
    for record in records:
        if sum(bytes.fromhex(record[1:])) & 0xFF:
            problems.append("the NID record %s has a wrong checksum" % record)
    hex_file = os.path.join(tempfile.mkdtemp(prefix="kavlo-nid-"), "nid.hex")
    with open(hex_file, "w") as f:
        f.write("\n".join(r for r in records if r in nid_lines) + "\n")
    check = subprocess.run(["srec_cat", hex_file, "-Intel", "-o", "/dev/null", "-Intel"], capture_output=True,
                           text=True, timeout=GUARD)
    shutil.rmtree(os.path.dirname(hex_file), ignore_errors=True)
    if check.returncode != 0:
        problems.append("srec_cat refuses the NID data records: " + check.stderr.strip())
    if problems:
        failures.append("Upgrade Firmware: " + "; ".join(problems))
    else:
        log("  the meter holds the kernel, the package's pages 0, 80 and 180, its external pages and"
            " the NID board's firmware")



# A length-framed meter (model 37, found by its USB-serial bridge) upgraded from a package of its
# family: the main image and two language files.
LF_TAG = "ZV38"
LF_RECORD_DATA = 2048     # the data bytes of one of model 37's main boot records
LF_LANGUAGE_PAGE = 256
LF_SUCCESS = "Power on the meter to activate FW\n** PROGRAMMING SUCCESFULL **"
LF_CUT_IMAGE = "The firmware image's bytes do not give the check byte its header names: the file may be cut or damaged."
LF_RECORD_TIMEOUT = 10.0  # how long the program waits for a boot record's answer
LF_RECORD_TRIES = 4       # and how often it sends one, 100 ms apart


def lf_pattern(size, seed):
    """Bytes that never spell a section marker: none between 0x40 and 0x7F."""
    data = bytearray((i * 7 + seed) & 0xFF for i in range(size))
    return bytes(b + 0x40 if 0x40 <= b < 0x80 else b for b in data)


def lf_language_entry(n, seed):
    """A language entry: two bytes, the length n (big-endian), then n + 12 bytes."""
    entry = bytearray(lf_pattern(n + 16, seed))
    entry[0:4] = bytes([seed, 0x01, n >> 8, n & 0xFF])
    return bytes(entry)


class LfPackage:
    """The package the test builds: the 40-byte header block (the check byte: the image's bytes,
    the 0xFF that closes its work file and the 0xFF read at the file's end, plus 3, negated),
    the main image, then the language section closed by 0xFF."""
    main = lf_pattern(3 * LF_RECORD_DATA + 1000, 9)
    languages = [lf_language_entry(300, 0x31), lf_language_entry(40, 0x32)]

    def bytes(self):
        check = -(sum(self.main) + 0xFF + 0xFF + 3) & 0xFF
        header = ("%s\r\nSECOND\r\n1.00\r\nnone\r\n%02X\r\n" % (LF_TAG, check)).ljust(40).encode()
        return header + self.main + b"StartLanguagesFiles\r\n" + b"".join(self.languages) + b"\xff"

    def main_flash(self):
        """What the main flash holds once every record is in: the image, the two 0xFF bytes, the
        last record filled up with zeros."""
        image = self.main + b"\xff\xff"
        return image + bytes(-len(image) % LF_RECORD_DATA)

    def language_area(self):
        """The block the boot loader takes: 0x12 0x34 0x56 0x78 0x55, the count, the entries; its
        last page filled up with zeros."""
        block = bytes([0x12, 0x34, 0x56, 0x78, 0x55, len(self.languages)]) + b"".join(self.languages)
        return block + bytes(-len(block) % LF_LANGUAGE_PAGE)


def lf_areas(report):
    """The simulated meter's flash areas after the run: {name: bytes}."""
    return {name: bytes.fromhex((report.get(name) or [""])[0]) for name in ("main", "second", "fpga", "languages")}


def lf_meter_errors(report):
    """What the meter found wrong, but for the single '?' bytes that the program's look for a
    boot loader sends while the firmware still runs (the firmware drops them)."""
    return [e for e in report.get("error", []) if not e.endswith(": 3F")]


def step_choose_lf_package(program, path):
    """Instrument > Upgrade Firmware, the package typed: a model found by its bridge (37, 46) is
    connected by the command itself, so no dialog 199 comes."""
    step_choose_firmware(program, path)
    log("  %s chosen" % os.path.basename(path))


def step_upgrade_from_package(program, name, data, success_text, model, pictures, windows=1):
    """Instrument > Upgrade Firmware with the package data written as name into the work folder
    (a model found by its bridge connects without dialog 199); the upgrade then runs to the
    model's success text. pictures and windows: as step_upgrade_to_success's."""
    path = os.path.join(program.work, name)
    with open(path, "wb") as f:
        f.write(data)
    step_choose_lf_package(program, path)
    step_upgrade_to_success(program, success=lambda text: None if text == success_text else "not model %d's" % model,
                            pictures=pictures, windows=windows)


def step_refused_lf_package(program, data):
    """Instrument > Upgrade Firmware with a package whose file ends 5,000 bytes into its image:
    the program finds it out from the file alone and says what is wrong with the file, once
    (pictured); nothing follows."""
    path = os.path.join(program.work, "zv38_cut.vrn")
    with open(path, "wb") as f:
        f.write(data)
    step_choose_lf_package(program, path)
    with program_at_work(program):
        program.wait("the refusal", message_box, guard=5 * GUARD)
        answer_message(program, "the refusal", LF_CUT_IMAGE, "OK", picture="real_program_lf_upgrade_refused.png")
    no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the refusal")


def scenario_lengthframed_upgrade(binary, simulator, failures):
    """Scenario "Upgrade Firmware of a length-framed meter": kavlo_sim_meter 37 upgrade is model 37
    running its firmware, found by its USB-serial bridge. Instrument > Upgrade Firmware first with
    the package cut 5,000 bytes into its image: refused with one message before the meter is
    restarted. Then with the whole package of the family (main image of four records, two
    language files) built here: the program connects by itself, restarts the meter into its boot
    loader, programs it (the progress window pictured) and says the model's success text. The
    meter then holds exactly the package's main image and language block, its second processor
    and FPGA flash untouched, was restarted, erased and started once, and runs the new
    firmware."""
    package = LfPackage()

    def upgrade(program, meter):
        step_refused_lf_package(program, package.bytes()[:40 + 5000])
        step_upgrade_from_package(program, "zv38_100.vrn", package.bytes(), LF_SUCCESS, LF_MODEL,
                                  ("real_program_lf_upgrade_progress.png", "real_program_lf_upgrade_success.png"),
                                  windows=2)

    report = on_simulated_meter(binary, failures, simulator, "length-framed upgrade", LF_MODEL, lambda program, meter: (
        ("Upgrade Firmware", lambda: upgrade(program, meter)),
        ("File > Exit", lambda: step_exit(program, program.dump()))), options=("upgrade",), bridge=LF_BRIDGE)
    if report is None:
        return
    areas = lf_areas(report)
    problems = ["the meter found: " + e for e in lf_meter_errors(report)]
    expected = {"main": package.main_flash(), "second": b"", "fpga": b"", "languages": package.language_area()}
    for name, data in expected.items():
        if areas[name] != data:
            problems.append("its %s flash holds %d bytes, not the package's %d%s" % (
                name, len(areas[name]), len(data), " (they differ)" if len(areas[name]) == len(data) else ""))
    if report.get("boot") != ["LG"] or report.get("starts") != ["1"] or report.get("erase") != ["300000"]:
        problems.append("boot commands %r, erases %r, starts %r" % (report.get("boot"), report.get("erase"),
                                                                    report.get("starts")))
    if problems:
        failures.append("length-framed upgrade: " + "; ".join(problems))
    else:
        log("  the meter holds the package's main image (%d bytes) and its language block in %d pages, and runs it"
            % (len(package.main), len(package.language_area()) // LF_LANGUAGE_PAGE))


# An older cable meter (model 46 below firmware revision 103 and second revision 200, found by
# its USB-serial bridge) upgraded from a package that holds both its firmwares, its languages,
# its FPGA and its QAM image: every image goes in 256-byte blocks onto its own flash area.
CABLE46_MODEL = 46
CABLE46_BRIDGE = BRIDGES[46]
CABLE46_SUCCESS = "Power on the meter to activate FW\n** PROGRAMMING SUCCESFULL **"


def cable_header(check, tag="KELVO1"):
    """The five header lines of a cable meter's firmware in 40 bytes (model 46's tag unless
    another is given); check: its checksum byte."""
    return ("%s\r\nSECOND\r\n1.00\r\nnone\r\n%02X\r\n" % (tag, check)).ljust(40).encode()


def cable_image_section(marker, kind, payload):
    """An image section: its marker with the checksum of the payload and the 0xFF read at the
    work file's end (plus 2, negated), the 256-byte image header (kind, length big-endian), the
    payload."""
    check = -(sum(payload) + 0xFF + 2) & 0xFF
    header = bytes([kind]) + len(payload).to_bytes(4, "big") + bytes(251)
    return ("%s%02X\r\n" % (marker, check)).encode() + header + payload, header


class Cable46Package:
    """The package: each firmware's check byte sums its bytes, the 0xFF that closes its work file
    and the 0xFF read at the file's end, plus 3, negated; the language record's length is
    big-endian; a CR LF keeps the FPGA section apart from the QAM marker."""
    first = lf_pattern(600, 3)
    second = lf_pattern(300, 5)
    language = lf_language_entry(300, 0x21)
    fpga = lf_pattern(100, 7)
    qam = lf_pattern(600, 11)

    def firmware(self, image):
        return cable_header(-(sum(image) + 0xFF + 0xFF + 3) & 0xFF) + image

    def bytes(self):
        fpga, _ = cable_image_section("StartFPGAFile", 5, self.fpga)
        qam, _ = cable_image_section("StartQAMFile", 7, self.qam)
        return (self.firmware(self.first) + b"StartSecondFWFile\r\n" + self.firmware(self.second)
                + b"StartLanguagesFiles\r\n" + self.language + b"\xff" + fpga + b"\r\n" + qam)

    def areas(self):
        """What each flash area holds, block by block: {area: {index: 256 bytes}}; the streams
        end with the 0xFF read at the file's end (firmwares also with the one that closed their
        work file), the last block filled with 0xFF; the FPGA's block 0 is its mark and size."""
        def blocks(stream):
            return {i: stream[k:k + 256].ljust(256, b"\xff") for i, k in enumerate(range(0, len(stream), 256))}
        _, qam_header = cable_image_section("StartQAMFile", 7, self.qam)
        _, fpga_header = cable_image_section("StartFPGAFile", 5, self.fpga)
        fpga = blocks(fpga_header + self.fpga + b"\xff")
        fpga[0] = (bytes([0x78, 0x56, 0x34, 0x12]) + (256 + len(self.fpga)).to_bytes(4, "little")).ljust(256, b"\xff")
        return {0: blocks(self.first + b"\xff\xff"), 1: blocks(self.second + b"\xff\xff"),
                2: blocks(qam_header + self.qam + b"\xff"), 4: fpga,
                3: blocks(bytes([0x12, 0x34, 0x56, 0x78, 0x55, 1]) + self.language)}


def scenario_older_cable_meter_upgrade(binary, simulator, failures):
    """Scenario "Upgrade Firmware of an older cable meter": kavlo_sim_meter 46 upgrade is model 46
    of the older kind (revision 102, second revision 199), found by its USB-serial bridge.
    Instrument > Upgrade Firmware with its package built here: the program connects by itself,
    reads both revisions, programs every image in blocks, each area's block 0 last, and says the
    model's success text. The meter then holds exactly the package's two firmwares, QAM, FPGA
    (under its mark and size) and languages, the micro flash erased first."""
    package = Cable46Package()

    def upgrade(program, meter):
        step_upgrade_from_package(program, "kelvo1_102.vrn", package.bytes(), CABLE46_SUCCESS, CABLE46_MODEL,
                                  ("real_program_cable46_upgrade_progress.png",
                                   "real_program_cable46_upgrade_success.png"))

    report = on_simulated_meter(binary, failures, simulator, "older cable meter upgrade", CABLE46_MODEL,
                                lambda program, meter: (
                                    ("Upgrade Firmware", lambda: upgrade(program, meter)),
                                    ("File > Exit", lambda: step_exit(program, program.dump()))),
                                options=("upgrade",), bridge=CABLE46_BRIDGE)
    if report is None:
        return
    problems = ["the meter found: " + e for e in report.get("error", [])]
    held, order = {}, {}
    for line in report.get("block", []):
        area, index, data = line.split(" ", 2)
        held.setdefault(int(area), {})[int(index)] = bytes.fromhex(data)
    for line in report.get("order", []):
        area, indexes = line.split(" ")
        order[int(area)] = [int(i) for i in indexes.split(",")]
    if report.get("erased") != ["0", "1", "2", "4", "3"]:
        problems.append("areas erased %r" % report.get("erased"))
    for area, expected in package.areas().items():
        if held.get(area) != expected:
            problems.append("area %d holds blocks %s, not the package's %s%s" % (
                area, sorted(held.get(area, {})), sorted(expected),
                " (they differ)" if sorted(held.get(area, {})) == sorted(expected) else ""))
        if order.get(area, [])[-1:] != [0] or sorted(order.get(area, [])) != sorted(expected):
            problems.append("area %d took its blocks in the order %r" % (area, order.get(area)))
    if problems:
        failures.append("older cable meter upgrade: " + "; ".join(problems))
    else:
        log("  the meter holds both firmwares, the QAM, the FPGA under its mark and the languages, block 0 last")


def cpu_seconds(pid):
    """The CPU time the process has used so far (user and system)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def check_idle(program, what, stretch=3.0, share=0.5):
    """The program uses at most share of one core over stretch seconds of wall time: a thread
    spinning on the lost line would use all of it."""
    began_cpu, began = cpu_seconds(program.process.pid), time.monotonic()
    time.sleep(stretch)
    used, wall = cpu_seconds(program.process.pid) - began_cpu, time.monotonic() - began
    if used > share * wall:
        raise Failure("%s, the program used %.2f s of CPU in %.2f s: a core is spinning" % (what, used, wall))
    log("  %s: %.2f s of CPU in %.2f s" % (what, used, wall))


def open_ports(program, port):
    """The program's file descriptors that lead to the port."""
    folder = "/proc/%d/fd" % program.process.pid
    found = []
    for fd in os.listdir(folder):
        with contextlib.suppress(OSError):
            if os.readlink(os.path.join(folder, fd)).startswith(port):
                found.append(fd)
    return found


def scenario_lengthframed_upgrade_pulled(binary, simulator, failures):
    """Scenario "a length-framed meter pulled out during its upgrade": kavlo_sim_meter 37 pulled is
    pulled out (it ends, its terminal going as a pulled cable's) when the second main record
    arrives, unanswered. The program says once that the connection is lost (one event, one
    message: no step adds its own failure after it) within the record's time-outs, reports no
    success, keeps no descriptor of the port, and spins no core while the message shows nor
    after it. The meter holds only the one record it
    acknowledged: record 0, which completes an image, never came."""
    package = LfPackage()

    def pulled(program, meter):
        path = os.path.join(program.work, "zv38_100.vrn")
        with open(path, "wb") as f:
            f.write(package.bytes())
        step_choose_lf_package(program, path)
        try:
            meter.process.wait(timeout=5 * GUARD)
        except subprocess.TimeoutExpired:
            raise Failure("the meter was not pulled out within %d s" % (5 * GUARD))
        pulled_at = time.monotonic()
        log("  the meter was pulled out")
        # The longest the program may take: every try of the record waiting its whole time.
        allowed = LF_RECORD_TRIES * (LF_RECORD_TIMEOUT + 0.1) + GUARD / 3
        with program_at_work(program, allowed):
            box = program.wait("the message that the connection is lost", message_box, guard=allowed)
            took = time.monotonic() - pulled_at
            program.shot("real_program_lf_upgrade_pulled.png")
            check_idle(program, "while the message shows")
            texts = [box["text"]]
            answer_message(program, "the message %r" % box["text"], box["text"], "OK")
        if not texts[0].startswith("Connection lost: the serial device " + meter.port):
            raise Failure("the message after the meter was pulled out: %r" % texts)
        if took > allowed:
            raise Failure("the message came %.1f s after the meter was pulled out" % took)
        state = program.wait("the program settling", lambda s: not s["dialogs"] and s)
        no_message(state, "after the failed upgrade")
        program.shot("real_program_lf_upgrade_pulled_after.png")
        check_idle(program, "after the failed upgrade")
        left = open_ports(program, meter.port)
        if left:
            raise Failure("descriptors %r still lead to %s" % (left, meter.port))
        log("  %r %.1f s after the meter was pulled out; the port closed" % (texts, took))

    report = on_simulated_meter(binary, failures, simulator, "length-framed upgrade pulled", LF_MODEL,
                                lambda program, meter: (
        ("Upgrade Firmware, the meter pulled out", lambda: pulled(program, meter)),
        ("File > Exit", lambda: step_exit(program, program.dump()))), options=("pulled",), bridge=LF_BRIDGE)
    if report is None:
        return
    areas = lf_areas(report)
    acknowledged = b"\xff" * LF_RECORD_DATA + package.main_flash()[LF_RECORD_DATA:2 * LF_RECORD_DATA]
    problems = ["the meter found: " + e for e in lf_meter_errors(report)]
    if areas["main"] != acknowledged or areas["languages"] or report.get("starts") != ["0"]:
        problems.append("the meter holds %d main bytes (%s the record it acknowledged), %d language bytes, "
                        "starts %r" % (len(areas["main"]), "only" if areas["main"] == acknowledged else "not only",
                                       len(areas["languages"]), report.get("starts")))
    if problems:
        failures.append("length-framed upgrade pulled: " + "; ".join(problems))
    else:
        log("  the meter holds only the record it acknowledged; nothing started")


GXE2_KERNEL_LENGTH = 2124
GXE2_PAGE = 32


def scenario_upgrade_gxe2(binary, simulator, failures):
    """Scenario "Upgrade Firmware into a simulated GXE2 in boot mode": kavlo_sim_meter 3 boot is the
    GXE2's flash kernel loader (pages of 32 bytes, 57600 baud after its code 10) on the port
    settings' port. A GXE2 file without the installed kernel is refused with one message naming
    gze2.kernel, before the port is opened; with the kernel
    installed the upgrade asks whether the meter is in boot mode, runs, reminds of leaving boot mode
    and ends with the success text. The meter then holds the kernel and
    exactly the package's pages; 0x020 stays erased."""
    image = {0x000: bytes((i * 5 + 2) & 0xFF for i in range(GXE2_PAGE)),
             0x040: bytes(i ^ 0x3C for i in range(GXE2_PAGE)),
             0x1000: bytes(range(0x80, 0x80 + GXE2_PAGE))}
    kernel = bytes((i * 17 + 3) & 0xFF for i in range(GXE2_KERNEL_LENGTH))

    def steps(program, meter):
        path = os.path.join(program.work, "gxe2_300.vrn")
        with open(path, "wb") as f:
            f.write(vrn_package("GXE2", image))
        kernels = os.path.join(program.work, "home", ".local", "share", "kavlo", "kernels")

        def missing_kernel():
            step_choose_firmware(program, path)
            step_dialog_199(program, meter.port, "GXE2", "gxe2_300.vrn")
            box = program.wait("the missing kernel's message", message_box)
            if "gze2.kernel" not in box["text"] or kernels not in box["text"]:
                raise Failure("the message about the kernel: %r" % box["text"])
            answer_message(program, "the missing kernel's message", "gze2.kernel", "OK")
            # Refused before the port was opened: no reminder of a boot mode nothing was sent in.
            no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the refusal")

        def upgrade():
            os.makedirs(kernels)
            with open(os.path.join(kernels, "gze2.kernel"), "wb") as f:
                f.write(kernel)
            step_choose_firmware(program, path)
            step_dialog_199(program, meter.port, "GXE2", "gxe2_300.vrn")
            step_boot_mode_upgrade(program, "Remember to exit from boot mode",
                                   ("real_program_upgrade_gxe2_boot_mode.png", None,
                                    "real_program_upgrade_gxe2_success.png"))

        return (("no kernel installed", missing_kernel),
                ("Upgrade Firmware", upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    upgrade_on_boot_meter(binary, failures, simulator, "Upgrade Firmware of a GXE2", GXE2_MODEL, steps, kernel, image,
                          "  the GXE2 holds the kernel and the package's pages 0, 40 and 1000")


KELVO2_KERNEL_LENGTH = 2124
KELVO2_PAGE = 32


def kelvo2_image():
    """The KELVO2's 32-byte pages the test package holds: 0x000, 0x020 and 0x0A0; the pages
    between stay erased."""
    return {0x000: bytes((i * 5 + 3) & 0xFF for i in range(KELVO2_PAGE)),
            0x020: bytes(i ^ 0xA5 for i in range(KELVO2_PAGE)),
            0x0A0: bytes(range(0x40, 0x40 + KELVO2_PAGE))}


def damaged_package(package):
    """The package with one hex digit of a data byte in its second S1 record changed, its line's
    checksum and the header's left as they were."""
    second = package.index(b"\r\nS1", package.index(b"\r\nS1") + 1) + 2
    at = second + 8 + 2  # the second data byte's first digit
    return package[:at] + (b"0" if package[at:at + 1] != b"0" else b"F") + package[at + 1:]


def step_damaged_package_refused(program, meter, package, picture, expected="Error in File Upgrade"):
    """A package with a damaged line (or another fault expected names): after dialog 199, only
    that refusal and nothing after it; the meter is sent nothing (its report at the end shows one
    kernel only). The refusal comes from the file alone, before the port is opened: it is logged
    with the seconds it took from the Upgrade button."""
    step_choose_firmware(program, package)
    step_dialog_199(program, meter.port, "KELVO2", os.path.basename(package))
    started = time.monotonic()
    answer_message(program, "the refusal of the damaged package", expected, "OK", picture=picture)
    log("  %s refused %.1f s after dialog 199" % (os.path.basename(package), time.monotonic() - started))
    no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the refusal")


def end_record_moved_up(package):
    """The package with its end record moved up behind its first data record, then an empty line
    and the rest of its records, as a hand edit of an srec_cat file leaves it."""
    lines = package.split(b"\r\n")
    end = lines.index(b"S9030000FC")
    first = next(i for i, line in enumerate(lines) if line.startswith(b"S1"))
    moved = lines[:first + 1] + [lines[end], b""] + lines[first + 1:end] + lines[end + 1:]
    return b"\r\n".join(moved)


def type_digit_spoiled(package, digit):
    """The package with its second data record's type digit changed: the record checksum does not
    cover it."""
    second = package.index(b"\r\nS1", package.index(b"\r\nS1") + 1) + 3
    return package[:second] + digit + package[second + 1:]


# A KELVO2 package holding no data record: its header, an S0 and the end record.
KELVO2_NOTHING_TO_PROGRAM = ("%-8s\r\nSECOND  \r\n2.07\r\n  none  \r\nFF\r\n" % "KELVO2/3"
                             + "S00600004844521B\r\nS9030000FC\r\n").encode()


def scenario_upgrade_kelvo2(binary, simulator, failures):
    """Scenario "Upgrade Firmware into a simulated KELVO2 in boot mode": kavlo_sim_meter 11 boot is
    the KELVO2's flash kernel on the port settings' port. With gze2.kernel installed, a "KELVO2/3"
    file with one flipped data digit under its old line checksum is refused with "Error in File
    Upgrade" alone, the meter sent nothing; so are a file with nothing to program, one whose end
    record was moved up before an empty line and the rest of its records, and one whose data
    record's type digit became 5, each with its line and its fault named; the good file then asks whether the meter is in boot
    mode, programs it, reminds the user to leave boot mode and reset the meter, and reports
    success. The meter then holds the kernel, sent once, and exactly the package's pages."""
    image = kelvo2_image()
    kernel = bytes((i * 17 + 9) & 0xFF for i in range(KELVO2_KERNEL_LENGTH))

    def steps(program, meter):
        # The good package where a browser saves it for a user whose desktop speaks French.
        downloads = os.path.join(program.work, "home", "Téléchargements")
        os.makedirs(downloads)
        package = os.path.join(downloads, "kelvo2_300.vrn")
        with open(package, "wb") as f:
            f.write(vrn_package("KELVO2/3", image))
        damaged = os.path.join(program.work, "kelvo2_damaged.vrn")
        with open(damaged, "wb") as f:
            f.write(damaged_package(vrn_package("KELVO2/3", image)))
        nothing = os.path.join(program.work, "kelvo2_nothing.vrn")
        with open(nothing, "wb") as f:
            f.write(KELVO2_NOTHING_TO_PROGRAM)
        behind_end = os.path.join(program.work, "kelvo2_behind_end.vrn")
        with open(behind_end, "wb") as f:
            f.write(end_record_moved_up(vrn_package("KELVO2/3", image)))
        type_five = os.path.join(program.work, "kelvo2_type_five.vrn")
        with open(type_five, "wb") as f:
            f.write(type_digit_spoiled(vrn_package("KELVO2/3", image), b"5"))
        kernels = os.path.join(program.work, "home", ".local", "share", "kavlo", "kernels")

        def upgrade():
            os.makedirs(kernels)
            with open(os.path.join(kernels, "gze2.kernel"), "wb") as f:
                f.write(kernel)
            step_damaged_package_refused(program, meter, damaged, "real_program_kelvo2_damaged_refused.png")
            step_damaged_package_refused(program, meter, nothing, "real_program_kelvo2_nothing_refused.png",
                                         expected="there is nothing to program")
            step_damaged_package_refused(program, meter, behind_end, "real_program_kelvo2_behind_end_refused.png",
                                         expected="Line 9: records or text follow the end record")
            step_damaged_package_refused(program, meter, type_five, "real_program_kelvo2_type_five_refused.png",
                                         expected="the record's count does not match its length or its type")
            step_choose_firmware(program, package)
            step_dialog_199(program, meter.port, "KELVO2", "kelvo2_300.vrn")
            step_boot_mode_upgrade(program, "Remember to exit from boot mode and reset the meter",
                                   ("real_program_kelvo2_boot_mode.png", "real_program_kelvo2_exit_boot_mode.png",
                                    "real_program_kelvo2_upgrade_success.png"))

        return (("Upgrade Firmware", upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    upgrade_on_boot_meter(binary, failures, simulator, "Upgrade Firmware KELVO2", 11, steps, kernel, image,
                          "  the KELVO2 holds the kernel and the package's pages 0, 20 and A0")


def scenario_kelvo6_external_data_refused(binary, simulator, failures):
    """Scenario "a KELVO6 package with external-flash data refused": kavlo_sim_meter 25 is the
    KELVO6 on the port settings' port. Upgrade Firmware with a "KELVO6" file whose records give
    the processor flash a page at 0x2000 and the external flash a page at 0x260000: the meter's
    upgrade has no step that writes its external flash (its console restarts it into its firmware
    once the processor flash is verified), so the file is refused with one message that names the
    external record's line, before the port is opened; the meter is sent nothing."""
    package = vrn_package("KELVO6", {0x2000: bytes((i * 7 + 3) & 0xFF for i in range(128))},
                          external={0x260000: bytes((i * 5 + 1) & 0xFF for i in range(32))})

    def steps(program, meter):
        path = os.path.join(program.work, "kelvo6_external.vrn")
        with open(path, "wb") as f:
            f.write(package)

        def upgrade():
            step_choose_firmware(program, path)
            step_dialog_199(program, meter.port, "KELVO6", "kelvo6_external.vrn")
            # The header's five lines, four records of the processor's page, then the external one.
            answer_message(program, "the refusal of the external data",
                           "Error in Memory Range Upgrade File\nLine 10: the record's bytes 0x00260000 to 0x0026001F "
                           "hold data for the meter's external flash, which its upgrade cannot program. Nothing was "
                           "sent.", "OK", picture="real_program_kelvo6_external_refused.png")
            no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the refusal")

        return (("Upgrade Firmware", upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    title = "KELVO6 external data"
    report = on_simulated_meter(binary, failures, simulator, title, 25, steps)
    if report is None:
        return
    problems = ["the meter found: " + e for e in report.get("error", [])]
    if meter_commands(report):
        problems.append("the meter took frames %r" % meter_commands(report))
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    else:
        log("  the package refused once; the KELVO6 heard nothing")


# The first serial branch's meter (model 51, found by its USB-serial bridge) upgraded from one
# package: its image goes in 'P' packets, its language and data streams in 'Q' and 'D' packets,
# then 'G' starts it.
SB_MODEL = 51
SB_TAG = "BJVREU"
SB_BRIDGE = BRIDGES[51]
SB_PACKET = 2052              # the image bytes of one 'P' packet
SB_PIECE = 256                # the stream bytes of one 'Q' or 'D' packet
SB_SUCCESS = "Power on the meter to activate FW\n** PROGRAMMING SUCCESFULL **"
SB_NO_ANSWER = "Instrument doesn't respond. Test instrument connection"
SB_START_DROPPED = ("silence", (relay_unit(b"G", 1),))  # a relay that loses the meter's answer to 'G'


def sb_data_record(number, length):
    """A data record: its number, 0, the length N little-endian, then N bytes: a text as users
    write one (Windows-1252, a tab, and Ж as the UTF-8 bytes a file may carry), then a pattern."""
    text = "Señal é € & <b>\tcanal ".encode("cp1252") + "Ж".encode()
    return bytes([number, 0, length & 0xFF, length >> 8]) + text + lf_pattern(length - len(text), number)


def boot_loader_image(main, packet):
    """What a boot loader's micro flash holds once every 'P' packet of the image main is in: the
    image, its two end bytes, the last packet (of packet image bytes) filled up with zeros."""
    stream = main + b"\xff\xff"
    return stream + bytes(-len(stream) % packet)


def boot_loader_languages(languages, piece):
    """The stream the 'Q' packets carry: 0x12 0x34 0x56 0x78 0x55, the count, the language
    records; the last piece (of piece bytes) filled up with zeros."""
    stream = bytes([0x12, 0x34, 0x56, 0x78, 0x55, len(languages)]) + b"".join(languages)
    return stream + bytes(-len(stream) % piece)


class SerialBranchPackage:
    """A model-51 package: the 40-byte header (the check byte: the image's bytes, the 0xFF that
    closes its work file and the 0xFF read at the file's end, plus 3, negated), the main image,
    the language section closed by 0xFF, then the data section of two records (N = 100 and 200)
    closed by 0xFF."""
    # With its two end bytes the image fills two packets and 702 bytes of a third.
    main = lf_pattern(2 * SB_PACKET + 700, 13)
    languages = [lf_language_entry(300, 0x41)]
    data = [sb_data_record(1, 100), sb_data_record(2, 200)]

    def bytes(self):
        check = -(sum(self.main) + 0xFF + 0xFF + 3) & 0xFF
        header = ("%s\r\nSECOND\r\n1.00\r\nnone\r\n%02X\r\n" % (SB_TAG, check)).ljust(40).encode()
        return (header + self.main + b"StartLanguagesFiles\r\n" + b"".join(self.languages) + b"\xff\r\n"
                + b"StartDATAFile\r\n" + b"".join(self.data) + b"\xff")

    def micro_flash(self):
        return boot_loader_image(self.main, SB_PACKET)

    def language_stream(self):
        return boot_loader_languages(self.languages, SB_PIECE)

    def data_stream(self):
        """The stream the 'D' packets carry: of each record the first N bytes, the length field
        counting, as the meter takes them; the last piece filled up with zeros."""
        stream = b"".join(record[:record[2] | record[3] << 8] for record in self.data)
        return stream + bytes(-len(stream) % SB_PIECE)


def package_upgrade_run(binary, failures, simulator, title, option, model, bridge, name, data, upgrade, relay=None,
                        files=()):
    """Runs upgrade(program, meter, path) beside kavlo_sim_meter model option (found by its
    bridge; relay: a relay peer between, as simulated_meter takes it; files: opened from the
    command line) with data written as the package name in the program's work folder, then
    File > Exit. Answers the meter run, its report read, and what the program wrote on its
    output; (None, None) where there is no simulated meter."""
    with simulated_meter(simulator, option, model=model, bridge=bridge, relay=relay) as meter:
        if not meter:
            return None, None

        def steps(program, state):
            path = os.path.join(program.work, name)
            with open(path, "wb") as f:
                f.write(data)
            return (("Upgrade Firmware", lambda: upgrade(program, meter, path)),
                    ("File > Exit", lambda: step_exit(program, program.dump())))
        output = run_scenario(binary, failures, steps, args=[os.path.basename(f) for f in files], files=files,
                              prefix=title + ", ", command_prefix=meter.command_prefix, profile=meter.profile)
    return meter, output


def serial_branch_run(binary, failures, simulator, title, upgrade, held, relay=None, files=(), name="bjvreu_100.vrn"):
    """Runs upgrade(program, meter, path) beside kavlo_sim_meter 51 upgrade (relay: a relay peer
    between, as simulated_meter takes it; files: opened from the command line) with the package
    written as bjvreu_100.vrn, then File > Exit; then notes as a failure under title what the
    meter holds other than the whole package (its image, language stream and data stream, every
    record's bytes), boot-loader commands other than one 'G', and errors the meter found; held:
    logged when all is right; name: the package's file name, whose extension decides nothing."""
    package = SerialBranchPackage()
    meter, _ = package_upgrade_run(binary, failures, simulator, title, "upgrade", SB_MODEL, SB_BRIDGE,
                                   name, package.bytes(), upgrade, relay=relay, files=files)
    if not meter:
        return
    report = meter.report
    problems = ["the meter found: " + e for e in report.get("error", [])]
    if relay:
        relay_fault_began(report, problems)
    for word, expected in (("flash", package.micro_flash()), ("languages", package.language_stream()),
                           ("data", package.data_stream())):
        got = bytes.fromhex((report.get(word) or [""])[0])
        if got != expected:
            problems.append("its %s holds %d bytes, not the package's %d%s" % (
                word, len(got), len(expected), " (they differ)" if len(got) == len(expected) else ""))
    if report.get("boot") != ["G"] or report.get("starts") != ["1"]:
        problems.append("boot commands %r, starts %r" % (report.get("boot"), report.get("starts")))
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    else:
        log(held)


def scenario_upgrade_serial_branch(binary, simulator, failures):
    """Scenario "Upgrade Firmware of a serial-branch meter": kavlo_sim_meter 51 upgrade is model 51
    running its firmware, found by its USB-serial bridge. Instrument > Upgrade Firmware with a
    package of the model built here (an image whose last packet is partial, a language file, two
    data records of 100 and 200 bytes whose texts hold é € & < and a tab): the program connects
    by itself, restarts the meter into its boot loader, programs it (the progress window
    pictured), starts it with 'G' and says the model's success text. The meter then holds the
    package's image, its language stream and both data records, and was started once."""
    def upgrade(program, meter, path):
        # Found by its bridge: no dialog 199 comes.
        step_choose_firmware(program, path)
        step_upgrade_to_success(program, success=lambda text: None if text == SB_SUCCESS else "not model 51's",
                                pictures=("real_program_sb_upgrade_progress.png",
                                          "real_program_sb_upgrade_success.png"), windows=2)

    # Saved under a Motorola name: the header it begins with is read as one all the same.
    serial_branch_run(binary, failures, simulator, "serial-branch upgrade", upgrade,
                      "  the meter holds the package's image, its language stream and both data records, and was"
                      " started once", name="bjvreu_100.mot")


def scenario_relay_serial_branch_start(binary, simulator, failures):
    """Scenario "a serial-branch meter whose start goes unanswered": kavlo_sim_meter 51 upgrade
    behind a relay peer that drops the meter's bytes from its answer to the closing start 'G' on.
    Upgrade Firmware with the whole package: the program says once that the instrument does not
    respond, and nothing after it (no success); it keeps no descriptor of the port, spins no core,
    and File > Exit ends it with status 0. The meter holds the whole package: only its answer to
    'G' was lost."""
    def upgrade(program, meter, path):
        step_choose_firmware(program, path)
        step_upgrade_fails(program, meter, (SB_NO_ANSWER,), "real_program_relay_sb_start.png", boot_question=False)

    serial_branch_run(binary, failures, simulator, "serial-branch start unanswered", upgrade,
                      "  the meter holds the whole package and took 'G'; its answer alone was lost",
                      relay=SB_START_DROPPED)


def scenario_relay_sb_start_link_window(binary, simulator, failures):
    """Scenario "a serial-branch start unanswered, upgraded from a link window": the same relay as
    above, the upgrade now chosen in a link window's Instrument menu (a ".ovn" file open), which
    always asks dialog 199: model 51 preselected, Upgrade. The program says once that the
    instrument does not respond, and nothing after it; File > Exit ends it with status 0."""
    link_file = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "plan", "testdata",
                             "orvane_doc_fuzz_seeds", "pictures.ovn")

    def upgrade(program, meter, path):
        program.wait("the link window of pictures.ovn", lambda s: child_window(s, "pictures.ovn") and s)
        step_choose_firmware(program, path)
        dlg = program.wait("dialog 199", upgrade_dialog)
        if control(dlg, 1089)["text"] != "BOLK-JVReu" or control(dlg, 1091)["text"] != os.path.basename(path):
            raise Failure("dialog 199 shows %r for %r" % (control(dlg, 1089)["text"], control(dlg, 1091)["text"]))
        program.click(next(b for b in dlg["buttons"] if b["text"].replace("&", "") == "Upgrade")["rect"])
        with program_at_work(program):
            box = program.wait("the message after the programming", message_box, guard=5 * GUARD)
            if box["text"] != SB_NO_ANSWER:
                raise Failure("the message after the programming: %r" % box["text"])
            answer_message(program, "the message", SB_NO_ANSWER, "OK", picture="real_program_relay_sb_start_link.png")
        no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the failed upgrade")
        check_idle(program, "after the failed upgrade")

    serial_branch_run(binary, failures, simulator, "serial-branch start unanswered, link window", upgrade,
                      "  the meter holds the whole package and took 'G'; its answer alone was lost",
                      relay=SB_START_DROPPED, files=[link_file])


# ---- upgrades whose closing exchange fails: a relay peer between the program and the meter ----
PASS_END = relay_unit(b"X", 1)   # a pass's closing 'X', alone between two answers
MICRO_WRITE_FAILURE = "Micro Flash Upgrading Failure!\nProgramming Flash is aborted"
MICRO_VERIFY_FAILURE = "Micro Flash Verify Failure!\nProgramming Flash is aborted"


def first_page_unit(page):
    """A frame of page 0 as the flash kernel takes it: 'P', the address 0, the page, page + 5
    zeros."""
    return relay_unit(b"P\0\0\0\0", 2 * page + 10)


def install_kernel(program, name, data):
    """Installs a kernel or routine as the user's own (XDG data folder)."""
    kernels = os.path.join(program.work, "home", ".local", "share", "kavlo", "kernels")
    os.makedirs(kernels, exist_ok=True)
    with open(os.path.join(kernels, name), "wb") as f:
        f.write(data)


def step_upgrade_fails(program, meter, messages, picture, boot_question=True):
    """After dialog 199: the question whether the meter is in boot mode answered OK (where the
    model asks it); then exactly these messages in order, each answered OK, the first pictured,
    and nothing after them. The program then keeps no descriptor of the meter's port and spins no
    core."""
    with program_at_work(program):
        if boot_question:
            answer_message(program, "the boot-mode question", "Verify if you are in boot mode", "OK", guard=5 * GUARD)
        for n, text in enumerate(messages):
            def shown(state):
                # Nothing shown at all: the upgrade has ended without the message.
                if not state["dialogs"]:
                    raise Failure("the upgrade ended without message %d, %r" % (n + 1, text))
                return message_box(state)
            box = program.wait("message %d after the programming" % (n + 1), shown, guard=5 * GUARD)
            if box["text"] != text:
                raise Failure("message %d after the programming: %r, not %r" % (n + 1, box["text"], text))
            answer_message(program, "message %d" % (n + 1), text, "OK", picture=None if n else picture)
    no_message(program.wait("the program settling", lambda s: not s["dialogs"] and s), "after the failed upgrade")
    left = open_ports(program, meter.port)
    if left:
        raise Failure("descriptors %r still lead to %s" % (left, meter.port))
    check_idle(program, "after the failed upgrade")


def relay_fault_began(report, problems):
    """Logs where the relay peer's fault began, from its report; a problem when it never did."""
    lines = dict(line.split(" ", 1) for line in report.get("relay", []))
    if "fault" not in lines:
        problems.append("the relay never met the unit its fault waits for (the program wrote %s bytes)" %
                        lines.get("written", "no"))
        return
    at, unit = lines["unit"].split(" ", 1)
    log("  relay: %s from the answer to the program's byte %s on (the unit ending there: %s%s); %s of the meter's "
        "bytes changed; the program wrote %s bytes" % (lines["fault"], at, unit[:24], "..." if len(unit) > 24 else "",
                                                        lines["changed"], lines["written"]))


def relayed_boot_upgrade(binary, failures, simulator, title, model, tag, kernel_name, kernel_length, image, messages,
                         units, picture, held=None):
    """The model in boot mode (kavlo_sim_meter MODEL boot) behind a relay peer that turns the
    meter's ACKs into NAKs from its answer to the units' last on: the package of the image (tag
    its header's model) ends after the boot-mode question with exactly the messages; the port is
    given back, no core spins, File > Exit ends the program. The meter holds the kernel, sent once,
    and the package's pages, which it took before the refused exchange (held: the pages written,
    when the model also writes the erased pages between)."""
    kernel = bytes((i * 19 + 4) & 0xFF for i in range(kernel_length))
    name = tag.split("/")[0].lower() + "_relay.vrn"

    def steps(program, meter):
        def upgrade():
            path = os.path.join(program.work, name)
            with open(path, "wb") as f:
                f.write(vrn_package(tag, image))
            install_kernel(program, kernel_name, kernel)
            step_choose_firmware(program, path)
            step_dialog_199(program, meter.port, tag.split("/")[0], name)
            step_upgrade_fails(program, meter, messages, picture)

        return (("Upgrade Firmware, the meter's answers refused", upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    report = upgrade_on_boot_meter(binary, failures, simulator, title, model, steps, kernel, held or image,
                                   "  the meter holds the kernel and the package's pages", relay=("nak", units))
    if report is not None:
        problems = []
        relay_fault_began(report, problems)
        if problems:
            failures.append(title + ": " + "; ".join(problems))


def scenario_relay_kelvo2_write_end(binary, simulator, failures):
    """Scenario "a KELVO2 whose write pass's end is refused": kavlo_sim_meter 11 boot behind a relay
    peer that turns the meter's ACKs into NAKs from its answer to the write pass's closing 'X' on:
    after the boot-mode question the program says "Micro Flash Upgrading Failure!" once, then
    reminds the user to leave boot mode and reset the meter, and reports no success."""
    relayed_boot_upgrade(binary, failures, simulator, "KELVO2 write end refused", 11, "KELVO2/3", "gze2.kernel",
                         KELVO2_KERNEL_LENGTH, kelvo2_image(),
                         (MICRO_WRITE_FAILURE, "Remember to exit from boot mode and reset the meter"),
                         (first_page_unit(KELVO2_PAGE), PASS_END), "real_program_relay_kelvo2_write_end.png")


def kelvo2_upgrade_that_fails(binary, simulator, failures, title, what, kernel, relay, failure, picture):
    """Upgrade Firmware of the KELVO2 test package into kavlo_sim_meter 11 boot behind the relay
    peer: the failure message, then the reminder to leave boot mode, nothing else; answers the
    meter's report (None when skipped)."""
    def steps(program, meter):
        def upgrade():
            path = os.path.join(program.work, "kelvo2_relay.vrn")
            with open(path, "wb") as f:
                f.write(vrn_package("KELVO2/3", kelvo2_image()))
            install_kernel(program, "gze2.kernel", kernel)
            step_choose_firmware(program, path)
            step_dialog_199(program, meter.port, "KELVO2", "kelvo2_relay.vrn")
            step_upgrade_fails(program, meter, (failure, "Remember to exit from boot mode and reset the meter"), picture)

        return (("Upgrade Firmware, " + what, upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    return on_simulated_meter(binary, failures, simulator, title, 11, steps, options=("boot",), relay=relay)


def scenario_relay_kelvo2_doubled_ack(binary, simulator, failures):
    """Scenario "a KELVO2 whose answer is doubled and whose page is spoiled on the line":
    kavlo_sim_meter 11 boot behind a relay peer that sends the meter's answer to page 0x000's
    write frame twice (06 06) and would flip bit 0 of one data byte of page 0x020 on its way to
    the meter. The second 06 answers nothing: the write pass cannot trust its answers and ends
    before page 0x020 goes. After the boot-mode question the program says "Micro Flash Upgrading
    Failure!" once, then reminds the user to leave boot mode and reset the meter, and reports no
    success; the meter holds page 0x000 alone."""
    title = "KELVO2 doubled ACK, spoiled page"
    image = kelvo2_image()
    at = 5  # the data byte of page 0x020 the line would spoil: A0 becomes A1
    kernel = bytes((i * 19 + 4) & 0xFF for i in range(KELVO2_KERNEL_LENGTH))
    relay = ("duplicate", (first_page_unit(KELVO2_PAGE), relay_flip(b"P\0\0\0\x20", 5 + at)))
    report = kelvo2_upgrade_that_fails(binary, simulator, failures, title, "an answer doubled and a page spoiled",
                                       kernel, relay, MICRO_WRITE_FAILURE, "real_program_relay_kelvo2_doubled_ack.png")
    if report is None:
        return
    problems = ["the meter found: " + e for e in report.get("error", [])]
    if [bytes.fromhex(k) for k in report.get("kernel", [])] != [kernel]:
        problems.append("the meter was given another kernel than the one installed, or not once")
    if report_by_address(report, "page") != {0x000: image[0x000]}:
        problems.append("the meter's pages %s are not the package's page 0 alone" %
                        sorted("%X" % a for a in report_by_address(report, "page")))
    refused = sorted(set(report.get("mismatch", [])))
    if refused:
        problems.append("a verify pass ran after the write pass failed: %r" % refused)
    relay_fault_began(report, problems)
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    else:
        log("  the write pass ended at the doubled answer; the meter holds page 0 alone")


def scenario_relay_kelvo2_late_copy(binary, simulator, failures, late_ms=5):
    """Scenario "a KELVO2 whose verify answer comes again 5 ms late": kavlo_sim_meter 11 boot behind
    a relay peer that flips bit 0 of data byte 5 of page 0x020's write frame on its way to the
    meter, and sends the meter's answer to page 0x000's verify frame once more late_ms after it.
    At 5 ms the copy reaches the program while page 0x020's verify frame (12.8 ms) is still on the
    line, so it cannot answer that frame; at 15 ms it comes about when the meter's refusal does,
    and a busy machine may read it first and take it for page 0x020's answer, the refusal then
    coming while the next frame is on the line. Either way a byte no frame asked for puts the
    verify pass in doubt; its second run meets the meter's refusal of page 0x020, and the program
    says "Micro Flash Verify Failure!" once, then reminds the user to leave boot mode, and never
    reports success while the meter's page 0x020 differs from the package."""
    title = "KELVO2 verify answer copied %d ms late" % late_ms
    image = kelvo2_image()
    at = 5  # the data byte of page 0x020 the line spoils: A0 becomes A1
    kernel = bytes((i * 23 + 6) & 0xFF for i in range(KELVO2_KERNEL_LENGTH))
    # Page 0's frame goes once in the write pass and once in the verify pass.
    relay = ("late:%d" % late_ms, (first_page_unit(KELVO2_PAGE), first_page_unit(KELVO2_PAGE),
                                   relay_flip(b"P\0\0\0\x20", 5 + at)))
    report = kelvo2_upgrade_that_fails(binary, simulator, failures, title,
                                       "a verify answer copied %d ms late and a page spoiled" % late_ms, kernel, relay,
                                       MICRO_VERIFY_FAILURE, "real_program_relay_kelvo2_late_copy_%d.png" % late_ms)
    if report is None:
        return
    problems = ["the meter found: " + e for e in report.get("error", [])]
    pages = report_by_address(report, "page")
    spoiled = bytearray(image[0x020])
    spoiled[at] ^= 0x01
    if pages.get(0x000) != image[0x000] or pages.get(0x020) != bytes(spoiled):
        problems.append("the meter's pages %s are not page 0 and the spoiled page 0x020" %
                        sorted("%X" % a for a in pages))
    relay_fault_began(report, problems)
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    else:
        log("  the late copy put the verify pass in doubt; its second run met the meter's refusal of the spoiled page,"
            " and the program said so")


def scenario_relay_kelvo2_late_copy_clean(binary, simulator, failures):
    """Scenario "a KELVO2 whose verify answer comes again 5 ms late, no page spoiled":
    kavlo_sim_meter 11 boot behind a relay peer that sends the meter's answer to page 0x000's
    verify frame once more 5 ms after it, while the next frame is still on the line. The copy
    answers nothing and puts the verify pass in doubt: the program runs it again from its start,
    the meter finds every page right, and the program reminds the user to leave boot mode and
    reports success. The meter then holds exactly the package's pages."""
    title = "KELVO2 verify answer copied late, no page spoiled"
    image = kelvo2_image()
    kernel = bytes((i * 29 + 2) & 0xFF for i in range(KELVO2_KERNEL_LENGTH))

    def steps(program, meter):
        def upgrade():
            path = os.path.join(program.work, "kelvo2_relay.vrn")
            with open(path, "wb") as f:
                f.write(vrn_package("KELVO2/3", image))
            install_kernel(program, "gze2.kernel", kernel)
            step_choose_firmware(program, path)
            step_dialog_199(program, meter.port, "KELVO2", "kelvo2_relay.vrn")
            step_boot_mode_upgrade(program, "Remember to exit from boot mode and reset the meter",
                                   ("real_program_relay_kelvo2_clean_boot_mode.png",
                                    "real_program_relay_kelvo2_clean_exit_boot_mode.png",
                                    "real_program_relay_kelvo2_clean_success.png"))

        return (("Upgrade Firmware, a verify answer copied 5 ms late", upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    # Page 0's frame goes once in the write pass and once in the verify pass.
    relay = ("late:5", (first_page_unit(KELVO2_PAGE), first_page_unit(KELVO2_PAGE)))
    report = upgrade_on_boot_meter(binary, failures, simulator, title, 11, steps, kernel, image,
                                   "  the verify pass ran again after the copy; the meter holds the package's pages",
                                   relay=relay)
    if report is not None:
        problems = []
        relay_fault_began(report, problems)
        if problems:
            failures.append(title + ": " + "; ".join(problems))


def scenario_relay_gxe2_write_end(binary, simulator, failures):
    """Scenario "a GXE2 whose write pass's end is refused": kavlo_sim_meter 3 boot behind a relay
    peer that turns the meter's ACKs into NAKs from its answer to the write pass's closing 'X' on:
    after the boot-mode question the program says "Micro Flash Upgrading Failure!" once, then
    reminds the user to leave boot mode, and reports no success."""
    image = {0x000: bytes((i * 5 + 2) & 0xFF for i in range(GXE2_PAGE)),
             0x040: bytes(i ^ 0x3C for i in range(GXE2_PAGE)),
             0x1000: bytes(range(0x80, 0x80 + GXE2_PAGE))}
    relayed_boot_upgrade(binary, failures, simulator, "GXE2 write end refused", GXE2_MODEL, "GXE2", "gze2.kernel",
                         GXE2_KERNEL_LENGTH, image, (MICRO_WRITE_FAILURE, "Remember to exit from boot mode"),
                         (first_page_unit(GXE2_PAGE), PASS_END), "real_program_relay_gxe2_write_end.png")


XZV7_KERNEL_LENGTH = 1120
XZV7_PAGE = 128


def scenario_relay_xzv7_set_aside_page(binary, simulator, failures):
    """Scenario "an XZV7 whose set-aside page is refused": kavlo_sim_meter 4 boot behind a relay
    peer that turns the meter's ACKs into NAKs from its answer to page 0's second frame on, the
    page the second pass sends last: after the boot-mode question the program says "Micro Flash
    Verify Failure!" once, then reminds the user to leave boot mode, and reports no success. The
    second pass, a writing one on this kernel, has written the erased pages between the package's
    as they were."""
    image = {0x000: bytes((i * 3 + 1) & 0xFF for i in range(XZV7_PAGE)),
             0x080: bytes(i ^ 0x69 for i in range(XZV7_PAGE)),
             0x200: bytes(range(0x10, 0x10 + XZV7_PAGE))}
    held = {address: image.get(address, b"\xff" * XZV7_PAGE) for address in range(0, 0x280, XZV7_PAGE)}
    relayed_boot_upgrade(binary, failures, simulator, "XZV7 set-aside page refused", XZV7_MODEL, "XZV7",
                         "kelvo4.kernel", XZV7_KERNEL_LENGTH, image,
                         (MICRO_VERIFY_FAILURE, "Remember to exit from boot mode"),
                         (first_page_unit(XZV7_PAGE), first_page_unit(XZV7_PAGE)),
                         "real_program_relay_xzv7_set_aside.png", held)


def relayed_zk4j_upgrade(binary, simulator, failures, title, fault, units, message, picture):
    """The ZK4J in boot mode (kavlo_sim_meter 6 boot) behind a relay peer with the fault from its
    answer to the units' last on: its package (kernel installed) ends with exactly the message
    (message(meter) gives it), the port given back, no core spinning. Answers the meter's report
    (None: skipped), the relay's start logged."""
    kernel = bytes((i * 13 + 5) & 0xFF for i in range(ZK4J_KERNEL_LENGTH))

    def steps(program, meter):
        def upgrade():
            path = os.path.join(program.work, "zk4j_relay.vrn")
            with open(path, "wb") as f:
                f.write(vrn_package("ZK4J", zk4j_image(), zk4j_external(), ("1.10", zk4j_nid()[1])))
            install_kernel(program, "zk4j.kernel", kernel)
            step_choose_firmware(program, path)
            step_dialog_199(program, meter.port, "ZK4J", "zk4j_relay.vrn")
            step_upgrade_fails(program, meter, (message(meter),), picture, boot_question=False)

        return (("Upgrade Firmware, " + title, upgrade),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    report = on_simulated_meter(binary, failures, simulator, title, ZK4J_MODEL, steps, options=("boot",),
                                relay=(fault, units))
    if report is None:
        return None
    problems = boot_meter_problems(report, kernel)
    relay_fault_began(report, problems)
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    return report


def scenario_relay_zk4j_external_end(binary, simulator, failures):
    """Scenario "a ZK4J whose external pass's end goes unanswered": kavlo_sim_meter 6 boot behind a
    relay peer that drops the meter's bytes from its answer to the external pass's closing 'X' on
    (the third 'X' alone after page 0's first frame: the write pass's, the verify pass's, the
    external pass's): the program says "External Flash Verify Failure!" once and reports no
    success. The meter holds the package's processor pages and external pages; nothing reached its
    NID board."""
    title = "ZK4J external end unanswered"
    report = relayed_zk4j_upgrade(binary, simulator, failures, title, "silence",
                                  (first_page_unit(ZK4J_PAGE), PASS_END, PASS_END, PASS_END),
                                  lambda meter: "External Flash Verify Failure!\nProgramming Flash is aborted",
                                  "real_program_relay_zk4j_external_end.png")
    if report is None:
        return
    problems = []
    pages, external = report_by_address(report, "page"), report_by_address(report, "external")
    if pages != zk4j_image() or external != zk4j_external():
        problems.append("the meter's pages %s and external pages %s" % (sorted("%X" % a for a in pages),
                                                                          sorted("%X" % a for a in external)))
    if report.get("nidtext"):
        problems.append("the NID board was sent %r" % report["nidtext"])
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    else:
        log("  the meter holds the package's pages and external pages; nothing reached its NID board")


def scenario_relay_zk4j_nid_line_dropped(binary, simulator, failures):
    """Scenario "a ZK4J whose line goes during the NID stage": kavlo_sim_meter 6 boot behind a relay
    peer that closes its terminal, as a pulled cable goes, when the meter answers the NID board's
    chip erase: the program says once that the connection is lost and adds no NID error after it.
    Nothing after the chip erase reached the NID board."""
    title = "ZK4J line dropped at the NID stage"
    chip_erase = b":0100000307F5"
    report = relayed_zk4j_upgrade(
        binary, simulator, failures, title, "dropped", (relay_unit(b"r\x8f" + bytes([len(chip_erase)]) + chip_erase),),
        lambda meter: "Connection lost: the serial device %s is no longer available. The port has been closed."
        % meter.port, "real_program_relay_zk4j_nid_dropped.png")
    if report is None:
        return
    sent = [t for t in report.get("nidtext", []) if t.startswith(":")]
    if sent != [chip_erase.decode()]:
        failures.append("%s: the NID board was sent %r" % (title, sent))
    else:
        log("  the NID board took the chip erase and nothing after it")


# The cable meter KELVO5 (model 39, found by its USB-serial bridge) and the cable modem behind
# its console, upgraded from one package.
K5_MODEL = 39
K5_TAG = "KELVO5"
K5_PACKET = 2052          # the image bytes of one 'P' packet
K5_LANGUAGE_PIECE = 256   # the bytes of one 'Q' packet
K5_MODEM_BLOCK = 128      # the modem's XMODEM blocks
K5_BRIDGE = BRIDGES[39]
K5_MODEM_VERSION = "2.1.7"  # what the simulated modem runs
# The keys of the meter's console, the meter's and the modem's own: what the program sends must
# never come back in its output, its messages or the meter's report.
K5_CONSOLE_KEYS = ("rldebu", "Pybu_9v_Qentmexr_..._Yxjwuyz_Bhgmfkxdqmn_Papep_OP")
K5_MODEM_COMMUNICATION = "Cable Modem Comunication Error"
K5_MODEM_FAILURE = "Cable Modem Flash Upgrading Failure!\nProgramming Flash is aborted"
K5_CUT_MODEM = "Error in Cable Modem Header File Upgrade"


class Kelvo5Package:
    """A model-39 package: the 40-byte header (the check byte: the image's bytes, the 0xFF that
    closes its work file and the 0xFF read at the file's end, plus 3, negated), the main image,
    the language section closed by 0xFF, then the cable-modem section: its marker line with a
    check byte (kept, not used), the 256-byte image header (type, the length high byte first,
    the version text at 13) and the modem's image."""
    # With its two end bytes the image fills two packets and 1002 bytes of a third.
    main = lf_pattern(2 * K5_PACKET + 1000, 5)
    languages = [lf_language_entry(300, 0x21), lf_language_entry(120, 0x22)]
    # 7 blocks and 104 bytes of an eighth.
    modem = lf_pattern(7 * K5_MODEM_BLOCK + 104, 0x17)

    def __init__(self, modem_text):
        self.modem_text = modem_text

    def bytes(self):
        check = -(sum(self.main) + 0xFF + 0xFF + 3) & 0xFF
        header = ("%s\r\nSECOND\r\n1.00\r\nnone\r\n%02X\r\n" % (K5_TAG, check)).ljust(40).encode()
        text = self.modem_text.encode().ljust(50, b"\0")
        image_header = (bytes([1]) + len(self.modem).to_bytes(4, "big") + bytes(8) + text).ljust(256, b"\0")
        return (header + self.main + b"StartLanguagesFiles\r\n" + b"".join(self.languages) + b"\xff"
                + b"StartCableModemFile5A\r\n" + image_header + self.modem)

    def micro_flash(self):
        return boot_loader_image(self.main, K5_PACKET)

    def language_stream(self):
        return boot_loader_languages(self.languages, K5_LANGUAGE_PIECE)

    def modem_received(self):
        """What an XMODEM receiver holds of the modem's image: the image, one 0x1A, zeros to the
        block's end."""
        padded = self.modem + b"\x1a"
        return padded + bytes(-len(padded) % K5_MODEM_BLOCK)


class CutKelvo5Package(Kelvo5Package):
    """The same package with the last 300 bytes of the modem's image missing: its image header
    still declares the whole length."""

    def bytes(self):
        return super().bytes()[:-300]


def kelvo5_upgrade_run(binary, failures, simulator, title, option, package, upgrade, modem, held, programmed=True,
                       releases="1"):
    """Runs upgrade(program, meter, path, messages) beside kavlo_sim_meter 39 option with the
    package written as kelvo5_100.vrn (messages: a list for the texts of the messages answered),
    then File > Exit; then notes as a failure under title what is wrong: errors the meter found,
    a console key in the program's output, the meter's report or a message, a console not given
    back as often as releases says, a micro flash or language stream other than the package's (none at all unless
    programmed), boot-loader commands other than one 'G' (none unless programmed), and what
    modem(report) answers (problems of the modem's console lines and transfers). held: logged
    when all is right."""
    messages = []
    meter, output = package_upgrade_run(binary, failures, simulator, title, option, K5_MODEL, K5_BRIDGE,
                                        "kelvo5_100.vrn", package.bytes(),
                                        lambda program, meter, path: upgrade(program, meter, path, messages))
    if not meter:
        return
    report = meter.report
    errors = report.get("error", [])
    problems = ["the meter found %d errors, first %s" % (len(errors), errors[:3])] if errors else []
    for what, text in (("the program's output", output or ""), ("the meter's report", meter.report_text),
                       ("a message", "\n".join(messages))):
        problems += ["a console key in " + what for key in K5_CONSOLE_KEYS if key in text]
    if report.get("releases") != [releases]:
        problems.append("the console given back %s times" % report.get("releases"))
    flash = bytes.fromhex((report.get("flash") or [""])[0])
    expected = package.micro_flash() if programmed else b""
    if flash != expected:
        problems.append("the micro flash holds %d bytes, not %d%s" % (
            len(flash), len(expected), " (they differ)" if len(flash) == len(expected) else ""))
    languages = bytes.fromhex((report.get("languages") or [""])[0])
    expected = package.language_stream() if programmed else b""
    if languages != expected:
        problems.append("the language stream holds %d bytes, not %d" % (len(languages), len(expected)))
    if [command for command in report.get("boot") or [] if command] != (["G"] if programmed else []):
        problems.append("the boot loader's commands: %r" % report.get("boot"))
    problems += modem(report)
    if problems:
        failures.append(title + ": " + "; ".join(problems))
    else:
        log(held)


def k5_upgrade_to_success(pictures):
    """The upgrade step of kelvo5_upgrade_run that ends with the model's success text (pictures:
    of the progress window and of the text)."""
    def upgrade(program, meter, path, messages):
        # Found by its bridge: no dialog 199 comes.
        step_choose_firmware(program, path)

        def success(text):
            messages.append(text)
            return None if text == LF_SUCCESS else "not model 39's"
        step_upgrade_to_success(program, success=success, pictures=pictures, windows=2)
    return upgrade


def k5_modem_took(console, transfers):
    """The check of the modem for kelvo5_upgrade_run: its console lines, and what each transfer
    left in it (with the sizes of its blocks)."""
    def check(report):
        received = [(bytes.fromhex(m), b) for m, b in zip(report.get("modem", []), report.get("blocks", []))]
        if report.get("console") == console and len(report.get("modem", [])) == len(transfers) == len(received) \
                and received == transfers:
            return []
        return ["the modem's console took %r, its transfers %r" % (
            report.get("console"), [(len(m), b) for m, b in received])]
    return check


def scenario_upgrade_kelvo5(binary, simulator, failures):
    """Scenario "Upgrade Firmware of a cable meter and its modem": kavlo_sim_meter 39 upgrade is
    the KELVO5, found by its USB-serial bridge, its cable modem at 2.1.7. Instrument > Upgrade
    Firmware with a package of the model built here (an image whose last packet is partial, two
    language records, a modem image of another version): the program connects by itself, opens
    the modem's console, asks its version, sends the image with XMODEM, waits for the modem and
    gives the console back, restarts the meter into its boot loader and programs it (the progress
    window pictured), then says the model's success text. The modem then holds its image padded
    to 128-byte blocks, the meter the package's image and language stream; neither console key
    shows in the program's output, a message or the meter's report."""
    package = Kelvo5Package("CM 3.0.1")
    blocks = len(package.modem_received()) // K5_MODEM_BLOCK
    kelvo5_upgrade_run(binary, failures, simulator, "cable meter upgrade", "upgrade", package,
                       k5_upgrade_to_success(("real_program_k5_upgrade_progress.png",
                                              "real_program_k5_upgrade_success.png")),
                       k5_modem_took(["findds 1", "ver", "xdownload"],
                                     [(package.modem_received(), " ".join([str(K5_MODEM_BLOCK)] * blocks))]),
                       "  the modem holds its image (%d bytes) in %d blocks; the meter the package's image (%d bytes)"
                       " and languages" % (len(package.modem), blocks, len(package.main)))


def scenario_upgrade_kelvo5_current_modem(binary, simulator, failures):
    """Scenario "a cable meter whose modem runs the package's version": the package's modem text
    names 2.1.7, the version the simulated modem answers: the program asks the version, sends no
    image, gives the console back and programs the meter to the success text."""
    kelvo5_upgrade_run(binary, failures, simulator, "cable meter, modem current", "upgrade",
                       Kelvo5Package("Cable modem " + K5_MODEM_VERSION + " release"),
                       k5_upgrade_to_success(("real_program_k5_current_progress.png",
                                              "real_program_k5_current_success.png")),
                       k5_modem_took(["findds 1", "ver"], []),
                       "  the modem kept its image; the meter holds the package's image and languages")


def step_upgrade_ends_in(program, path, expected, pictures, messages, confirm=None):
    """Instrument > Upgrade Firmware with the file at path, then confirm() where the road shows
    dialog 199 (a model found by its bridge connects without it from the main window): exactly the
    messages expected come, in order, each answered OK (pictured where pictures names a file),
    their texts added to messages; once the program has ended the upgrade no other message shows."""
    step_choose_firmware(program, path)
    if confirm:
        confirm()
    with program_at_work(program):
        for text, picture in zip(expected, pictures):
            box = program.wait("the upgrade's message", message_box, guard=5 * GUARD)
            messages.append(box["text"])
            if box["text"] != text:
                raise Failure("the message %r came where %r was due" % (box["text"], text))
            answer_message(program, "the upgrade's message", text, "OK", picture=picture, guard=5 * GUARD)
        # Back in its main loop, with no progress window left, the program has ended the
        # upgrade: whatever it says about it stands by then.
        state = program.wait("the end of the upgrade", lambda s: not program.visible_windows(UPGRADE_TITLE)
                             and s, guard=5 * GUARD)
    box = message_box(state)
    if box:
        messages.append(box["text"])
        raise Failure("a message after %r: %r" % (expected[-1], box["text"]))


def scenario_upgrade_kelvo5_without_modem(binary, simulator, failures):
    """Scenario "a cable meter whose modem never finds its downstream": kavlo_sim_meter 39
    nodownstream answers "findds 1" without its prompt. Upgrade Firmware with the package: after
    the three tries the program says once that it cannot talk to the modem and once that the
    programming is aborted, gives the console back and leaves the meter as it was (no restart
    into its boot loader, no packet); no success text follows. The modem received nothing."""

    def upgrade(program, meter, path, messages):
        step_upgrade_ends_in(program, path, (K5_MODEM_COMMUNICATION, K5_MODEM_FAILURE),
                             (None, "real_program_k5_modem_failure.png"), messages)

    kelvo5_upgrade_run(binary, failures, simulator, "cable meter without modem", "nodownstream",
                       Kelvo5Package("CM 3.0.1"), upgrade, k5_modem_took(["findds 1"] * 3, []),
                       "  the modem's failure told once, the console given back; the meter left as it was",
                       programmed=False)


def scenario_upgrade_kelvo5_cut_package(binary, simulator, failures):
    """Scenario "a cut cable-meter package": the modem's image of the package ends 300 bytes
    before the length its header declares. Upgrade Firmware with it: the program says once that
    the modem's section is damaged and sends nothing of the upgrade: no console line to the modem,
    no restart into the boot loader, no packet."""

    def upgrade(program, meter, path, messages):
        step_upgrade_ends_in(program, path, (K5_CUT_MODEM,), ("real_program_k5_cut_package.png",), messages)

    def untouched(report):
        console = [line for line in report.get("console") or [] if line]
        return [] if not console and not report.get("modem") else ["the modem's console took %r" % console]

    kelvo5_upgrade_run(binary, failures, simulator, "cut cable-meter package", "upgrade", CutKelvo5Package("CM 3.0.1"),
                       upgrade, untouched, "  the cut package refused once; nothing of it reached the meter or its modem",
                       programmed=False, releases="0")


# A cable meter with a display (model 48, found by its USB-serial bridge) in its boot loader.
CABLE48_MODEL = 48
CABLE48_BRIDGE = BRIDGES[48]
CABLE48_DISPLAY_FAILURE = "Display Upgrading Failure!\nProgramming Flash is aborted"
CABLE48_DISPLAY_SKIPPED = 4     # the bytes before each display packet's image bytes, summed, not sent
CABLE48_DISPLAY_SLICE = 2048    # the image bytes of one display packet
CABLE48_LANGUAGE_BLOCK = 256
CABLE48_LINK_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "plan", "testdata",
                                 "orvane_doc_fuzz_seeds", "pictures.ovn")


def cable48_language_entry(n, seed):
    """A language entry as lf_language_entry's, its length little-endian as model 48 keeps it."""
    entry = lf_language_entry(n, seed)
    return entry[:2] + n.to_bytes(2, "little") + entry[4:]


class Cable48Package:
    """Model 48's package: its firmware at offset 0, the display's firmware behind
    "StartSecondFWFile" (left out: without_display), one language record whose length is
    little-endian, closed by 0xFF. Each firmware's check byte sums its image, the 0xFF that
    closes its work file and the 0xFF read at the file's end, plus 3 (the display's plus 4),
    negated."""
    main = lf_pattern(K5_PACKET + 1000, 0x13)
    # Three packets, the last one short.
    display = lf_pattern(2 * (CABLE48_DISPLAY_SKIPPED + CABLE48_DISPLAY_SLICE) + 300, 0x19)
    language = cable48_language_entry(300, 0x23)

    def __init__(self, without_display=False):
        self.without_display = without_display

    def bytes(self):
        main = cable_header(-(sum(self.main) + 0xFF + 0xFF + 3) & 0xFF, "KELVO48") + self.main
        display = b"" if self.without_display else (
            b"StartSecondFWFile\r\n" + cable_header(-(sum(self.display) + 0xFF + 0xFF + 4) & 0xFF, "KELVO48")
            + self.display)
        return main + display + b"StartLanguagesFiles\r\n" + self.language + b"\xff"

    def display_packets(self):
        """What the display holds, packet by packet: {index: 2048 bytes}. Of the stream (the image
        and its two end bytes) each packet passes over four bytes and takes the 2048 after them;
        the last one is filled with 0xFF."""
        stream = self.display + b"\xff\xff"
        step = CABLE48_DISPLAY_SKIPPED + CABLE48_DISPLAY_SLICE
        return {i: stream[at:at + CABLE48_DISPLAY_SLICE].ljust(CABLE48_DISPLAY_SLICE, b"\xff")
                for i, at in enumerate(range(CABLE48_DISPLAY_SKIPPED, len(stream), step))}

    def micro_flash(self):
        """The micro flash once every packet is in: the image, its two end bytes, the last packet
        filled with zeros."""
        stream = self.main + b"\xff\xff"
        return stream + bytes(-len(stream) % K5_PACKET)

    def language_blocks(self):
        """The language area, block by block: 0x12 0x34 0x56 0x78 0x55, the count, the record; the
        last block filled with 0xFF."""
        stream = bytes([0x12, 0x34, 0x56, 0x78, 0x55, 1]) + self.language
        return {i: stream[at:at + CABLE48_LANGUAGE_BLOCK].ljust(CABLE48_LANGUAGE_BLOCK, b"\xff")
                for i, at in enumerate(range(0, len(stream), CABLE48_LANGUAGE_BLOCK))}


def scenario_upgrade_display_cable_meter(binary, simulator, failures):
    """Scenario "a cable meter with a display": kavlo_sim_meter 48 upgrade is model 48 in its boot
    loader, found by its USB-serial bridge. Upgrade Firmware first with a package without the
    display's firmware (no "StartSecondFWFile"): the program says once that the display failed
    and the programming is aborted (pictured), and so it is, as the meter tells right then: the
    display is not even reset, the external flash not erased, nothing programmed, the meter not
    started. The same from a link window opened with File > Open (its own Upgrade Firmware, through
    dialog 199): the same one message and nothing after it, the meter again asked for 'L' at most;
    the link window closes. Then with the whole package: the program programs the display, erases
    the external flash at 0xF0000, programs the micro flash, starts the meter, finds it again,
    sends the languages in blocks and says the model's success text. The meter then holds the
    package's display image, micro image and languages byte for byte, its external flash erased
    once and started once."""
    package = Cable48Package()

    def probes_only(meter):
        """The boot loader asked for ('L') and nothing more: no display reset, erase, packet or
        start. Answers how many times."""
        held = re.fullmatch(r"erases (\d+) records (\d+) boot ?(\w*)", meter_says(meter, "held"))
        if not held or held.groups()[:2] != ("0", "0") or held.group(3).strip("L"):
            raise Failure("after the display's failure the meter has taken %r" % (held and held.group(0)))
        return len(held.group(3))

    def without_display(program, meter):
        path = os.path.join(program.work, "kelvo48_no_display.vrn")
        with open(path, "wb") as f:
            f.write(Cable48Package(without_display=True).bytes())
        step_upgrade_ends_in(program, path, (CABLE48_DISPLAY_FAILURE,), ("real_program_k48_display_failure.png",), [])
        log("  the display's failure told once; the meter took nothing but 'L' (%d times)" % probes_only(meter))

    def from_link_window(program, meter):
        # A link window in front, as a user has one: File > Open of an instrument-link file. Its
        # Upgrade Firmware always asks dialog 199, where the port list stays off for model 48.
        shutil.copyfile(CABLE48_LINK_FILE, os.path.join(program.work, os.path.basename(CABLE48_LINK_FILE)))
        choose_menu_item(program, "&File", "&Open...\tCtrl+O")
        type_into_file_dialog(program, file_dialog_offering("Spt Files"),
                              os.path.join(program.work, os.path.basename(CABLE48_LINK_FILE)))
        program.wait("the link window", lambda s: child_window(s, os.path.basename(CABLE48_LINK_FILE)) and s)
        probes = probes_only(meter)
        step_upgrade_ends_in(program, os.path.join(program.work, "kelvo48_no_display.vrn"), (CABLE48_DISPLAY_FAILURE,),
                             ("real_program_k48_link_display_failure.png",), [],
                             confirm=lambda: step_dialog_199(program, meter.port, "KELVO48", "kelvo48_no_display.vrn",
                                                             ports_enabled=False))
        probes = probes_only(meter) - probes
        # Still at work for the user: the link window closes, and the whole package goes in next.
        choose_menu_item(program, "&File", "&Close")
        program.wait("the link window closing", lambda s: not s["children"] and not message_box(s) and s)
        log("  from the link window: the display's failure told once; the meter took %d more 'L'" % probes)

    def whole(program):
        step_upgrade_from_package(program, "kelvo48_100.vrn", package.bytes(), CABLE46_SUCCESS, CABLE48_MODEL,
                                  ("real_program_k48_upgrade_progress.png", "real_program_k48_upgrade_success.png"),
                                  windows=2)

    report = on_simulated_meter(binary, failures, simulator, "cable meter with a display", CABLE48_MODEL,
                                lambda program, meter: (
                                    ("Upgrade Firmware without the display's image",
                                     lambda: without_display(program, meter)),
                                    ("the link window's Upgrade Firmware without the display's image",
                                     lambda: from_link_window(program, meter)),
                                    ("Upgrade Firmware with the whole package", lambda: whole(program)),
                                    ("File > Exit", lambda: step_exit(program, program.dump()))),
                                options=("upgrade",), bridge=CABLE48_BRIDGE)
    if report is None:
        return
    problems = ["the meter found: " + e for e in report.get("error", [])]
    # Each of these once, from the whole package: the display's reset, the erase, the start.
    boot = "".join(report.get("boot", [])).replace("L", "")
    if boot != "cEG" or report.get("erase") != ["F0000"]:
        problems.append("boot commands %r, erases %r" % (report.get("boot"), report.get("erase")))
    packets = {int(i): bytes.fromhex(d) for i, d in (line.split(" ", 1) for line in report.get("packet", []))}
    order = [int(i) for i in (report.get("display") or [""])[0].split(",") if i]
    expected = package.display_packets()
    # Packet 0 blank first, the others in order, packet 0 itself last.
    if packets != expected or order != [0] + sorted(expected)[1:] + [0]:
        problems.append("the display took packets %r, holds %s%s" % (
            order, sorted(packets), " (they differ)" if sorted(packets) == sorted(expected) else ""))
    flash, micro = bytes.fromhex((report.get("flash") or [""])[0]), package.micro_flash()
    if flash != micro:
        problems.append("the micro flash holds %d bytes, not %d%s" % (
            len(flash), len(micro), " (they differ)" if len(flash) == len(micro) else ""))
    languages = {int(i): bytes.fromhex(d) for a, i, d in (line.split(" ", 2) for line in report.get("block", []))
                 if a == "3"}
    if report.get("erased") != ["3"] or languages != package.language_blocks() or report.get("order") != ["3 1,0"]:
        problems.append("the language area erased %r, took blocks %r, holds %s" % (
            report.get("erased"), report.get("order"), sorted(languages)))
    if report.get("console") or report.get("releases") != ["0"]:
        problems.append("the modem's console took %r" % report.get("console"))
    if problems:
        failures.append("cable meter with a display: " + "; ".join(problems))
    else:
        log("  the meter holds the display's image in %d packets, the micro image (%d bytes) and the languages"
            % (len(expected), len(package.main)))


def meter_says(meter, line):
    """Writes a line on the simulated meter's input: answers the line it writes back."""
    meter.process.stdin.write((line + "\n").encode())
    meter.process.stdin.flush()
    ready, _, _ = select.select([meter.process.stdout], [], [], GUARD)
    if not ready:
        raise Failure("the simulated meter did not answer %r within %d s" % (line, GUARD))
    return meter.process.stdout.readline().decode().strip()


def step_connect_late_answer(program, meter):
    """Ctrl+N through the two dialogs; the meter holds back its answer to the home key that ends
    the identification, and the program says "Instrument not responding". While that message
    shows, the meter sends the answer after all; OK, and the connection ends with no other
    message."""
    program.focus_main()
    program.key("ctrl+n")
    program.wait("the Instrument Type dialog after Ctrl+N", lambda s: dialog(s, "Instrument Type"))
    program.key("Return")
    program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
    program.key("Return")
    program.wait("the message that the meter does not answer", message_box)
    said = meter_says(meter, "release")
    if said != "released":
        raise Failure("the meter held no answer back: it says %r" % said)
    answer_message(program, "the message that the meter does not answer", "Instrument not responding", "OK",
                   "real_program_zk4j_late_answer.png")
    program.wait("the connection settling", lambda s: not no_message(s, "after the late answer")["dialogs"] and any(
        p.startswith("CONNECT") for p in s.get("status", [])) and s)
    log("  the late answer went out while the program showed its message")


def scenario_zk4j_late_answer(binary, simulator, failures):
    """Scenario "a ZK4J answering after the program stopped waiting": the simulated ZK4J ("late")
    answers the home key that ends its identification only after the program said it does not
    answer; those bytes wait on the line. The file manager's reading that follows takes none of
    them for its own answers: Refresh lists the five folders, Find in on the spectra lists the
    spectrum, with no message; File > Exit. The meter still holds its three files and found
    nothing wrong in what the program sent."""
    report = on_simulated_meter(binary, failures, simulator, "ZK4J late answer", ZK4J_MODEL,
                                lambda program, meter: (
        ("connect", lambda: step_connect_late_answer(program, meter)),
        ("Instrument file bar", lambda: step_show_file_bar(program)),
        ("Refresh", lambda: step_refresh_files(program, folders=5, places=6,
                                               picture="real_program_zk4j_after_late_answer.png")),
        ("Find in: the spectra", lambda: step_zk4j_spectra(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))), options=("late",))
    if report is None:
        return
    check_zk4j_keeps_its_files(report, failures, "ZK4J late answer",
                               "  the file manager listed the meter's files; the meter still holds its three files")


def step_unplug(program, meter, refresh):
    """The simulated meter ends (its terminal goes, as a pulled cable's); with refresh, Refresh is
    clicked at once, else the program is left idle. One message says the connection is lost;
    after it the status bar says DISCONNECT, the file list is empty and the file manager's
    buttons are greyed, with no further message."""
    before = program.dump()
    if not any(p.startswith("CONNECT") for p in before.get("status", [])):
        raise Failure("the status bar before unplugging: %r" % before.get("status"))
    meter.process.kill()
    meter.process.wait(timeout=GUARD)
    log("  the simulated meter ended")
    if refresh:
        # Whether the idle program or the Refresh notices it first, the user is told once.
        controls = file_manager_form(program.dump())
        program.click(controls[FM_REFRESH]["rect"])
    answer_message(program, "the message after unplugging", "Connection lost", "OK",
                   "real_program_unplugged_message.png" if refresh else "real_program_unplugged_idle_message.png")

    def settled(state):
        if message_box(state):
            raise Failure("a second message after unplugging: %r" % message_box(state)["text"])
        c = file_manager_form(state)
        view = file_manager_list(state)
        greyed = c and not any(c[i]["enabled"] for i in (FM_REFRESH, FM_OPEN, FM_DELETE, FM_TO_PC) if i in c)
        return state if greyed and "DISCONNECT" in state.get("status", []) and view and view["rows"] == 0 else None
    state = program.wait("DISCONNECT in the status bar, the file list empty and its buttons greyed", settled)
    program.shot("real_program_unplugged.png" if refresh else "real_program_unplugged_idle.png")
    log("  status bar %r; file manager greyed and empty" % state["status"])


def scenario_meter_unplugged(binary, simulator, failures, refresh=True):
    """Scenario "a meter unplugged while the file manager shows": the KELVO2 of the file-manager
    scenario is connected and its folders listed; then the simulated meter ends (its terminal
    goes, as a pulled cable's) and Refresh is clicked (step_unplug says what follows).
    Scenario "a meter unplugged while the program is idle": the same, but nothing is clicked: the
    idle program notices by itself, with the same single message and the same state after it."""
    name = "meter unplugged" if refresh else "meter unplugged while idle"
    on_simulated_meter(binary, failures, simulator, name, SIM_MODEL, lambda program, meter: (
        ("connect", lambda: step_connect_simulated_meter(program, meter.port)),
        ("Instrument file bar", lambda: step_show_file_bar(program)),
        ("Refresh", lambda: step_refresh_files(program, folders=5, places=6, picture=None)),
        ("unplug", lambda: step_unplug(program, meter, refresh)),
        ("File > Exit", lambda: step_exit(program, program.dump()))), options=("files",))


SPECTRUM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", "spectrum.spt")


def step_spectrum_window(program):
    """A ".spt" file named on the command line opens in a spectrum window with its properties bar."""
    def shown(state):
        for bar in state["bars"]:
            values = {c["id"]: c for c in bar["controls"]}
            if values.get(1128, {}).get("text") == "SPEC 3":
                return bar, values
        return None
    bar, values = program.wait("the spectrum's properties bar (form 210) with its name", shown)
    program.shot("real_program_spectrum.png")
    problems = []
    for control_id, text in ((1129, "MODEL"), (1130, "7"), (1131, "Get Info..."), (1092, "100%")):
        c = values.get(control_id)
        if not c or c["text"] != text or not c["visible"]:
            problems.append("control %d shows %r, not %r" % (control_id, c and c["text"], text))
    main = main_window(program.dump())
    if bar["rect"][0] < main["rect"][0] + main["rect"][2] // 2:
        problems.append("the bar %s does not stand at the right of the main window %s" % (bar["rect"], main["rect"]))
    if problems:
        raise Failure("; ".join(problems))
    log("  bar %s: name %r, model %r, zoom %r" % (bar["rect"], values[1128]["text"], values[1129]["text"],
                                                  values[1092]["text"]))


def scenario_spectrum(binary, failures):
    run_scenario(binary, failures, lambda program, state: (
        ("spectrum window", lambda: step_spectrum_window(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))),
        args=[os.path.basename(SPECTRUM)], files=[SPECTRUM], prefix="spectrum, ")


# ---- memory plans: Read Mem from the simulated meter, Save Mem As, Open Mem of the saved file ----
MEMORY_ROOT = "Instrument Files"
MEMORY_FOLDERS = ["Country", "Plans"]   # what the simulated KELVO2's memory holds under its root
MEMORY_PLANS = ["PLAN A", "PLAN B"]     # in "Plans" when started with "files"
MEMORY_PLAN_ROWS = 3                    # the entries of the first


def memory_views(state):
    """The memory window's tree (its first row the root) and list, when both are shown."""
    tree = next((v for v in state["views"] if v["items"] and v["items"][0]["text"] == MEMORY_ROOT), None)
    lists = [v for v in state["views"] if tree and v is not tree and v["class"] != "QHeaderView"
             and v["rect"][0] > tree["rect"][0] + tree["rect"][2] // 2]
    return (tree, lists[0]) if tree and lists else None


def texts(view):
    return [i["text"].strip() for i in view["items"]]


def row_named(view, text):
    row = next((i for i in view["items"] if i["text"].strip() == text), None)
    if not row:
        raise Failure("no row %r in %r" % (text, texts(view)))
    return row


def step_open_mem(program, path):
    """File > Open Mem, a ".mem" file named in the open dialog: the memory window shows the tree
    with the root selected and the root's folders in the list."""
    choose_menu_item(program, "&File", "&Open Mem")
    type_into_file_dialog(program, file_dialog_offering("Mem Files (*.mem)"), path)

    def shown(state):
        views = memory_views(state)
        return views if views and texts(views[1]) == MEMORY_FOLDERS else None
    tree, listed = program.wait("the memory window with the root's folders listed", shown)
    if texts(tree)[:1 + len(MEMORY_FOLDERS)] != [MEMORY_ROOT] + MEMORY_FOLDERS:
        raise Failure("the tree shows %r" % texts(tree))
    if not tree["items"][0]["selected"]:
        raise Failure("the root is not selected: %r" % tree["items"])
    log("  tree %s: %r; list %s: %r" % (tree["rect"], texts(tree), listed["rect"], texts(listed)))


def step_select_memory_folder(program):
    """A click on the plans' folder in the tree selects it and lists its plans."""
    folder = MEMORY_FOLDERS[-1]
    tree, _ = program.wait("the memory window", memory_views)
    program.click(row_named(tree, folder)["rect"])

    def listed(state):
        views = memory_views(state)
        return views if views and row_named(views[0], folder)["selected"] and texts(views[1]) == MEMORY_PLANS else None
    program.wait("the folder %r selected and its plans listed" % folder, listed)
    program.shot("real_program_memory_plan.png")
    log("  folder %r selected; list %r" % (folder, MEMORY_PLANS))


def step_open_memory_record(program):
    """A double click on the first plan opens it in a channel-plan window of its own with its rows;
    File > Close closes that window and the memory window stays."""
    _, records = program.wait("the folder's records", memory_views)
    x, y, w, h = row_named(records, MEMORY_PLANS[0])["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + h // 2), "click", "--repeat", "2", "1")
    view = program.wait("the record's window with its %d rows" % MEMORY_PLAN_ROWS,
                        lambda s: next((v for v in s["views"] if v["rows"] == MEMORY_PLAN_ROWS), None))
    program.shot("real_program_memory_record.png")
    log("  main window %r, list %s with %d rows" % (main_window(program.dump())["title"], view["rect"], view["rows"]))
    choose_menu_item(program, "&File", "&Close")
    state = program.wait("the record's window closing", lambda s: not s["dialogs"] and memory_views(s) and not any(
        v["rows"] == MEMORY_PLAN_ROWS for v in s["views"]) and s)

    # The memory window comes forward maximised, as the record's window was; its layout may take
    # a moment after the record's window is gone.
    def maximised(s):
        views = memory_views(s)
        return s if views and views[1]["rect"][2] >= main_window(s)["rect"][2] // 2 else None
    try:
        state = program.wait("the memory window back at the main window's width", maximised)
    except Failure:
        state = program.dump()
        views = memory_views(state)
        program.shot("real_program_memory_after_record.png")
        raise Failure("the memory window came back collapsed: its list is %s in the main window %s"
                      % (views and views[1]["rect"], main_window(state)["rect"]))
    log("  File > Close closed the record; the memory window is back, its list %s" % memory_views(state)[1]["rect"])


def step_read_mem(program, port):
    """File > Read Mem from Instrument connects through the Instrument Type and port settings
    dialogs and shows the meter's memory: the tree with the root selected, its folders listed."""
    choose_menu_item(program, "&File", "&Read Mem from Instrument")
    program.wait("the Instrument Type dialog", lambda s: dialog(s, "Instrument Type"))
    program.key("Return")
    program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
    program.key("Return")

    def shown(state):
        boxes = [w for w in state["windows"] if w["class"] == "QMessageBox"]
        if boxes:
            raise Failure("a message during Read Mem from %s: %r" % (port, boxes))
        views = memory_views(state)
        return views if views and not state["dialogs"] and texts(views[1]) == MEMORY_FOLDERS else None
    tree, listed = program.wait("the memory window of the simulated meter", shown)
    if texts(tree)[:1 + len(MEMORY_FOLDERS)] != [MEMORY_ROOT] + MEMORY_FOLDERS or not tree["items"][0]["selected"]:
        raise Failure("the tree %r does not hold the folders %r under a selected root" % (tree["items"], MEMORY_FOLDERS))
    program.shot("real_program_read_mem.png")
    log("  tree %r; list %r" % (texts(tree), texts(listed)))


def step_save_mem_as(program, target, holding=MEMORY_ROOT):
    """File > Save Mem As writes the memory plan where the save dialog says; the file holds the
    name given."""
    choose_menu_item(program, "&File", "Save Mem &As")
    type_into_file_dialog(program, file_dialog_offering("(*.mem)"), target)
    data = wait_for_written(program, target)
    if holding.encode() not in data:
        raise Failure("the saved memory plan (%d bytes) does not hold %r" % (len(data), holding))
    log("  %s: %d bytes" % (os.path.basename(target), len(data)))


def step_export_to_database_greyed(program):
    """Instrument > Export to Database is shown greyed beside the memory plan, as the menu has it."""
    entry = next(e for e in program.dump()["menubar"] if e["text"] == "&Instrument")
    program.click(entry["rect"])
    menu = program.wait("the Instrument menu opening", lambda s: open_menu(s, "&Instrument"))
    item = menu_item(menu, "&Export to Database")
    program.shot("real_program_export_to_database.png")
    if item["enabled"]:
        raise Failure("Export to Database can be chosen: %r" % item)
    close_menus(program)
    log("  Instrument > Export to Database greyed")


def scenario_memory_plans(binary, simulator, failures):
    """Read Mem from the KELVO2 simulated on a pseudo-terminal (its family reads memory plans)
    and Save Mem As; then, in a fresh run, Open Mem of that file, a folder chosen in the tree, its
    plan opened and closed, and File > Exit."""
    with simulated_meter(simulator, "files") as meter:
        if not meter:
            return
        port, command_prefix, profile, folder = meter.port, meter.command_prefix, meter.profile, meter.folder
        saved = os.path.join(folder, "meter.mem")
        run_scenario(binary, failures, lambda program, state: (
            ("Read Mem", lambda: step_read_mem(program, port)),
            ("Save Mem As", lambda: step_save_mem_as(program, saved)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            prefix="read mem, ", command_prefix=command_prefix, profile=profile)
        if not os.path.exists(saved):
            return
        run_scenario(binary, failures, lambda program, state: (
            ("Open Mem", lambda: step_open_mem(program, saved)),
            ("select a folder", lambda: step_select_memory_folder(program)),
            ("Export to Database greyed", lambda: step_export_to_database_greyed(program)),
            ("open a record", lambda: step_open_memory_record(program)),
            # Opening folders and a record changed nothing: Exit asks nothing.
            ("File > Exit", lambda: step_exit_asking_nothing(program, "folders and a plan opened"))),
            prefix="open mem, ")


# ---- Import from Database: a transponder list and its workbook into a memory file ----
GENERATION_TITLE = "Memfile Generation Tool"
GEN_MODEL, GEN_TV_LIST, GEN_MANUAL_LIST, GEN_SATELLITE_LIST, GEN_OK = 1092, 1457, 1462, 1001, 1
GEN_OPTION_A, GEN_OPTION_B = 1469, 1470
GEN_MODEL_NAME = "ZV32Y"   # model 28, a fixed-frame meter that takes TV plans and satellites
SATELLITE_DATA = ["1,19.2\u00b0E,ASTRA 19.2E,CCIR,Loc.Osc.: 9750 - 10600",
                  "2,13.0\u00b0E,HOTBIRD 13E,CCIR,Loc.Osc.: 9750 - 10600"]
TRANSPONDERS_KEPT = ["Astra 1KR,19.2\u00b0E,1,11000,V,DVB-S,QPSK,27500,3/4,,a",
                     "Astra 1L,19.2\u00b0E,3,12000,H,DVB-S2,8PSK,27500,2/3,,b",
                     "Hot Bird,13.0\u00b0E,4,11034,V,DVB-S,QPSK,27500,3/4,,d"]
TRANSPONDERS_LEFT = ["Astra 1KR,19.2\u00b0E,2,11000,V,DVB-S,QPSK,27500,3/4,,again",
                     "Mystery,99.0\u00b0E,1,11000,H,DVB-S,QPSK,27500,3/4,,c"]


# The workbook's manual plan "Astra", written by hand: a row the meters take, a mode they do not
# have, a supply text KAVLO does not read after a supply it does (that row takes "OFF").
MANUAL_ROWS = [["QPSK", "", 11747, "DVB", "27.500  MS/s", "VH (12V-22KHz)", "a", 10600, "First"],
               ["8PSK", "", 11778, "DVB", "27.500  MS/s", "VH (12V-22KHz)", "a", 10600, "Eight"],
               ["QPSK", "", 11000, "DVB", "22.000  MS/s", "VL (12V)", "c", 9750, "Second"]]
MANUAL_LOG = ['Sheet "Astra", row 9, cell A: "8PSK" is not a mode the database reads; the row is left out.',
              'Sheet "Astra", row 10, cell F: "VL (12V)" is not an LNB supply the database reads; the row takes "OFF".']
# Supply << 5 | DiSEqC of each programme in the memory file: the manual plan's with "b" chosen
# (VH, then OFF), the satellite's with "a" (VL for 11000 MHz V, HH for 12000 MHz H).
GENERATED_OPTIONS = {"First": 0x42, "Second": 0x02, "TP1": 0x21, "TS3": 0x81}


PLAN_WORKBOOK_WRITER = r"""
import json, sys, openpyxl
rows = json.loads(sys.argv[2])
wb = openpyxl.Workbook()
tv = wb.active
tv.title = "CCIR"
for cell, value in (("A1", "File Name: CCIR"), ("A2", "Audio Freq 2: 5.740 MHz"), ("A3", "Standard: PAL"),
                    ("A5", "CHANNEL")):
    tv[cell] = value
tv.append(["E21", 471.25, " 5.500 ", 474.0, 8])
manual = wb.create_sheet("Astra")
for cell, value in (("A1", "File Name: Astra"), ("A3", "Sat Finder Programs: 1 - 1 - 1"),
                    ("A4", "Read only file: NO"), ("A5", "Standard: CCIR"), ("A7", "Mode")):
    manual[cell] = value
for row in rows:
    manual.append(row)
wb.save(sys.argv[1])
"""


def write_plan_workbook(path):
    """The companion workbook, as a technician writes it with openpyxl (the system's Python, which
    has it): a TV plan and a manual plan."""
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    made = subprocess.run([python, "-c", PLAN_WORKBOOK_WRITER, path, json.dumps(MANUAL_ROWS)], capture_output=True,
                          text=True, timeout=GUARD)
    if made.returncode != 0:
        raise Failure("openpyxl could not write the plan workbook: %s" % made.stderr[-300:])


def programme_options(data, names):
    """The option byte of each named programme in a saved memory file: a custom list's record holds
    it two bytes before its 8-character name field."""
    found = {}
    for name in names:
        at = data.find(name.encode("cp1252") + b"\0")
        if at >= 2:
            found[name] = data[at - 2]
    return found


def cp1252_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp1252")


def log_lines(lines):
    """The import log's bytes: UTF-8, CR LF after each line."""
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def generation_dialog(state):
    return dialog(state, GENERATION_TITLE)


def item_texts(list_control):
    return [i["text"] for i in list_control.get("items", [])]


def tick_list_item(program, list_id, index):
    """A click on the item's check box ticks it."""
    item = control(program.wait("dialog 264", generation_dialog), list_id)["items"][index]
    x, y, w, h = item["rect"]
    program.xdo("mousemove", str(x + 9), str(y + h // 2), "click", "1")
    program.wait("item %r of list %d ticked" % (item["text"], list_id),
                 lambda s: generation_dialog(s) and control(generation_dialog(s), list_id)["items"][index]["checked"])


def choose_text_database(program, listing, workbook):
    """Instrument > Import from Database with a transponder list and its companion workbook."""
    choose_menu_item(program, "&Instrument", "&Import from Database")
    databases = file_dialog_offering("CSV Database (*.txt)")
    choose_file_type(program, databases, "CSV Database (*.txt)")
    type_into_file_dialog(program, databases, listing)
    companion = (lambda s: not databases(s) and file_dialog_offering("Excel Database (*.xlsx *.xls)")(s))
    type_into_file_dialog(program, companion, workbook)


def choose_generation_model(program, name=GEN_MODEL_NAME):
    """The model chosen in dialog 264 by typing its name into the dropped-down list."""
    combo = control(program.wait("dialog 264", generation_dialog), GEN_MODEL)
    program.click(combo["rect"])
    program.wait("the model list dropping down", lambda s: generation_dialog(s) and control(
        generation_dialog(s), GEN_MODEL)["list"])
    program.xdo("type", "--delay", "30", name)
    program.key("Return")

    def chosen(state):
        dlg = generation_dialog(state)
        model = dlg and control(dlg, GEN_MODEL)
        return model and not model["list"] and model["text"] == name and control(
            dlg, GEN_TV_LIST)["enabled"] and all(control(dlg, i)["enabled"] for i in (
                GEN_MANUAL_LIST, GEN_SATELLITE_LIST) if item_texts(control(dlg, i)))
    program.wait("%s chosen and the lists enabled" % name, chosen)


def step_import_from_database(program, saved):
    home = os.path.join(program.work, "home")
    data = os.path.join(home, ".local", "share", "kavlo")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "Sat_data"), "wb") as f:
        f.write(cp1252_lines(SATELLITE_DATA))
    listing = os.path.join(program.work, "transponders.txt")
    with open(listing, "wb") as f:
        f.write(cp1252_lines([TRANSPONDERS_KEPT[0], TRANSPONDERS_LEFT[0], TRANSPONDERS_KEPT[1], TRANSPONDERS_LEFT[1],
                              TRANSPONDERS_KEPT[2]]))
    workbook = os.path.join(program.work, "plans.xlsx")
    write_plan_workbook(workbook)

    # First a satellite data file of random bytes: one message names it and what is wrong, and
    # dialog 264 lists nothing; Cancel.
    with open(os.path.join(data, "Sat_data"), "wb") as f:
        f.write(cp1252_lines(SATELLITE_DATA[:1]) + random.Random(7).randbytes(4096))
    choose_text_database(program, listing, workbook)
    answer_message(program, "the satellite data of random bytes",
                   'The satellite data file "%s" is damaged: line 2 holds the byte 0x' % os.path.join(data, "Sat_data"),
                   "OK", picture="real_program_damaged_satellite_data.png")
    dlg = program.wait("dialog 264 with nothing listed", lambda s: generation_dialog(no_message(s, "after the message")))
    if any(item_texts(control(dlg, i)) for i in (GEN_TV_LIST, GEN_MANUAL_LIST, GEN_SATELLITE_LIST)):
        raise Failure("dialog 264 lists plans from a damaged satellite data file")
    program.key("Escape")
    program.wait("dialog 264 closing", lambda s: not generation_dialog(no_message(s, "after dialog 264")) and s)
    if os.path.exists(os.path.join(home, "csv_database.txt")):
        raise Failure("csv_database.txt was written from a damaged satellite data file")
    log("  a Sat_data of random bytes named in one message; nothing listed")
    with open(os.path.join(data, "Sat_data"), "wb") as f:
        f.write(cp1252_lines(SATELLITE_DATA))

    choose_text_database(program, listing, workbook)
    answer_message(program, "the question about the position the satellite data lacks",
                   "Plan with orbital position 99.0\u00b0E is a new plan", "Yes")

    dlg = program.wait("dialog 264", generation_dialog)
    lists = {name: item_texts(control(dlg, i)) for name, i in
             (("TV", GEN_TV_LIST), ("manual", GEN_MANUAL_LIST), ("satellites", GEN_SATELLITE_LIST))}
    log("  dialog 264 %s lists %r" % (dlg["rect"], lists))
    if lists != {"TV": ["CCIR"], "manual": ["Astra"], "satellites": ["ASTRA 19.2E", "HOTBIRD 13E"]}:
        raise Failure("dialog 264 lists %r" % lists)
    combo = control(dlg, GEN_MODEL)
    if combo["count"] != 85 or combo["current"] != -1:
        raise Failure("the model list holds %d names, current %d" % (combo["count"], combo["current"]))
    if control(dlg, GEN_TV_LIST)["enabled"] or control(dlg, GEN_OK)["enabled"]:
        raise Failure("the lists or Export to Mem File are enabled before a model is chosen")
    program.shot("real_program_dialog264.png")

    choose_generation_model(program)
    # Each plan ticked by its check box alone, then its DiSEqC input clicked.
    tick_list_item(program, GEN_TV_LIST, 0)
    for list_id, option in ((GEN_MANUAL_LIST, GEN_OPTION_B), (GEN_SATELLITE_LIST, GEN_OPTION_A)):
        tick_list_item(program, list_id, 0)
        program.click(control(program.wait("dialog 264", generation_dialog), option)["rect"])
        program.wait("the DiSEqC input %d chosen" % option, lambda s: generation_dialog(s) and control(
            generation_dialog(s), option)["checked"])
    ok = program.wait("Export to Mem File enabled", lambda s: generation_dialog(s) and control(
        generation_dialog(s), GEN_OK)["enabled"] and control(generation_dialog(s), GEN_OK))
    program.shot("real_program_dialog264_ticked.png")
    program.click(ok["rect"])

    type_into_file_dialog(program, file_dialog_offering("(*.mem)"), saved)
    answer_message(program, "the rows of the workbook left out or read with a default, the names cut",
                   "Rows left out or read with a default: 2. Sheets left out: 0. Names changed to fit the meter: 2.",
                   "OK")
    written = wait_for_written(program, saved)
    log("  %s: %d bytes" % (os.path.basename(saved), len(written)))
    with open(os.path.join(home, "csv_database.txt"), "rb") as f:
        kept = f.read()
    with open(os.path.join(home, "db_log.txt"), "rb") as f:
        left = f.read()
    if kept != cp1252_lines(TRANSPONDERS_KEPT):
        raise Failure("csv_database.txt holds %r" % kept)
    satellite_data = os.path.join(data, "Sat_data")
    names_cut = ['Line %d of the satellite data "%s", "%s": its name is longer than the 8 characters of a plan name'
                 ' on the meter; the meter shows "%s".' % (n, satellite_data, name, name[:8])
                 for n, name in ((1, "ASTRA 19.2E"), (2, "HOTBIRD 13E"))]
    if left != log_lines(MANUAL_LOG + TRANSPONDERS_LEFT + names_cut):
        raise Failure("db_log.txt holds %r" % left)
    log("  csv_database.txt kept %d lines, db_log.txt %d" % (len(TRANSPONDERS_KEPT),
                                                             len(MANUAL_LOG + TRANSPONDERS_LEFT + names_cut)))
    options = programme_options(written, list(GENERATED_OPTIONS) + ["Eight"])
    if options != GENERATED_OPTIONS:
        raise Failure("the memory file's programmes hold supply and DiSEqC %r" % {k: hex(v) for k, v in options.items()})
    log("  the memory file's programmes: %r" % {k: hex(v) for k, v in options.items()})


def step_generated_memory_file(program, saved):
    """File > Open Mem of the generated file: the root's two folders, the second holding the
    manual plan's and the satellite's plans."""
    choose_menu_item(program, "&File", "&Open Mem")
    type_into_file_dialog(program, file_dialog_offering("Mem Files (*.mem)"), saved)

    def folders(state):
        views = memory_views(state)
        return views if views and len(texts(views[1])) == 2 else None
    tree, listed = program.wait("the memory window with the generated file's two folders", folders)
    folder = texts(listed)[1]
    program.click(row_named(tree, folder)["rect"])

    def satellite(state):
        views = memory_views(state)
        return views if views and row_named(views[0], folder)["selected"] and texts(views[1]) == [
            "Astra", "ASTRA 19"] else None
    program.wait("the manual plan's and the satellite's plans listed in %r" % folder, satellite)
    program.shot("real_program_generated_memory_file.png")
    log("  folders %r; %r holds Astra and ASTRA 19" % (texts(listed), folder))


def scenario_import_from_database(binary, failures):
    folder = tempfile.mkdtemp(prefix="kavlo-generation-")
    saved = os.path.join(folder, "generated.mem")
    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Import from Database", lambda: step_import_from_database(program, saved)),
            ("File > Exit", lambda: step_exit(program, program.dump()))), prefix="import from database, ")
        if os.path.exists(saved):
            run_scenario(binary, failures, lambda program, state: (
                ("Open Mem", lambda: step_generated_memory_file(program, saved)),
                ("File > Exit", lambda: step_exit(program, program.dump()))), prefix="generated memory file, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- what a technician reads in the memory window, a plan's window and their dialogs ----
def dialog_with(state, control_id):
    """The dialog holding the control."""
    return next((d for d in state["dialogs"] if any(c["id"] == control_id for c in d["controls"])), None)


def message_boxes(state):
    return [d for d in state["dialogs"] if "text" in d]


def rows_cut(view):
    """The rows of a view whose text and picture do not show whole within the view."""
    x, _, w, _ = view["rect"]
    return [i["text"] for i in view["items"] if i["rect"][2] < i.get("needs", 0) or i["rect"][0] + i["rect"][2] > x + w]


def controls_outside_groups(dlg):
    """The visible controls after a group box (in the window's order) not lying within a group."""
    groups = [c["rect"] for c in dlg["controls"] if c["class"] == "QGroupBox" and c["visible"]]
    if not groups:
        return []
    return ["%d %r" % (c["id"], c["text"]) for c in dlg["controls"]
            if c["visible"] and c["class"] not in ("QGroupBox", "QPushButton") and c["rect"][2] > 0
            and not any(inside(c["rect"], g) for g in groups)]


def step_memory_texts(program):
    """The memory window shows its texts whole: the tree's items and the list's rows, each with
    its picture in a row high enough for it, and the plans' dates with their time."""
    tree, listed = program.wait("the memory window", memory_views)
    problems = []
    for name, view in (("tree", tree), ("list", listed)):
        cut = rows_cut(view)
        if cut:
            problems.append("the %s cuts %r" % (name, cut))
        low = [(i["text"], i["rect"][3]) for i in view["items"] if i["rect"][3] < 17]
        if low:
            problems.append("the %s's rows are lower than a picture and a line: %r" % (name, low))
        bare = [i["text"] for i in view["items"] if not i.get("picture")]
        if bare:
            problems.append("the %s shows no picture for %r" % (name, bare))
    program.shot("real_program_memory_texts.png")
    if problems:
        raise Failure("; ".join(problems))
    log("  tree %r and list %r whole, with pictures" % (texts(tree), texts(listed)))


def step_plan_window(program):
    """A double click opens the first plan: its properties bar frames its controls in their
    group; a click on a row and Down highlight the next row whole, out to the window's edge."""
    _, records = program.wait("the folder's records", memory_views)
    x, y, w, h = row_named(records, MEMORY_PLANS[0])["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + h // 2), "click", "--repeat", "2", "1")
    view = program.wait("the plan's window with its %d rows" % MEMORY_PLAN_ROWS,
                        lambda s: next((v for v in s["views"] if v["rows"] == MEMORY_PLAN_ROWS), None))
    first = view["items"][0]["rect"]
    program.click((first[0], first[1], min(80, first[2]), first[3]))
    program.key("Down")

    def moved(state):
        v = next((v for v in state["views"] if v["rows"] == MEMORY_PLAN_ROWS), None)
        return v if v and v["items"][1]["selected"] and not v["items"][0]["selected"] else None
    view = program.wait("Down selecting the second row", moved)
    picture = program.shot("real_program_plan_window.png")
    problems = []
    vx, _, vw, _ = view["rect"]
    second = view["items"][1]["rect"]
    # The highlight, from the row's start to the window's edge, in one colour.
    middle = second[1] + second[3] // 2
    start, edge = picture.pixel(second[0] + second[2] - 3, middle), picture.pixel(vx + vw - 3, middle)
    if start != edge:
        problems.append("the highlight %s stops before the window's edge %s" % (start, edge))
    third = view["items"][2]["rect"]
    # A grid line under the third row, across the first column.
    line = {picture.pixel(third[0] + 30, third[1] + third[3] - 1), picture.pixel(third[0] + 30, third[1] + third[3])}
    blank = picture.pixel(third[0] + 30, third[1] + 2)
    if all(c == blank for c in line):
        problems.append("no grid line under the third row")
    for bar in program.dump()["bars"]:
        outside = controls_outside_groups(bar)
        if outside:
            problems.append("the properties bar's controls %s lie outside its groups" % outside)
    if problems:
        raise Failure("; ".join(problems))
    log("  plan window %s: row highlight out to the edge, grid lines, the bar's controls in their groups"
        % view["rect"])


def messages_after_return(program, title, picture):
    """Return in the dialog titled so; each message box that comes is answered OK until the
    dialog is active again with none left. Answers the texts seen and how many boxes were
    answered."""
    program.key("Return")
    # A message box waits in a loop of its own: a second one opening behind it shows beside it.
    boxes = program.wait("a message after Return", lambda s: message_boxes(s) and any(
        w["active"] and w["class"] == "QMessageBox" for w in s["windows"]) and message_boxes(s))
    program.shot(picture)
    texts_seen, answered = [b["text"] for b in boxes], 0
    while boxes:
        answered += 1
        count = len(boxes)
        program.click(next(b for b in boxes[-1]["buttons"] if b["text"].replace("&", "") == "OK")["rect"])
        state = program.wait("the message closing, the dialog active again", lambda s: (
            len(message_boxes(s)) != count or any(w["active"] and w["title"] == title for w in s["windows"]))
            and s)
        boxes = message_boxes(state)
        texts_seen += [b["text"] for b in boxes]
    return texts_seen, answered


def step_modify_plan_programme(program):
    """A double click on a row opens the programme (dialog 220): its controls lie within their
    two groups. A frequency out of range confirmed with Return brings one message; its OK gives
    the field back without a second."""
    view = next(v for v in program.dump()["views"] if v["rows"] == MEMORY_PLAN_ROWS)
    x, y, w, h = view["items"][0]["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + h // 2), "click", "--repeat", "2", "1")
    dlg = program.wait("the programme's dialog (220)", lambda s: dialog_with(s, 1149))
    program.shot("real_program_dialog220.png")
    problems = []
    outside = controls_outside_groups(dlg)
    if outside:
        problems.append("controls %s lie outside the dialog's groups" % outside)
    program.click(control(dlg, 1149)["rect"])
    program.key("ctrl+a")
    program.xdo("type", "--delay", "20", "5000")
    texts_seen, answered = messages_after_return(program, dlg["title"], "real_program_dialog220_range.png")
    if answered != 1:
        problems.append("Return brought %d messages: %r" % (answered, texts_seen))
    program.key("Escape")
    program.wait("the programme's dialog closing", lambda s: not dialog_with(s, 1149) and s)
    if problems:
        raise Failure("; ".join(problems))
    log("  dialog 220: controls within their groups; one message %r" % texts_seen[0])


def scenario_memory_window_texts(binary, simulator, failures):
    """Scenario "what the memory and plan windows show": Read Mem on the KELVO2 holding two plans;
    the memory window's texts and pictures whole; the plans' folder chosen; the plan opened with
    its properties bar, a row highlighted whole and grid lines; a programme's dialog (220) with
    its groups and one message for a frequency out of range; File > Exit, not saving."""
    with simulated_meter(simulator, "files") as meter:
        if not meter:
            return
        run_scenario(binary, failures, lambda program, state: (
            ("Read Mem", lambda: step_read_mem(program, meter.port)),
            ("memory window texts", lambda: step_memory_texts(program)),
            ("select a folder", lambda: step_select_memory_folder(program)),
            ("folder rows", lambda: step_memory_texts(program)),
            ("plan window", lambda: step_plan_window(program)),
            ("programme dialog 220", lambda: step_modify_plan_programme(program)),
            ("File > Exit", lambda: step_exit_without_saving(program, "memory plan"))),
            prefix="memory texts, ", command_prefix=meter.command_prefix, profile=meter.profile)


def scenario_write_file_cut(binary, simulator, failures):
    """Scenario "Write File cut after its erase": the file manager's first plan on the KELVO2 opened,
    Ctrl+W, OK, behind a relay peer that drops the line from the meter's answer to the plan's
    erase on: one message tells the lost line, that the plan's download is aborted, and that the
    meter may hold the plan in part or not at all; plan 5, which the command did not touch, stays."""
    def step_write(program, meter):
        program.focus_main()
        program.key("ctrl+w")
        answer_message(program, "the question after Ctrl+W", "Do you really want to download this file on Instrument",
                       "OK")
        step_one_message_after_the_cut(program, meter.port, "PLAN A download  is aborted The meter may now hold this"
                                       " plan only in part, or not at all.", "real_program_write_file_cut.png")

    report = on_simulated_meter(binary, failures, simulator, "write file cut", SIM_MODEL, lambda program, meter: (
        steps_to_first_plan(program, meter, pictures=False) + (
            ("Write File, the line dropped after the erase", lambda: step_write(program, meter)),
            ("File > Exit", lambda: step_exit(program, program.dump())))), options=("files",),
        relay=("dropped", (relay_unit(KELVO2_FRAME + b"}\x01\x02"),)))
    if report is None:
        return
    problems = []
    relay_fault_began(report, problems)
    items = meter_items(report)
    log("  the meter holds %r; PLAN A %d bytes" % (sorted(items), len(items.get((1, 2), b""))))
    if items.get((1, 5)) != kelvo2_plan_image(5, "PLAN B", 2):
        problems.append("plan 5 changed: %s" % (items.get((1, 5)) or b"").hex(" "))
    if problems:
        failures.append("write file cut: " + "; ".join(problems))


def kelvo2_plan_image(number, name, entries):
    """A KELVO2 channel plan item as the simulated meter stores it (Kelvo2PlanImage), written out
    here from the item layout: the header with the name and count, the labels, the frequencies."""
    item = bytearray(40 + 11 * entries)
    item[0:4] = bytes([1, number]) + struct.pack(">H", 24 + 11 * entries)
    item[4:4 + len(name[:8])] = name[:8].encode()
    item[15] = 0x37
    item[33] = entries
    for i in range(entries):
        item[40 + 4 * i] = ord("A") + i
        struct.pack_into(">I", item, 40 + 4 * entries + 4 * i, 4740000 + 80000 * i)
    return bytes(item)


def scenario_write_file_to_simulated_meter(binary, simulator, failures):
    """Scenario "Write File into a simulated meter": the file manager's first plan on a KELVO2
    (model 11) opened as in the file-manager scenario; Ctrl+W asks whether to write the plan into
    the meter, OK writes it and says so; File > Exit ends the process with status 0;
    the meter then holds the plan, written anew (erased, then its blocks), and plan 5 untouched."""
    def step_write(program):
        program.focus_main()
        program.key("ctrl+w")
        # The KELVO2's plans (type 17) have no instrument file type to look for on the meter: the
        # program asks to write, not to overwrite, though the plan is there.
        answer_message(program, "the question after Ctrl+W", "Do you really want to download this file on Instrument",
                       "OK", "real_program_write_file_question.png")
        answer_message(program, "the message after the write", "Download succesfully!", "OK",
                       "real_program_write_file_done.png")

    report = on_simulated_meter(binary, failures, simulator, "write file", SIM_MODEL, lambda program, meter: (
        steps_to_first_plan(program, meter, pictures=False) + (
            ("Write File", lambda: step_write(program)),
            ("File > Exit", lambda: step_exit(program, program.dump())))), options=("files",))
    if report is None:
        return
    commands = meter_commands(report)
    items = meter_items(report)
    log("  the meter: %s; items %s" % (", ".join("%02X x%d" % c for c in sorted(commands.items())), sorted(items)))
    problems = ["the meter found: " + e for e in report.get("error", [])]
    if not commands.get(ord("}")) or not commands.get(0x85):
        problems.append("the meter saw no erase and write blocks: %r" % commands)
    # Written back as read, but for the header's bytes 12-14, which a write fills with 0xFF.
    expected = bytearray(kelvo2_plan_image(2, "PLAN A", 3))
    expected[12:15] = b"\xff\xff\xff"
    if items.get((1, 2)) != bytes(expected):
        problems.append("the meter holds plan 2 as %s" % (items.get((1, 2)) or b"").hex(" "))
    if items.get((1, 5)) != kelvo2_plan_image(5, "PLAN B", 2):
        problems.append("plan 5 changed: %s" % (items.get((1, 5)) or b"").hex(" "))
    if problems:
        failures.append("write file: " + "; ".join(problems))
    else:
        log("  plan 2 written anew: %d bytes, as read but for the header's 0xFF fill" % len(items[(1, 2)]))


PLAN_PROGRAM_DIALOG = "Modify Program:"   # the KELVO2 plans' entry dialog
PLAN_PROGRAM_FREQUENCY = 1149


STORE_QUESTION = "Do you want save change in Instrument Plan Memory"


def answer_store_question(program, command, picture):
    """The first message after the command: the question about the plan window's unsaved
    changes, answered Yes."""
    box = program.wait("a message after " + command, message_box)
    if STORE_QUESTION not in box["text"]:
        program.shot(picture.replace(".png", "_unasked.png"))
        raise Failure("%s did not ask about the plan window's changes first: %r" % (command, box["text"]))
    answer_message(program, "the question about the plan window", STORE_QUESTION, "Yes", picture)


def step_change_plan_window(program):
    """PLAN A opened from the memory window in a window of its own; its second entry (B, 482 MHz)
    modified to 498 MHz and confirmed; the window is not saved."""
    _, records = program.wait("the folder's records", memory_views)
    double_click_row(program, records, MEMORY_PLANS[0])
    view = program.wait("the record's window with its %d rows" % MEMORY_PLAN_ROWS,
                        lambda s: next((v for v in s["views"] if v["rows"] == MEMORY_PLAN_ROWS), None))
    x, y, w, h = view["items"][1]["rect"] if len(view["items"]) > 1 else view["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + h // 2), "click", "1")
    program.xdo("click", "3")
    program.wait("the context menu after a right click", context_menu)
    program.key("m")
    program.wait("the entry's dialog", lambda s: dialog(s, PLAN_PROGRAM_DIALOG))
    type_into_field(program, PLAN_PROGRAM_DIALOG, PLAN_PROGRAM_FREQUENCY, "498")
    program.click(control(dialog(program.dump(), PLAN_PROGRAM_DIALOG), 1)["rect"])
    program.wait("the entry's dialog closing on OK",
                 lambda s: no_message(s, "after OK") and not dialog(s, PLAN_PROGRAM_DIALOG) and s)
    program.shot("real_program_plan_window_changed.png")
    log("  entry B of %s set to 498 MHz in its window, not saved" % MEMORY_PLANS[0])


def step_write_mem_asks_about_window(program):
    """The windows tiled, a click into the memory window's tree, File > Write Mem: the plan window's
    changes are asked about first; Yes stores them and the write says it succeeded."""
    choose_menu_item(program, "&Window", "&Tile")
    tree, _ = program.wait("the memory window beside the plan window", memory_views)
    program.click(row_named(tree, MEMORY_FOLDERS[-1])["rect"])
    program.wait("the memory window active", lambda s: any(
        e["text"] == "&File" for e in s["menubar"]) and memory_views(s) and s)
    choose_menu_item(program, "&File", "&Write Mem  to Instrument")
    answer_store_question(program, "Write Mem", "real_program_write_mem_asks.png")
    # Read Mem closed the serial link: the write connects again through the two dialogs.
    program.wait("the Instrument Type dialog", lambda s: dialog(s, "Instrument Type"))
    program.key("Return")
    program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
    program.key("Return")
    answer_message(program, "the write's end", "Plan Memory download succesfully!", "OK",
                   "real_program_write_mem_done.png")


def step_exit_saving_nothing(program, questions):
    """File > Exit asks about each unsaved document in turn (a plan window's changes not yet in the
    memory plan, then the memory plan's); No to each ends the process with status 0."""
    choose_menu_item(program, "&File", "E&xit")
    for n in range(questions):
        question = program.wait("question %d about an unsaved document" % (n + 1), lambda s: next(
            (d for d in s["dialogs"] if any(b["text"] == "&No" for b in d["buttons"])), None))
        log("  %r: No" % question.get("text"))
        program.click(next(b for b in question["buttons"] if b["text"] == "&No")["rect"])
        if n + 1 < questions:
            program.wait("the question closing", lambda s: not any(d.get("text") == question.get("text")
                                                                   for d in s["dialogs"]) and s)
    wait_for_exit(program, "File > Exit, No")


def scenario_write_mem_with_open_plan_window(binary, simulator, failures):
    """Scenario "Write Mem with a plan window open": Read Mem from the KELVO2, PLAN A opened and its
    entry B changed to 498 MHz without saving; Write Mem asks about that window first, Yes, and
    the meter then holds 498 MHz for B."""
    report = on_simulated_meter(binary, failures, simulator, "write mem with a plan window", SIM_MODEL,
                                lambda program, meter: (
                                    ("Read Mem", lambda: step_read_mem(program, meter.port)),
                                    ("select a folder", lambda: step_select_memory_folder(program)),
                                    ("change a plan in its window", lambda: step_change_plan_window(program)),
                                    ("Write Mem", lambda: step_write_mem_asks_about_window(program)),
                                    ("serial link closed", lambda: step_status_says(program, "DISCONNECT",
                                                                                     "after Write Mem")),
                                    # Write Mem stored the plan window's change: only the memory plan asks.
                                    ("File > Exit", lambda: step_exit_saving_nothing(program, 1))),
                                options=("files",))
    if report is None:
        return
    items = meter_items(report)
    plan = items.get((1, 2), b"")
    entries = plan[33] if len(plan) > 33 else 0
    frequencies = [struct.unpack_from(">I", plan, 40 + 4 * entries + 4 * i)[0] for i in range(entries)]
    log("  the meter holds PLAN A at %r (100 Hz)" % frequencies)
    # The plan keeps its entries in frequency order: B at 498 MHz comes last.
    if frequencies != [4740000, 4900000, 4980000]:
        failures.append("write mem with a plan window: the meter holds PLAN A at %r, not 474, 490, 498 MHz"
                        % frequencies)


def step_status_says(program, text, what):
    """The connection pane of the status bar starts with text (CONNECT or DISCONNECT)."""
    state = program.wait("%s in the status bar %s" % (text, what), lambda s: next(
        (p for p in s.get("status", []) if p.split(" ")[0] == text), None) and s)
    log("  status bar %s: %r" % (what, state.get("status")))


def memory_plans_list(state):
    """The memory window's list of the plans' folder (beside a plan window's rows too)."""
    return next((v for v in state["views"] if texts(v) == MEMORY_PLANS), None)


def memory_plans_beside_plan_window(state):
    """The memory window's list of plans once it lies beside the plan window's rows, not behind them,
    both on the screen (while the windows are tiled, a list may lie off it for a moment)."""
    records, rows = memory_plans_list(state), plan_list(MEMORY_PLAN_ROWS)(state)
    if not records or not rows or min(records["rect"][:2] + rows["rect"][:2]) < 0:
        return None
    (left, _, width, _), (other, _, other_width, _) = records["rect"], rows["rect"]
    return records if left >= other + other_width or other >= left + width else None


def step_download_asks_about_window(program):
    """The windows tiled, a click on PLAN A in the memory list, Edit > DownLoad: the plan window's
    change is asked about first; Yes stores it and the DownLoad says it succeeded; the meter stays
    connected."""
    choose_menu_item(program, "&Window", "&Tile")
    records = program.wait("the memory window beside the plan window", memory_plans_beside_plan_window)
    program.click(row_named(records, MEMORY_PLANS[0])["rect"])
    program.wait("PLAN A selected in the memory window", lambda s: memory_plans_list(s) and row_named(
        memory_plans_list(s), MEMORY_PLANS[0])["selected"] and s)
    choose_menu_item(program, "&Edit", "&DownLoad")
    answer_store_question(program, "DownLoad", "real_program_download_asks.png")
    answer_message(program, "the DownLoad's end", "** PROGRAMMING SUCCESFULL **", "OK")
    step_status_says(program, "CONNECT", "after DownLoad")


def step_close_stored_plan_window(program):
    """Its change stored into the memory plan by the DownLoad, the plan window's File > Close asks
    nothing (no "Save changes to PLAN A ..."), and the window goes."""
    view = program.wait("the plan window's rows", plan_list(MEMORY_PLAN_ROWS))
    x, y, w, h = view["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
    choose_menu_item(program, "&File", "&Close")
    program.wait("the plan window closing without a question",
                 lambda s: not plan_list(MEMORY_PLAN_ROWS)(no_message(s, "closing the stored plan window")) and s)
    program.shot("real_program_stored_window_closed.png")
    log("  File > Close of the stored plan window: no question, the window gone")


def step_name_stops_while_typing(program):
    """In PLAN A's window, the first programme's dialog (220): ROOF typed as its name shows ROO,
    the three characters a KELVO2 plan keeps; OK stores it in the window."""
    view = program.wait("the plan window's rows", plan_list(MEMORY_PLAN_ROWS))
    x, y, w, h = view["items"][0]["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + h // 2), "click", "1")
    program.xdo("click", "3")
    program.wait("the context menu after a right click", context_menu)
    program.key("m")
    program.wait("the entry's dialog", lambda s: dialog(s, PLAN_PROGRAM_DIALOG))
    type_into_field(program, PLAN_PROGRAM_DIALOG, 1148, "ROOF")
    shown = program.wait("the typed name settling", lambda s: dialog(s, PLAN_PROGRAM_DIALOG) and control(
        dialog(s, PLAN_PROGRAM_DIALOG), 1148)["text"] in ("ROO", "ROOF") and control(
        dialog(s, PLAN_PROGRAM_DIALOG), 1148)["text"])
    program.shot("real_program_name_limit.png")
    if shown != "ROO":
        raise Failure("typing ROOF into the three-character name shows %r" % shown)
    program.click(control(dialog(program.dump(), PLAN_PROGRAM_DIALOG), 1)["rect"])
    program.wait("the entry's dialog closing on OK",
                 lambda s: no_message(s, "after OK") and not dialog(s, PLAN_PROGRAM_DIALOG) and s)
    program.wait("the plan window's first row named ROO", lambda s: next(
        (v for v in s["views"] if v["rows"] == MEMORY_PLAN_ROWS and v["items"][0]["cells"][1].strip() == "ROO"), None))
    log("  ROOF typed into the name: the field shows %r and the row ROO" % shown)


def step_plan_properties_untouched(program):
    """PLAN B in the memory list, Space: dialog 182 shows its two programmes; Modify without a
    change; opened again, its date is the one it had: nothing was rewritten."""
    title = "Propriety Custom"

    def open_properties():
        records = program.wait("the memory list", memory_plans_list)
        program.click(row_named(records, MEMORY_PLANS[1])["rect"])
        program.key("space")
        return program.wait("dialog 182 after Space", lambda s: dialog(no_message(s, "after Space"), title))
    dlg = open_properties()
    program.shot("real_program_dialog182.png")
    programs, created = control(dlg, 1044)["text"], control(dlg, 1055)["text"]
    program.click(control(dlg, 1004)["rect"])
    program.wait("dialog 182 closing", lambda s: not dialog(no_message(s, "after Modify"), title) and s)
    time.sleep(1.1)  # a date stamped by Modify would now differ from the first one by its seconds
    again = control(open_properties(), 1055)["text"]
    program.key("Escape")
    program.wait("dialog 182 closing", lambda s: not dialog(s, title) and s)
    if programs != "2" or again != created:
        raise Failure("dialog 182 shows Num. Program %r (PLAN B has 2); its date %r, after an untouched Modify %r"
                      % (programs, created, again))
    log("  dialog 182: Num. Program %r, date %r kept by an untouched Modify" % (programs, created))


def step_exit_asking_nothing(program, what):
    """File > Exit ends the process with status 0 without a question: what was done changed
    nothing. A question is a failure (answered No, so that the program still ends)."""
    choose_menu_item(program, "&File", "E&xit")
    deadline = time.monotonic() + GUARD
    while program.process.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("File > Exit: still running %d s later" % GUARD)
        try:
            box = message_box(program.dump())
        except Failure:
            break
        if box:
            program.shot("real_program_exit_asked.png")
            no = next((b for b in box["buttons"] if b["text"].replace("&", "") == "No"), None)
            if no:
                program.click(no["rect"])
            raise Failure("File > Exit after %s asked %r" % (what, box["text"]))
        time.sleep(POLL)
    wait_for_exit(program, "File > Exit")
    log("  File > Exit after %s: no question; the process ended with status 0" % what)


def step_rename_plan_and_save_as(program):
    """PLAN A opened from the memory window; ROOF 7 typed into its name on the properties bar;
    File > Save As proposes the plan's name as it is now; Escape leaves the dialog."""
    _, records = program.wait("the folder's records", memory_views)
    double_click_row(program, records, MEMORY_PLANS[0])
    program.wait("the record's window with its %d rows" % MEMORY_PLAN_ROWS,
                 lambda s: next((v for v in s["views"] if v["rows"] == MEMORY_PLAN_ROWS), None))

    def name_field(state, text):
        return next((c for bar in state["bars"] for c in bar["controls"]
                     if c["visible"] and c["text"] == text), None)
    field = program.wait("the plan's name on its properties bar", lambda s: name_field(s, MEMORY_PLANS[0]))
    program.click(field["rect"])
    program.key("ctrl+a")
    program.xdo("type", "--delay", "20", "ROOF 7")
    program.wait("the name field holding ROOF 7", lambda s: name_field(s, "ROOF 7"))
    choose_menu_item(program, "&File", "Save &As...")
    proposed = "ROOF 7 %s %s .chn" % (MEMORY_FOLDERS[1], MEMORY_ROOT)

    def save_dialog(state):
        return next((d for d in state["dialogs"] if d.get("fields")), None)
    found = program.wait("the Save As dialog", save_dialog)
    program.shot("real_program_save_as_renamed.png")
    names = [f["text"] for f in found["fields"] if f["visible"]]
    program.key("Escape")
    program.wait("the Save As dialog closing", lambda s: not save_dialog(s) and s)
    if proposed not in names:
        raise Failure("Save As after the rename proposes %r, not %r" % (names, proposed))
    log("  renamed to ROOF 7, Save As proposes %r" % proposed)


def scenario_save_as_after_rename(binary, simulator, failures):
    """Scenario "Save As after a rename": Read Mem from the KELVO2, PLAN A opened and renamed ROOF 7
    in its window; Save As proposes ROOF 7's name; Exit, No to the questions, ends."""
    on_simulated_meter(binary, failures, simulator, "save as after a rename", SIM_MODEL, lambda program, meter: (
        ("Read Mem", lambda: step_read_mem(program, meter.port)),
        ("select a folder", lambda: step_select_memory_folder(program)),
        ("rename and Save As", lambda: step_rename_plan_and_save_as(program)),
        ("File > Exit", lambda: step_exit_answering_no(program, "a renamed plan"))),
        options=("files",))


def step_exit_answering_no(program, what):
    """File > Exit; No to every question about unsaved changes; the process ends with status 0
    and never says that windows are still open."""
    def still_shown(box):
        try:
            return message_box(program.dump()) == box
        except Failure:
            return program.process.poll() is None

    choose_menu_item(program, "&File", "E&xit")
    answered = []
    deadline = time.monotonic() + GUARD
    while program.process.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("File > Exit: still running after %r" % answered)
        try:
            state = program.dump()
        except Failure:
            break
        box = message_box(state)
        if not box:
            time.sleep(POLL)
            continue
        if "close all memory file child windows" in box["text"] or len(answered) > 4:
            program.shot("real_program_exit_refused.png")
            raise Failure("File > Exit answered %r after %r" % (box["text"], answered))
        no = next((b for b in box["buttons"] if b["text"].replace("&", "") == "No"), None)
        if not no:
            raise Failure("File > Exit: a message without No: %r" % box["text"])
        answered.append(box["text"])
        program.click(no["rect"])
        # The question closes, or the program ends with it.
        while program.process.poll() is None and still_shown(box):
            if time.monotonic() > deadline:
                raise Failure("File > Exit: %r stays after No" % box["text"])
            time.sleep(POLL)
    wait_for_exit(program, "File > Exit, No")
    log("  File > Exit with %s: No to %r; the process ended with status 0" % (what, answered))


def kelvo2_plan_frequencies(report, number):
    """The entries' frequencies (100 Hz) of the KELVO2's plan of that number as the meter holds it."""
    plan = meter_items(report).get((1, number), b"")
    entries = plan[33] if len(plan) > 33 else 0
    return [struct.unpack_from(">I", plan, 40 + 4 * entries + 4 * i)[0] for i in range(entries)]


def kelvo2_plan_names(report, number):
    """The entries' four name bytes of the KELVO2's plan of that number as the meter holds it."""
    plan = meter_items(report).get((1, number), b"")
    entries = plan[33] if len(plan) > 33 else 0
    return [plan[40 + 4 * i:44 + 4 * i] for i in range(entries)]


def scenario_download_with_open_plan_window(binary, simulator, failures):
    """Scenario "DownLoad with a plan window open": Read Mem from the KELVO2 leaves it connected;
    PLAN A's entry B changed to 498 MHz in its window, and ROOF typed as entry A's name stops at
    the ROO a KELVO2 plan keeps, not saved; Edit > DownLoad of PLAN A asks about that window, Yes,
    and the meter holds 498 MHz and ROO; dialog 182 shows PLAN B's count and an untouched Modify
    rewrites nothing; the plan window's File > Close then asks nothing; File > Exit asks about
    the memory plan only and ends."""
    report = on_simulated_meter(binary, failures, simulator, "download with a plan window", SIM_MODEL,
                                lambda program, meter: (
                                    ("Read Mem", lambda: step_read_mem(program, meter.port)),
                                    ("connected", lambda: step_status_says(program, "CONNECT", "after Read Mem")),
                                    ("select a folder", lambda: step_select_memory_folder(program)),
                                    ("change a plan in its window", lambda: step_change_plan_window(program)),
                                    ("name limit", lambda: step_name_stops_while_typing(program)),
                                    ("DownLoad", lambda: step_download_asks_about_window(program)),
                                    ("dialog 182", lambda: step_plan_properties_untouched(program)),
                                    ("Close", lambda: step_close_stored_plan_window(program)),
                                    ("File > Exit", lambda: step_exit_answering_no(program, "the memory plan"))),
                                options=("files",))
    if report is None:
        return
    frequencies = kelvo2_plan_frequencies(report, 2)
    names = kelvo2_plan_names(report, 2)
    log("  the meter holds PLAN A at %r (100 Hz), named %r" % (frequencies, names))
    if frequencies != [4740000, 4900000, 4980000]:
        failures.append("download with a plan window: the meter holds PLAN A at %r, not 474, 490, 498 MHz"
                        % frequencies)
    if names != [b"ROO\0", b"C\0\0\0", b"B\0\0\0"]:
        failures.append("download with a plan window: the meter holds PLAN A's names %r, not ROO, C, B" % names)


def step_save_plan_window_as(program, target):
    """The changed plan window (the active one) saved with File > Save As under target: the file is
    written and the window takes its name."""
    choose_menu_item(program, "&File", "Save &As...")
    type_into_file_dialog(program, file_dialog_offering("(*.chn)"), target)
    data = wait_for_written(program, target)
    name = os.path.basename(target)
    window = program.wait("the plan window titled %s" % name,
                          lambda s: next((w for w in s["windows"] if name in w["title"]), None))
    program.shot("real_program_saved_as_plan_window.png")
    log("  File > Save As wrote %s (%d bytes); window %r" % (target, len(data), window["title"]))


def saved_as_plan_window_reaches_meter(binary, failures, simulator, name, prefix, then):
    """Read Mem from the KELVO2, PLAN A's entry B changed to 498 MHz in its window and the window
    saved with File > Save As as sa-plan.chn; then(program) the steps that take the change to the
    meter; File > Exit, No. The meter must then hold 498 MHz for B."""
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        report = on_simulated_meter(binary, failures, simulator, name, SIM_MODEL, lambda program, meter: (
            ("Read Mem", lambda: step_read_mem(program, meter.port)),
            ("select a folder", lambda: step_select_memory_folder(program)),
            ("change a plan in its window", lambda: step_change_plan_window(program)),
            ("Save As", lambda: step_save_plan_window_as(program, os.path.join(folder, "sa-plan.chn"))))
            + then(program)
            + (("File > Exit", lambda: step_exit_answering_no(program, "the memory plan")),), options=("files",))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if report is None:
        return
    frequencies = kelvo2_plan_frequencies(report, 2)
    log("  the meter holds PLAN A at %r (100 Hz)" % frequencies)
    if frequencies != [4740000, 4900000, 4980000]:
        failures.append("%s: the meter holds PLAN A at %r, not 474, 490, 498 MHz" % (name, frequencies))


def scenario_download_with_saved_as_plan_window(binary, simulator, failures):
    """Scenario "DownLoad with a plan window saved as a file": Read Mem from the KELVO2, PLAN A's
    entry B changed to 498 MHz in its window and the window saved with File > Save As as
    sa-plan.chn; Edit > DownLoad of PLAN A in the memory window still asks about that window, Yes,
    and the meter holds 498 MHz for B."""
    saved_as_plan_window_reaches_meter(binary, failures, simulator, "download with a saved-as plan window",
                                       "kavlo-saved-as-", lambda program: (
                                           ("DownLoad", lambda: step_download_asks_about_window(program)),))


def step_close_saved_as_window_asks(program):
    """File > Close of the plan window saved as a file, its change not in the memory plan: the
    memory plan's question is asked, Yes stores the change there, and the window goes."""
    view = program.wait("the plan window's rows", plan_list(MEMORY_PLAN_ROWS))
    x, y, w, h = view["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
    choose_menu_item(program, "&File", "&Close")
    answer_store_question(program, "File > Close", "real_program_saved_as_close_asks.png")
    program.wait("the plan window closing", lambda s: not plan_list(MEMORY_PLAN_ROWS)(
        no_message(s, "after the question")) and s)
    log("  File > Close asked the memory plan's question; Yes; the window gone")


def step_write_mem_from_tree(program, picture):
    """A click on the plans' folder in the tree, File > Write Mem to Instrument: the warning, the
    two connection dialogs where they come, and the message that the write succeeded."""
    tree, _ = program.wait("the memory window", memory_views)
    program.click(row_named(tree, MEMORY_FOLDERS[-1])["rect"])
    program.wait("the memory window active", lambda s: memory_views(s) and s)
    choose_menu_item(program, "&File", WRITE_MEM_ITEM)
    while True:
        state = program.wait("the next question of Write Mem", lambda s: (
            message_box(s) or dialog(s, "Instrument Type") or dialog(s, "Port settings")) and s)
        box = message_box(state)
        if box and WRITE_MEM_DONE in box["text"]:
            answer_message(program, "the write's end", WRITE_MEM_DONE, "OK", picture)
            return
        if box:
            answer_message(program, "the warning before the write", WRITE_MEM_QUESTION, "OK")
            continue
        shown = "Instrument Type" if dialog(state, "Instrument Type") else "Port settings"
        program.key("Return")
        program.wait("the %s dialog closing" % shown, lambda s: not dialog(s, shown) and s)


def scenario_close_saved_as_plan_window(binary, simulator, failures):
    """Scenario "Close of a plan window saved as a file": Read Mem from the KELVO2, PLAN A's entry B
    changed to 498 MHz in its window, the window saved with File > Save As; File > Close asks the
    memory plan's question, Yes; File > Write Mem to Instrument then takes the change to the meter,
    which holds 498 MHz for B."""
    saved_as_plan_window_reaches_meter(binary, failures, simulator, "close of a saved-as plan window",
                                       "kavlo-saved-as-close-", lambda program: (
                                           ("File > Close", lambda: step_close_saved_as_window_asks(program)),
                                           ("Write Mem", lambda: step_write_mem_from_tree(
                                               program, "real_program_saved_as_written.png"))))


def scenario_write_mem_of_no_plans(binary, simulator, failures):
    """Scenario "Write Mem after both plans were deleted": Read Mem from the KELVO2, PLAN A and
    PLAN B each selected in the memory list and deleted with the Delete key; File > Write Mem to
    Instrument says it succeeded, and the meter holds neither plan, as asked."""
    def step_delete_both(program):
        for name in MEMORY_PLANS:
            records = program.wait("the plans listed", memory_plans_list)
            program.click(row_named(records, name)["rect"])
            program.wait("%s selected" % name, lambda s: memory_plans_list(s) and row_named(
                memory_plans_list(s), name)["selected"] and s)
            program.key("Delete")
        program.shot("real_program_both_plans_deleted.png")
        log("  PLAN A and PLAN B deleted in the memory list")

    report = on_simulated_meter(binary, failures, simulator, "write mem of no plans", SIM_MODEL,
                                lambda program, meter: (
                                    ("Read Mem", lambda: step_read_mem(program, meter.port)),
                                    ("select a folder", lambda: step_select_memory_folder(program)),
                                    ("delete both plans", lambda: step_delete_both(program)),
                                    ("Write Mem", lambda: step_write_mem_from_tree(
                                        program, "real_program_no_plans_written.png")),
                                    ("File > Exit", lambda: step_exit_answering_no(program, "the memory plan"))),
                                options=("files",))
    if report is None:
        return
    held = sorted(meter_items(report))
    log("  the meter holds %r" % held)
    if (1, 2) in held or (1, 5) in held:
        failures.append("write mem of no plans: the meter still holds %r" % held)


def step_mem2_export_asks_about_window(program, folder):
    """Mem. Plan, PLAN A opened in its window, programme 1 moved to 490 MHz, not saved; the windows
    tiled, a click into the memory list, File > Export: the window's change is asked about, Yes;
    the name of an earlier export: asked whether to replace it, Yes; the exported file holds 490 MHz."""
    double_click_row(program, memory_list(program.dump()), "Mem. Plan")
    program.wait("Mem. Plan's plan listed", lambda s: "PLAN A" in texts(memory_list(s) or {"items": []}) and s)
    double_click_row(program, memory_list(program.dump()), "PLAN A")
    open_row_command(program, 2, "m", "Modify Program")
    type_into_field(program, "Modify Program", MP_FREQUENCY, "490")
    program.shot("real_program_export_changed.png")
    program.click(control(dialog(program.dump(), "Modify Program"), MP_OK)["rect"])
    program.wait("the dialog closing on OK", lambda s: not dialog(no_message(s, "after OK"), "Modify Program") and s)
    choose_menu_item(program, "&Window", "&Tile")
    plans = lambda s: next((v for v in s["views"] if texts(v) == ["PLAN A"]), None)
    program.click(row_named(program.wait("the memory list beside the plan window", plans), "PLAN A")["rect"])
    program.wait("PLAN A selected in the memory window", lambda s: plans(s) and row_named(plans(s), "PLAN A")[
        "selected"] and s)
    choose_menu_item(program, "&File", "&Export")
    answer_store_question(program, "File > Export", "real_program_export_asks.png")
    # A file of that name already there (an earlier export): asked, Yes; it then holds this one.
    target = os.path.join(folder, "plans.mem2")
    with open(target, "wb") as f:
        f.write(b"the user's earlier export")
    asked = type_into_file_dialog(program, file_dialog_offering("Mem2 Files (*.mem2)"), target, replace=True)
    if asked != target + " already exists.\nDo you want to replace it?":
        raise Failure("the save dialog asked %r before replacing %s" % (asked, target))
    answer_message(program, "the export's end", "File successfully exported!", "OK")
    with open(target, "rb") as f:
        data = f.read()
    checked = subprocess.run(["xmllint", "--noout", target], capture_output=True, text=True, timeout=GUARD)
    if checked.returncode != 0:
        raise Failure("xmllint does not read %s: %s" % (target, checked.stderr[-300:]))
    # PLAN A's element holds its bytes in base64.
    found = re.search(rb'name="PLAN A"[^>]*>\s*<binaryContent>([^<]*)</binaryContent>', data)
    plan = base64.b64decode(found.group(1)) if found else b""
    # Frequencies in 1/10000 MHz, little-endian.
    if struct.pack("<I", 4900000) not in plan or struct.pack("<I", 4740000) in plan:
        raise Failure("PLAN A exported into %s does not hold the window's 490 MHz: %s" % (target, plan.hex(" ")))
    log("  plans.mem2: PLAN A's %d bytes hold programme 1 at 490 MHz" % len(plan))


def scenario_mem2_export_with_open_plan_window(binary, simulator, failures):
    """Scenario "File > Export with a plan window open": the cable meter's memory plan read, a
    programme moved in PLAN A's window; the ".mem2" export asks about it first and holds it."""
    folder = tempfile.mkdtemp(prefix="kavlo-mem2-")
    try:
        on_simulated_meter(binary, failures, simulator, "mem2 export with a plan window", CABLE_MODEL,
                           lambda program, meter: (
                               ("connect", lambda: step_connect_bridge_meter(program)),
                               ("Read Mem", lambda: step_read_mem_connected(program, 3, "real_program_mem2_memory.png")),
                               ("Export", lambda: step_mem2_export_asks_about_window(program, folder)),
                               ("File > Exit", lambda: step_exit_answering_no(program, "a plan window open"))),
                           options=("plans",), bridge=CABLE_BRIDGE)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def memory_list(state):
    """The memory window's list: the wider of its two trees."""
    trees = [v for v in state["views"] if v["class"] == "QTreeWidget"]
    return max(trees, key=lambda v: v["rect"][2]) if len(trees) == 2 else None


def double_click_row(program, view, text):
    x, y, w, h = row_named(view, text)["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + h // 2), "click", "--repeat", "2", "--delay", "80", "1")


def no_message(state, what):
    box = message_box(state)
    if box:
        raise Failure("a message %s: %r" % (what, box["text"]))
    return state


def step_connect_bridge_meter(program):
    """Ctrl+N: a model found by its USB-serial bridge is connected without a question."""
    program.focus_main()
    program.key("ctrl+n")
    program.wait("the connection to the simulated meter",
                 lambda s: not no_message(s, "after Ctrl+N")["dialogs"] and s)


def step_read_mem_connected(program, folders, picture):
    """File > Read Mem from Instrument: a memory window lists the meter's folders."""
    choose_menu_item(program, "&File", "&Read Mem from Instrument")

    def shown(state):
        listed = memory_list(no_message(state, "after Read Mem"))
        return listed if listed and listed["rows"] == folders and not state["dialogs"] else None
    listed = program.wait("the memory window with %d folders" % folders, shown)
    program.shot(picture)
    log("  memory window: %d folders listed at %s; main window %r"
        % (listed["rows"], listed["rect"], main_window(program.dump())["title"]))


def choose_in_combo(program, dlg_title, control_id, index):
    """Opens a dialog's combo with the mouse and picks the entry at index with the keyboard."""
    combo = control(dialog(program.dump(), dlg_title), control_id)
    program.click(combo["rect"])
    program.wait("combo %d dropping down" % control_id,
                 lambda s: dialog(s, dlg_title) and control(dialog(s, dlg_title), control_id).get("list"))
    step = "Down" if index > combo["current"] else "Up"
    for _ in range(abs(index - combo["current"])):
        program.key(step)
    program.key("Return")
    return program.wait("combo %d on entry %d" % (control_id, index), lambda s: next(
        (c for c in (dialog(s, dlg_title) or {"controls": []})["controls"]
         if c["id"] == control_id and c["current"] == index and not c.get("list")), None))


CABLE_MODEL = 48
CABLE_BRIDGE = BRIDGES[48]
OEM_VOLUME_AT = 129               # the volume's percent in the OEM record's 300 bytes


def scenario_cable_meter_oem_and_screen(binary, simulator, failures):
    """Scenario "a cable meter's OEM record and screen": a simulated cable meter (model 48),
    holding a memory plan and its OEM record, is found by its USB-serial bridge; File > Read Mem
    lists its folders; a double-click on "OEM File", then on its "Customize" record opens dialog
    260 with its "Server settings"; Volume set to 60% with the mouse and the keyboard, Ok; File >
    Save Mem writes the memory file, whose OEM record holds the new volume; with a link of the
    user's named "Display.hex" in the documents folder, Ctrl+G shows the capture and leaves the
    link, its file and the folder as they were; File > Exit
    asks about it, No ends the process with status 0."""
    folder = tempfile.mkdtemp(prefix="kavlo-cable-")

    def step_oem_dialog(program):
        double_click_row(program, memory_list(program.dump()), "OEM File")
        program.wait("the OEM File folder's one record listed",
                     lambda s: (memory_list(no_message(s, "opening OEM File")) or {}).get("rows") == 1)
        double_click_row(program, memory_list(program.dump()), "Customize")
        dlg = program.wait("dialog 260 after a double-click on Customize",
                           lambda s: dialog(no_message(s, "opening Customize"), "Oem settings"))
        program.shot("real_program_dialog260.png")
        group = control(dlg, 1298)
        if group["text"] != "Server settings" or not group["visible"]:
            raise Failure("the access group shows %r" % group["text"])
        log("  dialog 260 %r at %s with its %r" % (dlg["title"], dlg["rect"], group["text"]))

    def step_change_and_ok(program):
        combo = choose_in_combo(program, "Oem settings", 1092, 3)
        if combo["text"] != "60%":
            raise Failure("Volume shows %r" % combo["text"])
        program.click(control(dialog(program.dump(), "Oem settings"), 1004)["rect"])
        program.wait("dialog 260 closing", lambda s: not no_message(s, "after Ok")["dialogs"] and s)
        log("  Volume 60%, Ok")

    def step_save_mem(program):
        choose_menu_item(program, "&File", "&Save Mem")
        target = os.path.join(folder, "cable.mem")
        type_into_file_dialog(program, file_dialog_offering("(*.mem)"), target)
        data = wait_for_written(program, target)
        at = data.find(bytes([0x55, 0xAA]))
        if at < 112 or data[at - 112 + OEM_VOLUME_AT] != 60:
            raise Failure("the saved memory file holds no OEM record with volume 60 (%d bytes)" % len(data))
        log("  cable.mem: %d bytes, the OEM record's volume 60" % len(data))

    def step_get_screen(program):
        # A link of the user's named Display.hex in the documents folder, to a file outside.
        home = os.path.join(program.work, "home")
        outside = os.path.join(folder, "outside.txt")
        with open(outside, "w") as f:
            f.write("the user's own file")
        link = os.path.join(home, "Display.hex")
        os.symlink(outside, link)
        before = sorted(os.listdir(home))
        step_get_screen_from_meter(program)
        with open(outside) as f:
            if f.read() != "the user's own file" or not os.path.islink(link):
                raise Failure("Get Screen wrote through the user's Display.hex link")
        if sorted(os.listdir(home)) != before:
            raise Failure("Get Screen left files in the documents folder: %s" % sorted(set(os.listdir(home)) - set(before)))
        # The simulated meter's screen: colour bars, the brightest rows pure red, green and blue.
        picture = screen_pixels(program, "real_program_cable_screen.png")
        counts = {colour: 0 for colour in ((255, 0, 0), (0, 255, 0), (0, 0, 255))}
        for y in range(picture.height):
            for x in range(picture.width):
                colour = picture.pixel(x, y)
                if colour in counts:
                    counts[colour] += 1
        if min(counts.values()) < 100:
            raise Failure("the link window does not show the meter's screen (pure red, green, blue pixels: %s)"
                          % list(counts.values()))
        log("  the screen shown (pure red, green, blue pixels: %s); the user's Display.hex link and its file untouched"
            % list(counts.values()))

    try:
        on_simulated_meter(binary, failures, simulator, "cable meter", CABLE_MODEL, lambda program, meter: (
            ("connect", lambda: step_connect_bridge_meter(program)),
            ("Read Mem", lambda: step_read_mem_connected(program, 3, "real_program_cable_memory.png")),
            ("OEM record", lambda: step_oem_dialog(program)),
            ("change and Ok", lambda: step_change_and_ok(program)),
            ("Save Mem", lambda: step_save_mem(program)),
            ("Get Screen", lambda: step_get_screen(program)),
            ("File > Exit", lambda: step_exit_without_saving(program))), bridge=CABLE_BRIDGE)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- Write Mem: the memory plan read from the cable meter written back into it ----
WRITE_MEM_ITEM = "&Write Mem  to Instrument"
WRITE_MEM_QUESTION = "WARNING: This operation will delete all the prevoius plans stored in the meter"
WRITE_MEM_DONE = "Plan Memory download succesfully!"


def write_mem_from_list(program, row, button, question_picture, done_picture):
    """A click on the row of the memory window's list, File > Write Mem to Instrument; the
    question answered by button and, after OK, the message that the write succeeded."""
    program.click(row_named(memory_list(program.dump()), row)["rect"])
    program.wait("the memory list taking the focus", lambda s: (memory_list(s) or {}).get("focus"))
    entry = next(e for e in program.dump()["menubar"] if e["text"] == "&File")
    program.click(entry["rect"])
    menu = program.wait("the File menu opening", lambda s: open_menu(s, "&File"))
    item = menu_item(menu, WRITE_MEM_ITEM)
    if not item["enabled"]:
        raise Failure("%r is disabled in the memory window's list" % WRITE_MEM_ITEM)
    program.click(item["rect"])
    answer_message(program, "the question of Write Mem", WRITE_MEM_QUESTION, button, question_picture)
    if button == "OK":
        answer_message(program, "the message after the write", WRITE_MEM_DONE, "OK", done_picture)
    program.wait("the program settling", lambda s: not no_message(s, "after Write Mem")["dialogs"] and s)
# What the fixed-frame meter takes as writes: bytes into the staged image, commit, flash
# operation, the paged image transfer, memory writes and item erasing.
FF_WRITES = (0x80, 0x81, 0x83, 0xA4, 0xA5, 0xA6, ord("j"), ord("}"))


def scenario_write_mem_to_cable_meter(binary, simulator, failures):
    """Scenario "Write Mem into a simulated cable meter": on the cable meter (model 48, found by
    its USB-serial bridge) File > Read Mem, a click in the memory window's list, then File >
    Write Mem to Instrument asks whether the meter's plans may go. Cancel there sends nothing
    (the meter, started afresh for that run, reports no write frames); in a second run OK writes
    the plan back, "Plan Memory download succesfully!" follows; File > Exit asks about the memory
    plan (a plan read from a meter counts as modified) and No ends the process with status 0. The
    meter then reports the image transfer and the OEM record's write, and holds its plan and OEM
    record as before."""
    def step_write_mem(program, button, picture):
        write_mem_from_list(program, "Mem. Plan", button, picture, "real_program_write_mem_done.png")

    def run(button, picture):
        report = on_simulated_meter(binary, failures, simulator, "write mem " + button, CABLE_MODEL,
                                    lambda program, meter: (
            ("connect", lambda: step_connect_bridge_meter(program)),
            ("Read Mem", lambda: step_read_mem_connected(program, 3, "real_program_write_mem_read.png")),
            ("Write Mem, " + button, lambda: step_write_mem(program, button, picture)),
            ("File > Exit", lambda: step_exit_without_saving(program, "memory plan"))), bridge=CABLE_BRIDGE)
        if report is None:
            return None
        commands = meter_commands(report)
        log("  the meter: %s; items %s" % (", ".join("%02X x%d" % c for c in sorted(commands.items())),
                                          sorted(meter_items(report))))
        errors = report.get("error", [])
        if errors:
            failures.append("write mem, %s: the meter found: %s" % (button, "; ".join(errors)))
        return commands, meter_items(report), report.get("oem")

    cancelled = run("Cancel", "real_program_write_mem_question.png")
    if cancelled is None:
        return
    commands, before, oem = cancelled
    sent = {c: commands[c] for c in FF_WRITES if commands.get(c)}
    if sent:
        failures.append("write mem, Cancel: the meter got write frames %r" % sent)
    else:
        log("  Cancel: no write frames reached the meter")
    written = run("OK", None)
    if written is None:
        return
    commands, after, oem_after = written
    problems = []
    if not commands.get(0xA4) or not commands.get(0xA5) or not commands.get(ord("j")):
        problems.append("the meter got no image transfer or no OEM record write: %r" % commands)
    # The item as the meter held it, to the end its length field (bytes 2-3, little-endian, not
    # counting the first 16 bytes) gives; the meter's own image carried two zeros beyond that
    # end, so an item the write left alone does not match.
    plan = before.get((2, 1)) or b"\0" * 4
    plan = plan[:struct.unpack_from("<H", plan, 2)[0] + 16]
    if after.get((2, 1)) != plan:
        problems.append("memory plan 1 is %s, not %s" % ((after.get((2, 1)) or b"").hex(" "), plan.hex(" ")))
    if not oem or oem_after != oem:
        problems.append("the OEM record is %r, was %r" % (oem_after, oem))
    if problems:
        failures.append("write mem, OK: " + "; ".join(problems))
    else:
        log("  OK: image transfer (%d page(s)) and the OEM record written; memory plan 1 and the OEM record"
            " hold what they held (%d bytes of plan)" % (commands[0xA5], len(plan)))


def meter_after_the_run(report):
    """The simulated meter's frames per command and its items, logged, and its erases as a list of
    problems (empty when it erased nothing)."""
    commands, items = meter_commands(report), meter_items(report)
    log("  the meter: %s; items %s" % (", ".join("%02X x%d" % c for c in sorted(commands.items())), sorted(items)))
    return commands, items, ["%d item(s) erased" % commands[ord("}")]] if commands.get(ord("}")) else []


SERIAL_LOST = "Connection lost: the serial device %s is no longer available. The port has been closed."
READ_CUT = "The plan memory was not read whole: it is not opened."
WRITE_CUT = "Plan Memory download aborted! The meter may now hold only part of the plan memory."
KELVO2_FRAME = b"\x72"  # the first byte of the KELVO2's command frames


def step_one_message_after_the_cut(program, port, meaning, picture):
    """Exactly one message ends the command: the lost line and what it means for the command, in
    one box; OK leaves no other message, the program gives the port back and spins no core."""
    box = program.wait("the message after the cut", message_box, guard=5 * GUARD)
    expected = (SERIAL_LOST % port) + "\n\n" + meaning
    if box["text"] != expected:
        program.shot(picture)
        raise Failure("the message after the cut says %r, not %r" % (box["text"], expected))
    answer_message(program, "the message after the cut", meaning, "OK", picture)
    state = program.wait("the program settling", lambda s: not s["dialogs"] and s)
    no_message(state, "after the one message")
    left = open_ports(program, port)
    if left:
        raise Failure("descriptors %r still lead to %s" % (left, port))
    check_idle(program, "after the cut")
    return state


def scenario_read_mem_cut(binary, simulator, failures):
    """Scenario "Read Mem cut short": the KELVO2 behind a relay peer that drops the line from its
    answer to the read of PLAN A on: one message says the line went and the plan memory was not
    read whole and is not opened; no memory window stays, Write Mem cannot be chosen."""
    def steps(program, meter):
        def read():
            choose_menu_item(program, "&File", "&Read Mem from Instrument")
            program.wait("the Instrument Type dialog", lambda s: dialog(s, "Instrument Type"))
            program.key("Return")
            program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
            program.key("Return")
            state = step_one_message_after_the_cut(program, meter.port, READ_CUT, "real_program_read_mem_cut.png")
            if memory_views(state):
                raise Failure("a memory window stays after the cut read")
            program.shot("real_program_read_mem_cut_after.png")
            log("  no memory window after the cut read")

        return (("Read Mem, the line dropped", read), ("File > Exit", lambda: step_exit(program, program.dump())))

    report = on_simulated_meter(binary, failures, simulator, "read mem cut", SIM_MODEL, steps, options=("files",),
                                relay=("dropped", (relay_unit(KELVO2_FRAME + b"|\x01\x02"),)))
    if report is not None:
        problems = []
        relay_fault_began(report, problems)
        if problems:
            failures.append("read mem cut: " + "; ".join(problems))


def scenario_write_mem_cut(binary, simulator, failures):
    """Scenario "Write Mem cut in its erase pass": Read Mem from the KELVO2 behind a relay peer that
    drops the line from its answer to the write's erase of the free place 7 (the pass that erases
    what the memory plan does not list) on: one message says the line went and the meter may hold
    only part of the plan memory, never that the download succeeded; the meter still holds both
    plans, written before the pass."""
    def steps(program, meter):
        def write():
            choose_menu_item(program, "&File", "&Write Mem  to Instrument")
            answer_message(program, "the warning before the write", "WARNING", "OK")
            program.wait("the Instrument Type dialog", lambda s: dialog(s, "Instrument Type"))
            program.key("Return")
            program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
            program.key("Return")
            step_one_message_after_the_cut(program, meter.port, WRITE_CUT, "real_program_write_mem_cut.png")

        return (("Read Mem", lambda: step_read_mem(program, meter.port)),
                ("Write Mem, the line dropped in the erase pass", write),
                ("File > Exit", lambda: step_exit_saving_nothing(program, 1)))

    report = on_simulated_meter(binary, failures, simulator, "write mem cut", SIM_MODEL, steps, options=("files",),
                                relay=("dropped", (relay_unit(KELVO2_FRAME + b"}\x01\x07"),)))
    if report is None:
        return
    problems = []
    relay_fault_began(report, problems)
    held = sorted(meter_items(report))
    log("  the meter holds %r" % held)
    if (1, 2) not in held or (1, 5) not in held:
        problems.append("the meter holds %r, not both plans" % held)
    if problems:
        failures.append("write mem cut: " + "; ".join(problems))


def step_read_mem_asking(program):
    """File > Read Mem from Instrument, through the Instrument Type and port settings dialogs."""
    choose_menu_item(program, "&File", "&Read Mem from Instrument")
    program.wait("the Instrument Type dialog", lambda s: dialog(s, "Instrument Type"))
    program.key("Return")
    program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
    program.key("Return")


def step_one_closing_message(program, meaning, picture):
    """Exactly one message ends the command, its last paragraph meaning; OK leaves no other."""
    box = program.wait("the message that ends the command", message_box, guard=5 * GUARD)
    if not box["text"].endswith("\n\n" + meaning):
        program.shot(picture)
        raise Failure("the message says %r, not what %r says" % (box["text"], meaning))
    answer_message(program, "the message that ends the command", meaning, "OK", picture)
    state = program.wait("the program settling", lambda s: not s["dialogs"] and s)
    no_message(state, "after the one message")
    log("  one message: %r" % box["text"])
    return state


def scenario_read_mem_silent(binary, simulator, failures):
    """Scenario "Read Mem from a KELVO2 gone silent": the KELVO2 behind a relay peer that swallows
    every byte of the meter's from its answer to the read of PLAN B on, the port staying open: one
    message says the meter did not answer and the plan memory was not read whole and is not
    opened; no memory window stays, so no Write Mem can erase the plan that was never read."""
    def steps(program, meter):
        def read():
            step_read_mem_asking(program)
            state = step_one_closing_message(program, READ_CUT, "real_program_read_mem_silent.png")
            if memory_views(state):
                raise Failure("a memory window stays after the read the meter stopped answering")
            if menu_item_enabled(program, "&File", "&Write Mem  to Instrument"):
                raise Failure("Write Mem can be chosen after the read that was not whole")
            program.shot("real_program_read_mem_silent_after.png")
            log("  no memory window; Write Mem greyed")

        return (("Read Mem, the meter silent from PLAN B on", read),
                ("File > Exit", lambda: step_exit(program, program.dump())))

    report = on_simulated_meter(binary, failures, simulator, "read mem silent", SIM_MODEL, steps, options=("files",),
                                relay=("silence", (relay_unit(KELVO2_FRAME + b"|\x01\x05"),)))
    if report is None:
        return
    problems = []
    relay_fault_began(report, problems)
    held = sorted(meter_items(report))
    if (1, 2) not in held or (1, 5) not in held:
        problems.append("the meter holds %r, not both plans" % held)
    if problems:
        failures.append("read mem silent: " + "; ".join(problems))
    else:
        log("  the meter still holds both plans")


DOWNLOAD_CUT = "Programming Plan is aborted The meter may now hold this plan only in part, or not at all."


def scenario_download_cut(binary, simulator, failures):
    """Scenario "DownLoad cut after its erase": Read Mem from the KELVO2 behind a relay peer that
    drops the line from the meter's answer to the erase of PLAN A on; Edit > DownLoad of PLAN A
    ends in one message: the line lost, "Programming Plan is aborted" and that the meter may hold
    the plan in part or not at all. PLAN B, which the command did not touch, is still there."""
    def steps(program, meter):
        def download():
            records = program.wait("the plans listed", memory_plans_list)
            program.click(row_named(records, "PLAN A")["rect"])
            program.wait("PLAN A selected", lambda s: memory_plans_list(s) and row_named(
                memory_plans_list(s), "PLAN A")["selected"] and s)
            choose_menu_item(program, "&Edit", "&DownLoad")
            step_one_message_after_the_cut(program, meter.port, DOWNLOAD_CUT, "real_program_download_cut.png")
            step_status_says(program, "DISCONNECT", "after the cut DownLoad")

        return (("Read Mem", lambda: step_read_mem(program, meter.port)),
                ("select a folder", lambda: step_select_memory_folder(program)),
                ("DownLoad, the line dropped after the erase", download),
                ("File > Exit", lambda: step_exit_saving_nothing(program, 1)))

    report = on_simulated_meter(binary, failures, simulator, "download cut", SIM_MODEL, steps, options=("files",),
                                relay=("dropped", (relay_unit(KELVO2_FRAME + b"}\x01\x02"),)))
    if report is None:
        return
    problems = []
    relay_fault_began(report, problems)
    held = meter_items(report)
    log("  the meter holds %r; PLAN A %d bytes" % (sorted(held), len(held.get((1, 2), b""))))
    if (1, 5) not in held:
        problems.append("PLAN B is gone from the meter: %r" % sorted(held))
    if problems:
        failures.append("download cut: " + "; ".join(problems))


def scenario_write_mem_empty_folders(binary, simulator, failures):
    """Scenario "Write Mem of a length-framed meter with empty plan folders": the ZV38 started with
    its loggers holds no plan; File > Read Mem (the OEM files it offers cancelled), a click in the
    memory list, File > Write Mem to Instrument, OK: "Plan Memory download succesfully!" alone, and
    the meter holds what it held, with the OEM record the memory plan showed."""
    def run(write):
        def steps(program, meter):
            listed = []

            def read():
                # A meter that holds no OEM record has the program offer its OEM files: Cancel.
                choose_menu_item(program, "&File", "&Read Mem from Instrument")
                asked = []

                def shown(state):
                    offered = next((d for d in no_message(state, "Read Mem")["dialogs"] if d["combos"]), None)
                    if offered:
                        return offered
                    view = memory_list(state)
                    return view if view and view["rows"] and not state["dialogs"] else None
                while True:
                    found = program.wait("the memory window", shown)
                    if "combos" not in found:
                        view = found
                        break
                    name = next(f["text"] for f in found["fields"] if f["visible"])
                    asked.append(name)
                    program.key("Escape")
                    program.wait("the file dialog closing", lambda s: not any(
                        f["text"] == name for d in s["dialogs"] for f in d.get("fields", [])) and s)
                log("  files offered and cancelled: %r" % asked)
                listed.extend(texts(view))
                program.shot("real_program_empty_folders_read.png")
                log("  memory window lists %r" % texts(view))

            chosen = (("connect", lambda: step_connect_bridge_meter(program)), ("Read Mem", read))
            if write:
                chosen += (("Write Mem, OK", lambda: listed and write_mem_from_list(
                    program, listed[0], "OK", None, "real_program_empty_folders_written.png")),)
            return chosen + (("File > Exit", lambda: step_exit_without_saving(program, "memory plan")),)

        return on_simulated_meter(binary, failures, simulator, "empty folders " + ("written" if write else "read"),
                                  LF_MODEL, steps, options=("loggers",), bridge=LF_BRIDGE)

    before = run(False)
    after = run(True) if before is not None else None
    if after is None:
        return
    problems = ["the meter found: " + e for e in after.get("error", [])]
    # The memory plan shows an OEM record where the meter had none (the OEM files were not
    # chosen): the write gives the meter that record and its reference, kinds 18 and 16.
    held, had = meter_items(after), meter_items(before)
    kept = {k: v for k, v in held.items() if k not in ((16, 0), (18, 0))}
    if kept != had or (16, 0) not in held or (18, 0) not in held:
        problems.append("the meter holds %r, it held %r" % (sorted(held), sorted(had)))
    if problems:
        failures.append("write mem of empty folders: " + "; ".join(problems))
    else:
        log("  the meter holds its %d items as before, and the OEM record the memory plan showed" % len(had))


def scenario_write_mem_keeps_what_was_never_shown(binary, simulator, failures):
    """Scenario "Read Mem and Write Mem leave what was never shown on the meter": the cable meter
    (model 48) holds, besides memory plan 1, standard plans 98 (its last) and 120 and memory plans
    17 and 150, and cuts every answer into pieces that end at its data bytes 0x11 (item 17 is
    one), handed over together. File > Read Mem lists three folders; "Ch.Plan" shows standard
    plan 98 ("LAST") alone, as plan 99, "Mem. Plan" shows plans 1 and 17; File > Write Mem to
    Instrument, OK: "Plan Memory download succesfully!"; File > Exit, No. The meter then reports
    no erase at all and still holds all five items, memory plan 17 and standard plan 98 as they
    were."""
    def step_folder(program, name, rows, picture, numbers=None):
        tree, _ = memory_views(program.dump())
        double_click_row(program, memory_list(program.dump()), name)

        def listed(state):
            view = memory_list(no_message(state, "opening " + name))
            return view if view and sorted(texts(view)) == sorted(rows) else None
        view = program.wait("%s listing %r" % (name, rows), listed)
        program.shot(picture)
        if numbers:
            shown = {i["text"].strip(): i["cells"][1].strip() for i in view["items"]}
            if shown != numbers:
                raise Failure("%s numbers its plans %r, not %r" % (name, shown, numbers))
        log("  %s lists %r%s" % (name, rows, " numbered %r" % numbers if numbers else ""))
        # Back to the plan's folders: the tree's root.
        program.click(next(i for i in tree["items"] if i["text"] == MEMORY_ROOT)["rect"])
        program.wait("the plan's folders listed again", lambda s: (memory_list(s) or {}).get("rows") == 3)

    def step_write_mem(program):
        listed = memory_list(program.dump())
        program.click(row_named(listed, "Mem. Plan")["rect"])
        program.wait("the memory list taking the focus", lambda s: (memory_list(s) or {}).get("focus"))
        choose_menu_item(program, "&File", WRITE_MEM_ITEM)
        answer_message(program, "the question of Write Mem", WRITE_MEM_QUESTION, "OK")
        answer_message(program, "the message after the write", WRITE_MEM_DONE, "OK",
                       "real_program_write_mem_kept_done.png")
        program.wait("the program settling", lambda s: not no_message(s, "after Write Mem")["dialogs"] and s)

    report = on_simulated_meter(binary, failures, simulator, "kept items", CABLE_MODEL, lambda program, meter: (
        ("connect", lambda: step_connect_bridge_meter(program)),
        ("Read Mem", lambda: step_read_mem_connected(program, 3, "real_program_kept_memory.png")),
        ("Ch.Plan", lambda: step_folder(program, "Ch.Plan", ["LAST"], "real_program_kept_ch_plan.png",
                                        {"LAST": "99"})),
        ("Mem. Plan", lambda: step_folder(program, "Mem. Plan", ["PLAN A", "PLAN 17"],
                                          "real_program_kept_mem_plan.png")),
        ("Write Mem, OK", lambda: step_write_mem(program)),
        ("File > Exit", lambda: step_exit_without_saving(program, "memory plan"))),
        options=("kept",), bridge=CABLE_BRIDGE)
    if report is None:
        return
    commands, items, erased = meter_after_the_run(report)
    problems = ["the meter found: " + e for e in report.get("error", [])] + erased
    missing = [k for k in ((1, 98), (1, 120), (2, 1), (2, 17), (2, 150)) if k not in items]
    if missing:
        problems.append("the meter lost %r" % missing)
    for key, name in (((2, 17), b"PLAN 17"), ((1, 98), b"LAST")):
        if key in items and items[key][4:4 + len(name)] != name[:8]:
            problems.append("item %d.%d is named %r" % (key + (items[key][4:12],)))
    if problems:
        failures.append("kept items: " + "; ".join(problems))
    else:
        log("  no erase; standard plans 98 and 120, memory plans 1, 17 and 150 still on the meter")


PROGRAMMING_ABORTED = "Programming Plan is aborted"


def scenario_download_refused_by_the_meter(binary, simulator, failures):
    """Scenario "a folder's DownLoad that the meter refuses": the cable meter (model 48) answers
    every item write with a wrong acknowledgement. File > Read Mem; a click on the list's "Mem.
    Plan" row, Edit > DownLoad: the messages of the writes that failed end with "Programming Plan
    is aborted"; the same from the tree's "Mem. Plan" item, after which the folder still lists its
    plan. File > Exit, No. The meter erased nothing and holds memory plan 1 as before."""
    def answer_until_aborted(program, what, picture):
        seen = []
        while True:
            box = program.wait("a message after %s" % what, message_box)
            text = box["text"]
            last = PROGRAMMING_ABORTED in text
            answer_message(program, what, text, "OK", picture if last else None)
            seen.append(text)
            if last:
                return seen
            if len(seen) > 20:
                raise Failure("%s: no %r among %r" % (what, PROGRAMMING_ABORTED, seen))

    def step_download_from_list(program):
        listed = memory_list(program.dump())
        program.click(row_named(listed, "Mem. Plan")["rect"])
        program.wait("the memory list taking the focus", lambda s: (memory_list(s) or {}).get("focus"))
        choose_menu_item(program, "&Edit", "&DownLoad")
        seen = answer_until_aborted(program, "DownLoad from the list", "real_program_download_refused.png")
        program.wait("the program settling", lambda s: not no_message(s, "after DownLoad")["dialogs"] and s)
        log("  DownLoad from the list: %r" % seen)

    def step_download_from_tree(program):
        tree, _ = memory_views(program.dump())
        program.click(next(i for i in tree["items"] if i["text"] == "Mem. Plan")["rect"])
        program.wait("the tree's Mem. Plan listed", lambda s: (memory_list(s) or {}).get("rows") == 1
                     and texts(memory_list(s)) == ["PLAN A"] and s)
        choose_menu_item(program, "&Edit", "&DownLoad")
        seen = answer_until_aborted(program, "DownLoad from the tree", "real_program_download_refused_tree.png")
        state = program.wait("the program settling", lambda s: not no_message(s, "after DownLoad")["dialogs"] and s)
        if texts(memory_list(state)) != ["PLAN A"]:
            raise Failure("after the refused DownLoad Mem. Plan lists %r" % texts(memory_list(state)))
        log("  DownLoad from the tree: %r; Mem. Plan still lists PLAN A" % seen)

    report = on_simulated_meter(binary, failures, simulator, "download refused", CABLE_MODEL,
                                lambda program, meter: (
        ("connect", lambda: step_connect_bridge_meter(program)),
        ("Read Mem", lambda: step_read_mem_connected(program, 3, "real_program_download_refused_read.png")),
        ("Edit > DownLoad in the list", lambda: step_download_from_list(program)),
        ("Edit > DownLoad in the tree", lambda: step_download_from_tree(program)),
        ("File > Exit", lambda: step_exit_without_saving(program, "memory plan"))),
        options=("refusing",), bridge=CABLE_BRIDGE)
    if report is None:
        return
    commands, items, problems = meter_after_the_run(report)
    if not commands.get(0xA4):
        problems.append("no image transfer tried")
    plan = items.get((2, 1))
    if not plan or plan[4:10] != b"PLAN A":
        problems.append("memory plan 1 is %r" % plan)
    if problems:
        failures.append("download refused: " + "; ".join(problems))
    else:
        log("  no erase; memory plan 1 still on the meter")


GXE2_MODEL = 3
GXE2_ANALOG, GXE2_DIGITAL = 0x2000, 0x1000   # where the simulated GXE2 keeps its two tables


def scenario_gxe2_bytes_11(binary, simulator, failures):
    """Scenario "a GXE2 whose tables hold the byte 0x11": the simulated GXE2 (model 3, on the
    port settings dialog's port) holds 17 analog channels (programmes 1 to 17; the block's count
    byte is 0x11) and two digital ones, one of symbol rate 4400 (0x1130). It connects with Ctrl+N;
    File > Read Mem from Instrument, through the Instrument Type and port settings dialogs, answers
    that the GXE2 does not support the operation (its tables are no memory plan the program
    reads or writes), and File > Exit ends the program. The meter's tables are then as they were:
    nothing was written into it."""
    def step_read_mem(program):
        # The serial link of this family closes after each command: Read Mem connects afresh.
        choose_menu_item(program, "&File", "&Read Mem from Instrument")
        program.wait("the Instrument Type dialog", lambda s: dialog(s, "Instrument Type"))
        program.key("Return")
        program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
        program.key("Return")
        answer_message(program, "the answer of Read Mem", "The GXE2 instrument doesn't support this operation", "OK",
                       "real_program_gxe2_read_mem.png")
        if memory_list(program.dump()):
            raise Failure("a memory window after the refusal")

    report = on_simulated_meter(binary, failures, simulator, "GXE2 bytes 0x11", GXE2_MODEL, lambda program, meter: (
        ("connect", lambda: step_connect_simulated_meter(program, meter.port)),
        ("Read Mem", lambda: step_read_mem(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))))
    if report is None:
        return
    before, after = report_by_address(report, "start"), report_by_address(report, "memory")
    commands = meter_commands(report)
    problems = ["the meter found: " + e for e in report.get("error", [])]
    if commands.get(ord("j")):
        problems.append("%d byte(s) written" % commands[ord("j")])
    if not commands.get(ord("r")):
        problems.append("the meter was never identified: %r" % commands)
    if sorted(before) != [GXE2_DIGITAL, GXE2_ANALOG] or after != before:
        problems.append("the tables changed")
    if problems:
        failures.append("GXE2 bytes 0x11: " + "; ".join(problems))
    else:
        log("  identified %d time(s), nothing written; both tables as they were" % commands[ord("r")])


ZK9K_MODEL = 10
ZK9K_TV_ANALOG, ZK9K_TV_DIGITAL = 0x2000, 0x3000   # where the simulated ZK9K keeps its TV tables
ZK9K_MEMORY = "Memory"
ZK9K_TV_ANALOG_PLAN = "TV Analog Plan"
MODIFY_ANALOG, MODIFY_ANALOG_FREQUENCY = "Modify Analog", 1062
ZK9K_READ_GUARD = 4 * GUARD   # the meter's four tables come byte-paced at the line's speed


def on_simulated_zk9k(binary, failures, simulator, name, steps, disturbing=False):
    """Runs steps(program) beside the simulated ZK9K (started "disturbing" when asked): answers its
    tables at its start and at its end ({address: bytes}) and what it found wrong, or None when
    the scenario was skipped."""
    report = on_simulated_meter(binary, failures, simulator, name, ZK9K_MODEL,
                                lambda program, meter: steps(program), options=("disturbing",) if disturbing else ())
    if report is None:
        return None
    return report_by_address(report, "start"), report_by_address(report, "memory"), report.get("error", [])


def step_zk9k_read_mem(program):
    """File > Read Mem from Instrument, through the Instrument Type and port settings dialogs: the
    memory window lists the ZK9K's Standard and Memory folders."""
    choose_menu_item(program, "&File", "&Read Mem from Instrument")
    program.wait("the Instrument Type dialog", lambda s: dialog(s, "Instrument Type"))
    program.key("Return")
    program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
    program.key("Return")

    def shown(state):
        listed = memory_list(no_message(state, "during Read Mem"))
        return listed if listed and not state["dialogs"] and texts(listed) == ["Standard", ZK9K_MEMORY] else None
    program.wait("the memory window with the ZK9K's folders", shown, guard=ZK9K_READ_GUARD)
    program.shot("real_program_zk9k_read_mem.png")


def step_open_tv_analog_plan(program):
    """The Memory folder opened in the list, then its TV analog plan in a window of its own with
    the meter's two channels."""
    double_click_row(program, memory_list(program.dump()), ZK9K_MEMORY)
    listed = program.wait("the Memory folder's tables", lambda s: (
        (memory_list(no_message(s, "opening Memory")) or {}).get("rows") == 4 and memory_list(s)))
    double_click_row(program, listed, ZK9K_TV_ANALOG_PLAN)
    view = program.wait("the TV analog plan's window with its 2 channels",
                        lambda s: next((v for v in no_message(s, "opening the plan")["views"]
                                        if v["rows"] == 2 and len(v["items"]) == 2), None))
    program.shot("real_program_zk9k_tv_analog_plan.png")
    return view


def open_modify_analog(program, view, row):
    if len(view["items"]) <= row:
        raise Failure("the plan's view lists no row %d: %r" % (row, view))
    x, y, w, h = view["items"][row]["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + h // 2), "click", "1")
    program.xdo("click", "3")
    program.wait("the context menu after a right click", context_menu)
    program.key("m")
    program.wait("dialog 162", lambda s: dialog(s, MODIFY_ANALOG))


def step_change_tv_channel(program, frequency):
    """The first channel's dialog (162): the frequency typed and OK."""
    view = step_open_tv_analog_plan(program)
    open_modify_analog(program, view, 0)
    type_into_field(program, MODIFY_ANALOG, MODIFY_ANALOG_FREQUENCY, frequency)
    program.click(control(dialog(program.dump(), MODIFY_ANALOG), 1)["rect"])
    program.wait("dialog 162 closing on OK",
                 lambda s: no_message(s, "after OK") and not dialog(s, MODIFY_ANALOG) and s)
    program.shot("real_program_zk9k_tv_channel_changed.png")


def step_zk9k_write_tv_table(program, answer):
    """The plan window's PC -> Instrument button asks, OK writes its table alone (the link
    connecting again through the two dialogs when it was closed); the write ends with answer."""
    def button(state):
        return next((c for bar in state["bars"] for c in bar["controls"]
                     if c["text"] == "PC -> Instrument" and c["visible"]), None)
    found = program.wait("the plan's PC -> Instrument button", button)
    program.click(found["rect"])
    # OK may start the write at once, the program busy while the table goes byte by byte.
    answer_message(program, "the question before the write", "Do you really want to download this file on Instrument",
                   "OK", guard=ZK9K_READ_GUARD)

    def next_thing(state):
        return message_box(state) or dialog(state, "Instrument Type")
    first = program.wait("the write starting", next_thing, guard=ZK9K_READ_GUARD)
    if "text" not in first:
        program.key("Return")
        program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
        program.key("Return")
    # The program is busy while the tables go byte by byte.
    box = program.wait("the write's end", message_box, guard=ZK9K_READ_GUARD)
    program.shot("real_program_zk9k_write_%s.png" % ("failed" if "Fail" in box["text"] else "done"))
    # A failed write says so in the same one box, after the meter's word.
    if "Fail" in answer and "download  is aborted" not in box["text"].partition(answer)[2]:
        raise Failure("the write's end: no word of the aborted download after %r in %r" % (answer, box["text"]))
    answer_message(program, "the write's end", answer, "OK")
    program.wait("the program settling", lambda s: not no_message(s, "after the write")["dialogs"] and s,
                 guard=ZK9K_READ_GUARD)


def scenario_zk9k_tv_table_write(binary, simulator, failures, disturbing):
    """Scenario "a ZK9K's TV table written": Read Mem from the simulated ZK9K (model 10), its TV
    analog plan opened, the first channel's frequency changed from 471.25 to 474 MHz in dialog 162,
    and the plan window's PC -> Instrument button writes that table. Writing a TV table disturbs
    the other TV table on the meter, which the program saves before and writes back after; both
    tables are then read back. On the meter as it
    is, the write succeeds: the TV analog table holds 474 MHz, the TV digital table is as it was.
    On a meter where writing the saved table back disturbs the one just written ("disturbing"),
    the program says "Verification Fail!" and the meter's TV analog table is indeed not what was
    written."""
    name = "ZK9K TV write" + (", disturbing meter" if disturbing else "")
    answer = "Verification Fail!" if disturbing else "Download succesfully!"
    run = on_simulated_zk9k(binary, failures, simulator, name, lambda program: (
        ("Read Mem", lambda: step_zk9k_read_mem(program)),
        ("change a TV channel", lambda: step_change_tv_channel(program, "474")),
        ("PC -> Instrument", lambda: step_zk9k_write_tv_table(program, answer)),
        # The plan window's changes (through the memory plan only), then the memory plan's.
        ("File > Exit", lambda: step_exit_saving_nothing(program, 2))), disturbing)
    if run is None:
        return
    before, after, errors = run
    problems = ["the meter found: " + e for e in errors]
    expected = bytearray(before.get(ZK9K_TV_ANALOG, b""))
    if len(expected) == 2240:
        struct.pack_into(">I", expected, 4, 474000)
    analog, digital = after.get(ZK9K_TV_ANALOG), after.get(ZK9K_TV_DIGITAL)
    if digital != before.get(ZK9K_TV_DIGITAL):
        problems.append("the TV digital table changed: %s" % (digital or b"")[:16].hex(" "))
    if disturbing and analog == bytes(expected):
        problems.append("the meter holds the TV analog table written, yet the program said it failed")
    if not disturbing and analog != bytes(expected):
        problems.append("the TV analog table holds %s, not channel 21 at 474 MHz" % (analog or b"")[:28].hex(" "))
    if problems:
        failures.append(name + ": " + "; ".join(problems))
    else:
        log("  TV analog table: %s; TV digital table as it was" % ("not as written, and said so" if disturbing
                                                                  else "channel 21 at 474 MHz"))


ZK9K_SAT_ANALOG_PLAN = "SAT Analog Plan"
MODIFY_SAT_FREQUENCY = 1016   # dialog 181's frequency


def step_one_message_for_frequency(program, title, field, typed, picture):
    """The frequency typed into the open dialog and Return: one message, then the dialog is still
    open; Escape closes it."""
    type_into_field(program, title, field, typed)
    texts_seen, answered = messages_after_return(program, title, picture)
    if answered != 1:
        raise Failure("Return on %s brought %d messages: %r" % (typed, answered, texts_seen))
    if not dialog(program.dump(), title):
        raise Failure("the dialog closed on %s" % typed)
    program.key("Escape")
    program.wait("the dialog closing on Escape", lambda s: not dialog(s, title) and no_message(s, "after Escape"))
    log("  %s: one message %r" % (typed, texts_seen[0]))


def step_tv_frequency_out_of_range(program):
    """The TV analog plan's first channel in dialog 162, 900 MHz (above the meter's 878) and
    Return; File > Close closes the plan's window."""
    view = step_open_tv_analog_plan(program)
    open_modify_analog(program, view, 0)
    step_one_message_for_frequency(program, MODIFY_ANALOG, MODIFY_ANALOG_FREQUENCY, "900",
                                   "real_program_zk9k_dialog162_range.png")
    close_plan_window(program)


def close_plan_window(program):
    """File > Close closes the plan's window; the memory window lists the Memory folder's tables."""
    choose_menu_item(program, "&File", "&Close")
    program.wait("the plan's window closing", lambda s: not any(v["rows"] == 2 for v in no_message(
        s, "closing the plan")["views"]) and (memory_list(s) or {}).get("rows") == 4 and s)


def step_sat_frequency_out_of_range(program):
    """The SAT analog plan opened from the memory window, its first channel in dialog 181 by a
    right click and "m", 10679.9 MHz (below the LNB window, 10680 with the oscillator at 9750 MHz,
    and below the meter's intermediate frequencies) and Return."""
    listed = program.wait("the Memory folder's tables",
                          lambda s: (memory_list(s) or {}).get("rows") == 4 and memory_list(s))
    double_click_row(program, listed, ZK9K_SAT_ANALOG_PLAN)
    view = program.wait("the SAT analog plan's window with its 2 channels",
                        lambda s: next((v for v in no_message(s, "opening the plan")["views"]
                                        if v["rows"] == 2 and len(v["items"]) == 2), None))
    program.shot("real_program_zk9k_sat_analog_plan.png")
    x, y, w, h = view["items"][0]["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + h // 2), "click", "1")
    program.xdo("click", "3")
    program.wait("the context menu after a right click", context_menu)
    program.key("m")
    dlg = program.wait("dialog 181", lambda s: dialog_with(s, MODIFY_SAT_FREQUENCY))
    step_one_message_for_frequency(program, dlg["title"], MODIFY_SAT_FREQUENCY, "10679.9",
                                   "real_program_zk9k_dialog181_range.png")
    close_plan_window(program)


def step_zk9k_write_mem(program, answers):
    """File > Write Mem to Instrument from the memory window's list: the question, OK, the link
    connecting again through the two dialogs; the messages at the end, each answered OK, are the
    answers given."""
    listed = program.wait("the memory window's list", lambda s: (memory_list(s) or {}).get("items") and memory_list(s))
    program.click(listed["items"][0]["rect"])
    program.wait("the memory list taking the focus", lambda s: (memory_list(s) or {}).get("focus"))
    choose_menu_item(program, "&File", WRITE_MEM_ITEM)
    answer_message(program, "the question of Write Mem", WRITE_MEM_QUESTION, "OK", guard=ZK9K_READ_GUARD)
    program.wait("the Instrument Type dialog", lambda s: dialog(no_message(s, "before connecting"), "Instrument Type"))
    program.key("Return")
    program.wait("the port settings dialog", lambda s: dialog(s, "Port settings"))
    program.key("Return")
    # The program is busy while the tables go byte by byte.
    # The command ends in one box that holds every word about it, in order.
    box = program.wait("the write's end", message_box, guard=4 * ZK9K_READ_GUARD)
    program.shot("real_program_zk9k_write_mem_end.png")
    at = 0
    for answer in answers:
        found = box["text"].find(answer, at)
        if found < 0:
            raise Failure("the write's end: %r is not in the message %r (in order)" % (answer, box["text"]))
        at = found + len(answer)
    answer_message(program, "the write's end", answers[-1], "OK")
    program.wait("the program settling", lambda s: not no_message(s, "after Write Mem")["dialogs"] and s,
                 guard=ZK9K_READ_GUARD)


def scenario_zk9k_write_mem(binary, simulator, failures, disturbing):
    """Scenario "Write Mem into a ZK9K": Read Mem from the simulated ZK9K, then File > Write Mem
    to Instrument writes its four tables back, the TV analog one first, then the TV digital one
    (which the meter takes without disturbing the other TV table). On the meter as it is, first
    a frequency out of range and Return in dialog 162 (900 MHz in its TV analog plan) and in
    dialog 181 (10679.9 MHz in its SAT analog plan) bring one message each, the dialog staying
    until Escape; then "Plan Memory download succesfully!" and the meter holds its four tables as
    they were. On a meter whose every TV table write disturbs the other ("disturbing"), writing
    the TV digital table disturbs the TV analog one: the program says "Verification Fail!" and
    that the download was aborted, and the meter's TV analog table is indeed not what was
    written."""
    name = "ZK9K Write Mem" + (", disturbing meter" if disturbing else "")
    answers = (("Verification Fail!", "TV Digital Plan download  is aborted", "Plan Memory download aborted!")
               if disturbing else (WRITE_MEM_DONE,))
    run = on_simulated_zk9k(binary, failures, simulator, name, lambda program: (
        ("Read Mem", lambda: step_zk9k_read_mem(program)),
        *(() if disturbing else (("dialog 162", lambda: step_tv_frequency_out_of_range(program)),
                                 ("dialog 181", lambda: step_sat_frequency_out_of_range(program)))),
        ("Write Mem", lambda: step_zk9k_write_mem(program, answers)),
        ("File > Exit", lambda: step_exit_saving_nothing(program, 1))), disturbing)
    if run is None:
        return
    before, after, errors = run
    problems = ["the meter found: " + e for e in errors]
    disturbed = bytes(~b & 0xFF for b in before.get(ZK9K_TV_ANALOG, b""))
    for address in sorted(before):
        expected = disturbed if disturbing and address == ZK9K_TV_ANALOG else before[address]
        if after.get(address) != expected:
            problems.append("the table at %04X holds %s" % (address, (after.get(address) or b"")[:16].hex(" ")))
    if len(before) != 4:
        problems.append("the meter reported %d tables" % len(before))
    if problems:
        failures.append(name + ": " + "; ".join(problems))
    else:
        log("  the meter holds %s" % ("its tables as read, but the TV analog one disturbed, and the program said so"
                                      if disturbing else "its four tables as read and written"))


# The cable meter's standard plan when started with "plans": its two channels.
CABLE_STANDARD_PLAN = "CCIR"
CABLE_CHANNELS = ["E21", "E22"]
PROPRIETY_BROADCAST = "Propriety Broadcast"
# Dialog 160: the tab and the controls of the form it frames.
PB_TAB, PB_FORM = 1060, (1040, 1042, 1044, 1058, 1055, 1045, 1053, 1054)


def step_standard_plan_properties(program):
    """Ch.Plan opened, its plan selected and Edit > Modify: dialog 160, its tab framing the form;
    Cancel closes it."""
    double_click_row(program, memory_list(program.dump()), "Ch.Plan")
    listed = program.wait("Ch.Plan listing %r" % CABLE_STANDARD_PLAN, lambda s: (
        (memory_list(no_message(s, "opening Ch.Plan")) or {}).get("rows") == 1 and memory_list(s)))
    program.click(row_named(listed, CABLE_STANDARD_PLAN)["rect"])
    program.wait("the plan selected", lambda s: row_named(memory_list(s), CABLE_STANDARD_PLAN)["selected"] and s)
    choose_menu_item(program, "&Edit", "&Modify")
    dlg = program.wait("dialog 160", lambda s: dialog(s, PROPRIETY_BROADCAST))
    program.shot("real_program_dialog160.png")
    tab = control(dlg, PB_TAB)
    problems = []
    # The tab heads the pane that frames the form: as wide as the form, above it, high enough
    # for its text.
    if tab["rect"][3] < 20 or not tab["visible"]:
        problems.append("the tab is %s (visible %s)" % (tab["rect"], tab["visible"]))
    form = [control(dlg, i)["rect"] for i in PB_FORM]
    tx, ty, tw, th = tab["rect"]
    outside = [i for i, r in zip(PB_FORM, form) if r[1] < ty + th or r[0] < tx or r[0] + r[2] > tx + tw]
    if outside:
        problems.append("controls %s do not lie below the tab %s" % (outside, tab["rect"]))
    if not inside(tab["rect"], dlg["rect"]):
        problems.append("the tab %s is cut by the dialog %s" % (tab["rect"], dlg["rect"]))
    name = control(dlg, 1040)["text"]
    program.click(control(dlg, 2)["rect"])
    program.wait("dialog 160 closing", lambda s: not dialog(s, PROPRIETY_BROADCAST) and s)
    # Back to the plan's folders: the tree's root.
    tree, _ = memory_views(program.dump())
    program.click(next(i for i in tree["items"] if i["text"] == MEMORY_ROOT)["rect"])
    program.wait("the plan's folders listed again", lambda s: (memory_list(s) or {}).get("rows") == 3)
    if problems:
        raise Failure("; ".join(problems))
    log("  dialog 160 for %r: the tab %s frames the form" % (name, tab["rect"]))


def window_menu_item(program, title_part):
    """Chooses the window whose title holds title_part in the Window menu."""
    entry = next(e for e in program.dump()["menubar"] if e["text"] == "&Window")
    program.click(entry["rect"])
    menu = program.wait("the Window menu opening", lambda s: open_menu(s, "&Window"))
    item = next((i for i in menu["items"] if title_part in i["text"]), None)
    if not item:
        raise Failure("the Window menu lists no %r: %r" % (title_part, [i["text"] for i in menu["items"]]))
    program.click(item["rect"])
    program.wait("%r active" % title_part, lambda s: not s["menus"] and any(
        c["active"] and title_part in c["title"] for c in s["children"]) and s)


def scenario_standard_plans_offline(binary, simulator, failures):
    """Scenario "a meter's standard plans: properties, and a custom list edited without the
    meter": on the cable meter holding standard plan 2 (two channels), File > Read Mem, Ch.Plan,
    Edit > Modify on the plan shows dialog 160 with its tab framing the form; Save Mem As. In a
    fresh run with the meter's model remembered and no meter, the small custom list (saved
    without standard plans) and that memory plan are opened: Add in the list offers the memory
    plan's standard plan as Country and its channels as Chan; E22 chosen, the programme ADDED is
    saved with the label E22, and the file opened again holds all four programmes."""
    work = tempfile.mkdtemp(prefix="kavlo-std-offline-")
    saved_mem = os.path.join(work, "cable.mem")
    try:
        on_simulated_meter(binary, failures, simulator, "standard plans", CABLE_MODEL, lambda program, meter: (
            ("connect", lambda: step_connect_bridge_meter(program)),
            ("Read Mem", lambda: step_read_mem_connected(program, 3, "real_program_std_plans_memory.png")),
            ("dialog 160", lambda: step_standard_plan_properties(program)),
            ("Save Mem As", lambda: step_save_mem_as(program, saved_mem, CABLE_STANDARD_PLAN)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            options=("plans",), bridge=CABLE_BRIDGE)
        if not os.path.exists(saved_mem):
            return
        title_add = "Add Program"
        country, chan = 1049, 1046

        def step_open_memory_plan(program):
            program.wait("the custom list", plan_list(CHANNEL_PLAN_ROWS))
            choose_menu_item(program, "&File", "&Open Mem")
            type_into_file_dialog(program, file_dialog_offering("Mem Files (*.mem)"), saved_mem)
            program.wait("the memory window", lambda s: memory_views(no_message(s, "opening the memory plan")))
            window_menu_item(program, os.path.basename(CHANNEL_PLAN))
            log("  cable.mem open beside the custom list")

        def step_add(program):
            dlg = open_row_command(program, CHANNEL_PLAN_ROWS, "a", title_add)
            countries, channels = control(dlg, country), control(dlg, chan)
            program.shot("real_program_custom_offline_lists.png")
            if countries["count"] != 1 or channels["count"] != len(CABLE_CHANNELS):
                raise Failure("Country lists %d plans, Chan %d channels (showing %r, %r)" % (
                    countries["count"], channels["count"], countries["text"], channels["text"]))
            if not countries["enabled"] or not channels["enabled"]:
                raise Failure("Country or Chan is disabled: %r %r" % (countries, channels))
            choose_in_combo(program, title_add, chan, CABLE_CHANNELS.index("E22"))
            type_fields(program, title_add, ((1040, "ADDED"),))
            program.shot("real_program_custom_offline_chan.png")
            ok_without_message(program, title_add, 1004, "real_program_custom_offline_chan_ok.png")
            program.wait("the list with %d rows after Add" % (CHANNEL_PLAN_ROWS + 1), plan_list(CHANNEL_PLAN_ROWS + 1))
            log("  Add: Country %r and %d channels offered; ADDED on E22" % (countries["text"], channels["count"]))

        def check_saved(data):
            record = custom_programme_at(data, "ADDED")
            # The label, then the channel's frequency in 1/10000 MHz: 479.25 MHz.
            if record[1:5] != b"E22\0" or record[5:9] != struct.pack("<I", 4792500):
                raise Failure("ADDED is stored as %s, not on E22 at 479.25 MHz" % record.hex(" "))
            for name in ("ONE", "SPORT 24", "NEWS"):
                custom_programme_at(data, name)
            log("  File > Save: ADDED on E22 at 479.25 MHz, beside ONE, SPORT 24 and NEWS")

        edit_save_reopen(binary, failures, CHANNEL_PLAN, "custom list with a memory plan's standard plans",
                         lambda program: (("Open Mem", lambda: step_open_memory_plan(program)),
                                          ("Add", lambda: step_add(program))),
                         reopened_with_rows(CHANNEL_PLAN_ROWS + 1, "real_program_custom_offline_lists_reopened.png"),
                         check_saved, profile="[Instrument Settings]\nInstrument=%d\n" % CABLE_MODEL)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def layout_problems(dlg):
    """What is wrong with where a dialog's shown controls stand: cut off by the dialog, or one
    over another (group boxes hold others and are left out of the second)."""
    shown = [c for c in dlg["controls"] if c["visible"]]
    parts = [c for c in shown if c["class"] != "QGroupBox"]
    return (["%d %r %s is cut off by the dialog %s" % (c["id"], c["text"], c["rect"], dlg["rect"])
             for c in shown if not inside(c["rect"], dlg["rect"])]
            + ["%r %s overlaps %r %s" % (a["text"], a["rect"], b["text"], b["rect"])
               for n, a in enumerate(parts) for b in parts[n + 1:] if intersects(a["rect"], b["rect"])])


def scenario_lengthframed_oem_settings(binary, failures):
    """Scenario "a length-framed meter's OEM settings": File > Import of a ".mem2" memory plan of
    a ZV38 (model 37) whose OEM record is not valid yet; a double-click on "OEM File", then on
    its record opens dialog 261 ("Oem settings") on the record's defaults, leakage area "Europe";
    Volume set to 60% and Default threshold file to 2 with the mouse and the keyboard, 251 typed
    as antenna factor refused with the range message, 12 accepted; OK. Opened again it shows those
    values; "Save" writes the OEM file and its reference file through two save dialogs and says
    so; "PC -> Instrument" without a meter says "No instrument connected!". File > Exit, Yes to
    saving the memory plan: the ".mem" file written holds the record as edited."""
    folder = tempfile.mkdtemp(prefix="kavlo-oem261-")
    title, record = "Oem settings", "OEMSETUP"
    volume, factor, threshold_file, frequency = 1092, 1417, 1413, 1418
    # The record's defaults with the three values edited, as the block's bytes 0-37 (Europe
    # forces 470000 kHz, antenna "None" and distance 3): block byte b goes to byte 16 + b of the
    # OEM file but for bytes 18, 19, 35, 38 and 39; its header, then its reference file.
    block = bytearray(38)
    block[0:18] = bytes([0, 0, 2, 0, 60, 1, 0, 0, 1, 0, 0, 0, 50, 50, 50]) + b"OP\0"  # 15, 16 kept from the file
    struct.pack_into("<IIBBhHB", block, 20, 4700000, 20, 3, 12, 3, 1, 0)
    block[36:38] = b"\x55\xaa"
    oem_file = bytearray(b"\x12\x00\x28\x00OEMSETUP\x00\x00\x00\x37") + bytes(40)
    for start, end in ((0, 18), (20, 35), (36, 38)):
        oem_file[16 + start:16 + end] = block[start:end]
    reference_file = b"\x10\x00\x01\x00StatoRef\x00\x00\x00\x37\x02"
    # The record in a memory-plan file: bytes 0-11, 17, 34, 12-16, 32-33, 28, 29, 30-31, 24-27,
    # 20-23, 36-37, then the reference byte.
    archived = bytes(block[0:12] + block[17:18] + block[34:35] + block[12:17] + block[32:34] + block[28:30]
                     + block[30:32] + block[24:28] + block[20:24] + block[36:38]) + b"\x02"

    def shown(state):
        return dialog(no_message(state, "with dialog 261 open"), title)

    def open_record(program):
        double_click_row(program, memory_list(program.dump()), record)
        return program.wait("dialog 261 after a double-click on %s" % record, shown)

    def step_import(program):
        choose_menu_item(program, "&File", "&Import")
        type_into_file_dialog(program, file_dialog_offering("Mem2 Files (*.mem2)"), os.path.join(folder, "plans.mem2"))
        program.wait("the memory window listing \"OEM File\"", lambda s: "OEM File" in texts(
            memory_list(no_message(s, "after the import")) or {"items": []}) and s)
        double_click_row(program, memory_list(program.dump()), "OEM File")
        program.wait("the OEM File folder's one record", lambda s: texts(memory_list(s) or {"items": []}) == [record])

    def step_dialog(program):
        dlg = open_record(program)
        program.shot("real_program_dialog261.png")
        values = {c["id"]: c for c in dlg["controls"]}
        problems = ["%d shows %r, enabled %s" % (i, values[i]["text"], values[i]["enabled"])
                    for i, text, enabled in ((1406, "Europe", True), (1408, "None", False), (1093, "3", False),
                                             (frequency, "470000", True), (volume, "50%", True), (1396, "HALLO", True))
                    if values[i]["text"] != text or values[i]["enabled"] != enabled]
        if values[1396]["count"] != 2:
            problems.append("Standard TV lists %d plans, not the 2 channel plans" % values[1396]["count"])
        shown_controls = [c for c in dlg["controls"] if c["visible"]]
        problems += layout_problems(dlg)
        if problems:
            raise Failure("; ".join(problems))
        log("  dialog 261 at %s: %d controls shown, none cut off or overlapping; Europe, 470000, None, 3"
            % (dlg["rect"], len(shown_controls)))

    def step_change_and_ok(program):
        if choose_in_combo(program, title, volume, 12)["text"] != "60%":
            raise Failure("Volume does not show 60%")
        program.click(control(dialog(program.dump(), title), factor)["rect"])
        for typed, refused in (("251", True), ("12", False)):
            program.key("ctrl+a")
            program.xdo("type", "--delay", "20", typed)
            program.key("Tab")
            if refused:
                answer_message(program, "the range message for %s" % typed, "The range must be between  1 and 250",
                               "OK", "real_program_dialog261_range.png")
                edit = program.wait("the factor edit given back", lambda s: next(
                    (c for c in (shown(s) or {"controls": []})["controls"] if c["id"] == factor and c["focus"]), None))
                if edit["text"] != "1":
                    raise Failure("after the refused 251 the factor edit shows %r, not 1" % edit["text"])
        program.wait("12 accepted", lambda s: control(shown(s), factor)["text"] == "12" and s)
        choose_in_combo(program, title, threshold_file, 2)
        program.click(control(dialog(program.dump(), title), 1)["rect"])
        program.wait("dialog 261 closing", lambda s: not no_message(s, "after OK")["dialogs"] and s)
        log("  Volume 60%, 251 refused, factor 12, Default threshold file 2, OK")

    def step_save(program):
        dlg = open_record(program)
        seen = tuple(control(dlg, i)["text"] for i in (volume, factor, threshold_file))
        if seen != ("60%", "12", "2"):
            raise Failure("opened again, the dialog shows %r" % (seen,))
        program.click(control(dlg, 1175)["rect"])
        written = []
        for proposed in ("oem_data_ZV38.txt", "oem_ref_data_ZV38.txt"):
            found = lambda s, p=proposed: next((d for d in s["dialogs"] if any(
                f["text"] == p for f in d["fields"]) and any("Text Files (*.txt)" in c["items"] for c in d["combos"])),
                None)
            written.append(os.path.join(folder, proposed))
            type_into_file_dialog(program, found, written[-1])
        answer_message(program, "the message after Save", "OEM Files creating successfully!", "OK")
        data = [open(path, "rb").read() if os.path.exists(path) else b"" for path in written]
        if data != [bytes(oem_file), reference_file]:
            raise Failure("Save wrote %s and %s" % (data[0].hex(" "), data[1].hex(" ")))
        log("  opened again with 60%%, 12, 2; Save wrote the %d-byte OEM file and the %d-byte reference file"
            % (len(data[0]), len(data[1])))

    def step_send(program):
        program.click(control(open_record(program), 1174)["rect"])
        answer_message(program, "the message after PC -> Instrument", "No instrument connected!", "OK")
        program.wait("the program settling", lambda s: not s["dialogs"] and s)

    def step_exit_saving(program):
        choose_menu_item(program, "&File", "E&xit")
        answer_message(program, "the question about the memory plan", "Save changes to plans.mem2?", "Yes")
        target = os.path.join(folder, "plans.mem")
        # The program ends once the file is written: the name is typed without waiting for the
        # dialog to close.
        dlg = program.wait("the save dialog of the memory plan", file_dialog_offering("(*.mem)"))
        program.click(next(f for f in dlg["fields"] if f["visible"] and f["enabled"])["rect"])
        program.key("ctrl+a")
        program.xdo("type", "--delay", "20", target)
        program.key("Return")
        wait_for_exit(program, "File > Exit, Yes")
        with open(target, "rb") as f:
            data = f.read()
        if archived not in data:
            raise Failure("%s (%d bytes) does not hold the edited record %s" % (target, len(data), archived.hex(" ")))
        log("  plans.mem: %d bytes holding the edited OEM record; the process ended with status 0" % len(data))

    shutil.copyfile(IMPORT_MEM2, os.path.join(folder, "plans.mem2"))
    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Import .mem2", lambda: step_import(program)),
            ("dialog 261", lambda: step_dialog(program)),
            ("change and OK", lambda: step_change_and_ok(program)),
            ("reopen and Save", lambda: step_save(program)),
            ("PC -> Instrument", lambda: step_send(program)),
            ("File > Exit", lambda: step_exit_saving(program))), prefix="OEM settings 261, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def scenario_threshold_settings(binary, failures):
    """Scenario "a threshold file's settings": File > Open Mem of a memory plan whose "Settings"
    folder holds the ZV38 threshold file "LIMITS" (the record's default table); a double-click on
    the folder, then on the record opens dialog 262 ("Threshold settings") on "DVBS/DSS"; "QAM"
    chosen in the kind list and Min Pow Thr 60 with the mouse and the keyboard; "Pc -> Instrument"
    without a meter says "No instrument connected!" and the dialog stays; OK. Opened again it is
    on "DVBS/DSS", and "QAM" shows 60; Cancel. File > Exit, Yes to saving the memory plan: it is
    written to the file it was opened from (no save dialog), which then holds the table with QAM's
    minimum power 600 (tenths of dBµV), and the process ends with status 0."""
    folder = tempfile.mkdtemp(prefix="kavlo-threshold262-")
    source = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "channels", "broadcast",
                          "testdata", "memory_doc_fuzz_seeds", "settings.mem")
    opened = os.path.join(folder, "settings.mem")
    title, record, settings = "Threshold settings", "LIMITS", "Settings"
    kinds, group, send, min_power, qam, sixty = 1092, 1419, 1103, 1094, 3, 7   # "Off", 30, 35, ... 60
    min_margin, min_margin_tol, min_aber = 1438, 1440, 1446

    # The stored table, values in tenths, -1 "Off": QAM, the unshown set (zeros in this file),
    # COFDM, DVBS/DSS, DVBS2, each 8 int16 then 8 doubles; TV ANALOG, 12 int16. The defaults:
    # Min Nma Thr 0, its tolerance 6 dB (QAM, COFDM) or 3 dB (DVBS/DSS, DVBS2); C/N 38 dB, 5 dB.
    def digital(tolerance, min_pow=-1):
        return struct.pack("<8h8d", min_pow, -1, -1, -1, 0, tolerance, -1, -1, *[-1.0] * 8)
    analog = struct.pack("<12h", -1, -1, -1, -1, 380, 50, -1, -1, -1, -1, -1, -1)
    before = digital(60) + bytes(80) + digital(60) + digital(30) + digital(30) + analog
    after = digital(60, 600) + bytes(80) + digital(60) + digital(30) + digital(30) + analog
    # After the record's class name: its name, the reference name, the property flag (int32 1)
    # and the model byte (0 in this file), then the table.
    frame = b"\x02\x00\x00\x00\x06LIMITS\x06LIMITS" + struct.pack("<iB", 1, 0)

    def shown(state):
        return dialog(no_message(state, "with dialog 262 open"), title)

    def open_record(program):
        double_click_row(program, memory_list(program.dump()), record)
        return program.wait("dialog 262 after a double-click on %s" % record, shown)

    def values(dlg):
        return {c["id"]: c for c in dlg["controls"]}

    def step_open(program):
        with open(opened, "rb") as f:
            if frame + before not in f.read():
                raise Failure("%s does not hold the threshold record %r with the default table" % (source, record))
        choose_menu_item(program, "&File", "&Open Mem")
        type_into_file_dialog(program, file_dialog_offering("Mem Files (*.mem)"), opened)
        program.wait("the memory window listing %r" % settings, lambda s: settings in texts(
            memory_list(no_message(s, "after Open Mem")) or {"items": []}) and s)
        double_click_row(program, memory_list(program.dump()), settings)
        listed = program.wait("the folder's records", lambda s: record in texts(memory_list(s) or {"items": []})
                              and memory_list(s))
        log("  %r lists %r" % (settings, texts(listed)))

    def step_dialog(program):
        dlg = open_record(program)
        program.shot("real_program_dialog262.png")
        c = values(dlg)
        problems = ["%d shows %r, enabled %s" % (i, c[i]["text"], c[i]["enabled"])
                    for i, text, enabled in ((kinds, "DVBS/DSS", True), (group, "DVBS/DSS", True),
                                             (1420, "Min Pow Thr [dBµV]:", True), (1421, "Max Pow Thr [dBµV]:", True),
                                             (min_power, "Off", True), (min_margin, "0", True),
                                             (min_margin_tol, "3", True), (1442, "Off", True), (1443, "", False),
                                             (min_aber, "Off", True), (1447, "", False))
                    if c[i]["text"] != text or c[i]["enabled"] != enabled]
        if (c[kinds]["count"], c[min_margin]["count"], c[min_aber]["count"]) != (5, 27, 39):
            problems.append("the kind list, Min Nma Thr and Min aBer Thr hold %d, %d, %d entries, not 5, 27, 39"
                            % (c[kinds]["count"], c[min_margin]["count"], c[min_aber]["count"]))
        shown_controls = [x for x in dlg["controls"] if x["visible"]]
        problems += layout_problems(dlg)
        if problems:
            raise Failure("; ".join(problems))
        log("  dialog 262 at %s: %d controls shown, none cut off or overlapping; DVBS/DSS, Min Nma Thr 0, Tol 3"
            % (dlg["rect"], len(shown_controls)))

    def step_change(program):
        choose_in_combo(program, title, kinds, qam)
        c = values(program.wait("the QAM lists", lambda s: shown(s) if control(shown(s), group)["text"] == "QAM"
                                else None))
        if (c[min_margin]["count"], c[min_aber]["count"], c[min_margin_tol]["text"]) != (42, 38, "6"):
            raise Failure("on QAM Min Nma Thr holds %d entries, Min aBer Thr %d, Min Nma Tol shows %r"
                          % (c[min_margin]["count"], c[min_aber]["count"], c[min_margin_tol]["text"]))
        program.shot("real_program_dialog262_qam.png")
        if choose_in_combo(program, title, min_power, sixty)["text"] != "60":
            raise Failure("Min Pow Thr does not show 60")
        program.click(control(shown(program.dump()), send)["rect"])
        answer_message(program, "the message after Pc -> Instrument", "No instrument connected!", "OK")
        dlg = program.wait("dialog 262 still open", shown)
        if control(dlg, min_power)["text"] != "60":
            raise Failure("after Pc -> Instrument Min Pow Thr shows %r" % control(dlg, min_power)["text"])
        program.click(control(dlg, 1)["rect"])
        program.wait("dialog 262 closing", lambda s: not no_message(s, "after OK")["dialogs"] and s)
        log("  QAM, Min Pow Thr 60; Pc -> Instrument said \"No instrument connected!\"; OK")

    def step_reopen(program):
        dlg = open_record(program)
        if (control(dlg, kinds)["text"], control(dlg, min_power)["text"]) != ("DVBS/DSS", "Off"):
            raise Failure("opened again, the dialog shows %r with Min Pow Thr %r"
                          % (control(dlg, kinds)["text"], control(dlg, min_power)["text"]))
        choose_in_combo(program, title, kinds, qam)
        dlg = program.wait("QAM shown again", lambda s: shown(s) if control(shown(s), group)["text"] == "QAM" else None)
        if control(dlg, min_power)["text"] != "60":
            raise Failure("opened again, QAM's Min Pow Thr shows %r" % control(dlg, min_power)["text"])
        program.click(control(dlg, 2)["rect"])
        program.wait("dialog 262 closing", lambda s: not no_message(s, "after Cancel")["dialogs"] and s)
        log("  opened again on DVBS/DSS; QAM shows 60; Cancel")

    def step_exit_saving(program):
        choose_menu_item(program, "&File", "E&xit")
        # The plan has a file: Yes writes it there, no save dialog, and the program ends.
        box = program.wait("the question about the memory plan", message_box)
        if "Save changes to settings.mem?" not in box["text"]:
            raise Failure("File > Exit asks %r" % box["text"])
        program.click(next(b for b in box["buttons"] if b["text"].replace("&", "") == "Yes")["rect"])
        wait_for_exit(program, "File > Exit, Yes")
        with open(opened, "rb") as f, open(source, "rb") as g:
            data, was = f.read(), g.read()
        # Nothing else in the plan changes.
        if frame + after not in data or data != was.replace(frame + before, frame + after):
            raise Failure("%s (%d bytes) does not hold the edited table %s, or more changed"
                          % (opened, len(data), (frame + after)[:48].hex(" ")))
        log("  %s: %d bytes, as opened but for QAM's minimum power 600; the process ended with status 0"
            % (os.path.basename(opened), len(data)))

    shutil.copyfile(source, opened)
    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Open Mem", lambda: step_open(program)),
            ("dialog 262", lambda: step_dialog(program)),
            ("kind, value, Pc -> Instrument, OK", lambda: step_change(program)),
            ("reopen and Cancel", lambda: step_reopen(program)),
            ("File > Exit", lambda: step_exit_saving(program))), prefix="threshold settings 262, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

XZV7_MODEL = 4
XZV7_MASKS = ("KAVLO SAT   ", "PRESENTATION TXT")   # the simulated meter's presentation masks


def xzv7_entry(frequency, lnb, symbol_rate, polarization, fec, position, number, standard):
    """One satellite list entry as the XZV7 sends and takes it (16-bit fields high byte first)."""
    return struct.pack(">HHHBBHBB", frequency, lnb, symbol_rate, polarization, fec, position, number, standard)


def scenario_xzv7_channel_list(binary, simulator, failures):
    """Scenario "the XZV7's satellite list": a simulated XZV7 (model 4) holding two satellite
    channels and its two presentation masks is connected with Ctrl+N through the port settings;
    Ctrl+R (the instrument file manager, which for this model reads the meter's one list) opens
    "Channel Satellite" in a window of its own, with the masks and the firmware in its bar;
    Ctrl+W writes it back (OK to the question, then the success message); File > Exit ends the
    process with status 0; the meter then holds the two channels, numbered 1 and 2, and got its
    own masks back."""
    def bar_values(state):
        bar = next((b for b in state["bars"] if any(c["id"] == 1137 for c in b["controls"])), None)
        return {c["id"]: c["text"] for c in bar["controls"]} if bar else None

    def step_open_list(program):
        program.focus_main()
        program.key("ctrl+r")

        def opened(state):
            listed = next((v for v in no_message(state, "after Ctrl+R")["views"] if v["rows"] == 2), None)
            return (listed, bar_values(state)) if listed and bar_values(state) and not state["dialogs"] else None
        listed, values = program.wait("the satellite list's window after Ctrl+R", opened)
        program.shot("real_program_xzv7_list.png")
        title = main_window(program.dump())["title"]
        shown = (values.get(1137), values.get(1138), values.get(1109))
        log("  %r: %d channels at %s; masks %r, %r; firmware %r" % ((title, listed["rows"], listed["rect"]) + shown))
        problems = []
        if "Channel Satellite" not in title:
            problems.append("the window is titled %r" % title)
        if shown != XZV7_MASKS + ("1.23",):
            problems.append("the bar shows %r" % (shown,))
        if problems:
            raise Failure("; ".join(problems))

    def step_write(program):
        program.focus_main()
        program.key("ctrl+w")
        answer_message(program, "the question after Ctrl+W", "Do you really want to download this file on Instrument",
                       "OK")
        answer_message(program, "the message after the write", "Download succesfully!", "OK",
                       "real_program_xzv7_written.png")

    report = on_simulated_meter(binary, failures, simulator, "XZV7", XZV7_MODEL, lambda program, meter: (
        ("connect", lambda: step_connect_simulated_meter(program, meter.port)),
        ("Channel Satellite", lambda: step_open_list(program)),
        ("Write File", lambda: step_write(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))))
    if report is None:
        return
    entries = [bytes.fromhex(line) for line in report.get("list", [])]
    expected = [xzv7_entry(11778, 9750, 27500, 1, 2, 192, 1, 1), xzv7_entry(12188, 10600, 27500, 0, 3, 192, 2, 2)]
    problems = ["the meter found: " + e for e in report.get("error", [])]
    if entries != expected:
        problems.append("the meter holds %s" % [e.hex(" ") for e in entries])
    if report.get("masks") != ["|".join(XZV7_MASKS)]:
        problems.append("the meter got the masks %r" % report.get("masks"))
    if problems:
        failures.append("XZV7: " + "; ".join(problems))
    else:
        log("  the meter holds its two channels, numbered 1 and 2, and its own masks")


# ---- a spectrum exported as text and as a workbook ----
def step_export_spectrum(program, folder, file_type, name):
    """File > Export of the spectrum: the save dialog offers the workbook first; the file type
    chosen and a name typed, the file named with the type's extension is written."""
    program.wait("the spectrum window", lambda s: s["bars"])
    choose_menu_item(program, "&File", "&Export")
    found = file_dialog_offering("Excel Files (*.xlsx)")
    dlg = program.wait("the save dialog of File > Export", found)
    types = next(c for c in dlg["combos"] if "Excel Files (*.xlsx)" in c["items"])
    if types["items"][0] != "Excel Files (*.xlsx)":
        raise Failure("the dialog's first file type is %r" % types["items"][0])
    choose_file_type(program, found, file_type)
    target = os.path.join(folder, name)
    type_into_file_dialog(program, found, target)
    return wait_for_written(program, target + (".txt" if file_type.startswith("Text") else ".xlsx"))


def step_export_spectrum_text(program, folder):
    data = step_export_spectrum(program, folder, "Text Files (*.txt)", "spectrum_table")
    lines = data.split(b"\r\n")
    if not lines[0].startswith(b"NAME: ") or lines[-1] != b"" or b"\n" in data.replace(b"\r\n", b""):
        raise Failure("the text export does not start with its NAME line and CR LF lines: %r" % data[:200])
    title = next((i for i, line in enumerate(lines) if line.startswith(b"Frequency [MHz]:\t")), None)
    if title is None:
        raise Failure("no title line in the text export: %r" % lines[:10])
    rows = [line.split(b"\t") for line in lines[title + 1:-1]]
    if not rows or any(len(r) != 3 for r in rows) or any(b"," in r[0] for r in rows):
        raise Failure("the rows are not three TAB-separated numbers: %r" % rows[:3])
    log("  spectrum_table.txt: %d bytes, %r, title %r, %d rows" % (len(data), lines[0], lines[title], len(rows)))


WORKBOOK_CHECK = """
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
head = next(r for r in range(1, 20) if ws.cell(r, 1).value == 'Frequency [MHz]')
print(head, ws.cell(head, 2).value, '|', ws.cell(head, 3).value, '|', type(ws.cell(head + 1, 1).value).__name__,
      ws.max_row - head, len(ws._charts))
"""


def step_export_spectrum_workbook(program, folder):
    data = step_export_spectrum(program, folder, "Excel Files (*.xlsx)", "spectrum_book")
    if data[:2] != b"PK":
        raise Failure("the workbook is no zip archive: %r" % data[:8])
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    seen = subprocess.run([python, "-c", WORKBOOK_CHECK, os.path.join(folder, "spectrum_book.xlsx")],
                          capture_output=True, text=True, timeout=GUARD)
    if "No module named 'openpyxl'" in seen.stderr:
        log("  spectrum_book.xlsx: %d bytes (openpyxl is missing: not read back)" % len(data))
        return
    words = seen.stdout.split()
    if seen.returncode != 0 or len(words) < 2 or words[-1] != "1" or "float" not in words:
        raise Failure("openpyxl reads the workbook as %r %r" % (seen.stdout, seen.stderr[-300:]))
    log("  spectrum_book.xlsx: %d bytes; openpyxl: header row, titles, first cell type, rows, charts: %s"
        % (len(data), seen.stdout.strip()))


def scenario_spectrum_export(binary, failures):
    folder = tempfile.mkdtemp(prefix="kavlo-spectrum-")
    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Export as text", lambda: step_export_spectrum_text(program, folder)),
            ("Export as workbook", lambda: step_export_spectrum_workbook(program, folder)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=[os.path.basename(SPECTRUM)], files=[SPECTRUM], prefix="spectrum export, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- File > Import: a satellite list, a memory plan and two loggers ----
IMPORT_MEM2 = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "instruments", "lengthframed",
                           "testdata", "lf_mem2_import_fuzz_seeds", "plans.mem2")
IMPORT_LOGGERS = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", name)
                  for name in ("kelvo1_logger_a.chn2", "kelvo1_logger_b.chn2")]


def scenario_import(binary, failures):
    """File > Import through the real open dialog: a ".xzv" satellite list of three entries opens
    in a plan window titled with its file name; a ".mem2" memory plan opens the memory window; two
    ".chn2" loggers chosen together open two table windows; File > Exit, No to every question."""
    import struct
    folder = tempfile.mkdtemp(prefix="kavlo-import-")
    entries = 3
    with open(os.path.join(folder, "sat.xzv"), "wb") as f:
        # The count, the 12-byte entries (frequency, LNB 9750, symbol rate 27500, ...), the two texts.
        f.write(bytes([entries]))
        for i in range(entries):
            f.write(struct.pack("<HHHBBBBBB", 11000 + i, 9750, 27500, 1, 2, 0x82, 0, 0, 0))
        f.write(b"MASK ONE 12!" + b"SECOND MASK 16!!")
    for source in [IMPORT_MEM2] + IMPORT_LOGGERS:
        shutil.copyfile(source, os.path.join(folder, os.path.basename(source)))
    found = file_dialog_offering("Xzv7 Chn Files (*.xzv)")

    def import_files(program, names):
        choose_menu_item(program, "&File", "&Import")
        dlg = program.wait("the open dialog of File > Import", found)
        log("  open dialog %r, file types %r" % (dlg["title"], next(
            c["items"] for c in dlg["combos"] if "Xzv7 Chn Files (*.xzv)" in c["items"])))
        field = next((f for f in dlg["fields"] if f["visible"] and f["enabled"]), None)
        if not field:
            raise Failure("the open dialog shows no name field: %r" % dlg["fields"])
        # The folder first (Return there changes the folder), then the names, quoted when several.
        program.click(field["rect"])
        program.key("ctrl+a")
        program.xdo("type", "--delay", "20", folder + "/")
        program.key("Return")
        program.key("ctrl+a")
        program.xdo("type", "--delay", "20", " ".join('"%s"' % n for n in names) if len(names) > 1 else names[0])
        program.key("Return")
        program.wait("the open dialog closing", lambda s: not found(s) and s)

    def no_message(program, state):
        boxes = [w["title"] for w in state["windows"] if w["class"] == "QMessageBox"]
        if boxes:
            program.shot("real_program_import_message.png")
            raise Failure("a message box: %r" % boxes)
        return state

    def step_satellite_list(program):
        import_files(program, ["sat.xzv"])
        view = program.wait("the satellite list's window with its %d rows" % entries, lambda s: no_message(program, s) and next(
            (v for v in s["views"] if v["rows"] == entries), None))
        title = main_window(program.dump())["title"]
        program.shot("real_program_import_xzv.png")
        if "sat.xzv  " not in title:
            raise Failure("the window is not titled \"sat.xzv  \": main window %r" % title)
        log("  list %s with %d rows %r; main window %r" % (view["rect"], view["rows"], texts(view)[:entries], title))

    def step_memory_plan(program):
        import_files(program, [os.path.basename(IMPORT_MEM2)])
        tree, listed = program.wait("the memory window", lambda s: no_message(program, s) and memory_views(s))
        program.shot("real_program_import_mem2.png")
        log("  memory tree %r, list %r; main window %r" % (texts(tree), texts(listed),
                                                            main_window(program.dump())["title"]))

    def step_loggers(program):
        rows = lambda state: sorted(v["rows"] for v in state["views"] if v["class"] != "QHeaderView")
        before = rows(program.dump())
        import_files(program, [os.path.basename(p) for p in IMPORT_LOGGERS])
        # The loggers hold two entries and one: two more windows with lists of those lengths.
        wanted = sorted(before + [2, 1])
        state = program.wait("two table windows of 2 and 1 rows", lambda s: no_message(program, s) and rows(s) == wanted and s)
        program.shot("real_program_import_chn2.png")
        log("  list lengths %r before, %r after; main window %r" % (before, rows(state), main_window(state)["title"]))

    def step_exit_answering_no(program):
        choose_menu_item(program, "&File", "E&xit")
        asked = 0
        deadline = time.monotonic() + GUARD
        while program.alive():
            try:
                state = program.dump()
            except Failure:
                break
            question = next((d for d in state["dialogs"] if any(b["text"] == "&No" for b in d["buttons"])), None)
            if question:
                asked += 1
                program.click(next(b for b in question["buttons"] if b["text"] == "&No")["rect"])
                try:
                    program.wait("the question closing", lambda s: question not in s["dialogs"] and s)
                except Failure:
                    if program.alive():
                        raise
            elif time.monotonic() > deadline:
                raise Failure("File > Exit: the program neither ends nor asks (dialogs %r)" % state["dialogs"])
            time.sleep(POLL)
        wait_for_exit(program, "File > Exit, No to %d question(s)" % asked)
        log("  No to %d save question(s); the process ended with status 0" % asked)

    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Import .xzv", lambda: step_satellite_list(program)),
            ("Import .mem2", lambda: step_memory_plan(program)),
            ("Import two .chn2", lambda: step_loggers(program)),
            ("File > Exit", lambda: step_exit_answering_no(program))), prefix="import, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def scenario_import_mem2_beyond_its_limits(binary, failures):
    """File > Import of a ".mem2" of 300 standard plans for a KELVO48, written by hand (not by the
    program): one message names the 44 plans after the 256th (the file's limit) and the 156
    after the first 100 (the meter's capacity), and the memory window opens with 100 plans."""
    folder = tempfile.mkdtemp(prefix="kavlo-import-limits-")
    path = os.path.join(folder, "plans300.mem2")
    subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", "make_mem2.py"),
                    path, "KELVO48", "std", "300"], check=True)
    found = file_dialog_offering("Mem2 Files (*.mem2)")

    def step_import(program):
        choose_menu_item(program, "&File", "&Import")
        dlg = program.wait("the open dialog of File > Import", found)
        field = next((f for f in dlg["fields"] if f["visible"] and f["enabled"]), None)
        if not field:
            raise Failure("the open dialog shows no name field: %r" % dlg["fields"])
        program.click(field["rect"])
        program.key("ctrl+a")
        program.xdo("type", "--delay", "20", path)
        program.key("Return")
        box = program.wait("the message naming the plans left out", message_box)
        program.shot("real_program_import_mem2_left_out.png")
        text = box["text"]
        for wanted in ("Not every plan of plans300.mem2 was imported: 200 of its 300 plans are left out.",
                       "The file's limit", "(44): S256, S257", "S299.", "The KELVO48's capacity",
                       "(156): S100, S101", "S255."):
            if wanted not in text:
                raise Failure("the message lacks %r: %r" % (wanted, text))
        log("  message (%d characters): %r ... %r" % (len(text), text[:160], text[-40:]))
        answer_message(program, "the message naming the plans left out", "Not every plan", "OK")
        tree, listed = program.wait("the memory window", memory_views)
        program.shot("real_program_import_mem2_limits_window.png")
        if message_box(program.dump()):
            raise Failure("a second message: %r" % message_box(program.dump())["text"])
        log("  memory tree %r" % texts(tree)[:6])

    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Import .mem2 of 300 plans", lambda: step_import(program)),), prefix="import limits, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- File > Import: two ".bin" loggers, opened, exported and left ----
# Every text of the first sheet, row by row.
TABLE_WORKBOOK_CHECK = """
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(values_only=True):
    for value in row:
        if value is not None:
            print(str(value).strip())
"""

IMPORT_BIN_LOGGERS = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", name)
                      for name in ("kelvo5_cabinet.bin", "kelvo5_stairs.bin")]


def scenario_import_bin_loggers(binary, failures):
    """File > Import with the Bin type chosen in the real open dialog and two model-39 ".bin"
    loggers selected: the "Logger options" dialog comes. "Open Logger Files" opens two table
    windows titled with the file names; in a second import "Export Logger Files", the Text type
    and a folder under ".../bin/cabins" write one text file per logger there and say "Upload
    succesfully!"; in a third, Escape closes the dialog and opens nothing; File > Exit."""
    folder = tempfile.mkdtemp(prefix="kavlo-import-bin-")
    for source in IMPORT_BIN_LOGGERS:
        shutil.copyfile(source, os.path.join(folder, os.path.basename(source)))
    names = [os.path.basename(p) for p in IMPORT_BIN_LOGGERS]
    found = file_dialog_offering("Bin Files (*.bin)")
    tables = lambda state: sorted(v["rows"] for v in state["views"] if v["class"] != "QHeaderView")
    title = lambda state: main_window(state)["title"]

    def import_to_options(program, picture=None):
        """File > Import, the Bin type, the two files: answers the "Logger options" dialog."""
        choose_menu_item(program, "&File", "&Import")
        choose_file_type(program, found, "Bin Files (*.bin)")
        field = next((f for f in program.wait("the open dialog", found)["fields"] if f["visible"] and f["enabled"]),
                     None)
        if not field:
            raise Failure("the open dialog shows no name field")
        program.click(field["rect"])
        program.key("ctrl+a")
        program.xdo("type", "--delay", "20", folder + "/")
        program.key("Return")
        program.key("ctrl+a")
        program.xdo("type", "--delay", "20", " ".join('"%s"' % n for n in names))
        program.key("Return")
        options = program.wait("the Logger options dialog", lambda s: dialog(s, "Logger options"))
        if picture:
            program.shot(picture)
        log("  dialog %r at %s: %r" % (options["title"], options["rect"],
                                       [(c["id"], c["text"]) for c in options["controls"]]))
        return options

    def step_open(program):
        program.click(control(import_to_options(program, "real_program_logger_options.png"), 1103)["rect"])
        # The loggers hold two entries and one; the last opened is the active window.
        program.wait("two table windows of 2 and 1 rows", lambda s: not s["dialogs"] and tables(s) == [1, 2])
        try:
            program.wait("the main window naming " + names[1], lambda s: title(s) == MAIN_TITLE + " - [%s]" % names[1])
        except Failure as failure:
            raise Failure("%s: main window %r" % (failure, title(program.dump())))
        program.shot("real_program_import_bin_open.png")
        program.focus_main()
        program.key("ctrl+Tab")
        state = program.wait("the other window coming forward", lambda s: names[0] in title(s) and s)
        log("  tables of %r rows, titled %r and then %r" % (tables(state), names[1], title(state)))

    def step_table_workbook(program):
        """File > Export of the table window in front, with the Excel type it offers first: a
        workbook that openpyxl reads, with the info lines above the table and its channels."""
        program.focus_main()
        choose_menu_item(program, "&File", "&Export")
        dlg = program.wait("the save dialog of File > Export", file_dialog)
        types = next(c for c in dlg["combos"] if "Excel Files (*.xlsx)" in c["items"])
        if types["current"] != 0:
            raise Failure("the dialog should open on the Excel type: %r" % types)
        target = os.path.join(folder, "table_book")
        type_into_file_dialog(program, file_dialog, target)
        data = wait_for_written(program, target + ".xlsx")
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        seen = subprocess.run([python, "-c", TABLE_WORKBOOK_CHECK, target + ".xlsx"],
                              capture_output=True, text=True, timeout=GUARD)
        if "No module named 'openpyxl'" in seen.stderr:
            log("  table_book.xlsx: %d bytes (openpyxl is missing: not read back)" % len(data))
            return
        if seen.returncode != 0:
            raise Failure("openpyxl cannot read the table workbook: %r" % seen.stderr[-300:])
        values = seen.stdout.splitlines()
        if not values or not values[0] or not any(c in values for c in ("C21", "C40")):
            raise Failure("the table workbook holds %r" % values[:40])
        log("  table_book.xlsx: %d bytes; openpyxl reads %d texts, first %r" % (len(data), len(values), values[0]))

    def step_export(program):
        program.focus_main()
        before = tables(program.dump())
        program.click(control(import_to_options(program), 1455)["rect"])
        choose_file_type(program, file_dialog, "Text Files (*.txt)")
        target = os.path.join(folder, "bin", "cabins", "loggers")
        os.makedirs(os.path.dirname(target))
        type_into_file_dialog(program, file_dialog, target)
        answer_message(program, "the end of the export", "Upload succesfully!", "OK",
                       "real_program_import_bin_export.png")
        written = sorted(os.listdir(target))
        wanted = sorted(n[:-len(".bin")] + ".txt" for n in names)
        if written != wanted:
            raise Failure("the folder holds %r, not %r" % (written, wanted))
        channels = {"kelvo5_cabinet.txt": ["C21", "C22"], "kelvo5_stairs.txt": ["C40"]}
        for name in written:
            with open(os.path.join(target, name), "rb") as f:
                text = f.read().decode("cp1252")
            if not all(c in text for c in channels[name]):
                raise Failure("%s does not list %r: %r" % (name, channels[name], text[:300]))
        after = program.wait("the program settling", lambda s: not s["dialogs"] and s)
        if tables(after) != before:
            raise Failure("the export opened or closed windows: %r, then %r" % (before, tables(after)))
        log("  %s holds %r; windows unchanged" % (target, written))

    def step_close(program):
        program.focus_main()
        before = tables(program.dump())
        import_to_options(program)
        program.key("Escape")
        # The windows would open before the program answers the next look.
        state = program.wait("the dialog closing", lambda s: not s["dialogs"] and s)
        program.shot("real_program_import_bin_closed.png")
        if tables(state) != before:
            raise Failure("closing the dialog changed the windows: %r, then %r" % (before, tables(state)))
        log("  closed with Escape; windows still %r" % tables(state))

    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Import two .bin, Open Logger Files", lambda: step_open(program)),
            ("a table window exported as a workbook", lambda: step_table_workbook(program)),
            ("Import two .bin, Export Logger Files", lambda: step_export(program)),
            ("Import two .bin, close the options", lambda: step_close(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))), prefix="import .bin, ")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- what the screen shows ----
def screen_pixels(program, name):
    """The screenshot named name (saved in the build tree), read."""
    program.shot(name)
    out = os.environ.get("KAVLO_TEST_OUTPUT") or os.getcwd()
    return Picture(os.path.join(out, name))


def fill_screen(program):
    """Makes the main window as large as the screen, as a window manager's maximising does (Xvfb
    runs none)."""
    program.xdo("windowsize", program.main_window_id(), "1280", "1000")
    program.wait("the main window filling the screen", lambda s: (main_window(s) or {}).get("rect", [0, 0, 0, 0])[2] >= 1200
                 and s)


def child_window(state, title_part):
    return next((c for c in state.get("children", []) if title_part in c["title"]), None)


def trace_and_frame(picture, rect):
    """In the screen rectangle rect: the rows of the spectrum's long black lines (grid and axis),
    the trace's blue pixels and the box around everything not white."""
    x0, y0, w, h = rect
    long_rows, blue, box = [], [], [None, None, None, None]
    for y in range(y0, min(y0 + h, picture.height)):
        black = 0
        for x in range(x0, min(x0 + w, picture.width)):
            r, g, b = picture.pixel(x, y)
            if (r, g, b) == (255, 255, 255):
                continue
            box = [min(box[0], x) if box[0] is not None else x, min(box[1], y) if box[1] is not None else y,
                   max(box[2] or x, x), max(box[3] or y, y)]
            if r < 60 and g < 60 and b < 60:
                black += 1
            elif b >= 140 and r < 60 and g < 60:
                blue.append((x, y))
        long_rows.append((black, y))
    return long_rows, blue, box


def check_spectrum_window(program, title_part, picture_name):
    """The spectrum window titled with title_part fills its window at 100 % and keeps its traces
    between its top grid line and its frequency axis."""
    fill_screen(program)
    state = program.wait("the spectrum window " + title_part, lambda s: child_window(s, title_part) and s)
    child = child_window(state, title_part)
    picture = screen_pixels(program, picture_name)
    # The view lies inside the window's frame (title bar above, border around it).
    x, y, w, h = child["rect"]
    inner = (x + 6, y + 30, w - 12, h - 36)
    rows, blue, box = trace_and_frame(picture, inner)
    problems = []
    if box[0] is None or not blue:
        raise Failure("the window %r shows no spectrum (%d blue pixels)" % (child["title"], len(blue)))
    widest = max(black for black, _ in rows)
    frame_rows = [row for black, row in rows if black >= widest * 0.8]
    top, axis = min(frame_rows), max(frame_rows)
    # The legend's blue sample lines stand above the plot at its right.
    legend_from = box[0] + (box[2] - box[0]) * 6 // 10
    outside = [p for p in blue if (p[1] < top - 4 and p[0] < legend_from) or p[1] > axis + 4]
    if outside:
        problems.append("%d trace pixels outside the plot (rows %d to %d), e.g. %s" % (len(outside), top, axis,
                                                                                   outside[:3]))
    used_w, used_h = box[2] - box[0] + 1, box[3] - box[1] + 1
    if used_w < inner[2] * 0.7 and used_h < inner[3] * 0.7:
        problems.append("the chart takes %d x %d of the %d x %d window" % (used_w, used_h, inner[2], inner[3]))
    if problems:
        raise Failure("; ".join(problems))
    log("  %r: chart %d x %d of %d x %d, traces between rows %d and %d" % (child["title"], used_w, used_h, inner[2],
                                                                         inner[3], top, axis))


SPECTRUM_SEEDS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "channels", "broadcast",
                              "testdata")


def scenario_spectrum_charts(binary, failures):
    """Scenario "spectrum charts": stored spectra whose samples run beyond the level range (kinds
    16 and 38) fill their windows and keep their traces inside the plot; the spectra of a memory
    plan open from its list in spectrum windows that draw them; a spectrum file without a
    spectrum says so and opens no window."""
    for seed in ("spettro.spt", "spettro_zv38.spt"):
        path = os.path.join(SPECTRUM_SEEDS, "spectrum_doc_fuzz_seeds", seed)
        run_scenario(binary, failures, lambda program, state: (
            ("chart", lambda: check_spectrum_window(program, seed, "real_program_chart_%s.png" % seed[:-4])),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=[seed], files=[path], prefix="chart %s, " % seed)

    memory = os.path.join(SPECTRUM_SEEDS, "memory_doc_fuzz_seeds", "spectra.mem")

    def open_spectrum_record(program):
        def listed(state):
            view = memory_list(state)
            return view if view and view["items"] else None
        view = program.wait("the memory window's list", listed)
        names = texts(view)
        log("  the list shows %r" % names)
        # Into the folder of the spectra, then the first record in it.
        folder = next((n for n in names if "SPECTR" in n.upper() or "MEASURE" in n.upper()), names[0])
        double_click_row(program, view, folder)
        view = program.wait("the folder's records", lambda s: (memory_list(s) or {}).get("items") and
                            texts(memory_list(s)) != names and memory_list(s))
        record = texts(view)[0]
        log("  opening %r of %r" % (record, texts(view)))
        double_click_row(program, view, record)
        def spectrum_bar(state):
            no_message(state, "opening a spectrum record")
            return any(c["id"] in (1092, 1172, 1481) for bar in state["bars"] for c in bar["controls"]) and state
        state = program.wait("a spectrum window with its zoom (the spectrum's bar)", spectrum_bar)
        active = next((c for c in state["children"] if c["active"]), None)
        check_spectrum_window(program, active["title"] if active else record, "real_program_memory_spectrum.png")

    run_scenario(binary, failures, lambda program, state: (
        ("spectrum from the memory plan", lambda: open_spectrum_record(program)),
        ("File > Exit", lambda: step_exit_answering_no(program, "a spectrum window open"))),
        args=["spectra.mem"], files=[memory], prefix="memory spectra, ")

    empty = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "plan", "testdata",
                         "spectrum_doc_fuzz_seeds", "empty.spt")

    def says_no_spectrum(program):
        choose_menu_item(program, "&File", "&Open...\tCtrl+O")
        type_into_file_dialog(program, file_dialog_offering("Spt Files"), os.path.join(program.work, "empty.spt"))
        box = program.wait("a message about the file without a spectrum", message_box)
        program.shot("real_program_empty_spectrum.png")
        if "holds no spectrum" not in box["text"]:
            raise Failure("the message says %r" % box["text"])
        program.click(box["buttons"][0]["rect"])
        state = program.wait("the message closing", lambda s: not message_box(s) and s)
        if state["children"]:
            raise Failure("a window stays open: %r" % [c["title"] for c in state["children"]])
        log("  %r; no window" % box["text"])

    run_scenario(binary, failures, lambda program, state: (
        ("empty spectrum", lambda: says_no_spectrum(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))),
        files=[empty], prefix="empty spectrum, ")


def scenario_window_menu(binary, failures):
    """Scenario "the Window menu": a channel plan and a spectrum named on the command line open
    in windows that carry the program's icon; the Window menu lists both, the active one
    checked; Cascade leaves each most of the main window, one title bar apart; choosing the
    first in the Window menu brings it to the front."""
    def window_menu(program):
        entry = next(e for e in program.dump()["menubar"] if e["text"] == "&Window")
        program.click(entry["rect"])
        return program.wait("the Window menu opening", lambda s: open_menu(s, "&Window"))

    def windows_listed(program):
        program.wait("the channel plan's window", lambda s: len(s["children"]) == 1 and s)
        choose_menu_item(program, "&File", "&Open...\tCtrl+O")
        type_into_file_dialog(program, file_dialog_offering("Spt Files"),
                              os.path.join(program.work, os.path.basename(SPECTRUM)))
        state = program.wait("two document windows", lambda s: len(s["children"]) == 2 and s)
        icons = {c["title"]: c["icon"] for c in state["children"]}
        menu = window_menu(program)
        program.shot("real_program_window_menu.png")
        listed = [i["text"] for i in menu["items"] if i["text"][:1] == "&" and i["text"][1:2].isdigit()]
        close_menus(program)
        problems = []
        if [t.split(" ", 1)[1] for t in listed] != [c["title"] for c in state["children"]]:
            problems.append("the Window menu lists %r for the windows %r" % (listed, [c["title"] for c in state["children"]]))
        if set(icons.values()) != {"program"}:
            problems.append("the windows' icons: %r" % icons)
        if problems:
            raise Failure("; ".join(problems))
        log("  Window menu lists %r; icons %r" % (listed, icons))

    def cascade(program):
        menu = window_menu(program)
        program.click(menu_item(menu, "&Cascade")["rect"])
        state = program.wait("the windows cascading", lambda s: not any(c["maximized"] for c in s["children"])
                             and not s["menus"] and s)
        program.shot("real_program_cascade.png")
        main = main_window(state)["rect"]
        rects = [c["rect"] for c in state["children"]]
        small = [r for r in rects if r[2] < main[2] // 2 or r[3] < main[3] // 2]
        if small or len(rects) != 2 or not (rects[0][0] < rects[1][0] and rects[0][1] < rects[1][1]):
            raise Failure("cascaded windows %s in the main window %s" % (rects, main))
        log("  cascaded: %s" % rects)

    def choose_first(program):
        first = program.dump()["children"][0]["title"]
        menu = window_menu(program)
        item = next(i for i in menu["items"] if i["text"].startswith("&1 "))
        program.click(item["rect"])
        state = program.wait("the first window active", lambda s: s["children"] and s["children"][0]["active"] and s)
        log("  %r active after choosing it" % first)

    run_scenario(binary, failures, lambda program, state: (
        ("listed", lambda: windows_listed(program)),
        ("Cascade", lambda: cascade(program)),
        ("choose", lambda: choose_first(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))),
        args=[os.path.basename(CHANNEL_PLAN)], files=[CHANNEL_PLAN, SPECTRUM], prefix="window menu, ")


def scenario_more_windows(binary, failures):
    """Scenario "more than nine windows": ten channel plans open (one from the command line, nine
    through File > Open); the Window menu lists the first nine and "More Windows...", whose
    "Select Window" lists all ten with the active one selected; Home and Return bring the first
    to the front."""
    work = tempfile.mkdtemp(prefix="kavlo-windows-")
    names = ["w%02d.chn" % n for n in range(1, 11)]
    try:
        for name in names:
            shutil.copyfile(CHANNEL_PLAN, os.path.join(work, name))

        def open_all(program):
            program.wait("the first window", lambda s: len(s["children"]) == 1 and s)
            for n, name in enumerate(names[1:], start=2):
                choose_menu_item(program, "&File", "&Open...\tCtrl+O")
                type_into_file_dialog(program, file_dialog_offering("Chn Files"), os.path.join(work, name))
                program.wait("%d windows" % n, lambda s: len(s["children"]) == n and s)
            log("  %d windows open" % len(names))

        def more_windows(program):
            entry = next(e for e in program.dump()["menubar"] if e["text"] == "&Window")
            program.click(entry["rect"])
            menu = program.wait("the Window menu opening", lambda s: open_menu(s, "&Window"))
            program.shot("real_program_window_menu_ten.png")
            listed = [i["text"] for i in menu["items"] if i["text"][:1] == "&" and i["text"][1:2].isdigit()]
            if [t.split(" ", 1)[1] for t in listed] != names[:9]:
                close_menus(program)
                raise Failure("the Window menu lists %r" % listed)
            program.click(menu_item(menu, "&More Windows...")["rect"])
            dlg = program.wait("Select Window", lambda s: dialog(s, "Select Window"))
            program.shot("real_program_select_window.png")
            windows = control(dlg, 100)
            program.key("Home")
            program.key("Return")
            state = program.wait("the first window active", lambda s: not dialog(s, "Select Window") and any(
                c["active"] and c["title"].startswith(names[0]) for c in s["children"]) and s)
            log("  Window menu: nine listed and More Windows...; Select Window %s chose %r"
                % (windows["rect"], next(c["title"] for c in state["children"] if c["active"])))

        run_scenario(binary, failures, lambda program, state: (
            ("open ten", lambda: open_all(program)),
            ("More Windows", lambda: more_windows(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=[os.path.join(work, names[0])], prefix="more windows, ")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def scenario_link_file(binary, failures):
    """Scenario "an instrument-link file": a ".ovn" file named on the command line opens in a
    link window."""
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "plan", "testdata",
                        "orvane_doc_fuzz_seeds", "pictures.ovn")

    def opened(program):
        state = program.wait("the link window of pictures.ovn", lambda s: child_window(s, "pictures.ovn") and s)
        no_message(state, "opening pictures.ovn")
        program.shot("real_program_link_file.png")
        log("  %r open" % child_window(state, "pictures.ovn")["title"])

    run_scenario(binary, failures, lambda program, state: (
        ("open", lambda: opened(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))),
        args=["pictures.ovn"], files=[path], prefix="link file, ")


def scenario_damaged_file_on_command_line(binary, failures):
    """Scenario "a damaged file on the command line": a zero-filled ".mem" named on the command
    line (as a file manager's double click names it): one message names the file before the main
    window shows; after OK the main window opens as without a file, with no document window and no
    question, and File > Exit ends the process with status 0."""
    folder = tempfile.mkdtemp(prefix="kavlo-damaged-")
    damaged = os.path.join(folder, "damaged.mem")
    with open(damaged, "wb") as f:
        f.write(bytes(4096))

    def told(program):
        box = program.wait("the message about the damaged file", message_box)
        program.shot("real_program_damaged_file_message.png")
        if "damaged.mem" not in box["text"] or "holds no memory plan" not in box["text"]:
            raise Failure("the message says %r" % box["text"])
        if [b["text"].replace("&", "") for b in box["buttons"]] != ["OK"]:
            raise Failure("the message asks something: %r" % box["buttons"])
        program.click(box["buttons"][0]["rect"])
        log("  %r" % box["text"])

    def main_window_alone(program):
        state = program.wait("the main window without a message", lambda s: main_window(s) and not message_box(s) and s)
        program.shot("real_program_damaged_file_main_window.png")
        if state["children"]:
            raise Failure("a document window is open: %r" % [c["title"] for c in state["children"]])
        log("  main window %r, no document window" % main_window(state)["title"])

    try:
        run_scenario(binary, failures, lambda program, state: (
            ("the main window as without a file", lambda: main_window_alone(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=["damaged.mem"], files=[damaged], prefix="damaged file on the command line, ", before_main=told)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- names that are not UTF-8, and a pipe named as a document ----
UNDECODABLE_PLAN = "caf\udce9.chn"  # the byte 0xE9 alone, as a name written on another system
UNDECODABLE_SHOWN = "caf\ufffd.chn"  # how titles show it
UNDECODABLE_LISTED = "caf\\xE9.chn"  # how the file dialog lists it: its byte written out
TWIN_PLAN = "caf?.chn"


def scenario_name_not_utf8(binary, failures):
    """Scenario "a name that is not UTF-8 chosen in File > Open": the documents folder holds the
    same channel plan as caf\\xe9.chn and as its twin caf?.chn; File > Open lists both, the first
    with its byte written out; that line is clicked and Return pressed: the window is titled
    with it; Ctrl+S rewrites that file (a new file put in its place) and leaves the twin as it was."""
    def step_open(program):
        choose_menu_item(program, "&File", "&Open...\tCtrl+O")
        found = file_dialog_offering("(*.chn)")
        dlg = program.wait("the file dialog listing both plans", lambda s: (
            lambda d: d if d and {UNDECODABLE_LISTED, TWIN_PLAN} <= {i["text"] for i in control(d, 1120)["items"]}
            else None)(found(s)))
        program.shot("real_program_names_open_dialog.png")
        line = next(i for i in control(dlg, 1120)["items"] if i["text"] == UNDECODABLE_LISTED)
        program.click(line["rect"])
        program.wait("the name field showing the line chosen", lambda s: any(
            f["text"] == UNDECODABLE_LISTED for f in (found(s) or {}).get("fields", [])))
        program.key("Return")
        program.wait("a window titled with %s" % UNDECODABLE_SHOWN, lambda s: next(
            (c for c in s["children"] if UNDECODABLE_SHOWN in c["title"]), None) and not found(s))
        program.wait("the opened plan's list with %d rows" % CHANNEL_PLAN_ROWS, plan_list(CHANNEL_PLAN_ROWS))
        program.shot("real_program_names_opened.png")
        log("  File > Open listed %r beside %r; the line chosen opened as %r"
            % (UNDECODABLE_LISTED, TWIN_PLAN, main_window(program.dump())["title"]))

    def step_save(program):
        folder = os.path.join(program.work, "plans")
        chosen, twin = os.path.join(folder, UNDECODABLE_PLAN), os.path.join(folder, TWIN_PLAN)
        before = {path: (os.stat(path).st_ino, open(path, "rb").read()) for path in (chosen, twin)}
        program.key("ctrl+s")
        deadline = time.monotonic() + GUARD
        while os.stat(chosen).st_ino == before[chosen][0]:
            if time.monotonic() > deadline:
                raise Failure("Ctrl+S did not rewrite %r" % os.fsencode(chosen))
            time.sleep(POLL)
        program.wait("the program settling after Ctrl+S", lambda s: not s["dialogs"] and s)
        if (os.stat(twin).st_ino, open(twin, "rb").read()) != before[twin]:
            raise Failure("Ctrl+S changed the twin %s" % TWIN_PLAN)
        # (The file keeps the path it was saved under: its length follows the name.)
        written = open(chosen, "rb").read()
        if len(written) < len(before[chosen][1]) // 2:
            raise Failure("%r holds only %d bytes" % (os.fsencode(chosen), len(written)))
        names = sorted(os.fsencode(n) for n in os.listdir(folder))
        log("  Ctrl+S replaced %r (%d bytes, %d before); %r untouched; the folder holds %r"
            % (os.fsencode(chosen), len(written), len(before[chosen][1]), TWIN_PLAN, names))

    run_scenario(binary, failures, lambda program, state: (
        ("File > Open %s" % UNDECODABLE_SHOWN, lambda: step_open(program)),
        ("Ctrl+S", lambda: step_save(program)),
        ("File > Exit", lambda: step_exit(program, program.dump()))),
        documents="plans", documents_files=((CHANNEL_PLAN, UNDECODABLE_PLAN), (CHANNEL_PLAN, TWIN_PLAN)),
        prefix="name not UTF-8, ")


def scenario_pipe_as_document(binary, failures):
    """Scenario "a pipe named as a document": a FIFO named pipe.chn given on the command line: one
    message names it as not a file, at once, and after OK the main window shows as without a file;
    the same pipe typed into File > Open: one message naming it, no window, and the program goes
    on (nobody ever writes into the pipe)."""
    folder = tempfile.mkdtemp(prefix="kavlo-pipe-")
    pipe = os.path.join(folder, "pipe.chn")
    os.mkfifo(pipe)

    def said(box):
        if "pipe.chn" not in box["text"] or "Not a file" not in box["text"]:
            raise Failure("the message says %r" % box["text"])
        if [b["text"].replace("&", "") for b in box["buttons"]] != ["OK"]:
            raise Failure("the message asks something: %r" % box["buttons"])

    def told(program):
        box = program.wait("the message about the pipe", message_box)
        program.shot("real_program_pipe_command_line.png")
        said(box)
        program.click(box["buttons"][0]["rect"])
        log("  command line: %r" % box["text"])

    def alone(program, what):
        state = program.wait("the main window without a message", lambda s: main_window(s) and not message_box(s) and s)
        if state["children"]:
            raise Failure("%s: a document window is open: %r" % (what, [c["title"] for c in state["children"]]))

    def step_open(program):
        choose_menu_item(program, "&File", "&Open...\tCtrl+O")
        type_into_file_dialog(program, file_dialog_offering("(*.chn)"), pipe)
        box = program.wait("the message about the pipe", message_box)
        program.shot("real_program_pipe_file_open.png")
        said(box)
        program.click(box["buttons"][0]["rect"])
        alone(program, "File > Open")
        log("  File > Open: %r, then the main window alone" % box["text"])

    try:
        run_scenario(binary, failures, lambda program, state: (
            ("the main window as without a file", lambda: alone(program, "command line")),
            ("File > Open of the pipe", lambda: step_open(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            args=[pipe], prefix="pipe as a document, ", before_main=told)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def scenario_installed_program(binary, failures):
    """Scenario "the program installed under a prefix of its own": the build installed with
    cmake --install --prefix into a temporary folder; the installed program's --help names that
    prefix's data, and Instrument > Import from Database, with no satellite data of the user's,
    lists the satellites of the Sat_data installed with it in dialog 264."""
    build = os.path.dirname(binary)
    prefix = tempfile.mkdtemp(prefix="kavlo-prefix-")
    try:
        cmake = shutil.which("cmake") or "cmake"
        subprocess.run([cmake, "--install", build, "--prefix", prefix, "--component", "Unspecified"], check=True,
                       stdout=subprocess.DEVNULL, timeout=600)
        installed = os.path.join(prefix, "bin", "kavlo")
        helped = subprocess.run([installed, "--help"], capture_output=True, text=True, timeout=GUARD).stdout
        data = os.path.join(prefix, "share", "kavlo", "Sat_data")
        if "(found: %s)" % data not in helped:
            failures.append("installed program: --help does not name %s:\n%s" % (data, helped))

        def installed_satellites(program):
            listing = os.path.join(program.work, "transponders.txt")
            with open(listing, "wb") as f:
                f.write(cp1252_lines(TRANSPONDERS_KEPT))
            workbook = os.path.join(program.work, "plans.xlsx")
            write_plan_workbook(workbook)
            choose_text_database(program, listing, workbook)
            dlg = program.wait("dialog 264", generation_dialog)
            program.shot("real_program_installed_dialog264.png")
            satellites = item_texts(control(dlg, GEN_SATELLITE_LIST))
            if satellites != ["ASTRA 19.2E", "HOTBIRD 13E"]:
                raise Failure("dialog 264 lists the satellites %r" % satellites)
            log("  dialog 264 lists %r from %s" % (satellites, data))
            program.key("Escape")
            # The workbook's rows the meters cannot take are counted as the import ends.
            answer_message(program, "the closing count of the import log", "Rows left out", "OK")
            program.wait("dialog 264 closing", lambda s: not generation_dialog(s) and s)

        run_scenario(installed, failures, lambda program, state: (
            ("Import from Database with the installed Sat_data", lambda: installed_satellites(program)),
            ("File > Exit", lambda: step_exit(program, program.dump()))), prefix="installed program, ")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


# ---- reports that keep the user's work; a TV plan typed in a spreadsheet program ----
ICT_EXIT = 1227
OLD_ICT_XML = b"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<OLD>an earlier report</OLD>\r\n"
OLD_ICT_PDF = b"%PDF-1.3\n% an earlier form\n"
NOTHING_SAVED = "\nNothing was saved: any file already there is as it was."


def make_folder(path):
    os.mkdir(path)


def make_read_only_file(path):
    with open(path, "wb") as f:
        f.write(OLD_ICT_PDF)
    os.chmod(path, 0o444)


# What stands where the new form would go, and the reason the message gives for it (%s: its path).
ICT_PAIR_OBSTACLES = (("a folder named rep.pdf", make_folder, "rep_pdf_folder",
                       "Not a file (a folder, a pipe or a device): %s."),
                      ("a read-only rep.pdf", make_read_only_file, "rep_pdf_read_only",
                       "Access denied: %s. (Permission denied)"))


def empty_folder(folder):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            os.rmdir(path)
        else:
            os.unlink(path)


def folder_bytes(folder):
    """Every name in the folder with its bytes (None for a folder), to see that nothing changed."""
    held = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            held[name] = None
        else:
            with open(path, "rb") as f:
                held[name] = f.read()
    return held


def ict_terrestrial_step(state):
    dlg = dialog(state, ICT_TITLE)
    return dlg if dlg and control(dlg, ICT_STEP_TITLE)["text"] == "First Step: TERRESTRIAL" else None


def step_ict_pair_refused(program, folder, what, make, picture, reason):
    """An old rep.xml, and what, in the folder: Next, "rep" typed, the dialog's question whether to
    replace rep.xml answered Yes; one message names the form's path and the reason and says that
    nothing was saved; the folder holds exactly what it held; dialog 241 stays on its step."""
    xml, pdf = os.path.join(folder, "rep.xml"), os.path.join(folder, "rep.pdf")
    empty_folder(folder)
    with open(xml, "wb") as f:
        f.write(OLD_ICT_XML)
    make(pdf)
    before = folder_bytes(folder)
    program.click(control(program.wait("dialog 241's terrestrial step", ict_terrestrial_step), ICT_NEXT)["rect"])
    asked = type_into_file_dialog(program, file_dialog_offering("Xml Files (*.xml)"), os.path.join(folder, "rep"),
                                  replace=True)
    if asked != xml + " already exists.\nDo you want to replace it?":
        raise Failure("the save dialog asked %r" % asked)
    expected = reason % pdf + NOTHING_SAVED
    box = program.wait("the message after the save", message_box)
    if box["text"] != expected:
        raise Failure("the message says %r, not %r" % (box["text"], expected))
    answer_message(program, "the message that nothing was saved", expected, "OK", picture=picture)
    state = program.wait("dialog 241 back on its terrestrial step",
                         lambda s: ict_terrestrial_step(s) and not message_box(s) and s)
    if len(state["dialogs"]) != 1:
        raise Failure("after the message: %r" % [d["title"] for d in state["dialogs"]])
    after = folder_bytes(folder)
    if after != before:
        raise Failure("the folder held %r, now %r" % (sorted(before), {k: v and v[:60] for k, v in after.items()}))
    log("  %s: one message %r; rep.xml the old %d bytes, the folder as it was" % (what, box["text"], len(OLD_ICT_XML)))


def step_ict_pair_replaced(program, folder):
    """With a writable old pair: Next, "rep", Yes: both files replaced (xmllint, qpdf), nothing
    beside them; the satellite step follows and Exit closes the dialog."""
    empty_folder(folder)
    for name, data in (("rep.xml", OLD_ICT_XML), ("rep.pdf", OLD_ICT_PDF)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    program.click(control(program.wait("dialog 241's terrestrial step", ict_terrestrial_step), ICT_NEXT)["rect"])
    type_into_file_dialog(program, file_dialog_offering("Xml Files (*.xml)"), os.path.join(folder, "rep"),
                          replace=True)
    answer_message(program, "the report's message", "xml and pdf files generated correctly!", "OK")
    dlg = program.wait("the satellite step", lambda s: next(
        (d for d in [dialog(no_message(s, "after the save"), ICT_TITLE)]
         if d and control(d, ICT_STEP_TITLE)["text"] == "Second Step: SATELLITE"), None))
    check_ict_xml(os.path.join(folder, "rep.xml"), "CAPTACION_Y_DISTRIBUCION_TERRENAL",
                  {"count(//SENALRFD)": "1", "normalize-space(//SENALRFD/CANAL)": "E40"})
    check_pdf(os.path.join(folder, "rep.pdf"))
    if sorted(os.listdir(folder)) != ["rep.pdf", "rep.xml"]:
        raise Failure("the folder holds %r" % sorted(os.listdir(folder)))
    program.click(control(dlg, ICT_EXIT)["rect"])
    program.wait("dialog 241 closing", lambda s: not dialog(no_message(s, "after Exit"), ICT_TITLE) and s)


def scenario_ict_pair_kept(binary, simulator, failures):
    """Scenario "an ICT report pair whose old form cannot be replaced": model 37 holding two logger
    groups; for an old rep.pdf that is a folder, then a read-only file, the save of rep.xml (the
    save dialog's question answered Yes by its key) ends in one message naming the form and the
    reason, saying nothing was saved, with the old rep.xml kept byte for byte; with a writable old
    pair both files are replaced."""
    folder = tempfile.mkdtemp(prefix="kavlo-ict-pair-")

    def steps(program, meter):
        yield "connect", lambda: step_connect_bridge_meter(program)
        yield "I.C.T. Reports", lambda: open_ict_terrestrial(program, pictures=False)
        for what, make, picture, reason in ICT_PAIR_OBSTACLES:
            yield ("Next beside %s" % what,
                   lambda what=what, make=make, picture=picture, reason=reason: step_ict_pair_refused(
                       program, folder, what, make, "real_program_%s.png" % picture, reason))
        yield "Next beside a writable pair", lambda: step_ict_pair_replaced(program, folder)
        yield "File > Exit", lambda: step_exit(program, program.dump())
    try:
        on_simulated_meter(binary, failures, simulator, "ICT report pair", LF_MODEL, steps, options=("loggers",),
                           bridge=LF_BRIDGE)
    finally:
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if not os.path.isdir(path):
                os.chmod(path, 0o644)
        shutil.rmtree(folder, ignore_errors=True)


# Notes as a technician types them: letters of Windows-1252, the euro sign, markup and a letter
# outside Windows-1252 (the workbook holds UTF-8).
ZEL_KEPT_NOTE = "Se\u00f1al \u00e9 \u20ac & <\u0416>"
ZEL_KEPT_DATE = "16-12-2026"
ZEL_NOTES = "ZEL Report Notes"


def zel_notes_ok(program, typed):
    """The notes dialog shows the notes typed before (or types them when typed); OK."""
    dlg = program.wait("the notes (dialog 252)", lambda s: dialog(no_message(s, "before the notes"), ZEL_NOTES))
    if typed:
        type_into_field(program, ZEL_NOTES, ZEL_NOTE_EDITS[0], ZEL_KEPT_NOTE)
        type_into_field(program, ZEL_NOTES, ZEL_NOTE_EDITS[-1], ZEL_KEPT_DATE)
        dlg = dialog(program.dump(), ZEL_NOTES)
    shown = (control(dlg, ZEL_NOTE_EDITS[0])["text"], control(dlg, ZEL_NOTE_EDITS[-1])["text"])
    if shown != (ZEL_KEPT_NOTE, ZEL_KEPT_DATE):
        raise Failure("the notes show %r" % (shown,))
    ok = next(b for b in dlg["buttons"] if b["text"].replace("&", "") == "OK")
    program.click(ok["rect"])


def cancel_file_dialog(program, found):
    """Escape in the file dialog once its name field has the keyboard, again while a completer's
    popup took the key, until the dialog is gone."""
    for _ in range(3):
        dlg = program.wait("the file dialog", found)
        field = next((f for f in dlg["fields"] if f["visible"] and f["enabled"]), None)
        if field and not field["focus"]:
            program.click(field["rect"])
            program.wait("the file dialog's name field taking the keyboard", lambda s: not found(s) or next(
                (f for f in found(s)["fields"] if f["visible"] and f["enabled"] and f["focus"]), None))
        program.key("Escape")
        try:
            program.wait("the file dialog closing on Escape", lambda s: not found(s) and s, guard=FILE_DIALOG_SETTLE)
            return
        except Failure:
            pass
    raise Failure("the file dialog did not close on Escape")


def zel_dialog_stays(program, what):
    state = program.wait("the ZEL dialog alone after %s" % what, lambda s: dialog(
        no_message(s, "after %s" % what), ZEL_TITLE) and len(s["dialogs"]) == 1 and s)
    if not control(dialog(state, ZEL_TITLE), ZEL_SAT_BANNER)["visible"]:
        raise Failure("after %s the ZEL dialog left its satellite step" % what)


def step_zel_notes_kept(program, read_only, folder):
    """The notes typed, OK, Cancel in the save dialog: the ZEL dialog stays; Next shows the notes
    as typed, OK, a name in a read-only folder: one message names the path and the reason, the
    dialog stays; Next, the notes again, OK, a name elsewhere: the workbook is saved and openpyxl
    reads the notes in it as typed."""
    zel_to_notes(program, pictures=False)
    zel_notes_ok(program, typed=True)
    cancel_file_dialog(program, file_dialog_offering("Excel Files (*.xlsx)"))
    zel_dialog_stays(program, "Cancel in the save dialog")
    log("  Cancel in the save dialog: the ZEL dialog stays")

    program.click(control(dialog(program.dump(), ZEL_TITLE), ZEL_NEXT)["rect"])
    zel_notes_ok(program, typed=False)
    refused = os.path.join(read_only, "zel")
    type_into_file_dialog(program, file_dialog_offering("Excel Files (*.xlsx)"), refused)
    expected = "Error during Zel Report creation\nAccess denied: %s.xlsx. (Read-only file system)" % refused
    box = program.wait("the message after the save", message_box)
    if box["text"] != expected:
        raise Failure("the message says %r, not %r" % (box["text"], expected))
    answer_message(program, "the ZEL report's failure", expected, "OK", picture="real_program_zel_read_only.png")
    zel_dialog_stays(program, "the failed save")
    if os.listdir(read_only):
        raise Failure("the read-only folder holds %r" % os.listdir(read_only))
    log("  a read-only folder: one message %r; the ZEL dialog stays" % expected)

    program.click(control(dialog(program.dump(), ZEL_TITLE), ZEL_NEXT)["rect"])
    program.wait("the notes (dialog 252)", lambda s: dialog(s, ZEL_NOTES))
    program.shot("real_program_zel_notes_kept.png")
    zel_notes_ok(program, typed=False)
    type_into_file_dialog(program, file_dialog_offering("Excel Files (*.xlsx)"), os.path.join(folder, "zel"))
    answer_message(program, "the ZEL report's message", "Zel Report created with success", "OK")
    program.wait("dialog 251 closing", lambda s: not dialog(s, ZEL_TITLE) and s)
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    seen = subprocess.run([python, "-c", ZEL_BOOK_CHECK, os.path.join(folder, "zel.xlsx")], capture_output=True,
                          text=True, timeout=GUARD)
    read = ast.literal_eval(seen.stdout.strip() or "None") if seen.returncode == 0 else None
    if not read or read[:2] != [ZEL_KEPT_NOTE, ZEL_KEPT_DATE]:
        raise Failure("openpyxl reads zel.xlsx as %r %r" % (seen.stdout, seen.stderr[-300:]))
    log("  saved elsewhere: openpyxl reads the notes %r" % read[:2])


def scenario_zel_notes_kept(binary, simulator, failures):
    """Scenario "ZEL notes kept through a cancelled and a failed save": model 37 holding two logger
    groups; the program runs where a folder is mounted read-only (a read-only file system refuses
    even a user whom permissions would let through)."""
    folder = tempfile.mkdtemp(prefix="kavlo-zel-")
    read_only = os.path.join(folder, "read-only")
    os.mkdir(read_only)
    try:
        with simulated_meter(simulator, "loggers", model=LF_MODEL, bridge=LF_BRIDGE) as meter:
            if not meter:
                return
            *command, script, tty_class = meter.command_prefix
            script = script.replace(" && exec", ' && mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"'
                                                ' && shift && exec')
            run_scenario(binary, failures, lambda program, state: (
                ("connect", lambda: step_connect_bridge_meter(program)),
                ("ZEL Reports", lambda: step_zel_notes_kept(program, read_only, folder)),
                ("File > Exit", lambda: step_exit(program, program.dump()))),
                prefix="ZEL notes kept, ", command_prefix=command + [script, tty_class, read_only],
                profile=meter.profile)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


OFFICE_FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "exchange", "testdata",
                               "office")
TV_PLAN_LOG = ['Sheet "CCIR", row 11, cell B: "" is not a frequency; the channel is left out.',
               'Sheet "CCIR", row 12, cell E: "" is not a bandwidth of 6, 7 or 8 MHz; the channel is left out.']


def step_tv_plan_generated(program, workbook, saved):
    """Instrument > Import from Database, the LibreOffice workbook typed into the open dialog;
    dialog 264 lists its TV plan CCIR; ZV32Y chosen, CCIR ticked, Export to Mem File, the memory
    file named: one message counts the two rows left out and names the log, which says why."""
    home = os.path.join(program.work, "home")
    choose_menu_item(program, "&Instrument", "&Import from Database")
    type_into_file_dialog(program, file_dialog_offering("CSV Database (*.txt)"), workbook)
    dlg = program.wait("dialog 264", lambda s: generation_dialog(no_message(s, "before dialog 264")))
    if item_texts(control(dlg, GEN_TV_LIST)) != ["CCIR"] or item_texts(control(dlg, GEN_MANUAL_LIST)):
        raise Failure("dialog 264 lists TV plans %r, manual plans %r" % (
            item_texts(control(dlg, GEN_TV_LIST)), item_texts(control(dlg, GEN_MANUAL_LIST))))
    choose_generation_model(program)
    tick_list_item(program, GEN_TV_LIST, 0)
    ok = program.wait("Export to Mem File enabled", lambda s: generation_dialog(s) and control(
        generation_dialog(s), GEN_OK)["enabled"] and control(generation_dialog(s), GEN_OK))
    program.click(ok["rect"])
    type_into_file_dialog(program, file_dialog_offering("(*.mem)"), saved)
    log_path = os.path.join(home, "db_log.txt")
    expected = ("Rows left out or read with a default: 2. Sheets left out: 0. The import log \"%s\" lists each of"
                " them." % log_path)
    box = program.wait("the closing message", message_box)
    if box["text"] != expected:
        raise Failure("the closing message says %r, not %r" % (box["text"], expected))
    answer_message(program, "the closing message", expected, "OK")
    written = wait_for_written(program, saved)
    with open(log_path, "rb") as f:
        logged = f.read()
    if logged != log_lines(TV_PLAN_LOG):
        raise Failure("db_log.txt holds %r" % logged)
    log("  %s: %d bytes; db_log.txt: %r" % (os.path.basename(saved), len(written), TV_PLAN_LOG))


def step_tv_plan_window(program, saved, picture):
    """File > Open Mem of the generated file; the folder holding CCIR chosen in the tree, CCIR
    opened by a double click: its window lists five channels, and File > Export writes them with
    each channel's carrier and bandwidth as typed."""
    choose_menu_item(program, "&File", "&Open Mem")
    type_into_file_dialog(program, file_dialog_offering("Mem Files (*.mem)"), saved)
    tree, listed = program.wait("the memory window", memory_views)
    folders = texts(listed)
    for folder in folders:
        program.click(row_named(program.wait("the memory window", memory_views)[0], folder)["rect"])
        try:
            _, listed = program.wait("the folder %r listed" % folder, lambda s: memory_views(s) and row_named(
                memory_views(s)[0], folder)["selected"] and texts(memory_views(s)[1]) != folders and memory_views(s))
        except Failure:
            continue
        if "CCIR" in texts(listed):
            break
    else:
        raise Failure("no folder of %r lists CCIR" % folders)
    double_click_row(program, listed, "CCIR")
    view = program.wait("CCIR's window with its 5 rows", lambda s: next((v for v in s["views"] if v["rows"] == 5), None))
    program.shot(picture)
    # What the window lists, as its File > Export writes it in text.
    x, y, w, h = view["rect"]
    program.xdo("mousemove", str(x + min(40, w // 2)), str(y + 6), "click", "1")
    choose_menu_item(program, "&File", "&Export")
    choose_file_type(program, file_dialog, "Text Files (*.txt)")
    target = os.path.join(os.path.dirname(saved), "CCIR")
    type_into_file_dialog(program, file_dialog, target)
    data = wait_for_written(program, target + ".txt")
    import csv
    import io
    grid = [[c.strip() for c in row] for row in csv.reader(io.StringIO(data.decode("cp1252"), newline=""),
                                                            dialect="excel-tab")]
    if grid != TV_PLAN_GRID:
        raise Failure("CCIR's window lists %r, not %r" % (grid, TV_PLAN_GRID))
    log("  CCIR's window, exported as text: %r" % grid[-5:])
    # The same window exported as a workbook: its sheet bears the plan's name.
    choose_menu_item(program, "&File", "&Export")
    choose_file_type(program, file_dialog, "Excel Files (*.xlsx)")
    book = os.path.join(os.path.dirname(saved), "CCIR_exported.xlsx")
    type_into_file_dialog(program, file_dialog, book)
    wait_for_written(program, book)
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    seen = subprocess.run([python, "-c", "import sys, openpyxl; print(openpyxl.load_workbook(sys.argv[1]).sheetnames)",
                           book], capture_output=True, text=True, timeout=GUARD)
    if seen.stdout.strip() != "['CCIR', 'Sheet2', 'Sheet3']":
        raise Failure("openpyxl reads the sheets of the exported workbook as %r %r" % (seen.stdout, seen.stderr[-300:]))
    log("  exported as a workbook: openpyxl reads the sheets %s" % seen.stdout.strip())


def step_exported_plan_listed(program, book):
    """Instrument > Import from Database of the workbook File > Export wrote: dialog 264 lists
    its TV plan under the plan's name, with no message before it (the two empty sheets beside it
    are no plans left out); Cancel."""
    choose_menu_item(program, "&Instrument", "&Import from Database")
    type_into_file_dialog(program, file_dialog_offering("CSV Database (*.txt)"), book)
    dlg = program.wait("dialog 264", lambda s: generation_dialog(no_message(s, "before dialog 264")))
    listed = item_texts(control(dlg, GEN_TV_LIST)), item_texts(control(dlg, GEN_MANUAL_LIST))
    if listed != (["CCIR"], []):
        raise Failure("dialog 264 lists TV plans %r, manual plans %r" % listed)
    program.key("Escape")
    program.wait("dialog 264 closing with no message", lambda s: not generation_dialog(no_message(
        s, "after dialog 264")) and s)
    log("  dialog 264 lists the exported plan as %r" % listed[0])


def scenario_tv_plan_typed_in_a_spreadsheet(binary, failures):
    """Scenario "a TV plan typed in a spreadsheet program": CCIR written by LibreOffice (carriers
    and widths stored as numbers, one width "8 MHz", E26 without a frequency, E27 without a width)
    imported for a ZV32Y, from its .xlsx and from its .xls; the plan window shows E21-E25 with
    their typed carriers (5.500, 6.000 MHz) and widths; the log names E26's and E27's cells."""
    for kind in ("xlsx", "xls"):
        folder = tempfile.mkdtemp(prefix="kavlo-tv-plan-")
        saved = os.path.join(folder, "generated.mem")
        book = "tv_plan." + kind
        try:
            run_scenario(binary, failures, lambda program, state: (
                ("Import from Database", lambda: step_tv_plan_generated(program, os.path.join(program.work, book),
                                                                        saved)),
                ("the plan window", lambda: step_tv_plan_window(program, saved,
                                                                "real_program_tv_plan_window_%s.png" % kind)),
                ("File > Exit", lambda: step_exit_answering_no(program, "the plan window open"))),
                files=[os.path.join(OFFICE_FIXTURES, book)], prefix="TV plan typed in a spreadsheet (%s), " % kind)
            exported = os.path.join(folder, "CCIR_exported.xlsx")
            if kind == "xlsx" and os.path.exists(exported):
                run_scenario(binary, failures, lambda program, state: (
                    ("Import from Database", lambda: step_exported_plan_listed(program, exported)),
                    ("File > Exit", lambda: step_exit(program, program.dump()))),
                    prefix="the exported TV plan imported, ")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


LONG_PLANS_MODEL = "ZV38"   # model 37: the dialog offers it, and its simulator takes a memory write
QUOTED_LIST = os.path.join(OFFICE_FIXTURES, "quoted_list.txt")


def step_long_plans_generated(program, saved):
    """Instrument > Import from Database with LibreOffice's quoted transponder list and the
    long_plans workbook; ZV38 chosen, TV210, Manual230 and ASTRA 19.2E ticked, Export to Mem File:
    the closing message counts the rows beyond the meter's positions and db_log.txt names each."""
    home = os.path.join(program.work, "home")
    data = os.path.join(home, ".local", "share", "kavlo")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "Sat_data"), "wb") as f:
        f.write(cp1252_lines(SATELLITE_DATA))
    choose_text_database(program, os.path.join(program.work, "quoted_list.txt"),
                         os.path.join(program.work, "long_plans.xlsx"))
    dlg = program.wait("dialog 264", lambda s: generation_dialog(no_message(s, "before dialog 264")))
    lists = {name: item_texts(control(dlg, i)) for name, i in
             (("TV", GEN_TV_LIST), ("manual", GEN_MANUAL_LIST), ("satellites", GEN_SATELLITE_LIST))}
    log("  dialog 264 lists %r" % lists)
    if lists != {"TV": ["TV210"], "manual": ["Manual230"], "satellites": ["ASTRA 19.2E", "HOTBIRD 13E"]}:
        raise Failure("dialog 264 lists %r" % lists)
    choose_generation_model(program, LONG_PLANS_MODEL)
    for list_id in (GEN_TV_LIST, GEN_MANUAL_LIST, GEN_SATELLITE_LIST):
        tick_list_item(program, list_id, 0)
    ok = program.wait("Export to Mem File enabled", lambda s: generation_dialog(s) and control(
        generation_dialog(s), GEN_OK)["enabled"] and control(generation_dialog(s), GEN_OK))
    program.click(ok["rect"])
    # Without a meter the ZV38's OEM file and its reference are asked for; Cancel takes the
    # meter's defaults for both.
    oem, memory = file_dialog_offering("Txt Files (*.txt)"), file_dialog_offering("(*.mem)")
    for _ in range(3):
        shown = program.wait("an OEM file or the memory file asked for",
                             lambda s: (oem(no_message(s, "before the memory file")) and "oem") or (memory(s) and "mem"))
        if shown == "mem":
            break
        named = [f.get("text") for f in oem(program.dump())["fields"]]
        program.key("Escape")
        program.wait("the OEM file dialog %r closing" % named,
                     lambda s: not (oem(s) and [f.get("text") for f in oem(s)["fields"]] == named) and s)
        log("  the file dialog proposing %r cancelled" % named)
    type_into_file_dialog(program, memory, saved)
    box = program.wait("the closing message", message_box)
    program.shot("real_program_long_plans_message.png")
    log("  the closing message: %r" % box["text"])
    with open(os.path.join(home, "db_log.txt"), "rb") as f:
        logged = f.read().decode("utf-8").split("\r\n")
    log("  db_log.txt: %d lines, first %r, last %r" % (len(logged), logged[:3], logged[-3:]))
    expected = LONG_PLANS_MESSAGE % os.path.join(home, "db_log.txt")
    if box["text"] != expected:
        raise Failure("the closing message says %r, not %r" % (box["text"], expected))
    answer_message(program, "the closing message", expected, "OK")
    written = wait_for_written(program, saved)
    log("  %s: %d bytes" % (os.path.basename(saved), len(written)))
    if logged != long_plans_log(home):
        raise Failure("db_log.txt holds %r" % logged)


def step_long_plans_written(program, saved):
    """File > Open Mem of the generated file, a click in its list, File > Write Mem to
    Instrument; OK to the question, OK to the message after the write."""
    choose_menu_item(program, "&File", "&Open Mem")
    type_into_file_dialog(program, file_dialog_offering("Mem Files (*.mem)"), saved)
    listed = program.wait("the memory window", lambda s: memory_list(no_message(s, "after Open Mem")))
    log("  the memory window lists %r" % texts(listed))
    write_mem_from_list(program, texts(listed)[0], "OK", None, "real_program_long_plans_written.png")


def scenario_long_plans_to_simulated_meter(binary, simulator, failures):
    """Scenario "a 210-channel plan and a quoted list written to a simulated meter": the long_plans
    workbook and the quoted transponder list, both saved by LibreOffice, imported for a ZV38; the
    rows beyond the meter's positions are counted in the closing message and named in db_log.txt;
    the memory file is written into the simulated ZV38, which then holds the plans entry for entry
    as the workbook and the list give them."""
    folder = tempfile.mkdtemp(prefix="kavlo-long-plans-")
    saved = os.path.join(folder, "long.mem")
    try:
        run_scenario(binary, failures, lambda program, state: (
            ("Import from Database", lambda: step_long_plans_generated(program, saved)),
            ("File > Exit", lambda: step_exit(program, program.dump()))),
            files=[os.path.join(OFFICE_FIXTURES, "long_plans.xlsx"), QUOTED_LIST], prefix="long plans, ")
        if not os.path.exists(saved):
            return
        report = on_simulated_meter(binary, failures, simulator, "long plans written", LF_MODEL,
                                    lambda program, meter: (
            ("connect", lambda: step_connect_bridge_meter(program)),
            ("Write Mem", lambda: step_long_plans_written(program, saved)),
            ("File > Exit", lambda: step_exit(program, program.dump()))), bridge=LF_BRIDGE)
        if report is None:
            return
        errors = report.get("error", [])
        items = meter_items(report)
        log("  the meter holds %r" % {k: len(v) for k, v in sorted(items.items())})
        problems = ["the meter found: " + e for e in errors] + check_long_plans_on_meter(items)
        if problems:
            failures.append("long plans written: " + "; ".join(problems))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# The ZV38 holds 200 channels in a TV plan and 199 programmes in a manual plan: the last 10
# channels and 31 programmes go, each named; three names are cut to the meter's 8 characters.
LONG_PLANS_MESSAGE = ("Rows left out or read with a default: 41. Sheets left out: 0. Names changed to fit the meter: 3."
                      " The import log \"%s\" lists each of them.")


def long_plans_log(home):
    satellite_data = os.path.join(home, ".local", "share", "kavlo", "Sat_data")
    lines = ['Sheet 2, "Manual230": its name is longer than the 8 characters of a plan name on the meter; the meter'
             ' shows "Manual23".']
    lines += ['Line %d of the satellite data "%s", "%s": its name is longer than the 8 characters of a plan name'
              ' on the meter; the meter shows "%s".' % (n, satellite_data, name, name[:8])
              for n, name in ((1, "ASTRA 19.2E"), (2, "HOTBIRD 13E"))]
    # Channel k at 50 + 3.5 k MHz in row k + 5, programme k at 100 + 2 k MHz in row k + 7.
    lines += ['Sheet "TV210", row %d, cell B: "%g" comes after the 200 channels that a plan of this meter holds;'
              ' the row is left out.' % (k + 5, 50 + 3.5 * k) for k in range(201, 211)]
    lines += ['Sheet "Manual230", row %d, cell C: "%d" comes after the 199 programmes that a plan of this meter'
              ' holds; the row is left out.' % (k + 7, 100 + 2 * k) for k in range(200, 231)]
    return lines + [""]


SHEETS_READER = r"""
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], data_only=True)
print(json.dumps({sheet.title: [list(row) for row in sheet.iter_rows(values_only=True)] for sheet in book}))
"""


def workbook_rows(path):
    """Every sheet's rows as openpyxl reads the workbook: {title: [[value, ...], ...]}."""
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    read = subprocess.run([python, "-c", SHEETS_READER, path], capture_output=True, text=True, timeout=GUARD)
    if read.returncode != 0:
        raise Failure("openpyxl could not read %s: %s" % (path, read.stderr[-300:]))
    return json.loads(read.stdout)


def cell_text(value):
    """A cell's text as the spreadsheet shows it: 1 for the number 1.0."""
    return "%d" % value if isinstance(value, float) and value.is_integer() else str(value)


def first_difference(held, expected):
    if len(held) != len(expected):
        return "%d entries, not %d" % (len(held), len(expected))
    return "entry %d is %r, not %r" % next((i, h, e) for i, (h, e) in enumerate(zip(held, expected)) if h != e)


def check_long_plans_on_meter(items):
    """The ZV38's plan files against the workbook and the list, entry for entry: the TV plan (a
    40-byte head, the count at byte 33, 3-byte names for its 200 places, a layout byte each, then
    10 bytes a channel: start and end in Hz, big-endian, the sound carrier's index << 4 | the
    bandwidth) and the 32-byte programmes of the manual plan and the satellite (mode, label,
    frequency in 100 Hz, symbol rate or width, LNB supply, DiSEqC, oscillator, name)."""
    problems = []
    sheets = workbook_rows(os.path.join(OFFICE_FIXTURES, "long_plans.xlsx"))
    channels = [r for r in sheets["TV210"][5:] if r and r[0] is not None]
    programmes = [r for r in sheets["Manual230"][7:] if r and r[0] is not None]
    tv, manual = items.get((1, 0), b""), items.get((2, 0), b"")
    if len(tv) < 840 + 2000 or tv[4:9] != b"TV210" or tv[33] != 200:
        return ["the meter's TV plan is %r" % tv[:40]]
    held = []
    for i in range(tv[33]):
        start, end = struct.unpack_from(">II", tv, 840 + 10 * i)
        held.append((tv[40 + 3 * i:43 + 3 * i].rstrip(b"\0").decode("cp1252"), start, end, tv[848 + 10 * i]))
    # 5.500 MHz is the first sound carrier (index 1).
    typed = [(cell_text(r[0]), round(r[1] * 1e6), round(r[3] * 1e6), (0x10 if r[2] == 5.5 else None, int(r[4])))
             for r in channels[:200]]
    held = [(name, start, end, (both & 0xF0, both & 0x0F)) for name, start, end, both in held]
    if held != typed:
        problems.append("the TV plan differs from the workbook: %s" % first_difference(held, typed))
    else:
        log("  the meter's TV210: %d channels, %r ... %r, as the workbook's rows 6-205" % (len(held), held[0],
                                                                                          held[-1]))

    def programmes_of(plan):
        return [(r[18:26].rstrip(b"\0").decode("cp1252"), struct.unpack_from("<I", r, 8)[0],
                 struct.unpack_from("<H", r, 12)[0], r[14], struct.unpack_from("<H", r, 16)[0])
                for r in (plan[40 + 32 * i:72 + 32 * i] for i in range(plan[33]))]
    if len(manual) < 40 or manual[4:12] != b"Manual23" or manual[33] != 199 or len(manual) != 40 + 32 * 199:
        return problems + ["the meter's manual plan is %r, %d bytes" % (manual[:40], len(manual))]
    # The width of 8 MHz is the manual plan's code 2; "OFF" is an unpowered LNB (0).
    taken = [(r[8], round(r[2] * 10000), 2, 0, 0) for r in programmes[:199]]
    held = programmes_of(manual)
    if held != taken:
        problems.append("the manual plan differs from the workbook: %s" % first_difference(held, taken))
    else:
        log("  the meter's Manual23: %d programmes, %r ... %r, as the workbook's rows 8-206" % (len(held), held[0],
                                                                                                held[-1]))
    # The quoted list as Python's CSV reader reads it: the 19.2°E transponders, named TP and
    # their number (a number that is none names the programme itself), V the 13 V supply, H 18 V.
    import csv
    with open(QUOTED_LIST, encoding="cp1252", newline="") as f:
        astra = [r for r in csv.reader(f) if r[1] == "19.2°E"]
    listed = [("TP" + r[2] if r[2].isdigit() else r[2], (int(r[3]) - 9750) * 10000, int(r[7]),
               {"V": 0x20, "H": 0x60}[r[4]], 9750) for r in astra]
    satellite = items.get((2, 25), b"")
    held = programmes_of(satellite) if len(satellite) > 40 and satellite[4:12] == b"ASTRA 19" else None
    if held != listed:
        problems.append("the meter's ASTRA 19 holds %r, not %r" % (held, listed))
    else:
        log("  the meter's ASTRA 19: %r, as the quoted list's lines %r" % (held, [r[0] for r in astra]))
    return problems


# CCIR's window as File > Export writes it: the plan's properties, then a row for each channel
# kept, with the carriers and widths as the technician typed them.
TV_PLAN_GRID = [["NAME: CCIR"], ["AUDIO 2: 5.740 MHz"], ["STANDARD: PAL"], [],
                ["", "CHANNEL", "ANALOG - Picture Carrier (MHz)", "Audio - Inter Carrier (MHz)",
                 "DIGITAL - Center Channel (MHz)", "Ch. Bandwidth [MHz]", ""],
                ["", "E21", "471.250", "5.500", "478.000", "8", ""],
                ["", "E22", "479.250", "5.500", "486.000", "8", ""],
                ["", "E23", "487.250", "5.500", "494.000", "8", ""],
                ["", "E24", "495.250", "6.000", "502.000", "7", ""],
                ["", "E25", "503.250", "5.500", "510.000", "8", ""]]


def scenario_start_up_options(binary, failures):
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}

    def run(args, env):
        try:
            return subprocess.run([binary] + args, env=env, capture_output=True, text=True, timeout=GUARD)
        except subprocess.TimeoutExpired:
            failures.append("kavlo %s hangs" % " ".join(args))
            return None

    cases = (
        (["--help"], base, 0, "Usage: kavlo", "stdout"),
        (["--version"], base, 0, "KAVLO ", "stdout"),
        ([], base, None, "no display", "stderr"),
        ([], dict(base, DISPLAY=":4093"), None, "cannot open the display", "stderr"),
    )
    for args, env, status, text, stream in cases:
        name = "kavlo %s%s" % (" ".join(args) or "", " with DISPLAY=" + env["DISPLAY"] if "DISPLAY" in env else "")
        result = run(args, env)
        if result is None:
            continue
        shown = result.stdout if stream == "stdout" else result.stderr
        good_status = result.returncode == status if status is not None else result.returncode > 0
        if not good_status or text not in shown:
            failures.append("%s: status %d, %s %r" % (name, result.returncode, stream, shown[:300]))
        else:
            said = next(line for line in shown.splitlines() if text in line)
            log("  %-40s status %d, says %r" % (name, result.returncode, said[:100]))
    # An answer that could not be written (a full disk) is not an answer given.
    with open("/dev/full", "w") as full:
        try:
            result = subprocess.run([binary, "--version"], env=base, stdout=full, stderr=subprocess.DEVNULL,
                                    timeout=GUARD)
        except subprocess.TimeoutExpired:
            failures.append("kavlo --version > /dev/full hangs")
        else:
            if result.returncode == 0:
                failures.append("kavlo --version > /dev/full: status 0, though nothing could be written")
            else:
                log("  %-40s status %d" % ("kavlo --version > /dev/full", result.returncode))


# Seconds the longest scenarios took, measured with all shares side by side on two processors;
# the others take 10 to 30 s. Only the shares' balance depends on them.
SCENARIO_SECONDS = {
    "a ZK4J's line dropped at the NID": 182,
    "Upgrade Firmware into a simulated ZK9 in boot mode": 179,
    "Upgrade Firmware into a simulated ZK4J in boot mode": 156,
    "a ZK4J's external end unanswered": 144,
    "a length-framed meter pulled out during its upgrade": 91,
    "a cable meter with a display": 84,
    "Upgrade Firmware of a length-framed meter": 83,
    "a cable meter whose modem never finds its downstream": 71,
    "Upgrade Firmware of a cable meter and its modem": 63,
    "one message for a frequency out of range in dialogs 162 and 181, then Write Mem into a ZK9K": 57,
    "a ZK9K's TV table written into a meter that undoes it": 57,
    "more than nine windows": 55,
    "the logger reports from the Instrument menu": 52,
    "Close of a plan window saved as a file": 49,
    "DownLoad with a plan window open, a name limit, dialog 182": 43,
    "Write Mem into a simulated cable meter": 43,
    "Write Mem with a plan window open": 43,
    "Write Mem after both plans were deleted": 42,
    "Get Screen from a simulated meter": 42,
    "Write Mem into a ZK9K whose TV table writes disturb each other": 41,
    "a spectrum exported as text and as a workbook": 40,
}
OTHER_SCENARIO_SECONDS = 16


def dealt_share(scenarios, share, shares):
    """The scenarios of share `share` of `shares`, in their listed order: the longest first, each
    is dealt to the share with the least time so far (ties to the lowest share), so that the
    shares end close together and no two long upgrades wait on each other in one share."""
    unknown = set(SCENARIO_SECONDS) - {title for title, run in scenarios}
    if unknown:
        raise ValueError("SCENARIO_SECONDS names no scenario: %s" % ", ".join(sorted(unknown)))
    seconds = [SCENARIO_SECONDS.get(title, OTHER_SCENARIO_SECONDS) for title, run in scenarios]
    loads = [0] * shares
    owner = {}
    for i in sorted(range(len(scenarios)), key=lambda i: (-seconds[i], i)):
        owner[i] = min(range(shares), key=lambda k: (loads[k], k))
        loads[owner[i]] += seconds[i]
    return tuple(scenario for i, scenario in enumerate(scenarios) if owner[i] == share)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--relay"]:
        return relay_main(args[1:])
    share, shares = 0, 1
    if len(args) >= 2 and args[-2] == "--share":
        share, shares = (int(n) for n in args[-1].split("/"))
        args = args[:-2]
    if len(args) not in (1, 2) or not 0 <= share < shares:
        print(__doc__)
        return 2
    binary = os.path.abspath(args[0])
    simulator = os.path.abspath(args[1]) if len(args) == 2 else None
    failures = []
    Xvfb.start_ahead = True
    scenarios = (
        ("menus, dialogs and Exit", lambda: scenario_menus_dialogs_exit(binary, failures)),
        ("a channel plan from the command line", lambda: scenario_channel_plan(binary, failures)),
        ("a channel plan exported as text and previewed", lambda: scenario_plan_export_and_preview(binary, failures)),
        ("printing without its library", lambda: scenario_printing_without_its_library(binary, failures)),
        ("a plan saved into and opened from a documents folder named Документы",
         lambda: scenario_documents_folder_named_in_russian(binary, failures)),
        ("a new-format standard plan edited, saved and reopened",
         lambda: scenario_std_plan_new_edit(binary, failures)),
        ("a custom list edited without its meter, saved and reopened",
         lambda: scenario_custom_list_offline(binary, failures)),
        ("a custom list without a model at a fresh start",
         lambda: scenario_custom_list_without_model(binary, failures)),
        ("Get Screen from a simulated meter",
         lambda: scenario_get_screen_from_simulated_meter(binary, simulator, failures)),
        ("the file manager on a simulated meter",
         lambda: scenario_file_manager_on_simulated_meter(binary, simulator, failures)),
        ("several files deleted from a simulated meter",
         lambda: scenario_file_manager_delete(binary, simulator, failures)),
        ("a spectrum from the command line", lambda: scenario_spectrum(binary, failures)),
        ("Read Mem from a simulated meter, Save Mem As, Open Mem",
         lambda: scenario_memory_plans(binary, simulator, failures)),
        ("what the memory and plan windows show",
         lambda: scenario_memory_window_texts(binary, simulator, failures)),
        ("a spectrum exported as text and as a workbook", lambda: scenario_spectrum_export(binary, failures)),
        ("Write File cut after its erase", lambda: scenario_write_file_cut(binary, simulator, failures)),
        ("Write File into a simulated meter",
         lambda: scenario_write_file_to_simulated_meter(binary, simulator, failures)),
        ("a cable meter's OEM record and screen",
         lambda: scenario_cable_meter_oem_and_screen(binary, simulator, failures)),
        ("Write Mem into a simulated cable meter",
         lambda: scenario_write_mem_to_cable_meter(binary, simulator, failures)),
        ("Read Mem and Write Mem leave what was never shown on the meter",
         lambda: scenario_write_mem_keeps_what_was_never_shown(binary, simulator, failures)),
        ("Read Mem cut short", lambda: scenario_read_mem_cut(binary, simulator, failures)),
        ("Write Mem cut in its erase pass", lambda: scenario_write_mem_cut(binary, simulator, failures)),
        ("Read Mem from a KELVO2 gone silent", lambda: scenario_read_mem_silent(binary, simulator, failures)),
        ("DownLoad cut after its erase", lambda: scenario_download_cut(binary, simulator, failures)),
        ("Write Mem of a length-framed meter with empty plan folders",
         lambda: scenario_write_mem_empty_folders(binary, simulator, failures)),
        ("a folder's DownLoad that the meter refuses",
         lambda: scenario_download_refused_by_the_meter(binary, simulator, failures)),
        ("a GXE2 whose tables hold the byte 0x11", lambda: scenario_gxe2_bytes_11(binary, failures=failures,
                                                                                   simulator=simulator)),
        ("a length-framed meter's OEM settings", lambda: scenario_lengthframed_oem_settings(binary, failures)),
        ("a threshold file's settings", lambda: scenario_threshold_settings(binary, failures)),
        ("the XZV7's satellite list", lambda: scenario_xzv7_channel_list(binary, simulator, failures)),
        ("an XZV7's set-aside page refused", lambda: scenario_relay_xzv7_set_aside_page(binary, simulator, failures)),
        ("File > Import: a satellite list, a memory plan, two loggers", lambda: scenario_import(binary, failures)),
        ("writes onto a pipe and through links", lambda: scenario_writes_through_links_and_pipes(binary, failures)),
        ("File > Import: two .bin loggers opened, exported, left", lambda: scenario_import_bin_loggers(binary, failures)),
        ("Get Screen from a meter that sends no screen",
         lambda: scenario_get_screen_unanswered(binary, simulator, failures)),
        ("File > Import of a memory file beyond its limits",
         lambda: scenario_import_mem2_beyond_its_limits(binary, failures)),
        ("a refused symbol rate is not saved", lambda: scenario_refused_symbol_rate(binary, failures)),
        ("Write Mem with a plan window open",
         lambda: scenario_write_mem_with_open_plan_window(binary, simulator, failures)),
        ("DownLoad with a plan window open, a name limit, dialog 182",
         lambda: scenario_download_with_open_plan_window(binary, simulator, failures)),
        ("File > Export with a plan window open",
         lambda: scenario_mem2_export_with_open_plan_window(binary, simulator, failures)),
        ("Write Mem after both plans were deleted", lambda: scenario_write_mem_of_no_plans(binary, simulator, failures)),
        ("Close of a plan window saved as a file",
         lambda: scenario_close_saved_as_plan_window(binary, simulator, failures)),
        ("DownLoad with a plan window saved as a file",
         lambda: scenario_download_with_saved_as_plan_window(binary, simulator, failures)),
        ("the file manager on a length-framed meter that holds its user data",
         lambda: scenario_lengthframed_file_manager(binary, simulator, failures)),
        ("a length-framed meter's logger opened from the file bar",
         lambda: scenario_lengthframed_logger_window(binary, simulator, failures)),
        ("a meter unplugged while the file manager shows",
         lambda: scenario_meter_unplugged(binary, simulator, failures)),
        ("a ZK9K's TV table written", lambda: scenario_zk9k_tv_table_write(binary, simulator, failures, False)),
        ("a ZK9K's TV table written into a meter that undoes it",
         lambda: scenario_zk9k_tv_table_write(binary, simulator, failures, True)),
        ("the file manager on a ZK4J without a user-data file",
         lambda: scenario_zk4j_without_user_data(binary, simulator, failures)),
        ("one message for a frequency out of range in dialogs 162 and 181, then Write Mem into a ZK9K",
         lambda: scenario_zk9k_write_mem(binary, simulator, failures, False)),
        ("Write Mem into a ZK9K whose TV table writes disturb each other",
         lambda: scenario_zk9k_write_mem(binary, simulator, failures, True)),
        ("a ZK4J answering after the program stopped waiting",
         lambda: scenario_zk4j_late_answer(binary, simulator, failures)),
        ("a ZK4J's line dropped at the NID", lambda: scenario_relay_zk4j_nid_line_dropped(binary, simulator, failures)),
        ("a meter unplugged while the program is idle",
         lambda: scenario_meter_unplugged(binary, simulator, failures, refresh=False)),
        ("spectrum charts", lambda: scenario_spectrum_charts(binary, failures)),
        ("the Window menu", lambda: scenario_window_menu(binary, failures)),
        ("an instrument-link file", lambda: scenario_link_file(binary, failures)),
        ("a damaged file on the command line", lambda: scenario_damaged_file_on_command_line(binary, failures)),
        ("the program installed under a prefix of its own", lambda: scenario_installed_program(binary, failures)),
        ("more than nine windows", lambda: scenario_more_windows(binary, failures)),
        ("a meter's standard plans: properties, and a custom list edited without the meter",
         lambda: scenario_standard_plans_offline(binary, simulator, failures)),
        ("Import from Database", lambda: scenario_import_from_database(binary, failures)),
        ("a 210-channel plan and a quoted list written to a simulated meter",
         lambda: scenario_long_plans_to_simulated_meter(binary, simulator, failures)),
        ("the logger reports from the Instrument menu",
         lambda: scenario_logger_reports(binary, simulator, failures)),
        ("Upgrade Firmware into a simulated ZK4J in boot mode",
         lambda: scenario_upgrade_firmware(binary, simulator, failures)),
        ("a ZK4J's external end unanswered", lambda: scenario_relay_zk4j_external_end(binary, simulator, failures)),
        ("Upgrade Firmware of a length-framed meter",
         lambda: scenario_lengthframed_upgrade(binary, simulator, failures)),
        ("a length-framed meter pulled out during its upgrade",
         lambda: scenario_lengthframed_upgrade_pulled(binary, simulator, failures)),
        ("Upgrade Firmware of an older cable meter",
         lambda: scenario_older_cable_meter_upgrade(binary, simulator, failures)),
        ("Upgrade Firmware into a simulated GXE2 in boot mode",
         lambda: scenario_upgrade_gxe2(binary, simulator, failures)),
        ("a GXE2's write end refused", lambda: scenario_relay_gxe2_write_end(binary, simulator, failures)),
        ("a serial-branch meter upgraded", lambda: scenario_upgrade_serial_branch(binary, simulator, failures)),
        ("a serial-branch start unanswered", lambda: scenario_relay_serial_branch_start(binary, simulator, failures)),
        ("serial start lost, link window", lambda: scenario_relay_sb_start_link_window(binary, simulator, failures)),
        ("Upgrade Firmware into a simulated ZK9 in boot mode",
         lambda: scenario_upgrade_zk9(binary, simulator, failures)),
        ("Upgrade Firmware into a simulated KELVO2 in boot mode",
         lambda: scenario_upgrade_kelvo2(binary, simulator, failures)),
        ("a KELVO2's write end refused", lambda: scenario_relay_kelvo2_write_end(binary, simulator, failures)),
        ("a KELVO6 package with external-flash data refused",
         lambda: scenario_kelvo6_external_data_refused(binary, simulator, failures)),
        ("a KELVO2's verify answer copied 5 ms late, a page spoiled",
         lambda: scenario_relay_kelvo2_late_copy(binary, simulator, failures)),
        ("a KELVO2's verify answer copied 15 ms late, a page spoiled",
         lambda: scenario_relay_kelvo2_late_copy(binary, simulator, failures, late_ms=15)),
        ("a KELVO2's verify answer copied 5 ms late, no page spoiled",
         lambda: scenario_relay_kelvo2_late_copy_clean(binary, simulator, failures)),
        ("a KELVO2's answer doubled, a page spoiled",
         lambda: scenario_relay_kelvo2_doubled_ack(binary, simulator, failures)),
        ("Upgrade Firmware of a cable meter and its modem",
         lambda: scenario_upgrade_kelvo5(binary, simulator, failures)),
        ("a cable meter whose modem never finds its downstream",
         lambda: scenario_upgrade_kelvo5_without_modem(binary, simulator, failures)),
        ("a cut cable-meter package", lambda: scenario_upgrade_kelvo5_cut_package(binary, simulator, failures)),
        ("a cable meter whose modem runs the package's version",
         lambda: scenario_upgrade_kelvo5_current_modem(binary, simulator, failures)),
        ("a cable meter with a display", lambda: scenario_upgrade_display_cable_meter(binary, simulator, failures)),
        # Names and kinds of files.
        ("a name that is not UTF-8 chosen in File > Open", lambda: scenario_name_not_utf8(binary, failures)),
        ("a pipe named as a document", lambda: scenario_pipe_as_document(binary, failures)),
        ("Save As after a rename", lambda: scenario_save_as_after_rename(binary, simulator, failures)),
        ("a scale factor of 2", lambda: scenario_scale_factor_two(binary, failures)),
        ("an ICT report pair whose old form cannot be replaced",
         lambda: scenario_ict_pair_kept(binary, simulator, failures)),
        ("ZEL notes kept through a cancelled and a failed save",
         lambda: scenario_zel_notes_kept(binary, simulator, failures)),
        ("a TV plan typed in a spreadsheet program", lambda: scenario_tv_plan_typed_in_a_spreadsheet(binary, failures)),
        ("start-up options", lambda: scenario_start_up_options(binary, failures)),
    )
    scenarios = dealt_share(scenarios, share, shares)
    # KAVLO_SCENARIO=TEXT runs only the scenarios whose titles hold TEXT (a developer's re-run).
    only = os.environ.get("KAVLO_SCENARIO")
    for title, run in scenarios:
        if only and only not in title:
            continue
        log("scenario: " + title)
        started = time.monotonic()
        try:
            run()
        except Failure as failure:
            failures.append(str(failure))
        log("scenario took %.1f s: %s" % (time.monotonic() - started, title))
    for failure in failures:
        log("FAILED: " + failure)
    log("real program: %s" % ("passed" if not failures else "%d failure(s)" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
