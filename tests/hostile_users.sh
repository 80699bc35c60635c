#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Other users and leftovers, as root runs the suite: a second user (a bare
# uid of the test's own, in no file) attacks what it can reach; a killed
# start's leftovers, full and read-only file systems under the settings, and
# too few descriptors. Each case checks that the box still starts and plays,
# or says why it cannot, and that what was stored stays whole. Runs in a
# private mount namespace (support/private_shm.sh), whose mounts vanish with it.
set -u
vantrel="$1"
[ "$(id -u)" = 0 ] || { echo "needs root (to act as a second user and to mount)"; exit 77; }
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session hostile
chmod 755 "$work" "$HOME"
other=64123
other_ids=(--reuid=$other --regid=$other --clear-groups)
as_other() { setpriv "${other_ids[@]}" "$@"; }
example_rig "$vantrel"
table=$(cat "$XDG_CONFIG_HOME/vantrel-devices.ini")
fresh_settings() {
    rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"; chmod 755 "$XDG_CONFIG_HOME"
    settings "$input" "$output"
    printf '%s\n' "$table" >"$XDG_CONFIG_HOME/vantrel-devices.ini"
}
notes_pass() { : >"$work/dump"; wait_for 'grep -q ": 91 30" "$work/dump"'; }
started() { wait_for 'jack_lsp 2>/dev/null | grep -q "^Vantrel:midi_in"'; }
box() { launch "$vantrel" --headless 2>"$work/stderr"; }

begin "another user holds a lock on the settings directory and the home"
fresh_settings
# One process each, holding the lock for as long as it lives.
# (Exec'd all the way down, so that the job's pid is the holder itself, which
# the session's end kills, not a shell that would leave it behind.)
hold() { launch setpriv "${other_ids[@]}" bash -c 'exec 9<"$1" && flock -x 9 && exec sleep 600' _ "$1" >/dev/null 2>&1; }
hold "$XDG_CONFIG_HOME"
hold "$HOME"
sleep 0.2
box
started || fail "it did not start"
notes_pass || fail "no notes passed"
end $pid
kill "${pids[@]: -2}" 2>/dev/null
ok

begin "another user cannot open any lock the box uses"
fresh_settings
box
started || fail "it did not start"
for lock in "$XDG_CONFIG_HOME/.vantrel-settings.lock" "$XDG_CONFIG_HOME/.vantrel.lock" "$XDG_RUNTIME_DIR/vantrel.lock" "$HOME/.local/state/vantrel/vantrel.lock"; do
    [ -f "$lock" ] || { fail "no lock file $lock"; continue; }
    [ "$(stat -c %a "$lock")" = 600 ] || fail "$lock is mode $(stat -c %a "$lock")"
    as_other flock -n "$lock" true 2>/dev/null && fail "another user locked $lock"
done
end $pid
ok

begin "no runtime directory, and another user's things at the old shared lock place"
for kind in directory file fifo link; do
    fresh_settings
    shared="$work/shared-$kind"; mkdir -p "$shared"; chmod 1777 "$shared"
    case $kind in
    directory) as_other mkdir "$shared/vantrel-0" ;;
    file) as_other touch "$shared/vantrel-0" ;;
    fifo) as_other mkfifo "$shared/vantrel-0" ;;
    link) as_other ln -s /nonexistent "$shared/vantrel-0" ;;
    esac
    launch env -u XDG_RUNTIME_DIR TMPDIR="$shared" "$vantrel" --headless 2>"$work/stderr"
    started || fail "$kind: it did not start"
    notes_pass || fail "$kind: no notes passed"
    end $pid
done
ok

begin "a user whose home is / (a system account's): the lock's folder is said as it is"
mkdir "$work/user-config"; chown $other:$other "$work/user-config"
launch setpriv "${other_ids[@]}" env HOME=/ XDG_CONFIG_HOME="$work/user-config" "$vantrel" --headless 2>"$work/stderr"
wait_for '[ -s "$work/stderr" ]'
grep -q "/.local/state/vantrel cannot be made (Permission denied)" "$work/stderr" || fail "the lock's folder in / is not said as it is"
grep -q "//" "$work/stderr" && fail "a path with a double slash is said"
[ -e /.local ] && fail "a folder was made in /"
kill $pid 2>/dev/null; wait $pid 2>/dev/null
rm -rf "$work/user-config"
ok

begin "a killed desktop start leaves nothing that blocks the next"
start_xvfb
kill -STOP $xvfb # it accepts connections and never answers
fresh_settings
DISPLAY=$display "$vantrel" 2>"$work/stderr" & pid=$!
sleep 1
children=$(pgrep -P $pid)
kill -9 $pid; wait $pid 2>/dev/null
sleep 0.5
# (A zombie waiting for its new parent to reap it holds nothing.)
for child in $children; do ps -o stat= -p "$child" | grep -qv Z && fail "its child $child lives on"; done
box
started || fail "a later start did not join the graph"
notes_pass || fail "a later start passes no notes"
end $pid
# The same display: how long it holds up the start, and a SIGTERM.
start=$(date +%s%N)
launch env DISPLAY=$display "$vantrel" 2>"$work/stderr"
started || fail "it never went headless"
went=$(( ($(date +%s%N) - start) / 1000000 ))
end $pid
launch env DISPLAY=$display "$vantrel" 2>"$work/stderr"
sleep 0.3
start=$(date +%s%N)
end $pid
echo "    a display that never answers: headless after $went ms; a SIGTERM while it is tried ends the box in $(( ($(date +%s%N) - start) / 1000000 )) ms"
kill -CONT $xvfb
end_xservers
ok

# kind | how the file system is made unwritable | what the box must say
while IFS='|' read -r kind spoil says; do
    kind=$(echo $kind) spoil=$(echo $spoil) says=$(echo $says)
    begin "a $kind file system under the settings"
    fresh_settings
    place="$work/$kind"; mkdir -p "$place"
    mount -t tmpfs -o size=64k tmpfs "$place"
    cp "$XDG_CONFIG_HOME"/* "$place/"
    sed -i '/synth:input/d' "$place/vantrel-devices.ini" # so the box has a port to write down
    before=$(cat "$place/vantrel-devices.ini")
    eval "$spoil"
    launch env XDG_CONFIG_HOME="$place" "$vantrel" --headless 2>"$work/stderr"
    started || fail "it did not start"
    wait_for 'grep -q "$says" "$work/stderr"' || fail "it did not say '$says'"
    [ "$(grep -c "vantrel-devices.ini" "$work/stderr")" = 1 ] || fail "it did not say it exactly once: $(grep vantrel-devices "$work/stderr")"
    notes_pass || fail "no notes passed"
    end $pid
    [ "$(cat "$place/vantrel-devices.ini")" = "$before" ] || fail "the device table changed"
    umount "$place"
    ok
done <<'TABLE'
full      | head -c 1M /dev/zero >"$place/filler" 2>/dev/null | No space left on device
read-only | mount -o remount,ro "$place"                      | Read-only file system
TABLE

# Links that another user could have planted: in the settings folder a link
# is followed only where it is the user's own (or root's) and no other user
# can write the folder. root lists its devices (the table is written), a
# second user starts its box (vantrel.ini is written); a third user plants.
planter=64124
as_planter() { setpriv --reuid=$planter --regid=$planter --clear-groups "$@"; }
# who (root|user) | link's maker (self|root|planter) | folder (private|open|planter's) | followed?
while IFS='|' read -r who maker folder followed; do
    who=$(echo $who) maker=$(echo $maker) folder=$(echo $folder) followed=$(echo $followed)
    begin "a settings link: $who's, made by $maker, in a folder that is $folder"
    place="$work/links/$who-$maker-$folder"; mkdir -p "$place/config" "$place/home" "$place/run"
    owner=0; [ "$who" = user ] && owner=$other
    chown "$owner:$owner" "$place" "$place/home" "$place/run"; chmod 700 "$place/run"; chmod 755 "$place" "$place/home"
    case $folder in
    private) chown "$owner:$owner" "$place/config"; chmod 700 "$place/config" ;;
    open) chown "$owner:$owner" "$place/config"; chmod 777 "$place/config" ;;
    planter*) chown "$planter:$planter" "$place/config"; chmod 755 "$place/config" ;;
    esac
    # The file the link leads to, outside the folder, the user's own.
    target="$place/target.ini"; printf '; keep\n' >"$target"; chown "$owner:$owner" "$target"; chmod 644 "$target"
    name=vantrel-devices.ini; [ "$who" = user ] && name=vantrel.ini
    case $maker in
    self) if [ "$who" = user ]; then as_other ln -s "$target" "$place/config/$name"; else ln -s "$target" "$place/config/$name"; fi ;;
    root) ln -s "$target" "$place/config/$name" ;;
    planter) as_planter ln -s "$target" "$place/config/$name" ;;
    esac
    [ -L "$place/config/$name" ] || fail "no link was made"
    if [ "$who" = root ]; then
        XDG_CONFIG_HOME="$place/config" "$vantrel" --list-devices >/dev/null 2>"$work/stderr"
    else
        printf '[MIDI Setup]\nOutputDevice=1\n' >>"$target"
        launch setpriv "${other_ids[@]}" env HOME="$place/home" XDG_CONFIG_HOME="$place/config" XDG_RUNTIME_DIR="$place/run" \
            "$vantrel" --headless 2>"$work/stderr"
        wait_for 'grep -q "waiting for one\|joined the" "$work/stderr"'
        sleep 0.3
        kill -TERM $pid; wait $pid
    fi
    if [ "$followed" = yes ]; then
        [ "$(head -1 "$target")" = "; keep" ] && [ "$(wc -l <"$target")" -gt 1 ] || fail "the link's file was not written: $(cat "$target")"
        grep -q "not followed\|another user" "$work/stderr" && fail "it refused a link it may follow"
    else
        case $who in
        root) [ "$(cat "$target")" = "; keep" ] || fail "the file outside was written: $(cat "$target")" ;;
        user) [ "$(grep -c . "$target")" = 3 ] || fail "the file outside was written: $(cat "$target")" ;;
        esac
        grep -q "$name is a link" "$work/stderr" || fail "it did not say why it does not follow the link"
        [ "$(grep -c "$name is a link" "$work/stderr")" = 1 ] || fail "it said so more than once"
    fi
    if [ "$folder" = open ]; then
        [ "$(grep -c "can be written by other users" "$work/stderr")" = 1 ] || fail "it did not say once that the folder is open"
    fi
    ok " (followed: $followed)"
done <<'TABLE'
root | self    | private   | yes
root | planter | open      | no
root | planter | planter's | no
root | self    | open      | no
user | self    | private   | yes
user | planter | open      | no
user | root    | private   | yes
user | self    | open      | no
TABLE

# A chain of links: the user's own link leads to a name in a shared folder
# (1777), which another user has made a link to a file of the user's. Every
# link of the chain is judged: nothing is written through it.
for who in root user; do
    begin "a chained link, the box run by $who, through a shared folder"
    place="$work/chain/$who"; mkdir -p "$place/config" "$place/home" "$place/run" "$place/shared"
    owner=0; [ "$who" = user ] && owner=$other
    chmod 1777 "$place/shared"; chmod 755 "$place"
    chown "$owner:$owner" "$place/config" "$place/home" "$place/run"; chmod 700 "$place/config" "$place/run"
    victim="$place/home/.bashrc"; printf '# the victim\n' >"$victim"; chown "$owner:$owner" "$victim"; chmod 644 "$victim"
    name=vantrel-devices.ini; [ "$who" = user ] && name=vantrel.ini
    if [ "$who" = user ]; then as_other ln -s "$place/shared/$name" "$place/config/$name"; else ln -s "$place/shared/$name" "$place/config/$name"; fi
    as_planter ln -s "$victim" "$place/shared/$name"
    if [ "$who" = root ]; then
        XDG_CONFIG_HOME="$place/config" "$vantrel" --list-devices >/dev/null 2>"$work/stderr"
    else
        launch setpriv "${other_ids[@]}" env HOME="$place/home" XDG_CONFIG_HOME="$place/config" XDG_RUNTIME_DIR="$place/run" \
            "$vantrel" --headless 2>"$work/stderr"
        wait_for 'grep -q "waiting for one\|joined the" "$work/stderr"'
        sleep 0.3
        kill -TERM $pid; wait $pid
    fi
    [ "$(cat "$victim")" = "# the victim" ] || fail "the victim's file was written: $(cat "$victim")"
    grep -q "leads through .*link made by another user" "$work/stderr" || fail "it did not say why it does not follow the chain"
    ok
done

begin "few descriptors (ulimit -n 8 to 32)"
fresh_settings
for n in 8 12 14 16 20 24 32; do
    ( ulimit -n $n; exec "$vantrel" --headless ) 2>"$work/stderr"; code=$?
    [ "$code" = 1 ] || fail "with $n descriptors it exits $code"
    grep -q "ulimit -n" "$work/stderr" || fail "with $n descriptors it does not say why"
done
launch bash -c 'ulimit -S -n 16; exec "$0" --headless' "$vantrel" 2>"$work/stderr"
started || fail "with a low soft limit and a high hard one it did not start"
end $pid
ports_gone || fail "ports were left"
ok

begin "low limits: little memory (ulimit -v) or few processes (ulimit -u)"
fresh_settings
# limit | who | expected: whatever the box cannot have is said in one line;
# it ends with exit code 1, or runs on and ends at SIGTERM with 0; never an
# abort, and never "refused" where nothing refused it.
# (A build with AddressSanitizer reserves terabytes of address space for its
# shadow before main(): a limit on it is a limit on the sanitizer, not on the
# box, which the suite's first stage tries. Its leak check at exit needs a
# process of its own, which a limit on processes denies: there it is off.)
sanitized=no
ldd "$vantrel" | grep -q libasan && sanitized=yes
while IFS='|' read -r limit who; do
    limit=$(echo $limit) who=$(echo $who)
    [ "$sanitized" = yes ] && [ "${limit#-v}" != "$limit" ] && continue
    runner=()
    if [ "$who" = user ]; then
        mine="$work/low-user"; mkdir -p "$mine/config" "$mine/run"; chown -R $other:$other "$mine"; chmod 700 "$mine/run"
        runner=(setpriv "${other_ids[@]}" env HOME="$mine" XDG_CONFIG_HOME="$mine/config" XDG_RUNTIME_DIR="$mine/run")
    fi
    [ "$sanitized" = yes ] && [ "${limit#-u}" != "$limit" ] && runner+=(env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
    : >"$work/stderr"
    launch "${runner[@]}" bash -c "ulimit $limit; exec \"\$0\" --headless" "$vantrel" 2>"$work/stderr"
    sleep 1.5
    if kill -0 $pid 2>/dev/null; then
        kill -TERM $pid
    fi
    wait $pid; code=$?
    [ "$code" = 0 ] || [ "$code" = 1 ] || fail "ulimit $limit as $who: exit code $code"
    grep -q "terminate called\|Aborted" "$work/stderr" && fail "ulimit $limit as $who: it aborted"
    grep -q "refused" "$work/stderr" && fail "ulimit $limit as $who: it says the server refused it"
    [ "$code" = 1 ] && ! grep -q "ulimit" "$work/stderr" && fail "ulimit $limit as $who: it ended without saying why: $(head -c 300 "$work/stderr")"
done <<'TABLE'
-v 10000   | root
-v 25000   | root
-v 40000   | root
-v 100000  | root
-u 6       | user
TABLE
ok

finish "all hostile cases passed"
