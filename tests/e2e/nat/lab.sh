#!/usr/bin/env bash
# The NAT lab: a relay on a public-like network, home routers doing NAT with nftables, players
# behind them, all in network namespaces of its own. For each case it runs the relay and two
# headless copies that play a whole (shortened) match with cards, then tells from the copies' logs
# and the routers' byte counters which path carried the match.
#
#   tests/e2e/nat/lab.sh [BUILD_DIR] [CASE...]
#
# Needs root (ip netns, nft). Exits 77 ("skipped") where namespaces cannot be made. Every address
# lives inside the lab's namespaces; nothing is routed out of them. Prints one table row a case:
# the path seen, the time from the join to the lobby, and whether the match finished.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../../.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(relayed same-router punched low-ttl symmetric cut)

game="$build_dir/pasture-duel"
relay="$build_dir/corvane-relay"
skip() { echo "nat-lab: skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
command -v ip >/dev/null || skip "no ip command (iproute2)"
command -v nft >/dev/null || skip "no nft command (nftables)"
[ -x "$game" ] && [ -x "$relay" ] || { echo "nat-lab: build $game and $relay first"; exit 1; }

tag="pdl$$"
work="$(mktemp -d)"
namespaces=(inet relay ra rb a b c)

ns() { echo "${tag}-$1"; }
in_ns() { local n="$1"; shift; ip netns exec "$(ns "$n")" "$@"; }

# The lab's programs are exactly the processes inside its namespaces.
lab_pids() { for n in "${namespaces[@]}"; do ip netns pids "$(ns "$n")" 2>/dev/null; done; }
teardown() {
    local left
    left="$(lab_pids)"
    [ -n "$left" ] && kill $left 2>/dev/null
    for _ in $(seq 1 50); do
        [ -z "$(lab_pids)" ] && break
        sleep 0.1
    done
    left="$(lab_pids)"
    [ -n "$left" ] && kill -9 $left 2>/dev/null
    wait 2>/dev/null
    for n in "${namespaces[@]}"; do ip netns del "$(ns "$n")" 2>/dev/null; done
}
trap 'teardown; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

probe="${tag}-probe"
ip netns add "$probe" 2>/dev/null || skip "ip netns add failed (no namespaces here)"
if ! ip netns exec "$probe" nft add table inet probe 2>/dev/null; then
    ip netns del "$probe"
    skip "nftables does not work in a namespace"
fi
ip netns del "$probe"

# A link between two namespaces: link NS1 IF1 ADDR1/24 NS2 IF2 ADDR2/24
link() {
    ip -n "$(ns "$1")" link add "$2" type veth peer name "$5" netns "$(ns "$4")"
    ip -n "$(ns "$1")" addr add "$3" dev "$2"
    ip -n "$(ns "$4")" addr add "$6" dev "$5"
    ip -n "$(ns "$1")" link set "$2" up
    ip -n "$(ns "$4")" link set "$5" up
}

# Topology: "inet" routes between the relay (198.18.0.2) and the routers' outsides (198.18.1.2,
# 198.18.2.2), all in the benchmarking range. Player a sits behind router ra (10.1.0.2), player c
# behind ra too on a second network (10.1.1.2), player b behind rb (10.2.0.2).
readonly RELAY_IP=198.18.0.2
build_topology() {
    for n in "${namespaces[@]}"; do
        ip netns add "$(ns "$n")"
        ip -n "$(ns "$n")" link set lo up
    done
    link inet r0 198.18.0.1/24 relay wan 198.18.0.2/24
    link inet r1 198.18.1.1/24 ra wan 198.18.1.2/24
    link inet r2 198.18.2.1/24 rb wan 198.18.2.2/24
    link ra lan0 10.1.0.1/24 a eth0 10.1.0.2/24
    link ra lan1 10.1.1.1/24 c eth0 10.1.1.2/24
    link rb lan0 10.2.0.1/24 b eth0 10.2.0.2/24
    ip -n "$(ns relay)" route add default via 198.18.0.1
    ip -n "$(ns ra)" route add default via 198.18.1.1
    ip -n "$(ns rb)" route add default via 198.18.2.1
    ip -n "$(ns a)" route add default via 10.1.0.1
    ip -n "$(ns c)" route add default via 10.1.1.1
    ip -n "$(ns b)" route add default via 10.2.0.1
    for n in inet ra rb; do in_ns "$n" sysctl -qw net.ipv4.ip_forward=1; done
}

# A home router: KIND is "keep" (keeps source ports), "random" (a new port per destination: a
# symmetric NAT); FILTER is "filter" (drops what its players did not ask for) or "open".
# Counters: bytes forwarded to or from the relay, and everything else (a direct path).
router() {
    local n="$1" kind="$2" filter="$3" masq="masquerade"
    [ "$kind" = random ] && masq="masquerade fully-random"
    local drop=""
    [ "$filter" = filter ] && drop='iifname "wan" ct state new drop'
    in_ns "$n" nft -f - <<EOF
table ip lab {
    counter relay {}
    counter peer {}
    chain post { type nat hook postrouting priority srcnat; oifname "wan" $masq; }
    chain forward {
        type filter hook forward priority filter; policy accept;
        ip daddr $RELAY_IP counter name relay accept
        ip saddr $RELAY_IP counter name relay accept
        counter name peer
        iifname "wan" ct state established,related accept
        $drop
    }
}
EOF
}

peer_bytes() { in_ns "$1" nft list counter ip lab peer | awk '/bytes/ {for (i = 1; i <= NF; i++) if ($i == "bytes") print $(i + 1)}'; }

# The match is shortened through the data folder: health drains after 8 s, from 6 points. The
# cut case plays a longer one (30 s), so the path is lost (10 s of silence) while it runs.
short_match() {  # FOLDER SECONDS
    cp -r "$source_dir/data" "$1"
    sed -i -e "s/\"timeBeforeLifeLost\": [0-9.]*/\"timeBeforeLifeLost\": $2/" \
        -e 's/"startingHealth": [0-9]*/"startingHealth": 6/' "$1/match.json"
}
short_match "$work/data" 8.0
short_match "$work/data-long" 30.0
data="$work/data"
key="nat lab key"

# Lines of a program, each with the seconds since the lab's start in front.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }

start_relay() {
    (cd "$work" && in_ns relay "$relay" --auth-key "$key" --bind-address 0.0.0.0 --port 7777 \
        --http-port 8080 --direct-connect true --nat-punch true --punch-port 7776 2>&1 | stamp >"$work/relay.log") &
}

start_copy() {  # NS NAME [--join CODE]
    local n="$1" name="$2"
    shift 2
    (in_ns "$n" "$game" --headless --settings "$work/$name.json" --data "$data" \
        --relay-host "$RELAY_IP" --relay-key "$key" --relay-nat-punch true \
        --relay-direct-connect true --play-cards 0.7 "$@" 2>&1 | stamp >"$work/$name.log") &
}

# First time (epoch seconds) a line matching PATTERN shows in FILE, waiting up to SECONDS.
wait_line() {
    local file="$1" pattern="$2" seconds="$3" deadline=$((SECONDS + $3))
    while [ $SECONDS -lt $deadline ]; do
        local hit
        hit="$(grep -m1 -E "$pattern" "$file" 2>/dev/null | cut -d' ' -f1)"
        [ -n "$hit" ] && { echo "$hit"; return 0; }
        sleep 0.2
    done
    return 1
}

# First time a line matching SECOND shows in FILE after one matching FIRST, waiting up to SECONDS.
wait_after() {
    local file="$1" first="$2" second="$3" deadline=$((SECONDS + $4)) hit
    while [ $SECONDS -lt $deadline ]; do
        hit="$(awk -v f="$first" -v s="$second" '$0 ~ f {seen = 1; next} seen && $0 ~ s {print $1; exit}' "$file" 2>/dev/null)"
        [ -n "$hit" ] && { echo "$hit"; return 0; }
        sleep 0.2
    done
    return 1
}

failures=0
rows=()
run_case() {
    local name="$1" host_ns=a join_ns=b expect
    build_topology
    case "$name" in
        relayed)     router ra keep filter; router rb keep filter; expect=relay ;;
        same-router) router ra keep filter; router rb keep filter; join_ns=c; expect=lan ;;
        punched)     router ra keep filter; router rb keep filter; expect=punched ;;
        low-ttl)     router ra keep open; router rb keep open; expect=punched ;;
        symmetric)   router ra keep filter; router rb random filter; expect=relay ;;
        cut)         router ra keep filter; router rb keep filter; expect=cut; data="$work/data-long" ;;
        *) echo "nat-lab: unknown case $name"; return 1 ;;
    esac
    rm -f "$work"/*.log "$work"/*.json
    start_relay
    local host_args=() join_args=() code=""
    if [ "$name" = relayed ]; then
        host_args=(--relay-nat-punch false --relay-direct-connect false)
        join_args=(--relay-nat-punch false --relay-direct-connect false)
    fi
    if wait_line "$work/relay.log" "relay listening" 10 >/dev/null; then
        start_copy "$host_ns" host "${host_args[@]}"
        wait_line "$work/host.log" "Room code: " 20 >/dev/null &&
            code="$(grep -m1 -o 'Room code: [A-Z0-9]*' "$work/host.log" | awk '{print $3}')"
    fi
    local path="-" lobby="-" finished=no
    if [ -n "$code" ]; then
        start_copy "$join_ns" joiner --join "$code" "${join_args[@]}"
        local joined in_lobby
        joined="$(wait_line "$work/joiner.log" "Joining room" 20)"
        in_lobby="$(wait_line "$work/joiner.log" "Scene Lobby" 30)"
        [ -n "$joined" ] && [ -n "$in_lobby" ] && lobby="$(awk -v a="$joined" -v b="$in_lobby" 'BEGIN {printf "%.1f s", b - a}')"
        if [ "$name" = cut ] && wait_line "$work/joiner.log" "Scene Game" 30 >/dev/null; then
            sleep 3
            # The direct path goes dark both ways; the relay stays reachable.
            for r in ra rb; do in_ns "$r" nft insert rule ip lab forward ip daddr != $RELAY_IP ip saddr != $RELAY_IP drop; done
        fi
        # Finished: both copies left the match scene (back to the lobby, or to the title when
        # the path was cut and the match ended as a lost opponent's does).
        local copy gone=0
        for copy in host joiner; do
            wait_after "$work/$copy.log" "Scene Game" "Scene (Lobby|Title)" 90 >/dev/null && gone=$((gone + 1))
        done
        [ $gone -eq 2 ] && finished=yes
        local ra_peer rb_peer
        ra_peer="$(peer_bytes ra)"
        rb_peer="$(peer_bytes rb)"
        if grep -q "The game runs over the direct path" "$work/joiner.log"; then
            if [ "$join_ns" = c ]; then path=lan; else path=punched; fi
        else
            path=relay
        fi
        grep -q "The direct path was lost" "$work/joiner.log" && path="$path, lost"
        # The sockets' side: a direct path leaves its bytes in the routers' peer counters.
        path="$path (peer bytes ${ra_peer:-0}/${rb_peer:-0})"
    fi
    local deployed health
    deployed="$(grep -c 'Deployed' "$work/host.log" 2>/dev/null)/$(grep -c 'Deployed' "$work/joiner.log" 2>/dev/null)"
    health="$(grep -o 'Health [0-9]*:[0-9]*' "$work/host.log" 2>/dev/null | tail -1)"
    rows+=("$(printf '| %-11s | %-38s | %-8s | %-8s | %-9s | %-11s |' "$name" "$path" "$lobby" "$finished" "$deployed" "${health#Health }")")
    local ok=yes
    case "$expect" in
        relay) [[ "$path" == relay* ]] || ok=no ;;
        lan) [[ "$path" == lan* ]] || ok=no ;;
        punched) [[ "$path" == punched* ]] || ok=no ;;
        cut) [[ "$path" == *lost* ]] || ok=no ;;
    esac
    [ "$finished" = yes ] || ok=no
    if [ "$ok" = no ]; then
        failures=$((failures + 1))
        echo "nat-lab: case $name failed (expected $expect); logs:"
        for f in relay host joiner; do echo "--- $f"; tail -n 40 "$work/$f.log" 2>/dev/null; done
    fi
    data="$work/data"
    teardown
}

for c in "${cases[@]}"; do run_case "$c"; done
echo "| case        | path (peer bytes ra/rb)                | to lobby | finished | deployed  | health h:j  |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
[ $failures -eq 0 ]
