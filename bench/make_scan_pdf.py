#!/usr/bin/env python3
"""Writes a scanned PDF: PAGES pages, each one JPEG image filling an A4 page,
as a copier's scan-to-PDF does (every page its own image object, so nothing
is shared between pages).

usage: make_scan_pdf.py OUT.pdf PAGES JPEG [JPEG...]   (the JPEGs are used in turn)
"""
import struct
import sys


def jpeg_size(data):
    """(width, height, components) from a JPEG's start-of-frame segment."""
    i = 2
    while i < len(data):
        if data[i] != 0xFF:
            raise ValueError("not a JPEG")
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[i + 5:i + 9])
            return width, height, data[i + 9]
        i += 2 + length
    raise ValueError("no frame in the JPEG")


def main():
    out, pages, jpegs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    images = [open(j, "rb").read() for j in jpegs]
    sizes = [jpeg_size(d) for d in images]
    width_pt, height_pt = 595.28, 841.89  # A4
    offsets = []
    with open(out, "wb") as f:
        def obj(number, body):
            offsets.append((number, f.tell()))
            f.write(b"%d 0 obj\n" % number + body + b"\nendobj\n")

        f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        # 1 catalog, 2 page tree, then per page: page, content, image.
        kids = b" ".join(b"%d 0 R" % (3 + 3 * p) for p in range(pages))
        obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        obj(2, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids))
        content = b"q %.2f 0 0 %.2f 0 0 cm /Im0 Do Q" % (width_pt, height_pt)
        for p in range(pages):
            page, stream, image = 3 + 3 * p, 4 + 3 * p, 5 + 3 * p
            data = images[p % len(images)]
            w, h, components = sizes[p % len(images)]
            space = b"/DeviceGray" if components == 1 else b"/DeviceRGB"
            obj(page, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Contents %d 0 R "
                      b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (width_pt, height_pt, stream, image))
            obj(stream, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
            obj(image, b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                       b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % (w, h, space, len(data))
                + data + b"\nendstream")
        xref = f.tell()
        count = 3 + 3 * pages
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % count)
        for _, offset in sorted(offsets):
            f.write(b"%010d 00000 n \n" % offset)
        f.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref))


if __name__ == "__main__":
    main()
