#!/usr/bin/env bash
# The refused-rows window of the Windows window program, under Wine:
#   tests/windows/refused-end-to-end.sh LINUX_BUILD WINDOWS_BUILD
# pelvar-cli.exe's cycles upload the sample rows from a throwaway MariaDB to
# the Linux pelvar-server, which refuses the reading with a negative load;
# the agency's software then corrects the load. pelvar.exe (idle, in
# trayer's notification area on a private Xvfb display) opens "被拒记录"
# from its tray menu: the list holds the reading with the server's reason
# from the journal. The reading selected, "重新上传" with the day's password
# sets it back to waiting, and the next cycle delivers it to the server. A
# picture of the window goes to WINDOWS_BUILD/e2e-artefacts/. The programs
# of the build folder run under a PELVAR_PREFIX, so the server's time
# becomes an offset there and no clock is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=$1
windows_build=$2
server=$linux_build/tools/pelvar-server/pelvar-server
artefacts=$windows_build/e2e-artefacts
agency=J0001

# shellcheck source=../../scripts/lib/mariadb.sh
source "$root/scripts/lib/mariadb.sh"
# shellcheck source=../../scripts/lib/xdisplay.sh
source "$root/scripts/lib/xdisplay.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelvar-wine-refused.XXXXXX")
wine_prefix=$work/wine
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
  xdisplay_stop
  mariadb_stop
  # PELVAR_KEEP=1 keeps the folder with every output for a look.
  if [ "${PELVAR_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
e2e_name=refused-end-to-end
# shellcheck source=e2e-lib.sh
source "$root/tests/windows/e2e-lib.sh"
started=$SECONDS

xdisplay_start
mkdir -p "$artefacts"
rm -f "$artefacts"/wine-refused*.png
e2e_start_relay_and_server

machine_prefix="Z:${work//\//\\}\\machine"
mkdir -p "$work/machine/var/log/pelvar"
wine_in() {
  PELVAR_PREFIX=$machine_prefix PELVAR_WINE_DISPLAY=$XDISPLAY \
    "$root/scripts/wine-run" --prefix "$wine_prefix" --gui "$@"
}
cli() { wine_in "$windows_build/src/cli/pelvar-cli.exe" "$@"; }
# What the shown dialogs and the window's list say (dialog-text.exe).
dialogs() { wine_in "$windows_build/tests/dialog-text.exe" "$@" 2>/dev/null | tr -d '\r'; }
click_at() { DISPLAY=$XDISPLAY xdotool mousemove "$1" "$2" click 1; }

cli setup --dwbh=$agency --remote-host=127.0.0.1 --remote-port="$server_port" --scan-time=60 \
  --no-auto-start --no-auto-send --db-type=MySQL --db-host=127.0.0.1 \
  --db-port="$MARIADB_PORT" --db-name=DAVIV --db-user="$MARIADB_USER" \
  --db-password="$MARIADB_PASSWORD" >"$work/setup.txt" 2>&1 ||
  fail "setup: $(cat "$work/setup.txt")"
wine_in reg add 'HKLM\SOFTWARE\ZIRODU\DAVIV' /v Notify /t REG_DWORD /d 0 /f /reg:32 >/dev/null

# Cycles until nothing is left waiting; the server refuses the reading.
for _ in 1 2 3 4; do
  cli cycle >>"$work/cycles.txt" 2>&1 || true
  nothing_pending && break
done
nothing_pending || fail "rows still pending after the cycles: $(pending)"
reading="SELECT COUNT(*) FROM JCJG_AUTO WHERE JCDWBH = '$agency'"
[ "$(mariadb_sql -N DAVIV -e "$reading AND SENDFLAG = 100")" = 1 ] ||
  fail "no refused reading: $(cat "$work/cycles.txt")"
# The agency's software corrects the load.
mariadb_sql DAVIV -e "UPDATE JCJG_AUTO SET HZ = -HZ WHERE JCDWBH = '$agency' AND SENDFLAG = 100"

# The window program, idle, with its icon docked in trayer's panel.
wine_in "$windows_build/src/app-win32/pelvar.exe" >"$work/pelvar.txt" 2>&1 &
pids+=($!)
tree() { xwininfo -display "$XDISPLAY" -root -tree 2>/dev/null; }
docked_icons() {
  tree | awk '/"panel" "trayer"/ { depth = match($0, /[^ ]/); inside = 1; next }
    inside && match($0, /[^ ]/) <= depth { inside = 0 }
    inside && /\("explorer\.exe" "explorer\.exe"\)/ { print }'
}
has_icon() { [ -n "$(docked_icons)" ]; }
wait_until 90 has_icon || fail "no icon docked in the notification area"
sleep 2

# 被拒记录 from the tray menu: the item above 退出, the menu's last.
listed() { dialogs --list 被拒记录 | grep -q .; }
icon=$(docked_icons | grep -o '0x[0-9a-f]*' | head -1)
for _ in 1 2 3; do
  DISPLAY=$XDISPLAY xdotool mousemove --window "$icon" 4 4 click 3
  sleep 1
  DISPLAY=$XDISPLAY xdotool key Up Up Return
  wait_until 15 listed && break
done
# Every refused row of the agency (duplicates too) is listed; the reading
# with its key and the server's message from the journal's line.
refused_count() {
  local table total=0
  for table in JCJG_RPTINFO JCJG_GC_RPT JCJG_ALTER JCJG_AUTO; do
    total=$((total + $(mariadb_sql -N DAVIV -e "SELECT COUNT(*) FROM $table
      WHERE JCDWBH = '$agency' AND SENDFLAG IN (10, 100)")))
  done
  echo "$total"
}
rows=$(dialogs --list 被拒记录)
[ "$(grep -c . <<<"$rows")" = "$(refused_count)" ] ||
  fail "the list holds $(grep -c . <<<"$rows") rows, the relay $(refused_count): $rows"
key=$(mariadb_sql -N DAVIV -e "SELECT RWDBH FROM JCJG_AUTO WHERE JCDWBH = '$agency'
  AND SENDFLAG = 100")
row=$(grep -P "\tJCJG_AUTO\t\Q$key\E " <<<"$rows" | head -1)
[ -n "$row" ] || fail "the refused reading $key is not listed: $rows"
# The journal's line starts with the task number and the reading's time.
line_key=$(cut -f3 <<<"$row" | cut -d' ' -f1-3)
reason=$(cat "$work"/machine/var/log/pelvar/*/*.log | iconv -f GBK -t UTF-8 | tr -d '\r' |
  grep -F -- "$line_key 上传失败：" | tail -1 | sed 's/.* 上传失败：//')
[ -n "$reason" ] && [ "$(cut -f4 <<<"$row")" = "$reason" ] ||
  fail "the reading's reason: '$(cut -f4 <<<"$row")', the journal's: '$reason'"
server_readings() { mariadb_sql -N PELVAR_SERVER -e 'SELECT COUNT(*) FROM JCJG_JCDW_AUTO'; }
readings_before=$(server_readings)

# The reading selected, then 重新上传 with the day's password.
read -r x y _ <<<"$row"
click_at "$x" "$y"
sleep 1
import -display "$XDISPLAY" -window root "$artefacts/wine-refused-rows.png"
read -r x y <<<"$(dialogs --where 被拒记录 重新上传)"
asks_password() { dialogs | grep -q '请输入密码重新上传'; }
click_at "$x" "$y"
wait_until 15 asks_password || fail "重新上传 asks for no password: $(dialogs)"
DISPLAY=$XDISPLAY xdotool type --delay 50 "$(date +%d%m%y)"
DISPLAY=$XDISPLAY xdotool key Return
done_box() { dialogs | grep -qF '已将 1 行设回待上传，下一个上传周期发送。'; }
wait_until 15 done_box || fail "after the password: $(dialogs)"
DISPLAY=$XDISPLAY xdotool key Return
[ "$(mariadb_sql -N DAVIV -e "$reading AND SENDFLAG = 0")" = 1 ] ||
  fail "the reading is not waiting again"
listed_again() { [ "$(dialogs --list 被拒记录 | grep -c .)" = "$(refused_count)" ]; }
wait_until 15 listed_again || fail "the list read again holds: $(dialogs --list 被拒记录)"

# The next cycle delivers it.
cli cycle >>"$work/cycles.txt" 2>&1 || fail "the cycle after 重新上传: $(tail -5 "$work/cycles.txt")"
nothing_pending || fail "rows still pending: $(pending)"
[ "$(server_readings)" = $((readings_before + 1)) ] ||
  fail "the server did not get the corrected reading: $(server_readings) after $readings_before"
[ "$(mariadb_sql -N DAVIV -e "$reading AND SENDFLAG = 100")" = 0 ] ||
  fail "the reading is still refused"

if [ "$failed" = 0 ]; then
  echo "refused-end-to-end: refused, listed with its reason, requeued and delivered in" \
    "$((SECONDS - started)) s; picture in $artefacts"
fi
exit "$failed"
