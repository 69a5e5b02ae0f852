# shellcheck shell=bash
# Sourced by the session wrappers (netns-run, private-users-run, gui-session, atspi-session,
# wayland-session): a wrapper that ends, however it ends, takes every process it started with it,
# so a test that CTest stops at its time limit leaves no X server, bus or server program behind to
# load the tests after it. CTest stops a test by killing its process and that process's children,
# found by their parent; a process whose parent has already gone (a program started in the
# background, a daemon) is nobody's child by then and escapes, and so does everything when the
# wrapper itself is killed and its children are reparented. A PID namespace has no such gap: when
# its first process ends, the kernel kills every process left in it.

# True when this process runs in a PID namespace that one of the wrappers made (its first process
# names it in TREVLO_PID_NAMESPACE): a wrapper started there needs none of its own, as the wrapper
# that made it ends it.
in_wrapper_pid_namespace() {
  [ -n "${TREVLO_PID_NAMESPACE:-}" ] &&
    [ "$TREVLO_PID_NAMESPACE" = "$(readlink /proc/self/ns/pid 2>/dev/null)" ]
}

# run_in_pid_namespace [UNSHARE OPTION...] -- COMMAND [ARG...]
# Runs COMMAND in a PID namespace of its own (with the other namespaces the options ask for, and
# with its own /proc) and exits with COMMAND's status. The namespace's first process is a shell
# that runs COMMAND as its child, so COMMAND takes signals as any program does, and the namespace
# ends when COMMAND ends, when this shell is ended by a signal (it kills the namespace first), or
# when this shell is killed outright: the namespace's parent gets SIGKILL when this shell dies
# (setpriv's parent-death signal), and the first process when its parent dies (--kill-child).
run_in_pid_namespace() {
  local flags=() name
  name=$(basename "$0")
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    flags+=("$1")
    shift
  done
  shift
  if [ "$(id -u)" -ne 0 ]; then
    flags+=(--map-root-user)
  fi
  flags+=(--pid --fork --kill-child --mount-proc)
  local probe
  if ! probe=$(unshare "${flags[@]}" true 2>&1); then
    echo "$name: FAILED: no private namespaces can be made here (unshare ${flags[*]}): $probe" >&2
    exit 1
  fi
  local run=(setpriv --pdeathsig KILL unshare "${flags[@]}" -- bash -c '
    export TREVLO_PID_NAMESPACE=$(readlink /proc/self/ns/pid)
    "$@"
    rc=$?
    exit $rc' "$name" "$@")
  # A command started in the background reads from /dev/null unless told otherwise.
  if { : <&0; } 2>/dev/null; then
    "${run[@]}" <&0 &
  else
    "${run[@]}" &
  fi
  local ns=$!
  # shellcheck disable=SC2064 # the namespace's process id is known now
  trap "kill -KILL $ns 2>/dev/null; exit 143" TERM
  # shellcheck disable=SC2064
  trap "kill -KILL $ns 2>/dev/null; exit 130" INT
  # shellcheck disable=SC2064
  trap "kill -KILL $ns 2>/dev/null; exit 129" HUP
  local rc=0
  wait "$ns" || rc=$?
  exit "$rc"
}
