#!/usr/bin/env bash
# The bash completion in a real interactive bash: keys are typed into bash
# running in tmux, and the screen is read back. Each case is run twice: in a
# shell with the bash-completion package loaded, as a user's is, and in a
# bare one.
#   tests/cli/completion.sh COMPLETION_FILE FOLDER_OF_CORVANTIS
# Exit status 77 (skipped) when tmux is not installed, unless CI=true.
set -euo pipefail
completion="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
bindir="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: the interactive completion test is skipped"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
work="$(mktemp -d)"
socket=""  # one tmux server per shell, its socket named after it
trap '[ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0

# The folder the shell works in: an XML log (with an IPv6 visitor), an
# access log, a rejects list from an earlier run and a folder.
mkdir -p "$work/home/logs"
cp "$here/tests/cli/data/sample.xml" "$work/home/access.xml"
cp "$here/samples/access.log" "$work/home/access.log"
: >"$work/home/rejects-old.txt"

screen() { tmux -L "$socket" capture-pane -p -t t; }

# Waits until the screen holds `text` (a fixed string); false after 10 s.
wait_for() {
  local i
  for i in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Types `typed` and `keys` (tmux key names: Tab, or Tab Tab to list), then an
# "@" that marks where the cursor was left, and expects `expected` on the
# screen; then clears the line and the screen for the next case.
check() {  # shell typed keys expected...
  local shell="$1" typed="$2" keys="$3" want
  shift 3
  tmux -L "$socket" send-keys -t t -l "$typed"
  # shellcheck disable=SC2086
  tmux -L "$socket" send-keys -t t $keys
  tmux -L "$socket" send-keys -t t -l "@"
  for want in "$@"; do
    if ! wait_for "$want"; then
      echo "FAIL ($shell): '$typed' + $keys: expected '$want' on the screen:" >&2
      screen | sed '/^$/d; s/^/    /' >&2
      failures=$((failures + 1))
      break
    fi
  done
  tmux -L "$socket" send-keys -t t C-a C-k C-l
  wait_for_prompt
}

wait_for_prompt() {
  local i
  for i in $(seq 100); do
    [ "$(screen | sed '/^$/d')" = '$' ] && return 0
    sleep 0.1
  done
  echo "the shell does not come back to an empty prompt:" >&2
  screen >&2
  exit 1
}

for shell in bash-completion bare; do
  rc="$work/bashrc-$shell"
  {
    if [ "$shell" = bash-completion ] && [ -f /usr/share/bash-completion/bash_completion ]; then
      echo ". /usr/share/bash-completion/bash_completion"
    fi
    printf '. %q\n' "$completion"
    printf 'PATH=%q:$PATH\n' "$bindir"
    printf 'cd %q\n' "$work/home"
    echo "PS1='\$ '"
    # One listing per Tab Tab, without "Display all N possibilities?".
    echo "bind 'set completion-query-items 0'"
    echo "bind 'set page-completions off'"
  } >"$rc"
  socket="corvantis-completion-$$-$shell"
  tmux -L "$socket" -f /dev/null new-session -d -s t -x 200 -y 50 \
    "env -i HOME='$work/home' TERM=xterm LANG=C.UTF-8 bash --noprofile --rcfile '$rc' -i"
  wait_for_prompt

  # typed                                      keys      what the screen then shows
  check "$shell" 'corvantis an'                  Tab       '$ corvantis analyze @'
  check "$shell" 'corvantis convert --rot'       Tab       '$ corvantis convert --rotated @'
  check "$shell" 'corvantis analyze --fo'        Tab       '$ corvantis analyze --format=@'
  check "$shell" 'corvantis analyze --is'        Tab       '$ corvantis analyze --iso-dates @'
  check "$shell" 'corvantis analyze --format=c'  Tab       '$ corvantis analyze --format=csv @'
  check "$shell" 'corvantis analyze --format=j'  Tab       '$ corvantis analyze --format=json @'
  check "$shell" 'corvantis analyze --form=ts'   Tab       '$ corvantis analyze --form=tsv @'
  check "$shell" 'corvantis analyze --format='   'Tab Tab' 'csv' 'json' 'table' 'tsv'
  check "$shell" 'corvantis analyze --format j'  Tab       '$ corvantis analyze --format json @'
  check "$shell" 'corvantis analyze -f c'        Tab       '$ corvantis analyze -f csv @'
  check "$shell" 'corvantis analyze access.xml --visitor=203'     Tab '--visitor=203.0.113.5 @'
  check "$shell" 'corvantis analyze access.xml --visitor=2001:d'  Tab '--visitor=2001:db8::17 @'
  check "$shell" 'corvantis analyze --visitor 198 access.xml'     'Left Left Left Left Left Left Left Left Left Left Left Tab' \
    '--visitor 198.51.100.23@ access.xml'
  check "$shell" 'corvantis analyze acc'         Tab       '$ corvantis analyze access.xml @'
  check "$shell" 'corvantis convert --max-memory=5'  Tab   '$ corvantis convert --max-memory=512M @'
  check "$shell" 'corvantis convert --log-format=v'  Tab   '$ corvantis convert --log-format=vhost_combined @'
  check "$shell" 'corvantis convert --log-format com'  'Tab Tab' 'combined' 'combinedio' 'common'
  check "$shell" 'corvantis convert --rejects=rej'   Tab   '$ corvantis convert --rejects=rejects-old.txt @'
  check "$shell" 'corvantis convert --rejects=lo'    Tab   '$ corvantis convert --rejects=logs/@'
  check "$shell" 'corvantis convert access.l'        Tab   '$ corvantis convert access.log @'
  tmux -L "$socket" kill-server
  socket=""
done

if [ "$failures" -gt 0 ]; then
  echo "$failures completion cases failed" >&2
  exit 1
fi
echo "completion: every case completes in an interactive bash"
