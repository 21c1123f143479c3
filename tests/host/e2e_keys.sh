#!/usr/bin/env bash
# End-to-end, keys: the real kestrilo binary in tmux. The same keys go to a program that writes
# down the bytes it reads, once through the host and once in a plain pane; the two must match.
# Then the hot key right after ESC, ESC and ^G typed apart in vim, the hot key after `kestrilo
# stop`, a bracketed paste, a megabyte pasted into `cat > file`, and random bytes.
# Usage: e2e_keys.sh PATH-TO-KESTRILO
set -u
bin=$(readlink -f "$1")
sock="kestrilo-keys-$$"
window=keys:host
. "$(dirname "$0")/tmux_harness.sh"

t -f /dev/null new-session -d -s keys -x 100 -y 30 -n plain "env PS1='$ ' /bin/sh"
t new-window -d -t keys -n host "cd '$work' && env -u KESTRILO_SOCKET SHELL=/bin/sh PS1='$ ' '$bin'"
check "the host starts" wait_for "KESTRILO is now resident."

# Writes what the program reads in raw mode to FILE until no byte comes for two seconds.
# Usage: record WINDOW FILE [send-keys arguments...] (a lone ";" separates send-keys calls).
record() {
  local w=$1 file=$2
  shift 2
  rm -f "$file" "$file.done"
  t send-keys -t "$w" "clear; stty raw -echo min 0 time 20; echo READY; cat > '$file'; stty sane; touch '$file.done'" Enter
  local win_save=$window
  window=$w
  wait_for READY 10 || echo "no READY in $w"
  window=$win_save
  local args=()
  for a in "$@"; do
    if [ "$a" = ";" ]; then
      t send-keys -t "$w" "${args[@]}"
      args=()
    else
      args+=("$a")
    fi
  done
  [ ${#args[@]} -gt 0 ] && t send-keys -t "$w" "${args[@]}"
  for _ in $(seq 200); do [ -e "$file.done" ] && return 0; sleep 0.1; done
  echo "recording in $w did not end"
}
same_bytes() { cmp "$1" "$2" || { od -c "$1" | head -20; echo ---; od -c "$2" | head -20; false; }; }

# Every key and modifier combination tmux can send, with text between them.
keys=(F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 ";" S-F1 C-F1 M-F1 C-S-F5 M-F12 ";"
  Up Down Left Right S-Up C-Up M-Left C-S-Right C-M-Down ";"
  Home End PPage NPage IC DC BTab S-Home C-End M-DC ";"
  M-1 M-a M-A M-Enter M-Space M-BSpace C-M-a C-a C-z C-@ C-_ ";"
  Enter Tab BSpace Escape Space ";"
  KP0 KP1 KP5 KP9 KP/ KP* KP- KP+ KPEnter KP. ";"
  -l "aéb ü ß € 漢字 😀" ";" a Escape b)
# A 10 KB paste of mixed text, as one burst.
paste=$(for i in $(seq 1 180); do printf 'line %03d: plain ASCII, é ü ß €, 漢字 and ==== signs\n' "$i"; done)
paste=${paste:0:10240}
record keys:plain "$work/plain" "${keys[@]}" ";" -l "$paste"
record keys:host "$work/host" "${keys[@]}" ";" -l "$paste"
check "every key reaches the shell as the terminal sends it, in order" \
  same_bytes "$work/plain" "$work/host"

# ESC followed at once by Ctrl+Alt+G: the menu pops up, the shell gets the ESC alone.
record_hot() {
  t send-keys -t keys:host "clear; stty raw -echo min 0 time 40; echo READY; cat > '$work/hot'; stty sane; touch '$work/hot.done'" Enter
  rm -f "$work/hot.done"
  wait_for READY 10
  t send-keys -t keys:host x Escape M-C-g
  check "ESC then Ctrl+Alt+G at once shows the menu" wait_for "Hide KESTRILO"
  t send-keys -t keys:host z  # no key of the menu: it stays
  sleep 0.3
  t send-keys -t keys:host Escape
  check "ESC hides it" wait_gone "Hide KESTRILO"
  t send-keys -t keys:host y
  for _ in $(seq 200); do [ -e "$work/hot.done" ] && break; sleep 0.1; done
}
record_hot
check "the shell got the keys around the popup and nothing of it" \
  same_bytes <(printf 'x\033y') "$work/hot"

# ESC and then ^G typed 30 ms apart in vim: vim leaves insert mode and shows the file's name, no
# popup. Sent in one write, the same two bytes are Ctrl+Alt+G.
t send-keys -t keys:host "clear; vim -u NONE -N '$work/v.txt'" Enter
wait_for "v.txt"
t send-keys -t keys:host i "typed in vim"
wait_for "typed in vim"
t send-keys -t keys:host Escape
sleep 0.03
t send-keys -t keys:host C-g
check "ESC then ^G 30 ms apart reach vim" wait_for '"v.txt" [Modified]' 5
check "... and no popup" wait_gone "Hide KESTRILO"
t send-keys -t keys:host Escape C-g
check "ESC ^G in one write pops up" wait_for "Hide KESTRILO"
t send-keys -t keys:host Escape
wait_gone "Hide KESTRILO"
t send-keys -t keys:host ":q!" Enter
check "vim ends" wait_gone "typed in vim"

# The terminal's answer to a question the shell asked just before a popup, arriving while the
# popup is shown, is the shell's (tmux leaves the pixel size unanswered: the answer is typed).
t send-keys -t keys:host "clear; stty raw -echo min 0 time 40; printf '\\033[14t'; echo READY; cat > '$work/answer'; stty sane; touch '$work/answer.done'" Enter
rm -f "$work/answer.done"
wait_for READY 10
t send-keys -t keys:host M-C-g
wait_for "Hide KESTRILO"
t send-keys -t keys:host -l $'\033[4;480;640t'
sleep 0.3
t send-keys -t keys:host Escape
wait_gone "Hide KESTRILO"
t send-keys -t keys:host y
for _ in $(seq 200); do [ -e "$work/answer.done" ] && break; sleep 0.1; done
check "an answer that comes during a popup reaches the shell" \
  same_bytes <(printf '\033[4;480;640ty') "$work/answer"

# Thirty quick shows and hides: nothing of them reaches the shell.
t send-keys -t keys:host "clear; stty raw -echo min 0 time 100; echo READY; cat > '$work/cycles'; stty sane; touch '$work/cycles.done'" Enter
rm -f "$work/cycles.done"
wait_for READY 10
for _ in $(seq 30); do
  t send-keys -t keys:host M-C-g
  sleep 0.08
  t send-keys -t keys:host Escape
  sleep 0.08
done
wait_gone "Hide KESTRILO"
sleep 0.3
t send-keys -t keys:host y
for _ in $(seq 200); do [ -e "$work/cycles.done" ] && break; sleep 0.1; done
check "thirty quick popups leave nothing in the shell" same_bytes <(printf 'y') "$work/cycles"

# A bracketed paste, asked for by the program, keeps its markers; an ESC ^G in it is text.
t set-buffer -b p "pasted é $(printf '\033\007') text"
for w in plain host; do
  t send-keys -t keys:$w "clear; printf '\\033[?2004h'; stty raw -echo min 0 time 20; echo READY; cat > '$work/bp-$w'; stty sane; printf '\\033[?2004l'; touch '$work/bp-$w.done'" Enter
  window=keys:$w
  wait_for READY 10
  t paste-buffer -p -b p -t keys:$w
  for _ in $(seq 200); do [ -e "$work/bp-$w.done" ] && break; sleep 0.1; done
done
window=keys:host
check "a bracketed paste keeps its markers" same_bytes "$work/bp-plain" "$work/bp-host"
check "they are there, and the ESC ^G" grep -q $'\033\\[200~pasted é \033\007 text' "$work/bp-host"
check "... which opened no popup" wait_gone "Hide KESTRILO"

# A megabyte of source code, indented and with lines of '=', pasted into cat.
perl -e 'for my $i (1..17000) { my $d = $i % 6; print "=" x 72, "\n" if $i % 40 == 0;
  print "    " x $d, "value_$i = compute(\"é\", $i);  // ", "x" x ($i % 17), "\n" }' > "$work/source"
t load-buffer -b src "$work/source"
t send-keys -t keys:host "clear; stty -echo; cat > '$work/pasted'; stty echo; touch '$work/pasted.done'" Enter
sleep 0.5
start=$(date +%s.%N)
t paste-buffer -b src -t keys:host
until [ "$(stat -c %s "$work/pasted" 2>/dev/null || echo 0)" -ge "$(stat -c %s "$work/source")" ]; do
  sleep 0.05
  [ "$(echo "$(date +%s.%N) - $start > 120" | bc)" = 1 ] && break
done
end=$(date +%s.%N)
t send-keys -t keys:host C-d
for _ in $(seq 100); do [ -e "$work/pasted.done" ] && break; sleep 0.1; done
check "a megabyte of source reaches cat exact" cmp "$work/source" "$work/pasted"
echo "paste of $(stat -c %s "$work/source") bytes through the host: $(echo "$end - $start" | bc) s"

# After `kestrilo stop` the hot key is the shell's.
t send-keys -t keys:host "clear; kestrilo stop" Enter
check "kestrilo stop removes it" wait_for "KESTRILO has been removed."
record keys:host "$work/stopped" M-C-g
check "after stop, Ctrl+Alt+G reaches the shell as its bytes" same_bytes <(printf '\033\007') "$work/stopped"

# 200 KB of random bytes (no control characters) written 4 KB at a time by a terminal of
# python's own into a raw `head -c 200000`: all of it arrives. Among them C2 87 (U+0087, an
# 8-bit meta Ctrl+Alt+G) comes three times, which popped a popup up that ate the rest.
cat > "$work/random.py" <<'EOF'
import os, pty, random, sys, threading, time
kestrilo, work = sys.argv[1], sys.argv[2]
rng = random.Random(1)
data = bytearray()
while len(data) < 200000:
    b = rng.randrange(256)
    if b >= 0x20 and b != 0x7F:
        data.append(b)
assert data.find(b"\xc2\x87") >= 0
out = os.path.join(work, "random.out")
pid, fd = pty.fork()
if pid == 0:
    os.environ["KESTRILO_COMMAND"] = f"stty raw -echo; head -c 200000 > '{out}'; sleep 1"
    os.execv(kestrilo, [kestrilo])
def drain():
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass
threading.Thread(target=drain, daemon=True).start()
time.sleep(1.5)
for at in range(0, len(data), 4096):
    os.write(fd, data[at:at + 4096])
    time.sleep(0.02)
for _ in range(300):
    if os.path.exists(out) and os.path.getsize(out) >= len(data):
        break
    time.sleep(0.1)
got = open(out, "rb").read() if os.path.exists(out) else b""
os.kill(pid, 9)
print(f"random bytes: {len(got)} of {len(data)} arrived")
sys.exit(0 if got == data else 1)
EOF
check "200 KB of random bytes reach a raw program whole" \
  env -u KESTRILO_SOCKET TERM=xterm SHELL=/bin/sh python3 "$work/random.py" "$bin" "$work"

finish "e2e_keys"
