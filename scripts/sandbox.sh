#!/usr/bin/env bash
# Try the tool without real controllers: starts a handful of simulated controllers of different
# kinds in a private network namespace, and the program in a second one, the two joined by a
# veth pair; the program opens on your display. Nothing of it is visible on this machine's own
# network. When the program closes (or on Ctrl-C), the simulated controllers stop and both
# namespaces go away, with the link between them.
#
# Needs root (network namespaces and the veth pair): run it as  sudo ./scripts/sandbox.sh
# The program itself runs as the user who called sudo.
#
# In the program: "Create a list of controllers" (first tool button) finds the controllers
# below; their password is empty.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "sandbox.sh needs root for its network namespaces: run  sudo $0" >&2
    exit 1
fi
user="${SUDO_USER:-root}"
as_user=()
[ "$user" = root ] || as_user=(runuser -u "$user" --)

scripts/deps.sh

# The simulated controllers: address and controller type, each after the firmware version,
# hardware version and default IP address it reports (options of ctrlsim hold for the
# controllers named after them).
controllers=(
    --firmware 2.4.1.17 --hardware 1 --default-ip 192.168.0.10 10.77.0.10:17  # registration controller (WEB data, fonts)
    --firmware 2.4.2.5 --default-ip 192.168.0.11 10.77.0.11:31   # monitor unit (WEB data, fonts)
    --firmware 1.9.0.3 --default-ip 192.168.0.12 10.77.0.12:16   # access controller (WEB data)
    --firmware 1.9.0.4 --default-ip 192.168.0.16 10.77.0.16:20   # access controller (WEB data)
    --firmware 3.1.0.12 --default-ip 192.168.0.13 10.77.0.13:64  # access controller of the second header group
    --firmware 3.1.0.9 --default-ip 192.168.0.17 10.77.0.17:65   # registration controller of the second group (fonts)
    --firmware 3.2.0.1 --hardware 3 --default-ip 192.168.0.18 10.77.0.18:96  # hardware version 3: update type 47
    --firmware 1.0.3.2 --default-ip 192.168.0.14 10.77.0.14:2    # older access controller
    --firmware 5.0.1.1 --default-ip 192.168.0.15 10.77.0.15:11   # fire alarm panel (long search, second TCP port)
)
program_addr=10.77.0.1/24

build="build-sandbox"
"${as_user[@]}" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
"${as_user[@]}" cmake --build "$build" --parallel "$(nproc)" --target updater ctrlsim
ctrlsim="$(find "$build" -type f -name ctrlsim -perm -u+x | head -n 1)"
if [ -z "$ctrlsim" ]; then
    echo "the simulated controller program (ctrlsim) was not built" >&2
    exit 1
fi

tag="upd$$"
ns_prog="$tag-program"
ns_ctrl="$tag-ctrls"
sim_pid=""

# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
    trap - EXIT INT TERM
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    # Deleting a namespace deletes the veth end in it, and with it the pair.
    ip netns del "$ns_prog" 2>/dev/null || true
    ip netns del "$ns_ctrl" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$ns_prog"
ip netns add "$ns_ctrl"
# Both ends are made inside the namespaces: the link never shows on this machine's own network.
ip -n "$ns_prog" link add "${tag}p" type veth peer name "${tag}c" netns "$ns_ctrl"
ip -n "$ns_prog" link set lo up
ip -n "$ns_prog" addr add "$program_addr" dev "${tag}p"
ip -n "$ns_prog" link set "${tag}p" up
ip -n "$ns_ctrl" link set lo up
for c in "${controllers[@]}"; do
    case "$c" in
        *.*.*.*:*) ip -n "$ns_ctrl" addr add "${c%%:*}/24" dev "${tag}c" ;;
    esac
done
ip -n "$ns_ctrl" link set "${tag}c" up

ip netns exec "$ns_ctrl" "$ctrlsim" "${controllers[@]}" > "$build/ctrlsim.log" 2>&1 &
sim_pid=$!
sleep 1
if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "the simulated controllers did not start:" >&2
    cat "$build/ctrlsim.log" >&2
    exit 1
fi
echo "Simulated controllers (log: $build/ctrlsim.log):"
grep '^controller type' "$build/ctrlsim.log" | sed 's/^/  /' || true

# The display: X11 through its socket file (the abstract socket is not reachable from another
# network namespace, the file is), or Wayland through the runtime folder.
uid="$(id -u "$user")"
runtime="${XDG_RUNTIME_DIR:-/run/user/$uid}"
display_env=(
    "XAUTHORITY=${XAUTHORITY:-$(getent passwd "$user" | cut -d: -f6)/.Xauthority}"
    "XDG_RUNTIME_DIR=$runtime"
)
[ -n "${DISPLAY:-}" ] && display_env+=("DISPLAY=$DISPLAY")
[ -n "${WAYLAND_DISPLAY:-}" ] && display_env+=("WAYLAND_DISPLAY=$WAYLAND_DISPLAY")
[ -n "${QT_QPA_PLATFORM:-}" ] && display_env+=("QT_QPA_PLATFORM=$QT_QPA_PLATFORM")

set +e
ip netns exec "$ns_prog" "${as_user[@]}" env "${display_env[@]}" "$build/updater" "$@"
rc=$?
set -e
exit "$rc"
