#!/usr/bin/env bash
# Builds Quorvel, lays out the console folder under dist/ and starts the
# console there, with the folder's own agent serving 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --install build --prefix "$PWD/dist"

# The agent of this folder is a terminal for trying the console out: it
# serves this PC only, and the console's shut-down, restart and clock
# commands sent to it leave this PC alone.
ini=dist/Terminal/tarrow.ini
if ! grep -q 'scripts/run.sh' "$ini" 2>/dev/null; then
  printf '%s\r\n' \
    '; written by scripts/run.sh: a local terminal that leaves this PC alone' \
    '[Repositories]' 'path=Repositories/' \
    '[Server]' 'Port=5004' 'Bind=127.0.0.1' \
    '[System]' 'Shutdown=echo tarrow: shut-down asked' 'Reboot=echo tarrow: restart asked' \
    'SetClock=echo tarrow: clock asked' 'StopTimeout=30' > "$ini"
fi

# On the folder's first start the console's terminal list holds this
# folder's own agent, so the first round starts with a terminal online. The
# list is the console's own from then on (an operator who removes the
# terminal keeps it removed). The settings file is GB18030 text.
console_ini=dist/quorvel.ini
if [ ! -e "$console_ini" ]; then
  printf '%s\r\n' \
    '[Term_0]' 'ID=本机' 'IP=127.0.0.1' 'MAC=' 'GROUP=0' 'POSITION=' 'NOTE=' |
    iconv -f UTF-8 -t GB18030 > "$console_ini"
fi

agent_pid=
if [ -x dist/Terminal/tarrow ]; then
  dist/Terminal/tarrow &
  agent_pid=$!
fi
cleanup() { [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null || true; }
trap cleanup EXIT
dist/quorvel "$@"
