#!/usr/bin/python3
"""Writes a small two-section style (bass on channel 2, drums on channel 10, markers
"Main A" and "Main B") as a MIDI file, for idle-cost.sh to start on the arranger page.
usage: idle-groove.py OUT.mid   (needs python3-mido: run with /usr/bin/python3)"""
import sys
import mido

TPB = 480
BAR = 4 * TPB
events = [(0, mido.MetaMessage('set_tempo', tempo=500000)),
          (0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
          (0, mido.MetaMessage('marker', text='Main A')),
          (2 * BAR, mido.MetaMessage('marker', text='Main B'))]
roots = [36, 36, 43, 41]
for bar in range(4):
    for beat in range(4):
        tick = bar * BAR + beat * TPB
        note = roots[beat] + (0 if bar < 2 else 5)
        events += [(tick, mido.Message('note_on', channel=1, note=note, velocity=96)),
                   (tick + 400, mido.Message('note_off', channel=1, note=note, velocity=0))]
        for drum, velocity in ((42, 80), (36 if beat % 2 == 0 else 38, 110)):
            events += [(tick, mido.Message('note_on', channel=9, note=drum, velocity=velocity)),
                       (tick + 100, mido.Message('note_off', channel=9, note=drum, velocity=0))]
events.sort(key=lambda e: (e[0], 0 if e[1].is_meta else (1 if e[1].type == 'note_off' else 2)))
track = mido.MidiTrack()
last = 0
for tick, message in events:
    track.append(message.copy(time=tick - last))
    last = tick
track.append(mido.MetaMessage('end_of_track', time=4 * BAR - last))
out = mido.MidiFile(type=0, ticks_per_beat=TPB)
out.tracks.append(track)
out.save(sys.argv[1])
