#!/usr/bin/env python3
"""Writes library/dsp/resampling/ZSincTable.inc: the kernel of the high-quality resampler.

Entry t is the kernel at a distance of t / 128 source samples. It is built in three steps:

1. A Kaiser-windowed sinc: k(d) = g * sin(pi g d) / (pi g d) * w(d), with w the Kaiser window of
   beta 10.08 that is 1 at d = 0 and 1 / I0(beta) (about 3.3e-4) at the last non-zero entry 2462.
   Entry 2463 is 0 so that the linear read of the last tap has a right neighbour.
2. Scaled to unit area (the sum of all entries, both sides, divided by 128 is 1), so that the kernel
   stretched for shrinking keeps the level of a constant. The cut-off g is chosen so that entry 0 of the
   scaled kernel is CUTOFF, and the telling entries come out as before.
3. Corrected per phase. The interpolator reads, for a fraction r of a sample, 37 taps at distances
   r, r + 1, ..., r + 18 behind and 1 - r, ..., 18 - r ahead, each by linear interpolation between two
   entries. Their sum is piecewise linear in r, so it is 1 everywhere once it is 1 at r = D / 128 for
   D = 0 .. 128 (128 taken as the limit r -> 1). These sums involve the entries D + 128 k and
   128 - D + 128 k only, so the phases pair up (D with 128 - D) into independent blocks of one or two
   sums. Each block gets the smallest change (least squares, equal weights) that makes its sums exactly 1,
   leaving the telling entries (0, 1, 64, 128, 256, 512, 1024, 2048, 2432) and the entries beyond the
   last one read (2433 ..) as they are. The largest change is about 1e-5, in the tail near entry 2304.

Plain math only (no numpy), so that the table regenerates identically wherever Python runs.

Usage: python3 tools/gen_sinc_table.py [output path]
"""
import math
import os
import sys

TABLE_SIZE = 2464
STEPS = 128                   # entries per source sample
TAPS_EACH_SIDE = 18
LAST_READ = STEPS * (TAPS_EACH_SIDE + 1)  # 2432: the largest entry the 37-tap read touches
CUTOFF = 0.8314723729548406   # entry 0: the pass band as a fraction of the source's Nyquist frequency
BETA = 10.08
WINDOW_END = 2462             # last non-zero entry
TELLING = (0, 1, 64, 128, 256, 512, 1024, 2048, 2432)


def bessel_i0(x):
    """Modified Bessel function of the first kind, order 0, by its power series."""
    total = 1.0
    term = 1.0
    k = 1
    while True:
        term *= (x / (2.0 * k)) ** 2
        total += term
        if term < 1e-18 * total:
            return total
        k += 1


def kaiser(t):
    r = t / WINDOW_END
    if r > 1.0:
        return 0.0
    return bessel_i0(BETA * math.sqrt(max(0.0, 1.0 - r * r))) / bessel_i0(BETA)


WINDOW = [kaiser(t) if t < TABLE_SIZE - 1 else 0.0 for t in range(TABLE_SIZE)]


def unit_area_kernel(g):
    """The windowed sinc of cut-off g, scaled to unit area."""
    raw = [0.0] * TABLE_SIZE
    raw[0] = g
    for t in range(1, TABLE_SIZE - 1):
        x = math.pi * g * t / STEPS
        raw[t] = g * math.sin(x) / x * WINDOW[t]
    area = (2.0 * math.fsum(raw) - raw[0]) / STEPS
    return [v / area for v in raw]


def solve_cutoff():
    """The cut-off whose unit-area kernel has CUTOFF as entry 0 (bisection; entry 0 rises with g)."""
    low, high = 0.8, 0.86
    for _ in range(200):
        middle = 0.5 * (low + high)
        if middle in (low, high):
            break
        if unit_area_kernel(middle)[0] < CUTOFF:
            low = middle
        else:
            high = middle
    return 0.5 * (low + high)


def phase_sum_row(d):
    """Entry -> coefficient of the tap sum at the fraction d / 128 (d = 128: the limit r -> 1)."""
    row = {}
    for k in range(TAPS_EACH_SIDE + 1):          # behind: distances r, r + 1, ..., r + 18
        row[d + STEPS * k] = row.get(d + STEPS * k, 0) + 1
    for m in range(TAPS_EACH_SIDE):              # ahead: distances 1 - r, ..., 18 - r
        row[STEPS - d + STEPS * m] = row.get(STEPS - d + STEPS * m, 0) + 1
    return row


def solve_small(matrix, vector):
    """Gaussian elimination with partial pivoting for the 1 x 1 and 2 x 2 systems of the blocks."""
    n = len(vector)
    a = [list(matrix[i]) + [vector[i]] for i in range(n)]
    for p in range(n):
        pivot = max(range(p, n), key=lambda i: abs(a[i][p]))
        a[p], a[pivot] = a[pivot], a[p]
        for i in range(p + 1, n):
            f = a[i][p] / a[p][p]
            for j in range(p, n + 1):
                a[i][j] -= f * a[p][j]
    x = [0.0] * n
    for i in reversed(range(n)):
        x[i] = (a[i][n] - sum(a[i][j] * x[j] for j in range(i + 1, n))) / a[i][i]
    return x


def correct_phases(table):
    fixed = set(TELLING)
    for d in range(STEPS // 2 + 1):
        phases = [d] if d == STEPS // 2 else [d, STEPS - d]
        rows = [phase_sum_row(p) for p in phases]
        free = sorted({t for row in rows for t in row if t not in fixed and t <= LAST_READ})
        a = [[row.get(t, 0) for t in free] for row in rows]
        b = [1.0 - math.fsum(c * table[t] for t, c in row.items()) for row in rows]
        m = [[math.fsum(x * y for x, y in zip(ri, rj)) for rj in a] for ri in a]
        lam = solve_small(m, b)
        for j, t in enumerate(free):
            table[t] += math.fsum(a[i][j] * lam[i] for i in range(len(rows)))
    return table


def check(table, reference):
    for t in TELLING:
        assert table[t] == reference[t], t
    for d in range(STEPS + 1):
        total = math.fsum(c * table[t] for t, c in phase_sum_row(d).items())
        assert abs(total - 1.0) < 1e-12, (d, total)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "library", "dsp", "resampling", "ZSincTable.inc")
    g = solve_cutoff()
    kernel = unit_area_kernel(g)
    values = correct_phases(list(kernel))
    check(values, kernel)
    with open(path, "w", encoding="ascii") as out:
        out.write("// Generated by tools/gen_sinc_table.py; do not edit.\n")
        out.write("// Kaiser-windowed sinc (beta %r, cut-off %r), unit area, every phase's 37 taps summing to 1.\n"
                  % (BETA, g))
        for i in range(0, TABLE_SIZE, 4):
            out.write("    " + " ".join("%s," % repr(v) for v in values[i:i + 4]) + "\n")


if __name__ == "__main__":
    main()
