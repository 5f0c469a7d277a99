#!/usr/bin/python3
"""The Qt window as a screen reader meets it, over the AT-SPI bus.

Usage: atspi_test.py ZAMKOWNIK TABLE.json FOLDER

Run by atspi_test.sh, on a display and a private session bus of its own. The
program is started with Qt's accessibility bridge on; the table
(tests/ScreenReaderCases.h, as screen_reader_cases_json writes it) says what a
reader must find. Everything is done with the keyboard, as a user without a
mouse does it: the Tab cycle on both pages, the browse dialog opened and
closed, a path and a key typed, each dialog of the encrypt command shown,
read and closed, a long run cancelled from its progress dialog. Every event
the program sends is kept; no character of a key may be in one.
"""
import json
import os
import subprocess
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

# The longest any wait for the program lasts before the test fails.
PATIENCE_S = 30

failures = []
events = []


def fail(message):
    print('FAIL: ' + message)
    failures.append(message)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(condition):
    """Pumps the bus's events until condition() holds; False after PATIENCE_S."""
    deadline = time.monotonic() + PATIENCE_S
    while True:
        pump()
        try:
            if condition():
                return True
        except Exception:  # an object gone while it was read: ask again
            pass
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)


focus = []  # the object that last said it gained the focus


def keep(event):
    try:
        source = (event.source.getRoleName(), event.source.name)
    except Exception:
        source = ('', '')
    events.append((event.type, source, event.detail1, event.any_data))
    if event.type == 'object:state-changed:focused' and event.detail1 == 1:
        focus[:] = [event.source]


def descendants(root):
    """root and everything under it, each node before its children."""
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        found.append(node)
        try:
            stack.extend(node[i] for i in reversed(range(node.childCount)))
        except Exception:
            pass
    return found


def states(node):
    return node.getState()


def identity(node):
    try:
        return (node.getRoleName(), node.name)
    except Exception:
        return None


DIALOG_ROLES = ('dialog', 'alert', 'file chooser')


class Program:
    def __init__(self, executable, folder):
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1', QT_QPA_PLATFORM='xcb',
                           HOME=folder)
        environment.pop('ZAMKOWNIK_PRESET_KEY', None)
        self.process = subprocess.Popen([executable], env=environment)
        self.application = None
        if not wait_until(self._found):
            raise RuntimeError('the program never came onto the accessibility bus')

    def _found(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.get_process_id() == self.process.pid:
                self.application = application
                return self.window() is not None
        return False

    def windows(self):
        """The program's windows that still answer: one that went may linger in the list."""
        found = []
        for i in range(self.application.childCount if self.application else 0):
            try:
                window = self.application[i]
                window.getRoleName()
                found.append(window)
            except Exception:
                pass
        return found

    def window(self):
        for window in self.windows():
            if window.getRoleName() not in DIALOG_ROLES:
                return window
        return None

    def dialogs(self):
        found = []
        for window in self.windows():
            try:
                if window.getRoleName() in DIALOG_ROLES and states(window).contains(pyatspi.STATE_SHOWING):
                    found.append(window)
            except Exception:
                pass
        return found

    def focused(self):
        """The object that last said it gained the focus, as a reader follows it."""
        return focus[0] if focus else None

    def close(self):
        self.process.terminate()
        self.process.wait(PATIENCE_S)


def press(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


CONTROL_MASK = 1 << 2  # X11's ControlMask


def with_control(keysym):
    pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
    press(keysym)
    pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)


def type_text(text):
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)


TAB, SPACE, ESCAPE, BACKSPACE, RETURN = 0xff09, 0x20, 0xff1b, 0xff08, 0xff0d


def main(executable, table_path, folder):
    table = json.load(open(table_path, encoding='utf-8'))
    controls = table['controls']
    by_object = {c['object']: c for c in controls}
    pyatspi.Registry.registerEventListener(keep, 'object:text-changed', 'object:text-caret-moved',
                                           'object:state-changed:focused', 'object:property-change',
                                           'object:text-attributes-changed', 'object:value-changed')
    program = Program(executable, folder)
    try:
        run(program, table, controls, by_object, folder)
    finally:
        program.close()
    print('%d events seen' % len(events))
    if failures:
        print('%d failures' % len(failures))
        return 1
    return 0


def find(program, control):
    for node in descendants(program.window()):
        # The tab strip is named by its current tab: found by its role.
        if identity(node) == (control['role'], control['name']) or (
                control['role'] == 'page tab list' and node.getRoleName() == 'page tab list'):
            return node
    return None


def focus_is(program, control):
    node = program.focused()
    if node is None:
        return False
    # The tab strip has the focus through its current tab.
    if control['role'] == 'page tab list' and node.getRoleName() in ('page tab', 'page tab list'):
        return True
    return identity(node) == (control['role'], control['name'])


def wait_for_focus(program, control, why):
    return check(wait_until(lambda: focus_is(program, control)),
                 '%s: the focus is on %s, not on %s' % (why, identity(program.focused()) if program.focused() else None,
                                                        control['object']))


def run(program, table, controls, by_object, folder):
    strip = by_object['PageControl1']
    wait_for_focus(program, strip, 'at start')

    # Each control: found by its role and name, focusable or not, shown on its page.
    for control in controls:
        node = find(program, control)
        if not check(node is not None, '%s: no %r named %r' % (control['object'], control['role'], control['name'])):
            continue
        state = states(node)
        check(state.contains(pyatspi.STATE_FOCUSABLE) == (control['tabStop'] >= 0),
              '%s: focusable is %s' % (control['object'], state.contains(pyatspi.STATE_FOCUSABLE)))
        check(state.contains(pyatspi.STATE_SHOWING) == (control['page'] in (-1, 0)),
              '%s: showing on the first page is %s' % (control['object'], state.contains(pyatspi.STATE_SHOWING)))
        if control['secret']:
            text = node.queryText()
            check(text.getText(0, -1) == '', '%s: its text reads %r' % (control['object'], text.getText(0, -1)))
            for told in (node.name, node.description):
                check(not any(ch in told for ch in table['presetKey']),
                      '%s: %r tells the preset key' % (control['object'], told))
    # The tab strip's tabs.
    strip_node = find(program, strip)
    if strip_node is not None:
        tabs = [identity(n) for n in descendants(strip_node) if n.getRoleName() == 'page tab']
        check(tabs == [('page tab', t) for t in table['tabs']], 'the tabs read %r' % tabs)

    # The Tab cycle, on each page: forward round to the strip again.
    for page in (0, 1):
        if page == 1:
            with_control(TAB)
            check(wait_until(lambda: find(program, by_object['Button3']) is not None and
                             states(find(program, by_object['Button3'])).contains(pyatspi.STATE_SHOWING)),
                  'Ctrl+Tab did not show the second page')
        stops = sorted((c for c in controls if c['tabStop'] >= 0 and c['page'] in (-1, page)),
                       key=lambda c: c['tabStop'])
        for control in stops[1:] + stops[:1]:
            press(TAB)
            wait_for_focus(program, control, 'Tab on page %d' % page)
    with_control(TAB)  # back to the first page, the focus on the strip
    check(wait_until(lambda: states(find(program, by_object['Button2'])).contains(pyatspi.STATE_SHOWING)),
          'Ctrl+Tab did not bring back the first page')

    # Browse: the file dialog opens from "..." and closes with Esc.
    tab_to(program, by_object, 'Button1')
    press(SPACE)
    check(wait_until(lambda: len(program.dialogs()) == 1), 'no file dialog came up from "..."')
    press(ESCAPE)
    check(wait_until(lambda: not program.dialogs()), 'the file dialog did not close on Esc')
    wait_for_focus(program, by_object['Button1'], 'after the file dialog')

    # The key typed: no text event of the key field, no key in any event.
    tab_to(program, by_object, 'EdtHaslo')
    key_field = find(program, by_object['EdtHaslo'])
    type_text(table['typedKey'])
    check(wait_until(lambda: any(e[0] == 'object:text-caret-moved' and e[1] == identity(key_field) and
                                 e[2] == len(table['typedKey']) for e in events)),
          'the caret never reached the end of the typed key (the key field is not told to readers)')
    check_no_key_in_events(table, key_field)

    # Each dialog of the encrypt command, the fields filled by keyboard.
    with open(os.path.join(folder, 'plik.txt'), 'w') as source:
        source.write('Ala ma kota')
    os.mkfifo(os.path.join(folder, 'potok'))
    writer = os.open(os.path.join(folder, 'potok'), os.O_RDWR)  # a writer that never writes
    try:
        for dialog in table['dialogs']:
            check_dialog(program, by_object, folder, dialog)
    finally:
        os.close(writer)
    check_no_key_in_events(table, key_field)


def check_no_key_in_events(table, key_field):
    for kind, source, _, data in events:
        if source == identity(key_field):
            check(not kind.startswith('object:text-changed'), 'the key field sent %s %r' % (kind, data))
        if isinstance(data, str):
            for key in (table['presetKey'], table['typedKey']):
                check(key not in data, '%s of %r carries the key %r' % (kind, source, data))


def tab_to(program, by_object, name):
    """Tabs forward until the control has the focus."""
    for _ in range(8):
        if focus_is(program, by_object[name]):
            return
        before = program.focused()
        press(TAB)
        wait_until(lambda: program.focused() != before)
    wait_for_focus(program, by_object[name], 'Tab to %s' % name)


def replace_text(program, by_object, name, text):
    # Entered by Tab, a field has all its text selected.
    tab_to(program, by_object, name)
    press(BACKSPACE)
    if text:
        type_text(text)


def check_dialog(program, by_object, folder, dialog):
    name = dialog['name']
    source = os.path.join(folder, dialog['source']) if dialog['source'] else ''
    replace_text(program, by_object, 'EdtNazwaPliku', source)
    replace_text(program, by_object, 'EdtHaslo', dialog['key'])
    tab_to(program, by_object, 'Button2')
    press(SPACE)
    shown = []

    def read():
        for window in program.dialogs():
            nodes = descendants(window)
            texts = [n.name for n in nodes if n.getRoleName() == 'label' and n.name]
            buttons = [n.name for n in nodes if n.getRoleName() == 'push button']
            bars = [n for n in nodes if n.getRoleName() == 'progress bar']
            if buttons and texts and (bool(bars) == dialog['progress']):
                shown[:] = [texts, buttons, bars, window]
                return True
        return False

    if not check(wait_until(read), '%s: no dialog came up' % name):
        return
    texts, buttons, bars, window = shown
    # The result box keeps its paths whole with no-break spaces, which a reader reads as spaces.
    check(any(t.replace('\xa0', ' ').startswith(dialog['text']) for t in texts),
          '%s: the dialog reads %r' % (name, texts))
    check(buttons == dialog['buttons'], '%s: its buttons are %r' % (name, buttons))
    if dialog['progress']:
        # A pipe's size is unknown: the bar says it is busy, with no range.
        value = bars[0].queryValue()
        busy = value.minimumValue == value.maximumValue == 0
        check(busy or value.minimumValue <= value.currentValue <= value.maximumValue,
              '%s: its bar reads %r of %r..%r' % (name, value.currentValue, value.minimumValue, value.maximumValue))
    # The keys go to the dialog once it is the active window and its button has the focus.
    check(wait_until(lambda: states(window).contains(pyatspi.STATE_ACTIVE) and
                     focus_is(program, {'role': 'push button', 'name': dialog['buttons'][0]})),
          '%s: the focus is not on %r' % (name, dialog['buttons'][0]))
    press(SPACE)
    check(wait_until(lambda: not program.dialogs()), '%s: the dialog did not close' % name)
    wait_for_focus(program, by_object[dialog['focusAfter']], 'after the %s dialog' % name)


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
