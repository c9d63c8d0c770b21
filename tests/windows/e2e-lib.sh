# shellcheck shell=bash
# What the Windows end-to-end scripts share. Source it after setting
# e2e_name (for the failure lines), work (a temporary folder), pids (an
# array of background processes to end), server (pelvar-server's path) and
# agency, with scripts/lib/mariadb.sh sourced.

failed=0
fail() {
  echo "$e2e_name: FAIL: $*" >&2
  failed=1
}

# Polls a command until it succeeds, for at most $1 seconds.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.5
  done
}

# A throwaway MariaDB holding the relay database DAVIV with the sample rows
# and the server's database, and pelvar-server on a free loopback port
# (server_port), its output in $work/server.log.
e2e_start_relay_and_server() {
  mariadb_start
  mariadb_sql -e "CREATE DATABASE DAVIV DEFAULT CHARACTER SET gbk; CREATE DATABASE PELVAR_SERVER"
  mariadb_sql DAVIV <"$root/tests/data/relay_schema.sql"
  mariadb_sql DAVIV <"$root/tests/data/relay_sample.sql"
  PELVAR_SERVER_DB_PASSWORD=$MARIADB_PASSWORD "$server" --port 0 --db-host 127.0.0.1 \
    --db-port "$MARIADB_PORT" --db-user "$MARIADB_USER" --db-name PELVAR_SERVER \
    --create-schema >"$work/server.log" 2>&1 &
  pids+=($!)
  wait_until 30 grep -q 'listening on 127\.0\.0\.1:' "$work/server.log" ||
    { cat "$work/server.log" >&2; exit 1; }
  server_port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/server.log" | head -1 | cut -d: -f2)
  mariadb_sql PELVAR_SERVER <"$root/tests/data/server_sample.sql"
}

# The agency's rows still waiting in the relay.
pending() {
  mariadb_sql -N DAVIV -e "SELECT (SELECT COUNT(*) FROM JCJG_RPTINFO WHERE JCDWBH = '$agency'
    AND SENDFLAG IN (0, 1)) + (SELECT COUNT(*) FROM JCJG_GC_RPT WHERE JCDWBH = '$agency'
    AND SENDFLAG = 0) + (SELECT COUNT(*) FROM JCJG_ALTER WHERE JCDWBH = '$agency'
    AND SENDFLAG = 0) + (SELECT COUNT(*) FROM JCJG_AUTO WHERE JCDWBH = '$agency'
    AND SENDFLAG = 0)"
}
nothing_pending() { [ "$(pending)" = 0 ]; }

# Checks that the server holds the sample rows it should after the upload:
# sets server_counts (projects reports links modifications readings).
e2e_check_server_rows() {
  server_counts=$(mariadb_sql -N PELVAR_SERVER -e "SELECT CONCAT_WS(' ',
    (SELECT COUNT(*) FROM JCJG_JCDW_GC), (SELECT COUNT(*) FROM JCJG_JCDW_RPTINFO),
    (SELECT COUNT(*) FROM JCJG_JCDW_GC_RPT), (SELECT COUNT(*) FROM JCJG_JCDW_ALTER),
    (SELECT COUNT(*) FROM JCJG_JCDW_AUTO))")
  [ "$server_counts" = "5 36 12 8 39" ] ||
    fail "server rows (projects reports links modifications readings): $server_counts"
}
