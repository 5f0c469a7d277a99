"""Checks that each program in the Windows zip, as it ships, asks Windows for
the protections it expects of a program: address space layout randomisation
over the whole 64-bit range, data that cannot be run (DEP), and an image that
can be moved, which randomisation needs (its base relocations kept).

Usage: check_pe_hardening.py ZIP
"""
import struct
import sys
import zipfile

IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x20B
DLL_CHARACTERISTICS = {
    "HIGH_ENTROPY_VA (64-bit ASLR)": 0x0020,
    "DYNAMIC_BASE (ASLR)": 0x0040,
    "NX_COMPAT (DEP)": 0x0100,
}
BASE_RELOCATION_DIRECTORY = 5

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def check_image(name, image):
    (pe_header,) = struct.unpack_from("<I", image, 0x3C)
    check(image[pe_header:pe_header + 4] == b"PE\0\0", f"{name} is a PE image")
    coff = pe_header + 4
    (characteristics,) = struct.unpack_from("<H", image, coff + 18)
    optional = coff + 20
    (magic,) = struct.unpack_from("<H", image, optional)
    check(magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC, f"{name} is a 64-bit image")
    (dll_characteristics,) = struct.unpack_from("<H", image, optional + 70)
    for flag, bit in DLL_CHARACTERISTICS.items():
        check(dll_characteristics & bit, f"{name} sets {flag}")
    check(not characteristics & IMAGE_FILE_RELOCS_STRIPPED, f"{name} keeps its relocations")
    (directories,) = struct.unpack_from("<I", image, optional + 108)
    relocations_size = 0
    if directories > BASE_RELOCATION_DIRECTORY:
        _, relocations_size = struct.unpack_from("<II", image, optional + 112 + 8 * BASE_RELOCATION_DIRECTORY)
    check(relocations_size > 0, f"{name} holds a base relocation table")


with zipfile.ZipFile(sys.argv[1]) as package:
    programs = [entry for entry in package.namelist() if entry.endswith(".exe")]
    check(len(programs) == 2, f"the zip holds two programs: {programs}")
    for entry in programs:
        check_image(entry, package.read(entry))
sys.exit(1 if failures else 0)
