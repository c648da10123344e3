#!/usr/bin/python3
"""The factory styles' figures, read from their MIDI data with mido, as a table per style.

Usage: scripts/factory_style_figures.py <folder of the built styles>
       (build/release/Resources/Content/styles/factory after the target factory_styles)

Intro C and Ending C: distinct bass roots on the bars' first beats; fills: the least
ratio of a fill's notes a bar to its main's; Main A: parts and drum keys; the spread
(ms) of the same drum hit at the same step between bars; the share of the mains'
notes within 1 ms of the 1/16 grid; chord hits struck together (within 1 ms), and
together or with a fixed strum; the swing of the cymbals' off-beats; the mains'
softest velocity and the drums' velocity spread; the parts that set CC 7, 10, 91 and 93
at every section's start; the kits' channels; the pad's first chord in Main B.
"""
import sys, os, statistics, mido

NAMES = ["Pop 8 Beat", "Pop 16 Beat", "Rock Drive", "Soft Ballad", "Blues Shuffle", "Swing Band", "Jazz Waltz",
         "Bossa Nova", "Latin Pop", "Country Road", "Reggae One Drop", "Disco Night", "Funk Street",
         "Viennese Waltz", "Ballad 6-8"]
folder = sys.argv[1]

def load(name):
    m = mido.MidiFile(os.path.join(folder, name + ".sty"))
    ppq = m.ticks_per_beat
    sections, tempo, num, den = [], 500000, 4, 4
    tracks = {}
    for i, t in enumerate(m.tracks):
        tick = 0
        tname = None
        events = []
        for msg in t:
            tick += msg.time
            if msg.type == 'marker':
                sections.append((msg.text, tick))
            elif msg.type == 'set_tempo':
                tempo = msg.tempo
            elif msg.type == 'time_signature':
                num, den = msg.numerator, msg.denominator
            elif msg.type == 'track_name':
                tname = msg.name
            elif not msg.is_meta:
                events.append((tick, msg))
        if tname:
            tracks[tname] = events
    bounds = {}
    for k, (n, s) in enumerate(sections):
        e = sections[k + 1][1] if k + 1 < len(sections) else None
        bounds[n] = (s, e)
    last = max(t for ev in tracks.values() for t, _ in ev)
    n, (s, e) = sections[-1][0], bounds[sections[-1][0]]
    bar = ppq * 4 * num // den
    bounds[n] = (s, s + ((last - s) // bar + 1) * bar)
    return dict(ppq=ppq, bpm=60e6 / tempo, num=num, den=den, bar=bar, sections=bounds, tracks=tracks)

def notes(st, track, sec):
    s, e = st['sections'][sec]
    return [(t - s, m) for t, m in st['tracks'][track] if m.type == 'note_on' and m.velocity > 0 and s <= t < e]

def chord_hits(part_notes):
    """The notes' ticks grouped into chord hits: a hit takes every note within 40 ticks of its first."""
    groups, g = [], []
    for t in sorted(t for t, _ in part_notes):
        if g and t - g[0] > 40:
            groups.append(g)
            g = []
        g.append(t)
    if g:
        groups.append(g)
    return groups

PITCHED = ["Bass", "Chord 1", "Chord 2", "Pad", "Phrase 1", "Phrase 2"]
ALL = ["Drums", "Percussion"] + PITCHED

def row(name):
    st = load(name)
    bar, ppq = st['bar'], st['ppq']
    ms = 60000.0 / st['bpm'] / ppq  # ms per tick
    def bars(sec):
        s, e = st['sections'][sec]
        return (e - s) // bar
    def roots(sec):
        r = []
        for b in range(bars(sec)):
            first = [m.note for t, m in notes(st, "Bass", sec) if b * bar <= t < b * bar + ppq // 4 + 40]
            if first:
                r.append(first[0] % 12)
        return len(set(r))
    def density(sec):
        return sum(len(notes(st, t, sec)) for t in ALL) / bars(sec)
    fills = [density("Fill In " + c + c) / density("Main " + c) for c in "ABCD"]
    chords_past = all(any(t >= ppq * 4 // st['den'] for tr in ("Chord 1", "Chord 2")
                          for t, _ in notes(st, tr, "Fill In " + c + c)) for c in "ABCD")
    partsA = sum(1 for t in ALL if notes(st, t, "Main A"))
    drumKeysA = len({m.note for _, m in notes(st, "Drums", "Main A")})
    # the same drum hit at the same step between repeats (bars of every main)
    step = ppq // 4 if st['den'] == 4 else ppq // 4
    spread = 0.0
    for c in "ABCD":
        offs = {}
        for t, m in notes(st, "Drums", "Main " + c):
            k = round(t / step)
            offs.setdefault((m.note, k % (bar // step)), []).append(t - k * step)
        for v in offs.values():
            spread = max(spread, (max(v) - min(v)) * ms)
    ongrid = tot = 0
    strum_ok = chords = 0
    vels, drumv = [], []
    for c in "ABCD":
        for tr in ALL:
            for t, m in notes(st, tr, "Main " + c):
                tot += 1
                d = t % (ppq // 4)
                ongrid += 1 if min(d, ppq // 4 - d) * ms <= 1.0 else 0
                vels.append(m.velocity)
                if tr == "Drums":
                    drumv.append(m.velocity)
        for tr in ("Chord 1", "Chord 2", "Pad"):
            for g in chord_hits(notes(st, tr, "Main " + c)):
                chords += 1
                strum_ok += 1 if (g[-1] - g[0]) * ms <= 1.0 else 0
    # swing: where the off-beat hits of the cymbals sit
    swing = []
    spb = None
    for c in "ABCD":
        for t, m in notes(st, "Drums", "Main " + c):
            if m.note not in (42, 44, 46, 51, 53):
                continue
            p = t % ppq
            if abs(p - 2 * ppq // 3) < 80 and abs(p - ppq // 2) > 40 and abs(p - 3 * ppq // 4) > 40:
                swing.append(p / (ppq - p))          # a triplet grid: the last triplet
            elif abs(p - ppq // 4) < 60 and p != ppq // 4 - 3:
                d = p - ppq // 4
                if d > 4:
                    swing.append((ppq / 4 + d) / (ppq / 4 - d))
    swing_ratio = statistics.median(swing) if swing else 1.0
    # fixed strums: every chord hit together or spread by the same step between its notes
    fixed = hits = 0
    for c in "ABCD":
        for tr in ("Chord 1", "Chord 2"):
            for g in chord_hits(notes(st, tr, "Main " + c)):
                hits += 1
                steps_ = {b - a for a, b in zip(g, g[1:])}
                fixed += 1 if len(steps_) <= 1 else 0
    # control changes per part at each section start
    cc_parts = 0
    for tr in ALL:
        ok = True
        for sec, (s, e) in st['sections'].items():
            have = {m.control for t, m in st['tracks'][tr] if t == s and m.type == 'control_change'}
            ok = ok and {7, 10, 91, 93} <= have
        cc_parts += 1 if ok else 0
    ch = {tr: {m.channel + 1 for _, m in st['tracks'][tr] if hasattr(m, 'channel')} for tr in ("Drums", "Percussion")}
    progs = sum(1 for tr in ALL if any(m.type == 'program_change' for _, m in st['tracks'][tr]))
    pad = sorted({m.note for t, m in notes(st, "Pad", "Main B") if t < 40})
    return dict(name=name, introC=roots("Intro C"), endC=roots("Ending C"), fill=min(fills), past=chords_past,
                partsA=partsA, keysA=drumKeysA, rep=spread, grid=100.0 * ongrid / tot, together=100.0 * strum_ok / max(1, chords),
                minv=min(vels), dstd=statistics.pstdev(drumv), cc=cc_parts, swing=swing_ratio, fixed=100.0 * fixed / max(1, hits), chan="%s/%s" % (ch["Drums"], ch["Percussion"]),
                progs=progs, pad=pad)

rows = [row(n) for n in NAMES]
print("| style | Intro C roots | Ending C roots | min fill/main | chords past beat 1 | Main A parts | Main A drum keys | repeat spread ms | on 1/16 grid % | chord hits together % | chord hits together or fixed strum % | 16th/8th swing | min main vel | drum vel stdev | parts with CC7/10/91/93 | kit ch (drums/perc) | parts with program | pad voicing (Main B) |")
print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
for r in rows:
    print("| %(name)s | %(introC)d | %(endC)d | %(fill).2f | %(past)s | %(partsA)d | %(keysA)d | %(rep).1f | %(grid).0f | %(together).0f | %(fixed).0f | %(swing).2f | %(minv)d | %(dstd).1f | %(cc)d | %(chan)s | %(progs)d | %(pad)s |" % r)
pads = [tuple(r['pad']) for r in rows]
print("distinct pad voicings:", len(set(pads)), "of", len(pads))
