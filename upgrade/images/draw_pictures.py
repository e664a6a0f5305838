#!/usr/bin/env python3
"""Draws the demo pictures of the upgrade wizard as Windows bitmap files (BITMAPINFOHEADER,
full colour table, bottom-up rows) in 1, 4, 8 and 24 bits per pixel. The instrument, the
DTM-7D, is made up. Python 3 standard library only."""
import pathlib
import struct

HERE = pathlib.Path(__file__).parent

# 5 × 7 glyphs, one number per row, bit 4 the leftmost pixel.
FONT = {
    " ": [0, 0, 0, 0, 0, 0, 0],
    "A": [0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11], "B": [0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E],
    "C": [0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E], "D": [0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E],
    "E": [0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F], "F": [0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10],
    "G": [0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F], "H": [0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11],
    "I": [0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E], "J": [0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C],
    "K": [0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11], "L": [0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F],
    "M": [0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11], "N": [0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11],
    "O": [0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E], "P": [0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10],
    "Q": [0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D], "R": [0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11],
    "S": [0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E], "T": [0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04],
    "U": [0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E], "V": [0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04],
    "W": [0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A], "X": [0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11],
    "Y": [0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04], "Z": [0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F],
    "0": [0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E], "1": [0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E],
    "2": [0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F], "3": [0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E],
    "4": [0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02], "5": [0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E],
    "6": [0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E], "7": [0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08],
    "8": [0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E], "9": [0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C],
    ".": [0, 0, 0, 0, 0, 0x0C, 0x0C], "-": [0, 0, 0, 0x1F, 0, 0, 0], ":": [0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0],
    "[": [0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E], "]": [0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E],
    ">": [0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08], "<": [0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02],
    "!": [0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04], "+": [0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0],
    "/": [0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10],
}

BLACK, WHITE = (0, 0, 0), (255, 255, 255)
GREY, DARK, LIGHT = (128, 128, 128), (64, 64, 64), (192, 192, 192)
RED, GREEN, BLUE, YELLOW = (200, 30, 30), (30, 160, 60), (40, 70, 200), (240, 200, 40)
LCD_BACK, LCD_INK = (150, 200, 90), (20, 40, 20)


class Canvas:
    def __init__(self, width, height, back=WHITE):
        self.width, self.height = width, height
        self.pixels = [[back] * width for _ in range(height)]

    def rect(self, x, y, w, h, colour):
        for row in range(max(0, y), min(self.height, y + h)):
            for col in range(max(0, x), min(self.width, x + w)):
                self.pixels[row][col] = colour

    def frame(self, x, y, w, h, colour, thickness=2):
        self.rect(x, y, w, thickness, colour)
        self.rect(x, y + h - thickness, w, thickness, colour)
        self.rect(x, y, thickness, h, colour)
        self.rect(x + w - thickness, y, thickness, h, colour)

    def disc(self, cx, cy, r, colour):
        for row in range(cy - r, cy + r + 1):
            for col in range(cx - r, cx + r + 1):
                if (row - cy) ** 2 + (col - cx) ** 2 <= r * r and 0 <= row < self.height and 0 <= col < self.width:
                    self.pixels[row][col] = colour

    def text(self, x, y, s, colour, scale=1):
        for ch in s:
            for row, bits in enumerate(FONT[ch]):
                for col in range(5):
                    if bits & (0x10 >> col):
                        self.rect(x + col * scale, y + row * scale, scale, scale, colour)
            x += 6 * scale

    def arrow_right(self, x, y, length, colour):
        self.rect(x, y - 1, length, 3, colour)
        for i in range(6):
            self.rect(x + length - 6 + i, y - 5 + i, 1, 11 - 2 * i, colour)


def text_width(s, scale=1):
    return 6 * scale * len(s) - scale


# Colour tables.
def palette_1bit(dark, light):
    return [dark, light]


PALETTE_4BIT = [BLACK, (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
                (0, 128, 128), LIGHT, GREY, (255, 0, 0), (0, 255, 0), (255, 255, 0),
                (0, 0, 255), (255, 0, 255), (0, 255, 255), WHITE]
PALETTE_8BIT = ([(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
                + [(v * 255 // 39,) * 3 for v in range(40)])


def nearest(colour, palette, cache):
    if colour not in cache:
        cache[colour] = min(range(len(palette)),
                            key=lambda i: sum((a - b) ** 2 for a, b in zip(colour, palette[i])))
    return cache[colour]


def write_bmp(name, canvas, bits, palette=None):
    w, h = canvas.width, canvas.height
    stride = (w * bits + 31) // 32 * 4
    cache = {}
    rows = bytearray()
    for y in range(h - 1, -1, -1):          # bottom-up
        row = bytearray(stride)
        for x, colour in enumerate(canvas.pixels[y]):
            if bits == 24:
                row[3 * x:3 * x + 3] = bytes((colour[2], colour[1], colour[0]))
                continue
            index = nearest(colour, palette, cache)
            if bits == 8:
                row[x] = index
            elif bits == 4:
                row[x // 2] |= index << (4 if x % 2 == 0 else 0)
            else:
                row[x // 8] |= index << (7 - x % 8)
        rows += row
    entries = {1: 2, 4: 16, 8: 256, 24: 0}[bits]
    table = bytearray()
    for i in range(entries):
        r, g, b = palette[i] if palette and i < len(palette) else (0, 0, 0)
        table += bytes((b, g, r, 0))
    offset = 14 + 40 + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(rows), 2835, 2835, entries, 0)
    (HERE / name).write_bytes(header + info + table + rows)
    print(f"wrote {name}: {w} x {h}, {bits} bits")


# The pictures.
def connection(step):
    """Computer, MIDI interface and instrument; the step's connection drawn in red."""
    c = Canvas(360, 100)
    c.text(4, 4, f"STEP {step}/3", BLUE, 2)
    # computer
    c.frame(10, 34, 70, 46, DARK)
    c.rect(16, 40, 58, 34, (0, 128, 128))
    c.rect(35, 80, 20, 6, DARK)
    c.rect(22, 86, 46, 4, DARK)
    c.text(36, 52, "PC", WHITE, 2)
    # MIDI interface
    c.frame(135, 48, 70, 30, DARK)
    c.text(143, 58, "MIDI I/F", DARK)
    # instrument
    c.frame(255, 40, 98, 44, DARK)
    c.rect(263, 48, 48, 14, (0, 128, 0))
    c.text(265, 52, "DTM-7D", WHITE)
    c.disc(330, 55, 6, GREY)
    c.disc(330, 72, 4, RED if step == 3 else GREY)
    cable1 = RED if step == 1 else GREY
    cable2 = RED if step == 2 else GREY
    c.rect(80, 62, 55, 3, cable1)
    c.rect(205, 62, 50, 3, cable2)
    labels = {1: "USB", 2: "MIDI OUT > MIDI IN", 3: "POWER ON"}
    c.text(360 - text_width(labels[step], 2) - 6, 4, labels[step], RED, 2)
    return c


def rear_panel():
    c = Canvas(380, 96, (230, 230, 225))
    c.frame(0, 0, 380, 96, DARK)
    c.text(10, 8, "DTM-7D REAR PANEL", DARK, 2)
    for i, label in enumerate(("MIDI IN", "MIDI OUT")):
        x = 24 + i * 80
        c.disc(x + 18, 56, 16, DARK)
        c.disc(x + 18, 56, 10, (30, 30, 30))
        c.text(x, 80, label, DARK)
    c.text(200, 36, "HOST SELECT", DARK)
    positions = ("MIDI", "PC-2", "PC-1", "MAC")
    for i, label in enumerate(positions):
        c.text(196 + i * 44, 74, label, RED if i == 0 else DARK)
    c.rect(198, 52, 170, 14, (60, 60, 60))
    c.rect(200, 54, 30, 10, YELLOW)   # the switch set to MIDI
    return c


def lcd(line1, line2, width=256, height=56):
    c = Canvas(width, height, (40, 40, 40))
    c.rect(6, 6, width - 12, height - 12, LCD_BACK)
    c.text(14, 12, line1, LCD_INK, 2)
    c.text(14, 32, line2, LCD_INK, 2)
    return c


def front_panel(step):
    """The buttons pressed to reach the download mode, step by step. Narrow enough that the
    download-mode page, whose first slot loses height to the download comment, draws it left
    of the slot's "<<" and ">>" buttons in both languages."""
    c = Canvas(250, 72, (210, 210, 215))
    c.frame(0, 0, 250, 72, DARK)
    c.rect(12, 12, 80, 26, (60, 60, 60))
    c.rect(16, 16, 72, 18, LCD_BACK if step > 1 else (80, 90, 70))
    held = step < 3
    for i, label in enumerate(("EXIT", "ENTER")):
        x = 102 + i * 50
        c.rect(x, 14, 40, 20, RED if held else GREY)
        c.text(x + 20 - text_width(label) // 2, 40, label, DARK)
    c.disc(222, 24, 12, GREEN if step > 1 else DARK)
    c.text(222 - text_width("POWER") // 2, 40, "POWER", DARK)
    captions = {1: "1 HOLD EXIT + ENTER", 2: "2 SWITCH THE POWER ON", 3: "3 RELEASE THE BUTTONS"}
    c.text(12, 54, captions[step], BLUE)
    return c


def main():
    write_bmp("connect1.bmp", connection(1), 4, PALETTE_4BIT)
    write_bmp("connect2.bmp", connection(2), 8, PALETTE_8BIT)
    write_bmp("connect3.bmp", connection(3), 24)
    write_bmp("hostsel.bmp", rear_panel(), 24)
    write_bmp("check1.bmp", lcd("CHECK MESSAGE", "RECEIVED   OK"), 1, palette_1bit(LCD_INK, LCD_BACK))
    write_bmp("check2.bmp", lcd("DTM-7D V1.00", "MIDI IN:   OK"), 4, PALETTE_4BIT)
    write_bmp("dlmode1.bmp", front_panel(1), 8, PALETTE_8BIT)
    write_bmp("dlmode2.bmp", front_panel(2), 4, PALETTE_4BIT)
    write_bmp("dlmode3.bmp", front_panel(3), 24)
    write_bmp("dllcd1.bmp", lcd("DOWNLOAD MODE", "WAITING..."), 1, palette_1bit(LCD_INK, LCD_BACK))
    write_bmp("dllcd2.bmp", lcd("DOWNLOAD MODE", "RECEIVING"), 8, PALETTE_8BIT)
    write_bmp("done.bmp", lcd("UPGRADE DONE", "SUM OK  V2.00"), 24)


if __name__ == "__main__":
    main()
