#!/bin/sh
# The fleet's HTTPS site against a real nginx on a free port, all in a
# temporary folder: quorvel-repo-setup publishes signed packages,
# quorvel-store-setup adds the content store to the same site, and apt (in a
# throwaway root, simulating only) trusts the repository as
# quorvel-terminal-setup sets it up: signed right is accepted, signed by
# another key refused, and the repository can replace no other package.
set -eu
scripts=$1 # packaging/
work=$(mktemp -d)
chmod 755 "$work"
nginx_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
    for home in "$work/root/var/lib/quorvel/apt/gnupg" "$work/other-gnupg"; do
        [ -d "$home" ] && gpgconf --homedir "$home" --kill gpg-agent 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/nginx-error.log" ] && cat "$work/nginx-error.log" >&2
    exit 1
}

repo_setup=$scripts/web/quorvel-repo-setup
store_setup=$scripts/web/quorvel-store-setup
root=$work/root
me=$(id -un)

# Small packages of the right names, and one that is none of Quorvel's.
mkdeb() {
    d=$work/pkg/$1-$2
    mkdir -p "$d/DEBIAN"
    printf 'Package: %s\nVersion: %s\nArchitecture: amd64\nMaintainer: Test <t@example.org>\nDescription: test\n' \
        "$1" "$2" >"$d/DEBIAN/control"
    dpkg-deb -b -Zgzip "$d" "$work/${1}_${2}_amd64.deb" >/dev/null
}
mkdeb quorvel-terminal 2.0.1
mkdeb quorvel-terminal 2.0.2
mkdeb quorvel-console 2.0.2
mkdeb coreutils 99.0

# --- The repository -------------------------------------------------------
"$repo_setup" --root "$root" add "$work/quorvel-terminal_2.0.1_amd64.deb" >/dev/null
"$repo_setup" --root "$root" add "$work/quorvel-terminal_2.0.2_amd64.deb" \
    "$work/quorvel-console_2.0.2_amd64.deb" >/dev/null
# Every version stays, so that a fleet can go back.
[ "$("$repo_setup" --root "$root" list | tr '\n' ';')" = \
  "quorvel-console 2.0.2 amd64;quorvel-terminal 2.0.1 amd64;quorvel-terminal 2.0.2 amd64;" ] ||
    fail "list: $("$repo_setup" --root "$root" list)"
# Refused, and nothing published: another package, the same version with
# other contents, no package at all.
out=$("$repo_setup" --root "$root" add "$work/coreutils_99.0_amd64.deb" 2>&1) && fail "coreutils published"
echo "$out" | grep -q "none of Quorvel's packages" || fail "coreutils: $out"
cp "$work/quorvel-terminal_2.0.1_amd64.deb" "$work/changed.deb"
printf 'x' >>"$work/changed.deb"
mkdir -p "$work/pkg/quorvel-terminal-2.0.2/usr/share"
echo other >"$work/pkg/quorvel-terminal-2.0.2/usr/share/other"
dpkg-deb -b -Zgzip "$work/pkg/quorvel-terminal-2.0.2" "$work/rebuilt.deb" >/dev/null
out=$("$repo_setup" --root "$root" add "$work/rebuilt.deb" 2>&1) && fail "a rebuilt 2.0.2 replaced the published one"
echo "$out" | grep -q "published already with other contents" || fail "rebuilt: $out"
printf 'no package' >"$work/text.deb"
"$repo_setup" --root "$root" add "$work/text.deb" >/dev/null 2>&1 && fail "a text file published"
grep -q coreutils "$root/var/lib/quorvel/apt/public/dists/quorvel/main/binary-amd64/Packages" &&
    fail "coreutils is in the index"

gnupg=$root/var/lib/quorvel/apt/gnupg
[ "$(stat -c %a "$gnupg")" = 700 ] || fail "the key's folder may be read by others"
for key in "$gnupg"/private-keys-v1.d/*; do
    [ "$(stat -c %a "$key")" = 600 ] || fail "$key may be read by others"
done
"$repo_setup" --root "$root" export-key "$work/quorvel.asc" >/dev/null
grep -q 'BEGIN PGP PUBLIC KEY BLOCK' "$work/quorvel.asc" || fail "export-key wrote no public key"
grep -q 'PRIVATE' "$work/quorvel.asc" && fail "export-key wrote the private key"

# --- One site for both, with the broker's certificate authority -----------
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$scripts/broker/quorvel-broker-setup" --dir "$work/broker" init 127.0.0.1 >/dev/null
"$repo_setup" --root "$root" serve --host 127.0.0.1 --port "$port" --bind 127.0.0.1 \
    --ca-dir "$work/broker" >/dev/null
"$store_setup" --root "$root" --host 127.0.0.1 --put desk --web-user "$me" \
    --account-file "$work/desk.account" >/dev/null
web=$root/etc/quorvel/web
cmp -s "$web/ca.crt" "$work/broker/ca.crt" || fail "the site's CA is not the broker's"
[ "$(stat -c %a "$work/desk.account")" = 600 ] || fail "the console's account file may be read by others"
[ "$(stat -c %a "$web/store.htpasswd")" = 600 ] || fail "the password list may be read by others"
[ "$(stat -c %a "$web/server.key")" = 600 ] || fail "the site's key may be read by others"
password=$(cut -d: -f2- "$work/desk.account")
grep -rq -- "$password" "$root/etc" && fail "the store's password stands in clear in a configuration"

mkdir -p "$work/tmp"
user_line=
[ "$(id -u)" -ne 0 ] || user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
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
nginx -t -q -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log" || fail "nginx refuses the site"
nginx -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log" &
nginx_pid=$!
base=https://127.0.0.1:$port
for _ in $(seq 100); do
    curl -s -o /dev/null --cacert "$web/ca.crt" "$base/" && break
    sleep 0.1
done

# status METHOD PATH [curl options...]: the HTTP status of the answer.
status() {
    method=$1 path=$2
    shift 2
    curl -s -o "$work/body" -w '%{http_code}' --cacert "$web/ca.crt" -X "$method" "$@" "$base$path"
}

# --- The store: read by anyone, written by the console's account only -----
echo clip >"$work/clip"
digest=$(sha256sum "$work/clip" | cut -d' ' -f1)
printf 'user = "%s"\n' "$(cat "$work/desk.account")" >"$work/curl-account"
chmod 600 "$work/curl-account"
printf 'user = "desk:wrong"\n' >"$work/curl-wrong"
for case in \
    "PUT /store/sha256/$digest 401 --data-binary @$work/clip" \
    "PUT /store/sha256/$digest 401 --data-binary @$work/clip -K $work/curl-wrong" \
    "GET /store/sha256/$digest 404" \
    "PUT /store/sha256/$digest 201 --data-binary @$work/clip -K $work/curl-account" \
    "GET /store/sha256/$digest 200" \
    "DELETE /store/sha256/$digest 401" \
    "DELETE /store/sha256/$digest 405 -K $work/curl-account" \
    "PUT /store/clip 403 --data-binary @$work/clip -K $work/curl-account" \
    "PUT /store/sha256/ABC 403 --data-binary @$work/clip -K $work/curl-account" \
    "PUT /apt/dists/quorvel/InRelease 403 --data-binary @$work/clip -K $work/curl-account" \
    "GET /store/sha256/ 403" \
    "GET /store/sha256/.partial 404" \
    "GET /apt/quorvel.asc 200" \
    "GET /apt/dists/quorvel/InRelease 200" \
    "GET /apt/../var/lib/quorvel/apt/gnupg/pubring.kbx 404" \
    "GET /apt/gnupg/pubring.kbx 404" \
    "GET /gnupg/pubring.kbx 404"; do
    # shellcheck disable=SC2086
    set -- $case
    method=$1 path=$2 expected=$3
    shift 3
    got=$(status "$method" "$path" "$@")
    [ "$got" = "$expected" ] || fail "$method $path: HTTP $got, not $expected"
done
cmp -s "$work/clip" "$root/var/lib/quorvel/store/sha256/$digest" || fail "the PUT stored other bytes"
status GET "/store/sha256/$digest" >/dev/null
cmp -s "$work/clip" "$work/body" || fail "the store served other bytes"
# Not trusted without the CA.
curl -s -o /dev/null "$base/apt/quorvel.asc" && fail "the site's certificate is trusted without its CA"

# --- apt on a terminal, in a throwaway root -------------------------------
# terminal SETUP-ARGS...: a fresh apt root set up by quorvel-terminal-setup.
terminal() {
    t=$work/terminal
    rm -rf "$t"
    mkdir -p "$t/var/lib/apt/lists/partial" "$t/var/cache/apt/archives/partial" "$t/var/lib/dpkg" \
        "$t/etc/apt/apt.conf.d" "$t/etc/apt/trusted.gpg.d" "$t/etc/apt/sources.list.d"
    # A package of the system that the repository also offers, newer.
    cat >"$t/var/lib/dpkg/status" <<STATUS
Package: coreutils
Status: install ok installed
Priority: required
Version: 9.1-1
Architecture: amd64
Maintainer: Test <t@example.org>
Description: test

STATUS
    cat >"$t/apt.conf" <<APTCONF
Dir "$t/";
Dir::State::status "$t/var/lib/dpkg/status";
Dir::Etc::sourcelist "$t/etc/apt/sources.list";
APT::Architecture "amd64";
APT::Architectures { "amd64"; };
APT::Sandbox::User "root";
Debug::NoLocking "true";
APTCONF
    "$scripts/quorvel-terminal-setup" --root "$t" --repository "$base/apt/" "$@" >/dev/null
}
apt_run() { APT_CONFIG=$work/terminal/apt.conf "$@"; }

# A mistake or a stolen key in the repository: another package of the
# system, newer, in the pool and so in the signed index.
mkdir -p "$root/var/lib/quorvel/apt/public/pool/main/c/coreutils"
cp "$work/coreutils_99.0_amd64.deb" "$root/var/lib/quorvel/apt/public/pool/main/c/coreutils/"
"$repo_setup" --root "$root" add "$work/quorvel-terminal_2.0.2_amd64.deb" >/dev/null

terminal --repository-key "$work/quorvel.asc" --repository-ca "$web/ca.crt"
grep -q "^Signed-By: $work/terminal/etc/apt/keyrings/quorvel.asc\$" \
    "$work/terminal/etc/apt/sources.list.d/quorvel.sources" || fail "no Signed-By"
# Refreshed as the terminal's upgrade step does: the Quorvel source alone.
apt_run apt-get update --error-on=any \
    -o "Dir::Etc::sourcelist=$work/terminal/etc/apt/sources.list.d/quorvel.sources" \
    -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0 >"$work/apt.log" 2>&1 ||
    fail "apt refused the signed repository: $(cat "$work/apt.log")"
grep -q "^Get:.*127.0.0.1:$port/apt quorvel InRelease" "$work/apt.log" || fail "apt did not read the repository: $(cat "$work/apt.log")"
# The version asked for resolves, downgrades included.
for version in 2.0.1 2.0.2; do
    apt_run apt-get -s install "quorvel-terminal=$version" >"$work/apt.log" 2>&1 ||
        fail "quorvel-terminal=$version: $(cat "$work/apt.log")"
    grep -q "^Inst quorvel-terminal ($version " "$work/apt.log" || fail "quorvel-terminal=$version: $(cat "$work/apt.log")"
done
apt_run apt-get -s install quorvel-terminal=2.0.9 >"$work/apt.log" 2>&1 && fail "a missing version resolved"
# The pin: coreutils 99.0 is there, and never a candidate.
apt_run apt-cache policy coreutils >"$work/policy" 2>&1
grep -q '99.0' "$work/policy" || fail "the test's coreutils is not in the index: $(cat "$work/policy")"
grep -q 'Candidate: 9.1-1' "$work/policy" || fail "the repository may replace coreutils: $(cat "$work/policy")"
apt_run apt-get -s dist-upgrade >"$work/apt.log" 2>&1
grep -q '^Inst coreutils' "$work/apt.log" && fail "an upgrade replaces coreutils from the repository"
apt_run apt-get -s install coreutils >"$work/apt.log" 2>&1
grep -q '^Inst coreutils' "$work/apt.log" && fail "installing coreutils takes the repository's"

# Signed by another key: apt refuses it and keeps nothing from it.
mkdir -p "$work/other-gnupg"
chmod 700 "$work/other-gnupg"
gpg --homedir "$work/other-gnupg" --batch --quiet --pinentry-mode loopback --passphrase '' \
    --quick-gen-key "Someone else" rsa2048 sign never 2>/dev/null
gpg --homedir "$work/other-gnupg" --batch --armor --export >"$work/other.asc"
terminal --repository-key "$work/other.asc" --repository-ca "$web/ca.crt"
apt_run apt-get update --error-on=any >"$work/apt.log" 2>&1 && fail "apt took a repository signed by another key"
grep -q 'NO_PUBKEY\|not signed' "$work/apt.log" || fail "wrong key: $(cat "$work/apt.log")"
apt_run apt-get -s install quorvel-terminal=2.0.2 >/dev/null 2>&1 && fail "a package of a refused repository resolved"

# Without the site's CA apt does not connect at all.
terminal --repository-key "$work/quorvel.asc"
apt_run apt-get update --error-on=any >"$work/apt.log" 2>&1 && fail "apt trusted the site without its CA"

# Bad arguments leave the terminal's files as they were.
for bad in "--repository http://127.0.0.1/apt/ --repository-key $work/quorvel.asc" \
           "--repository $base/apt/ --repository-key $work/clip" \
           "--repository $base/apt/;rm --repository-key $work/quorvel.asc" \
           "--repository $base/apt/"; do
    # shellcheck disable=SC2086
    "$scripts/quorvel-terminal-setup" --root "$work/bad" $bad >/dev/null 2>&1 && fail "accepted: $bad"
    [ ! -e "$work/bad/etc/apt/sources.list.d/quorvel.sources" ] || fail "wrote a source for: $bad"
done
echo PASS
