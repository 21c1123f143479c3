#!/usr/bin/env bash
# Benchmarks the terminal host against a nested tmux, side by side in one run.
#
#   bash bench/host_bench.sh [PATH-TO-KESTRILO]
#
# Without a path, builds with scripts/build.sh into build/ and uses build/host/kestrilo.
#
# Every side runs the same shell in an 80x25 screen inside the same outer terminal: a private
# tmux server (the "outer" one) with detached 80x25 sessions holding
#   k  kestrilo over the shell;
#   x  a tmux client of a second private server (the "inner" one, status line off, so that its
#      window is 80x25 too) running the shell;
#   d  the shell itself, straight in the outer terminal: the floor for latency and the ceiling
#      for throughput, shown for reference.
# The figures:
#   1. CPU per wall second with the shell idle at its prompt;
#   2. CPU per wall second with a program waiting for a key (kestrilo: Number Tiles shown;
#      tmux: the shell in `read`);
#   3. pass-through throughput: `cat` of a 20 MB text file full of colour codes, timed by the
#      shell itself (date before and after), and the time until the outer screen shows the end;
#   4. key-to-screen latency: a character typed at the prompt until the outer terminal gets it.
#      Timed twice: through a control-mode client of the outer server (the key is sent and the
#      output seen on one open connection, so the figure is the hosts' own), and by polling
#      capture-pane (each poll starts a tmux client, a few milliseconds on a busy machine);
#   5. start-up: from launching to the prompt on the outer screen.
# CPU is utime+stime from /proc/PID/stat: the kestrilo process; for tmux, its server plus the
# client that relays to the outer terminal. The exact run time from /proc/PID/task/*/schedstat
# is logged beside it.
#
# Settings (environment): BENCH_SHELL (default /bin/sh), BENCH_CPU_SECONDS (10),
# BENCH_THROUGHPUT_MB (20), BENCH_THROUGHPUT_RUNS (3), BENCH_LATENCY_SAMPLES (30),
# BENCH_STARTUP_RUNS (5), BENCH_ONLY (which of cpu,throughput,latency,startup to run; all).
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  bin=$(readlink -f "$1")
else
  "$here/scripts/build.sh" build >/dev/null || {
    echo "host_bench: the build failed" >&2
    exit 1
  }
  bin="$here/build/host/kestrilo"
fi
[ -x "$bin" ] || {
  echo "host_bench: no kestrilo at $bin" >&2
  exit 1
}
command -v tmux >/dev/null || {
  echo "host_bench: tmux is needed (scripts/deps.sh installs it)" >&2
  exit 1
}

shell=${BENCH_SHELL:-/bin/sh}
cpu_seconds=${BENCH_CPU_SECONDS:-10}
throughput_mb=${BENCH_THROUGHPUT_MB:-20}
throughput_runs=${BENCH_THROUGHPUT_RUNS:-3}
latency_samples=${BENCH_LATENCY_SAMPLES:-30}
startup_runs=${BENCH_STARTUP_RUNS:-5}
only=${BENCH_ONLY:-cpu,throughput,latency,startup}
hz=$(getconf CLK_TCK)

outer="kbench-outer-$$"
inner="kbench-inner-$$"
work=$(mktemp -d)
inner_servers=("$inner")

t() { tmux -L "$outer" "$@"; }
cleanup() {
  local s sockets
  sockets=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)
  for s in "${inner_servers[@]}"; do tmux -L "$s" kill-server 2>/dev/null; done
  t kill-server 2>/dev/null
  for s in "${inner_servers[@]}" "$outer"; do rm -f "$sockets/$s"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

log() { echo "  $*" >&2; }
die() {
  echo "host_bench: $*" >&2
  exit 1
}
now_us() { echo "${EPOCHREALTIME/./}"; }
ms_since() { awk -v us=$(($(now_us) - $1)) 'BEGIN { printf "%.1f\n", us / 1000 }'; }
median() {
  sort -n | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
lowest() { sort -n | head -1; }
highest() { sort -n | tail -1; }
spaced() { tr ' ' '\n' <<<"$2" | grep . | "$1"; } # $1: median, lowest or highest; $2: figures
spaced_median() { spaced median "$1"; }

screen() { t capture-pane -p -t "$1"; }
# Waits until the screen of session $1 has a line matching the regex $2, up to $3 seconds.
wait_re() {
  local until=$(($(now_us) + $3 * 1000000))
  while [ "$(now_us)" -lt "$until" ]; do
    screen "$1" | grep -qE -- "$2" && return 0
    sleep 0.02
  done
  return 1
}
wait_gone() {
  local until=$(($(now_us) + $3 * 1000000))
  while [ "$(now_us)" -lt "$until" ]; do
    screen "$1" | grep -qE -- "$2" || return 0
    sleep 0.02
  done
  return 1
}
wait_file() {
  local until=$(($(now_us) + $2 * 1000000))
  while [ "$(now_us)" -lt "$until" ]; do
    [ -s "$1" ] && return 0
    sleep 0.02
  done
  return 1
}
settle() { # until two captures a moment apart agree, up to 5 seconds
  local a b
  for _ in $(seq 20); do
    a=$(screen "$1")
    sleep 0.25
    b=$(screen "$1")
    [ "$a" = "$b" ] && return 0
  done
}
prompt='^\$ *$'
# Types a command that clears the screen, and waits for the prompt alone at the top.
clear_screen() {
  t send-keys -t "$1" -l "printf '\\033[H\\033[2J'"
  t send-keys -t "$1" Enter
  local until=$(($(now_us) + 10000000))
  while [ "$(now_us)" -lt "$until" ]; do
    [ "$(screen "$1" | head -1)" = '$' ] && return 0
    sleep 0.02
  done
  return 1
}

# CPU time of each process given, one line each: utime+stime in clock ticks, then the run time
# of all its threads in nanoseconds (0 where the kernel keeps no schedstat).
cpu_sample() {
  local line rest pid ns f a
  for pid in "$@"; do
    read -r line <"/proc/$pid/stat" || return 1
    rest=${line##*) }
    # shellcheck disable=SC2086
    set -- $rest
    ns=0
    for f in /proc/"$pid"/task/*/schedstat; do
      read -r a _ <"$f" 2>/dev/null && ns=$((ns + a))
    done
    echo "$((${12} + ${13})) $ns"
  done
}
# CPU per wall second, in percent of a core, of the processes given together over
# $cpu_seconds: utime+stime, then the exact run time, then utime+stime of each process.
cpu_percent() {
  local a b start end
  a=$(cpu_sample "$@") || return 1
  start=$(now_us)
  sleep "$cpu_seconds"
  b=$(cpu_sample "$@") || return 1
  end=$(now_us)
  paste -d' ' <(echo "$a") <(echo "$b") | awk -v hz="$hz" -v us=$((end - start)) '
    { p = 100 * ($3 - $1) / hz / (us / 1e6); ticks += p; exact += ($4 - $2) / 1e7 / (us / 1e6)
      each = each sprintf(" %.2f", p) }
    END { printf "%.2f %.3f%s\n", ticks, exact, each }'
}

kestrilo_command() { # $1: file for the pid
  echo "echo \$\$ > $1; exec env -u KESTRILO_SOCKET -u KESTRILO_COMMAND -u KESTRILO_VIDEO_MODE" \
    "SHELL=$shell PS1='\$ ' $bin"
}
tmux_command() { # $1: file for the client's pid, $2: the inner server's name
  echo "echo \$\$ > $1; exec env -u TMUX tmux -L $2 -f $work/inner.conf new-session -s i $work/shell"
}

# 1 and 2. CPU with the shell idle, then with a program waiting for a key.
measure_cpu() {
  local x_server x_client
  log "CPU with the shell idle, ${cpu_seconds}s each"
  read -r k_idle k_idle_exact _ < <(cpu_percent "$kpid") || die "kestrilo ended"
  read -r x_idle x_idle_exact x_server x_client < <(cpu_percent "$xserver" "$xclient") ||
    die "tmux ended"
  log "kestrilo $k_idle% (exact $k_idle_exact%); tmux $x_idle% (exact $x_idle_exact%;" \
    "server $x_server%, client $x_client%)"

  t send-keys -t k M-C-g
  wait_re k "Hide KESTRILO" 10 || die "Ctrl+Alt+G shows no menu"
  t send-keys -t k n
  wait_re k "╥" 10 || die "Number Tiles does not show"
  settle k
  t send-keys -t x -l 'read key'
  t send-keys -t x Enter
  settle x
  log "CPU waiting for a key, ${cpu_seconds}s each"
  read -r k_game k_game_exact _ < <(cpu_percent "$kpid") || die "kestrilo ended"
  read -r x_game x_game_exact x_server x_client < <(cpu_percent "$xserver" "$xclient") ||
    die "tmux ended"
  log "kestrilo (Number Tiles) $k_game% (exact $k_game_exact%); tmux (shell in read)" \
    "$x_game% (exact $x_game_exact%; server $x_server%, client $x_client%)"
  t send-keys -t k Escape
  wait_gone k "╥" 10 || die "ESC does not hide Number Tiles"
  t send-keys -t x Enter
  wait_re k "$prompt" 10 || die "kestrilo's prompt does not come back"
  wait_re x "$prompt" 10 || die "tmux's prompt does not come back"
}

# 3. Throughput.
throughput() { # $1: session; prints MB/s by the shell's own clock, then seconds until shown
  local run=$work/run.$1 shown t0 t1
  rm -f "$run".*
  printf 'date +%%s%%N > %s.0; cat %s/text; date +%%s%%N > %s.1; echo TEXT-DONE\n' \
    "$run" "$work" "$run" >"$run.sh"
  clear_screen "$1" || return 1
  t send-keys -t "$1" -l "sh $run.sh"
  t send-keys -t "$1" Enter
  wait_file "$run.1" 300 || return 1
  wait_re "$1" '^TEXT-DONE$' 60 || return 1
  shown=$(now_us)
  t0=$(cat "$run.0")
  t1=$(cat "$run.1")
  awk -v b="$(stat -c %s "$work/text")" -v t0="$t0" -v t1="$t1" -v s="$shown" \
    'BEGIN { printf "%.2f %.3f\n", b / 1048576 / ((t1 - t0) / 1e9), (s - t0 / 1000) / 1e6 }'
  wait_re "$1" "$prompt" 10
}
measure_throughput() {
  local i side out rate seen line
  local -A rates shown
  log "throughput: ${throughput_mb} MB of coloured text, $throughput_runs runs each"
  awk -v bytes=$((throughput_mb * 1048576)) 'BEGIN {
    split("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima", w, " ")
    for (i = 0; i < 64; i++) {
      s = sprintf("%05d ", i)
      for (j = 0; j < 8; j++) {
        k = (i * 7 + j * 5) % 12 + 1
        s = s sprintf("\033[%s3%dm%s\033[0m ", (i + j) % 3 ? "" : "1;", (i + j) % 8, w[k])
      }
      line[i] = s
    }
    n = 0
    for (i = 0; n < bytes; i++) { printf "%s\n", line[i % 64]; n += length(line[i % 64]) + 1 }
  }' >"$work/text"
  for i in $(seq "$throughput_runs"); do
    line="run $i:"
    for side in k x d; do
      out=$(throughput $side) || die "throughput run $i in session $side did not end"
      read -r rate seen <<<"$out"
      rates[$side]+="$rate "
      shown[$side]+="$seen "
      line+=" $side $rate MB/s (end shown after ${seen}s)"
    done
    log "$line"
  done
  k_rate=$(spaced_median "${rates[k]}") x_rate=$(spaced_median "${rates[x]}")
  d_rate=$(spaced_median "${rates[d]}")
  k_shown=$(spaced_median "${shown[k]}") x_shown=$(spaced_median "${shown[x]}")
  d_shown=$(spaced_median "${shown[d]}")
}

# 4. Key-to-screen latency: characters typed one at a time at the prompt, the sessions taking
# turns so that a change in the machine's load falls on them all alike. The pause between keys
# varies so that keys fall anywhere in a frame.
pause() { sleep "0.$((RANDOM % 10 + 5))"; }
declare -A control_to control_from typed
open_control() { # $1: session; a control-mode client of the outer server attached to it
  local fd
  mkfifo "$work/control.$1.in" "$work/control.$1.out"
  tmux -L "$outer" -C attach -t "$1" <"$work/control.$1.in" >"$work/control.$1.out" &
  exec {fd}>"$work/control.$1.in"
  control_to[$1]=$fd
  exec {fd}<"$work/control.$1.out"
  control_from[$1]=$fd
}
drain() { # $1: session, $2: how long to wait for more
  local line
  while read -r -t "$2" line <&"${control_from[$1]}"; do :; done
}
# From sending the key to the first output of the pane that holds it, as the control client
# sees it. The letters are ones that no escape sequence of either host ends with.
key_control() { # $1: session, $2: letter; prints milliseconds
  local start line
  drain "$1" 0.01
  start=$(now_us)
  echo "send-keys -t $1 -l $2" >&"${control_to[$1]}"
  while :; do
    read -r -t 5 line <&"${control_from[$1]}" || return 1
    [[ $line == "%output "* && ${line#%output * } == *"$2"* ]] && break
  done
  ms_since "$start"
}
# From sending the key until capture-pane shows the prompt line with it.
key_capture() { # $1: session, $2: letter; prints milliseconds
  local start until
  start=$(now_us)
  t send-keys -t "$1" -l "$2"
  until=$((start + 5000000))
  until screen "$1" | grep -qxF -- "\$ ${typed[$1]}$2"; do
    [ "$(now_us)" -lt "$until" ] || return 1
  done
  ms_since "$start"
}
fresh_line() { # $1: session
  t send-keys -t "$1" C-u
  clear_screen "$1" || return 1
  drain "$1" 0.2
  typed[$1]=""
}
measure_latency() {
  local sides=(k x d) side i n c ms fast=gijkopvwxyz slow=abcdefhlmnqrstu
  local -A figures
  log "key-to-screen latency, $latency_samples keys each by each method"
  for side in "${sides[@]}"; do
    open_control "$side"
    drain "$side" 0.5
    fresh_line "$side" || die "session $side shows no prompt"
  done
  for i in $(seq 0 $((latency_samples - 1))); do
    for n in 0 1 2; do
      side=${sides[$(((i + n) % 3))]}
      if [ ${#typed[$side]} -ge 60 ]; then
        fresh_line "$side" || die "session $side lost its prompt"
      fi
      c=${fast:$((i % ${#fast})):1}
      ms=$(key_control "$side" "$c") || die "session $side did not show a typed key within 5 s"
      figures[$side.control]+="$ms "
      typed[$side]+=$c
      pause
      c=${slow:$((i % ${#slow})):1}
      ms=$(key_capture "$side" "$c") || die "session $side did not show a typed key within 5 s"
      figures[$side.capture]+="$ms "
      typed[$side]+=$c
      pause
    done
  done
  for side in "${sides[@]}"; do
    echo detach-client >&"${control_to[$side]}"
    fresh_line "$side"
    for method in control capture; do
      log "$side by $method: median $(spaced_median "${figures[$side.$method]}")," \
        "lowest $(spaced lowest "${figures[$side.$method]}")," \
        "highest $(spaced highest "${figures[$side.$method]}") ms"
    done
  done
  k_lat=$(spaced_median "${figures[k.control]}") x_lat=$(spaced_median "${figures[x.control]}")
  d_lat=$(spaced_median "${figures[d.control]}")
  k_cap=$(spaced_median "${figures[k.capture]}") x_cap=$(spaced_median "${figures[x.capture]}")
  d_cap=$(spaced_median "${figures[d.capture]}")
}

# 5. Start-up to the first prompt, each in a session of its own.
startup() { # $1: k or x, $2: run number; prints milliseconds
  local s=start-$1-$2 command start
  if [ "$1" = k ]; then
    command=$(kestrilo_command "$work/$s.pid")
  else
    command=$(tmux_command "$work/$s.pid" "$inner-$2")
  fi
  start=$(now_us)
  t new-session -d -s "$s" -x 80 -y 25 "$command"
  wait_re "$s" "$prompt" 15 || return 1
  ms_since "$start"
  t kill-session -t "$s" 2>/dev/null
  [ "$1" = k ] || tmux -L "$inner-$2" kill-server 2>/dev/null
  return 0
}
measure_startup() {
  local i ms k_all="" x_all=""
  log "start-up, $startup_runs runs each"
  for i in $(seq "$startup_runs"); do
    inner_servers+=("$inner-$i")
    ms=$(startup k "$i") || die "kestrilo shows no prompt at start-up"
    k_all+="$ms "
    ms=$(startup x "$i") || die "the nested tmux shows no prompt at start-up"
    x_all+="$ms "
  done
  k_start=$(spaced_median "$k_all") x_start=$(spaced_median "$x_all")
  log "kestrilo ${k_all}ms; tmux ${x_all}ms"
}

# The sessions, left running for the measurements.
echo "set -g status off" >"$work/inner.conf"
echo "set -g status off" >"$work/outer.conf"
# The nested tmux does not hand its own environment's PS1 on; the shell gets it here.
printf '#!/bin/sh\nPS1="$ " exec %s\n' "$shell" >"$work/shell"
chmod +x "$work/shell"
t -f "$work/outer.conf" start-server \; set -g exit-empty off
echo "host_bench: $bin against $(tmux -V), shell $shell, $(nproc) cores," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
t new-session -d -s k -x 80 -y 25 "$(kestrilo_command "$work/k.pid")"
t new-session -d -s x -x 80 -y 25 "$(tmux_command "$work/x.pid" "$inner")"
t new-session -d -s d -x 80 -y 25 "exec env PS1='\$ ' $shell"
wait_re k "$prompt" 15 || die "kestrilo shows no prompt"
wait_re x "$prompt" 15 || die "the nested tmux shows no prompt"
wait_re d "$prompt" 15 || die "the shell shows no prompt"
kpid=$(cat "$work/k.pid")
xclient=$(cat "$work/x.pid")
xserver=$(tmux -L "$inner" display -p '#{pid}') || die "the nested tmux server does not answer"
settle k
settle x

wanted() { [[ ",$only," == *",$1,"* ]]; }
wanted cpu && measure_cpu
wanted throughput && measure_throughput
wanted latency && measure_latency
wanted startup && measure_startup

row() { # name, kestrilo, tmux, direct, goal, verdict as an awk condition on k and x
  awk -v name="$1" -v k="${2:--}" -v x="${3:--}" -v d="${4:--}" -v goal="$5" "BEGIN {
    ratio = k == \"-\" ? \"-\" : x > 0 ? sprintf(\"%.2f\", k / x) : k > 0 ? \"inf\" : \"-\"
    verdict = goal == \"\" || k == \"-\" ? \"\" : ($6) ? \"met\" : \"MISSED\"
    printf \"%-38s %9s %9s %7s %9s  %-8s %s\\n\", name, k, x, ratio, d, goal, verdict
  }"
}
echo
printf '%-38s %9s %9s %7s %9s  %-8s %s\n' "" "kestrilo" "tmux" "ratio" "direct" "goal" ""
row "CPU, shell idle (% of a core)" "${k_idle-}" "${x_idle-}" - "<= tmux" "k <= x"
row "CPU, waiting for a key (% of a core)" "${k_game-}" "${x_game-}" - "< 2" "k < 2"
row "throughput, cat (MB/s)" "${k_rate-}" "${x_rate-}" "${d_rate-}" ">= tmux" "k >= x"
row "  cat start to end shown (s)" "${k_shown-}" "${x_shown-}" "${d_shown-}" "" 1
row "key to screen, median (ms)" "${k_lat-}" "${x_lat-}" "${d_lat-}" "<= tmux" "k <= x"
row "  polling capture-pane (ms)" "${k_cap-}" "${x_cap-}" "${d_cap-}" "" 1
row "start-up to prompt, median (ms)" "${k_start-}" "${x_start-}" - "" 1
echo
echo "ratio: kestrilo/tmux. direct: the shell straight in the outer terminal. Waiting for a key:" \
  "kestrilo shows Number Tiles, tmux's shell sits in read. tmux's CPU: its server and client."
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the end."
