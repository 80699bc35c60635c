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
