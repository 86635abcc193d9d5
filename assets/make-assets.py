#!/usr/bin/env python3
"""Makes the committed binaries of this folder from the SVG drawings beside it.

  icon-on.ico, icon-off.ico  the tray icons: seven PNG-compressed 32-bit images,
                             16 to 256 px (16-32 from icon-small.svg, the rest from icon.svg)
  logo.png                   974 x 294, 8-bit RGBA, from logo.svg

Needs rsvg-convert (Debian librsvg2-bin) and the DejaVu fonts. Run it after changing a
drawing and commit the results; the build only embeds them.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [16, 24, 32, 48, 64, 128, 256]
SMALL_UP_TO = 32
# The disconnected icon: the same drawing in greys.
GREYS = {"#3F3935": "#67625E", "#F28223": "#A29D99"}


def render(svg_text, width, height):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.svg")
        target = os.path.join(tmp, "out.png")
        with open(source, "w", encoding="utf-8") as f:
            f.write(svg_text)
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png",
                        "-o", target, source], check=True)
        with open(target, "rb") as f:
            return canonical_png(f.read(), width, height)


def chunks(png):
    pos = 8
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        yield kind, png[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def canonical_png(png, width, height):
    """Keeps only IHDR, IDAT and IEND, so the file carries no date or tool text, and checks
    that it is width x height, 8 bits per channel, RGBA."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    kept = [(k, d) for k, d in chunks(png) if k in (b"IHDR", b"IDAT", b"IEND")]
    w, h, depth, colour = struct.unpack(">IIBB", kept[0][1][:10])
    assert (w, h, depth, colour) == (width, height, 8, 6), (w, h, depth, colour)
    return png[:8] + b"".join(chunk(k, d) for k, d in kept)


def ico(images):
    """An ICO file whose entries hold PNG data, smallest first."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        dim = 0 if size == 256 else size  # 0 stands for 256 in the directory
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        data += png
    return header + entries + data


def read(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return f.read()


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    print(f"{name}: {len(data)} bytes")


def main():
    large, small = read("icon.svg"), read("icon-small.svg")
    for name, colours in (("icon-on.ico", {}), ("icon-off.ico", GREYS)):
        images = []
        for size in SIZES:
            svg = small if size <= SMALL_UP_TO else large
            for old, new in colours.items():
                svg = svg.replace(old, new)
            images.append((size, render(svg, size, size)))
        write(name, ico(images))
    write("logo.png", render(read("logo.svg"), 974, 294))


if __name__ == "__main__":
    sys.exit(main())
