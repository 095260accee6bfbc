#!/usr/bin/env python3
"""Man page and bash completion made from a program's --help text.

    from_help.py man PROGRAM VERSION OUT.1.gz      (roff, section 1, gzipped)
    from_help.py completion PROGRAM OUT            (bash)

PROGRAM is the built executable; its --help output is read.

The help text is read in the shape both programs print it:

    PROGRAM: one line saying what it is.

    Usage:
      PROGRAM COMMAND [options] ARG
      PROGRAM --help | --version

    COMMAND: what it does, in a paragraph ...
      -X, --method GET|POST|HEAD  what the option does; further lines of the
                                  description are indented deeper
          --raw                   an option without a short form

    Exit status:
      0  what it means

    Examples:
      PROGRAM ...

A paragraph that starts with "COMMAND:" (a command from the usage lines)
holds that command's options; one that starts with "Request options, the
same for fetch, extract ... and batch:" holds options that every command it
names takes. Options, commands and exit codes added to the
help text reach the man page and the completion on the next build.
"""
import gzip
import os
import re
import subprocess
import sys

# "  -X, --method GET|POST|HEAD  text" or "      --raw  text"; an argument is
# written in capitals (FILE, URL, GET|POST|HEAD).
OPTION = re.compile(r"^  (?:(-[A-Za-z0-9]), |    )(--[a-z0-9][a-z0-9.-]*)(?: ([A-Z][A-Z0-9_:|-]*))?(?: +(.*))?$")
SHORT_ONLY = re.compile(r"^  (-[A-Za-z0-9])(?: ([A-Z][A-Z0-9_:|-]*))?(?: +(.*))?$")
EXIT_CODE = re.compile(r"^  (\d+)  +(.*)$")


def paragraphs(text):
    block = []
    for line in text.splitlines():
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


class Option:
    def __init__(self, short, long, arg, text):
        self.short, self.long, self.arg, self.text = short, long, arg, [text] if text else []


class Help:
    def __init__(self, text, program):
        self.program = program
        blocks = list(paragraphs(text))
        head = blocks.pop(0)[0]
        self.summary = head.split(": ", 1)[1].rstrip(".") if ": " in head else head
        self.usage = []
        self.commands = []
        self.sections = []  # (title or None, [("text", line) | ("option", Option) | ("item", code, [lines])])
        self.shared = {}  # a shared section's title -> the commands that take its options
        self.exit_status = []
        self.examples = []
        for block in blocks:
            first = block[0]
            if first == "Usage:":
                self.usage = [line.strip() for line in block[1:]]
                for line in self.usage:
                    words = line.split()
                    if len(words) > 1 and not words[1].startswith("-"):
                        self.commands.append(words[1])
            elif first == "Exit status:":
                self.exit_status = self._items(block[1:])
            elif first == "Examples:":
                self.examples = [line.strip() for line in block[1:]]
            else:
                self.sections.append(self._section(block))

    @staticmethod
    def _items(lines):
        items = []
        for line in lines:
            m = EXIT_CODE.match(line)
            if m:
                items.append([m.group(1), [m.group(2)]])
            elif items:
                items[-1][1].append(line.strip())
        return items

    def _section(self, block):
        title = None
        m = re.match(r"^([a-z][a-z-]*): (.*)$", block[0])
        shared = re.match(r"^([A-Z][a-z]+ options), the same for (.*):$", block[0])
        if m and m.group(1) in self.commands:
            title = m.group(1)
            block = [m.group(2)] + block[1:]
        elif shared:
            title = shared.group(1)
            self.shared[title] = [w for w in re.findall(r"[a-z][a-z-]*", shared.group(2)) if w in self.commands]
            block = block[1:]
        entries = []
        for line in block:
            m = OPTION.match(line)
            s = None if m else SHORT_ONLY.match(line)
            if m:
                entries.append(("option", Option(m.group(1), m.group(2), m.group(3), m.group(4))))
            elif s:
                entries.append(("option", Option(s.group(1), None, s.group(2), s.group(3))))
            elif line.startswith("   ") and entries and entries[-1][0] == "option":
                entries[-1][1].text.append(line.strip())
            else:
                entries.append(("text", line.strip()))
        return title, entries

    def options(self, command):
        return [e[1] for title, entries in self.sections if title == command or command in self.shared.get(title, [])
                for e in entries if e[0] == "option"]

    def global_words(self):
        words = []
        for line in self.usage:
            rest = line.split()[1:]
            if rest and rest[0].startswith("-"):  # "PROGRAM --help | --version"
                words += [w for w in rest if w.startswith("-") and w not in words]
        return self.commands + words

    def takes_files(self, command):
        return any(re.search(r"\bFILE\b", line) for line in self.usage if line.split()[1:2] == [command])


# ---- man page


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def man(help, version):
    name = help.program
    out = [f'.TH {name.upper()} 1 "" "srcpick {version}" "User Commands"', ".SH NAME", f"{roff(name)} \\- {roff(help.summary)}", ".SH SYNOPSIS", ".nf"]
    out += [roff(line) for line in help.usage]
    out += [".fi", ".SH DESCRIPTION"]
    for title, entries in help.sections:
        if title:
            out.append(f".SS {roff(title)}")
        else:
            out.append(".PP")
        in_text = False
        for kind, value in entries:
            if kind == "text":
                if not in_text:
                    out.append(".PP")
                out.append(roff(value))
                in_text = True
            else:
                in_text = False
                names = ", ".join(n for n in (value.short, value.long) if n)
                head = f"\\fB{roff(names)}\\fR" + (f" \\fI{roff(value.arg)}\\fR" if value.arg else "")
                out += [".TP", head, roff(" ".join(value.text))]
    if help.exit_status:
        out.append(".SH EXIT STATUS")
        for code, lines in help.exit_status:
            out += [".TP", code, roff(" ".join(lines))]
    if help.examples:
        out += [".SH EXAMPLES", ".nf"] + [roff(line) for line in help.examples] + [".fi"]
    others = {"srcpick": "srcpick-cli", "srcpick-cli": "srcpick"}
    if name in others:
        out += [".SH SEE ALSO", f"\\fB{roff(others[name])}\\fR(1)"]
    return "\n".join(out) + "\n"


# ---- bash completion


def bash_words(words):
    return " ".join(words)


def completion(help):
    fn = "_" + re.sub(r"[^A-Za-z0-9]", "_", help.program)
    lines = [
        f"# bash completion for {help.program}, made from its --help text when it was built.",
        f"{fn}() {{",
        "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}",
        "  local command='' i",
        "  COMPREPLY=()",
        "  for ((i = 1; i < COMP_CWORD; i++)); do",
        "    case ${COMP_WORDS[i]} in",
        f"      {'|'.join(help.commands)}) command=${{COMP_WORDS[i]}}; break ;;",
        "    esac",
        "  done",
        "  case $command in",
        "    '')",
        f"      mapfile -t COMPREPLY < <(compgen -W '{bash_words(help.global_words())}' -- \"$cur\")",
        "      ;;",
    ]
    for command in help.commands:
        options = help.options(command)
        lines.append(f"    {command})")
        lines.append("      case $prev in")
        for o in options:
            if not o.arg:
                continue
            names = "|".join(n for n in (o.short, o.long) if n)
            if "|" in o.arg:
                action = f"mapfile -t COMPREPLY < <(compgen -W '{o.arg.replace('|', ' ')}' -- \"$cur\")"
            elif o.arg in ("FILE", "PATH", "DIR"):
                action = "compopt -o filenames; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")"
            else:
                action = ":"  # free text: nothing to offer
            lines.append(f"        {names}) {action}; return ;;")
        lines.append("      esac")
        words = [n for o in options for n in (o.short, o.long) if n]
        lines.append("      if [[ $cur == -* ]]; then")
        lines.append(f"        mapfile -t COMPREPLY < <(compgen -W '{bash_words(words)}' -- \"$cur\")")
        if help.takes_files(command):
            lines.append("      else")
            lines.append("        compopt -o filenames; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")")
        lines.append("      fi")
        lines.append("      ;;")
    lines += ["  esac", "}", f"complete -F {fn} {help.program}"]
    return "\n".join(lines) + "\n"


def main(argv):
    kind, program = argv[1], argv[2]
    text = subprocess.run([program, "--help"], check=True, capture_output=True, encoding="utf-8").stdout
    help = Help(text, os.path.basename(program))
    if kind == "man":
        # mtime 0 and no file name inside: the same input gives the same bytes.
        with open(argv[4], "wb") as f, gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0) as z:
            z.write(man(help, argv[3]).encode("utf-8"))
    elif kind == "completion":
        with open(argv[3], "w", encoding="utf-8") as f:
            f.write(completion(help))
    else:
        sys.exit(f"from_help.py: unknown kind '{kind}'")


if __name__ == "__main__":
    main(sys.argv)
