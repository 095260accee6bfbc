# Sourced by the benchmark scripts: a throw-away nginx on loopback.
#
#   nginx_start WORK_DIR 'types { text/html html; }'
#
# serves WORK_DIR/www on a free port of 127.0.0.1 with a configuration of
# its own in WORK_DIR, waits until it answers, and sets:
#   nginx_base   http://127.0.0.1:PORT
#   nginx_pid    the server's process (nginx_stop ends it; call it on exit)

nginx_pid=
nginx_base=

nginx_start() {
  local work=$1 types=$2 port
  mkdir -p "$work/www" "$work/tmp"
  chmod 755 "$work"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  $types
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
  nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
  nginx_pid=$!
  nginx_base=http://127.0.0.1:$port
  local _
  for _ in $(seq 100); do
    curl -s -o /dev/null "$nginx_base/" && return 0
    sleep 0.05
  done
  echo "nginx did not start" >&2
  cat "$work/error.log" >&2
  return 1
}

nginx_stop() {
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  fi
}
