// Schedule assembly: the loop that walks the clip one gait cycle at a time, places each cycle's contacts,
// keeps hooves from landing twice or out of order, plants the feet when the horse stops, turns every
// contact into a hit and lets the saddle layer add its movements.
// Input: every earlier stage. Output: build(), which returns the hit, saddle and cycle lists and the end
// of the last cycle, or null when there are no samples.
function scheduleStage(env) {
  "use strict";
  var Math = globalThis.Math;
  // The engine's functions as locals: a call then skips looking the name up on Math.
  var mathMax = Math.max, mathMin = Math.min, mathPow = Math.pow;
  var clamp = env.helpers.clamp;
  var smooth = env.helpers.smooth;
  var motionCurve = env.helpers.motionCurve;
  var sortedByTime = env.helpers.sortedByTime;
  var keepShapes = env.helpers.keepShapes;
  var GAIT_NAMES = env.tables.GAIT_NAMES;
  var FOOT_PROFILES = env.tables.FOOT_PROFILES;
  var FOOT_NAMES = env.tables.FOOT_NAMES;
  var FOOT_INDEX = env.tables.FOOT_INDEX; // every contact's foot is one of the four
  var set = env.settings;
  var setJitter = set.setJitter, setVolJitter = set.setVolJitter, setPitchJitter = set.setPitchJitter;
  var setTempoDrift = set.setTempoDrift, setTransient = set.setTransient, setBody = set.setBody;
  var loopMode = set.loopMode;
  var energy = set.energy, massFactor = set.massFactor, massRatio = set.massRatio;
  var speedFactor = set.speedFactor, strideFactor = set.strideFactor, panStrength = set.panStrength;
  var stability = set.stability, correlation = set.correlation;
  var dissociationMs = set.dissociationMs, suspensionPct = set.suspensionPct;
  var random = env.random;
  var gaussian = random.gaussian;
  var enterStream = random.enter, leaveStream = random.leave;
  var randomState = random.state, setRandomState = random.setState;
  // The audio stream's generator and variation scales, as the random stage has them (non-integer-typed).
  var LCG_A = 1664525.5 - 0.5, LCG_C = 1013904223.5 - 0.5, INV_2_32 = 1 / 4294967296, NEG_TWO = -2.5 + 0.5;
  var mathSqrt = Math.sqrt, mathLog = Math.log, mathCos = Math.cos, TWO_PI = 2 * Math.PI;
  var variation = set.setSampleVariant / 100;
  var rateScale = 0.055 * variation, gainScale = 0.12 * variation, highScale = 0.28 * variation;
  var sampleChoice = env.sampleChoice;
  var selectSample = sampleChoice.selectSample;
  var motion = env.motion;
  var envStart = motion.envStart, envCruise = motion.envCruise, envStop = motion.envStop;
  var cruiseEnd = motion.cruiseEnd;
  var stateInto = motion.stateInto;
  var naturalnessAt = motion.naturalnessAt;
  var motionGainAt = motion.motionGainAt;
  var motionCycleClock = motion.motionCycleClock;
  var generateContactMotion = env.cycles.generateContactMotion;
  var addSaddleCycle = env.saddle.addSaddleCycle;

  function gaitDynamics(g) {
    var jit = setJitter / 1000, vj = setVolJitter / 100, pj = setPitchJitter / 100, dr = setTempoDrift / 100;
    if (g === 0)
      return { jitter: mathMax(jit, 0.0035), volJ: mathMax(vj, 0.08), pitchJ: mathMax(pj, 0.008),
               drift: loopMode ? dr : mathMax(dr, 0.02), transientBase: 1, bodyBase: 1 };
    if (g === 1)
      return { jitter: mathMax(jit, 0.01), volJ: mathMax(vj, 0.1), pitchJ: mathMax(pj, 0.02),
               drift: loopMode ? dr : mathMax(dr, 0.03), transientBase: 1, bodyBase: 1 };
    if (g === 2)
      return { jitter: mathMax(jit, 0.01), volJ: mathMax(vj, 0.065), pitchJ: mathMax(pj, 0.012),
               drift: mathMax(dr, 0.025), transientBase: 0.94, bodyBase: 1.04 };
    return { jitter: mathMax(jit, 0.018), volJ: mathMax(vj, 0.12), pitchJ: mathMax(pj, 0.025),
             drift: mathMax(dr, 0.045), transientBase: 0.88, bodyBase: 1.08 };
  }
  // Each gait's dynamics are fixed for the plan, so they are built once; callers only read them.
  var dynamicsCache = [null, null, null, null];
  function dynamicsOf(g) {
    var d = dynamicsCache[g];
    if (d === null || d === undefined) {
      d = gaitDynamics(g);
      if (g >= 0 && g < 4) dynamicsCache[g] = d;
    }
    return d;
  }
  var blendedDynamics = { jitter: 0, volJ: 0, pitchJ: 0, drift: 0, transientBase: 0, bodyBase: 0 };
  function transitionDynamics(g, target, progress) {
    var a = dynamicsOf(g);
    if (target < 0) return a;
    var b = dynamicsOf(target);
    var m = motionCurve(progress);
    var out = blendedDynamics;
    out.jitter = a.jitter + (b.jitter - a.jitter) * m;
    out.volJ = a.volJ + (b.volJ - a.volJ) * m;
    out.pitchJ = a.pitchJ + (b.pitchJ - a.pitchJ) * m;
    out.drift = a.drift + (b.drift - a.drift) * m;
    out.transientBase = a.transientBase + (b.transientBase - a.transientBase) * m;
    out.bodyBase = a.bodyBase + (b.bodyBase - a.bodyBase) * m;
    return out;
  }

  // One typed as a non-integer: with two such operands the engine stays on its fast path (same values).
  var ONE = 0.5 + 0.5;
  // A plan constant as a non-integer-typed number of the same value (-0 and non-integers already are).
  function typed(x) {
    return x !== (x | 0) || (x === 0 && 1 / x < 0) ? x : x === 0 ? ONE - ONE : (x + 0.5) - 0.5;
  }

  function build() {
    random.reset();
    sampleChoice.reset();
    var hits = [];
    var saddle = [];
    var cycles = [];
    if (set.sampleCount === 0) return null;

    var total = envStart + envCruise + envStop;
    var cursor = envStart > 0 ? 0.18 : 0;
    var cycleIndex = 0;
    var strideEnergy = 1, strideTone = 1, previousDrift = 1, previousShared = 0;
    var footHistory = [null, null, null, null];
    var planted = [false, false, false, false];
    var plantedCount = 0;
    var humanAmount = setJitter / 100;
    var startOrStop = envStart > 0 || envStop > 0;
    var strideEnergyFactor = typed(0.45 + 0.55 * strideFactor + 0.45 * mathMax(0, speedFactor - 1) +
                             0.22 * mathMax(0, 1 - speedFactor));
    var M = massRatio;
    var massPitch = typed(mathPow(M, -0.055)), speedPitch = typed(mathPow(speedFactor, 0.1));
    var stridePitch = typed(mathPow(strideFactor, 0.05));
    var massFilter = typed(mathPow(M, -0.1)), unitFilter = massFilter === 1;
    var speedBright = typed(mathPow(speedFactor, 0.22)), strideBright = typed(mathPow(strideFactor, 0.1));
    var speedLoud = typed(0.62 + 0.38 * speedFactor);
    var loudFactor = typed(energy), massLoud = typed(massFactor), panK = typed(panStrength);
    var amount = 0.16 * stability + 0.05;
    var transientScale = setTransient / 55, strideTransient = 0.76 + 0.24 * strideFactor;
    var bodyScale = setBody / 60, strideBody = 0.7 + 0.3 * strideFactor;
    var plantAt = envStart + envCruise + 0.85 * envStop;
    var plantState = { gait: 0, next: -1, blend: 0, tempo: 0 };
    var cycleState = { gait: 0, next: -1, blend: 0, tempo: 0 };
    var footLastTime = [0, 0, 0, 0], footLastDuration = [0, 0, 0, 0];
    var rampStart = envStart > 0, rampStop = envStop > 0;
    // The cycle options, refilled for every cycle: the cycle stage reads and updates them during its call
    // and keeps no hold on them.
    var opts = {
      humanization: 0,
      gait: 0,
      target: -1,
      progress: 0,
      stability: stability,
      correlation: correlation,
      dissociationMs: dissociationMs,
      suspensionPct: suspensionPct,
      strideFactor: strideFactor,
      speedFactor: speedFactor,
      jitter: 0,
      drift: 0,
      panStrength: panStrength,
      previousDrift: 1,
      previousSharedJitter: 0
    };
    var kept = [], keptCount = 0, hitCount = 0;

    // The per-foot products of fixed factors, each the leading part of its hit expression (same operands,
    // same order).
    var footPitch = [], footGain = [], footPan = [], footTrotPan = [], footTransient = [], footBody = [];
    for (var f = 0; f < 4; f++) {
      var fp = FOOT_PROFILES[FOOT_NAMES[f]];
      footPitch.push(fp.pitch);
      footGain.push(fp.gain);
      footPan.push(fp.pan * panStrength);
      footTrotPan.push(fp.pan * panStrength * 0.48);
      footTransient.push(transientScale * fp.transient * strideTransient);
      footBody.push(bodyScale * fp.body * strideBody);
    }
    // Each foot's clamped transient and body for the cycle's transientBase and bodyBase, recomputed only
    // when these change (inside a blend).
    var cycleTransient = [0, 0, 0, 0], cycleBody = [0, 0, 0, 0];
    var lastTransientBase = NaN, lastBodyBase = NaN;

    while (cursor < total || (envStop > 0 && plantedCount < 4)) {
      var s = stateInto(cursor, cycleState);
      var g = s.gait;
      var target = s.next >= 0 && s.next !== g ? s.next : -1;
      var progress = target >= 0 ? s.blend : 0;

      var dyn = transitionDynamics(g, target, progress);
      var control = naturalnessAt(cursor);
      if (control === 1) control = ONE; // the cruise's integer 1, as a non-integer-typed 1
      var jitter = dyn.jitter * control, volJ = dyn.volJ * control, pitchJ = dyn.pitchJ * control;
      var drift = dyn.drift * control;
      var transientBase = dyn.transientBase, bodyBase = dyn.bodyBase;
      if (transientBase !== lastTransientBase) {
        for (f = 0; f < 4; f++) {
          var tr = footTransient[f] * transientBase;
          if (!(tr > 0 && tr < 4.5)) tr = clamp(tr, 0, 4.5);
          cycleTransient[f] = tr;
        }
        lastTransientBase = transientBase;
      }
      if (bodyBase !== lastBodyBase) {
        for (f = 0; f < 4; f++) {
          var bd = footBody[f] * bodyBase;
          if (!(bd > 0 && bd < 4.0)) bd = clamp(bd, 0, 4.0);
          cycleBody[f] = bd;
        }
        lastBodyBase = bodyBase;
      }

      var driftFactor = ONE + (previousDrift - ONE) * control;
      var clock = motionCycleClock(cursor, driftFactor, speedFactor, strideFactor);
      var D = clock.duration;
      if (!(isFinite(D) && D > 0)) throw new Error("Invalid cycle duration");
      cycles.push({
        start: cursor,
        duration: D,
        nominalDuration: D / driftFactor,
        boundaryCycle: startOrStop && (cursor < envStart || cursor + D > cruiseEnd)
      });
      if (cycleIndex === 0) keepShapes(cycles[0]);

      opts.humanization = humanAmount * control;
      opts.gait = g;
      opts.target = target;
      opts.progress = progress;
      opts.jitter = jitter;
      opts.drift = drift;
      opts.previousDrift = driftFactor;
      opts.previousSharedJitter = previousShared * control;
      var events = generateContactMotion(cycleIndex, cursor, D, opts, clock);
      previousDrift = opts.previousDrift;
      previousShared = opts.previousSharedJitter;

      // Contact-order guard: a hoof never lands twice almost at once nor overtakes its previous contact.
      // The durations are finite and positive, so their minimums are plain comparisons; the maximum with
      // the contact time is Math.max to the bit (strict comparisons decide all but ties and NaN).
      for (var i = 0; i < events.length; i++) {
        var ev = events[i];
        var fi = FOOT_INDEX[ev.foot];
        if (footHistory[fi] !== null) {
          var lastDuration = footLastDuration[fi];
          var gap = 0.2 * (lastDuration < D ? lastDuration : D);
          var earliest = footLastTime[fi] + (gap < 0.08 ? gap : 0.08);
          var t = ev.time;
          ev.time = t > earliest ? t : earliest > t ? earliest : mathMax(t, earliest);
        }
        footHistory[fi] = true;
        footLastTime[fi] = ev.time;
        footLastDuration[fi] = D;
        ev.terminal = false;
      }

      if (envStop > 0) {
        events = sortedByTime(events);
        keptCount = 0;
        for (i = 0; i < events.length; i++) {
          ev = events[i];
          fi = FOOT_INDEX[ev.foot];
          if (planted[fi]) continue;
          if (ev.time >= plantAt) {
            var ps = stateInto(ev.time, plantState);
            if (ps.gait === 0 && ps.blend < 0.15) {
              ev.terminal = true;
              planted[fi] = true;
              plantedCount++;
            }
          }
          kept[keptCount++] = ev;
        }
        kept.length = keptCount;
        events = kept;
      }

      // The audio stream, without a closure per cycle.
      var savedStream = enterStream("audio");
      {
        var a = gaussian();
        var b = gaussian();
        strideEnergy = smooth(strideEnergy, ONE + a * volJ * 0.3, amount);
        if (!(strideEnergy > 0.72 && strideEnergy < 1.3)) strideEnergy = clamp(strideEnergy, 0.72, 1.3);
        strideTone = smooth(strideTone, ONE + b * pitchJ * 0.3, amount);
        if (!(strideTone > 0.94 && strideTone < 1.06)) strideTone = clamp(strideTone, 0.94, 1.06);
        // The leading products of the hit expressions that are fixed for the cycle.
        var cycleLoud = strideEnergy * strideEnergyFactor;
        var cycleBright = 10500 * strideTone;
        var rs = randomState();
        for (var j = 0; j < events.length; j++) {
          var m = events[j];
          var foot = m.foot, time = m.time, roleAccent = m.roleAccent, trotWeight = m.trotWeight;
          fi = FOOT_INDEX[foot];
          // Outside the start and stop ramps the motion gain is 1, and x * 1 is x.
          var accent = roleAccent;
          if ((rampStart && time < envStart) || (rampStop && time >= cruiseEnd)) accent = accent * motionGainAt(time, foot);
          var sampleIndex = selectSample(fi, m.sourceGait, m.targetGait, m.transitionProgress, accent * m.load);
          rs = (rs * LCG_A + LCG_C) >>> 0; // the variation'rs discarded uniform
          var u, gTrot = 0;
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          u = rs * INV_2_32;
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          var gRate = mathSqrt(NEG_TWO * mathLog(u)) * mathCos(TWO_PI * (rs * INV_2_32));
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          u = rs * INV_2_32;
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          var gGain = mathSqrt(NEG_TWO * mathLog(u)) * mathCos(TWO_PI * (rs * INV_2_32));
          // The variation'rs unused third normal number: drawn, never computed.
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          u = rs * INV_2_32;
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          var gHigh = mathSqrt(NEG_TWO * mathLog(u)) * mathCos(TWO_PI * (rs * INV_2_32));
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          u = rs * INV_2_32;
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          var gLoud = mathSqrt(NEG_TWO * mathLog(u)) * mathCos(TWO_PI * (rs * INV_2_32));
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          u = rs * INV_2_32;
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          var gPan = mathSqrt(NEG_TWO * mathLog(u)) * mathCos(TWO_PI * (rs * INV_2_32));
          if (trotWeight > 0) {
            do rs = (rs * LCG_A + LCG_C) >>> 0;
            while (!rs);
            u = rs * INV_2_32;
            do rs = (rs * LCG_A + LCG_C) >>> 0;
            while (!rs);
            gTrot = mathSqrt(NEG_TWO * mathLog(u)) * mathCos(TWO_PI * (rs * INV_2_32));
          }
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          u = rs * INV_2_32;
          do rs = (rs * LCG_A + LCG_C) >>> 0;
          while (!rs);
          var gPitch = mathSqrt(NEG_TWO * mathLog(u)) * mathCos(TWO_PI * (rs * INV_2_32));
          // Each clamp below is called only when its value is outside the open range, where it returns
          // the value itself.
          var loudness = cycleLoud * roleAccent * (ONE + gLoud * volJ * 0.55) * loudFactor * massLoud * speedLoud;
          if (!(loudness > 0.03 && loudness < 4.5)) loudness = clamp(loudness, 0.03, 4.5);
          var brightness = cycleBright * (ONE + highScale * gHigh) * speedBright * strideBright;
          if (!(brightness > 1300 && brightness < 22000)) brightness = clamp(brightness, 1300, 22000);
          var plainPan = footPan[fi] + gPan * 0.028 * panK;
          if (!(plainPan > -1 && plainPan < 1)) plainPan = clamp(plainPan, -1, 1);
          var pairGain = trotWeight === 0 ? ONE : ONE - 0.28 * trotWeight; // 1 - 0.28 * ±0 is 1
          var pan = plainPan;
          if (trotWeight > 0) {
            var trotPan = m.pairPan + footTrotPan[fi] + gTrot * 0.01 * panK;
            if (!(trotPan > -0.34 && trotPan < 0.34)) trotPan = clamp(trotPan, -0.34, 0.34);
            pan = trotWeight === 1 ? trotPan : plainPan + (trotPan - plainPan) * trotWeight;
          } else if (trotWeight !== 0) {
            pan = plainPan + (plainPan - plainPan) * trotWeight;
          }
          var rate = footPitch[fi] * strideTone * (ONE + gPitch * pitchJ * 0.55) * (ONE + rateScale * gRate) * massPitch *
                     speedPitch * stridePitch;
          if (!(rate > 0.45 && rate < 1.75)) rate = clamp(rate, 0.45, 1.75);
          // brightness is already clamped to the same range, so for a unit factor the filter is brightness
          var filterFreq = brightness;
          if (!unitFilter) {
            filterFreq = brightness * massFilter;
            if (!(filterFreq > 1300 && filterFreq < 22000)) filterFreq = clamp(filterFreq, 1300, 22000);
          }
          var gain = footGain[fi] * pairGain * loudness * (ONE + gainScale * gGain);
          if (!(gain > 0.025)) gain = mathMax(0.025, gain);
          hits[hitCount++] = {
            time: time,
            sampleIndex: sampleIndex,
            gain: gain,
            rate: rate,
            pan: pan,
            filterFreq: filterFreq,
            transient: cycleTransient[fi],
            body: cycleBody[fi],
            massRatio: M,
            foot: foot,
            gait: GAIT_NAMES[m.gait],
            beat: m.cycle,
            stanceDuration: m.stanceDuration,
            tempo: m.tempo,
            terminalContact: m.terminal === true,
            supportFactor: m.support,
            panStrength: panStrength
          };
          if (hitCount === 1) keepShapes(hits[0]);
        }
      }
      setRandomState(rs);
      leaveStream("audio", savedStream);

      addSaddleCycle(saddle, GAIT_NAMES[g], cycleIndex, cursor, D, speedFactor, energy,
                     target >= 0 ? GAIT_NAMES[target] : undefined, progress, clock);

      cursor += D;
      cycleIndex += 1;
      if (cycleIndex > 20000) throw new Error("Cycle count exceeds safety limit");
    }
    return { hits: hits, saddle: saddle, cycles: cycles, cursor: cursor };
  }

  return { build: build };
}
