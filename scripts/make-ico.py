"""Packs the rendered PNGs into a Windows icon file (.ico) with the images of
the icon group MAINICON, in this order: 8 bits per pixel (a 256-colour
palette) at 64, 48, 32, 24 and 16 pixels, then 32 bits per pixel with alpha at
256 (stored as PNG), 128, 64, 48, 32, 24 and 16 pixels.

Usage: make-ico.py PNG_FOLDER OUTPUT.ico
"""
import io
import struct
import sys

from PIL import Image

IMAGES = [(64, 8), (48, 8), (32, 8), (24, 8), (16, 8),
          (256, 32), (128, 32), (64, 32), (48, 32), (32, 32), (24, 32), (16, 32)]


def rows_bottom_up(image):
    width, height = image.size
    data = image.tobytes()
    stride = len(data) // height
    return [data[y * stride:(y + 1) * stride] for y in reversed(range(height))]


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def and_mask(image):
    """1 where the pixel is transparent, rows padded to 32 bits."""
    alpha = image.getchannel("A").point(lambda a: 255 if a < 128 else 0).convert("1")
    return b"".join(padded(row) for row in rows_bottom_up(alpha))


def bitmap_header(size, bits, colours):
    # BITMAPINFOHEADER; the height counts the XOR image and the AND mask.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, 0, 0, 0, colours, 0)


def paletted(image):
    size = image.size[0]
    flat = Image.new("RGB", image.size, (0, 0, 0))
    flat.paste(image, mask=image.getchannel("A"))
    indexed = flat.quantize(colors=256, method=Image.Quantize.MEDIANCUT)
    palette = (indexed.getpalette() or [])[:768]
    palette += [0] * (768 - len(palette))
    colours = b"".join(struct.pack("<BBBB", palette[i + 2], palette[i + 1], palette[i], 0) for i in range(0, 768, 3))
    pixels = b"".join(padded(row) for row in rows_bottom_up(indexed))
    return bitmap_header(size, 8, 256) + colours + pixels + and_mask(image)


def true_colour(image):
    size = image.size[0]
    r, g, b, a = image.split()
    bgra = Image.merge("RGBA", (b, g, r, a))
    return bitmap_header(size, 32, 0) + b"".join(rows_bottom_up(bgra)) + and_mask(image)


def as_png(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=True)
    return out.getvalue()


def main(folder, output):
    blobs = []
    for size, bits in IMAGES:
        image = Image.open(f"{folder}/Zamkownik-{size}.png").convert("RGBA")
        if bits == 8:
            blobs.append(paletted(image))
        elif size == 256:
            blobs.append(as_png(image))
        else:
            blobs.append(true_colour(image))
    offset = 6 + 16 * len(IMAGES)
    directory = struct.pack("<HHH", 0, 1, len(IMAGES))
    for (size, bits), blob in zip(IMAGES, blobs):
        # A width or height of 256 is stored as 0; 0 colours means 256 or more.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    with open(output, "wb") as file:
        file.write(directory + b"".join(blobs))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
