#!/usr/bin/env python3
"""The manual pages as man reads them: each renders without a warning, each
names all the others under SEE ALSO, and the recording format's page has an
entry for every field and the format version that recording/keldax_recording.h
gives.
    man_pages_test.py PACKAGING_FOLDER RECORDING_HEADER"""
import os
import pathlib
import re
import subprocess
import sys

folder = pathlib.Path(sys.argv[1])
header = pathlib.Path(sys.argv[2]).read_text()
# Every page of the set, whether or not this tree has it yet.
expected = {("keldax-record", "1"), ("keldax-recording", "1"), ("keldax-recording", "5"),
            ("keldax-replay", "1"), ("keldax-sim", "1"), ("keldaxctl", "1"), ("keldax_sample", "1"),
            ("keldax-gpio", "7"), ("keldax-comedi", "7")}
failures = []

pages = sorted(p for p in folder.iterdir() if re.fullmatch(r".+\.[1-9]", p.name))
environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
for page in pages:
    rendered = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)], env=environment,
                              capture_output=True, text=True)
    if rendered.returncode != 0 or rendered.stderr:
        failures.append(f"{page.name}: man says: {rendered.stderr.strip()} (status {rendered.returncode})")
    source = page.read_text()
    see_also = source.split(".SH SEE ALSO\n", 1)[1] if ".SH SEE ALSO\n" in source else ""
    named = {(name.replace("\\-", "-"), section) for name, section in re.findall(r"^\.BR (\S+) \((\d)\)", see_also, re.M)}
    own = tuple(page.name.rsplit(".", 1))
    missing = expected - {own} - named
    if missing:
        failures.append(f"{page.name}: SEE ALSO lacks " + ", ".join(f"{n}({s})" for n, s in sorted(missing)))

# The tags of the format page's entries: ".B name" or ".BR a \", \" b ...".
format_page = (folder / "keldax-recording.5").read_text()
tags = set()
for tag in re.findall(r"^\.TP\n(\.BR? .*)$", format_page, re.M):
    words = re.findall(r'"[^"]*"|\S+', tag)[1:]
    tags.update(w.replace("\\-", "-") for w in (words[::2] if tag.startswith(".BR") else words))
fields = set(re.findall(r'constexpr std::string_view \w+Field = "(\w+)";', header))
if not fields:
    failures.append("no fields found in the recording header")
for field in sorted(fields - tags):
    failures.append(f"keldax-recording.5: no entry for the field \"{field}\"")
version = re.search(r"constexpr int Version = (\d+);", header).group(1)
if version not in tags:
    failures.append(f"keldax-recording.5: no entry for format version {version}")

for failure in failures:
    print(failure, file=sys.stderr)
print(f"{len(pages)} manual pages checked, {len(fields)} recording fields")
sys.exit(1 if failures else 0)
