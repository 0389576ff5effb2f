"""Per-call cost under both interpreters, in one run: loops as users write
them (x = f()), timed inside the REXX program by time('E') over 20,000
calls less the same loop calling nothing, each case run 9 times in turn
(paired: one round runs every case once), medians. Usage:
    bench/package/interpreters.py BUILD_DIR      (OOREXX_HOME for ooRexx)
"""
import os
import statistics
import subprocess
import sys
import tempfile

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build"))
PEER_DIR = os.path.join(BUILD, "bench", "package")
CALLS, ROUNDS = 20000, 9

LOOP = """call time 'R'
do %(n)d; x = 1; end
empty = time('R')
do %(n)d; x = %(call)s; end
say (time('E') - empty) / %(n)d * 1e6
"""
RXFUNCADD = ("call RxFuncAdd 'tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs'; call tlLoadFuncs\n"
             "call RxFuncAdd 'PeerNothing', 'tlpeer', 'PEERNOTHING'\n")
REQUIRES = "::requires 'tlfunc' LIBRARY\n::requires 'tlpeer_oorexx' LIBRARY\n"

# (label, interpreter, call, load)
CASES = [
    ("Regina, RxFuncAdd: tlGetVersion()", "regina", "tlGetVersion()", "rxfuncadd"),
    ("Regina, RxFuncAdd: PeerNothing() (does nothing)", "regina", "PeerNothing()", "rxfuncadd"),
    ("ooRexx, ::requires: tlGetVersion()", "oorexx", "tlGetVersion()", "requires"),
    ("ooRexx, ::requires: PeerClassic() (does nothing, classic style)", "oorexx", "PeerClassic()", "requires"),
    ("ooRexx, ::requires: PeerNothing() (does nothing, typed style)", "oorexx", "PeerNothing()", "requires"),
    ("ooRexx, ::requires: PeerArgList() (typed, its arguments as a list)", "oorexx", "PeerArgList()", "requires"),
    ("ooRexx, RxFuncAdd: tlGetVersion()", "oorexx", "tlGetVersion()", "rxfuncadd"),
    ("ooRexx, RxFuncAdd: PeerNothing() (does nothing)", "oorexx", "PeerNothing()", "rxfuncadd"),
    ("ooRexx: length('x') (built-in)", "oorexx", "length('x')", "none"),
]


def program(work, case):
    label, _, call, load = case
    path = os.path.join(work, "case%d.rex" % CASES.index(case))
    calls = CALLS if load != "rxfuncadd" or case[1] == "regina" else CALLS // 20
    text = LOOP % {"n": calls, "call": call}
    if load == "rxfuncadd":
        text = RXFUNCADD + text
    elif load == "requires":
        text = text + "exit\n" + REQUIRES
    with open(path, "w") as f:
        f.write(text)
    return path


def main():
    oorexx = os.environ.get("OOREXX_HOME")
    cases = [c for c in CASES if c[1] == "regina" or oorexx]
    if not oorexx:
        print("ooRexx: skipped (set OOREXX_HOME to an unpacked ooRexx 5)")
    env = dict(os.environ, LD_LIBRARY_PATH=BUILD + ":" + PEER_DIR)
    env.pop("DISPLAY", None)
    rexx = os.path.join(TOP, "tests", "support", "rexx")
    with tempfile.TemporaryDirectory() as work:
        paths = {c: program(work, c) for c in cases}
        times = {c: [] for c in cases}
        for _ in range(ROUNDS):
            for c in cases:
                run_env = dict(env, TLFUNC_TEST_REXX=c[1])
                out = subprocess.run(["setsid", "-w", rexx, paths[c]], env=run_env, cwd=work,
                                     capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300)
                if out.returncode != 0 or not out.stdout.split():
                    raise SystemExit("%s: %s %s" % (c[0], out.stdout, out.stderr))
                times[c].append(float(out.stdout.split()[-1]))
    medians = {c[0]: statistics.median(times[c]) for c in cases}
    for label, value in medians.items():
        print("%-66s %8.3f us per call" % (label, value))
    if oorexx:
        ours = medians["ooRexx, ::requires: tlGetVersion()"]
        for peer in ("PeerClassic() (does nothing, classic style)", "PeerNothing() (does nothing, typed style)"):
            floor = medians["ooRexx, ::requires: " + peer]
            print("ooRexx ::requires: tlGetVersion / %s = %.2f (goal <= 2)" % (peer.split()[0], ours / floor))


if __name__ == "__main__":
    main()
