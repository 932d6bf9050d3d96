"""Checks of the built zeltui.dll from outside our C++ reader.

check_module.py pefile_cross_check ZELTUI_DUMP DLL
    pefile, an independent PE reader, must see a 64-bit DLL without imports,
    the file version 1.0.0.0, and the same resource tree (type, name,
    language, size) as zeltui-dump --resources.
check_module.py dump_listing ZELTUI_DUMP DLL
    zeltui-dump lists every dialog with its controls, and refuses files that
    are not libraries.
"""
import os
import subprocess
import sys

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False)


def pefile_cross_check(dump, dll):
    import pefile  # Debian's python3-pefile

    pe = pefile.PE(dll)
    check(pe.FILE_HEADER.Machine == 0x8664, "machine is not x64")
    check(pe.OPTIONAL_HEADER.Magic == 0x20B, "not PE32+")
    check(pe.is_dll(), "not a DLL")
    check(not getattr(pe, "DIRECTORY_ENTRY_IMPORT", []), "the library imports something")
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (0x10000, 0), "file version is not 1.0.0.0")

    theirs = []
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                theirs.append("%s %s %d %d" % (rtype.id if rtype.id is not None else rtype.name,
                                               name.id if name.id is not None else name.name,
                                               lang.id, lang.data.struct.Size))
    listed = run(dump, "--resources", dll)
    check(listed.returncode == 0, "zeltui-dump --resources failed: " + listed.stderr)
    ours = listed.stdout.splitlines()
    check(ours == theirs, "resource trees differ:\n  ours:   %s\n  pefile: %s" % (
        sorted(set(ours) - set(theirs)), sorted(set(theirs) - set(ours))))
    check(len(ours) == 56 + 42 + 4, "%d resources" % len(ours))


def dialog_block(listing, dialog_id):
    lines = listing.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("dialog %d " % dialog_id):
            block = [line]
            for following in lines[i + 1:]:
                if not following.startswith("    "):
                    break
                block.append(following)
            return block
    return []


def dump_listing(dump, dll):
    listed = run(dump, dll)
    check(listed.returncode == 0, "zeltui-dump failed: " + listed.stderr)
    listing = listed.stdout
    check(listing.startswith("image: machine 0x00008664, DLL,"), "no image line")
    check("imports: none" in listing.splitlines()[0], "imports listed")
    check(sum(line.startswith("dialog ") for line in listing.splitlines()) == 56, "not 56 dialogs")

    tiles = dialog_block(listing, 210)
    check(tiles and tiles[0].startswith('dialog 210 "TILINIG_5X5_SELECTION" 428x294 font "MS Shell Dlg" 8 weight 400'),
          "dialog 210 header: %r" % (tiles[:1],))
    check(len(tiles) == 1 + 31, "dialog 210 lists %d controls" % (len(tiles) - 1))
    check(any(' Static "32" ' in line for line in tiles), "the 5x5 count")
    main = dialog_block(listing, 174)
    check(any('Button "QV VERIDAN TECHNOLOGIES               " ' in line and "exstyle 0x00002000" in line
              for line in main), "the QV group with its trailing spaces")
    maxdpi = dialog_block(listing, 181)
    check(any('"DON\\"T SHOW ME THIS MESSAGE AGAIN"' in line and line.endswith(" hidden") for line in maxdpi),
          "the hidden check box of 181")
    check("icon group 127: image 1 32x32 16 colours 4 bits;" in listing, "icon group line")
    check("bitmap 143: 28x27, 4 bits a pixel" in listing, "bitmap 143 line")
    check("version 1: file version 1.0.0.0" in listing, "version line")
    check("YourCompanyName.YourDivision.YourApp" in listing, "manifest text")

    not_a_library = run(dump, __file__)
    check(not_a_library.returncode == 1 and "no MZ header" in not_a_library.stderr,
          "a text file: %d %r" % (not_a_library.returncode, not_a_library.stderr))
    missing = run(dump, dll + ".missing")
    check(missing.returncode == 2 and "cannot read" in missing.stderr, "a missing file: %d" % missing.returncode)
    # A directory, or a file that cannot be read whole, is refused with a message, never an abort.
    for unreadable in (os.path.dirname(dll), "/proc/self/mem"):
        refused = run(dump, unreadable)
        check(refused.returncode == 2 and refused.stderr.startswith("zeltui-dump: cannot read " + unreadable + ": "),
              "%s: %d %r" % (unreadable, refused.returncode, refused.stderr))
    usage = run(dump)
    check(usage.returncode == 2 and "usage:" in usage.stderr, "no arguments: %d" % usage.returncode)


def main():
    name, dump, dll = sys.argv[1:4]
    {"pefile_cross_check": pefile_cross_check, "dump_listing": dump_listing}[name](dump, dll)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
