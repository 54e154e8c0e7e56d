# Sourced: starts Xvfb when no display is set, and stops it on exit.
ql_start_xvfb() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local n
  for n in 99 98 97 96 95 94; do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  QL_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    if [ -e "/tmp/.X11-unix/X$n" ]; then break; fi
    sleep 0.1
  done
  trap ql_stop_xvfb EXIT
}
ql_stop_xvfb() {
  if [ -n "${QL_XVFB_PID:-}" ]; then
    kill "$QL_XVFB_PID" 2>/dev/null || true
    wait "$QL_XVFB_PID" 2>/dev/null || true
    QL_XVFB_PID=""
  fi
}
