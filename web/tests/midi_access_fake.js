// A Web MIDI access object for the page's tests, injected before the page loads
// (page.addInitScript with this file and an options object): one output that records every
// send() with its data and timestamp, refuses what Web MIDI refuses (a System Exclusive
// message that is not whole in one call), and can be unplugged from the test. With
// {refuse: true} the permission is refused as Chromium refuses it; with {noMidi: true} the
// browser has no Web MIDI at all.
(options) => {
  const sent = [];
  window.__midiSent = sent;
  window.__midiSentAfterUnplug = 0;
  if (options.noMidi) {
    delete Navigator.prototype.requestMIDIAccess;
    return;
  }
  const listeners = new Set();
  const output = {
    id: 'test-output-1',
    name: options.outputName || 'Test MIDI Out',
    manufacturer: 'test',
    type: 'output',
    state: 'connected',
    connection: 'open',
    send(data, timestamp) {
      const bytes = Array.from(data);
      // Web MIDI takes only whole messages: a System Exclusive one from F0 to F7, nothing of
      // 80 or above between.
      if (bytes[0] === 0xf0) {
        const whole = bytes.length >= 2 && bytes[bytes.length - 1] === 0xf7 && bytes.slice(1, -1).every((b) => b < 0x80);
        if (!whole) throw new TypeError('System Exclusive message is not whole');
      }
      if (this.state === 'disconnected') {
        window.__midiSentAfterUnplug += 1; // Chromium drops it without a word
        return;
      }
      sent.push({ bytes, timestamp: timestamp ?? 0, at: performance.now() });
    },
    clear() {},
  };
  const access = {
    sysexEnabled: true,
    inputs: new Map(),
    outputs: new Map([[output.id, output]]),
    addEventListener(type, listener) {
      if (type === 'statechange') listeners.add(listener);
    },
    removeEventListener(type, listener) {
      listeners.delete(listener);
    },
  };
  window.__midiUnplug = () => {
    output.state = 'disconnected';
    access.outputs.delete(output.id);
    for (const listener of listeners) listener({ port: output });
  };
  Object.defineProperty(navigator, 'requestMIDIAccess', {
    configurable: true,
    value: async (request) => {
      if (options.refuse) throw new DOMException('Permission denied', 'NotAllowedError');
      if (!request || !request.sysex) throw new DOMException('System Exclusive was not asked for', 'NotAllowedError');
      return access;
    },
  });
}
