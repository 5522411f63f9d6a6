#!/usr/bin/env python3
"""Each hole's removed volume, the carve engine's against CGAL's corefinement, over seeds and
wall sizes. Prints one line per wall (the worst hole's relative difference, and its index) and
a summary; exits 1 when any hole differs by more than the tolerance, or a carve left the wall
open.

  bench/anchors/carve_sweep.py [--sizes 1000,3000,10000] [--seeds 1-20] [--holes 20]
                               [--tolerance 1e-6] [--quads]
"""
import argparse
import os
import subprocess
import sys


def seeds_of(text):
    out = []
    for part in text.split(','):
        if '-' in part:
            a, b = part.split('-')
            out.extend(range(int(a), int(b) + 1))
        else:
            out.append(int(part))
    return out


def field(line, key):
    for word in line.split():
        if word.startswith(key + '='):
            return word[len(key) + 1:]
    return None


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.splitlines()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default=None, help='folder of the built tools')
    parser.add_argument('--sizes', default='1000,3000,10000')
    parser.add_argument('--seeds', default='1-20')
    parser.add_argument('--holes', type=int, default=20)
    parser.add_argument('--tolerance', type=float, default=1e-6)
    parser.add_argument('--quads', action='store_true', help='the wall as quads rather than triangles')
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = args.build or os.path.join(root, 'build/release/bench/anchors')

    worst_all, bad, open_walls = 0.0, 0, 0
    for size in [int(s) for s in args.sizes.split(',')]:
        for seed in seeds_of(args.seeds):
            zq2 = run([os.path.join(build, 'carve_zq2'), str(size), str(args.holes), str(seed)] +
                      (['quads'] if args.quads else []))
            cgal = run([os.path.join(build, 'carve_cgal'), str(size), str(args.holes), str(seed)])
            ours = [float(x) for x in field(next(l for l in zq2 if ' carve_each ' in l), 'removed_m3').split(',')]
            theirs = [float(x) for x in field(next(l for l in cgal if '_each ' in l), 'removed_m3').split(',')]
            summary = next(l for l in zq2 if ' carve ' in l)
            opened = int(field(summary, 'open_carves'))
            rel = [(a - b) / b if b else a for a, b in zip(ours, theirs)]
            i = max(range(len(rel)), key=lambda k: abs(rel[k])) if rel else 0
            worst = abs(rel[i]) if rel else 0.0
            over = sum(1 for r in rel if abs(r) > args.tolerance)
            bad += over
            open_walls += opened > 0
            worst_all = max(worst_all, worst)
            print(f'F={size} seed={seed}: worst hole {i} {rel[i] if rel else 0:+.3e} '
                  f'(zq2 {ours[i] if ours else 0:.9g}, CGAL {theirs[i] if theirs else 0:.9g} m3), '
                  f'{over} over {args.tolerance:g}, open carves {opened}', flush=True)
    print(f'worst relative difference {worst_all:.3e}; holes over {args.tolerance:g}: {bad}; walls left open: {open_walls}')
    return 1 if bad or open_walls else 0


if __name__ == '__main__':
    sys.exit(main())
