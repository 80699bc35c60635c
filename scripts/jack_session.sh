# Sourced by the scripts that run Vantrel on a JACK server of their own.

# Sourced: jack_device_number DIRECTION PORT prints the position of PORT among
# the MIDI ports of the given direction ("output" for input devices, "input"
# for output devices) in the order JACK lists them, leaving out Vantrel's own:
# the device number the program gives it. Empty when there is no such port.
jack_device_number() {
    jack_lsp -p -t 2>/dev/null | awk -v want="$1" -v port="$2" '
        function done_port() {
            if (name != "" && midi && dir == want && name !~ /^Vantrel:/) {
                if (name == port) { print n + 0; found = 1; exit }
                n++
            }
        }
        /^[^ \t]/ { done_port(); name = $0; midi = 0; dir = "" ; next }
        /properties:/ { dir = ($0 ~ /output/) ? "output" : "input"; next }
        /raw midi/ { midi = 1 }
        END { if (!found) done_port() }'
}

# jack_session NAME: a work directory ($work), a private server name and
# settings and runtime directories of the session's own, no display, and an
# empty list of processes to end ($pids).
jack_session() {
    work=$(mktemp -d)
    export JACK_DEFAULT_SERVER="vantrel-$1-$$" JACK_NO_START_SERVER=1
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
    pids=()
}

# wait_for CONDITION: evaluates it every 50 ms for up to 10 s.
wait_for() {
    for _ in $(seq 200); do
        eval "$1" && return 0
        sleep 0.05
    done
    return 1
}
