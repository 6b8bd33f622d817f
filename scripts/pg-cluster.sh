#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, in a temporary folder, on a
# free loopback port below the range the kernel hands out to connections (so
# that no passing socket takes it between a pause and a resume), another one
# tried when it is taken at start. Safe beside a cluster that is already running.
#   source scripts/pg-cluster.sh start   -> exports ZYV_PG_HOST, ZYV_PG_PORT, ZYV_PG_USER,
#                                           ZYV_PG_PASSWORD, ZYV_PG_DATABASE
#   zyv_pg_pause / zyv_pg_resume          -> stops it keeping its data / starts it again
#   zyv_pg_stop                           -> stops it and removes the folder
ZYV_PG_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

zyv_pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && { echo "$d"; return; }; done
  return 1
}

zyv_pg_as() {  # run a command as the cluster's owner (initdb refuses root)
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

zyv_pg_free_port() {  # free now, below the kernel's own range of passing ports
  /usr/bin/python3 "$ZYV_PG_SCRIPTS/free-port.py"
}

zyv_pg_launch() {  # starts the server of $ZYV_PG_DIR on $ZYV_PG_PORT
  zyv_pg_as "$1/pg_ctl" -D "$ZYV_PG_DIR/data" -l "$ZYV_PG_DIR/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $ZYV_PG_PORT -k $ZYV_PG_DIR -c fsync=off -c max_connections=200" start >/dev/null \
    || { cat "$ZYV_PG_DIR/server.log" >&2; return 1; }
}

zyv_pg_start() {
  local bin; bin=$(zyv_pg_bin) || { echo "pg-cluster: PostgreSQL is not installed" >&2; return 1; }
  ZYV_PG_DIR=$(mktemp -d /tmp/zyv-pg.XXXXXX)
  chmod 755 "$ZYV_PG_DIR"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$ZYV_PG_DIR"
  ZYV_PG_HOST=127.0.0.1
  ZYV_PG_USER=talvora
  ZYV_PG_PASSWORD=talvora-test
  ZYV_PG_DATABASE=talvora_test
  local pw="$ZYV_PG_DIR/pw"
  echo "$ZYV_PG_PASSWORD" > "$pw"; [ "$(id -u)" -eq 0 ] && chown postgres "$pw"
  zyv_pg_as "$bin/initdb" -D "$ZYV_PG_DIR/data" -U "$ZYV_PG_USER" --pwfile="$pw" -A scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$ZYV_PG_DIR/initdb.log" 2>&1 \
    || { cat "$ZYV_PG_DIR/initdb.log" >&2; return 1; }
  # The port is probed just before the server binds it; one that another
  # program took meanwhile makes the server end at once, and another is tried.
  local attempt
  for attempt in 1 2 3 4 5; do
    ZYV_PG_PORT=$(zyv_pg_free_port) || return 1
    rm -f "$ZYV_PG_DIR/server.log"
    zyv_pg_launch "$bin" 2>"$ZYV_PG_DIR/launch.err" && break
    if [ "$attempt" -lt 5 ] && grep -q "Address already in use" "$ZYV_PG_DIR/server.log"; then
      echo "pg-cluster: port $ZYV_PG_PORT was taken, trying another" >&2
      continue
    fi
    cat "$ZYV_PG_DIR/launch.err" >&2
    return 1
  done
  PGPASSWORD=$ZYV_PG_PASSWORD "$bin/psql" -h 127.0.0.1 -p "$ZYV_PG_PORT" -U "$ZYV_PG_USER" -d postgres -qc "CREATE DATABASE $ZYV_PG_DATABASE" >/dev/null
  export ZYV_PG_DIR ZYV_PG_HOST ZYV_PG_PORT ZYV_PG_USER ZYV_PG_PASSWORD ZYV_PG_DATABASE
  echo "pg-cluster: PostgreSQL on 127.0.0.1:$ZYV_PG_PORT"
}

# Stops the server and keeps its data (a server that goes away under running
# clients); zyv_pg_resume starts it again on the same port.
zyv_pg_pause() {
  local bin; bin=$(zyv_pg_bin)
  zyv_pg_as "$bin/pg_ctl" -D "$ZYV_PG_DIR/data" -m fast -w -t 60 stop >/dev/null
}

zyv_pg_resume() {
  local bin; bin=$(zyv_pg_bin)
  zyv_pg_launch "$bin"
}

zyv_pg_stop() {
  [ -n "${ZYV_PG_DIR:-}" ] && [ -d "$ZYV_PG_DIR/data" ] || return 0
  local bin; bin=$(zyv_pg_bin)
  zyv_pg_as "$bin/pg_ctl" -D "$ZYV_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$ZYV_PG_DIR"
  unset ZYV_PG_DIR
}

if [ "${1:-}" = start ]; then zyv_pg_start; fi
