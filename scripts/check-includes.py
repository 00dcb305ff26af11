#!/usr/bin/env python3
"""Holds every #include "..." in src/ against the library table of docs/architecture.md.

A library may include its own headers (private ones beside the file, public ones as
"<lib>/x.h") and the public headers of the libraries that the table lets it use. The table
must also be the link graph of the CMake files, so the map, the build and the code say the
same thing. Prints one line per fault and exits 1 when there is any.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
MAP = ROOT / "docs" / "architecture.md"

LIBRARY = re.compile(r"add_library\(tirelo_(\w+)")
LINKS = re.compile(r"target_link_libraries\(tirelo_(\w+)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# A row of the map's table: | `views` | `src/views` | `presentation`, `model`, ... |
ROW = re.compile(r"^\|\s*`(\w+)`\s*\|\s*`([^`]+)`\s*\|([^|]*)\|", re.M)


def links_from_cmake():
    """{name: links} from the CMake files under src/."""
    found = {}
    for cmake in sorted(SRC.rglob("CMakeLists.txt")):
        text = cmake.read_text()
        for name in LIBRARY.findall(text):
            links = set()
            for target, items in LINKS.findall(text):
                if target == name:
                    links |= {t for t in re.findall(r"\btirelo_(\w+)", items) if t != "warnings"}
            found[name] = links
    return found


def libraries_from_map():
    """{name: (folder, uses)} from the table in docs/architecture.md."""
    return {
        name: (folder, set(re.findall(r"`(\w+)`", uses)))
        for name, folder, uses in ROW.findall(MAP.read_text())
    }


def owner(path, libraries):
    """The library whose folder holds `path`, the deepest folder winning."""
    rel = path.relative_to(ROOT).as_posix()
    best = None
    for name, (folder, _) in libraries.items():
        if rel.startswith(folder + "/") and (best is None or len(folder) > len(libraries[best][0])):
            best = name
    return best


def public_header(include, libraries):
    """The library that exports `include` as "<lib>/x.h", or None."""
    first = include.split("/", 1)[0]
    if first not in libraries or "/" not in include:
        return None
    folder = ROOT / libraries[first][0]
    # app exports its rooms from its own folder ("app/<room>/x.h"), the others from include/;
    # a room that is a library of its own (app/desktop) exports its headers itself.
    header = folder.parent / include if first == "app" else folder / "include" / include
    return owner(header, libraries) if header.is_file() else None


def main():
    faults = []
    built = links_from_cmake()
    mapped = libraries_from_map()
    if not mapped:
        faults.append(f"{MAP.relative_to(ROOT)}: no library table found")
    for name in sorted(set(built) | set(mapped)):
        if name not in mapped:
            faults.append(f"{MAP.relative_to(ROOT)}: library '{name}' is built but not in the table")
        elif name not in built:
            faults.append(f"{MAP.relative_to(ROOT)}: library '{name}' is in the table but not built")
        elif built[name] != mapped[name][1]:
            faults.append(
                f"{MAP.relative_to(ROOT)}: '{name}' may use {sorted(mapped[name][1]) or 'nothing'}, "
                f"the build links {sorted(built[name]) or 'nothing'}"
            )
        elif not (ROOT / mapped[name][0]).is_dir():
            faults.append(f"{MAP.relative_to(ROOT)}: '{name}' has no folder {mapped[name][0]}")

    if faults:
        for fault in faults:
            print(fault)
        return 1

    for source in sorted(p for p in SRC.rglob("*") if p.suffix in (".h", ".cpp")):
        lib = owner(source, mapped)
        if lib is None:
            faults.append(f"{source.relative_to(ROOT)}: in no library's folder")
            continue
        allowed = {lib} | mapped[lib][1]
        text = source.read_text()
        for match in INCLUDE.finditer(text):
            include = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            where = f"{source.relative_to(ROOT)}:{line}"
            exporter = public_header(include, mapped)
            if exporter is None:
                private = source.parent / include
                if "/" in include or not private.is_file():
                    faults.append(f'{where}: "{include}" is no header beside it nor any library\'s public header')
                continue
            if exporter not in allowed:
                faults.append(f'{where}: {lib} includes "{include}" of {exporter}, which it does not use')

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
