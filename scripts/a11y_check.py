"""Drives the program through AT-SPI from outside its process, as a screen
reader or GUI automation does: finds the window and its controls by role and
name, chooses the second card, writes and reads back a register, detects and
aborts interrupts, and reads the log; then starts it on a driver library
that cannot be loaded and answers the box that says so.

Usage: a11y_check.py PROGRAM (a11y-check.sh builds it and runs this). Starts
a D-Bus session bus, a virtual X server, the accessibility bus and the
program on the default simulated cards, and ends them all, with whatever
they started. Exits non-zero on the first failure.
"""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Gio, GLib

TITLE = "KELDAX Sample"
# Generous: each wait ends as soon as its condition holds.
PATIENCE_SECONDS = 30
# What the started processes print, shown when the check fails.
OUTPUT = tempfile.TemporaryFile()


class CheckFailed(Exception):
    pass


def wait_for(what, condition):
    """Returns condition()'s first true value, polling; fails after PATIENCE_SECONDS."""
    deadline = time.monotonic() + PATIENCE_SECONDS
    while True:
        try:
            value = condition()
        except GLib.Error:  # an object that went away between two calls
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise CheckFailed("gave up waiting for " + what)
        time.sleep(0.05)


def read_line_from(command):
    """Starts command, which writes one line to the descriptor given as {fd}
    when it is ready; returns (process, that line)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen([arg.format(fd=write_end) for arg in command], pass_fds=(write_end,),
                               stdout=OUTPUT, stderr=OUTPUT)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        line = pipe.readline().strip()
    if not line:
        raise CheckFailed(command[0] + " did not start")
    return process, line


def start_session_bus():
    bus, address = read_line_from(["dbus-daemon", "--session", "--nofork", "--print-address={fd}"])
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    return bus


def start_x_server():
    """Starts Xvfb on a free display number of its own choice."""
    xvfb, number = read_line_from(["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"])
    os.environ["DISPLAY"] = ":" + number
    return xvfb


def start_accessibility_bus():
    """Starts the AT-SPI bus launcher and waits until it serves the bus address."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=OUTPUT, stderr=OUTPUT)
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def served():
        owned = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)),
                                  GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, -1, None)
        return owned.unpack()[0]

    wait_for("the accessibility bus", served)
    return launcher


def descendants(accessible):
    for child in accessible:
        if child is not None:
            yield child
            yield from descendants(child)


def find(root, role, name):
    """The one descendant of root with this role and name."""
    found = [a for a in descendants(root) if a.getRole() == role and a.name == name]
    if len(found) != 1:
        raise CheckFailed("expected one %s named %r, found %d" % (role.value_nick, name, len(found)))
    return found[0]


def do_action(accessible, action):
    """Runs the action of that name (any case) through the action interface."""
    actions = accessible.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    for i, name in enumerate(names):
        if name.lower() == action:
            if not actions.doAction(i):
                raise CheckFailed("%r refused %s" % (accessible.name, action))
            return
    raise CheckFailed("%r has no %s action, only %s" % (accessible.name, action, names))


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def set_text(accessible, text):
    if not accessible.queryEditableText().setTextContents(text):
        raise CheckFailed("%r refused its text" % accessible.name)


def program_window(pid):
    """The program's window, once the program has joined the accessibility bus."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            for window in app:
                if window is not None and window.getRole() == pyatspi.ROLE_FRAME and window.name == TITLE:
                    return window
    return None


def check(window):
    log = find(window, pyatspi.ROLE_TEXT, "Log")

    # An abort with nothing to abort marks the first card's log, so the
    # log shown later tells which card is chosen.
    do_action(find(window, pyatspi.ROLE_PUSH_BUTTON, "Abort IRQ Detect"), "press")
    wait_for("the first card's log line", lambda: "No IRQ request to abort." in text_of(log))

    card_list = find(window, pyatspi.ROLE_COMBO_BOX, "Card")
    items = card_list[0]
    second = items[1]
    # Our simulator's cards say so in their names, to a screen reader too.
    if second.name != "KX-DIO24S (simulated)[2A0]":
        raise CheckFailed("the card list's second item is %r" % second.name)
    do_action(second, "toggle")
    wait_for("the second card's log", lambda: "No IRQ request to abort." not in text_of(log))
    if not second.getState().contains(pyatspi.STATE_SELECTED) or items[0].getState().contains(
            pyatspi.STATE_SELECTED):
        raise CheckFailed("the card list does not show the second card as selected")

    offset = find(window, pyatspi.ROLE_TEXT, "Offset:")
    data = find(window, pyatspi.ROLE_TEXT, "Data:")
    set_text(offset, "1F00")
    # A button's press action clicks it a moment later; the data field
    # shows what a write wrote in upper case, so it tells when it is done.
    set_text(data, "a5")
    do_action(find(window, pyatspi.ROLE_PUSH_BUTTON, "Write 8"), "press")
    wait_for("the write", lambda: text_of(data) == "A5")
    set_text(data, "")
    do_action(find(window, pyatspi.ROLE_PUSH_BUTTON, "Read 8"), "press")
    wait_for("the register read back", lambda: text_of(data) == "A5")

    do_action(find(window, pyatspi.ROLE_PUSH_BUTTON, "Detect IRQs"), "press")
    wait_for("detection to start", lambda: "Detecting COS IRQs; " in text_of(log))
    do_action(find(window, pyatspi.ROLE_PUSH_BUTTON, "Abort IRQ Detect"), "press")
    wait_for("the abort", lambda: "IRQ request aborted." in text_of(log))

    lines = text_of(log).splitlines()
    expected = ["Detecting COS IRQs; ", "Aborting IRQ detection...", "IRQ request aborted."]
    found = [next((i for i, line in enumerate(lines) if line.startswith(start)), None) for start in expected]
    if None in found or found != sorted(found):
        raise CheckFailed("the log lacks %s in that order:\n%s" % (expected, "\n".join(lines[-10:])))


def program_alert(pid):
    """The program's message box, once it shows on the accessibility bus."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            for window in app:
                if window is not None and window.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
                    return window
    return None


def check_driver_failure(program, environment):
    """A driver library that cannot be loaded is said in a box a window
    user sees, and the program ends with 1 once it is answered."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "libkeldax.so"), "w") as broken:
            broken.write("not a library\n")
        app = subprocess.Popen([program], env=dict(environment, LD_LIBRARY_PATH=folder), stdout=OUTPUT, stderr=OUTPUT)
        try:
            alert = wait_for("the box saying the driver library cannot be loaded", lambda: program_alert(app.pid))
            said = [a.name for a in descendants(alert)] + [alert.name, alert.description]
            if not any("Cannot load the driver library: " in (text or "") and folder in text for text in said):
                raise CheckFailed("the box does not name the library: %r" % said)
            do_action(find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK"), "press")
            code = app.wait(timeout=PATIENCE_SECONDS)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
    if code != 1:
        raise CheckFailed("after the driver failure box the program ended with %d, not 1" % code)


def adopt_orphans():
    """Makes this process the parent of any process its children leave
    behind (the accessibility bus's own daemons), so none outlives the check."""
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def remaining_children():
    children = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == os.getpid():
            children.append(int(entry))
    return children


def end(processes):
    """Ends the processes, last started first, then any orphans adopted."""
    for process in reversed(processes):
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in remaining_children():
            os.kill(pid, sig)
        deadline = time.monotonic() + 5
        while remaining_children() and time.monotonic() < deadline:
            try:
                os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            time.sleep(0.05)


def main():
    program = sys.argv[1]
    adopt_orphans()
    started = []
    app = None
    try:
        started.append(start_session_bus())
        started.append(start_x_server())
        started.append(start_accessibility_bus())
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        environment.pop("KELDAX_SIM_BANK", None)
        environment["KELDAX_SIM_BANK_NAME"] = "private"  # the default cards as they start, whatever the desk's bank holds
        app = subprocess.Popen([program], env=environment, stdout=OUTPUT, stderr=OUTPUT)
        started.append(app)
        window = wait_for("the program's window on the accessibility bus", lambda: program_window(app.pid))
        check(window)
        if app.poll() is not None:
            raise CheckFailed("the program ended with %d" % app.returncode)
        check_driver_failure(program, environment)
    except CheckFailed as failure:
        OUTPUT.seek(0)
        sys.stderr.write(OUTPUT.read().decode(errors="replace"))
        state = ""
        if app is not None:
            code = app.poll()
            state = " (the program was still running)" if code is None else " (the program had ended with %d)" % code
        print("a11y check failed: %s%s" % (failure, state), file=sys.stderr)
        return 1
    finally:
        end(started)
    print("a11y check passed: window, card list, register write and read, IRQ detect and abort, log, driver failure box")
    return 0


if __name__ == "__main__":
    sys.exit(main())
