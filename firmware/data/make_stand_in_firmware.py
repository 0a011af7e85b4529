#!/usr/bin/env python3
"""Writes the stand-in for the pedal's firmware release 1.1.00.

The real firmware is not ours to ship, so the built-in image is a byte run
with exactly the pedal's update framing: a start message, 392 data messages
of 590 payload bytes each and an end message. The payload comes from a
fixed-seed xorshift generator, so the file is the same on every run.

Usage: make_stand_in_firmware.py [output path]
"""
import sys

HEADER = bytes([0xF0, 0x00, 0x3F, 0x55, 0x00, 0x4B])
START = HEADER + bytes([0x51, 0x01, 0xF7])
END = HEADER + bytes([0x52, 0x01, 0xF7])
DATA_MESSAGES = 392
PAYLOAD_BYTES = 590


def payload_bytes(seed=0x1861):
    state = seed
    while True:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        yield (state >> 8) & 0x7F


def build():
    gen = payload_bytes()
    out = bytearray(START)
    for _ in range(DATA_MESSAGES):
        out += HEADER + bytes([0x52, 0x00])
        out += bytes(next(gen) for _ in range(PAYLOAD_BYTES))
        out.append(0xF7)
    out += END
    assert len(out) == 234826
    return bytes(out)


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "OstrelFlanger-1.1.00.syx"
    with open(path, "wb") as f:
        f.write(build())
