#!/usr/bin/env python3
"""Reads a recording of driver calls with Python's own JSON reader and prints
a summary as one JSON object; exits 1 at the first line that does not parse,
or that breaks the rules of a file several processes share: every line
carries its process id, and each process's header comes before its calls.
"header" is the first header, "headers" all of them in file order;
"shapes" holds, per call, each distinct list of field names in line order;
"threads" counts (process, thread) pairs; "ordered" says whether each
thread's times ascend."""
import collections
import json
import sys

counts = collections.Counter()
shapes = collections.defaultdict(list)
names = set()
headers = []
calls_by_process = collections.Counter()
last_time = {}
ordered = True
number = 0
with open(sys.argv[1], "rb") as recording:
    for number, raw in enumerate(recording, 1):
        try:
            line = json.loads(raw.decode("ascii"))
        except ValueError as error:
            sys.exit(f"line {number}: {error}")
        if not isinstance(line.get("pid"), int):
            sys.exit(f"line {number}: no process id")
        pid = line["pid"]
        if "format" in line:
            if any(header["pid"] == pid for header in headers):
                sys.exit(f"line {number}: a second header for process {pid}")
            headers.append(line)
            continue
        if not any(header["pid"] == pid for header in headers):
            sys.exit(f"line {number}: a call of process {pid} before its header")
        calls_by_process[pid] += 1
        counts[line["call"]] += 1
        if list(line) not in shapes[line["call"]]:
            shapes[line["call"]].append(list(line))
        if "name" in line:
            names.add(line["name"].encode("latin-1").hex())
        thread = (pid, line["thread"])
        ordered = ordered and line["t"] >= last_time.get(thread, 0) and line.get("start", 0) <= line["t"]
        last_time[thread] = line["t"]
print(json.dumps({"lines": number, "header": headers[0] if headers else {}, "headers": headers,
                  "calls": counts, "callsByProcess": {str(pid): n for pid, n in calls_by_process.items()},
                  "names": sorted(names), "threads": len(last_time), "ordered": ordered, "shapes": shapes}))
