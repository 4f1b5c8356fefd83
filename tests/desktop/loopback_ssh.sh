# A box reached over ssh on loopback, for the tests and benchmarks of
# --remote, sourced after lib.sh: Debian's sshd on 127.0.0.1 and a free port,
# with throw-away host and user keys under $work/ssh, in a private mount
# namespace whose /sys/class/hwmon and /sys/module are directories of the
# caller ($board/hwmon, $board/module); client configurations for Hevik's
# --ssh='ssh -F FILE': config (the user key, the host known), config.stranger
# (a key the box refuses), config.unknown (the host not known). Needs root.
mkdir -p /run/sshd  # sshd's privilege separation directory

ssh_dir=$work/ssh board=$work/board
mkdir -p "$ssh_dir" "$board/hwmon" "$board/module"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/user_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/stranger_key"
cp "$ssh_dir/user_key.pub" "$ssh_dir/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$ssh_dir/sshd_config" <<CFG
ListenAddress 127.0.0.1:$port
HostKey $ssh_dir/host_key
AuthorizedKeysFile $ssh_dir/authorized_keys
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
PidFile none
CFG
echo "[127.0.0.1]:$port $(cat "$ssh_dir/host_key.pub")" >"$ssh_dir/known_hosts"
: >"$ssh_dir/no_known_hosts"
client_config() {  # client_config FILE KEY KNOWN_HOSTS
  printf 'Host k6box\n  HostName 127.0.0.1\n  Port %s\n  User root\n  IdentityFile %s\n  IdentitiesOnly yes\n  UserKnownHostsFile %s\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n' \
    "$port" "$2" "$3" >"$1"
}
client_config "$ssh_dir/config" "$ssh_dir/user_key" "$ssh_dir/known_hosts"
client_config "$ssh_dir/config.stranger" "$ssh_dir/stranger_key" "$ssh_dir/known_hosts"
client_config "$ssh_dir/config.unknown" "$ssh_dir/user_key" "$ssh_dir/no_known_hosts"
ssh_opt="--ssh=ssh -F $ssh_dir/config"

sshd=""
start_sshd() {  # start_sshd dash|busybox
  local bind=""
  [ "$1" = busybox ] && bind="mount --bind /bin/busybox \"\$(readlink -f /bin/sh)\" &&"
  unshare -m sh -c "mount -t tmpfs none /sys/class && mkdir /sys/class/hwmon &&
    mount --bind '$board/hwmon' /sys/class/hwmon && mount --bind '$board/module' /sys/module && $bind
    exec /usr/sbin/sshd -D -e -f '$ssh_dir/sshd_config'" 2>>"$work/sshd.log" &
  sshd=$!; pids+=($sshd)
  wait_until 20 ssh -F "$ssh_dir/config" -o BatchMode=yes k6box true 2>/dev/null
}
stop_sshd() { kill "$sshd" 2>/dev/null; wait "$sshd" 2>/dev/null; }

# The window of a run on k6box: stale, or fresh with the box in its caption.
is_stale() { case "$(caption "$1")" in *"(stale)") return 0 ;; *) return 1 ;; esac; }
is_fresh() { [ "$(caption "$1")" = "健康測定(SiS5595) - k6box" ]; }

# The remote reader: "/bin/sh -s" under the running sshd.
reader_pid() {
  local p a
  for p in $(pgrep -f '^/bin/sh -s$'); do
    a=$p
    while [ -n "$a" ] && [ "$a" -gt 1 ]; do
      a=$(ps -o ppid= -p "$a" | tr -d ' ')
      [ "$a" = "$sshd" ] && { echo "$p"; return 0; }
    done
  done
  return 1
}
