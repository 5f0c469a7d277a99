#!/usr/bin/env python3
"""Writes the Windows window's layout header from the Qt form definition.

Usage: form_layout.py TFORM2.ui OUTPUT.h

The header holds, in 96-DPI pixels and UTF-16 texts, what both windows take
from the form: the client size and caption, each control's rectangle (a page's
controls relative to the page), its text and the name screen readers say
where the form gives one, the pages' titles, the preset key
and the tab order. The Qt window reads the same file through uic.
"""
import sys
import xml.etree.ElementTree as ElementTree


def wide(text):
    """A C++ wide string literal, every character beyond ASCII escaped."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out.append('\\' + ch)
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append('\\u%04X' % code)
        else:
            out.append('\\U%08X' % code)
    return 'L"' + ''.join(out) + '"'


def prop(widget, name):
    return widget.find("property[@name='%s']" % name)


def rect(widget):
    r = prop(widget, 'geometry').find('rect')
    return tuple(int(r.find(k).text) for k in ('x', 'y', 'width', 'height'))


def text(widget, name='text'):
    p = prop(widget, name)
    return '' if p is None else (p.find('string').text or '')


def main(ui_path, out_path):
    root = ElementTree.parse(ui_path).getroot()
    form = root.find('widget')
    _, _, width, height = rect(form)
    lines = [
        '// Generated from TFORM2.ui by form_layout.py: do not edit.',
        '#pragma once',
        '',
        'namespace form {',
        '',
        'struct Rect { int x, y, width, height; };',
        '',
        'inline constexpr int kClientWidth = %d;' % width,
        'inline constexpr int kClientHeight = %d;' % height,
        'inline constexpr const wchar_t* kCaption = %s;' % wide(text(form, 'windowTitle')),
    ]
    tab_widget = form.find("widget[@class='QTabWidget']")
    lines.append('inline constexpr Rect k%s = {%d, %d, %d, %d};' % ((tab_widget.get('name'),) + rect(tab_widget)))
    pages = tab_widget.findall('widget')
    for index, page in enumerate(pages):
        title = page.find("attribute[@name='title']").find('string').text
        lines.append('inline constexpr const wchar_t* k%sTitle = %s;' % (page.get('name'), wide(title)))
        for control in page.findall('widget'):
            lines.append('inline constexpr int k%sPage = %d;' % (control.get('name'), index))
    controls = [w for w in form.findall('widget') if w is not tab_widget]
    for page in pages:
        controls += page.findall('widget')
    for control in controls:
        name = control.get('name')
        lines.append('inline constexpr Rect k%s = {%d, %d, %d, %d};' % ((name,) + rect(control)))
        if control.get('class') in ('QLabel', 'QPushButton', 'QLineEdit'):
            lines.append('inline constexpr const wchar_t* k%sText = %s;' % (name, wide(text(control))))
        if prop(control, 'accessibleName') is not None:
            lines.append('inline constexpr const wchar_t* k%sAccessibleName = %s;'
                         % (name, wide(text(control, 'accessibleName'))))
        echo = prop(control, 'echoMode')
        if echo is not None:
            lines.append('inline constexpr bool k%sPassword = %s;'
                         % (name, 'true' if echo.find('enum').text.endswith('Password') else 'false'))
    lines += ['', '// Control identifiers, in the order the form lists its widgets.']
    widgets = [w for w in form.iter('widget') if w is not form]
    for number, widget in enumerate(widgets):
        lines.append('inline constexpr int k%sId = %d;' % (widget.get('name'), 1001 + number))
    lines += ['', '// The identifiers by object name, as the tests find a control named in their tables.',
              'struct NamedId { const char* name; int id; };',
              'inline constexpr NamedId kIds[] = {%s};'
              % ', '.join('{"%s", k%sId}' % (w.get('name'), w.get('name')) for w in widgets)]
    order = [t.text for t in root.find('tabstops').findall('tabstop')]
    lines += ['', '// The tab order, as the form lists it.',
              'enum class Stop { %s };' % ', '.join(order),
              'inline constexpr Stop kTabOrder[] = {%s};' % ', '.join('Stop::' + n for n in order),
              '', '} // namespace form', '']
    with open(out_path, 'w', encoding='utf-8', newline='\n') as out:
        out.write('\n'.join(lines))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
