#!/usr/bin/env python3
"""Keeps the layers apart: fails when a file of the widget-free core includes a Qt Widgets
header or anything from app/, or when a folder below the application includes app/.

usage: check_layers.py SOURCE_DIR QT_WIDGETS_INCLUDE_DIR CORE_SOURCE_LIST_FILE
The list file names the core's sources (one absolute path a line), as CMake knows them.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
# Folders whose files never reach up into the application.
BELOW_APP = ("skin", "views", "update", "lookup", "catalogue", "export", "quote", "cli", "query", "config", "platform")


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def with_headers(paths):
    """The sources and the headers beside them."""
    out = set()
    for p in paths:
        out.add(p)
        stem, _ = os.path.splitext(p)
        if os.path.exists(stem + ".h"):
            out.add(stem + ".h")
    return out


def main():
    source_dir, widgets_dir, list_file = sys.argv[1:4]
    qt_dir = os.path.dirname(widgets_dir.rstrip("/"))
    # Headers that QtWidgets only forwards from the GUI and core modules do not count.
    shared = set()
    for module in ("QtGui", "QtCore"):
        if os.path.isdir(os.path.join(qt_dir, module)):
            shared |= set(os.listdir(os.path.join(qt_dir, module)))
    widget_headers = set(os.listdir(widgets_dir)) - shared
    with open(list_file) as f:
        core = with_headers(p for p in (line.strip() for line in f)
                            if p.endswith((".cpp", ".h")) and os.path.isfile(p) and p.startswith(source_dir))
    faults = []
    for path in sorted(core):
        for inc in includes(path):
            name = inc.split("/")[-1]
            if inc.startswith("QtWidgets/") or (inc == name and name in widget_headers):
                faults.append(f"{os.path.relpath(path, source_dir)}: core file includes Qt Widgets header <{inc}>")
            if inc.startswith("app/"):
                faults.append(f"{os.path.relpath(path, source_dir)}: core file includes {inc}")
    for folder in BELOW_APP:
        for root, _, files in os.walk(os.path.join(source_dir, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(root, name)
                for inc in includes(path):
                    if inc.startswith("app/"):
                        faults.append(f"{os.path.relpath(path, source_dir)}: includes {inc} from below the application")
    for fault in sorted(set(faults)):
        print(fault)
    if faults:
        print(f"{len(set(faults))} layering fault(s)")
        return 1
    print(f"layers kept: {len(core)} core files, folders {', '.join(BELOW_APP)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
