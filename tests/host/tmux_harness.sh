# Shared by the end-to-end scripts: a private tmux server, one window named by $window, checks
# that count passes and failures. Source it after setting bin, sock and window.
work=$(mktemp -d)
failures=0
passes=0
t() { tmux -L "$sock" "$@"; }
cleanup() { t kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
# A sanitized build starts more slowly and keeps freed memory back: limits are wider by $scale.
scale=1
ldd "$bin" 2>/dev/null | grep -q libasan && scale=4

screen() { t capture-pane -p -t "$window"; }
# Waits until the screen shows the text (a fixed string), up to 15 seconds or the seconds given.
wait_for() {
  for _ in $(seq $((${2:-15} * 10))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
wait_gone() {
  for _ in $(seq 150); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  return 1
}
check() {
  if "${@:2}"; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $1"
    screen | sed 's/^/  | /'
  fi
}
# Prints the tally and gives the script's exit status.
finish() {
  echo "$1: $passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
