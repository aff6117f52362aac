#!/usr/bin/env python3
"""Include loops between components (a header and its source) and the arrows between folders."""
import os, re, sys, collections
root = sys.argv[1] if len(sys.argv) > 1 else 'src'
inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
comp_of = {}
files = []
for d, _, fs in os.walk(root):
    for f in fs:
        if f.endswith(('.h', '.cpp')):
            p = os.path.join(d, f); rel = os.path.relpath(p, root)
            files.append(rel)
def comp(rel): return os.path.splitext(rel)[0]
comps = {comp(f) for f in files}
edges = collections.defaultdict(set)
for f in files:
    src = open(os.path.join(root, f), encoding='utf-8', errors='replace').read()
    for i in inc.findall(src):
        c = os.path.splitext(i)[0]
        if c in comps and c != comp(f):
            edges[comp(f)].add(c)
# Tarjan
index = {}; low = {}; st = []; on = set(); sccs = []; n = [0]
sys.setrecursionlimit(100000)
def sc(v):
    index[v] = low[v] = n[0]; n[0] += 1; st.append(v); on.add(v)
    for w in edges[v]:
        if w not in index: sc(w); low[v] = min(low[v], low[w])
        elif w in on: low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        s = []
        while True:
            w = st.pop(); on.discard(w); s.append(w)
            if w == v: break
        if len(s) > 1: sccs.append(sorted(s))
for v in sorted(comps):
    if v not in index: sc(v)
print(f"include loops: {len(sccs)}")
for s in sorted(sccs): print("  " + " ".join(s))
def folder(c):
    parts = c.split('/')
    return '/'.join(parts[:-1])
arrows = collections.Counter()
for a, bs in edges.items():
    for b in bs:
        fa, fb = folder(a), folder(b)
        if fa != fb: arrows[(fa, fb)] += 1
print("arrows between folders (from -> to: includes):")
for (a, b), k in sorted(arrows.items()):
    back = arrows.get((b, a))
    print(f"  {a} -> {b}: {k}" + (f"   (and back: {back})" if back else ""))
