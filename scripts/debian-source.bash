# Fetches Debian's source packages through a private apt configuration that reads Debian's
# deb-src indexes into the deps folder and leaves the machine's apt state alone. Sourced by the
# scripts that build libraries from those sources; they set $deps (the deps folder) and
# $script_name (the name their messages start with) first.

apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources"
rm -f "$apt_dir/sources/"*
for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    grep -q '^URIs:.*debian' "$list" || continue
    sed 's/^Types:.*$/Types: deb-src/' "$list" > "$apt_dir/sources/$(basename "$list")"
done
if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb\s' /etc/apt/sources.list | sed 's/^deb\s/deb-src /' > "$apt_dir/sources/legacy.list" || true
fi
apt_opts=(-q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=root")

apt_ready=0
ensure_apt_indexes() {
    if [ $apt_ready -eq 0 ]; then
        apt-get "${apt_opts[@]}" update >/dev/null
        apt_ready=1
    fi
}

# Unpacks Debian's source package $1 into $deps/src/$1 (once). The mirror can lag behind its
# index for the newest upload, so older versions the index lists are tried in turn.
fetch_source() {
    local package=$1 target=$deps/src/$1
    if [ -f "$target/.unpacked" ]; then
        return
    fi
    ensure_apt_indexes
    local versions version download=$deps/src/download-$package
    versions=$(apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V)
    [ -n "$versions" ] || { echo "$script_name: no source package $package" >&2; exit 1; }
    for version in $versions; do
        rm -rf "$download" && mkdir -p "$download"
        if (cd "$download" && apt-get "${apt_opts[@]}" source --download-only "$package=$version" >/dev/null 2>&1); then
            rm -rf "$target"
            dpkg-source --no-check -x "$download"/*.dsc "$target" >/dev/null
            rm -rf "$download"
            echo "$version" > "$target/.unpacked"
            echo "$script_name: $package $version"
            return
        fi
        echo "$script_name: $package $version could not be fetched, trying an older one"
    done
    echo "$script_name: no version of $package could be fetched" >&2
    exit 1
}
