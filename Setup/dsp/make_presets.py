#!/usr/bin/env python3
"""Writes the built-in effects' factory presets into presets/ beside this script.

Each preset's state is the block an effect's getStateInformation writes: JUCE's binary
XML wrapper (magic "VC2!", the text's length, the text, a terminating zero) around the
parameter tree. Run it again after changing the values below; the files are committed.
"""
import json
import os
import struct

PRESETS = {
    ("Reverb", "kormi_reverb_params"): [
        ("Hall", dict(room_size=0.85, damping=0.3, wet_lvl=0.4, dry_lvl=0.6, width=1.0, freeze=0.0)),
        ("Plate", dict(room_size=0.6, damping=0.15, wet_lvl=0.35, dry_lvl=0.65, width=1.0, freeze=0.0)),
        ("Room", dict(room_size=0.4, damping=0.5, wet_lvl=0.25, dry_lvl=0.75, width=0.8, freeze=0.0)),
    ],
    ("Chorus", "kormi_chorus_params"): [
        ("Gentle", dict(rate_l=0.5, depth_l=0.3, cetre_delay_l=7, feedback_l=0.0, mix=0.5,
                        rate_r=0.6, depth_r=0.3, cetre_delay_r=8, feedback_r=0.0, link_channels=0)),
        ("Wide", dict(rate_l=0.8, depth_l=0.5, cetre_delay_l=10, feedback_l=0.1, mix=0.5,
                      rate_r=1.1, depth_r=0.5, cetre_delay_r=13, feedback_r=0.1, link_channels=0)),
    ],
    ("Delay", "kormi_delay_params"): [
        ("Long Echo", dict(time_l=600, feedback_l=0.55, mix=0.3, time_r=600, feedback_r=0.55, link_channels=1)),
        ("Ping Pong", dict(time_l=375, feedback_l=0.4, mix=0.35, time_r=500, feedback_r=0.4, link_channels=0)),
        ("Slapback", dict(time_l=120, feedback_l=0.1, mix=0.3, time_r=120, feedback_r=0.1, link_channels=1)),
    ],
    ("EQ", "kormi_eq_params"): [
        ("Bright", dict(high_on=1, high_filter=8, high_frequency=5000, high_decibels=4.0, high_quality=1.0)),
        ("Low Cut", dict(lowest_on=1, lowest_filter=10, lowest_frequency=80, lowest_decibels=0.0, lowest_quality=0.7)),
        ("Warm", dict(low_on=1, low_filter=2, low_frequency=200, low_decibels=3.0, low_quality=1.0,
                      high_on=1, high_filter=8, high_frequency=5000, high_decibels=-3.0, high_quality=1.0)),
    ],
    ("Compressor", "kormi_compressor_params"): [
        ("Gentle", dict(threshold=-18.0, ratio=2.0, attack=10.0, release=150.0, makeup=2.0)),
        ("Limiter", dict(threshold=-6.0, ratio=20.0, attack=0.5, release=80.0, makeup=0.0)),
        ("Vocal", dict(threshold=-20.0, ratio=4.0, attack=5.0, release=120.0, makeup=4.0)),
    ],
}


def state_block(tree_type, values):
    params = "".join(f'<PARAM id="{k}" value="{v}"/>' for k, v in values.items())
    text = f'<?xml version="1.0" encoding="UTF-8"?> <{tree_type}>{params}</{tree_type}>'.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(text)) + text + b"\0"


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "presets")
    os.makedirs(folder, exist_ok=True)
    for (name, tree_type), presets in PRESETS.items():
        items = [{"name": n, "state": state_block(tree_type, v).hex()} for n, v in presets]
        path = os.path.join(folder, name.lower().replace(" ", "_") + "_presets.json")
        with open(path, "w", encoding="utf-8") as out:
            json.dump(items, out, indent=2)
            out.write("\n")


if __name__ == "__main__":
    main()
