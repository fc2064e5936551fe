#!/usr/bin/env python3
"""Prints the linear UnescapeUnicode against the literal algorithm, size by size, from the
JSON that ReplyTextBench writes with --benchmark_out."""

import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
times = {}
for r in runs:
    if r.get("run_type") == "iteration":
        name, size = r["name"].rsplit("/", 1)
        times[(name, int(size))] = r["real_time"]
print("UnescapeUnicode against the literal algorithm (same run):")
for size in sorted({s for (_, s) in times}):
    fast = times.get(("BM_UnescapeUnicode", size))
    slow = times.get(("BM_LiteralUnescapeUnicode", size))
    if fast and slow:
        print("  %8d bytes: %10.1f us vs %12.1f us literal: %8.0fx" % (size, fast, slow, slow / fast))
