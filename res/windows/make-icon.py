#!/usr/bin/env python3
"""Writes the program's Windows icon: an .ico file holding the PNG image
given, as Windows reads icons from Vista on (the PNG stored whole)."""
import struct
import sys


def main(source, target):
    png = open(source, "rb").read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        sys.exit(f"{source}: not a PNG image")
    width, height = struct.unpack(">II", png[16:24])
    if not 0 < width <= 256 or not 0 < height <= 256:
        sys.exit(f"{source}: an icon is at most 256 pixels a side")
    # The directory: reserved, type 1 (icon), one image; then the image's
    # entry (0 stands for 256), colour count, reserved, planes, bits per
    # pixel, size and where its bytes start.
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    with open(target, "wb") as out:
        out.write(header + entry + png)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
