#!/usr/bin/python3
"""Eyes and hands on GNOME's compositor (mutter) for the desktop tests, through
its own D-Bus interfaces (it has no wlr-screencopy for grim, and xdotool
reaches only XWayland's windows):

  gnome_session.py shot OUT.png       the monitor as a PNG (ScreenCast, PipeWire)
  gnome_session.py input ACTION...    from a keyboard and a pointer of its own, in order:
                                      click:X,Y   the left button at X, Y on the monitor
                                      keys:CHORD  a key or chord held half a second
                                                  (X keysym names: Escape, Alt_L+F4)
"""
import subprocess
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MUTTER = "org.gnome.Mutter"
KEYSYMS = {"Escape": 0xFF1B, "Alt_L": 0xFFE9, "F4": 0xFFC1, "Return": 0xFF0D, "Shift_L": 0xFFE1}
BTN_LEFT = 0x110


def interface(bus, service, path, name):
    return dbus.Interface(bus.get_object(service, path), name)


def with_stream(remote, action):
    """Runs action(node, stream_path, session) once a monitor's stream is up;
    with remote, inside a remote desktop session (input needs one)."""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    options = dbus.Dictionary({}, signature="sv")
    rd_session = None
    if remote:
        rd = interface(bus, MUTTER + ".RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                       MUTTER + ".RemoteDesktop")
        rd_path = rd.CreateSession()
        rd_session = interface(bus, MUTTER + ".RemoteDesktop", rd_path,
                               MUTTER + ".RemoteDesktop.Session")
        session_id = bus.get_object(MUTTER + ".RemoteDesktop", rd_path).Get(
            MUTTER + ".RemoteDesktop.Session", "SessionId",
            dbus_interface="org.freedesktop.DBus.Properties")
        options = dbus.Dictionary({"remote-desktop-session-id": session_id}, signature="sv")
    cast = interface(bus, MUTTER + ".ScreenCast", "/org/gnome/Mutter/ScreenCast",
                     MUTTER + ".ScreenCast")
    session_path = cast.CreateSession(options)
    session = interface(bus, MUTTER + ".ScreenCast", session_path,
                        MUTTER + ".ScreenCast.Session")
    stream_path = session.RecordMonitor(
        "", dbus.Dictionary({"cursor-mode": dbus.UInt32(0)}, signature="sv"))
    stream = bus.get_object(MUTTER + ".ScreenCast", stream_path)
    loop = GLib.MainLoop()
    outcome = {"status": 1}

    def added(node):
        # The session's virtual devices come a moment after its stream.
        time.sleep(0.5)
        try:
            outcome["status"] = action(int(node), stream_path, rd_session)
        finally:
            loop.quit()

    stream.connect_to_signal("PipeWireStreamAdded", added,
                             dbus_interface=MUTTER + ".ScreenCast.Stream")
    (rd_session or session).Start()
    GLib.timeout_add_seconds(30, loop.quit)
    loop.run()
    try:
        (rd_session or session).Stop()
    except dbus.DBusException:
        pass
    return outcome["status"]


def shot(path):
    # The compositor sends a frame on damage: a show that draws gives one at once.
    def grab(node, _stream, _session):
        return subprocess.call(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % node,
                                "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!",
                                "filesink", "location=" + path], timeout=25)
    return with_stream(False, grab)


def tap_keys(session, chord):
    names = chord.split("+")
    for name in names:
        session.NotifyKeyboardKeysym(dbus.UInt32(KEYSYMS[name]), True)
    # Held a moment: the show reads the key's state once a frame.
    time.sleep(0.5)
    for name in reversed(names):
        session.NotifyKeyboardKeysym(dbus.UInt32(KEYSYMS[name]), False)


def click(session, stream, x, y):
    # As with keys, a new pointer's first moves may be lost: moved there
    # twice, and the button held a moment, as a hand does.
    for _ in range(2):
        session.NotifyPointerMotionAbsolute(stream, float(x), float(y))
        time.sleep(0.5)
    session.NotifyPointerButton(BTN_LEFT, True)
    time.sleep(0.1)
    session.NotifyPointerButton(BTN_LEFT, False)
    time.sleep(0.2)


def give_input(actions):
    """click:X,Y and keys:CHORD, in order, from one keyboard and pointer (a
    pointer that comes and goes over an X window with its cursor hidden
    brings Debian 12's XWayland down)."""
    def act(_node, stream, session):
        # The first key of a new virtual keyboard is lost while XWayland takes
        # its keymap: a Shift tapped first.
        tap_keys(session, "Shift_L")
        time.sleep(0.5)
        for action in actions:
            kind, _, value = action.partition(":")
            if kind == "click":
                x, y = value.split(",")
                click(session, stream, x, y)
            elif kind == "keys":
                tap_keys(session, value)
            else:
                raise ValueError("not an action: " + action)
        return 0
    return with_stream(True, act)


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        sys.exit(0)
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "shot" and len(arguments) == 1:
        sys.exit(shot(arguments[0]))
    if command == "input" and arguments:
        sys.exit(give_input(arguments))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
