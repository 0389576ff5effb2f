#!/usr/bin/env bash
# DosBeep end to end: REXX programs run by Regina with ALSA's default device
# pointed at a file, so the tone's samples can be checked; at a card that
# does not exist; or at a PulseAudio server started here, which plays in real
# time and which the test stops to stall the device. Usage: beep_test.sh LIBDIR
set -uo pipefail
libdir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pulse=
stop_pulse() { [ -n "$pulse" ] && kill -CONT "$pulse" && kill "$pulse" && wait "$pulse"; pulse=; } 2>/dev/null
trap 'stop_pulse; rm -rf "$work"' EXIT
rate=44100
failures=0 passes=0

pass() { passes=$((passes + 1)); }
fail() { failures=$((failures + 1)); echo "FAIL: $*"; }

# capture_config RATE: a default device that writes what it plays to
# $work/tone.raw, fixed at 16-bit mono RATE Hz whatever the library asks for;
# "null" below it consumes at once.
capture_config() {
  cat <<CONF
pcm.!default {
  type plug
  slave {
    pcm { type file; slave.pcm { type null }; file "$work/tone.raw"; format "raw" }
    format S16_LE
    rate $1
    channels 1
  }
}
CONF
}
capture_config "$rate" > "$work/capture.conf"
capture_config 96000 > "$work/capture96k.conf"
# A machine without sound: ALSA names no such card and would say so on stderr.
echo 'pcm.!default { type hw; card "Missing" }' > "$work/nodevice.conf"

# run_case NAME CONFIG REXX-BODY: runs the body; its output is shown when its
# checks fail, its stderr goes to $work/NAME.err.
run_case() {
  local name=$1 config=$2 body=$3
  rm -f "$work/tone.raw"
  printf '%s\nexit summary()\n' "$body" > "$work/$name.rex"
  if ALSA_CONFIG_PATH="$work/$config" REXX_TIMEOUT=${REXX_TIMEOUT:-30} "$here/run_rexx.sh" "$libdir" "$work/$name.rex" \
      > "$work/$name.out" 2> "$work/$name.err"; then
    pass
  else
    cat "$work/$name.out"
    fail "$name: the REXX checks failed"
  fi
}

# expect_tone NAME HERTZ MILLISECONDS [RATE]
expect_tone() {
  if [ -s "$work/tone.raw" ] && python3 "$here/tone_check.py" "$work/tone.raw" "${4:-$rate}" "$2" "$3"; then
    pass
  else
    fail "$1: no tone of $2 Hz for $3 ms"
  fi
}

# expect_nothing_below NAME HERTZ RATE: nothing audible below HERTZ in the
# capture (none at all is fine): its level through a low-pass filter, by sox.
expect_nothing_below() {
  [ -s "$work/tone.raw" ] || { pass; return; }
  local level
  level=$(sox -t raw -r "$3" -e signed -b 16 -c 1 "$work/tone.raw" -n sinc "-$2" stats 2>&1 |
    awk '/^RMS lev dB/ {print $4}')
  if awk -v l="$level" 'BEGIN { exit !(l == "-inf" || l + 0 < -60) }'; then
    pass
  else
    fail "$1: $level dBFS below $2 Hz (a folded tone)"
  fi
}

expect_silence() {
  if [ -s "$work/tone.raw" ]; then fail "$1: a tone was played"; else pass; fi
}

run_case tone capture.conf "call check errorOf('DosBeep(440, 250)') = 0, 'DosBeep 440, 250'"
expect_tone tone 440 250

# Swapped arguments: 250 Hz during 440 ms.
run_case swapped capture.conf "call DosBeep 250, 440"
expect_tone swapped 250 440

run_case range_ends capture.conf "call DosBeep 37, 100"
expect_tone range_ends 37 100

# Wrong counts answer 40 and sound nothing.
run_case counts capture.conf "
call check errorOf('DosBeep(440)') = 40, 'DosBeep(440)'
call check errorOf('DosBeep(440, 250, 1)') = 40, 'DosBeep(440, 250, 1)'
call check errorOf('DosBeep()') = 40, 'DosBeep()'"
expect_silence counts

# Frequencies the device refuses: the call answers 0 at once; each would
# take 3 seconds if it waited.
run_case refused capture.conf "
call time 'R'
frequencies = '20 0 36 32768 -1 abc'
do i = 1 to words(frequencies)
  call check errorOf('DosBeep(' word(frequencies, i) ', 3000)') = 0, 'DosBeep' word(frequencies, i)', 3000'
end
call check time('E') < 2, 'refused frequencies took' time('E')"
expect_silence refused

# Tones above what the device's rate can carry would fold back into a wrong,
# audible one. At 44.1 kHz a 30 kHz tone is silent but takes its time; at
# 96 kHz it plays; 15 kHz plays at 44.1 kHz as it should.
run_case ultrasonic capture.conf "
call time 'R'
call check errorOf('DosBeep(30000, 250)') = 0, 'DosBeep 30000, 250'
call check time('E') >= 0.25, 'DosBeep 30000, 250 took' time('E')"
expect_nothing_below ultrasonic 20000 "$rate"
run_case high capture.conf "call DosBeep 15000, 250"
expect_tone high 15000 250
run_case ultrasonic96k capture96k.conf "call DosBeep 30000, 250"
expect_tone ultrasonic96k 30000 250 96000
expect_nothing_below ultrasonic96k 20000 96000

# No sound device: the call still takes the tone's time, answers 0 and says
# nothing on the terminal.
run_case nodevice nodevice.conf "
call time 'R'
call check errorOf('DosBeep(440, 300)') = 0, 'DosBeep 440, 300 without a device'
call check time('E') >= 0.3, 'DosBeep 440, 300 without a device took' time('E')"
if [ -s "$work/nodevice.err" ]; then fail "nodevice: wrote to stderr: $(cat "$work/nodevice.err")"; else pass; fi

# A device that plays in real time: a PulseAudio server whose sink writes
# what it plays, on the system clock, to a pipe that is read into
# $work/sink.raw. The server is started here and stopped on every path.
if command -v pulseaudio >/dev/null; then
  mkdir -p "$work/pulse"
  export PULSE_RUNTIME_PATH=$work/pulse HOME=$work/pulse
  pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 --disable-shm=yes \
    --load=module-native-protocol-unix \
    --load="module-pipe-sink file=$work/pulse/sink format=s16le rate=$rate channels=1 use_system_clock_for_timing=yes" \
    > "$work/pulse.log" 2>&1 &
  pulse=$!
  for _ in $(seq 100); do [ -S "$work/pulse/native" ] && [ -p "$work/pulse/sink" ] && break; sleep 0.1; done
  cat "$work/pulse/sink" > "$work/sink.raw" &
  echo 'pcm.!default { type pulse }' > "$work/realtime.conf"

  # What the sink plays after `mark` goes to $work/tone.raw at `played`.
  mark() { from=$(stat -c %s "$work/sink.raw"); }
  played() { sleep 0.5; tail -c +$((from + 1)) "$work/sink.raw" > "$work/tone.raw"; }

  mark
  run_case realtime realtime.conf "
call time 'R'
call DosBeep 440, 500
call check time('E') >= 0.5, 'DosBeep 440, 500 on a real-time device took' time('E')
call check time('E') < 2, 'DosBeep 440, 500 on a real-time device took' time('E')"
  played
  expect_tone realtime 440 '~500'

  # A server that stops answering (stopped here before the call) holds the
  # call no longer than the tone's duration and a little more; a second tone
  # while the first one's stream is still stuck is silent but takes its time.
  kill -STOP "$pulse"
  REXX_TIMEOUT=15 run_case stalled realtime.conf "
do i = 1 to 2
  call time 'R'
  call DosBeep 440, 1000
  call check time('E') >= 1, 'tone' i 'on a stopped server took' time('E')
  call check time('E') < 2.5, 'tone' i 'on a stopped server took' time('E')
end"
  kill -CONT "$pulse"
  sleep 0.5

  # A server that stops mid-tone: the call still ends on time, and the rest
  # of the tone is dropped, not played once the server goes on.
  mark
  ( sleep 1; kill -STOP "$pulse"; sleep 3; kill -CONT "$pulse" ) &
  stopper=$!
  REXX_TIMEOUT=15 run_case stalled_mid_tone realtime.conf "
call time 'R'
call DosBeep 440, 3000
call check time('E') < 4.5, 'DosBeep 440, 3000 stopped mid-tone took' time('E')"
  wait "$stopper"
  sleep 1
  played
  expect_tone stalled_mid_tone 440 '<2500'

  # Once the server answers again, so does the device.
  mark
  run_case resumed realtime.conf "call DosBeep 440, 500"
  played
  expect_tone resumed 440 '~500'
  stop_pulse
else
  echo "skipped: the real-time device needs pulseaudio"
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
