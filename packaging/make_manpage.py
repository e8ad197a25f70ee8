#!/usr/bin/env python3
"""Writes a program's manual page from its own --help, so the two never disagree.

make_manpage.py OUT.1 TAIL.roff PROGRAM [NAME]: runs PROGRAM --help and, for each command its
help lists under "Subcommands:", PROGRAM COMMAND --help, in turn for their own commands. NAME is
what the page calls the program (by default PROGRAM's file name). TAIL.roff, written beside, adds
what help does not hold (files, see also).

Help reads as: a description, a usage line, then sections, each a line ending in ":" followed by
lines of two-space-indented items (a name, two spaces or more, its text, which may go on in
deeper-indented lines), then closing paragraphs. Options, Positionals and Subcommands become
lists; other sections keep their layout.
"""
import os
import re
import subprocess
import sys

LISTS = ("Options", "Positionals", "Subcommands")


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def help_of(program, words):
    done = subprocess.run([program, *words, "--help"], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"make_manpage.py: {program} {' '.join(words)} --help failed: {done.stderr.strip()}")
    return done.stdout


def parse(text):
    """(description paragraphs, usage, [(section, [lines])], closing paragraphs): a paragraph
    is the lines up to a blank one, joined."""
    description, usage, sections, closing = [], "", [], []
    current = None
    paragraph = []

    def end_paragraph():
        if paragraph:
            (closing if sections else description).append(" ".join(paragraph))
            paragraph.clear()

    usage_goes_on = False
    for line in text.rstrip("\n").split("\n"):
        if not usage and line.lower().startswith("usage:"):
            end_paragraph()
            usage = line.split(":", 1)[1].strip()
            usage_goes_on = True
        elif usage_goes_on and line.startswith(" ") and line.strip():
            # A further form of the command, aligned under the first.
            usage += "\n" + line.strip()
        elif re.fullmatch(r"[A-Z][A-Za-z ]*:", line):
            usage_goes_on = False
            end_paragraph()
            current = (line[:-1], [])
            sections.append(current)
        elif current is not None and line.startswith("  "):
            current[1].append(line)
        elif line.strip():
            usage_goes_on = False
            current = None
            paragraph.append(line.strip())
        else:
            usage_goes_on = False
            current = None
            end_paragraph()
    end_paragraph()
    return description, usage, sections, closing


def items(lines):
    """[(name, text)] of a list section: a name, then its text over one or more lines."""
    out = []
    for line in lines:
        if line.startswith("   ") and out:
            name, text = out[-1]
            out[-1] = (name, (text + " " + line.strip()).strip())
            continue
        parts = re.split(r"\s{2,}", line.strip(), maxsplit=1)
        out.append((parts[0], parts[1] if len(parts) > 1 else ""))
    return out


def list_section(lines, page):
    for name, text in items(lines):
        name = re.sub(r"^(-\w),(--)", r"\1, \2", name)
        page.append(".TP")
        page.append(f"\\fB{roff(name)}\\fR")
        page.append(roff(text))


def command_pages(program, name, words, page, footer):
    """A command's usage, text and options, then those of its own commands. Its usage names the
    program as it was run, so the page's name takes its place."""
    description, usage, sections, closing = parse(help_of(program, words))
    page.append(f'.SS "{roff(" ".join([name, usage.split(" ", 1)[1] if " " in usage else ""]).strip())}"')
    page.append(roff(" ".join(description)))
    subcommands = []
    for title, lines in sections:
        if title == "Subcommands":
            subcommands = [n for n, _ in items(lines)]
        elif title in LISTS:
            list_section([l for l in lines if not l.strip().startswith("-h,--help")], page)
    for line in closing:
        if line not in footer:
            page += [".PP", roff(line)]
    for sub in subcommands:
        command_pages(program, name, [*words, sub], page, footer)


def summary(description, name):
    """The first sentence of the description, for the page's NAME line."""
    if not description:
        return name
    first = re.split(r"(?<=[.:;])\s", description[0], maxsplit=1)[0]
    return first.rstrip(".:;")


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: make_manpage.py OUT.1 TAIL.roff PROGRAM [NAME]")
    out, tail, program = sys.argv[1:4]
    name = sys.argv[4] if len(sys.argv) == 5 else os.path.basename(program)
    description, usage, sections, closing = parse(help_of(program, []))
    version = subprocess.run([program, "--version"], capture_output=True, text=True).stdout.strip()
    version = re.sub(r"^\S+", name, version)
    page = [f'.TH {name.upper()} 1 "" "{version}" "Veldrune Mapeditor"', ".SH NAME",
            f"{name} \\- {roff(summary(description, name))}", ".SH SYNOPSIS"]
    for i, form in enumerate(usage.split("\n")):
        words = form.split(" ", 1)
        page += ([".br"] if i else []) + [f"\\fB{name}\\fR {roff(words[1] if len(words) > 1 else '')}".rstrip()]
    page.append(".SH DESCRIPTION")
    for i, paragraph in enumerate(description):
        page += ([".PP"] if i else []) + [roff(paragraph)]
    commands = []
    for title, lines in sections:
        if title == "Subcommands":
            commands = [n for n, _ in items(lines)]
        elif title in LISTS:
            page.append(f".SH {title.upper()}")
            list_section(lines, page)
        else:
            page += [f".SH {roff(title.upper())}", ".nf"] + [roff(l[2:]) for l in lines] + [".fi"]
    if commands:
        page.append(".SH COMMANDS")
        for command in commands:
            command_pages(program, name, [command], page, closing)
    status = [l for l in closing if l.lower().startswith("exit status")]
    notes = [l for l in closing if l not in status]
    if notes:
        page.append(".SH NOTES")
        for i, line in enumerate(notes):
            page += ([".PP"] if i else []) + [roff(line)]
    if status:
        page += [".SH EXIT STATUS", roff(status[0].split(":", 1)[1].strip())]
    with open(tail, encoding="utf-8") as f:
        page.append(f.read().rstrip("\n"))
    temp = out + ".part"
    with open(temp, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")
    os.replace(temp, out)


if __name__ == "__main__":
    main()
