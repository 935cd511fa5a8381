// The seeded random streams and the per-hit procedural variation. One state is active at a time: the
// motion stream's unless a stream is entered. Nothing draws before reset().
// Input: the seed and sampleVariant. Output: the draws, the stream switches and the variation.
function randomStage(env) {
  "use strict";
  var Math = globalThis.Math;
  var seed = env.settings.seed;
  var setSampleVariant = env.settings.setSampleVariant;

  var rs = 0; // the active state
  var streams = { selection: 0, audio: 0 };

  function reset() {
    rs = seed >>> 0;
    streams.selection = (seed ^ 0x9e3779b9) >>> 0;
    streams.audio = (seed ^ 0x85ebca6b) >>> 0;
  }

  // rs is always a 32-bit unsigned state, so rs * 1664525 + 1013904223 stays below 2^53 and is exact: its
  // low 32 bits are those of Math.imul(rs, 1664525) + 1013904223, without the engine call.
  function rand() {
    rs = (rs * 1664525 + 1013904223) >>> 0;
    return rs / 4294967296;
  }
  function randSigned() {
    return 2 * rand() - 1;
  }
  var mathSqrt = Math.sqrt, mathLog = Math.log, mathCos = Math.cos, TWO_PI = 2 * Math.PI;
  // Box-Muller over two draws of rand(), written out: u first, each drawn again while it is 0.
  function gaussian() {
    var u, v;
    do {
      rs = (rs * 1664525 + 1013904223) >>> 0;
      u = rs / 4294967296;
    } while (u === 0);
    do {
      rs = (rs * 1664525 + 1013904223) >>> 0;
      v = rs / 4294967296;
    } while (v === 0);
    return mathSqrt(-2 * mathLog(u)) * mathCos(TWO_PI * v);
  }

  // Makes the named stream active and returns the state it replaced, for leave().
  function enter(name) {
    var saved = rs;
    rs = streams[name];
    return saved;
  }
  // Stores the active state back into the named stream and makes `saved` active again.
  function leave(name, saved) {
    streams[name] = rs;
    rs = saved;
  }
  // The active state itself, for replaying a stretch of draws.
  function state() {
    return rs;
  }
  function setState(s) {
    rs = s;
  }

  // The per-hit variation factors, into a scratch record; draws from the active stream.
  // The four gaussian() draws are written out in a loop: the calls cost more than their bodies here.
  function proceduralVariantInto(out) {
    var amount = setSampleVariant / 100;
    rs = (rs * 1664525 + 1013904223) >>> 0; // randSigned(), kept so the stream does not depend on the amount
    var g1 = 0, g2 = 0, g4 = 0;
    for (var k = 0; k < 4; k++) {
      var u, v;
      do {
        rs = (rs * 1664525 + 1013904223) >>> 0;
        u = rs / 4294967296;
      } while (u === 0);
      do {
        rs = (rs * 1664525 + 1013904223) >>> 0;
        v = rs / 4294967296;
      } while (v === 0);
      var g = mathSqrt(-2 * mathLog(u)) * mathCos(TWO_PI * v);
      if (k === 0) g1 = g;
      else if (k === 1) g2 = g;
      else if (k === 3) g4 = g; // the third is unused
    }
    out.rate = 1 + 0.055 * amount * g1;
    out.gain = 1 + 0.12 * amount * g2;
    out.high = 1 + 0.28 * amount * g4;
    return out;
  }

  return {
    reset: reset,
    rand: rand,
    randSigned: randSigned,
    gaussian: gaussian,
    enter: enter,
    leave: leave,
    state: state,
    setState: setState,
    proceduralVariantInto: proceduralVariantInto
  };
}
