#!/usr/bin/env python3
"""The libraries link one way: each folder's sources include headers only
of the libraries it links (directly or through them, as its CMakeLists
states), and no library links itself through a cycle.

Usage: layers_check.py SOURCE_DIR   (exit 1 and the offending lines when not)
"""
import os
import re
import sys


def libraries(root):
    """Name -> the project libraries its talma_library() DEPS name."""
    found = {}
    for folder in sorted(os.listdir(root)):
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        with open(cmake) as f:
            m = re.search(r"talma_library\((\w+)\s+DEPS([^)]*)\)", f.read())
        if m:
            found[m.group(1)] = m.group(2).split()
    return {name: {d for d in deps if d in found} for name, deps in found.items()}


def reachable(deps, name):
    seen, todo = set(), list(deps[name])
    while todo:
        d = todo.pop()
        if d not in seen:
            seen.add(d)
            todo.extend(deps[d])
    return seen


def main():
    root = sys.argv[1]
    deps = libraries(root)
    faults = []
    for name in sorted(deps):
        linked = reachable(deps, name)
        if name in linked:
            faults.append(f"{name} links itself through a cycle")
        folder = os.path.join(root, name)
        for file in sorted(os.listdir(folder)):
            if not file.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(folder, file), errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s+"(\w+)/', line)
                    if m and m.group(1) in deps and m.group(1) != name and m.group(1) not in linked:
                        faults.append(f"{name}/{file}:{number}: includes {m.group(1)}/, which {name} does not link")
    if len(deps) < 5:
        faults.append(f"only {len(deps)} libraries found under {root}")
    print("\n".join(faults) or "every library includes only what it links")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
