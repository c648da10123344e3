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
# The figures of the arranger page, idle (the start-up message dismissed) and with a style
# started (no device here: it waits for the audio clock), as measured:
#   export PREP='d="$home/Documents/vantelo/styles"; mkdir -p "$d" && /usr/bin/python3 bench/scripts/idle-groove.py "$d/Idle Groove.mid"'
#   bench/scripts/idle-cost.sh build/release/vantelo/Vantelo 20 5 'sleep 3; xdotool key Return; sleep 1'
#   bench/scripts/idle-cost.sh build/release/vantelo/Vantelo 20 5 'sleep 3; xdotool key Return; sleep 1;
#       xdotool mousemove 120 115 click 1; sleep 2; xdotool mousemove 707 470 click 1; sleep 1; xdotool mousemove 640 600'
#   (the style's tile, then PLAY, on the 1280 x 1024 display)
# Prints "cpu <percent of one core> over <seconds> s (utime+stime of /proc/<pid>/stat)".
# Each run has its own HOME and its own /var/tmp (a private mount namespace; run as root),
# where JUCE keeps the lock that lets one copy of the application run per machine: a
# copy running elsewhere is left alone and does not stop this one.
bin=$1; secs=${2:-20}; settle=${3:-8}; action=${4:-}
home=$(mktemp -d)
export bin secs settle action home
[ -n "$PREP" ] && sh -c "$PREP"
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
  a=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
  sleep "$secs"
  b=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
  [ -n "$SHOT" ] && import -window root "$SHOT"
  kill $pid; wait $pid 2>/dev/null
  awk -v a=$a -v b=$b -v t=$tck -v s=$secs "BEGIN { printf \"cpu %.1f %% over %d s\n\", 100 * (b - a) / t / s, s }"
'
rm -rf "$home"
