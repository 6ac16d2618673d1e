# The folder for what is built once and kept across clones (the Windows libraries, the Linux
# sound module's libraries): the user's own cache, so a build needs no right to write outside
# the home folder and two users on one machine never share or fight over it. Sourced by the
# scripts that build into it.
#
#   POKOPON_CACHE=DIR     keep it in DIR instead (CI gives its runs one persistent folder)
#
# An earlier version kept this under /var/cache/pokopon; that folder is no longer read.

pokopon_cache() {
    local dir="${POKOPON_CACHE:-${XDG_CACHE_HOME:-${HOME:?HOME is not set}/.cache}/pokopon}"
    mkdir -p "$dir" || {
        echo "pokopon: cannot make the build cache $dir; set POKOPON_CACHE to a folder you may write" >&2
        return 1
    }
    printf '%s\n' "$dir"
}
