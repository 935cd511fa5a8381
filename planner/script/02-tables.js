// Tables and streams: continues the body of plan() begun in 01-helpers.js. plan() holds the settings, gait
// and foot tables, random streams and sample-choice memory of one plan.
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

  // ---------------------------------------------------------------------------------------------------------
  // Random streams: `rs` is the active state; the motion stream is the default active state.
  var rs = 0;
  var streams = { selection: 0, audio: 0 };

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
  var inBag = []; // per sample: how many times it is in the bag
  var lastChosen = -1;
  // The timbre history as two parallel lists, oldest first: the sample and the foot of each entry.
  var historySamples = [], historyFeet = [];
  var strengths = [];
  var logStrengths = [], logLow = 0, logSpan = 0;
  var fBright = [], fLow = [], fAttack = [], fTail = [], fRustle = [];
  var repeatCache = null; // exp(-timbreDistance(i, j) / 0.008), filled lazily

  function resetRng() {
    rs = seed >>> 0;
    streams.selection = (seed ^ 0x9e3779b9) >>> 0;
    streams.audio = (seed ^ 0x85ebca6b) >>> 0;
    bag = [];
    inBag = [];
    for (var b = 0; b < sampleCount; b++) inBag.push(0);
    historySamples = [];
    historyFeet = [];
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
    termBlocks = [];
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
  var historyFoot = [], historyDecay = [];
  // A history entry's contribution to the repetition of every sample depends only on its sample, whether its
  // foot is the current one, and its age: up to 64 samples these terms are kept, one block of n per triple,
  // each term computed as the sum below would compute it.
  var TERM_BLOCK_SAMPLES = 64;
  var termBlocks = [];
  var historyBlocks = [];
  function termBlock(sample, sameFoot, age) {
    var key = (sample * 2 + (sameFoot ? 1 : 0)) * 8 + age;
    var block = termBlocks[key];
    if (block === undefined) {
      var n = sampleCount;
      var foot = sameFoot ? 1 : 0.55, decay = HISTORY_DECAY[age];
      block = [];
      for (var idx = 0; idx < n; idx++) {
        var r = repeatCache[idx * n + sample];
        if (r < 0) r = repeatTerm(idx, sample);
        block.push(r * foot * decay);
      }
      termBlocks[key] = block;
    }
    return block;
  }
  // The parts of the loudness target and the cooldown that depend on the settings alone.
  var energyTarget = 0.22 * Math.log2(Math.max(0.1, setEnergy / 60));
  var massTarget = 0.16 * Math.log2(Math.max(0.1, setMass / 500));
  var cooldown = Math.min(sampleCount - 1, Math.max(1, Math.floor(Math.sqrt(sampleCount) / 2)));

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
    var np = 0;
    for (var i = 0; i < n; i++) {
      if (i !== lastChosen && inBag[i] === 0) pool[np++] = i;
    }
    var from = GAIT_STRENGTH[motion.sourceGait];
    var to = motion.targetGait >= 0 ? GAIT_STRENGTH[motion.targetGait] : from;
    var blend = motion.transitionProgress;
    var target = clamp(from + (to - from) * blend + energyTarget + massTarget + 0.5 * (motion.roleAccent - 1), 0, 1);
    var m = historySamples.length;
    var foot = motion.foot;
    var lm = levelMatchFor(target);
    var weights = poolWeights;
    var history = historySamples;
    var sum = 0;
    var pi, idx, repetition, w;
    if (n <= TERM_BLOCK_SAMPLES) {
      var blocks = historyBlocks;
      for (var hb = 0; hb < m; hb++) {
        var age = m - 1 - hb, same = historyFeet[hb] === foot;
        var block = termBlocks[(history[hb] * 2 + (same ? 1 : 0)) * 8 + age];
        blocks[hb] = block === undefined ? termBlock(history[hb], same, age) : block;
      }
      if (m === 8) {
        // The full history, the sum below written out in the same order.
        var b0 = blocks[0], b1 = blocks[1], b2 = blocks[2], b3 = blocks[3];
        var b4 = blocks[4], b5 = blocks[5], b6 = blocks[6], b7 = blocks[7];
        for (pi = 0; pi < np; pi++) {
          idx = pool[pi];
          repetition = 0 + b0[idx] + b1[idx] + b2[idx] + b3[idx] + b4[idx] + b5[idx] + b6[idx] + b7[idx];
          w = lm[idx] * (0.12 + 0.88 * Math.exp(-1.8 * repetition));
          weights[pi] = w;
          sum += w;
        }
      } else {
        for (pi = 0; pi < np; pi++) {
          idx = pool[pi];
          repetition = 0;
          for (var kb = 0; kb < m; kb++) repetition += blocks[kb][idx];
          w = lm[idx] * (0.12 + 0.88 * Math.exp(-1.8 * repetition));
          weights[pi] = w;
          sum += w;
        }
      }
    } else {
      for (var hk = 0; hk < m; hk++) {
        historyFoot[hk] = historyFeet[hk] === foot ? 1 : 0.55;
        historyDecay[hk] = HISTORY_DECAY[m - 1 - hk];
      }
      for (pi = 0; pi < np; pi++) {
        idx = pool[pi];
        repetition = 0;
        var row = idx * n;
        for (var k = 0; k < m; k++) {
          var r = repeatCache[row + history[k]];
          if (r < 0) r = repeatTerm(idx, history[k]);
          repetition += r * historyFoot[k] * historyDecay[k];
        }
        w = lm[idx] * (0.12 + 0.88 * Math.exp(-1.8 * repetition));
        weights[pi] = w;
        sum += w;
      }
    }
    var choice = rand() * sum;
    var selected = pool[np - 1];
    for (pi = 0; pi < np; pi++) {
      choice -= weights[pi];
      if (choice <= 0) {
        selected = pool[pi];
        break;
      }
    }
    bag.push(selected);
    inBag[selected]++;
    while (bag.length > cooldown) inBag[bag.shift()]--;
    lastChosen = selected;
    historySamples.push(selected);
    historyFeet.push(foot);
    if (historySamples.length > 8) {
      historySamples.shift();
      historyFeet.shift();
    }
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
    return proceduralVariantInto({ rate: 0, gain: 0, high: 0 });
  }
  // The per-hit variation factors, into a scratch record.
  function proceduralVariantInto(out) {
    var amount = setSampleVariant / 100;
    randSigned(); // kept so the stream does not depend on the amount
    var g1 = gaussian();
    var g2 = gaussian();
    gaussian(); // unused
    var g4 = gaussian();
    out.rate = 1 + 0.055 * amount * g1;
    out.gain = 1 + 0.12 * amount * g2;
    out.high = 1 + 0.28 * amount * g4;
    return out;
  }

  function isCleanAudio() {
    return setSampleVariant === 0 && setTransient === 0 && setBody === 0 && setVolJitter === 0 &&
           setPitchJitter === 0 && setMass === 500;
  }
