#!/usr/bin/env bash
# End-to-end: the host beside a plain tmux pane of the same size, the same keys typed into both,
# their screens and histories compared cell for cell (capture-pane -e): what the terminal does
# by itself with the shell's output (rewrapping on a resize, every attribute, the clipboard,
# TERM), what a popup must give back when it hides (the pen, the modes, the cursor, a pending
# wrap), a popup on a terminal that shrinks under it, and the history of a flood of any text.
# Usage: e2e_plain.sh PATH-TO-KESTRILO
set -u
bin=$(readlink -f "$1")
sock="kestrilo-plain-$$"
window=keep
. "$(dirname "$0")/tmux_harness.sh"

t -f /dev/null new-session -d -s keep "sleep 3600"
t set -g history-limit 200000
t set -g set-clipboard on

# A session $pair with two windows of the same size: the host's and a plain shell's.
pair() {
  pair=$1
  t new-session -d -s "$pair" -x "$2" -y "$3" "sleep 600"
  t new-window -d -t "$pair" -n plain "env PS1='$ ' /bin/sh"
  t new-window -d -t "$pair" -n host "env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' '$bin'"
  window="$pair:host"
  wait_for "KESTRILO is now resident." || return 1
  both 'clear' Enter
  settle_both
}
# Waits until the screen shows at least $2 lines that match the pattern.
wait_re() {
  for _ in $(seq 100); do
    [ "$(screen | grep -cE -- "$1")" -ge "${2:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}
both() { for w in host plain; do t send-keys -t "$pair:$w" "$@"; done; }
resize_both() { for w in host plain; do t resize-window -t "$pair:$w" -x "$1" -y "$2"; done; }
cells() { t capture-pane -e -p -S - -E - -t "$1" | sed -E 's/ *(\x1b\[39m)? *$//'; }
settle_both() {
  local a b
  for w in host plain; do
    for _ in $(seq 50); do
      a=$(cells "$pair:$w"); sleep 0.15; b=$(cells "$pair:$w")
      [ "$a" = "$b" ] && break
    done
  done
}
# The two panes alike: every cell of the screen and the history, and the cursor.
alike() {
  settle_both
  cmp -s <(cells "$pair:host") <(cells "$pair:plain") &&
    [ "$(t display -p -t "$pair:host" '#{cursor_x},#{cursor_y},#{cursor_flag}')" = \
      "$(t display -p -t "$pair:plain" '#{cursor_x},#{cursor_y},#{cursor_flag}')" ]
}
show_diff() { diff <(cells "$pair:host") <(cells "$pair:plain") | head -20 | sed 's/^/  ~ /'; }
check_alike() {
  alike || show_diff
  check "$1" alike
}

# --- What the terminal does by itself --------------------------------------------------------
pair attrs 80 24
both 'echo $TERM' Enter
check_alike "the shell keeps the terminal's TERM"
both 'clear' Enter
both "printf '\\033[2mdim\\033[0m \\033[8mhidden\\033[0m \\033[53mover\\033[0m \\033[4:3mcurly\\033[0m\\n'" Enter
check_alike "dim, hidden, overline and curly underline as in a plain pane"
# The clipboard: tmux takes OSC 52 from a pane with set-clipboard on.
t delete-buffer 2>/dev/null
t send-keys -t "$pair:host" "printf '\\033]52;c;%s\\007' \$(printf clipped | base64)" Enter
sleep 0.5
check "the clipboard escape reaches the terminal" [ "$(t show-buffer 2>/dev/null)" = clipped ]
t kill-session -t "$pair"

# Narrowing and widening again: the terminal rewraps the lines, whole.
pair wrap 80 24
both "printf '%094d\\n' 1 2 3" Enter
settle_both
resize_both 56 24
sleep 0.6
resize_both 80 24
sleep 0.6
check_alike "80 -> 56 -> 80 columns: the lines come back whole"
t kill-session -t "$pair"

# A popup after the terminal rewrapped its screen: the cursor comes back where the terminal
# has it, not where the host's copy of the screen (which does not rewrap) has it.
pair rewrap 56 24
both "printf '%0150d\\n' 1 2 3" Enter
settle_both
resize_both 80 24
sleep 0.6
settle_both
t send-keys -t "$pair:host" M-C-g
wait_for "Hide KESTRILO"
t send-keys -t "$pair:host" Escape
wait_gone "Hide KESTRILO"
both 'echo after' Enter
check_alike "a popup after a rewrap gives the cursor back where the terminal has it"
t kill-session -t "$pair"

# A resize under a full-screen program with a split: after it, the shell's screen is intact.
printf 'v\n' > "$work/v.txt"
pair vim 80 24
both 'echo one; echo two' Enter
both "vim -u NONE -N -n '$work/v.txt'" Enter  # -n: no swap file, which the other vim would find
in_both() { for w in host plain; do window="$pair:$w"; "$@" || return 1; done; }
in_both wait_for "v.txt"
settle_both
both ':split' Enter
in_both wait_re 'v.txt.*' 2
resize_both 100 30
sleep 0.6
settle_both
both ':qa!' Enter
in_both wait_gone "v.txt"
both 'echo after' Enter
in_both wait_for "after"
check_alike "a resize under vim with a split leaves the shell's screen as in a plain pane"
t kill-session -t "$pair"

# --- What a popup gives back ------------------------------------------------------------------
# The shell sets everything a popup's drawing changes, waits, then prints through it all: the
# host's pane has a popup shown and hidden meanwhile, the plain pane none.
cat > "$work/state.sh" <<'SCRIPT'
stty -echo
printf "$1"
printf '\033[2J\033[Htop\033[5;7H\0337'
printf '\033[3;20r\033[?6h\033[4h\033)0\016\033[2;3;53;38;5;202;48;2;1;2;3m\033[?25l'
printf '\033[18;80Hq'
read x
printf 'lmn\033[1;1Hqq\0338Y'
read x
stty echo
SCRIPT
for screen in main alternate; do
  alt=""
  [ "$screen" = alternate ] && alt='\033[?1049h'
  pair "state$screen" 80 24
  both "sh '$work/state.sh' '$alt'" Enter
  settle_both
  t send-keys -t "$pair:host" M-C-g
  wait_for "Hide KESTRILO"
  t send-keys -t "$pair:host" Escape
  wait_gone "Hide KESTRILO"
  both Enter
  check_alike "over the $screen screen: the pen, modes, character sets, cursor and pending wrap come back"
  for flag in cursor_flag insert_flag origin_flag wrap_flag scroll_region_upper scroll_region_lower alternate_on; do
    check "over the $screen screen: $flag as in a plain pane" \
      [ "$(t display -p -t "$pair:host" "#{$flag}")" = "$(t display -p -t "$pair:plain" "#{$flag}")" ]
  done
  both Enter
  t kill-session -t "$pair"
done

# A terminal without an alternate screen (tmux told so) and the host told so: the popup is drawn
# over the main screen and its cells are drawn back when it hides, nothing else touched.
t new-session -d -s noalt -x 80 -y 24 \
  "env -u KESTRILO_SOCKET KESTRILO_ALTERNATE_SCREEN=off SHELL=/bin/sh PS1='$ ' '$bin'"
t set -w -t noalt alternate-screen off
window=noalt
wait_for "KESTRILO is now resident."
t send-keys -t "$window" 'clear; seq 1 30' Enter
wait_for "30"
sleep 0.5
before=$(cells "$window")
t send-keys -t "$window" M-C-g
check "KESTRILO_ALTERNATE_SCREEN=off: the popup is drawn" wait_for "Hide KESTRILO"
t send-keys -t "$window" Escape
wait_gone "Hide KESTRILO"
sleep 0.5
check "KESTRILO_ALTERNATE_SCREEN=off: the screen and history are back as they were" \
  [ "$(cells "$window")" = "$before" ]
t kill-session -t noalt

# --- A popup on a terminal that shrinks under it ----------------------------------------------
for size in 120x40 200x50; do
  t new-session -d -s shrink -x "${size%x*}" -y "${size#*x}" \
    "env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' '$bin'"
  window=shrink
  wait_for "KESTRILO is now resident."
  t send-keys -t shrink M-C-g
  wait_for "Hide KESTRILO"
  t send-keys -t shrink s
  sleep 0.5
  t resize-window -t shrink -x 80 -y 24
  sleep 0.8
  check "$size -> 80x24: no notice" bash -c "! tmux -L $sock capture-pane -p -t shrink | grep -q 'larger terminal'"
  check "$size -> 80x24: Stakko's window is whole on the screen" bash -c \
    "tmux -L $sock capture-pane -p -t shrink | grep -q '┌' && tmux -L $sock capture-pane -p -t shrink | grep -q '└'"
  t send-keys -t shrink x
  sleep 0.3
  t send-keys -t shrink x
  check "$size -> 80x24: the game takes keys" wait_for "┐" 3
  t send-keys -t shrink Escape
  check "$size -> 80x24: ESC hides it" wait_gone "┐"
  t send-keys -t shrink 'echo back' Enter
  check "$size -> 80x24: the shell is back" wait_for "back"
  t kill-session -t shrink
done

# --- The history of a flood of any text --------------------------------------------------------
t new-session -d -s flood -x 80 -y 24 "env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' '$bin'"
window=flood
wait_for "KESTRILO is now resident."
t send-keys -t flood 'clear' Enter
sleep 0.3
lines=$((100000 / scale))
t send-keys -t flood "awk 'BEGIN { for (i = 1; i <= $lines; i++) printf \"%d 漢字─┼ Ёж é̈\\n\", i }'; echo done-\$((6*7))" Enter
wait_for "done-42" 120
sleep 0.5
check "$lines lines of wide, box-drawing, Cyrillic and combining text: the history has each once" bash -c \
  "tmux -L $sock capture-pane -p -S - -E - -t flood | grep -aoE '^[0-9]+ 漢' | cut -d' ' -f1 | cmp -s - <(seq 1 $lines)"
t kill-session -t flood

finish "host beside a plain pane"
