#!/usr/bin/env python3
"""Builds resources/WorldLand.bin, the land layers under the tour map's pins.

Sources: Natural Earth's land outlines (public domain) at 1:110m for the world view and at
1:50m for closer zooms, as the npm package world-atlas ships them in TopoJSON. Install the
package into a scratch folder outside the repository (never commit node_modules) and pass the
layers coarsest first:

    npm install --prefix /tmp/world-atlas world-atlas@2.0.2
    scripts/make-world-land.py resources/WorldLand.bin \\
        /tmp/world-atlas/node_modules/world-atlas/land-110m.json \\
        /tmp/world-atlas/node_modules/world-atlas/land-50m.json

An ESRI shapefile of polygons (.shp) is read too. The script needs nothing beyond Python.

Output (little-endian): the 8 bytes "OPLOLAND", uint32 version (2), uint32 layer count, then
per layer a uint32 ring count and per ring a uint32 point count followed by that many
(int32 longitude, int32 latitude) pairs in hundred-thousandths of a degree. Outer rings run
counter-clockwise (east, then north) and holes clockwise, so a non-zero winding fill leaves
lakes and inland seas open. A ring across the 180th meridian runs on past +180 degrees (up
to +540) so that it stays one outline; a ring around a pole is closed along it. Consecutive points that round to the same position are dropped.
"""
import json
import struct
import sys

UNIT = 100000  # stored units per degree


def shapefile_rings(path):
    with open(path, "rb") as f:
        data = f.read()
    if struct.unpack(">i", data[0:4])[0] != 9994:
        raise SystemExit("not a shapefile: " + path)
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
            ring = points[start:end]
            # Shapefiles wind outer rings clockwise and holes the other way.
            yield ring, signed_area(ring) < 0


def topojson_rings(path):
    with open(path, encoding="utf-8") as f:
        topology = json.load(f)
    if topology.get("type") != "Topology":
        raise SystemExit("not a TopoJSON topology: " + path)
    transform = topology.get("transform")
    arcs = []
    for arc in topology["arcs"]:
        if transform:
            # Quantized arcs hold the first position and then deltas.
            (sx, sy), (tx, ty) = transform["scale"], transform["translate"]
            x = y = 0
            points = []
            for dx, dy in arc:
                x += dx
                y += dy
                points.append((x * sx + tx, y * sy + ty))
        else:
            points = [(p[0], p[1]) for p in arc]
        arcs.append(points)

    def ring(indexes):
        points = []
        for index in indexes:
            arc = arcs[index] if index >= 0 else list(reversed(arcs[~index]))
            # Each arc starts where the previous one ended.
            points.extend(arc if not points else arc[1:])
        return points

    def polygons(geometry):
        kind = geometry.get("type")
        if kind == "GeometryCollection":
            for child in geometry["geometries"]:
                yield from polygons(child)
        elif kind == "Polygon":
            yield geometry["arcs"]
        elif kind == "MultiPolygon":
            yield from geometry["arcs"]

    objects = topology["objects"]
    root = objects["land"] if "land" in objects else next(iter(objects.values()))
    for polygon in polygons(root):
        for k, indexes in enumerate(polygon):
            yield ring(indexes), k == 0  # the first ring is the outline, the rest are holes


def signed_area(ring):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1])) / 2


def unwrap(ring):
    """A ring that crosses the 180th meridian continues past it instead of jumping back, so it
    stays one closed outline on a flat map; a ring around a pole is closed along that pole."""
    out = []
    offset = 0
    for lon, lat in ring:
        if out:
            step = lon + offset - out[-1][0]
            if step > 180:
                offset -= 360
            elif step < -180:
                offset += 360
        out.append((lon + offset, lat))
    if not out:
        return out
    turn = out[-1][0] - out[0][0]
    if abs(turn) > 180:
        pole = -90 if sum(lat for _, lat in out) < 0 else 90
        out += [(out[-1][0], pole), (out[0][0], pole)]
    shift = 360 * round((min(lon for lon, _ in out) + 180) // 360)
    return [(lon - shift, lat) for lon, lat in out]


def pack(rings):
    out = []
    for ring, outer in rings:
        packed = []
        for lon, lat in unwrap(ring):
            p = (max(-540 * UNIT, min(540 * UNIT, round(lon * UNIT))),
                 max(-90 * UNIT, min(90 * UNIT, round(lat * UNIT))))
            if not packed or packed[-1] != p:
                packed.append(p)
        if len(packed) > 1 and packed[0] == packed[-1]:
            packed.pop()
        if len(packed) < 3:
            continue
        if (signed_area(packed) > 0) != outer:
            packed.reverse()
        out.append(packed)
    return out


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: make-world-land.py <output.bin> <layer.json|layer.shp>...")
    layers = []
    for source in sys.argv[2:]:
        rings = shapefile_rings(source) if source.endswith(".shp") else topojson_rings(source)
        layers.append(pack(rings))
    with open(sys.argv[1], "wb") as f:
        f.write(b"OPLOLAND")
        f.write(struct.pack("<II", 2, len(layers)))
        for layer in layers:
            f.write(struct.pack("<I", len(layer)))
            for ring in layer:
                f.write(struct.pack("<I", len(ring)))
                f.write(struct.pack("<%di" % (2 * len(ring)), *(v for p in ring for v in p)))
    for source, layer in zip(sys.argv[2:], layers):
        print("%s: %d rings, %d points" % (source, len(layer), sum(len(r) for r in layer)))


if __name__ == "__main__":
    main()
