#!/usr/bin/env bash
# pelvar-cli.exe as a Windows service under Wine, with no window running:
#   tests/windows/service-end-to-end.sh LINUX_BUILD WINDOWS_BUILD
# The installer with /SERVICE=1 registers the service (which, started before
# the settings exist, ends at once). After `setup`, `service install` (an
# update then) and `service start` the service (started by Wine's service
# manager) uploads the sample rows from a throwaway MariaDB to the Linux
# pelvar-server, its log lines in service.log in the journal folder;
# meanwhile `run` in the operator's session meets the machine-wide uploader
# lock; `service stop` gives the server the stop notice; `service uninstall`
# removes the service, and so does the uninstaller. Every Wine process, the
# service included, runs under a PELVAR_PREFIX (set machine-wide in the
# throwaway Wine prefix), so the server's time becomes an offset there and no
# clock is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=$1
windows_build=$2
server=$linux_build/tools/pelvar-server/pelvar-server
setup_exe=$(ls "$windows_build"/wine-installer/pelvar-setup-*.exe)
agency=J0001

# shellcheck source=../../scripts/lib/mariadb.sh
source "$root/scripts/lib/mariadb.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelvar-wine-service.XXXXXX")
wine_prefix=$work/wine
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
  mariadb_stop
  # PELVAR_KEEP=1 keeps the folder with every output for a look.
  if [ "${PELVAR_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
e2e_name=service-end-to-end
# shellcheck source=e2e-lib.sh
source "$root/tests/windows/e2e-lib.sh"
started=$SECONDS

e2e_start_relay_and_server

machine_prefix="Z:${work//\//\\}\\machine"
mkdir -p "$work/machine/etc/pelvar" "$work/machine/var/log/pelvar"
wine_in() { PELVAR_PREFIX=$machine_prefix "$root/scripts/wine-run" --prefix "$wine_prefix" "$@"; }
cli() { wine_in 'C:\Program Files\Pelvar\pelvar-cli.exe' "$@"; }

# The service manager's processes get the prefix from the system's
# environment, read when Wine's services start: hence the restart. Then the
# Wine "machine" stays on: without -p Wine ends its services, ours included,
# as soon as no other program runs.
# The countdown's seconds last 30 ms in the prefix, so that cycles of the
# 60 s interval come about every 1.8 s.
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
wine_in reg add "$environment" /v PELVAR_PREFIX /t REG_SZ /d "$machine_prefix" /f >/dev/null
wine_in reg add "$environment" /v PELVAR_TICK_MILLISECONDS /t REG_SZ /d 30 /f >/dev/null
WINEPREFIX=$wine_prefix wineserver -w
WINEPREFIX=$wine_prefix wineserver -p

service_key='HKLM\System\CurrentControlSet\Services\PelvarUploader'
service_value() { wine_in reg query "$service_key" /v "$1" 2>/dev/null | tr -d '\r' || true; }
wine_in "$setup_exe" /S /SERVICE=1 || fail "the installer ended with $?"
grep -qF 'C:\Program Files\Pelvar\pelvar-cli.exe" service run' <<<"$(service_value ImagePath)" ||
  fail "the installer's service runs: $(service_value ImagePath)"
grep -q '0x2$' <<<"$(service_value Start)" || fail "not started automatically: $(service_value Start)"

# The settings as pelvar-cli.exe saves them.
cli setup --dwbh=$agency --remote-host=127.0.0.1 --remote-port="$server_port" --scan-time=60 \
  --no-auto-start --no-auto-send --db-type=MySQL --db-host=127.0.0.1 \
  --db-port="$MARIADB_PORT" --db-name=DAVIV --db-user="$MARIADB_USER" \
  --db-password="$MARIADB_PASSWORD" >"$work/setup.txt" 2>&1 ||
  fail "setup: $(cat "$work/setup.txt")"

cli service install >"$work/install.txt" 2>&1 || fail "service install: $(cat "$work/install.txt")"
grep -q '^updated the service "Pelvar uploader"' "$work/install.txt" ||
  fail "service install over the installer's: $(cat "$work/install.txt")"

cli service start >"$work/start.txt" 2>&1 || fail "service start: $(cat "$work/start.txt")"
grep -qx 'the service "Pelvar uploader" is running' "$work/start.txt" ||
  fail "service start said: $(cat "$work/start.txt")"

# It uploads on its own: nothing of the agency's is left pending.
uploaded=$SECONDS
wait_until 120 nothing_pending || fail "rows still pending: $(pending)"
echo "service-end-to-end: rows uploaded $((SECONDS - uploaded)) s after the start"
e2e_check_server_rows

# The operator's own uploader meets the service's machine-wide lock, as the
# window's 执行 does.
if cli run >"$work/second.txt" 2>&1; then
  fail "run beside the service uploaded"
else
  code=$?
  if [ "$code" != 2 ] || ! grep -qF '另一个上传程序正在运行，不能同时上传！' "$work/second.txt"; then
    fail "run beside the service ended with $code: $(cat "$work/second.txt")"
  fi
fi

# Stop from the service manager performs Stop with its notice.
cli service stop >"$work/stop.txt" 2>&1 || fail "service stop: $(cat "$work/stop.txt")"
grep -qx 'the service "Pelvar uploader" stopped (exit code 0)' "$work/stop.txt" ||
  fail "service stop said: $(cat "$work/stop.txt")"
grep -q '停止上传' "$work/server.log" || fail "the server got no stop notice"
service_log=$work/machine/var/log/pelvar/service.log
grep -q '系统进入上传数据状态！' "$service_log" || fail "service.log: $(head -5 "$service_log")"

cli service uninstall >"$work/uninstall.txt" 2>&1 ||
  fail "service uninstall: $(cat "$work/uninstall.txt")"
! wine_in reg query "$service_key" >/dev/null 2>&1 || fail "the service is still listed"

# The uninstaller removes a service still installed (it runs from a copy of
# itself, so its end is waited for through the service list).
cli service install >"$work/install.txt" 2>&1 || fail "service install: $(cat "$work/install.txt")"
wine_in 'C:\Program Files\Pelvar\uninstall.exe' /S || fail "the uninstaller ended with $?"
service_gone() { ! wine_in reg query "$service_key" >/dev/null 2>&1; }
wait_until 60 service_gone || fail "the uninstaller left the service"

if [ "$failed" = 0 ]; then
  echo "service-end-to-end: installed, started, uploaded ($server_counts), stopped with its" \
    "notice and removed in $((SECONDS - started)) s"
fi
exit "$failed"
