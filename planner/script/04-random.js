// The seeded random streams and the per-hit procedural variation. One state is active at a time: the
// motion stream's unless a stream is entered. Nothing draws before reset().
// Input: the seed and sampleVariant. Output: the draws, the stream switches and the variation.
function randomStage(env) {
  "use strict";
  var Math = globalThis.Math;
  var seed = env.settings.seed;

  var rs = 0; // the active state
  // The generator's constants and a small one as non-integer-typed numbers: the engine's fast path
  // takes two such operands, an integer-typed one sends the operation to its slow path. The values are
  // the same, and so is every result.
  var LCG_A = 1664525.5 - 0.5, LCG_C = 1013904223.5 - 0.5;
  var NEG_TWO = -2.5 + 0.5;
  var INV_2_32 = 1 / 4294967296; // s * 2^-32 is s / 2^32, the multiplication being the cheaper
  // The two named streams' states between their turns; every other name has its slot in `streams`.
  var selectionState = 0, audioState = 0;
  var streams = {};

  function reset() {
    rs = seed >>> 0;
    selectionState = (seed ^ 0x9e3779b9) >>> 0;
    audioState = (seed ^ 0x85ebca6b) >>> 0;
  }

  // rs is always a 32-bit unsigned state, so rs * 1664525 + 1013904223 stays below 2^53 and is exact: its
  // low 32 bits are those of Math.imul(rs, 1664525) + 1013904223, without the engine call.
  function rand() {
    rs = (rs * LCG_A + LCG_C) >>> 0;
    return rs * INV_2_32;
  }
  var mathSqrt = Math.sqrt, mathLog = Math.log, mathCos = Math.cos, TWO_PI = 2 * Math.PI;
  // Box-Muller over two draws of rand(), written out: u first, each drawn again while it is 0.
  function gaussian() {
    var u, v;
    do {
      rs = (rs * LCG_A + LCG_C) >>> 0;
      u = rs * INV_2_32;
    } while (!u);
    do {
      rs = (rs * LCG_A + LCG_C) >>> 0;
      v = rs * INV_2_32;
    } while (!v);
    return mathSqrt(NEG_TWO * mathLog(u)) * mathCos(TWO_PI * v);
  }

  // rand() on the selection stream without making it active: the same draw as entering the stream, drawing
  // once and leaving it. Not for use while the selection stream is entered.
  function selectionRand() {
    selectionState = (selectionState * LCG_A + LCG_C) >>> 0;
    return selectionState * INV_2_32;
  }

  // Makes the named stream active and returns the state it replaced, for leave().
  function enter(name) {
    var saved = rs;
    if (name === "audio") rs = audioState;
    else if (name === "selection") rs = selectionState;
    else rs = streams[name];
    return saved;
  }
  // Stores the active state back into the named stream and makes `saved` active again.
  function leave(name, saved) {
    if (name === "audio") audioState = rs;
    else if (name === "selection") selectionState = rs;
    else streams[name] = rs;
    rs = saved;
  }
  // The active state itself, for replaying a stretch of draws.
  function state() {
    return rs;
  }
  function setState(s) {
    rs = s;
  }

  return {
    reset: reset,
    rand: rand,
    gaussian: gaussian,
    enter: enter,
    leave: leave,
    state: state,
    setState: setState,
    selectionRand: selectionRand
  };
}
