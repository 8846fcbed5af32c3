#!/usr/bin/env python3
"""Builds the player's setup program (scripts/setup.nsi) with makensis from a staged folder.

Usage:
  make-setup.py --stage DIR --version V --out FILE.exe [--branding FILE] [--icon FILE.ico]
                [--epoch SECONDS] [--sign COMMAND]
  make-setup.py --branding FILE --show icon|product|publisher

--stage      a folder holding launcher.exe, config.xml and data/: everything setup installs
--version    the launcher's version (1.0.0 or 1.0.0-14-g1a2b3c4)
--branding   the skin's setup.ini (product, publisher, icon); default skin/setup.ini
--icon       another icon than the one setup.ini names
--epoch      the time the installed files get (default SOURCE_DATE_EPOCH): the same sources
             give the same setup, byte for byte
--sign       a command that signs the executable it is given in place: the uninstaller as
             makensis makes it, then the setup
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEYS = ("product", "publisher", "icon")
# Characters no Windows file name holds; the product names a folder and a shortcut.
NOT_IN_NAMES = set('\\/:*?"<>|')


class Refused(Exception):
    pass


def read_branding(path):
    """The keys of setup.ini, the icon made absolute; refuses what setup could not use."""
    try:
        with open(path, encoding="utf-8-sig") as source:
            lines = source.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise Refused("%s: %s" % (path, error))
    values = {}
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if not text or text[0] in ";#":
            continue
        key, equals, value = text.partition("=")
        key, value = key.strip(), value.strip()
        if not equals or key not in KEYS:
            raise Refused('%s:%d: not "product|publisher|icon = value": %s' % (path, number, text))
        if key in values:
            raise Refused("%s:%d: %s is given twice" % (path, number, key))
        values[key] = value
    missing = [key for key in KEYS if not values.get(key)]
    if missing:
        raise Refused("%s: no %s" % (path, ", ".join(missing)))
    product = values["product"]
    if (any(c in NOT_IN_NAMES or ord(c) < 32 for c in product) or product != product.strip()
            or product.endswith(".") or len(product) > 64):
        raise Refused('%s: product "%s" cannot name a folder (at most 64 characters, none of '
                      '\\ / : * ? " < > |, not ending in a dot)' % (path, product))
    if any(ord(c) < 32 for c in values["publisher"]):
        raise Refused("%s: publisher holds a control character" % path)
    values["icon"] = os.path.join(os.path.dirname(os.path.abspath(path)), values["icon"])
    return values


def check_icon(path):
    try:
        with open(path, "rb") as icon:
            head = icon.read(4)
    except OSError:
        raise Refused("no icon file %s" % path)
    if head != b"\0\0\1\0":
        raise Refused("%s is not an .ico file" % path)


def nsis_string(text):
    """Text inside an NSIS double-quoted string."""
    return text.replace("$", "$$").replace('"', '$\\"')


def version_numbers(version):
    """1.0.0-14-g1a2b3c4 -> 1.0.0.14, as the executable's version resource has it."""
    base, _, rest = version.partition("-")
    parts = base.split(".")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        raise Refused("version %s is not N.N.N[-count-gHASH]" % version)
    count = rest.split("-")[0] if rest else "0"
    return ".".join(parts + [count if count.isdigit() else "0"])


def staged_files(stage):
    """Every file setup installs, as Windows paths relative to the install folder, sorted."""
    for name in ("launcher.exe", "config.xml"):
        if not os.path.isfile(os.path.join(stage, name)):
            raise Refused("%s holds no %s" % (stage, name))
    files = []
    for folder, dirs, names in os.walk(stage):
        dirs.sort()
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), stage)
            if relative == "launcher.exe" or relative == "config.xml" or relative.startswith("data" + os.sep):
                files.append(relative)
            else:
                raise Refused("%s: %s is not something setup installs (launcher.exe, config.xml, data)"
                              % (stage, relative))
    return sorted(files, key=lambda f: (f.count(os.sep), f))


def file_lists(stage, files):
    """The INSTALL_FILES and REMOVE_FILES macros of setup.nsi."""
    install, remove, folders = [], [], set()
    current = None
    for relative in files:
        folder = os.path.dirname(relative)
        windows = relative.replace(os.sep, "\\")
        if folder != current:
            install.append('  SetOutPath "$INSTDIR%s"' % ("\\" + nsis_string(folder.replace(os.sep, "\\")) if folder else ""))
            current = folder
        while folder:
            folders.add(folder)
            folder = os.path.dirname(folder)
        install.append('  File "/oname=%s" "%s"' % (nsis_string(os.path.basename(relative)),
                                                    nsis_string(os.path.join(stage, relative))))
        remove.append('  Delete "$INSTDIR\\%s"' % nsis_string(windows))
    # Deepest folders first; RMDir without /r leaves a folder the player put files in.
    for folder in sorted(folders, key=lambda f: (-f.count(os.sep), f)):
        remove.append('  RMDir "$INSTDIR\\%s"' % nsis_string(folder.replace(os.sep, "\\")))
    return ("!macro INSTALL_FILES\n%s\n!macroend\n!macro REMOVE_FILES\n%s\n!macroend\n"
            % ("\n".join(install), "\n".join(remove)))


def build(args):
    branding = read_branding(args.branding)
    icon = os.path.abspath(args.icon) if args.icon else branding["icon"]
    check_icon(icon)
    stage = os.path.abspath(args.stage)
    files = staged_files(stage)
    numbers = version_numbers(args.version)
    epoch = args.epoch if args.epoch is not None else os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is None:
        raise Refused("no --epoch and no SOURCE_DATE_EPOCH: the installed files' times would be the build's")
    for relative in files:
        os.utime(os.path.join(stage, relative), (int(epoch), int(epoch)))
    out = os.path.abspath(args.out)
    makensis = shutil.which("makensis")
    if not makensis:
        raise Refused("makensis is missing (scripts/install-deps.sh installs Debian's nsis)")

    work = tempfile.mkdtemp(prefix="launcher-setup.")
    try:
        defines = os.path.join(work, "defines.nsh")
        lists = os.path.join(work, "files.nsh")
        text = ['!define PRODUCT "%s"' % nsis_string(branding["product"]),
                '!define PUBLISHER "%s"' % nsis_string(branding["publisher"]),
                '!define VERSION "%s"' % nsis_string(args.version),
                '!define VERSION_NUMBERS "%s"' % numbers,
                '!define ICON "%s"' % nsis_string(icon),
                '!define OUTFILE "%s"' % nsis_string(out + ".tmp")]
        if args.sign:
            # makensis hands the command to the shell: a script of known name in a folder of
            # known name keeps the checkout's path out of it.
            signer = os.path.join(work, "sign-uninstaller")
            with open(signer, "w") as script:
                script.write("#!/bin/sh\nexec %s \"$1\"\n" % args.sign)
            os.chmod(signer, 0o755)
            text.append('!define SIGN_UNINSTALLER "%s"' % nsis_string(signer))
        with open(defines, "w", encoding="utf-8-sig") as target:
            target.write("\n".join(text) + "\n")
        with open(lists, "w", encoding="utf-8-sig") as target:
            target.write(file_lists(stage, files))
        command = [makensis, "-NOCONFIG", "-INPUTCHARSET", "UTF8", "-V2", "-WX",
                   "-DSETUP_DEFINES=" + defines, "-DSETUP_FILES=" + lists,
                   os.path.join(ROOT, "scripts", "setup.nsi")]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stdout)
            raise Refused("makensis failed")
        if args.sign:
            subprocess.run(shlex.split(args.sign) + [out + ".tmp"], check=True)
        os.replace(out + ".tmp", out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if os.path.exists(out + ".tmp"):
            os.remove(out + ".tmp")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stage")
    parser.add_argument("--version")
    parser.add_argument("--out")
    parser.add_argument("--branding", default=os.path.join(ROOT, "skin", "setup.ini"))
    parser.add_argument("--icon")
    parser.add_argument("--epoch", type=int)
    parser.add_argument("--sign")
    parser.add_argument("--show", choices=KEYS)
    args = parser.parse_args()
    try:
        if args.show:
            print(read_branding(args.branding)[args.show])
            return 0
        if not (args.stage and args.version and args.out):
            parser.error("--stage, --version and --out are needed")
        build(args)
    except Refused as problem:
        sys.stderr.write("make-setup: %s\n" % problem)
        return 1
    except subprocess.CalledProcessError as failed:
        sys.stderr.write("make-setup: %s failed (%d)\n" % (failed.cmd[0], failed.returncode))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
