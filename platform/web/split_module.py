#!/usr/bin/env python3
"""Splits the linked program (its functions named) into the page's two parts of code:

    split_module.py LINKED.wasm FIRST_LOAD.txt ASYNCIFY_ONLY.txt FIRST.wasm SECOND.wasm

FIRST.wasm keeps the functions FIRST_LOAD.txt names (those the program runs from its start
through editing, found by first_load.mjs) and every function that can be on the stack at a
wait (ASYNCIFY_ONLY.txt): the program's stack is never unwound through the page's loading of
the second part. SECOND.wasm holds the rest; the first part calls into it through its table,
which the page fills in by loading the second part the first time one of them is called.
Names the program no longer has are left out, and counted: a list grown stale costs only
where the second part is fetched, never what the program does.
"""
import re
import subprocess
import sys

# The characters a function's name keeps as they are in binaryen's lists; the others are
# written \xx, as binaryen writes them.
PLAIN = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'*+-./:<=>?@\\^_`|~")


def escaped(name):
    return ''.join(c if c in PLAIN else '\\%02x' % ord(c) for c in name)


def main(linked, first_load, asyncify_only, first, second):
    keep = set()
    with open(first_load, encoding='utf-8') as f:
        keep.update(line.rstrip('\n') for line in f if line.strip() and not line.startswith('#'))
    with open(asyncify_only, encoding='utf-8') as f:
        keep.update(escaped(line.rstrip('\n')) for line in f if line.strip())
    keep_file = linked + '.keep.txt'
    with open(keep_file, 'w', encoding='utf-8') as f:
        f.write(''.join(n + '\n' for n in sorted(keep)))
    run = subprocess.run(['wasm-split', linked, '--keep-funcs=@' + keep_file, '-o1', first, '-o2', second,
                          '--enable-mutable-globals', '--enable-sign-ext'],
                         capture_output=True, text=True)
    missing = [line for line in run.stderr.splitlines() if re.match(r'warning: function .* does not exist', line)]
    other = [line for line in run.stderr.splitlines() if line not in missing]
    if other:
        sys.stderr.write('\n'.join(other) + '\n')
    if run.returncode != 0:
        sys.exit(run.returncode)
    if missing:
        print(f'split_module.py: {len(missing)} functions of {first_load} are no longer in the program '
              '(node platform/web/first_load.mjs makes the list again)')


if __name__ == '__main__':
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
