#!/usr/bin/env python3
"""Writes the JIS X 0213 table for systems whose C library has no converter
for it: every plane-row-cell as the build machine's glibc converts its EUC
form (the converter the Linux build asks at run time), one C++ string
literal a position, empty where there is no character, so that a Windows
build resolves the same positions as the Linux one.

usage: make-jisx0213-table.py OUTPUT
"""
import ctypes
import ctypes.util
import sys

libc = ctypes.CDLL(ctypes.util.find_library('c'), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
converter = libc.iconv_open(b'UTF-8', b'EUC-JISX0213')
if converter is None or converter == ctypes.c_void_p(-1).value:
    sys.exit('make-jisx0213-table.py: the C library has no EUC-JISX0213 converter')
Failed = ctypes.c_size_t(-1).value


def character(euc):
    """The position's character in UTF-8, or b'' where it has none."""
    libc.iconv(converter, None, None, None, None)
    out = ctypes.create_string_buffer(16)
    in_at, in_left = ctypes.c_char_p(euc), ctypes.c_size_t(len(euc))
    out_at, out_left = ctypes.cast(out, ctypes.c_char_p), ctypes.c_size_t(len(out))
    if libc.iconv(converter, ctypes.byref(in_at), ctypes.byref(in_left), ctypes.byref(out_at),
                  ctypes.byref(out_left)) == Failed or in_left.value != 0:
        return b''
    if libc.iconv(converter, None, None, ctypes.byref(out_at), ctypes.byref(out_left)) == Failed:
        return b''
    return out.raw[:len(out) - out_left.value]


with open(sys.argv[1], 'w', encoding='ascii') as table:
    table.write("// Made by corpus/make-jisx0213-table.py from glibc's EUC-JISX0213 converter.\n")
    for plane in (1, 2):
        for row in range(1, 95):
            for cell in range(1, 95):
                euc = (b'\x8f' if plane == 2 else b'') + bytes((0xA0 + row, 0xA0 + cell))
                table.write('"' + ''.join('\\x%02x' % b for b in character(euc)) + '",\n')
