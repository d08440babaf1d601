#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small, well-formed input of its kind (plus a few near misses),
so that the fuzzer starts from what a node really sends."""
import io
import math
import os
import struct
import sys
import warnings
import zipfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")


def mbf(n):
    if n == 0:
        return b"\0\0\0\0"
    fraction, exponent = math.frexp(abs(n))
    mantissa = int(math.ldexp(fraction, 24)) & 0x7FFFFF
    sign = 0x80 if n < 0 else 0
    return bytes([mantissa & 0xFF, (mantissa >> 8) & 0xFF,
                  ((mantissa >> 16) & 0x7F) | sign, exponent + 128])


def text(s, width):
    return s.encode().ljust(width, b" ")[:width]


def counted(s, maximum):
    b = s.encode()[:maximum]
    return bytes([len(b)]) + b.ljust(maximum, b"\0")


def message(number, to="ALL", body="Some text.", blocks=None, reference=0,
            fingerprint=None):
    body_blocks = blocks if blocks is not None else max(1, -(-len(body) // 128))
    h = bytearray(128)
    h[0:1] = b" "
    h[1:5] = mbf(number)
    h[5:9] = mbf(reference)
    if fingerprint is not None:
        h[5:7] = struct.pack("<H", fingerprint)
    h[9] = min(body_blocks + 1, 255)
    h[10:18] = text("12-20-26", 8)
    h[18:23] = text("10:00", 5)
    h[23:48] = text(to, 25)
    h[58:83] = text("A WRITER", 25)
    h[83:108] = text("A SUBJECT", 25)
    h[120] = 225
    return bytes(h) + body.encode().ljust(body_blocks * 128, b" ")


def node_record(code, conferences, accepts=b"Y"):
    r = bytearray(3421)
    r[0:9] = counted(code, 8)
    r[9:35] = counted("NODE SYSOP", 25)
    r[35:96] = counted("The %s board" % code, 60)
    r[96:97] = b"E"
    r[97:106] = b"NM\0\0" + accepts + b"\0\0\0\0"
    for i in range(255):
        at = 106 + 13 * i
        if i < len(conferences):
            name, pointer = conferences[i]
            r[at:at + 9] = counted(name, 8)
            r[at + 9:at + 13] = mbf(pointer)
        else:
            r[at:at + 9] = b"\x08" + b" " * 8
    return bytes(r)


def roster_entry(hub, node, date, tag="A board"):
    e = counted(hub, 8) + counted(node, 8) + counted(tag, 60) + counted(date, 6)
    return e + b"RM  "


def descriptor(name, slots):
    d = bytearray(counted(name, 255))
    for i in range(50):
        d += counted(slots[i] if i < len(slots) else "", 8)
    return bytes(d)


def zip_of(members, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, (2026, 12, 20, 10, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return out.getvalue()


def base(messages, locked=False):
    """A hub base of whole messages (its first byte the number of its blocks, as
    the hub_base target reads it) followed by the index."""
    header = bytearray(128)
    header[0:4] = mbf(len(messages))
    header[4:8] = mbf(1 if messages else 0)
    header[8:12] = mbf(len(messages))
    header[16:22] = b"LOCKED" if locked else b"      "
    body, index, block = bytes(header), b"", 2
    for number in range(1, len(messages) + 1):
        m = messages[number - 1]
        index += mbf(block)
        block += len(m) // 128
        body += m
    return bytes([len(body) // 128]) + body + index


def seeds():
    yield "hub_base", "three", base([message(1), message(2, blocks=2), message(3)])
    yield "hub_base", "locked", base([message(1)], locked=True)
    yield "hub_base", "empty", base([])

    yield "dos_names", "plain", b"ABC.OUT"
    yield "dos_names", "device", b"nul.out"
    yield "dos_names", "up", b"..\\..\\..\\etc\\passwd"
    yield "dos_names", "mixed", b"a/b/../C:\\x/./y"

    yield "keyboard", "function_keys", b"\x1bOP\x1b[15;2~\x1b[[A\x1b[23~"
    yield "keyboard", "alt_and_cursor", b"\x1bi\x1b[A\x1b[6~abc\r"
    yield "screen", "colours", b"\x1b[2J\x1b[1;31mred\x1b[0m\r\n\x1b[K"
    yield "screen", "moves", b"\x1b[25;80Hx\x1b[s\x1b[10C\x1b[99A\x1b[u\ttab\x08\x07"

    yield "file_packet", "three", (descriptor("D1", ["N1", "N2"]) + b"@@one@@" +
                                  descriptor("B.SND", ["ABC"]) + b"@@two@@" +
                                  descriptor("DATA.TXT", ["ABC"]))
    yield "file_packet", "to_all", descriptor("D1", ["ALL"]) + b"@@data"

    yield "import", "three", message(1) + message(2, blocks=3) + message(3, to="HUB SYSOP")
    yield "import", "reply", message(1, body="First") + message(2, reference=1,
                                                               fingerprint=0x1234)
    yield "import", "duplicate", message(7) * 2
    yield "import", "zero_blocks", message(1)[:9] + b"\0" + message(1)[10:] + message(2)
    yield "import", "cut_short", message(1) + message(2, blocks=254)[:3 * 128]
    yield "import", "junk_between", b"x" * 128 + message(1) + b"\0" * 200

    yield "enrolment", "two_conferences", node_record("ABC", [("GEN", 0), ("TECH", 20)])
    yield "enrolment", "unknown_and_local", node_record("ABC", [("LOCAL", 5), ("NOPE", 1),
                                                               ("GEN", 900)])
    yield "enrolment", "other_code", node_record("XYZ", [("NOBASE", 3)])
    yield "enrolment", "short", node_record("ABC", [("GEN", 0)])[:200]

    yield "roster", "fresh", roster_entry("HUB", "N7", "261221") + roster_entry("HUB2", "N8",
                                                                              "261219")
    yield "roster", "old_and_same", roster_entry("HUB", "N1", "261001") + roster_entry(
        "HUB", "N2", "261221", "new tag") * 2
    yield "roster", "part_record", roster_entry("HUB", "N9", "261222")[:50]

    yield "send_descriptor", "to_n1", descriptor("DATA.TXT", ["N1", "N2"])
    yield "send_descriptor", "to_all", descriptor("DATA.TXT", ["ALL"])
    yield "send_descriptor", "hub_file", descriptor("KEEP.TXT", ["N2", "ABC"])
    yield "send_descriptor", "path", descriptor("..\\GLOBAL.NET", ["N1"])

    yield "user_list", "two_users", struct.pack("<HH", 0x1234, 0xBEEF)
    yield "user_list", "odd", struct.pack("<HHB", 1, 2, 3)

    yield "zip_members", "packet", zip_of([("ABC.INF", node_record("ABC", [("GEN", 0)])),
                                           ("ABC.USR", b"\x34\x12"),
                                           ("GEN", message(1))])
    yield "zip_members", "stored_paths", zip_of([("dir/abc.inf", b"x"), ("../EVIL", b"y"),
                                                 ("C:\\BAD", b"z"), ("GEN", b"g")],
                                                zipfile.ZIP_STORED)
    yield "zip_members", "repeated", zip_of([("GEN", b"one"), ("gen", b"two"),
                                             ("GEN", b"three")])


def main():
    warnings.simplefilter("ignore")  # "repeated" holds one name twice on purpose
    for target, name, data in seeds():
        directory = os.path.join(ROOT, target)
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
