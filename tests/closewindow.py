#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/closewindow.py TITLE: asks every top-level window titled TITLE on
# $DISPLAY to close, as a window manager's close button does
# (WM_DELETE_WINDOW); exits 1 when there is none.
import sys

from Xlib import X, display, protocol

title = sys.argv[1]
screen = display.Display()
root = screen.screen().root
delete = screen.intern_atom("WM_DELETE_WINDOW")
protocols = screen.intern_atom("WM_PROTOCOLS")
utf8_name = screen.intern_atom("_NET_WM_NAME")
utf8 = screen.intern_atom("UTF8_STRING")
asked = 0
for window in root.query_tree().children:
    try:
        named = window.get_full_property(utf8_name, utf8)
        name = named.value.decode() if named else window.get_wm_name()
        closes = delete in (window.get_wm_protocols() or [])
    except Exception:
        continue
    if name != title or not closes:
        continue
    event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    asked += 1
screen.flush()
sys.exit(0 if asked else 1)
