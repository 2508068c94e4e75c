#!/usr/bin/env python3
"""Builds resources/WorldLand.bin, the land layer under the tour map's pins.

Source: Natural Earth's low-resolution country outlines (public domain), as Debian ships them
in python3-geopandas under geopandas/datasets/naturalearth_lowres/. The shapefile is read
directly (polygons only), so the script needs nothing beyond Python itself:

    apt-get download python3-geopandas && dpkg-deb -x python3-geopandas_*.deb /tmp/gp
    scripts/make-world-land.py /tmp/gp/usr/lib/python3/dist-packages/geopandas/datasets/\
naturalearth_lowres/naturalearth_lowres.shp resources/WorldLand.bin

Output (little-endian): the 8 bytes "OPLOLAND", uint32 version (1), uint32 ring count, then
per ring a uint32 point count followed by that many (int16 longitude, int16 latitude) pairs in
hundredths of a degree. Consecutive points that round to the same position are dropped.
"""
import struct
import sys


def rings(shp):
    with open(shp, "rb") as f:
        data = f.read()
    if struct.unpack(">i", data[0:4])[0] != 9994:
        raise SystemExit("not a shapefile: " + shp)
    pos = 100
    while pos < len(data):
        _, length = struct.unpack(">ii", data[pos:pos + 8])
        content = data[pos + 8:pos + 8 + length * 2]
        pos += 8 + length * 2
        shape_type = struct.unpack("<i", content[0:4])[0]
        if shape_type != 5:  # polygon; null shapes and others carry no land
            continue
        num_parts, num_points = struct.unpack("<ii", content[36:44])
        parts = list(struct.unpack("<%di" % num_parts, content[44:44 + 4 * num_parts]))
        base = 44 + 4 * num_parts
        points = [struct.unpack("<dd", content[base + 16 * i:base + 16 * i + 16])
                  for i in range(num_points)]
        for k, start in enumerate(parts):
            end = parts[k + 1] if k + 1 < num_parts else num_points
            yield points[start:end]


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: make-world-land.py <naturalearth_lowres.shp> <output.bin>")
    out = []
    for ring in rings(sys.argv[1]):
        packed = []
        for lon, lat in ring:
            p = (max(-18000, min(18000, round(lon * 100))), max(-9000, min(9000, round(lat * 100))))
            if not packed or packed[-1] != p:
                packed.append(p)
        if len(packed) >= 3:
            out.append(packed)
    with open(sys.argv[2], "wb") as f:
        f.write(b"OPLOLAND")
        f.write(struct.pack("<II", 1, len(out)))
        for ring in out:
            f.write(struct.pack("<I", len(ring)))
            for lon, lat in ring:
                f.write(struct.pack("<hh", lon, lat))
    print("%d rings, %d points" % (len(out), sum(len(r) for r in out)))


if __name__ == "__main__":
    main()
