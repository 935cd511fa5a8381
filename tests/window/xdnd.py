#!/usr/bin/env python3
"""Watches system file drags on the screen in DISPLAY. Needs only libX11.

Usage: xdnd.py forget    gives up the drag selection, so that the next drag can be seen to start
       xdnd.py started   exits 0 once a drag has taken the drag selection (XdndSelection) since `forget`
       xdnd.py grabbed   exits 0 while some client holds the pointer grab, as a drag does until it ends;
                         it probes with a grab of its own, so use it only once the drag has started
"""
import ctypes
import ctypes.util
import sys

GRAB_SUCCESS = 0
ALREADY_GRABBED = 1
POINTER_MOTION_MASK = 1 << 6
GRAB_MODE_ASYNC = 1

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x11.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                             ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x11.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def main(mode):
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    try:
        selection = x11.XInternAtom(display, b"XdndSelection", 0)
        if mode == "forget":
            x11.XSetSelectionOwner(display, selection, 0, 0)
            x11.XSync(display, 0)
            return 0
        if mode == "started":
            return 0 if x11.XGetSelectionOwner(display, selection) else 1
        if mode == "grabbed":
            result = x11.XGrabPointer(display, x11.XDefaultRootWindow(display), 0, POINTER_MOTION_MASK,
                                      GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0, 0, 0)
            if result == GRAB_SUCCESS:
                x11.XUngrabPointer(display, 0)
                x11.XSync(display, 0)
            return 0 if result == ALREADY_GRABBED else 1
        sys.exit(__doc__)
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else ""))
