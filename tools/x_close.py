#!/usr/bin/env python3
"""x_close.py PID: asks the X windows of process PID to close, as a window manager's close button
does (a WM_DELETE_WINDOW message), on the display named by DISPLAY. Prints how many windows were
asked; status 1 when the process has no window yet. Only libX11 through ctypes, so the tests need
no X tool beyond Xvfb."""
import ctypes
import ctypes.util
import sys

x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
Window = Atom = ctypes.c_ulong
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = Atom
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                 Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class Event(ctypes.Union):  # XEvent: 24 longs whatever the kind
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    pid = int(sys.argv[1])
    d = x.XOpenDisplay(None)
    if not d:
        print("x_close: no display", file=sys.stderr)
        return 2
    pid_atom = x.XInternAtom(d, b"_NET_WM_PID", 0)
    protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    delete = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)

    def window_pid(w):
        kind, fmt = Atom(), ctypes.c_int()
        n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if x.XGetWindowProperty(d, w, pid_atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0:
            return -1
        found = -1
        if data.value:
            if n.value == 1 and fmt.value == 32:
                found = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
            x.XFree(data)
        return found

    def windows(w):
        root, parent = Window(), Window()
        kids, n = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not x.XQueryTree(d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids), ctypes.byref(n)):
            return []
        found = [kids[i] for i in range(n.value)]
        if kids:
            x.XFree(kids)
        return found + [k for c in found for k in windows(c)]

    asked = 0
    for w in windows(x.XDefaultRootWindow(d)):
        if window_pid(w) != pid:
            continue
        e = Event()
        e.client.type = 33  # ClientMessage
        e.client.window = w
        e.client.message_type = protocols
        e.client.format = 32
        e.client.l[0] = delete
        x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
        asked += 1
    x.XFlush(d)
    x.XCloseDisplay(d)
    print(asked)
    return 0 if asked else 1


sys.exit(main())
