#!/usr/bin/python3
"""Draws the launcher's icon and writes icon.ico (16 to 256 pixels) beside this script.

Run it again after changing the drawing; the result is checked in.
"""
from pathlib import Path

from PIL import Image, ImageDraw

SIZES = [16, 32, 48, 64, 128, 256]
CANVAS = 1024
BACKGROUND = (13, 17, 22, 255)
RIM = (44, 52, 61, 255)
BLUE = (47, 111, 237, 255)
CYAN = (53, 182, 217, 255)


def rounded_tile(fill, outline=None) -> Image.Image:
    img = Image.new("RGBA", (CANVAS, CANVAS), (0, 0, 0, 0))
    ImageDraw.Draw(img).rounded_rectangle(
        (40, 40, CANVAS - 40, CANVAS - 40), radius=210, fill=fill, outline=outline, width=28)
    return img


def draw() -> Image.Image:
    mark = Image.new("RGBA", (CANVAS, CANVAS), (0, 0, 0, 0))
    d = ImageDraw.Draw(mark)
    # A bold "K": the stem, then two arms meeting at the middle, their ends cut square.
    d.rounded_rectangle((270, 240, 410, 784), radius=36, fill=BLUE)
    d.line((420, 512, 720, 250), fill=BLUE, width=150)
    d.line((470, 480, 740, 774), fill=CYAN, width=150)
    d.rectangle((0, 0, CANVAS, 236), fill=(0, 0, 0, 0))
    d.rectangle((0, 788, CANVAS, CANVAS), fill=(0, 0, 0, 0))
    tile = rounded_tile(BACKGROUND, RIM)
    tile.alpha_composite(mark)
    tile.putalpha(rounded_tile((255, 255, 255, 255)).getchannel("A"))
    return tile


def main() -> None:
    out = Path(__file__).resolve().parent / "icon.ico"
    big = draw()
    big.resize((256, 256), Image.LANCZOS).save(out, format="ICO", sizes=[(s, s) for s in SIZES])
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
