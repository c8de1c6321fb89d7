#!/bin/sh
# KAVLO instrument setup: lets the users of this machine reach KAVLO's instruments without root
# rights. Installs the package's udev rule, reloads udev and offers to add the invoking user to
# the group dialout (serial instruments), and says what it did and what it could not do. The
# same text serves as the x64 and the x86 edition of the driver package.
#
# KAVLO_SETUP_ROOT names another root folder to install into (a system image, a test); the
# running system's udev and groups are then left alone.

rule_name=60-kavlo-instruments.rules
# drvstart starts this file through the descriptor it wrote it with, which names it /dev/fd/N:
# the file's own path, from the descriptor, tells its folder.
self=$0
case $self in
    /dev/fd/* | /proc/self/fd/*)
        self=$(readlink -- "$self") || exit 1
        self=${self% (deleted)}
        ;;
esac
here=$(CDPATH='' cd -- "$(dirname -- "$self")" && pwd -P) || exit 1
rule=$here/../$rule_name
root=${KAVLO_SETUP_ROOT:-/}
rules_dir=${root%/}/etc/udev/rules.d
status=0

# Started by drvstart, the installer runs apart from the terminal, which may have closed by the
# time it speaks: what it says is also kept beside it. Others may write into that folder, and
# this runs as root: the log is opened without following a link and without waiting on a FIFO,
# and kept only while it is a regular file.
log=$here/setup-instruments.log
write_log() {
    dd of="$log" oflag=nofollow,nonblock "$@" status=none 2>/dev/null
}
if ! write_log </dev/null || [ -L "$log" ] || [ ! -f "$log" ]; then
    log=
fi

keep() {
    [ -z "$log" ] || printf '%s\n' "$*" | write_log oflag=append conv=notrunc || log=
}

say() {
    printf '%s\n' "$*"
    keep "$*"
}

complain() {
    printf '%s\n' "$*" >&2
    keep "$*"
    status=1
}

is_root() {
    [ "$(id -u)" -eq 0 ]
}

# The rule.
if [ ! -r "$rule" ]; then
    complain "Could not find the udev rule $rule_name in the package ($here/..)."
elif mkdir -p -- "$rules_dir" 2>/dev/null && cp -- "$rule" "$rules_dir/$rule_name" 2>/dev/null &&
    chmod 0644 -- "$rules_dir/$rule_name" 2>/dev/null; then
    say "Installed the udev rule $rules_dir/$rule_name."
else
    complain "Could not install the udev rule into $rules_dir."
    is_root || complain "Run this installer as root: sudo $self"
fi

# udev of the running system.
if [ "$status" -ne 0 ]; then
    say "udev was not reloaded."
elif [ "$root" != / ]; then
    say "udev was not reloaded: the rule went into $root, not into the running system."
elif ! command -v udevadm >/dev/null 2>&1; then
    complain "Could not reload udev: udevadm was not found."
elif udevadm control --reload-rules && udevadm trigger --subsystem-match=tty --subsystem-match=hidraw; then
    say "Reloaded udev: instruments plugged in now get the new rights too."
else
    complain "Could not reload udev; the rule takes effect after the next restart."
fi

# The group dialout, for instruments on a serial port or a USB-serial bridge.
user=${SUDO_USER:-}
if [ -z "$user" ] && [ -n "${PKEXEC_UID:-}" ]; then
    user=$(id -nu "$PKEXEC_UID" 2>/dev/null)
fi
[ -n "$user" ] || user=$(id -nu)
add_command="sudo usermod -a -G dialout $user"

if [ "$root" != / ]; then
    say "The group dialout was left alone: it belongs to the running system, not to $root."
elif [ "$user" = root ]; then
    say "No user was added to the group dialout: run the installer with sudo from the account that uses the instruments."
elif id -nG -- "$user" 2>/dev/null | tr ' ' '\n' | grep -qx dialout; then
    say "$user is already in the group dialout."
elif ! is_root; then
    complain "Could not add $user to the group dialout without root rights: $add_command"
elif ! (: </dev/tty) 2>/dev/null; then
    say "$user was not added to the group dialout (no terminal to ask on). To add: $add_command, then log in again."
else
    printf 'Add %s to the group dialout, for serial instruments? [y/N] ' "$user" >/dev/tty
    read -r answer </dev/tty || answer=
    case $answer in
        [yY]*)
            if usermod -a -G dialout "$user"; then
                say "Added $user to the group dialout; it takes effect at the next login."
            else
                complain "Could not add $user to the group dialout."
            fi
            ;;
        *)
            say "$user was not added to the group dialout. To add later: $add_command, then log in again."
            ;;
    esac
fi

exit "$status"
