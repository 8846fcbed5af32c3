#!/usr/bin/env python3
"""Writes the public suffix list that Debian packages (publicsuffix) in the launcher's form:
the rules that the list's default rule does not already give, each as a kind letter
('n' a name, 'w' the parent of a "*." rule, 'e' an exception) and the name's labels in
reverse order, in ASCII (IDNA), sorted and front-coded in groups of 32: a byte with the
length shared with the entry before (0 for a group's first), then the rest of the entry
(never empty), its last byte with the high bit set. Before the entries: the number of groups
and each group's offset from the first entry, as 32-bit little-endian numbers, so that a
lookup reads one group, not the list.
Read by src/browser/portable/PublicSuffixes.
Usage: scripts/make-public-suffixes.py LIST OUT"""
import sys

source, target = sys.argv[1], sys.argv[2]
keys = set()
with open(source, encoding="utf-8") as file:
    for line in file:
        rule = line.strip().split(" ")[0].split("\t")[0]
        if not rule or rule.startswith("//"):
            continue
        kind = "n"
        if rule.startswith("!"):
            kind, rule = "e", rule[1:]
        elif rule.startswith("*."):
            kind, rule = "w", rule[2:]
        labels = [label.encode("idna").decode("ascii") if not label.isascii() else label
                  for label in rule.lower().split(".")]
        if kind == "n" and len(labels) == 1:
            continue  # every single label is a public suffix by the default rule
        keys.add(kind + ".".join(reversed(labels)))
GROUP = 32
entries = bytearray()
offsets = []
previous = b""
for index, key in enumerate(sorted(k.encode("ascii") for k in keys)):
    shared = 0
    if index % GROUP == 0:
        offsets.append(len(entries))
    else:
        while shared < min(len(key), len(previous), 255) and key[shared] == previous[shared]:
            shared += 1
    rest = bytearray(key[shared:])  # a key is never the start of the one before it
    rest[-1] |= 0x80
    entries += bytes([shared]) + rest
    previous = key
header = len(offsets).to_bytes(4, "little") + b"".join(o.to_bytes(4, "little") for o in offsets)
with open(target, "wb") as file:
    file.write(header + entries)
