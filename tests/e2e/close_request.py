#!/usr/bin/env python3
# Asks a window to close the way a window manager does (a WM_DELETE_WINDOW client message), on
# the X server that DISPLAY names. Usage: close_request.py <window id>
import ctypes
import sys

x11 = ctypes.CDLL('libX11.so.6')


class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit('cannot open the X display')
window = int(sys.argv[1], 0)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', False)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', False)
event.xclient.data[1] = 0  # CurrentTime
if not x11.XSendEvent(display, window, False, 0, ctypes.byref(event)):
    sys.exit('the close request could not be sent')
x11.XFlush(display)
x11.XCloseDisplay(display)
