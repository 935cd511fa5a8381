#!/usr/bin/env python3
"""Draws the left and right levels (RMS over 250 ms, every 50 ms, dB) of a stereo WAV as a PNG: left red,
right blue, a grid line every 10 dB from 0 dBFS down and every second (darker every 5 s).

    levelplot.py IN.wav OUT.png [label-file]

Marker times from a label file are drawn as grey ticks along the bottom. Needs ImageMagick's convert.
"""
import math, struct, subprocess, sys, wave

def frames_of(path):
    with wave.open(path, "rb") as w:
        ch, width, rate, n = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(n)
    scale = float(1 << (8 * width - 1))
    left, right = [], []
    step = width * ch
    for i in range(0, len(raw), step):
        for c in range(ch):
            b = raw[i + c * width:i + (c + 1) * width]
            v = int.from_bytes(b, "little", signed=True) if width != 1 else b[0] - 128
            (left if c == 0 else right).append(v / scale)
    return rate, left, right if ch > 1 else left

def main():
    rate, left, right = frames_of(sys.argv[1])
    block = rate // 20
    cols = len(left) // block
    w, h, top, floor = max(cols * 2, 200), 400, 0.0, -70.0
    img = [[(255, 255, 255)] * w for _ in range(h)]
    for db in range(0, -71, -10):
        y = int((top - db) / (top - floor) * (h - 1))
        for x in range(w):
            img[y][x] = (225, 225, 225)
    for s in range(0, int(len(left) / rate) + 1):
        x = int(s * rate / block * 2)
        if x < w:
            for y in range(h):
                img[y][x] = (235, 235, 235) if s % 5 else (200, 200, 200)
    if len(sys.argv) > 3:
        for line in open(sys.argv[3]):
            t = float(line.split("\t")[0])
            x = int(t * rate / block * 2)
            if x < w:
                for y in range(h - 12, h):
                    img[y][x] = (120, 120, 120)
    for series, colour in ((left, (200, 30, 30)), (right, (30, 60, 200))):
        prev = None
        for k in range(cols):
            seg = series[max(0, (k - 2) * block):(k + 3) * block]
            rms = math.sqrt(sum(v * v for v in seg) / len(seg)) if seg else 0
            db = 20 * math.log10(rms) if rms > 1e-7 else floor
            y = int(min(max((top - db) / (top - floor), 0), 1) * (h - 1))
            for x in (2 * k, 2 * k + 1):
                lo, hi = (y, y) if prev is None else (min(prev, y), max(prev, y))
                for yy in range(max(lo - 1, 0), min(hi + 1, h - 1) + 1):
                    img[yy][x] = colour
            prev = y
    ppm = b"P6 %d %d 255\n" % (w, h) + b"".join(bytes(p) for row in img for p in row)
    labels = []
    for db in range(0, -71, -10):
        y = int((top - db) / (top - floor) * (h - 1))
        labels += ["-annotate", "+3+%d" % (y + 12 if db == 0 else y - 2), "%d dB" % db]
    subprocess.run(["convert", "ppm:-", "-fill", "black", "-pointsize", "11"] + labels +
                   ["-fill", "rgb(200,30,30)", "-annotate", "+%d+14" % (w - 90), "left",
                    "-fill", "rgb(30,60,200)", "-annotate", "+%d+14" % (w - 50), "right", sys.argv[2]],
                   input=ppm, check=True)

main()
