// The PC speaker through Web Audio: a square wave at the frequency the timer's channel 2 gives,
// for as long as the model's port 61h gates it. A browser lets a page make sound only after a
// person's first key or click, so the audio context is made then; tones before it are not heard.
// The mute switch silences it without losing track of the tone.

export class PcSpeaker {
  constructor() {
    this.context = null;
    this.oscillator = null;
    this.gain = null;
    this.muted = false;
    this.hz = 0;
    this.log = []; // every change of tone: { hz, audible } (for the tests)
  }

  // Called on the first key or click: the browser allows sound from here on.
  unlock() {
    if (this.context) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    this.context = new Context();
    this.gain = this.context.createGain();
    this.gain.gain.value = this.muted ? 0 : 0.08;
    this.gain.connect(this.context.destination);
    if (this.hz) this.start(this.hz);
  }

  tone(hz) {
    this.hz = hz;
    if (this.log.length > 1000) this.log.splice(0, 500);
    this.log.push({ hz, audible: Boolean(this.context) && !this.muted });
    if (!this.context) return;
    if (hz) this.start(hz);
    else this.stop();
  }

  start(hz) {
    if (!this.oscillator) {
      this.oscillator = this.context.createOscillator();
      this.oscillator.type = 'square';
      this.oscillator.connect(this.gain);
      this.oscillator.frequency.value = hz;
      this.oscillator.start();
    } else {
      this.oscillator.frequency.setValueAtTime(hz, this.context.currentTime);
    }
  }

  stop() {
    if (!this.oscillator) return;
    this.oscillator.stop();
    this.oscillator.disconnect();
    this.oscillator = null;
  }

  setMuted(muted) {
    this.muted = muted;
    if (this.gain) this.gain.gain.value = muted ? 0 : 0.08;
  }
}
