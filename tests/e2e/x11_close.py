"""Asks an X window to close, as a window manager's close button does.

xdotool can only destroy a window or kill its client; the programs must see
the polite WM_DELETE_WINDOW request instead. Uses libX11 through ctypes so
the suite needs nothing beyond the Python standard library.
"""

import ctypes
import ctypes.util

CLIENT_MESSAGE = 33  # ClientMessage event type
NO_EVENT_MASK = 0


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class Event(ctypes.Union):
    # XEvent is padded to 24 longs.
    _fields_ = [("xclient", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


def libx11(event_type):
    """libX11 with the calls both helpers make; XSendEvent takes event_type,
    the helper's own XEvent union."""
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(event_type)]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lib


def request_close(display_name, window_id):
    """Sends WM_DELETE_WINDOW to window_id on display_name; True when sent."""
    x = libx11(Event)
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        return False
    try:
        event = Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window_id
        event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        sent = x.XSendEvent(display, window_id, 0, NO_EVENT_MASK, ctypes.byref(event)) != 0
        x.XSync(display, 0)
        return sent
    finally:
        x.XCloseDisplay(display)
