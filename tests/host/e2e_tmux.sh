#!/usr/bin/env bash
# End-to-end: the real kestrilo binary over a shell in tmux, driven with send-keys and read back
# with capture-pane. Usage: e2e_tmux.sh PATH-TO-KESTRILO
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
check "menu title in its frame" bash -c "tmux -L $sock capture-pane -p -t e2e | sed -n 4p | grep -q '^.....│    KESTRILO     │'"
check "menu items" bash -c "tmux -L $sock capture-pane -p -t e2e | sed -n 6p | grep -q '│S Stakko         │'"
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
frame=$(screen | sed -n 3p)
check "Stakko scores a dropped piece" grep -q '[1-9][O0-9]*┐' <<<"$frame"
t send-keys -t e2e Escape
wait_gone "$frame"
settle
check "leaving Stakko restores the screen" same_as "$work/before"
t send-keys -t e2e M-C-g
check "Stakko resumes with the same score" wait_for "$frame"
t send-keys -t e2e Escape
settle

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

t send-keys -t e2e 'exit' Enter
check "leaving the shell ends the host" wait_for "host ended"
check "the terminal is back on its main screen" [ "$(t display -p -t e2e '#{alternate_on}')" = 0 ]
check "the cursor is shown again" [ "$(t display -p -t e2e '#{cursor_flag}')" = 1 ]
check "the terminal settings are as they were" cmp -s "$work/stty.before" "$work/stty.after"

finish "host end-to-end"
