// The saddle layer: each cycle's movements from its gait's profile, varied by a hash of the seed rather
// than the random streams; the settling movement of a stop; and the alignment of every movement to the
// hoof contact that takes the weight.
// Input: the settings, saddle profiles and the motion's naturalness. Output: the functions below, which
// work on the lists they are given.
function saddleStage(env) {
  "use strict";
  var Math = globalThis.Math;
  // The engine's functions as locals: a call then skips looking the name up on Math.
  var mathMax = Math.max, mathMin = Math.min, mathPow = Math.pow, mathFloor = Math.floor,
      mathSqrt = Math.sqrt, mathAbs = Math.abs, mathImul = Math.imul;
  var clamp = env.helpers.clamp;
  var motionCurve = env.helpers.motionCurve;
  var sortedByTime = env.helpers.sortedByTime;
  var sortByTime = env.helpers.sortByTime;
  var keepShapes = env.helpers.keepShapes, clockTime = env.helpers.clockTime;
  var SADDLE_GAIT_PROFILES = env.tables.SADDLE_GAIT_PROFILES;
  var set = env.settings;
  var seed = set.seed;
  var saddleEnabled = set.saddleEnabled;
  var saddleSliceCount = set.saddleSliceCount, saddleWalkSliceCount = set.saddleWalkSliceCount;
  var setPanStrength = set.setPanStrength;
  var naturalnessAt = env.motion.naturalnessAt;
  var envStart = env.motion.envStart, envStop = env.motion.envStop, cruiseEnd = env.motion.cruiseEnd;
  var hasStart = envStart > 0, hasStop = envStop > 0;

  function saddleHash(cycleIndex, pulseIndex) {
    var x = (seed ^ mathImul(cycleIndex + 1, 0x9e3779b1) ^ mathImul(pulseIndex + 7, 0x85ebca6b)) >>> 0;
    x = (x ^ (x >>> 16)) >>> 0;
    x = mathImul(x, 0x7feb352d) >>> 0;
    x = (x ^ (x >>> 15)) >>> 0;
    x = mathImul(x, 0x846ca68b) >>> 0;
    x = (x ^ (x >>> 16)) >>> 0;
    return x;
  }

  // The pulse terms of the hash for the pulses of every profile.
  var PULSE_MIX = [];
  for (var pulse = 0; pulse < 4; pulse++) PULSE_MIX.push(mathImul(pulse + 7, 0x85ebca6b));
  // The hash's fields as fractions, j / 1023 and j / 255, each the same quotient as the division gives.
  var PER_1023 = [], PER_255 = [];
  for (var j = 0; j < 1024; j++) PER_1023.push(j / 1023);
  for (j = 0; j < 256; j++) PER_255.push(j / 255);

  // The movements live in these columns, by index, until the alignment builds the records it keeps (most
  // are merged or dropped there); index settlingIndex is the settling movement, whose record is built whole.
  var sTime = [], sGain = [], sCycle = [], sGait = [], sSlice = [], sRate = [], sDuration = [], sPan = [];
  var settlingIndex = -1, settlingRecord = null;
  function addWeightedSaddleCycle(list, gait, weight, cycleIndex, cycleStart, cycleDuration, sf, en, clock) {
    if (weight <= 0) return;
    var from = list.length;
    addSaddleCycle(list, gait, cycleIndex, cycleStart, cycleDuration, sf, en, undefined, 0, clock);
    for (var j = from; j < list.length; j++) sGain[list[j]] *= weight;
  }
  // The energy and speed factors of the pulses, kept for the last arguments (every cycle passes the same).
  var shapesKept = false;
  var pulseEnergyOf = NaN, pulseEnergy = 0, pulseSpeedOf = NaN, pulseSpeed = 0;
  // Appends one cycle's movements to `list`; crossfaded towards nextGait by progress during a transition.
  // Given the cycle's clock, each time is then moved onto it.
  function addSaddleCycle(list, gait, cycleIndex, cycleStart, cycleDuration, sf, en, nextGait, progress, clock) {
    if (nextGait !== undefined && nextGait !== null && nextGait !== gait && progress > 0) {
      var blend = motionCurve(progress);
      addWeightedSaddleCycle(list, gait, 1 - blend, cycleIndex, cycleStart, cycleDuration, sf, en, clock);
      addWeightedSaddleCycle(list, nextGait, blend, cycleIndex, cycleStart, cycleDuration, sf, en, clock);
      return;
    }
    if (!saddleEnabled || saddleSliceCount <= 0 || saddleWalkSliceCount <= 0) return;
    var profile = SADDLE_GAIT_PROFILES[gait] || SADDLE_GAIT_PROFILES.walk;
    var walk = gait === "walk";
    if (en !== pulseEnergyOf) {
      pulseEnergyOf = en;
      pulseEnergy = mathPow(mathMax(0.1, en), 0.48);
      if (!(pulseEnergy > 0.48 && pulseEnergy < 1.65)) pulseEnergy = clamp(pulseEnergy, 0.48, 1.65);
    }
    if (sf !== pulseSpeedOf) {
      pulseSpeedOf = sf;
      pulseSpeed = mathPow(mathMax(0.3, sf), 0.2);
    }
    var gaitEnergy = pulseEnergy;
    var phases = profile.phases, gains = profile.gains, pulses = phases.length;
    var rateBase = profile.rate * pulseSpeed, duration = profile.duration;
    var sliceCount = walk ? saddleWalkSliceCount : saddleSliceCount;
    var offsetScale = walk ? 0.036 : 0.02, panScale = walk ? 0.055 : 0.12;
    // saddleHash(cycleIndex, k) written out: its cycle's term once per cycle, the pulse's from a table;
    // Math.imul reads its operands as 32-bit integers, so the unsigned conversions between the steps
    // change no bit, and the one at the end gives the same unsigned value.
    var cycleMix = seed ^ mathImul(cycleIndex + 1, 0x9e3779b1);
    for (var k = 0; k < pulses; k++) {
      var phi = phases[k];
      var h = cycleMix ^ (k < PULSE_MIX.length ? PULSE_MIX[k] : mathImul(k + 7, 0x85ebca6b));
      h ^= h >>> 16;
      h = mathImul(h, 0x7feb352d);
      h ^= h >>> 15;
      h = mathImul(h, 0x846ca68b);
      h = (h ^ (h >>> 16)) >>> 0;
      var at = cycleStart + phi * cycleDuration;
      // naturalnessAt(at) is 1 outside the start and stop ramps.
      var control = (hasStart && at < envStart) || (hasStop && at >= cruiseEnd) ? naturalnessAt(at) : 1;
      var humanOffset = (PER_1023[h & 1023] - 0.5) * control * offsetScale;
      var rateVariation = (PER_1023[(h >>> 10) & 1023] - 0.5) * 0.055 * control;
      var gainVariation = 1 + (0.88 + PER_255[(h >>> 20) & 255] * 0.24 - 1) * control;
      var time = at + humanOffset, rate = rateBase * (1 + rateVariation);
      if (!(time > 0)) time = mathMax(0, time);
      var id = sTime.length; // the columns and the list appended by index, faster than push
      sTime[id] = clock !== undefined ? clockTime(clock, (time - cycleStart) / cycleDuration) : time;
      sGait[id] = gait;
      sCycle[id] = cycleIndex;
      sSlice[id] = h % sliceCount;
      sRate[id] = rate > 0.68 && rate < 1.55 ? rate :
          rate <= 0.68 ? 0.68 : rate >= 1.55 ? 1.55 : clamp(rate, 0.68, 1.55);
      sGain[id] = gains[k] * gaitEnergy * gainVariation;
      sDuration[id] = duration;
      sPan[id] = (PER_255[(h >>> 8) & 255] - 0.5) * panScale * setPanStrength / 100;
      list[list.length] = id;
    }
  }
  // The record of movement id at time `time` with gain `gain`.
  function recordOf(id, time, gain) {
    if (id === settlingIndex) {
      settlingRecord.time = time;
      return settlingRecord;
    }
    var ev = { time: time, gait: sGait[id], cycle: sCycle[id], sliceIndex: sSlice[id], rate: sRate[id],
               gain: gain, duration: sDuration[id], pan: sPan[id], settling: false };
    if (!shapesKept) {
      keepShapes(ev);
      shapesKept = true;
    }
    return ev;
  }
  // sortByTime over movement indexes, by the same insertion; what it hands to the engine's sort goes there
  // in boxes of the same times, which the same comparisons give the same order.
  function sortIndexes(list) {
    var n = list.length, i, t, budget = 8 * n + 64;
    for (i = 0; i < n && budget >= 0; i++) if (typeof (t = sTime[list[i]]) !== "number" || t !== t) budget = -1;
    var top = n > 0 ? sTime[list[0]] : 0;
    for (i = 1; i < n && budget >= 0; i++) {
      var item = list[i], j = i - 1;
      t = sTime[item];
      if (!(top > t)) top = t;
      else {
        for (; j >= 0 && sTime[list[j]] > t && --budget >= 0; j--) list[j + 1] = list[j];
        list[j + 1] = item;
      }
    }
    if (budget >= 0) return list;
    var boxes = [];
    for (i = 0; i < n; i++) boxes.push({ time: sTime[list[i]], id: list[i] });
    boxes.sort(function (x, y) { return x.time - y.time; });
    for (i = 0; i < n; i++) list[i] = boxes[i].id;
    return list;
  }

  // The settling movement of a stop, {event, cut} with event its index: the movements at or after `cut`,
  // too close to the last contact, are dropped and the event appended; null when there is none. It depends
  // on the hits alone; hitsAscend true promises that their times are finite numbers in ascending order.
  function settlingMovement(hits, cycleCount, hitsAscend) {
    if (!(envStop > 0) || !saddleEnabled || saddleWalkSliceCount <= 0 || hits.length === 0) return null;
    var lastContact = 0;
    var first = null, firstTime = 0;
    var i, t;
    if (hitsAscend === true) {
      // The latest time is the last one (or 0 when none is above it), and the earliest braking hit, the
      // first of the earliest, is the first at or after the cruise's end: found by bisection.
      t = hits[hits.length - 1].time;
      if (t > 0) lastContact = t;
      var lo = 0, hi = hits.length;
      while (lo < hi) {
        var mid = (lo + hi) >> 1;
        if (hits[mid].time >= cruiseEnd) hi = mid;
        else lo = mid + 1;
      }
      if (lo < hits.length) first = hits[lo];
    } else {
      // One pass for the latest time (the engine's max only on ties and NaN) and the earliest braking hit.
      for (i = 0; i < hits.length; i++) {
        t = hits[i].time;
        if (t > lastContact) lastContact = t;
        else if (!(t < lastContact)) lastContact = mathMax(lastContact, t);
        if (t >= cruiseEnd && (first === null || t < firstTime)) {
          first = hits[i];
          firstTime = t;
        }
      }
    }
    if (first === null) first = hits[0];
    var last = hits[hits.length - 1];
    var loss = (first.tempo - last.tempo) / mathMax(1, first.tempo);
    if (!(loss > 0 && loss < 1)) loss = clamp(loss, 0, 1);
    var elapsed = mathMax(0.3, lastContact - first.time);
    var strength = (3 * loss) / elapsed;
    if (!(strength > 0 && strength < 1)) strength = clamp(strength, 0, 1);
    var cut = lastContact - (0.18 + 0.12 * strength);
    var event = {
      time: lastContact + 0.1 + 0.18 * (1 - strength),
      gait: "walk",
      cycle: mathMax(0, cycleCount - 1),
      sliceIndex: saddleHash(cycleCount, 9) % saddleWalkSliceCount,
      rate: 0.78 + 0.1 * strength,
      gain: (0.045 + 0.085 * strength) * mathPow(mathMax(0.1, set.setEnergy / 60), 0.48),
      duration: 0.85 + 0.3 * strength,
      pan: 0,
      settling: true
    };
    settlingIndex = sTime.length;
    settlingRecord = event;
    sTime[settlingIndex] = event.time;
    sGain[settlingIndex] = event.gain;
    sCycle[settlingIndex] = event.cycle;
    return { event: settlingIndex, cut: cut };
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
    return nearestAround(contacts, t, lo);
  }
  // nearestContact given lo, the first index with time >= t.
  function nearestAround(contacts, t, lo) {
    if (lo === 0) return 0;
    var left = lo - 1;
    var dLeft = mathAbs(contacts[left].time - t);
    if (lo < contacts.length && mathAbs(contacts[lo].time - t) < dLeft) return lo;
    while (left > 0 && mathAbs(contacts[left - 1].time - t) === dLeft) left--;
    return left;
  }

  // Returns the records of the saddle events (indexes) moved onto the support of their nearest contacts, the
  // closest ones merged.
  // hitsAscend true promises that the hits' times are finite and already ascend; hitTimes, if given with
  // it, holds them in order. saddleAscends true promises the same of the events' times.
  function alignSaddleToSupport(hits, saddle, loop, period, hitsAscend, hitTimes, saddleAscends) {
    var out = [], i;
    if (hits.length === 0 || saddle.length === 0) {
      for (i = 0; i < saddle.length; i++) out.push(recordOf(saddle[i], sTime[saddle[i]], sGain[saddle[i]]));
      return out;
    }
    var MERGE_BUCKET = 0.035;
    // Both lists are only read here, so sorted copies are needed only when they are not in order already.
    var contacts = hitsAscend === true ? hits : sortedByTime(hits);
    var events = saddle;
    if (saddleAscends !== true)
      for (i = 1; i < saddle.length; i++) if (!(sTime[saddle[i - 1]] <= sTime[saddle[i]])) {
        events = sortIndexes(saddle.slice());
        break;
      }
    var buckets = {}; // bucket of 35 ms -> indexes into out of its non-settling events
    // The buckets that the usual times reach, up to the clip's end, are kept in an array, which the engine
    // reads by index where the object hashes every key; which store holds a bucket changes no result.
    var reach = (loop ? period : contacts[contacts.length - 1].time + 0.2) / MERGE_BUCKET;
    var span = reach >= 0 && reach < 1e6 ? (reach | 0) + 1 : 0;
    var dense = [];
    // While out's times are finite and ascend, the events closer than 35 ms to a time are one run of out,
    // found from its end; the buckets are filled only when they do not, from out as it then stands (the
    // search takes the lowest index of the events it finds, so the order within a bucket is free).
    var bucketsFilled = false;
    var outTime = [], outSettling = [], outFinite = true; // out[i].time and out[i].settling
    var nc = contacts.length;
    // Without NaN times the contacts ascend, and so does the first index at or after each event's time as
    // the events ascend: it is found by walking on from the last one instead of by bisection.
    // ct[c] is contacts[c].time: the times given with ascending hits, else read here.
    var walk = true;
    var ct = hitsAscend === true && hitTimes ? hitTimes : null;
    if (ct === null) {
      ct = [];
      for (var c = 0; c < nc; c++) {
        var tc = contacts[c].time;
        ct.push(tc);
        if (hitsAscend !== true && (typeof tc !== "number" || tc !== tc)) walk = false;
      }
    }
    var walkFrom = 0, walkTime = -Infinity;
    var outAscend = true, outLast = -Infinity; // out's times so far numbers in ascending order, the last
    for (i = 0; i < events.length; i++) {
      var ev = events[i], t = sTime[ev];
      if (ev === settlingIndex) {
        if (outAscend && (typeof t !== "number" || !(outLast <= t))) outAscend = false;
        else outLast = t;
        if (!(t - t === 0)) outFinite = false;
        outTime[out.length] = t; // appended by index, as below
        outSettling[out.length] = true;
        out[out.length] = recordOf(ev, t, sGain[ev]);
        continue;
      }
      var best;
      if (walk && t >= walkTime) {
        var lo = walkFrom;
        while (lo < nc && ct[lo] < t) lo++;
        walkFrom = lo;
        walkTime = t;
        // nearestAround(contacts, t, lo), where every contact before lo is earlier than t and none after
        // it is, so each distance is one subtraction without Math.abs.
        if (lo === 0) best = 0;
        else {
          var left = lo - 1;
          var dLeft = t - ct[left];
          if (lo < nc && ct[lo] - t < dLeft) best = lo;
          else {
            while (left > 0 && t - ct[left - 1] === dLeft) left--;
            best = left;
          }
        }
      } else {
        best = nearestContact(contacts, t);
      }
      var contact = contacts[best];
      var delay = contact.stanceDuration * 0.18;
      if (!(delay > 0.018 && delay < 0.12)) delay =
          delay <= 0.018 ? 0.018 : delay >= 0.12 ? 0.12 : clamp(delay, 0.018, 0.12);
      var time, contactTime = ct[best];
      if (best + 1 < nc) {
        // mathMin(delay, mathMax(0.006, gap)), the engine called only on ties and NaN.
        var gap = 0.35 * (ct[best + 1] - contactTime);
        if (!(gap > 0.006)) gap = gap < 0.006 ? 0.006 : mathMax(0.006, gap);
        time = contactTime + (gap < delay ? gap : delay < gap ? delay : mathMin(delay, gap));
      } else time = contactTime + delay;
      var lift = mathSqrt(contact.gain);
      var gain = sGain[ev] * (lift > 0.75 && lift < 1.2 ? lift :
          lift <= 0.75 ? 0.75 : lift >= 1.2 ? 1.2 : clamp(lift, 0.75, 1.2));
      if (loop) {
        time = time % period;
        if (time < 0) time += period;
        if (time >= period) time = 0;
      }
      // The first non-settling event of `out` (in its order) closer than 35 ms.
      var first = -1, bucket = 0, q, apart;
      var finite = time - time === 0;
      if (!finite) outFinite = false;
      if (outAscend && outFinite) {
        // The distances outTime[q] - time ascend with q: those above -35 ms are the last ones, and the
        // first of them below 35 ms, if any, starts the run.
        var end = out.length, from = end;
        while (from > 0 && outTime[from - 1] - time > -0.035) from--;
        for (q = from; q < end; q++) {
          if (!(outTime[q] - time < 0.035)) break;
          if (!outSettling[q]) {
            first = q;
            break;
          }
        }
      } else {
        if (!bucketsFilled) {
          for (var d = 0; d < span; d++) dense.push(undefined);
          for (q = 0; q < out.length; q++) if (!outSettling[q]) addToBucket(buckets, dense, span, bucketOf(outTime[q]), q);
          bucketsFilled = true;
        }
        // The buckets only narrow the search.
        bucket = bucketOf(time);
        for (var nb = bucket - 2; nb <= bucket + 2; nb++) {
          var members = nb >= 0 && nb < span ? dense[nb] : buckets[nb];
          if (members === undefined) continue;
          for (q = 0; q < members.length; q++) {
            var at = members[q];
            if (first >= 0 && at > first) continue;
            apart = outTime[at] - time;
            if (apart < 0) apart = -apart; // Math.abs for this comparison, NaN and zeros included
            if (apart < 0.035) first = at;
          }
        }
      }
      if (first < 0) {
        if (outAscend && (typeof time !== "number" || !(outLast <= time))) outAscend = false;
        else outLast = time;
        if (bucketsFilled) addToBucket(buckets, dense, span, bucket, out.length);
        outTime[out.length] = time;
        outSettling[out.length] = false;
        out[out.length] = recordOf(ev, time, gain);
      } else if (gain > out[first].gain) {
        var o = out[first];
        if (bucketsFilled) removeFromBucket(buckets, dense, span, mathFloor(outTime[first] / MERGE_BUCKET), first);
        outTime[first] = time;
        o.time = time;
        o.gait = sGait[ev];
        o.cycle = sCycle[ev];
        o.sliceIndex = sSlice[ev];
        o.rate = sRate[ev];
        o.gain = gain;
        o.duration = sDuration[ev];
        o.pan = sPan[ev];
        if (bucketsFilled) addToBucket(buckets, dense, span, bucket, first);
        if (outAscend) {
          // The merged event keeps its place: `out` stays in order if its new time fits there.
          if (typeof time !== "number" || (first > 0 && !(outTime[first - 1] <= time)) ||
              (first + 1 < out.length && !(time <= outTime[first + 1])))
            outAscend = false;
          else if (first + 1 === out.length) outLast = time;
        }
      }
    }
    // Numbers, none NaN, in ascending order: where the sort would move none.
    return outAscend ? out : sortByTime(out);
  }

  // The 35 ms bucket of a time: its quotient's floor (truncation is the floor where it is used).
  function bucketOf(time) {
    var qb = time / 0.035;
    return qb >= 0 && qb < 2147483647 ? qb | 0 : mathFloor(qb);
  }
  // Buckets 0 to span - 1 live in the array `dense`, any other in the object `buckets`; undefined is empty.
  function addToBucket(buckets, dense, span, b, index) {
    if (b >= 0 && b < span) {
      if (dense[b] === undefined) dense[b] = [];
      dense[b].push(index);
      return;
    }
    if (buckets[b] === undefined) buckets[b] = [];
    buckets[b].push(index);
  }
  function removeFromBucket(buckets, dense, span, b, index) {
    var list = b >= 0 && b < span ? dense[b] : buckets[b];
    list.splice(list.indexOf(index), 1);
  }

  return {
    addSaddleCycle: addSaddleCycle,
    settlingMovement: settlingMovement,
    alignSaddleToSupport: alignSaddleToSupport,
    sortIndexes: sortIndexes,
    times: sTime,
    gains: sGain,
    cycles: sCycle
  };
}
