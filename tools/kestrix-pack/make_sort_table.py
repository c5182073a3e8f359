#!/usr/bin/env python3
"""Writes src/pack/GeneralSortTable.cpp: each character's part of a General sort order key.

Usage: make_sort_table.py general-legacy.tsv > src/pack/GeneralSortTable.cpp

The input holds the key of `a` + C + `b` for every character C. `a` and `b` weigh 4A and 4C
with no diacritic, so each key shows what C adds:

    4A <C's weights> 4C 01 [diacritics [01 case 01 kana marks [01 punctuation]]] 00

Diacritics are one byte for each weighted character, 02 when it has none, trailing 02s left
out; a character without weights of its own shows only the diacritic it lays on `a`. The
case section is always empty (General sort order ignores case). Kana marks end with
FF 02 80 FF 80. Punctuation entries are 80 0B 06 W: position 1, weight W.

The table lists runs of consecutive characters, one token each (all numbers hexadecimal):
    FIRST[-LAST]=WEIGHTS[+STEP][/DIACRITICS][^[MARK]]   weighted; STEP advances the weights
                                                        per character, bytes 02..FF taken
                                                        as digits; ^ marks a kana
    FIRST[-LAST]/DIACRITIC                              a mark laid on the character before
    FIRST[-LAST]!WEIGHT                                 punctuation, sorted after the rest
    FIRST[-LAST].                                       ignored
"""

import sys

KANA_SUFFIX = bytes.fromhex("ff0280ff80")
PUNCTUATION_AT_1 = bytes.fromhex("800b06")


def sections(rest):
    """Splits what follows C's weights into its four sections, or None when it does not fit."""
    if len(rest) < 2 or rest[0] != 0x01 or rest[-1] != 0x00:
        return None
    parts = rest[1:-1].split(b"\x01", 3)
    parts += [b""] * (4 - len(parts))
    diacritics, case, kana, punctuation = parts
    if case or any(b < 2 for b in diacritics):
        return None
    if kana and not kana.endswith(KANA_SUFFIX):
        return None
    if punctuation and (len(punctuation) != 4 or not punctuation.startswith(PUNCTUATION_AT_1)):
        return None
    return diacritics, kana, punctuation


def entry(key):
    """What one character adds to a key, from the key of a + C + b."""
    found = []
    for end in range(1, len(key)):
        if key[0] == 0x4A and key[end] == 0x4C:
            parts = sections(key[end + 1:])
            if parts is not None:
                found.append((key[1:end], parts))
    if len(found) != 1:
        raise ValueError("cannot split key " + key.hex())
    weights, (diacritics, kana, punctuation) = found[0]
    if punctuation:
        assert not weights and not diacritics and not kana
        return ("!", punctuation[3])
    if not weights:
        assert not kana and len(diacritics) <= 1
        return ("/", diacritics[0]) if diacritics else (".",)
    assert diacritics[:1] in (b"", b"\x02")
    own = diacritics[1:]
    if kana:
        return ("=", weights, own, kana[: -len(KANA_SUFFIX)])
    return ("=", weights, own, None)


def advance(weights, step):
    """The weights `step` places further on: bytes 02..FF counted as digits."""
    digits = bytearray(weights)
    for _ in range(step):
        i = len(digits) - 1
        while i >= 0 and digits[i] == 0xFF:
            digits[i] = 0x02
            i -= 1
        if i < 0:
            return None
        digits[i] += 1
    return bytes(digits)


def runs(entries):
    """Groups consecutive characters whose entries follow one another."""
    out = []
    for cp in sorted(entries):
        e = entries[cp]
        if out:
            run = out[-1]
            last, step = run["last"], run["step"]
            head = entries[run["first"]]
            if cp == last + 1 and e[0] == head[0]:
                if e[0] == ".":
                    run["last"] = cp
                    continue
                if e[0] == "=" and e[2:] == head[2:] and len(e[1]) == len(head[1]):
                    previous = entries[last][1]
                    for s in [step] if step is not None else range(0, 8):
                        if advance(previous, s) == e[1]:
                            run["last"], run["step"] = cp, s
                            break
                    if run["last"] == cp:
                        continue
        out.append({"first": cp, "last": cp, "step": None})
    return out


def token(run, entries):
    first, last = run["first"], run["last"]
    e = entries[first]
    text = "%04X" % first + ("-%04X" % last if last != first else "")
    if e[0] == ".":
        return text + "."
    if e[0] in "/!":
        return text + e[0] + "%02X" % e[1]
    text += "=" + e[1].hex().upper()
    if run["step"]:
        text += "+%X" % run["step"]
    if e[2]:
        text += "/" + e[2].hex().upper()
    if e[3] is not None:
        text += "^" + e[3].hex().upper()
    return text


def main():
    entries = {}
    with open(sys.argv[1], encoding="utf-8", newline="\n") as f:
        for line in f.read().split("\n"):
            if not line:
                continue
            text, key = line.split("\t")
            if len(text) == 3 and text[0] == "a" and text[2] == "b":
                entries[ord(text[1])] = entry(bytes.fromhex(key))
    lines, current = [], ""
    for run in runs(entries):
        t = token(run, entries)
        if len(current) + len(t) + 1 > 88:
            lines.append(current)
            current = ""
        current += (" " if current else "") + t
    lines.append(current)
    print("// Generated by tools/kestrix-pack/make_sort_table.py from the General sort order keys")
    print("// of every character; see that script for the notation. Do not edit by hand.")
    print('#include "pack/GeneralSortOrder.h"')
    print()
    print("namespace kestrix::pack {")
    print()
    print("std::string_view GeneralSortOrder::table() {")
    print("    return")
    for i, line in enumerate(lines):
        print('        "%s\\n"%s' % (line, ";" if i + 1 == len(lines) else ""))
    print("}")
    print()
    print("}  // namespace kestrix::pack")


if __name__ == "__main__":
    main()
