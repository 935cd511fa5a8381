// The plan input as the planner reads it: the settings by value or truthiness, the samples and saddle
// slice counts, and the factors derived from them once per plan.
// Input: p, the plan input. Output: the settings and derived factors below, all fixed for the plan.
function settingsStage(p, env) {
  "use strict";
  var Math = globalThis.Math;
  var clamp = env.helpers.clamp;

  // Every member except the structural ones becomes {value, on}; numbers are read through Number().
  var UNWRAPPED = { seed: 1, samples: 1, currentGait: 1, saddleSlices: 1, saddleWalkSlices: 1 };
  var settings = {};
  for (var key in p) {
    if (Object.prototype.hasOwnProperty.call(p, key) && !UNWRAPPED[key]) {
      settings[key] = { value: p[key], on: !!p[key] };
    }
  }
  function num(k) {
    var s = settings[k];
    return Number(s ? s.value : undefined);
  }
  function flag(k) {
    var s = settings[k];
    return s ? s.on : false;
  }
  function str(k) {
    var s = settings[k];
    return s ? String(s.value) : "";
  }

  var setEnergy = num("energy");
  var setMass = num("mass");
  var setSpeed = num("speed");
  var setStride = num("strideLength");
  var setSampleVariant = num("sampleVariant");
  var setTransient = num("transient");
  var setBody = num("body");
  var setVolJitter = num("volJitter");
  var setPitchJitter = num("pitchJitter");
  var setPanStrength = num("panStrength");
  var samples = p.samples || [];

  // Clean mode depends on the audio settings alone.
  var cleanAudio = setSampleVariant === 0 && setTransient === 0 && setBody === 0 && setVolJitter === 0 &&
                   setPitchJitter === 0 && setMass === 500;

  return {
    setTempo: num("tempo"),
    setDuration: num("duration"),
    setEnergy: setEnergy,
    setJitter: num("jitter"),
    setSpeed: setSpeed,
    setMass: setMass,
    setSampleVariant: setSampleVariant,
    setTransient: setTransient,
    setBody: setBody,
    setPanStrength: setPanStrength,
    setVolJitter: setVolJitter,
    setPitchJitter: setPitchJitter,
    setTempoDrift: num("tempoDrift"),
    setTempoChange: num("tempoChange"),
    setTempoChangeTime: num("tempoChangeTime"),
    setTransitionAt: num("transitionAt"),
    setTransitionDur: num("transitionDur"),
    setStartTime: num("motionStartTime"),
    setStopTime: num("motionStopTime"),
    saddleEnabled: flag("saddleEnabled"),
    loopMode: flag("loopModeCheckbox"),
    motionStartOn: flag("motionStart"),
    motionStopOn: flag("motionStop"),
    leadLeft: str("leadSelect") === "left",
    transitionMode: str("transitionMode"),
    currentGait: String(p.currentGait),

    seed: Number(p.seed) >>> 0,
    samples: samples,
    sampleCount: samples.length,
    saddleSliceCount: p.saddleSlices ? Number(p.saddleSlices.length) || 0 : 0,
    saddleWalkSliceCount: p.saddleWalkSlices ? Number(p.saddleWalkSlices.length) || 0 : 0,

    // Derived factors.
    energy: Math.pow(setEnergy / 60, 0.82),
    massRatio: clamp(setMass / 500, 0.2, 3),
    massFactor: Math.pow(clamp(setMass / 500, 0.2, 3.0), 0.62),
    speedFactor: setSpeed / 100,
    strideFactor: setStride / 100,
    correlation: num("cycleCorrelation") / 100,
    dissociationMs: num("dissociation") / 1000,
    stability: num("cycleStability") / 100,
    suspensionPct: num("suspension") / 100,
    panStrength: setPanStrength / 100,
    cleanAudio: cleanAudio
  };
}
