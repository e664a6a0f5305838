// Web MIDI for the Upgrade tool: access with System Exclusive messages, and why there is none
// in words the page shows (no Web MIDI, Safari, Firefox without its add-on, a refusal).

// {access} or {problem: key of TEXTS, detail}.
export async function requestMidi(nav = navigator) {
  if (typeof nav.requestMIDIAccess !== 'function') {
    const agent = nav.userAgent || '';
    if (/Safari\//.test(agent) && !/(Chrome|Chromium|Edg|OPR)\//.test(agent)) return { problem: 'midiSafari' };
    if (/Firefox\//.test(agent)) return { problem: 'midiFirefox' };
    return { problem: 'midiNone' };
  }
  try {
    return { access: await nav.requestMIDIAccess({ sysex: true }) };
  } catch (error) {
    if (error && (error.name === 'NotAllowedError' || error.name === 'SecurityError')) return { problem: 'midiRefused' };
    return { problem: 'midiFailed', detail: String((error && error.message) || error) };
  }
}

// The outputs in the browser's order: [{id, name, output}].
export function listOutputs(access) {
  return Array.from(access.outputs.values(), (output) => ({ id: output.id, name: output.name, output }));
}

// Calls onGone once when output leaves (unplugged, its driver gone); returns the unwatching.
export function watchDisconnect(access, output, onGone) {
  const listener = (event) => {
    if (event.port && event.port.id === output.id && event.port.state === 'disconnected') onGone(event.port);
  };
  access.addEventListener('statechange', listener);
  return () => access.removeEventListener('statechange', listener);
}
