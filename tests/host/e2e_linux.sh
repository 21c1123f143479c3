#!/usr/bin/env bash
# The host as a Linux program, end to end against the real binary in tmux: its exit status, a
# shell that cannot start, TERM=dumb, a terminal that never answers, --help and --version, the
# control socket's directory, busy and silent requests, and suspend and resume under bash.
# Usage: e2e_linux.sh PATH-TO-KESTRILO
set -u
bin=$(readlink -f "$1")
sock="kestrilo-linux-$$"
window=l
. "$(dirname "$0")/tmux_harness.sh"

# A session that stays, so that the server lives on while test windows come and go.
t -f /dev/null new-session -d -s keep "sleep 3600"

# Runs the host in a fresh window: $1 are variables for it, $2 options for env, $3 its
# parameters (as shell words). The pane's shell says how it ended.
run() {
  t kill-session -t l 2>/dev/null
  t new-session -d -s l -x 100 -y 30 \
    "cd '$work' && env -u KESTRILO_SOCKET ${2:-} SHELL=/bin/sh PS1='$ ' $1 '$bin' ${3:-}; \
     echo \"host ended \$?\"; sleep 60"
}
# The host of the test window: the child of the pane's shell.
host_pid() { pgrep -P "$(t display -p -t l '#{pane_pid}')" -f "$bin" | head -1; }
ended() { wait_for "host ended $1"; }
# The line just before "host ended": what the host said last, after giving the terminal back.
said_last() { t capture-pane -p -J -t l | grep -B1 "^host ended" | head -1 | grep -qF -- "$1"; }
# Waits until a file holds the text, up to 20 seconds.
file_has() {
  for _ in $(seq 200); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# --- exit status and start failures ---
run "KESTRILO_COMMAND='echo hi; sleep 1; exit 3'"
check "the command's exit status is the host's" ended 3
run "KESTRILO_COMMAND='kill -KILL \$\$'"
check "a command killed by signal 9 gives 137" ended 137
run ""
wait_for "KESTRILO is now resident."
kill -TERM "$(host_pid)"
check "a host ended by SIGTERM gives 143" ended 143
run "SHELL=/nonexistent"
check "a shell that cannot start gives 127" ended 127
check "... and says so after the terminal is given back" \
  said_last "kestrilo: /nonexistent: no such file or directory"
run "TMPDIR=/nonexistent" "-u XDG_RUNTIME_DIR"
check "a host that cannot make its socket gives 1" ended 1
check "... and says why after the terminal is given back" \
  said_last "cannot make a directory for the control socket"
run "KESTRILO_VIDEO_MODE=13h KESTRILO_COMMAND='exit 5'"
check "KESTRILO_VIDEO_MODE=13h is taken" ended 5
run "KESTRILO_VIDEO_MODE=1f"
check "a bad video mode gives 1" ended 1
check "... with the accepted forms" said_last "(3, 7, 13h, 0x13)"
run "KESTRILO_ESCAPE_TIME=fast"
check "a bad escape time gives 1" ended 1
check "... saying what it must be" said_last "KESTRILO_ESCAPE_TIME must be whole milliseconds"
run "TERM=dumb"
check "TERM=dumb gives exit code 2" ended 2
check "... with a message" said_last 'TERM is "dumb"'
run "" "-u TERM"
check "TERM unset gives exit code 2" ended 2
run "TERM=dumb" "" "' '"
check "TERM=dumb with a blank parameter gives exit code 2" ended 2
run "TERM=dumb" "" "stop"
check "TERM=dumb with a parameter gives exit code 2" ended 2

# --- the shell starts while the host does, and only when the host will run ---
# A shell that writes at once and notes that it ran.
printf '#!/bin/sh\n: >"%s/shell-ran"\necho early output\nexec /bin/sh "$@"\n' "$work" \
  >"$work/marker-shell"
chmod +x "$work/marker-shell"
line_of() { screen | grep -nF -- "$1" | head -1 | cut -d: -f1; }
below() { [ "$(line_of "$1")" -gt "$(line_of "$2")" ]; }
run "SHELL=$work/marker-shell"
check "the shell starts" wait_for "early output"
check "... and what it writes first comes below the banner" \
  below "early output" "KESTRILO is now resident."
t send-keys -t l 'exit' Enter
check "... and ends the host" ended 0
check "... having run" [ -e "$work/shell-ran" ]
# The shell's start begins with its socket: where none can be made, a host that tried to start
# a shell would end with that error instead of its own.
no_socket="-u KESTRILO_SOCKET -u XDG_RUNTIME_DIR TMPDIR=/nonexistent"
run "TERM=dumb" "$no_socket"
check "TERM=dumb is refused before the shell's start" ended 2
# shellcheck disable=SC2086
said=$(env $no_socket "$bin" 2>&1 </dev/null)
check "so is a host without a terminal" [ $? -eq 1 ]
check "... saying why" grep -qF "needs a terminal" <<<"$said"
# shellcheck disable=SC2086
said=$(env $no_socket TERM=xterm "$bin" stop 2>&1)
check "kestrilo stop outside a host starts no shell" [ $? -eq 0 ]
check "... and prints the usage lines" grep -qx 'Invalid parameter stop' <<<"$said"

# --- the command line outside a host ---
help=$(env -u KESTRILO_SOCKET "$bin" --help)
check "--help exits 0" [ $? -eq 0 ]
for word in Ctrl+Alt+G KESTRILO_VIDEO_MODE KESTRILO_COMMAND KESTRILO_VIEWPORT KESTRILO_SOCKET \
  KESTRILO_ESCAPE_TIME 13h "kestrilo stop"; do
  check "--help names $word" grep -qF -- "$word" <<<"$help"
done
check "--version's first line" [ "$(env -u KESTRILO_SOCKET "$bin" --version | head -1)" = "kestrilo 0.9" ]
check "other parameters keep the program's rules" \
  bash -c "env -u KESTRILO_SOCKET TERM=xterm '$bin' --helpme | grep -qx 'Invalid parameter --helpme'"

# --- a terminal that never answers the start-up queries ---
# `script` gives the host a terminal of its own; nothing reads the host's queries there. The
# same start through `script` with a parameter (no terminal work) is the baseline.
elapsed_ms() {
  local best=999999 start end
  for _ in 1 2 3; do
    start=$(date +%s%N)
    env -u KESTRILO_SOCKET KESTRILO_COMMAND=true TERM=xterm script -qec "$*" /dev/null \
      </dev/null >/dev/null 2>&1
    end=$(date +%s%N)
    (((end - start) / 1000000 < best)) && best=$(((end - start) / 1000000))
  done
  echo "$best"
}
base=$(elapsed_ms "'$bin' stop")
mute=$(elapsed_ms "'$bin'")
check "a terminal that never answers costs little at start-up (${mute} ms against ${base} ms)" \
  [ $((mute - base)) -lt $((150 * scale)) ]

# --- the control socket ---
# Another user takes the directory name the host once used; the host starts anyway, and its
# own directory goes at exit.
taken=/tmp/kestrilo-$(id -u)
made_taken=0
if [ "$(id -u)" = 0 ] && [ ! -e "$taken" ] && command -v setpriv >/dev/null; then
  setpriv --reuid=nobody --regid=nogroup --clear-groups mkdir -m 777 "$taken" && made_taken=1
fi
run "" "-u XDG_RUNTIME_DIR"
check "the host starts" wait_for "KESTRILO is now resident."
t send-keys -t l 'echo "$KESTRILO_SOCKET" > socket.path; kestrilo' Enter
check "kestrilo inside answers" wait_for "KESTRILO is already installed."
socket_dir=$(dirname "$(cat "$work/socket.path")")
check "the socket's directory is private" [ "$(stat -c '%a %u' "$socket_dir")" = "700 $(id -u)" ]
[ "$made_taken" = 1 ] && check "... even with $taken made by another user" [ "$socket_dir" != "$taken" ]

# Sixteen connections that say nothing, then a request: answered; the silent ones are closed.
cat > "$work/silent.pl" <<'EOF'
use IO::Socket::UNIX;
use IO::Select;
my @s = map { IO::Socket::UNIX->new(Peer => $ENV{KESTRILO_SOCKET}) or die "connect: $!" } 1 .. 16;
sleep 3;
my $closed = () = IO::Select->new(@s)->can_read(0);
print "closed $closed\n";
EOF
t send-keys -t l "perl silent.pl > silent.out & sleep 0.5; kestrilo > answer.out" Enter
check "with sixteen silent connections kestrilo still answers" \
  file_has "$work/answer.out" "KESTRILO is already installed."
check "the silent connections are closed" file_has "$work/silent.out" "closed 16"

# A request while the popup is shown is refused at once, and never carried out.
t send-keys -t l "(sleep $((2 * scale)); kestrilo stop > busy.out 2>&1; echo \"rc \$?\" >> busy.out) &" Enter
# Keys still in the BIOS buffer when the hot key comes would go to the popup.
wait_for '>> busy.out) &'
sleep 0.3
t send-keys -t l M-C-g
wait_for "Hide KESTRILO"
check "a request during a popup is refused at once" file_has "$work/busy.out" "rc 1"
check "... saying why" grep -qxF "KESTRILO is busy: hide the popup and try again." "$work/busy.out"
check "the popup is still shown" wait_for "Hide KESTRILO"
t send-keys -t l Escape
wait_gone "Hide KESTRILO"
t send-keys -t l 'kestrilo > again.out' Enter
check "the refused stop was never carried out" \
  file_has "$work/again.out" "KESTRILO is already installed."
t send-keys -t l 'clear; kestrilo --help > help.out; kestrilo --version > version.out' Enter
check "inside the host --help prints the host's usage, as outside" \
  file_has "$work/help.out" "KESTRILO_ESCAPE_TIME"
check "... all of it" cmp "$work/help.out" <(env -u KESTRILO_SOCKET "$bin" --help)
check "... and --version its version" file_has "$work/version.out" "kestrilo 0.9"
t send-keys -t l 'clear; kestrilo --helpme' Enter
check "other parameters inside still go to the resident copy" wait_for "Invalid parameter --helpme"
t send-keys -t l 'exit' Enter
check "the host ends with the shell" ended 0
check "its socket directory is gone" [ ! -e "$socket_dir" ]
[ "$made_taken" = 1 ] && rmdir "$taken"

# --- suspend and resume under an interactive bash ---
t kill-session -t l 2>/dev/null
t new-session -d -s l -x 100 -y 30 "cd '$work' && env -u KESTRILO_SOCKET PS1='outer\$ ' bash --norc --noprofile -i"
wait_for 'outer$'
t send-keys -t l "SHELL=/bin/sh PS1='inner\$ ' '$bin'" Enter
wait_for 'inner$'
pid=$(host_pid)
# The first stop comes during a popup, whose cursor is hidden: given back, the terminal shows its
# cursor again (bash restores the line modes itself).
t send-keys -t l M-C-g
wait_for "Hide KESTRILO"
for how in TSTP STOP; do
  kill -"$how" "$pid"
  check "SIG$how: bash sees the host stopped" wait_for "Stopped"
  [ "$how" = TSTP ] &&
    check "SIGTSTP gives the terminal back (cursor shown)" [ "$(t display -p -t l '#{cursor_flag}')" = 1 ]
  t send-keys -t l 'clear; fg' Enter
  if [ "$how" = TSTP ]; then
    check "after SIGTSTP and fg the popup is drawn whole" wait_for "Hide KESTRILO"
    t send-keys -t l Escape
    wait_gone "Hide KESTRILO"
  fi
  check "after SIG$how and fg the screen is drawn whole" wait_for 'inner$'
  t send-keys -t l M-C-g
  check "after SIG$how and fg the hot key works" wait_for "Hide KESTRILO"
  t send-keys -t l Escape
  wait_gone "Hide KESTRILO"
  t send-keys -t l "clear; echo resumed-$how" Enter
  check "after SIG$how and fg the shell gets its keys" wait_for "resumed-$how"
done
# Mouse reports that the shell asked for stop while the user's own shell has the terminal.
mouse() { [ "$(t display -p -t l '#{mouse_standard_flag}')" = "$1" ]; }
wait_mouse() {
  for _ in $(seq 50); do mouse "$1" && return 0; sleep 0.1; done
  return 1
}
t send-keys -t l "clear; printf '\\033[?1000h'" Enter
wait_mouse 1
kill -TSTP "$pid"
wait_for "Stopped"
check "SIGTSTP turns the shell's mouse reports off" mouse 0
t send-keys -t l 'clear; fg' Enter
check "fg turns them on again" wait_mouse 1
t send-keys -t l "printf '\\033[?1000l'; exit" Enter
check "the host ends after the stops" wait_for 'outer$'

finish "host as a Linux program"
