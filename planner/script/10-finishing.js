// The finishing passes over the assembled schedule, in order: the calibration of full humanization, the
// speed correction of every hit, the start and stop shaping, the offset to non-negative times, the clip
// duration and loop folding, the support limit, the saddle alignment, the samples' character or clean
// mode, and the softening of impacts that fall close together.
// Input: the schedule's lists and cursor, and the stages they came from. Output: finish(), the plan result.
function finishingStage(env) {
  "use strict";
  var Math = globalThis.Math;
  // The engine's functions as locals: a call then skips looking the name up on Math.
  var mathMax = Math.max, mathMin = Math.min, mathPow = Math.pow, mathExp = Math.exp, mathSqrt = Math.sqrt;
  var clamp = env.helpers.clamp;
  var sortByTime = env.helpers.sortByTime;
  var wrapTime = env.helpers.wrapTime;
  var FOOT_PROFILES = env.tables.FOOT_PROFILES;
  var footIndex = env.tables.footIndex;
  var set = env.settings;
  var loopMode = set.loopMode, energy = set.energy, panStrength = set.panStrength;
  var motion = env.motion;
  var envStart = motion.envStart, envStop = motion.envStop;
  // contactVelocity(t) is written out in the speed correction's pass, over stateInto and its own record.
  var stateInto = motion.stateInto, DT = env.tables.DT, setSpeed = set.setSpeed;
  var velocityState = { gait: 0, next: -1, blend: 0, tempo: 0 };
  var saddleLayer = env.saddle;
  var sTime = saddleLayer.times, sGain = saddleLayer.gains, sCycle = saddleLayer.cycles; // by event index
  var fBright = env.sampleChoice.bright, fLow = env.sampleChoice.low, fRustle = env.sampleChoice.rustle;

  // The shaping of the start and stop as motionExpressionInto gives it at t for the foot (to the bit; the
  // foot matters only in the ramps), written out for the per-hit pass: ramp() is false in the cruise,
  // where every factor is 1 and multiplying by it changes nothing; otherwise it leaves the factors in the
  // variables below.
  var envCruise = motion.envCruise, cruiseEnd = motion.cruiseEnd;
  var PI = Math.PI, mathSin = Math.sin, smoothstep01 = env.helpers.smoothstep01;
  var rampGain = 1, rampTransient = 1, rampBody = 1, rampSaddle = 1;
  var hasStart = envStart > 0, hasStop = envStop > 0;
  function ramp(t, foot) {
    var pp, push, front;
    if (envStart > 0 && t < envStart) {
      front = foot === "LF" || foot === "RF";
      pp = t / envStart;
      pp = pp > 0 && pp < 1 ? pp * pp * (3 - 2 * pp) : smoothstep01(pp);
      push = mathSin(PI * pp);
      rampGain = 0.8 + 0.2 * pp + (front ? 0.02 : 0.1) * push;
      rampTransient = 0.86 + 0.14 * pp;
      rampBody = 0.92 + 0.08 * pp + (front ? 0 : 0.08) * push;
      rampSaddle = 0.58 + 0.42 * pp;
      return true;
    }
    if (envStop > 0 && t >= cruiseEnd) {
      front = foot === "LF" || foot === "RF";
      pp = (t - envStart - envCruise) / envStop;
      pp = pp > 0 && pp < 1 ? pp * pp * (3 - 2 * pp) : smoothstep01(pp);
      push = mathSin(PI * pp);
      rampGain = 1 - 0.24 * pp + (front ? 0.14 : 0.04) * push;
      rampTransient = 1 - 0.22 * pp + (front ? 0.08 : 0) * push;
      rampBody = 1 - 0.08 * pp + (front ? 0.16 : 0.04) * push;
      rampSaddle = 1 - 0.62 * pp;
      return true;
    }
    return false;
  }

  // schedule: {hits, saddle, cycles, cursor} as the schedule stage built them.
  function finish(schedule) {
    var hits = schedule.hits, saddle = schedule.saddle, cycles = schedule.cycles, cursor = schedule.cursor;
    var i, h, t, n = hits.length, nc = cycles.length;
    // The calibration moves the saddle itself and hands back how each cycle moved, which the hits take in
    // the speed correction's pass.
    var moved = null;
    if (set.setJitter === 100 && nc >= 2) moved = calibrateHumanization(cycles);

    // Consecutive hits mostly share their cycle and often their velocity: what depends only on those is
    // kept from the hit before.
    var beatOf = NaN, variation = 1, inCycle = false, movedFrom = 0, movedTo = 0, movedRatio = 1;
    var velocityOf = NaN, support = 1, load = 1, sharp = 1, full = 1;
    var shaped = envStart > 0 || envStop > 0, terminals = [], lastContact = 0, settling = null;
    var inOrder = true, lastTime = -Infinity;
    // Outside clean mode each sample's factors once; an index outside the lists reads undefined from
    // both, which the arithmetic turns into NaN as the features' undefined would.
    var character = !set.cleanAudio;
    var sharpOf = [], fullOf = [], rateOf = [], freqOf = [];
    if (character) {
      for (i = 0; i < fBright.length; i++) sharpOf.push(1 - 0.55 * fBright[i]);
      for (i = 0; i < fLow.length; i++) fullOf.push(1 - 0.45 * fLow[i]);
      for (i = 0; i < fRustle.length; i++) {
        rateOf.push(0.7 - 0.3 * fRustle[i]);
        freqOf.push(10500 + 7500 * fRustle[i]);
      }
    }
    for (i = 0; i < n; i++) {
      h = hits[i];
      var b = h.beat;
      if (b !== beatOf) {
        beatOf = b;
        var cyc = cycles[b];
        variation = cyc ? cyc.nominalDuration / cyc.duration : 1;
        if (moved !== null) {
          inCycle = b >= 0 && b < nc;
          if (inCycle) {
            movedFrom = moved.from[b];
            movedTo = moved.to[b];
            movedRatio = moved.ratio[b];
          }
        }
      }
      t = h.time;
      var stance = h.stanceDuration;
      if (inCycle) {
        t = movedTo + (t - movedFrom) * movedRatio;
        h.time = t;
        stance *= movedRatio;
      }
      // Each clamp is called only outside its open range, where it returns the value itself.
      var ks = stateInto(t, velocityState);
      var kg = ks.gait, kn = ks.next >= 0 ? ks.next : kg, kb = ks.blend;
      var reference = DT[kg] + (DT[kn] - DT[kg]) * (kb > 0 && kb < 1 ? kb * kb * (3 - 2 * kb) : smoothstep01(kb));
      var contact = (ks.tempo / reference) * setSpeed / 100;
      if (!(contact > 0.15 && contact < 4)) contact =
          contact <= 0.15 ? 0.15 : contact >= 4 ? 4 : clamp(contact, 0.15, 4);
      var velocity = contact * variation;
      if (!(velocity > 0.15 && velocity < 4)) velocity =
          velocity <= 0.15 ? 0.15 : velocity >= 4 ? 4 : clamp(velocity, 0.15, 4);
      if (velocity !== velocityOf) {
        velocityOf = velocity;
        support = mathPow(velocity, -0.12);
        load = mathPow(velocity, 0.2);
        sharp = mathPow(velocity, 0.15);
        full = mathPow(velocity, 0.1);
        // Between 0.5 and 2 every power lies well inside its clamp's range (closest: 0.5^0.1 = 0.933
        // against 0.88), where the clamp returns it.
        if (!(velocity > 0.5 && velocity < 2)) {
          if (!(support > 0.84 && support < 1.16)) support = clamp(support, 0.84, 1.16);
          if (!(load > 0.78 && load < 1.32)) load = clamp(load, 0.78, 1.32);
          if (!(sharp > 0.8 && sharp < 1.25)) sharp =
              sharp <= 0.8 ? 0.8 : sharp >= 1.25 ? 1.25 : clamp(sharp, 0.8, 1.25);
          if (!(full > 0.88 && full < 1.15)) full = clamp(full, 0.88, 1.15);
        }
      }
      if (inOrder) {
        if (typeof t !== "number" || !(lastTime <= t)) inOrder = false;
        else lastTime = t;
      }
      h.stanceDuration = stance * (support / h.supportFactor);
      var gain = h.gain * load, transient = h.transient * sharp, body = h.body * full;
      // The start and stop shaping and the sample's character of each hit, which nothing before them
      // reads and the sort does not change, done here, in their order; the terminal contacts' stance waits
      // for the last contact.
      if (shaped) {
        // ramp() holds exactly in the start and stop.
        if (((hasStart && t < envStart) || (hasStop && t >= cruiseEnd)) && ramp(t, h.foot)) {
          gain *= rampGain;
          transient *= rampTransient;
          body *= rampBody;
        }
        if (h.terminalContact) terminals.push(h);
      }
      if (character) {
        var si = h.sampleIndex;
        transient *= sharpOf[si];
        body *= fullOf[si];
        h.rate = 1 + (h.rate - 1) * rateOf[si];
        // mathMax(filterFreq, floor), the engine called only on ties and NaN.
        var freq = h.filterFreq, floor = freqOf[si];
        h.filterFreq = freq > floor ? freq : floor > freq ? floor : mathMax(freq, floor);
        h.preserveTexture = fRustle[si];
      }
      h.gain = gain;
      h.transient = transient;
      h.body = body;
    }

    // Hits whose times are numbers, none NaN, already in ascending order (as the schedule mostly leaves
    // them) are where the sort would move none.
    if (!inOrder) sortByTime(hits);
    // Finite times in ascending order: then the extremes of the hits are their first and last, and adding
    // one offset to all keeps them in order.
    var hitsAscend = n > 0;
    var prev = -Infinity;
    if (inOrder) prev = lastTime;
    else {
      for (i = 0; i < n; i++) {
        t = hits[i].time;
        if (!(prev <= t)) {
          hitsAscend = false;
          break;
        }
        prev = t;
      }
    }
    if (hitsAscend && !(hits[0].time > -Infinity && prev < Infinity)) hitsAscend = false;

    if (shaped) {
      if (hitsAscend) {
        // The running maximum below over ascending times: the last one, or 0 (+0) when none is above it.
        if (prev > 0) lastContact = prev;
      } else {
        for (i = 0; i < n; i++) {
          var ht = hits[i].time;
          if (ht > lastContact) lastContact = ht;
          else if (!(ht < lastContact)) lastContact = mathMax(lastContact, ht);
        }
      }
      var end = envStop > 0 ? lastContact + 0.18 : cursor;
      for (i = 0; i < terminals.length; i++) {
        h = terminals[i];
        h.stanceDuration = mathMax(0.18, end - h.time + 0.1);
      }
      settling = saddleLayer.settlingMovement(hits, cycles.length, hitsAscend);
      cursor = end;
    }
    // One pass over the movements: the calibration's move; with a stop, those at or after the last contact
    // dropped before the rest is shaped, and then those at or after the settling movement's cut; and their
    // earliest time. Each step reads only the movement itself and what the hits gave.
    var stopped = shaped && envStop > 0, cut = settling !== null ? settling.cut : 0;
    var keptSaddle = stopped || settling !== null ? [] : saddle, keptCount = 0; // appended by index
    var saddleEarliest = Infinity;
    var cycleOf = NaN, inRange = false, from = 0, to = 0, by = 1; // consecutive events mostly share one
    for (i = 0; i < saddle.length; i++) {
      var ev = saddle[i];
      t = sTime[ev];
      if (moved !== null) {
        var cy = sCycle[ev];
        if (cy !== cycleOf) {
          cycleOf = cy;
          inRange = cy >= 0 && cy < nc;
          if (inRange) {
            from = moved.from[cy];
            to = moved.to[cy];
            by = moved.ratio[cy];
          }
        }
        if (inRange) {
          t = to + (t - from) * by;
          sTime[ev] = t;
        }
      }
      if (shaped) {
        if (stopped && !(t < lastContact)) continue;
        if (((hasStart && t < envStart) || (hasStop && t >= cruiseEnd)) && ramp(t, undefined))
          sGain[ev] *= rampSaddle;
        if (settling !== null) {
          if (!(t < cut)) continue;
          keptSaddle[keptCount++] = ev;
        } else if (stopped) keptSaddle[keptCount++] = ev;
      }
      if (t < saddleEarliest) saddleEarliest = t;
      else if (!(t > saddleEarliest)) saddleEarliest = mathMin(saddleEarliest, t);
    }
    if (settling !== null) {
      keptSaddle[keptCount++] = settling.event;
      t = sTime[settling.event];
      if (t < saddleEarliest) saddleEarliest = t;
      else if (!(t > saddleEarliest)) saddleEarliest = mathMin(saddleEarliest, t);
    }
    saddle = keptSaddle;

    // The running minimum and maximum below call the engine only on ties and NaN, where signed zeros and
    // NaN need its rules.
    var earliest = 0;
    var first = hitsAscend ? hits[0].time : 0;
    if (hitsAscend && first < 0) earliest = first;
    else if (!(hitsAscend && first > 0)) {
      for (i = 0; i < n; i++) {
        t = hits[i].time;
        if (t < earliest) earliest = t;
        else if (!(t > earliest)) earliest = mathMin(earliest, t);
      }
    }
    // The minimum is the same in any order, signed zeros and NaN included.
    if (saddle.length > 0) {
      t = saddleEarliest;
      if (t < earliest) earliest = t;
      else if (!(t > earliest)) earliest = mathMin(earliest, t);
    }
    var offset = -earliest;
    // Ascending hits outside loop mode take the offset in the support limit's pass, which nothing before
    // it that reads their times precedes.
    var shiftLater = offset > 0 && hitsAscend && !loopMode;
    if (offset > 0 && !shiftLater) for (i = 0; i < n; i++) hits[i].time += offset;

    var duration = cursor + offset;
    // Over ascending times the largest time + 0.001 is the last one's.
    for (i = hitsAscend ? n - 1 : 0; i < n; i++) {
      t = (shiftLater ? hits[i].time + offset : hits[i].time) + 0.001;
      if (t > duration) duration = t;
      else if (!(t < duration)) duration = mathMax(duration, t);
    }
    // Each saddle event takes the offset in the same pass as its share of the duration, which also learns
    // whether their times are numbers, none NaN, in ascending order, where the sorts would move none.
    var shift = offset > 0;
    var saddleAscends = true, saddleLast = -Infinity;
    for (i = 0; i < saddle.length; i++) {
      var event = saddle[i];
      t = sTime[event];
      if (shift) {
        t = t + offset;
        sTime[event] = t;
      }
      if (saddleAscends) {
        if (typeof t !== "number" || !(saddleLast <= t)) saddleAscends = false;
        else saddleLast = t;
      }
      t = t + 0.001;
      if (t > duration) duration = t;
      else if (!(t < duration)) duration = mathMax(duration, t);
    }

    if (loopMode) {
      duration = cursor;
      for (i = 0; i < n; i++) hits[i].time = wrapTime(hits[i].time - offset, cursor);
      for (i = 0; i < saddle.length; i++) sTime[saddle[i]] = wrapTime(sTime[saddle[i]] - offset, cursor);
      sortByTime(hits);
      hitsAscend = false;
      saddleAscends = false;
    }
    // Otherwise the hits are still in order: the offset (finite or not) keeps finite ascending times
    // ascending, none NaN, where the sort would move nothing.
    else if (!hitsAscend) sortByTime(hits);
    if (!saddleAscends) saddleLayer.sortIndexes(saddle);

    // The saddle alignment and the close-impact pass read the hits' final times as the support limit's
    // pass leaves them.
    var times = character ? [] : null;
    var timesAscend = finalizeSupport(hits, shiftLater, offset, times);
    saddle = saddleLayer.alignSaddleToSupport(hits, saddle, loopMode, duration, hitsAscend, times, saddleAscends);

    if (character) {
      applyCloseImpactMix(hits, times, timesAscend);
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

  // A hoof is never planted through its next landing. With `shift` every hit's time first takes the
  // offset; `times`, when given, receives the times in order. Returns whether they ascend (none NaN).
  function finalizeSupport(hits, shift, offset, times) {
    var lastByFoot = [null, null, null, null];
    var ascending = true, last = -Infinity;
    // footIndex of the last four names met, kept by name (it is a pure function of the name; undefined
    // is no foot, -1, as footIndex says), so that the four feet cost no call.
    var c0, c1, c2, c3, x0 = -1, x1 = -1, x2 = -1, x3 = -1, slot = 0;
    for (var i = 0; i < hits.length; i++) {
      var h = hits[i], foot = h.foot, fi;
      var t = h.time;
      if (shift) {
        t = t + offset;
        h.time = t;
      }
      if (times !== null) {
        times[i] = t; // appended: times starts empty
        if (!(last <= t)) ascending = false;
        last = t;
      }
      if (foot === c0) fi = x0;
      else if (foot === c1) fi = x1;
      else if (foot === c2) fi = x2;
      else if (foot === c3) fi = x3;
      else {
        fi = footIndex(foot);
        if (slot === 0) {
          c0 = foot;
          x0 = fi;
        } else if (slot === 1) {
          c1 = foot;
          x1 = fi;
        } else if (slot === 2) {
          c2 = foot;
          x2 = fi;
        } else {
          c3 = foot;
          x3 = fi;
        }
        slot = (slot + 1) & 3;
      }
      var prev = lastByFoot[fi];
      if (prev !== null) {
        // mathMin(stance, limit), the engine called only on ties and NaN.
        var stance = prev.stanceDuration, limit = 0.9 * (t - prev.time);
        prev.stanceDuration = limit < stance ? limit : stance < limit ? stance : mathMin(stance, limit);
      }
      lastByFoot[fi] = h;
    }
    return ascending;
  }

  // Returns how the cycles moved, or null when they keep their lengths.
  function calibrateHumanization(cycles) {
    var n = cycles.length;
    var controlled = false;
    for (var i = 0; i < n; i++) if (cycles[i].boundaryCycle) controlled = true;
    var raw = [], measured = [];
    var rMin = Infinity, rMax = -Infinity;
    for (i = 0; i < n; i++) {
      var r = cycles[i].duration / cycles[i].nominalDuration;
      raw.push(r);
      // mathMin and mathMax, the engine called only on ties and NaN.
      rMin = r < rMin ? r : rMin < r ? rMin : mathMin(rMin, r);
      rMax = r > rMax ? r : rMax > r ? rMax : mathMax(rMax, r);
      if (!controlled || !cycles[i].boundaryCycle) measured.push(i);
    }
    if (measured.length < 2 || rMax - rMin <= 1e-10) return null;
    var mean = 0;
    for (i = 0; i < measured.length; i++) mean += raw[measured[i]];
    mean /= measured.length;
    // cv(k) is evaluated some sixty times over every measured cycle: the deviations from the mean are taken
    // once, and each factor (clamped to [0.3, 1.8]) once per evaluation.
    var deviation = [], factors = [];
    var ONE = 0.5 + 0.5; // 1 held as a float: float + float takes the engine's fast path, int + float not
    for (i = 0; i < measured.length; i++) {
      deviation.push(raw[measured[i]] - mean);
      factors.push(0);
    }
    function cv(k) {
      var count = measured.length;
      var m = 0;
      for (var q = 0; q < count; q++) {
        var f = ONE + deviation[q] * k;
        if (f < 0.3) f = 0.3;
        else if (f > 1.8) f = 1.8;
        factors[q] = f;
        m += f;
      }
      m /= count;
      var v = 0;
      for (q = 0; q < count; q++) {
        var d = factors[q] - m;
        v += d * d;
      }
      v /= count;
      return mathSqrt(v) / m;
    }
    // Most evaluations of the search below are far from 0.4, where the same measure taken from sums over
    // the sorted deviations decides the comparison: each factor is clamped or linear in k, so the mean and
    // the variance follow from prefix sums in O(log n). It decides only outside a margin that bounds the
    // rounding of both ways many times over; inside it, and for non-finite deviations, cv() decides.
    var count = measured.length, EPS = 2.220446049250313e-16;
    var screened = count < 1e6;
    for (i = 0; i < count && screened; i++) if (!(deviation[i] - deviation[i] === 0)) screened = false;
    var sorted = null, p1 = null, p2 = null, pa = null;
    if (screened) {
      sorted = new Float64Array(deviation).sort();
      p1 = new Float64Array(count + 1);
      p2 = new Float64Array(count + 1);
      pa = new Float64Array(count + 1);
      for (i = 0; i < count; i++) {
        var sd = sorted[i];
        p1[i + 1] = p1[i] + sd;
        p2[i + 1] = p2[i] + sd * sd;
        pa[i + 1] = pa[i] + (sd < 0 ? -sd : sd);
      }
    }
    var codeTol = 100 * (count + 4) * EPS, sumTol = 1000 * (count + 4) * EPS;
    // Whether cv(k) < 0.4, for k >= 0.
    function below(k) {
      if (!screened) return cv(k) < 0.4;
      var low = -0.7 / k, high = 0.8 / k, a = 0, b = count, l, r, mid;
      // a: the first deviation whose factor is not clamped to 0.3; b: the first clamped to 1.8.
      l = 0;
      r = count;
      while (l < r) {
        mid = (l + r) >> 1;
        if (sorted[mid] < low) l = mid + 1;
        else r = mid;
      }
      a = l;
      r = count;
      while (l < r) {
        mid = (l + r) >> 1;
        if (sorted[mid] > high) r = mid;
        else l = mid + 1;
      }
      b = l;
      var inner = b - a, s1 = p1[b] - p1[a], s2 = p2[b] - p2[a];
      var m = (0.3 * a + 1.8 * (count - b) + inner + k * s1) / count, c = 1 - m;
      var lowD = 0.3 - m, highD = 1.8 - m;
      var v = (a * lowD * lowD + (count - b) * highD * highD + inner * c * c + 2 * c * k * s1 + k * k * s2) / count;
      var scale = (k * k * p2[b] + 2 * (c < 0 ? -c : c) * k * pa[b]) / count + (2 + (m < 0 ? -m : m)) * (2 + (m < 0 ? -m : m));
      // Bounds on the rounding of the mean and of the variance; the variance about a mean that is off by
      // e is larger by e * e, never smaller.
      var mTol = sumTol * ((k * pa[b]) / count + 2), vTol = sumTol * scale;
      var vLow = v - vTol - mTol * mTol;
      if (!(m - mTol > 0.25) || !(v === v)) return cv(k) < 0.4;
      var upper = (mathSqrt(v + vTol) / (m - mTol)) * (1 + sumTol) + codeTol;
      if (upper < 0.4) return true;
      var lower = (mathSqrt(vLow > 0 ? vLow : 0) / (m + mTol)) * (1 - sumTol) - codeTol;
      if (lower > 0.4) return false;
      return cv(k) < 0.4;
    }
    var lo = 0, hi = 1;
    while (below(hi) && hi < 1e6) hi *= 2;
    for (var step = 0; step < 40; step++) {
      var mid = (lo + hi) / 2;
      if (below(mid)) lo = mid;
      else hi = mid;
    }
    var k = (lo + hi) / 2;
    var totalLength = 0, boundaryLength = 0, measuredNominal = 0;
    var isMeasured = [], factorOf = [];
    for (i = 0; i < n; i++) {
      isMeasured.push(false);
      factorOf.push(1);
    }
    for (i = 0; i < measured.length; i++) isMeasured[measured[i]] = true;
    for (i = 0; i < n; i++) {
      totalLength += cycles[i].duration;
      if (!isMeasured[i]) boundaryLength += cycles[i].duration;
      else {
        // The factor 1 + (raw - mean) * k clamped to [0.3, 1.8], the clamp called only outside the open range.
        var fk = 1 + (raw[i] - mean) * k;
        factorOf[i] = fk > 0.3 && fk < 1.8 ? fk : clamp(fk, 0.3, 1.8);
        measuredNominal += cycles[i].nominalDuration * factorOf[i];
      }
    }
    var scale = (totalLength - boundaryLength) / measuredNominal;
    var oldStart = [], newStart = [], ratio = [];
    var at = cycles[0].start;
    for (i = 0; i < n; i++) {
      var c = cycles[i];
      var length = isMeasured[i] ? c.nominalDuration * factorOf[i] * scale : c.duration;
      oldStart.push(c.start);
      newStart.push(at);
      ratio.push(length / c.duration);
      c.start = at;
      c.duration = length;
      at += length;
    }
    // Each hit (by its beat) moves time = to + (time - from) * ratio and its stance times ratio, in the
    // speed correction's pass; each saddle event (by its cycle) moves its time the same way, in the pass
    // over the movements.
    return { from: oldStart, to: newStart, ratio: ratio };
  }

  // times: the hits' times in order (the pass changes none); ascending: whether they ascend, none NaN.
  function applyCloseImpactMix(hits, times, ascending) {
    var n = hits.length;
    if (n < 2) return;
    var k;
    if (!ascending) {
      closeImpactsScanned(hits, times);
      return;
    }
    // In time order the neighbours within 45 ms of a hit form one run on each side, whose ends only move
    // on from hit to hit; and a pair's distance, and so its exp() term, is the same seen from either hit,
    // so each term is computed once, by the earlier hit i, and left in the later hit j's row of a ring of
    // eight rows (row j & 7, column j - i) until j adds it. The terms are added in the same order, lower
    // j first.
    var ring = [];
    for (k = 0; k < 64; k++) ring.push(0.5);
    var from = 0, to = 0;
    for (var i = 0; i < n; i++) {
      var ti = times[i];
      var proximity = 0, nearest = Infinity, side = 0;
      if (from < i - 6) from = i - 6;
      while (ti - times[from] > 0.045) from++;
      var last = i + 6 < n - 1 ? i + 6 : n - 1;
      if (to < i) to = i;
      while (to < last && times[to + 1] - ti <= 0.045) to++;
      var j, row = (i & 7) << 3;
      for (var m = i - from; m > 0; m--) proximity += ring[row | m]; // j = i - m, lower j first
      if (from < i) {
        // The nearest earlier neighbour is the latest one, first found at the lowest j of equal distance,
        // all of which lie at the same side; a zero distance is a simultaneous hit, which counts as later.
        nearest = ti - times[i - 1];
        side = nearest > 0 ? 1 : -1;
      }
      for (j = i + 1; j <= to; j++) {
        // -(tj - ti) and ti - tj differ at most in a zero's sign, which exp() does not see.
        var e = mathExp((ti - times[j]) / 0.018);
        ring[((j & 7) << 3) | (j - i)] = e;
        proximity += e;
      }
      if (to > i) {
        var dNext = times[i + 1] - ti;
        if (dNext < nearest) {
          nearest = dNext;
          side = -1;
        }
      }
      if (proximity === 0) continue;
      // closeImpactAdjust(hits[i], proximity, nearest, side) written out.
      var h = hits[i];
      var compensation = 1 / mathSqrt(1 + 0.72 * proximity);
      if (!(compensation > 0.62 && compensation < 1)) compensation =
          compensation <= 0.62 ? 0.62 : compensation >= 1 ? 1 : clamp(compensation, 0.62, 1);
      var gain = h.gain * compensation;
      h.gain = gain > 0.025 ? gain : gain < 0.025 ? 0.025 : mathMax(0.025, gain);
      var dense = proximity < 1 ? proximity : 1 < proximity ? 1 : mathMin(1, proximity);
      var sharp = h.transient * (1 - 0.1 * dense);
      h.transient = sharp > 0 && sharp < 4.5 ? sharp :
          sharp <= 0 ? 0 : sharp >= 4.5 ? 4.5 : clamp(sharp, 0, 4.5);
      if (nearest < 0.018) {
        var freq = h.filterFreq * (side === 1 ? 0.985 : 1.012), pan = h.pan + side * 0.018 * h.panStrength;
        h.filterFreq = freq > 1300 && freq < 22000 ? freq :
            freq <= 1300 ? 1300 : freq >= 22000 ? 22000 : clamp(freq, 1300, 22000);
        h.pan = pan > -1 && pan < 1 ? pan : pan <= -1 ? -1 : pan >= 1 ? 1 : clamp(pan, -1, 1);
      }
    }
  }
  // The same pass by a scan of the whole window of every hit, for times out of order.
  function closeImpactsScanned(hits, times) {
    var n = hits.length;
    for (var i = 0; i < n; i++) {
      var ti = times[i];
      var proximity = 0, nearest = Infinity, side = 0;
      var jFrom = i > 6 ? i - 6 : 0, jTo = i + 6 < n - 1 ? i + 6 : n - 1;
      for (var j = jFrom; j <= jTo; j++) {
        if (j === i) continue;
        var tj = times[j];
        var d = tj - ti;
        if (d < 0) d = -d; // Math.abs; the sign of a zero distance cannot matter below
        if (d > 0.045) continue;
        proximity += mathExp(-d / 0.018);
        if (d < nearest) {
          nearest = d;
          side = tj < ti ? 1 : -1;
        }
      }
      if (proximity === 0) continue;
      closeImpactAdjust(hits[i], proximity, nearest, side);
    }
  }
  function closeImpactAdjust(h, proximity, nearest, side) {
    var compensation = 1 / mathSqrt(1 + 0.72 * proximity);
    if (!(compensation > 0.62 && compensation < 1)) compensation =
        compensation <= 0.62 ? 0.62 : compensation >= 1 ? 1 : clamp(compensation, 0.62, 1);
    // Math.max and Math.min by comparisons, the engine called only on ties and NaN.
    var gain = h.gain * compensation;
    h.gain = gain > 0.025 ? gain : gain < 0.025 ? 0.025 : mathMax(0.025, gain);
    var dense = proximity < 1 ? proximity : 1 < proximity ? 1 : mathMin(1, proximity);
    var sharp = h.transient * (1 - 0.1 * dense);
    h.transient = sharp > 0 && sharp < 4.5 ? sharp :
        sharp <= 0 ? 0 : sharp >= 4.5 ? 4.5 : clamp(sharp, 0, 4.5);
    if (nearest < 0.018) {
      var freq = h.filterFreq * (side === 1 ? 0.985 : 1.012), pan = h.pan + side * 0.018 * h.panStrength;
      h.filterFreq = freq > 1300 && freq < 22000 ? freq :
          freq <= 1300 ? 1300 : freq >= 22000 ? 22000 : clamp(freq, 1300, 22000);
      h.pan = pan > -1 && pan < 1 ? pan : pan <= -1 ? -1 : pan >= 1 ? 1 : clamp(pan, -1, 1);
    }
  }

  return { finish: finish };
}
