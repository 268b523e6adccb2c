#!/usr/bin/env sh
# The Windows build in a real console: Wine runs it inside tmux, which gives
# it a terminal for a console; keys go in with send-keys and the screen is
# read back with capture-pane. Every wait polls for what it waits for, with
# a deadline.
#   wine_console_test.sh ReadZemlo.exe EXAMPLES_DIR GOLDEN_DIR hold_open.exe
# WINEPREFIX and WINEDEBUG come from the environment.
set -eu
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
holder=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
examples=$(cd "$2" && pwd)
golden=$(cd "$3" && pwd)
work=$(mktemp -d)
socket=readzemlo_console_$$  # a tmux server of our own, with our environment
# Wine and tmux both speak the locale's character set to the terminal.
export LANG=C.UTF-8
passed=0
failed=0
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

session=none
screen() { tmux -L "$socket" capture-pane -p -t "$session"; }
keys() { tmux -L "$socket" send-keys -t "$session" "$@"; }

# wait_until COMMAND...: true once the command succeeds, within 60 seconds
# (Wine starts slowly on a loaded machine).
wait_until() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt 1200 ] || return 1
    sleep 0.05
  done
}
on_screen() { screen | grep -qF -- "$1"; }
finished() { screen | grep -qE 'status=[0-9]'; }  # not the typed "status=$?"
at_least() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; }
no_bytes() { [ ! -s "$1" ]; }  # absent or empty

check() {  # check LABEL COMMAND...
  label=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $label"
    screen
  fi
}

# run NAME DIR COMMAND: types the command into a fresh console NAME in DIR,
# followed by a marker that shows its exit status.
run() {
  session=$1
  tmux -u -L "$socket" new-session -d -s "$session" -x 160 -y 40 -c "$2" sh
  keys "$3; echo status=\$?" Enter
}

# interrupted NAME DIR COMMAND: types COMMAND into a fresh console NAME in
# DIR, presses Ctrl-C once DIR/big.csv has grown to 4 MB, and waits for the
# run to end; false if the Ctrl-C came only once the table was finished
# (its 288 MB take under a second, and a loaded machine may take as long to
# hand the Ctrl-C over), which then rightly stays whole.
interrupted() {
  run "$1" "$2" "$3"
  wait_until at_least "$2/big.csv" 4000000 && keys C-c &&
    wait_until finished &&
    [ "$(stat -c %s "$2/big.csv" 2>/dev/null || echo 0)" -ne 288000040 ]
}
# A run of 8,000,000 records of zeros, sparse, for the tries of a case.
big_day() { truncate -s $((8000000 * 32)) "$1/big.day"; }

# Ctrl-C in the middle of a long file: no partial table, the table finished
# before it whole, and the status of a program stopped by Ctrl-C
# (STATUS_CONTROL_C_EXIT, whose low byte is all a POSIX shell sees: 58).
# Each try in a folder of its own: a table marked for deletion goes by name
# when Wine gets to it.
for try in 1 2 3 4 5; do
  dir=$work/interrupt$try
  mkdir "$dir"
  cp "$examples/example.day" "$dir/small.day"
  big_day "$dir"
  echo "an older table" >"$dir/big.csv"
  interrupted interrupt$try "$dir" "wine '$exe' big.day small.day" && break
done
check "the status says Ctrl-C (try $try)" on_screen "status=58"
# Wine deletes a file marked for deletion once its server has closed the
# ended process's handles, which may come after the shell sees it end.
check "no partial table" wait_until test ! -e "$dir/big.csv"
check "the finished table is whole" cmp "$dir/small.csv" "$golden/example.csv"

# The same while another program holds the older table open as viewers and
# log tools do, sharing reading and writing but not deletion: the output
# then cannot be opened for deletion, nor deleted by name. Still not a byte
# of the partial table may stay.
mkdir "$work/held"
big_day "$work/held"
echo "an older table" >"$work/held/big.csv"
run holder "$work/held" "wine '$holder' big.csv"
check "the old table is held" wait_until on_screen "holding big.csv"
for try in 1 2 3 4 5; do
  echo "an older table" >"$work/held/big.csv"
  interrupted held$try "$work/held" "wine '$exe' big.day" && break
done
check "the status says Ctrl-C on a held table (try $try)" on_screen "status=58"
check "no byte of a partial held table" no_bytes "$work/held/big.csv"

# A write that fails part-way, with the older table still held: the table
# can be neither deleted nor opened for deletion, and still no byte of it
# stays. A file-size limit fails the write as a full disk does, once the
# signal that would end Wine itself is ignored.
run full "$work/held" "trap '' XFSZ; ulimit -f 2000; wine '$exe' big.day"
check "a failed write on a held table ends the run" wait_until finished
check "the failed write is reported" on_screen "can't write file big.csv"
check "status 1 for the failed write" on_screen "status=1"
check "no byte of a failed held table" no_bytes "$work/held/big.csv"
session=holder
keys Enter
check "the holder lets go" wait_until finished

# A table that a spreadsheet holds open, sharing reading alone: the message
# on standard output is as scripts know it, and one line on standard error
# says why, in words a user can act on.
mkdir "$work/locked"
cp "$examples/example.day" "$work/locked/t.day"
echo "an older table" >"$work/locked/t.csv"
run locker "$work/locked" "wine '$holder' --locked t.csv"
check "the table is locked" wait_until on_screen "holding t.csv"
run locked "$work/locked" "wine '$exe' t.day >out.txt 2>err.txt"
check "a locked table ends the run" wait_until finished
check "status 1 for a locked table" on_screen "status=1"
check "the message on standard output" \
  test "$(cat "$work/locked/out.txt")" = "$(printf 't.day\r\ncan'"'"'t open file t.csv\r')"
check "the reason on standard error" grep -qxF \
  "ReadZemlo: t.csv: it is open in another program; close it there and run again$(printf '\r')" \
  "$work/locked/err.txt"
check "the locked table is untouched" \
  test "$(cat "$work/locked/t.csv")" = "an older table"
session=locker
keys Enter
check "the locker lets go" wait_until finished

# Without arguments: waits for one key, which is not echoed, then converts.
mkdir "$work/key"
cp "$examples/example.day" "$work/key/example.day"
run key "$work/key" "wine '$exe'"
check "usage text" wait_until on_screen "Using default name:example.day"
check "waits for the key" test ! -e "$work/key/exmaple.csv"
keys q
check "converts after the key" wait_until finished
check "status 0" on_screen "status=0"
key_not_echoed() {  # the line after the usage text is the count, nothing else
  [ "$(screen | grep -A1 -x "Using default name:example.day" | tail -n 1)" \
    = "iFileLen:60" ]
}
check "the key is not echoed" key_not_echoed
check "the default table" cmp "$work/key/exmaple.csv" "$golden/example.csv"

# Bare presses of Shift, Ctrl, Alt, the Windows key and the lock keys do
# not end the wait. A terminal sends nothing for them, so hold_open.exe puts
# them into the console's input, ahead of "q", "ok" and Enter: the wait
# ends on "q", and cmd's set /p reads the line left, "ok" (a wait ended by a
# modifier would leave "qok").
mkdir "$work/modifiers"
cp "$examples/example.day" "$work/modifiers/example.day"
cp "$exe" "$work/modifiers/ReadZemlo.exe"
cp "$holder" "$work/modifiers/hold_open.exe"
run modifiers "$work/modifiers" \
  "wine cmd /c 'hold_open.exe --keys & ReadZemlo.exe & set /p rest= & set rest'"
check "the run after the modifiers ends" wait_until finished
check "modifiers do not end the wait" on_screen "rest=ok"
check "the default table after the modifiers" \
  cmp "$work/modifiers/exmaple.csv" "$golden/example.csv"

# Ctrl-C during the wait counts as the key, as on a terminal in raw mode:
# the run goes on and converts. Windows' console hands Ctrl-C over as a key
# once processed input is off. Wine's gets it from the terminal as SIGINT,
# whatever the mode, unless the terminal's signal keys are off, and then as
# a key, whatever the mode: so this shows the wait's side, not the mode's.
mkdir "$work/ctrlc"
cp "$examples/example.day" "$work/ctrlc/example.day"
run ctrlc "$work/ctrlc" "stty -isig; wine '$exe'"
check "waits for the key before Ctrl-C" \
  wait_until on_screen "Using default name:example.day"
keys C-c
check "Ctrl-C ends the wait" wait_until finished
check "status 0 after Ctrl-C in the wait" on_screen "status=0"
check "the default table after Ctrl-C" \
  cmp "$work/ctrlc/exmaple.csv" "$golden/example.csv"

# Names in Chinese print as those characters in the console.
folder=$(printf '\350\202\241\347\245\250')  # "stocks"
stem=$(printf '\346\227\245\347\272\277')    # "day line"
mkdir -p "$work/names/$folder"
cp "$examples/example.day" "$work/names/$folder/$stem.day"
run names "$work/names" "wine '$exe' $folder/$stem.day"
check "converts the Chinese name" wait_until finished
check "prints the Chinese name" on_screen "$folder/$stem.day"
check "the table beside it" \
  cmp "$work/names/$folder/$stem.csv" "$golden/example.csv"

# Console text redirected to a file is UTF-8 whatever the console's code
# page, here 936 (Chinese, GBK), in which the same name would be other
# bytes: no name is lost, and `chcp 65001` shows the log.
# (cmd is given the .exe beside the files: Wine passes a quoted path on to
# cmd with its quotes escaped.)
cp "$exe" "$work/names/ReadZemlo.exe"
run codepage "$work/names" \
  "wine cmd /c 'chcp 936 & ReadZemlo.exe $folder\\$stem.day > log.txt'"
check "the code page is 936" wait_until on_screen "Active code page: 936"
check "the redirected run ends" wait_until finished
check "status 0 with code page 936" on_screen "status=0"
printf '%s\r\niFileLen:60\r\n' "$folder\\$stem.day" >"$work/names/expected.txt"
check "the log is UTF-8" cmp "$work/names/log.txt" "$work/names/expected.txt"

echo "wine console: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
