#!/usr/bin/env python3
"""Counts the frames the X server is given for a window: its damage reports, over a time.

    presented_frames.py <display> <window id> <seconds>   prints the frames a second

The launcher presents each frame of its web view with one drawing request; the reports of one
request carry one server time, so each server time counts once. Needs only libX11 and
libXdamage, which the web engine depends on.
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL('libX11.so.6')
xdamage = ctypes.CDLL('libXdamage.so.1')

REPORT_RAW_RECTANGLES = 0
DAMAGE_NOTIFY = 0  # the extension's first event


class DamageNotify(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('drawable', ctypes.c_ulong), ('damage', ctypes.c_ulong),
                ('level', ctypes.c_int), ('more', ctypes.c_int), ('timestamp', ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [('damage', DamageNotify), ('pad', ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]


def main():
    screen, window, seconds = sys.argv[1], int(sys.argv[2], 0), float(sys.argv[3])
    connection = x11.XOpenDisplay(screen.encode())
    if not connection:
        sys.exit(f'cannot open display {screen}')
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not xdamage.XDamageQueryExtension(connection, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit('the X server has no DAMAGE extension')
    xdamage.XDamageCreate(connection, window, REPORT_RAW_RECTANGLES)
    x11.XSync(connection, 0)
    frames = set()
    event = Event()
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        while x11.XPending(connection):
            x11.XNextEvent(connection, ctypes.byref(event))
            if event.damage.type == event_base.value + DAMAGE_NOTIFY:
                frames.add(event.damage.timestamp)
        time.sleep(0.002)
    print(f'{len(frames) / (time.monotonic() - start):.1f}')


if __name__ == '__main__':
    main()
