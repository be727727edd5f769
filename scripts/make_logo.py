#!/usr/bin/env python3
"""Draws the suite's emblem and writes it as an RGBA PNG (standard library only).

A dark disc carries a neon ring whose colour turns from cyan to magenta around it, a tail at the
lower right that makes the ring a Q, and a sine wave across the middle. Shapes are drawn from
their distance to each pixel, so every edge is antialiased without supersampling.

Usage: make_logo.py [output.png] [size]   (defaults: shared/nui/assets/logo.png, 1024)
"""

import math
import os
import struct
import sys
import zlib


def smooth_cover(distance, pixel):
    """Coverage of a pixel whose centre lies `distance` outside a shape's edge."""
    return min(1.0, max(0.0, 0.5 - distance / pixel))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(dst, colour, alpha):
    """Source-over of a straight-alpha colour onto a straight-alpha pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1.0 - alpha)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    k = a * (1.0 - alpha)
    return ((colour[0] * alpha + r * k) / out_a,
            (colour[1] * alpha + g * k) / out_a,
            (colour[2] * alpha + b * k) / out_a,
            out_a)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


CYAN = (0.22, 0.90, 1.00)
MAGENTA = (1.00, 0.25, 0.71)
DISC = (0.07, 0.07, 0.11)
DISC_EDGE = (0.16, 0.16, 0.25)
WAVE = (0.96, 0.96, 1.00)


def ring_colour(x, y):
    # Cyan at the top, magenta at the bottom, mirrored left and right.
    angle = math.atan2(x, -y)
    return mix(CYAN, MAGENTA, abs(angle) / math.pi)


def render(size):
    pixel = 1.0 / size
    rows = []
    for j in range(size):
        y = (j + 0.5) / size - 0.5
        row = bytearray([0])  # PNG filter type: none
        for i in range(size):
            x = (i + 0.5) / size - 0.5
            p = (0.0, 0.0, 0.0, 0.0)
            r = math.hypot(x, y)

            # Disc with a thin lighter rim.
            disc = smooth_cover(r - 0.47, pixel)
            if disc > 0.0:
                rim = smooth_cover(abs(r - 0.462) - 0.006, pixel)
                p = over(p, mix(DISC, DISC_EDGE, rim), disc)

            # The ring, and its tail (a capsule from inside the ring out to the lower right).
            ring = smooth_cover(abs(r - 0.33) - 0.045, pixel)
            tail = smooth_cover(segment_distance(x, y, 0.17, 0.17, 0.33, 0.33) - 0.045, pixel)
            cover = max(ring, tail)
            if cover > 0.0:
                p = over(p, ring_colour(x, y), cover)

            # The wave: two periods across the ring's inside, its distance estimated from the
            # vertical offset over the curve's slope.
            if abs(x) < 0.24 and abs(y) < 0.16:
                phase = 2.0 * math.pi * (x + 0.24) / 0.24
                f = 0.11 * math.sin(phase) * math.cos(0.5 * math.pi * x / 0.24)
                h = 1.0e-4
                f2 = 0.11 * math.sin(2.0 * math.pi * (x + h + 0.24) / 0.24) * math.cos(0.5 * math.pi * (x + h) / 0.24)
                slope = (f2 - f) / h
                d = abs(y - f) / math.sqrt(1.0 + slope * slope)
                ends = max(0.0, abs(x) - 0.235)
                wave = smooth_cover(math.hypot(d, ends) - 0.022, pixel)
                if wave > 0.0:
                    p = over(p, WAVE, wave)

            row += bytes((int(round(255 * p[0])), int(round(255 * p[1])),
                          int(round(255 * p[2])), int(round(255 * p[3]))))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "shared", "nui", "assets", "logo.png")
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    with open(out, "wb") as f:
        f.write(png(size, render(size)))
    print(f"{out}: {size} x {size}, {os.path.getsize(out)} bytes")


if __name__ == "__main__":
    main()
