#!/usr/bin/env bash
# Faults and bad input against the real kestrilo binary in tmux: signals during a popup, a shell
# that ends or floods while a popup is shown, resizes (storms, at the prompt, during a popup, too
# small for it) and garbage from the terminal.
# Usage: e2e_faults.sh PATH-TO-KESTRILO
set -u
bin=$(readlink -f "$1")
sock="kestrilo-faults-$$"
window=f
. "$(dirname "$0")/tmux_harness.sh"

# The host of this test's window: the child of the pane's shell (other tests may run hosts too).
host_pid() { pgrep -P "$(t display -p -t f '#{pane_pid}')" -f -x "$bin" | head -1; }
# Starts a host in a fresh window; the pane's shell notes the terminal settings around it.
start() {
  t kill-session -t f 2>/dev/null
  t new-session -d -s f -x 100 -y 30 \
    "cd '$work' && stty -g > stty.before; env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' $1 '$bin'; \
     echo \"host ended \$?\"; stty -g > stty.after; sleep 60"
  wait_for "KESTRILO is now resident." || return 1
}
restored() {
  wait_for "host ended" && [ "$(t display -p -t f '#{alternate_on}')" = 0 ] &&
    [ "$(t display -p -t f '#{cursor_flag}')" = 1 ] && cmp -s "$work/stty.before" "$work/stty.after"
}

# A session that stays, so that the server lives on while test windows come and go.
t -f /dev/null new-session -d -s keep "sleep 3600"

for signal in TERM HUP INT; do
  start ""
  t send-keys -t f M-C-g
  wait_for "Hide KESTRILO"
  kill -"$signal" "$(host_pid)"
  check "SIG$signal during a popup gives the terminal back" restored
done

start "KESTRILO_COMMAND='sleep 2'"
t send-keys -t f M-C-g
wait_for "Hide KESTRILO"
sleep 3
check "a shell that ends during a popup leaves the visit running" wait_for "Hide KESTRILO"
# Meanwhile the host sleeps until a key: CPU ticks (of 10 ms) in two seconds.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
pid=$(host_pid)
before=$(cpu_ticks "$pid")
sleep 2
used=$(($(cpu_ticks "$pid") - before))
check "the host rests while the visit waits after the shell ended ($used ticks in 2 s)" \
  [ "$used" -lt $((10 * scale)) ]
t send-keys -t f Escape
check "the host ends once the visit is over" restored

start ""
# The end marker is computed, so that the command line itself never shows it.
t send-keys -t f "(sleep 1; head -c $((100000000 / scale)) /dev/zero | tr '\\\\000' x; echo; echo FLOOD-\$((6*7))) &" Enter
# Keys still waiting in the BIOS buffer when the hot key comes are read by the popup, as on a
# PC: wait until the shell has the whole command.
wait_for "7))) &"
t send-keys -t f M-C-g
wait_for "Hide KESTRILO"
sleep 4
rss=$(awk '/VmRSS/ {print $2}' "/proc/$(host_pid)/status")
check "a shell flooding during a popup is not read (memory stays small: ${rss} kB)" [ "$rss" -lt $((65536 * scale)) ]
check "the popup is still shown" wait_for "Hide KESTRILO"
t send-keys -t f Escape
wait_gone "Hide KESTRILO"
# 100 MB through the emulator takes a while; a sanitized build floods with a quarter of it.
check "the flood goes on after the popup and ends" wait_for "FLOOD-42" 300
rss=$(awk '/VmRSS/ {print $2}' "/proc/$(host_pid)/status")
# Reading the flood afterwards may cost some memory on a loaded machine; it must stay bounded.
check "memory stays bounded after the flood (${rss} kB)" [ "$rss" -lt $((524288 * scale)) ]

t send-keys -t f 'echo still here' Enter
wait_for "still here"
for size in "40 10" "120 40" "79 24" "200 60" "30 5" "100 30"; do
  set -- $size
  t resize-window -t f -x "$1" -y "$2"
  sleep 0.05
done
# The hot key counts at the size the host sees when the key comes, and tmux passes a pane's new
# size on only every quarter of a second: let the last size arrive, and storm again in the popup.
sleep 0.6
t send-keys -t f M-C-g
wait_for "Hide KESTRILO"
for size in "50 12" "100 30" "60 20" "100 30"; do
  set -- $size
  t resize-window -t f -x "$1" -y "$2"
  sleep 0.05
done
check "after a resize storm the popup is drawn" wait_for "Hide KESTRILO"
t send-keys -t f Escape
wait_gone "Hide KESTRILO"

# At the prompt the shell follows every size (once tmux has passed it on).
t resize-window -t f -x 60 -y 20
sleep 0.6
t send-keys -t f 'clear; echo "size $(tput cols)x$(tput lines)"' Enter
check "at the prompt the shell gets the new size" wait_for "size 60x20"
t resize-window -t f -x 100 -y 30
sleep 0.6
t send-keys -t f 'clear; echo "size $(tput cols)x$(tput lines)"' Enter
check "and the next one" wait_for "size 100x30"

# During a popup the PC's screen stays where it was (centred on 100x30: row 2, column 10), and
# the shell still gets the size.
t send-keys -t f 'trap "echo got WINCH" WINCH' Enter
t send-keys -t f M-C-g
wait_for "Hide KESTRILO"
t resize-window -t f -x 120 -y 40
sleep 0.5
check "a resize during a popup keeps the popup where it was" bash -c \
  "tmux -L $sock capture-pane -p -t f | sed -n 5p | LC_ALL=C.UTF-8 grep -qE '^.{15}┌─'"
# Smaller than the viewport's place, but with the menu's window still on it: the menu stays
# where it was, usable.
t resize-window -t f -x 60 -y 20
sleep 0.6
check "a popup shrunk under stays where it was while its window fits" bash -c \
  "tmux -L $sock capture-pane -p -t f | sed -n 5p | LC_ALL=C.UTF-8 grep -qE '^.{15}┌─'"
# Smaller than the menu's window itself: a notice instead, and keys wait.
t resize-window -t f -x 15 -y 8
check "a popup that cannot be seen whole gives way to a notice" wait_for "KESTRILO needs"
t send-keys -t f Escape
sleep 0.5
check "keys wait while the popup cannot be seen" wait_for "KESTRILO needs"
t resize-window -t f -x 16 -y 10
check "the notice names the window's size and the terminal's new one" \
  bash -c "sleep 0.6; tmux -L $sock capture-pane -p -t f | tr -d '\n' | grep -q '19x12.*16x10)'"
t resize-window -t f -x 120 -y 40
check "then the waiting ESC hides the popup" wait_gone "Hide KESTRILO"
check "the shell got SIGWINCH once it could read" wait_for "got WINCH"
t send-keys -t f M-C-g
check "after the popup the PC's screen is centred anew" bash -c \
  "sleep 0.5; tmux -L $sock capture-pane -p -t f | sed -n 10p | LC_ALL=C.UTF-8 grep -qE '^.{25}┌─'"
t send-keys -t f Escape
wait_gone "Hide KESTRILO"
t resize-window -t f -x 100 -y 30
t send-keys -t f 'echo still here' Enter
check "back to full size the screen returns" wait_for "still here"

# During a game: Stakko's frame (PC row 2, column 7) stays where it was drawn, the game goes on,
# and after it the viewport is centred on the new size (110x34: row 4, column 15).
sleep 0.6
t send-keys -t f M-C-g
wait_for "Hide KESTRILO"
t send-keys -t f s
sleep 0.5
t resize-window -t f -x 110 -y 34
sleep 0.6
check "a resize during a game keeps it where it was, whole" bash -c \
  "tmux -L $sock capture-pane -p -t f | sed -n 5p | LC_ALL=C.UTF-8 grep -qE '^.{17}┌.*┐'"
t send-keys -t f x
sleep 0.3
t send-keys -t f x
sleep 0.5
check "the game goes on after the resize" bash -c \
  "tmux -L $sock capture-pane -p -t f | sed -n 5p | grep -q '[1-9][O0-9]*┐'"
t send-keys -t f Escape
wait_gone "┐"
t send-keys -t f M-C-g
check "the game comes back at the new place" bash -c \
  "sleep 0.5; tmux -L $sock capture-pane -p -t f | sed -n 7p | LC_ALL=C.UTF-8 grep -qE '^.{22}┌.*[1-9][O0-9]*┐'"
t send-keys -t f Escape
wait_gone "┐"
t resize-window -t f -x 100 -y 30
sleep 0.6

# Garbage from the terminal: broken sequences and random bytes, then a command still works.
t send-keys -t f -H 1b 5b 31 3b 32 3b 33 3b 34 1b 4f 1b 1b 5b 3f 32 c3 28 ff fe 1b 5b 39 39 39 39 39 39 39 7e
# A fixed noise: ESC and printable and 8-bit bytes, never Enter, Ctrl+D or the hot key's bytes.
awk 'BEGIN { x = 12345; for (i = 0; i < 300; i++) { x = (x * 1103515245 + 12345) % 2147483648;
  b = int(x / 65536) % 256; if (b < 32 && b != 27) continue; if (b == 135) continue;
  printf "%02x ", b } }' > "$work/noise"
t send-keys -t f -H $(cat "$work/noise")
sleep 0.5
t send-keys -t f C-c
t send-keys -t f 'echo alive after garbage' Enter
check "garbage input loses nothing that follows" wait_for "alive after garbage"

finish "host faults"
