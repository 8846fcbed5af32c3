#!/usr/bin/env python3
"""Where the bytes of launcher.exe go: its sections, by part of the program, and its largest
objects and symbols, read from the linker's map of an unstripped link and the symbols' sizes.

Usage: size-report.py MAP EXE [--nm NM] [--top N] [--markdown]
MAP is the map of the unstripped link (-Wl,-Map), EXE that unstripped executable. The parts:
the launcher's own objects, libstdc++, libgcc (its unwinder included), the mingw C run-time
(start-up code, libmingwex, msvcrt's import stubs, winpthreads), the system DLLs' import stubs,
the resources, and what the linker makes itself (the relocations, padding).
"""
import argparse
import collections
import os
import re
import subprocess
import sys

# The sections that hold the file's bytes, in the order the table shows them (the unwind tables:
# .eh_frame on i686, .xdata and .pdata on x86_64); the start-up tables and the thread-local
# template, a few bytes, count with the data.
SECTIONS = [".text", ".rdata", ".eh_frame", ".xdata", ".pdata", ".data", ".idata", ".rsrc", ".reloc"]
FOLDED = {".CRT": ".data", ".tls": ".data"}
PARTS = ["launcher", "libstdc++", "libgcc", "mingw CRT", "system imports", "resources", "linker"]
CRT_LIBS = {"libmingw32.a", "libmingwex.a", "libmsvcrt.a", "libmoldname.a", "libpthread.a",
            "libwinpthread.a"}


def part_of(origin):
    """The part a map's input file belongs to: 'liblauncher_win.a(Log.cpp.obj)', a path..."""
    archive = re.sub(r"\(.*\)$", "", origin)
    name = os.path.basename(archive)
    if name.endswith(".res"):
        return "resources"
    if name.startswith("liblauncher") or archive.startswith("CMakeFiles/"):
        return "launcher"
    if name == "libstdc++.a":
        return "libstdc++"
    if name in ("libgcc.a", "libgcc_eh.a", "crtbegin.o", "crtend.o"):
        return "libgcc"
    if name in CRT_LIBS or name.startswith("crt"):
        return "mingw CRT"
    if name.endswith(".a"):
        return "system imports"
    return "linker"


def object_name(origin):
    """A short name of an input file: 'Log.cpp.obj', 'libstdc++.a(cow-string-inst.o)'."""
    if origin == "dll stuff":  # what ld calls the base relocations it makes
        return "(base relocations)"
    m = re.match(r"(.*)\((.*)\)$", origin)
    if m:
        archive = os.path.basename(m.group(1))
        return m.group(2) if archive.startswith("liblauncher") else f"{archive}({m.group(2)})"
    return os.path.basename(origin)


def output_section(name):
    """The table's column of an output section of the map, None for those without file bytes."""
    name = FOLDED.get(name, name)
    return name if name in SECTIONS else None


def read_map(path):
    """(output section, input section, size, origin) of every input section the link kept,
    and the output sections' own sizes."""
    entries, outputs = [], {}
    lines = open(path, encoding="utf-8", errors="replace").read().split("\n")
    start = next((i for i, l in enumerate(lines) if l.startswith("Linker script and memory map")), 0)
    current = None
    pending = None
    for line in lines[start:]:
        m = re.match(r"^(\.[\w.$]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
        if m:  # an output section
            current = m.group(1)
            outputs[current] = int(m.group(3), 16)
            continue
        if current is None:
            continue
        if pending is not None:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m:
                entries.append((current, pending, int(m.group(2), 16), m.group(3).strip()))
            pending = None
            continue
        m = re.match(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            entries.append((current, m.group(1), int(m.group(3), 16), m.group(4).strip()))
            continue
        m = re.match(r"^ \*fill\*\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
        if m:
            entries.append((current, "*fill*", int(m.group(2), 16), "(padding)"))
            continue
        m = re.match(r"^ ([.\w$]\S*)$", line)
        if m and not line.startswith(" *"):
            pending = m.group(1)
    return entries, outputs


def pe_sections(exe, objdump):
    """Size in the file of each section of the executable (rounded to the file alignment)."""
    out = subprocess.run([objdump, "-h", exe], capture_output=True, text=True, check=True).stdout
    sections = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) >= 7 and f[0].isdigit():
            sections[f[1]] = int(f[2], 16)
    return sections


def symbols(exe, nm):
    """(size, kind, name) of the executable's code and data symbols, largest first."""
    out = subprocess.run([nm, "--size-sort", "-S", "-C", exe], capture_output=True, text=True,
                         check=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r"^([0-9a-f]+) ([0-9a-f]+) (\w) (.*)$", line)
        if not m or m.group(3) in "nN":
            continue
        name = m.group(4)
        if name.startswith("."):  # a section's own symbol, not a function or object
            continue
        found.append((int(m.group(2), 16), m.group(3), name))
    found.sort(key=lambda s: -s[0])
    return found


def short(name, width=110):
    """A symbol's name with the standard strings' long spellings shortened."""
    for char, alias in (("char", "std::string"), ("wchar_t", "std::wstring"),
                        ("char16_t", "std::u16string")):
        traits = f"std::char_traits<{char}>"
        name = name.replace(f"std::__cxx11::basic_string<{char}, {traits}, std::allocator<{char}> >",
                            alias)
        name = name.replace(f"std::basic_string_view<{char}, {traits} >", alias + "_view")
        name = name.replace(f"std::__cxx11::basic_string<{char}, {traits}>", alias)
    return name if len(name) <= width else name[: width - 1] + "…"


def read_resources(exe):
    """(type, name, bytes) of each resource of an executable, from its resource directory."""
    data = open(exe, "rb").read()
    u16 = lambda at: int.from_bytes(data[at:at + 2], "little")
    u32 = lambda at: int.from_bytes(data[at:at + 4], "little")
    pe = u32(0x3C)
    sections, optional = u16(pe + 6), u16(pe + 20)
    table = pe + 24 + optional
    for i in range(sections):
        entry = table + 40 * i
        if data[entry:entry + 8].rstrip(b"\0") == b".rsrc":
            rva, raw = u32(entry + 12), u32(entry + 20)
            break
    else:
        return []
    kinds = {1: "cursor", 2: "bitmap", 3: "icon", 4: "menu", 5: "dialog", 6: "string table",
             10: "raw data", 12: "cursor group", 14: "icon group", 16: "version", 23: "HTML",
             24: "manifest"}

    def entries(directory):
        count = u16(raw + directory + 12) + u16(raw + directory + 14)
        for i in range(count):
            at = raw + directory + 16 + 8 * i
            key, target = u32(at), u32(at + 4)
            if key & 0x80000000:
                text = raw + (key & 0x7FFFFFFF)
                key = data[text + 2:text + 2 + 2 * u16(text)].decode("utf-16-le")
            yield key, target

    found = []
    for kind, names in entries(0):
        for name, languages in entries(names & 0x7FFFFFFF):
            size = sum(u32(raw + leaf + 4) for _, leaf in entries(languages & 0x7FFFFFFF))
            found.append((kinds.get(kind, kind), name, size))
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("map")
    ap.add_argument("exe")
    ap.add_argument("--nm", default="i686-w64-mingw32-nm")
    ap.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    ap.add_argument("--top", type=int, default=20)
    ap.add_argument("--shipped", help="the shipped (stripped) executable, for its total size")
    args = ap.parse_args()

    entries, outputs = read_map(args.map)
    by_part = collections.defaultdict(lambda: collections.Counter())
    by_object = collections.Counter()
    object_part = {}
    for out_section, name, size, origin in entries:
        section = output_section(out_section)
        if section is None or size == 0:
            continue
        part = "linker" if origin == "(padding)" else part_of(origin)
        by_part[part][section] += size
        if origin != "(padding)":
            obj = object_name(origin)
            by_object[obj] += size
            object_part[obj] = part
    # What the map does not give as input sections: the relocations the linker makes, and the
    # rest of each output section (its own alignment).
    sizes = collections.Counter()
    for name, size in pe_sections(args.exe, args.objdump).items():
        if output_section(name):
            sizes[output_section(name)] += size
    columns = [s for s in SECTIONS if sizes[s]]
    for section in columns:
        counted = sum(by_part[p][section] for p in PARTS)
        if sizes.get(section, 0) > counted:
            by_part["linker"][section] += sizes[section] - counted

    w = print
    w("| Part | " + " | ".join(f"`{s}`" for s in columns) + " | All |")
    w("|---|" + "---:|" * (len(columns) + 1))
    total = collections.Counter()
    for part in PARTS:
        row = by_part[part]
        total.update(row)
        w(f"| {part} | " + " | ".join(f"{row[s]:,}" for s in columns) + f" | {sum(row[s] for s in columns):,} |")
    w("| **all** | " + " | ".join(f"**{total[s]:,}**" for s in columns) +
      f" | **{sum(total[s] for s in columns):,}** |")
    w("")
    if args.shipped:
        w(f"File: {os.path.getsize(args.shipped):,} bytes (the sections above, each rounded up to "
          "512 bytes, and the headers).")
        w("")
    w("The resources (`.rsrc` also holds their directory):")
    w("")
    w("| Resource | Name | Bytes |")
    w("|---|---|---:|")
    for kind, name, size in sorted(read_resources(args.exe), key=lambda r: -r[2]):
        w(f"| {kind} | {name} | {size:,} |")
    w("")
    w(f"The largest {args.top} objects (all their sections):")
    w("")
    w("| Object | Part | Bytes |")
    w("|---|---|---:|")
    for obj, size in by_object.most_common(args.top):
        w(f"| `{obj}` | {object_part[obj]} | {size:,} |")
    w("")
    w(f"The largest {args.top} symbols (`nm --size-sort -S`: code to the next symbol):")
    w("")
    w("| Symbol | Kind | Bytes |")
    w("|---|---|---:|")
    for size, kind, name in symbols(args.exe, args.nm)[: args.top]:
        w(f"| `{short(name)}` | {'code' if kind in 'tT' else 'data'} | {size:,} |")


if __name__ == "__main__":
    sys.exit(main())
