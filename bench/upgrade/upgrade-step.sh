#!/bin/sh
# The upgrade step on a real install, by hand and as root, on a machine meant
# for it (it installs quorvel-terminal and changes apt's sources; it puts
# them back at the end): a repository of two builds made with
# quorvel-repo-setup and served by nginx on a free loopback port, the older
# build installed, the terminal set up for the repository, then
# /usr/lib/quorvel/quorvel-upgrade to the newer build and back, twice, each
# timed, and a version the repository does not have.
#
#   QUORVEL_PACKAGE_VERSION=2.0.1 ./scripts/package.sh; cp build/packages/*.deb DEBS/
#   QUORVEL_PACKAGE_VERSION=2.0.2 ./scripts/package.sh; cp build/packages/*.deb DEBS/
#   sudo bench/upgrade/upgrade-step.sh DEBS 2.0.1 2.0.2
#
# What it does not time: the agent's request to systemd and the kiosk
# session bringing the new agent up (a machine with systemd and the session
# running), and the console's look at the terminal (every --poll seconds).
set -eu
[ $# = 3 ] || { echo "usage: $0 DEBS OLD NEW" >&2; exit 2; }
debs=$(cd "$1" && pwd) old=$2 new=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
chmod 755 "$work"
root=$work/root
nginx_pid=
cleanup() {
    [ -z "$nginx_pid" ] || kill "$nginx_pid" 2>/dev/null || true
    DEBIAN_FRONTEND=noninteractive apt-get purge -y quorvel-terminal >/dev/null 2>&1 || true
    rm -f /etc/apt/sources.list.d/quorvel.sources /etc/apt/preferences.d/quorvel \
        /etc/apt/keyrings/quorvel.asc /etc/apt/apt.conf.d/50quorvel-repository
    rm -rf /var/lib/quorvel-upgrade "$work"
}
trap cleanup EXIT

repo_setup=$here/packaging/web/quorvel-repo-setup
for v in "$old" "$new"; do
    "$repo_setup" --root "$root" add "$debs"/quorvel-*_"$v"_*.deb >/dev/null
done
"$repo_setup" --root "$root" export-key "$work/quorvel.asc" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$here/packaging/broker/quorvel-broker-setup" --dir "$work/broker" init 127.0.0.1 >/dev/null
"$repo_setup" --root "$root" serve --host 127.0.0.1 --port "$port" --bind 127.0.0.1 \
    --ca-dir "$work/broker" >/dev/null
mkdir -p "$work/tmp"
cat >"$work/nginx.conf" <<CONF
user root;
worker_processes 1;
daemon off;
pid $work/nginx.pid;
events { worker_connections 64; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log $work/access.log;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    include $root/etc/nginx/sites-enabled/*;
}
CONF
nginx -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log" >/dev/null 2>&1 &
nginx_pid=$!
sleep 1

DEBIAN_FRONTEND=noninteractive apt-get install -y "$debs/quorvel-terminal_${old}_amd64.deb" \
    >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
"$here/packaging/quorvel-terminal-setup" --repository "https://127.0.0.1:$port/apt/" \
    --repository-key "$work/quorvel.asc" --repository-ca "$root/etc/quorvel/web/ca.crt" >/dev/null
mkdir -p /var/lib/quorvel-upgrade

step() {
    start=$(date +%s.%N)
    STATE_DIRECTORY=/var/lib/quorvel-upgrade /usr/lib/quorvel/quorvel-upgrade "$1" \
        >"$work/step.log" 2>&1 || true
    end=$(date +%s.%N)
    printf '%-8s %s s  installed %s, %s\n' "$1" "$(echo "$end - $start" | bc)" \
        "$(dpkg-query -W -f='${Version}' quorvel-terminal)" \
        "$(grep -E '^(result|reason)=' /var/lib/quorvel-upgrade/status | tr '\n' ' ')"
}
echo "upgrade step (refresh of the Quorvel source, download over TLS, install):"
step "$new"; step "$old"; step "$new"; step "$old"
step 99.9.9
