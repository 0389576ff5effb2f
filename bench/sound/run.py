#!/usr/bin/env python3
"""How long DosBeep takes from the call to the tone's first sample, on two
default devices that this script sets up itself:

- ALSA writing what it is given to a pipe (its file plugin over "null"): the
  library's own share, opening the device and writing the first samples;
- a PulseAudio server whose sink plays on the system clock into a pipe, as a
  desktop's sound server does: the same plus the server's own latency.

Each Regina run makes three 1 kHz tones of 200 ms; the first call of a run
also loads libasound and reads ALSA's configuration, so its latency over the
later calls' is the cost of loading the sound library. Figures are medians
over the runs: 15 on the pipe, 45 on the server, whose sink takes samples
in steps of some 40 ms, so that where in its cycle a call falls varies more
than anything the library does. A REXX program notes the time of day just before each call
(TIME('L'), microseconds) and a reader thread notes when the first audible
sample of each tone comes out of the pipe.

usage: bench/sound/run.py [BUILD_DIR]     (default: build/)"""
import array
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from rig import PRELUDE  # noqa: E402

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LIBDIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build"))
CALLS = 3
AUDIBLE = 327  # 1% of full scale; the tone peaks at 25%
GAP = 0.05     # seconds without an audible sample between two tones

PROGRAM = PRELUDE + f"""
do {CALLS}
  started = time('L')
  call DosBeep 1000, 200
  call DosSleep 150 + random(0, 50)  /* the next call at any point of the sink's cycle */
  say started
end
"""


class Onsets(threading.Thread):
    """Reads 16-bit mono samples from a pipe; notes the wall time at which
    each tone's first audible sample arrives."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        # A writer of our own keeps the pipe open between the library's calls.
        self.keep = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        self.times = []
        self.running = True
        self.start()

    def run(self):
        last_audible = 0.0
        odd = b""
        while self.running:
            if not select.select([self.fd], [], [], 0.1)[0]:
                continue
            data = odd + os.read(self.fd, 1 << 16)
            now = time.time()
            odd = data[len(data) & ~1:]
            samples = array.array("h", data[:len(data) & ~1])
            if any(abs(s) >= AUDIBLE for s in samples):
                if now - last_audible > GAP:
                    self.times.append(now)
                last_audible = now

    def stop(self):
        self.running = False
        self.join()
        os.close(self.fd)
        os.close(self.keep)


def seconds_of_day(text):
    hours, minutes, seconds = text.split(":")
    return int(hours) * 3600 + int(minutes) * 60 + float(seconds)


def latencies(work, config, pipe, runs):
    """Per call position, the milliseconds from each call to its tone's
    first sample, over `runs` runs."""
    program = os.path.join(work, "beep.rex")
    with open(program, "w") as f:
        f.write(PROGRAM)
    env = dict(os.environ, LD_LIBRARY_PATH=LIBDIR, ALSA_CONFIG_PATH=config, TZ="UTC")
    env.pop("DISPLAY", None)
    found = [[] for _ in range(CALLS)]
    onsets = Onsets(pipe)
    for _ in range(runs):
        before = len(onsets.times)
        out = subprocess.run(["regina", program], env=env, cwd=work, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=60, check=True).stdout
        time.sleep(0.3)
        starts = [seconds_of_day(line) for line in out.split()]
        heard = [t % 86400 for t in onsets.times[before:]]
        if len(starts) != CALLS or len(heard) != CALLS:
            raise SystemExit(f"{config}: {len(starts)} calls, {len(heard)} tones heard")
        for i, (start, onset) in enumerate(zip(starts, heard)):
            found[i].append(1000 * (onset - start))
    onsets.stop()
    return found


def report(name, found):
    def median(values):
        return f"{statistics.median(values):.1f} ms ({min(values):.1f} to {max(values):.1f})"
    later = [ms for call in found[1:] for ms in call]
    print(f"{name}, from the call to the first sample: first call {median(found[0])},"
          f" later calls {median(later)}; loading the sound library"
          f" {statistics.median(found[0]) - statistics.median(later):+.1f} ms (medians of {len(found[0])} runs)")


def alsa_pipe(work):
    pipe = os.path.join(work, "alsa.pipe")
    os.mkfifo(pipe)
    config = os.path.join(work, "alsa.conf")
    with open(config, "w") as f:
        f.write('pcm.!default { type plug; slave { pcm { type file; slave.pcm { type null };'
                ' file "%s"; format "raw" } format S16_LE rate 48000 channels 1 } }\n' % pipe)
    report("ALSA to a pipe", latencies(work, config, pipe, 15))


def pulse_sink(work):
    if shutil.which("pulseaudio") is None:
        print("PulseAudio: skipped, pulseaudio is not installed")
        return
    runtime = os.path.join(work, "pulse")
    os.mkdir(runtime)
    pipe = os.path.join(runtime, "sink")
    env = dict(os.environ, PULSE_RUNTIME_PATH=runtime, HOME=runtime)
    server = subprocess.Popen(
        ["pulseaudio", "--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1", "--disable-shm=yes",
         "--load=module-native-protocol-unix",
         f"--load=module-pipe-sink file={pipe} format=s16le rate=48000 channels=1 use_system_clock_for_timing=yes"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(os.path.join(runtime, "native")) and os.path.exists(pipe):
                break
            time.sleep(0.1)
        config = os.path.join(work, "pulse.conf")
        with open(config, "w") as f:
            f.write("pcm.!default { type pulse }\n")
        os.environ.update(PULSE_RUNTIME_PATH=runtime, HOME=runtime)
        report("PulseAudio sink", latencies(work, config, pipe, 45))
    finally:
        server.terminate()
        server.wait()


def main():
    if not os.path.exists(os.path.join(LIBDIR, "libtlfunc.so")):
        raise SystemExit(f"build first: no libtlfunc.so in {LIBDIR}")
    work = tempfile.mkdtemp(prefix="tlfunc-sound-bench-")
    try:
        alsa_pipe(work)
        pulse_sink(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
