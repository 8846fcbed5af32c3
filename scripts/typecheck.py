#!/usr/bin/env python3
"""Prints, one per line, the compile commands of a CMake build's sources under the given
folders, made to check the source only (-fsyntax-only: every diagnostic, no code written).
Usage: scripts/typecheck.py BUILD FOLDER... (folders relative to the source tree)"""
import json
import os
import shlex
import sys

build, folders = sys.argv[1], sys.argv[2:]
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
prefixes = tuple(os.path.join(root, folder) + os.sep for folder in folders)
with open(os.path.join(build, "compile_commands.json")) as file:
    entries = json.load(file)
for entry in entries:
    if not entry["file"].startswith(prefixes) or not entry["file"].endswith(".cpp"):
        continue
    args, kept = shlex.split(entry["command"]), []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-MT", "-MF"):  # no object, no dependency file
            skip = True
        elif arg not in ("-MD", "-c"):
            kept.append(arg)
    print(f"cd {shlex.quote(entry['directory'])} && {shlex.join(kept + ['-fsyntax-only'])}")
