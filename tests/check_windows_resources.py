"""Checks the Windows resources: the icon group MAINICON (its images, sizes and
depths, in order, against the .ico), the manifest's features, and every
string and number of the version record. They are read either from the
resource script compiled with windres, or, with --exe, from the built program
itself with wrestool, which must hold those resources and no others.

Usage: check_windows_resources.py WINDRES RC_FILE VERSION PROGRAM_ID
       check_windows_resources.py --exe ZAMKOWNIK_EXE RC_FILE VERSION PROGRAM_ID
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

EXPECTED_ICONS = [(64, 8), (48, 8), (32, 8), (24, 8), (16, 8),
                  (256, 32), (128, 32), (64, 32), (48, 32), (32, 32), (24, 32), (16, 32)]

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def compile_resources(windres, rc_file, version, program_id):
    numbers = version.replace(".", ",")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "Zamkownik.res")
        # windres hands the definitions to the preprocessor through a shell: the
        # quotes of a string must be escaped once more.
        subprocess.run([windres, "--preprocessor=cpp", "--preprocessor-arg=-xc", "--preprocessor-arg=-DRC_INVOKED",
                        f'-DZAMKOWNIK_VERSION=\\"{version}\\"', f"-DZAMKOWNIK_VERSION_NUMBERS={numbers}",
                        f'-DZAMKOWNIK_PROGRAM_ID=\\"{program_id}\\"', "-i", rc_file, "-O", "res", "-o", out],
                       check=True, cwd=os.path.dirname(rc_file))
        with open(out, "rb") as file:
            return file.read()


def read_id(data, at):
    """A resource type or name: 0xFFFF and a number, or a NUL-ended UTF-16 string."""
    if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def resources(data):
    """(type, name, bytes) of every entry of a .res file."""
    at = 0
    while at < len(data):
        size, header_size = struct.unpack_from("<II", data, at)
        kind, after = read_id(data, at + 8)
        name, _ = read_id(data, after)
        body = data[at + header_size:at + header_size + size]
        if size:
            yield kind, name, body
        at += header_size + size
        at += -at % 4


def exe_resources(exe):
    """(type, name, bytes) of every resource of a built program, read with wrestool."""
    listing = subprocess.run(["wrestool", "-l", exe], check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        fields = {key: value.strip("'") for key, value in re.findall(r"--(type|name|language)=('[^']*'|\S+)", line)}
        body = subprocess.run(["wrestool", "-x", "--raw"] + [f"--{key}={value}" for key, value in fields.items()]
                              + [exe], check=True, capture_output=True).stdout
        kind, name = (int(value) if value.isdigit() else value for value in (fields["type"], fields["name"]))
        yield kind, name, body


def version_nodes(data, at=0):
    """A VS_VERSIONINFO node: (key, value bytes, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    key_end = at + 6
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = key_end + 2
    value_at += -value_at % 4
    value_size = value_length * 2 if value_type == 1 else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = value_at + value_size
    child += -child % 4
    while child < at + length:
        node, child_length = version_nodes(data, child)
        children.append(node)
        child += child_length
        child += -child % 4
    return (key, value, children), length


def text(value):
    return value.decode("utf-16-le").rstrip("\0")


def check_icons(entries, ico_path):
    groups = [body for kind, name, body in entries if kind == RT_GROUP_ICON and name == "MAINICON"]
    check(len(groups) == 1, "one icon group named MAINICON")
    if not groups:
        return
    group = groups[0]
    count = struct.unpack_from("<H", group, 4)[0]
    icons = {name: body for kind, name, body in entries if kind == RT_ICON}
    found = []
    for i in range(count):
        width, height, _, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        found.append((width or 256, bits))
        check(icon_id in icons and len(icons[icon_id]) == size, f"image {i + 1} is stored with its size")
        if width == 0:
            check(icons.get(icon_id, b"")[:8] == b"\x89PNG\r\n\x1a\n", "the 256-pixel image is PNG-compressed")
    check(found == EXPECTED_ICONS, f"icon images in order: {found}")
    listing = subprocess.run(["icotool", "-l", ico_path], check=True, capture_output=True, text=True).stdout
    listed = [(int(line.split("--width=")[1].split()[0]), int(line.split("--bit-depth=")[1].split()[0]))
              for line in listing.splitlines()]
    check(listed == EXPECTED_ICONS, "icotool lists the same images in MAINICON.ico")


def check_manifest(entries):
    manifests = [body for kind, name, body in entries if kind == RT_MANIFEST and name == 1]
    check(len(manifests) == 1, "one manifest with id 1")
    if not manifests:
        return
    root = ET.fromstring(manifests[0])
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "c": "urn:schemas-microsoft-com:compatibility.v1",
          "ws05": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
          "ws16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
    identity = root.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
    check(identity is not None and identity.get("name") == "Microsoft.Windows.Common-Controls"
          and identity.get("version") == "6.0.0.0" and identity.get("processorArchitecture") == "*"
          and identity.get("language") == "*", "depends on common controls 6.0.0.0, any architecture and language")
    level = root.find(".//v3:requestedExecutionLevel", ns)
    check(level is not None and level.get("level") == "asInvoker" and level.get("uiAccess") == "false",
          "runs asInvoker without uiAccess")
    check(root.findtext(".//ws05:dpiAware", namespaces=ns) == "true/pm", "dpiAware true/pm")
    check(root.findtext(".//ws16:dpiAwareness", namespaces=ns) == "PerMonitorV2", "dpiAwareness PerMonitorV2")
    check(root.findtext(".//ws16:longPathAware", namespaces=ns) == "true", "longPathAware true")
    systems = [os_.get("Id") for os_ in root.findall("c:compatibility/c:application/c:supportedOS", ns)]
    # The program needs Windows 10 1607 (GetDpiForWindow): no older system is named.
    check(systems == ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"], "supportedOS Windows 10 and 11 only")


def check_version(entries, version, program_id):
    records = [body for kind, name, body in entries if kind == RT_VERSION and name == 1]
    check(len(records) == 1, "one version record with id 1")
    if not records:
        return
    (key, fixed, children), _ = version_nodes(records[0])
    check(key == "VS_VERSION_INFO", "the record is VS_VERSION_INFO")
    (signature, _, file_ms, file_ls, product_ms, product_ls, mask, flags, file_os, file_type, subtype,
     date_ms, date_ls) = struct.unpack("<13I", fixed)
    numbers = [int(n) for n in version.split(".")]
    packed = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    check(signature == 0xFEEF04BD, "fixed part signature")
    check((file_ms, file_ls) == packed and (product_ms, product_ls) == packed, f"file and product version {version}")
    check((mask, flags) == (0x3F, 0), "flags mask 0x3F, flags 0")
    check((file_os, file_type, subtype) == (4, 1, 0), "32-bit Windows application, subtype 0")
    check((date_ms, date_ls) == (0, 0), "file date 0")
    by_key = {child[0]: child for child in children}
    tables = by_key.get("StringFileInfo", ("", b"", []))[2]
    check([table[0] for table in tables] == ["040904E4"], "one string table 040904E4")
    strings = {name: text(value) for table in tables for name, value, _ in table[2]}
    check(strings == {"FileDescription": "Zamkownik", "FileVersion": version, "ProductName": "Zamkownik",
                      "ProductVersion": version, "ProgramID": program_id}, f"strings: {strings}")
    translations = by_key.get("VarFileInfo", ("", b"", []))[2]
    check([(name, value) for name, value, _ in translations] == [("Translation", struct.pack("<HH", 0x0409, 1252))],
          "translation 0x0409, code page 1252")


def main(arguments):
    if arguments[0] == "--exe":
        exe, rc_file, version, program_id = arguments[1:5]
        entries = list(exe_resources(exe))
        kinds = sorted(kind for kind, _, _ in entries)
        check(kinds == [RT_ICON] * len(EXPECTED_ICONS) + [RT_GROUP_ICON, RT_VERSION, RT_MANIFEST],
              f"the program holds the icons, their group, the version record and the manifest, nothing else: {kinds}")
    else:
        windres, rc_file, version, program_id = arguments[:4]
        entries = list(resources(compile_resources(windres, rc_file, version, program_id)))
    check_icons(entries, os.path.join(os.path.dirname(rc_file), "MAINICON.ico"))
    check_manifest(entries)
    check_version(entries, version, program_id)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
