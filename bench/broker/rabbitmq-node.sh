#!/bin/sh
# A RabbitMQ node of its own for broker_bench --url: the MQTT plugin with TLS
# on a free loopback port, set up from what quorvel-broker-setup --rabbitmq
# prints, with the accounts "hall" (a terminal) and "desk" (a console).
#
#   bench/broker/rabbitmq-node.sh start DIR   prints: URL ETC PID
#   bench/broker/rabbitmq-node.sh stop DIR
#
# DIR is a folder of its own (made if missing); the node's files, its Erlang
# cookie and its port mapper stay there, so nothing of the machine's own
# rabbitmq-server is touched.
set -eu
bin=/usr/lib/rabbitmq/bin
here=$(cd "$(dirname "$0")" && pwd)
setup="$here/../../packaging/broker/quorvel-broker-setup"
[ $# = 2 ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
mkdir -p "$2"
dir=$(cd "$2" && pwd)

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

export HOME="$dir/home"
mkdir -p "$HOME"
[ -f "$dir/epmd" ] || free_port > "$dir/epmd"
export ERL_EPMD_PORT="$(cat "$dir/epmd")"
node=bench@localhost
ctl() { "$bin/rabbitmqctl" -n "$node" "$@"; }

if [ "$1" = stop ]; then
    ctl stop >/dev/null 2>&1 || true
    epmd -port "$ERL_EPMD_PORT" -kill >/dev/null 2>&1 || true
    exit 0
fi

port=$(free_port)
etc="$dir/etc"
"$setup" --dir "$etc" --port "$port" --rabbitmq init 127.0.0.1 > "$dir/init.out"
{
    grep -E '^(mqtt|ssl_options)\.' "$dir/init.out" | grep -v '^mqtt.listeners.ssl.default'
    echo "mqtt.listeners.ssl.1 = 127.0.0.1:$port"
    echo "listeners.tcp.1 = 127.0.0.1:$(free_port)"
    echo "loopback_users = none"
} > "$dir/rabbitmq.conf"
echo '[rabbitmq_mqtt].' > "$dir/enabled_plugins"

RABBITMQ_NODENAME=$node RABBITMQ_DIST_PORT=$(free_port) \
RABBITMQ_MNESIA_BASE="$dir/mnesia" RABBITMQ_LOG_BASE="$dir/log" RABBITMQ_LOGS="$dir/node.log" \
RABBITMQ_CONFIG_FILE="$dir/rabbitmq.conf" RABBITMQ_ENABLED_PLUGINS_FILE="$dir/enabled_plugins" \
RABBITMQ_PID_FILE="$dir/pid" \
    nohup "$bin/rabbitmq-server" > "$dir/out.log" 2>&1 &
# The node answers only once it has registered its name.
tries=0
until ctl await_startup --timeout 180 >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 90 ] || { echo "the node did not start: $dir/out.log" >&2; exit 1; }
    sleep 2
done

for account in "terminal hall" "console desk"; do
    # shellcheck disable=SC2086
    "$setup" --dir "$etc" --rabbitmq $account |
        grep '^rabbitmqctl ' | sed "s|^rabbitmqctl |$bin/rabbitmqctl -n $node |" | sh >/dev/null
done
echo "mqtts://127.0.0.1:$port $etc $(cat "$dir/pid")"
