#!/bin/sh
# The shipped broker set-up against a real mosquitto on a free port:
# quorvel-broker-setup makes the CA, the broker's certificate and the
# accounts; the shipped configuration takes TLS with accounts only, and the
# shipped ACL keeps each terminal to its own topics.
set -eu
setup=$1
conf=$2
work=$(mktemp -d)
# mosquitto started as root reads its files as the user mosquitto.
chmod 755 "$work"
broker_pid=
cleanup() {
    [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/broker.log" ] && cat "$work/broker.log" >&2
    exit 1
}

dir=$work/etc
"$setup" --dir "$dir" init 127.0.0.1 >/dev/null
"$setup" --dir "$dir" terminal hall >"$work/hall.ini"
"$setup" --dir "$dir" terminal lobby >/dev/null
"$setup" --dir "$dir" console desk >/dev/null
grep -q '^Url=mqtts://127.0.0.1:8883$' "$work/hall.ini" || fail "no Url line"
# Set up elsewhere than mosquitto's own folder: the configuration comes
# beside the rest, pointing there.
grep -q "^acl_file $dir/acl\$" "$dir/mosquitto.conf" || fail "no configuration in $dir"
grep -q '^Id=hall$' "$work/hall.ini" || fail "no Id line"
for f in "$dir/accounts/hall.password" "$dir/passwords" "$dir/ca.key" "$dir/broker.key"; do
    [ "$(stat -c %a "$f")" = 600 ] || fail "$f may be read by others"
done
pw_hall=$(cat "$dir/accounts/hall.password")
pw_lobby=$(cat "$dir/accounts/lobby.password")
pw_desk=$(cat "$dir/accounts/desk.password")
grep -q "$pw_hall" "$work/hall.ini" && fail "a password was printed"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sed -e "s|/etc/mosquitto/quorvel|$dir|g" -e "s|^listener 8883|listener $port 127.0.0.1|" \
    "$conf" >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/broker.log" 2>&1 &
broker_pid=$!
for _ in $(seq 50); do
    grep -q "listen socket on port $port" "$work/broker.log" 2>/dev/null && break
    sleep 0.1
done

tls="-h 127.0.0.1 -p $port --cafile $dir/ca.crt"
# $1 account, $2 password, $3 topic: prints the first message within 3 s.
sub() { mosquitto_sub $tls -u "$1" -P "$2" -t "$3" -C 1 -W 3 2>&1 || true; }
pub() { mosquitto_pub $tls -u "$1" -P "$2" -t "$3" -m "$4" -q 1 2>&1; }

# A console asks terminal hall; hall reads its own requests.
sub hall "$pw_hall" 'quorvel/hall/req/#' >"$work/own" &
reader=$!
sleep 1
pub desk "$pw_desk" quorvel/hall/req/1 HLO
wait $reader
grep -q HLO "$work/own" || fail "a terminal cannot read its own requests: $(cat "$work/own")"

# lobby may not read hall's requests nor write hall's status.
sub lobby "$pw_lobby" 'quorvel/hall/req/#' >"$work/other" &
reader=$!
sleep 1
pub desk "$pw_desk" quorvel/hall/req/2 HLO
wait $reader
grep -q HLO "$work/other" && fail "a terminal read another terminal's requests"
sub desk "$pw_desk" quorvel/hall/status >"$work/status" &
reader=$!
sleep 1
pub lobby "$pw_lobby" quorvel/hall/status WKG || true
wait $reader
grep -q WKG "$work/status" && fail "a terminal wrote another terminal's status"

# Refused outright: a wrong password, no account, a CA the client does not
# trust, and plain text on the TLS port.
out=$(pub hall wrong quorvel/hall/status STB || true)
echo "$out" | grep -qi 'not authorised\|bad user name or password' || fail "wrong password: $out"
out=$(mosquitto_pub -h 127.0.0.1 -p "$port" --cafile "$dir/ca.crt" -t quorvel/x/status -m x 2>&1 || true)
echo "$out" | grep -qi 'not authorised\|bad user name or password' || fail "anonymous: $out"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=other -keyout "$work/o.key" -out "$work/o.crt" 2>/dev/null
out=$(mosquitto_pub -h 127.0.0.1 -p "$port" --cafile "$work/o.crt" -u hall -P "$pw_hall" -t quorvel/hall/status -m x 2>&1 || true)
echo "$out" | grep -qi 'certificate verify failed\|protocol error\|Error' || fail "untrusted CA accepted: $out"
out=$(mosquitto_pub -h 127.0.0.1 -p "$port" -u hall -P "$pw_hall" -t quorvel/hall/status -m x 2>&1 || true)
[ -n "$out" ] || fail "plain text accepted on the TLS port"
# This host as the terminals' time server, into a root of the test's own:
# chrony's allow lines, nothing a bad list could slip in.
ntp_root=$work/root
mkdir "$ntp_root"
"$setup" --ntp-server "192.168.1.0/24, 10.0.0.5" --root "$ntp_root" >/dev/null
chrony_conf=$ntp_root/etc/chrony/conf.d/quorvel-server.conf
[ "$(grep -v '^#' "$chrony_conf")" = "allow 192.168.1.0/24
allow 10.0.0.5
local stratum 10" ] || fail "chrony server lines: $(cat "$chrony_conf")"
for bad in "" "all" "10.0.0.5
deny all" "10.0.0.5;x"; do
    "$setup" --ntp-server "$bad" --root "$ntp_root" >/dev/null 2>&1 && fail "--ntp-server took \"$bad\""
done
grep -q 'deny' "$chrony_conf" && fail "a refused list was written"
echo PASS
