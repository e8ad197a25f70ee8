#!/usr/bin/env python3
"""The functions that can be on the stack while the program waits in the page, for Asyncify's
only-list: the callers of the waiting imports, their callers, and so on, following direct calls
and every indirect call that can reach one of them.

Which functions an indirect call can reach, of those of its type (a call of another type traps):
- a virtual call (the callee loaded from slot K of a table whose address is loaded from memory)
  reaches the functions at slot K of the program's virtual tables, and the plain ones;
- any other indirect call reaches the plain ones: the functions of the table that are no virtual
  method, and the virtual destructors (the C++ runtime calls those of objects destroyed at exit
  through plain pointers). A virtual method is otherwise only ever called through its virtual
  table: a pointer to a virtual member holds its slot, not its address.
So the list holds every function that can be on the stack at a wait. Assuming instead that an
indirect call can reach anything (Asyncify's own choice) instruments nearly the whole program.

Virtual tables are found in the data as C++ lays them out: an offset to the top (0 or small and
negative) and a type-info address (0 or in the data) before a run of function table indices.
Seeing a table where there is none only adds callees, never drops one.

Usage: asyncify_waits.py WASM_TEXT IMPORTS OUT
  WASM_TEXT  the program linked as the page links it but without Asyncify, with its function
             names (--profiling-funcs), in the text form (wasm-dis)
  IMPORTS    the waiting imports' names there, between commas ("web_wait,web_ask")
  OUT        one name a line, as the only-list takes them
Fails when an import is missing or nothing calls it: a wrong list would break the page.
"""
import re
import struct
import sys

PARAM = re.compile(r"\(param((?: \$\S+)? [^()]*)\)")
RESULT = re.compile(r"\(result ([^()]*)\)")
DATA = re.compile(r'^ \(data (?:\$\S+ )?\(i32\.const (-?\d+)\) "(.*)"\)$')


def unescape(name):
    """wasm-dis writes a name's special characters as \\XX (hex)."""
    return re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), name)


def only_list_name(name):
    """`name` as the only-list matches it: emcc reads a '.' there as a space, so each is a
    wildcard '*' instead, and a number the linker added to tell apart functions of one name
    (`__cxx_global_array_dtor.1`) may differ in the build with Asyncify: any number matches."""
    return re.sub(r"\.\d+$", "*", name).replace(".", "*")


def data_bytes(text):
    out = bytearray()
    i = 0
    simple = {"t": 9, "n": 10, "r": 13, '"': 34, "'": 39, "\\": 92}
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
        elif text[i + 1] in simple:
            out.append(simple[text[i + 1]])
            i += 2
        else:
            out.append(int(text[i + 1:i + 3], 16))
            i += 3
    return bytes(out)


def signature(header):
    """(params, results) of a header: `(param $0 i32) (param i64 f32) (result i32)`."""
    params = []
    for group in PARAM.findall(header):
        params += [w for w in group.split() if not w.startswith("$")]
    results = []
    for group in RESULT.findall(header):
        results += group.split()
    return tuple(params), tuple(results)


def parse(text):
    """An s-expression into nested lists of words."""
    stack = [[]]
    for token in re.findall(r'\(|\)|"(?:[^"\\]|\\.)*"|[^\s()]+', text):
        if token == "(":
            stack.append([])
        elif token == ")":
            done = stack.pop()
            stack[-1].append(done)
        else:
            stack[-1].append(token)
    return stack[0]


def walk(node, visit):
    todo = [node]
    while todo:
        n = todo.pop()
        if isinstance(n, list):
            visit(n)
            todo += n


def load_offset(node):
    """K when `node` is (i32.load [offset=K] [align=..] X), else None."""
    if not isinstance(node, list) or not node or node[0] != "i32.load":
        return None, None
    offset = 0
    for word in node[1:]:
        if isinstance(word, str) and word.startswith("offset="):
            offset = int(word[len("offset="):], 0)
    args = [a for a in node[1:] if isinstance(a, list)]
    return offset, args[0] if len(args) == 1 else None


def loaded_locals(body):
    """The locals of a function that only ever hold a value loaded from memory."""
    loaded, other = set(), set()

    def visit(node):
        if node and node[0] in ("local.set", "local.tee") and len(node) == 3:
            target = loaded if load_offset(node[2])[0] is not None else other
            target.add(node[1])

    walk(body, visit)
    return loaded - other


def virtual_slot(callee, loaded):
    """The slot K of a virtual call's callee, else None: (i32.load offset=K T) where T, the
    virtual table's address, is itself loaded from memory, there or through a local."""
    slot, inner = load_offset(callee)
    if slot is None or inner is None:
        return None
    if load_offset(inner)[0] is not None:
        return slot
    if inner[0] in ("local.get", "local.tee") and inner[1] in loaded:
        return slot if inner[0] == "local.get" or load_offset(inner[2])[0] is not None else None
    return None


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    text_path, imports, out_path = sys.argv[1:]
    waits = imports.split(",")
    with open(text_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")

    types, signatures, bodies, memory, table = {}, {}, {}, {}, {}
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(" (type "):
            m = re.match(r"^ \(type \$(\S+) \(func(.*)\)\)$", line)
            if m:
                types[m.group(1)] = signature(m.group(2))
        elif line.startswith(" (import "):
            m = re.match(r"^ \(import \"[^\"]*\" \"[^\"]*\" \(func \$(\S+)(.*)\)\)$", line)
            if m:
                signatures[m.group(1)] = signature(m.group(2))
                bodies[m.group(1)] = []
        elif line.startswith(" (elem "):
            m = re.match(r"^ \(elem (?:\$\S+ )?\(i32\.const (\d+)\)(?: func)? (.*)\)$", line)
            for n, name in enumerate(re.findall(r"\$(\S+)", m.group(2))):
                table[int(m.group(1)) + n] = name
        elif line.startswith(" (data "):
            m = DATA.match(line)
            if m:
                memory[int(m.group(1))] = data_bytes(m.group(2))
        elif line.startswith(" (func "):
            m = re.match(r"^ \(func \$(\S+)(.*)$", line)
            name = m.group(1)
            named = re.match(r"\s*\(type \$(\S+)\)", m.group(2))
            signatures[name] = types[named.group(1)] if named else signature(m.group(2))
            j = i + 1
            while j < len(lines) and lines[j].startswith("  "):
                j += 1
            bodies[name] = lines[i + 1:j]
            i = j
            continue
        i += 1
    for wait in waits:
        if wait not in bodies:
            sys.exit("asyncify_waits.py: no import %s in %s" % (wait, text_path))

    # The virtual tables: slot -> the functions there. The data as memory holds it at the
    # start, zero where no segment writes (the optimiser leaves runs of zeros out of them).
    low = min(memory, default=0)
    data_end = max((a + len(b) for a, b in memory.items()), default=0)
    flat = bytearray(max(data_end - low, 0) + 8)
    for base, segment in memory.items():
        flat[base - low:base - low + len(segment)] = segment

    def word(address):
        return struct.unpack_from("<i", flat, address - low)[0] if low <= address <= data_end - 4 else 0

    in_virtual_table = set()
    slots = {}
    for at in range((low + 3) // 4 * 4, data_end - 3, 4):
        top, info = word(at - 8), word(at - 4)
        if not (-4096 <= top <= 0 and (info == 0 or 1024 <= info < data_end)):
            continue
        k = 0
        while at + k <= data_end - 4 and word(at + k) in table:
            f = table[word(at + k)]
            in_virtual_table.add(f)
            slots.setdefault(k, set()).add(f)
            k += 4

    # A virtual method is called through its virtual table and never as a plain function
    # pointer (a pointer to a virtual member holds its slot, not its address), except a
    # destructor, which the C++ runtime also calls from its list of objects to destroy at exit.
    only_virtual = {f for f in in_virtual_table if "::~" not in unescape(f)}
    by_type = {}
    for f in table.values():
        by_type.setdefault(signatures[f], set()).add(f)

    callers = {}
    for f, body in bodies.items():
        if not body:
            continue

        tree = parse("\n".join(body))
        loaded = loaded_locals(tree)

        def visit(node, f=f, loaded=loaded):
            if node and node[0] in ("call", "return_call"):
                callers.setdefault(node[1][1:], set()).add(f)
            elif node and node[0] in ("call_indirect", "return_call_indirect"):
                type_node = next(n for n in node[1:] if isinstance(n, list) and n and n[0] == "type")
                sig = types[type_node[1][1:]]
                of_type = by_type.get(sig, set())
                slot = virtual_slot(node[-1], loaded)
                plain = of_type - only_virtual
                reach = plain if slot is None else (slots.get(slot, set()) & of_type) | plain
                for g in reach:
                    callers.setdefault(g, set()).add(f)

        walk(tree, visit)

    for wait in waits:
        if not callers.get(wait):
            sys.exit("asyncify_waits.py: nothing calls %s" % wait)
    waiting, todo = set(), list(waits)
    while todo:
        f = todo.pop()
        if f not in waiting:
            waiting.add(f)
            todo += [g for g in callers.get(f, ()) if g not in waiting]
    waiting -= set(waits)
    names = sorted({only_list_name(unescape(f)) for f in waiting})
    for name in names:
        if name.count("(") != name.count(")"):
            sys.exit("asyncify_waits.py: a name the only-list cannot take: %s" % name)
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("\n".join(names) + "\n")
    print("asyncify_waits.py: %d of %d functions can be on the stack at a wait" % (len(names), len(bodies)))


if __name__ == "__main__":
    main()
