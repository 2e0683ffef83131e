# Quorvel's one HTTPS site in nginx, shared by quorvel-repo-setup (/apt/)
# and quorvel-store-setup (/store/); sourced by both. Each adds its own
# location file under $web_dir/locations/, and the site includes them all,
# so whichever runs first makes the site and the second only adds its part.
#
# The certificate is signed by the broker's certificate authority
# (quorvel-broker-setup init) when there is one, which the terminals trust
# already (/etc/quorvel/broker-ca.crt); else by an authority of the site's
# own, made here the same way.
#
# Callers set: root (a folder standing for "/", empty on a real system),
# program (their name, for messages), and may set site_hosts, site_port,
# site_bind, ca_dir before calling site_setup.

site_die() { echo "$program: $*" >&2; exit 1; }

site_paths() {
    web_dir=$root/etc/quorvel/web
    site_file=$root/etc/nginx/sites-available/quorvel
    site_link=$root/etc/nginx/sites-enabled/quorvel
    [ -n "${ca_dir:-}" ] || ca_dir=$root/etc/mosquitto/quorvel
}

site_valid_port() {
    case "$1" in
    ''|*[!0-9]*) return 1 ;;
    esac
    [ ${#1} -le 5 ] && [ "$1" -ge 1 ] && [ "$1" -le 65535 ]
}

# subjectAltName for HOST[,HOST...]: names as DNS, addresses as IP.
site_san() {
    san=
    old_ifs=$IFS
    IFS=,
    for one in $1; do
        case "$one" in
        \[*\]) one=${one#[}; one=${one%]} ;;
        esac
        case "$one" in
        ''|*[!A-Za-z0-9.:-]*) IFS=$old_ifs; site_die "\"$one\" is no host name or IPv4 or IPv6 address" ;;
        *:*) san="${san:+$san,}IP:$one" ;;
        *[!0-9.]*) san="${san:+$san,}DNS:$one" ;;
        *) san="${san:+$san,}IP:$one" ;;
        esac
    done
    IFS=$old_ifs
    [ -n "$san" ] || site_die "the site needs its host name or address (--host HOST)"
    printf '%s' "$san"
}

# The authority that signs the site's certificate: the broker's, else one
# of the site's own (made once).
site_ca() {
    if [ -f "$ca_dir/ca.key" ] && [ -f "$ca_dir/ca.crt" ]; then
        ca_key=$ca_dir/ca.key
        ca_crt=$ca_dir/ca.crt
        return
    fi
    ca_key=$web_dir/ca.key
    ca_crt=$web_dir/ca.crt
    if [ ! -f "$ca_key" ]; then
        openssl req -x509 -newkey rsa:3072 -nodes -days 3650 -subj "/CN=Quorvel web CA" \
            -keyout "$ca_key" -out "$ca_crt" 2>/dev/null || site_die "openssl could not make a certificate authority"
        chmod 600 "$ca_key"
        chmod 644 "$ca_crt"
        echo "A certificate authority of the site's own is in $web_dir (no broker's was found in $ca_dir)."
    fi
}

# Makes or keeps the site. The first call needs the hosts; later calls keep
# the hosts and port they find unless told others.
site_setup() {
    site_paths
    old_umask=$(umask)
    umask 077
    mkdir -p "$web_dir/locations"
    chmod 755 "$web_dir" "$web_dir/locations"
    [ -n "${site_hosts:-}" ] || site_hosts=$(cat "$web_dir/host" 2>/dev/null || true)
    [ -n "$site_hosts" ] || site_die "the site is not set up yet: give its host name or address (--host HOST)"
    if [ -z "${site_port:-}" ]; then
        site_port=$(cat "$web_dir/port" 2>/dev/null || echo 8443)
    fi
    site_valid_port "$site_port" || site_die "not a port: $site_port (a number from 1 to 65535)"
    [ -n "${site_bind:-}" ] || site_bind=$(cat "$web_dir/bind" 2>/dev/null || true)
    case "$site_bind" in
    *[!0-9A-Fa-f:.]*) site_die "--bind: \"$site_bind\" is no address" ;;
    esac
    san=$(site_san "$site_hosts") || exit 1
    # A certificate for other hosts than asked is made again.
    if [ ! -f "$web_dir/server.crt" ] || [ "$(cat "$web_dir/san" 2>/dev/null)" != "$san" ]; then
        site_ca
        first=$(printf '%s' "$site_hosts" | cut -d, -f1 | tr -d '[]')
        openssl req -newkey rsa:3072 -nodes -subj "/CN=$first" \
            -keyout "$web_dir/server.key.new" -out "$web_dir/server.csr" 2>/dev/null ||
            site_die "openssl could not make the site's key"
        printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$san" >"$web_dir/server.ext"
        openssl x509 -req -in "$web_dir/server.csr" -CA "$ca_crt" -CAkey "$ca_key" \
            -CAcreateserial -CAserial "$web_dir/ca.srl" -days 825 -extfile "$web_dir/server.ext" \
            -out "$web_dir/server.crt.new" 2>/dev/null || site_die "openssl could not sign the site's certificate with $ca_key"
        rm -f "$web_dir/server.csr" "$web_dir/server.ext"
        chmod 600 "$web_dir/server.key.new"
        chmod 644 "$web_dir/server.crt.new"
        mv "$web_dir/server.key.new" "$web_dir/server.key"
        mv "$web_dir/server.crt.new" "$web_dir/server.crt"
        if [ "$ca_crt" != "$web_dir/ca.crt" ]; then
            cp "$ca_crt" "$web_dir/ca.crt.new" && chmod 644 "$web_dir/ca.crt.new" && mv "$web_dir/ca.crt.new" "$web_dir/ca.crt"
        fi
        printf '%s' "$san" >"$web_dir/san"
    fi
    printf '%s\n' "$site_hosts" >"$web_dir/host"
    printf '%s\n' "$site_port" >"$web_dir/port"
    printf '%s\n' "$site_bind" >"$web_dir/bind"
    chmod 644 "$web_dir/host" "$web_dir/port" "$web_dir/bind" "$web_dir/san"
    umask 022
    if [ -n "$site_bind" ]; then
        case "$site_bind" in
        *:*) listen="    listen [$site_bind]:$site_port ssl;" ;;
        *) listen="    listen $site_bind:$site_port ssl;" ;;
        esac
    else
        listen="    listen $site_port ssl;
    listen [::]:$site_port ssl;"
    fi
    mkdir -p "$(dirname "$site_file")" "$(dirname "$site_link")"
    cat >"$site_file.new" <<SITE
# Quorvel's HTTPS site, written by quorvel-repo-setup and quorvel-store-setup:
# the apt repository under /apt/, the content store under /store/. Run
# either again to change it; edits here are overwritten.
server {
$listen
    server_name _;
    ssl_certificate $web_dir/server.crt;
    ssl_certificate_key $web_dir/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    server_tokens off;
    autoindex off;
    location / {
        return 404;
    }
    include $web_dir/locations/*.conf;
}
SITE
    chmod 644 "$site_file.new"
    mv "$site_file.new" "$site_file"
    [ -e "$site_link" ] || ln -s "$site_file" "$site_link"
    umask "$old_umask"
}

# Writes the location file NAME.conf from standard input.
site_location() {
    cat >"$web_dir/locations/$1.conf.new" || site_die "cannot write $web_dir/locations/$1.conf"
    chmod 644 "$web_dir/locations/$1.conf.new"
    mv "$web_dir/locations/$1.conf.new" "$web_dir/locations/$1.conf"
}

# On a real system: nginx checks the configuration and, when it runs,
# reads it again.
site_reload() {
    [ -z "$root" ] || return 0
    if ! command -v nginx >/dev/null 2>&1; then
        echo "nginx is not installed (apt-get install nginx-light); the site is written for when it is."
        return 0
    fi
    nginx -t -q || site_die "nginx refuses the configuration; see above"
    if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ] &&
        systemctl is-active --quiet nginx; then
        systemctl reload nginx || site_die "nginx could not read the configuration again"
    fi
    echo "nginx serves https://$(printf '%s' "$site_hosts" | cut -d, -f1):$site_port/ (certificate signed by $web_dir/ca.crt)."
}
