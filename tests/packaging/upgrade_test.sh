#!/bin/sh
# quorvel-upgrade, the terminal's upgrade step, with apt-get, apt-cache,
# dpkg, dpkg-query and pkill replaced by stand-ins on the PATH that record
# what they are asked and answer as each case says: nothing is installed on
# this machine. Each case checks the outcome file and what was run.
set -eu
upgrade=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

bin=$work/bin
mkdir -p "$bin"
# The stand-ins keep the installed versions in $STANDIN/installed
# ("package version" lines) and log each call in $STANDIN/calls. A case
# sets what fails through environment variables.
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
printf "%s\n" "dpkg-query $*" >>"$STANDIN/calls"
package=$(eval echo "\${$#}")
line=$(grep "^$package " "$STANDIN/installed") || exit 1
echo "install ok installed ${line#* }"
EOF
cat >"$bin/dpkg" <<'EOF'
#!/bin/sh
printf "%s\n" "dpkg $*" >>"$STANDIN/calls"
if [ -n "${FAIL_CONFIGURE:-}" ]; then
    echo "dpkg: error processing package quorvel-terminal (--configure):" >&2
    exit 1
fi
if [ -f "$STANDIN/half" ]; then
    # A power cut left this version unpacked; configuring finishes it.
    cat "$STANDIN/half" >"$STANDIN/installed"
    rm -f "$STANDIN/half"
fi
EOF
cat >"$bin/apt-get" <<'EOF'
#!/bin/sh
printf "%s\n" "apt-get $* DEBIAN_FRONTEND=$DEBIAN_FRONTEND" >>"$STANDIN/calls"
case " $* " in
*" update "*)
    if [ -n "${FAIL_UPDATE:-}" ]; then
        echo "W: GPG error: https://repo.example/apt quorvel InRelease: NO_PUBKEY 0123456789ABCDEF"
        echo "E: The repository 'https://repo.example/apt quorvel InRelease' is not signed."
        exit 100
    fi
    ;;
*" install "*)
    if [ -n "${FAIL_INSTALL:-}" ]; then
        echo "E: Sub-process /usr/bin/dpkg returned an error code (1)" >&2
        exit 100
    fi
    for word in "$@"; do
        case "$word" in
        *=*=*|-*) ;;
        quorvel-*=*)
            package=${word%%=*}
            version=${word#*=}
            [ -n "${INSTALL_NOTHING:-}" ] && continue
            grep -v "^$package " "$STANDIN/installed" >"$STANDIN/new" || true
            echo "$package $version" >>"$STANDIN/new"
            mv "$STANDIN/new" "$STANDIN/installed"
            ;;
        esac
    done
    ;;
esac
EOF
cat >"$bin/apt-cache" <<'EOF'
#!/bin/sh
printf "%s\n" "apt-cache $*" >>"$STANDIN/calls"
for word in "$@"; do
    case "$word" in
    quorvel-terminal=*) version=${word#*=} ;;
    esac
done
grep -qx "$version" "$STANDIN/available" || { echo "E: No packages found" >&2; exit 100; }
printf 'Package: quorvel-terminal\nVersion: %s\nInstalled-Size: %s\nSize: %s\n\n' \
    "$version" "${INSTALLED_SIZE:-120000}" "${SIZE:-40000000}"
EOF
cat >"$bin/pkill" <<'EOF'
#!/bin/sh
printf "%s\n" "pkill $*" >>"$STANDIN/calls"
EOF
chmod +x "$bin"/*

# run CASE VERSION [VAR=VALUE...]: runs the upgrade in a fresh state; the
# installed versions start as "quorvel-terminal 2.0.1".
run() {
    name=$1 version=$2
    shift 2
    s=$work/$name
    mkdir -p "$s/state"
    echo "quorvel-terminal 2.0.1" >"$s/installed"
    printf '2.0.1\n2.0.2\n2.0.3\n' >"$s/available"
    : >"$s/calls"
    echo "Types: deb" >"$s/quorvel.sources"
    env PATH="$bin:$PATH" STANDIN="$s" STATE_DIRECTORY="$s/state" \
        QUORVEL_UPGRADE_SOURCES="$s/quorvel.sources" QUORVEL_AGENT=/opt/quorvel/Terminal/tarrow \
        "$@" sh "$upgrade" "$version" >"$s/out" 2>&1 && s_rc=0 || s_rc=$?
}
# key NAME: a value of the last run's outcome file.
key() { sed -n "s/^$1=//p" "$s/state/status"; }
# called STEP: whether the last run ran that step.
called() {
    case "$1" in
    update) pattern='^apt-get .* update' ;;
    install) pattern='^apt-get .* install' ;;
    *) pattern="^$1 " ;;
    esac
    grep -Eq -- "$pattern" "$s/calls"
}

# --- Success: the order of the steps, the source, the options, the outcome.
run ok 2.0.3
[ "$s_rc" = 0 ] || fail "ok: exit $s_rc: $(cat "$s/out")"
[ "$(key result)" = ok ] && [ "$(key version)" = 2.0.3 ] && [ "$(key previous)" = 2.0.1 ] ||
    fail "ok: $(cat "$s/state/status")"
[ -z "$(key reason)" ] || fail "ok with a reason"
key started | grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' || fail "started: $(key started)"
key finished | grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' || fail "finished: $(key finished)"
[ "$(stat -c %a "$s/state/status")" = 644 ] || fail "the outcome's mode is $(stat -c %a "$s/state/status")"
[ -z "$(find "$s/state" -name '.status.*')" ] || fail "a temporary outcome file is left"
order=$(sed 's/ .*//' "$s/calls" | grep -v dpkg-query | tr '\n' ' ')
[ "$order" = "dpkg apt-get apt-cache apt-get pkill " ] || fail "the steps ran as: $order"
grep -q '^dpkg .*--configure -a' "$s/calls" || fail "no dpkg --configure -a"
update=$(grep '^apt-get .*update' "$s/calls")
for word in "-o Dir::Etc::sourcelist=$s/quorvel.sources" "-o Dir::Etc::sourceparts=-" \
            "-o APT::Get::List-Cleanup=0" "--error-on=any"; do
    echo "$update" | grep -qF -- "$word" || fail "the update lacks $word: $update"
done
install=$(grep '^apt-get .*install' "$s/calls")
for word in " -y " "--allow-downgrades" "--no-remove" "Dpkg::Options::=--force-confold" \
            " quorvel-terminal=2.0.3 " "DEBIAN_FRONTEND=noninteractive"; do
    echo "$install " | grep -qF -- "$word" || fail "the install lacks $word: $install"
done
echo "$install" | grep -q 'quorvel-console' && fail "the console's package asked for where it is not installed"
echo "$install" | grep -q 'allow-unauthenticated' && fail "the install takes unsigned packages"
grep -q '^pkill -TERM -f ^/opt/quorvel/Terminal/tarrow( |\$)$' "$s/calls" || fail "the agent is not ended: $(grep pkill "$s/calls")"

# A downgrade is the same road; a PC with the console gets both packages.
s=$work/down
mkdir -p "$s/state"
printf '2.0.2\n2.0.3\n' >"$s/available"
echo "Types: deb" >"$s/quorvel.sources"
printf 'quorvel-terminal 2.0.3\nquorvel-console 2.0.3\n' >"$s/installed"
: >"$s/calls"
env PATH="$bin:$PATH" STANDIN="$s" STATE_DIRECTORY="$s/state" QUORVEL_UPGRADE_SOURCES="$s/quorvel.sources" \
    sh "$upgrade" 2.0.2 >"$s/out" 2>&1 || fail "down: $(cat "$s/out")"
[ "$(key result)" = ok ] && [ "$(key previous)" = 2.0.3 ] || fail "down: $(cat "$s/state/status")"
grep '^apt-get .*install' "$s/calls" | grep -q ' quorvel-terminal=2.0.2 quorvel-console=2.0.2 ' ||
    fail "down: $(grep install "$s/calls")"

# A power cut left 2.0.2 unpacked: dpkg finishes it first, and "previous"
# is what runs after that.
s=$work/cut
mkdir -p "$s/state"
echo "quorvel-terminal 2.0.1" >"$s/installed"
echo "quorvel-terminal 2.0.2" >"$s/half"
printf '2.0.3\n' >"$s/available"
echo "Types: deb" >"$s/quorvel.sources"
: >"$s/calls"
env PATH="$bin:$PATH" STANDIN="$s" STATE_DIRECTORY="$s/state" QUORVEL_UPGRADE_SOURCES="$s/quorvel.sources" \
    sh "$upgrade" 2.0.3 >"$s/out" 2>&1 || fail "cut: $(cat "$s/out")"
[ "$(key result)" = ok ] && [ "$(key previous)" = 2.0.2 ] || fail "cut: $(cat "$s/state/status")"

# --- Failures: the outcome says why, the version stays, the agent runs on.
# case | version | environment | reason (grep -E) | what must not have run
while IFS='|' read -r name version environment reason not_run; do
    [ -n "$name" ] || continue
    # shellcheck disable=SC2086
    run "$name" "$version" $environment
    [ "$s_rc" != 0 ] || fail "$name: exit 0"
    [ "$(key result)" = failed ] || fail "$name: $(cat "$s/state/status")"
    key reason | grep -Eq -- "$reason" || fail "$name: reason \"$(key reason)\", not /$reason/"
    [ "$(wc -l <"$s/state/status")" -le 6 ] || fail "$name: the reason takes several lines"
    [ "$(key previous)" = 2.0.1 ] || fail "$name: previous $(key previous)"
    grep -q '^quorvel-terminal 2.0.1$' "$s/installed" || fail "$name: the version changed"
    called pkill && fail "$name: the agent was ended"
    for step in $not_run; do
        called "$step" && fail "$name: $step ran"
    done
done <<CASES
unsigned|2.0.3|FAIL_UPDATE=1|is not signed|apt-cache install
missing|2.0.9||2\.0\.9 is not in the repository|install
disk|2.0.3|SIZE=1000000000000000|not enough free space in /var/cache/apt/archives|install
installed disk|2.0.3|INSTALLED_SIZE=1000000000000|not enough free space in /opt|install
dpkg broken|2.0.3|FAIL_CONFIGURE=1|^dpkg --configure -a: dpkg: error processing|update
install fails|2.0.3|FAIL_INSTALL=1|Sub-process /usr/bin/dpkg returned an error code|pkill
not installed|2.0.3|INSTALL_NOTHING=1|at 2\.0\.1 after the install, not 2\.0\.3|pkill
not a version|2.0;reboot||is no Debian version|dpkg apt-get
not a version 2|-o|| is no Debian version|dpkg apt-get
CASES

# No Quorvel source on the terminal.
run nosource 2.0.3 QUORVEL_UPGRADE_SOURCES=$work/none.sources
[ "$(key result)" = failed ] && key reason | grep -q 'not set up' || fail "nosource: $(cat "$s/state/status")"
called apt-get && fail "nosource: apt-get ran"

# A second upgrade while one runs leaves the first one's outcome alone.
s=$work/ok
before=$(cat "$s/state/status")
(flock 9; env PATH="$bin:$PATH" STANDIN="$s" STATE_DIRECTORY="$s/state" \
    QUORVEL_UPGRADE_SOURCES="$s/quorvel.sources" sh "$upgrade" 2.0.2 >"$s/second" 2>&1 && exit 1 || exit 0) \
    9>"$s/state/.lock" || fail "a second upgrade ran beside the first"
[ "$(cat "$s/state/status")" = "$before" ] || fail "a second upgrade wrote the outcome"
echo PASS
