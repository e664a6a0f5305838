# Sourced by ./test: a JACK server with the dummy backend for the MIDI end-to-end tests.
# It runs under a name of its own (exported as JACK_DEFAULT_SERVER, which every JACK client
# of the tests then uses), so that runs in parallel never meet, and it is stopped by its
# process id when ./test exits. Expects ROOT; its log goes to build/jackd-test.log.

test_jack_pid=""

start_test_jack_server() {
  export JACK_DEFAULT_SERVER="toolkit-test-$$"
  local log="$ROOT/build/jackd-test.log"
  echo "== starting JACK server $JACK_DEFAULT_SERVER (dummy backend)"
  # Synchronous mode (-S): without real-time priority a client can miss its cycle when the
  # machine is busy, and the asynchronous server then drops the MIDI of that cycle; in
  # synchronous mode the server waits for it instead, so the tests lose nothing.
  jackd --no-realtime -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 >"$log" 2>&1 &
  test_jack_pid=$!
  trap stop_test_jack_server EXIT
  if ! jack_wait -w -t 10 -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1 || ! kill -0 "$test_jack_pid" 2>/dev/null; then
    echo "The JACK server for the MIDI tests did not come up; its log ($log):" >&2
    cat "$log" >&2
    return 1
  fi
}

stop_test_jack_server() {
  [ -n "$test_jack_pid" ] || return 0
  kill "$test_jack_pid" 2>/dev/null
  wait "$test_jack_pid" 2>/dev/null
  test_jack_pid=""
}
