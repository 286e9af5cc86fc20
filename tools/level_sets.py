#!/usr/bin/env python3
"""Writes the dressing of the three level scenes into content/templates (the car lot round the
parking places of "MainLevel", the bus depot, the freight yard, their night lighting and the
painted bays of every layout) and the night scenes "MainLevelNight", "BusLevelNight" and
"TruckLevelNight" from the day scenes, and the menu's parallax backdrop. Deterministic: the same scenes give the same files.

Usage: tools/level_sets.py [content folder]   (default: the content folder next to tools/)

Props are merged meshes painted per vertex (one thing to draw per kind and template); their
colliders are box colliders on the same object, so the autopilot and the physics see them.
"""
import copy
import json
import math
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")
GROUND_LAYER = 11
# The scenery effects (flares, shafts, scrolling water) are used once the game has them.
SCENERY = os.path.exists(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game", "scenery", "WaterScroll.h"))  # the world's floor: neither walkable nor an obstacle for the navigation mesh


def r(v):
    return round(v * 1000) / 1000


def V(*a):
    return [r(x) for x in a]


def part(mesh, pos, scale, color, rot=None):
    p = {"mesh": mesh, "position": V(*pos), "scale": V(*scale), "color": [r(c) for c in color]}
    if rot and any(rot):
        p["rotation"] = V(*rot)
    return p


def renderer(parts, material, shadows=True):
    mr = {"materials": [material]}
    if not shadows:
        mr["castShadows"] = False
    return [{"type": "MeshFilter", "fields": {"mesh": {"parts": parts}}},
            {"type": "MeshRenderer", "fields": mr}]


def boxes(colliders):
    return [{"type": "BoxCollider", "fields": {"center": V(*c), "size": V(*s)}} for c, s in colliders]


def plane(name, centre, w, d, material, y=0.0, layer=None):
    # Flat: it takes shadows but casts none (a caster the size of the world costs every map).
    o = {"name": name, "position": V(centre[0], y, centre[1]), "scale": V(w / 10, 1, d / 10),
         "components": [{"type": "MeshFilter", "fields": {"mesh": "Plane"}},
                        {"type": "MeshRenderer", "fields": {"materials": [material], "castShadows": False}}]}
    if layer is not None:
        o["layer"] = layer
    return o


class Props:
    """Collects pieces and colliders of one kind of prop for one merged object."""

    def __init__(self):
        self.parts, self.colliders = [], []

    def box(self, pos, scale, color, rot=None):
        self.parts.append(part("Box", pos, scale, color, rot))

    def cyl(self, pos, radius, height, color, rot=None):
        self.parts.append(part({"primitive": "Cylinder", "segments": 10}, pos, (radius * 2, height / 2, radius * 2), color, rot))

    def sphere(self, pos, scale, color):
        self.parts.append(part({"primitive": "Sphere", "segments": 10, "rings": 7}, pos, scale, color))

    def solid(self, centre, size):
        self.colliders.append((centre, size))

    def obj(self, name, material="PropPaint", layer=None, shadows=True):
        o = {"name": name}
        if layer is not None:
            o["layer"] = layer
        comps = boxes(self.colliders)
        if self.parts:
            comps += renderer(self.parts, material, shadows)
        o["components"] = comps
        return o


def rot_y(x, z, deg):
    a = math.radians(deg)
    # A positive turn about up turns forward (+z) toward the right (+x).
    return x * math.cos(a) + z * math.sin(a), -x * math.sin(a) + z * math.cos(a)


# ----- shapes -----

CAR_COLOURS = [(0.55, 0.08, 0.08), (0.12, 0.2, 0.45), (0.85, 0.85, 0.82), (0.15, 0.15, 0.16), (0.45, 0.47, 0.5),
               (0.2, 0.35, 0.22)]


def parked_car(p, x, z, heading, colour, length=4.3, width=1.8):
    """A parked car: body, sloped glasshouse, wheels; a collider of its body."""
    def at(lx, ly, lz):
        dx, dz = rot_y(lx, lz, heading)
        return (x + dx, ly, z + dz)
    p.box(at(0, 0.62, 0), (width, 0.62, length), colour, (0, heading, 0))
    p.box(at(0, 1.17, -0.25), (width * 0.84, 0.5, length * 0.5), (0.12, 0.15, 0.19), (0, heading, 0))
    p.box(at(0, 1.44, -0.25), (width * 0.86, 0.05, length * 0.42), colour, (0, heading, 0))
    for sx in (-1, 1):
        for sz in (-1, 1):
            p.cyl(at(sx * (width / 2 - 0.12), 0.34, sz * (length / 2 - 0.8)), 0.34, 0.24, (0.05, 0.05, 0.05),
                  (0, heading, 90))
    for sx in (-1, 1):
        p.box(at(sx * width * 0.3, 0.75, length / 2 + 0.01), (0.3, 0.1, 0.04), (0.95, 0.93, 0.8), (0, heading, 0))
        p.box(at(sx * width * 0.32, 0.8, -length / 2 - 0.01), (0.3, 0.1, 0.04), (0.6, 0.05, 0.05), (0, heading, 0))
    p.solid((x, 0.85, z), rot_size(width, 1.2, length, heading))


def rot_size(w, h, l, heading):
    if abs(math.sin(math.radians(heading))) > 0.7:
        return (l, h, w)
    return (w, h, l)


def parked_bus(p, x, z, heading, colour, length=12.0, width=2.5):
    def at(lx, ly, lz):
        dx, dz = rot_y(lx, lz, heading)
        return (x + dx, ly, z + dz)
    p.box(at(0, 1.75, 0), (width, 2.7, length), colour, (0, heading, 0))
    p.box(at(0, 2.3, 0), (width + 0.02, 0.9, length - 1.2), (0.1, 0.13, 0.17), (0, heading, 0))
    p.box(at(0, 3.12, 0), (width - 0.1, 0.06, length - 0.3), (0.9, 0.9, 0.88), (0, heading, 0))
    for sz in (-1, 1):
        for sx in (-1, 1):
            p.cyl(at(sx * (width / 2 - 0.2), 0.5, sz * (length / 2 - 2.5)), 0.5, 0.3, (0.05, 0.05, 0.05), (0, heading, 90))
    p.solid((x, 1.75, z), rot_size(width, 3.0, length, heading))


def parked_trailer(p, x, z, heading, colour, length=13.0, width=2.5):
    def at(lx, ly, lz):
        dx, dz = rot_y(lx, lz, heading)
        return (x + dx, ly, z + dz)
    p.box(at(0, 2.5, 0), (width, 2.7, length), colour, (0, heading, 0))
    p.box(at(0, 1.05, 0), (width - 0.2, 0.2, length), (0.2, 0.2, 0.22), (0, heading, 0))
    for k in range(2):
        for sx in (-1, 1):
            p.cyl(at(sx * (width / 2 - 0.2), 0.5, -length / 2 + 1.5 + k * 1.3), 0.5, 0.3, (0.05, 0.05, 0.05),
                  (0, heading, 90))
    p.box(at(0, 0.7, length / 2 - 1.2), (0.15, 1.4, 0.15), (0.3, 0.3, 0.3), (0, heading, 0))  # landing leg
    p.solid((x, 2.0, z), rot_size(width, 3.8, length, heading))


def container_stack(p, x, z, heading, levels, colours):
    for k in range(levels):
        c = colours[k % len(colours)]
        y = 1.3 + k * 2.6
        p.box((x, y, z), rot_size(2.45, 2.55, 12.2, heading), c)
        # ribs
        p.box((x, y, z), rot_size(2.5, 2.4, 12.0, heading), [v * 0.85 for v in c])
    p.solid((x, levels * 1.3, z), rot_size(2.45, levels * 2.6, 12.2, heading))


def lamp(p, glow, x, z, heading, height=8.0):
    """A street lamp: pole, arm reaching toward `heading`, a head whose lens glows."""
    grey = (0.32, 0.33, 0.35)
    p.cyl((x, height / 2, z), 0.1, height, grey)
    p.cyl((x, 0.3, z), 0.18, 0.6, grey)
    ax, az = rot_y(0, 1.0, heading)
    p.box((x + ax * 0.6, height - 0.1, z + az * 0.6), (0.08, 0.08, 1.3), grey, (0, heading, 0))
    hx, hz = x + ax * 1.2, z + az * 1.2
    p.box((hx, height - 0.18, hz), (0.35, 0.16, 0.6), grey, (0, heading, 0))
    glow.box((hx, height - 0.27, hz), (0.28, 0.03, 0.5), (0.95, 0.9, 0.75), (0, heading, 0))
    p.solid((x, 1.5, z), (0.3, 3.0, 0.3))
    return (hx, height - 0.3, hz)


def tree(p, x, z, height, crown, seed):
    trunk = (0.33, 0.23, 0.15)
    greens = [(0.16, 0.36, 0.12), (0.2, 0.42, 0.15), (0.13, 0.3, 0.1)]
    g = greens[seed % 3]
    p.cyl((x, height * 0.3, z), 0.16, height * 0.6, trunk)
    p.sphere((x, height * 0.62, z), (crown, crown * 0.9, crown), g)
    p.sphere((x + crown * 0.2, height * 0.8, z - crown * 0.1), (crown * 0.7, crown * 0.7, crown * 0.7),
             [min(1, c * 1.12) for c in g])
    p.solid((x, 1.5, z), (0.4, 3.0, 0.4))


def cone(p, x, z):
    orange, white = (0.95, 0.38, 0.05), (0.95, 0.95, 0.95)
    p.box((x, 0.02, z), (0.4, 0.04, 0.4), (0.1, 0.1, 0.1))
    p.parts.append(part({"primitive": "Cylinder", "segments": 10}, (x, 0.36, z), (0.3, 0.34, 0.3), orange))
    p.parts.append(part({"primitive": "Cylinder", "segments": 10}, (x, 0.4, z), (0.27, 0.05, 0.27), white))
    p.parts.append(part({"primitive": "Cylinder", "segments": 10}, (x, 0.55, z), (0.2, 0.04, 0.2), white))
    p.solid((x, 0.35, z), (0.35, 0.7, 0.35))


def bollard(p, x, z, striped=True):
    p.cyl((x, 0.5, z), 0.09, 1.0, (0.9, 0.75, 0.1) if striped else (0.25, 0.25, 0.27))
    if striped:
        for y in (0.35, 0.75):
            p.cyl((x, y, z), 0.095, 0.12, (0.08, 0.08, 0.08))
    p.solid((x, 0.5, z), (0.2, 1.0, 0.2))


def barrier_arm(p, x, z, heading, length=4.0):
    """A striped barrier arm lowered across a lane, on a post at one end."""
    p.box((x, 0.6, z), (0.3, 1.2, 0.3), (0.85, 0.85, 0.85))
    for k in range(int(length / 0.5)):
        lx, lz = rot_y(0.35 + k * 0.5, 0, heading)
        p.box((x + lx, 1.0, z + lz), rot_size(0.5, 0.12, 0.12, heading + 90), (0.85, 0.1, 0.1) if k % 2 == 0 else (0.95, 0.95, 0.95))
    p.solid((x, 0.6, z), (0.3, 1.2, 0.3))


def building(p, x, z, w, d, height, wall, windows):
    """A block with window bands, a parapet and a door; drawn only, its collider added."""
    p.box((x, height / 2, z), (w, height, d), wall)
    floors = int((height - 1) // 3.3)
    for f in range(floors):
        y = 1.9 + f * 3.3
        p.box((x, y, z), (w + 0.06, 1.3, d + 0.06), windows)
        p.box((x, y, z), (w * 0.98, 1.3, d + 0.1), wall)  # piers break the band on the long sides
        p.box((x, y, z), (w + 0.1, 1.3, d * 0.98), wall)
        for k in range(max(1, int(w // 3))):
            px = x - w / 2 + 1.5 + k * 3
            p.box((px, y, z), (1.4, 1.3, d + 0.08), windows)
        for k in range(max(1, int(d // 3))):
            pz = z - d / 2 + 1.5 + k * 3
            p.box((x, y, pz), (w + 0.08, 1.3, 1.4), windows)
    p.box((x, height + 0.25, z), (w + 0.3, 0.5, d + 0.3), [c * 0.8 for c in wall])
    p.solid((x, height / 2, z), (w, height, d))


def fence(p, x0, z0, x1, z1, gap=None):
    """A mesh fence from (x0, z0) to (x1, z1): posts every 3 m, a grey panel; collider along it.
    `gap` = (from, to) along the run left open (a gateway)."""
    length = math.hypot(x1 - x0, z1 - z0)
    ux, uz = (x1 - x0) / length, (z1 - z0) / length
    heading = math.degrees(math.atan2(ux, uz))
    spans = [(0.0, length)]
    if gap:
        spans = [(0.0, gap[0]), (gap[1], length)]
    for a, b in spans:
        if b - a < 0.5:
            continue
        mx, mz = x0 + ux * (a + b) / 2, z0 + uz * (a + b) / 2
        p.box((mx, 1.05, mz), (0.04, 1.9, b - a), (0.55, 0.6, 0.58), (0, heading, 0))
        p.box((mx, 2.05, mz), (0.06, 0.06, b - a), (0.35, 0.38, 0.36), (0, heading, 0))
        n = int((b - a) // 3)
        for k in range(n + 1):
            t = a + (b - a) * k / max(1, n)
            p.cyl((x0 + ux * t, 1.05, z0 + uz * t), 0.05, 2.1, (0.35, 0.38, 0.36))
        p.solid((mx, 1.05, mz), rot_size(0.2, 2.1, b - a, heading))


def kerb_run(p, x0, z0, x1, z1):
    length = math.hypot(x1 - x0, z1 - z0)
    heading = math.degrees(math.atan2(x1 - x0, z1 - z0))
    mx, mz = (x0 + x1) / 2, (z0 + z1) / 2
    p.box((mx, 0.075, mz), rot_size(0.3, 0.15, length, heading), (0.72, 0.72, 0.7))
    p.solid((mx, 0.075, mz), rot_size(0.3, 0.15, length, heading))


def line(p, x0, z0, x1, z1, width=0.12, colour=(0.92, 0.92, 0.88)):
    length = math.hypot(x1 - x0, z1 - z0)
    heading = math.degrees(math.atan2(x1 - x0, z1 - z0))
    p.box(((x0 + x1) / 2, 0.012, (z0 + z1) / 2), (width, 0.01, length + width), colour, (0, heading, 0))


def bay(p, x, z, heading, w, d, colour=(0.92, 0.92, 0.88), open_front=True):
    """A painted bay: side lines and the back line (its +z end in the bay's frame)."""
    def at(lx, lz):
        dx, dz = rot_y(lx, lz, heading)
        return x + dx, z + dz
    for sx in (-1, 1):
        line(p, *at(sx * w / 2, -d / 2), *at(sx * w / 2, d / 2), colour=colour)
    line(p, *at(-w / 2, d / 2), *at(w / 2, d / 2), colour=colour)
    if not open_front:
        line(p, *at(-w / 2, -d / 2), *at(w / 2, -d / 2), colour=colour)


def arrow(p, x, z, heading, size, colour=(0.92, 0.92, 0.88)):
    """A painted arrow pointing along `heading`."""
    def at(lx, lz):
        dx, dz = rot_y(lx, lz, heading)
        return x + dx, z + dz
    line(p, *at(0, -size), *at(0, size * 0.5), width=0.22 * size, colour=colour)
    line(p, *at(0, size), *at(-size * 0.45, size * 0.45), width=0.2 * size, colour=colour)
    line(p, *at(0, size), *at(size * 0.45, size * 0.45), width=0.2 * size, colour=colour)


def symbol(p, x, z, heading, kind, colour=(0.92, 0.92, 0.88)):
    """The vehicle-type sign painted in a bay: a P for cars, a B for buses, a T for trucks."""
    def at(lx, lz):
        dx, dz = rot_y(lx, lz, heading)
        return x + dx, z + dz
    s = 0.45
    if kind == "T":
        line(p, *at(-s, s), *at(s, s), colour=colour)
        line(p, *at(0, s), *at(0, -s), colour=colour)
        return
    line(p, *at(-s * 0.6, -s), *at(-s * 0.6, s), colour=colour)
    line(p, *at(-s * 0.6, s), *at(s * 0.4, s), colour=colour)
    line(p, *at(s * 0.4, s), *at(s * 0.4, 0), colour=colour)
    line(p, *at(-s * 0.6, 0), *at(s * 0.4, 0), colour=colour)
    if kind == "B":
        line(p, *at(s * 0.5, 0), *at(s * 0.5, -s), colour=colour)
        line(p, *at(-s * 0.6, -s), *at(s * 0.5, -s), colour=colour)


# ----- level geometry shared by the three sets -----

def floor_and_edge(name_prefix, x0, x1, z0, z1, grass_material, wall_height=3.0):
    """The world's floor (a solid slab under everything, on its own layer) with a grass plane
    just below the paved surfaces, and invisible walls round the world's edge."""
    w, d = x1 - x0, z1 - z0
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    floor = {"name": "Floor", "layer": GROUND_LAYER,
             "components": boxes([((cx, -0.5, cz), (w, 1.0, d))]),
             "children": [plane("Grass", (cx, cz), w, d, grass_material, y=-0.04)]}
    t = 1.0
    edge = {"name": "Edge", "components": boxes([
        ((cx, wall_height / 2, z0 - t / 2), (w + 2 * t, wall_height, t)),
        ((cx, wall_height / 2, z1 + t / 2), (w + 2 * t, wall_height, t)),
        ((x0 - t / 2, wall_height / 2, cz), (t, wall_height, d)),
        ((x1 + t / 2, wall_height / 2, cz), (t, wall_height, d))])}
    return [floor, edge]


def keeper_components(helper_height):
    return [{"type": "VehicleRespawn", "fields": {"floorHeight": -5, "upsideDownTime": 3}},
            {"type": "HelperFollow", "fields": {"height": helper_height}}]


def harbour(x0, x1, quay_z, sign, props, glow):
    """A quay along z = quay_z with the sea beyond it (toward sign * z): water, a quay wall,
    mooring bollards, a crane and two ships. Drawn only, except the bollards."""
    depth = 400
    water_z = quay_z + sign * depth / 2
    cx = (x0 + x1) / 2
    p = Props()
    p.box((cx, -1.0, quay_z + sign * 0.5), (x1 - x0, 2.0, 1.0), (0.5, 0.5, 0.48))  # quay wall
    p.box((cx, 0.06, quay_z - sign * 0.4), (x1 - x0, 0.12, 0.8), (0.75, 0.75, 0.7))  # quay edge stone
    k = 0
    x = x0 + 10
    while x < x1 - 5:
        props.cyl((x, 0.3, quay_z - sign * 1.0), 0.2, 0.6, (0.15, 0.15, 0.16))
        props.solid((x, 0.3, quay_z - sign * 1.0), (0.4, 0.6, 0.4))
        x += 18
        k += 1
    # A crane on the quay and two ships moored off it.
    cxr = x0 + (x1 - x0) * 0.3
    for sx in (-3, 3):
        p.box((cxr + sx, 9, quay_z - sign * 4), (0.6, 18, 0.6), (0.85, 0.55, 0.1))
    p.box((cxr, 18.5, quay_z + sign * 6), (1.2, 1.2, 26), (0.85, 0.55, 0.1))
    p.box((cxr, 17, quay_z - sign * 4), (7, 3, 4), (0.75, 0.48, 0.08))
    for i, (sx, length, colour) in enumerate([(0.55, 70, (0.55, 0.1, 0.1)), (0.8, 50, (0.12, 0.2, 0.4))]):
        shx = x0 + (x1 - x0) * sx
        shz = quay_z + sign * (14 + i * 10)
        p.box((shx, 1.5, shz), (length, 6, 11), colour)
        p.box((shx, 4.6, shz), (length * 0.98, 0.3, 10.6), (0.35, 0.3, 0.28))
        p.box((shx - length * 0.35, 8.5, shz), (8, 8, 9), (0.92, 0.92, 0.9))
        for c in range(3):
            p.box((shx - length * 0.1 + c * 8, 6.4, shz), (6, 3.5, 9), [(0.2, 0.45, 0.6), (0.75, 0.3, 0.15), (0.3, 0.5, 0.3)][c])
    water = plane("Water", (cx, water_z), x1 - x0 + 400, depth, "HarbourWater", y=-0.8)
    if SCENERY:
        water["components"].append({"type": "WaterScroll", "fields": {"scrollSpeed1": -0.02, "scrollSpeed2": -0.012}})
    return {"name": "Harbour",
            "children": [water, dict(p.obj("Quay"))]}


def setting_switch(key, targets):
    return {"type": "SettingSwitch", "fields": {"key": key, "Targets": targets}}


# ----- the car lot of "MainLevel" -----

LOT = (-55.0, 35.0, -45.0, 40.0)  # x0, x1, z0, z1: the open block of the city round the places
WORLD_CAR = (-170.0, 150.0, -175.0, 155.0)


def car_lot():
    x0, x1, z0, z1 = LOT
    kerbs, props, cars, trees, lamps, glow, paint = Props(), Props(), Props(), Props(), Props(), Props(), Props()
    lights = []
    # Kerbs round the lot, open where the driveways cross onto the roads.
    gaps = {"S": (-6, 6), "N": (-32, -22), "E": (-30, -20), "W": (-5, 5)}
    k = 0.15
    for side, (a, b) in gaps.items():
        if side in "SN":
            z = z0 + k if side == "S" else z1 - k
            kerb_run(kerbs, x0, z, a, z)
            kerb_run(kerbs, b, z, x1, z)
            for bx in (a - 0.6, b + 0.6):
                bollard(props, bx, z - (0.8 if side == "N" else -0.8))
        else:
            x = x0 + k if side == "W" else x1 - k
            kerb_run(kerbs, x, z0, x, a)
            kerb_run(kerbs, x, b, x, z1)
            for bz in (a - 0.6, b + 0.6):
                bollard(props, x - (0.8 if side == "E" else -0.8), bz)
    # A planted island between the visitors' rows and the parking places, with trees.
    ix0, ix1, iz0, iz1 = -40.5, -35.5, -30.0, 30.0
    for a, b, c, d in ((ix0, iz0, ix1, iz0), (ix0, iz1, ix1, iz1), (ix0, iz0, ix0, iz1), (ix1, iz0, ix1, iz1)):
        kerb_run(kerbs, a, b, c, d)
    island = plane("Island", ((ix0 + ix1) / 2, (iz0 + iz1) / 2), ix1 - ix0, iz1 - iz0, "LotGrass", y=0.14)
    for i, z in enumerate(range(-25, 30, 10)):
        tree(trees, -38.0, z, 8 + (i * 3) % 4, 2.2 + (i % 2) * 0.5, i)
    # Trees along the lot's north-east corner, off the driveways.
    for i, x in enumerate(range(10, 34, 8)):
        tree(trees, x, 37.0, 7 + (i * 5) % 4, 2.0 + (i % 3) * 0.3, i + 3)
    # Visitors' bays: a row along the west kerb (nose west) and one along the south-east.
    colour_i = 0
    for i, z in enumerate([z0 + 6 + 2.6 * n for n in range(30)]):
        if z > z1 - 8 or -7 < z < 7:
            continue
        bay(paint, -50.0, z, -90, 2.6, 5.0)
        if (i * 7) % 5 < 3:
            parked_car(cars, -50.3, z, -90 if i % 3 else 90, CAR_COLOURS[colour_i % len(CAR_COLOURS)])
            colour_i += 1
    for i, x in enumerate([12 + 2.6 * n for n in range(8)]):
        bay(paint, x, -40.0, 180, 2.6, 5.0)
        if i % 3 != 1:
            parked_car(cars, x, -40.3, 180 if i % 2 else 0, CAR_COLOURS[(colour_i + i) % len(CAR_COLOURS)])
    # Lane arrows on the driveway aisles and a dashed centre line through the south driveway.
    arrow(paint, -44.0, 0.0, 90, 1.2)
    arrow(paint, 0.0, -38.0, 0, 1.2)
    for z in range(-44, -26, 9):
        line(paint, 0, z, 0, z + 3)
    # Cones and a barrier arm closing the east driveway's second lane.
    for x, z in ((-30.0, -36.0), (-29.0, -34.0), (-31.0, -33.0), (26.0, 30.0), (27.5, 30.5)):
        cone(props, x, z)
    barrier_arm(props, x1 - 2.0, -30.8, -90, 3.6)
    # Lamps round the lot every 30 m, heads over the lot.
    for x in (-45.0, -15.0, 15.0):
        lights.append(lamp(lamps, glow, x, z1 - 1.0, 180))
        lights.append(lamp(lamps, glow, x + 10, z0 + 1.0, 0))
    for z in (-25.0, 5.0, 30.0):
        lights.append(lamp(lamps, glow, x1 - 1.0, z, -90))
        lights.append(lamp(lamps, glow, x0 + 1.0, z + 5, 90))
    # The harbour beyond the city's south edge, shown with the "Sea" setting.
    world = WORLD_CAR
    harbour_obj = harbour(world[0], world[1], world[2], -1, props, glow)
    children = floor_and_edge("Car", *world, "WorldGrass")
    children += [kerbs.obj("Kerbs"), island, paint.obj("Paint", "LinePaint", shadows=False),
                 cars.obj("ParkedCars"), trees.obj("Trees"), lamps.obj("Lamps"),
                 glow.obj("LampGlow", "LampLens", shadows=False), props.obj("Props"), harbour_obj]
    lot = {"name": "CarLot",
           "comment": "The car lot of MainLevel: floor, edge, kerbs, bays, parked cars, trees, lamps, props and "
                      "the harbour. Generated by tools/level_sets.py.",
           "components": keeper_components(3.0) + [setting_switch("Sea", ["CarLot/Harbour"])],
           "children": children}
    return lot, lights


# ----- the bus depot -----

def bus_depot():
    half = 100.0
    kerbs, props, buses, trees, lamps, glow, paint, halls = (Props() for _ in range(8))
    lights = []
    fence(props, -half + 1, -half + 1, half - 1, -half + 1, gap=(88, 110))
    fence(props, -half + 1, half - 1, half - 1, half - 1)
    fence(props, -half + 1, -half + 1, -half + 1, half - 1)
    fence(props, half - 1, -half + 1, half - 1, half - 1)
    # A depot hall along the north fence and an office by the gate.
    building(halls, -45, 80, 60, 22, 11, (0.62, 0.6, 0.56), (0.18, 0.22, 0.27))
    building(halls, 45, 85, 40, 14, 7, (0.55, 0.42, 0.35), (0.18, 0.22, 0.27))
    building(halls, -80, -80, 18, 14, 7, (0.6, 0.62, 0.64), (0.18, 0.22, 0.27))
    # Bus bays with parked buses along the west and east sides, noses to the fence.
    colours = [(0.85, 0.2, 0.12), (0.95, 0.75, 0.1), (0.2, 0.45, 0.7), (0.9, 0.9, 0.88)]
    for i, z in enumerate([-60 + 4.0 * n for n in range(18)]):
        bay(paint, -88.0, z, -90, 4.0, 14.0, colour=(0.95, 0.8, 0.2))
        symbol(paint, -84.0, z, -90, "B", colour=(0.95, 0.8, 0.2))
        if i % 4 != 2:
            parked_bus(buses, -88.0, z, -90, colours[i % 4])
        bay(paint, 88.0, z, 90, 4.0, 14.0, colour=(0.95, 0.8, 0.2))
        if i % 3 != 0:
            parked_bus(buses, 88.0, z, 90, colours[(i + 1) % 4])
    # Two rows of bays nearer the middle, across the depot's lanes, half of them taken.
    for i, z in enumerate([-44 + 4.0 * n for n in range(22)]):
        for side in (-1, 1):
            bay(paint, side * 54.0, z, side * 90, 4.0, 14.0, colour=(0.95, 0.8, 0.2))
            if (i + (side > 0)) % 2 == 0:
                parked_bus(buses, side * 54.0, z, side * 90, colours[(i + 2) % 4])
    for x, z in ((-80.0, 42.0), (-76.0, 44.0), (60.0, 50.0), (62.0, 48.5)):
        cone(props, x, z)
    for x in range(-70, 80, 10):
        bollard(props, x, 64.0, striped=False)
    # Kerbed verges along the side fences and in front of the hall.
    for x in (-96.0, 96.0):
        kerb_run(kerbs, x, -92.0, x, 62.0)
    kerb_run(kerbs, -76.0, 64.6, 76.0, 64.6)
    for i, x in enumerate(range(-90, 95, 30)):
        if abs(x) < 15:
            continue  # the gateway
        lights.append(lamp(lamps, glow, x, -half + 3, 0))
        lights.append(lamp(lamps, glow, x, 66.0, 180))
    for i, z in enumerate(range(-85, 70, 22)):
        tree(trees, -97.0 + (i % 2), z, 8 + i % 3, 2.4, i)
    children = floor_and_edge("Bus", -half - 30, half + 30, -half - 30, half + 30, "WorldGrass")
    children += [kerbs.obj("Kerbs"), paint.obj("Paint", "LinePaint", shadows=False), buses.obj("ParkedBuses"), halls.obj("Halls"),
                 trees.obj("Trees"), lamps.obj("Lamps"), glow.obj("LampGlow", "LampLens", shadows=False),
                 props.obj("Props")]
    return {"name": "BusDepot",
            "comment": "The bus depot of BusLevel: floor, fence, hall, bus bays with parked buses, lamps and props. "
                       "Generated by tools/level_sets.py.",
            "components": keeper_components(5.0), "children": children}, lights


# ----- the freight yard -----

def freight_yard():
    half = 100.0
    props, trailers, stacks, lamps, glow, paint, halls, kerbs = (Props() for _ in range(8))
    lights = []
    fence(props, -half + 1, -half + 1, half - 1, -half + 1, gap=(90, 110))
    fence(props, -half + 1, -half + 1, -half + 1, half - 1)
    fence(props, half - 1, -half + 1, half - 1, half - 1)
    fence(props, -half + 1, half - 1, half - 1, half - 1)
    # A warehouse with loading docks along the north, trailers backed up to it.
    building(halls, 0, 85, 120, 24, 12, (0.58, 0.6, 0.62), (0.2, 0.24, 0.28))
    colours = [(0.75, 0.75, 0.78), (0.2, 0.35, 0.6), (0.6, 0.15, 0.12)]
    for i, x in enumerate(range(-54, 60, 6)):
        bay(paint, x, 62.0, 0, 4.0, 20.0, colour=(0.95, 0.8, 0.2))
        symbol(paint, x, 55.0, 0, "T", colour=(0.95, 0.8, 0.2))
        halls.box((x, 2.0, 72.9), (3.0, 3.2, 0.2), (0.25, 0.27, 0.3))  # dock door
        if i % 3 != 1:
            parked_trailer(trailers, x, 64.0, 0, colours[i % 3])
    # Container stacks along the east and west fences.
    ccol = [(0.7, 0.2, 0.1), (0.15, 0.35, 0.55), (0.2, 0.45, 0.25), (0.8, 0.6, 0.15)]
    for i, z in enumerate(range(-70, 40, 14)):
        container_stack(stacks, -88.0, z, 0, 1 + (i * 2) % 3, ccol[i % 4:] + ccol[:i % 4])
        container_stack(stacks, 88.0, z + 5, 0, 1 + (i + 1) % 3, ccol[(i + 2) % 4:] + ccol[:(i + 2) % 4])
    # Trailers parked in rows along the yard's middle lanes.
    for i, z in enumerate([-50 + 4.5 * n for n in range(18)]):
        for side in (-1, 1):
            if (i + (side > 0)) % 3 != 2:
                parked_trailer(trailers, side * 58.0, z, side * 90, colours[(i + 1) % 3])
            bay(paint, side * 58.0, z, side * 90, 4.0, 18.0, colour=(0.95, 0.8, 0.2))
    for x, z in ((-60.0, -70.0), (-58.0, -71.0), (55.0, -60.0), (40.0, 45.0)):
        cone(props, x, z)
    for x in range(-60, 64, 12):
        bollard(props, x, 50.0)
    # Kerbed verges along the side fences, behind the container stacks.
    for x in (-96.0, 96.0):
        kerb_run(kerbs, x, -92.0, x, 92.0)
    for x in range(-90, 95, 30):
        if abs(x) < 15:
            continue  # the gateway
        lights.append(lamp(lamps, glow, x, -half + 3, 0))
        lights.append(lamp(lamps, glow, x, 48.0, 180))
    world = (-half - 30, half + 30, -half - 30, half + 30)
    children = floor_and_edge("Truck", *world, "WorldGrass")
    children += [kerbs.obj("Kerbs"), paint.obj("Paint", "LinePaint", shadows=False), trailers.obj("ParkedTrailers"), stacks.obj("Containers"),
                 halls.obj("Warehouse"), lamps.obj("Lamps"), glow.obj("LampGlow", "LampLens", shadows=False)]
    harbour_obj = harbour(world[0], world[1], world[3], 1, props, glow)
    children += [props.obj("Props"), harbour_obj]
    return {"name": "FreightYard",
            "comment": "The freight yard of TruckLevel: floor, fence, warehouse with docks, trailer bays, containers, "
                       "lamps, props and the harbour. Generated by tools/level_sets.py.",
            "components": keeper_components(6.0) + [setting_switch("Sea", ["FreightYard/Harbour"])],
            "children": children}, lights


# ----- night lighting -----

def night_lights(name, lights):
    """Point lights under the lamps with a flare at each head and a shaft of light below it."""
    children = []
    for i, (x, y, z) in enumerate(lights):
        flare = {"name": "Flare",
                 "components": [{"type": "MeshFilter", "fields": {"mesh": {"primitive": "Quad", "width": 1.2, "height": 1.2}}},
                                {"type": "MeshRenderer", "fields": {"materials": ["Flare"], "castShadows": False}}]}
        shaft = {"name": "Shaft", "position": V(0, -3.8, 0), "scale": V(2.4, 3.75, 2.4),
                 "components": [{"type": "MeshFilter", "fields": {"mesh": {"primitive": "Cylinder", "radius": 0.5,
                                                                           "height": 2, "segments": 12}}},
                                {"type": "MeshRenderer", "fields": {"materials": ["LightShaft"], "castShadows": False}}]}
        if SCENERY:
            # The glow widens with distance and hides behind what stands between it and the eye.
            flare["components"] += [{"type": "SimpleFlare", "fields": {"flareType": "Negative", "multiplier": 3,
                                                                       "FadeDist": 120}},
                                    {"type": "FlareLookAt"}]
            shaft["components"].append({"type": "ShaftVolume", "fields": {"multiplier": 40}})
        children.append({
            "name": "Lamp %d" % i, "position": V(x, y, z),
            "components": [{"type": "Light", "fields": {"type": "Point", "range": 30, "intensity": 3.0,
                                                        "color": [1.0, 0.85, 0.6]}}],
            "children": [flare, shaft]})
    children.append({"name": "Headlights", "components": [{"type": "HeadlightsOn"}]})
    return {"name": name, "comment": "Night lighting: lamps lit with flares and light shafts, the vehicle's lights on. "
                                     "Generated by tools/level_sets.py.", "children": children}


NIGHT_RENDER = {"fog": True, "fogMode": "Linear", "fogColor": [0.05, 0.07, 0.16], "fogStart": 60, "fogEnd": 260,
                "ambientLight": [0.26, 0.29, 0.44], "skyColor": [0.04, 0.07, 0.2]}


def night_scene(day, set_name, night_template):
    scene = copy.deepcopy(day)
    scene["comment"] = day.get("comment", "") + " Night: generated from the day scene by tools/level_sets.py."
    scene["render"] = NIGHT_RENDER
    for o in scene["objects"]:
        if o.get("name") == "Sun":
            for c in o.get("components", []):
                if c.get("type") == "Light":
                    c["fields"]["intensity"] = 0.3
                    c["fields"]["color"] = [0.55, 0.65, 1.0]
    for o in scene["objects"]:
        if o.get("template") == "TrafficCity":
            o["template"] = "TrafficCityNight"  # lit windows
    scene["objects"].append({"name": "NightLights", "template": night_template})
    return scene


def layout_bays(day, prefix, kind, colour):
    """One template per layout of the day scene: its parking place painted (outline, the vehicle
    sign, an arrow of approach) and the bays of the parked cars beside it."""
    level = next(o for o in day["objects"] if o.get("name") == "Level")
    out = []
    for i, layout in enumerate(level.get("children", [])):
        paint = Props()
        for o in layout.get("children", []):
            pos = o.get("position", [0, 0, 0])
            heading = o.get("rotation", [0, 0, 0])[1]
            if o.get("name") == "ParkPlace":
                marking = next((c for c in o.get("children", []) if c.get("name") == "Marking"), {})
                sc = marking.get("scale", [0.28, 1, 0.54])
                w, d = sc[0] * 10 + 0.3, sc[2] * 10 + 0.3
                bay(paint, pos[0], pos[2], heading, w, d, colour=colour, open_front=False)
                sx, sz = rot_y(0, d / 2 - 1.0, heading)
                symbol(paint, pos[0] + sx, pos[2] + sz, heading, kind, colour=colour)
                ax, az = rot_y(0, -d / 2 - 2.5, heading)
                arrow(paint, pos[0] + ax, pos[2] + az, heading, 1.0 if kind == "P" else 1.6, colour=colour)
            elif o.get("name", "").startswith("ParkedCar"):
                bay(paint, pos[0], pos[2], heading, 2.6, 5.2, colour=colour, open_front=False)
        obj = paint.obj(prefix + str(i), "LinePaint", shadows=False)
        obj["comment"] = "The painted place of layout %d. Generated by tools/level_sets.py." % i
        out.append(obj)
    return out


def menu_backdrop():
    """The menu's drifting backdrop: its own canvas under the menu's panels, the skyline picture
    drifting sideways (Parallax) over a dark street band."""
    def image(name, anchor_min, anchor_max, colour, sprite=None, speed=None, start=0.0, repeat=1.0, rows=1.0):
        comps = [{"type": "RectTransform", "fields": {"anchorMin": anchor_min, "anchorMax": anchor_max,
                                                      "sizeDelta": [0, 0]}}]
        fields = {"color": colour, "raycastTarget": False}
        if sprite:
            fields["sprite"] = sprite
            fields["material"] = {"name": name, "shader": "unlit/transparent", "textureScale": [repeat, rows]}
        comps.insert(0, {"type": "UIImage", "fields": fields})
        if speed is not None:
            comps.append({"type": "Parallax", "fields": {"speed": speed, "start": start}})
        return {"name": name, "components": comps}
    return {"name": "MenuBackdrop",
            "comment": "The menu's drifting backdrop, drawn under the menu's own canvas. Generated by "
                       "tools/level_sets.py.",
            "components": [{"type": "Canvas", "fields": {"sortingOrder": -10, "scaleMode": "ScaleWithScreenSize",
                                                         "referenceResolution": [1280, 720],
                                                         "matchWidthOrHeight": 0.5}}],
            "children": [
                # The skyline picture is a whole dusk view (sky included); half of it fills the
                # screen at its own shape and drifts sideways, the street band stays.
                image("Skyline", [0, 0.08], [1, 1], [1, 1, 1, 1], "Skyline", 0.006, 0.0, 0.5, 0.98),
                image("Street", [0, 0], [1, 0.1], [0.12, 0.12, 0.14, 1])]}


def write(path, doc):
    with open(path, "w") as f:
        f.write(json.dumps(doc, indent=1, ensure_ascii=False) + "\n")
    print("wrote", os.path.relpath(path))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else ROOT
    templates = os.path.join(root, "templates")
    write(os.path.join(templates, "MenuBackdrop.json"), menu_backdrop())
    sets = [("MainLevel", car_lot, "CarLotNight"), ("BusLevel", bus_depot, "BusDepotNight"),
            ("TruckLevel", freight_yard, "FreightYardNight")]
    for scene, build, night in sets:
        obj, lights = build()
        write(os.path.join(templates, obj["name"] + ".json"), obj)
        write(os.path.join(templates, night + ".json"), night_lights(night, lights))
        with open(os.path.join(root, "scenes", scene + ".json")) as f:
            day = json.load(f)
        kind = {"MainLevel": "P", "BusLevel": "B", "TruckLevel": "T"}[scene]
        for bays in layout_bays(day, scene + "Bays", kind, (0.92, 0.92, 0.88) if kind == "P" else (0.95, 0.8, 0.2)):
            write(os.path.join(templates, bays["name"] + ".json"), bays)
        write(os.path.join(root, "scenes", scene + "Night.json"), night_scene(day, obj["name"], night))


if __name__ == "__main__":
    main()
