#!/usr/bin/env python3
"""Writes pictures made to cost a decoder time and memory into OUTDIR.

    make-hostile-pictures.py OUTDIR [--jpeg F] [--gif F] [--tiff F] [--webp F]

Always written, from nothing:
  jpeg-scans-950.jpg    a progressive 16 x 16 JPEG of 950 scans (under the
                        plug-ins' bound of 1000): decodes to mid-grey
  jpeg-scans-2660.jpg   the same picture in 2660 scans: refused
  gif-frames-1000.gif   a 2 x 2 GIF of 1000 frames: the first is shown
  bmp-claims-30000.bmp  a BMP header of 30000 x 30000, above the plug-ins' bound
  bmp-claims-8000.bmp   a BMP header of 8000 x 8000 with 96 bytes of pixels
  bmp-icon-png-claims-8000.ico  an icon whose PNG entry claims 8000 x 8000
From the good pictures named:
  jpeg-half-end.jpg     the first half of --jpeg and an end marker
  jpeg-claims-8192.jpg  --jpeg whose frame header says 8192 x 8192
  gif-claims-65535.gif  --gif whose first picture says 65535 x 65535
  tiff-claims-65535.tif --tiff whose first directory says 65535 x 65535
  webp-claims-16384.webp --webp (lossless) whose header says 16384 x 16384
Each is small (at most a few tens of kilobytes beyond its source), so that
it serves as a fuzz seed as well as a test fixture.
"""
import argparse
import os
import struct
import zlib


# ------------------------------------------------------------ progressive JPEG

class Bits:
    """Entropy-coded bits, padded with ones and byte-stuffed at the end."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]

    def data(self):
        bits = self.bits + [1] * (-len(self.bits) % 8)
        out = bytearray()
        for i in range(0, len(bits), 8):
            byte = int(''.join(map(str, bits[i:i + 8])), 2)
            out.append(byte)
            if byte == 0xFF:
                out.append(0)
        return bytes(out)


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack('>H', len(body) + 2) + body


def progressive_jpeg(size, top_al):
    """A size x size three-component JPEG whose every coefficient is 0,
    coded in the longest legal progression from successive approximation
    bit top_al: the DC of all components together, then each AC coefficient
    of each component in a scan of its own, refined bit by bit. That is
    (top_al + 1) * (1 + 3 * 63) scans."""
    blocks = (size // 8) ** 2
    run = blocks.bit_length() - 1  # one end-of-band run covers every block
    out = bytearray(b'\xff\xd8')
    out += segment(0xDB, b'\x00' + b'\x01' * 64)
    frame = struct.pack('>BHHB', 8, size, size, 3)
    for c in (1, 2, 3):
        frame += bytes([c, 0x11, 0])
    out += segment(0xC2, frame)
    # One code each: DC difference category 0, and the end-of-band run.
    out += segment(0xC4, b'\x00' + bytes([1] + [0] * 15) + b'\x00')
    out += segment(0xC4, b'\x10' + bytes([1] + [0] * 15) + bytes([run << 4]))

    def scan(components, ss, se, ah, al, bits):
        header = bytes([len(components)])
        for c in components:
            header += bytes([c, 0x00])
        header += bytes([ss, se, ah << 4 | al])
        out.extend(segment(0xDA, header) + bits.data())

    dc = Bits()
    dc.put(0, 3 * blocks)  # a zero difference, or a zero refinement bit, per block
    scan((1, 2, 3), 0, 0, 0, top_al, dc)
    for ah in range(top_al, 0, -1):
        scan((1, 2, 3), 0, 0, ah, ah - 1, dc)
    ac = Bits()
    ac.put(0, 1)
    ac.put(blocks - (1 << run), run)
    for c in (1, 2, 3):
        for k in range(1, 64):
            scan((c,), k, k, 0, top_al, ac)
            for ah in range(top_al, 0, -1):
                scan((c,), k, k, ah, ah - 1, ac)
    out += b'\xff\xd9'
    return bytes(out)


# ------------------------------------------------------------ GIF of many frames

def many_frame_gif(size, frames):
    """A size x size GIF of frames frames, each a whole picture of one
    colour of a two-colour table. Its LZW codes stay 3 bits wide: a clear
    code before every two pixels keeps the code table from growing."""
    out = bytearray(b'GIF89a' + struct.pack('<HHBBB', size, size, 0x80, 0, 0))
    out += b'\x00\x00\x00\xff\xff\xff'
    out += b'\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'
    for i in range(frames):
        out += b'\x2c' + struct.pack('<HHHHB', 0, 0, size, size, 0)
        codes = []
        for at in range(size * size):
            if at % 2 == 0:
                codes.append(4)  # clear
            codes.append(i % 2)
        codes.append(5)  # end
        value = sum(code << (3 * n) for n, code in enumerate(codes))
        data = value.to_bytes((3 * len(codes) + 7) // 8, 'little')
        out += bytes([2, len(data)]) + data + b'\x00'
    out += b'\x3b'
    return bytes(out)


# ------------------------------------------------------------ BMP and icons

def bmp_claims(width, height):
    """A 24-bit BMP header that declares width x height, with 96 bytes of
    pixels."""
    pixels = bytes(range(96))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def icon_png_claims(size):
    """An icon whose one entry is a PNG that declares size x size RGBA
    pixels and holds ten bytes of them."""
    png = (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
           png_chunk(b'IDAT', zlib.compress(bytes(10))) + png_chunk(b'IEND', b''))
    return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 32, len(png), 22) + png


# ------------------------------------------------------------ edited headers

def jpeg_edits(good):
    half = good[:len(good) // 2] + b'\xff\xd9'
    claims = bytearray(good)
    at = 2
    while at + 9 < len(claims) and claims[at] == 0xFF:
        marker, length = claims[at + 1], struct.unpack_from('>H', claims, at + 2)[0]
        if marker in (0xC0, 0xC1, 0xC2):
            struct.pack_into('>HH', claims, at + 5, 8192, 8192)
            break
        at += 2 + length
    else:
        raise SystemExit('no frame header in the JPEG')
    return {'jpeg-half-end.jpg': half, 'jpeg-claims-8192.jpg': bytes(claims)}


def gif_edit(good):
    f = bytearray(good)
    at = 13 + (3 << (1 + (f[10] & 7)) if f[10] & 0x80 else 0)
    while at < len(f) and f[at] == 0x21:
        at += 2
        while at < len(f) and f[at]:
            at += 1 + f[at]
        at += 1
    if at + 9 > len(f) or f[at] != 0x2C:
        raise SystemExit('no picture in the GIF')
    struct.pack_into('<HH', f, at + 5, 65535, 65535)
    return {'gif-claims-65535.gif': bytes(f)}


def tiff_edit(good):
    f = bytearray(good)
    order = '<' if f[:2] == b'II' else '>'
    directory = struct.unpack_from(order + 'I', f, 4)[0]
    for i in range(struct.unpack_from(order + 'H', f, directory)[0]):
        entry = directory + 2 + 12 * i
        tag, kind = struct.unpack_from(order + 'HH', f, entry)
        if tag in (256, 257):
            struct.pack_into(order + ('H' if kind == 3 else 'I'), f, entry + 8, 65535)
    return {'tiff-claims-65535.tif': bytes(f)}


def webp_edit(good):
    f = bytearray(good)
    if len(f) < 25 or f[12:16] != b'VP8L':
        raise SystemExit('not a lossless WebP')
    # 14 bits each of width - 1 and height - 1 after the signature byte.
    bits = struct.unpack_from('<I', f, 21)[0]
    bits = (bits & ~0x0FFFFFFF) | (16383 << 14) | 16383
    struct.pack_into('<I', f, 21, bits)
    return {'webp-claims-16384.webp': bytes(f)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('outdir')
    for kind in ('jpeg', 'gif', 'tiff', 'webp'):
        parser.add_argument('--' + kind)
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    files = {
        'jpeg-scans-950.jpg': progressive_jpeg(16, 4),
        'jpeg-scans-2660.jpg': progressive_jpeg(16, 13),
        'gif-frames-1000.gif': many_frame_gif(2, 1000),
        'bmp-claims-30000.bmp': bmp_claims(30000, 30000),
        'bmp-claims-8000.bmp': bmp_claims(8000, 8000),
        'bmp-icon-png-claims-8000.ico': icon_png_claims(8000),
    }
    for kind, edit in (('jpeg', jpeg_edits), ('gif', gif_edit), ('tiff', tiff_edit), ('webp', webp_edit)):
        source = getattr(args, kind)
        if source:
            with open(source, 'rb') as f:
                files.update(edit(f.read()))
    for name, data in files.items():
        with open(os.path.join(args.outdir, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
