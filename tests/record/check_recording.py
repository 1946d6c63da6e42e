#!/usr/bin/env python3
"""Reads a recording of driver calls with Python's own JSON reader and prints
a summary as one JSON object; exits 1 at the first line that does not parse.
"shapes" holds, per call, each distinct list of field names in line order."""
import collections
import json
import sys

counts = collections.Counter()
shapes = collections.defaultdict(list)
names = set()
last_time = {}
ordered = True
with open(sys.argv[1], "rb") as recording:
    for number, raw in enumerate(recording, 1):
        try:
            line = json.loads(raw.decode("ascii"))
        except ValueError as error:
            sys.exit(f"line {number}: {error}")
        if number == 1:
            header = line
            continue
        counts[line["call"]] += 1
        if list(line) not in shapes[line["call"]]:
            shapes[line["call"]].append(list(line))
        if "name" in line:
            names.add(line["name"].encode("latin-1").hex())
        thread = line["thread"]
        ordered = ordered and line["t"] >= last_time.get(thread, 0) and line.get("start", 0) <= line["t"]
        last_time[thread] = line["t"]
print(json.dumps({"lines": number, "header": header, "calls": counts, "names": sorted(names),
                  "threads": len(last_time), "ordered": ordered, "shapes": shapes}))
