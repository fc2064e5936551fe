"""A process and its descendants as /proc shows them, and their memory: RSS and PSS summed
over the tree, and the tree's distinct physical pages (every present page of every process
counted once by its page frame number from /proc/PID/pagemap, which needs root), a figure
that does not move with whatever else shares the libraries."""

import os
import struct


def tree(pid):
    """pid and all its descendants."""
    children = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(d))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1


def _frames(pid, frames):
    """Adds the frame numbers of pid's present pages to frames; False without access."""
    ranges = []
    with open("/proc/%d/smaps" % pid) as f:
        start = end = None
        for line in f:
            head = line.split(None, 1)[0]
            if "-" in head and not head.endswith(":"):
                a, b = head.split("-")
                start, end = int(a, 16), int(b, 16)
            elif head == "Rss:" and int(line.split()[1]) > 0:
                ranges.append((start, end))
    with open("/proc/%d/pagemap" % pid, "rb") as pm:
        for start, end in ranges:
            pm.seek(start // PAGE * 8)
            data = pm.read((end - start) // PAGE * 8)
            for (entry,) in struct.iter_unpack("<Q", data):
                if entry & PRESENT:
                    pfn = entry & PFN_MASK
                    if pfn == 0:
                        return False  # frame numbers are hidden from this user
                    frames.add(pfn)
    return True


def memory(pid):
    """(processes, RSS MiB, PSS MiB, distinct physical pages MiB or None)."""
    procs = tree(pid)
    rss = pss = 0
    frames = set()
    known = True
    for p in procs:
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
            if known:
                known = _frames(p, frames)
        except OSError:
            pass
    unique = len(frames) * PAGE / 1048576.0 if known else None
    return len(procs), rss / 1024.0, pss / 1024.0, unique
