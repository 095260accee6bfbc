#!/usr/bin/env python3
"""Compiles every header of the layers alone: each in a translation unit of its
own that includes it and nothing else, with the flags (include folders,
definitions, warnings) of its own source file, else of a source file beside it in the build's
compile_commands.json. A header that leans on what its includer happened to
include first fails here.

  python3 scripts/check_headers.py BUILD_DIR
"""

import json
import pathlib
import shlex
import subprocess
import sys
import tempfile

LAYERS = ("text", "regex", "http", "extract", "batch", "cli", "app")


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    commands = json.loads((build / "compile_commands.json").read_text())

    # The flags of one source file per folder (the first met; a folder is one target).
    by_folder = {}
    by_source = {}
    for entry in commands:
        source = pathlib.Path(entry["file"])
        if source.suffix != ".cpp" or "CMakeFiles" in source.parts or "_autogen" in str(source):
            continue
        try:
            rel = source.resolve().relative_to(root)
        except ValueError:
            continue  # generated into the build folder
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        by_folder.setdefault(rel.parent, (args, entry["directory"]))
        by_source[rel] = (args, entry["directory"])

    # The stand-in curl header of the pure http target refuses to compile on purpose.
    headers = sorted(
        h for layer in LAYERS for h in (root / layer).rglob("*.h") if "no_libcurl" not in h.parts
    )
    failed = []
    with tempfile.TemporaryDirectory() as scratch:
        for header in headers:
            rel = header.relative_to(root)
            folder = rel.parent
            while folder not in by_folder and folder != pathlib.Path("."):
                folder = folder.parent  # internal/ headers use their layer's flags
            if folder not in by_folder:
                failed.append(f"{rel}: no source file beside it in {build.name}/compile_commands.json")
                continue
            # A header's own source file, where it has one, knows its target
            # best (http/transfer.h is the transfer target's, beside pure files).
            args, directory = by_source.get(rel.with_suffix(".cpp"), by_folder[folder])
            unit = pathlib.Path(scratch) / (str(rel).replace("/", "_") + ".cpp")
            unit.write_text(f'#include "{rel}"\n')
            cmd = [args[0]]
            skip = False
            for a in args[1:]:
                if skip:
                    skip = False
                    continue
                if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
                    skip = True
                    continue
                if a in ("-MD", "-MMD") or a.endswith(".cpp"):
                    continue
                cmd.append(a)
            cmd += ["-fsyntax-only", str(unit)]
            run = subprocess.run(cmd, cwd=directory, capture_output=True, text=True)
            if run.returncode != 0:
                failed.append(f"{rel}:\n{run.stderr}")
    for f in failed:
        print(f, file=sys.stderr)
    print(f"{len(headers) - len(failed)} of {len(headers)} headers compile alone")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
