// The sample rate that an audio file's own header gives, so that the browser decodes it at
// that rate: decodeAudioData resamples to its context's rate. WAV, FLAC, Ogg (Vorbis, and Opus,
// which always decodes at 48000 Hz) and MP3; null for anything else.

const ascii = (bytes, at, length) => String.fromCharCode(...bytes.subarray(at, at + length));

function wavRate(bytes, view) {
  if (ascii(bytes, 0, 4) !== 'RIFF' || ascii(bytes, 8, 4) !== 'WAVE') return null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = view.getUint32(at + 4, true);
    if (ascii(bytes, at, 4) === 'fmt ' && at + 16 <= bytes.length) return view.getUint32(at + 12, true);
    at += 8 + size + (size & 1);
  }
  return null;
}

function flacRate(bytes, view) {
  // "fLaC", then the STREAMINFO block's 4-byte header; the rate is its first 20 bits at 10.
  if (ascii(bytes, 0, 4) !== 'fLaC' || bytes.length < 22) return null;
  return view.getUint32(18) >>> 12;
}

function oggRate(bytes, view) {
  if (ascii(bytes, 0, 4) !== 'OggS' || bytes.length < 28) return null;
  const packet = 27 + bytes[26];  // after the page header and its segment table
  if (ascii(bytes, packet, 7) === '\x01vorbis' && packet + 16 <= bytes.length) return view.getUint32(packet + 12, true);
  if (ascii(bytes, packet, 8) === 'OpusHead') return 48000;
  return null;
}

const mp3Rates = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };

function mp3Rate(bytes) {
  let at = 0;
  if (ascii(bytes, 0, 3) === 'ID3' && bytes.length >= 10) {
    at = 10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
  }
  for (; at + 4 <= bytes.length; ++at) {
    if (bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0) continue;
    const version = (bytes[at + 1] >> 3) & 3;
    const index = (bytes[at + 2] >> 2) & 3;
    if (version !== 1 && index !== 3 && ((bytes[at + 1] >> 1) & 3) !== 0) return mp3Rates[version][index];
  }
  return null;
}

export function headerSampleRate(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return wavRate(bytes, view) ?? flacRate(bytes, view) ?? oggRate(bytes, view) ?? mp3Rate(bytes);
}
