#!/usr/bin/env python3
"""Include loops between components, and the arrows between folders.

A component is a header and its source (Foo.h with Foo.cpp); a source without a header is a
component of its own. A loop is a set of components that reach each other through their
#include "…" lines (a strongly connected set). Includes are read as written, relative to the root
given (the project writes them from src/: "platform/engines/Database.h").

Run from the repository's root:

    python3 scripts/include-loops.py src            # the loops, then the arrows between folders
    python3 scripts/include-loops.py src --edges    # also the includes inside each loop
    python3 scripts/include-loops.py src --check    # exits 1 on any loop, naming it (ctest)

The arrows between folders count a component's includes of another folder's components; an arrow
both ways is marked "(and back: n)".
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def component(path):
    return os.path.splitext(path)[0]


def folder(comp):
    return comp.rpartition('/')[0]


def read_edges(root):
    files = []
    for d, _, names in os.walk(root):
        for name in names:
            if name.endswith(('.h', '.cpp')):
                files.append(os.path.relpath(os.path.join(d, name), root).replace(os.sep, '/'))
    comps = {component(f) for f in files}
    edges = collections.defaultdict(set)
    for f in files:
        with open(os.path.join(root, f), encoding='utf-8', errors='replace') as text:
            for included in INCLUDE.findall(text.read()):
                target = component(included)
                if target in comps and target != component(f):
                    edges[component(f)].add(target)
    return comps, edges


def loops(comps, edges):
    """Tarjan's strongly connected sets of more than one component, without recursion."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(comps):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            v, children = work[-1]
            w = next(children, None)
            if w is not None:
                if w not in index:
                    index[w] = low[w] = counter
                    counter += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(edges[w]))))
                elif w in on_stack:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[v])
            if low[v] == index[v]:
                members = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    members.append(w)
                    if w == v:
                        break
                if len(members) > 1:
                    found.append(sorted(members))
    return sorted(found)


def main(argv):
    args = [a for a in argv if not a.startswith('--')]
    root = args[0] if args else 'src'
    comps, edges = read_edges(root)
    sets = loops(comps, edges)
    print(f"include loops: {len(sets)}")
    for members in sets:
        print("  " + " ".join(members))
        if '--edges' in argv:
            inside = set(members)
            for a in members:
                for b in sorted(edges[a] & inside):
                    print(f"      {a} -> {b}")
    arrows = collections.Counter()
    for a, targets in edges.items():
        for b in targets:
            if folder(a) != folder(b):
                arrows[(folder(a), folder(b))] += 1
    print("arrows between folders (from -> to: includes):")
    for (a, b), count in sorted(arrows.items()):
        back = arrows.get((b, a))
        print(f"  {a} -> {b}: {count}" + (f"   (and back: {back})" if back else ""))
    if '--check' in argv:
        for members in sets:
            print("include loop: " + " ".join(members), file=sys.stderr)
        return 1 if sets else 0
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
