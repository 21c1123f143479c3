#!/usr/bin/env bash
# Benchmarks the terminal host against tmux and against the shell alone, side by side in one
# run, each attached to an 80x25 pseudo-terminal the way a terminal runs it:
#
#   bash bench/host_bench.sh [BUILD-FOLDER]
#
# Without a folder, builds with scripts/build.sh into build/. The terminal is
# kestrilo_term_driver (bench/term_driver/): it reads everything its subject writes through
# libvterm, as a terminal shows it, and answers the device-attributes and cursor queries as
# libvterm does; the figures come from its screen, not from the raw bytes. The subjects:
#   direct  the shell itself;
#   tmux    a tmux client attached to a private server (status line off) running the shell;
#   host    kestrilo over the shell.
# The rows:
#   1. key to screen: a letter typed at the prompt until the screen shows its echo, 30 ms
#      apart; BENCH_KEY_ROUNDS rounds of BENCH_KEYS keys, the median of all;
#   2. `cat` of BENCH_MB MB of coloured text, from the start until the subject has ended and
#      all its output has been read (parsed only for its first 64 KB); the median of
#      BENCH_RUNS runs;
#   3. CPU per wall second with the shell idle at its prompt, over BENCH_IDLE_SECONDS: the
#      host's process; tmux's server and client together;
#   4. start-up to the prompt of the user's own shell (BENCH_LOGIN_SHELL, by default $SHELL, else
#      /bin/sh) as kestrilo runs it: interactive, its rc files read, its prompt whatever they
#      make it (the driver's `prompt` mode: the text left of the cursor ends in "$ ", "# ", "% "
#      or "> " and the screen then keeps still); a ratio to the shell alone, the terminal
#      answering; the median of BENCH_STARTUP_RUNS runs, the subjects taking turns;
#   5. the same for BENCH_SHELL, the fast shell, with its prompt `$ `: the milliseconds that
#      tmux and the host add, which a slow shell hides, and the ratios;
#   6. the same for the host over BENCH_SHELL when the terminal answers no query: the time
#      added;
#   7. a paste of BENCH_PASTE_KB KB of this repository's C++ source into `cat > file`, from the
#      first byte until cat has ended (after Ctrl+D) and its echo has been read; the file is
#      compared with what was pasted. The median of BENCH_RUNS runs.
# Settings (environment): BENCH_SHELL (/bin/sh), BENCH_LOGIN_SHELL ($SHELL, else /bin/sh),
# BENCH_KEYS (100), BENCH_KEY_ROUNDS (3), BENCH_MB (20), BENCH_RUNS (5), BENCH_STARTUP_RUNS
# (21), BENCH_IDLE_SECONDS (10), BENCH_PASTE_KB (1000).
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  build=$(readlink -f "$1")
else
  "$here/scripts/build.sh" build >/dev/null || {
    echo "host_bench: the build failed" >&2
    exit 1
  }
  build="$here/build"
fi
bin=$build/host/kestrilo
driver=$build/kestrilo_term_driver
for f in "$bin" "$driver"; do
  [ -x "$f" ] || {
    echo "host_bench: no $f" >&2
    exit 1
  }
done
command -v tmux >/dev/null || {
  echo "host_bench: tmux is needed (scripts/deps.sh installs it)" >&2
  exit 1
}

shell=${BENCH_SHELL:-/bin/sh}
login_shell=${BENCH_LOGIN_SHELL:-${SHELL:-/bin/sh}}
keys=${BENCH_KEYS:-100}
key_rounds=${BENCH_KEY_ROUNDS:-3}
mb=${BENCH_MB:-20}
runs=${BENCH_RUNS:-5}
startup_runs=${BENCH_STARTUP_RUNS:-21}
idle_seconds=${BENCH_IDLE_SECONDS:-10}
paste_kb=${BENCH_PASTE_KB:-1000}
hz=$(getconf CLK_TCK)

work=$(mktemp -d)
server="kbench-$$"
cleanup() {
  tmux -L "$server" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

log() { echo "  $*" >&2; }
die() {
  echo "host_bench: $*" >&2
  exit 1
}
median() {
  tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf 'set -g status off\nset -g escape-time 0\n' >"$work/tmux.conf"
# The subjects: each prints its command line for the driver; $1 is a command for the shell to
# run instead of its prompt, if any.
subject() {
  local what=$1 command=${2:-}
  local run=(env PS1='$ ' "$shell")
  [ -n "$command" ] && run=(env "$shell" -c "$command")
  case $what in
    direct) printf '%s\0' "${run[@]}" ;;
    tmux) printf '%s\0' env -u TMUX tmux -L "$server" -f "$work/tmux.conf" new-session "${run[*]@Q}" ;;
    host)
      printf '%s\0' env -u KESTRILO_SOCKET -u KESTRILO_VIDEO_MODE -u KESTRILO_COMMAND SHELL="$shell" PS1='$ '
      [ -n "$command" ] && printf '%s\0' KESTRILO_COMMAND="$command"
      printf '%s\0' "$bin"
      ;;
  esac
}
# The user's own shell as the user starts it: interactive, its rc files read, its prompt its
# own. tmux is given the same command, so that its shell is not a login shell either.
login_subject() {
  case $1 in
    direct) printf '%s\0' env -u PS1 "$login_shell" ;;
    tmux) printf '%s\0' env -u TMUX -u PS1 tmux -L "$server" -f "$work/tmux.conf" new-session "${login_shell@Q}" ;;
    host) printf '%s\0' env -u PS1 -u KESTRILO_SOCKET -u KESTRILO_VIDEO_MODE -u KESTRILO_COMMAND SHELL="$login_shell" "$bin" ;;
  esac
}
run_driver() { # run_driver DRIVER-ARGS... -- COMMAND...
  "$driver" "$@"
  local status=$?
  tmux -L "$server" kill-server 2>/dev/null
  return "$status"
}
drive() { # drive SUBJECT COMMAND-OR-EMPTY DRIVER-ARGS...
  local what=$1 command=$2
  shift 2
  local -a cmd
  mapfile -d '' cmd < <(subject "$what" "$command")
  run_driver "$@" -- "${cmd[@]}"
}
drive_login() { # drive_login SUBJECT DRIVER-ARGS...
  local what=$1
  shift
  local -a cmd
  mapfile -d '' cmd < <(login_subject "$what")
  run_driver "$@" -- "${cmd[@]}"
}

# CPU time in clock ticks of the processes given, together.
cpu_ticks() {
  local pid line rest total=0
  for pid in "$@"; do
    read -r line <"/proc/$pid/stat" || return 1
    rest=${line##*) }
    # shellcheck disable=SC2086
    set -- $rest
    total=$((total + ${12} + ${13}))
  done
  echo "$total"
}

declare -A keys_ms mbps idle startup_ms login_ms paste_ms
subjects=(direct tmux host)

log "key to screen: $key_rounds rounds of $keys keys"
for what in "${subjects[@]}"; do
  all=""
  for _ in $(seq "$key_rounds"); do
    all+=" $(drive "$what" "" keys '$ ' "$keys")" || die "$what: keys"
  done
  keys_ms[$what]=$(median <<<"$all")
  log "$what ${keys_ms[$what]} ms"
done

log "cat of $mb MB of coloured text, $runs runs"
awk -v mb="$mb" 'BEGIN { line = ""; for (c = 0; c < 8; c++) line = line sprintf("\033[3%dm colour %d text ", c + 1, c);
  line = line "\033[0m"; n = int(mb * 1000000 / (length(line) + 1)); for (i = 0; i < n; i++) print line }' \
  >"$work/coloured.txt"
bytes=$(stat -c %s "$work/coloured.txt")
for what in "${subjects[@]}"; do
  all=""
  for _ in $(seq "$runs"); do
    all+=" $(drive "$what" "cat $work/coloured.txt" exit)" || die "$what: cat"
  done
  ms=$(median <<<"$all")
  mbps[$what]=$(awk -v b="$bytes" -v ms="$ms" 'BEGIN { printf "%.1f", b / 1e6 / (ms / 1000) }')
  log "$what ${mbps[$what]} MB/s (${ms} ms)"
done

log "CPU with the shell idle, ${idle_seconds} s"
for what in tmux host; do
  rm -f "$work/ready" "$work/pid"
  drive "$what" "" --pidfile "$work/pid" --readyfile "$work/ready" hold '$ ' $((idle_seconds + 3)) \
    >/dev/null &
  for _ in $(seq 200); do [ -e "$work/ready" ] && break; sleep 0.05; done
  sleep 1
  pids=$(cat "$work/pid")
  [ "$what" = tmux ] && pids+=" $(tmux -L "$server" display -p '#{pid}')"
  # shellcheck disable=SC2086
  a=$(cpu_ticks $pids) || die "$what ended"
  sleep "$idle_seconds"
  # shellcheck disable=SC2086
  b=$(cpu_ticks $pids) || die "$what ended"
  idle[$what]=$(awk -v t=$((b - a)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.4f", t / hz / s }')
  log "$what ${idle[$what]} s of CPU a second"
  wait
done

log "start-up to the prompt of $login_shell (interactive) and of $shell, $startup_runs runs"
declare -A login_all shell_all
for _ in $(seq "$startup_runs"); do
  # The subjects take turns, so that a change in the machine's load meets them all alike.
  for what in "${subjects[@]}"; do
    login_all[$what]+=" $(drive_login "$what" prompt)" || die "$what: start-up of $login_shell"
    shell_all[$what]+=" $(drive "$what" "" startup '$ ')" || die "$what: start-up of $shell"
  done
done
for what in "${subjects[@]}"; do
  login_ms[$what]=$(median <<<"${login_all[$what]}")
  startup_ms[$what]=$(median <<<"${shell_all[$what]}")
  log "$what ${login_ms[$what]} ms ($login_shell), ${startup_ms[$what]} ms ($shell)"
done
all=""
for _ in $(seq "$startup_runs"); do
  all+=" $(drive host "" --mute startup '$ ')" || die "host: mute start-up"
done
mute_ms=$(median <<<"$all")
log "host, terminal answering nothing: $mute_ms ms"

log "paste of $paste_kb KB of source into cat > file, $runs runs"
: >"$work/paste.txt"
while [ "$(stat -c %s "$work/paste.txt")" -lt $((paste_kb * 1000)) ]; do
  (cd "$here" && git ls-files -z '*.cpp' '*.h' | xargs -0 cat) >>"$work/paste.txt"
done
# Whole lines only, so that the Ctrl+D after it comes at the start of a line.
head -c $((paste_kb * 1000)) "$work/paste.txt" | sed '$d' >"$work/paste.cut" && mv "$work/paste.cut" "$work/paste.txt"
for what in "${subjects[@]}"; do
  all=""
  for _ in $(seq "$runs"); do
    rm -f "$work/pasted.txt"
    all+=" $(drive "$what" "echo READY; cat > $work/pasted.txt" paste READY "$work/paste.txt")" || die "$what: paste"
    cmp -s "$work/paste.txt" "$work/pasted.txt" || die "$what: the pasted file differs"
  done
  paste_ms[$what]=$(median <<<"$all")
  log "$what ${paste_ms[$what]} ms"
done

echo
echo "$(date +%Y-%m-%d), $(nproc) cores, $(. /etc/os-release && echo "$PRETTY_NAME"), $shell and $login_shell, $(tmux -V)"
echo
echo "| measure | direct | tmux | host | goal |"
echo "|---|---|---|---|---|"
echo "| key to screen, a key echoed by the shell, median ms | ${keys_ms[direct]} | ${keys_ms[tmux]} | ${keys_ms[host]} | at or below tmux |"
echo "| \`cat\` of $mb MB of coloured text until the end, MB/s | ${mbps[direct]} | ${mbps[tmux]} | ${mbps[host]} | at or above tmux |"
echo "| CPU per wall second, shell idle at its prompt | - | ${idle[tmux]} | ${idle[host]} | at or below 0.0002 |"
added() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f ms", a - b }'; }
echo "| start-up to the prompt of $login_shell (interactive, its rc files), over the shell alone, terminal answering | 1.00 (${login_ms[direct]} ms) | $(ratio "${login_ms[tmux]}" "${login_ms[direct]}") | $(ratio "${login_ms[host]}" "${login_ms[direct]}") | at or below 1.05 |"
echo "| the same for $shell, ms added (over the shell alone) | ${startup_ms[direct]} ms | $(added "${startup_ms[tmux]}" "${startup_ms[direct]}") ($(ratio "${startup_ms[tmux]}" "${startup_ms[direct]}")) | $(added "${startup_ms[host]}" "${startup_ms[direct]}") ($(ratio "${startup_ms[host]}" "${startup_ms[direct]}")) | - |"
echo "| the same for $shell, terminal not answering the device-attributes query | - | - | $(awk -v a="$mute_ms" -v b="${startup_ms[host]}" 'BEGIN { printf "%+.0f ms", a - b }') | at most +50 ms |"
echo "| a paste of $paste_kb KB of source into \`cat > file\`, ms (over direct) | ${paste_ms[direct]} | ${paste_ms[tmux]} ($(ratio "${paste_ms[tmux]}" "${paste_ms[direct]}")) | ${paste_ms[host]} ($(ratio "${paste_ms[host]}" "${paste_ms[direct]}")) | within 2x of direct |"
