# Fetches Debian 12 source packages through a private apt folder with its own deb-src list (the
# machine's apt sources stay as they are), checks every file against the SHA-256 its .dsc
# gives, and unpacks each with Debian's patches applied. Sourced by the scripts that build
# libraries from Debian's sources; the caller defines log().
#
#   fetch_debian_sources WORK SOURCES MAY_BE_MISSING
#     WORK            an empty folder of the caller's; each package ends up in WORK/<name>
#     SOURCES         the name of an array of name=version
#     MAY_BE_MISSING  the name of an array of globs: files the archive no longer serves
#                     although their .dsc lists them, and only these

fetch_debian_sources() {
    local work=$1
    local -n wanted=$2 missing_ok=$3
    mkdir -p "$work"/{apt/lists/partial,apt/parts,apt/archives/partial,src}
    cat >"$work/apt/parts/debian-src.list" <<'LIST'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
    local apt_private=(
        -o Dir::Etc::sourcelist=- -o "Dir::Etc::sourceparts=$work/apt/parts"
        -o "Dir::State::lists=$work/apt/lists" -o "Dir::Cache=$work/apt"
        -o "Dir::Cache::archives=$work/apt/archives" -o "APT::Sandbox::User=$(id -un)"
    )
    log "fetching ${wanted[*]}"
    apt-get -qq "${apt_private[@]}" update
    local fetch_failed=0
    (cd "$work/src" && apt-get -qq "${apt_private[@]}" source --download-only "${wanted[@]}") \
        || fetch_failed=1

    # Every file each .dsc names must be here with its SHA-256, except the ones allowed above.
    local spec name version dsc sum file allowed pattern actual
    for spec in "${wanted[@]}"; do
        name="${spec%%=*}" version="${spec#*=}"
        dsc="$work/src/${name}_${version#*:}.dsc"
        [[ -f $dsc ]] || { log "$dsc did not arrive"; return 1; }
        while read -r sum _ file; do
            [[ -n $file ]] || continue
            if [[ ! -f $work/src/$file ]]; then
                allowed=0
                for pattern in "${missing_ok[@]}"; do
                    # shellcheck disable=SC2053 # the patterns are globs on purpose
                    [[ $file == $pattern ]] && allowed=1
                done
                if ((allowed)); then
                    log "note: the archive does not serve $file; going on without it"
                    continue
                fi
                log "$file is missing"
                return 1
            fi
            actual="$(sha256sum "$work/src/$file" | cut -d' ' -f1)"
            [[ $actual == "$sum" ]] || { log "$file: SHA-256 $actual, the .dsc says $sum"; return 1; }
        done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
    done
    ((fetch_failed)) && log "apt-get source stopped only at the files noted above; all others verified"

    # With no Debian tarball, the verified upstream tarball as it is.
    for spec in "${wanted[@]}"; do
        name="${spec%%=*}" version="${spec#*=}"
        dsc="$work/src/${name}_${version}.dsc"
        if ls "$work/src/${name}_${version}".debian.tar.* >/dev/null 2>&1; then
            dpkg-source --no-check -x "$dsc" "$work/$name" >/dev/null
        else
            mkdir -p "$work/$name"
            tar -xf "$work/src/${name}_${version%-*}".orig.tar.* -C "$work/$name" --strip-components=1
        fi
    done
}
