#!/bin/sh
# CPU share of the application's process over a stretch of wall time, on a virtual
# display without a compositor: the cost of a page that only waits (or plays).
# usage: idle-cost.sh BIN [SECONDS] [SETTLE] [ACTION]
#   BIN: the built application (build/release/vantelo/Vantelo)
#   SECONDS: the measured stretch (20); SETTLE: seconds after the window shows (8)
#   ACTION: a shell command run once the window shows, before the settle time, with
#           $WID (the main window) and $DISPLAY set; e.g. one that starts a style
# PREP (environment): a shell command run with $home set before the application starts,
#   e.g. one that copies a style into "$home/Documents/vantelo/styles"
# SHOT (environment): a file for a screenshot of the display at the end of the stretch
# DEVICE=jack (environment): the application opens a real-time audio device: a JACK
#   server of its own (jackd -d dummy -r 48000 -p 256, paced by the system clock, under
#   a server name of this run) reached through ALSA's JACK plug-in as the default ALSA
#   device of the run's HOME (~/.asoundrc). Needs jackd and libasound2-plugins.
# DEVICE=jack-direct (environment): the same server, opened through JUCE's own JACK device
#   type ("JACK", output "system"), chosen in the run's settings file: no ALSA bridge.
# BUFFER=N (environment, with DEVICE): the audio buffer in frames: the server's period (-p N),
#   JACK direct's buffer, and with DEVICE=jack the application's ALSA device ("JACK dummy", the
#   run's default device) opened at N frames through the run's settings file. Unset: the server
#   runs at 256 and the ALSA bridge at JUCE's default 512, as before.
# The figures of the arranger page, idle (the start-up message dismissed) and with a style
# started (no device here: it waits for the audio clock), as measured:
#   export PREP='d="$home/Documents/vantelo/styles"; mkdir -p "$d" && /usr/bin/python3 bench/scripts/idle-groove.py "$d/Idle Groove.mid"'
#   bench/scripts/idle-cost.sh build/release/vantelo/Vantelo 20 5 'sleep 3; xdotool key Return; sleep 1'
#   bench/scripts/idle-cost.sh build/release/vantelo/Vantelo 20 5 'sleep 3; xdotool key Return; sleep 1;
#       xdotool mousemove 120 115 click 1; sleep 2; xdotool mousemove 707 470 click 1; sleep 1; xdotool mousemove 640 600'
#   (the style's tile, then PLAY, on the 1280 x 1024 display)
# With a device, stopped and playing a factory style (bank memory 1 recalls Pop 8 Beat,
# then PLAY; the device runs at 48 kHz, the application's blocks are JUCE's default 512):
#   DEVICE=jack bench/scripts/idle-cost.sh build/release/vantelo/Vantelo 20 5 'sleep 3; xdotool key Return; sleep 1'
#   DEVICE=jack bench/scripts/idle-cost.sh build/release/vantelo/Vantelo 20 5 'sleep 3; xdotool key Return; sleep 1;
#       xdotool mousemove 789 509 click 1; sleep 2; xdotool mousemove 707 470 click 1; sleep 1; xdotool mousemove 640 600'
# Measured on the loaded 15-core machine, before and after the message thread's wake-ups
# were made to come only with work, one run of each beside the other: idle 7.3 -> 3.2 %
# (message thread 445 -> 135 wake-ups/s, timer thread 1103 -> 316), device open and
# stopped 9.9 -> 5.6 %, playing 12.7 -> 8.8 %. JUCE's timer thread wakes a few times for
# every pass it posts, and a window's refresh timer alone posts at the display's rate.
# The device's own share, stopped, two rounds of no device / ALSA bridge / JACK direct
# alternating (Release, 15 s each, loaded machine): 1.4-1.8 % / 3.5 % / 2.8-2.9 %. The
# bridge runs two threads, its JACK client (0.9 %) and JUCE's ALSA thread (0.9 %); JACK
# direct runs one (1.2-1.3 %), about half of it in the server's cycle handshake
# (jack_cycle_wait, jack_cycle_signal) and half in our block (the graph, the master
# protection's compressor, the SoundFont node's silent block), from perf. The timer
# thread wakes about 300 times a second in all three: JUCE's timer thread sleeps four to
# five times for each pass it posts, and the window's 60 Hz refresh alone posts 60.
# Idle, before and after the LED repainter and the tooltip window were made to tick in
# the window's refresh passes (two rounds alternating, 15 s each, loaded machine): message
# thread 121-127 -> 96-97 wake-ups/s, timer thread 297-308 -> 227, cpu 2.4 -> 1.9-2.3 %;
# JACK direct, stopped: 3.8 -> 3.6 %. The timer passes (the timer thread's posts, from
# strace) went from 96-100 to 73 a second: the refresh 60, the desktop's 100 ms mouse
# timer 10 (a global mouse listener: the tooltip window's), three carets' 380 ms 2.6.
# JACK direct / ALSA bridge / no device, stopped, before and after the master protection's
# compressor was left alone on silence once its detector had fallen to rest (two rounds,
# old and new binaries alternating, 15 s each, the machine loaded 1.3 to 11): 3.7 -> 3.7
# and 3.9 -> 3.5 % / 5.0 -> 4.1 and 3.9 -> 3.6 % / 2.3 -> 2.0 and 1.7 -> 1.9 %. The
# compressor had cost 4.5 % of the device thread (0.06 % of a core): the rest of the
# thread is the JACK handshake and the scheduler's, which the load moves by more.
# Idle, before and after the window's refresh was let rest while nothing is painted (the
# JUCE mend in cmake/JucePatches.cmake), the arranger page's timer and the LED repainter
# rest in step at 96 ms while nothing moves, and carets blink only with the keys (quiet
# machine, 15 s each): cpu 1.5 -> 0.9-1.1 %, message thread 94 -> 47-48 wake-ups/s, timer
# thread 225 -> 85-89; the timer passes are then the page with the LEDs (10.4 a second),
# the tooltip (7.8) and the desktop's mouse poll (10: every text editor keeps a global
# mouse listener). Stopped with a device: JACK direct 2.2-2.5 %, ALSA bridge 2.7-3.3 %.
# Playing bank memory 01 (Pop 8 Beat) through the ALSA bridge, the binary from before and
# after in one round: 12.8 / 11.6 % (JACK direct 11.4 %).
# Playing bank memory 01 with the sampler on the first melody strip, quiet machine, 15 s
# each, JACK direct / ALSA bridge: 10.9-13.2 % before the sampler's own message thread
# (JUCE's VST3 wrapper looks for messages every millisecond until an editor opens: 937-992
# wake-ups/s, 2.0-2.1 %) was let sleep and its change queue woke only with work (its 10 ms
# timer: the plug-in's timer thread 301-319/s, 1.0-1.3 %); 10.7-11.3 % after; 6.9-10.1 %
# once the sampler rests while it cannot sound (the strip's block then costs nothing
# downstream either); 7.3-7.9 % (message thread 129-146 wake-ups/s, timer thread
# 247-297) once the hidden editors' play lines stopped ticking and the LED strips were
# made opaque. Stopped then: JACK direct 2.6-2.7 %, ALSA bridge 3.0-3.2 %, of which the
# bridge's two threads (its JACK client and JUCE's ALSA thread, mostly poll and socket
# reads) take about 2.2 %. Once the worker connection's pipe reader stopped looking again
# every 30 ms (JUCE IPC thread 35 wake-ups/s before): idle 0.6 %, stopped JACK direct
# 1.7 %, ALSA bridge 2.0-2.3 %, playing 6.1-6.3 %.
# Resident memory (Release, the binaries from before and after in one round, ALSA bridge),
# before and after the General MIDI SoundFont's samples were read as its presets are used:
# no device 72 -> 71 MB (peak 202 -> 71: the SoundFont's listing had read every sample),
# device open and stopped 221 -> 97 MB, bank memory 01 playing 261 -> 148-150 MB (peak
# 356 -> 150). Of the 150 MB, the SoundFont holds its preset headers (about 11 MB) and the
# samples of the presets in use (32 MB: the piano and the standard kit every channel
# starts with, and the style's and the memory's programs); the same memory recalled
# without a device already takes 100 MB.
# Bank memory 01 playing (the sampler on the first melody strip), DEVICE=jack BUFFER=256,
# before and after the sampler's voices stopped clearing their streaming rings when made
# (the read-ahead thread writes them first; staging, which the audio thread writes, is
# still cleared beforehand) and the two log queues (the application's and the sampler's)
# went from 8192 records to 1024, the two binaries alternating, two rounds: 147 / 147 ->
# 122 / 122 MB. The 80 voices' rings (256 KB each, 20 MB) had been written at once and so
# were resident before a note played; each queue's records (about 400 bytes, made with
# the pool) held 3.3 MB. Leaving staging uncleared too gave 111-112 MB, but its pages
# would then be first written, and taken from the system, on the audio thread. What
# remains, from smaps and heaptrack: the SoundFont node's heap (about 50 MB: the samples
# of the programs in use, the preset headers), the binaries' and libraries' code (40 MB
# of file pages), the sampler's staging (10 MB), the window's shared image (5 MB), the
# views and plug-in hosts (the rest, none above 2 MB).
# The progress window's worker process (started with the application, waiting hidden)
# once cost as much as the application idle: 1.8-1.9 % of a core against 0.2-0.3 % once
# its hidden frame left the desktop (two runs of each, alternating, on the loaded machine).
# Melody notes on the sampler over bank memory 01 (Right 1 is the sampler, Right 2 the
# strings, both on): after PLAY, four white keys of the on-screen keyboard's melody side
# (C4, E4, G4, B4 on the 1280 x 1024 display) pressed in turn for 150 ms, a new one every
# 200 ms, for 24 s. The loop is bounded so that it ends with the run: the next run's
# display may take the same number.
#   DEVICE=jack BUFFER=256 bench/scripts/idle-cost.sh build/rel/vantelo/Vantelo 20 5 'sleep 3; xdotool key Return;
#       sleep 1; xdotool mousemove 789 509 click 1; sleep 2; xdotool mousemove 707 470 click 1; sleep 1;
#       ( i=0; while [ $i -lt 30 ]; do for x in 730 775 820 865; do xdotool mousemove $x 735 mousedown 1;
#       sleep 0.15; xdotool mouseup 1; sleep 0.05; done; i=$((i+1)); done ) >/dev/null 2>&1 &'
# Before and after the reverb's combs went four at a time and the sampler's curved
# envelopes in runs (the two binaries alternating, six rounds, quiet machine): memory 01
# playing 6.0-7.3 -> 5.8-7.3 % (the device thread 2.8-3.8 -> 2.5-3.5 %); with the melody
# 8.3-10.9 -> 8.5-10.8 %. The machine moved the figures of one binary by more than that
# between rounds; the benchmarks show the gains (DspEffectsBench, OmbrixVoiceChainBench).
# Memory 01 playing and the melody (the commands above), DEVICE=jack BUFFER=256, before and
# after the message loop took over JUCE's timers from JUCE's timer thread (the timers' mend in
# cmake/JucePatches.cmake), the two Release binaries alternating, three rounds, quiet machine:
# memory 01 4.8 / 4.3 / 4.3 -> 3.6 / 3.8 / 4.0 %, melody 7.0 / 8.0 / 8.1 -> 5.8 / 7.2 / 6.2 %;
# three rounds more: 5.0 / 5.0 / 4.2 -> 4.7 / 4.2 / 4.2 %, 7.7 / 8.2 / 7.7 -> 6.7 / 6.2 / 7.0 %.
# The timer thread had taken 0.5-0.8 % (262-391 wake-ups/s); it is gone, and the message
# thread took no more than before (1.1-1.3 -> 1.1-1.2 %, with the melody 1.9-2.3 -> 1.6-2.0 %).
# The "timer thread" line left (10 wake-ups/s) is the sampler plug-in's own JUCE.
# Prints "cpu <percent of one core> over <seconds> s (utime+stime of /proc/<pid>/stat)",
# the resident memory at the end of the stretch and its peak (VmRSS, VmHWM),
# the same for the application's child processes (the worker) and for the run's virtual
# display server (the X server paints what the application sends) over the same stretch,
# then the wake-ups per second of the message thread and of JUCE's timer thread, and of
# every other thread that woke more than 5 times a second or took 0.1 % of a core: the
# voluntary and involuntary context switches of /proc/<pid>/task/<tid>/status and the
# thread's utime+stime over the same stretch.
# Each run has its own HOME and its own /var/tmp (a private mount namespace; run as root),
# where JUCE keeps the lock that lets one copy of the application run per machine: a
# copy running elsewhere is left alone and does not stop this one.
bin=$1; secs=${2:-20}; settle=${3:-8}; action=${4:-}
home=$(mktemp -d)
export bin secs settle action home
[ -n "$PREP" ] && sh -c "$PREP"
period=${BUFFER:-256}
if [ "$DEVICE" = jack-direct ]; then
  mkdir -p "$home/.config/vantelo"
  cat > "$home/.config/vantelo/vantelo.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="lib::audio_engine_state" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot; audioDeviceRate=&quot;48000.0&quot; audioDeviceBufferSize=&quot;$period&quot;/&gt;"/>
</PROPERTIES>
SETTINGS
elif [ "$DEVICE" = jack ] && [ -n "$BUFFER" ]; then
  mkdir -p "$home/.config/vantelo"
  cat > "$home/.config/vantelo/vantelo.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="lib::audio_engine_state" val="&lt;DEVICESETUP deviceType=&quot;ALSA&quot; audioOutputDeviceName=&quot;JACK dummy&quot; audioInputDeviceName=&quot;&quot; audioDeviceRate=&quot;48000.0&quot; audioDeviceBufferSize=&quot;$period&quot;/&gt;"/>
</PROPERTIES>
SETTINGS
fi
if [ "$DEVICE" = jack ] || [ "$DEVICE" = jack-direct ]; then
  JACK_DEFAULT_SERVER=idlecost$$
  export JACK_DEFAULT_SERVER
  cat > "$home/.asoundrc" <<'RC'
pcm.!default {
  type jack
  playback_ports { 0 system:playback_1 1 system:playback_2 }
  hint { show on; description "JACK dummy" }
}
RC
  HOME=$home jackd --no-realtime -d dummy -r 48000 -p "$period" >"$home/jackd.log" 2>&1 &
  jack=$!
  sleep 2
fi
mkdir -p "$home/var-tmp"
unshare -m sh -c 'mount --bind "$home/var-tmp" /var/tmp && exec "$@"' sh \
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  HOME=$home XDG_CONFIG_HOME=$home/.config "$bin" >"$home/out.log" 2>&1 &
  pid=$!
  i=0; WID=
  while [ -z "$WID" ] && [ $i -lt 120 ]; do
    sleep 0.5; i=$((i + 1))
    WID=$(xdotool search --pid $pid --onlyvisible --name Vantelo 2>/dev/null | head -1)
  done
  [ -z "$WID" ] && { echo "no window"; kill $pid; exit 1; }
  export WID
  [ -n "$action" ] && sh -c "$action"
  sleep "$settle"
  tck=$(getconf CLK_TCK)
  switches() {
    for t in /proc/$pid/task/*; do
      printf "%s\t%s\t" "${t##*/}" "$(cat $t/comm)"
      printf "%s\t" "$(sed "s/.*) //" $t/stat | awk "{ print \$12 + \$13 }")"
      awk "/^(non)?voluntary_ctxt_switches/ { s += \$2 } END { print s }" $t/status
    done
  }
  # The progress window worker: a process of the application, started with it.
  workers() { for w in $(pgrep -P $pid); do awk "{print \$14 + \$15}" /proc/$w/stat; done | awk "{ s += \$1 } END { print s + 0 }"; }
  # The virtual display server of this run: the pixels the application sends cost it too.
  xpid=$(pgrep -f "Xvfb $DISPLAY( |\$)" | head -1)
  xcpu() { [ -n "$xpid" ] && awk "{print \$14 + \$15}" /proc/$xpid/stat || echo 0; }
  a=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
  wa=$(workers)
  xa=$(xcpu)
  switches > "$home/sw-a"
  sleep "$secs"
  b=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
  wb=$(workers)
  xb=$(xcpu)
  switches > "$home/sw-b"
  rss=$(awk "/^VmRSS/ { print \$2 }" /proc/$pid/status)
  hwm=$(awk "/^VmHWM/ { print \$2 }" /proc/$pid/status)
  [ -n "$SHOT" ] && import -window root "$SHOT"
  [ -n "$LOG" ] && cp "$home/out.log" "$LOG"
  kill $pid; wait $pid 2>/dev/null
  awk -v a=$a -v b=$b -v t=$tck -v s=$secs "BEGIN { printf \"cpu %.1f %% over %d s\n\", 100 * (b - a) / t / s, s }"
  awk -v r=$rss -v h=$hwm "BEGIN { printf \"rss %.0f MB at the end of the stretch, peak %.0f MB (VmRSS, VmHWM)\n\", r / 1024, h / 1024 }"
  awk -v a=$wa -v b=$wb -v t=$tck -v s=$secs "BEGIN { printf \"cpu of the worker processes %.1f %%\n\", 100 * (b - a) / t / s }"
  awk -v a=$xa -v b=$xb -v t=$tck -v s=$secs "BEGIN { printf \"cpu of the display server %.1f %%\n\", 100 * (b - a) / t / s }"
  awk -F "\t" -v s=$secs -v pid=$pid -v t=$tck "
    NR == FNR { cpu[\$1] = \$3; before[\$1] = \$4; next }
    (\$1 in before) {
      r = (\$4 - before[\$1]) / s
      c = 100 * (\$3 - cpu[\$1]) / t / s
      name = \$1 == pid ? \"message thread\" : (\$2 == \"JUCE Timer\" ? \"timer thread\" : \$2)
      if (\$1 == pid || \$2 == \"JUCE Timer\" || r > 5 || c >= 0.1)
        printf \"wake-ups %s %.0f /s, cpu %.1f %%\n\", name, r, c
    }" "$home/sw-a" "$home/sw-b"
'
[ -n "$jack" ] && { kill $jack; wait $jack 2>/dev/null; }
rm -rf "$home"
