#!/usr/bin/env bash
# End-to-end: the real kestrilo binary over a shell in tmux, driven with send-keys and read back
# with capture-pane: the popup and the games over the shell, and the shell at the terminal's own
# size at 80x24, 80x25, 200x50, 70x20 and 50x15, compared with a plain pane of the same size.
# Usage: e2e_tmux.sh PATH-TO-KESTRILO
set -u
bin=$(readlink -f "$1")
sock="kestrilo-e2e-$$"
window=e2e
. "$(dirname "$0")/tmux_harness.sh"
same_as() { [ "$(screen)" = "$(cat "$1")" ]; }
settle() {  # waits until two captures a moment apart agree
  local a b
  for _ in $(seq 50); do
    a=$(screen); sleep 0.15; b=$(screen)
    [ "$a" = "$b" ] && return 0
  done
}

# The pane's own shell notes the terminal settings before and after, to show they come back.
t -f /dev/null new-session -d -s e2e -x 100 -y 30 \
  "cd '$work' && stty -g > stty.before; env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' '$bin'; \
   stty -g > stty.after; echo host ended; sleep 60"

check "banner and prompt" wait_for "KESTRILO is now resident."
wait_re() {
  for _ in $(seq 100); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
check "the shell prompt" wait_re '^\$'
t send-keys -t e2e 'echo ready' Enter
check "the shell runs commands" wait_for "ready"
settle
screen > "$work/before"

t send-keys -t e2e M-C-g
check "Ctrl+Alt+G shows the menu" wait_for "Hide KESTRILO"
# The PC's screen is centred on the 100x30 terminal: its top-left cell is at row 2, column 10.
check "menu title in its frame" bash -c "tmux -L $sock capture-pane -p -t e2e | sed -n 6p | LC_ALL=C.UTF-8 grep -qE '^.{15}│    KESTRILO     │'"
check "menu items" bash -c "tmux -L $sock capture-pane -p -t e2e | sed -n 8p | grep -q '│S Stakko         │'"
t send-keys -t e2e Escape
check "ESC hides the menu" wait_gone "Hide KESTRILO"
settle
check "ESC restores the screen exactly" same_as "$work/before"

t send-keys -t e2e M-C-g
wait_for "Hide KESTRILO"
t send-keys -t e2e s
sleep 0.5
t send-keys -t e2e x
sleep 0.5
t send-keys -t e2e x
sleep 0.5
frame=$(screen | sed -n 5p)
check "Stakko scores a dropped piece" grep -q '[1-9][O0-9]*┐' <<<"$frame"
t send-keys -t e2e Escape
wait_gone "$frame"
settle
check "leaving Stakko restores the screen" same_as "$work/before"
t send-keys -t e2e M-C-g
check "Stakko resumes with the same score" wait_for "$frame"
t send-keys -t e2e Escape
settle

t send-keys -t e2e "printf '\\033]2;shell-title\\007'" Enter
sleep 0.5
check "the shell's title reaches the terminal" [ "$(t display -p -t e2e '#{pane_title}')" = shell-title ]

t send-keys -t e2e 'kestrilo' Enter
check "a second start inside prints the installed line" wait_for "KESTRILO is already installed."
t send-keys -t e2e 'kestrilo stop' Enter
check "kestrilo stop inside removes it" wait_for "KESTRILO has been removed."
t send-keys -t e2e 'clear' Enter
settle
t send-keys -t e2e M-C-g
sleep 0.5
check "after removal Ctrl+Alt+G reaches the shell" bash -c "! tmux -L $sock capture-pane -p -t e2e | grep -q 'Hide KESTRILO'"
t send-keys -t e2e C-c
t send-keys -t e2e 'kestrilo' Enter
check "kestrilo again installs again" wait_for "KESTRILO is now resident."

# A full-screen program under the popup.
printf 'line %s\n' $(seq 1 200) > "$work/text"
t send-keys -t e2e "vi $work/text" Enter
check "vi shows the file" wait_for "line 20"
settle
screen > "$work/vi"
t send-keys -t e2e M-C-g
check "the menu pops up over vi" wait_for "Hide KESTRILO"
t send-keys -t e2e Escape
wait_gone "Hide KESTRILO"
settle
check "vi's screen is back exactly" same_as "$work/vi"
t send-keys -t e2e 'G'
check "vi keeps working" wait_for "line 200"
t send-keys -t e2e ':q!' Enter
check "back at the prompt after vi" wait_gone "line 200"

t send-keys -t e2e 'echo last words' Enter
wait_for "last words"
t send-keys -t e2e 'exit' Enter
check "leaving the shell ends the host" wait_for "host ended"
check "the shell's last screen stays, as after a plain shell" wait_for "last words"
check "the terminal is on its main screen" [ "$(t display -p -t e2e '#{alternate_on}')" = 0 ]
check "the cursor is shown again" [ "$(t display -p -t e2e '#{cursor_flag}')" = 1 ]
check "the terminal settings are as they were" cmp -s "$work/stty.before" "$work/stty.after"

# --- The shell at the terminal's size ---------------------------------------------------------

# A line of what the PC cannot show: wide and combining characters, 256 and true colours,
# underline, italic, strike-through, bold and reverse.
printf '\033[4mu\033[0m \033[3mi\033[0m \033[9ms\033[0m \033[1;7mbr\033[0m 漢字|e\xcc\x81a\xcc\x88| \033[38;5;208m256\033[48;5;22mbg\033[0m \033[38;2;10;200;30mrgb\033[48;2;90;0;120mbg\033[0m €—\n' > "$work/fancy"
# Rows 2-13 and columns 5-23 of the PC's screen hold the menu with its frame.
menu_top=2 menu_left=5 menu_bottom=13 menu_right=23
masked_rect() {  # file top bottom left right
  perl -CSD -e 'my ($f, $t, $b, $l, $r) = @ARGV; open my $h, "<", $f or die; my $n = 0;
    while (<$h>) { chomp; if ($n >= $t && $n <= $b) { $_ .= " " x ($r + 1 - length) if length() <= $r;
      substr($_, $l, $r - $l + 1) = "#" x ($r - $l + 1) } print "$_\n"; $n++ }' "$@"
}
settle_window() {  # waits until two captures of window $1 a moment apart agree
  local a b
  for _ in $(seq 50); do
    a=$(t capture-pane -e -p -t "$1"); sleep 0.15; b=$(t capture-pane -e -p -t "$1")
    [ "$a" = "$b" ] && return 0
  done
}

for size in 80x24 80x25 200x50 70x20 50x15; do
  columns=${size%x*} rows=${size#*x}
  # The host runs in a window that is not the active one, so that tmux notes its bells.
  t new-session -d -s "s$size" -x "$columns" -y "$rows" "sleep 600"
  t new-window -d -t "s$size" -n plain "env PS1='$ ' /bin/sh"
  t new-window -d -t "s$size" -n host "env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' '$bin'"
  window="s$size:host"
  check "$size: the host starts" wait_for "KESTRILO is now resident."
  t send-keys -t "$window" 'clear; tput cols; tput lines' Enter
  check "$size: tput gives the terminal's size" wait_for "$rows" 5
  check "$size: tput cols" bash -c "tmux -L $sock capture-pane -p -t '$window' | grep -qx '$columns'"

  # The same line in a plain pane and in the host's shell looks the same, cell for cell.
  for w in host plain; do t send-keys -t "s$size:$w" "clear; cat '$work/fancy'" Enter; done
  wait_for "rgb"
  settle_window "s$size:host"
  settle_window "s$size:plain"
  check "$size: every character, colour and attribute as in a plain pane" \
    [ "$(t capture-pane -e -p -t "s$size:host" | sed -n 2p)" = "$(t capture-pane -e -p -t "s$size:plain" | sed -n 2p)" ]

  t capture-pane -e -p -t "$window" > "$work/cells-before"
  t capture-pane -p -t "$window" > "$work/text-before"
  x=0 y=0
  [ "$columns" -gt 80 ] && x=$(((columns - 80) / 2))
  [ "$rows" -gt 25 ] && y=$(((rows - 25) / 2))
  t send-keys -t "$window" M-C-g
  if [ "$columns" -ge 56 ] && [ "$rows" -ge 20 ]; then
    check "$size: Ctrl+Alt+G shows the menu" wait_for "Hide KESTRILO"
    settle_window "$window"
    t capture-pane -p -t "$window" > "$work/text-menu"
    check "$size: the menu's frame is where the viewport puts it" bash -c \
      "sed -n $((y + menu_top + 1))p '$work/text-menu' | LC_ALL=C.UTF-8 grep -qE '^.{$((x + menu_left))}┌─'"
    bottom=$((y + menu_bottom)) right=$((x + menu_right))
    check "$size: the shell's cells around the menu stay as they were" \
      cmp -s <(masked_rect "$work/text-before" $((y + menu_top)) $bottom $((x + menu_left)) $right) \
             <(masked_rect "$work/text-menu" $((y + menu_top)) $bottom $((x + menu_left)) $right)
    t send-keys -t "$window" Escape
    check "$size: ESC hides the menu" wait_gone "Hide KESTRILO"
    settle_window "$window"
    check "$size: ESC gives the screen back cell for cell" \
      cmp -s "$work/cells-before" <(t capture-pane -e -p -t "$window")
  else
    # The beep lasts 150 ms: look for anything drawn meanwhile.
    drawn=0
    for _ in $(seq 10); do
      cmp -s "$work/cells-before" <(t capture-pane -e -p -t "$window") || drawn=1
      sleep 0.03
    done
    check "$size: nothing is drawn for the beep" [ "$drawn" = 0 ]
    sleep 1
    check "$size: too small for a popup, Ctrl+Alt+G only beeps" \
      [ "$(t display -p -t "$window" '#{window_bell_flag}')" = 1 ]
    check "$size: nothing changes on the screen" cmp -s "$work/cells-before" <(t capture-pane -e -p -t "$window")
    t send-keys -t "$window" 'echo keys go on' Enter
    check "$size: the shell still gets the keys" wait_for "keys go on"
  fi
  t kill-session -t "s$size"
done

# --- Scrollback ---------------------------------------------------------------------------------
t new-session -d -s scroll -x 80 -y 24 "env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' '$bin'"
window=scroll
wait_for "KESTRILO is now resident."
t send-keys -t scroll 'clear; seq 1 500' Enter
wait_for "500"
settle_window scroll
# 500 lines and a prompt on 24 rows: 1 to 477 scrolled off, and are in tmux's history in order.
check "lines that scroll off reach the terminal's scrollback" bash -c \
  "tmux -L $sock capture-pane -p -S - -E -1 -t scroll | grep -xE '[0-9]+' | cmp -s - <(seq 1 477)"
history=$(t display -p -t scroll '#{history_size}')
printf 'line %s\n' $(seq 1 300) > "$work/long"
t send-keys -t scroll "vi '$work/long'" Enter
wait_for "line 20"
t send-keys -t scroll ':q!' Enter
wait_gone "line 20"
t send-keys -t scroll "less '$work/long'" Enter
wait_for "line 20"
t send-keys -t scroll ' ' ' ' q
wait_gone "line 20"
settle_window scroll
# Only the two command lines scrolled the prompt's screen on.
check "vi and less leave nothing in the scrollback" bash -c \
  "[ \$(tmux -L $sock display -p -t scroll '#{history_size}') -le $((history + 2)) ] &&
   ! tmux -L $sock capture-pane -p -S - -E -1 -t scroll | grep -qE '^line [0-9]+'"
# Resizes move lines between the screen and the scrollback, the shell's as the terminal's: after
# each, the lines are all there once, in order.
t send-keys -t scroll 'clear; seq 1 100' Enter
wait_for "100"
for size in 80x40 80x18 100x45; do
  t resize-window -t scroll -x "${size%x*}" -y "${size#*x}"
  sleep 0.6
  settle_window scroll
  check "$size: a resize loses and repeats no line" bash -c \
    "tmux -L $sock capture-pane -p -S - -t scroll | grep -xE '[0-9]+' | tail -n 100 | cmp -s - <(seq 1 100)"
done
# `clear` erases the saved lines too, as it does in a plain pane.
t send-keys -t scroll 'clear' Enter
sleep 0.5
check "clear erases the scrollback" [ "$(t display -p -t scroll '#{history_size}')" = 0 ]
t send-keys -t scroll 'exit' Enter

# A flood of coloured lines, short and wrapping, goes round the host's copy of the shell's screen:
# the history and the screen come out as in a plain pane, cell for cell.
awk 'BEGIN { for (i = 1; i <= 1000; i++) { s = ""; for (k = 0; k < i % 23; k++)
  s = s sprintf("\033[%dmw%d ", 31 + k % 7, k); printf "%d %s\033[0m\n", i, s } }' >"$work/flood"
t new-session -d -s flood -x 80 -y 24 "env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' '$bin'"
t new-window -d -t flood -n plain "env PS1='$ ' /bin/sh"
window=flood:0
wait_for "KESTRILO is now resident."
for w in flood:0 flood:plain; do t send-keys -t $w "clear; cat '$work/flood'; echo flood-done" Enter; done
for window in flood:0 flood:plain; do wait_for "flood-done" && settle_window "$window"; done
# (tmux writes the colour of a line's trailing blanks at its end or the next line's start,
# depending on how they were drawn: that is left out.)
cells() { t capture-pane -e -p -S - -E - -t "$1" | sed -E 's/^\x1b\[39m//; s/ *(\x1b\[39m)? *$//'; }
check "a coloured flood reaches the history and the screen as in a plain pane" \
  cmp -s <(cells flood:0) <(cells flood:plain)
t kill-session -t flood
window=e2e

finish "host end-to-end"
