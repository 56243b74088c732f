#!/usr/bin/env python3
"""Draws the register's status and split images (16 x 16 RGBA PNG) into resources/images.

Run from the repository root: python3 tools/images/make_register_images.py
"""
import math
import os
import struct
import zlib

SIZE = 16
SAMPLES = 4


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def stroke(points, width):
    def inside(x, y):
        return any(segment_distance(x, y, *points[i], *points[i + 1]) <= width / 2 for i in range(len(points) - 1))
    return inside


def render(layers):
    """layers: (shape, (r, g, b, a)) painted in order, each sample taking the last shape that covers it."""
    pixels = bytearray()
    for row in range(SIZE):
        pixels.append(0)  # filter type none
        for col in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = col + (sx + 0.5) / SAMPLES
                    y = row + (sy + 0.5) / SAMPLES
                    colour = (0, 0, 0, 0)
                    for shape, c in layers:
                        if shape(x, y):
                            colour = c
                    alpha = colour[3] / 255.0
                    for i in range(3):
                        acc[i] += colour[i] * alpha
                    acc[3] += alpha
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            rgb = [int(round(acc[i] / acc[3])) if acc[3] else 0 for i in range(3)]
            pixels.extend(rgb + [int(round(a * 255))])
    return bytes(pixels)


def png(data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


GREY = (128, 128, 128, 255)
GREEN = (46, 139, 60, 255)
BLUE = (40, 84, 170, 255)
RED = (196, 40, 40, 255)
WHITE = (255, 255, 255, 255)
DARK = (70, 70, 70, 255)
CHECK = [(4.6, 8.2), (7.0, 10.8), (11.6, 5.2)]

IMAGES = {
    "transaction_uncleared": [(ring(8, 8, 5.6, 1.3), GREY)],
    "transaction_cleared": [(ring(8, 8, 5.6, 1.3), GREEN), (stroke(CHECK, 1.8), GREEN)],
    "transaction_reconciled": [(disc(8, 8, 6.4), BLUE), (stroke(CHECK, 1.8), WHITE)],
    "transaction_voided": [(disc(8, 8, 6.4), RED), (stroke([(5.3, 5.3), (10.7, 10.7)], 1.8), WHITE),
                           (stroke([(10.7, 5.3), (5.3, 10.7)], 1.8), WHITE)],
    "split": [(stroke([(2.5, 8), (7, 8)], 1.6), DARK), (stroke([(7, 8), (13, 3.5)], 1.6), DARK),
              (stroke([(7, 8), (13.5, 8)], 1.6), DARK), (stroke([(7, 8), (13, 12.5)], 1.6), DARK)],
}

if __name__ == "__main__":
    folder = os.path.join("resources", "images")
    for name, layers in IMAGES.items():
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(render(layers)))
