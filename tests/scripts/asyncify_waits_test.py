#!/usr/bin/env python3
"""platform/web/asyncify_waits.py on a small program in wasm text: which functions it finds on
the stack at a wait, through direct calls, virtual calls by their slot and plain pointers."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

# Table: 1 A::waits, 2 A::quiet, 3 B::other, 4 plain(int), 5 A::~A (all taking one i32),
# 6 plain_waits(int, int), 7 C::~C (returning an i32). Virtual tables: A's at 1032 (slots 0, 4,
# 8: waits, quiet, ~A), B's at 1052 (slot 0: other), C's at 1064 (slot 0: ~C); their headers'
# zeros (offset to the top, no type info) are in no data segment, as the optimiser leaves them.
# What waits: A::waits, plain_waits and C::~C, and asks (the other waiting import).
PROGRAM = r"""(module
 (type $i32_=>_none (func (param i32)))
 (type $i32_i32_=>_none (func (param i32 i32)))
 (type $i32_=>_i32 (func (param i32) (result i32)))
 (type $none_=>_none (func))
 (import "a" "d" (func $wait (param i32 i32)))
 (import "a" "e" (func $ask (param i32)))
 (table $0 8 8 funcref)
 (elem (i32.const 1) $A::waits\28\29 $A::quiet\28\29 $B::other\28\29 $plain\28int\29 $A::~A\28\29 $plain_waits\28int\2c\20int\29 $C::~C\28\29)
 (data $.rodata (i32.const 1032) "\01\00\00\00\02\00\00\00\05\00\00\00")
 (data $.rodata.1 (i32.const 1052) "\03\00\00\00")
 (data $.rodata.2 (i32.const 1064) "\07\00\00\00")
 (func $A::waits\28\29 (param $0 i32)
  (call $wait
   (i32.const 1)
   (i32.const 0)
  )
 )
 (func $A::quiet\28\29 (param $0 i32)
  (nop)
 )
 (func $B::other\28\29 (param $0 i32)
  (nop)
 )
 (func $A::~A\28\29 (param $0 i32)
  (nop)
 )
 (func $plain\28int\29 (param $0 i32)
  (nop)
 )
 (func $plain_waits\28int\2c\20int\29 (param $0 i32) (param $1 i32)
  (call $wait
   (local.get $0)
   (local.get $1)
  )
 )
 (func $C::~C\28\29 (param $0 i32) (result i32)
  (call $wait
   (local.get $0)
   (local.get $0)
  )
  (local.get $0)
 )
 (func $direct (param $0 i32)
  (call $A::waits\28\29
   (local.get $0)
  )
 )
 (func $virtual_slot0 (param $0 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (i32.load
    (i32.load
     (local.get $0)
    )
   )
  )
 )
 (func $virtual_slot4 (param $0 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (i32.load offset=4
    (i32.load
     (local.get $0)
    )
   )
  )
 )
 (func $through_a_local_slot0 (param $0 i32)
  (local $1 i32)
  (local.set $1
   (i32.load
    (local.get $0)
   )
  )
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (i32.load
    (local.get $1)
   )
  )
 )
 (func $through_a_local_slot8 (param $0 i32)
  (local $1 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (i32.load offset=8
    (local.tee $1
     (i32.load
      (local.get $0)
     )
    )
   )
  )
 )
 (func $pointer_call (param $0 i32) (param $1 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (local.get $1)
  )
 )
 (func $pointer_call_t2 (param $0 i32) (param $1 i32)
  (call_indirect (type $i32_i32_=>_none)
   (local.get $0)
   (local.get $0)
   (local.get $1)
  )
 )
 (func $dtor_pointer_call (param $0 i32) (param $1 i32)
  (drop
   (call_indirect (type $i32_=>_i32)
    (local.get $0)
    (local.get $1)
   )
  )
 )
 (func $other_type (param $0 i32)
  (call_indirect (type $none_=>_none)
   (local.get $0)
  )
 )
 (func $say\28char\20const*\2c\20...\29 (param $0 i32)
  (call $ask
   (local.get $0)
  )
 )
 (func $twin.2 (param $0 i32)
  (call $ask
   (local.get $0)
  )
 )
 (func $asks (param $0 i32)
  (call $ask
   (local.get $0)
  )
 )
 (func $top (result i32)
  (call $virtual_slot0
   (i32.const 0)
  )
  (i32.const 0)
 )
)
"""

# Reached: by direct calls, a virtual call at the waiting method's slot (the table's address
# loaded there or kept in a local), a plain pointer of a waiting plain function's type, and a
# plain pointer of a waiting destructor's type. Not: the other slots, a plain pointer of the
# virtual waiting method's type, another type.
# Names as the only-list takes them: a '.' is a wildcard there (emcc reads a '.' as a space),
# and the number telling apart functions of one name may differ in the other build.
EXPECTED = ["A::waits()", "C::~C()", "asks", "direct", "dtor_pointer_call", "plain_waits(int, int)", "pointer_call_t2",
            "say(char const*, ***)", "through_a_local_slot0", "top", "twin*", "virtual_slot0"]


def run(wat, wait):
    with tempfile.TemporaryDirectory() as tmp:
        source, out = os.path.join(tmp, "p.wat"), os.path.join(tmp, "only.txt")
        with open(source, "w") as f:
            f.write(wat)
        r = subprocess.run([sys.executable, SCRIPT, source, wait, out], capture_output=True, text=True)
        names = open(out).read().split("\n")[:-1] if os.path.exists(out) else None
        return r.returncode, names, r.stderr


failures = []
status, names, err = run(PROGRAM, "wait,ask")
if status != 0 or names != EXPECTED:
    failures.append("the list: status %d, %s (expected %s) %s" % (status, names, EXPECTED, err))
for what, wat, wait in [("no such import", PROGRAM, "wait,sleep"),
                        ("nothing calls it", PROGRAM.replace("(call $wait", "(call $nowhere"), "wait")]:
    status, names, err = run(wat, wait)
    if status == 0 or names is not None or "asyncify_waits.py:" not in err:
        failures.append("%s: status %d, %s, %r" % (what, status, names, err))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
