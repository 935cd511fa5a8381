function plan(p) {
  "use strict";

  // ---------------------------------------------------------------------------------------------------------
  // Settings: every member except the structural ones becomes {value, on}; numbers are read through Number().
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

  var setTempo = num("tempo");
  var setDuration = num("duration");
  var setEnergy = num("energy");
  var setJitter = num("jitter");
  var setSpeed = num("speed");
  var setStride = num("strideLength");
  var setMass = num("mass");
  var setSampleVariant = num("sampleVariant");
  var setTransient = num("transient");
  var setBody = num("body");
  var setPanStrength = num("panStrength");
  var setVolJitter = num("volJitter");
  var setPitchJitter = num("pitchJitter");
  var setTempoDrift = num("tempoDrift");
  var setTempoChange = num("tempoChange");
  var setTempoChangeTime = num("tempoChangeTime");
  var setTransitionAt = num("transitionAt");
  var setTransitionDur = num("transitionDur");
  var setStartTime = num("motionStartTime");
  var setStopTime = num("motionStopTime");
  var saddleEnabled = flag("saddleEnabled");
  var loopMode = flag("loopModeCheckbox");
  var motionStartOn = flag("motionStart");
  var motionStopOn = flag("motionStop");
  var leadLeft = str("leadSelect") === "left";
  var transitionMode = str("transitionMode");

  var seed = Number(p.seed) >>> 0;
  var samples = p.samples || [];
  var sampleCount = samples.length;
  var saddleSliceCount = p.saddleSlices ? Number(p.saddleSlices.length) || 0 : 0;
  var saddleWalkSliceCount = p.saddleWalkSlices ? Number(p.saddleWalkSlices.length) || 0 : 0;

  // ---------------------------------------------------------------------------------------------------------
  // Helper curves.
  function clamp(v, a, b) {
    return Math.max(a, Math.min(b, v));
  }
  function smooth(prev, target, amount) {
    return prev + (target - prev) * amount;
  }
  function smoothstep01(x) {
    x = clamp(x, 0, 1);
    return x * x * (3 - 2 * x);
  }
  function motionCurve(x) {
    x = clamp(x, 0, 1);
    if (x < 0.5) return 2 * x * x;
    var y = 2 - 2 * x;
    return 1 - (y * y) / 2;
  }

  // Derived factors.
  var energy = Math.pow(setEnergy / 60, 0.82);
  var massRatio = clamp(setMass / 500, 0.2, 3);
  var massFactor = Math.pow(clamp(setMass / 500, 0.2, 3.0), 0.62);
  var speedFactor = setSpeed / 100;
  var strideFactor = setStride / 100;
  var correlation = num("cycleCorrelation") / 100;
  var dissociationMs = num("dissociation") / 1000;
  var stability = num("cycleStability") / 100;
  var suspensionPct = num("suspension") / 100;
  var panStrength = setPanStrength / 100;

  // ---------------------------------------------------------------------------------------------------------
  // Gaits and feet. Internally gaits are ranks 0..3 and feet indexes 0..3; -1 means "none".
  var GAIT_NAMES = ["walk", "trot", "canter", "gallop"];
  var FOOT_NAMES = ["LF", "RF", "LH", "RH"];
  var LF = 0, RF = 1, LH = 2, RH = 3;
  var GAITS = {
    walk: { tempo: 45, beats: [["LH"], ["LF"], ["RH"], ["RF"]] },
    trot: { tempo: 76, beats: [["LH", "RF"], ["RH", "LF"]] },
    canter: { tempo: 94, beats: [["LH"], ["RH", "LF"], ["RF"]] },
    gallop: { tempo: 135, beats: [["LH"], ["RH"], ["LF"], ["RF"]] }
  };
  var FOOT_PROFILES = {
    LF: { pan: -0.48, pitch: 1.035, gain: 0.96, body: 1.04, transient: 1.1 },
    RF: { pan: 0.48, pitch: 1.035, gain: 0.96, body: 1.04, transient: 1.1 },
    LH: { pan: -0.3, pitch: 0.965, gain: 1.08, body: 1.16, transient: 0.92 },
    RH: { pan: 0.3, pitch: 0.965, gain: 1.08, body: 1.16, transient: 0.92 }
  };
  var SADDLE_GAIT_PROFILES = {
    walk: { phases: [0.08, 0.58], gains: [0.3, 0.24], rate: 0.86, duration: 1.34 },
    trot: { phases: [0.07, 0.55], gains: [0.62, 0.66], rate: 1.0, duration: 0.5 },
    canter: { phases: [0.08, 0.29, 0.62], gains: [0.54, 0.78, 0.48], rate: 1.1, duration: 0.46 },
    gallop: { phases: [0.1, 0.38, 0.72], gains: [0.66, 0.82, 0.58], rate: 1.24, duration: 0.4 }
  };
  var DT = [GAITS.walk.tempo, GAITS.trot.tempo, GAITS.canter.tempo, GAITS.gallop.tempo];

  function gaitRank(name) {
    for (var i = 0; i < 4; i++) if (GAIT_NAMES[i] === name) return i;
    return -1;
  }
  function footIndex(name) {
    for (var i = 0; i < 4; i++) if (FOOT_NAMES[i] === name) return i;
    return -1;
  }
  function mirrorFoot(foot) {
    if (foot === "LF") return "RF";
    if (foot === "RF") return "LF";
    if (foot === "LH") return "RH";
    if (foot === "RH") return "LH";
    return foot;
  }

  // ---------------------------------------------------------------------------------------------------------
  // Random streams: `rs` is the active state; the motion stream is the default active state.
  var rs = 0;
  var streams = { selection: 0, audio: 0 };

  function rand() {
    rs = (Math.imul(rs, 1664525) + 1013904223) >>> 0;
    return rs / 4294967296;
  }
  function randSigned() {
    return 2 * rand() - 1;
  }
  function gaussian() {
    var u = rand();
    while (u === 0) u = rand();
    var v = rand();
    while (v === 0) v = rand();
    return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * v);
  }
  function withRandomStream(name, block) {
    var saved = rs;
    rs = streams[name];
    try {
      return block();
    } finally {
      streams[name] = rs;
      rs = saved;
    }
  }

  // Sample-choice memory.
  var bag = [];
  var lastChosen = -1;
  var timbreHistory = []; // {sample, foot}
  var strengths = [];
  var logStrengths = [], logLow = 0, logSpan = 0;
  var fBright = [], fLow = [], fAttack = [], fTail = [], fRustle = [];
  var repeatCache = null; // exp(-timbreDistance(i, j) / 0.008), filled lazily

  function resetRng() {
    rs = seed >>> 0;
    streams.selection = (seed ^ 0x9e3779b9) >>> 0;
    streams.audio = (seed ^ 0x85ebca6b) >>> 0;
    bag = [];
    timbreHistory = [];
    lastChosen = -1;
    strengths = [];
    fBright = [];
    fLow = [];
    fAttack = [];
    fTail = [];
    fRustle = [];
    for (var i = 0; i < sampleCount; i++) {
      var f = samples[i];
      strengths.push(Number(f.strength));
      fBright.push(Number(f.bright));
      fLow.push(Number(f.low));
      fAttack.push(Number(f.attack));
      fTail.push(Number(f.tail));
      fRustle.push(Number(f.rustle));
    }
    levelMatchTargets = [];
    levelMatchRows = [];
    repeatCache = [];
    for (var q = 0; q < sampleCount * sampleCount; q++) repeatCache.push(-1);
    logStrengths = [];
    var low = Infinity, high = -Infinity;
    for (i = 0; i < sampleCount; i++) {
      var li = Math.log(Math.max(1e-9, strengths[i]));
      logStrengths.push(li);
      if (li < low) low = li;
      if (li > high) high = li;
    }
    logLow = low;
    logSpan = high - low;
  }

  function timbreDistance(a, b) {
    var db = a.bright - b.bright, dl = a.low - b.low, da = a.attack - b.attack, dt = a.tail - b.tail;
    return 0.35 * db * db + 0.25 * dl * dl + 0.2 * da * da + 0.2 * dt * dt;
  }
  function sampleTimbre(i) {
    return { bright: fBright[i], low: fLow[i], attack: fAttack[i], tail: fTail[i] };
  }
  function repeatTerm(i, j) {
    var at = i * sampleCount + j;
    var v = repeatCache[at];
    if (v < 0) {
      v = Math.exp(-timbreDistance(sampleTimbre(i), sampleTimbre(j)) / 0.008);
      repeatCache[at] = v;
    }
    return v;
  }

  var GAIT_STRENGTH = [0.2, 0.45, 0.68, 0.85];
  var HISTORY_DECAY = [];
  for (var decayAge = 0; decayAge < 8; decayAge++) HISTORY_DECAY.push(Math.pow(0.65, decayAge));
  var poolIndexes = [], poolWeights = [];
  var historySample = [], historyFoot = [], historyDecay = [];

  // level · match of every sample for one loudness target. Steady gaits repeat a handful of targets (one per
  // foot), so the last few are kept.
  var levelMatchTargets = [], levelMatchRows = [];
  function levelMatchFor(target) {
    for (var c = 0; c < levelMatchTargets.length; c++) if (levelMatchTargets[c] === target) return levelMatchRows[c];
    var row = [];
    var dBright = 0.25 + 0.45 * target, dLow = 0.62 - 0.18 * target, dAttack = 0.2 + 0.5 * target, dTail = 0.5;
    for (var idx = 0; idx < sampleCount; idx++) {
      var level;
      if (logSpan < 1e-8) {
        level = 1;
      } else {
        var z = ((logStrengths[idx] - logLow) / logSpan - target) / 0.23;
        level = 0.04 + Math.exp(-0.5 * z * z);
      }
      var db = fBright[idx] - dBright, dl = fLow[idx] - dLow, da = fAttack[idx] - dAttack, dt = fTail[idx] - dTail;
      var match = Math.exp(-3 * (0.35 * db * db + 0.25 * dl * dl + 0.2 * da * da + 0.2 * dt * dt));
      row.push(level * match);
    }
    if (levelMatchTargets.length >= 8) {
      levelMatchTargets.shift();
      levelMatchRows.shift();
    }
    levelMatchTargets.push(target);
    levelMatchRows.push(row);
    return row;
  }

  function selectSampleIndex(motion) {
    var n = sampleCount;
    if (n === 1) {
      lastChosen = 0;
      return 0;
    }
    var pool = poolIndexes;
    pool.length = 0;
    for (var i = 0; i < n; i++) {
      if (i !== lastChosen && bag.indexOf(i) < 0) pool.push(i);
    }
    var from = GAIT_STRENGTH[motion.sourceGait];
    var to = motion.targetGait >= 0 ? GAIT_STRENGTH[motion.targetGait] : from;
    var blend = motion.transitionProgress;
    var target = clamp(from + (to - from) * blend + 0.22 * Math.log2(Math.max(0.1, setEnergy / 60)) +
                           0.16 * Math.log2(Math.max(0.1, setMass / 500)) + 0.5 * (motion.roleAccent - 1),
                       0, 1);
    var m = timbreHistory.length;
    for (var hk = 0; hk < m; hk++) {
      historySample[hk] = timbreHistory[hk].sample;
      historyFoot[hk] = timbreHistory[hk].foot === motion.foot ? 1 : 0.55;
      historyDecay[hk] = HISTORY_DECAY[m - 1 - hk];
    }
    var lm = levelMatchFor(target);
    var weights = poolWeights;
    var sum = 0;
    for (var pi = 0; pi < pool.length; pi++) {
      var idx = pool[pi];
      var repetition = 0;
      var row = idx * n;
      for (var k = 0; k < m; k++) {
        var r = repeatCache[row + historySample[k]];
        if (r < 0) r = repeatTerm(idx, historySample[k]);
        repetition += r * historyFoot[k] * historyDecay[k];
      }
      var w = lm[idx] * (0.12 + 0.88 * Math.exp(-1.8 * repetition));
      weights[pi] = w;
      sum += w;
    }
    var choice = rand() * sum;
    var selected = pool[pool.length - 1];
    for (pi = 0; pi < pool.length; pi++) {
      choice -= weights[pi];
      if (choice <= 0) {
        selected = pool[pi];
        break;
      }
    }
    var cooldown = Math.min(n - 1, Math.max(1, Math.floor(Math.sqrt(n) / 2)));
    bag.push(selected);
    while (bag.length > cooldown) bag.shift();
    lastChosen = selected;
    timbreHistory.push({ sample: selected, foot: motion.foot });
    if (timbreHistory.length > 8) timbreHistory.shift();
    return selected;
  }

  // selectSampleIndex inside the selection stream (withRandomStream without a closure per hit).
  function nextSampleIndex(motion) {
    var saved = rs;
    rs = streams.selection;
    try {
      return selectSampleIndex(motion);
    } finally {
      streams.selection = rs;
      rs = saved;
    }
  }

  function proceduralVariant() {
    var amount = setSampleVariant / 100;
    randSigned(); // kept so the stream does not depend on the amount
    var g1 = gaussian();
    var g2 = gaussian();
    gaussian(); // unused
    var g4 = gaussian();
    return { rate: 1 + 0.055 * amount * g1, gain: 1 + 0.12 * amount * g2, high: 1 + 0.28 * amount * g4 };
  }

  function isCleanAudio() {
    return setSampleVariant === 0 && setTransient === 0 && setBody === 0 && setVolJitter === 0 &&
           setPitchJitter === 0 && setMass === 500;
  }

  // ---------------------------------------------------------------------------------------------------------
  // Motion envelope, gait sequence and tempo. All pure functions of the settings.
  function motionEnvelope() {
    var start = motionStartOn ? setStartTime : 0;
    var stop = motionStopOn ? setStopTime : 0;
    if (loopMode) {
      start = 0;
      stop = 0;
    }
    return { start: start, cruise: setDuration, stop: stop };
  }

  function getTransitionGaits() {
    switch (transitionMode) {
    case "walk-trot":
      return [0, 1];
    case "trot-canter":
      return [1, 2];
    case "canter-gallop":
      return [2, 3];
    case "walk-trot-canter":
      return [0, 1, 2];
    case "custom":
      return [0, 1, 2, 3];
    default:
      return [gaitRank(String(p.currentGait))];
    }
  }

  var env = motionEnvelope();
  var envStart = env.start, envCruise = env.cruise, envStop = env.stop;
  var cruiseEnd = envStart + envCruise;
  var gs = getTransitionGaits();
  var gsLen = gs.length;
  var transFirstBase = setTransitionAt;
  var transLength = Math.max(0.1, setTransitionDur);
  var tempoChange = setTempoChange / 100;

  // cruiseGaitAtTime into a scratch record {gait, next, blend}.
  function cruiseGaitInto(t, total, out) {
    if (gsLen === 1) {
      out.gait = gs[0];
      out.next = -1;
      out.blend = 0;
      return out;
    }
    var first = Math.min(transFirstBase, total);
    if (t <= first) {
      out.gait = gs[0];
      out.next = gs[1];
      out.blend = 0;
      return out;
    }
    var raw = (t - first) / transLength;
    var k = Math.min(gsLen - 1, Math.floor(raw));
    out.blend = k >= gsLen - 1 ? 0 : clamp(raw - k, 0, 1);
    out.gait = gs[k];
    out.next = gs[Math.min(gsLen - 1, k + 1)];
    return out;
  }
  function cruiseGaitAtTime(t, total) {
    return cruiseGaitInto(t, total, { gait: 0, next: -1, blend: 0 });
  }

  var cgScratch = { gait: 0, next: -1, blend: 0 };
  var tempoScale = setTempo / DT[gs[0]];
  function gaitDefaultTempoAtTime(t, total) {
    if (gsLen === 1) return setTempo;
    var scale = tempoScale;
    var s = cruiseGaitInto(t, total, cgScratch);
    if (s.next < 0 || s.next === s.gait) return DT[s.gait] * scale;
    return (DT[s.gait] + (DT[s.next] - DT[s.gait]) * smoothstep01(s.blend)) * scale;
  }
  function cruiseTempoAtTime(t, total) {
    return tempoChangeOf(gaitDefaultTempoAtTime(t, total), t, total);
  }
  function tempoChangeOf(base, t, total) {
    var half = Math.min(Math.max(0.1, setTempoChangeTime), total / 2);
    var centre = total / 2;
    var a = half === 0 ? 1 : clamp((t - (centre - half)) / (2 * half), 0, 1);
    return base * (1 + tempoChange * a * a * (3 - 2 * a));
  }

  // Constants of the ramps: the first cruise gait and tempo, and the state the cruise ends in.
  var rampTarget = cruiseGaitAtTime(0, envCruise).gait;
  var rampCruiseTempo = cruiseTempoAtTime(0, envCruise);
  // The stop ramp steps down from the cruise state at local time clamp(t - start, 0, cruise). That is the
  // cruise's last moment except when start + cruise rounds below the exact sum, so t - start can fall an ulp
  // short of the cruise for t right at its end; such times get their own state.
  var endState = { gait: 0, next: -1, blend: 0 };
  var endRank = 0, endInitial = 0;
  function stopStartAt(local) {
    var s = cruiseGaitInto(local, envCruise, endState);
    endRank = s.gait + (s.next >= 0 ? s.blend * (s.next - s.gait) : 0);
    endInitial = s.next >= 0 ? DT[s.gait] + (DT[s.next] - DT[s.gait]) * smoothstep01(s.blend) : DT[s.gait];
  }
  stopStartAt(envCruise);
  var cruiseEndRank = endRank, cruiseEndInitial = endInitial;
  function stopRankFor(local) {
    if (local === envCruise) {
      endRank = cruiseEndRank;
      endInitial = cruiseEndInitial;
    } else {
      stopStartAt(local);
    }
  }
  var endCruiseTempo = cruiseTempoAtTime(envCruise, envCruise);

  // rampMotion: the state during the start ramp, into a scratch record.
  function rampMotionInto(target, p0, tempo, out) {
    var r = target;
    var position = clamp(p0, 0, 1) * r;
    var i = Math.min(r, Math.floor(position));
    var nx = Math.min(r, i + 1);
    var blend = position - i;
    out.gait = i;
    out.next = nx === i ? -1 : nx;
    out.blend = blend;
    var natural = DT[i] + (DT[nx] - DT[i]) * smoothstep01(blend);
    out.tempo = natural * (tempo / DT[target]) * (0.45 + 0.55 * smoothstep01(p0));
    return out;
  }

  // motionStateAtTime into a scratch record {gait, next, blend, tempo}.
  function stateInto(t, out) {
    if (envStart > 0 && t < envStart) return rampMotionInto(rampTarget, t / envStart, rampCruiseTempo, out);
    var local = clamp(t - envStart, 0, envCruise);
    if (envStop > 0 && t >= cruiseEnd) {
      var pp = clamp(1 - (t - envStart - envCruise) / envStop, 0, 1);
      stopRankFor(local);
      var pos = endRank * pp;
      var i = Math.floor(pos);
      var nx = Math.min(3, i + 1);
      var blend = pos - i;
      var natural = DT[i] + (DT[nx] - DT[i]) * smoothstep01(blend);
      out.gait = i;
      out.next = blend > 0 ? nx : -1;
      out.blend = blend;
      out.tempo = (natural / endInitial) * endCruiseTempo * (0.45 + 0.55 * smoothstep01(pp));
      return out;
    }
    var s = cruiseGaitInto(local, envCruise, out);
    // gaitDefaultTempoAtTime and cruiseTempoAtTime over the gait state just computed
    var natural;
    if (gsLen === 1) natural = setTempo;
    else if (s.next < 0 || s.next === s.gait) natural = DT[s.gait] * tempoScale;
    else natural = (DT[s.gait] + (DT[s.next] - DT[s.gait]) * smoothstep01(s.blend)) * tempoScale;
    out.tempo = tempoChangeOf(natural, local, envCruise);
    return out;
  }
  function motionStateAtTime(t) {
    return stateInto(t, { gait: 0, next: -1, blend: 0, tempo: 0 });
  }
  // The gait, next and blend of stateInto without the tempo: all that places a contact on the cycle clock.
  function blendInto(t, out) {
    var i, nx, blend;
    if (envStart > 0 && t < envStart) {
      var position = clamp(t / envStart, 0, 1) * rampTarget;
      i = Math.min(rampTarget, Math.floor(position));
      nx = Math.min(rampTarget, i + 1);
      out.gait = i;
      out.next = nx === i ? -1 : nx;
      out.blend = position - i;
      return out;
    }
    if (envStop > 0 && t >= cruiseEnd) {
      stopRankFor(clamp(t - envStart, 0, envCruise));
      var pos = endRank * clamp(1 - (t - envStart - envCruise) / envStop, 0, 1);
      i = Math.floor(pos);
      blend = pos - i;
      out.gait = i;
      out.next = blend > 0 ? Math.min(3, i + 1) : -1;
      out.blend = blend;
      return out;
    }
    return cruiseGaitInto(clamp(t - envStart, 0, envCruise), envCruise, out);
  }
  // True when gait, next and blend are the same at every time in [a, b]: inside the cruise and before the
  // first transition, or after the last one.
  function blendConstantOver(a, b) {
    if (envStart > 0 && a < envStart) return false;
    if (envStop > 0 && b >= cruiseEnd) return false;
    if (gsLen === 1) return true;
    var first = Math.min(transFirstBase, envCruise);
    var la = clamp(a - envStart, 0, envCruise), lb = clamp(b - envStart, 0, envCruise);
    if (lb <= first) return true;
    return la > first && Math.floor((la - first) / transLength) >= gsLen - 1;
  }
  var tempoScratch = { gait: 0, next: -1, blend: 0, tempo: 0 };
  function tempoAtTime(t) {
    return stateInto(t, tempoScratch).tempo;
  }

  // Expression of a moment: naturalness, gain, transient, body, saddle. Without a foot the hind values apply.
  function motionExpression(t, foot) {
    var front = foot === "LF" || foot === "RF";
    var pp, push;
    if (envStart > 0 && t < envStart) {
      pp = smoothstep01(t / envStart);
      push = Math.sin(Math.PI * pp);
      return {
        naturalness: 0.22 + 0.78 * pp,
        gain: 0.8 + 0.2 * pp + (front ? 0.02 : 0.1) * push,
        transient: 0.86 + 0.14 * pp,
        body: 0.92 + 0.08 * pp + (front ? 0 : 0.08) * push,
        saddle: 0.58 + 0.42 * pp
      };
    }
    if (envStop > 0 && t >= cruiseEnd) {
      pp = smoothstep01((t - envStart - envCruise) / envStop);
      push = Math.sin(Math.PI * pp);
      return {
        naturalness: 1 - 0.82 * pp,
        gain: 1 - 0.24 * pp + (front ? 0.14 : 0.04) * push,
        transient: 1 - 0.22 * pp + (front ? 0.08 : 0) * push,
        body: 1 - 0.08 * pp + (front ? 0.16 : 0.04) * push,
        saddle: 1 - 0.62 * pp
      };
    }
    return { naturalness: 1, gain: 1, transient: 1, body: 1, saddle: 1 };
  }
  function naturalnessAt(t) {
    if (envStart > 0 && t < envStart) return 0.22 + 0.78 * smoothstep01(t / envStart);
    if (envStop > 0 && t >= cruiseEnd) return 1 - 0.82 * smoothstep01((t - envStart - envCruise) / envStop);
    return 1;
  }

  // One clock per cycle: the tempo integrated from phase 0 at `start` to phase 1.
  function motionCycleClock(start, drift, speed, stride) {
    var denom = 60 * stride * Math.max(0.1, drift);
    function cadence(t) {
      return (Math.max(0.001, tempoAtTime(t)) * speed) / denom;
    }
    var ts = [start], ps = [0];
    var t = start, phase = 0;
    var cNow = cadence(t);
    var c0 = cNow;
    var steps = 0;
    while (phase < 1) {
      if (steps >= 100000) throw new Error("Motion clock exceeds safety limit");
      var tNext = t + 0.01;
      var cNext = cadence(tNext);
      var delta = ((cNow + cNext) / 2) * 0.01;
      if (phase + delta >= 1) {
        t += (0.01 * (1 - phase)) / delta;
        phase = 1;
      } else {
        t = tNext;
        phase += delta;
        cNow = cNext;
      }
      ts.push(t);
      ps.push(phase);
      steps++;
    }
    return { start: start, end: t, duration: t - start, ts: ts, ps: ps, c0: c0, cEnd: cadence(t) };
  }
  function clockTime(clock, ph) {
    if (ph <= 0) return clock.start + ph / clock.c0;
    if (ph >= 1) return clock.end + (ph - 1) / clock.cEnd;
    var ps = clock.ps, ts = clock.ts;
    var lo = 0, hi = ps.length - 1;
    while (hi - lo > 1) {
      var mid = (lo + hi) >> 1;
      if (ps[mid] < ph) lo = mid;
      else hi = mid;
    }
    var p0 = ps[lo], p1 = ps[hi];
    return ts[lo] + ((ph - p0) / (p1 - p0)) * (ts[hi] - ts[lo]);
  }

  var kinScratch = { gait: 0, next: -1, blend: 0, tempo: 0 };
  function contactKinematics(t) {
    var s = stateInto(t, kinScratch);
    var nx = s.next >= 0 ? s.next : s.gait;
    var reference = DT[s.gait] + (DT[nx] - DT[s.gait]) * smoothstep01(s.blend);
    var velocity = clamp((s.tempo / reference) * setSpeed / 100, 0.15, 4);
    return {
      velocity: velocity,
      load: clamp(Math.pow(velocity, 0.2), 0.78, 1.32),
      support: clamp(Math.pow(velocity, -0.12), 0.84, 1.16)
    };
  }

  // ---------------------------------------------------------------------------------------------------------
  // Gait cycles.
  function beatPhases(g, sf, st, su) {
    var s, n, u, e;
    if (g === 0) {
      s = clamp(sf, 0.7, 1.45);
      var l = clamp(st, 0.7, 1.35);
      var sn = clamp((s - 0.8) / 0.65, 0, 1), ln = clamp((l - 0.8) / 0.55, 0, 1);
      return [0, clamp(0.235 - 0.012 * sn + 0.005 * ln, 0.215, 0.245),
              clamp(0.485 - 0.01 * sn + 0.004 * ln, 0.465, 0.5), clamp(0.725 - 0.006 * sn + 0.003 * ln, 0.705, 0.74)];
    }
    if (g === 1) {
      s = clamp(sf, 0.65, 1.55);
      n = clamp((s - 0.8) / 0.7, 0, 1);
      return [0, clamp(0.49 - 0.012 * n, 0.465, 0.5)];
    }
    s = clamp(sf, 0.55, 1.8);
    n = clamp((s - 0.7) / 0.9, 0, 1);
    u = clamp(su, 0, 0.8);
    if (g === 2) {
      e = clamp(0.36 - 0.055 * n - 0.055 * u, 0.27, 0.38);
      return [0, clamp(e * (0.49 - 0.035 * n), 0.125, 0.19), e];
    }
    var ns = clamp(Math.max(u, 0.18) + 0.14 * n, 0.18, 0.44);
    return [0, clamp(0.16 * (1 - 0.2 * n) * (1 - 0.18 * u), 0.1, 0.18),
            clamp(0.32 * (1 - 0.22 * n) * (1 - 0.22 * u), 0.2, 0.36), clamp(0.68 + 0.12 * ns + 0.04 * n, 0.64, 0.78)];
  }

  function roleAccent(g, b, foot) {
    var leadFore = leadLeft ? "LF" : "RF";
    var outsideHind = leadLeft ? "RH" : "LH";
    var hind = foot === "LH" || foot === "RH";
    if (g === 0) {
      if (hind) return b % 2 === 0 ? 1.015 : 1.0;
      return 0.985 + (b % 2 === 1 ? 0.015 : 0);
    }
    if (g === 1) return b === 0 ? 0.98 : 1.02;
    if (g === 2) {
      if (foot === leadFore) return 1.11;
      if (foot === outsideHind) return 0.94;
      if (b === 1) return 1.02;
      return 1;
    }
    var a = foot === leadFore ? 1.1 : hind ? 1.02 : 0.98;
    if (b === 0) a *= 0.96;
    return a;
  }

  function trotPairPan(b, pan) {
    return b === 0 ? clamp(-0.1 * pan, -0.1, 0.1) : clamp(0.1 * pan, -0.1, 0.1);
  }

  // Per-gait layout: beats (mirrored for a left lead), accents, pair centres and phases. The options that
  // shape it (speed, stride, suspension, width) are the same for every cycle of a plan, so it is built once.
  var layoutCache = [null, null, null, null];
  function gaitLayout(g, opts) {
    var cached = layoutCache[g];
    if (cached !== null) return cached;
    var beats = GAITS[GAIT_NAMES[g]].beats;
    var mirror = leadLeft && (g === 2 || g === 3);
    var feet = [], accents = [], pans = [];
    for (var i = 0; i < beats.length; i++) {
      var bf = [], ba = [];
      for (var k = 0; k < beats[i].length; k++) {
        var f = mirror ? mirrorFoot(beats[i][k]) : beats[i][k];
        bf.push(f);
        ba.push(roleAccent(g, i, f));
      }
      feet.push(bf);
      accents.push(ba);
      pans.push(g === 1 ? trotPairPan(i, opts.panStrength) : 0);
    }
    var phases = beatPhases(g, opts.speedFactor, opts.strideFactor, opts.suspensionPct);
    var minGapPhase = Infinity;
    for (i = 0; i < phases.length; i++) {
      var nextPhase = i + 1 < phases.length ? phases[i + 1] : 1;
      minGapPhase = Math.min(minGapPhase, nextPhase - phases[i]);
    }
    cached = { feet: feet, accents: accents, pans: pans, phases: phases, minGapPhase: minGapPhase };
    layoutCache[g] = cached;
    return cached;
  }

  function generateMotionCycle(g, c, T, D, opts) {
    var lay = gaitLayout(g, opts);
    var phases = lay.phases;
    var nb = phases.length;
    var minGap = lay.minGapPhase * D;
    var corr = opts.correlation, stab = opts.stability;
    var human = clamp(opts.humanization, 0, 1);
    human = human * human;
    var extreme = opts.jitter * (0.35 + 1.65 * (1 - corr));

    var limit = (1 - human) * Math.min(0.08, Math.max(0, opts.drift) * (0.25 + 0.35 * (1 - stab))) +
                (0.74 + 0.21 * smoothstep01((Math.sqrt(human) - 0.7) / 0.3)) * human;
    var g1 = gaussian();
    var cycleDrift = 1 + clamp(g1 * limit * 0.45, -limit, limit);
    opts.previousDrift = smooth(opts.previousDrift, cycleDrift,
                                (1 - human) * (0.06 + 0.14 * (1 - stab)) + 0.85 * human);

    var budget = Math.min(minGap * (0.08 + 0.17 * human), Math.max(0, opts.jitter) * (0.3 + human));
    var g2 = gaussian();
    var raw = clamp(g2 * budget * 0.5, -budget, budget);
    var shared = clamp(smooth(opts.previousSharedJitter, raw, 0.12 + 0.18 * (1 - corr) + 0.45 * human), -budget,
                       budget);
    opts.previousSharedJitter = shared;

    var beatBudget = Math.min(minGap * (0.035 + 0.1 * human), extreme * (0.12 + 0.5 * human)) *
                     Math.max(1 - corr, 0.4 * human);
    var singleBudget = Math.min(minGap * 0.005, extreme * 0.025) * (1 - corr);

    var events = [];
    for (var i = 0; i < nb; i++) {
      var phi = phases[i];
      var g3 = gaussian();
      var sharedJ = shared + clamp(g3 * beatBudget * 0.5, -beatBudget, beatBudget);
      var before = i > 0 ? phases[i - 1] : phases[nb - 1] - 1;
      var after = i + 1 < nb ? phases[i + 1] : 1;
      var margin = Math.min(phi - before, after - phi) * D * 0.2;
      var base = T + phi * D + clamp(sharedJ, -margin, margin);
      var feet = lay.feet[i];
      var pair = feet.length === 2;
      var split = 0;
      if (pair) {
        var r1 = rand();
        var r2 = rand();
        var natural = g === 1 ? 0.007 + 0.005 * r1 : 0.006 + 0.003 * r1;
        var user = opts.dissociationMs * (0.25 + 0.75 * (1 - corr)) * (0.7 + 0.3 * r2);
        split = Math.min(natural + user, (after - phi) * D * 0.2);
      }
      for (var k = 0; k < feet.length; k++) {
        var bf = pair ? Math.min(0.0005, split * 0.1) : singleBudget;
        var g4 = gaussian();
        var time = base + k * split + clamp(g4 * bf * 0.5, -bf, bf);
        events.push({
          foot: feet[k],
          time: time,
          stanceDuration: 0,
          cycle: c,
          roleAccent: lay.accents[i][k],
          trotPair: g === 1 && pair,
          pairPan: lay.pans[i]
        });
      }
    }
    attachStance(events, g, D, opts);
    return events;
  }
  function byTime(a, b) {
    return a.time - b.time;
  }

  function attachStance(events, g, D, opts) {
    var sorted = events.slice().sort(byTime);
    var sp = clamp((opts.speedFactor - 0.7) / 1.1, 0, 1);
    var req = clamp(opts.suspensionPct, 0, 0.8);
    var flight = 0;
    if (g === 1) flight = 0.08 + 0.1 * sp;
    else if (g === 2) flight = Math.min(0.4, 0.12 + 0.08 * sp + 0.2 * req);
    else if (g === 3) flight = Math.min(0.4, 0.16 + 0.08 * sp + 0.2 * req);
    var n = sorted.length;
    function tk(k) {
      return sorted[k % n].time + Math.floor(k / n) * D;
    }
    for (var i = 0; i < n; i++) {
      var lift;
      if (g === 0) {
        lift = tk(i + 2) + 0.35 * (tk(i + 3) - tk(i + 2));
      } else if (g === 1) {
        var next = i < 2 ? tk(2) : tk(4);
        lift = next - (flight * D) / 2;
      } else {
        var flightStart = Math.max(tk(3) + 0.06 * D, tk(4) - flight * D);
        lift = i === 3 ? flightStart : Math.min(flightStart, tk(i + 1) + 0.12 * D);
      }
      sorted[i].stanceDuration = clamp(lift - sorted[i].time, 0.025 * D, 0.9 * D);
    }
  }

  function copyCycleOptions(o) {
    var c = {};
    for (var k in o) c[k] = o[k];
    return c;
  }

  // Places the contacts of one cycle where the blended gait and the cycle clock put them.
  function generateContactMotion(c, T, D, opts, clock) {
    var before = rs;
    var baseEvents = generateMotionCycle(opts.gait, c, T, D, opts);
    var after = rs;
    var templateOptions = copyCycleOptions(opts);
    // Templates per gait, indexed by foot; built on first use from the base cycle's random numbers.
    var templates = [null, null, null, null];
    function template(g) {
      var tpl = templates[g];
      if (tpl === null) {
        var saved = rs;
        rs = before;
        var evs = generateMotionCycle(g, c, T, D, copyCycleOptions(templateOptions));
        rs = saved;
        tpl = [null, null, null, null];
        for (var i = 0; i < evs.length; i++) {
          var ev = evs[i];
          ev.rel = (ev.time - T) / D;
          tpl[footIndex(ev.foot)] = ev;
        }
        templates[g] = tpl;
      }
      return tpl;
    }
    rs = after;

    var st = { gait: 0, next: -1, blend: 0, tempo: 0 };
    function landingAt(fi, x) {
      blendInto(x, st);
      var a = template(st.gait)[fi];
      var b = template(st.next >= 0 ? st.next : st.gait)[fi];
      var pp = motionCurve(st.blend);
      var phase = a.rel + (b.rel - a.rel) * pp;
      return clockTime(clock, phase);
    }
    function positionAt(fi, x) {
      var s = motionStateAtTime(x);
      var a = template(s.gait)[fi];
      var b = template(s.next >= 0 ? s.next : s.gait)[fi];
      var pp = motionCurve(s.blend);
      var phase = a.rel + (b.rel - a.rel) * pp;
      var contact = clockTime(clock, phase);
      var k = contactKinematics(contact);
      var stance = (a.stanceDuration + (b.stanceDuration - a.stanceDuration) * pp) * k.support;
      var chosen = pp < 0.5 ? a : b;
      var aw = a.trotPair ? 1 : 0, bw = b.trotPair ? 1 : 0;
      return {
        foot: chosen.foot,
        time: contact,
        stanceDuration: clockTime(clock, phase + stance / D) - contact,
        roleAccent: a.roleAccent + (b.roleAccent - a.roleAccent) * pp,
        trotWeight: aw + (bw - aw) * pp,
        pairPan: chosen.pairPan,
        cycle: chosen.cycle,
        sourceGait: s.gait,
        targetGait: s.next,
        transitionProgress: pp,
        tempo: s.tempo,
        kinematics: k
      };
    }

    var out = [];
    var lo0 = T - 0.15 * D, hi0 = T + 1.15 * D;
    // Where the blend cannot change over the search range the landing is one number; the bisection then
    // only has to retrace its steps to end at the same trial time.
    var steady = blendConstantOver(lo0, hi0);
    for (var i = 0; i < baseEvents.length; i++) {
      var fi = footIndex(baseEvents[i].foot);
      var lo = lo0, hi = hi0;
      var landing = steady ? landingAt(fi, lo0) : 0;
      for (var step = 0; step < 24; step++) {
        var mid = (lo + hi) / 2;
        if ((steady ? landing : landingAt(fi, mid)) > mid) lo = mid;
        else hi = mid;
      }
      out.push(positionAt(fi, (lo + hi) / 2));
    }
    return out;
  }

  // ---------------------------------------------------------------------------------------------------------
  // Saddle layer.
  function saddleHash(cycleIndex, pulseIndex) {
    var x = (seed ^ Math.imul(cycleIndex + 1, 0x9e3779b1) ^ Math.imul(pulseIndex + 7, 0x85ebca6b)) >>> 0;
    x = (x ^ (x >>> 16)) >>> 0;
    x = Math.imul(x, 0x7feb352d) >>> 0;
    x = (x ^ (x >>> 15)) >>> 0;
    x = Math.imul(x, 0x846ca68b) >>> 0;
    x = (x ^ (x >>> 16)) >>> 0;
    return x;
  }

  var hits = [];
  var saddle = [];
  var cycles = [];

  function addSaddleCycle(gait, cycleIndex, cycleStart, cycleDuration, sf, en, nextGait, progress) {
    if (nextGait !== undefined && nextGait !== null && nextGait !== gait && progress > 0) {
      var blend = motionCurve(progress);
      var parts = [[gait, 1 - blend], [nextGait, blend]];
      for (var q = 0; q < 2; q++) {
        var weight = parts[q][1];
        if (weight <= 0) continue;
        var from = saddle.length;
        addSaddleCycle(parts[q][0], cycleIndex, cycleStart, cycleDuration, sf, en);
        for (var j = from; j < saddle.length; j++) saddle[j].gain *= weight;
      }
      return;
    }
    if (!saddleEnabled || saddleSliceCount <= 0 || saddleWalkSliceCount <= 0) return;
    var profile = SADDLE_GAIT_PROFILES[gait] || SADDLE_GAIT_PROFILES.walk;
    var walk = gait === "walk";
    var gaitEnergy = clamp(Math.pow(Math.max(0.1, en), 0.48), 0.48, 1.65);
    for (var k = 0; k < profile.phases.length; k++) {
      var phi = profile.phases[k];
      var h = saddleHash(cycleIndex, k);
      var control = naturalnessAt(cycleStart + phi * cycleDuration);
      var humanOffset = ((h & 1023) / 1023 - 0.5) * control * (walk ? 0.036 : 0.02);
      var rateVariation = (((h >>> 10) & 1023) / 1023 - 0.5) * 0.055 * control;
      var gainVariation = 1 + (0.88 + (((h >>> 20) & 255) / 255) * 0.24 - 1) * control;
      saddle.push({
        time: Math.max(0, cycleStart + phi * cycleDuration + humanOffset),
        gait: gait,
        cycle: cycleIndex,
        sliceIndex: h % (walk ? saddleWalkSliceCount : saddleSliceCount),
        rate: clamp(profile.rate * Math.pow(Math.max(0.3, sf), 0.2) * (1 + rateVariation), 0.68, 1.55),
        gain: profile.gains[k] * gaitEnergy * gainVariation,
        duration: profile.duration,
        pan: (((h >>> 8) & 255) / 255 - 0.5) * (walk ? 0.055 : 0.12) * setPanStrength / 100,
        settling: false
      });
    }
  }

  function addSettlingMovement() {
    if (!(envStop > 0) || !saddleEnabled || saddleWalkSliceCount <= 0 || hits.length === 0) return;
    var lastContact = 0;
    for (var i = 0; i < hits.length; i++) lastContact = Math.max(lastContact, hits[i].time);
    var first = null;
    for (i = 0; i < hits.length; i++) {
      if (hits[i].time >= cruiseEnd && (first === null || hits[i].time < first.time)) first = hits[i];
    }
    if (first === null) first = hits[0];
    var last = hits[hits.length - 1];
    var loss = clamp((first.tempo - last.tempo) / Math.max(1, first.tempo), 0, 1);
    var elapsed = Math.max(0.3, lastContact - first.time);
    var strength = clamp((3 * loss) / elapsed, 0, 1);
    var cut = lastContact - (0.18 + 0.12 * strength);
    var kept = [];
    for (i = 0; i < saddle.length; i++) if (saddle[i].time < cut) kept.push(saddle[i]);
    saddle = kept;
    saddle.push({
      time: lastContact + 0.1 + 0.18 * (1 - strength),
      gait: "walk",
      cycle: Math.max(0, cycles.length - 1),
      sliceIndex: saddleHash(cycles.length, 9) % saddleWalkSliceCount,
      rate: 0.78 + 0.1 * strength,
      gain: (0.045 + 0.085 * strength) * Math.pow(Math.max(0.1, setEnergy / 60), 0.48),
      duration: 0.85 + 0.3 * strength,
      pan: 0,
      settling: true
    });
  }

  // The nearest contact to t in a time-sorted list; on equal distances the earlier one, as a scan from the
  // first contact that only moves on to a strictly closer one would find.
  function nearestContact(contacts, t) {
    var lo = 0, hi = contacts.length; // first index with time >= t
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (contacts[mid].time < t) lo = mid + 1;
      else hi = mid;
    }
    if (lo === 0) return 0;
    var left = lo - 1;
    var dLeft = Math.abs(contacts[left].time - t);
    if (lo < contacts.length && Math.abs(contacts[lo].time - t) < dLeft) return lo;
    while (left > 0 && Math.abs(contacts[left - 1].time - t) === dLeft) left--;
    return left;
  }

  function alignSaddleToSupport(loop, period) {
    if (hits.length === 0 || saddle.length === 0) return;
    var contacts = hits.slice().sort(byTime);
    var events = saddle.slice().sort(byTime);
    var out = [];
    var buckets = {}; // bucket of 35 ms -> indexes into out of its non-settling events
    var nc = contacts.length;
    for (var i = 0; i < events.length; i++) {
      var ev = events[i];
      if (ev.settling) {
        out.push(ev);
        continue;
      }
      var best = nearestContact(contacts, ev.time);
      var contact = contacts[best];
      var next = best + 1 < nc ? contacts[best + 1] : null;
      var delay = clamp(contact.stanceDuration * 0.18, 0.018, 0.12);
      var time = next ? contact.time + Math.min(delay, Math.max(0.006, 0.35 * (next.time - contact.time)))
                      : contact.time + delay;
      ev.gain *= clamp(Math.sqrt(contact.gain), 0.75, 1.2);
      if (loop) {
        time = time % period;
        if (time < 0) time += period;
        if (time >= period) time = 0;
      }
      ev.time = time;
      // The first event of `out` (in its order) closer than 35 ms; the buckets only narrow the search.
      var bucket = Math.floor(time / MERGE_BUCKET);
      var first = -1;
      for (var nb = bucket - 2; nb <= bucket + 2; nb++) {
        var members = buckets[nb];
        if (members === undefined) continue;
        for (var q = 0; q < members.length; q++) {
          var at = members[q];
          if ((first < 0 || at < first) && Math.abs(out[at].time - time) < 0.035) first = at;
        }
      }
      if (first < 0) {
        addToBucket(buckets, bucket, out.length);
        out.push(ev);
      } else if (ev.gain > out[first].gain) {
        var o = out[first];
        removeFromBucket(buckets, Math.floor(o.time / MERGE_BUCKET), first);
        for (var m in ev) o[m] = ev[m];
        addToBucket(buckets, bucket, first);
      }
    }
    saddle = out.sort(byTime);
  }
  var MERGE_BUCKET = 0.035;
  function addToBucket(buckets, b, index) {
    if (buckets[b] === undefined) buckets[b] = [];
    buckets[b].push(index);
  }
  function removeFromBucket(buckets, b, index) {
    var list = buckets[b];
    list.splice(list.indexOf(index), 1);
  }

  // ---------------------------------------------------------------------------------------------------------
  // Schedule assembly.
  function gaitDynamics(g) {
    var jit = setJitter / 1000, vj = setVolJitter / 100, pj = setPitchJitter / 100, dr = setTempoDrift / 100;
    if (g === 0)
      return { jitter: Math.max(jit, 0.0035), volJ: Math.max(vj, 0.08), pitchJ: Math.max(pj, 0.008),
               drift: loopMode ? dr : Math.max(dr, 0.02), transientBase: 1, bodyBase: 1 };
    if (g === 1)
      return { jitter: Math.max(jit, 0.01), volJ: Math.max(vj, 0.1), pitchJ: Math.max(pj, 0.02),
               drift: loopMode ? dr : Math.max(dr, 0.03), transientBase: 1, bodyBase: 1 };
    if (g === 2)
      return { jitter: Math.max(jit, 0.01), volJ: Math.max(vj, 0.065), pitchJ: Math.max(pj, 0.012),
               drift: Math.max(dr, 0.025), transientBase: 0.94, bodyBase: 1.04 };
    return { jitter: Math.max(jit, 0.018), volJ: Math.max(vj, 0.12), pitchJ: Math.max(pj, 0.025),
             drift: Math.max(dr, 0.045), transientBase: 0.88, bodyBase: 1.08 };
  }
  function transitionDynamics(g, target, progress) {
    var a = gaitDynamics(g);
    if (target < 0) return a;
    var b = gaitDynamics(target);
    var m = motionCurve(progress);
    var out = {};
    for (var k in a) out[k] = a[k] + (b[k] - a[k]) * m;
    return out;
  }

  function buildSchedule() {
    resetRng();
    hits = [];
    saddle = [];
    cycles = [];
    var duration = 0;
    if (sampleCount === 0) return { hits: [], saddle: [], duration: 0 };

    var total = envStart + envCruise + envStop;
    var cursor = envStart > 0 ? 0.18 : 0;
    var cycleIndex = 0;
    var strideEnergy = 1, strideTone = 1, previousDrift = 1, previousShared = 0;
    var footHistory = [null, null, null, null];
    var planted = [false, false, false, false];
    var plantedCount = 0;
    var humanAmount = setJitter / 100;
    var startOrStop = envStart > 0 || envStop > 0;
    var strideEnergyFactor = 0.45 + 0.55 * strideFactor + 0.45 * Math.max(0, speedFactor - 1) +
                             0.22 * Math.max(0, 1 - speedFactor);
    var M = massRatio;
    var massPitch = Math.pow(M, -0.055), speedPitch = Math.pow(speedFactor, 0.1);
    var stridePitch = Math.pow(strideFactor, 0.05);
    var massFilter = Math.pow(M, -0.1);
    var speedBright = Math.pow(speedFactor, 0.22), strideBright = Math.pow(strideFactor, 0.1);
    var plantAt = envStart + envCruise + 0.85 * envStop;
    var plantState = { gait: 0, next: -1, blend: 0, tempo: 0 };

    while (cursor < total || (envStop > 0 && plantedCount < 4)) {
      var s = motionStateAtTime(cursor);
      var g = s.gait;
      var target = s.next >= 0 && s.next !== g ? s.next : -1;
      var progress = target >= 0 ? s.blend : 0;

      var dyn = transitionDynamics(g, target, progress);
      var control = naturalnessAt(cursor);
      var jitter = dyn.jitter * control, volJ = dyn.volJ * control, pitchJ = dyn.pitchJ * control;
      var drift = dyn.drift * control;

      var driftFactor = 1 + (previousDrift - 1) * control;
      var clock = motionCycleClock(cursor, driftFactor, speedFactor, strideFactor);
      var D = clock.duration;
      if (!(isFinite(D) && D > 0)) throw new Error("Invalid cycle duration");
      cycles.push({
        start: cursor,
        duration: D,
        nominalDuration: D / driftFactor,
        boundaryCycle: startOrStop && (cursor < envStart || cursor + D > cruiseEnd)
      });

      var opts = {
        humanization: humanAmount * control,
        gait: g,
        target: target,
        progress: progress,
        stability: stability,
        correlation: correlation,
        dissociationMs: dissociationMs,
        suspensionPct: suspensionPct,
        strideFactor: strideFactor,
        speedFactor: speedFactor,
        jitter: jitter,
        drift: drift,
        panStrength: panStrength,
        previousDrift: driftFactor,
        previousSharedJitter: previousShared * control
      };
      var events = generateContactMotion(cycleIndex, cursor, D, opts, clock);
      previousDrift = opts.previousDrift;
      previousShared = opts.previousSharedJitter;

      // Contact-order guard: a hoof never lands twice almost at once nor overtakes its previous contact.
      for (var i = 0; i < events.length; i++) {
        var ev = events[i];
        var fi = footIndex(ev.foot);
        var prev = footHistory[fi];
        if (prev !== null) ev.time = Math.max(ev.time, prev.time + Math.min(0.08, 0.2 * Math.min(prev.duration, D)));
        footHistory[fi] = { time: ev.time, duration: D };
        ev.terminal = false;
      }

      if (envStop > 0) {
        events = events.slice().sort(byTime);
        var kept = [];
        for (i = 0; i < events.length; i++) {
          ev = events[i];
          fi = footIndex(ev.foot);
          if (planted[fi]) continue;
          if (ev.time >= plantAt) {
            var ps = stateInto(ev.time, plantState);
            if (ps.gait === 0 && ps.blend < 0.15) {
              ev.terminal = true;
              planted[fi] = true;
              plantedCount++;
            }
          }
          kept.push(ev);
        }
        events = kept;
      }

      withRandomStream("audio", function () {
        var a = gaussian();
        var b = gaussian();
        var amount = 0.16 * stability + 0.05;
        strideEnergy = clamp(smooth(strideEnergy, 1 + a * volJ * 0.3, amount), 0.72, 1.3);
        strideTone = clamp(smooth(strideTone, 1 + b * pitchJ * 0.3, amount), 0.94, 1.06);
        for (var j = 0; j < events.length; j++) {
          var m = events[j];
          var profile = FOOT_PROFILES[m.foot];
          var x = motionExpression(m.time, m.foot);
          var k = m.kinematics;
          var sampleIndex = nextSampleIndex({
            foot: m.foot,
            sourceGait: m.sourceGait,
            targetGait: m.targetGait,
            transitionProgress: m.transitionProgress,
            roleAccent: m.roleAccent * x.gain * k.load
          });
          var v = proceduralVariant();
          var nLoud = gaussian();
          var loudness = clamp(strideEnergy * strideEnergyFactor * m.roleAccent * (1 + nLoud * volJ * 0.55) * energy *
                                   massFactor * (0.62 + 0.38 * speedFactor),
                               0.03, 4.5);
          var brightness = clamp(10500 * strideTone * v.high * speedBright * strideBright, 1300, 22000);
          var nPan = gaussian();
          var plainPan = clamp(profile.pan * panStrength + nPan * 0.028 * panStrength, -1, 1);
          var pairGain = 1 - 0.28 * m.trotWeight;
          var trotPan = plainPan;
          if (m.trotWeight > 0) {
            var nTrot = gaussian();
            trotPan = clamp(m.pairPan + profile.pan * panStrength * 0.48 + nTrot * 0.01 * panStrength, -0.34, 0.34);
          }
          var pan = m.trotWeight === 1 ? trotPan : m.trotWeight === 0 ? plainPan : plainPan + (trotPan - plainPan) * m.trotWeight;
          var nPitch = gaussian();
          hits.push({
            time: m.time,
            sampleIndex: sampleIndex,
            gain: Math.max(0.025, profile.gain * pairGain * loudness * v.gain),
            rate: clamp(profile.pitch * strideTone * (1 + nPitch * pitchJ * 0.55) * v.rate * massPitch * speedPitch *
                           stridePitch, 0.45, 1.75),
            pan: pan,
            filterFreq: clamp(brightness * massFilter, 1300, 22000),
            transient: clamp((setTransient / 55) * profile.transient * (0.76 + 0.24 * strideFactor) * dyn.transientBase,
                             0, 4.5),
            body: clamp((setBody / 60) * profile.body * (0.7 + 0.3 * strideFactor) * dyn.bodyBase, 0, 4.0),
            massRatio: M,
            foot: m.foot,
            beat: m.cycle,
            stanceDuration: m.stanceDuration,
            tempo: m.tempo,
            terminalContact: m.terminal === true,
            supportFactor: k.support,
            panStrength: panStrength
          });
        }
      });

      var firstSaddle = saddle.length;
      addSaddleCycle(GAIT_NAMES[g], cycleIndex, cursor, D, speedFactor, energy,
                     target >= 0 ? GAIT_NAMES[target] : undefined, progress);
      for (i = firstSaddle; i < saddle.length; i++) saddle[i].time = clockTime(clock, (saddle[i].time - cursor) / D);

      cursor += D;
      cycleIndex += 1;
      if (cycleIndex > 20000) throw new Error("Cycle count exceeds safety limit");
    }

    // -------------------------------------------------------------------------------------------------------
    // Finishing passes.
    if (setJitter === 100 && cycles.length >= 2) calibrateHumanization();

    for (i = 0; i < hits.length; i++) {
      var h = hits[i];
      var kin = contactKinematics(h.time);
      var cyc = cycles[h.beat];
      var variation = cyc ? cyc.nominalDuration / cyc.duration : 1;
      var velocity = clamp(kin.velocity * variation, 0.15, 4);
      h.stanceDuration *= clamp(Math.pow(velocity, -0.12), 0.84, 1.16) / h.supportFactor;
      h.gain *= clamp(Math.pow(velocity, 0.2), 0.78, 1.32);
      h.transient *= clamp(Math.pow(velocity, 0.15), 0.8, 1.25);
      h.body *= clamp(Math.pow(velocity, 0.1), 0.88, 1.15);
    }

    hits.sort(byTime);

    if (envStart > 0 || envStop > 0) {
      var lastContact = 0;
      for (i = 0; i < hits.length; i++) lastContact = Math.max(lastContact, hits[i].time);
      var end = envStop > 0 ? lastContact + 0.18 : cursor;
      for (i = 0; i < hits.length; i++) {
        h = hits[i];
        var x = motionExpression(h.time, h.foot);
        h.gain *= x.gain;
        h.transient *= x.transient;
        h.body *= x.body;
        if (h.terminalContact) h.stanceDuration = Math.max(0.18, end - h.time + 0.1);
      }
      if (envStop > 0) {
        var keptSaddle = [];
        for (i = 0; i < saddle.length; i++) if (saddle[i].time < lastContact) keptSaddle.push(saddle[i]);
        saddle = keptSaddle;
      }
      for (i = 0; i < saddle.length; i++) saddle[i].gain *= motionExpression(saddle[i].time).saddle;
      addSettlingMovement();
      cursor = end;
    }

    var earliest = 0;
    for (i = 0; i < hits.length; i++) earliest = Math.min(earliest, hits[i].time);
    for (i = 0; i < saddle.length; i++) earliest = Math.min(earliest, saddle[i].time);
    var offset = -earliest;
    if (offset > 0) {
      for (i = 0; i < hits.length; i++) hits[i].time += offset;
      for (i = 0; i < saddle.length; i++) saddle[i].time += offset;
    }

    duration = cursor + offset;
    for (i = 0; i < hits.length; i++) duration = Math.max(duration, hits[i].time + 0.001);
    for (i = 0; i < saddle.length; i++) duration = Math.max(duration, saddle[i].time + 0.001);

    if (loopMode) {
      duration = cursor;
      for (i = 0; i < hits.length; i++) hits[i].time = wrapTime(hits[i].time - offset, cursor);
      for (i = 0; i < saddle.length; i++) saddle[i].time = wrapTime(saddle[i].time - offset, cursor);
    }

    hits.sort(byTime);
    saddle.sort(byTime);

    finalizeSupport();
    alignSaddleToSupport(loopMode, duration);

    var clean = isCleanAudio();
    if (!clean) {
      for (i = 0; i < hits.length; i++) {
        h = hits[i];
        var si = h.sampleIndex;
        h.transient *= 1 - 0.55 * fBright[si];
        h.body *= 1 - 0.45 * fLow[si];
        h.rate = 1 + (h.rate - 1) * (0.7 - 0.3 * fRustle[si]);
        h.filterFreq = Math.max(h.filterFreq, 10500 + 7500 * fRustle[si]);
        h.preserveTexture = fRustle[si];
      }
      applyCloseImpactMix();
    } else {
      for (i = 0; i < hits.length; i++) {
        h = hits[i];
        h.clean = true;
        h.gain = energy;
        h.rate = 1;
        h.pan = FOOT_PROFILES[h.foot].pan * panStrength;
        h.transient = 0;
        h.body = 0;
      }
    }
    return { hits: hits, saddle: saddle, duration: duration };
  }

  function wrapTime(t, period) {
    var r = t % period;
    if (r < 0) r += period;
    if (r >= period) r = 0; // a tiny negative remainder can round up to the period itself
    return r;
  }

  function calibrateHumanization() {
    var n = cycles.length;
    var controlled = false;
    for (var i = 0; i < n; i++) if (cycles[i].boundaryCycle) controlled = true;
    var raw = [], measured = [];
    var rMin = Infinity, rMax = -Infinity;
    for (i = 0; i < n; i++) {
      var r = cycles[i].duration / cycles[i].nominalDuration;
      raw.push(r);
      rMin = Math.min(rMin, r);
      rMax = Math.max(rMax, r);
      if (!controlled || !cycles[i].boundaryCycle) measured.push(i);
    }
    if (measured.length < 2 || rMax - rMin <= 1e-10) return;
    var mean = 0;
    for (i = 0; i < measured.length; i++) mean += raw[measured[i]];
    mean /= measured.length;
    function factor(idx, k) {
      return clamp(1 + (raw[idx] - mean) * k, 0.3, 1.8);
    }
    function cv(k) {
      var m = 0;
      for (var q = 0; q < measured.length; q++) m += factor(measured[q], k);
      m /= measured.length;
      var v = 0;
      for (q = 0; q < measured.length; q++) {
        var d = factor(measured[q], k) - m;
        v += d * d;
      }
      v /= measured.length;
      return Math.sqrt(v) / m;
    }
    var lo = 0, hi = 1;
    while (cv(hi) < 0.4 && hi < 1e6) hi *= 2;
    for (var step = 0; step < 40; step++) {
      var mid = (lo + hi) / 2;
      if (cv(mid) < 0.4) lo = mid;
      else hi = mid;
    }
    var k = (lo + hi) / 2;
    var totalLength = 0, boundaryLength = 0, measuredNominal = 0;
    var isMeasured = [];
    for (i = 0; i < n; i++) isMeasured.push(false);
    for (i = 0; i < measured.length; i++) isMeasured[measured[i]] = true;
    for (i = 0; i < n; i++) {
      totalLength += cycles[i].duration;
      if (!isMeasured[i]) boundaryLength += cycles[i].duration;
      else measuredNominal += cycles[i].nominalDuration * factor(i, k);
    }
    var scale = (totalLength - boundaryLength) / measuredNominal;
    var oldStart = [], newStart = [], ratio = [];
    var at = cycles[0].start;
    for (i = 0; i < n; i++) {
      var c = cycles[i];
      var length = isMeasured[i] ? c.nominalDuration * factor(i, k) * scale : c.duration;
      oldStart.push(c.start);
      newStart.push(at);
      ratio.push(length / c.duration);
      c.start = at;
      c.duration = length;
      at += length;
    }
    for (i = 0; i < hits.length; i++) {
      var h = hits[i], b = h.beat;
      if (b >= 0 && b < n) {
        h.time = newStart[b] + (h.time - oldStart[b]) * ratio[b];
        h.stanceDuration *= ratio[b];
      }
    }
    for (i = 0; i < saddle.length; i++) {
      var ev = saddle[i], cy = ev.cycle;
      if (cy >= 0 && cy < n) ev.time = newStart[cy] + (ev.time - oldStart[cy]) * ratio[cy];
    }
  }

  function finalizeSupport() {
    var lastByFoot = [null, null, null, null];
    for (var i = 0; i < hits.length; i++) {
      var h = hits[i];
      var fi = footIndex(h.foot);
      var prev = lastByFoot[fi];
      if (prev !== null) prev.stanceDuration = Math.min(prev.stanceDuration, 0.9 * (h.time - prev.time));
      lastByFoot[fi] = h;
    }
  }

  function applyCloseImpactMix() {
    var n = hits.length;
    if (n < 2) return;
    for (var i = 0; i < n; i++) {
      var h = hits[i];
      var proximity = 0, nearest = Infinity, side = 0;
      var jFrom = Math.max(0, i - 6), jTo = Math.min(n - 1, i + 6);
      for (var j = jFrom; j <= jTo; j++) {
        if (j === i) continue;
        var d = Math.abs(hits[j].time - h.time);
        if (d > 0.045) continue;
        proximity += Math.exp(-d / 0.018);
        if (d < nearest) {
          nearest = d;
          side = hits[j].time < h.time ? 1 : -1;
        }
      }
      if (proximity === 0) continue;
      var compensation = clamp(1 / Math.sqrt(1 + 0.72 * proximity), 0.62, 1);
      h.gain = Math.max(0.025, h.gain * compensation);
      h.transient = clamp(h.transient * (1 - 0.1 * Math.min(1, proximity)), 0, 4.5);
      if (nearest < 0.018) {
        h.filterFreq = clamp(h.filterFreq * (side === 1 ? 0.985 : 1.012), 1300, 22000);
        h.pan = clamp(h.pan + side * 0.018 * h.panStrength, -1, 1);
      }
    }
  }

  return buildSchedule();
}
