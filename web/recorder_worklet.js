// The microphone's samples as they arrive, first channel only, handed to the page unchanged.
class SampleTap extends AudioWorkletProcessor {
  process(inputs) {
    const channel = inputs[0]?.[0];
    if (channel) this.port.postMessage(channel.slice());
    return true;
  }
}
registerProcessor('sample-tap', SampleTap);
