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
  var clockTime = env.helpers.clockTime;
  var keepShapes = env.helpers.keepShapes;
  var GAIT_NAMES = env.tables.GAIT_NAMES;
  var FOOT_PROFILES = env.tables.FOOT_PROFILES;
  var footIndex = env.tables.footIndex;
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
  var proceduralVariantInto = random.proceduralVariantInto;
  var sampleChoice = env.sampleChoice;
  var nextSampleIndex = sampleChoice.nextSampleIndex;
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
    var strideEnergyFactor = 0.45 + 0.55 * strideFactor + 0.45 * mathMax(0, speedFactor - 1) +
                             0.22 * mathMax(0, 1 - speedFactor);
    var M = massRatio;
    var massPitch = mathPow(M, -0.055), speedPitch = mathPow(speedFactor, 0.1);
    var stridePitch = mathPow(strideFactor, 0.05);
    var massFilter = mathPow(M, -0.1);
    var speedBright = mathPow(speedFactor, 0.22), strideBright = mathPow(strideFactor, 0.1);
    var plantAt = envStart + envCruise + 0.85 * envStop;
    var plantState = { gait: 0, next: -1, blend: 0, tempo: 0 };
    var cycleState = { gait: 0, next: -1, blend: 0, tempo: 0 };
    var footLastTime = [0, 0, 0, 0], footLastDuration = [0, 0, 0, 0];
    var variant = { rate: 0, gain: 0, high: 0 };
    // The motion record of sample choice, refilled for every hit.
    var selectionMotion = { foot: "", sourceGait: 0, targetGait: -1, transitionProgress: 0, roleAccent: 1 };

    while (cursor < total || (envStop > 0 && plantedCount < 4)) {
      var s = stateInto(cursor, cycleState);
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
      if (cycleIndex === 0) keepShapes(opts);
      var events = generateContactMotion(cycleIndex, cursor, D, opts, clock);
      previousDrift = opts.previousDrift;
      previousShared = opts.previousSharedJitter;

      // Contact-order guard: a hoof never lands twice almost at once nor overtakes its previous contact.
      for (var i = 0; i < events.length; i++) {
        var ev = events[i];
        var fi = footIndex(ev.foot);
        if (footHistory[fi] !== null)
          ev.time = mathMax(ev.time, footLastTime[fi] + mathMin(0.08, 0.2 * mathMin(footLastDuration[fi], D)));
        footHistory[fi] = true;
        footLastTime[fi] = ev.time;
        footLastDuration[fi] = D;
        ev.terminal = false;
      }

      if (envStop > 0) {
        events = sortedByTime(events);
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

      // The audio stream, without a closure per cycle.
      var savedStream = enterStream("audio");
      {
        var a = gaussian();
        var b = gaussian();
        var amount = 0.16 * stability + 0.05;
        strideEnergy = smooth(strideEnergy, 1 + a * volJ * 0.3, amount);
        if (!(strideEnergy > 0.72 && strideEnergy < 1.3)) strideEnergy = clamp(strideEnergy, 0.72, 1.3);
        strideTone = smooth(strideTone, 1 + b * pitchJ * 0.3, amount);
        if (!(strideTone > 0.94 && strideTone < 1.06)) strideTone = clamp(strideTone, 0.94, 1.06);
        for (var j = 0; j < events.length; j++) {
          var m = events[j];
          var profile = FOOT_PROFILES[m.foot];
          selectionMotion.foot = m.foot;
          selectionMotion.sourceGait = m.sourceGait;
          selectionMotion.targetGait = m.targetGait;
          selectionMotion.transitionProgress = m.transitionProgress;
          selectionMotion.roleAccent = m.roleAccent * motionGainAt(m.time, m.foot) * m.load;
          var sampleIndex = nextSampleIndex(selectionMotion);
          var v = proceduralVariantInto(variant);
          var nLoud = gaussian();
          // Each clamp below is called only when its value is outside the open range, where it returns
          // the value itself.
          var loudness = strideEnergy * strideEnergyFactor * m.roleAccent * (1 + nLoud * volJ * 0.55) * energy *
                         massFactor * (0.62 + 0.38 * speedFactor);
          if (!(loudness > 0.03 && loudness < 4.5)) loudness = clamp(loudness, 0.03, 4.5);
          var brightness = 10500 * strideTone * v.high * speedBright * strideBright;
          if (!(brightness > 1300 && brightness < 22000)) brightness = clamp(brightness, 1300, 22000);
          var nPan = gaussian();
          var plainPan = profile.pan * panStrength + nPan * 0.028 * panStrength;
          if (!(plainPan > -1 && plainPan < 1)) plainPan = clamp(plainPan, -1, 1);
          var pairGain = 1 - 0.28 * m.trotWeight;
          var trotPan = plainPan;
          if (m.trotWeight > 0) {
            var nTrot = gaussian();
            trotPan = m.pairPan + profile.pan * panStrength * 0.48 + nTrot * 0.01 * panStrength;
            if (!(trotPan > -0.34 && trotPan < 0.34)) trotPan = clamp(trotPan, -0.34, 0.34);
          }
          var pan = m.trotWeight === 1 ? trotPan : m.trotWeight === 0 ? plainPan : plainPan + (trotPan - plainPan) * m.trotWeight;
          var nPitch = gaussian();
          var rate = profile.pitch * strideTone * (1 + nPitch * pitchJ * 0.55) * v.rate * massPitch * speedPitch *
                     stridePitch;
          if (!(rate > 0.45 && rate < 1.75)) rate = clamp(rate, 0.45, 1.75);
          var filterFreq = brightness * massFilter;
          if (!(filterFreq > 1300 && filterFreq < 22000)) filterFreq = clamp(filterFreq, 1300, 22000);
          var transient = (setTransient / 55) * profile.transient * (0.76 + 0.24 * strideFactor) * dyn.transientBase;
          if (!(transient > 0 && transient < 4.5)) transient = clamp(transient, 0, 4.5);
          var body = (setBody / 60) * profile.body * (0.7 + 0.3 * strideFactor) * dyn.bodyBase;
          if (!(body > 0 && body < 4.0)) body = clamp(body, 0, 4.0);
          var gain = profile.gain * pairGain * loudness * v.gain;
          if (!(gain > 0.025)) gain = mathMax(0.025, gain);
          hits.push({
            time: m.time,
            sampleIndex: sampleIndex,
            gain: gain,
            rate: rate,
            pan: pan,
            filterFreq: filterFreq,
            transient: transient,
            body: body,
            massRatio: M,
            foot: m.foot,
            gait: GAIT_NAMES[m.gait],
            beat: m.cycle,
            stanceDuration: m.stanceDuration,
            tempo: m.tempo,
            terminalContact: m.terminal === true,
            supportFactor: m.support,
            panStrength: panStrength
          });
          if (hits.length === 1) keepShapes(hits[0]);
        }
      }
      leaveStream("audio", savedStream);

      var firstSaddle = saddle.length;
      addSaddleCycle(saddle, GAIT_NAMES[g], cycleIndex, cursor, D, speedFactor, energy,
                     target >= 0 ? GAIT_NAMES[target] : undefined, progress);
      for (i = firstSaddle; i < saddle.length; i++) saddle[i].time = clockTime(clock, (saddle[i].time - cursor) / D);

      cursor += D;
      cycleIndex += 1;
      if (cycleIndex > 20000) throw new Error("Cycle count exceeds safety limit");
    }
    return { hits: hits, saddle: saddle, cycles: cycles, cursor: cursor };
  }

  return { build: build };
}
