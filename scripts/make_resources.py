#!/usr/bin/python3
"""Draws the launcher's resource pictures: the default skin and the eight built-in backgrounds.

Everything is drawn here from shapes, gradients and seeded noise, so the output is the same on
every run. Run from anywhere: scripts/make_resources.py (Debian's Python with python3-pil)
"""
import io
import random
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter

ROOT = Path(__file__).resolve().parent.parent / "resources"
BACKGROUND_SIZE = (480, 270)
# The launcher only keeps a built-in picture larger than 5000 bytes; stay a little above that.
MIN_JPEG_BYTES = 6000


# --- default skin -----------------------------------------------------------------------------

def face_boxes(x, y, w, h, d):
    """The six faces of a cuboid in the skin layout: top, bottom, right, front, left, back."""
    return {
        "top": (x + d, y, w, d),
        "bottom": (x + d + w, y, w, d),
        "right": (x, y + d, d, h),
        "front": (x + d, y + d, w, h),
        "left": (x + d + w, y + d, d, h),
        "back": (x + d + w + d, y + d, w, h),
    }


def fill(img, box, colour, rng, jitter=6):
    x, y, w, h = box
    for j in range(h):
        for i in range(w):
            c = tuple(max(0, min(255, v + rng.randint(-jitter, jitter))) for v in colour[:3])
            img.putpixel((x + i, y + j), c + (255,))


def paint_cuboid(img, origin, size, colours, rng):
    w, h, d = size
    for face, box in face_boxes(origin[0], origin[1], w, h, d).items():
        fill(img, box, colours.get(face, colours["side"]), rng)


def make_skin():
    rng = random.Random(64)
    img = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    skin = (214, 168, 130)
    hair = (62, 40, 28)
    hoodie = (38, 124, 128)
    hoodie_dark = (28, 92, 96)
    trousers = (44, 48, 66)
    shoes = (30, 30, 34)

    # Head: hair on top, back and the upper sides; a face in front.
    paint_cuboid(img, (0, 0), (8, 8, 8), {"side": skin, "top": hair, "back": hair, "bottom": skin}, rng)
    for x0, w in ((0, 8), (16, 8), (24, 8)):  # right, left, back: hair down to the ears
        fill(img, (x0, 8, w, 3 if x0 != 24 else 7), hair, rng)
    fill(img, (8, 8, 8, 2), hair, rng)            # fringe
    for x in (9, 10, 13, 14):                     # eyes
        img.putpixel((x, 12), (250, 250, 250, 255))
    img.putpixel((10, 12), (40, 70, 150, 255))
    img.putpixel((13, 12), (40, 70, 150, 255))
    for x in (11, 12):                            # mouth
        img.putpixel((x, 14), (150, 90, 80, 255))

    # Body and arms in a hoodie with a darker stripe; legs in trousers with shoes.
    paint_cuboid(img, (16, 16), (8, 12, 4), {"side": hoodie}, rng)
    fill(img, (20, 26, 8, 2), hoodie_dark, rng)
    fill(img, (23, 20, 2, 6), hoodie_dark, rng)   # zip
    paint_cuboid(img, (40, 16), (4, 12, 4), {"side": hoodie, "bottom": skin}, rng)
    paint_cuboid(img, (32, 48), (4, 12, 4), {"side": hoodie, "bottom": skin}, rng)
    for x0 in (40, 32):                           # hands
        fill(img, (x0, (20 if x0 == 40 else 52) + 10, 16, 2), skin, rng)
    paint_cuboid(img, (0, 16), (4, 12, 4), {"side": trousers, "bottom": shoes}, rng)
    paint_cuboid(img, (16, 48), (4, 12, 4), {"side": trousers, "bottom": shoes}, rng)
    fill(img, (0, 30, 16, 2), shoes, rng)
    fill(img, (16, 62, 16, 2), shoes, rng)

    # Hood overlay: a rim on the back of the head layer.
    for face, box in face_boxes(32, 0, 8, 8, 8).items():
        if face == "back":
            fill(img, box, hoodie, rng)
        elif face in ("right", "left"):
            x, y, w, h = box
            fill(img, (x, y + 4, w, h - 4), hoodie, rng)

    path = ROOT / "skins" / "default.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    img.save(path, optimize=True)


# --- backgrounds ------------------------------------------------------------------------------

def gradient(top, bottom):
    w, h = BACKGROUND_SIZE
    img = Image.new("RGB", (w, h))
    draw = ImageDraw.Draw(img)
    for y in range(h):
        t = y / (h - 1)
        draw.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def ridge(rng, base, amplitude, roughness):
    w, h = BACKGROUND_SIZE
    points = [(0, h)]
    y = base
    for x in range(0, w + 16, 16):
        y = max(base - amplitude, min(base + amplitude, y + rng.uniform(-roughness, roughness)))
        points.append((x, y))
    points.append((w, h))
    return points


def grain(img, rng):
    """A light film grain from the seeded generator, so the JPEGs carry some detail."""
    w, h = img.size
    noise = Image.frombytes("L", (w, h), rng.randbytes(w * h)).convert("RGB")
    return Image.blend(img, noise, 0.06)


def forest(rng):
    img = gradient((120, 170, 150), (40, 70, 50))
    draw = ImageDraw.Draw(img)
    for row, shade in ((150, (30, 70, 45)), (190, (22, 55, 35)), (230, (14, 40, 25))):
        for _ in range(26):
            x = rng.uniform(-20, 500)
            hgt = rng.uniform(50, 110)
            draw.polygon([(x, row - hgt), (x - hgt / 3, row + 20), (x + hgt / 3, row + 20)], fill=shade)
        draw.rectangle([0, row + 18, 480, 270], fill=shade)
    return img


def sunrise(rng):
    img = gradient((250, 150, 110), (90, 60, 120))
    draw = ImageDraw.Draw(img)
    for r, colour in ((70, (255, 200, 140)), (46, (255, 225, 170)), (30, (255, 245, 210))):
        draw.ellipse([240 - r, 185 - r, 240 + r, 185 + r], fill=colour)
    draw.polygon(ridge(rng, 195, 12, 6), fill=(60, 40, 80))
    for i in range(12):
        y = 210 + i * 5
        draw.line([(rng.uniform(150, 230), y), (rng.uniform(250, 330), y)], fill=(255, 190, 140), width=1)
    return img


def mountains(rng):
    img = gradient((150, 190, 230), (225, 235, 245))
    draw = ImageDraw.Draw(img)
    for base, amp, colour in ((130, 50, (120, 140, 170)), (170, 45, (80, 100, 135)), (215, 35, (45, 60, 90))):
        draw.polygon(ridge(rng, base, amp, 22), fill=colour)
    return img


def city(rng):
    img = gradient((10, 14, 40), (50, 40, 90))
    draw = ImageDraw.Draw(img)
    x = 0
    while x < 480:
        w = rng.randint(24, 52)
        top = rng.randint(70, 190)
        draw.rectangle([x, top, x + w - 3, 270], fill=(20, 22, 36))
        for wy in range(top + 6, 262, 9):
            for wx in range(x + 4, x + w - 6, 7):
                if rng.random() < 0.35:
                    draw.rectangle([wx, wy, wx + 3, wy + 4], fill=(250, 215, 120))
        x += w
    return img


def space(rng):
    img = Image.new("RGB", BACKGROUND_SIZE, (4, 6, 18))
    draw = ImageDraw.Draw(img)
    for _ in range(420):
        x, y = rng.uniform(0, 480), rng.uniform(0, 270)
        b = rng.randint(120, 255)
        draw.point((x, y), fill=(b, b, min(255, b + 20)))
    draw.ellipse([300, 40, 430, 170], fill=(180, 110, 70))
    for i in range(6):
        draw.arc([300, 40, 430, 170], 200 - i * 4, 340 + i * 4, fill=(150, 90, 60), width=3)
    draw.ellipse([280, 95, 450, 115], outline=(210, 190, 160), width=2)
    return img


def storm(rng):
    img = gradient((60, 66, 80), (120, 126, 140))
    draw = ImageDraw.Draw(img)
    for _ in range(40):
        x, y = rng.uniform(-40, 480), rng.uniform(-20, 120)
        g = rng.randint(40, 90)
        draw.ellipse([x, y, x + rng.uniform(60, 140), y + rng.uniform(25, 55)], fill=(g, g + 4, g + 12))
    x, y = 260.0, 90.0
    bolt = [(x, y)]
    while y < 260:
        x += rng.uniform(-22, 22)
        y += rng.uniform(14, 26)
        bolt.append((x, y))
    draw.line(bolt, fill=(235, 240, 255), width=3)
    return img.filter(ImageFilter.SMOOTH)


def autumn(rng):
    img = gradient((240, 180, 90), (150, 70, 30))
    draw = ImageDraw.Draw(img)
    for _ in range(160):
        x, y, r = rng.uniform(0, 480), rng.uniform(0, 270), rng.uniform(3, 9)
        colour = rng.choice([(200, 80, 30), (230, 140, 40), (170, 50, 25), (240, 190, 70)])
        draw.ellipse([x - r, y - r / 2, x + r, y + r / 2], fill=colour)
    return img


def volcano(rng):
    img = gradient((90, 20, 20), (230, 110, 40))
    draw = ImageDraw.Draw(img)
    draw.polygon([(60, 270), (205, 110), (275, 110), (420, 270)], fill=(40, 26, 24))
    for _ in range(30):
        x = rng.uniform(215, 265)
        draw.line([(x, 110), (x + rng.uniform(-60, 60), rng.uniform(150, 260))], fill=(250, 120, 30), width=2)
    for _ in range(25):
        x, y, r = rng.uniform(180, 300), rng.uniform(20, 100), rng.uniform(8, 22)
        g = rng.randint(50, 80)
        draw.ellipse([x - r, y - r, x + r, y + r], fill=(g, g - 10, g - 15))
    return img


SCENES = {
    "forest.jpg": forest,
    "sunrise.jpg": sunrise,
    "mountains.jpg": mountains,
    "city.jpg": city,
    "space.jpg": space,
    "storm.jpg": storm,
    "autumn.jpg": autumn,
    "volcano.jpg": volcano,
}


def smallest_jpeg_over_threshold(img):
    """The lowest quality whose file is still comfortably above the launcher's size threshold."""
    for quality in range(30, 96, 5):
        out = io.BytesIO()
        img.save(out, "JPEG", quality=quality, optimize=True)
        if out.tell() >= MIN_JPEG_BYTES:
            return out.getvalue()
    raise SystemExit("picture too plain to reach the size threshold")


def make_backgrounds():
    folder = ROOT / "backgrounds"
    folder.mkdir(parents=True, exist_ok=True)
    for index, (name, draw) in enumerate(SCENES.items()):
        rng = random.Random(1000 + index)
        img = grain(draw(rng), rng)
        (folder / name).write_bytes(smallest_jpeg_over_threshold(img))


if __name__ == "__main__":
    make_skin()
    make_backgrounds()
