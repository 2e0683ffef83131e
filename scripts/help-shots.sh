#!/usr/bin/env bash
# Takes the pictures of the operator's guide (help/images/*.png) from the
# installed programs, on virtual X servers of their own: builds, installs a
# console folder into a temporary folder, starts that folder's agent on a
# free port and a 1024 x 768 screen of its own (the terminal's), lets
# quorvel_help_shots walk the console through a first round on a second
# screen (design, schedule, upload, play, the commands' windows) and grabs
# the terminal's screen while the sample template plays.
#
#   ./scripts/help-shots.sh            # pictures into help/images/
#   BUILD_DIR=/path/to/build ./scripts/help-shots.sh
#   IMAGE_DIR=/tmp/shots ./scripts/help-shots.sh   # elsewhere, to compare
#   SHOTS_LANGUAGE=en ./scripts/help-shots.sh # the English console into help/images/en/
#
# Run by hand when the screens change; CI does not run it. Windows that the
# console does not have yet are skipped with a message.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
language=${SHOTS_LANGUAGE:-zh_CN}
if [ "$language" = zh_CN ]; then
  images=${IMAGE_DIR:-$root/help/images}
else
  images=${IMAGE_DIR:-$root/help/images/$language}
  [ -f "$root/translations/quorvel_$language.ts" ] ||
    { echo "help-shots: no translations/quorvel_$language.ts" >&2; exit 1; }
fi

for tool in Xvfb xvfb-run ffmpeg convert import python3; do
  command -v "$tool" >/dev/null || { echo "help-shots: $tool is missing" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache
  cmake -S "$root" -B "$build"
fi
# The installed programs and the picture taker; the test programs are not needed.
cmake --build "$build" -j2 --target quorvel quorvelctl tarrow browser vidrunner \
  quorvel_ppview32 quorvel_swfrunner quorvel_help_shots

work=$(mktemp -d /tmp/quorvel-help-shots.XXXXXX)
dist=$work/dist
media=$work/media
xvfb_pids=()
agent_pid=
cleanup() {
  [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null && wait "$agent_pid" 2>/dev/null || true
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if ! cmake --install "$build" --prefix "$dist" >/dev/null 2>&1; then
  # A program added to the install since this list was written.
  cmake --build "$build" -j2
  cmake --install "$build" --prefix "$dist" >/dev/null
fi

# The folder's agent serves this PC only, on a port nobody else uses, and
# leaves the PC's power and clock alone.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '%s\r\n' '[Repositories]' 'path=Repositories/' \
  '[Server]' "Port=$port" 'Bind=127.0.0.1' \
  '[System]' 'Shutdown=true' 'Reboot=true' 'SetClock=true' 'StopTimeout=10' \
  > "$dist/Terminal/tarrow.ini"
# The sample's data in the console's language.
if [ "$language" = zh_CN ]; then
  position='一楼大厅'
  caption1='新品上市  限时优惠'
  caption2='会员日  积分翻倍'
else
  position='Ground floor lobby'
  caption1='New arrivals  Limited offer'
  caption2='Member day  Double points'
fi
printf '%s\r\n' '[Options]' "Language=$language" '[Network]' "Port=$port" \
  '[Term_0]' 'ID=001' 'IP=127.0.0.1' 'MAC=020000000001' 'GROUP=0' \
  | iconv -f UTF-8 -t GB18030 > "$dist/quorvel.ini"
printf '%s\r\n' "POSITION=$position" | iconv -f UTF-8 -t GB18030 >> "$dist/quorvel.ini"

# Media of the sample template: a test clip and two pictures.
mkdir -p "$media"
ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=30 -pix_fmt yuv420p \
  "$media/clip.mp4"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
convert -size 1024x48 gradient:'#0b3d6b-#1f8acb' -font "$font" -fill white -pointsize 30 \
  -gravity center -annotate 0 "$caption1" "$media/picture1.jpg"
convert -size 1024x48 gradient:'#6b2d0b-#cb7a1f' -font "$font" -fill white -pointsize 30 \
  -gravity center -annotate 0 "$caption2" "$media/picture2.jpg"

# Starts a virtual X server of SIZE and sets `display` to its name.
start_xvfb() {
  local file=$work/display.$1
  exec 3>"$file"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
  [ -s "$file" ] || { echo "help-shots: Xvfb did not start" >&2; exit 1; }
  display=:$(head -n1 "$file")
}
# The terminal's screen, the size of the sample template, apart from the
# console's: the console's screen window shows the terminal's screen alone.
start_xvfb 1024x768
terminal_display=$display
start_xvfb 1280x1024
export DISPLAY=$display

# Video through the output a terminal picks; no sound card.
export QUORVEL_MPV_AO=null
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
DISPLAY=$terminal_display "$dist/Terminal/tarrow" &
agent_pid=$!
for _ in $(seq 100); do
  "$dist/quorvelctl" --port "$port" 127.0.0.1 hello >/dev/null 2>&1 && break
  sleep 0.2
done

mkdir -p "$images"
"$build/tests/help/quorvel_help_shots" "$dist" "$images" "$media" "$language"

# The terminal's screen: the sample template as the console left it playing.
sleep 12
import -display "$terminal_display" -window root "$images/terminal-screen.png"
echo "help-shots: wrote $images/terminal-screen.png"
"$dist/quorvelctl" --port "$port" 127.0.0.1 stop >/dev/null || true
