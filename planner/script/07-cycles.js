// Gait cycles: beat phases, accents and stance times of one cycle, and the placing of its contacts where
// the blended gait and the cycle clock put them. Draws from the motion stream only.
// Input: the settings, tables, motion stream and motion stage. Output: generateContactMotion.
function cycleStage(env) {
  "use strict";
  var Math = globalThis.Math;
  // The engine's functions as locals: a call then skips looking the name up on Math.
  var mathMax = Math.max, mathMin = Math.min, mathFloor = Math.floor, mathSqrt = Math.sqrt, mathPow = Math.pow;
  var clamp = env.helpers.clamp;
  var ONE = 0.5 + 0.5, TWO = 1.5 + 0.5, THREE = 2.5 + 0.5; // fractional-typed: quick products with fractions
  var smoothstep01 = env.helpers.smoothstep01;
  var motionCurve = env.helpers.motionCurve;
  var mirrorFoot = env.helpers.mirrorFoot;
  var clockTime = env.helpers.clockTime;
  var sortedByTime = env.helpers.sortedByTime;
  var GAITS = env.tables.GAITS;
  var GAIT_NAMES = env.tables.GAIT_NAMES;
  var footIndex = env.tables.footIndex;
  var leadLeft = env.settings.leadLeft;
  var setSpeed = env.settings.setSpeed;
  var DT = env.tables.DT;
  var random = env.random;
  var rand = random.rand;
  var gaussian = random.gaussian;
  var randomState = random.state, setRandomState = random.setState;
  var motion = env.motion;
  var envStart = motion.envStart, envCruise = motion.envCruise, envStop = motion.envStop;
  var cruiseEnd = motion.cruiseEnd, rampTarget = motion.rampTarget, cruiseEndRank = motion.cruiseEndRank;
  var cruiseGaitInto = motion.cruiseGaitInto;
  var stopRankAt = motion.stopRankAt;
  var stateInto = motion.stateInto;
  var tempoAt = motion.tempoAt;
  var constantNaturalOver = motion.constantNaturalOver, cruiseOpen = motion.cruiseOpen;
  var tempoChange = motion.tempoChange, cruiseHalf = motion.cruiseHalf;
  var changeFrom = motion.changeFrom, changeSpan = motion.changeSpan;
  var blendConstantOver = motion.blendConstantOver;
  var tempoFlatOver = motion.tempoFlatOver;
  var rampBlendConstantOver = motion.rampBlendConstantOver;

  function beatPhases(g, sf, st, su) {
    var s, n, u, e;
    if (g === 0) {
      s = sf;
      if (!(s > 0.7 && s < 1.45)) s = clamp(s, 0.7, 1.45);
      var l = st;
      if (!(l > 0.7 && l < 1.35)) l = clamp(l, 0.7, 1.35);
      var sn = clamp((s - 0.8) / 0.65, 0, 1), ln = clamp((l - 0.8) / 0.55, 0, 1);
      return [0, clamp(0.235 - 0.012 * sn + 0.005 * ln, 0.215, 0.245),
              clamp(0.485 - 0.01 * sn + 0.004 * ln, 0.465, 0.5), clamp(0.725 - 0.006 * sn + 0.003 * ln, 0.705, 0.74)];
    }
    if (g === 1) {
      s = sf;
      if (!(s > 0.65 && s < 1.55)) s = clamp(s, 0.65, 1.55);
      n = (s - 0.8) / 0.7;
      if (!(n > 0 && n < 1)) n = clamp(n, 0, 1);
      return [0, clamp(0.49 - 0.012 * n, 0.465, 0.5)];
    }
    s = sf;
    if (!(s > 0.55 && s < 1.8)) s = clamp(s, 0.55, 1.8);
    n = (s - 0.7) / 0.9;
    if (!(n > 0 && n < 1)) n = clamp(n, 0, 1);
    u = su;
    if (!(u > 0 && u < 0.8)) u = clamp(u, 0, 0.8);
    if (g === 2) {
      e = 0.36 - 0.055 * n - 0.055 * u;
      if (!(e > 0.27 && e < 0.38)) e = clamp(e, 0.27, 0.38);
      return [0, clamp(e * (0.49 - 0.035 * n), 0.125, 0.19), e];
    }
    var ns = mathMax(u, 0.18) + 0.14 * n;
    if (!(ns > 0.18 && ns < 0.44)) ns = clamp(ns, 0.18, 0.44);
    return [0, clamp(0.16 * (1 - 0.2 * n) * (1 - 0.18 * u), 0.1, 0.18),
            clamp(0.32 * (1 - 0.22 * n) * (1 - 0.22 * u), 0.2, 0.36), clamp(0.68 + 0.12 * ns + 0.04 * n, 0.64, 0.78)];
  }

  function trotPairPan(b, pan) {
    return b === 0 ? clamp(-0.1 * pan, -0.1, 0.1) : clamp(0.1 * pan, -0.1, 0.1);
  }

  function attachStance(events, g, D, opts) {
    var sorted = sortedByTime(events);
    var sp = (opts.speedFactor - 0.7) / 1.1;
    if (!(sp > 0 && sp < 1)) sp = clamp(sp, 0, 1);
    var req = opts.suspensionPct;
    if (!(req > 0 && req < 0.8)) req = clamp(req, 0, 0.8);
    var flight = 0;
    if (g === 1) flight = 0.08 + 0.1 * sp;
    else if (g === 2) flight = mathMin(0.4, 0.12 + 0.08 * sp + 0.2 * req);
    else if (g === 3) flight = mathMin(0.4, 0.16 + 0.08 * sp + 0.2 * req);
    var n = sorted.length;
    function tk(k) {
      return sorted[k % n].time + mathFloor(k / n) * D;
    }
    for (var i = 0; i < n; i++) {
      var lift;
      if (g === 0) {
        lift = tk(i + 2) + 0.35 * (tk(i + 3) - tk(i + 2));
      } else if (g === 1) {
        var next = i < 2 ? tk(2) : tk(4);
        lift = next - (flight * D) / 2;
      } else {
        var flightStart = mathMax(tk(3) + 0.06 * D, tk(4) - flight * D);
        lift = i === 3 ? flightStart : mathMin(flightStart, tk(i + 1) + 0.12 * D);
      }
      var stance = lift - sorted[i].time, shortest = 0.025 * D, longest = 0.9 * D;
      sorted[i].stanceDuration = stance > shortest && stance < longest ? stance : clamp(stance, shortest, longest);
    }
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

  // Per-gait layout: beats (mirrored for a left lead), phases, and per foot index its accent, pair centre and
  // pair membership (each gait lands every foot once a cycle). The options that shape it (speed, stride,
  // suspension, width) are the same for every cycle of a plan, so it is built once.
  var layoutCache = [null, null, null, null];
  function gaitLayout(g, opts) {
    var cached = layoutCache[g];
    if (cached !== null) return cached;
    var beats = GAITS[GAIT_NAMES[g]].beats;
    var mirror = leadLeft && (g === 2 || g === 3);
    var feet = [], counts = [];
    var accentOf = [1, 1, 1, 1], panOf = [0, 0, 0, 0], trotOf = [false, false, false, false];
    var order = []; // foot indexes in the order the cycle's contacts are generated
    for (var i = 0; i < beats.length; i++) {
      var bf = [];
      var pan = g === 1 ? trotPairPan(i, opts.panStrength) : 0;
      for (var k = 0; k < beats[i].length; k++) {
        var f = mirror ? mirrorFoot(beats[i][k]) : beats[i][k];
        var fi = footIndex(f);
        bf.push(f);
        order.push(fi);
        accentOf[fi] = roleAccent(g, i, f);
        panOf[fi] = pan;
        trotOf[fi] = g === 1 && beats[i].length === 2;
      }
      feet.push(bf);
      counts.push(bf.length);
    }
    var phases = beatPhases(g, opts.speedFactor, opts.strideFactor, opts.suspensionPct);
    var minGapPhase = Infinity;
    // per beat: the phase distance to the nearer neighbour and to the next beat (the last one's to 1)
    var nearGaps = [], nextGaps = [];
    for (i = 0; i < phases.length; i++) {
      var nextPhase = i + 1 < phases.length ? phases[i + 1] : 1;
      minGapPhase = mathMin(minGapPhase, nextPhase - phases[i]);
      var before = i > 0 ? phases[i - 1] : phases[phases.length - 1] - 1;
      nearGaps.push(mathMin(phases[i] - before, nextPhase - phases[i]));
      nextGaps.push(nextPhase - phases[i]);
    }
    // The flight fraction of the stance times.
    var sp = (opts.speedFactor - 0.7) / 1.1;
    if (!(sp > 0 && sp < 1)) sp = clamp(sp, 0, 1);
    var req = opts.suspensionPct;
    if (!(req > 0 && req < 0.8)) req = clamp(req, 0, 0.8);
    var flight = 0;
    if (g === 1) flight = 0.08 + 0.1 * sp;
    else if (g === 2) flight = mathMin(0.4, 0.12 + 0.08 * sp + 0.2 * req);
    else if (g === 3) flight = mathMin(0.4, 0.16 + 0.08 * sp + 0.2 * req);
    cached = { feet: feet, counts: counts, phases: phases, minGapPhase: minGapPhase, nearGaps: nearGaps,
               nextGaps: nextGaps, order: order,
               accentOf: accentOf, panOf: panOf, trotOf: trotOf, flight: flight };
    layoutCache[g] = cached;
    return cached;
  }

  // The random draws and drift memory of one cycle of gait g without building its contacts: all that the
  // base cycle of generateContactMotion contributes. The draws are kept for the base gait's template, with the
  // terms of that template that equal the base cycle's own.
  var baseDraws = [];
  var cycExtreme = 0, cycSharedRate = 0, baseBudget = 0, baseRaw = 0;
  // The terms below depend only on options a cruise keeps from cycle to cycle, so they are computed again
  // only when one changes (jitter's sign reaches only cycExtreme, which is computed every cycle).
  var keyHuman = NaN, keyJitter = NaN, keyDrift = NaN, keyCorr = NaN, keyStab = NaN;
  var cycLimit = 0, cycDriftRate = 0, cycGapScale = 0, cycJitterCap = 0, cycExtremeScale = 0;
  var cycBeatGapScale = 0, cycBeatScale = 0, cycBeatCorr = 0;
  function advanceMotionCycle(g, D, opts) {
    var draws = baseDraws;
    var dn = 0;
    var lay = layoutCache[g];
    if (lay === null) lay = gaitLayout(g, opts);
    var nb = lay.phases.length;
    var minGap = lay.minGapPhase * D;
    var corr = opts.correlation, stab = opts.stability;
    var human = opts.humanization;
    if (!(human === keyHuman && opts.jitter === keyJitter && opts.drift === keyDrift && corr === keyCorr &&
          stab === keyStab)) {
      keyHuman = human;
      keyJitter = opts.jitter;
      keyDrift = opts.drift;
      keyCorr = corr;
      keyStab = stab;
      // the clamps, smooth and smoothstep01 written out where the values usually lie (open range or bound)
      if (!(human > 0 && human < 1)) human = human <= 0 ? 0 : human >= 1 ? 1 : clamp(human, 0, 1);
      human = human * human;
      cycExtremeScale = 0.35 + 1.65 * (1 - corr);
      var u = (mathSqrt(human) - 0.7) / 0.3;
      cycLimit = (1 - human) * mathMin(0.08, mathMax(0, opts.drift) * (0.25 + 0.35 * (1 - stab))) +
                 (0.74 + 0.21 * (u > 0 && u < 1 ? u * u * (3 - 2 * u) : u <= 0 ? 0 : smoothstep01(u))) * human;
      cycDriftRate = (1 - human) * (0.06 + 0.14 * (1 - stab)) + 0.85 * human;
      cycGapScale = 0.08 + 0.17 * human;
      cycJitterCap = mathMax(0, opts.jitter) * (0.3 + human);
      cycSharedRate = 0.12 + 0.18 * (1 - corr) + 0.45 * human;
      cycBeatGapScale = 0.035 + 0.1 * human;
      cycBeatScale = 0.12 + 0.5 * human;
      cycBeatCorr = mathMax(1 - corr, 0.4 * human);
    }
    cycExtreme = opts.jitter * cycExtremeScale;
    var limit = cycLimit;
    var g1 = gaussian();
    draws[dn++] = g1;
    var dv = g1 * limit * 0.45;
    if (!(dv > -limit && dv < limit)) dv = clamp(dv, -limit, limit);
    var cycleDrift = 1 + dv;
    var prevDrift = opts.previousDrift;
    opts.previousDrift = prevDrift + (cycleDrift - prevDrift) * cycDriftRate;

    var budget = mathMin(minGap * cycGapScale, cycJitterCap);
    var g2 = gaussian();
    draws[dn++] = g2;
    var raw = g2 * budget * 0.5;
    if (!(raw > -budget && raw < budget)) raw = clamp(raw, -budget, budget);
    baseBudget = budget;
    baseRaw = raw;
    var prevShared = opts.previousSharedJitter;
    var shared = prevShared + (raw - prevShared) * cycSharedRate;
    if (!(shared > -budget && shared < budget)) shared = clamp(shared, -budget, budget);
    opts.previousSharedJitter = shared;

    var counts = lay.counts;
    for (var i = 0; i < nb; i++) {
      draws[dn++] = gaussian();
      var count = counts[i];
      if (count === 2) {
        draws[dn++] = rand();
        draws[dn++] = rand();
      }
      for (var k = 0; k < count; k++) draws[dn++] = gaussian();
    }
    return lay.order;
  }

  // Per-gait templates of the cycle being placed: by foot index, the landing's phase in the cycle
  // (templates[g], null until built) and its stance time (stances[g]). Built on first use from the random
  // state the base cycle started from (the base gait's from the draws it recorded), with the jitter memory
  // it left; only the arrays are reused from cycle to cycle.
  var templates = [null, null, null, null];
  var relArrays = [[0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]];
  var stances = [[0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]];
  var tplState = 0, tplGait = 0, tplCycle = 0, tplStart = 0, tplDuration = 0, tplOpts = null;
  var tplDrift = 0, tplShared = 0;
  var tplTimes = [0, 0, 0, 0], tplSorted = [0, 1, 2, 3];
  function templateOf(g) {
    var opts = tplOpts;
    var lay = layoutCache[g];
    if (lay === null) lay = gaitLayout(g, opts);
    var replay = g === tplGait;
    var draws = baseDraws;
    var di = 2;
    var T = tplStart, D = tplDuration;
    var phases = lay.phases;
    var nb = phases.length;
    var minGap = lay.minGapPhase * D;
    var corr = opts.correlation;
    var extreme = cycExtreme;
    var saved = 0;
    var budget, raw;
    if (replay) {
      budget = baseBudget;
      raw = baseRaw;
    } else {
      saved = randomState();
      setRandomState(tplState);
      gaussian(); // the drift draw: a template's drift memory is discarded
      budget = mathMin(minGap * cycGapScale, cycJitterCap);
      var g2 = gaussian();
      raw = g2 * budget * 0.5;
      if (!(raw > -budget && raw < budget)) raw = clamp(raw, -budget, budget);
    }
    var shared = tplShared + (raw - tplShared) * cycSharedRate; // smooth(tplShared, raw, rate)
    if (!(shared > -budget && shared < budget)) shared = clamp(shared, -budget, budget);

    var beatBudget = mathMin(minGap * cycBeatGapScale, extreme * cycBeatScale) * cycBeatCorr;
    var singleBudget = mathMin(minGap * 0.005, extreme * 0.025) * (1 - corr);

    var times = tplTimes;
    var n = 0;
    var anyNaN = false;
    var counts = lay.counts, nearGaps = lay.nearGaps, nextGaps = lay.nextGaps;
    // Math.min(a, b) below as comparisons where they decide it (no NaN, unequal), else the call.
    for (var i = 0; i < nb; i++) {
      var phi = phases[i];
      var g3 = replay ? draws[di++] : gaussian();
      var own = g3 * beatBudget * 0.5;
      if (!(own > -beatBudget && own < beatBudget)) own = clamp(own, -beatBudget, beatBudget);
      var sharedJ = shared + own;
      var margin = nearGaps[i] * D * 0.2;
      var base = T + phi * D + (sharedJ > -margin && sharedJ < margin ? sharedJ : clamp(sharedJ, -margin, margin));
      var count = counts[i];
      var pair = count === 2;
      var split = 0;
      var bf = singleBudget;
      if (pair) {
        var r1 = replay ? draws[di++] : rand();
        var r2 = replay ? draws[di++] : rand();
        var natural = g === 1 ? 0.007 + 0.005 * r1 : 0.006 + 0.003 * r1;
        var user = opts.dissociationMs * (0.25 + 0.75 * (1 - corr)) * (0.7 + 0.3 * r2);
        var want = natural + user, room = nextGaps[i] * D * 0.2;
        split = want < room ? want : room < want ? room : mathMin(want, room);
        var tenth = split * 0.1;
        bf = tenth > 0.0005 ? 0.0005 : tenth < 0.0005 ? tenth : mathMin(0.0005, tenth);
      }
      for (var k = 0; k < count; k++) {
        var g4 = replay ? draws[di++] : gaussian();
        var single = g4 * bf * 0.5;
        if (!(single > -bf && single < bf)) single = clamp(single, -bf, bf);
        var time = base + k * split + single;
        if (!(time === time)) anyNaN = true;
        times[n++] = time;
      }
    }
    if (!replay) setRandomState(saved);
    var rel = relArrays[g];
    var order = lay.order;
    for (i = 0; i < n; i++) rel[order[i]] = (times[i] - T) / D;
    attachStanceInto(g, lay, D, n, anyNaN);
    templates[g] = rel;
    return rel;
  }

  // The stance times of the template just generated (times in tplTimes, in generation order) into
  // stances[g] by foot index: attachStance over the same times, without its records.
  function attachStanceInto(g, lay, D, n, anyNaN) {
    var times = tplTimes, order = lay.order, out = stances[g];
    var i;
    if (anyNaN) {
      // NaN times: the engine's sort decides their order, as it does in attachStance.
      var events = [];
      for (var e = 0; e < n; e++) events.push({ time: times[e], stanceDuration: 0 });
      attachStance(events, g, D, tplOpts);
      for (e = 0; e < n; e++) out[order[e]] = events[e].stanceDuration;
      return;
    }
    // The stable order by time (insertion, as the list helpers sort short lists).
    var idx = tplSorted;
    for (i = 0; i < n; i++) idx[i] = i;
    for (i = 1; i < n; i++) {
      var item = idx[i], t = times[item];
      var j = i - 1;
      while (j >= 0 && times[idx[j]] > t) {
        idx[j + 1] = idx[j];
        j--;
      }
      idx[j + 1] = item;
    }
    // tk(k) = sorted[k % n].time + floor(k / n) * D for k < 2n; the terms that do not depend on the
    // event are taken once
    var zero = 0 * D;
    var flight = lay.flight;
    var shortest = 0.025 * D, longest = 0.9 * D;
    var lift, stance, k2;
    if (g === 0) {
      for (i = 0; i < n; i++) {
        k2 = i + 2;
        var k3 = i + 3;
        var t2 = k2 < n ? times[idx[k2]] + zero : times[idx[k2 - n]] + D;
        var t3 = k3 < n ? times[idx[k3]] + zero : times[idx[k3 - n]] + D;
        lift = t2 + 0.35 * (t3 - t2);
        stance = lift - times[idx[i]];
        out[order[idx[i]]] = stance > shortest && stance < longest ? stance : clamp(stance, shortest, longest);
      }
    } else if (g === 1) {
      var next2 = 2 < n ? times[idx[2]] + zero : times[idx[2 - n]] + D;
      var next4 = 4 < n ? times[idx[4]] + zero : times[idx[4 - n]] + D;
      var lead = (flight * D) / 2;
      for (i = 0; i < n; i++) {
        lift = (i < 2 ? next2 : next4) - lead;
        stance = lift - times[idx[i]];
        out[order[idx[i]]] = stance > shortest && stance < longest ? stance : clamp(stance, shortest, longest);
      }
    } else {
      var fa = (3 < n ? times[idx[3]] + zero : times[idx[3 - n]] + D) + 0.06 * D;
      var fb = (4 < n ? times[idx[4]] + zero : times[idx[4 - n]] + D) - flight * D;
      var flightStart = fa > fb ? fa : fb > fa ? fb : mathMax(fa, fb);
      var reach = 0.12 * D;
      for (i = 0; i < n; i++) {
        if (i === 3) {
          lift = flightStart;
        } else {
          k2 = i + 1;
          var fc = (k2 < n ? times[idx[k2]] + zero : times[idx[k2 - n]] + D) + reach;
          lift = flightStart < fc ? flightStart : fc < flightStart ? fc : mathMin(flightStart, fc);
        }
        stance = lift - times[idx[i]];
        out[order[idx[i]]] = stance > shortest && stance < longest ? stance : clamp(stance, shortest, longest);
      }
    }
  }

  // The gait pair and eased blend that place a landing for trial time x (the motion state's gait and blend
  // and motionCurve written out, the same operations): into landingGait, landingTarget, landingCurve.
  var landingState = { gait: 0, next: -1, blend: 0, tempo: 0 };
  var landingGait = 0, landingTarget = 0, landingCurve = 0;
  function landingBlendAt(x) {
    var g, gb, blend, i;
    if (envStart > 0 && x < envStart) {
      var q = x / envStart;
      q = q <= 0 ? 0 : q >= 1 ? 1 : q; // clamp(q, 0, 1)
      var position = q * rampTarget;
      i = position > 0 && position < 2147483648 ? position | 0 : mathFloor(position);
      if (i > rampTarget) i = rampTarget;
      var nx = i + 1 > rampTarget ? rampTarget : i + 1;
      g = i;
      gb = nx === i ? i : nx;
      blend = position - i;
    } else if (envStop > 0 && x >= cruiseEnd) {
      // stopRankAt without the call for the usual local time, the cruise's end
      var local = x - envStart;
      if (!(local > 0 && local < envCruise)) local = clamp(local, 0, envCruise);
      var pos = (local === envCruise ? cruiseEndRank : stopRankAt(local)) *
                clamp(1 - (x - envStart - envCruise) / envStop, 0, 1);
      i = pos > 0 && pos < 2147483648 ? pos | 0 : mathFloor(pos);
      blend = pos - i;
      g = i;
      gb = blend > 0 ? (i + 1 > 3 ? 3 : i + 1) : i;
    } else {
      var cl = x - envStart;
      if (!(cl > 0 && cl < envCruise)) cl = clamp(cl, 0, envCruise);
      var st = cruiseGaitInto(cl, envCruise, landingState);
      g = st.gait;
      gb = st.next >= 0 ? st.next : st.gait;
      blend = st.blend;
    }
    var m = blend <= 0 ? 0 : blend >= 1 ? 1 : blend; // motionCurve(blend)
    var pp;
    if (m < 0.5) {
      pp = 2 * m * m;
    } else {
      var y = 2 - 2 * m;
      pp = 1 - (y * y) * 0.5;
    }
    landingGait = g;
    landingTarget = gb;
    landingCurve = pp;
  }

  // The bisection of generateContactMotion over [lo, hi] for foot fi in a cycle whose blend changes: the
  // midpoint of the last interval. landingBlendAt and clockTime are written out in the loop (the same operations)
  // as it evaluates them up to 24 times a contact and the calls cost more than their bodies.
  // Halving is written as a product by 0.5: the same number, and the engine's quick path takes products of
  // two fractional numbers but no quotient.
  //
  // Trials whose outcome is already certain are not evaluated. Between two evaluated trials in the same
  // stretch of the motion (the same ramp or cruise and the same gait there), the gait pair is fixed and the
  // blend moves one way, so the phase a + (b - a) * curve(blend) and the clock's time at it move one way
  // too: every landing there lies between the two evaluated landings, up to the ulps where the clock's
  // segments meet. A trial further than `eps` outside that range lands on the side it would have landed
  // on, so the bisection takes the same steps and ends at the same number.
  // The computed phase is itself monotone in the trial time (every step of it rounds monotonically, and the
  // eased blend's two branches meet at 0.5 exactly); only the clock's interpolation rounds, each landing by
  // at most an ulp or two of its magnitude (some 1e-16 of it). So `eps`, a 1e-12 of the magnitudes, leaves
  // a wide margin while staying far below the bisection's last steps, which it would otherwise force.
  function searchLanding(fi, lo, hi, clock) {
    var cStart = clock.start, c0 = clock.c0, cEnd = clock.end, cEndRate = clock.cEnd;
    var ps = clock.ps, ts = clock.ts, last = clock.last;
    var eps = 1e-12 * (1 + (lo < 0 ? -lo : lo) + (hi < 0 ? -hi : hi));
    // The nearest evaluated trials at or below lo (A) and at or above hi (B): their stretch and landing.
    var keyA = -1, keyB = -2, fA = 0, fB = 0, finiteA = false, finiteB = false;
    var below = 0, above = 0; // the range of landings between A and B, widened by eps, when they share a stretch
    var bounded = false;
    // The clock's phases never fall, so the neighbours of a phase (the last below it, the first at or above
    // it) are one pair: the pair of the previous trial, where it still brackets the phase, is the one the
    // bisection would find.
    var seg = 0;
    for (var step = 0; step < 24; step++) {
      var x = (lo + hi) * 0.5;
      if (bounded) {
        if (x < below) {
          lo = x;
          continue;
        }
        if (x > above) {
          hi = x;
          continue;
        }
      }
      var g, gb, blend, i, key;
      if (envStart > 0 && x < envStart) {
        var q = x / envStart;
        q = q <= 0 ? 0 : q >= 1 ? 1 : q; // clamp(q, 0, 1)
        var position = q * rampTarget;
        i = position > 0 && position < 2147483648 ? position | 0 : mathFloor(position);
        if (i > rampTarget) i = rampTarget;
        var nx = i + 1 > rampTarget ? rampTarget : i + 1;
        g = i;
        gb = nx === i ? i : nx;
        blend = position - i;
        key = i;
      } else if (envStop > 0 && x >= cruiseEnd) {
        // Past the cruise's end x - start is at least the cruise, so the ramp steps down from the cruise's
        // end rank; only x at the end itself may fall an ulp short.
        var rank = cruiseEndRank;
        if (!(x > cruiseEnd)) {
          var local = x - envStart;
          if (!(local > 0 && local < envCruise)) local = clamp(local, 0, envCruise);
          if (local !== envCruise) rank = stopRankAt(local);
        }
        var fall = 1 - (x - envStart - envCruise) / envStop;
        if (!(fall > 0 && fall < 1)) fall = clamp(fall, 0, 1);
        var pos = rank * fall;
        i = pos > 0 && pos < 2147483648 ? pos | 0 : mathFloor(pos);
        blend = pos - i;
        g = i;
        gb = blend > 0 ? (i + 1 > 3 ? 3 : i + 1) : i;
        // At the end itself the state may be another, so such a trial bounds nothing.
        key = x > cruiseEnd ? 20 + i : -3;
      } else {
        var cl = x - envStart;
        if (!(cl > 0 && cl < envCruise)) cl = clamp(cl, 0, envCruise);
        var st = cruiseGaitInto(cl, envCruise, landingState);
        g = st.gait;
        gb = st.next >= 0 ? st.next : st.gait;
        blend = st.blend;
        key = 10 + g;
      }
      var ta = templates[g];
      if (ta === null) ta = templateOf(g);
      var tb = templates[gb];
      if (tb === null) tb = templateOf(gb);
      var a = ta[fi], b = tb[fi];
      var m = blend <= 0 ? 0 : blend >= 1 ? 1 : blend; // motionCurve(blend)
      var pp;
      if (m < 0.5) {
        pp = TWO * m * m;
      } else {
        var y = TWO - TWO * m;
        pp = ONE - (y * y) * 0.5;
      }
      var ph = a + (b - a) * pp;
      var landing;
      if (ph <= 0) {
        landing = cStart + ph / c0;
      } else if (ph >= 1) {
        landing = cEnd + (ph - 1) / cEndRate;
      } else {
        var blo, bhi;
        if (seg > 0 && ps[seg - 1] < ph && ps[seg] >= ph) {
          blo = seg - 1;
          bhi = seg;
        } else {
          blo = 0;
          bhi = last;
          while (bhi - blo > 1) {
            var bm = (blo + bhi) >> 1;
            if (ps[bm] < ph) blo = bm;
            else bhi = bm;
          }
          seg = bhi;
        }
        var p0 = ps[blo];
        landing = ts[blo] + ((ph - p0) / (ps[bhi] - p0)) * (ts[bhi] - ts[blo]);
      }
      // Only finite landings bound: a finite landing at both ends means finite phases and templates between.
      if (landing > x) {
        lo = x;
        keyA = key;
        fA = landing;
        finiteA = landing > -1e300 && landing < 1e300;
      } else {
        hi = x;
        keyB = key;
        fB = landing;
        finiteB = landing > -1e300 && landing < 1e300;
      }
      if (keyA === keyB && keyA >= 0 && finiteA && finiteB) {
        bounded = true;
        if (fA < fB) {
          below = fA - eps;
          above = fB + eps;
        } else {
          below = fB - eps;
          above = fA + eps;
        }
      } else {
        bounded = false;
      }
    }
    return (lo + hi) * 0.5;
  }

  // The contact of foot fi placed at x, into a record reused from cycle to cycle. Inside a blend its foot
  // event, pair centre and gait are those of the gait with the larger weight at the contact.
  var FOOT_NAMES = ["LF", "RF", "LH", "RH"];
  var positionState = { gait: 0, next: -1, blend: 0, tempo: 0 };
  var kinematicState = { gait: 0, next: -1, blend: 0, tempo: 0 };
  // kinematicSupport and kinematicLoad of a contact's velocity written out, into kinSupport and kinLoad; the
  // caller skips the call while the velocity stays the same (fast gaits hold it at its ceiling).
  var kinVelocity = NaN, kinSupport = 0, kinLoad = 0;
  function kinematicsOf(velocity) {
    var support = mathPow(velocity, -0.12);
    if (!(support > 0.84 && support < 1.16)) support = clamp(support, 0.84, 1.16);
    var load = mathPow(velocity, 0.2);
    if (!(load > 0.78 && load < 1.32)) load = clamp(load, 0.78, 1.32);
    kinVelocity = velocity;
    kinSupport = support;
    kinLoad = load;
  }
  // `known`, unless NaN, is the clock's time at the contact's phase, as a steady cycle's landing found it.
  function positionInto(fi, x, clock, D, out, known) {
    var s = stateInto(x, positionState);
    var ga = s.gait;
    var gb = s.next >= 0 ? s.next : ga;
    var ta = templates[ga], tb = templates[gb];
    var a = (ta === null ? templateOf(ga) : ta)[fi];
    var b = (tb === null ? templateOf(gb) : tb)[fi];
    var sa = stances[ga][fi], sb = stances[gb][fi];
    var la = layoutCache[ga], lb = layoutCache[gb];
    var m = s.blend;
    var pp;
    if (m > 0 && m < 0.5) {
      pp = TWO * m * m; // motionCurve(m) written out for its usual range and below it
    } else if (m <= 0) {
      pp = 0;
    } else {
      pp = motionCurve(m);
    }
    var phase = a + (b - a) * pp;
    var contact = known === known ? known : clockTime(clock, phase);
    // contactVelocity(contact) written out
    var k = stateInto(contact, kinematicState);
    var kn = k.next >= 0 ? k.next : k.gait;
    var kb = k.blend;
    var reference = DT[k.gait] + (DT[kn] - DT[k.gait]) * (kb > 0 && kb < 1 ? kb * kb * (THREE - TWO * kb) : kb <= 0 ? 0 : smoothstep01(kb));
    var velocity = (k.tempo / reference) * setSpeed / 100;
    if (!(velocity > 0.15 && velocity < 4)) velocity = velocity >= 4 ? 4 : velocity <= 0.15 ? 0.15 : clamp(velocity, 0.15, 4);
    if (velocity !== kinVelocity) kinematicsOf(velocity);
    var support = kinSupport, load = kinLoad;
    var stance = (sa + (sb - sa) * pp) * support;
    var chosen = pp < 0.5 ? la : lb;
    var aw = la.trotOf[fi] ? 1 : 0, bw = lb.trotOf[fi] ? 1 : 0;
    var ra = la.accentOf[fi];
    out.foot = FOOT_NAMES[fi];
    out.time = contact;
    out.stanceDuration = clockTime(clock, phase + stance / D) - contact;
    out.roleAccent = ra + (lb.accentOf[fi] - ra) * pp;
    out.trotWeight = aw + (bw - aw) * pp;
    out.pairPan = chosen.panOf[fi];
    out.cycle = tplCycle;
    out.sourceGait = ga;
    out.targetGait = s.next;
    out.gait = pp < 0.5 || s.next < 0 ? ga : s.next; // the gait whose event was chosen
    out.transitionProgress = pp;
    out.tempo = s.tempo;
    out.load = load;
    out.support = support;
    out.terminal = false;
    return out;
  }

  // The motion state of a steady cycle's search range [stLo, stHi], the same at each of its times (the tempo
  // too when stStill), and what its contacts take from it; set by generateContactMotion.
  var stLo = 0, stHi = 0, stStill = false, stGait = 0, stTarget = 0, stNext = -1, stCurve = 0;
  var stReference = 0, stTempo = 0, stSupport = 0, stLoad = 0, stNatural = NaN;
  // By foot index, the accent, trot weight and pair centre of the range's gait pair and eased blend, and the
  // gait whose event is chosen: kept while the pair, blend and next gait stay the same.
  var stAccent = [0, 0, 0, 0], stTrot = [0, 0, 0, 0], stPan = [0, 0, 0, 0], stChosen = 0;
  var stKeyGait = -1, stKeyTarget = -1, stKeyCurve = NaN, stKeyNext = -2;
  // positionInto for a steady cycle's contact at `contact`, the clock's time at `phase`, from trial time x in
  // the range: the state's gait and blend, and the velocity's reference, are the range's; only the tempo at
  // x and at the contact moves, unless the cycle is still. A contact outside the range takes positionInto.
  function positionSteadyInto(fi, x, phase, clock, D, out, contact) {
    if (!(contact >= stLo && contact <= stHi)) return positionInto(fi, x, clock, D, out, contact);
    var tempo, support, load;
    if (stStill) {
      tempo = stTempo;
      support = stSupport;
      load = stLoad;
    } else {
      var atContact;
      if (stNatural === stNatural) {
        // tempoAt(x) and tempoAt(contact) written out for a range inside the cruise, its natural tempo stNatural
        var lx = x - envStart, lc = contact - envStart, ax = 1, ac = 1;
        if (!(lx > 0 && lx < envCruise)) lx = lx >= envCruise && cruiseOpen ? envCruise : lx <= 0 && cruiseOpen ? 0 : clamp(lx, 0, envCruise);
        if (!(lc > 0 && lc < envCruise)) lc = lc >= envCruise && cruiseOpen ? envCruise : lc <= 0 && cruiseOpen ? 0 : clamp(lc, 0, envCruise);
        if (cruiseHalf !== 0) {
          ax = (lx - changeFrom) / changeSpan;
          if (!(ax > 0 && ax < 1)) ax = clamp(ax, 0, 1);
          ac = (lc - changeFrom) / changeSpan;
          if (!(ac > 0 && ac < 1)) ac = clamp(ac, 0, 1);
        }
        tempo = stNatural * (1 + tempoChange * ax * ax * (3 - 2 * ax));
        atContact = stNatural * (1 + tempoChange * ac * ac * (3 - 2 * ac));
      } else {
        tempo = tempoAt(x);
        atContact = tempoAt(contact);
      }
      var velocity = (atContact / stReference) * setSpeed / 100;
      if (!(velocity > 0.15 && velocity < 4)) velocity = velocity >= 4 ? 4 : velocity <= 0.15 ? 0.15 : clamp(velocity, 0.15, 4);
      if (velocity !== kinVelocity) kinematicsOf(velocity);
      support = kinSupport;
      load = kinLoad;
    }
    var ga = stGait, gb = stTarget, pp = stCurve;
    var sa = stances[ga][fi], sb = stances[gb][fi];
    var stance = (sa + (sb - sa) * pp) * support;
    out.foot = FOOT_NAMES[fi];
    out.time = contact;
    out.stanceDuration = clockTime(clock, phase + stance / D) - contact;
    out.roleAccent = stAccent[fi];
    out.trotWeight = stTrot[fi];
    out.pairPan = stPan[fi];
    out.cycle = tplCycle;
    out.sourceGait = ga;
    out.targetGait = stNext;
    out.gait = stChosen;
    out.transitionProgress = pp;
    out.tempo = tempo;
    out.load = load;
    out.support = support;
    out.terminal = false;
    return out;
  }

  // Places the contacts of cycle c (start T, duration D, its clock) where the blended gait and the clock put
  // them, from the cycle options `opts`, whose drift and jitter memory it updates. The contact records are
  // reused by the next cycle.
  var contactRecords = [];
  var contactList = [];
  function generateContactMotion(c, T, D, opts, clock) {
    tplState = randomState();
    tplGait = opts.gait;
    var order = advanceMotionCycle(opts.gait, D, opts);
    tplCycle = c;
    tplStart = T;
    tplDuration = D;
    tplOpts = opts;
    tplDrift = opts.previousDrift;
    tplShared = opts.previousSharedJitter;
    templates[0] = templates[1] = templates[2] = templates[3] = null;
    var after = randomState();

    var out = contactList;
    out.length = 0;
    var lo0 = T - 0.15 * D, hi0 = T + 1.15 * D;
    // Where the blend cannot change over the search range the landing is one number; the bisection then
    // only has to retrace its steps to end at the same trial time.
    var steady = blendConstantOver(lo0, hi0), inCruise = steady;
    stNatural = steady ? constantNaturalOver(hi0) : NaN;
    // Where even the tempo is the same over the range, the trial time the search ends at changes nothing
    // the contact takes from it (the motion state), so any time of the range serves.
    var still = steady && tempoFlatOver(lo0, hi0);
    // A start ramp that stays in walk is steady too, its tempo never still.
    if (!steady) steady = rampBlendConstantOver(lo0, hi0);
    // In a steady cycle every foot's landing takes the gait pair and blend of the range's start.
    var ta = null, tb = null, pp = 0;
    if (steady) {
      // positionInto's state at any time of the range, and its contactVelocity's reference there
      var s0 = stateInto(lo0, positionState);
      if (inCruise) {
        // landingBlendAt(lo0) from that state: inside the cruise both take the cruise's gait and blend
        landingGait = s0.gait;
        landingTarget = s0.next >= 0 ? s0.next : s0.gait;
        var m = s0.blend;
        m = m <= 0 ? 0 : m >= 1 ? 1 : m;
        if (m < 0.5) {
          landingCurve = 2 * m * m;
        } else {
          var y = 2 - 2 * m;
          landingCurve = 1 - (y * y) * 0.5;
        }
      } else {
        landingBlendAt(lo0);
      }
      ta = templates[landingGait];
      if (ta === null) ta = templateOf(landingGait);
      tb = templates[landingTarget];
      if (tb === null) tb = templateOf(landingTarget);
      pp = landingCurve;
      var kb = s0.blend;
      stLo = lo0;
      stHi = hi0;
      stStill = still;
      stGait = landingGait;
      stTarget = landingTarget;
      stNext = s0.next;
      stCurve = pp;
      if (!(landingGait === stKeyGait && landingTarget === stKeyTarget && pp === stKeyCurve && stNext === stKeyNext)) {
        stKeyGait = landingGait;
        stKeyTarget = landingTarget;
        stKeyCurve = pp;
        stKeyNext = stNext;
        var sla = layoutCache[landingGait], slb = layoutCache[landingTarget], chosen = pp < 0.5 ? sla : slb;
        for (var f = 0; f < 4; f++) {
          var ra = sla.accentOf[f], aw = sla.trotOf[f] ? 1 : 0;
          stAccent[f] = ra + (slb.accentOf[f] - ra) * pp;
          stTrot[f] = aw + ((slb.trotOf[f] ? 1 : 0) - aw) * pp;
          stPan[f] = chosen.panOf[f];
        }
        stChosen = pp < 0.5 || stNext < 0 ? landingGait : stNext;
      }
      stTempo = s0.tempo;
      stReference = DT[landingGait] + (DT[landingTarget] - DT[landingGait]) *
                    (kb > 0 && kb < 1 ? kb * kb * (THREE - TWO * kb) : kb <= 0 ? 0 : smoothstep01(kb));
      if (still) {
        var velocity = (stTempo / stReference) * setSpeed / 100;
        if (!(velocity > 0.15 && velocity < 4)) velocity = velocity >= 4 ? 4 : velocity <= 0.15 ? 0.15 : clamp(velocity, 0.15, 4);
        if (velocity !== kinVelocity) kinematicsOf(velocity);
        stSupport = kinSupport;
        stLoad = kinLoad;
      }
    }
    for (var i = 0; i < order.length; i++) {
      var fi = order[i];
      if (steady) {
        var lo = lo0, hi = hi0;
        var a = ta[fi];
        var phase = a + (tb[fi] - a) * pp;
        var landing = clockTime(clock, phase);
        if (still) {
          if (contactRecords.length <= i) contactRecords.push({});
          out.push(positionSteadyInto(fi, lo0, phase, clock, D, contactRecords[i], landing));
          continue;
        }
        // 24 halvings, four to a round
        for (var step = 0; step < 6; step++) {
          var mid = (lo + hi) * 0.5;
          if (mid < landing) lo = mid;
          else hi = mid;
          mid = (lo + hi) * 0.5;
          if (mid < landing) lo = mid;
          else hi = mid;
          mid = (lo + hi) * 0.5;
          if (mid < landing) lo = mid;
          else hi = mid;
          mid = (lo + hi) * 0.5;
          if (mid < landing) lo = mid;
          else hi = mid;
        }
        if (contactRecords.length <= i) contactRecords.push({});
        out.push(positionSteadyInto(fi, (lo + hi) * 0.5, phase, clock, D, contactRecords[i], landing));
        continue;
      }
      if (contactRecords.length <= i) contactRecords.push({});
      out.push(positionInto(fi, searchLanding(fi, lo0, hi0, clock), clock, D, contactRecords[i], NaN));
    }
    // The templates leave the caller's options as the base cycle did.
    opts.previousDrift = tplDrift;
    opts.previousSharedJitter = tplShared;
    setRandomState(after);
    tplOpts = null;
    return out;
  }

  return { generateContactMotion: generateContactMotion };
}
