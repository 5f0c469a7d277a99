"""Finds a top-level X11 window by its title and asks it to close, as a
window manager's close box would (WM_DELETE_WINDOW), or prints the class of
its WM_CLASS, through libX11 alone.

Usage: x11_window.py wait TITLE PID | x11_window.py close TITLE | x11_window.py class TITLE

"wait" waits for the window for as long as process PID, the program that is
to show it, lives: a loaded machine may take long to start a program.
"""
import ctypes
import ctypes.util
import os
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
Window = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XFree.argtypes = [ctypes.c_void_p]


class ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


x11.XGetClassHint.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ClassHint)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("padding", ctypes.c_long * 24)]


def find(display, title):
    root = x11.XDefaultRootWindow(display)
    parent, root_return = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(display, root, ctypes.byref(root_return), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return None
    found = None
    for i in range(count.value):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, children[i], ctypes.byref(name)) and name.value:
            if name.value.decode("latin-1") == title:
                found = children[i]
            x11.XFree(name)
    if children:
        x11.XFree(children)
    return found


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def main(command, title, pid=None):
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    window = find(display, title)
    while window is None and command == "wait" and alive(int(pid)):
        time.sleep(0.1)
        window = find(display, title)
    if window is None:
        sys.exit(f"no window titled {title!r}")
    if command == "close":
        event = ClientMessage(type=33, window=window, format=32,  # 33: ClientMessage
                              message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0))
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    elif command == "class":
        hint = ClassHint()
        if not x11.XGetClassHint(display, window, ctypes.byref(hint)):
            sys.exit(f"the window titled {title!r} has no WM_CLASS")
        print(ctypes.string_at(hint.res_class).decode("latin-1"))
        x11.XFree(hint.res_name)
        x11.XFree(hint.res_class)


if __name__ == "__main__":
    main(*sys.argv[1:])
