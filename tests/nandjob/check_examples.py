#!/usr/bin/env python3
"""Runs the example jobs end to end through nandjob and checks reports and device dumps.

usage: check_examples.py NANDJOB MKIMAGE EXAMPLES_DIR WORK_DIR
"""
import json
import os
import shutil
import subprocess
import sys

PAGE = 2112
BLOCK = PAGE * 64
BLOCKS = 1024

nandjob, mkimage, examples, work = sys.argv[1:5]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(args, expect_rc):
    p = subprocess.run([nandjob] + args, capture_output=True, text=True)
    check(p.returncode == expect_rc,
          "nandjob %s: exit %d, expected %d\n%s%s" % (" ".join(args), p.returncode, expect_rc,
                                                     p.stdout[-2000:], p.stderr[-2000:]))
    return p


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
# The examples run from a copy in the work folder, so their image is made there, the way
# the README's run command makes it, and nothing is written into the source tree.
copy = os.path.join(work, "examples")
os.makedirs(copy)
for name in os.listdir(examples):
    if name.endswith(".json") or name == "make-images.sh":
        shutil.copy(os.path.join(examples, name), copy)
examples = copy
subprocess.run([os.path.join(examples, "make-images.sh"), mkimage], check=True)
image = open(os.path.join(examples, "images", "demo-8blocks.bin"), "rb").read()
img_blocks = len(image) // BLOCK

# --- four sockets under Skip Bad Blocks -----------------------------------------------------
out = os.path.join(work, "skip")
run(["run", os.path.join(examples, "skip-four-sockets.json"), "--out", out, "--dump"], 0)
rep = json.load(open(os.path.join(out, "report.json")))
check([o["result"] for o in rep["operations"]] == [0, 0, 0, 0, 0], "skip: every operation passes")
check(rep["errors"] == [], "skip: no errors")
factory = {"1": [], "2": [1, 5], "3": [3], "4": []}
for sock, bad in factory.items():
    s = rep["sockets"][sock]
    check(s["passed"], "skip: socket %s passes" % sock)
    check(s["bad_blocks"] == bad, "skip: socket %s bad blocks %s, got %s" % (sock, bad, s["bad_blocks"]))
    check(s["overwritten_pages"] == 0, "skip: socket %s has no page written twice" % sock)
    with open(os.path.join(out, "socket%s.bin" % sock), "rb") as f:
        f.seek(0, 2)
        check(f.tell() == BLOCKS * BLOCK, "skip: socket %s dump is the whole device" % sock)
        good = [b for b in range(BLOCKS) if b not in bad]
        for logical in range(img_blocks):
            f.seek(good[logical] * BLOCK)
            check(f.read(BLOCK) == image[logical * BLOCK:(logical + 1) * BLOCK],
                  "skip: socket %s logical block %d on physical block %d" % (sock, logical, good[logical]))
        for b in bad:
            f.seek(b * BLOCK)
            data = f.read(BLOCK)
            # Untouched: nothing of the image, only the factory mark in page 0's spare area.
            rest = data[:2048] + data[2049:]
            check(rest == b"\xff" * len(rest) and data[2048] != 0xFF,
                  "skip: socket %s bad block %d untouched" % (sock, b))

# --- a program failure on one socket ---------------------------------------------------------
out = os.path.join(work, "progfail")
run(["run", os.path.join(examples, "program-failure.json"), "--out", out], 1)
rep = json.load(open(os.path.join(out, "report.json")))
prog = [r for r in rep["fail_reports"] if r["op"] == "PROGRAM"]
check(len(prog) >= 1 and all(r["mask"] == 0x2 for r in prog), "progfail: only socket 3 (DUT 1) fails")
check(prog and prog[0]["block"] == 2 and prog[0]["page"] == 5, "progfail: reported at block 2 page 5")
check(not rep["sockets"]["3"]["passed"], "progfail: socket 3 fails")
check(all(rep["sockets"][s]["passed"] for s in "124"), "progfail: sockets 1, 2, 4 pass")
# The host took socket 3 out at its report: one report, nothing more asked of it.
check(len(rep["fail_reports"]) == 1, "progfail (drop): one report, got %d" % len(rep["fail_reports"]))
ops = [o["name"] for o in rep["operations"]]
check([o["result"] for o in rep["operations"]] == [0] * len(ops), "progfail (drop): every operation passes")

# The same job with the host answering "continue": socket 3 stays in, so its verify fails too.
job = json.load(open(os.path.join(examples, "program-failure.json")))
job["host"] = {"on_fail": "continue"}
job["image"] = os.path.join(examples, job["image"])
path = os.path.join(work, "progfail-continue.json")
json.dump(job, open(path, "w"))
out = os.path.join(work, "progfail-continue")
run(["run", path, "--out", out], 1)
rep = json.load(open(os.path.join(out, "report.json")))
check(any(r["op"] == "VERIFY" and r["mask"] == 0x2 for r in rep["fail_reports"]),
      "progfail (continue): socket 3 is verified and fails its verify")
check(all(rep["sockets"][s]["passed"] for s in "124") and not rep["sockets"]["3"]["passed"],
      "progfail (continue): only socket 3 fails")

# --- read back ---------------------------------------------------------------------------------
out = os.path.join(work, "readback")
run(["run", os.path.join(examples, "read-back.json"), "--out", out], 0)
readback = open(os.path.join(out, "read.bin"), "rb").read()
check(readback[:len(image)] == image, "readback: read.bin equals the programmed image")

# --- bad job files: exit 2, nothing run ------------------------------------------------------
bad = {
    "missing-image.json": {"image": "no-such.bin", "operations": ["PowerUp"]},
    "unknown-op.json": {"operations": ["PowerUp", "Format"]},
    "socket-5.json": {"sockets": [5], "operations": ["PowerUp"]},
    "program-no-image.json": {"operations": ["Program"]},
}
for name, body in bad.items():
    path = os.path.join(work, name)
    json.dump(body, open(path, "w"))
    p = run(["run", path], 2)
    check("nandjob:" in p.stderr and "result" not in p.stdout, "%s: a message and nothing run" % name)
path = os.path.join(work, "malformed.json")
open(path, "w").write("{ \"operations\": [ \"PowerUp\" ")
run(["run", path], 2)
run(["run", os.path.join(examples, "skip-four-sockets.json"), "--set", "novalue"], 2)
run(["frobnicate"], 2)

# --- the scheme listing ------------------------------------------------------------------------
p = run(["list-schemes"], 0)
check(p.stdout.startswith("Registered Bad Blocking schemes are:\n"), "list-schemes: the module's listing")
check("Skip Bad Blocks" in p.stdout and "None" in p.stdout, "list-schemes: None and Skip listed")

# --- a setting the module refuses reaches the user as its own error ------------------------------
out = os.path.join(work, "refused")
p = run(["run", os.path.join(examples, "skip-four-sockets.json"), "--set",
         "Bad block handling type=0x200", "--out", out], 1)
rep = json.load(open(os.path.join(out, "report.json")))
check(rep["errors"] and rep["errors"][0]["code"] == 553 and "Unsupported" in rep["errors"][0]["message"],
      "refused: error 553 with the module's message")

# --- settings the module never reads: a misspelt key, a number written as text ------------------
job = json.load(open(os.path.join(examples, "skip-four-sockets.json")))
job["image"] = os.path.join(examples, job["image"])
job["settings"] = {"Bad blok handling type": 1}
path = os.path.join(work, "typo.json")
json.dump(job, open(path, "w"))
out = os.path.join(work, "typo")
p = run(["run", path, "--out", out], 1)  # the scheme setting is missing: the module says so
rep = json.load(open(os.path.join(out, "report.json")))
check(rep["unused_settings"] == ["Bad blok handling type"], "typo: the misspelt key is named")
check('warning: setting "Bad blok handling type" was never asked for' in p.stdout, "typo: a warning line")
job["settings"] = {"Bad block handling type": "0x1a"}
json.dump(job, open(path, "w"))
out = os.path.join(work, "astext")
p = run(["run", path, "--out", out], 1)
rep = json.load(open(os.path.join(out, "report.json")))
check(rep["type_mismatches"] == [{"name": "Bad block handling type", "given": "text", "asked": "number"}],
      "astext: the text where a number is asked is named, got %s" % rep["type_mismatches"])
check(rep["unused_settings"] == [], "astext: the key itself was asked for")
check("was given as text but the module asks for a number" in p.stdout, "astext: a warning line")

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
