#!/usr/bin/env python3
"""The program installed with `cmake --install BUILD --prefix DIR` finds the data installed with
it, under any prefix: kavlo --help names the folders and files this run really uses (the settings
file expanded, Sat_data found under the prefix, the kernels folder, the guide). The installed
tree is then moved to another prefix and asked again: nothing depends on the prefix the build
was configured with. The program installed is one executable, which loads no library of ours.
The installed desktop entry starts the installed program by its path, so that the menu entry
and the file types work also where the prefix's bin folder is not on the desktop's PATH.

usage: install_test.py BUILD_DIR CMAKE
"""
import os
import shutil
import subprocess
import sys
import tempfile


def check_help(prefix, home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "cfg"))
    out = subprocess.run([os.path.join(prefix, "bin", "kavlo"), "--help"], env=env, capture_output=True,
                         text=True, timeout=120, check=True).stdout
    data = os.path.join(prefix, "share", "kavlo")
    wanted = [
        "Settings: " + os.path.join(home, "cfg", "KAVLO", "KAVLO Applications.ini") + "\n",
        "else " + data + "\n",
        "(found: " + os.path.join(data, "Sat_data") + ")",
        "else " + os.path.join(data, "kernels") + "\n",
        "Guide: " + os.path.join(prefix, "share", "doc") + os.sep,
    ]
    missing = [w for w in wanted if w not in out]
    if missing or "$XDG" in out:
        sys.exit("kavlo --help under %s lacks %r or names a variable:\n%s" % (prefix, missing, out))
    guide = next(line for line in out.splitlines() if line.startswith("Guide: "))[len("Guide: "):]
    for path in (os.path.join(data, "Sat_data"), guide):
        if not os.path.isfile(path):
            sys.exit("named but not installed: " + path)
    if not os.path.isdir(os.path.join(data, "kernels")):
        sys.exit("the kernels folder was not installed")


def check_one_program(prefix):
    """The program is one executable: it loads none of our libraries, and none is installed."""
    program = os.path.join(prefix, "bin", "kavlo")
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, timeout=60,
                             check=True).stdout
    ours = [line for line in dynamic.splitlines() if "NEEDED" in line and "libkavlo" in line]
    if ours:
        sys.exit("the installed program loads libraries of its own:\n" + "\n".join(ours))
    for folder, _, files in os.walk(prefix):
        for name in files:
            if name.startswith("libkavlo"):
                sys.exit("a library of the program was installed: " + os.path.join(folder, name))


def exec_program(value):
    """The program an Exec key starts: its first argument, unescaped as desktop entries escape."""
    value = value.replace("\\\\", "\\").replace("%%", "%")  # the string value's, then the field codes'
    if not value.startswith('"'):
        return value.split(" ")[0]
    program, at = "", 1
    while value[at] != '"':
        if value[at] == "\\":
            at += 1
        program += value[at]
        at += 1
    return program


def check_desktop_entry(prefix):
    path = os.path.join(prefix, "share", "applications", "kavlo.desktop")
    with open(path, encoding="utf-8") as entry:
        lines = entry.read().splitlines()
    execs = [line[len("Exec="):] for line in lines if line.startswith("Exec=")]
    program = os.path.join(prefix, "bin", "kavlo")
    if len(execs) != 1 or exec_program(execs[0]) != program or not execs[0].endswith(" %f"):
        sys.exit("the desktop entry does not start %s with the file: %r" % (program, execs))
    if not os.access(program, os.X_OK):
        sys.exit("the desktop entry names a program that is not there: " + program)


def main():
    build, cmake = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kavlo-install-") as work:
        home = os.path.join(work, "home")
        os.makedirs(home)
        first = os.path.join(work, "first prefix")
        subprocess.run([cmake, "--install", build, "--prefix", first, "--component", "Unspecified"], check=True,
                       stdout=subprocess.DEVNULL, timeout=600)
        check_help(first, home)
        check_one_program(first)
        check_desktop_entry(first)
        moved = os.path.join(work, "moved", "opt")
        os.makedirs(os.path.dirname(moved))
        shutil.move(first, moved)
        check_help(moved, home)
    print("installed program finds its data under any prefix")


if __name__ == "__main__":
    main()
