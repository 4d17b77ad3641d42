"""Drops a file on an X window, as a file manager does: the XDND protocol's
source side (enter, position, drop; the file's URI handed over through the
XdndSelection when the window asks for it). Uses libX11 through ctypes so
the suite needs nothing beyond the Python standard library.
"""

import ctypes
import ctypes.util
import time
import urllib.parse

from x11_close import CLIENT_MESSAGE, ClientMessageEvent, libx11

SELECTION_REQUEST = 30
SELECTION_NOTIFY = 31
PROP_MODE_REPLACE = 0
XDND_VERSION = 5


class SelectionRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class SelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong),
                ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    # XEvent is padded to 24 longs.
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessageEvent),
                ("xselectionrequest", SelectionRequestEvent), ("xselection", SelectionEvent),
                ("pad", ctypes.c_long * 24)]


def _libx11():
    lib = libx11(Event)
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XCreateSimpleWindow.restype = ctypes.c_ulong
    lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_ulong, ctypes.c_ulong]
    lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                       ctypes.c_ulong]
    lib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                                    ctypes.c_int]
    lib.XPending.argtypes = [ctypes.c_void_p]
    lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    return lib


def drop_file(display_name, window_id, path, timeout=10.0):
    """Drops the file at path on window_id; True once the window says it has
    taken the drop (XdndFinished)."""
    x = _libx11()
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        return False
    atom = lambda name: x.XInternAtom(display, name.encode(), 0)  # noqa: E731
    enter, position, drop, finished = (atom("XdndEnter"), atom("XdndPosition"), atom("XdndDrop"),
                                       atom("XdndFinished"))
    selection, copy, uri_list = atom("XdndSelection"), atom("XdndActionCopy"), atom("text/uri-list")
    source = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    uri = ("file://" + urllib.parse.quote(str(path)) + "\r\n").encode()

    def send(message, data):
        event = Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window_id
        event.xclient.message_type = message
        event.xclient.format = 32
        for i, value in enumerate(data):
            event.xclient.data[i] = value
        x.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
        x.XFlush(display)

    try:
        x.XSetSelectionOwner(display, selection, source, 0)
        send(enter, [source, XDND_VERSION << 24, uri_list, 0, 0])
        send(position, [source, 0, (10 << 16) | 10, 0, copy])
        dropped = False
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not x.XPending(display):
                time.sleep(0.01)
                if not dropped and time.monotonic() > deadline - timeout + 0.5:
                    # No status has come: drop all the same, as the window
                    # has said nothing against it.
                    send(drop, [source, 0, 0, 0, 0])
                    dropped = True
                continue
            event = Event()
            x.XNextEvent(display, ctypes.byref(event))
            if event.type == CLIENT_MESSAGE and event.xclient.message_type == finished:
                return True
            if event.type == CLIENT_MESSAGE and not dropped:
                send(drop, [source, 0, 0, 0, 0])  # the window's XdndStatus
                dropped = True
            elif event.type == SELECTION_REQUEST:
                request = event.xselectionrequest
                x.XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                  PROP_MODE_REPLACE, uri, len(uri))
                reply = Event()
                reply.xselection.type = SELECTION_NOTIFY
                reply.xselection.requestor = request.requestor
                reply.xselection.selection = request.selection
                reply.xselection.target = request.target
                reply.xselection.property = request.property
                reply.xselection.time = request.time
                x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
                x.XFlush(display)
        return False
    finally:
        x.XDestroyWindow(display, source)
        x.XCloseDisplay(display)
