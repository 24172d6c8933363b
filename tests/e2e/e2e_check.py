#!/usr/bin/env python3
"""What the end-to-end runs of duskwave must show and play.

The scripts scripts/e2e.sh and scripts/e2e-window.sh run the real program; this file
judges what came out of it, with the Python standard library only (zlib for PNG):

  e2e_check.py frames DIR --fps N [--start S]   every frame of a headless run: the count,
                                                and what the timeline shows at fixed times
  e2e_check.py shot FILE.png SECONDS            a screenshot of the live window at that time
  e2e_check.py video-sync VIDEO.mp4 SONG.mp3 --start S
                                                the video's sound is the song, in step
  e2e_check.py disk-audio FILE.raw SONG.mp3 --start S
                                                what SDL's disk audio output received: silence,
                                                then the song from S, in step
  e2e_check.py caption "Total:…, songpos:…, FPR:…" [--near SECONDS] [--start S]
                                                the status line is well formed, shows the
                                                expected time, and its song position follows
                                                the clock
  e2e_check.py same-video REFERENCE.mp4 OTHER.mp4 [--tolerance D]
                                                two captures of one run: the same frame count,
                                                rate and frame times, every decoded frame within
                                                a mean absolute difference of D (of full scale),
                                                the same sound
  e2e_check.py same-frames REFERENCE_DIR OTHER_DIR [--loose N ...] [--tolerance D]
                                                two folders of PNG frames of one run: the same
                                                files, byte for byte, except frames N … (where a
                                                replay began), which may differ by D

Each command prints what it measured and exits 0 when every check holds, 1 otherwise
(with one line per failed check), 2 on bad input. Colours are 0..255 RGB.
"""

import argparse
import array
import math
import os
import re
import struct
import subprocess
import sys
import zlib

# ---- PNG -------------------------------------------------------------------------------


class Image:
    """8-bit RGB pixels, top row first."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb
        self._boxes = {}

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def box(self, x0, y0, x1, y1):
        """The pixels of a region given in fractions of the picture's sides."""
        key = (x0, y0, x1, y1)
        if key not in self._boxes:
            self._boxes[key] = self._cut(x0, y0, x1, y1)
        return self._boxes[key]

    def _cut(self, x0, y0, x1, y1):
        xa, xb = int(x0 * self.width), max(int(x0 * self.width) + 1, int(x1 * self.width))
        ya, yb = int(y0 * self.height), max(int(y0 * self.height) + 1, int(y1 * self.height))
        return [self.pixel(x, y) for y in range(ya, yb) for x in range(xa, xb)]


def _unfilter(data, width, height, channels):
    stride = width * channels
    out = bytearray(stride * height)
    prior = bytearray(stride)
    at = 0
    for y in range(height):
        kind = data[at]
        row = bytearray(data[at + 1:at + 1 + stride])
        at += 1 + stride
        if len(row) != stride:
            raise ValueError("the image data ends early")
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + prior[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + prior[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b = prior[i]
                c = prior[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                row[i] = (row[i] + pred) & 255
        elif kind != 0:
            raise ValueError("unknown row filter %d" % kind)
        out[y * stride:(y + 1) * stride] = row
        prior = row
    return out


def read_png(path):
    """Reads an 8-bit, non-interlaced PNG of any colour type into RGB."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    at, idat, palette = 8, [], None
    width = height = depth = ctype = interlace = None
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if width is None or depth != 8 or interlace != 0 or ctype not in (0, 2, 3, 4, 6):
        raise ValueError("%s: only 8-bit non-interlaced PNG is read here" % path)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = _unfilter(zlib.decompress(b"".join(idat)), width, height, channels)
    if ctype == 2:
        rgb = raw
    elif ctype == 6:
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[0::4], raw[1::4], raw[2::4]
    elif ctype == 3:
        rgb = bytearray(b"".join(palette[3 * i:3 * i + 3] for i in raw))
    else:  # grey, grey + alpha
        grey = raw[0::channels]
        rgb = bytearray(width * height * 3)
        rgb[0::3] = rgb[1::3] = rgb[2::3] = grey
    return Image(width, height, rgb)


# ---- what a region looks like ------------------------------------------------------------


def mean(pixels):
    n = len(pixels)
    return tuple(sum(p[c] for p in pixels) / n for c in range(3))


def spread(pixels):
    """The largest standard deviation of the three channels."""
    m = mean(pixels)
    n = len(pixels)
    return max(math.sqrt(sum((p[c] - m[c]) ** 2 for p in pixels) / n) for c in range(3))


def share_near(pixels, colour, tolerance):
    """The share of pixels within `tolerance` of `colour` in every channel."""
    near = sum(1 for p in pixels if all(abs(p[c] - colour[c]) <= tolerance for c in range(3)))
    return near / len(pixels)


def fmt(colour):
    return "(%s)" % ", ".join("%.0f" % c for c in colour)


CLEAR_BLUE = (17, 33, 204)  # the first half's clear colour
CLEAR_GREEN = (0, 51, 0)    # the second half's
BLACK = (0, 0, 0)


class Checks:
    """Collects the results of one command; each failure is one line."""

    def __init__(self):
        self.failures = []

    def expect(self, ok, what, measured):
        print("  %s %s: %s" % ("ok  " if ok else "FAIL", what, measured))
        if not ok:
            self.failures.append("%s: %s" % (what, measured))

    def finish(self):
        if self.failures:
            print("%d check(s) failed:" % len(self.failures))
            for line in self.failures:
                print("  " + line)
            return 1
        return 0


# A scene check: (label, region in fractions (x0, y0, x1, y1), test) where the test gets the
# region's pixels and returns (ok, measured text).

def is_uniform(colour, tolerance):
    def test(px):
        share = share_near(px, colour, tolerance)
        return share == 1.0, "%.1f%% of pixels within %d of %s" % (100 * share, tolerance, fmt(colour))
    return test


def mostly(colour, tolerance, at_least):
    def test(px):
        share = share_near(px, colour, tolerance)
        return share >= at_least, "%.1f%% within %d of %s (want >= %.0f%%)" % (
            100 * share, tolerance, fmt(colour), 100 * at_least)
    return test


def not_mostly(colour, tolerance, at_most):
    def test(px):
        share = share_near(px, colour, tolerance)
        return share <= at_most, "%.1f%% within %d of %s (want <= %.0f%%)" % (
            100 * share, tolerance, fmt(colour), 100 * at_most)
    return test


def sandy(px):
    """The beach: warm, red above green above blue, and bright."""
    r, g, b = mean(px)
    return r > g > b and r > 120 and r - b > 50, "mean %s" % fmt((r, g, b))


def bluish(px):
    """The first half's sky, with or without the warm trails over it: blue dominates."""
    r, g, b = mean(px)
    return b > r + 40 and b > g + 40, "mean %s" % fmt((r, g, b))


def only_green_over(floor):
    """Shades of green no darker than `floor`: nothing but the clear colour and the green
    feedback left over it."""
    def test(px):
        off = [p for p in px if p[0] > 8 or p[2] > 8 or p[1] < floor[1] - 2]
        return not off, "%d pixels off (first: %s)" % (len(off), fmt(off[0]) if off else "-")
    return test


def greenish(px):
    """The second half: green dominates."""
    r, g, b = mean(px)
    return g > r + 20 and g > b + 20, "mean %s" % fmt((r, g, b))


def detailed(min_spread):
    def test(px):
        s = spread(px)
        return s >= min_spread, "spread %.1f (want >= %.0f)" % (s, min_spread)
    return test


def brighter_than(colour, by):
    def test(px):
        m = mean(px)
        gain = sum(m) - sum(colour)
        return gain >= by, "mean %s, %.0f above %s (want >= %d)" % (fmt(m), gain, fmt(colour), by)
    return test


WHOLE = (0, 0, 1, 1)
SKY = (0.3, 0.35, 0.9, 0.6)        # between the sun and the sea, right of the logo's start
SAND = (0, 0.92, 1, 1)             # the bottom rows: the beach
CENTRE = (0.35, 0.3, 0.65, 0.7)    # where the kub swings through

# What the timeline shows, by demo time in seconds. The first frame of a run from 0 is drawn
# at exactly 0, where no part is active yet (every window opens strictly after its start).
TIMELINE = [
    (0.0, [("nothing but the clear colour", WHOLE, is_uniform(CLEAR_BLUE, 1))]),
    (1.0, [("the opening is black", WHOLE, is_uniform(BLACK, 1))]),
    (5.0, [("the title on black", WHOLE, mostly(BLACK, 4, 0.6)),
           ("the title shows", WHOLE, not_mostly(BLACK, 4, 0.98))]),
    (20.0, [("the sky is the clear blue", SKY, mostly(CLEAR_BLUE, 24, 0.9)),
            ("the beach", SAND, sandy),
            ("the scene has detail", WHOLE, detailed(20))]),
    (41.0, [("the beach", SAND, sandy),
            ("the logo brightens the middle", (0.25, 0.45, 0.75, 0.56), brighter_than(CLEAR_BLUE, 60))]),
    (60.0, [("the sky is blue under the trails", SKY, bluish),
            ("the beach", SAND, sandy),
            ("the scene has detail", WHOLE, detailed(20))]),
    (72.65, [("faded towards the green", WHOLE, greenish)]),
    (72.7, [("the second half's green", WHOLE, greenish)]),
    (80.0, [("the second half's green", WHOLE, greenish),
            ("the kub and its trails fill the middle", CENTRE, not_mostly(CLEAR_GREEN, 6, 0.7))]),
    # The glow quads are gone after 100 s and the kub after 108 s: only the green clear
    # colour and what is left of the trails over it. (With 8-bit targets, the 1 % fade
    # rounds away below about 43/255, so faint green trails stay to the end.)
    (112.0, [("only the clear green and its trails", WHOLE, only_green_over(CLEAR_GREEN))]),
    (115.0, [("only the clear green and its trails", WHOLE, only_green_over(CLEAR_GREEN))]),
]


def frame_count(start, fps, end=11500.0):
    """Frames an offline run draws: frame k at start + (k-1)/fps; the first past `end` is the last."""
    k = 1
    while (start + (k - 1) / fps) * 100.0 <= end:
        k += 1
    return k


def check_scene(checks, image, label, items):
    for what, region, test in items:
        ok, measured = test(image.box(*region))
        checks.expect(ok, "%s: %s" % (label, what), measured)


def cmd_frames(args):
    checks = Checks()
    names = sorted(n for n in os.listdir(args.dir) if re.fullmatch(r"frame_\d{6}\.png", n))
    want = frame_count(args.start, args.fps, args.end * 100.0)
    print("frames in %s: %d" % (args.dir, len(names)))
    checks.expect(len(names) == want, "frame count from %g s to the first frame past %g s at %d fps"
                  % (args.start, args.end, args.fps), "%d (want %d)" % (len(names), want))
    numbered = names == ["frame_%06d.png" % k for k in range(1, len(names) + 1)]
    checks.expect(numbered, "frames numbered from 1 without gaps",
                  "%s .. %s" % (names[0], names[-1]) if names else "none")
    for seconds, items in TIMELINE:
        k = round((seconds - args.start) * args.fps) + 1
        if seconds < args.start or k > len(names):
            continue
        image = read_png(os.path.join(args.dir, "frame_%06d.png" % k))
        check_scene(checks, image, "%6.2f s (frame %d)" % (seconds, k), items)
    return checks.finish()


# The live window, full-screen at 16:9: the same scenes; regions avoid the sides, which a
# 4:3 layout does not reach the same way. The live clock steps by the real frame time, so the
# warp's trails grow with the frame rate: at 20 s they cover 1-34 % of the sky between 25 and
# 144 frames per second, and on a loaded machine, whose frames come unevenly, the glow rising
# from the beach has covered 64 % of the sky's lower half (from 0.35 down). The sky is checked
# for its blue there, and for the clear colour in most of the whole sky above the beach, whose
# upper half the glow does not reach (91-100 % clear in every run measured).
SHOTS = {
    20: [("the sky is blue", (0.3, 0.35, 0.7, 0.6), bluish),
         ("the clear blue shows between the trails", (0.3, 0.1, 0.7, 0.6), mostly(CLEAR_BLUE, 24, 0.5)),
         ("the beach", (0.2, 0.92, 0.8, 1), sandy),
         ("the scene has detail", WHOLE, detailed(20)),
         ("not the bare clear colour", WHOLE, not_mostly(CLEAR_BLUE, 8, 0.95))],
    80: [("the second half's green", WHOLE, greenish),
         ("the kub and its trails fill the middle", CENTRE, not_mostly(CLEAR_GREEN, 6, 0.7)),
         ("not the bare clear colour", WHOLE, not_mostly(CLEAR_GREEN, 8, 0.95))],
}


def cmd_shot(args):
    checks = Checks()
    image = read_png(args.file)
    print("screenshot %s: %d x %d" % (args.file, image.width, image.height))
    if args.seconds not in SHOTS:
        print("no expectations for %g s (have %s)" % (args.seconds, sorted(SHOTS)))
        return 2
    checks.expect(spread(image.box(*WHOLE)) > 0, "not one flat colour", "spread %.1f" % spread(image.box(*WHOLE)))
    checks.expect(share_near(image.box(*WHOLE), BLACK, 4) < 0.9, "not black",
                  "%.1f%% black" % (100 * share_near(image.box(*WHOLE), BLACK, 4)))
    check_scene(checks, image, "%g s" % args.seconds, SHOTS[args.seconds])
    return checks.finish()


# ---- sound -----------------------------------------------------------------------------

RATE = 44100
DECIMATE = 10  # compare at 4410 Hz: 0.23 ms steps, fast enough in plain Python


def decode(path, start=0.0):
    """The file's sound as signed 16-bit stereo at 44.1 kHz, through ffmpeg."""
    command = ["ffmpeg", "-v", "error", "-nostdin"]
    if start > 0:
        command += ["-ss", "%.6f" % start]
    command += ["-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar", str(RATE), "-"]
    raw = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout
    samples = array.array("h")
    samples.frombytes(raw[:len(raw) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def read_raw(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[:len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def envelope(samples, first_frame, frames):
    """Mono, averaged over DECIMATE frames, from stereo frame `first_frame` on."""
    out = []
    for i in range(first_frame, first_frame + frames - DECIMATE + 1, DECIMATE):
        s = samples[2 * i:2 * (i + DECIMATE)]
        out.append(sum(s) / (2.0 * DECIMATE))
    return out


def best_lag(reference, other, max_lag):
    """The lag (in decimated samples) at which `other` matches `reference` best, and the
    normalised correlation there; `other` holds max_lag extra samples on both sides."""
    n = len(reference)
    ref_energy = math.sqrt(sum(v * v for v in reference)) or 1.0
    best = (-2.0, 0)
    for lag in range(-max_lag, max_lag + 1):
        part = other[max_lag + lag:max_lag + lag + n]
        energy = math.sqrt(sum(v * v for v in part)) or 1.0
        corr = sum(a * b for a, b in zip(reference, part)) / (ref_energy * energy)
        if corr > best[0]:
            best = (corr, lag)
    return best[1], best[0]


def rms(values):
    return math.sqrt(sum(v * v for v in values) / max(1, len(values)))


def compare_at(checks, label, song, song_frame, heard, heard_frame, max_lag_ms=50, window=0.25):
    """Finds where song[song_frame...] lies in `heard` around heard_frame; it must lie there."""
    frames = int(window * RATE)
    max_lag = int(max_lag_ms / 1000.0 * RATE / DECIMATE)
    ref = envelope(song, song_frame, frames)
    around = heard_frame - max_lag * DECIMATE
    if around < 0 or 2 * (heard_frame + frames + max_lag * DECIMATE) > len(heard):
        checks.expect(False, label, "the sound is too short to compare here")
        return
    got = envelope(heard, around, frames + 2 * max_lag * DECIMATE)
    lag, corr = best_lag(ref, got, max_lag)
    lag_ms = lag * DECIMATE * 1000.0 / RATE
    loud = rms(ref) > 200
    checks.expect(loud, "%s: the song is playing there" % label, "rms %.0f" % rms(ref))
    checks.expect(corr > 0.9 and abs(lag_ms) <= 2.0, "%s: the song, in step" % label,
                  "offset %+.2f ms, correlation %.3f" % (lag_ms, corr))


def cmd_video_sync(args):
    checks = Checks()
    heard = decode(args.video)
    song = decode(args.song)
    seconds = len(heard) / 2 / RATE
    print("sound of %s: %.3f s" % (args.video, seconds))
    for at in args.at:
        if at < args.start or at + 0.5 > args.start + seconds:
            continue
        compare_at(checks, "video at %g s" % at, song, int(at * RATE), heard, int((at - args.start) * RATE))
    return checks.finish()


def cmd_disk_audio(args):
    checks = Checks()
    heard = read_raw(args.file)
    print("disk output %s: %.3f s" % (args.file, len(heard) / 2 / RATE))
    first = next((i for i, v in enumerate(heard) if v != 0), None)
    if first is None:
        checks.expect(False, "the output received the song", "only silence")
        return checks.finish()
    first //= 2
    print("  silence before the music: %.3f s" % (first / RATE))
    song = decode(args.song)
    # The music must start exactly with the song at --start, and still be the song later on.
    for offset in (0.05, 1.0):
        compare_at(checks, "%.2f s into the music" % offset, song, int((args.start + offset) * RATE),
                   heard, first + int(offset * RATE))
    return checks.finish()


CAPTION = re.compile(r"Total:(-?\d+\.\d\d), songpos:(-?\d+), FPR:(-?\d+\.\d\d)")


def cmd_caption(args):
    checks = Checks()
    m = CAPTION.fullmatch(args.caption)
    checks.expect(m is not None, "status line format", repr(args.caption))
    if m:
        total, songpos, fpr = float(m.group(1)), int(m.group(2)), float(m.group(3))
        song_cs = songpos / 1764.0
        checks.expect(fpr > 0, "frames per second shown", "%.2f" % fpr)
        if args.near is not None:
            checks.expect(abs(total / 100.0 - args.near) < args.slack, "demo time near %g s" % args.near,
                          "%.2f s" % (total / 100.0))
        if args.start is not None:
            # The song position is what the output has played: it starts where the clock
            # starts and may fall behind it (an output that runs slow, as SDL's disk output
            # does on a busy machine), but never runs ahead, and it keeps moving.
            clock, song, start = total / 100.0, song_cs / 100.0, args.start
            ok = start <= song <= clock + 0.05 and song - start >= 0.5 * (clock - start)
            checks.expect(ok, "the song follows the clock from %g s" % start,
                          "clock %.2f s, song %.2f s (%+.3f s behind)" % (clock, song, clock - song))
    return checks.finish()


# ---- two captures of one run -----------------------------------------------------------


def probe(path, stream, entries):
    """ffprobe's values of one stream, a line of comma-separated fields each."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries,
                          "-of", "csv=p=0", path], check=True, stdout=subprocess.PIPE, text=True).stdout
    return [line for line in out.splitlines() if line]


def frame_differences(reference, other):
    """The mean absolute difference of every pair of decoded frames, first with first,
    as fractions of full scale: ffmpeg decodes both to 8-bit RGB, pairs them in order and
    subtracts them; the differences are averaged here."""
    width, height = (int(v) for v in probe(reference, "v:0", "stream=width,height")[0].split(","))
    graph = ("[0:v]setpts=N/FRAME_RATE/TB,format=gbrp[a];[1:v]setpts=N/FRAME_RATE/TB,format=gbrp[b];"
             "[a][b]blend=all_mode=difference:shortest=1")
    ffmpeg = subprocess.Popen(["ffmpeg", "-v", "error", "-nostdin", "-i", reference, "-i", other, "-lavfi", graph,
                               "-fps_mode", "passthrough", "-f", "rawvideo", "-"], stdout=subprocess.PIPE)
    size = width * height * 3
    differences = []
    while True:
        frame = ffmpeg.stdout.read(size)
        if len(frame) < size:
            break
        differences.append(sum(frame) / 255.0 / size)
    if ffmpeg.wait() != 0:
        raise ValueError("ffmpeg could not compare %s with %s" % (reference, other))
    return differences


def sound_digest(path):
    out = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-c", "copy", "-f", "md5",
                          "-"], check=True, stdout=subprocess.PIPE, text=True).stdout
    return out.strip()


def cmd_same_video(args):
    checks = Checks()
    ref, other = args.reference, args.other
    counts = [probe(p, "v:0", "stream=nb_frames")[0] for p in (ref, other)]
    checks.expect(counts[0] == counts[1], "the same number of frames", "%s and %s" % tuple(counts))
    rates = [probe(p, "v:0", "stream=r_frame_rate")[0] for p in (ref, other)]
    checks.expect(rates[0] == rates[1], "the same frame rate", "%s and %s" % tuple(rates))
    times = [sorted(probe(p, "v:0", "packet=pts_time,duration_time"), key=lambda line: float(line.split(",")[0]))
             for p in (ref, other)]
    first_apart = next((i for i, (a, b) in enumerate(zip(*times)) if a != b), None)
    if times[0] == times[1]:
        measured = "%d frames" % len(times[0])
    elif first_apart is not None:
        measured = "first apart at frame %d: %s and %s" % (first_apart + 1, times[0][first_apart], times[1][first_apart])
    else:
        measured = "%d and %d frames" % (len(times[0]), len(times[1]))
    checks.expect(times[0] == times[1], "the same frame times", measured)
    differences = frame_differences(ref, other)
    worst = max(range(len(differences)), key=lambda i: differences[i]) if differences else None
    checks.expect(len(differences) == int(counts[0]), "every frame compared", "%d" % len(differences))
    if worst is not None:
        checks.expect(differences[worst] <= args.tolerance,
                      "every decoded frame within %g of the reference's" % args.tolerance,
                      "worst %.5f at frame %d, mean %.5f" % (differences[worst], worst + 1,
                                                              sum(differences) / len(differences)))
    lengths = [probe(p, "a:0", "stream=duration")[0] for p in (ref, other)]
    checks.expect(lengths[0] == lengths[1], "the sound lasts as long", "%s s and %s s" % tuple(lengths))
    checks.expect(sound_digest(ref) == sound_digest(other), "the same sound, packet for packet", sound_digest(other))
    return checks.finish()


def mean_difference(a, b):
    if (a.width, a.height) != (b.width, b.height):
        return 1.0
    return sum(abs(x - y) for x, y in zip(a.rgb, b.rgb)) / 255.0 / max(1, len(a.rgb))


def cmd_same_frames(args):
    checks = Checks()
    names = [sorted(n for n in os.listdir(d) if n.endswith(".png")) for d in (args.reference, args.other)]
    checks.expect(names[0] == names[1], "the same frame files",
                  "%d and %d files" % (len(names[0]), len(names[1])))
    loose = set("frame_%06d.png" % n for n in args.loose)
    identical, worst = 0, (0.0, "")
    for name in names[0]:
        if name not in names[1]:
            continue
        with open(os.path.join(args.reference, name), "rb") as f:
            a = f.read()
        with open(os.path.join(args.other, name), "rb") as f:
            b = f.read()
        if a == b:
            identical += 1
            continue
        difference = mean_difference(read_png(os.path.join(args.reference, name)),
                                     read_png(os.path.join(args.other, name)))
        worst = max(worst, (difference, name))
        checks.expect(name in loose and difference <= args.tolerance,
                      "%s differs only where a replay began, by %g at most" % (name, args.tolerance),
                      "%.5f" % difference)
    print("  %d of %d frames byte for byte the same%s" % (identical, len(names[0]),
                                                          ", worst other %.5f (%s)" % worst if worst[1] else ""))
    return checks.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("frames")
    p.add_argument("dir")
    p.add_argument("--fps", type=int, required=True)
    p.add_argument("--start", type=float, default=0.0)
    p.add_argument("--end", type=float, default=115.0)
    p.set_defaults(run=cmd_frames)
    p = sub.add_parser("shot")
    p.add_argument("file")
    p.add_argument("seconds", type=int)
    p.set_defaults(run=cmd_shot)
    p = sub.add_parser("video-sync")
    p.add_argument("video")
    p.add_argument("song")
    p.add_argument("--start", type=float, default=0.0)
    p.add_argument("--at", type=float, nargs="+", default=[3, 30, 60, 90, 112])
    p.set_defaults(run=cmd_video_sync)
    p = sub.add_parser("disk-audio")
    p.add_argument("file")
    p.add_argument("song")
    p.add_argument("--start", type=float, default=0.0)
    p.set_defaults(run=cmd_disk_audio)
    p = sub.add_parser("caption")
    p.add_argument("caption")
    p.add_argument("--near", type=float)
    p.add_argument("--slack", type=float, default=5.0)
    p.add_argument("--start", type=float, help="the song plays from here: its position must follow the clock")
    p.set_defaults(run=cmd_caption)
    p = sub.add_parser("same-video")
    p.add_argument("reference")
    p.add_argument("other")
    p.add_argument("--tolerance", type=float, default=0.01)
    p.set_defaults(run=cmd_same_video)
    p = sub.add_parser("same-frames")
    p.add_argument("reference")
    p.add_argument("other")
    p.add_argument("--loose", type=int, nargs="*", default=[])
    p.add_argument("--tolerance", type=float, default=0.002)
    p.set_defaults(run=cmd_same_frames)
    args = parser.parse_args()
    try:
        return args.run(args)
    except (OSError, ValueError, subprocess.CalledProcessError) as e:
        print("e2e_check: %s" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main())
