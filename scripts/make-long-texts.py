#!/usr/bin/env python3
"""Writes a copy of a snapshot whose every text is about 10 KB long: each text repeated, words
apart, to 10,240 bytes. The benchmarks draw it to hold long texts to the sample's time.

    scripts/make-long-texts.py SAMPLE_WIDGET_JSON OUT_WIDGET_JSON
"""
import json
import sys

LENGTH = 10 * 1024
# Texts the widgets show; the others (the accent, ids) keep their values.
TEXTS = {"available", "horizon", "perDay", "upcomingTotal", "upcomingCaption", "merchant", "when",
         "amount", "headline", "detail"}


def lengthened(text):
    long = text
    while len(long.encode()) < LENGTH:
        long += " " + text
    return long


def lengthen(value):
    if isinstance(value, dict):
        return {k: lengthened(v) if k in TEXTS and isinstance(v, str) else lengthen(v)
                for k, v in value.items()}
    if isinstance(value, list):
        return [lengthen(v) for v in value]
    return value


with open(sys.argv[1]) as f:
    snapshot = json.load(f)
with open(sys.argv[2], "w") as f:
    json.dump(lengthen(snapshot), f, ensure_ascii=False, indent=1)
