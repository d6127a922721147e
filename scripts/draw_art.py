#!/usr/bin/env python3
"""Draws the pictures of the shipped scenes' sprites into scenes/art/ (one SVG each).

The pictures are the source of nothing else: edit a drawing here and run
    python3 scripts/draw_art.py
to write them again. Each picture's view box is the size of the object that shows it in
its scene (page units), so that it fills the object; the page multiplies it by the
image's tint and draws the sprite's label over it, so a button's picture leaves its
middle calm for the label. Colours come from the palettes below: the Torvane and Dark
Torvane looks share every shape and differ in their palette.
"""
import hashlib
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'scenes', 'art')

INK = '#0b0c10'  # outlines


# ---- colour helpers ---------------------------------------------------------------

def rgb(h):
    h = h.lstrip('#')
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def hexc(c):
    return '#%02x%02x%02x' % tuple(max(0, min(255, round(v))) for v in c)


def mix(a, b, t):
    a, b = rgb(a), rgb(b)
    return hexc(tuple(a[i] + (b[i] - a[i]) * t for i in range(3)))


def light(c, t=0.35):
    return mix(c, '#ffffff', t)


def dark(c, t=0.35):
    return mix(c, '#000000', t)


# ---- SVG helpers ------------------------------------------------------------------

class Pic:
    """One picture: a view box, gradient definitions and shapes."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.body = []
        self.n = 0

    @staticmethod
    def id(stem, definition):
        # Named by what it defines: unique across pictures, so that one can be drawn inside
        # another, and the same from one run to the next whatever else was drawn.
        return f'{stem}{hashlib.sha1(definition.encode()).hexdigest()[:10]}'

    def nested(self, x, y, w, h, transform=None):
        d = f'<defs>{"".join(self.defs)}</defs>' if self.defs else ''
        inner = (f'<svg x="{x}" y="{y}" width="{w}" height="{h}" viewBox="0 0 {self.w} {self.h}" overflow="visible">'
                 f'{d}{"".join(self.body)}</svg>')
        return f'<g transform="{transform}">{inner}</g>' if transform else inner

    def lin(self, stops, x1=0, y1=0, x2=0, y2=1):
        s = ''.join(f'<stop offset="{o}" stop-color="{c}"' + (f' stop-opacity="{a}"' if a != 1 else '') + '/>'
                    for o, c, a in (st if len(st) == 3 else (st[0], st[1], 1) for st in stops))
        i = self.id('g', f'{x1} {y1} {x2} {y2} {s}')
        self.defs.append(f'<linearGradient id="{i}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">{s}</linearGradient>')
        return f'url(#{i})'

    def rad(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
        s = ''.join(f'<stop offset="{o}" stop-color="{c}"' + (f' stop-opacity="{a}"' if a != 1 else '') + '/>'
                    for o, c, a in (st if len(st) == 3 else (st[0], st[1], 1) for st in stops))
        f = (f' fx="{fx}"' if fx is not None else '') + (f' fy="{fy}"' if fy is not None else '')
        i = self.id('r', f'{cx} {cy} {r}{f} {s}')
        self.defs.append(f'<radialGradient id="{i}" cx="{cx}" cy="{cy}" r="{r}"{f}>{s}</radialGradient>')
        return f'url(#{i})'

    def clip_rect(self, x, y, w, h, r):
        i = self.id('c', f'{x} {y} {w} {h} {r}')
        self.defs.append(f'<clipPath id="{i}"><rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}"/></clipPath>')
        return i

    def blur(self, sd):
        i = self.id('b', str(sd))
        self.defs.append(f'<filter id="{i}" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="{sd}"/></filter>')
        return f'url(#{i})'

    def add(self, s):
        self.body.append(s)
        return self

    def text(self):
        d = f'<defs>{"".join(self.defs)}</defs>' if self.defs else ''
        fit = ' preserveAspectRatio="none"' if getattr(self, 'stretch', False) else ''
        return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {self.w} {self.h}" width="{self.w}" height="{self.h}"{fit}>'
                f'{d}{"".join(self.body)}</svg>\n')


def attrs(**a):
    out = []
    for k, v in a.items():
        if v is None:
            continue
        out.append(f'{k.rstrip("_").replace("_", "-")}="{v}"')
    return ' '.join(out)


def rect(x, y, w, h, r=0, **a):
    return f'<rect x="{x:.1f}" y="{y:.1f}" width="{w:.1f}" height="{h:.1f}" rx="{r}" {attrs(**a)}/>'


def ellipse(cx, cy, rx, ry, **a):
    return f'<ellipse cx="{cx:.1f}" cy="{cy:.1f}" rx="{rx:.1f}" ry="{ry:.1f}" {attrs(**a)}/>'


def circle(cx, cy, r, **a):
    return f'<circle cx="{cx:.1f}" cy="{cy:.1f}" r="{r:.1f}" {attrs(**a)}/>'


def path(d, **a):
    return f'<path d="{d}" {attrs(**a)}/>'


def poly(points, **a):
    return f'<polygon points="{" ".join(f"{x:.1f},{y:.1f}" for x, y in points)}" {attrs(**a)}/>'


def line(x1, y1, x2, y2, **a):
    return f'<line x1="{x1:.1f}" y1="{y1:.1f}" x2="{x2:.1f}" y2="{y2:.1f}" {attrs(**a)}/>'


def group(body, **a):
    return f'<g {attrs(**a)}>{"".join(body) if isinstance(body, list) else body}</g>'


def star_points(cx, cy, r1, r2, n, rot=-90):
    pts = []
    for i in range(n * 2):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# ---- shared pieces ----------------------------------------------------------------

def plate(p, x, y, w, h, base, r=None, rim=None, face=None):
    """A moulded plastic key: rim, body with a top light, a gloss band and a shadow."""
    r = min(w, h) * 0.28 if r is None else r
    rim = rim or dark(base, 0.55)
    face = face or base
    p.add(rect(x, y + h * 0.05, w, h * 0.95, r, fill=dark(base, 0.7), opacity=0.6))
    p.add(rect(x, y, w, h * 0.95, r, fill=rim))
    s = max(3, min(w, h) * 0.06)
    p.add(rect(x + s, y + s, w - 2 * s, h * 0.95 - 2 * s, max(0, r - s),
               fill=p.lin([(0, light(face, 0.28)), (0.5, face), (1, dark(face, 0.3))])))
    p.add(rect(x + s * 2, y + s * 1.6, w - 4 * s, (h * 0.95 - 2 * s) * 0.36, max(0, r - 2 * s),
               fill='#ffffff', opacity=0.16))


def key(name, w, h, base, icon=None, icon_color='#ffffff', r=None):
    """A button: a plate, and on a wide one an icon at its left end, clear of the label
    that the page centres on it (a narrow key's label needs all of its width)."""
    p = Pic(w, h)
    plate(p, 2, 2, w - 4, h - 4, base, r=r)
    if icon and w >= 400:
        s = min(h * 0.5, w * 0.22)
        cx, cy = 2 + h * 0.16 + s * 0.5 + (w - 4) * 0.02, h * 0.47
        p.add(group(icon(cx, cy, s, icon_color), opacity=0.85))
    save(name, p)


# Icons: each draws within a square of side s centred at (cx, cy).

def icon_fist(cx, cy, s, c):
    u = s / 10
    return (rect(cx - 4 * u, cy - 3 * u, 8 * u, 6 * u, 2 * u, fill=c) +
            ''.join(line(cx - 4 * u + i * 2 * u, cy - 3 * u, cx - 4 * u + i * 2 * u, cy - 0.5 * u, stroke=INK, stroke_width=u * 0.5, opacity=0.5)
                    for i in range(1, 4)) +
            rect(cx - 3 * u, cy + 2 * u, 6 * u, 3 * u, u, fill=c) +
            path(f'M{cx - 5 * u} {cy - 4.5 * u} l-1.5 -2 M{cx - 5.5 * u} {cy - 1 * u} l-2.5 0 M{cx - 5 * u} {cy + 2 * u} l-1.8 1.6',
                 stroke=c, stroke_width=u * 0.8, stroke_linecap='round', fill='none'))


def icon_clock(cx, cy, s, c, slash=False):
    u = s / 10
    out = (circle(cx, cy, 4.6 * u, fill='none', stroke=c, stroke_width=u * 1.1) +
           line(cx, cy, cx, cy - 3 * u, stroke=c, stroke_width=u, stroke_linecap='round') +
           line(cx, cy, cx + 2.2 * u, cy + 1 * u, stroke=c, stroke_width=u, stroke_linecap='round') +
           ''.join(circle(cx + 3.7 * u * math.cos(math.radians(a)), cy + 3.7 * u * math.sin(math.radians(a)), 0.45 * u, fill=c)
                   for a in range(0, 360, 90)) +
           path(f'M{cx - 2 * u} {cy - 6.5 * u} h{4 * u}', stroke=c, stroke_width=u, stroke_linecap='round'))
    if slash:
        out += line(cx - 5 * u, cy + 5 * u, cx + 5 * u, cy - 5 * u, stroke=c, stroke_width=u * 1.1, stroke_linecap='round')
    return out


def icon_waves(cx, cy, s, c):
    u = s / 10
    out = circle(cx - 3 * u, cy, 1.2 * u, fill=c)
    for i, r in enumerate((3.2, 5.4, 7.6)):
        out += path(f'M{cx - 3 * u + r * u * math.cos(math.radians(-50))} {cy + r * u * math.sin(math.radians(-50))} '
                    f'A{r * u} {r * u} 0 0 1 {cx - 3 * u + r * u * math.cos(math.radians(50))} {cy + r * u * math.sin(math.radians(50))}',
                    fill='none', stroke=c, stroke_width=u * 0.9, stroke_linecap='round', opacity=1 - i * 0.2)
    return out


def icon_beetle(cx, cy, s, c):
    u = s / 10
    return (ellipse(cx, cy + 1.2 * u, 3.4 * u, 4 * u, fill=c) +
            ellipse(cx, cy - 3.4 * u, 2.2 * u, 1.6 * u, fill=c) +
            path(f'M{cx} {cy - 4.5 * u} Q{cx + 0.6 * u} {cy - 7.6 * u} {cx + 2.2 * u} {cy - 8.4 * u}', fill='none', stroke=c,
                 stroke_width=u * 1.1, stroke_linecap='round') +
            line(cx, cy - 2.6 * u, cx, cy + 5 * u, stroke=INK, stroke_width=u * 0.5, opacity=0.55) +
            ''.join(line(cx + sx * 3 * u, cy + dy * u, cx + sx * 5.4 * u, cy + (dy + dd) * u, stroke=c, stroke_width=u * 0.7, stroke_linecap='round')
                    for sx in (-1, 1) for dy, dd in ((-1, -1.5), (1.2, 0), (3.2, 1.6))))


def icon_horn(cx, cy, s, c):
    u = s / 10
    return path(f'M{cx - 3 * u} {cy + 5 * u} Q{cx - 2.5 * u} {cy - 2 * u} {cx + 1 * u} {cy - 6 * u} L{cx + 3.4 * u} {cy - 6.8 * u} '
                f'L{cx + 2.2 * u} {cy - 4.4 * u} Q{cx + 0.4 * u} {cy - 0.5 * u} {cx + 3 * u} {cy + 5 * u} Z', fill=c)


def icon_star(cx, cy, s, c):
    return poly(star_points(cx, cy, s * 0.5, s * 0.22, 5), fill=c)


def icon_cross(cx, cy, s, c):
    u = s / 10
    return (line(cx - 3.5 * u, cy - 3.5 * u, cx + 3.5 * u, cy + 3.5 * u, stroke=c, stroke_width=u * 1.6, stroke_linecap='round') +
            line(cx + 3.5 * u, cy - 3.5 * u, cx - 3.5 * u, cy + 3.5 * u, stroke=c, stroke_width=u * 1.6, stroke_linecap='round'))


def icon_plus_wings(cx, cy, s, c):
    u = s / 10
    return (ellipse(cx - 3 * u, cy - 2 * u, 3 * u, 1.6 * u, fill=c, opacity=0.7, transform=f'rotate(-20 {cx - 3 * u} {cy - 2 * u})') +
            ellipse(cx + 3 * u, cy - 2 * u, 3 * u, 1.6 * u, fill=c, opacity=0.7, transform=f'rotate(20 {cx + 3 * u} {cy - 2 * u})') +
            ellipse(cx, cy + 1.5 * u, 1.6 * u, 4 * u, fill=c))


def icon_gun(cx, cy, s, c):
    u = s / 10
    return (rect(cx - 5 * u, cy - 3 * u, 9 * u, 3 * u, u, fill=c) + rect(cx + 3 * u, cy - 2.2 * u, 2.6 * u, 1.4 * u, 0.5 * u, fill=c) +
            path(f'M{cx - 3 * u} {cy} L{cx - 1 * u} {cy} L{cx - 2 * u} {cy + 5 * u} L{cx - 4.5 * u} {cy + 5 * u} Z', fill=c))


def icon_blade(cx, cy, s, c):
    u = s / 10
    return (poly([(cx - 5.5 * u, cy + 4.5 * u), (cx + 4 * u, cy - 5 * u), (cx + 5 * u, cy - 4 * u), (cx - 4.2 * u, cy + 5.6 * u)], fill=c) +
            line(cx - 6 * u, cy + 2 * u, cx - 2.2 * u, cy + 6 * u, stroke=c, stroke_width=u * 1.2, stroke_linecap='round'))


def icon_back(cx, cy, s, c):
    u = s / 10
    return path(f'M{cx + 4 * u} {cy + 3 * u} Q{cx + 4 * u} {cy - 2.5 * u} {cx - 1 * u} {cy - 2.5 * u} L{cx - 1 * u} {cy - 5 * u} '
                f'L{cx - 5.5 * u} {cy - 1.2 * u} L{cx - 1 * u} {cy + 2.6 * u} L{cx - 1 * u} {cy + 0.1 * u} Q{cx + 2 * u} {cy} {cx + 4 * u} {cy + 3 * u} Z',
                fill=c)


def icon_reload(cx, cy, s, c):
    u = s / 10
    return (path(f'M{cx + 3.8 * u} {cy - 1.5 * u} A4 4 0 1 0 {cx + 3 * u} {cy + 3 * u}'.replace('A4 4', f'A{4 * u} {4 * u}'),
                 fill='none', stroke=c, stroke_width=u * 1.2, stroke_linecap='round') +
            poly([(cx + 1.6 * u, cy - 2.2 * u), (cx + 5.6 * u, cy - 3.8 * u), (cx + 4.8 * u, cy + 0.6 * u)], fill=c))


def icon_home(cx, cy, s, c):
    u = s / 10
    return (poly([(cx - 5 * u, cy), (cx, cy - 4.6 * u), (cx + 5 * u, cy)], fill=c) +
            rect(cx - 3.4 * u, cy - 0.4 * u, 6.8 * u, 4.8 * u, 0.4 * u, fill=c) +
            rect(cx - 1 * u, cy + 1.4 * u, 2 * u, 3 * u, 0, fill=INK, opacity=0.5))


def icon_fire(cx, cy, s, c):
    u = s / 10
    return (path(f'M{cx} {cy - 5.5 * u} Q{cx + 5 * u} {cy - 1 * u} {cx + 3.4 * u} {cy + 3 * u} Q{cx + 2 * u} {cy + 5.5 * u} {cx} {cy + 5.2 * u} '
                 f'Q{cx - 3.6 * u} {cy + 5 * u} {cx - 3.6 * u} {cy + 1.5 * u} Q{cx - 3 * u} {cy - 1.5 * u} {cx - 1 * u} {cy - 2 * u} '
                 f'Q{cx - 0.5 * u} {cy - 4 * u} {cx} {cy - 5.5 * u} Z', fill=c) +
            ellipse(cx, cy + 2.4 * u, 1.4 * u, 2 * u, fill=INK, opacity=0.3))


def icon_string(cx, cy, s, c):
    u = s / 10
    return (line(cx - 5 * u, cy + 4 * u, cx + 5 * u, cy - 4 * u, stroke=c, stroke_width=u * 0.9, stroke_linecap='round') +
            poly(star_points(cx + 5 * u, cy - 4 * u, 2.6 * u, 1 * u, 4, rot=-45), fill=c) +
            circle(cx - 5 * u, cy + 4 * u, 1.3 * u, fill=c))


def icon_bee(cx, cy, s, c):
    u = s / 10
    return (ellipse(cx - 3 * u, cy - 3 * u, 2.8 * u, 1.8 * u, fill=c, opacity=0.6, transform=f'rotate(-30 {cx - 3 * u} {cy - 3 * u})') +
            ellipse(cx + 3 * u, cy - 3 * u, 2.8 * u, 1.8 * u, fill=c, opacity=0.6, transform=f'rotate(30 {cx + 3 * u} {cy - 3 * u})') +
            ellipse(cx, cy + 1 * u, 2.8 * u, 4 * u, fill=c) +
            line(cx - 2.6 * u, cy, cx + 2.6 * u, cy, stroke=INK, stroke_width=u * 0.8, opacity=0.6) +
            line(cx - 2.4 * u, cy + 2.2 * u, cx + 2.4 * u, cy + 2.2 * u, stroke=INK, stroke_width=u * 0.8, opacity=0.6))


def icon_dragonfly(cx, cy, s, c):
    u = s / 10
    return (ellipse(cx - 3.4 * u, cy - 2 * u, 3.4 * u, 1.2 * u, fill=c, opacity=0.6) +
            ellipse(cx + 3.4 * u, cy - 2 * u, 3.4 * u, 1.2 * u, fill=c, opacity=0.6) +
            ellipse(cx - 3 * u, cy + 0.6 * u, 3 * u, 1 * u, fill=c, opacity=0.6) +
            ellipse(cx + 3 * u, cy + 0.6 * u, 3 * u, 1 * u, fill=c, opacity=0.6) +
            rect(cx - 0.7 * u, cy - 4 * u, 1.4 * u, 9.5 * u, 0.7 * u, fill=c) + circle(cx, cy - 4 * u, 1.3 * u, fill=c))


def icon_scorpion(cx, cy, s, c):
    u = s / 10
    return (ellipse(cx, cy + 1.5 * u, 2.4 * u, 3 * u, fill=c) +
            path(f'M{cx} {cy + 4 * u} Q{cx + 5 * u} {cy + 4 * u} {cx + 4.6 * u} {cy - 1 * u} Q{cx + 4.2 * u} {cy - 4.6 * u} {cx + 1.4 * u} {cy - 4.4 * u}',
                 fill='none', stroke=c, stroke_width=u * 1.1, stroke_linecap='round') +
            poly([(cx + 1.4 * u, cy - 5.6 * u), (cx + 0.2 * u, cy - 4 * u), (cx + 2 * u, cy - 3.4 * u)], fill=c) +
            path(f'M{cx - 1.6 * u} {cy - 1 * u} L{cx - 4 * u} {cy - 4 * u} M{cx + 1.6 * u} {cy - 1 * u} L{cx - 0.6 * u} {cy - 3.6 * u}',
                 stroke=c, stroke_width=u * 0.8, stroke_linecap='round', fill='none') +
            circle(cx - 4.4 * u, cy - 4.4 * u, 1 * u, fill=c))


# ---- palettes ---------------------------------------------------------------------

TORVANE = dict(main='#d91f29', deep='#7c0d14', glow='#ff6b5e', trim='#c9ced8', trim_deep='#6e7480', eye='#39e4ff', ink=INK,
               plate='#c8141d', key='#17181d', ring='#d3d8df', membrane='#ff6f61')
DARK = dict(main='#23242a', deep='#08080a', glow='#5a5d68', trim='#ffc21a', trim_deep='#8a6200', eye='#ffb300', ink=INK,
            plate='#1b1c21', key='#3a0709', ring='#ffc21a', membrane='#8d8f9a')

VESPRAL = dict(main='#ffc81a', deep='#8a5a00', stripe='#15151a', trim='#2a2a30', eye='#ff8a00')
TORVANIC = dict(main='#3a3d48', deep='#14151a', stripe='#2b46c9', trim='#5d7cff', eye='#5d8cff')
NETTRAK = dict(main='#8e33c0', deep='#3b0f57', glow='#d291ff', trim='#c9ced8', eye='#ff3df0')
MARROX = dict(main='#1f8ef0', deep='#0b3b72', glow='#8fd2ff')


def save(name, pic):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name + '.svg'), 'w', encoding='utf-8') as f:
        f.write(pic.text())
    MADE.append(name)
    SAVED[name] = pic
    return pic


SAVED = {}


MADE = []


# ---- the Torvane gadget (400 x 400 around it) ------------------------------------

def torvane_parts(suffix, P):
    # Upper wing cases, behind the body: two shells opening to the sides.
    p = Pic(400, 160)
    shell = p.lin([(0, light(P['main'], 0.25)), (0.45, P['main']), (1, P['deep'])], 0, 0, 0, 1)
    for sx in (1, -1):
        t = '' if sx == 1 else 'translate(400 0) scale(-1 1)'
        p.add(group([
            path('M196 24 C140 6 56 10 18 54 C6 70 14 96 40 104 C96 120 160 118 198 98 Z', fill=shell, stroke=P['ink'], stroke_width=5),
            path('M184 34 C140 24 80 26 40 58', fill='none', stroke=light(P['main'], 0.5), stroke_width=5, opacity=0.7, stroke_linecap='round'),
            path('M190 60 C150 58 98 66 54 84', fill='none', stroke=P['deep'], stroke_width=4, opacity=0.8),
            path('M22 62 C40 98 120 110 192 92', fill='none', stroke=P['trim'], stroke_width=4, opacity=0.9),
            circle(150, 48, 7, fill=P['trim'], stroke=P['ink'], stroke_width=3),
        ], transform=t))
    save(f'TorvanePellixTopWing{suffix}', p)

    # Lower wing cases: narrower, swept back.
    p = Pic(400, 160)
    shell = p.lin([(0, P['main']), (1, P['deep'])], 0, 0, 0, 1)
    for sx in (1, -1):
        t = '' if sx == 1 else 'translate(400 0) scale(-1 1)'
        p.add(group([
            path('M196 30 C150 24 86 40 52 80 C40 96 48 120 70 124 C120 132 170 112 198 84 Z', fill=shell, stroke=P['ink'], stroke_width=5),
            path('M188 46 C150 46 104 60 72 92', fill='none', stroke=light(P['main'], 0.45), stroke_width=4, opacity=0.6, stroke_linecap='round'),
            path('M58 104 C96 118 150 106 192 80', fill='none', stroke=P['trim'], stroke_width=4, opacity=0.85),
        ], transform=t))
    save(f'TorvanePellixUnderWing{suffix}', p)

    # The body: a tapered shell with segments and a metal spine.
    p = Pic(180, 290)
    body = p.lin([(0, P['deep']), (0.3, P['main']), (0.55, light(P['main'], 0.22)), (0.8, P['main']), (1, P['deep'])], 0, 0, 1, 0)
    p.add(path('M90 4 C150 4 172 60 172 130 C172 210 140 272 90 286 C40 272 8 210 8 130 C8 60 30 4 90 4 Z', fill=body,
               stroke=P['ink'], stroke_width=6))
    for y, wd in ((160, 70), (196, 62), (230, 48), (258, 30)):
        p.add(path(f'M{90 - wd} {y} Q90 {y + 14} {90 + wd} {y}', fill='none', stroke=P['deep'], stroke_width=4))
    p.add(rect(80, 26, 20, 250, 8, fill=p.lin([(0, P['trim_deep']), (0.5, P['trim']), (1, P['trim_deep'])], 0, 0, 1, 0),
               stroke=P['ink'], stroke_width=3))
    p.add(rect(62, 150, 56, 44, 10, fill=P['key'], stroke=P['trim'], stroke_width=4))  # the LED window
    p.add(path('M40 40 C30 80 28 120 34 150', fill='none', stroke='#ffffff', stroke_width=6, opacity=0.25, stroke_linecap='round'))
    save(f'TorvanePellixBody{suffix}', p)

    # The top plate: a shield with a dark visor and a trim.
    p = Pic(140, 120)
    p.add(path('M70 6 C112 6 134 30 134 60 C134 92 106 114 70 116 C34 114 6 92 6 60 C6 30 28 6 70 6 Z',
               fill=p.lin([(0, light(P['main'], 0.3)), (1, P['deep'])]), stroke=P['ink'], stroke_width=5))
    p.add(path('M70 24 C98 24 114 40 114 58 C114 78 96 90 70 92 C44 90 26 78 26 58 C26 40 42 24 70 24 Z',
               fill=p.lin([(0, '#2d3038'), (1, '#07080a')]), stroke=P['trim'], stroke_width=5))
    p.add(path('M40 44 C50 34 70 30 90 34', fill='none', stroke='#ffffff', stroke_width=5, opacity=0.35, stroke_linecap='round'))
    p.add(circle(70, 58, 9, fill=P['eye'], opacity=0.9))
    save(f'TorvanePellixBodyTop{suffix}', p)

    # The head: two big compound eyes.
    p = Pic(120, 100)
    p.add(path('M60 8 C98 8 114 34 114 56 C114 80 92 94 60 94 C28 94 6 80 6 56 C6 34 22 8 60 8 Z',
               fill=p.lin([(0, light(P['main'], 0.2)), (1, P['deep'])]), stroke=P['ink'], stroke_width=5))
    for ex in (34, 86):
        p.add(ellipse(ex, 52, 20, 24, fill=p.rad([(0, light(P['eye'], 0.6)), (0.5, P['eye']), (1, dark(P['eye'], 0.55))], 0.4, 0.35),
                      stroke=P['ink'], stroke_width=4))
        p.add(ellipse(ex - 6, 42, 6, 8, fill='#ffffff', opacity=0.7))
    p.add(path('M50 84 L60 96 L70 84', fill=P['trim'], stroke=P['ink'], stroke_width=3))
    save(f'TorvanePellixHead{suffix}', p)

    # The horn: a curved spike with a forked tip.
    p = Pic(80, 120)
    p.add(path('M14 118 C6 84 12 50 30 26 C36 18 38 10 34 2 L50 14 L60 2 L62 22 C54 40 50 60 54 80 C56 96 62 108 66 118 Z',
               fill=p.lin([(0, light(P['main'], 0.35)), (0.5, P['main']), (1, P['deep'])], 0, 0, 1, 0), stroke=P['ink'], stroke_width=5))
    p.add(path('M26 104 C20 80 24 56 38 36', fill='none', stroke='#ffffff', stroke_width=4, opacity=0.45, stroke_linecap='round'))
    p.add(path('M20 100 Q40 94 62 100', fill='none', stroke=P['trim'], stroke_width=4))
    save(f'TorvanePellixHorn{suffix}', p)

    # The horn's hinge: a metal block with a bolt at the horn's foot.
    p = Pic(80, 120)
    p.add(rect(10, 88, 60, 30, 10, fill=p.lin([(0, P['trim']), (1, P['trim_deep'])]), stroke=P['ink'], stroke_width=4))
    p.add(circle(40, 103, 7, fill=dark(P['trim_deep'], 0.3), stroke=P['ink'], stroke_width=2))
    p.add(line(35, 103, 45, 103, stroke=P['trim'], stroke_width=2))
    save(f'TorvanePellixHornSet{suffix}', p)

    # Number keys: the plate with a round recess, and the round key in it.
    for n in (1, 2, 3):
        p = Pic(300, 120)
        plate(p, 2, 2, 296, 116, P['plate'], r=28)
        p.add(circle(150, 58, 56, fill=dark(P['plate'], 0.6), stroke=P['ink'], stroke_width=4))
        for i in range(n):  # dots that tell the keys apart at a glance
            p.add(circle(40 + i * 22, 60, 7, fill=P['ring'], stroke=P['ink'], stroke_width=2))
        save(f'Button{n}Under{suffix}', p)
        p = Pic(120, 100)
        p.add(circle(60, 52, 46, fill=P['ink']))
        p.add(circle(60, 50, 44, fill=p.lin([(0, light(P['ring'], 0.3)), (1, dark(P['ring'], 0.4))])))
        p.add(circle(60, 50, 34, fill=p.rad([(0, light(P['key'], 0.25)), (1, P['key'])], 0.45, 0.35)))
        p.add(path('M36 38 A30 30 0 0 1 84 38', fill='none', stroke='#ffffff', stroke_width=4, opacity=0.3, stroke_linecap='round'))
        save(f'Button{n}Top{suffix}', p)


def belt(p, P, strap):
    """A strap across, the buckle in the middle where the gadget sits (560 x 150)."""
    out = [rect(0, 44, 560, 62, 14, fill=p.lin([(0, light(strap, 0.2)), (1, dark(strap, 0.4))]), stroke=INK, stroke_width=4),
           line(10, 54, 550, 54, stroke=P['trim'], stroke_width=2, stroke_dasharray='10 8', opacity=0.6),
           line(10, 96, 550, 96, stroke=P['trim'], stroke_width=2, stroke_dasharray='10 8', opacity=0.6)]
    for x in (40, 470):
        out.append(rect(x, 30, 50, 90, 10, fill=p.lin([(0, P['trim']), (1, P['trim_deep'])]), stroke=INK, stroke_width=4))
        out.append(rect(x + 12, 44, 26, 62, 6, fill=P['main'], stroke=INK, stroke_width=3))
    out.append(rect(170, 8, 220, 134, 30, fill=p.lin([(0, light(P['trim'], 0.3)), (0.5, P['trim']), (1, P['trim_deep'])]),
                    stroke=INK, stroke_width=5))
    out.append(rect(196, 26, 168, 98, 22, fill=p.lin([(0, '#1a1b20'), (1, '#050506')]), stroke=P['trim_deep'], stroke_width=4))
    out.append(path('M210 40 Q280 30 350 40', fill='none', stroke='#ffffff', stroke_width=4, opacity=0.25))
    out.append(circle(280, 112, 6, fill=P['main'], stroke=INK, stroke_width=2))
    return out


# ---- the heroes: a figure per character behind its gadget -----------------------
# A chibi figure, 600 x 800 (at 240, 380 of the stage): a big head, arms at the sides,
# short legs; the gadget, its belt, strap or sword are drawn over it by the scene. One
# picture a look: the kid at rest, the armour of the transformation, the form under it
# that the cast-off shows, the power of the finisher (an overlay of the form) and the
# afterimages of clock-up (1000 x 800, behind the figure). Each in the character's own
# palette, its helmet after its gadget (beetle, scorpion, bee, the rivals' stag beetle).

HEROES = {
    'Torvane': dict(TORVANE, motif='beetle', hair='#3b2416', power='kick', glow='#ff8a3d'),
    'DarkTorvane': dict(DARK, motif='beetle', hair='#121214', power='kick', glow='#ffc21a'),
    'Nettrak': dict(NETTRAK, trim_deep=dark(NETTRAK['trim'], 0.45), motif='scorpion', hair='#2a1a10', power='slash'),
    'Vespral': dict(main='#ffc81a', deep='#8a5a00', trim='#2a2a30', trim_deep='#0d0d10', eye='#ff8a00', glow='#ffe066',
                    stripe='#15151a', motif='bee', hair='#e8b030', power='sting'),
    'Brontal': dict(main='#e8401a', deep='#6e1204', trim='#3a3d48', trim_deep='#14151a', eye='#5d8cff', glow='#ff7a3d',
                    motif='stag', hair='#5a1e0a', power='sting'),
    'Lumeth': dict(main='#14c99a', deep='#05513d', trim='#3a3d48', trim_deep='#14151a', eye='#5d8cff', glow='#6dffd8',
                   motif='stag', hair='#163a44', power='sting'),
    'Dunmere': dict(main='#22c23e', deep='#0a4a14', trim='#3a3d48', trim_deep='#14151a', eye='#5d8cff', glow='#7dff8c',
                    motif='stag', hair='#1e2a12', power='sting'),
}
SKIN = '#f2c49b'
EMBLEM = {'beetle': icon_beetle, 'scorpion': icon_scorpion, 'bee': icon_bee, 'stag': icon_beetle}


def arm_path(sx, reach=0):
    """The arm of side sx (-1 left, 1 right) from its shoulder to its hand."""
    x = 300 + sx * 190
    return f'M{300 + sx * 130} 350 Q{x + sx * 40} 420 {x + sx * 10} {600 + reach}'


def silhouette(fill, **a):
    """The figure's outline filled with one colour, for glows and afterimages."""
    out = [circle(300, 235, 156, fill=fill), rect(150, 325, 300, 340, 80, fill=fill)]
    for sx in (-1, 1):
        out.append(path(arm_path(sx), fill='none', stroke=fill, stroke_width=84, stroke_linecap='round'))
        out.append(circle(300 + sx * 200, 610, 44, fill=fill))
    for x in (175, 315):
        out.append(rect(x, 640, 110, 150, 34, fill=fill))
    return group(out, **a)


def legs(p, cloth, boot, pads=None):
    for x in (185, 325):
        p.add(rect(x, 640, 90, 110, 30, fill=p.lin([(0, light(cloth, 0.2)), (1, dark(cloth, 0.3))]), stroke=INK, stroke_width=5))
        if pads:
            p.add(rect(x + 14, 654, 62, 34, 14, fill=pads, stroke=INK, stroke_width=4))
        p.add(rect(x - 10, 730, 110, 56, 26, fill=p.lin([(0, light(boot, 0.25)), (1, dark(boot, 0.2))]), stroke=INK, stroke_width=5))


def arms(p, sleeve, hand, width=60, cuff=None, shirt=None):
    for sx in (-1, 1):
        p.add(path(arm_path(sx), fill='none', stroke=INK, stroke_width=width + 14, stroke_linecap='round'))
        p.add(path(arm_path(sx), fill='none', stroke=sleeve, stroke_width=width, stroke_linecap='round'))
        if shirt:  # a T-shirt's short sleeve
            p.add(path(f'M{300 + sx * 130} 350 Q{300 + sx * 220} 390 {300 + sx * 220} 430', fill='none', stroke=shirt,
                       stroke_width=width + 6, stroke_linecap='round'))
        if cuff:
            p.add(path(f'M{300 + sx * 212} 520 L{300 + sx * 204} 566', fill='none', stroke=INK, stroke_width=width + 8, stroke_linecap='round'))
            p.add(path(f'M{300 + sx * 212} 520 L{300 + sx * 204} 566', fill='none', stroke=cuff, stroke_width=width - 6, stroke_linecap='round'))
        p.add(circle(300 + sx * 200, 610, 36, fill=hand, stroke=INK, stroke_width=5))


def kid(p, P):
    """At rest: a cheerful kid in a T-shirt of the character's colour with its gadget's mark."""
    legs(p, '#35507a', '#f4f4f6')
    arms(p, SKIN, SKIN, shirt=P['main'])
    p.add(rect(150, 330, 300, 330, 80, fill=p.lin([(0, light(P['main'], 0.25)), (1, dark(P['main'], 0.3))]), stroke=INK, stroke_width=6))
    if P['motif'] == 'bee':
        for y in (470, 560):
            p.add(rect(154, y, 292, 34, 0, fill=P['stripe'], opacity=0.85))
    p.add(circle(300, 430, 56, fill='#ffffff', opacity=0.9))
    p.add(EMBLEM[P['motif']](300, 432, 86, dark(P['main'], 0.35)))
    p.add(circle(300, 240, 140, fill=SKIN, stroke=INK, stroke_width=7))
    p.add(path('M160 230 Q170 90 300 90 Q430 90 440 230 Q400 150 300 160 Q220 160 160 230 Z', fill=P['hair'], stroke=INK, stroke_width=6))
    for ex in (-55, 55):
        p.add(ellipse(300 + ex, 250, 20, 28, fill=INK))
        p.add(circle(300 + ex + 6, 240, 7, fill='#ffffff'))
    p.add(path('M245 310 Q300 350 355 310', fill='none', stroke=INK, stroke_width=8, stroke_linecap='round'))
    for ex in (-95, 95):
        p.add(circle(300 + ex, 300, 18, fill='#ff8a8a', opacity=0.45))


def armour(p, P):
    """Transformed: heavy armour over the suit, broad shoulder plates and one wide visor."""
    main, trim = P['main'], P['trim']
    metal = p.lin([(0, light(trim, 0.35)), (1, dark(trim, 0.35))])
    legs(p, P['deep'], trim, pads=metal)
    arms(p, main, trim, width=66, cuff=trim)
    p.add(rect(140, 325, 320, 340, 80, fill=p.lin([(0, light(main, 0.25)), (1, dark(main, 0.3))]), stroke=INK, stroke_width=6))
    p.add(path('M180 350 L300 420 L420 350 L430 480 L300 550 L170 480 Z', fill=metal, stroke=INK, stroke_width=5))
    for y in (455, 500):
        p.add(path(f'M{200} {y} L300 {y + 44} L400 {y}', fill='none', stroke=INK, stroke_width=3, opacity=0.45))
    p.add(circle(300, 450, 26, fill=P['eye'], stroke=INK, stroke_width=4))
    for sx in (-1, 1):
        p.add(ellipse(300 + sx * 150, 360, 78, 60, fill=metal, stroke=INK, stroke_width=6))
        p.add(path(f'M{300 + sx * 92} 336 Q{300 + sx * 150} 316 {300 + sx * 210} 340', fill='none', stroke='#ffffff', stroke_width=6, opacity=0.35))
        for k in (0, 1):
            p.add(circle(300 + sx * (118 + k * 64), 388, 7, fill=dark(trim, 0.5)))
    # The helmet, its crest a small sign of the form under it.
    crest = {'beetle': 'M300 76 L330 160 L270 160 Z', 'scorpion': 'M300 86 Q356 76 348 124 L320 160 L280 160 Z',
             'bee': 'M262 150 L236 86 M338 150 L364 86', 'stag': 'M250 150 L232 90 L262 130 M350 150 L368 90 L338 130'}[P['motif']]
    if P['motif'] == 'bee':
        p.add(path(crest, fill='none', stroke=INK, stroke_width=16, stroke_linecap='round'))
        p.add(path(crest, fill='none', stroke=trim, stroke_width=8, stroke_linecap='round'))
        for x in (236, 364):
            p.add(circle(x, 86, 16, fill=main, stroke=INK, stroke_width=4))
    else:
        p.add(path(crest, fill=trim, stroke=INK, stroke_width=5))
    p.add(circle(300, 240, 146, fill=p.lin([(0, light(main, 0.3)), (1, dark(main, 0.35))]), stroke=INK, stroke_width=7))
    p.add(path('M160 218 Q300 156 440 218 L420 302 Q300 334 180 302 Z', fill=p.lin([(0, light(P['eye'], 0.4)), (1, dark(P['eye'], 0.4))]),
               stroke=INK, stroke_width=6))
    p.add(path('M196 224 Q300 186 404 224', fill='none', stroke='#ffffff', stroke_width=8, opacity=0.5))
    p.add(rect(262, 318, 76, 44, 14, fill=metal, stroke=INK, stroke_width=4))
    for sx in (-1, 1):
        p.add(circle(300 + sx * 146, 250, 18, fill=metal, stroke=INK, stroke_width=4))


def rider_head(p, P):
    """The helmet of the form under the armour, after its gadget."""
    main, eye, trim, motif = P['main'], P['eye'], P['trim'], P['motif']
    shell = p.lin([(0, light(main, 0.3)), (1, dark(main, 0.35))])
    lens = p.lin([(0, light(eye, 0.55)), (0.5, eye), (1, dark(eye, 0.45))])
    if motif == 'scorpion':  # the tail from the back of the helmet over it, its sting forward
        for k in range(9):
            t = k / 8
            x = (1 - t) ** 2 * 430 + 2 * (1 - t) * t * 600 + t * t * 360
            y = (1 - t) ** 2 * 340 + 2 * (1 - t) * t * 60 + t * t * 90
            p.add(ellipse(x, y, 44 - k * 3, 36 - k * 2, fill=shell, stroke=INK, stroke_width=5))
        p.add(path('M340 76 L276 108 L344 112 Z', fill=trim, stroke=INK, stroke_width=5))
    if motif == 'bee':
        for sx in (-1, 1):
            p.add(path(f'M{300 + sx * 50} 130 Q{300 + sx * 80} 80 {300 + sx * 120} 76', fill='none', stroke=INK, stroke_width=14, stroke_linecap='round'))
            p.add(circle(300 + sx * 120, 76, 20, fill=P['stripe'], stroke=INK, stroke_width=4))
    p.add(circle(300, 235, 145, fill=shell, stroke=INK, stroke_width=7))
    if motif == 'bee':
        for y, hw in ((150, 110), (330, 95)):
            p.add(path(f'M{300 - hw} {y - 18} Q300 {y - 34} {300 + hw} {y - 18} L{300 + hw - 8} {y + 12} Q300 {y - 4} {300 - hw + 8} {y + 12} Z',
                       fill=P['stripe']))
    # Two big eyes.
    for sx in (-1, 1):
        cx = 300 + sx * 62
        if motif == 'scorpion':
            p.add(poly([(300 + sx * 14, 210), (300 + sx * 120, 196), (300 + sx * 104, 272), (300 + sx * 22, 262)], fill=lens,
                       stroke=INK, stroke_width=6))
        else:
            p.add(ellipse(cx, 240, 58, 46, fill=lens, stroke=INK, stroke_width=6, transform=f'rotate({sx * 18} {cx} 240)'))
            for k in (-1, 0, 1):
                p.add(line(cx - 40, 240 + k * 16, cx + 40, 240 + k * 16, stroke=dark(eye, 0.5), stroke_width=2, opacity=0.45,
                           transform=f'rotate({sx * 18} {cx} 240)'))
        p.add(ellipse(cx - sx * 10, 222, 16, 9, fill='#ffffff', opacity=0.6))
    p.add(rect(266, 300, 68, 46, 16, fill=p.lin([(0, light(trim, 0.4)), (1, dark(trim, 0.3))]), stroke=INK, stroke_width=4))
    for k in range(3):
        p.add(line(280 + k * 20, 310, 280 + k * 20, 336, stroke=INK, stroke_width=3, opacity=0.5))
    if motif == 'beetle':  # the horn, up from between the eyes
        p.add(path('M278 300 Q258 180 300 64 Q342 180 322 300 Z', fill=p.lin([(0, light(main, 0.2)), (1, dark(main, 0.2))]),
                   stroke=INK, stroke_width=6))
        p.add(path('M302 104 Q332 94 350 60 Q330 124 308 130 Z', fill=main, stroke=INK, stroke_width=5))
        p.add(path('M300 96 L300 280', fill='none', stroke='#ffffff', stroke_width=5, opacity=0.3))
    if motif == 'stag':  # two jaws, up and in
        for sx in (-1, 1):
            p.add(path(f'M{300 + sx * 40} 130 Q{300 + sx * 140} 100 {300 + sx * 96} 46 Q{300 + sx * 66} 80 {300 + sx * 24} 70 '
                       f'Q{300 + sx * 74} 100 {300 + sx * 20} 124 Z', fill=p.lin([(0, light(trim, 0.45)), (1, dark(trim, 0.2))]),
                       stroke=INK, stroke_width=6))
            p.add(circle(300 + sx * 86, 68, 9, fill=main, stroke=INK, stroke_width=3))
    if motif == 'scorpion':
        for sx in (-1, 1):
            p.add(path(f'M{300 + sx * 130} 170 Q{300 + sx * 190} 130 {300 + sx * 170} 90 L{300 + sx * 150} 130 Z', fill=trim,
                       stroke=INK, stroke_width=5))


def rider(p, P):
    """Cast off: the slim form under the armour, in the character's colours."""
    main, trim, motif = P['main'], P['trim'], P['motif']
    suit = p.lin([(0, light(main, 0.25)), (1, dark(main, 0.3))])
    if motif == 'bee':  # small wings behind the shoulders
        for sx in (-1, 1):
            p.add(ellipse(300 + sx * 190, 300, 120, 56, fill='#e8f6ff', opacity=0.55, stroke=INK, stroke_width=3,
                          transform=f'rotate({sx * -30} {300 + sx * 190} 300)'))
    legs(p, main if motif != 'stag' else P['deep'], trim, pads=trim)
    arms(p, main, trim, width=56, cuff=light(trim, 0.2))
    p.add(rect(165, 330, 270, 330, 70, fill=suit, stroke=INK, stroke_width=6))
    if motif == 'bee':
        for y in (430, 500, 570):
            p.add(rect(169, y, 262, 30, 0, fill=P['stripe']))
    elif motif == 'scorpion':
        for k in range(4):
            p.add(path(f'M195 {380 + k * 56} Q300 {410 + k * 56} 405 {380 + k * 56}', fill='none', stroke=P['deep'], stroke_width=10))
    else:  # the gadget's shell on the chest, lines to the shoulders
        p.add(path('M175 360 L300 440 L425 360', fill='none', stroke=trim, stroke_width=16, stroke_linejoin='round'))
        p.add(path('M175 360 L300 440 L425 360', fill='none', stroke=INK, stroke_width=3, opacity=0.6))
        p.add(path('M210 470 Q300 520 390 470 L380 600 Q300 630 220 600 Z', fill=P['deep'], opacity=0.5))
    p.add(circle(300, 450, 24, fill=P['eye'], stroke=INK, stroke_width=4))
    p.add(circle(294, 444, 8, fill='#ffffff', opacity=0.6))
    rider_head(p, P)


def power(p, P):
    """The finisher: the form lit up, a glow round it, its eyes white-hot and its power
    where it strikes (the kicking leg, the sword hand, the stinging wrist)."""
    glow = P['glow']
    p.add(silhouette(glow, opacity=0.8, filter=p.blur(24), transform='translate(300 420) scale(1.1) translate(-300 -420)'))
    rider(p, P)
    for sx in (-1, 1):
        p.add(ellipse(300 + sx * 62, 240, 40, 28, fill='#ffffff', opacity=0.75, filter=p.blur(6)))
    kind = P['power']
    if kind == 'kick':  # flames up the right leg
        for k in range(6):
            x = 322 + k * 18
            p.add(path(f'M{x} 792 Q{x - 34} {700 - k * 8} {x + 10} {600 - k * 14} Q{x + 26} {700 - k * 6} {x + 22} 792 Z',
                       fill=glow if k % 2 else '#ffffff', opacity=0.85, stroke=dark(glow, 0.3), stroke_width=2))
        p.add(ellipse(370, 770, 96, 36, fill='#ffffff', opacity=0.85, filter=p.blur(10)))
    else:  # the sword hand, or the stinging wrist
        sx = 1 if kind == 'slash' else -1
        p.add(path(arm_path(sx), fill='none', stroke=glow, stroke_width=96, stroke_linecap='round', opacity=0.55, filter=p.blur(10)))
        p.add(path(arm_path(sx), fill='none', stroke='#ffffff', stroke_width=16, stroke_linecap='round', opacity=0.8))
        p.add(circle(300 + sx * 200, 610, 74, fill='#ffffff', opacity=0.75, filter=p.blur(12)))
    for k in range(10):  # sparks
        a = math.radians(k * 36 + 10)
        r = 300 + (k % 3) * 36
        x, y = 300 + r * math.cos(a) * 0.9, 430 + r * math.sin(a) * 1.05
        p.add(poly(star_points(x, y, 22, 8, 4, rot=k * 9), fill='#ffffff' if k % 2 else glow, opacity=0.9, stroke=dark(glow, 0.4), stroke_width=2))


def afterimages(p, P):
    """Clock-up: the cast-off form's afterimages either side of it and streaks of speed,
    1000 x 800 with the figure in the middle, drawn behind it."""
    form = Pic(600, 800)
    rider(form, P)
    for dx, o in ((-250, 0.22), (250, 0.22), (-135, 0.45), (135, 0.45)):
        p.add(silhouette(P['eye'], opacity=o * 0.8, filter=p.blur(10), transform=f'translate({200 + dx} 0)'))
        p.add(group(form.nested(200 + dx, 0, 600, 800), opacity=o))
    for k in range(14):
        y = 120 + k * 48
        x0 = 10 + (k * 137) % 120
        ln = 240 + (k * 71) % 160
        for x in (x0, 1000 - x0 - ln):
            p.add(rect(x, y, ln, 7, 3.5, fill=p.lin([(0, '#ffffff', 0), (0.5, '#ffffff', 0.85), (1, '#ffffff', 0)], 0, 0, 1, 0)))


def heroes():
    for name, P in HEROES.items():
        for look, draw in (('', kid), ('Armour', armour), ('CastOff', rider), ('Power', power)):
            if look == 'Armour' and P['motif'] == 'stag':
                continue  # the rivals transform straight into their cast-off form
            p = Pic(600, 800)
            draw(p, P)
            save(f'Hero{name}{look}', p)
        p = Pic(1000, 800)
        afterimages(p, P)
        save(f'Hero{name}ClockUp', p)


def torvane_extras():
    for suffix, P in (('_Torvane', TORVANE), ('_DarkTorvane', DARK)):
        torvane_parts(suffix, P)
    # The belt the hero puts on once the gadget is caught, at the figure's waist (in the
    # figure's frame, 600 x 800, so that it sits on whichever look the figure has).
    for name, P in (('Belt_Torvane', TORVANE), ('Belt_DarkTorvane', DARK)):
        p = Pic(600, 800)
        strap = '#2a2c33' if P is TORVANE else '#121215'
        p.add(group(belt(p, P, strap), transform='translate(20 560)'))
        save(name, p)
    # Membrane wings that unfold at the summon.
    for name, P in (('TorvaneTopWing', TORVANE), ('DarkTorvaneTopWing', DARK), ('TorvaneUnderWing', TORVANE), ('DarkTorvaneUnderWing', DARK)):
        p = Pic(400, 160)
        under = 'Under' in name
        fill = p.lin([(0, light(P['membrane'], 0.5), 0.75), (1, P['membrane'], 0.35)], 0, 0, 1, 1)
        for sx in (1, -1):
            t = '' if sx == 1 else 'translate(400 0) scale(-1 1)'
            d = ('M200 60 C150 40 60 50 4 110 C40 130 120 120 200 86 Z' if under else
                 'M200 50 C150 10 60 0 2 40 C20 80 110 100 200 78 Z')
            veins = ''.join(path(f'M196 {66 if under else 62} Q{130 - i * 30} {60 + (i * 12 if under else -i * 8)} {30 + i * 20} {100 + i * 6 if under else 40 + i * 14}',
                                 fill='none', stroke=dark(P['membrane'], 0.4), stroke_width=2, opacity=0.6) for i in range(3))
            p.add(group([path(d, fill=fill, stroke=dark(P['membrane'], 0.3), stroke_width=3), veins], transform=t))
        save(name, p)
    # A streak of light along the wings while it flies.
    p = Pic(320, 80)
    p.add(ellipse(160, 40, 156, 26, fill=p.rad([(0, '#ffffff', 0.95), (0.4, '#b9f4ff', 0.7), (1, '#7fe3ff', 0)])))
    save('WingLight', p)


def led(name, color, off=False):
    """A lens; it stretches to its object, so that a wide one is a visor."""
    p = Pic(40, 40)
    p.stretch = True
    core = dark(color, 0.55) if off else color
    p.add(circle(20, 20, 18, fill=INK))
    p.add(circle(20, 20, 15, fill=p.rad([(0, light(core, 0.75)), (0.45, core), (1, dark(core, 0.5))], 0.4, 0.35)))
    p.add(ellipse(14, 13, 5, 3.5, fill='#ffffff', opacity=0.75))
    save(name, p)


def hyper_gadget():
    gold, silver = '#ffc21a', '#cdd3dc'
    p = Pic(240, 320)
    p.add(path('M120 20 C196 20 226 90 224 170 C222 250 176 306 120 310 C64 306 18 250 16 170 C14 90 44 20 120 20 Z',
               fill=p.lin([(0, light(silver, 0.3)), (0.5, silver), (1, '#6f7682')], 0, 0, 1, 0), stroke=INK, stroke_width=6))
    p.add(path('M120 60 C170 60 190 110 188 170 C186 230 156 270 120 272 C84 270 54 230 52 170 C50 110 70 60 120 60 Z',
               fill=p.lin([(0, '#2b2d35'), (1, '#0c0c10')]), stroke=gold, stroke_width=5))
    for y in (150, 190, 230):
        p.add(path(f'M70 {y} Q120 {y + 18} 170 {y}', fill='none', stroke=gold, stroke_width=4, opacity=0.8))
    p.add(path('M24 120 L0 90 L8 150 Z M216 120 L240 90 L232 150 Z', fill=gold, stroke=INK, stroke_width=4))
    p.add(path('M60 40 C70 30 90 26 110 26', fill='none', stroke='#ffffff', stroke_width=5, opacity=0.4, stroke_linecap='round'))
    save('HyperPellix', p)
    p = Pic(100, 110)
    p.add(path('M20 108 C18 70 30 38 52 14 L46 2 L62 8 L74 0 L72 20 C56 44 52 76 64 108 Z',
               fill=p.lin([(0, light(gold, 0.4)), (0.5, gold), (1, '#9a6c00')], 0, 0, 1, 0), stroke=INK, stroke_width=4))
    p.add(path('M30 96 C28 70 36 46 52 26', fill='none', stroke='#ffffff', stroke_width=4, opacity=0.45, stroke_linecap='round'))
    save('HyperPellixHorn', p)
    p = Pic(1080, 300)
    for i in range(26):
        x = 40 + (i * 397) % 1000
        y = 40 + (i * 131) % 220
        r = 10 + (i * 7) % 18
        p.add(poly(star_points(x, y, r * 1.6, r * 0.45, 4), fill='#ffe48a', opacity=0.55 + (i % 3) * 0.15))
    p.add(rect(0, 120, 1080, 60, 30, fill=p.lin([(0, '#ffd86b', 0), (0.5, '#fff3c4', 0.8), (1, '#ffd86b', 0)], 0, 0, 1, 0)))
    save('HyperParticleLight', p)


# ---- lights and waves -------------------------------------------------------------

def lights():
    # A wave of light: a bright band that sweeps the screen; white, so a tint colours it.
    p = Pic(1080, 760)
    p.add(ellipse(540, 380, 560, 360, fill=p.rad([(0, '#ffffff', 0.85), (0.35, '#ffffff', 0.45), (1, '#ffffff', 0)])))
    for i, y in enumerate((260, 380, 500)):
        p.add(path(f'M0 {y} C270 {y - 60} 810 {y + 60} 1080 {y}', fill='none', stroke='#ffffff', stroke_width=18 - i * 4, opacity=0.55))
    save('WaveLight', p)
    p = Pic(1080, 560)
    p.add(ellipse(540, 280, 560, 280, fill=p.rad([(0, '#ffffff', 0.8), (0.5, '#ffffff', 0.3), (1, '#ffffff', 0)])))
    p.add(path('M0 280 C300 200 780 360 1080 280', fill='none', stroke='#ffffff', stroke_width=14, opacity=0.6))
    save('PellixSetWave', p)
    # Cast-off light: rays that start away from the middle and a ring of glow, so that
    # the gadget it surrounds stays in sight.
    p = Pic(220, 360)
    for a in range(0, 360, 30):
        c, s_ = math.cos(math.radians(a)), math.sin(math.radians(a))
        p.add(line(110 + 60 * c, 180 + 60 * s_, 110 + 106 * c, 180 + 170 * s_, stroke='#fff3b0', stroke_width=7, opacity=0.6,
                   stroke_linecap='round'))
    p.add(ellipse(110, 180, 100, 170, fill=p.rad([(0, '#ffe27a', 0), (0.45, '#ffe27a', 0.05), (0.75, '#ffd24a', 0.5), (1, '#ffb000', 0)])))
    save('CastOffLight', p)
    # The kick's energy: a rising flame.
    p = Pic(300, 500)
    p.add(path('M150 10 C230 120 290 220 250 340 C230 420 190 480 150 490 C110 480 70 420 50 340 C10 220 70 120 150 10 Z',
               fill=p.lin([(0, '#ffef9a', 0.9), (0.4, '#ff5a2a', 0.8), (1, '#b3000c', 0.2)]), filter=p.blur(6)))
    p.add(path('M150 90 C200 170 220 250 196 330 C180 380 166 420 150 430 C134 420 120 380 104 330 C80 250 100 170 150 90 Z',
               fill='#fff6d0', opacity=0.7))
    save('PelgrinKickLight', p)
    # A white flash when a gadget docks.
    p = Pic(200, 160)
    p.add(poly(star_points(100, 80, 96, 26, 8), fill='#ffffff', opacity=0.9))
    p.add(circle(100, 80, 40, fill=p.rad([(0, '#ffffff'), (1, '#ffffff', 0)])))
    save('WhiteBomb', p)
    # A ring of charge: a thin glowing ellipse, sized by its object.
    p = Pic(340, 100)
    p.add(ellipse(170, 50, 160, 40, fill='none', stroke='#fff1a6', stroke_width=10, opacity=0.9))
    p.add(ellipse(170, 50, 160, 40, fill='none', stroke='#ffcc33', stroke_width=22, opacity=0.35))
    save('ChargeWave', p)


# ---- the hub's panels and buttons -------------------------------------------------

def monster(p, cx, base_y, hue, s=1.0, kind=0):
    """An original goofy monster: a lumpy body, teeth, stalk eyes."""
    b = dark(hue, 0.2)
    if kind == 0:  # a worm rising from the ground
        p.add(path(f'M{cx - 60 * s} {base_y} C{cx - 70 * s} {base_y - 90 * s} {cx - 40 * s} {base_y - 170 * s} {cx} {base_y - 170 * s} '
                   f'C{cx + 40 * s} {base_y - 170 * s} {cx + 70 * s} {base_y - 90 * s} {cx + 60 * s} {base_y} Z',
                   fill=p.lin([(0, light(hue, 0.25)), (1, b)]), stroke=INK, stroke_width=5))
        for i in range(3):
            y = base_y - (40 + i * 40) * s
            p.add(path(f'M{cx - 52 * s} {y} Q{cx} {y + 14 * s} {cx + 52 * s} {y}', fill='none', stroke=dark(hue, 0.5), stroke_width=4))
    elif kind == 1:  # a round blob with horns
        p.add(path(f'M{cx - 70 * s} {base_y} C{cx - 80 * s} {base_y - 120 * s} {cx + 80 * s} {base_y - 120 * s} {cx + 70 * s} {base_y} Z',
                   fill=p.lin([(0, light(hue, 0.25)), (1, b)]), stroke=INK, stroke_width=5))
        for sx in (-1, 1):
            p.add(path(f'M{cx + sx * 40 * s} {base_y - 80 * s} L{cx + sx * 62 * s} {base_y - 132 * s} L{cx + sx * 20 * s} {base_y - 92 * s} Z',
                       fill='#e9e4d0', stroke=INK, stroke_width=4))
    else:  # a tall one with arms
        p.add(rect(cx - 46 * s, base_y - 160 * s, 92 * s, 160 * s, 40 * s, fill=p.lin([(0, light(hue, 0.25)), (1, b)]), stroke=INK, stroke_width=5))
        for sx in (-1, 1):
            p.add(path(f'M{cx + sx * 44 * s} {base_y - 90 * s} Q{cx + sx * 84 * s} {base_y - 100 * s} {cx + sx * 80 * s} {base_y - 50 * s}',
                       fill='none', stroke=INK, stroke_width=14 * s, stroke_linecap='round'))
            p.add(path(f'M{cx + sx * 44 * s} {base_y - 90 * s} Q{cx + sx * 84 * s} {base_y - 100 * s} {cx + sx * 80 * s} {base_y - 50 * s}',
                       fill='none', stroke=hue, stroke_width=8 * s, stroke_linecap='round'))
    top = base_y - (150 if kind == 0 else 70 if kind == 1 else 130) * s
    for ex in (-18, 18):
        p.add(circle(cx + ex * s, top, 14 * s, fill='#ffffff', stroke=INK, stroke_width=3))
        p.add(circle(cx + ex * s + 3 * s, top + 2 * s, 6 * s, fill=INK))
    mouth_y = top + 34 * s
    p.add(path(f'M{cx - 26 * s} {mouth_y} Q{cx} {mouth_y + 24 * s} {cx + 26 * s} {mouth_y} Z', fill='#3a0a12', stroke=INK, stroke_width=3))
    for tx in (-14, 0, 14):
        p.add(poly([(cx + (tx - 5) * s, mouth_y + 1), (cx + (tx + 5) * s, mouth_y + 1), (cx + tx * s, mouth_y + 10 * s)], fill='#ffffff'))


def hub():
    key('PunchButton', 480, 130, '#d8462e', icon_fist)
    key('ClockUpSprite', 480, 130, '#2f7fe0', icon_clock)
    key('ClockOverSprite', 480, 130, '#d8503c', lambda cx, cy, s, c: icon_clock(cx, cy, s, c, slash=True))
    corner_key('MenuButton', '#2f4fa8', icon_home)
    corner_key('LoadSceneButton', '#1f6b5c', icon_reload)
    key('SummonButton', 230, 120, '#3b3f8f', icon_waves)
    # The loop header: an amber banner with hazard ends, for the standby loops.
    p = Pic(460, 90)
    plate(p, 2, 2, 456, 86, '#e07d0c', r=20)
    for x0 in (14, 386):
        for i in range(4):
            p.add(poly([(x0 + i * 16, 78), (x0 + i * 16 + 10, 78), (x0 + i * 16 + 24, 12), (x0 + i * 16 + 14, 12)], fill=INK, opacity=0.55))
    save('LoopHeader', p)
    # The kill count: a dark counter with a monster badge at the left.
    p = Pic(500, 120)
    p.add(rect(2, 2, 496, 116, 26, fill=p.lin([(0, '#262833'), (1, '#101117')]), stroke='#5a6072', stroke_width=4))
    p.add(rect(12, 12, 476, 96, 20, fill='none', stroke='#ffffff', stroke_width=2, opacity=0.08))
    sub = Pic(1, 1)
    monster(p, 62, 100, '#7ad14a', 0.42, 1)
    save('KillCountPanel', p)
    # The monsters' strip of ground, where the explosions land; the three monsters stand on
    # it, each a picture of its own (Worm1 to Worm3, 220 x 230 at x 70, 390, 710), so that
    # each can take a hit or be blown away and come back.
    p = Pic(1000, 250)
    p.add(rect(0, 0, 1000, 250, 24, fill=p.lin([(0, '#1b1330'), (0.7, '#2a1d3c'), (1, '#3a2a22')])))
    p.add(path('M0 210 C150 196 300 222 500 206 C700 192 850 220 1000 204 L1000 250 L0 250 Z', fill='#4a3426'))
    for x in (60, 300, 640, 900):
        p.add(poly(star_points(x, 40 + (x % 50), 5, 2, 4), fill='#ffffff', opacity=0.5))
    p.add(rect(2, 2, 996, 246, 24, fill='none', stroke='#5a4a6a', stroke_width=4))
    save('WormPanel', p)
    for i, (hue, size) in enumerate((('#7ad14a', 1.0), ('#c44ad1', 1.05), ('#e0a321', 0.95))):
        p = Pic(220, 230)
        monster(p, 110, 212, hue, size, i)
        save(f'Worm{i + 1}', p)
    # The background: deep blue with a soft light where the gadget is.
    p = Pic(1080, 1920)
    p.add(rect(0, 0, 1080, 1920, 0, fill=p.lin([(0, '#0b0e19'), (0.5, '#10162a'), (1, '#07080e')])))
    p.add(ellipse(540, 860, 620, 520, fill=p.rad([(0, '#2a3f7a', 0.55), (1, '#2a3f7a', 0)])))
    for i in range(0, 1080, 120):
        p.add(line(i, 1180, 540 + (i - 540) * 2.2, 1920, stroke='#3b4f8f', stroke_width=2, opacity=0.18))
    for j, y in enumerate((1240, 1330, 1450, 1610, 1820)):
        p.add(line(0, y, 1080, y, stroke='#3b4f8f', stroke_width=2, opacity=0.12 + j * 0.02))
    save('Background', p)
    character_tray('CharacterPanel', 260, [(12 + i * 267, 30, 250, 200) for i in range(4)])
    # The Torvane scene's seven characters in two rows.
    character_tray('CharacterPanel_452', 452, [(12 + (i % 4) * 267, 16 + (i // 4) * 216, 250, 200) for i in range(7)])


def corner_key(name, base, icon):
    """Menu and Reload: a round key that fills its whole touch target, its mark on top and
    the label (the page's) across the middle."""
    w, h = 130, 125
    p = Pic(w, h)
    plate(p, 3, 3, w - 6, h - 6, base, r=36)
    p.add(group(icon(w / 2, 26, 30, '#ffffff'), opacity=0.95))
    p.add(rect(w / 2 - 22, h - 24, 44, 6, 3, fill='#ffffff', opacity=0.35))
    save(name, p)


def character_tray(name, h, slots):
    """The tray the character cards sit in: a moulded lip on top and a recess per card."""
    p = Pic(1080, h)
    p.add(rect(0, 0, 1080, h, 0, fill=p.lin([(0, '#232838'), (0.15, '#191c27'), (1, '#0b0c12')])))
    p.add(rect(0, 0, 1080, 10, 0, fill=p.lin([(0, '#7d88b0'), (1, '#3a4160')])))
    p.add(line(0, 11, 1080, 11, stroke=INK, stroke_width=2, opacity=0.8))
    for x, y, w, sh in slots:
        p.add(rect(x - 6, y - 4, w + 12, sh + 12, 34, fill='#05060a', opacity=0.55))
        p.add(rect(x - 6, y + sh + 4, w + 12, 4, 2, fill='#ffffff', opacity=0.06))
    save(name, p)


# Each card is the character's portrait, its hero's helmet large on a burst of its own
# colour, filling the card from edge to edge, so that what one sees is what one touches;
# the name goes at its foot (the page puts a squarish picture's word there, on a plate).
CARDS = {
    'CharacterTorvane': ('#d91a1f', 'Torvane'),
    'CharacterDarkTorvane': ('#2a2a30', 'DarkTorvane'),
    'CharacterNettrak': ('#8c33bf', 'Nettrak'),
    'CharacterTheVespral': ('#ffcc1a', 'Vespral'),
    'CharacterBrontal': ('#ff2e00', 'Brontal'),
    'CharacterLumeth': ('#00ffb3', 'Lumeth'),
    'CharacterDunmere': ('#00ff30', 'Dunmere'),
}


def character_cards():
    for name, (c, hero) in CARDS.items():
        P = HEROES[hero]
        w, h = 250, 200
        p = Pic(w, h)
        rim = P['trim'] if hero == 'DarkTorvane' else dark(c, 0.5)
        p.add(rect(2, 2, w - 4, h - 4, 28, fill=rim, stroke=INK, stroke_width=4))
        p.add(rect(9, 9, w - 18, h - 18, 22, fill=p.rad([(0, light(c, 0.45)), (0.55, c), (1, dark(c, 0.45))], 0.5, 0.4, 0.7)))
        for k in range(12):  # the burst behind the helmet
            a = math.radians(k * 30 + 15)
            p.add(path(f'M125 96 L{125 + 190 * math.cos(a - 0.12):.1f} {96 + 190 * math.sin(a - 0.12):.1f} '
                       f'L{125 + 190 * math.cos(a + 0.12):.1f} {96 + 190 * math.sin(a + 0.12):.1f} Z', fill='#ffffff', opacity=0.14))
        form = Pic(600, 800)
        rider(form, P)
        # The helmet and shoulders, the head's middle at (125, 96): 0.45 of the figure's size.
        p.add(f'<g clip-path="url(#{p.clip_rect(9, 9, w - 18, h - 18, 22)})">{form.nested(-10, -9.75, 270, 360)}</g>')
        p.add(rect(9, 9, w - 18, 30, 15, fill='#ffffff', opacity=0.12))
        save(f'{name}_{w}', p)


# ---- the Nettrak gadget and its sword ---------------------------------------------

def nettrak():
    P = NETTRAK
    p = Pic(400, 300)
    shell = p.lin([(0, light(P['main'], 0.3)), (0.5, P['main']), (1, P['deep'])])
    # Tail root: from the rear, over the right side, up to where the tail piece sits.
    p.add(path('M200 292 C300 296 360 250 360 180 C360 120 344 70 320 30', fill='none', stroke=INK, stroke_width=44, stroke_linecap='round'))
    p.add(path('M200 292 C300 296 360 250 360 180 C360 120 344 70 320 30', fill='none', stroke=P['main'], stroke_width=34, stroke_linecap='round'))
    for t in (0.25, 0.45, 0.65, 0.85):
        x = 200 + (360 - 200) * min(1, t * 1.6) if t < 0.6 else 360 - (t - 0.6) * 140
        y = 292 - t * 262
        p.add(circle(x, y, 6, fill=P['deep']))
    # Pincers at the front corners.
    for sx in (1, -1):
        t = '' if sx == 1 else 'translate(400 0) scale(-1 1)'
        p.add(group([
            path('M130 70 C100 40 70 30 44 34 C20 38 10 60 26 74 C36 82 52 76 60 66 C70 78 96 86 128 96 Z', fill=shell, stroke=INK, stroke_width=5),
            path('M44 34 C34 18 20 14 8 20 C18 26 24 34 26 44', fill=P['deep'], stroke=INK, stroke_width=4),
        ], transform=t))
    # The carapace: head plate, body segments.
    p.add(path('M200 40 C276 40 318 84 318 150 C318 220 272 270 200 276 C128 270 82 220 82 150 C82 84 124 40 200 40 Z',
               fill=shell, stroke=INK, stroke_width=6))
    for y, wd in ((140, 110), (180, 104), (216, 88), (248, 60)):
        p.add(path(f'M{200 - wd} {y} Q200 {y + 16} {200 + wd} {y}', fill='none', stroke=P['deep'], stroke_width=5))
    p.add(path('M120 100 Q200 70 280 100 L270 124 Q200 104 130 124 Z', fill=P['trim'], stroke=INK, stroke_width=4))
    p.add(path('M120 80 C140 60 170 52 200 52', fill='none', stroke='#ffffff', stroke_width=6, opacity=0.35, stroke_linecap='round'))
    save('NettrakPellix', p)
    # The overlay that takes the gadget's touches: a faint rim, so the label reads.
    p = Pic(320, 240)
    p.add(ellipse(160, 120, 150, 108, fill='#000000', opacity=0.18))
    p.add(ellipse(160, 120, 150, 108, fill='none', stroke=P['glow'], stroke_width=4, stroke_dasharray='14 10', opacity=0.8))
    save('NettrakPellixButton', p)
    p = Pic(110, 36)
    p.add(path('M4 18 L50 10 L106 30', fill='none', stroke=INK, stroke_width=14, stroke_linecap='round', stroke_linejoin='round'))
    p.add(path('M4 18 L50 10 L106 30', fill='none', stroke=P['main'], stroke_width=8, stroke_linecap='round', stroke_linejoin='round'))
    p.add(circle(50, 10, 6, fill=P['trim'], stroke=INK, stroke_width=2))
    save('NettrakLeg', p)
    # The tail's end: segments curling to a stinger.
    p = Pic(160, 160)
    p.add(path('M40 150 C20 110 24 60 60 36 C90 16 130 24 140 52', fill='none', stroke=INK, stroke_width=40, stroke_linecap='round'))
    p.add(path('M40 150 C20 110 24 60 60 36 C90 16 130 24 140 52', fill='none', stroke=P['main'], stroke_width=30, stroke_linecap='round'))
    for x, y in ((34, 112), (40, 74), (64, 42), (100, 28)):
        p.add(circle(x, y, 7, fill=P['deep']))
    p.add(path('M132 44 L158 80 L124 70 Z', fill=P['trim'], stroke=INK, stroke_width=4))
    save('NettrakTail', p)
    p = Pic(160, 160)
    p.add(circle(80, 80, 74, fill='#000000', opacity=0.15))
    p.add(circle(80, 80, 74, fill='none', stroke=P['glow'], stroke_width=4, stroke_dasharray='12 9', opacity=0.8))
    save('NettrakPellixTailButton', p)
    # The sword: a long blade to the left, the slot for the gadget, the hilt to the right.
    p = Pic(900, 180)
    p.add(path('M660 52 L120 52 L10 90 L120 128 L660 128 Z', fill=p.lin([(0, '#eef2f8'), (0.45, '#aeb6c4'), (0.55, '#8a93a3'), (1, '#d5dbe6')]),
               stroke=INK, stroke_width=5))
    p.add(path('M640 90 L120 90 L30 90', fill='none', stroke=P['main'], stroke_width=6, opacity=0.85))
    p.add(rect(260, 36, 340, 108, 26, fill=p.lin([(0, P['deep']), (1, dark(P['deep'], 0.4))]), stroke=INK, stroke_width=5))
    p.add(rect(276, 50, 308, 80, 18, fill='#0c0a10', stroke=P['glow'], stroke_width=3, opacity=0.9))
    p.add(rect(640, 14, 26, 152, 10, fill=p.lin([(0, P['trim']), (1, '#5c6270')]), stroke=INK, stroke_width=4))
    p.add(rect(660, 60, 236, 60, 16, fill=p.lin([(0, '#3a3340'), (1, '#15121a')]), stroke=INK, stroke_width=4))
    save('NettrakFendra', p)
    for name, c in (('NettrakFendraHandle', P['main']), ('NettrakFendraHandleDummy', '#4a4452')):
        p = Pic(240, 100)
        p.add(rect(4, 14, 232, 72, 22, fill=p.lin([(0, light(c, 0.3)), (0.5, c), (1, dark(c, 0.45))]), stroke=INK, stroke_width=5))
        for x in (60, 100, 140, 180):
            p.add(line(x, 22, x, 78, stroke=dark(c, 0.5), stroke_width=5, opacity=0.7))
        p.add(rect(12, 22, 216, 18, 9, fill='#ffffff', opacity=0.18))
        save(name, p)
    for name, (w, h, c) in (('BladeLighting', (640, 100, '#c794ff')), ('BladeLightingBack', (640, 140, '#8a3dff'))):
        p = Pic(w, h)
        p.add(ellipse(w / 2, h / 2, w / 2, h / 2.4, fill=p.rad([(0, '#ffffff', 0.9), (0.35, c, 0.7), (1, c, 0)])))
        for i in range(5):
            x0 = 40 + i * 120
            p.add(path(f'M{x0} {h * 0.3} L{x0 + 40} {h * 0.6} L{x0 + 70} {h * 0.35} L{x0 + 110} {h * 0.65}', fill='none', stroke='#ffffff',
                       stroke_width=4, opacity=0.8, stroke_linejoin='round'))
        save(name, p)
    p = Pic(1000, 260)
    p.add(ellipse(500, 130, 500, 130, fill=p.rad([(0, '#c27dff', 0.55), (1, '#6a1fb0', 0)])))
    save('CastOffLightingHeader', p)
    p = Pic(160, 620)
    p.add(ellipse(80, 310, 78, 306, fill=p.rad([(0, '#f3e6ff', 0.8), (0.4, '#b478ff', 0.45), (1, '#6a1fb0', 0)])))
    save('Lightning', p)
    p = Pic(80, 80)
    p.add(poly(star_points(40, 40, 38, 9, 6), fill='#fff0ff'))
    p.add(circle(40, 40, 14, fill='#ffffff'))
    save('FirstLightingPoint', p)
    # The slash banner.
    p = Pic(800, 150)
    plate(p, 2, 2, 796, 146, '#6b1f99', r=30)
    p.add(path('M40 120 C260 60 520 40 770 24 L760 44 C520 66 280 92 60 132 Z', fill='#ffffff', opacity=0.35))
    save('PelgrinSlashUI', p)
    # The whole gadget on its sword, for the scenes where it only stands in.
    p = Pic(600, 420)
    p.add(SAVED['NettrakFendra'].nested(0, 300, 600, 120))
    for x, y, flip in ((110, 120, True), (110, 200, True), (420, 120, False), (420, 200, False)):
        p.add(SAVED['NettrakLeg'].nested(x, y, 74, 24, transform=f'translate({2 * x + 74} 0) scale(-1 1)' if flip else None))
    p.add(SAVED['NettrakPellix'].nested(170, 90, 267, 200))
    p.add(SAVED['NettrakTail'].nested(355, 10, 107, 107))
    save('NettrakOnSword', p)
    # Dust kicked up by the walking legs.
    p = Pic(600, 90)
    for i, (x, r) in enumerate(((60, 34), (150, 44), (260, 38), (360, 46), (470, 36), (550, 30))):
        p.add(circle(x, 56 - (i % 2) * 8, r, fill=p.rad([(0, '#b8a48a', 0.7), (1, '#8a7a66', 0)])))
    save('WalkingEffect', p)


# ---- the Vespral gadget, its strap and the Torvanic variant ------------------------

def bee(p, cx, cy, s, P, eyes=True):
    """The bee gadget seen from above, centred at (cx, cy), s = half its height."""
    u = s / 100
    p.add(ellipse(cx, cy + 20 * u, 78 * u, 92 * u, fill=p.lin([(0, light(P['main'], 0.35)), (0.5, P['main']), (1, P['deep'])], 0, 0, 1, 1),
                  stroke=INK, stroke_width=6 * u))
    for y in (0, 40, 78):
        p.add(path(f'M{cx - 74 * u} {cy + y * u} Q{cx} {cy + (y + 24) * u} {cx + 74 * u} {cy + y * u} L{cx + 70 * u} {cy + (y + 18) * u} '
                   f'Q{cx} {cy + (y + 42) * u} {cx - 70 * u} {cy + (y + 18) * u} Z', fill=P['stripe'], opacity=0.95))
    p.add(ellipse(cx, cy - 62 * u, 58 * u, 40 * u, fill=p.lin([(0, light(P['main'], 0.2)), (1, P['deep'])]), stroke=INK, stroke_width=6 * u))
    if eyes:
        for ex in (-30, 30):
            p.add(ellipse(cx + ex * u, cy - 66 * u, 20 * u, 24 * u, fill=p.rad([(0, light(P['eye'], 0.6)), (1, dark(P['eye'], 0.4))], 0.4, 0.35),
                          stroke=INK, stroke_width=4 * u))
            p.add(ellipse(cx + (ex - 6) * u, cy - 74 * u, 6 * u, 8 * u, fill='#ffffff', opacity=0.7))
    p.add(path(f'M{cx - 12 * u} {cy - 98 * u} Q{cx - 30 * u} {cy - 124 * u} {cx - 44 * u} {cy - 120 * u} M{cx + 12 * u} {cy - 98 * u} '
               f'Q{cx + 30 * u} {cy - 124 * u} {cx + 44 * u} {cy - 120 * u}', fill='none', stroke=INK, stroke_width=6 * u, stroke_linecap='round'))
    p.add(poly([(cx - 10 * u, cy + 108 * u), (cx + 10 * u, cy + 108 * u), (cx, cy + 130 * u)], fill=P['trim'], stroke=INK, stroke_width=3 * u))
    p.add(path(f'M{cx - 50 * u} {cy - 10 * u} C{cx - 56 * u} {cy + 30 * u} {cx - 50 * u} {cy + 60 * u} {cx - 36 * u} {cy + 90 * u}',
               fill='none', stroke='#ffffff', stroke_width=7 * u, opacity=0.25, stroke_linecap='round'))


def vespral():
    for name, P in (('VespralPellix', VESPRAL),):
        p = Pic(300, 300)
        bee(p, 150, 150, 112, P)
        save(name, p)
    p = Pic(300, 300)
    P = TORVANIC
    p.add(path('M150 30 C230 30 270 90 270 160 C270 236 220 286 150 290 C80 286 30 236 30 160 C30 90 70 30 150 30 Z',
               fill=p.lin([(0, light(P['main'], 0.3)), (0.5, P['main']), (1, P['deep'])], 0, 0, 1, 1), stroke=INK, stroke_width=6))
    for sx in (1, -1):
        t = '' if sx == 1 else 'translate(300 0) scale(-1 1)'
        p.add(group([path('M150 110 C120 110 70 130 56 190 C50 220 70 250 100 250 C130 250 150 220 150 190 Z',
                           fill=p.lin([(0, P['stripe']), (1, dark(P['stripe'], 0.5))]), stroke=INK, stroke_width=5),
                      path('M140 130 C118 136 90 156 80 190', fill='none', stroke=P['trim'], stroke_width=4, opacity=0.8)], transform=t))
    p.add(line(150, 110, 150, 270, stroke=P['trim'], stroke_width=6))
    save('TorvanicPellix', p)
    # Heads of the Torvanic gadget: a helmet per rival, and a plain one.
    for name, c in (('TorvanicHead', '#6b6f7c'), ('BrontalHeadSprite', '#ff3d10'), ('LumethHeadSprite', '#16f2b8'),
                    ('DunmereHeadSprite', '#1ff24d')):
        p = Pic(100, 100)
        p.add(path('M50 6 C82 6 96 30 96 54 C96 80 76 96 50 96 C24 96 4 80 4 54 C4 30 18 6 50 6 Z',
                   fill=p.lin([(0, light(c, 0.35)), (1, dark(c, 0.5))]), stroke=INK, stroke_width=5))
        p.add(path('M20 50 C30 38 40 36 50 44 C60 36 70 38 80 50 C72 62 60 66 50 58 C40 66 28 62 20 50 Z', fill='#0c0d12', stroke=INK, stroke_width=2))
        p.add(circle(34, 50, 6, fill=light(c, 0.6)))
        p.add(circle(66, 50, 6, fill=light(c, 0.6)))
        p.add(path('M50 10 L56 30 L50 26 L44 30 Z', fill=light(c, 0.5), stroke=INK, stroke_width=2))
        save(name, p)
    # The strap and its holder, in the two looks.
    for suffix, band, trim in (('Vespral', '#17171c', '#ffc81a'), ('Torvanic', '#151926', '#5d7cff')):
        p = Pic(800, 150)
        p.add(rect(4, 36, 792, 78, 36, fill=p.lin([(0, light(band, 0.15)), (1, dark(band, 0.4))]), stroke=INK, stroke_width=4))
        p.add(rect(14, 46, 772, 58, 28, fill='none', stroke=trim, stroke_width=3, opacity=0.7))
        for x in range(60, 280, 40):
            p.add(rect(x, 66, 22, 18, 6, fill='#000000', opacity=0.6))
        for x in range(540, 760, 40):
            p.add(rect(x, 66, 22, 18, 6, fill='#000000', opacity=0.6))
        save(f'{suffix}Strip', p)
        p = Pic(200, 150)
        p.add(rect(6, 6, 188, 138, 30, fill=p.lin([(0, light(trim, 0.3)), (0.5, trim), (1, dark(trim, 0.5))]), stroke=INK, stroke_width=5))
        p.add(rect(30, 26, 140, 98, 22, fill=p.lin([(0, '#26272e'), (1, '#08080a')]), stroke=dark(trim, 0.4), stroke_width=4))
        p.add(path('M40 40 Q100 30 160 40', fill='none', stroke='#ffffff', stroke_width=4, opacity=0.25))
        save(f'{suffix}Holder', p)
    p = Pic(220, 40)
    p.add(rect(4, 6, 212, 28, 14, fill='#111114', opacity=0.85))
    save('VespralBodyStripe', p)
    for name, c in (('VespralPellixFlying', '#ffe27a'), ('TorvanicFlyingLED', '#6a8cff')):
        p = Pic(300, 300)
        p.add(circle(150, 150, 140, fill='none', stroke=c, stroke_width=10, opacity=0.6, stroke_dasharray='30 16'))
        p.add(circle(150, 150, 146, fill=p.rad([(0.6, c, 0), (0.9, c, 0.35), (1, c, 0)])))
        save(name, p)
    # Flying wings, a left and a mirrored right one: their roots at the inner foot.
    for name, flip in (('VespralFlyWing', False), ('VespralFlyWingR', True)):
        p = Pic(140, 120)
        body = [path('M130 100 C110 40 60 4 14 10 C4 40 40 90 130 100 Z', fill=p.lin([(0, '#ffffff', 0.7), (1, '#bfe9ff', 0.35)], 0, 0, 1, 1),
                     stroke='#8fb8d0', stroke_width=3)]
        for i in range(3):
            body.append(path(f'M128 98 Q{70 - i * 10} {60 - i * 14} {20 + i * 10} {14 + i * 8}', fill='none', stroke='#8fb8d0',
                             stroke_width=2, opacity=0.7))
        p.add(group(body, transform='translate(140 0) scale(-1 1)' if flip else None))
        save(name, p)
    p = Pic(80, 60)
    p.add(rect(6, 8, 68, 44, 14, fill=p.lin([(0, '#ffd54a'), (1, '#9a6a00')]), stroke=INK, stroke_width=4))
    p.add(circle(40, 30, 10, fill='#2a2a30', stroke=INK, stroke_width=3))
    save('VespralJoint', p)
    # The wrist wing: the gadget's folded wings, clear enough to show its body, with a
    # dark middle for the label.
    p = Pic(300, 120)
    for sx in (1, -1):
        t = None if sx == 1 else 'translate(300 0) scale(-1 1)'
        p.add(group([path('M150 60 C120 14 50 4 10 30 C0 60 40 100 150 74 Z', fill=p.lin([(0, '#fff3b8', 0.75), (1, '#f3c21b', 0.45)], 0, 0, 1, 1),
                          stroke='#9a7000', stroke_width=4),
                     path('M148 62 Q90 30 24 30 M148 66 Q90 56 30 66', fill='none', stroke='#9a7000', stroke_width=2, opacity=0.7)], transform=t))
    p.add(rect(92, 38, 116, 46, 23, fill='#15151a', opacity=0.7))
    save('VespralWing', p)
    p = Pic(60, 300)
    p.add(rect(24, 0, 12, 300, 6, fill=p.lin([(0, '#fff6c0'), (1, '#ffc400')], 0, 0, 1, 0)))
    p.add(rect(4, 0, 52, 300, 26, fill=p.lin([(0, '#ffe27a', 0), (0.5, '#ffe27a', 0.45), (1, '#ffe27a', 0)], 0, 0, 1, 0)))
    p.add(poly([(30, 300), (18, 266), (42, 266)], fill='#ffffff'))
    save('VespralString', p)
    p = Pic(240, 500)
    p.add(ellipse(120, 250, 118, 246, fill=p.rad([(0, '#ffffff', 0.75), (0.4, '#fff1a0', 0.45), (1, '#ffd000', 0)])))
    save('VespralLightning', p)
    led('LED_Off', '#5a5a60', off=True)
    led('LEDOn', '#ffc21a')
    led('TorvanicLEDOn', '#4d7bff')
    key('CastOffButton', 320, 140, '#c58a0a', icon_star)
    key('PelgrinStringButton', 320, 140, '#d2a80c', icon_string)
    # The rivals' maximum power: a diamond key in Dunmere's green.
    p = Pic(500, 140)
    p.add(poly([(250, 4), (496, 70), (250, 136), (4, 70)], fill='#0c3a18', stroke=INK, stroke_width=5))
    p.add(poly([(250, 16), (470, 70), (250, 124), (30, 70)], fill=p.lin([(0, '#6bff8e'), (0.5, '#1fd44a'), (1, '#0a6a22')])))
    p.add(poly([(250, 24), (420, 62), (80, 62)], fill='#ffffff', opacity=0.18))
    save('MaximumPelgrinPowerButton', p)
    # A rose for the Dunmere character.
    p = Pic(160, 160)
    p.add(path('M80 150 C78 120 76 100 80 84', fill='none', stroke='#1f7a2c', stroke_width=8, stroke_linecap='round'))
    p.add(path('M78 120 C60 112 46 116 40 128 C56 132 70 128 78 120 Z', fill='#2aa03c', stroke=INK, stroke_width=3))
    for i, (r, c) in enumerate(((54, '#9e0a2c'), (40, '#d2163e'), (26, '#f04a66'), (12, '#ff8aa0'))):
        p.add(path(f'M80 {80 - r} C{80 + r * 1.2} {80 - r} {80 + r} {80 + r * 0.6} 80 {80 + r * 0.6} C{80 - r} {80 + r * 0.6} {80 - r * 1.2} {80 - r} 80 {80 - r} Z',
                   fill=c, stroke=INK, stroke_width=3, transform=f'rotate({i * 40} 80 80)'))
    save('RoseAnim', p)


# ---- the combining gadget ---------------------------------------------------------

def combining():
    steel, gold = '#b9c1cd', '#ffc21a'
    p = Pic(1080, 1010)
    p.add(rect(4, 4, 1072, 1002, 40, fill=p.lin([(0, '#141828'), (1, '#07080e')]), stroke='#3c4766', stroke_width=6))
    p.add(rect(24, 24, 1032, 962, 30, fill='none', stroke=gold, stroke_width=2, opacity=0.25))
    save('PerfectPellixPanel', p)
    # The body of the gun-sword: a long frame, a core, three docks and four power lamps.
    p = Pic(800, 460)
    p.add(path('M300 150 L760 120 Q796 118 796 160 L796 300 Q796 340 760 340 L560 340 L540 300 L300 310 Z',
               fill=p.lin([(0, light(steel, 0.35)), (0.5, steel), (1, '#5d6572')]), stroke=INK, stroke_width=6))
    p.add(rect(330, 176, 440, 110, 20, fill=p.lin([(0, '#23262f'), (1, '#0b0c10')]), stroke=gold, stroke_width=4))
    for x, y in ((40, 20), (240, 170), (600, 170)):  # the docks of the three summoned gadgets
        p.add(rect(x + 6, y + 6, 148, 108, 24, fill='#0b0c10', stroke=gold, stroke_width=3, stroke_dasharray='12 8', opacity=0.85))
    for i, c in enumerate(('#ff3b30', '#ffc81a', '#2d9bff', '#b14cff')):  # the four powers
        p.add(circle(430 + i * 60, 232, 16, fill=c, stroke=INK, stroke_width=3))
        p.add(circle(426 + i * 60, 226, 5, fill='#ffffff', opacity=0.7))
    p.add(path('M310 160 L750 132', fill='none', stroke='#ffffff', stroke_width=6, opacity=0.35, stroke_linecap='round'))
    save('PerfectPellixBody', p)
    p = Pic(120, 160)
    p.add(path('M20 6 L100 6 L112 150 Q112 156 104 156 L34 156 Q26 156 26 148 Z', fill=p.lin([(0, '#4a4f5c'), (1, '#1a1c22')], 0, 0, 1, 0),
               stroke=INK, stroke_width=5))
    for y in (40, 70, 100, 130):
        p.add(line(34, y, 100, y + 2, stroke='#0b0c10', stroke_width=5, opacity=0.7))
    p.add(path('M20 40 Q0 60 10 84 L22 80 Q16 62 30 50 Z', fill=gold, stroke=INK, stroke_width=3))
    save('HyperPellixHandle', p)
    p = Pic(220, 120)
    p.add(path('M6 60 C40 10 140 0 214 20 C180 50 150 90 110 110 C70 120 30 100 6 60 Z',
               fill=p.lin([(0, '#ffe58a'), (0.5, gold), (1, '#8a6200')], 0, 0, 1, 1), stroke=INK, stroke_width=5))
    p.add(path('M30 58 C70 30 140 20 196 26', fill='none', stroke='#ffffff', stroke_width=4, opacity=0.4))
    save('HyperPellixWing', p)
    p = Pic(300, 160)
    p.add(path('M296 50 L60 40 L4 80 L60 120 L296 110 Z', fill=p.lin([(0, '#f3f7ff'), (0.5, '#9fb1cc'), (1, '#dfe8f6')]), stroke=INK, stroke_width=5))
    p.add(path('M290 80 L40 80', stroke='#2d9bff', stroke_width=5, opacity=0.8))
    save('PerfectPellixBlade', p)
    # The three gadgets it calls.
    p = Pic(160, 120)
    bee(p, 80, 66, 44, VESPRAL)
    save('VespralGadget', p)
    p = Pic(70, 50)
    p.add(ellipse(35, 25, 32, 20, fill=p.lin([(0, '#ffffff', 0.75), (1, '#bfe9ff', 0.35)]), stroke='#8fb8d0', stroke_width=2))
    save('VespralGadgetWing', p)
    p = Pic(160, 120)
    P = MARROX
    for sx in (1, -1):
        t = '' if sx == 1 else 'translate(160 0) scale(-1 1)'
        p.add(group([ellipse(118, 42, 40, 13, fill=light(P['glow'], 0.3), opacity=0.7, stroke=P['deep'], stroke_width=2),
                     ellipse(114, 70, 36, 11, fill=light(P['glow'], 0.3), opacity=0.7, stroke=P['deep'], stroke_width=2)], transform=t))
    p.add(rect(70, 34, 20, 82, 10, fill=p.lin([(0, P['glow']), (1, P['deep'])], 0, 0, 1, 0), stroke=INK, stroke_width=3))
    p.add(ellipse(80, 30, 22, 18, fill=P['main'], stroke=INK, stroke_width=3))
    p.add(ellipse(72, 26, 8, 9, fill='#c8f0ff'))
    p.add(ellipse(88, 26, 8, 9, fill='#c8f0ff'))
    save('MarroxGadget', p)
    p = Pic(160, 120)
    P = NETTRAK
    p.add(ellipse(80, 66, 54, 42, fill=p.lin([(0, light(P['main'], 0.3)), (1, P['deep'])]), stroke=INK, stroke_width=4))
    for sx in (1, -1):
        p.add(path(f'M{80 + sx * 40} 44 L{80 + sx * 66} 16 L{80 + sx * 56} 8', fill='none', stroke=INK, stroke_width=10, stroke_linecap='round'))
        p.add(path(f'M{80 + sx * 40} 44 L{80 + sx * 66} 16 L{80 + sx * 56} 8', fill='none', stroke=P['main'], stroke_width=6, stroke_linecap='round'))
    for y in (60, 78, 94):
        p.add(path(f'M40 {y} Q80 {y + 10} 120 {y}', fill='none', stroke=P['deep'], stroke_width=3))
    p.add(circle(70, 46, 5, fill=P['eye']))
    p.add(circle(90, 46, 5, fill=P['eye']))
    save('NettrakGadget', p)
    p = Pic(20, 40)
    p.add(path('M10 2 L10 22 L16 38', fill='none', stroke=INK, stroke_width=8, stroke_linecap='round'))
    p.add(path('M10 2 L10 22 L16 38', fill='none', stroke=NETTRAK['main'], stroke_width=4, stroke_linecap='round'))
    save('NettrakGadgetLeg', p)
    p = Pic(60, 60)
    p.add(path('M10 56 C4 30 20 10 44 10', fill='none', stroke=INK, stroke_width=14, stroke_linecap='round'))
    p.add(path('M10 56 C4 30 20 10 44 10', fill='none', stroke=NETTRAK['main'], stroke_width=9, stroke_linecap='round'))
    p.add(poly([(42, 2), (58, 14), (40, 18)], fill=NETTRAK['trim'], stroke=INK, stroke_width=2))
    save('NettrakGadgetTail', p)
    # Its keys.
    key('GunModeSprite', 250, 120, '#c9412a', icon_gun)
    key('BladeModeSprite', 250, 120, '#2f64c9', icon_blade)
    key('VespralPellixSetSprite', 250, 120, '#b88a00', icon_bee)
    key('MarroxPellixSetSprite', 250, 120, '#1769c2', icon_dragonfly)
    key('NettrakPellixSetSprite', 250, 120, '#7a2aa8', icon_scorpion)
    key('VespralPellixRemoveSprite', 250, 120, '#5c4606', icon_cross)
    key('MarroxPellixRemoveSprite', 250, 120, '#0e3a6a', icon_cross)
    key('NettrakPellixRemoveSprite', 250, 120, '#3e1656', icon_cross)
    key('PerfectPellixFire', 340, 120, '#c8261c', icon_fire)
    key('PerfectPellixFinisher', 340, 120, '#c46a0c', icon_star)
    key('PerfectPellixBackSprite', 320, 120, '#3b4256', icon_back)
    key('PerfectPellixButton', 220, 120, '#3b4256', icon_gun)
    key('HyperButton', 220, 120, '#b3860a', icon_star)
    key('TorvaneHenshinButton', 230, 120, '#b8141d', icon_beetle)
    key('TorvaneHorn', 230, 120, '#5b6170', icon_horn)
    key('NumberButton', 300, 120, '#1b1c22', r=28)
    # The four power slots: a socket lit in its gadget's colour, the gadget's mark on its
    # rim at either side, and a dark middle for its name.
    for name, c, icon in (('TorvanePower', '#e0252e', icon_beetle), ('VespralPower', '#e0a800', icon_bee),
                          ('MarroxPower', '#1f7fe0', icon_dragonfly), ('NettrakPower', '#9133c9', icon_scorpion)):
        p = Pic(245, 120)
        p.add(rect(2, 4, 241, 112, 56, fill=p.lin([(0, light(c, 0.3)), (0.5, c), (1, dark(c, 0.5))]), stroke=INK, stroke_width=4))
        p.add(rect(30, 18, 185, 84, 42, fill=p.lin([(0, '#15161b'), (1, '#2a2c34')]), stroke=dark(c, 0.5), stroke_width=3))
        p.add(path('M44 32 Q122 20 200 32', fill='none', stroke='#ffffff', stroke_width=3, opacity=0.18))
        for x in (16, 229):
            p.add(circle(x, 60, 9, fill=light(c, 0.6), stroke=INK, stroke_width=2))
        save(name, p)


def menu():
    # The menu's three choices, each its gadget's mark large on a tile of its colour, with
    # room at the foot for its name and a few words.
    for name, c, icon in (('TorvaneButton', '#d8262e', icon_beetle), ('NettrakButton', '#8a3cc8', icon_scorpion),
                          ('VespralButton', '#e0a800', icon_bee)):
        p = Pic(320, 520)
        p.add(rect(4, 10, 312, 506, 40, fill=INK, opacity=0.55))
        p.add(rect(4, 4, 312, 506, 40, fill=dark(c, 0.5), stroke=INK, stroke_width=5))
        p.add(rect(16, 16, 288, 480, 32, fill=p.lin([(0, light(c, 0.25)), (0.5, c), (1, dark(c, 0.25))])))
        p.add(rect(28, 24, 264, 34, 17, fill='#ffffff', opacity=0.18))
        p.add(circle(160, 180, 122, fill=dark(c, 0.55), stroke=INK, stroke_width=4))
        p.add(circle(160, 180, 110, fill='none', stroke='#ffffff', stroke_width=3, opacity=0.3))
        p.add(icon(160, 186, 170, light(c, 0.7)))
        save(name, p)
    for name, c, icon in (('WidgetsButton', '#2d6b5c', icon_star), ('DemoButton', '#2f4fa8', icon_waves)):
        key(name, 360, 130, c, icon)


def main():
    torvane_extras()
    led('LED', '#33ff66')
    hyper_gadget()
    lights()
    hub()
    nettrak()
    heroes()
    character_cards()
    vespral()
    combining()
    menu()
    print(f'{len(MADE)} pictures in {os.path.normpath(OUT)}')


if __name__ == '__main__':
    sys.exit(main())
